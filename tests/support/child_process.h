// A second process for a test: forked from the test, it runs a body of its
// own (which opens its own database connection: it never touches the
// parent's), talks with the parent over two pipes and ends with _exit, so no
// destructor of the parent's objects runs twice. The parent waits for a
// word, kills it or lets it go on.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

namespace test_support {

class ChildProcess {
public:
    // In the child: tells the parent one byte.
    struct Side {
        int out = -1, in = -1;
        void Tell(char c) const { (void)!::write(out, &c, 1); }
        // Waits for a byte of the parent; 0 when the parent has gone.
        char Await() const
        {
            char c = 0;
            return ::read(in, &c, 1) == 1 ? c : 0;
        }
    };

    // Forks; the child runs `body` and exits with its result (99 on an exception).
    explicit ChildProcess(const std::function<int(const Side&)>& body)
    {
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::close(up[0]);
            ::close(down[1]);
            int rc = 99;
            try {
                rc = body(Side{up[1], down[0]});
            } catch (...) {
            }
            ::_exit(rc);
        }
        ::close(up[1]);
        ::close(down[0]);
        from_ = up[0];
        to_ = down[1];
    }
    ~ChildProcess()
    {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(from_);
        ::close(to_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next byte the child tells, or 0 when it told none within the time
    // (or ended without a word).
    char Hear(int timeoutMs = 60000)
    {
        pollfd p{from_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) return 0;
        char c = 0;
        return ::read(from_, &c, 1) == 1 ? c : 0;
    }
    void Tell(char c) { (void)!::write(to_, &c, 1); }

    // Ends the child at once, as a power cut or `kill -9` would.
    void Kill()
    {
        ::kill(pid_, SIGKILL);
        Wait();
    }
    // The child's exit code; -1 when it was killed.
    int Wait()
    {
        if (reaped_) return status_;
        int st = 0;
        ::waitpid(pid_, &st, 0);
        reaped_ = true;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return status_;
    }

private:
    pid_t pid_ = -1;
    int from_ = -1, to_ = -1;
    bool reaped_ = false;
    int status_ = -1;
};

}  // namespace test_support
