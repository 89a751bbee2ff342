#include "platform/db/shared_read.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>

#include "platform/db/engine.h"
#include "platform/db/error.h"
#include "platform/run/threads.h"

namespace db {

namespace {
// A reader that lost its server connection cannot take its snapshot again:
// it fails rather than read on in another state.
void RefuseReconnectNow(const std::string&)
{
    throw Error("The connection to the database server was lost while the data was read; nothing was kept");
}
void RefuseReconnect(Connection& c) { c.SetReconnectHandler(RefuseReconnectNow); }

// Runs `work(i)` for i in [0, n) side by side and waits for them all; the
// first failure passes on. Opening a connection reads the whole schema and
// closing one checkpoints: a few milliseconds each that add up when done one
// after another.
void Parallel(int n, const std::function<void(int)>& work)
{
    if (n <= 0) return;
    if (n == 1) return work(0);
    // The first here, on the caller's thread: a thread fewer to start.
    run::Tasks tasks;
    for (int i = 1; i < n; ++i) tasks.Start([&work, i] { work(i); });
    std::exception_ptr first;
    try {
        work(0);
    } catch (...) {
        first = std::current_exception();
    }
    if (!first) return tasks.Join();
    try {
        tasks.Join();
    } catch (...) {
    }
    std::rethrow_exception(first);
}

// A scanning reader's page cache (64 pages; fewer were slower in the IR8A
// build's reads, as interior pages went too), and the engine's own.
constexpr const char* kScanCache = "PRAGMA cache_size = -256";
constexpr const char* kEngineCache = "PRAGMA cache_size = -2000";

// The keeps in scope, each for the connection it was made for; readers end
// on threads of their own, so they are found and given back under the lock.
std::mutex keepsLock;
std::vector<ReaderKeep*> keeps;

ReaderKeep* KeepFor(const Connection& c)
{
    for (ReaderKeep* k : keeps)
        if (&k->For() == &c) return k;
    return nullptr;
}

// Whether a kept reader is still connected; one found lost is not used.
bool StillConnected(const Connection& r)
{
    try {
        return !r.Gone();
    } catch (const Error&) {
        return false;
    }
}

// Readers kept from one run to the next. A reader's first read of a table
// costs the server several times what the same read costs it again (0.9 to
// 1.4 s of processor time against 0.16 to 0.27 s for the year's pay headers
// at 20,000 employees): the readers of a build opened afresh were most of the
// server's part of every build. A file's reader opened afresh reads the whole
// schema, its triggers parsed (about 5 % of an IR8A build's processor time at
// 5,000 employees). A few are kept, the latest ones, each for the connection
// whose run left it (Connection::Serial: the same database, login and
// signed-in user) and only while that stays connected; on the server for as
// long as it keeps an idle session (it ends them after kStandingIdle; one
// idle for nearly that long is closed here rather than used). A kept file
// reader holds no read of the file, so it holds no checkpoint back; as many
// are kept as a build's pieces take. On the server four: a segment run of a
// large year reads its employees in three pieces while a fourth reader takes
// the merged employees, and with three kept every such run began a session
// afresh.
size_t StandingReadersOf(const Connection& c) { return c.IsServer() ? 4 : 6; }
constexpr auto kStandingIdle = std::chrono::seconds(60);
constexpr auto kStandingUse = std::chrono::seconds(45);
struct Standing {
    std::unique_ptr<Connection> reader;
    uint64_t kept;  // the Serial of the connection it is kept for
    std::chrono::steady_clock::time_point since;
};
struct StandingReaders {
    pid_t owner = ::getpid();
    std::vector<Standing> idle;  // the latest last

    // The readers, under keepsLock. A process forked from this one has them
    // too, on the same sockets: they are its parent's sessions, which it
    // neither uses nor closes (closing says goodbye to the server for the
    // parent); it forgets them.
    std::vector<Standing>& Own()
    {
        if (::getpid() != owner) {
            for (Standing& s : idle) (void)s.reader.release();
            idle.clear();
            owner = ::getpid();
        }
        return idle;
    }
    // Those kept for `serial`, moved out into `out` to be closed.
    void Drop(uint64_t serial, std::vector<std::unique_ptr<Connection>>& out)
    {
        std::vector<Standing>& own = Own();
        for (auto it = own.begin(); it != own.end();) {
            if (it->kept != serial) {
                ++it;
                continue;
            }
            out.push_back(std::move(it->reader));
            it = own.erase(it);
        }
    }
    ~StandingReaders()
    {
        for (Standing& s : Own()) {
            try {
                s.reader.reset();
            } catch (...) {
            }
        }
    }
};

// Made at the first reader kept, so that the program's end closes the kept
// readers before the engine's own statics their closing uses are gone.
StandingReaders& Kept()
{
    static StandingReaders standing;
    return standing;
}

// Keeps a reader of the server, which holds nothing, for the next run of
// `c`, made as it was when it opened; the oldest kept one, when it makes
// room, or the reader itself when it cannot be made so, is handed back to be
// closed.
void Stand(const Connection& c, std::unique_ptr<Connection>& reader)
{
    // The server ends the session when it stays idle: nothing is held open
    // for long on a server that many users share.
    try {
        reader->session().ResetForReuse(static_cast<int>(std::chrono::milliseconds(kStandingIdle).count()));
    } catch (const Error&) {
        return;
    }
    // A column added meanwhile is seen: the file's layouts are read again
    // (the engine reads its schema again by itself).
    if (!reader->IsServer()) reader->ForgetSchema();
    std::lock_guard<std::mutex> hold(keepsLock);
    std::vector<Standing>& own = Kept().Own();
    own.push_back(Standing{std::move(reader), c.Serial(), std::chrono::steady_clock::now()});
    if (own.size() > StandingReadersOf(c)) {
        reader = std::move(own.front().reader);
        own.erase(own.begin());
    }
}

// A reader kept for `c`, idle for less than kStandingUse, or none; the ones
// too old to use or found lost are handed out in `stale` to be closed.
std::unique_ptr<Connection> TakeStanding(const Connection& c, std::vector<std::unique_ptr<Connection>>& stale)
{
    const auto now = std::chrono::steady_clock::now();
    std::vector<Standing>& own = Kept().Own();
    for (auto it = own.end(); it != own.begin();) {
        --it;
        if (it->kept != c.Serial() || it->reader->ConnectPath() != c.ConnectPath()) continue;
        std::unique_ptr<Connection> r = std::move(it->reader);
        const bool fresh = !c.IsServer() || now - it->since < kStandingUse;
        it = own.erase(it);
        if (fresh && StillConnected(*r)) return r;
        stale.push_back(std::move(r));
    }
    return nullptr;
}
}  // namespace

int StandingReaderCount(const Connection& c)
{
    std::lock_guard<std::mutex> hold(keepsLock);
    const std::vector<Standing>& own = Kept().Own();
    return static_cast<int>(
        std::count_if(own.begin(), own.end(), [&c](const Standing& s) { return s.kept == c.Serial(); }));
}

void CloseStandingReaders(const Connection& c)
{
    std::vector<std::unique_ptr<Connection>> kept;  // closed as this returns, outside the lock
    std::lock_guard<std::mutex> hold(keepsLock);
    Kept().Drop(c.Serial(), kept);
}

ReaderKeep::ReaderKeep(Connection& c) : c_(c)
{
    std::lock_guard<std::mutex> hold(keepsLock);
    if (KeepFor(c)) return;
    keeps.push_back(this);
    active_ = true;
}

ReaderKeep::~ReaderKeep()
{
    std::vector<std::unique_ptr<Connection>> idle;
    {
        std::lock_guard<std::mutex> hold(keepsLock);
        if (!active_) return;
        keeps.erase(std::find(keeps.begin(), keeps.end(), this));
        idle.swap(idle_);
    }
    // The latest readers stay for the next run.
    const size_t stay = StandingReadersOf(c_);
    for (size_t i = idle.size() > stay ? idle.size() - stay : 0; i < idle.size(); ++i) {
        try {
            Stand(c_, idle[i]);
        } catch (...) {
        }
    }
    // Each closing frees its schema: side by side, as the readers opened
    // (those kept standing are no longer here).
    idle.erase(std::remove(idle.begin(), idle.end(), nullptr), idle.end());
    try {
        Parallel(static_cast<int>(idle.size()), [&idle](int i) { idle[static_cast<size_t>(i)].reset(); });
    } catch (...) {
    }
}

int ReaderKeep::Kept() const
{
    std::lock_guard<std::mutex> hold(keepsLock);
    return static_cast<int>(idle_.size());
}

std::unique_ptr<Connection> ReaderKeep::Take(const Connection& c)
{
    std::vector<std::unique_ptr<Connection>> stale;  // closed as this returns, outside the lock
    std::lock_guard<std::mutex> hold(keepsLock);
    ReaderKeep* k = KeepFor(c);
    while (k && !k->idle_.empty()) {
        std::unique_ptr<Connection> r = std::move(k->idle_.back());
        k->idle_.pop_back();
        // The same database still, and on the server still connected: else
        // it closes (a rare case) and the next one is tried.
        if (r->ConnectPath() == c.ConnectPath() && StillConnected(*r)) return r;
        stale.push_back(std::move(r));
    }
    return TakeStanding(c, stale);
}

void ReaderKeep::GiveBack(const Connection& c, std::unique_ptr<Connection>& reader)
{
    // Only a reader that holds nothing: no transaction, no snapshot.
    if (!reader || !SharedRead::Possible(*reader)) return;
    {
        std::lock_guard<std::mutex> hold(keepsLock);
        if (ReaderKeep* k = KeepFor(c)) {
            k->idle_.push_back(std::move(reader));
            return;
        }
    }
    Stand(c, reader);
}

SharedRead::SharedRead(Connection& c, int n, const std::function<void(int)>& afterBegin) : source_(c)
{
    if (!Possible(c)) throw Error("Readers of one state cannot begin inside a transaction or a read snapshot");
    readers_.resize(static_cast<size_t>(std::max(n, 0)));
    forScans_.assign(readers_.size(), 0);
    int kept = 0;
    while (kept < n) {
        std::unique_ptr<Connection> r = ReaderKeep::Take(c);
        if (!r) break;
        readers_[static_cast<size_t>(kept++)] = std::move(r);
    }
    auto fresh = [&c] {
        auto r = c.ConnectSibling();
        RefuseReconnect(*r);
        return r;
    };
    Parallel(n - kept, [&](int i) { readers_[static_cast<size_t>(kept + i)] = fresh(); });
    try {
        if (c.IsServer()) {
            std::string token;
            for (int i = 0; i < n; ++i) {
                std::unique_ptr<Connection>& r = readers_[static_cast<size_t>(i)];
                auto begin = [&] {
                    engine::Session& s = r->session();
                    if (i == 0) token = s.BeginSharedRead();
                    else s.JoinSharedRead(token);
                };
                try {
                    begin();
                } catch (const Error&) {
                    // A kept reader the server has ended since it was found
                    // connected (an administrator, a restart) gives way to a
                    // new one: it never fails the run.
                    if (i >= kept) throw;
                    r = fresh();
                    begin();
                }
                ++begun_;
                if (afterBegin) afterBegin(i);
            }
            token_ = token;
        } else {
            // No one commits while the readers begin: each sees the last commit.
            TransactionScope lock(c);
            for (int i = 0; i < n; ++i) {
                readers_[static_cast<size_t>(i)]->session().BeginSharedRead();
                ++begun_;
                if (afterBegin) afterBegin(i);
            }
        }
    } catch (...) {
        for (int i = 0; i < begun_; ++i) {
            try {
                readers_[static_cast<size_t>(i)]->session().EndSharedRead();
            } catch (...) {
            }
        }
        throw;
    }
}

std::unique_ptr<SharedRead> SharedRead::Open(Connection& c, int n, const std::function<void(int)>& afterBegin)
{
    if (!c.IsServer()) return std::make_unique<SharedRead>(c, n, afterBegin);
    if (!Possible(c)) throw Error("Readers of one state cannot begin inside a transaction or a read snapshot");
    try {
        return std::make_unique<SharedRead>(c, n, afterBegin);
    } catch (const Error&) {
        return nullptr;
    }
}

void SharedRead::Release(int i)
{
    std::unique_ptr<Connection>& r = readers_.at(static_cast<size_t>(i));
    if (!r) return;
    bool ended = true;
    try {
        if (i < begun_) r->session().EndSharedRead();
        if (forScans_[static_cast<size_t>(i)]) r->session().Exec(kEngineCache);
    } catch (...) {
        ended = false;
    }
    if (ended) ReaderKeep::GiveBack(source_, r);
    r.reset();
}

SharedRead::SourceJoined::SourceJoined(SharedRead& readers) : c_(readers.source_)
{
    if (!readers.JoinPossible()) throw Error("The connection cannot join its readers' state");
    handler_ = c_.SwapReconnectHandler(RefuseReconnectNow);
    try {
        c_.session().JoinSharedRead(readers.token_);
    } catch (...) {
        c_.SwapReconnectHandler(std::move(handler_));
        throw;
    }
}

SharedRead::SourceJoined::~SourceJoined()
{
    try {
        c_.session().EndSharedRead();
    } catch (...) {
    }
    c_.SwapReconnectHandler(std::move(handler_));
}

void SharedRead::ForScans(int i)
{
    Connection& r = *readers_.at(static_cast<size_t>(i));
    if (r.IsServer() || r.LargeRun()) return;
    r.session().Exec(kScanCache);
    forScans_[static_cast<size_t>(i)] = 1;
}

SharedRead::~SharedRead()
{
    // Only the readers not released yet (a read side by side releases each
    // as its read ends): no thread is started for nothing.
    std::vector<int> held;
    for (int i = 0; i < size(); ++i)
        if (readers_[static_cast<size_t>(i)]) held.push_back(i);
    try {
        Parallel(static_cast<int>(held.size()), [this, &held](int k) { Release(held[static_cast<size_t>(k)]); });
    } catch (...) {
    }
}

void ReadSideBySide(Connection& c, const std::vector<std::function<void(Connection&)>>& reads,
                    const std::function<void()>& meanwhile, const SideBySideOptions& options)
{
    const std::unique_ptr<SharedRead> opened = SharedRead::Open(c, static_cast<int>(reads.size()), options.afterBegin);
    if (!opened) {
        if (meanwhile) meanwhile();
        std::optional<LargeRunScope> large;
        if (options.largeRun) large.emplace(c);
        ReadSnapshotScope snapshot(c);
        for (const std::function<void(Connection&)>& read : reads) read(c);
        return;
    }
    SharedRead& readers = *opened;
    std::vector<std::exception_ptr> failed(reads.size());
    auto read = [&](std::size_t k) {
        const int i = static_cast<int>(k);
        try {
            std::optional<LargeRunScope> large;
            if (options.largeRun) large.emplace(readers[i]);
            reads[k](readers[i]);
        } catch (...) {
            failed[k] = std::current_exception();
        }
        // Closed here, while the other reads go on.
        readers.Release(i);
    };
    {
        // Every reader is waited for, whatever happens here meanwhile.
        run::Tasks tasks;
        const std::size_t own = std::min(reads.size(), static_cast<std::size_t>(std::max(options.onCaller, 0)));
        for (std::size_t k = own; k < reads.size(); ++k) tasks.Start([&read, k] { read(k); });
        if (meanwhile) meanwhile();
        for (std::size_t k = 0; k < own; ++k) read(k);
        // The reads no thread could be had for are read here.
        tasks.Join();
    }
    for (const std::exception_ptr& f : failed)
        if (f) std::rethrow_exception(f);
}

}  // namespace db
