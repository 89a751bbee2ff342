#include "submission/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <condition_variable>
#include <deque>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace submission {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLockPrefix = ".yearend-run-";
constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kTempMark = ".yearend-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::size_t kTokenLength = 16;
constexpr std::string_view kManifestHead = "YEAREND-COMMIT 1";
constexpr std::string_view kManifestEnd = "END";
// A file's bytes go to the system a block at a time, each block then synced
// beside the run (a head start): the disk writes while the run formats the
// rest, so that the sync before the commit has little left to wait for. A
// block of a megabyte is taken into the system's cache in large pieces of
// memory, at about two thirds of the processor time of pieces of the size of
// a batch of records (88 kB), which copying them into the block first does
// not eat up. The first block is smaller: the disk, slower than the run's
// writing of a large file, then has the file's bytes from its first quarter
// megabyte.
constexpr std::size_t kBlock = 1024 * 1024;
constexpr std::size_t kFirstBlock = 256 * 1024;

std::runtime_error FileError(const std::string& what, const std::string& path, int err)
{
    return std::runtime_error(what + " " + path + ": " + std::strerror(err));
}

bool IsTokenChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool IsToken(std::string_view t)
{
    if (t.size() != kTokenLength) return false;
    for (char c : t)
        if (!IsTokenChar(c)) return false;
    return true;
}

std::string NewToken()
{
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kTokenLength];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("No random numbers for a file name: ") + std::strerror(errno));
        }
        got += static_cast<std::size_t>(n);
    }
    std::string t;
    for (unsigned char b : bytes) t += kAlphabet[b % 36];
    return t;
}

std::string LockName(std::string_view token)
{
    return std::string(kLockPrefix) + std::string(token) + std::string(kLockSuffix);
}

// The token of a lock file's name, or empty.
std::string_view LockToken(std::string_view name)
{
    if (name.size() != kLockPrefix.size() + kTokenLength + kLockSuffix.size()) return {};
    if (name.substr(0, kLockPrefix.size()) != kLockPrefix) return {};
    if (name.substr(name.size() - kLockSuffix.size()) != kLockSuffix) return {};
    const std::string_view t = name.substr(kLockPrefix.size(), kTokenLength);
    return IsToken(t) ? t : std::string_view();
}

// The token of a temporary file's name (".<name>.yearend-<token>-<n>.tmp"), or empty.
std::string_view TempToken(std::string_view name)
{
    if (name.size() < kTempSuffix.size() || name.substr(name.size() - kTempSuffix.size()) != kTempSuffix) return {};
    std::string_view rest = name.substr(0, name.size() - kTempSuffix.size());
    const std::size_t dash = rest.rfind('-');
    if (dash == std::string_view::npos || dash + 1 == rest.size()) return {};
    for (char c : rest.substr(dash + 1))
        if (c < '0' || c > '9') return {};
    rest = rest.substr(0, dash);
    if (rest.size() < kTempMark.size() + kTokenLength + 1 || rest[0] != '.') return {};
    const std::string_view t = rest.substr(rest.size() - kTokenLength);
    if (rest.substr(rest.size() - kTokenLength - kTempMark.size(), kTempMark.size()) != kTempMark) return {};
    return IsToken(t) ? t : std::string_view();
}

std::string FolderOfPath(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    if (ec) p = fs::path(path);
    fs::path parent = p.parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

bool OwnedRegularFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::geteuid(); }

// Removes a file of this account; a name that is gone already is no error.
void UnlinkOwn(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && OwnedRegularFile(st)) ::unlink(path.c_str());
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

struct Manifest {
    struct Step {
        bool rename = false;
        std::string temporaryPath, finalPath;
    };
    std::vector<Step> steps;
    std::vector<std::string> locks;
};

std::string EncodeManifest(const Manifest& m)
{
    std::string out;
    auto put = [&out](std::string_view s) {
        out.append(s);
        out.push_back('\0');
    };
    put(kManifestHead);
    for (const Manifest::Step& s : m.steps) {
        if (s.rename) {
            put("R");
            put(s.temporaryPath);
        } else {
            put("D");
        }
        put(s.finalPath);
    }
    for (const std::string& l : m.locks) {
        put("L");
        put(l);
    }
    put(kManifestEnd);
    return out;
}

// A manifest written whole, or nothing (a run killed before or while it wrote one).
bool DecodeManifest(const std::string& bytes, Manifest& m)
{
    std::vector<std::string_view> parts;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const std::size_t nul = rest.find('\0');
        if (nul == std::string_view::npos) return false;
        parts.push_back(rest.substr(0, nul));
        rest = rest.substr(nul + 1);
    }
    if (parts.size() < 2 || parts.front() != kManifestHead || parts.back() != kManifestEnd) return false;
    for (std::size_t i = 1; i + 1 < parts.size();) {
        const std::string_view kind = parts[i++];
        auto next = [&]() -> std::string_view { return i + 1 < parts.size() ? parts[i++] : std::string_view(); };
        if (kind == "R") {
            Manifest::Step s;
            s.rename = true;
            s.temporaryPath = next();
            s.finalPath = next();
            if (s.temporaryPath.empty() || s.finalPath.empty()) return false;
            m.steps.push_back(std::move(s));
        } else if (kind == "D") {
            Manifest::Step s;
            s.finalPath = next();
            if (s.finalPath.empty()) return false;
            m.steps.push_back(std::move(s));
        } else if (kind == "L") {
            std::string l(next());
            if (l.empty()) return false;
            m.locks.push_back(std::move(l));
        } else {
            return false;
        }
    }
    return true;
}

std::string ReadAll(int fd)
{
    std::string out;
    char buf[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
    return out;
}

void WriteAll(int fd, const std::string& bytes, const std::string& path)
{
    if (::ftruncate(fd, 0) != 0) throw FileError("Cannot write the file", path, errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw FileError("Cannot write the file", path, n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) throw FileError("Cannot write the file", path, errno);
}

// Takes the lock of a run that is gone: the open file, or -1 when the run is
// alive, the file is not this account's or it went meanwhile.
int TakeDeadLock(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat mine {}, there {};
    if (::fstat(fd, &mine) != 0 || !OwnedRegularFile(mine) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::lstat(path.c_str(), &there) != 0 || there.st_ino != mine.st_ino || there.st_dev != mine.st_dev) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The temporary files of one token in a folder.
void RemoveTemporaries(const std::string& folder, std::string_view token)
{
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        if (TempToken(e->d_name) == token) names.emplace_back(e->d_name);
    ::closedir(d);
    for (const std::string& n : names) UnlinkOwn(folder + "/" + n);
}

// Carries a dead run's commit to its end: a temporary file still there
// becomes its final name, a name it dropped goes.
int RollForward(const Manifest& m)
{
    int done = 0;
    for (const Manifest::Step& s : m.steps) {
        struct stat st {};
        if (s.rename) {
            // Only a temporary file of this account, by its name one of ours.
            if (TempToken(fs::path(s.temporaryPath).filename().string()).empty()) continue;
            if (::lstat(s.temporaryPath.c_str(), &st) != 0 || !OwnedRegularFile(st)) continue;
            if (::rename(s.temporaryPath.c_str(), s.finalPath.c_str()) == 0) ++done;
        } else if (::lstat(s.finalPath.c_str(), &st) == 0 && OwnedRegularFile(st)) {
            if (::unlink(s.finalPath.c_str()) == 0) ++done;
        }
    }
    return done;
}

// Ends a dead run whose lock is held (fd): its commit carried through when
// it had begun, its temporary files and its locks removed. Returns the files
// moved or removed.
int EndDeadRun(const std::string& folder, std::string_view token, int fd)
{
    int count = 0;
    Manifest m;
    if (DecodeManifest(ReadAll(fd), m)) {
        count += RollForward(m);
        // The same run's locks in its other folders, with their temporary files.
        for (const std::string& other : m.locks) {
            const std::string otherFolder = fs::path(other).parent_path().string();
            if (otherFolder == folder) continue;
            const std::string_view otherToken = LockToken(fs::path(other).filename().string());
            if (otherToken.empty()) continue;
            const int ofd = TakeDeadLock(other);
            if (ofd < 0) continue;
            RemoveTemporaries(otherFolder, otherToken);
            ::unlink(other.c_str());
            ::close(ofd);
        }
    }
    DIR* d = ::opendir(folder.c_str());
    if (d) {
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(d))
            if (TempToken(e->d_name) == token) names.emplace_back(e->d_name);
        ::closedir(d);
        for (const std::string& n : names) {
            struct stat st {};
            const std::string p = folder + "/" + n;
            if (::lstat(p.c_str(), &st) == 0 && OwnedRegularFile(st) && ::unlink(p.c_str()) == 0) ++count;
        }
    }
    ::unlink((folder + "/" + LockName(token)).c_str());
    ::close(fd);
    return count;
}

}  // namespace

// ---------------------------------------------------------------- the batch

// An open descriptor, closed with the last of its holders.
struct OutputBatch::Descriptor {
    explicit Descriptor(int fd) : fd(fd) {}
    Descriptor(Descriptor&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

struct OutputBatch::Folder {
    std::string path;
    std::string token;
    std::string lockPath;
    int lockFd = -1;
};

struct OutputBatch::Written {
    Descriptor file;
    int err = 0;  // its sync's
    // The head starts' own open file (see Disk), opened with the first: a
    // failure they meet is then still reported to the sync through `file`.
    Descriptor ahead{-1};
};

// The thread that makes the batch's files durable while they are written:
// each file's bytes written so far are synced, as often as the disk takes
// them, while the run writes on, so that the sync at the commit has only the
// last of them to wait for. Handing the pages to the disk alone is not
// enough: a disk with a cache of its own (a virtual machine's, whose host
// caches the disk) takes them at once and writes them out only when it is
// told to flush, at the sync, all at once. One thread for all the files: a
// thread is costly to start.
class OutputBatch::Disk {
public:
    ~Disk()
    {
        Close();
        thread_.Drop();
    }

    // No further head start: the thread ends with the one under way, which
    // the destructor waits for.
    void Close()
    {
        {
            std::lock_guard lock(m_);
            closing_ = true;
            jobs_.clear();
        }
        changed_.notify_all();
    }

    void HeadStart(std::shared_ptr<Written> w)
    {
        std::lock_guard lock(m_);
        // A head start still waiting for the thread syncs these bytes too.
        for (const Job& j : jobs_)
            if (j.file == w) return;
        if (!running_ && !refused_) {
            running_ = thread_.Start([this] { Loop(); });
            refused_ = !running_;
            if (refused_) thread_.Drop();
        }
        if (!running_) return;  // no head start: the sync does it all
        jobs_.push_back({std::move(w)});
        changed_.notify_all();
    }

    // The file is complete and its sync starts: what waits for it here goes.
    void Forget(const std::shared_ptr<Written>& w)
    {
        std::lock_guard lock(m_);
        for (auto it = jobs_.begin(); it != jobs_.end(); ++it)
            if (it->file == w) {
                jobs_.erase(it);
                return;
            }
    }

private:
    struct Job {
        std::shared_ptr<Written> file;
    };

    static void Run(const Job& job)
    {
        // Synced through a description of the file's own, not the batch's:
        // a failure is reported once to each open file, and the sync at the
        // commit must see it whatever the head start saw. The result is of
        // no use here. The bytes written while it syncs are the next one's,
        // taken up as soon as it ends.
        ::fdatasync(job.file->ahead.fd);
    }

    void Loop()
    {
        std::unique_lock lock(m_);
        for (;;) {
            changed_.wait(lock, [this] { return !jobs_.empty() || closing_; });
            if (closing_) return;
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            Run(job);
            job = Job{};
            lock.lock();
        }
    }

    std::mutex m_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool closing_ = false, running_ = false, refused_ = false;
    run::Tasks thread_;
};

int OutputBatch::CleanUpFolder(const std::string& folder)
{
    DIR* d = ::opendir(folder.c_str());
    if (!d) return 0;
    std::set<std::string> locks;
    std::map<std::string, std::vector<std::string>> temps;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (const std::string_view t = LockToken(name); !t.empty()) locks.emplace(t);
        else if (const std::string_view t2 = TempToken(name); !t2.empty()) temps[std::string(t2)].emplace_back(name);
    }
    ::closedir(d);

    int count = 0;
    for (const std::string& token : locks) {
        const int fd = TakeDeadLock(folder + "/" + LockName(token));
        if (fd >= 0) count += EndDeadRun(folder, token, fd);  // else alive, or another account's
        temps.erase(token);
    }
    // Temporary files whose run left no lock here: a run creates its lock
    // before its first temporary file and removes it after its last, so a
    // lock that is not there now means the run is gone.
    for (const auto& [token, names] : temps) {
        struct stat st {};
        if (::lstat((folder + "/" + LockName(token)).c_str(), &st) == 0) continue;
        for (const std::string& n : names) {
            const std::string p = folder + "/" + n;
            if (::lstat(p.c_str(), &st) == 0 && OwnedRegularFile(st) && ::unlink(p.c_str()) == 0) ++count;
        }
    }
    return count;
}

OutputBatch::OutputBatch() = default;

OutputBatch::~OutputBatch()
{
    disk_.reset();  // its jobs end before the files they name go
    for (Entry& e : entries_) {
        if (e.syncing) e.syncing->Drop();
        if (!done_ && !e.temporaryPath.empty()) ::unlink(e.temporaryPath.c_str());
    }
    Release();
}

void OutputBatch::SyncKept()
{
    // Every kept file's data on disk before the first name changes: a rename
    // that outlives a crash never shows a file without its data.
    for (Entry& e : entries_) {
        if (!e.file) continue;
        e.syncing->Join();  // runs it here when no thread could be had
        if (e.file->err != 0) throw FileError("Cannot write the file", e.finalPath, e.file->err);
        e.syncing.reset();
        e.file.reset();
        if (syncObserver_) syncObserver_(e.finalPath);
    }
}

void OutputBatch::Release(std::vector<Descriptor>* held)
{
    // The temporary files are gone before the lock that vouches for them.
    for (auto& f : folders_) {
        if (f->lockFd < 0) continue;
        ::unlink(f->lockPath.c_str());
        Descriptor lock(std::exchange(f->lockFd, -1));
        if (held) held->push_back(std::move(lock));
    }
}

OutputBatch::Folder& OutputBatch::FolderOf(const std::string& finalPath)
{
    const std::string folder = FolderOfPath(finalPath);
    for (auto& f : folders_)
        if (f->path == folder) return *f;

    CleanUpFolder(folder);
    auto f = std::make_unique<Folder>();
    f->path = folder;
    for (int attempt = 0;; ++attempt) {
        f->token = NewToken();
        f->lockPath = folder + "/" + LockName(f->token);
        const int fd = ::open(f->lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 8) continue;
            throw FileError("Cannot create the file", finalPath, errno);
        }
        // Another run's clean-up may take a lock file in the instant before
        // its run locks it, and remove it: then start again under a new name.
        struct stat mine {}, there {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &mine) == 0 &&
            ::lstat(f->lockPath.c_str(), &there) == 0 && mine.st_ino == there.st_ino && mine.st_dev == there.st_dev) {
            f->lockFd = fd;
            break;
        }
        ::close(fd);
        if (attempt >= 8) throw std::runtime_error("Cannot lock the folder " + folder + " for " + finalPath);
    }
    folders_.push_back(std::move(f));
    return *folders_.back();
}

std::FILE* OutputBatch::CreateTemporary(const std::string& finalPath, std::string& temporaryPath)
{
    if (done_) throw std::runtime_error("The files of this run are already written.");
    const fs::path name = fs::path(finalPath).filename();
    if (name.empty()) throw std::runtime_error("Not a file name: " + finalPath);
    Folder& f = FolderOf(finalPath);
    const std::string temp =
        f.path + "/." + name.string() + std::string(kTempMark) + f.token + "-" + std::to_string(++counter_) +
        std::string(kTempSuffix);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw FileError("Cannot create the file", finalPath, errno);
    // The batch's own descriptor of the file, for its disk work and its sync.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    std::FILE* file = own < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!file) {
        const int err = errno;
        ::close(fd);
        if (own >= 0) ::close(own);
        ::unlink(temp.c_str());
        throw FileError("Cannot create the file", finalPath, err);
    }
    open_.emplace_back(temp, std::shared_ptr<Written>(new Written{Descriptor(own), 0}));
    temporaryPath = temp;
    return file;
}

void OutputBatch::Keep(const std::string& finalPath, const std::string& temporaryPath)
{
    std::shared_ptr<Written> w;
    for (auto it = open_.begin(); it != open_.end(); ++it)
        if (it->first == temporaryPath) {
            w = std::move(it->second);
            open_.erase(it);
            break;
        }
    if (!w) throw std::runtime_error("Not a file of this run: " + temporaryPath);
    Drop(finalPath);
    if (disk_) disk_->Forget(w);
    Entry& e = entries_.back();
    e.temporaryPath = temporaryPath;
    e.file = w;
    // The file's sync goes on beside the run while it writes its next file,
    // each file's on a thread of its own (the disk takes their flushes
    // together); the commit waits for it. Without a thread the commit syncs.
    e.syncing = std::make_unique<run::Tasks>();
    e.syncing->Start([w = std::move(w)] {
        if (::fsync(w->file.fd) != 0) w->err = errno;
    });
}

void OutputBatch::SyncAhead(const std::string& temporaryPath)
{
    if (done_) return;
    for (const auto& [temp, w] : open_)
        if (temp == temporaryPath) {
            if (w->ahead.fd < 0) {
                w->ahead.fd = ::open(temp.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
                if (w->ahead.fd < 0) return;  // no head start: the sync does it all
            }
            if (!disk_) disk_ = std::make_unique<Disk>();
            disk_->HeadStart(w);
            return;
        }
}

void OutputBatch::Abandon(const std::string& temporaryPath)
{
    for (auto it = open_.begin(); it != open_.end(); ++it)
        if (it->first == temporaryPath) {
            open_.erase(it);
            return;
        }
}

void OutputBatch::Drop(const std::string& finalPath)
{
    if (done_) throw std::runtime_error("The files of this run are already written.");
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->finalPath == finalPath) {
            if (!it->temporaryPath.empty()) ::unlink(it->temporaryPath.c_str());
            entries_.erase(it);
            break;
        }
    try {
        FolderOf(finalPath);  // the folder's leftovers go before anything of this run's there
    } catch (const std::exception&) {
        // A folder that is not there holds no earlier file to remove.
    }
    entries_.push_back({finalPath, {}});
}

std::vector<std::string> OutputBatch::KeptNames() const
{
    std::vector<std::string> out;
    for (const Entry& e : entries_)
        if (!e.temporaryPath.empty()) out.push_back(e.finalPath);
    return out;
}

void OutputBatch::Commit() { Finish(true); }
void OutputBatch::Commit(const std::function<void()>& beside) { Finish(true, &beside); }
void OutputBatch::Withdraw() { Finish(false); }

void OutputBatch::Finish(bool keep, const std::function<void()>* beside)
{
    if (done_) return;
    // A file that cannot be made durable fails the commit before anything
    // changed: the caller may still withdraw the batch.
    if (keep) SyncKept();
    // The disk's head start under way is of no use now: it is not waited
    // for here but where the earlier files are let go of (below).
    std::unique_ptr<Disk> disk = std::move(disk_);
    if (disk) disk->Close();
    if (!letGo_) disk.reset();
    for (Entry& e : entries_) {
        if (e.syncing) e.syncing->Drop();  // the sync of a batch withdrawn
        e.syncing.reset();
        e.file.reset();
    }
    open_.clear();
    Manifest m;
    for (const Entry& e : entries_) {
        Manifest::Step s;
        s.rename = keep && !e.temporaryPath.empty();
        s.temporaryPath = s.rename ? e.temporaryPath : std::string();
        s.finalPath = e.finalPath;
        m.steps.push_back(std::move(s));
    }
    for (const auto& f : folders_)
        if (f->lockFd >= 0) m.locks.push_back(f->lockPath);
    // Once the plan is in every lock, a kill anywhere below leaves a commit
    // that the next run in any of these folders carries to its end.
    if (!m.steps.empty()) {
        const std::string bytes = EncodeManifest(m);
        for (const auto& f : folders_)
            if (f->lockFd >= 0) WriteAll(f->lockFd, bytes, f->lockPath);
    }
    done_ = true;
    std::string failedPath;
    int failedErr = 0;
    // Each name's earlier file is held open while its name goes, so that the
    // system gives its space back when it is closed (on the caller's tasks,
    // below) and not inside the rename: on a disk that is told of every freed
    // block, that takes milliseconds the run need not wait for. A kill
    // meanwhile closes it all the same.
    std::vector<Descriptor> earlier;
    auto holdEarlier = [&earlier](const std::string& path) {
        Descriptor held(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (held.fd >= 0 && ::fstat(held.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1)
            earlier.push_back(std::move(held));
    };
    for (const Entry& e : entries_) {
        holdEarlier(e.finalPath);
        if (keep && !e.temporaryPath.empty()) {
            if (::rename(e.temporaryPath.c_str(), e.finalPath.c_str()) != 0) {
                if (failedPath.empty()) failedPath = e.finalPath, failedErr = errno;
                ::unlink(e.temporaryPath.c_str());
                continue;
            }
            if (observer_) observer_(e.finalPath);
        } else {
            if (!e.temporaryPath.empty()) ::unlink(e.temporaryPath.c_str());
            if (!RemoveOutputFile(e.finalPath) && failedPath.empty()) failedPath = e.finalPath, failedErr = EACCES;
        }
    }
    // The caller's work beside the folders' sync, once every name has changed.
    std::exception_ptr besideFailed;
    if (beside && *beside && failedPath.empty()) {
        std::vector<std::string> paths;
        for (const auto& f : folders_) paths.push_back(f->path);
        run::Tasks syncing;
        syncing.Start([paths = std::move(paths)] {
            for (const std::string& p : paths) SyncFolder(p);
        });
        try {
            (*beside)();
        } catch (...) {
            besideFailed = std::current_exception();
        }
        syncing.Join();  // runs it here when no thread could be had
    } else {
        for (const auto& f : folders_) SyncFolder(f->path);
    }
    // The lock files are closed with the earlier files: closing the last
    // descriptor of an unlinked file frees it, which can wait milliseconds
    // for the file system's journal.
    Release(letGo_ ? &earlier : nullptr);
    // Closed as the task ends (or, kept for want of a thread, as the tasks
    // end); without tasks given, here.
    if (letGo_ && (!earlier.empty() || disk))
        letGo_->Start([held = std::move(earlier), disk = std::move(disk)]() mutable {
            disk.reset();
            held.clear();
        });
    if (!failedPath.empty())
        throw FileError(keep ? "Cannot replace the file" : "Cannot remove the file", failedPath, failedErr);
    if (besideFailed) std::rethrow_exception(besideFailed);
}

// ---------------------------------------------------------------- one file

OutputFile::OutputFile(std::string path, OutputBatch* batch) : path_(std::move(path)), batch_(batch)
{
    if (path_.empty()) throw std::runtime_error("No file name was given.");
    if (!batch_) {
        own_ = std::make_unique<OutputBatch>();
        batch_ = own_.get();
    }
    buffer_ = std::make_unique_for_overwrite<char[]>(kBlock);  // the file's, no need to clear it
    file_ = batch_->CreateTemporary(path_, temp_);
}

OutputFile::~OutputFile()
{
    if (committed_) return;
    CloseQuietly();
    if (temp_.empty()) return;
    ::unlink(temp_.c_str());
    batch_->Abandon(temp_);
}

void OutputFile::Write(std::string_view bytes)
{
    if (!file_) throw std::runtime_error("The file " + path_ + " is already closed.");
    while (!bytes.empty()) {
        const std::size_t block = sent_ == 0 ? kFirstBlock : kBlock;
        if (held_ == 0 && bytes.size() >= block) {
            // A piece of a block or more goes from where it lies.
            Send(bytes.data(), bytes.size());
            bytes = {};
        } else {
            const std::size_t n = std::min(bytes.size(), block - held_);
            std::memcpy(buffer_.get() + held_, bytes.data(), n);
            held_ += n;
            bytes.remove_prefix(n);
            if (held_ < block) break;
            Send(buffer_.get(), held_);
            held_ = 0;
        }
        // The batch's disk thread syncs what is written: the run's thread
        // goes on with the next records meanwhile.
        batch_->SyncAhead(temp_);
    }
}

void OutputFile::Send(const char* bytes, std::size_t size)
{
    const int fd = ::fileno(file_);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw FileError("Cannot write the file", path_, n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    sent_ += size;
}

void OutputFile::Commit()
{
    if (!file_) throw std::runtime_error("The file " + path_ + " is already closed.");
    try {
        Send(buffer_.get(), std::exchange(held_, 0));
    } catch (const std::exception&) {
        CloseQuietly();
        throw;
    }
    // The batch syncs the file through a descriptor of its own, on a thread
    // of its own from now on (Keep): that sync hands the rest to the disk.
    std::FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) throw FileError("Cannot write the file", path_, errno);
    batch_->Keep(path_, temp_);
    committed_ = true;
    if (own_) own_->Commit();
}

void OutputFile::Discard()
{
    CloseQuietly();
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        batch_->Abandon(temp_);
    }
    temp_.clear();
    batch_->Drop(path_);
    if (own_) own_->Commit();
}

void OutputFile::CloseQuietly()
{
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

bool RemoveOutputFile(const std::string& path)
{
    if (path.empty()) return true;
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0;
}

void DropOutputFile(OutputBatch* batch, const std::string& path)
{
    if (path.empty()) return;
    if (batch) batch->Drop(path);
    else RemoveOutputFile(path);
}

}  // namespace submission
