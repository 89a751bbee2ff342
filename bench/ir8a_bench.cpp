// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target ir8a_bench && build-bench/bench/ir8a_bench [--server CONNINFO]
// The IR8A build (creation, then GenerateIR8A with the mosque-fund regeneration)
// on the large demo company, against one grouped scan of the year's pay
// headers, pay items and CPF records per employee, read the way the build
// reads them: in one large-run scope (the build's page cache and memory map)
// and, where the year is most of a table, in its stored order rather than
// through the PERIOD index. Target: the build at most 1.3 times the scan.
// The employees (20,000) may be given: ir8a_bench [employees] [--server CONNINFO].
//
// With --server (a libpq connection string; scripts/test-server start FILE
// starts a private server and writes one into FILE) the same company is
// written into a schema of that server as well and measured there in the same
// run; the server's build should be within 2.5 times the embedded engine's,
// judged by five more builds on each engine alternated round by round.
// The company's tables there are vacuumed and their statistics gathered once
// written, and the server's upkeep of them switched off
// (bench::QuietServerUpkeep): a server in use has its tables' statistics,
// and the build reads a year whose size it cannot see from them on two
// sessions rather than three. The tables a build rewrites are vacuumed before
// each build, as that upkeep does between a user's runs
// (bench::VacuumRunTables).
//
// The company is written by a child process and measured by this one, so that
// the peak memory reported is the build's and not the demo generator's.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "computation/data_module3.h"
#include "computation/payroll_year.h"
#include "platform/core/mapped_vector.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/ui/dialogs.h"
#include "shell/data_root.h"
#include "shell/signin_state.h"
#include "bench/bench_support.h"

namespace {

constexpr const char* kCompany = "BIG";
int kEmployees = 20000;
constexpr const char* kUser = "BENCH";

using bench::Seconds;

long PeakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

using bench::CountingDialogs;

// The build's row blocks kept for the next build: its grouped rows' and its reads'.
double KeptMb()
{
    return static_cast<double>(core::KeptMappings::Held() + computation::KeptReadBytes()) / (1024.0 * 1024.0);
}

// The year's payroll rows, each read once and summed per employee, on the
// build's engine settings and access path (computation/payroll_year.cpp):
// pay headers and pay items streamed as stored when the year is most of
// the table, CPF records through the engine's own choice.
double GroupedScan(db::Connection& c, long& groups)
{
    struct Scan {
        const char* head;
        const char* table;  // read as the build reads it
        bool asBuild;       // whether the build streams it as stored when the year is most of it
        const char* tail;
    } kScans[] = {
        {"SELECT EMPCODE, SUM(BASIC), SUM(TOTAL_NPL), SUM(CPFEMPEE), SUM(CPFEMPER), SUM(RESTAMT) FROM ", "P_HTRX",
         true, " WHERE PERIOD >= :P1 AND PERIOD <= :P2 GROUP BY EMPCODE"},
        {"SELECT EMPCODE, SUM(AMOUNT), COUNT(*), SUM(CASE WHEN AMOUNT < 0 THEN AMOUNT END), MAX(ALLW_DED_CODE) FROM ",
         "P_DTRXAW", true, " WHERE PERIOD >= :P1 AND PERIOD <= :P2 GROUP BY EMPCODE"},
        {"SELECT EMPCODE, SUM(NSPDAILY), SUM(NSPRATE), SUM(CPFOWWAGE), SUM(CPFAWWAGE) FROM ", "YTDEMPL", false,
         " WHERE PERIOD >= :P1 AND PERIOD <= :P2 GROUP BY EMPCODE"},
    };
    auto t0 = std::chrono::steady_clock::now();
    groups = 0;
    core::Currency total;
    db::LargeRunScope large(c);  // as ReadPayrollYear
    for (const Scan& scan : kScans) {
        const bool stream = scan.asBuild && c.MostRowsBetween(scan.table, "PERIOD", "201301", "201312");
        db::Query q(c);
        q.SetSql(std::string(scan.head) + (stream ? c.FromScan(scan.table) : std::string(scan.table)) + scan.tail);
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

// The rest of what the build reads, for the floor of every row it reads:
// its OT and shift lines grouped per employee as the pay items are, and its
// employees (the user's service rows joined to the employee records, the
// columns the build takes).
double OtherRowsScan(db::Connection& c)
{
    auto t0 = std::chrono::steady_clock::now();
    db::LargeRunScope large(c);
    core::Currency total;
    for (const char* table : {"P_DTRXOT", "P_DTRXSF"}) {
        const std::string amount = std::string(table) == "P_DTRXOT" ? "OTAMT" : "SHIFTAMT";
        const bool stream = c.MostRowsBetween(table, "PERIOD", "201301", "201312");
        db::Query q(c);
        q.SetSql("SELECT EMPCODE, SUM(" + amount + "), COUNT(*) FROM " +
                 (stream ? c.FromScan(table) : std::string(table)) +
                 " WHERE PERIOD >= '201301' AND PERIOD <= '201312' GROUP BY EMPCODE");
        q.SetUniDirectional(true);
        for (q.Open(); !q.Eof(); q.Next()) total += q.Fields(1).AsCurrency();
    }
    db::Query e(c);
    e.SetSql("SELECT EMPLOYEE.NATIONAL_CODE, EMPLOYEE.COMPANY_CODE, EMPLOYEE.EMP_NAME, EMPLOYEE.DOB, "
             "EMPLOYEE.PR_APPROVE_DATE, EMPLOYEE.FUND_LEVY, EMPLOYEE.SOCSO_CLASS, EMPLOYEE.NEW_IC, "
             "EMPLOYEE.FUND_CLASS, EMPLOYEE.EMP_NO, EMPLOYEE.PAY_GROUP, EMPLOYEE.HIRED_DATE, "
             "EMPLOYEE.LAST_PAYMENT_DATE, EMPLOYEE.TERMINATION_DATE, EMPLOYEE.INCOME_TAX_AC_NO "
             "FROM EMPLOYEE, EMPSERV WHERE EMPSERV.EMP_NO = EMPLOYEE.EMP_NO AND EMPSERV.USERID = :U "
             "ORDER BY EMPLOYEE.EMP_NO");
    e.ParamByName("U").SetAsString(kUser);
    e.SetUniDirectional(true);
    size_t texts = 0;
    for (e.Open(); !e.Eof(); e.Next())
        for (int i = 0; i < e.FieldCount(); ++i) texts += e.Fields(i).AsText().size();
    if (total.raw() == 42 || texts == 42) std::printf(" ");  // keeps the reads from being optimised away
    return Seconds(t0);
}

struct BuildTiming {
    double create = 0, run = 0;
    double cpu = 0;  // processor seconds of creation and run
    int rows = 0;
    double residentBefore = 0, peak = 0;  // MB: resident as it began, and at most while it ran
};

BuildTiming Build(db::Connection& c, shell::TSignInState& state)
{
    BuildTiming t;
    bench::VacuumRunTables(c);
    t.residentBefore = bench::ResidentMb();
    bench::ResetPeak();
    auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = bench::CpuSeconds();
    run::QuietReporter quiet;
    computation::TDataModule3 dm(c, state, quiet);
    t.create = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    const computation::BuildResult r = dm.GenerateIR8A({}).result;
    t.run = Seconds(t0);
    t.cpu = bench::CpuSeconds() - cpu0;
    t.peak = bench::PeakMb();
    if (r != computation::BuildResult::Completed) std::printf("the build did not complete (%d)\n", static_cast<int>(r));
    db::Query q(c);
    q.SetSql("SELECT COUNT(*) FROM IR8AR WHERE USERID = :U");
    q.ParamByName("U").SetAsString(kUser);
    q.Open();
    t.rows = static_cast<int>(q.Fields(0).AsInteger());
    return t;
}

// The kept company open, its user signed in, and no one to answer a box.
struct SignedIn {
    db::Connection c;
    CountingDialogs dialogs;
    ui::ScopedDialogs installed{dialogs};
    shell::TSignInState state;
    explicit SignedIn(const std::string& root)
    {
        c.SetConnectPath(shell::CompanyFolder(root, kCompany));
        c.Connect();
        state.LoginUserId = kUser;
        state.HideWageMode = "N";
    }
};

double Measure(const std::string& root)
{
    SignedIn in(root);
    db::Connection& c = in.c;
    const CountingDialogs& dialogs = in.dialogs;
    shell::TSignInState& state = in.state;
    const long before = PeakKb();

    // Seven rounds, floor and build one after the other in each; the medians
    // and the fastest of each. Each round's figures are printed too, with the
    // page faults and the times the system gave the processor to another
    // process: a round far off the others shows what disturbed it.
    long groups = 0;
    std::vector<double> scans, builds, ratios, scanCpu, buildCpu, cpuRatios, peaks, residents;
    std::vector<double> everyScan, everyCpu;  // the floor of every row the build reads
    BuildTiming best{1e9, 1e9, 1e9, 0};
    for (int round = 0; round < 7; ++round) {
        const bench::Disturbances d0 = bench::Disturbances::Now();
        const double cpu0 = bench::CpuSeconds();
        const double scan = GroupedScan(c, groups);
        scanCpu.push_back(bench::CpuSeconds() - cpu0);
        const double cpu1 = bench::CpuSeconds();
        everyScan.push_back(scan + OtherRowsScan(c));
        everyCpu.push_back(scanCpu.back() + bench::CpuSeconds() - cpu1);
        const bench::Disturbances d1 = bench::Disturbances::Now(), floorMet = d1 - d0;
        const BuildTiming t = Build(c, state);
        const bench::Disturbances buildMet = bench::Disturbances::Now() - d1;
        std::printf("round %d: floor of every row %.3f s, processor %.3f s, %ld faults, %ld preempted; build %.3f s, "
                    "processor %.3f s, %ld faults, %ld preempted; processor build / floor %.2f; load %.2f\n",
                    round + 1, everyScan.back(), everyCpu.back(), floorMet.faults, floorMet.preempted,
                    t.create + t.run, t.cpu, buildMet.faults, buildMet.preempted, t.cpu / everyCpu.back(),
                    bench::LoadNow());
        scans.push_back(scan);
        builds.push_back(t.create + t.run);
        buildCpu.push_back(t.cpu);
        ratios.push_back((t.create + t.run) / scan);
        cpuRatios.push_back(t.cpu / scanCpu.back());
        peaks.push_back(t.peak);
        residents.push_back(t.residentBefore);
        if (t.create + t.run < best.create + best.run) best = t;
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double scan = median(scans), build = median(builds);
    std::printf("grouped scan of P_HTRX, P_DTRXAW, YTDEMPL (2013): median %.3f s, best %.3f s, %ld employee groups\n",
                scan, *std::min_element(scans.begin(), scans.end()), groups);
    std::printf("IR8A build: median %.3f s, best %.3f s (creation %.3f s, GenerateIR8A with the mosque fund %.3f s), %d "
                "work rows\n",
                build, best.create + best.run, best.create, best.run, best.rows);
    std::printf("ratio build / scan: median of the rounds %.2f, medians %.2f, best %.2f (target: at most 1.3)\n",
                median(ratios), build / scan, (best.create + best.run) / *std::min_element(scans.begin(), scans.end()));
    const auto least = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    std::printf("processor time: scan median %.3f s, fastest %.3f s; build median %.3f s, fastest %.3f s; ratio "
                "build / scan: median of the rounds %.2f, fastest over fastest %.2f (target: at most 1.3)\n",
                median(scanCpu), least(scanCpu), median(buildCpu), least(buildCpu), median(cpuRatios),
                least(buildCpu) / least(scanCpu));
    std::printf("peak memory: %.1f MB before the builds, %.1f MB after (ru_maxrss, the floors' included); resident "
                "after the builds %.1f MB, of which %.1f MB the rows' blocks kept for the next\n",
                before / 1024.0, PeakKb() / 1024.0, bench::ResidentMb(), KeptMb());
    std::printf("against every row the build reads (its OT and shift lines and its employees besides): scan "
                "median %.3f s, processor median %.3f s, fastest %.3f s; ratio build / scan: wall %.2f (medians), "
                "processor %.2f (medians), %.2f (fastest over fastest) (target: at most 1.3)\n",
                median(everyScan), median(everyCpu), least(everyCpu), build / median(everyScan),
                median(buildCpu) / median(everyCpu), least(buildCpu) / least(everyCpu));
    std::printf("peak resident during a round's build (the mapped company file and the floor's freed heap included): "
                "first %.1f MB, least %.1f MB, most %.1f MB; resident as they began %.1f to %.1f MB\n",
                peaks.front(), least(peaks), *std::max_element(peaks.begin(), peaks.end()), least(residents),
                *std::max_element(residents.begin(), residents.end()));
    // The rounds' builds begin with the heap the floor before them freed
    // resident (its grouping's, more than a build needs), and their peaks
    // count it. One more build, begun after that heap was given back, tells
    // the build's own peak, as in a process that has only built before.
    malloc_trim(0);
    const BuildTiming own = Build(c, state);
    std::printf("peak resident of a build begun once the heap the floors freed was given back: %.1f MB (resident as "
                "it began %.1f MB; target at 20,000 employees: at most 265 MB)\n",
                own.peak, own.residentBefore);
    bench::SayLoad("after the builds");
    std::printf("message boxes during the builds: %d%s%s\n", dialogs.shown, dialogs.shown ? ", the first: " : "",
                dialogs.first.toStdString().c_str());
    std::fflush(stdout);
    return build;
}

// Builds only, each on its own line: wall and processor time.
int BuildsOnly(const std::string& root, int n)
{
    SignedIn in(root);
    for (int i = 0; i < n; ++i) {
        const double server0 = bench::ServerCpuSeconds(in.c);
        const BuildTiming t = Build(in.c, in.state);
        const double server = bench::ServerCpuSeconds(in.c) - server0;
        std::printf("build %d: %.3f s, processor %.3f s", i + 1, t.create + t.run, t.cpu);
        if (in.c.IsServer()) std::printf(" (the server's %.3f s, together %.3f s)", server, t.cpu + server);
        std::printf(", %d work rows; peak resident %.1f MB, %.1f MB kept\n", t.rows, t.peak, KeptMb());
        std::fflush(stdout);
    }
    return 0;
}

// Floors only (every row the build reads), each on its own line: for a profiler beside --builds.
int FloorsOnly(const std::string& root, int n)
{
    SignedIn in(root);
    for (int i = 0; i < n; ++i) {
        long groups = 0;
        const double cpu0 = bench::CpuSeconds();
        const double wall = GroupedScan(in.c, groups) + OtherRowsScan(in.c);
        std::printf("floor %d: %.3f s, processor %.3f s\n", i + 1, wall, bench::CpuSeconds() - cpu0);
        std::fflush(stdout);
    }
    return 0;
}

// The company and the user's service rows (his sign-in), as the build finds them.
void Write(const std::string& root)
{
    auto t0 = std::chrono::steady_clock::now();
    db::Connection c;
    const int inScope = bench::WriteLargeCompany(c, root, kCompany, kEmployees, kUser);
    bench::SayWritten(kEmployees, Seconds(t0), inScope, kUser);
    bench::QuietServerUpkeep(c);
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
    // The floors run in the same process, on the same heap.
    bench::ProgramHeap(argc, argv);
    // "--write <root> [employees]" and "--measure <root>" run one half, to measure a kept root again.
    if (argc == 3 && std::string(argv[1]) == "--measure") return Measure(argv[2]) >= 0 ? 0 : 1;
    // "--builds <root> N": N builds and nothing else, for a profiler; "--floors <root> N" the same of the floor.
    if (argc == 4 && std::string(argv[1]) == "--builds") return BuildsOnly(argv[2], std::stoi(argv[3]));
    if (argc == 4 && std::string(argv[1]) == "--floors") return FloorsOnly(argv[2], std::stoi(argv[3]));
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--write") {
        if (argc == 4) kEmployees = std::stoi(argv[3]);
        Write(argv[2]);
        return 0;
    }
    std::string server;
    int arg = 1;
    if (argc > arg && std::isdigit(static_cast<unsigned char>(argv[arg][0]))) kEmployees = std::stoi(argv[arg++]);
    if (argc == arg + 2 && std::string(argv[arg]) == "--server") server = argv[arg + 1];
    bench::SayLoad("at the start");

    char tmpl[] = "/tmp/yearend-ir8a-bench-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    std::printf("== embedded engine (SQLite file)\n");
    std::fflush(stdout);
    const double embedded = WriteAndMeasure(root);
    bench::SayLoad("at the end");
    if (embedded < 0 || server.empty()) {
        std::filesystem::remove_all(root);
        return embedded < 0 ? 1 : 0;
    }

    const std::string serverRoot = std::string(db::kServerPrefix) + server + "#ir8a_bench_" + std::to_string(::getpid());
    std::printf("== database server (PostgreSQL)\n");
    std::fflush(stdout);
    const double onServer = WriteAndMeasure(serverRoot);
    if (onServer >= 0) {
        std::printf("== IR8A build measured apart (the file's rounds, then the server's): server %.3f s, embedded "
                    "%.3f s, ratio %.2f\n",
                    onServer, embedded, onServer / embedded);
        // The engines' builds alternated, so that both meet the same moments
        // of the machine: the figure the target is judged by.
        try {
            SignedIn onFile(root), there(serverRoot);
            const auto build = [](SignedIn& in) {
                const BuildTiming t = Build(in.c, in.state);
                return t.create + t.run;
            };
            bench::ServerBesideFile(
                "IR8A build", 5, [&] { return build(onFile); }, [&] { return build(there); });
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the alternated builds failed: %s\n", e.what());
        }
    }
    std::filesystem::remove_all(root);
    try {
        db::DropServerTree(serverRoot);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "removing the benchmark's schemas failed: %s\n", e.what());
    }
    return onServer < 0 ? 1 : 0;
}
