#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/run/threads.h"

namespace {

// Set when the test program runs with the system refusing threads (the
// preloaded library of tests/support/refuse_threads).
int ThreadsAllowed()
{
    const char* v = std::getenv("YEAREND_THREADS_ALLOWED");
    return v && *v ? std::atoi(v) : -1;
}

}  // namespace

// Every task runs once, whether on a thread or, refused one, on the caller's
// at Join; Join hands back the first failure in the order the tasks were
// started, once every task has ended, and the object serves again after.
TEST(RunTasks, RunsEveryTaskAndHandsBackTheFirstFailureOnceAllHaveEnded)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex m;
    std::vector<std::thread::id> ranOn(5);
    std::atomic<int> ended{0};
    run::Tasks tasks;
    int onThreads = 0;
    for (int k = 0; k < 5; ++k)
        onThreads += tasks.Start([&, k] {
            {
                std::lock_guard lock(m);
                ranOn[static_cast<size_t>(k)] = std::this_thread::get_id();
            }
            ++ended;
            if (k == 1) throw std::runtime_error("second");
            if (k == 3) throw std::logic_error("fourth");
        }) ? 1 : 0;
    EXPECT_EQ(tasks.OnThreads(), onThreads);
    if (ThreadsAllowed() == 0) {
        EXPECT_EQ(onThreads, 0);
    } else if (ThreadsAllowed() < 0) {
        EXPECT_EQ(onThreads, 5);
    }
    try {
        tasks.Join();
        ADD_FAILURE() << "the failure was not handed back";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "second");
    }
    EXPECT_EQ(ended, 5);
    int onCaller = 0;
    for (const std::thread::id& id : ranOn) onCaller += id == caller ? 1 : 0;
    EXPECT_EQ(onCaller, 5 - onThreads);
    EXPECT_FALSE(tasks.Pending());

    bool again = false;
    tasks.Start([&] { again = true; });
    tasks.Join();
    EXPECT_TRUE(again);
}

// A way out before Join (a failure or a stop of the caller's own work): the
// threads are waited for, the kept tasks dropped unrun, what each held freed.
TEST(RunTasks, DropsTheKeptTasksAndWaitsForTheThreadsOnTheWayOut)
{
    std::atomic<int> ran{0};
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    int onThreads = 0;
    try {
        run::Tasks tasks;
        for (int k = 0; k < 3; ++k)
            onThreads += tasks.Start([&ran, h = held] { ran += *h == 7 ? 1 : 0; }) ? 1 : 0;
        held.reset();
        throw std::runtime_error("the caller's work failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ran, onThreads);
    EXPECT_TRUE(watch.expired());

    // A task that holds what only it may free frees it where it ran.
    std::atomic<bool> freedOnCaller{false};
    // Made in place: a temporary's own destructor on the caller would race
    // the task's.
    struct Noting {
        Noting(std::atomic<bool>& on, std::thread::id id) : onCaller(on), caller(id) {}
        Noting(const Noting&) = delete;
        Noting& operator=(const Noting&) = delete;
        ~Noting() { onCaller = std::this_thread::get_id() == caller; }
        std::atomic<bool>& onCaller;
        std::thread::id caller;
    };
    run::Tasks freeing;
    const bool onThread = freeing.Start(
        [n = std::make_unique<Noting>(freedOnCaller, std::this_thread::get_id())]() mutable { n.reset(); });
    freeing.Join();
    EXPECT_EQ(freedOnCaller.load(), !onThread);
}
