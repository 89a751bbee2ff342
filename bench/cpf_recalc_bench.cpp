// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target cpf_recalc_bench
//              build-bench/bench/cpf_recalc_bench [rounds] [--server CONNINFO] [--keep ROOT] [--rewrites N]
// Writes the large demo company (20,000 employees with their payroll year and
// the first half of the next), reads the payroll rows the CPF recalculation
// reads once in one scan each (pay headers, the four pay-item tables,
// year-to-date records, bonus rows), then recalculates the CPF of every
// employee: once on the records as the payroll wrote them, and once after
// every record's OW/AW split was wiped, so that every record is written back.
// Each recalculation is the whole run as the form starts it (RecalculateCpf
// with a reporter that shows nothing): the checks, the employee list, the
// working out, the one closing transaction with its commit, the final message.
// The rewrite runs some rounds (3 by default) and its medians are printed, side
// by side with the machine's load (target: 1.5 x the scan). With --server (a
// libpq connection string) the company lives in a schema of that server,
// whose background upkeep of the company's tables is switched off
// (bench::QuietServerUpkeep), so that the server's processor time printed is
// the run's own. With --keep ROOT (a folder, or a data root on the server
// such as "pgsql:CONNINFO#name") the company is written there once and used as
// it stands afterwards. On the server the wipe writes the table anew (not
// timed) rather than updating it in place, which would leave an old version
// of each row that the server's upkeep, switched off here, would clear after
// such a mass update: the run meets the rows as a payroll leaves them. --rewrites N runs N rewrites
// and nothing else, each printed on its own line; with BENCH_PERF_CTL set to
// perf control fifos (separated by ':'), each profiler is enabled for the
// recalculation alone (perf record --control=fifo:PATH -D -1).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <tuple>
#include <vector>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>

#include "computation/cpf_recalc_run.h"
#include "platform/run/reporter.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "shell/signin_state.h"
#include "bench/bench_support.h"

namespace {

constexpr const char* kCompany = "BIG";
constexpr int kEmployees = 20000;
constexpr const char* kUser = "BENCH";

using bench::Seconds;

// Every column of every row of the table within the run's periods, read as the run reads them.
int64_t Scan(db::Connection& c, const char* table, const char* periodColumn = "PERIOD")
{
    db::Query q(c);
    q.SetSql(std::string("SELECT * FROM ") + table + " WHERE " + periodColumn + " >= '201301' AND " + periodColumn +
             " <= '201406'");
    q.SetUniDirectional(true);
    int64_t rows = 0;
    double sink = 0;
    for (q.Open(); !q.Eof(); q.Next()) {
        ++rows;
        for (int i = 0; i < q.FieldCount(); ++i) {
            db::Field& f = q.Fields(i);
            if (f.DataType() == db::FieldType::Currency) sink += f.AsCurrency().toDouble();
            else (void)f.AsText();
        }
    }
    if (sink == 0.5) std::printf(" ");
    return rows;
}

struct Timed {
    double seconds = 0;
    double writing = 0;  // of which the closing transaction, from its first progress message to the end
    double cpu = 0, serverCpu = 0;  // processor seconds of the program and of the database server (0 on the file)
    size_t employees = 0, withPay = 0, changed = 0, rows = 0, warnings = 0;
};

Timed Recalculate(db::Connection& c, const shell::TSignInState& state)
{
    Timed t;
    // Notes when the closing transaction starts (its first progress message).
    struct Watch : run::QuietReporter {
        std::chrono::steady_clock::time_point saving{};
        void ProgressMessage(const std::string& text) override
        {
            if (saving == std::chrono::steady_clock::time_point{} &&
                text.rfind(computation::kSavingRecords, 0) == 0)
                saving = std::chrono::steady_clock::now();
        }
    } quiet;
    const double server0 = bench::ServerCpuSeconds(c), cpu0 = bench::CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const computation::CpfRecalcOutcome out = computation::RecalculateCpf(c, state, {}, quiet);
    t.seconds = Seconds(t0);
    t.cpu = bench::CpuSeconds() - cpu0;
    t.serverCpu = bench::ServerCpuSeconds(c) - server0;
    if (quiet.saving != std::chrono::steady_clock::time_point{}) t.writing = Seconds(quiet.saving);
    if (out.result != run::Result::Completed) std::printf("recalculation did not complete: %s\n", out.message.c_str());
    t.employees = out.employees;
    t.withPay = out.withPay;
    t.changed = out.changed;
    t.rows = out.rowsWritten;
    t.warnings = out.warnings.size();
    return t;
}

// Enables or disables the profilers named in BENCH_PERF_CTL.
void Profilers(const char* command)
{
    const char* fifos = std::getenv("BENCH_PERF_CTL");
    if (!fifos) return;
    std::string all = fifos;
    for (size_t at = 0; at <= all.size();) {
        const size_t end = std::min(all.find(':', at), all.size());
        const std::string path = all.substr(at, end - at);
        at = end + 1;
        if (path.empty()) continue;
        const int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0) continue;
        const std::string line = std::string(command) + "\n";
        if (::write(fd, line.data(), line.size()) < 0) std::perror(path.c_str());
        ::close(fd);
    }
}

// Every record's split wiped, so that the next recalculation writes every
// record back; on the server without an old version of each row beside it.
void Wipe(db::Connection& c)
{
    const char* split = "OWCPFEMPEE = 0, OWCPFEMPER = 0, AWCPFEMPEE = 0, AWCPFEMPER = 0";
    if (!c.IsServer()) {
        c.Execute(std::string("UPDATE YTDEMPL SET ") + split);
        return;
    }
    c.session().Exec(std::string("CREATE TEMP TABLE WIPED AS SELECT * FROM YTDEMPL; UPDATE WIPED SET ") + split +
                     "; TRUNCATE YTDEMPL; INSERT INTO YTDEMPL SELECT * FROM WIPED; DROP TABLE WIPED; ANALYZE YTDEMPL");
}

std::string Load()
{
    double l[3] = {0, 0, 0};
    if (::getloadavg(l, 3) != 3) return "unknown";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f %.2f %.2f", l[0], l[1], l[2]);
    return buf;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::ProgramHeap(argc, argv);
    const std::string server = bench::TakeServerOption(argc, argv);
    const std::string keep = bench::TakeOption(argc, argv, "--keep");
    const std::string rewritesOption = bench::TakeOption(argc, argv, "--rewrites");
    const int rewrites = rewritesOption.empty() ? 0 : std::max(1, std::atoi(rewritesOption.c_str()));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    bench::ScratchRoot scratch("cpf_recalc_bench", server);
    std::printf("== %s\n", scratch.EngineName());
    auto t0 = std::chrono::steady_clock::now();
    db::Connection c;
    if (keep.empty()) bench::WriteLargeCompany(c, scratch.Data(), kCompany, kEmployees, kUser);
    else bench::KeptOrWrittenCompany(c, keep, kCompany, kEmployees, kUser, true);
    const double write = Seconds(t0);
    bench::QuietServerUpkeep(c);

    shell::TSignInState state;
    state.LoginUserId = kUser;
    state.HideWageMode = "N";

    if (rewrites > 0) {
        for (int round = 1; round <= rewrites; ++round) {
            Wipe(c);
            const std::string load = Load();
            Profilers("enable");
            const Timed t = Recalculate(c, state);
            Profilers("disable");
            std::printf("rewrite %d: %.3f s, of which %.3f s the closing write; processor %.3f s, the database "
                        "server's %.3f s, together %.3f s; %zu changed, %zu rows written; load %s\n",
                        round, t.seconds, t.writing, t.cpu, t.serverCpu, t.cpu + t.serverCpu, t.changed, t.rows,
                        load.c_str());
            std::fflush(stdout);
        }
        return 0;
    }

    double scan = 1e9;
    int64_t scanned = 0;
    for (int round = 0; round < 3; ++round) {
        t0 = std::chrono::steady_clock::now();
        scanned = 0;
        for (const char* table : {"P_HTRX", "P_DTRXAW", "P_DTRXOT", "P_DTRXSF", "P_DTRXRD", "YTDEMPL", "EMPBONUS"})
            scanned += Scan(c, table);
        scan = std::min(scan, Seconds(t0));
    }
    std::printf("load average before the runs: %s\n", Load().c_str());
    // The records as written are recalculated once (a second round would find
    // the first one's figures and write nothing); the rewrite runs some rounds,
    // each after every record's split is wiped again (not timed), and its
    // medians are printed.
    auto median = [&](bool wipe, int rounds) {
        std::vector<Timed> all;
        for (int round = 0; round < rounds; ++round) {
            if (wipe) Wipe(c);
            all.push_back(Recalculate(c, state));
        }
        std::vector<double> secs, writes, cpus, serverCpus;
        for (const Timed& t : all) {
            secs.push_back(t.seconds);
            writes.push_back(t.writing);
            cpus.push_back(t.cpu);
            serverCpus.push_back(t.serverCpu);
        }
        Timed m = all.back();
        m.seconds = bench::Median(secs);
        m.writing = bench::Median(writes);
        m.cpu = bench::Median(cpus);
        m.serverCpu = bench::Median(serverCpus);
        return m;
    };
    const Timed asWritten = median(false, 1);
    const Timed rewritten = median(true, rounds);

    std::printf("%d employees: company with its payroll and the user's service rows written in %.2f s\n", kEmployees, write);
    std::printf("one scan of the payroll rows the run reads (%lld rows): %.3f s (best of 3)\n",
                static_cast<long long>(scanned), scan);
    for (const auto& [what, n, t] : {std::tuple{"records as the payroll wrote them", 1, asWritten},
                                     std::tuple{"every record's split wiped first", rounds, rewritten}})
        std::printf("recalculation, %s (median of %d rounds): %.3f s = %.2f x the scan, of which %.3f s the closing "
                    "write (%zu employees, %zu paid, %zu changed, %zu rows written, %zu warnings); processor %.3f s, "
                    "the database server's %.3f s\n",
                    what, n, t.seconds, t.seconds / scan, t.writing, t.employees, t.withPay, t.changed, t.rows,
                    t.warnings, t.cpu, t.serverCpu);
    std::printf("target: at most 1.5 x the scan; load average after the runs: %s\n", Load().c_str());
    return 0;
}
