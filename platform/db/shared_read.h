// Connections that read one committed state side by side, each on a thread of
// its own: what another user commits while they begin is seen by all of them
// or by none. On the company file the first connection's write lock holds
// other writers off while the readers begin; on the server the readers take
// the first reader's exported snapshot.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/connection.h"

namespace db {

class SharedRead {
public:
    // `n` new connections to the database of `c`, each in a read-only
    // transaction of the same state. The file's write lock is taken on `c`,
    // through its wait handler, and given back before this returns.
    // `afterBegin` (for tests) is called after each reader has begun.
    SharedRead(Connection& c, int n, const std::function<void(int)>& afterBegin = {});
    ~SharedRead();
    // The same readers, or none where the server will not have them: its
    // limit of connections reached (for the login or in all), or the
    // snapshot not to be shared. The caller then reads on `c` alone, as a run
    // of one connection does, so that a busy server slows a run rather than
    // fails it. On the file they are made or their failure passes on.
    static std::unique_ptr<SharedRead> Open(Connection& c, int n, const std::function<void(int)>& afterBegin = {});
    SharedRead(const SharedRead&) = delete;
    SharedRead& operator=(const SharedRead&) = delete;

    int size() const { return static_cast<int>(readers_.size()); }
    Connection& operator[](int i) { return *readers_.at(static_cast<size_t>(i)); }
    // Ends reader `i`'s read and closes it (on the caller's thread, e.g. the
    // reader's own once its read is done); it is not to be used after.
    void Release(int i);
    // Reader `i` reads each page once, in order (a scan of a table or a piece
    // of one): on the file it keeps a few dozen pages, reused while they are
    // warm, rather than the engine's 2 MB of fresh memory per connection,
    // which costs more to touch than the pages take to read again. Called on
    // the reader's own thread; undone before the reader is kept.
    void ForScans(int i);

    // Whether `c` can lend its state to readers of their own: not while it
    // holds a write of its own uncommitted or a read snapshot.
    static bool Possible(const Connection& c) { return !c.InTransaction() && !c.InReadSnapshot(); }

    // The connection the readers were made for, in their state for as long
    // as it is in scope, so that it takes reads of their own on itself
    // rather than one more reader be opened: on the server it joins the
    // first reader's snapshot (that reader stays until the readers end). A
    // loss of its connection meanwhile fails the read rather than let it go
    // on in another state. Only on the server, outside a transaction or a
    // read snapshot (JoinPossible).
    class SourceJoined {
    public:
        explicit SourceJoined(SharedRead& readers);
        ~SourceJoined();
        SourceJoined(const SourceJoined&) = delete;
        SourceJoined& operator=(const SourceJoined&) = delete;

    private:
        Connection& c_;
        Connection::ReconnectHandler handler_;
    };
    bool JoinPossible() const { return !token_.empty() && Possible(source_); }

private:
    Connection& source_;
    std::string token_;  // the server's snapshot of the readers' state
    std::vector<std::unique_ptr<Connection>> readers_;
    std::vector<char> forScans_;
    int begun_ = 0;
};

// The readers of one run kept for its next readers. Opening a connection
// reads the whole schema (a few milliseconds each); a run whose build reads
// on readers of its own and whose files are then read on others opens them
// once. While a keep for `c` is in scope, a reader of `c`'s database that
// ends its read goes back to the keep (its read ended, holding nothing)
// rather than closing, and the next readers of `c` take kept ones before
// opening any. As the keep ends, the latest of them stay for the next runs
// of `c` (below) and the rest close. A keep made while another keeps for `c`
// leaves it to that one.
class ReaderKeep {
public:
    explicit ReaderKeep(Connection& c);
    ~ReaderKeep();
    ReaderKeep(const ReaderKeep&) = delete;
    ReaderKeep& operator=(const ReaderKeep&) = delete;

    // How many readers it holds now (for tests).
    int Kept() const;
    const Connection& For() const { return c_; }

    // SharedRead's: a kept reader of `c`'s database, or none; and a reader
    // given back, which stays with the caller (to be closed) unless kept.
    static std::unique_ptr<Connection> Take(const Connection& c);
    static void GiveBack(const Connection& c, std::unique_ptr<Connection>& reader);

private:
    const Connection& c_;
    bool active_ = false;
    std::vector<std::unique_ptr<Connection>> idle_;
};

// The readers a run leaves are kept for the next runs of the same connection
// in the same process, each made as it was when it opened: on the server
// the last four, for up to 45 s idle (the server ends them after a minute),
// as a reader opened afresh costs the server several times its reads; on the
// file the last six, holding no read of the file (no checkpoint waits for
// them) nor any page, as opening one reads the whole schema. None is kept
// past the connection's Disconnect or the program's end.
// How many are kept for `c` now, for tests.
int StandingReaderCount(const Connection& c);
// Closes the readers kept for `c`: as it disconnects, and as its user signs
// out.
void CloseStandingReaders(const Connection& c);

// How many times this process's connections to the server have read a
// schema's table layouts, for tests: a reader takes those the program's
// connections have read already.
uint64_t ServerLayoutReads();
// The same of a schema's indexes.
uint64_t ServerIndexReads();

struct SideBySideOptions {
    std::function<void(int)> afterBegin;  // SharedRead's hook, for tests
    bool largeRun = false;                // each reader reads inside a LargeRunScope
    int onCaller = 0;                     // the first reads run on the caller's thread
};

// Runs each of `reads` on a reader of its own of one committed state of the
// database of `c` (a SharedRead), each on a thread of its own but the first
// `options.onCaller`. The caller's thread meanwhile runs `meanwhile` (free to
// use `c`), then its own, then the reads no thread could be had for. Each
// reader is closed on its thread as its read ends, and every thread is
// joined whatever happens. A failure of `meanwhile` passes on; otherwise the
// failure of the first read that failed (in the order of `reads`) does.
// Where the server will have no readers (SharedRead::Open), `meanwhile` runs
// first and then every read, in order, on `c` in a read snapshot.
void ReadSideBySide(Connection& c, const std::vector<std::function<void(Connection&)>>& reads,
                    const std::function<void()>& meanwhile = {}, const SideBySideOptions& options = {});

}  // namespace db
