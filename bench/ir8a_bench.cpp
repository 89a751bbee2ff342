// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target ir8a_bench && build-bench/bench/ir8a_bench [--server CONNINFO]
// The IR8A build (creation with the mosque-fund regeneration, then GenerateIR8A)
// on the large demo company, against one grouped scan of the year's pay
// headers, pay items and CPF records per employee. Target: the build at most
// 1.5 times the scan.
//
// With --server (a libpq connection string; scripts/test-server start FILE
// starts a private server and writes one into FILE) the same company is
// written into a schema of that server as well and measured there in the same
// run; the server's build should be within 3 times the embedded engine's.
//
// The company is written by a child process and measured by this one, so that
// the peak memory reported is the build's and not the demo generator's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "computation/data_module3.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/ui/dialogs.h"
#include "shell/data_root.h"
#include "shell/signin_state.h"
#include "bench/bench_support.h"

namespace {

constexpr const char* kCompany = "BIG";
constexpr int kEmployees = 20000;
constexpr const char* kUser = "BENCH";

using bench::Seconds;

long PeakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

using bench::CountingDialogs;

// The year's payroll rows, each read once and summed per employee.
double GroupedScan(db::Connection& c, long& groups)
{
    static const char* const kScans[] = {
        "SELECT EMPCODE, SUM(BASIC), SUM(TOTAL_NPL), SUM(CPFEMPEE), SUM(CPFEMPER), SUM(RESTAMT) FROM P_HTRX "
        "WHERE PERIOD >= :P1 AND PERIOD <= :P2 GROUP BY EMPCODE",
        "SELECT EMPCODE, SUM(AMOUNT), COUNT(*), SUM(CASE WHEN AMOUNT < 0 THEN AMOUNT END), MAX(ALLW_DED_CODE) "
        "FROM P_DTRXAW WHERE PERIOD >= :P1 AND PERIOD <= :P2 GROUP BY EMPCODE",
        "SELECT EMPCODE, SUM(NSPDAILY), SUM(NSPRATE), SUM(CPFOWWAGE), SUM(CPFAWWAGE) FROM YTDEMPL "
        "WHERE PERIOD >= :P1 AND PERIOD <= :P2 GROUP BY EMPCODE",
    };
    auto t0 = std::chrono::steady_clock::now();
    groups = 0;
    core::Currency total;
    for (const char* sql : kScans) {
        db::Query q(c);
        q.SetSql(sql);
        q.ParamByName("P1").SetAsString("201301");
        q.ParamByName("P2").SetAsString("201312");
        q.SetUniDirectional(true);
        for (q.Open(); !q.Eof(); q.Next()) {
            ++groups;
            total += q.Fields(1).AsCurrency() + q.Fields(2).AsCurrency() + q.Fields(3).AsCurrency();
            if (q.Fields(0).AsText().empty()) --groups;
        }
    }
    if (total.raw() == 42) std::printf(" ");  // keeps the sums from being optimised away
    return Seconds(t0);
}

struct BuildTiming {
    double create = 0, run = 0;
    int rows = 0;
};

BuildTiming Build(db::Connection& c, shell::TSignInState& state)
{
    BuildTiming t;
    auto t0 = std::chrono::steady_clock::now();
    run::QuietReporter quiet;
    computation::TDataModule3 dm(c, state, quiet);
    t.create = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    const computation::BuildResult r = dm.GenerateIR8A({}).result;
    t.run = Seconds(t0);
    if (r != computation::BuildResult::Completed) std::printf("the build did not complete (%d)\n", static_cast<int>(r));
    db::Query q(c);
    q.SetSql("SELECT COUNT(*) FROM IR8AR WHERE USERID = :U");
    q.ParamByName("U").SetAsString(kUser);
    q.Open();
    t.rows = static_cast<int>(q.Fields(0).AsInteger());
    return t;
}

double Measure(const std::string& root)
{
    db::Connection c;
    c.SetConnectPath(shell::CompanyFolder(root, kCompany));
    c.Connect();
    CountingDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);

    shell::TSignInState state;
    state.LoginUserId = kUser;
    state.HideWageMode = "N";
    const long before = PeakKb();

    long groups = 0;
    double scan = 1e9;
    BuildTiming best{1e9, 1e9, 0};
    for (int round = 0; round < 3; ++round) {
        scan = std::min(scan, GroupedScan(c, groups));
        const BuildTiming t = Build(c, state);
        if (t.create + t.run < best.create + best.run) best = t;
    }
    const double build = best.create + best.run;
    std::printf("grouped scan of P_HTRX, P_DTRXAW, YTDEMPL (2013): %.3f s, %ld employee groups\n", scan, groups);
    std::printf("IR8A build: %.3f s (creation with mosque fund %.3f s, GenerateIR8A %.3f s), %d work rows\n", build,
                best.create, best.run, best.rows);
    std::printf("ratio build / scan: %.2f (target: at most 1.5)\n", build / scan);
    std::printf("peak memory: %.1f MB before the builds, %.1f MB after (ru_maxrss)\n", before / 1024.0,
                PeakKb() / 1024.0);
    std::printf("message boxes during the builds: %d%s%s\n", dialogs.shown, dialogs.shown ? ", the first: " : "",
                dialogs.first.toStdString().c_str());
    std::fflush(stdout);
    return build;
}

// The company and the user's service rows (his sign-in), as the build finds them.
void Write(const std::string& root)
{
    auto t0 = std::chrono::steady_clock::now();
    db::Connection c;
    const int inScope = bench::WriteLargeCompany(c, root, kCompany, kEmployees, kUser);
    bench::SayWritten(kEmployees, Seconds(t0), inScope, kUser);
}

// Writes the company in a process of its own, then measures it here; the build's time, or a negative one.
double WriteAndMeasure(const std::string& root)
{
    const pid_t writer = fork();
    if (writer == 0) {
        try {
            Write(root);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "writing the demo company failed: %s\n", e.what());
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(writer, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    try {
        return Measure(root);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the measurement failed: %s\n", e.what());
        return -1;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // "--write <root>" and "--measure <root>" run one half, to measure a kept root again.
    if (argc == 3 && std::string(argv[1]) == "--measure") return Measure(argv[2]) >= 0 ? 0 : 1;
    if (argc == 3 && std::string(argv[1]) == "--write") {
        Write(argv[2]);
        return 0;
    }
    std::string server;
    if (argc == 3 && std::string(argv[1]) == "--server") server = argv[2];

    char tmpl[] = "/tmp/yearend-ir8a-bench-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    std::printf("== embedded engine (SQLite file)\n");
    std::fflush(stdout);
    const double embedded = WriteAndMeasure(root);
    std::filesystem::remove_all(root);
    if (embedded < 0) return 1;
    if (server.empty()) return 0;

    const std::string serverRoot = std::string(db::kServerPrefix) + server + "#ir8a_bench_" + std::to_string(::getpid());
    std::printf("== database server (PostgreSQL)\n");
    std::fflush(stdout);
    const double onServer = WriteAndMeasure(serverRoot);
    try {
        db::DropServerTree(serverRoot);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "removing the benchmark's schemas failed: %s\n", e.what());
    }
    if (onServer < 0) return 1;
    std::printf("== IR8A build: server %.3f s, embedded %.3f s, ratio %.2f (target: within 3)\n", onServer, embedded,
                onServer / embedded);
    return 0;
}
