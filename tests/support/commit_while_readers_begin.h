// Another user's save while a run's readers of one committed state begin:
// given as the run's hook called after each reader has begun, it saves on a
// second connection once the first reader has begun. On the server the save
// commits there and then; on the company file it has to wait for the write
// lock the run holds until every reader has begun, and the run goes on as
// soon as the save waits for it (or is done). Join() once the run has ended.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <utility>

#include "../platform/test_db.h"
#include "platform/db/connection.h"

namespace testing_db {

class CommitWhileReadersBegin {
public:
    CommitWhileReadersBegin(db::Connection& other, std::function<void()> save) : other_(other), save_(std::move(save)) {}
    ~CommitWhileReadersBegin() { Join(); }
    CommitWhileReadersBegin(const CommitWhileReadersBegin&) = delete;
    CommitWhileReadersBegin& operator=(const CommitWhileReadersBegin&) = delete;

    void operator()(int reader)
    {
        if (reader != 0) return;
        if (OnServer()) {
            save_();
            return;
        }
        // The save goes on as soon as it waits for the write lock, or is done.
        other_.SetWaitHandler([this](int waited) {
            if (waited >= 0) Tell();
            return true;
        });
        saving_ = std::thread([this] {
            save_();
            Tell();
        });
        waiting_.get_future().wait();
    }

    // The hook to give the run.
    std::function<void(int)> Hook()
    {
        return [this](int reader) { (*this)(reader); };
    }

    // Waits for the save on the file to be done.
    void Join()
    {
        if (saving_.joinable()) saving_.join();
    }

private:
    void Tell()
    {
        if (!told_.exchange(true)) waiting_.set_value();
    }

    db::Connection& other_;
    std::function<void()> save_;
    std::thread saving_;
    std::promise<void> waiting_;
    std::atomic<bool> told_{false};
};

}  // namespace testing_db
