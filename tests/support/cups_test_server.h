// A private CUPS scheduler for the raw-print tests: cupsd run as the user who
// runs the tests, from a configuration folder of its own, listening on
// a free port of 127.0.0.1, with the queues the test asks for. An accepting
// queue is a raw queue (no driver) whose device is an AppSocket printer that
// this helper plays: it takes each job's bytes on a port of 127.0.0.1 and
// writes them to a file in the test's folder. (The scheduler's own file:
// device completes raw jobs here without writing a byte, so the printer end
// is played over the socket device instead.)
//
// While the server lives, this process's CUPS client talks to it (and only to
// it); the destructor stops the scheduler and gives the client back its
// default server.
#pragma once

#include <QByteArray>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_cups {

struct Queue {
    std::string name;
    bool accepting = true;  // a queue that is not accepting refuses every job
};

class CupsTestServer {
public:
    // Starts the scheduler in `folder` with the queues; `defaultQueue` is the
    // server's default destination ("" for none). Throws std::runtime_error,
    // with the scheduler's log, when it does not come up.
    CupsTestServer(const std::string& folder, const std::vector<Queue>& queues, const std::string& defaultQueue);
    ~CupsTestServer();
    CupsTestServer(const CupsTestServer&) = delete;
    CupsTestServer& operator=(const CupsTestServer&) = delete;

    std::string Server() const;  // "127.0.0.1:PORT"
    // The bytes of the nth job (from 1) the printer received, once the
    // printer has received n jobs to their end; throws, with the scheduler's
    // log, when nothing comes within a long guard against a hang.
    QByteArray JobBytes(int n = 1);
    // How many jobs the scheduler holds in any state (none printed or queued when 0).
    int JobCount() const;
    // The scheduler's jobs' states (IPP job states: 9 completed, 7 cancelled), oldest first.
    std::vector<int> JobStates() const;
    // The titles of the scheduler's jobs, oldest first.
    std::vector<std::string> JobTitles() const;
    // How many jobs the printer has received so far.
    int Received();
    // The file the nth job's bytes were written to.
    std::string JobFile(int n) const;

private:
    void Listen();
    std::string Log() const;

    std::string folder_;
    std::string root_;  // the scheduler's configuration, spool and log
    int port_ = 0;
    int printerPort_ = 0;
    int listenFd_ = -1;
    int pid_ = 0;
    std::thread listener_;
    std::mutex m_;
    std::condition_variable received_;
    int jobs_ = 0;
    bool stopping_ = false;
};

}  // namespace testing_cups
