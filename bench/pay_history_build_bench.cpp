// Run by hand: cmake -S . -B build -DYEAREND_BUILD_BENCH=ON
//              cmake --build build --target pay_history_build_bench
//              build/bench/pay_history_build_bench [employees] [rounds] [--server CONNINFO] [--keep DIR]
//                                                  [--layout landscape|portrait] [--builds N]
// The pay-history build on the large demo company (20,000 employees by
// default): the user's work rows of January to December 2013, in both
// layouts, against one grouped scan of the pay rows the build reads: the pay
// headers grouped as the build groups them, their detail lines, the CPF wage
// split and the bonuses, each statement read to its end and nothing more.
// Target: the build takes at most twice that scan. The build's time against
// the pay headers' scan alone is printed too, and the write of the build's
// rows alone. Medians of some rounds (3 by default); each figure is printed
// beside its target and the machine's load, with the processor time and the
// process's peak resident memory during each build (target at 20,000
// employees: 500 MB). With --server (a libpq connection string) the company
// lives in a schema of that server (its background upkeep switched off:
// bench::QuietServerUpkeep; the build's table is vacuumed before each round
// instead, untimed, as the upkeep would after the last round's replaced
// rows); with --keep DIR it is written into DIR once and
// used as it stands afterwards; --layout measures that layout alone.
// --builds N runs N builds of each layout measured and nothing else, each on
// its own line with the program's and the server's processor time (for
// alternated rounds of several programs on one kept company).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "computation/pay_history_run.h"
#include "computation/pay_history_table.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "shell/signin_state.h"

namespace {

constexpr double kTargetRatio = 2.0;
constexpr double kTargetPeakMb = 500;

// The pay headers of 2013 of the user's employees, grouped per company,
// employee, period and cycle as the build reads them, every value fetched.
double GroupedScan(db::Connection& c, const std::string& user, int& rows)
{
    const auto t0 = std::chrono::steady_clock::now();
    db::Query q(c);
    q.SqlAdd("SELECT P_HTRX.EMPCODE, P_HTRX.PERIOD, P_HTRX.CYCLE, P_HTRX.COMPANY,"
             " sum(P_HTRX.BASIC) AS BASIC, sum(P_HTRX.ANLV_BAL) AS ANLV_BAL, sum(P_HTRX.TOTAL_NPL) AS TOTAL_NPL,"
             " sum(P_HTRX.CPFEMPEE) AS CPFEMPEE, sum(P_HTRX.CPFEMPER) AS CPFEMPER, sum(P_HTRX.FWL) AS FWL,"
             " sum(P_HTRX.SDF) AS SDF, sum(P_HTRX.GROSS_WAGE) AS GROSS_WAGE, sum(P_HTRX.CPF_WAGE) AS CPF_WAGE,"
             " sum(P_HTRX.NETT_WAGE) AS NETT_WAGE, sum(P_HTRX.OTAMT) AS OTAMT, sum(P_HTRX.SHIFTAMT) AS SHIFTAMT,"
             " sum(P_HTRX.RESTAMT) AS RESTAMT, sum(P_HTRX.TOTAL_CPF) AS TOTAL_CPF,"
             " sum(P_HTRX.SICKLV_CUR) AS SICKLV_CUR, sum(P_HTRX.ANLV_CUR) AS ANLV_CUR");
    q.SqlAdd("FROM P_HTRX P_HTRX, EMPLOYEE Employee, EMPSERV Empserv");
    q.SqlAdd("WHERE ( Empserv.EMP_NO = Employee.EMP_NO ) AND ( Empserv.USERID = :USERID )");
    q.SqlAdd("AND ( Employee.EMP_NO = P_HTRX.EMPCODE )");
    q.SqlAdd("AND (P_HTRX.PERIOD >= '201301' AND P_HTRX.PERIOD <= '201312')");
    q.SqlAdd("GROUP BY P_HTRX.COMPANY, P_HTRX.EMPCODE, P_HTRX.PERIOD, P_HTRX.CYCLE");
    q.SqlAdd("ORDER BY P_HTRX.EMPCODE, P_HTRX.PERIOD, P_HTRX.CYCLE, P_HTRX.COMPANY");
    q.ParamByName("USERID").SetAsString(user);
    q.Open();
    core::Currency sum;
    rows = 0;
    for (q.First(); !q.Eof(); q.Next(), ++rows)
        for (int i = 4; i < q.FieldCount(); ++i) sum += q.Fields(i).AsCurrency();
    q.Close();
    return bench::Seconds(t0);
}

// Every other pay row the build reads, each table in one statement read to its end.
double OtherPayRows(db::Connection& c, int& rows)
{
    const auto t0 = std::chrono::steady_clock::now();
    const char* const statements[] = {
        "SELECT EMPCODE, PERIOD, CYCLE, ALLW_DED_CODE, AMOUNT FROM P_DTRXAW "
        "WHERE PERIOD >= '201301' AND PERIOD <= '201312' ORDER BY EMPCODE, PERIOD, CYCLE",
        "SELECT EMPCODE, PERIOD, CYCLE, OT_DESC, OTHRS FROM P_DTRXOT "
        "WHERE PERIOD >= '201301' AND PERIOD <= '201312' ORDER BY EMPCODE, PERIOD, CYCLE, OT_DESC",
        "SELECT EMPCODE, PERIOD, CYCLE, SHIFT_DESC, SHIFT_NO FROM P_DTRXSF "
        "WHERE PERIOD >= '201301' AND PERIOD <= '201312' ORDER BY EMPCODE, PERIOD, CYCLE, SHIFT_DESC",
        "SELECT EMPCODE, PERIOD, CYCLE, NPL_DAY_TYPE, FREQUENCY FROM P_DTRXND "
        "WHERE PERIOD >= '201301' AND PERIOD <= '201312' ORDER BY EMPCODE, PERIOD, CYCLE, NPL_DAY_TYPE",
        "SELECT EMPCODE, PERIOD, CYCLE, NPL_HOUR_TYPE, FREQUENCY FROM P_DTRXNH "
        "WHERE PERIOD >= '201301' AND PERIOD <= '201312' ORDER BY EMPCODE, PERIOD, CYCLE, NPL_HOUR_TYPE",
        "SELECT EMPCODE, PERIOD, CYCLE, ABSENT_TYPE, FREQUENCY FROM P_DTRXAS "
        "WHERE PERIOD >= '201301' AND PERIOD <= '201312' ORDER BY EMPCODE, PERIOD, CYCLE, ABSENT_TYPE",
        "SELECT EMPCODE, PERIOD, CYCLE, RESTDAY_TYPE, FREQUENCY FROM P_DTRXRD "
        "WHERE PERIOD >= '201301' AND PERIOD <= '201312' ORDER BY EMPCODE, PERIOD, CYCLE, RESTDAY_TYPE",
        "SELECT EMPCODE, PERIOD, CYCLE, sum(CPFOWWAGE), sum(CPFAWWAGE), sum(ACTUAL_AW_PAID) FROM YTDEMPL "
        "WHERE PERIOD >= '201301' AND PERIOD <= '201312' GROUP BY EMPCODE, PERIOD, CYCLE "
        "ORDER BY EMPCODE, PERIOD, CYCLE",
        "SELECT EMPCODE, PERIOD, sum(BONUS), sum(EMPLOYEECPF), sum(EMPLOYERCPF) FROM EMPBONUS "
        "WHERE PERIOD >= '201301' AND PERIOD <= '201412' GROUP BY EMPCODE, PERIOD ORDER BY EMPCODE, PERIOD"};
    core::Currency sum;
    rows = 0;
    for (const char* sql : statements) {
        db::Query q(c);
        q.SetSql(sql);
        q.Open();
        // The amounts are the last columns: after the type of a detail line,
        // after the cycle of a CPF row, after the period of a bonus.
        const int firstAmount = q.FieldCount() == 5 && !q.FindField("CYCLE") ? 2 : q.FieldCount() == 5 ? 4 : 3;
        for (q.First(); !q.Eof(); q.Next(), ++rows) {
            (void)q.Fields(0).AsText();
            for (int i = firstAmount; i < q.FieldCount(); ++i) sum += q.Fields(i).AsCurrency();
        }
        q.Close();
    }
    return bench::Seconds(t0);
}

}  // namespace

int main(int argc, char** argv)
{
    bench::ProgramHeap(argc, argv);
    const std::string server = bench::TakeServerOption(argc, argv);
    const std::string keep = bench::TakeOption(argc, argv, "--keep");
    const std::string onlyLayout = bench::TakeOption(argc, argv, "--layout");
    const std::string buildsOption = bench::TakeOption(argc, argv, "--builds");
    const int employees = argc > 1 ? std::stoi(argv[1]) : 20000;
    const int rounds = argc > 2 ? std::max(1, std::stoi(argv[2])) : 3;
    bench::ScratchRoot scratch("pay_history_build_bench", server);
    std::printf("== %s\n", scratch.EngineName());

    db::Connection c;
    bench::KeptOrWrittenCompany(c, keep.empty() ? scratch.Data() : keep, "BIG", employees, "BENCH", !keep.empty());
    bench::QuietServerUpkeep(c);
    bench::SayLoad("at the start");

    shell::TSignInState state;
    state.LoginUserId = "BENCH";
    state.HideWageMode = "N";
    state.ActiveCompanyName = "BIG";
    run::QuietReporter quiet;

    const auto optionsOf = [](computation::PayHistoryLayout layout) {
        computation::PayHistoryOptions o;
        o.fromPeriod = "201301";
        o.toPeriod = "201312";
        o.firstEmp = "";
        o.lastEmp = "\x7f";
        o.layout = layout;
        return o;
    };
    const auto nameOf = [](computation::PayHistoryLayout layout) {
        return layout == computation::PayHistoryLayout::Landscape ? "landscape" : "portrait";
    };
    std::vector<computation::PayHistoryLayout> layouts;
    for (const auto layout : {computation::PayHistoryLayout::Landscape, computation::PayHistoryLayout::Portrait})
        if (onlyLayout.empty() || onlyLayout == nameOf(layout)) layouts.push_back(layout);

    if (!buildsOption.empty()) {
        const int builds = std::max(1, std::stoi(buildsOption));
        for (const auto layout : layouts)
            for (int r = 1; r <= builds; ++r) {
                bench::VacuumOnServer(c, computation::kPayHistoryTable);
                const double server0 = bench::ServerCpuSeconds(c);
                const double cpu0 = bench::CpuSeconds();
                const auto t0 = std::chrono::steady_clock::now();
                const computation::PayHistoryOutcome out =
                    computation::TDM_Report(c, state, quiet).PreparePayHistory(optionsOf(layout));
                const double wall = bench::Seconds(t0), cpu = bench::CpuSeconds() - cpu0;
                const double server = bench::ServerCpuSeconds(c) - server0;
                std::printf("%s build %d: %.3f s, processor %.3f s", nameOf(layout), r, wall, cpu);
                if (c.IsServer()) std::printf(" (the server's %.3f s, together %.3f s)", server, cpu + server);
                std::printf(", %d rows%s; load %.2f\n", out.rows,
                            out.result == run::Result::Completed ? "" : ", did not complete", bench::LoadNow());
                std::fflush(stdout);
            }
        return 0;
    }

    int headers = 0, others = 0;
    // A first read warms the cache, as the build finds it after a first run.
    GroupedScan(c, state.LoginUserId, headers);
    OtherPayRows(c, others);
    std::vector<double> headerScans, scans;
    for (int r = 0; r < rounds; ++r) {
        const double h = GroupedScan(c, state.LoginUserId, headers);
        headerScans.push_back(h);
        scans.push_back(h + OtherPayRows(c, others));
    }
    const double headerScan = bench::Median(headerScans), scan = bench::Median(scans);
    std::printf("grouped scan of the pay rows of 2013 (median of %d rounds): %d pay headers in %.2f s, %d other pay "
                "rows (detail lines, CPF wage split, bonuses), %.2f s in all\n",
                rounds, headers, headerScan, others, scan);

    // The builds of both layouts first, so that the peak of each is the
    // build's and not that of the write below, which holds every row.
    for (const auto layout : layouts) {
        const char* name = nameOf(layout);
        std::vector<double> builds, cpus, serverCpus, peaks;
        double resident = 0;
        computation::PayHistoryOutcome out;
        for (int r = 0; r < rounds; ++r) {
            // Each round meets the table as the server's upkeep leaves it
            // after the last round's replaced rows (not timed).
            bench::VacuumOnServer(c, computation::kPayHistoryTable);
            resident = std::max(resident, bench::ResidentMb());
            bench::ResetPeak();
            const double server0 = bench::ServerCpuSeconds(c);
            const double cpu0 = bench::CpuSeconds();
            auto t0 = std::chrono::steady_clock::now();
            out = computation::TDM_Report(c, state, quiet).PreparePayHistory(optionsOf(layout));
            builds.push_back(bench::Seconds(t0));
            cpus.push_back(bench::CpuSeconds() - cpu0);
            serverCpus.push_back(bench::ServerCpuSeconds(c) - server0);
            peaks.push_back(bench::PeakMb());
            if (out.result != run::Result::Completed) std::printf("%s build did not complete\n", name);
        }
        const double s = bench::Median(builds);
        std::printf("%s build (median of %d rounds): %d employees, %d rows written in %.2f s (%.0f employees a "
                    "second): %.2f times the scan of the pay rows (target at most %.1f), %.2f times the pay headers' "
                    "scan alone\n",
                    name, rounds, out.built, out.rows, s, out.built / s, s / scan, kTargetRatio, s / headerScan);
        std::printf("%s build: wall fastest %.2f s, median %.2f s; processor fastest %.2f s, median %.2f s; peak "
                    "resident during a build: least %.0f MB, most %.0f MB (target at 20,000 employees: at most %.0f "
                    "MB; resident before it at most %.0f MB)\n",
                    name, *std::min_element(builds.begin(), builds.end()), s,
                    *std::min_element(cpus.begin(), cpus.end()), bench::Median(cpus),
                    *std::min_element(peaks.begin(), peaks.end()), *std::max_element(peaks.begin(), peaks.end()),
                    kTargetPeakMb, resident);
        std::printf("%s build: the database server's processor time (0 on the file): fastest %.2f s, median %.2f s\n",
                    name, *std::min_element(serverCpus.begin(), serverCpus.end()), bench::Median(serverCpus));
        bench::SayLoad("after it");
    }
    // The write alone: the rows of a build read back and written again as the
    // build writes them (the old rows deleted, the new inserted, one
    // transaction with its commit).
    for (const auto layout : layouts) {
        computation::TDM_Report(c, state, quiet).PreparePayHistory(optionsOf(layout));
        const std::vector<computation::PayHistoryRow> rows = computation::ReadPayHistoryRows(c, state.LoginUserId);
        std::vector<double> writes;
        for (int r = 0; r < rounds; ++r) {
            bench::VacuumOnServer(c, computation::kPayHistoryTable);
            auto t0 = std::chrono::steady_clock::now();
            computation::ReplacePayHistoryRows(c, state.LoginUserId, rows);
            writes.push_back(bench::Seconds(t0));
        }
        std::printf("%s: the write of its %zu rows alone (median of %d rounds) %.2f s\n", nameOf(layout), rows.size(),
                    rounds, bench::Median(writes));
    }
    return 0;
}
