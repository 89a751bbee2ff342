// Run by hand: cmake -S . -B build-bench -G Ninja -DYEAREND_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//              cmake --build build-bench --target build_lock_bench
//              build-bench/bench/build_lock_bench [EMPLOYEES]
// How long another user's save waits while one user builds his IR8A rows on
// a large company (default 20,000 employees), on the embedded engine and,
// with YEAREND_TEST_SERVER (a libpq connection string of a server on this
// machine), on a schema there too. One connection builds; a second one saves
// a small row every 20 ms meanwhile and times each save. Prints the build's
// time, how much of it the second user could not save at all (the longest
// wait), the saves done during the build, and how long the build held the
// company's write lock: from its first write (the removal of the user's old
// rows, which its progress announces) to the end of the run.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "computation/data_module3.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/run/reporter.h"
#include "shell/data_root.h"
#include "shell/signin_state.h"
#include "bench/bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kCompany = "BIG";
constexpr const char* kUser = "BENCH";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Notes when the build's writes begin.
class TimingReporter : public run::QuietReporter {
public:
    Clock::time_point writesBegan{};
    void ProgressMessage(const std::string& text) override
    {
        if (text == "Clearing Temp Record,please wait !" && writesBegan == Clock::time_point{})
            writesBegan = Clock::now();
    }
};

void Measure(const std::string& root, const char* engine)
{
    const std::string company = shell::CompanyFolder(root, kCompany);
    db::Connection builder, saver;
    for (db::Connection* c : {&builder, &saver}) {
        c->SetConnectPath(company);
        c->Connect();
    }
    // No time limit for the saver: the bench measures how long it waits.
    saver.SetWaitHandler([](int) { return true; });
    shell::TSignInState state;
    state.LoginUserId = kUser;
    state.HideWageMode = "N";

    std::atomic<bool> building{true};
    std::vector<double> waits;
    double longestAt = 0;  // when the longest wait began, from the start of the build
    const auto t0 = Clock::now();
    std::thread other([&] {
        db::Query ins(saver);
        ins.SetSql("INSERT INTO ERRORLOG (USERID, MSG) VALUES ('OTHER', 'a small save')");
        while (building) {
            const auto s0 = Clock::now();
            ins.ExecSQL();
            waits.push_back(Ms(Clock::now() - s0));
            if (waits.back() >= *std::max_element(waits.begin(), waits.end())) longestAt = Ms(s0 - t0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    TimingReporter quiet;
    computation::BuildOutcome out;
    {
        computation::TDataModule3 dm(builder, state, quiet);
        out = dm.GenerateIR8A({});
    }
    const auto t1 = Clock::now();
    const double build = Ms(t1 - t0);
    const double locked = quiet.writesBegan == Clock::time_point{} ? 0 : Ms(t1 - quiet.writesBegan);
    building = false;
    other.join();
    saver.Execute("DELETE FROM ERRORLOG WHERE USERID = 'OTHER'");

    std::sort(waits.begin(), waits.end());
    const double longest = waits.empty() ? 0 : waits.back();
    const double median = waits.empty() ? 0 : waits[waits.size() / 2];
    std::printf("%s: build %.0f ms (%s, %d work rows, %d messages); another user's saves meanwhile: %zu, "
                "median %.1f ms, longest wait %.0f ms (%.0f%% of the build, from %.0f ms on); write lock held "
                "%.0f ms (%.0f%%)\n",
                engine, build, out.result == run::Result::Completed ? "completed" : "NOT completed", out.IR8ACount,
                quiet.told, waits.size(), median, longest, build > 0 ? 100 * longest / build : 0, longestAt, locked,
                build > 0 ? 100 * locked / build : 0);
    std::fflush(stdout);
}

void Write(const std::string& root, int employees)
{
    db::Connection c;
    bench::WriteLargeCompany(c, root, kCompany, employees, kUser);
}

// Written by a child process, measured by this one.
bool WriteAndMeasure(const std::string& root, int employees, const char* engine)
{
    const pid_t writer = ::fork();
    if (writer == 0) {
        try {
            Write(root, employees);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "writing the company failed: %s\n", e.what());
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(writer, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    try {
        Measure(root, engine);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the measurement failed: %s\n", e.what());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::ProgramHeap(argc, argv);
    const int employees = argc > 1 ? std::atoi(argv[1]) : 20000;
    std::string tmpl = (std::filesystem::temp_directory_path() / "yearend-lock-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return 1;
    bool ok = WriteAndMeasure(tmpl + "/root", employees, "embedded");
    if (const char* server = std::getenv("YEAREND_TEST_SERVER"); server && *server) {
        const std::string root = std::string(db::kServerPrefix) + server + "#lock" + std::to_string(::getpid());
        ok = WriteAndMeasure(root, employees, "server") && ok;
        try {
            db::DropServerTree(root);
        } catch (const std::exception&) {
        }
    }
    std::filesystem::remove_all(tmpl);
    return ok ? 0 : 1;
}
