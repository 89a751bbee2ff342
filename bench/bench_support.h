// What the benchmarks share: a stopwatch, boxes that nobody has to answer, the
// large company with a user's service rows, and the fixes that let a demo
// company's submission files pass every check.
#pragma once

#include <QString>

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/heap_settings.h"
#include "demo/demo_data.h"
#include "platform/db/connection.h"
#include "platform/db/engine.h"
#include "platform/db/query.h"
#include "platform/ui/dialogs.h"
#include "shell/data_root.h"
#include "shell/service_rows.h"

namespace bench {

// Seconds since t0.
inline double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The median of some rounds' figures (the upper middle one of an even count).
inline double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Takes "NAME VALUE" out of the arguments and returns the value (empty
// without the option).
inline std::string TakeOption(int& argc, char** argv, const char* name)
{
    std::string value;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) != 0 || i + 1 >= argc) continue;
        value = argv[i + 1];
        for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
        argc -= 2;
        break;
    }
    return value;
}

// Takes the flag NAME out of the arguments; whether it was there.
inline bool TakeFlag(int& argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) {
            for (int j = i; j + 1 <= argc; ++j) argv[j] = argv[j + 1];
            --argc;
            return true;
        }
    return false;
}

// The heap as the program sets it up as it starts (app/main.cpp), so that a
// benchmark measures its runs as they run in it; "--default-heap" keeps the C
// library's own settings, to compare. First thing in main().
inline void ProgramHeap(int& argc, char** argv)
{
    if (!TakeFlag(argc, argv, "--default-heap")) app::KeepFreedHeapForReuse();
}

// Takes "--server CONNINFO" out of the arguments and returns the connection
// string (empty without the option): the benchmark's company then lives in a
// schema tree of that PostgreSQL server (scripts/test-server start FILE starts
// a private one and writes the string into FILE) instead of a SQLite file.
inline std::string TakeServerOption(int& argc, char** argv) { return TakeOption(argc, argv, "--server"); }

// Where a benchmark keeps its company and its files: a temporary folder for
// the files always, and the data root in it (embedded engine) or in a schema
// tree of the server named. Both are removed at the end.
class ScratchRoot {
public:
    ScratchRoot(const char* name, const std::string& conninfo)
    {
        std::string tmpl = "/tmp/yearend-" + std::string(name) + "-XXXXXX";
        folder_ = ::mkdtemp(tmpl.data());
        data_ = conninfo.empty() ? folder_
                                 : std::string(db::kServerPrefix) + conninfo + "#" + name + "_" +
                                       std::to_string(::getpid());
    }
    ~ScratchRoot()
    {
        if (OnServer()) try {
                db::DropServerTree(data_);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "removing the benchmark's schemas failed: %s\n", e.what());
            }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;

    const std::string& Folder() const { return folder_; }  // for files
    const std::string& Data() const { return data_; }      // the data root
    bool OnServer() const { return data_ != folder_; }
    const char* EngineName() const { return OnServer() ? "database server (PostgreSQL)" : "embedded engine (SQLite file)"; }

private:
    std::string folder_, data_;
};

// Seconds of processor time the process has used (user and system).
inline double CpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// What the process has met so far besides its processor time: page faults
// (first touches of fresh or mapped memory) and the times the system took
// the processor from it for another (a busy machine); a round's are the
// difference of two.
struct Disturbances {
    long faults = 0, preempted = 0;
    static Disturbances Now()
    {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        return {u.ru_minflt + u.ru_majflt, u.ru_nivcsw};
    }
    Disturbances operator-(const Disturbances& o) const { return {faults - o.faults, preempted - o.preempted}; }
};

// Seconds of processor time the database server of `c` has used (its main
// process, its children and those of them that have ended), or 0 on the
// embedded engine. A run on the server does much of its work there, so its
// processor time is this beside the process's own (CpuSeconds()). Meant for
// the private server of scripts/test-server, on this machine and used by
// the benchmark alone.
inline double ServerCpuSeconds(db::Connection& c);

// Megabytes resident now (the mapped company file's pages included).
inline double ResidentMb()
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Sets the process's peak resident memory back to what is resident now, so
// that PeakMb() afterwards tells the peak of what runs in between.
inline void ResetPeak()
{
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// Megabytes resident at most since the start or the last ResetPeak() (VmHWM:
// the mapped company file's pages included).
inline double PeakMb()
{
    double kb = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1) break;
        std::fclose(f);
    }
    return kb / 1024.0;
}

// Prints the machine's load averages (1, 5 and 15 minutes) with a label:
// other users of the machine slow a figure down, so each figure is read
// beside the load it was taken under.
inline void ReadLoad(double (&load)[3])
{
    load[0] = load[1] = load[2] = 0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = load[1] = load[2] = -1;
        std::fclose(f);
    }
}

// The last minute's load.
inline double LoadNow()
{
    double load[3];
    ReadLoad(load);
    return load[0];
}

// The processors of a virtual machine do not all run at one speed, nor one
// processor at one speed all the time: on the machine these benchmarks were
// tuned on, one loop took a quarter longer on half its processors than on
// the others, and the same benchmark held to two processors measured one
// sign-in at 0.029 s of processor time in one set and 0.052 s in another. A
// fixed loop's time (the least of three, on the processor the calling thread
// is on), printed beside the load, tells such a set apart from a change in
// the program.
// The loop's 4 MB (beyond the first caches, as the runs' rows are) are mapped
// for it alone and given back, so that no peak-memory figure counts them.
inline double FixedLoopMs()
{
    constexpr std::size_t kWords = std::size_t{1} << 20;
    void* mapped = ::mmap(nullptr, kWords * sizeof(uint32_t), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return 0;
    auto* table = static_cast<uint32_t*>(mapped);
    static volatile uint32_t sink = 0;
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        uint32_t x = 1;
        for (int i = 0; i < (1 << 23); ++i) {
            x = x * 1103515245u + 12345u;
            table[(x >> 8) & (kWords - 1)] += x;
        }
        sink = sink + table[x & (kWords - 1)];
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    ::munmap(mapped, kWords * sizeof(uint32_t));
    return best;
}

inline void SayLoad(const char* when)
{
    double load[3];
    ReadLoad(load);
    const double loop = FixedLoopMs();
    std::printf("machine load %s: %.2f %.2f %.2f; a fixed loop %.1f ms on processor %d\n", when, load[0], load[1],
                load[2], loop, ::sched_getcpu());
    std::fflush(stdout);
}

// One run on both engines, alternated round by round: the file's first in
// odd rounds, the server's first in even ones, so that both meet the same
// moments of a machine whose speed moves. Each side returns its wall time.
// Prints each round and the server over the file, by medians and fastest
// over fastest.
inline void ServerBesideFile(const char* what, int rounds, const std::function<double()>& onFile,
                               const std::function<double()>& onServer)
{
    std::vector<double> file, server;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            file.push_back(onFile());
            server.push_back(onServer());
        } else {
            server.push_back(onServer());
            file.push_back(onFile());
        }
        std::printf("%s, alternated round %d (%s first): file %.3f s, server %.3f s, server / file %.2f; load %.2f\n",
                    what, round + 1, round % 2 == 0 ? "file" : "server", file.back(), server.back(),
                    server.back() / file.back(), LoadNow());
        std::fflush(stdout);
    }
    const double fileMedian = Median(file), serverMedian = Median(server);
    const double fileBest = *std::min_element(file.begin(), file.end());
    const double serverBest = *std::min_element(server.begin(), server.end());
    std::printf("== %s alternated, server / file: medians %.2f (%.3f s against %.3f s), fastest over fastest %.2f "
                "(%.3f s against %.3f s) (target: within 2.5)\n",
                what, serverMedian / fileMedian, serverMedian, fileMedian, serverBest / fileBest, serverBest, fileBest);
    std::fflush(stdout);
}

// Boxes are counted, not shown; questions are answered No, so no run stops.
class CountingDialogs : public ui::Dialogs {
public:
    int shown = 0;
    QString first;
    ui::Answer Show(const ui::Box& box) override
    {
        if (shown++ == 0) first = box.text;
        return box.buttons == ui::Buttons::Ok ? ui::Answer::Ok : ui::Answer::No;
    }
    std::optional<QString> Input(const QString&, const QString&, const QString&) override { return std::nullopt; }
};

// Writes the large demo company `code` of that many generated employees into
// the root, connects `c` to it and builds the user's service rows of 2013, as
// his sign-in does; returns how many employees of the year are in his scope.
inline int WriteLargeCompany(db::Connection& c, const std::string& root, const std::string& code, int employees,
                             const std::string& user)
{
    demo::WriteLargeCompany(root, code, employees);
    c.SetConnectPath(shell::CompanyFolder(root, code));
    c.Connect();
    return shell::RebuildUserServiceTable(c, user, 2013).written;
}

// The tables of the company `c` is connected to on the server, as the
// server names them; only `table` (any case) when one is given.
inline std::vector<std::string> ServerTables(db::Connection& c, const std::string& table = {})
{
    std::vector<std::string> tables;
    db::Query q(c);
    q.SetSql("SELECT tablename FROM pg_tables WHERE schemaname = current_schema()");
    for (q.Open(); !q.Eof(); q.Next()) {
        const std::string name = q.Fields(0).AsString();
        if (table.empty() || QString::fromStdString(name).compare(QString::fromStdString(table), Qt::CaseInsensitive) == 0)
            tables.push_back(name);
    }
    return tables;
}

// On the server, the dead row versions of the company's tables (of `table`
// alone when one is given) cleared as the server's upkeep clears them after a
// large delete or update. With the upkeep off (QuietServerUpkeep) a run that
// replaces its rows leaves the old versions beside the new, and the next run,
// in this process or in the next one on a kept company, meets them all: the
// pay-history build's second run met a million of them in its table's
// unique key, so whichever program ran second looked slower. Nothing on the
// file, which reuses the pages it frees.
inline void VacuumTables(db::Connection& c, const std::vector<std::string>& tables)
{
    std::string list;
    for (const std::string& t : tables) list += (list.empty() ? "" : ", ") + db::QuoteIdent(t);
    if (list.empty()) return;
    // A statement of its own, outside any transaction, as VACUUM must run.
    db::Query q(c);
    q.SetSql("VACUUM (ANALYZE) " + list);
    q.ExecSQL();
}
inline void VacuumOnServer(db::Connection& c, const std::string& table = {})
{
    if (c.IsServer()) VacuumTables(c, ServerTables(c, table));
}

// The same of the tables whose rows the IR8A build and the submission runs
// replace at each run (the work rows, the mosque fund, the messages and the
// diagnostic lines), before each timed run: the server's upkeep clears them
// between a user's runs, and without it each run met every earlier round's
// rows in IR8AR's key (the files' employee list, which walks the user's work
// rows, took 25 to 34 ms of the server's time at 5,000 employees after a few
// rounds, 13 to 15 ms after one run's).
inline void VacuumRunTables(db::Connection& c)
{
    if (!c.IsServer()) return;
    std::vector<std::string> tables;
    for (const std::string& t : ServerTables(c))
        for (const char* rewritten : {"IR8AR", "CONTR_FUND", "ERRORLOG", "IRASDIAGNOSTIC"})
            if (QString::fromStdString(t).compare(QString(rewritten), Qt::CaseInsensitive) == 0) tables.push_back(t);
    VacuumTables(c, tables);
}

// On the server, the server's own upkeep of the bench's company is switched
// off, and its tables vacuumed and their statistics gathered once: writing
// the company (and a bench's own changes before a run) sets off the server's
// vacuum and analysis in the background, whose processor time lands at
// random in the figures ServerCpuSeconds reads around a run. The server's
// figures are then the run's own work. A kept company starts as the upkeep
// would have left it, whatever runs before left in it. Nothing on the file.
inline void QuietServerUpkeep(db::Connection& c)
{
    if (!c.IsServer()) return;
    std::string script;
    for (const std::string& t : ServerTables(c))
        script += "ALTER TABLE " + db::QuoteIdent(t) + " SET (autovacuum_enabled = false);";
    c.session().Exec(script);
    VacuumOnServer(c);
}

// The line that says the company above is written.
inline void SayWritten(int employees, double seconds, int inScope, const std::string& user)
{
    std::printf("large demo company of %d employees written in %.1f s; %d of the year in %s's scope\n", employees,
                seconds, inScope, user.c_str());
    std::fflush(stdout);
}

// A company's data as the pre-generation checks would have the user fix it,
// so that every check passes and the files are kept: the authority's codes of
// two nationalities, a tax number for those without an NRIC, a postal code
// for those abroad.
inline void FillMissingNumbers(db::Connection& c)
{
    c.ExecuteScript(
        "update CODE set N1CLAIM = '332' where CATEGORY = 'NAT' and CODE = 'BD';"
        "update CODE set N1CLAIM = '309' where CATEGORY = 'NAT' and CODE = 'MM';"
        // The last seven characters, written so that both engines read it alike
        // (a negative start counts from the end only in SQLite).
        "update EMPLOYEE set INCOME_TAX_AC_NO = 'G' || substr('0000000' || EMP_NO, length(EMP_NO) + 1) || 'X' "
        "where NEW_IC is null and INCOME_TAX_AC_NO is null;"
        "update EMPLOYEE set POSTAL_CODE = '018989' where POSTAL_CODE is null");
}

// The submission benches' company: the one kept in the root (`keep`) as it
// stands, else the large demo company written there with its missing numbers
// filled; `c` is connected to it either way.
inline void KeptOrWrittenCompany(db::Connection& c, const std::string& root, const std::string& code, int employees,
                                 const std::string& user, bool keep)
{
    auto t0 = std::chrono::steady_clock::now();
    c.SetConnectPath(shell::CompanyFolder(root, code));
    if (keep && c.DatabaseExists()) {
        c.Connect();
        std::printf("large demo company kept in %s\n", root.c_str());
        return;
    }
    const int inScope = WriteLargeCompany(c, root, code, employees, user);
    FillMissingNumbers(c);
    SayWritten(employees, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), inScope,
               user);
}

namespace detail {

// User and system ticks of a process (with those of its ended children when
// `reaped`), and its parent; false when it cannot be read.
inline bool ProcessTicks(long pid, bool reaped, long& ticks, long& parent)
{
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return false;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!read) return false;
    // The fields after the command's name, which ends with the last ')'.
    const char* p = std::strrchr(line, ')');
    if (!p) return false;
    char state = 0;
    long ppid = 0, utime = 0, stime = 0, cutime = 0, cstime = 0;
    if (std::sscanf(p + 1, " %c %ld %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld %ld %ld", &state, &ppid, &utime,
                    &stime, &cutime, &cstime) != 6)
        return false;
    ticks = utime + stime + (reaped ? cutime + cstime : 0);
    parent = ppid;
    return true;
}

}  // namespace detail

inline double ServerCpuSeconds(db::Connection& c)
{
    if (!c.IsServer()) return 0;
    db::Query q(c);
    q.SetSql("SELECT pg_backend_pid()");
    q.Open();
    const long backend = static_cast<long>(q.Fields(0).AsInteger());
    q.Close();
    long ticks = 0, postmaster = 0;
    if (!detail::ProcessTicks(backend, false, ticks, postmaster)) return 0;
    long total = 0, parent = 0;
    if (!detail::ProcessTicks(postmaster, true, total, parent)) return 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        long t = 0;
        if (detail::ProcessTicks(std::stol(name), false, t, parent) && parent == postmaster) total += t;
    }
    return static_cast<double>(total) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace bench
