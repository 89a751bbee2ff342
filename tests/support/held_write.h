// Another user's save at the moment a test's run starts: a second connection
// runs a statement in its own transaction and holds that transaction a while
// before it commits, so that the run meets it and has to wait.
#pragma once

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "../platform/test_db.h"
#include "platform/db/connection.h"

namespace testing_db {

class HeldWrite {
public:
    // Returns once the statement has run and its transaction is held.
    HeldWrite(const std::string& path, std::string sql, std::chrono::milliseconds hold = std::chrono::milliseconds(300))
    {
        std::future<void> done = locked_.get_future();
        thread_ = std::thread([this, path, sql = std::move(sql), hold] {
            db::Connection c;
            Connect(c, path, false);
            c.BeginTransaction();
            c.Execute(sql);
            locked_.set_value();
            std::this_thread::sleep_for(hold);
            c.Commit();
        });
        done.wait();
    }
    ~HeldWrite() { Join(); }
    HeldWrite(const HeldWrite&) = delete;
    HeldWrite& operator=(const HeldWrite&) = delete;

    // Waits for the commit.
    void Join()
    {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::promise<void> locked_;
    std::thread thread_;
};

}  // namespace testing_db
