// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target service_rows_bench
//              build-bench/bench/service_rows_bench [--server CONNINFO [--beside-file]] [--rounds N]
//                                                   [--sizes 5000,20000,40000] [--keep ROOT]
// Rebuilds one user's service rows on large demo companies, twice: the first
// sign-in appends every row, the second finds them up to date. Three sizes
// show whether the run grows linearly. After each round's two sign-ins their
// floor: every row a sign-in reads and writes, on one connection, with
// nothing worked out (MeasureFloor); its own growth across the sizes is
// printed beside the program's. During one more first sign-in and one
// more update of each size a second connection saves a small row every 10 ms
// and times each save: the longest of those waits is how long another user
// waits on a sign-in.
// With --beside-file (and --server) the same companies are written in SQLite
// files too, and each round measures the file's first sign-in and update and
// then the server's, so that the server's figures stand beside the file's at
// the machine's speed of that moment: the ratio round by round, and fastest
// over fastest.
// With --server the companies live on that PostgreSQL server (see
// bench/bench_support.h), else in SQLite files; on the server each company's
// statistics are gathered once it is written or kept, and the server's
// upkeep of its tables switched off, as in ir8a_bench. With --keep ROOT (a folder,
// or a data root on the server such as "pgsql:CONNINFO#name") the companies
// are written there once and used again afterwards: the bench's users' rows
// are removed first (and on the server their dead versions cleared), untimed,
// so that each first sign-in still starts with no rows.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "demo/demo_data.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "shell/data_root.h"
#include "shell/service_rows.h"
#include "bench/bench_support.h"

namespace {

using bench::CpuSeconds;
using bench::Median;
using bench::Seconds;

struct Timing {
    int employees = 0;
    std::vector<double> first, update;        // each round's wall-clock seconds
    std::vector<double> firstCpu, updateCpu;  // and processor seconds
    std::vector<double> firstServer, updateServer;  // and the database server's (0 on the file)
    // The floor's, each round (see MeasureFloor): its reads alone, and its
    // reads and write; processor and server seconds of the whole.
    std::vector<double> floorReads, floorWhole, floorCpu, floorServer;
    // Another user's small saves beside a first sign-in (every row appended)
    // and beside one more update: how many, the longest wait, and the sign-in's time.
    struct Waits {
        int saves = 0;
        double longest = 0, signIn = 0;
    } firstWaits, updateWaits;
    int changed = 0;  // rows the last update wrote
};

double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Another user's small saves while `c` rebuilds the user's rows.
void MeasureWaits(db::Connection& c, const std::string& user, Timing::Waits& t)
{
    db::Connection saver;
    saver.TakeSettingsOf(c);
    saver.Connect();
    saver.SetWaitHandler([](int) { return true; });  // no limit: the wait is what is measured
    std::atomic<bool> running{true};
    std::vector<double> waits;
    std::thread other([&] {
        db::Query ins(saver);
        ins.SetSql("INSERT INTO ERRORLOG (USERID, MSG) VALUES ('OTHER', 'a small save')");
        while (running) {
            const auto s0 = std::chrono::steady_clock::now();
            ins.ExecSQL();
            waits.push_back(Seconds(s0));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const auto t0 = std::chrono::steady_clock::now();
    shell::RebuildUserServiceTable(c, user, 2013);
    t.signIn = Seconds(t0);
    running = false;
    other.join();
    saver.Execute("DELETE FROM ERRORLOG WHERE USERID = 'OTHER'");
    t.saves = static_cast<int>(waits.size());
    t.longest = waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
}

// The columns a service row is written with, its key first (the user's
// number beside them), as shell/service_rows.cpp writes them.
constexpr const char* kWrittenColumns[] = {
    "EMP_NO",     "OCCUPATION",  "AGE",     "LEN_OF_SVS_MTH", "LEN_OF_SVS_YRS", "OLD_SALARY", "INCREMENT_SALARY",
    "NEW_SALARY", "EFFECTIVE_DATE", "PAYMENT_DATE", "COST_CENTRE", "DEPARTMENT", "COMPANY", "CATEGORY", "SECTION"};

// Every row of the statement read, each of its values taken; how many rows.
int64_t ReadEvery(db::Connection& c, const std::string& sql, const std::vector<std::pair<const char*, db::Value>>& params)
{
    db::Query q(c);
    q.SetSql(sql);
    for (const auto& [name, value] : params) q.ParamByName(name).SetValue(value);
    q.SetUniDirectional(true);
    int64_t rows = 0;
    size_t taken = 0;
    for (q.Open(); !q.Eof(); q.Next(), ++rows)
        for (int i = 0; i < q.FieldCount(); ++i) taken += q.Fields(i).AsValue().s.size();
    if (taken == 42) std::printf(" ");  // keeps the reads from being optimised away
    return rows;
}

// The floor of a first sign-in of the round: every row a sign-in reads and
// writes, on one connection, with nothing worked out. The year's employees
// (the sign-in's statement, without its check of each row's dates), every
// progression in the order of its key, the floor user's stored rows (none),
// then the rows the round's first sign-in wrote, written again for the floor
// user by one bulk write in one transaction. The reads alone are the floor of
// an update, where every row is stored already. The floor's rows stay, as
// the sign-in's do, so that each round's program and floor meet the same
// table.
void MeasureFloor(db::Connection& c, int round, Timing& t)
{
    std::string columns;
    for (const char* name : kWrittenColumns) columns += std::string(columns.empty() ? "" : ", ") + name;
    // The round's sign-in's rows, untimed.
    std::vector<std::vector<db::Value>> rows;
    {
        db::Query q(c);
        q.SetSql("SELECT " + columns + " FROM EMPSERV WHERE USERID = :USERID ORDER BY EMP_NO");
        q.ParamByName("USERID").SetAsString("BENCH" + std::to_string(round));
        q.SetUniDirectional(true);
        for (q.Open(); !q.Eof(); q.Next()) {
            std::vector<db::Value>& row = rows.emplace_back();
            for (int i = 0; i < q.FieldCount(); ++i) row.push_back(q.Fields(i).AsValue());
        }
    }
    const db::Value user = db::Value::Text("FLOOR" + std::to_string(round));
    const db::Value start = db::Value::OfDate(core::Date::FromYmd(2013, 1, 1)),
                    end = db::Value::OfDate(core::Date::FromYmd(2013, 12, 31));

    const double server0 = bench::ServerCpuSeconds(c);
    const double cpu0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    ReadEvery(c,
              "SELECT EMPLOYEE.occupation_code,EMPLOYEE.EMP_NO,EMPLOYEE.TERMINATION_DATE,DOB,NTL_DATE,IS_SOCSO_OLD,"
              "PR_APPROVE_DATE,EMPLOYEE.PAY_GROUP,EMPLOYEE.HIRED_DATE,EMPLOYEE.LAST_PAYMENT_DATE,FUND_LEVY FROM EMPLOYEE "
              "where (EMPLOYEE.HIRED_DATE <= :ENDDATE) AND ( (EMPLOYEE.LAST_PAYMENT_DATE >= :STARTDATE and "
              "EMPLOYEE.LAST_PAYMENT_DATE <= :ENDDATE) OR (EMPLOYEE.LAST_PAYMENT_DATE IS NULL) OR "
              "(EMPLOYEE.LAST_PAYMENT_DATE >= :STARTDATE) )",
              {{"STARTDATE", start}, {"ENDDATE", end}});
    ReadEvery(c,
              "SELECT EMP_CODE, PAY_EFFECTIVE_DATE, OCCUPATION, OLD_SALARY, INCREMENT_AMT, NEW_SALARY, "
              "PROGRESSION_DATE, COST_CENTRE, DEPARTMENT, COMPANY, CATEGORY, SECTION FROM EMP_PROS "
              "ORDER BY EMP_CODE, PAY_EFFECTIVE_DATE, ID",
              {});
    ReadEvery(c, "SELECT " + columns + " FROM EMPSERV WHERE USERID = :USERID", {{"USERID", user}});
    t.floorReads.push_back(Seconds(t0));
    {
        db::TransactionScope tx(c);
        std::vector<std::string> names{"USERID"};
        for (const char* name : kWrittenColumns) names.push_back(name);
        db::BulkInsert insert(c, "EMPSERV", std::move(names));
        for (const std::vector<db::Value>& row : rows) {
            insert << user;
            for (const db::Value& v : row) insert << v;
            insert.Row();
        }
        insert.Finish();
        tx.Commit();
    }
    t.floorWhole.push_back(Seconds(t0));
    t.floorCpu.push_back(CpuSeconds() - cpu0);
    t.floorServer.push_back(bench::ServerCpuSeconds(c) - server0);
}

// One round on `c`: a first sign-in of a user of the round's own, so that it
// starts with no rows, and an update after it; then their floor.
void MeasureRound(db::Connection& c, int round, Timing& t)
{
    const std::string user = "BENCH" + std::to_string(round);
    double server0 = bench::ServerCpuSeconds(c);
    auto t0 = std::chrono::steady_clock::now();
    double cpu0 = CpuSeconds();
    shell::ServiceRowsResult r = shell::RebuildUserServiceTable(c, user, 2013);
    t.first.push_back(Seconds(t0));
    t.firstCpu.push_back(CpuSeconds() - cpu0);
    t.firstServer.push_back(bench::ServerCpuSeconds(c) - server0);
    server0 = bench::ServerCpuSeconds(c);
    t0 = std::chrono::steady_clock::now();
    cpu0 = CpuSeconds();
    r = shell::RebuildUserServiceTable(c, user, 2013);
    t.update.push_back(Seconds(t0));
    t.updateCpu.push_back(CpuSeconds() - cpu0);
    t.updateServer.push_back(bench::ServerCpuSeconds(c) - server0);
    t.employees = r.written;
    t.changed = r.changed;
    MeasureFloor(c, round, t);
}

// The company `code` of each data root, its rounds alternated: round 1 on
// each root in their order, then round 2, and so on.
std::vector<Timing> Measure(const std::vector<std::string>& roots, const std::string& code, int rounds)
{
    std::vector<std::unique_ptr<db::Connection>> connections;
    for (const std::string& root : roots) {
        connections.push_back(std::make_unique<db::Connection>());
        connections.back()->SetConnectPath(shell::CompanyFolder(root, code));
        connections.back()->Connect();
    }
    std::vector<Timing> t(roots.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t e = 0; e < roots.size(); ++e) MeasureRound(*connections[e], round, t[e]);
    for (size_t e = 0; e < roots.size(); ++e) {
        MeasureWaits(*connections[e], "BENCHW", t[e].firstWaits);
        MeasureWaits(*connections[e], "BENCH0", t[e].updateWaits);
    }
    return t;
}

// "a b c": each round's figure over the other's of the same round (the
// server's over the file's, the program's over its floor's).
std::string RoundRatios(const std::vector<double>& over, const std::vector<double>& under)
{
    std::string out;
    char one[16];
    for (size_t i = 0; i < over.size() && i < under.size(); ++i) {
        std::snprintf(one, sizeof one, "%s%.2f", i ? " " : "", over[i] / under[i]);
        out += one;
    }
    return out;
}

std::vector<int> Sizes(const char* list)
{
    std::vector<int> out;
    for (const char* p = list; *p;) {
        out.push_back(std::atoi(p));
        p = std::strchr(p, ',');
        if (!p) break;
        ++p;
    }
    return out;
}

}  // namespace

// Each size measured in this one process, five rounds each (--rounds):
// medians and the fastest round, wall-clock and processor time, per
// employee. Linear growth keeps the microseconds per employee within 20 %
// of each other; the fastest rounds judge it (one slow round under other
// users' load moves a median), the medians are shown beside them.
int main(int argc, char** argv)
{
    bench::ProgramHeap(argc, argv);
    const std::string conninfo = bench::TakeServerOption(argc, argv);
    const std::string keep = bench::TakeOption(argc, argv, "--keep");
    const bool besideFile = !conninfo.empty() && bench::TakeFlag(argc, argv, "--beside-file");
    int rounds = 5;
    std::vector<int> sizes = {5000, 20000, 40000};
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--sizes") == 0) sizes = Sizes(argv[i + 1]);
    }
    bench::ScratchRoot scratch("servicerows", conninfo);
    std::optional<bench::ScratchRoot> fileScratch;
    if (besideFile) fileScratch.emplace("servicerows_file", "");
    // The data roots measured, in the order of each round: the file's first
    // beside the server.
    std::vector<std::string> roots{keep.empty() ? scratch.Data() : keep};
    std::vector<std::string> names{keep.empty() ? scratch.EngineName() : "kept in " + keep};
    if (besideFile) {
        roots.insert(roots.begin(), fileScratch->Data());
        names.insert(names.begin(), fileScratch->EngineName());
    }
    for (const std::string& name : names) std::printf("%s\n", name.c_str());
    auto t0 = std::chrono::steady_clock::now();
    for (int n : sizes) {
        const std::string code = "S" + std::to_string(n);
        for (const std::string& root : roots) {
            db::Connection c;
            c.SetConnectPath(shell::CompanyFolder(root, code));
            if (root != keep || !c.DatabaseExists()) {
                demo::WriteLargeCompany(root, code, n);
                c.Connect();
            } else {
                c.Connect();
                c.Execute("DELETE FROM EMPSERV WHERE USERID LIKE 'BENCH%' OR USERID LIKE 'FLOOR%'");
            }
            // As a server in use has them: the company's statistics (without
            // them the server read EMP_PROS a window at a time by a scan of the
            // rest of the table and a sort, about 6 ms a window at 5,000
            // employees against 0.7 ms), and no upkeep of its own at random
            // during the rounds.
            bench::QuietServerUpkeep(c);
        }
    }
    std::printf("large demo companies written or cleared in %.1f s\n", Seconds(t0));
    bench::SayLoad("at the start");

    // Per data root: each size's microseconds per employee.
    struct PerEmployee {
        std::vector<double> firstBest, updateBest, firstMedian, updateMedian, firstCpu, updateCpu;
        std::vector<double> floorBest, floorReadsBest, floorMedian, floorReadsMedian;  // the floor's
    };
    std::vector<PerEmployee> per(roots.size());
    for (int n : sizes) {
        const std::vector<Timing> all = Measure(roots, "S" + std::to_string(n), rounds);
        for (size_t e = 0; e < roots.size(); ++e) {
            const Timing& t = all[e];
            PerEmployee& p = per[e];
            const double em = t.employees;
            p.firstBest.push_back(1e6 * Best(t.first) / em);
            p.updateBest.push_back(1e6 * Best(t.update) / em);
            p.firstMedian.push_back(1e6 * Median(t.first) / em);
            p.updateMedian.push_back(1e6 * Median(t.update) / em);
            p.firstCpu.push_back(1e6 * Best(t.firstCpu) / em);
            p.updateCpu.push_back(1e6 * Best(t.updateCpu) / em);
            p.floorBest.push_back(1e6 * Best(t.floorWhole) / em);
            p.floorReadsBest.push_back(1e6 * Best(t.floorReads) / em);
            p.floorMedian.push_back(1e6 * Median(t.floorWhole) / em);
            p.floorReadsMedian.push_back(1e6 * Median(t.floorReads) / em);
            if (roots.size() > 1) std::printf("%s:\n", names[e].c_str());
            std::printf("%6d employees (%d of the year), %d rounds:\n"
                        "  first sign-in: fastest %.3f s (%.1f us/employee), median %.3f s (%.1f); processor fastest "
                        "%.3f s (%.1f us/employee), median %.3f s\n"
                        "  update:        fastest %.3f s (%.1f us/employee), median %.3f s (%.1f); processor fastest "
                        "%.3f s (%.1f us/employee), median %.3f s\n"
                        "  database server's processor time (0 on the file): first sign-in fastest %.3f s, median %.3f s; "
                        "update fastest %.3f s, median %.3f s\n"
                        "  rows the update wrote (those whose figures changed): %d\n"
                        "  another user's small saves (target: each waits at most 0.5 s):\n"
                        "    during a first sign-in (%.3f s): %d, longest wait %.3f s\n"
                        "    during one more update (%.3f s): %d, longest wait %.3f s\n",
                        n, t.employees, rounds, Best(t.first), p.firstBest.back(), Median(t.first),
                        p.firstMedian.back(), Best(t.firstCpu), p.firstCpu.back(), Median(t.firstCpu), Best(t.update),
                        p.updateBest.back(), Median(t.update), p.updateMedian.back(), Best(t.updateCpu),
                        p.updateCpu.back(), Median(t.updateCpu), Best(t.firstServer), Median(t.firstServer),
                        Best(t.updateServer), Median(t.updateServer), t.changed, t.firstWaits.signIn,
                        t.firstWaits.saves, t.firstWaits.longest, t.updateWaits.signIn, t.updateWaits.saves,
                        t.updateWaits.longest);
            std::printf("  floor (every row a sign-in reads and writes, on one connection, nothing worked out):\n"
                        "    reads and write: fastest %.3f s (%.1f us/employee), median %.3f s; processor fastest "
                        "%.3f s; the database server's fastest %.3f s\n"
                        "    reads alone (an update's floor): fastest %.3f s (%.1f us/employee), median %.3f s\n"
                        "    first sign-in over its floor: %s; fastest over fastest %.2f, median over median %.2f\n"
                        "    update over its floor: %s; fastest over fastest %.2f, median over median %.2f\n",
                        Best(t.floorWhole), p.floorBest.back(), Median(t.floorWhole), Best(t.floorCpu),
                        Best(t.floorServer), Best(t.floorReads), p.floorReadsBest.back(), Median(t.floorReads),
                        RoundRatios(t.first, t.floorWhole).c_str(), Best(t.first) / Best(t.floorWhole),
                        Median(t.first) / Median(t.floorWhole), RoundRatios(t.update, t.floorReads).c_str(),
                        Best(t.update) / Best(t.floorReads), Median(t.update) / Median(t.floorReads));
        }
        if (roots.size() > 1) {
            const Timing &file = all[0], &server = all[1];
            std::printf("%6d employees, the server over the file (target: at most 2), each round beside the file's "
                        "round just before it:\n"
                        "  first sign-in: %s; fastest over fastest %.2f, median over median %.2f\n"
                        "  update:        %s; fastest over fastest %.2f, median over median %.2f\n",
                        n, RoundRatios(server.first, file.first).c_str(), Best(server.first) / Best(file.first),
                        Median(server.first) / Median(file.first), RoundRatios(server.update, file.update).c_str(),
                        Best(server.update) / Best(file.update), Median(server.update) / Median(file.update));
        }
        bench::SayLoad("after this size");
    }
    auto spread = [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end()) / *std::min_element(v.begin(), v.end());
    };
    for (size_t e = 0; e < roots.size(); ++e) {
        const PerEmployee& p = per[e];
        if (roots.size() > 1) std::printf("%s:\n", names[e].c_str());
        std::printf("largest over smallest us/employee across the sizes (target: at most 1.20):\n"
                    "  by the fastest rounds: first sign-in %.2f, update %.2f; processor time: first %.2f, update %.2f\n"
                    "  by the medians:        first sign-in %.2f, update %.2f\n"
                    "  the floor's own, by the fastest rounds: reads and write %.2f, reads alone %.2f; by the "
                    "medians: %.2f, %.2f\n",
                    spread(p.firstBest), spread(p.updateBest), spread(p.firstCpu), spread(p.updateCpu),
                    spread(p.firstMedian), spread(p.updateMedian), spread(p.floorBest), spread(p.floorReadsBest),
                    spread(p.floorMedian), spread(p.floorReadsMedian));
    }
    bench::SayLoad("at the end");
    return 0;
}
