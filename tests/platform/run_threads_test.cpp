#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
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

// Batches made ahead on helpers are taken in order, each made once and never
// more than `ahead` past the batch taken last; a failed batch's failure
// reaches the caller when it takes that batch, and the batches after it
// still come. With no thread to be had, the caller makes each as it takes
// it. Leaving early makes no further batch and leaves no helper running.
TEST(RunTasks, BatchesAheadComeInOrderOnceEachWithTheirFailuresAndStopOnTheWayOut)
{
    constexpr std::size_t kBatches = 12, kHelpers = 3, kAhead = 2;
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::atomic<int>> made(kBatches);
    std::vector<int> value(kBatches, -1);
    std::atomic<std::size_t> taken{0};
    std::atomic<bool> tooFarAhead{false}, onCaller{false}, onHelper{false};
    auto make = [&](std::size_t k) {
        if (k >= taken + kAhead) tooFarAhead = true;
        (std::this_thread::get_id() == caller ? onCaller : onHelper) = true;
        ++made[k];
        if (k == 5) throw std::runtime_error("sixth");
        value[k] = static_cast<int>(k * k);
    };
    {
        run::BatchesAhead batches(kBatches, make, kHelpers, kAhead);
        if (ThreadsAllowed() == 0) {
            EXPECT_FALSE(batches.OnThreads());
        } else if (ThreadsAllowed() < 0) {
            EXPECT_TRUE(batches.OnThreads());
        }
        for (std::size_t k = 0; k < kBatches; ++k) {
            taken = k;
            try {
                batches.Take(k);
                EXPECT_NE(k, 5u) << "the failure did not reach the caller";
                EXPECT_EQ(value[k], static_cast<int>(k * k)) << "batch " << k;
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(k, 5u);
                EXPECT_STREQ(e.what(), "sixth");
            }
        }
    }
    for (std::size_t k = 0; k < kBatches; ++k) EXPECT_EQ(made[k], 1) << "batch " << k;
    EXPECT_FALSE(tooFarAhead);
    if (ThreadsAllowed() == 0) {
        EXPECT_FALSE(onHelper);
    } else if (ThreadsAllowed() < 0) {
        EXPECT_FALSE(onCaller);
    }

    // The caller leaves after batch 2: nothing past what was allowed ahead is
    // made.
    for (auto& m : made) m = 0;
    taken = 0;
    {
        run::BatchesAhead batches(kBatches, make, kHelpers, kAhead);
        for (std::size_t k = 0; k <= 2; ++k) {
            taken = k;
            batches.Take(k);
        }
    }
    int madeAfterLeaving = 0;
    for (auto& m : made) madeAfterLeaving += m;
    EXPECT_LE(madeAfterLeaving, static_cast<int>(2 + kAhead));
    EXPECT_GE(madeAfterLeaving, 3);
    EXPECT_FALSE(tooFarAhead);
}

// Helpers held back by the limit go on again once the caller has taken
// enough: whatever the room ahead and the helpers, every batch is made once,
// none further ahead than allowed, and the caller gets each in turn (it would
// wait for ever for a batch no helper went on to make).
TEST(RunTasks, BatchesAheadOfAnyRoomAreEachMadeOnceWithinIt)
{
    struct Case {
        std::size_t helpers, ahead;
    };
    constexpr std::size_t kBatches = 64;
    for (const Case c : {Case{1, 1}, Case{1, 4}, Case{2, 3}, Case{2, 8}, Case{4, 16}, Case{4, 5}}) {
        std::vector<std::atomic<int>> made(kBatches);
        std::vector<std::size_t> value(kBatches, 0);
        std::atomic<std::size_t> taken{0};
        std::atomic<bool> tooFarAhead{false};
        auto make = [&](std::size_t k) {
            if (k >= taken + c.ahead) tooFarAhead = true;
            ++made[k];
            value[k] = k + 1;
        };
        {
            run::BatchesAhead batches(kBatches, make, c.helpers, c.ahead);
            for (std::size_t k = 0; k < kBatches; ++k) {
                taken = k;
                batches.Take(k);
                ASSERT_EQ(value[k], k + 1) << c.helpers << " helpers, " << c.ahead << " ahead: batch " << k;
            }
        }
        for (std::size_t k = 0; k < kBatches; ++k)
            EXPECT_EQ(made[k], 1) << c.helpers << " helpers, " << c.ahead << " ahead: batch " << k;
        EXPECT_FALSE(tooFarAhead) << c.helpers << " helpers, " << c.ahead << " ahead";
    }
}

// A worker runs each call handed to it in turn on one thread for its whole
// life (on the caller's, at Finish, when refused one), hands back each call's
// failure at Finish and serves again after it; while a call runs the caller
// is told it has not ended.
TEST(RunTasks, AWorkerRunsEveryCallOnOneThreadInTurnAndHandsBackEachFailure)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::thread::id> ranOn;
    run::Worker worker;
    int onThread = 0;
    for (int k = 0; k < 4; ++k) {
        const bool on = worker.Begin([&ranOn, k] {
            ranOn.push_back(std::this_thread::get_id());
            if (k == 2) throw std::runtime_error("third");
        });
        onThread += on ? 1 : 0;
        if (k == 2) {
            EXPECT_THROW(worker.Finish(), std::runtime_error);
        } else {
            worker.Finish();
        }
    }
    ASSERT_EQ(ranOn.size(), 4u);
    if (ThreadsAllowed() == 0) {
        EXPECT_EQ(onThread, 0);
    } else if (ThreadsAllowed() < 0) {
        EXPECT_EQ(onThread, 4);
    }
    for (const std::thread::id& id : ranOn) {
        if (onThread) {
            EXPECT_EQ(id, ranOn.front()) << "a thread of its own for each call";
            EXPECT_NE(id, caller);
        } else {
            EXPECT_EQ(id, caller);
        }
    }

    // A call under way is waited for: not ended until it is let go.
    std::mutex gate;
    std::unique_lock hold(gate);
    const bool on = worker.Begin([&gate] { std::lock_guard wait(gate); });
    if (on) {
        EXPECT_FALSE(worker.WaitFor(std::chrono::milliseconds(1)));
    }
    hold.unlock();
    while (!worker.WaitFor(std::chrono::milliseconds(50))) {
    }
    worker.Finish();
}

// A worker that goes out of scope with a call under way waits for it to end
// (what the call uses is the caller's), and frees what a call held once it ran.
TEST(RunTasks, AWorkerWaitsForTheCallUnderWayOnTheWayOut)
{
    std::atomic<bool> ended{false};
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    std::mutex gate;
    {
        std::unique_lock hold(gate);
        run::Worker worker;
        const bool on = worker.Begin([&gate, &ended, h = std::move(held)] {
            std::lock_guard wait(gate);
            ended = *h == 7;
        });
        hold.unlock();
        if (!on) worker.Finish();
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(watch.expired());
}

// Within a pool's scope tasks take the pool's threads: one after the other
// they run on the one thread it started, side by side each on a thread of its
// own, and a thread whose task has ended serves the next; failures and what
// a task held are handed back and freed as on a thread of its own. Outside
// the scope tasks take threads of their own. A pool that ends with a task
// under way waits for it, and the task's Tasks may end after the pool.
TEST(RunTasks, APoolsThreadsServeTheTasksStartedInItsScopeOneAfterAnother)
{
    const std::thread::id caller = std::this_thread::get_id();
    run::ThreadPool pool;
    {
        const run::ThreadPool::Scope scope(pool);
        run::Tasks tasks;
        std::vector<std::thread::id> ranOn;
        for (int k = 0; k < 3; ++k) {
            std::thread::id id;
            tasks.Start([&id] { id = std::this_thread::get_id(); });
            tasks.Join();
            ranOn.push_back(id);
        }
        if (ThreadsAllowed() == 0) {
            EXPECT_EQ(pool.Started(), 0);
            for (const std::thread::id& id : ranOn) EXPECT_EQ(id, caller);
        } else {
            EXPECT_EQ(pool.Started(), 1);
            EXPECT_NE(ranOn[0], caller);
            EXPECT_EQ(ranOn[1], ranOn[0]);
            EXPECT_EQ(ranOn[2], ranOn[0]);
        }

        tasks.Start([] { throw std::runtime_error("first"); });
        tasks.Start([] { throw std::logic_error("second"); });
        EXPECT_THROW(tasks.Join(), std::runtime_error);

        // What the task holds is freed where it ran, before Join returns.
        struct Noting {
            explicit Noting(std::thread::id& freedOn) : on(freedOn) {}
            Noting(const Noting&) = delete;
            Noting& operator=(const Noting&) = delete;
            ~Noting() { on = std::this_thread::get_id(); }
            std::thread::id& on;
        };
        std::thread::id freedOn, ranOnLast;
        const bool onThread = tasks.Start([n = std::make_unique<Noting>(freedOn), &ranOnLast] {
            ranOnLast = std::this_thread::get_id();
        });
        tasks.Join();
        EXPECT_EQ(freedOn, ranOnLast);
        EXPECT_EQ(freedOn == caller, !onThread);

        if (ThreadsAllowed() < 0) {
            // Three side by side: each waits for the others to have begun.
            for (int round = 0; round < 2; ++round) {
                std::mutex m;
                std::condition_variable all;
                int begun = 0;
                std::vector<std::thread::id> ids(3);
                for (std::size_t k = 0; k < 3; ++k)
                    tasks.Start([&, k] {
                        std::unique_lock lock(m);
                        ids[k] = std::this_thread::get_id();
                        if (++begun == 3) all.notify_all();
                        all.wait(lock, [&] { return begun == 3; });
                    });
                tasks.Join();
                EXPECT_NE(ids[0], ids[1]);
                EXPECT_NE(ids[1], ids[2]);
                EXPECT_NE(ids[0], ids[2]);
                // The first round adds two threads to the one there; the second adds none.
                EXPECT_EQ(pool.Started(), 3);
            }
        }
    }
    const int started = pool.Started();
    run::Tasks outside;
    outside.Start([] {});
    outside.Join();
    EXPECT_EQ(pool.Started(), started);

    auto late = std::make_unique<run::Tasks>();
    std::atomic<bool> go{false}, ended{false};
    bool lateOnThread = false;
    {
        run::ThreadPool ending;
        const run::ThreadPool::Scope scope(ending);
        lateOnThread = late->Start([&] {
            while (!go) std::this_thread::yield();
            ended = true;
        });
        go = true;
    }
    EXPECT_EQ(ended.load(), lateOnThread);
    late->Join();
    EXPECT_TRUE(ended);
}
