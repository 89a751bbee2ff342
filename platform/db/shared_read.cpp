#include "platform/db/shared_read.h"

#include <algorithm>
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
void RefuseReconnect(Connection& c)
{
    c.SetReconnectHandler([](const std::string&) {
        throw Error("The connection to the database server was lost while the data was read; nothing was kept");
    });
}

// Runs `work(i)` for i in [0, n) side by side and waits for them all; the
// first failure passes on. Opening a connection reads the whole schema and
// closing one checkpoints: a few milliseconds each that add up when done one
// after another.
void Parallel(int n, const std::function<void(int)>& work)
{
    if (n == 1) return work(0);
    run::Tasks tasks;
    for (int i = 0; i < n; ++i) tasks.Start([&work, i] { work(i); });
    tasks.Join();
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
}  // namespace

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
    // Each closing frees its schema: side by side, as the readers opened.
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
    std::lock_guard<std::mutex> hold(keepsLock);
    ReaderKeep* k = KeepFor(c);
    if (!k) return nullptr;
    while (!k->idle_.empty()) {
        std::unique_ptr<Connection> r = std::move(k->idle_.back());
        k->idle_.pop_back();
        // The same database still, and on the server still connected: else
        // it closes (here, a rare case) and the next one is tried.
        if (r->ConnectPath() == c.ConnectPath() && !r->session().Lost()) return r;
    }
    return nullptr;
}

void ReaderKeep::GiveBack(const Connection& c, std::unique_ptr<Connection>& reader)
{
    // Only a reader that holds nothing: no transaction, no snapshot.
    if (!reader || !SharedRead::Possible(*reader)) return;
    std::lock_guard<std::mutex> hold(keepsLock);
    if (ReaderKeep* k = KeepFor(c)) k->idle_.push_back(std::move(reader));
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
    Parallel(n - kept, [&](int i) {
        auto r = c.ConnectSibling();
        RefuseReconnect(*r);
        readers_[static_cast<size_t>(kept + i)] = std::move(r);
    });
    try {
        if (c.IsServer()) {
            std::string token;
            for (int i = 0; i < n; ++i) {
                engine::Session& s = readers_[static_cast<size_t>(i)]->session();
                if (i == 0) token = s.BeginSharedRead();
                else s.JoinSharedRead(token);
                ++begun_;
                if (afterBegin) afterBegin(i);
            }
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

void SharedRead::ForScans(int i)
{
    Connection& r = *readers_.at(static_cast<size_t>(i));
    if (r.IsServer() || r.LargeRun()) return;
    r.session().Exec(kScanCache);
    forScans_[static_cast<size_t>(i)] = 1;
}

SharedRead::~SharedRead()
{
    try {
        Parallel(size(), [this](int i) { Release(i); });
    } catch (...) {
    }
}

void ReadSideBySide(Connection& c, const std::vector<std::function<void(Connection&)>>& reads,
                    const std::function<void()>& meanwhile, const SideBySideOptions& options)
{
    SharedRead readers(c, static_cast<int>(reads.size()), options.afterBegin);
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
