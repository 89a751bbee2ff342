// The program's threads, all from here: tasks started side by side, each on a
// thread of its own, every thread joined on every way out, the first failure
// handed back. When the system refuses a thread (a process or memory limit),
// the task is kept and runs on the caller's thread when it joins: the work
// is the same, only slower, and nothing aborts.
#pragma once

#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace run {

// A run's threads, kept for its tasks while it lasts. A task that Tasks
// starts on a thread where a Scope of the pool is in force takes an idle
// thread of the pool, or a new one that then stays in the pool, rather than
// a thread started for it alone and ended after it: a run that starts many
// tasks one after the other (helpers, syncs, what it lets go of) starts each
// of its threads once. Everything else is as with a thread of its own: the
// task is destroyed on the thread where it ran, and Join and Drop wait for
// it. Tasks started on any other thread, the pool's own included, take
// threads of their own. The pool ends with its owner: it waits for the tasks
// under way on its threads and joins them, so that it leaves nothing running.
class ThreadPool {
public:
    ThreadPool();
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The pool serves the tasks started on this thread while the scope lives
    // (scopes nest; the outer one is in force again after).
    class Scope {
    public:
        explicit Scope(ThreadPool& pool);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ThreadPool* outer_;
    };

    // The threads the pool has started (for tests).
    int Started() const;

private:
    friend class Tasks;
    struct State;
    struct Job;
    // The pool in force on the calling thread, or none.
    static ThreadPool* Current();
    // Runs `job` on an idle thread of the pool, or a new one: its handle, or
    // nothing when no thread could be had.
    std::shared_ptr<Job> Run(std::function<void()> job);
    // Waits for the job to have ended.
    static void Wait(const std::shared_ptr<Job>& job);

    std::shared_ptr<State> state_;
};

class Tasks {
public:
    Tasks() = default;
    // Waits for every task on a thread of its own; kept tasks that no Join
    // ran are dropped unrun (the way out of a failure or a stop: what they
    // hold is freed here). Their failures are dropped too.
    ~Tasks();
    Tasks(const Tasks&) = delete;
    Tasks& operator=(const Tasks&) = delete;

    // Starts `task` on a thread of its own: true. When no thread can be had,
    // keeps it for Join: false. A task is destroyed where it ran, once done
    // (so what it holds is freed on its thread).
    template <class F>
    bool Start(F&& task)
    {
        return Start(std::unique_ptr<Task>(new Model<std::decay_t<F>>(std::forward<F>(task))));
    }

    // Runs the kept tasks here, in the order they were started, then waits
    // for the rest; then passes on the failure of the first task (in the
    // order they were started) that failed. The tasks are then done with:
    // the object can start new ones.
    void Join();

    // Waits for the tasks on threads of their own and drops the kept ones
    // unrun, and every failure with them (a run that stops).
    void Drop() noexcept;

    // Tasks running (or ran) on threads of their own since the last Join.
    int OnThreads() const { return onThreads_; }
    // Whether any task of this object is still to be joined.
    bool Pending() const { return !slots_.empty(); }

private:
    struct Task {
        virtual ~Task() = default;
        virtual void Run() = 0;
    };
    template <class F>
    struct Model final : Task {
        explicit Model(F&& f) : f(std::move(f)) {}
        explicit Model(const F& f) : f(f) {}
        void Run() override { f(); }
        F f;
    };
    struct Slot {
        std::unique_ptr<Task> task;  // kept, or the thread's until it ends
        std::thread thread;
        std::shared_ptr<ThreadPool::Job> pooled;  // or on a thread of a pool
        std::exception_ptr failed;
        bool OnThread() const { return thread.joinable() || pooled; }
        void Wait();
    };

    bool Start(std::unique_ptr<Task> task);

    std::deque<Slot> slots_;  // a deque: a running thread's slot never moves
    int onThreads_ = 0;
};

// A run's work in batches, made ahead on helper threads while the caller
// uses them in order: batch k is made by `make(k)` on one of up to `helpers`
// threads, at most `ahead` batches past the one the caller took last (what is
// made waits in memory until then). A failure of make(k) reaches the caller
// when it takes batch k. When no thread can be had, or none is asked for,
// Take makes the batch on the caller's thread. On the way out (the caller
// done, stopped or failed) the helpers end with the batch under way, make no
// other, and are joined.
class BatchesAhead {
public:
    BatchesAhead(std::size_t batches, std::function<void(std::size_t)> make, std::size_t helpers,
                 std::size_t ahead);
    ~BatchesAhead();
    BatchesAhead(const BatchesAhead&) = delete;
    BatchesAhead& operator=(const BatchesAhead&) = delete;

    // Waits for batch k to be made (makes it here without a helper), then
    // passes on its failure. Batches are taken in order, each once; those
    // before k are done with.
    void Take(std::size_t k);
    // Whether helpers make the batches (false: Take does).
    bool OnThreads() const { return threads_.OnThreads() > 0; }

private:
    void Work();

    const std::size_t batches_;
    std::function<void(std::size_t)> make_;
    const std::size_t ahead_;
    std::vector<char> made_;
    std::vector<std::exception_ptr> failed_;
    std::size_t next_ = 0;   // the next batch a helper makes
    std::size_t taken_ = 0;  // the batch the caller took last
    std::size_t awaited_;    // the batch the caller waits for (batches_: none)
    std::size_t waiting_ = 0;  // helpers waiting for room
    bool stop_ = false;
    std::mutex m_;
    // Each side is woken only when it can go on: a context switch a batch
    // for nothing costs more than a small batch's making.
    std::condition_variable ready_;    // the batch the caller waits for is made
    std::condition_variable room_;     // the caller took a batch, or the end
    Tasks threads_;
};

// One thread for a run's calls, kept for as long as the object lives: calls
// handed to it one at a time run there in turn, while the caller does work of
// its own and waits for each. For many short calls (a mail each), where a
// thread started per call costs as much as the call: the system's start of a
// thread, and the libraries' per-thread state made anew each time. When the
// system refuses the thread, a call runs on the caller's thread at Finish.
class Worker {
public:
    Worker() = default;
    // Waits for the call under way, then ends the thread.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Hands `call` to the worker's thread: true. Keeps it for Finish when no
    // thread can be had: false. The call handed over before must have been
    // finished.
    bool Begin(std::function<void()> call);
    // Whether the call handed over has ended, waiting at most `timeout` for
    // it (a kept call: at once, true).
    bool WaitFor(std::chrono::milliseconds timeout);
    // Waits for the call to end (runs a kept one here), then passes on its
    // failure. What the call held is freed before this returns.
    void Finish();

private:
    void Loop();

    Tasks thread_;
    std::mutex m_;
    std::condition_variable wake_;   // a call handed over, or the end
    std::condition_variable ended_;  // the call ended
    std::function<void()> call_;     // handed over, not yet taken up by the thread
    std::function<void()> kept_;     // no thread: run by Finish
    bool running_ = false;           // the thread is there
    bool busy_ = false;              // a call handed over has not ended
    bool closing_ = false;
    std::exception_ptr failed_;
};

}  // namespace run
