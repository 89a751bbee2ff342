// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target segment_bench
//              build-bench/bench/segment_bench [employees] [--server CONNINFO [--beside-file]] [--keep DIR] [--rounds N]
//                                              [--count build|whole]
// The Crimson Logic Format run on the large demo company (20,000 employees by
// default): the IR8A build, then the segment files written from the work rows
// it left (reading what the files need, then writing them), and the whole run
// with its own build. The writing should take at most 0.3 times the build.
// The format's count holds 9,999 employees; the benchmark lifts that limit
// for measuring only.
// With --server (a libpq connection string) the company lives in a schema of
// that server instead of a SQLite file, its statistics gathered once it is
// written and the server's upkeep of its tables switched off, the tables a
// run rewrites vacuumed before each timed run (as in ir8a_bench). With
// --beside-file as well, the company is written in a file too, and whole runs
// with their build are then made on the two engines alternated round by round:
// the server's should be within 2.5 times the file's. With --keep DIR (the embedded engine)
// the company is written into DIR once and kept there, so that later runs, of
// this build or another, measure the same file without writing it again.
// With --count build (or whole) the process makes builds alone (or whole
// runs), one a round, and nothing else: under callgrind (--rounds 1) the two
// processes' counts, every thread's, differ by the run's own part.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "computation/data_module3.h"
#include "platform/db/connection.h"
#include "platform/run/threads.h"
#include "platform/ui/dialogs.h"
#include "shell/signin_state.h"
#include "submission/segment_run.h"
#include "bench/bench_support.h"

namespace {

using submission::crimson::CrimsonLogicOptions;
using submission::crimson::CrimsonLogicOutcome;
using submission::crimson::CrimsonLogicRun;

constexpr const char* kCompany = "BIG";
constexpr const char* kUser = "BENCH";

using bench::Seconds;

using bench::CountingDialogs;

struct Timing {
    double seconds = 0;
    double cpu = 0;  // of the process, user and system
    // From the build's last report (its progress closed) to the outcome:
    // the run's own reading and writing; negative when the build made none.
    double afterBuild = -1;
    double afterBuildCpu = -1;  // the same in processor time (all threads)
    double afterBuildSystem = -1;  // of which the system's
    long afterBuildFaults = 0;     // page faults meanwhile
    CrimsonLogicOutcome out;
};

double SystemSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_stime.tv_sec) + static_cast<double>(u.ru_stime.tv_usec) / 1e6;
}

Timing Write(db::Connection& c, shell::TSignInState& state, const CrimsonLogicOptions& o, bool build)
{
    Timing t;
    bench::VacuumRunTables(c);
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = bench::CpuSeconds();
    // Notes when the build's progress last closed before the run's own first file.
    struct Watch : run::QuietReporter {
        std::chrono::steady_clock::time_point closed{};
        double closedCpu = 0, closedSystem = 0;
        bench::Disturbances closedFaults;
        bool writing = false;
        void CloseProgress() override
        {
            if (writing) return;
            closed = std::chrono::steady_clock::now();
            closedCpu = bench::CpuSeconds();
            closedSystem = SystemSeconds();
            closedFaults = bench::Disturbances::Now();
        }
        void ProgressMessage(const std::string& text) override
        {
            if (text.rfind("Ready for writing", 0) == 0) writing = true;
        }
    } quiet;
    {
        CrimsonLogicRun run(c, state, o, quiet);
        run.SetEmployeeLimit(1000000);
        if (!build)
            run.SetBuildStep([](const computation::BuildOptions&) {
                return run::Result::Completed;
            });
        t.out = run.GenerateCrimsonFiles();
        // The user waits for the outcome; the processor time takes in what the
        // run leaves to be done after it too (its end, the earlier files let go of).
        t.seconds = Seconds(t0);
        if (build && quiet.closed != std::chrono::steady_clock::time_point{}) t.afterBuild = Seconds(quiet.closed);
    }
    t.cpu = bench::CpuSeconds() - cpu0;
    if (t.afterBuild >= 0) {
        t.afterBuildCpu = bench::CpuSeconds() - quiet.closedCpu;
        t.afterBuildSystem = SystemSeconds() - quiet.closedSystem;
        t.afterBuildFaults = (bench::Disturbances::Now() - quiet.closedFaults).faults;
    }
    return t;
}

const char* ResultName(const CrimsonLogicOutcome& o)
{
    switch (o.outcome) {
    case run::Result::Completed: return "completed";
    case run::Result::ErrorsLogged: return "messages logged (files not kept)";
    case run::Result::Stopped: return "stopped";
    case run::Result::Refused: return "refused";
    case run::Result::Failed: return "failed";
    }
    return "?";
}

// The run's files, with the Supplement, in the folder (made here).
CrimsonLogicOptions FilesIn(const std::string& out)
{
    CrimsonLogicOptions o;
    std::filesystem::create_directory(out);
    o.ir8aFile = out + "/BIG_CS_IR8A.txt";
    o.ir8sFile = out + "/BIG_CS_IR8S.txt";
    o.appendix8aFile = out + "/BIG_CS_App8A.txt";
    o.supplementFile = out + "/BIG_CS_IR8ASUP.txt";
    o.appendix8bFile = out + "/BIG_CS_APP8B.txt";
    o.writeSupplement = true;
    return o;
}

// The same company written in a SQLite file too, and the whole run with its
// build made on it and on the server alternated round by round: the server
// over the file as the target judges it.
void BesideFile(db::Connection& onServer, shell::TSignInState& state, const CrimsonLogicOptions& serverFiles,
                int employees, int rounds)
{
    bench::ScratchRoot file("segment_bench_file", "");
    shell::TSignInState onFile = state;  // the same user, a state of its own
    db::Connection c;
    bench::KeptOrWrittenCompany(c, file.Data(), kCompany, employees, kUser, false);
    const CrimsonLogicOptions o = FilesIn(file.Folder() + "/out");
    bench::ServerBesideFile(
        "segment whole run", rounds, [&] { return Write(c, onFile, o, true).seconds; },
        [&] { return Write(onServer, state, serverFiles, true).seconds; });
}

}  // namespace

int main(int argc, char** argv)
{
    bench::ProgramHeap(argc, argv);
    const std::string server = bench::TakeServerOption(argc, argv);
    const bool besideFile = !server.empty() && bench::TakeFlag(argc, argv, "--beside-file");
    std::string keep, count;
    int rounds = 5;
    while (argc >= 3) {
        const std::string option = argv[argc - 2];
        if (option == "--keep") keep = argv[argc - 1];
        else if (option == "--rounds") rounds = std::max(1, std::stoi(argv[argc - 1]));
        else if (option == "--count") count = argv[argc - 1];
        else break;
        argc -= 2;
    }
    const int employees = argc > 1 ? std::stoi(argv[1]) : 20000;
    bench::ScratchRoot scratch("segment_bench", server);
    const std::string root = keep.empty() || !server.empty() ? scratch.Data() : keep;
    std::printf("== %s\n", scratch.EngineName());

    db::Connection c;
    bench::KeptOrWrittenCompany(c, root, kCompany, employees, kUser, !keep.empty());
    bench::QuietServerUpkeep(c);
    bench::SayLoad("at the start");

    CountingDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    shell::TSignInState state;
    state.LoginUserId = kUser;
    state.HideWageMode = "N";
    state.ActiveCompanyCode = kCompany;

    const CrimsonLogicOptions o = FilesIn(scratch.Folder() + "/out");

    if (count == "build" || count == "whole") {
        for (int round = 0; round < rounds; ++round) {
            if (count == "whole") {
                const Timing t = Write(c, state, o, true);
                std::printf("one whole run: %s; its own part %.1f ms, processor %.1f ms (the system's %.1f), "
                            "%ld page faults\n",
                            ResultName(t.out), t.afterBuild * 1e3, t.afterBuildCpu * 1e3, t.afterBuildSystem * 1e3,
                            t.afterBuildFaults);
                continue;
            }
            bench::VacuumRunTables(c);
            run::QuietReporter quiet;
            computation::TDataModule3 dm(c, state, quiet);
            const bool built = dm.GenerateIR8A({}).result == computation::BuildResult::Completed;
            std::printf("one build: %s\n", built ? "completed" : "not completed");
        }
        return 0;
    }

    // Five rounds (or --rounds N, a profile's one): the build alone, the
    // files from its rows, the whole run with its own build; medians (and the
    // best) of each.
    std::vector<double> builds, writes, wholes, waits, beyond, buildCpu, beyondCpu, own, ownCpu;
    Timing w, r;
    w.seconds = r.seconds = 1e9;
    for (int round = 0; round < rounds; ++round) {
        bench::VacuumRunTables(c);
        auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = bench::CpuSeconds();
        {
            run::QuietReporter quiet;
            computation::TDataModule3 dm(c, state, quiet);
            if (dm.GenerateIR8A({}).result != computation::BuildResult::Completed)
                std::printf("the build did not complete\n");
        }
        builds.push_back(Seconds(t0));
        buildCpu.push_back(bench::CpuSeconds() - cpu0);
        const Timing tw = Write(c, state, o, false);
        writes.push_back(tw.seconds);
        if (tw.seconds < w.seconds) w = tw;
        const Timing tr = Write(c, state, o, true);
        wholes.push_back(tr.seconds);
        own.push_back(tr.afterBuild);
        ownCpu.push_back(tr.afterBuildCpu);
        beyond.push_back(tr.seconds - builds.back());
        beyondCpu.push_back(tr.cpu - buildCpu.back());
        waits.push_back(beyond.back() / builds.back());
        if (tr.seconds < r.seconds) r = tr;
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double build = median(builds);
    std::printf("IR8A build (creation + GenerateIR8A with the mosque fund): median %.3f s, best %.3f s\n", build,
                *std::min_element(builds.begin(), builds.end()));
    std::printf("segment files from the built rows: median %.3f s: %s; IR8A %d, IR8S %d, Appendix 8A %d, Appendix 8B "
                "%d, Supplementary %d employees\n",
                median(writes), ResultName(w.out), w.out.Employees("IR8A"), w.out.Employees("IR8S"),
                w.out.Employees("Appendix 8A"), w.out.Employees("Appendix 8B"), w.out.Employees("IR8A Supplement"));
    std::printf("whole run with its own build (run created, mosque fund regenerated once, built, files written, "
                "final outcome): median %.3f s (%s)\n",
                median(wholes), ResultName(r.out));
    // What the user waits for beyond the build: from Generate to the final
    // message, less what the build alone takes in the same round.
    std::printf("as the user waits, the whole run less the build: median %.3f s, %.2f of the build, best %.2f (target: "
                "at most 0.3); writing from the built rows alone %.2f\n",
                median(beyond), median(waits), *std::min_element(waits.begin(), waits.end()), median(writes) / build);
    // Within the one run, from the end of its build to its outcome: no
    // second build's time is subtracted, so the figure holds on a busy machine.
    std::printf("the run's own part, timed within the whole run from its build's end to the outcome: median %.3f s, "
                "%.2f of the build's median\n",
                median(own), median(own) / build);
    // Processor time is steadier than the clock on a busy machine.
    std::printf("the same in processor time: the whole run less the build median %.3f s, the build %.3f s: %.2f\n",
                median(beyondCpu), median(buildCpu), median(beyondCpu) / median(buildCpu));
    // Within the one run as well: the processor time of every thread from the
    // build's end to the outcome, against the build's.
    std::printf("the run's own part in processor time, from its build's end: median %.3f s, fastest %.3f s; the "
                "build median %.3f s, fastest %.3f s: %.2f (medians), %.2f (fastest) (target: at most 0.3)\n",
                median(ownCpu), *std::min_element(ownCpu.begin(), ownCpu.end()), median(buildCpu),
                *std::min_element(buildCpu.begin(), buildCpu.end()), median(ownCpu) / median(buildCpu),
                *std::min_element(ownCpu.begin(), ownCpu.end()) / *std::min_element(buildCpu.begin(), buildCpu.end()));
    std::printf("messages logged: %zu%s%s; message boxes: %d%s%s\n", w.out.errorListing.size(),
                w.out.errorListing.empty() ? "" : ", the first: ",
                w.out.errorListing.empty() ? "" : w.out.errorListing.front().c_str(), dialogs.shown,
                dialogs.shown ? ", the first: " : "", dialogs.first.toStdString().c_str());
    bench::SayLoad("at the end");
    if (besideFile) BesideFile(c, state, o, employees, rounds);
    return 0;
}
