#include "platform/run/threads.h"

#include <algorithm>
#include <system_error>

namespace run {

// ---------------------------------------------------------------- the pool

struct ThreadPool::Job {
    std::function<void()> run;
    bool done = false;  // under the state's lock
    std::shared_ptr<State> state;  // outlives the pool for a late Wait
};

struct ThreadPool::State {
    struct Thread {
        std::thread thread;
        std::condition_variable wake;  // a job handed to it, or the end
        std::shared_ptr<Job> job;      // handed to it, until it has ended
    };

    void Loop(Thread& self)
    {
        std::unique_lock lock(m);
        for (;;) {
            self.wake.wait(lock, [&] { return self.job || closing; });
            if (!self.job) return;
            const std::shared_ptr<Job> job = self.job;
            lock.unlock();
            job->run();  // never throws: Tasks keeps the task's failure
            job->run = nullptr;
            lock.lock();
            job->done = true;
            self.job.reset();
            idle.push_back(&self);
            // The waiters are woken once the lock is free: one woken under it
            // would only wait for it again, a second switch.
            lock.unlock();
            ended.notify_all();
            lock.lock();
        }
    }

    std::mutex m;
    std::condition_variable ended;  // a job ended
    std::deque<Thread> threads;     // a deque: a thread's place never moves
    std::vector<Thread*> idle;
    bool closing = false;
};

namespace {
thread_local ThreadPool* current = nullptr;
}  // namespace

ThreadPool::ThreadPool() : state_(std::make_shared<State>()) {}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard lock(state_->m);
        state_->closing = true;
        for (State::Thread& t : state_->threads) t.wake.notify_all();
    }
    // Each ends once its job under way has ended; no thread is added now.
    for (State::Thread& t : state_->threads)
        if (t.thread.joinable()) t.thread.join();
}

ThreadPool::Scope::Scope(ThreadPool& pool) : outer_(std::exchange(current, &pool)) {}
ThreadPool::Scope::~Scope() { current = outer_; }

ThreadPool* ThreadPool::Current() { return current; }

int ThreadPool::Started() const
{
    std::lock_guard lock(state_->m);
    return static_cast<int>(state_->threads.size());
}

std::shared_ptr<ThreadPool::Job> ThreadPool::Run(std::function<void()> run)
{
    auto job = std::make_shared<Job>();
    job->run = std::move(run);
    job->state = state_;
    State& s = *state_;
    std::unique_lock lock(s.m);
    if (s.closing) return nullptr;
    if (!s.idle.empty()) {
        State::Thread* t = s.idle.back();
        s.idle.pop_back();
        t->job = job;
        // Woken once the lock is free (as a job's end wakes its waiters).
        lock.unlock();
        t->wake.notify_one();
        return job;
    }
    State::Thread& t = s.threads.emplace_back();
    t.job = job;
    try {
        // It takes the lock, and its job, once this returns.
        t.thread = std::thread([&s, &t] { s.Loop(t); });
    } catch (const std::system_error&) {
        s.threads.pop_back();
        return nullptr;
    }
    return job;
}

void ThreadPool::Wait(const std::shared_ptr<Job>& job)
{
    State& s = *job->state;
    std::unique_lock lock(s.m);
    s.ended.wait(lock, [&] { return job->done; });
}

// ---------------------------------------------------------------- tasks

Tasks::~Tasks() { Drop(); }

void Tasks::Slot::Wait()
{
    if (thread.joinable()) thread.join();
    else if (pooled) ThreadPool::Wait(pooled);
    pooled.reset();
}

bool Tasks::Start(std::unique_ptr<Task> task)
{
    Slot& slot = slots_.emplace_back();
    slot.task = std::move(task);
    auto body = [&slot] {
        try {
            slot.task->Run();
        } catch (...) {
            slot.failed = std::current_exception();
        }
        try {
            slot.task.reset();
        } catch (...) {
        }
    };
    if (ThreadPool* pool = ThreadPool::Current())
        if ((slot.pooled = pool->Run(body))) {
            ++onThreads_;
            return true;
        }
    try {
        slot.thread = std::thread(body);
    } catch (const std::system_error&) {
        // No thread to be had: the task stays in its slot for Join.
        return false;
    }
    ++onThreads_;
    return true;
}

void Tasks::Drop() noexcept
{
    for (Slot& s : slots_) s.Wait();
    slots_.clear();
    onThreads_ = 0;
}

void Tasks::Join()
{
    // The kept tasks run while the threads go on; a failure of one does not
    // stop the others, as it would not on a thread.
    for (Slot& s : slots_) {
        if (s.OnThread() || !s.task) continue;
        try {
            s.task->Run();
        } catch (...) {
            s.failed = std::current_exception();
        }
        s.task.reset();
    }
    for (Slot& s : slots_) s.Wait();
    std::exception_ptr first;
    for (Slot& s : slots_)
        if (s.failed && !first) first = s.failed;
    slots_.clear();
    onThreads_ = 0;
    if (first) std::rethrow_exception(first);
}

BatchesAhead::BatchesAhead(std::size_t batches, std::function<void(std::size_t)> make, std::size_t helpers,
                           std::size_t ahead)
    : batches_(batches), make_(std::move(make)), ahead_(std::max<std::size_t>(ahead, 1)), made_(batches, 0),
      failed_(batches), awaited_(batches)
{
    // With fewer threads to be had, those there make every batch all the
    // same; with none, Take makes them. The kept helpers never run: the
    // destructor drops them.
    for (std::size_t k = 0; k < helpers && k < batches; ++k) threads_.Start([this] { Work(); });
}

BatchesAhead::~BatchesAhead()
{
    {
        std::lock_guard lock(m_);
        stop_ = true;
    }
    room_.notify_all();
    threads_.Drop();
}

void BatchesAhead::Take(std::size_t k)
{
    if (!OnThreads()) {
        make_(k);
        return;
    }
    std::exception_ptr failed;
    bool wake = false;
    {
        std::unique_lock lock(m_);
        taken_ = k;
        // The helpers held back by the limit are woken once half the room is
        // free again (with room for one batch, once it is), not at each batch
        // taken: each then makes a few batches a wake-up rather than one.
        wake = waiting_ > 0 && taken_ + ahead_ >= next_ + std::max<std::size_t>(ahead_ / 2, 1);
        if (!made_[k]) {
            awaited_ = k;
            if (wake) {
                lock.unlock();
                room_.notify_all();
                wake = false;
                lock.lock();
            }
            ready_.wait(lock, [&] { return made_[k] != 0; });
            awaited_ = batches_;
        }
        failed = std::exchange(failed_[k], nullptr);
    }
    if (wake) room_.notify_all();
    if (failed) std::rethrow_exception(failed);
}

void BatchesAhead::Work()
{
    for (;;) {
        std::size_t k = 0;
        {
            // At most a few batches ahead of the one taken last: a helper
            // waits for room before it takes a batch, so that any one of
            // them may take the room a batch taken makes.
            std::unique_lock lock(m_);
            ++waiting_;
            room_.wait(lock, [&] { return stop_ || next_ >= batches_ || next_ < taken_ + ahead_; });
            --waiting_;
            if (stop_ || next_ >= batches_) return;
            k = next_++;
        }
        std::exception_ptr failed;
        try {
            make_(k);
        } catch (...) {
            failed = std::current_exception();
        }
        bool awaited = false;
        {
            std::lock_guard lock(m_);
            failed_[k] = failed;
            made_[k] = 1;
            awaited = awaited_ == k;
        }
        // The caller is woken only for the batch it waits for.
        if (awaited) ready_.notify_one();
    }
}

Worker::~Worker()
{
    {
        std::lock_guard lock(m_);
        closing_ = true;
    }
    wake_.notify_all();
    thread_.Drop();
}

bool Worker::Begin(std::function<void()> call)
{
    if (!running_) {
        running_ = thread_.Start([this] { Loop(); });
        // Refused a thread, the loop is not kept either: the calls run at Finish.
        if (!running_) thread_.Drop();
    }
    if (!running_) {
        kept_ = std::move(call);
        return false;
    }
    {
        std::lock_guard lock(m_);
        call_ = std::move(call);
        busy_ = true;
    }
    wake_.notify_all();
    return true;
}

void Worker::Loop()
{
    std::unique_lock lock(m_);
    for (;;) {
        wake_.wait(lock, [this] { return call_ || closing_; });
        if (!call_) return;
        std::function<void()> call = std::move(call_);
        call_ = nullptr;
        lock.unlock();
        std::exception_ptr failed;
        try {
            call();
        } catch (...) {
            failed = std::current_exception();
        }
        call = nullptr;
        lock.lock();
        failed_ = failed;
        busy_ = false;
        ended_.notify_all();
    }
}

bool Worker::WaitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_);
    return ended_.wait_for(lock, timeout, [this] { return !busy_; });
}

void Worker::Finish()
{
    if (kept_) {
        std::function<void()> call = std::move(kept_);
        kept_ = nullptr;
        call();
        return;
    }
    std::exception_ptr failed;
    {
        std::unique_lock lock(m_);
        ended_.wait(lock, [this] { return !busy_; });
        failed = std::exchange(failed_, nullptr);
    }
    if (failed) std::rethrow_exception(failed);
}

}  // namespace run
