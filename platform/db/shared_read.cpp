#include "platform/db/shared_read.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <exception>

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
}  // namespace

SharedRead::SharedRead(Connection& c, int n, const std::function<void(int)>& afterBegin)
{
    if (!Possible(c)) throw Error("Readers of one state cannot begin inside a transaction or a read snapshot");
    readers_.resize(static_cast<size_t>(std::max(n, 0)));
    Parallel(n, [&](int i) {
        auto r = c.ConnectSibling();
        RefuseReconnect(*r);
        readers_[static_cast<size_t>(i)] = std::move(r);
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
    if (i < begun_) {
        try {
            r->session().EndSharedRead();
        } catch (...) {
        }
    }
    r.reset();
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
