/*
 * Runs a private cupsd and plays the printer its queues print to. The constructor opens a
 * listening socket for the printer end, writes the scheduler's configuration into a fresh
 * temporary folder (every queue's device pointing at that socket), forks cupsd, polls until its
 * port accepts, then points this process's CUPS client at it and starts the thread running Listen.
 * Listen turns each accepted connection into one numbered job file and wakes JobBytes through the
 * shared mutex and condition variable. JobCount, JobStates and JobTitles ask the scheduler itself.
 * The destructor stops cupsd, then the listener thread, then removes the folder.
 */
#include "tests/support/cups_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_cups {

namespace {

// A port of 127.0.0.1 that is free now (the kernel's choice).
int FreePort()
{
    // sin_port stays 0 from the value-initialisation, so bind lets the kernel choose the port;
    // getsockname reads that choice back, and closing the socket leaves the port for cupsd to
    // bind.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool Connects(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Each attempt uses a socket of its own; success means cupsd is already listening on the port.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Hang guards only: the tests wait for the event, these bound a scheduler that never answers.
constexpr auto kStartGuard = std::chrono::seconds(60);
constexpr auto kJobGuard = std::chrono::seconds(120);

}  // namespace

CupsTestServer::CupsTestServer(const std::string& folder, const std::vector<Queue>& queues,
                               const std::string& defaultQueue)
    : folder_(folder)
{
    // The printer end: a listening socket the queues' device connects to.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 again lets the kernel choose; unlike port_, this socket stays bound for the server's
    // whole life.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 8) != 0)
        throw std::runtime_error("the test printer cannot listen on 127.0.0.1");
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    printerPort_ = ntohs(a.sin_port);

    // The scheduler's own folder. Run by the superuser, cupsd hands jobs to
    // their backend as the user "lp", who must reach the spool: a folder of
    // its own that others may enter, not the test's private one.
    std::string tmpl = (std::filesystem::temp_directory_path() / "yearend-cupsd-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so tmpl ends up holding the real
    // folder name; it returns null on failure.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make the scheduler's folder");
    root_ = tmpl;
    ::chmod(root_.c_str(), 0755);
    const std::string& root = root_;
    for (const char* sub : {"/spool", "/cache", "/state", "/tmp", "/log", "/ppd"})
        ::mkdir((root + sub).c_str(), 0755);
    port_ = FreePort();
    Write(root + "/cupsd.conf",
          "Listen 127.0.0.1:" + std::to_string(port_) +
              "\nLogLevel warn\nBrowsing No\nDefaultAuthType None\nWebInterface No\n"
              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
              "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n");
    // Every path the scheduler writes goes under root_, which is what lets Log() read
    // root_/log/error_log and the destructor remove all of it at once.
    Write(root + "/cups-files.conf", "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nCacheDir " +
                                           root + "/cache\nStateDir " + root + "/state\nTempDir " + root +
                                           "/tmp\nErrorLog " + root + "/log/error_log\nAccessLog " + root +
                                           "/log/access_log\nPageLog " + root + "/log/page_log\n");
    std::ostringstream printers;
    for (const Queue& q : queues) {
        // Only a queue whose name equals defaultQueue is tagged DefaultPrinter. With queues {A, B}
        // and default "B", the file holds <Printer A> and <DefaultPrinter B>. Every queue shares
        // the one device URI, so jobs of all queues reach the same listener and are numbered in
        // arrival order.
        const char* tag = q.name == defaultQueue ? "DefaultPrinter" : "Printer";
        printers << "<" << tag << " " << q.name << ">\nDeviceURI socket://127.0.0.1:" << printerPort_
                 << "\nState Idle\nErrorPolicy abort-job\nAccepting " << (q.accepting ? "Yes" : "No")
                 << "\nShared No\nJobSheets none none\n</" << tag << ">\n";
    }
    Write(root + "/printers.conf", printers.str());

    const std::string conf = root + "/cupsd.conf", files = root + "/cups-files.conf";
    pid_ = ::fork();
    if (pid_ == 0) {
        ::execlp("cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid_ < 0) throw std::runtime_error("cannot start cupsd");
    // Ready once it accepts a connection; a scheduler that ended says why in its log.
    const auto deadline = std::chrono::steady_clock::now() + kStartGuard;
    while (!Connects(port_)) {
        int status = 0;
        // WNOHANG only reaps a child that has already ended, so polling goes on while cupsd is
        // still starting.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            throw std::runtime_error("cupsd ended at its start:\n" + Log());
        }
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("cupsd did not come up:\n" + Log());
        std::this_thread::yield();
    }
    // PRINTER and LPDEST are cleared so the client's default destination comes from this server.
    // CUPS_SERVER reaches processes started from here, while cupsSetServer switches this process's
    // client.
    const std::string server = Server();
    ::unsetenv("PRINTER");
    ::unsetenv("LPDEST");
    ::setenv("CUPS_SERVER", server.c_str(), 1);
    cupsSetServer(server.c_str());
    listener_ = std::thread([this] { Listen(); });
}

CupsTestServer::~CupsTestServer()
{
    // The scheduler is stopped first. stopping_ is then set under the lock, so a connection still
    // accepted afterwards is neither counted nor written.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    {
        std::lock_guard<std::mutex> lock(m_);
        stopping_ = true;
    }
    ::shutdown(listenFd_, SHUT_RDWR);
    ::close(listenFd_);
    if (listener_.joinable()) listener_.join();
    ::unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root_, ignored);
}

std::string CupsTestServer::Server() const { return "127.0.0.1:" + std::to_string(port_); }

// Jobs are numbered from 1: folder "/t" and n = 2 give "/t/printed-2.prn".
std::string CupsTestServer::JobFile(int n) const { return folder_ + "/printed-" + std::to_string(n) + ".prn"; }

void CupsTestServer::Listen()
{
    for (;;) {
        const int c = ::accept(listenFd_, nullptr, nullptr);
        if (c < 0) return;  // closed: the server stops
        QByteArray bytes;
        char buf[65536];
        // Reads until the scheduler closes the connection (read returns 0), so one connection is
        // one whole job.
        for (ssize_t got; (got = ::read(c, buf, sizeof buf)) > 0;) bytes.append(buf, got);
        ::close(c);
        std::lock_guard<std::mutex> lock(m_);
        if (stopping_) return;
        // The count rises and the file is written and closed (the temporary stream ends with this
        // statement) while m_ is held. A JobBytes woken by the notify therefore always finds the
        // file complete.
        ++jobs_;
        std::ofstream(JobFile(jobs_), std::ios::binary).write(bytes.constData(), bytes.size());
        received_.notify_all();
    }
}

int CupsTestServer::Received()
{
    std::lock_guard<std::mutex> lock(m_);
    return jobs_;
}

QByteArray CupsTestServer::JobBytes(int n)
{
    std::unique_lock<std::mutex> lock(m_);
    // The predicate is rechecked on every wake, so spurious wakeups are harmless; only kJobGuard
    // ends the wait.
    if (!received_.wait_for(lock, kJobGuard, [&] { return jobs_ >= n; }))
        throw std::runtime_error("the test printer received no job " + std::to_string(n) + ":\n" + Log());
    std::ifstream in(JobFile(n), std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

int CupsTestServer::JobCount() const
{
    cups_job_t* jobs = nullptr;
    // CUPS_WHICHJOBS_ALL includes completed and cancelled jobs; a negative result (an error)
    // counts as 0.
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(n, jobs);
    return n < 0 ? 0 : n;
}

std::vector<int> CupsTestServer::JobStates() const
{
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    std::vector<std::pair<int, int>> byId;
    for (int i = 0; i < n; ++i) byId.emplace_back(jobs[i].id, static_cast<int>(jobs[i].state));
    cupsFreeJobs(n, jobs);
    // Pairs sort by job id first, which gives the oldest-first order.
    std::sort(byId.begin(), byId.end());
    std::vector<int> out;
    for (auto [id, st] : byId) out.push_back(st);
    return out;
}

std::vector<std::string> CupsTestServer::JobTitles() const
{
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    std::vector<std::pair<int, std::string>> byId;
    for (int i = 0; i < n; ++i) byId.emplace_back(jobs[i].id, jobs[i].title ? jobs[i].title : "");
    cupsFreeJobs(n, jobs);
    std::sort(byId.begin(), byId.end());
    std::vector<std::string> out;
    for (auto& [id, t] : byId) out.push_back(t);
    return out;
}

std::string CupsTestServer::Log() const
{
    // When the log does not exist the stream fails and an empty string is returned.
    std::ifstream in(root_ + "/log/error_log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace testing_cups
