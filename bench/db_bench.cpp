// Run by hand: cmake -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON && cmake --build build-bench --target db_bench
//              build-bench/bench/db_bench
// 1. Streams a 1,000,000-row result through Query with typed field access and
//    the same statement through the raw SQLite API, and prints the ratio. The
//    raw reader is the yardstick and opens the file itself; the layer's own
//    rows are written through its bulk insert.
// 2. FindKey on a 10,000-row and a 1,000,000-row table (should cost the same).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/ddl.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace {

// The scratch folder that main fills before anything else runs; RawOpen and both lookup benchmarks
// open its database, so it must be set first.
std::string g_dir;

// Every 24 consecutive rows share one employee code, each pair of rows one period and the pair's
// two rows the cycles M and E, so the three-part key stays unique; e.g. i = 25 gives E0000001,
// period 201301, cycle E.
void Fill(db::Connection& c, const std::string& name, int rows)
{
    db::TableDef t;
    t.name = name;
    t.text("EMPCODE", 12).text("PERIOD", 6).text("CYCLE", 1).money("AMOUNT").integer("DAYS").date("PAYDATE");
    t.key("EMPCODE;PERIOD;CYCLE");
    db::CreateTable(c, t);
    // All rows of one table go in within this one transaction, committed once after the bulk
    // insert is finished.
    db::TransactionScope tx(c);
    db::BulkInsert ins(c, name, {"EMPCODE", "PERIOD", "CYCLE", "AMOUNT", "DAYS", "PAYDATE"});
    char emp[16], period[8];
    for (int i = 0; i < rows; ++i) {
        std::snprintf(emp, sizeof emp, "E%07d", i / 24);
        std::snprintf(period, sizeof period, "2013%02d", (i % 24) / 2 + 1);
        ins << db::Value::Text(emp) << db::Value::Text(period) << db::Value::Text(i % 2 ? "E" : "M")
            << db::Value::Real(1000.25 + i % 977) << db::Value::Int(i % 31) << db::Value::Text("2013-06-30");
        ins.Row();
    }
    ins.Finish();
    tx.Commit();
}

const char* kStream = "SELECT EMPCODE, PERIOD, AMOUNT, DAYS, PAYDATE FROM BIG";

// The time covers opening the query as well as reading; the checksum mixes text lengths, days, the
// day of each date and the currency total, so every column is really read and the sum can be
// compared with StreamRaw's.
double StreamLayer(db::Connection& c, int64_t& check)
{
    auto t0 = std::chrono::steady_clock::now();
    db::Query q(c);
    q.SetUniDirectional(true);
    q.SetSql(kStream);
    q.Open();
    // Fields are looked up once by name, and their references are then read on every row.
    db::Field& emp = q.FieldByName("EMPCODE");
    db::Field& period = q.FieldByName("PERIOD");
    db::Field& amount = q.FieldByName("AMOUNT");
    db::Field& days = q.FieldByName("DAYS");
    db::Field& paydate = q.FieldByName("PAYDATE");
    core::Currency total;
    int64_t n = 0;
    for (; !q.Eof(); q.Next()) {
        n += static_cast<int64_t>(emp.AsText().size() + period.AsText().size()) + days.AsInteger();
        total += amount.AsCurrency();
        n += paydate.AsDate().day();
    }
    // StreamRaw counts the amount in ten-thousandths, so the two checksums agree when the
    // currency's raw value uses that unit.
    check = n + total.raw();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The engine's own API on the same file, for reference.
sqlite3* RawOpen()
{
    sqlite3* h = nullptr;
    // Read-only, on the database file that Fill wrote through the layer in g_dir.
    sqlite3_open_v2((g_dir + "/" + db::kFolderDatabase).c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    return h;
}

double StreamRaw(int64_t& check)
{
    sqlite3* h = RawOpen();
    // Unlike StreamLayer, the clock starts after the file is open.
    auto t0 = std::chrono::steady_clock::now();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, kStream, -1, &st, nullptr);
    int64_t n = 0, total = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        n += sqlite3_column_bytes(st, 0) + sqlite3_column_bytes(st, 1) + sqlite3_column_int64(st, 3);
        // Each amount is scaled and rounded half up; e.g. 1000.25 becomes 10002500.
        total += static_cast<int64_t>(sqlite3_column_double(st, 2) * 10000 + 0.5);
        const unsigned char* d = sqlite3_column_text(st, 4);
        // Dates are stored as text such as 2013-06-30, so characters 8 and 9 are the day's two
        // digits, here 30.
        n += (d[8] - '0') * 10 + (d[9] - '0');
    }
    sqlite3_finalize(st);
    check = n + total;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    sqlite3_close(h);
    return seconds;
}

void BM_FindKey(benchmark::State& state)
{
    db::Connection c;
    c.SetConnectPath(g_dir);
    c.Connect();
    // The argument picks the table: 10,000 means SMALL, anything else BIG.
    db::Table t(c, state.range(0) == 10000 ? "SMALL" : "BIG");
    t.SetIndexName("PRIMARY");
    t.Open();
    // Only employees with all 24 rows are asked for; e.g. 10,000 / 24 gives 416, and the 16 rows
    // of the partial employee 416 are left out.
    int employees = static_cast<int>(state.range(0) / 24);
    int i = 0;
    char emp[16];
    for (auto _ : state) {
        // Stepping by 7919 modulo the employee count scatters the lookups over the table instead
        // of walking it in order; e.g. i = 1 with 416 employees gives E0000015. Each full employee
        // has the key 201306 with cycle E.
        std::snprintf(emp, sizeof emp, "E%07d", (i++ * 7919) % employees);
        bool found = t.FindKey({db::Value::Text(emp), db::Value::Text("201306"), db::Value::Text("E")});
        benchmark::DoNotOptimize(found);
        if (!found) state.SkipWithError("key not found");
    }
}
BENCHMARK(BM_FindKey)->Arg(10000)->Arg(1000000);

// The engine's own cost of the same lookup, for reference.
void BM_RawLookup(benchmark::State& state)
{
    sqlite3* h = RawOpen();
    std::string sql = std::string("SELECT rowid,* FROM ") + (state.range(0) == 10000 ? "SMALL" : "BIG") +
                      " WHERE EMPCODE=? AND PERIOD='201306' AND CYCLE='E'";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr);
    int employees = static_cast<int>(state.range(0) / 24);
    int i = 0;
    char emp[16];
    for (auto _ : state) {
        std::snprintf(emp, sizeof emp, "E%07d", (i++ * 7919) % employees);
        sqlite3_bind_text(st, 1, emp, -1, SQLITE_TRANSIENT);
        // Only the first row is fetched; the reset lets the statement be bound again on the next
        // pass.
        benchmark::DoNotOptimize(sqlite3_step(st));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
}
BENCHMARK(BM_RawLookup)->Arg(10000)->Arg(1000000);

}  // namespace

int main(int argc, char** argv)
{
    char tmpl[] = "/tmp/yearend-bench-XXXXXX";
    g_dir = ::mkdtemp(tmpl);
    {
        db::Connection c;
        c.SetConnectPath(g_dir);
        c.SetCreateIfMissing(true);
        c.Connect();
        Fill(c, "SMALL", 10000);
        Fill(c, "BIG", 1000000);
        // Three rounds, keeping each side's best time; the raw reader goes first in each round.
        double bestLayer = 1e9, bestRaw = 1e9;
        int64_t a = 0, b = 0;
        for (int round = 0; round < 3; ++round) {
            bestRaw = std::min(bestRaw, StreamRaw(b));
            bestLayer = std::min(bestLayer, StreamLayer(c, a));
        }
        std::printf("stream 1,000,000 rows: raw SQLite %.3f s, Query %.3f s, ratio %.2f (checksums %s)\n", bestRaw,
                    bestLayer, bestLayer / bestRaw, a == b ? "agree" : "DIFFER");
    }
    // The registered benchmarks run only after the stream comparison, on the same folder;
    // Initialize takes the benchmark library's own flags from the command line.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_dir);
    return 0;
}
