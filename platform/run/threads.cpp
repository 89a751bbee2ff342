#include "platform/run/threads.h"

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

}  // namespace run
