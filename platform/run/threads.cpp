#include "platform/run/threads.h"

#include <algorithm>
#include <system_error>

namespace run {

Tasks::~Tasks() { Drop(); }

bool Tasks::Start(std::unique_ptr<Task> task)
{
    Slot& slot = slots_.emplace_back();
    slot.task = std::move(task);
    try {
        slot.thread = std::thread([&slot] {
            try {
                slot.task->Run();
            } catch (...) {
                slot.failed = std::current_exception();
            }
            try {
                slot.task.reset();
            } catch (...) {
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the task stays in its slot for Join.
        return false;
    }
    ++onThreads_;
    return true;
}

void Tasks::Drop() noexcept
{
    for (Slot& s : slots_)
        if (s.thread.joinable()) s.thread.join();
    slots_.clear();
    onThreads_ = 0;
}

void Tasks::Join()
{
    // The kept tasks run while the threads go on; a failure of one does not
    // stop the others, as it would not on a thread.
    for (Slot& s : slots_) {
        if (s.thread.joinable() || !s.task) continue;
        try {
            s.task->Run();
        } catch (...) {
            s.failed = std::current_exception();
        }
        s.task.reset();
    }
    for (Slot& s : slots_)
        if (s.thread.joinable()) s.thread.join();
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
    std::size_t more = 0;
    {
        std::unique_lock lock(m_);
        more = k > taken_ ? k - taken_ : 0;
        taken_ = k;
        if (!made_[k]) {
            awaited_ = k;
            lock.unlock();
            // A helper held back by the limit may make the next batches now.
            for (; more > 0; --more) room_.notify_one();
            lock.lock();
            ready_.wait(lock, [&] { return made_[k] != 0; });
            awaited_ = batches_;
        }
        failed = std::exchange(failed_[k], nullptr);
    }
    for (; more > 0; --more) room_.notify_one();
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
            room_.wait(lock, [&] { return stop_ || next_ >= batches_ || next_ < taken_ + ahead_; });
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
