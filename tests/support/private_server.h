// A database server of one test's own, from the test scripts' server
// (scripts/test-server), for a test that must do to it what would disturb
// every other test on the shared one: restart it. It is stopped at the end
// of the test, and by the script's watcher should the test process die.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../platform/test_db.h"
#include "platform/db/connection.h"

extern char** environ;

namespace testing_db {

class PrivateServer {
public:
    PrivateServer() : state_(files_.path() + "/server.state")
    {
        Script("start");
        std::ifstream in(state_);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("conninfo=", 0) == 0) conninfo_ = line.substr(9);
        if (conninfo_.empty()) throw std::runtime_error("the private test server gave no connection string");
    }
    ~PrivateServer()
    {
        try {
            Script("stop");
        } catch (...) {
        }
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // A schema of it as a connect path.
    std::string Path(const std::string& schema) const { return db::kServerPrefix + conninfo_ + "#" + schema; }
    // What an administrator's "pg_ctl restart" does: every connection ends;
    // the server comes back on the same socket with the same data. Returns
    // once it answers again.
    void Restart() { Script("restart"); }
    // The server shut down as an administrator does, and started again: in
    // between nobody can connect.
    void Down() { Script("down"); }
    void Up() { Script("up"); }

private:
    // The script is started by this process itself (its watcher watches the
    // starter), and waited for.
    void Script(const char* command)
    {
        const std::string script = std::string(YEAREND_TEST_SOURCE_DIR) + "/../scripts/test-server";
        std::vector<char*> argv{const_cast<char*>(script.c_str()), const_cast<char*>(command),
                                const_cast<char*>(state_.c_str()), nullptr};
        pid_t pid = 0;
        if (::posix_spawn(&pid, script.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start " + script);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error(script + " " + command + " failed");
    }

    TempDir files_;
    std::string state_;
    std::string conninfo_;
};

}  // namespace testing_db
