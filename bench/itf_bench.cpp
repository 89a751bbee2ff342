// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target itf_bench
//              build-bench/bench/itf_bench [employees] [--server CONNINFO] [--keep DIR] [--rounds N]
//                                          [--count build|whole]
// The Income Tax Format run on the large demo company: the IR8A build, then
// the IR8A file (and the Supplement) written from the work rows it left, and
// the whole run with its own build. The files (what the whole run takes
// beside its build step) should take at most 0.3 times the build. The company has 9,999 employees by default, as a file holds
// no more; with more the benchmark lifts that limit, for measuring only. The
// company's missing numbers are filled first, so every check passes and the
// files are kept as a real run keeps them.
//
// With --server (a libpq connection string) the same company is written into
// a schema of that server too and measured there in the same run; the
// server's whole run should be within 2.5 times the embedded engine's, judged
// by as many more whole runs on each engine alternated round by round. There,
// as in ir8a_bench, the company's statistics are gathered once it is written
// and the server's upkeep of its tables is switched off; the tables a run
// rewrites are vacuumed before each timed run, as that upkeep would.
//
// With --keep DIR (the embedded engine) the company is written into DIR once
// and used as it stands by later runs, so that a profile of the run need not
// wait for the company each time; --rounds N measures N rounds (5 by default).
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
#include "platform/ui/dialogs.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "submission/income_tax_run.h"
#include "bench/bench_support.h"
#include "platform/run/threads.h"

namespace {

constexpr const char* kCompany = "BIG";
constexpr const char* kUser = "BENCH";

using bench::Seconds;

using bench::CountingDialogs;

struct Timing {
    double create = 0, run = 0;
    double buildStep = 0;  // of run: the module's own build
    double cpu = 0, buildStepCpu = 0;  // processor time of all threads: creation and run, and the build step
    run::Result outcome = run::Result::Failed;
    std::string ir8aLabel, suppLabel;
    size_t messages = 0;
    std::string firstMessage;
};

Timing Run(db::Connection& c, shell::TSignInState& state, const submission::IncomeTaxFormatOptions& o, bool build)
{
    Timing t;
    bench::VacuumRunTables(c);
    auto t0 = std::chrono::steady_clock::now();
    run::QuietReporter quiet;
    submission::IncomeTaxFormatRun run(c, state, o, quiet);
    run.SetEmployeeLimit(1000000);
    t.create = Seconds(t0);
    if (!build) {
        run.SetBuildStep([](computation::TDataModule3&, const computation::BuildOptions&) {
            return computation::BuildResult::Completed;
        });
    } else {
        // The run's own build, timed, so that what the run adds to it is known.
        run.SetBuildStep(
            [&t](computation::TDataModule3& dm, const computation::BuildOptions& bo) {
                const auto b0 = std::chrono::steady_clock::now();
                const double c0 = bench::CpuSeconds();
                const computation::BuildResult r = dm.GenerateIR8A(bo).result;
                t.buildStep = Seconds(b0);
                t.buildStepCpu = bench::CpuSeconds() - c0;
                return r;
            },
            /*runsModuleBuild=*/true);
    }
    t0 = std::chrono::steady_clock::now();
    const submission::IncomeTaxFormatOutcome out = run.GenerateTextFiles();
    t.outcome = out.outcome;
    t.run = Seconds(t0);
    t.ir8aLabel = out.counts.ir8a;
    t.suppLabel = out.counts.supplement;
    const auto log = run.ErrorListing();
    t.messages = log.size();
    if (!log.empty()) t.firstMessage = log.front();
    return t;
}

// The user waits for the outcome; the processor time takes in what the run
// leaves to be done after it too (its end, the earlier files let go of).
Timing Write(db::Connection& c, shell::TSignInState& state, const submission::IncomeTaxFormatOptions& o, bool build)
{
    const double cpu0 = bench::CpuSeconds();
    Timing t = Run(c, state, o, build);
    t.cpu = bench::CpuSeconds() - cpu0;
    return t;
}

const char* OutcomeName(run::Result o)
{
    switch (o) {
    case run::Result::Completed: return "completed";
    case run::Result::ErrorsLogged: return "messages logged (files not kept)";
    case run::Result::Stopped: return "stopped";
    case run::Result::Refused: return "refused";
    case run::Result::Failed: return "failed";
    }
    return "?";
}

struct Figures {
    double build = 0, write = 0, whole = 0;
    double files = 0;  // the whole run less its creation and its build step
};

// The run's files, with the Supplement, in the folder (made here).
submission::IncomeTaxFormatOptions FilesIn(const std::string& out)
{
    submission::IncomeTaxFormatOptions o;
    std::filesystem::create_directory(out);
    o.ir8aFile = out + "/BIG_IRAS_IR8A_2014.TXT";
    o.ir8sFile = out + "/BIG_IRAS_IR8S_2014.TXT";
    o.appendix8aFile = out + "/BIG_IRAS_APP8A_2014.TXT";
    o.supplementFile = out + "/BIG_IRAS_SUPP_2014.TXT";
    o.appendix8bBase = out + "/BIG_IRAS_APP8B_2014.TXT";
    o.writeSupplement = true;
    return o;
}

// The user signed in to the company written in the root, with the run's files
// in the folder: for the whole runs alternated between the engines.
struct SignedIn {
    db::Connection c;
    shell::TSignInState state;
    submission::IncomeTaxFormatOptions o;
    SignedIn(const std::string& root, const std::string& outFolder) : o(FilesIn(outFolder))
    {
        c.SetConnectPath(shell::CompanyFolder(root, kCompany));
        c.Connect();
        state.LoginUserId = kUser;
        state.HideWageMode = "N";
    }
    // A whole run with its own build: as the user waits, from its creation to its outcome.
    double WholeRun()
    {
        const Timing t = Write(c, state, o, true);
        if (t.outcome != run::Result::Completed) std::printf("the whole run: %s\n", OutcomeName(t.outcome));
        return t.create + t.run;
    }
};

// Writes the company into the root (or takes the one kept there) and
// measures the run there.
Figures Measure(const std::string& root, const std::string& outFolder, int employees, bool kept, int rounds,
                const std::string& count)
{
    db::Connection c;
    bench::KeptOrWrittenCompany(c, root, kCompany, employees, kUser, kept);
    bench::QuietServerUpkeep(c);
    bench::SayLoad("at the start");

    CountingDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    shell::TSignInState state;
    state.LoginUserId = kUser;
    state.HideWageMode = "N";

    const submission::IncomeTaxFormatOptions o = FilesIn(outFolder);

    if (count == "build" || count == "whole") {
        for (int round = 0; round < rounds; ++round) {
            if (count == "whole") {
                const auto faults = bench::Disturbances::Now();
                const Timing t = Write(c, state, o, true);
                std::printf("one whole run: %s; its own part %.1f ms, processor %.1f ms, %ld page faults in all\n",
                            OutcomeName(t.outcome), (t.create + t.run - t.buildStep) * 1e3,
                            (t.cpu - t.buildStepCpu) * 1e3, (bench::Disturbances::Now() - faults).faults);
                continue;
            }
            bench::VacuumRunTables(c);
            run::QuietReporter quiet;
            computation::TDataModule3 dm(c, state, quiet);
            const bool built = dm.GenerateIR8A({}).result == computation::BuildResult::Completed;
            std::printf("one build: %s\n", built ? "completed" : "not completed");
        }
        return {};
    }

    Figures f{1e9, 1e9, 1e9, 1e9};
    Timing w{}, r{};
    // As the user waits: from Generate (the run's creation) to its outcome,
    // less the build of the same round, per round.
    std::vector<double> waits, waitsLessStep, builds, own, ownCpu, buildCpu;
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
        const double thisBuild = Seconds(t0);
        builds.push_back(thisBuild);
        buildCpu.push_back(bench::CpuSeconds() - cpu0);
        f.build = std::min(f.build, thisBuild);
        const Timing tw = Write(c, state, o, false);
        if (tw.create + tw.run < f.write) {
            f.write = tw.create + tw.run;
            w = tw;
        }
        const Timing tr = Write(c, state, o, true);
        if (tr.create + tr.run < f.whole) {
            f.whole = tr.create + tr.run;
            r = tr;
        }
        f.files = std::min(f.files, tr.run - tr.buildStep);
        waits.push_back((tr.create + tr.run - thisBuild) / thisBuild);
        waitsLessStep.push_back((tr.create + tr.run - tr.buildStep) / thisBuild);
        own.push_back(tr.create + tr.run - tr.buildStep);
        ownCpu.push_back(tr.cpu - tr.buildStepCpu);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    // The 9,999 check as a run makes it before a build step of its own; the
    // module's build counts in its own employee pass instead.
    double check = 1e9;
    bool over = false;
    for (int round = 0; round < 3; ++round) {
        run::QuietReporter quiet;
        computation::TDataModule3 dm(c, state, quiet);
        computation::BuildOptions bo;
        bo.RoundDownDollar = true;
        bo.BatchFilter = bo.BatchInd = "O";
        auto t0 = std::chrono::steady_clock::now();
        over = dm.MoreEmployeesThan(bo, submission::IncomeTaxFormatRun::kMaxEmployees);
        check = std::min(check, Seconds(t0));
    }
    std::printf("IR8A build (creation + GenerateIR8A with the mosque fund): %.3f s\n", f.build);
    std::printf("the 9,999 check on its own (not part of a run over the module's build): %.3f s (%s)\n", check,
                over ? "over the limit" : "within it");
    std::printf("writing from the built rows: %.3f s (run creation %.3f s, files %.3f s): %s; %s; %s\n", f.write,
                w.create, w.run, OutcomeName(w.outcome), w.ir8aLabel.c_str(), w.suppLabel.c_str());
    std::printf("whole run with its own build: %.3f s (%s); the run less its build step: %.3f s\n", f.whole,
                OutcomeName(r.outcome), f.files);
    // The build regenerates the mosque fund, in the run as alone: the files
    // are what the run adds to the build. In the
    // whole run the writers take the pay headers from the build; written from
    // the built rows alone, the IR8S writer reads them again.
    std::printf("ratio files / build: %.2f (written from the built rows %.2f, with the run's creation %.2f; "
                "whole run less the build %.2f)\n",
                f.files / f.build, w.run / f.build, f.write / f.build, (f.whole - f.build) / f.build);
    // The run regenerates the mosque fund once, in its build step, as the
    // build alone does.
    std::printf("as the user waits, the whole run less the build: median %.2f of the build, best %.2f (target: at most "
                "0.3); less only the run's build step: median %.2f\n",
                median(waits), *std::min_element(waits.begin(), waits.end()), median(waitsLessStep));
    // Within the one run: from Generate (the run's creation) to its outcome,
    // less the run's own build step; no second build's time is subtracted.
    std::printf("the run's own part, from its creation to its outcome less its build step: median %.3f s, best %.3f s; "
                "%.2f of the build's median %.3f s (target: at most 0.3)\n",
                median(own), *std::min_element(own.begin(), own.end()), median(own) / median(builds), median(builds));
    // Processor time is steadier than the clock on a busy machine.
    std::printf("the same in processor time (all threads): the own part median %.3f s, the build %.3f s: %.2f\n",
                median(ownCpu), median(buildCpu), median(ownCpu) / median(buildCpu));
    std::printf("messages logged: %zu%s%s; message boxes: %d%s%s\n", w.messages, w.messages ? ", the first: " : "",
                w.firstMessage.c_str(), dialogs.shown, dialogs.shown ? ", the first: " : "",
                dialogs.first.toStdString().c_str());
    bench::SayLoad("at the end");
    std::fflush(stdout);
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::ProgramHeap(argc, argv);
    int employees = 9999, rounds = 5;
    std::string server, keep, count;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--server" && i + 1 < argc) server = argv[++i];
        else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
        else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::stoi(argv[++i]));
        else if (a == "--count" && i + 1 < argc) count = argv[++i];
        else employees = std::stoi(a);
    }
    char tmpl[] = "/tmp/yearend-itf-bench-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    if (!keep.empty()) std::filesystem::create_directories(keep);

    std::printf("== embedded engine (SQLite file)\n");
    const Figures embedded =
        Measure(keep.empty() ? root : keep, root + "/out", employees, !keep.empty(), rounds, count);
    if (!count.empty()) {
        std::filesystem::remove_all(root);
        return 0;
    }
    if (!server.empty()) {
        const std::string serverRoot =
            std::string(db::kServerPrefix) + server + "#itf_bench_" + std::to_string(::getpid());
        std::printf("== database server (PostgreSQL)\n");
        Figures onServer{};
        try {
            onServer = Measure(serverRoot, root + "/out-server", employees, false, rounds, {});
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the server measurement failed: %s\n", e.what());
        }
        if (onServer.whole > 0) {
            std::printf("== server / embedded, measured apart (the file's rounds, then the server's): build %.2f, "
                        "writing %.2f, whole run %.2f\n",
                        onServer.build / embedded.build, onServer.write / embedded.write,
                        onServer.whole / embedded.whole);
            // The engines' whole runs alternated, so that both meet the same
            // moments of the machine: the figure the target is judged by.
            try {
                CountingDialogs dialogs;
                ui::ScopedDialogs installed(dialogs);
                SignedIn onFile(keep.empty() ? root : keep, root + "/out"), there(serverRoot, root + "/out-server");
                bench::ServerBesideFile(
                    "Income Tax Format whole run", rounds, [&] { return onFile.WholeRun(); },
                    [&] { return there.WholeRun(); });
            } catch (const std::exception& e) {
                std::fprintf(stderr, "the alternated runs failed: %s\n", e.what());
            }
        }
        try {
            db::DropServerTree(serverRoot);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "removing the benchmark's schemas failed: %s\n", e.what());
        }
    }
    std::filesystem::remove_all(root);
    return 0;
}
