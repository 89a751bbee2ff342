// The embedded engine: one SQLite file per database, in WAL mode with a busy
// timeout so that several users can share it.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/core/text.h"
#include "platform/db/engine.h"
#include "platform/run/threads.h"

namespace db::engine {

namespace {

void FnCurDate(sqlite3_context* ctx, int, sqlite3_value**)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    sqlite3_result_text(ctx, buf, -1, SQLITE_TRANSIENT);
}

void FnNow(sqlite3_context* ctx, int, sqlite3_value**)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    sqlite3_result_text(ctx, buf, -1, SQLITE_TRANSIENT);
}

// The engine's file header; a database file is never shorter than one page.
bool LooksLikeDatabase(const std::string& file)
{
    static constexpr char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    char head[16] = {};
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return true;  // let the engine say why it cannot be opened
    size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return n == sizeof head && std::memcmp(head, kMagic, sizeof head) == 0;
}

// The database files this process has connections open to, by device and
// inode. Closing any descriptor of a file drops every lock the process holds
// on it (POSIX record locks belong to the process): a look at a file's header
// through a descriptor of its own, made while another connection of the
// process is open, would take that connection's shared lock away, and
// another user's last connection closing could then believe itself the last
// one and remove the write-ahead log under this process's readers. The header
// is looked at only while no connection of the process has the file open.
class OpenFiles {
public:
    using Key = std::pair<dev_t, ino_t>;
    static OpenFiles& Instance()
    {
        static OpenFiles files;
        return files;
    }
    // Runs `check` unless the process has the file open already, and counts
    // the connection about to open it; under one lock, so that no other
    // thread opens the file while its header is looked at.
    template <class F>
    bool CheckAndCount(const std::string& file, Key& key, F&& check)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        struct stat sb {};
        key = ::stat(file.c_str(), &sb) == 0 ? Key{sb.st_dev, sb.st_ino} : Key{0, 0};
        const bool known = key != Key{0, 0};
        if (!(known && count_[key] > 0) && !check()) return false;
        if (known) ++count_[key];
        return true;
    }
    // The process's connections open to the file.
    int Count(const Key& key)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        const auto it = count_.find(key);
        return it == count_.end() ? 0 : it->second;
    }
    void Closed(const Key& key)
    {
        if (key == Key{0, 0}) return;
        std::lock_guard<std::mutex> hold(mutex_);
        if (--count_[key] <= 0) count_.erase(key);
    }

private:
    std::mutex mutex_;
    std::map<Key, int> count_;
};

// Work of the engine's that nobody waits for, done in the order it is handed
// over on a thread of its own: a task that ends once none is left (a run's
// pool of threads, where one serves it, waits at most for the work under
// way). A process forked from this one, every job where no thread can be
// had, and the program's end on, do it on the caller's thread.
std::atomic<bool> offThreadGone{false};

class OffThread {
public:
    // Hands `job` over; false when the caller must do it.
    static bool Hand(std::function<void()> job) noexcept
    {
        return !offThreadGone.load(std::memory_order_acquire) && Instance().Take(std::move(job));
    }
    // Waits until every job handed over so far is done.
    static void Wait()
    {
        if (offThreadGone.load(std::memory_order_acquire)) return;
        OffThread& o = Instance();
        std::unique_lock<std::mutex> hold(o.m_);
        if (::getpid() != o.owner_) return;
        o.idle_.wait(hold, [&o] { return !o.draining_; });
    }
    static bool InOwner() { return !offThreadGone.load(std::memory_order_acquire) && ::getpid() == Instance().owner_; }

private:
    OffThread() = default;
    ~OffThread()
    {
        offThreadGone.store(true, std::memory_order_release);
        std::lock_guard<std::mutex> hold(tasks_);
        if (::getpid() == owner_) drain_.Join();  // the jobs still handed over are done first
    }
    static OffThread& Instance()
    {
        static OffThread o;
        return o;
    }
    bool Take(std::function<void()> job) noexcept
    {
        if (::getpid() != owner_) return false;
        {
            std::lock_guard<std::mutex> hold(m_);
            pending_.push_back(std::move(job));
            if (draining_) return true;  // the task under way takes it
            draining_ = true;
        }
        // The last task has ended (it found nothing left): joined, then a new one.
        std::lock_guard<std::mutex> starting(tasks_);
        try {
            drain_.Join();
            if (drain_.Start([this] { Drain(); })) return true;
            drain_.Join();  // no thread: the kept task does them here, this one among them
        } catch (...) {
            Drain();  // no room for the task: done here
        }
        return true;
    }
    void Drain() noexcept
    {
        std::unique_lock<std::mutex> hold(m_);
        while (!pending_.empty()) {
            std::vector<std::function<void()>> jobs;
            jobs.swap(pending_);
            hold.unlock();
            for (std::function<void()>& job : jobs) job();
            hold.lock();
        }
        draining_ = false;
        idle_.notify_all();
    }

    std::mutex m_;                  // pending_ and draining_
    std::condition_variable idle_;  // no task is under way: every job handed over is done
    std::vector<std::function<void()>> pending_;
    bool draining_ = false;         // a task is under way, or about to be started
    const pid_t owner_ = ::getpid();
    std::mutex tasks_;              // drain_, started and joined by one thread at a time
    run::Tasks drain_;
};

// A file's memory map that the engine lets go of (a large run's end, a
// connection's close) is unmapped off the thread that let go of it: unmapping
// the map a run read through takes 0.3 to 1.5 ms (its pages' entries torn
// down, every processor running this program told), which each reader spent
// at the end of its read side by side, and the run waited for on the last
// one. Nothing reads a map the engine has let go of, and its addresses stay
// taken until it is unmapped, so that no other map is made there meanwhile.
// Small maps (the write-ahead log's index) are unmapped at once.
constexpr std::size_t kLargeMap = std::size_t{1} << 20;

// The engine's munmap.
int UnmapLater(void* at, std::size_t bytes) noexcept
{
    if (bytes >= kLargeMap && OffThread::Hand([at, bytes] { ::munmap(at, bytes); })) return 0;
    return ::munmap(at, bytes);
}

// A commit that leaves the write-ahead log at kCheckpointFrames pages or more
// (the engine's own mark for a checkpoint) has the log copied into the file
// by a checkpoint off the committing thread, on a connection of its own:
// else the commit that crosses the mark copies the pages and waits for the
// disk before it returns (a first sign-in at 40,000 employees waited some 20
// to 40 ms for it, about a tenth of its time). The checkpoint is the
// engine's passive one, as its own would be: it copies what no reader still
// needs and waits for no one. Each file has at most one checkpoint waiting;
// it runs only while a connection of this process has the file open, and
// the last one to close waits for it (closing the last connection
// checkpoints the whole log and removes it, as before). A process forked
// from this one, a job that cannot be handed over and a large run's commit
// (see CheckpointAtTheMark) checkpoint on the committing thread.
constexpr int kCheckpointFrames = 1000;

class LaterCheckpoints {
public:
    // The file's log has reached the mark: false when the caller must
    // checkpoint it himself.
    static bool Request(const std::string& file, const OpenFiles::Key& key)
    {
        if (key == OpenFiles::Key{0, 0} || !OffThread::InOwner()) return false;
        std::function<void()> job = [file, key] { Instance().Run(file, key); };
        LaterCheckpoints& l = Instance();
        {
            std::lock_guard<std::mutex> hold(l.m_);
            if (!l.waiting_.insert(key).second) return true;  // one waits already
        }
        if (OffThread::Hand(std::move(job))) return true;
        std::lock_guard<std::mutex> hold(l.m_);
        l.waiting_.erase(key);
        return false;
    }
    // The connection counted as `key` is about to close: when it is the
    // process's last one to the file, its checkpoint waiting is dropped (the
    // close does it) and one under way is waited for.
    static void BeforeClose(const OpenFiles::Key& key)
    {
        if (key == OpenFiles::Key{0, 0} || !OffThread::InOwner()) return;
        LaterCheckpoints& l = Instance();
        std::unique_lock<std::mutex> hold(l.m_);
        if (OpenFiles::Instance().Count(key) > 1) return;
        l.waiting_.erase(key);
        l.done_.wait(hold, [&] { return l.running_.count(key) == 0; });
    }

private:
    // Never destroyed: the off-thread work's end, at the program's end, may
    // still run a checkpoint.
    static LaterCheckpoints& Instance()
    {
        static LaterCheckpoints* const l = new LaterCheckpoints;
        return *l;
    }
    void Run(const std::string& file, const OpenFiles::Key& key) noexcept
    {
        {
            std::lock_guard<std::mutex> hold(m_);
            // Dropped by the last close meanwhile, or nothing of the file open.
            if (waiting_.erase(key) == 0 || OpenFiles::Instance().Count(key) == 0) return;
            running_.insert(key);
        }
        // The connection knows the file's log once it has read the file (its
        // header); a checkpoint before that finds no log to copy.
        sqlite3* h = nullptr;
        if (sqlite3_open_v2(file.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
            sqlite3_exec(h, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK)
            sqlite3_wal_checkpoint_v2(h, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        sqlite3_close_v2(h);  // never the last connection: one of the process stays open until this is done
        std::lock_guard<std::mutex> hold(m_);
        running_.erase(key);
        done_.notify_all();
    }

    std::mutex m_;
    std::condition_variable done_;              // a checkpoint has ended
    std::set<OpenFiles::Key> waiting_, running_;
};

// The engine's own maps go through UnmapLater; set before its first map.
bool UnmapOffTheReader()
{
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    return vfs && vfs->xSetSystemCall &&
           vfs->xSetSystemCall(vfs, "munmap", reinterpret_cast<sqlite3_syscall_ptr>(&UnmapLater)) ==
               SQLITE_OK;
}

// Salary data: the folders made for a new database are its user's alone (0700)
// and so is the database file (0600); the engine gives its -wal and -shm files
// the database file's mode. Nothing is left to the umask.
void MakePrivateFolders(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path p = folder; !p.empty() && !std::filesystem::exists(p); p = p.parent_path())
        missing.push_back(p);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            throw Error("Cannot create the folder " + it->string() + ": " + std::strerror(errno));
        ::chmod(it->c_str(), 0700);  // the umask may have taken bits away
    }
}

void CreatePrivateDatabaseFile(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return;  // an existing database keeps what it has
        throw Error("Cannot create " + file + ": " + std::strerror(errno));
    }
    ::fchmod(fd, 0600);
    ::close(fd);
}

Error::Kind KindOf(int code)
{
    if (code == SQLITE_BUSY_SNAPSHOT) return Error::Kind::Stale;
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? Error::Kind::Busy : Error::Kind::Other;
}

// The open file; statements share it, so it is closed after the last of them.
struct Db {
    sqlite3* h = nullptr;
    std::string file;
    int busyTimeoutMs = 10000;
    std::function<bool(int)> waitHandler;
    std::chrono::steady_clock::time_point waitStart;
    bool waiting = false;  // the busy handler was asked during the current step
    bool largeRun = false;  // in a large run: its commits checkpoint here (see CheckpointAtTheMark)
    // Tells the wait handler that a wait it was asked about is over.
    void EndWait()
    {
        if (!waiting) return;
        waiting = false;
        if (waitHandler) waitHandler(-1);
    }
    // A statement of this connection that is in the middle of its rows, other
    // than `except`: it holds a read snapshot.
    sqlite3_stmt* OpenReader(sqlite3_stmt* except) const
    {
        for (sqlite3_stmt* s = sqlite3_next_stmt(h, nullptr); s; s = sqlite3_next_stmt(h, s))
            if (s != except && sqlite3_stmt_busy(s) && sqlite3_stmt_readonly(s)) return s;
        return nullptr;
    }
    // A write must never start on an old snapshot: the engine could not wait for
    // the other writer then, and fails at once. The layer reads every result to
    // its end before a write; this is the engine's own guard behind it.
    void RequireNoOpenRead(sqlite3_stmt* except) const
    {
        if (sqlite3_get_autocommit(h) == 0) return;  // inside a transaction the snapshot is current
        if (sqlite3_stmt* s = OpenReader(except))
            throw Error(std::string("A write was started while a read of the same connection was unfinished: ") +
                        sqlite3_sql(s));
    }
    OpenFiles::Key counted{0, 0};  // as OpenFiles counts this connection
    // The file's own triggers are off only while a bulk write's statement
    // runs (see SqliteBulk); every other statement, and every script, turns
    // them on again before it runs. Switching expires the connection's
    // prepared statements, which the engine then prepares again at their
    // next run: a statement never runs with the switch as it was prepared.
    bool triggersOff = false;
    void TriggersOff()
    {
        if (triggersOff) return;
        if (sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr) != SQLITE_OK) Fail();
        triggersOff = true;
    }
    void TriggersOn() const
    {
        if (!triggersOff) return;
        if (sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr) != SQLITE_OK) Fail();
        const_cast<Db*>(this)->triggersOff = false;
    }
    ~Db()
    {
        LaterCheckpoints::BeforeClose(counted);
        if (h) sqlite3_close_v2(h);
        OpenFiles::Instance().Closed(counted);
    }
    std::string Message() const { return h ? sqlite3_errmsg(h) : "not connected"; }
    [[noreturn]] void Fail() const { throw Error(Message(), KindOf(h ? sqlite3_extended_errcode(h) : 0)); }
    void Exec(const std::string& sql) const
    {
        TriggersOn();
        char* err = nullptr;
        const int rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err);
        const_cast<Db*>(this)->EndWait();
        if (rc != SQLITE_OK) {
            std::string msg = err ? err : Message();
            sqlite3_free(err);
            throw Error("SQL error: " + msg, KindOf(sqlite3_extended_errcode(h)));
        }
    }
};

// Called by the engine while another connection holds the lock it needs:
// sleep a little and try again, until the busy timeout or, with a wait
// handler, for as long as the handler wants to wait.
int WaitForLock(void* p, int count)
{
    Db* db = static_cast<Db*>(p);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) db->waitStart = now;
    db->waiting = true;
    const int waited =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - db->waitStart).count());
    if (db->waitHandler) {
        if (!db->waitHandler(waited)) return 0;
    } else if (waited >= db->busyTimeoutMs) {
        return 0;
    }
    // Short sleeps first: most writes of another user are over in milliseconds.
    const int ms = count < 10 ? 2 : count < 30 ? 10 : 50;
    sqlite3_sleep(ms);
    return 1;
}

// Rows of one multi-row INSERT of a bulk write. Preparing such a statement
// grows faster than its rows (about 3 ms for 32 rows of 43 columns, 10 ms for
// 64), while writing through it gains little past 16 rows.
constexpr size_t kBulkBatchRows = 32;

sqlite3_stmt* PrepareOn(Db& db, const std::string& sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db.h, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                           nullptr) != SQLITE_OK)
        throw Error("Error in SQL statement: " + db.Message(), KindOf(sqlite3_extended_errcode(db.h)));
    if (!st) throw Error("The SQL statement is empty");
    return st;
}

// The engine's word after each commit of the connection (`arg`, its Db):
// the pages in the log. A large run's commit checkpoints here, as the engine
// did: the run reads on at once, and a read that begins while a checkpoint is
// under way finds the log's pages in the log and copies them into its own
// cache (a pay history build's peak grew by 50 to 60 MB so).
int CheckpointAtTheMark(void* arg, sqlite3* h, const char* name, int frames)
{
    if (frames < kCheckpointFrames) return SQLITE_OK;
    const Db& db = *static_cast<const Db*>(arg);
    bool later = false;
    try {
        const char* file = sqlite3_db_filename(h, name);
        later = !db.largeRun && file && *file && LaterCheckpoints::Request(file, db.counted);
    } catch (...) {
        // no room to hand it over: done here
    }
    if (!later) sqlite3_wal_checkpoint_v2(h, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

class SqliteStatement final : public Statement {
public:
    SqliteStatement(std::shared_ptr<Db> db, sqlite3_stmt* st, const std::vector<std::string>& names)
        : db_(std::move(db)), st_(st)
    {
        // Parameter positions are looked up once, when the statement is prepared.
        for (auto& n : names) pos_.push_back(sqlite3_bind_parameter_index(st_, (":" + n).c_str()));
        const int n = sqlite3_column_count(st_);
        cols_.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            ResultColumn c;
            c.name = sqlite3_column_name(st_, i);
            const char* decl = sqlite3_column_decltype(st_, i);
            c.type = decl ? FieldTypeFromDecl(decl, &c.width) : FieldType::Memo;
            const char* tbl = sqlite3_column_table_name(st_, i);
            const char* origin = sqlite3_column_origin_name(st_, i);
            if (tbl) c.table = tbl;
            if (origin) c.origin = origin;
            cols_.push_back(std::move(c));
        }
    }
    ~SqliteStatement() override { sqlite3_finalize(st_); }

    void Bind(int i, const Value& v) override
    {
        const int index = i < static_cast<int>(pos_.size()) ? pos_[i] : i + 1;
        if (index <= 0) return;
        if (sqlite3_stmt_busy(st_)) sqlite3_reset(st_);  // values bind only to a statement at its start
        switch (v.kind) {
        case Value::Kind::Null: sqlite3_bind_null(st_, index); break;
        case Value::Kind::Int: sqlite3_bind_int64(st_, index, v.i); break;
        case Value::Kind::Real: sqlite3_bind_double(st_, index, v.d); break;
        case Value::Kind::Text:
            sqlite3_bind_text(st_, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
            break;
        case Value::Kind::Blob:
            sqlite3_bind_blob(st_, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
            break;
        }
    }
    // Binds a value that stays unchanged until the statement has run: the
    // engine reads text and bytes from where they are instead of copying them.
    void BindInPlace(int index1, const Value& v)
    {
        switch (v.kind) {
        case Value::Kind::Null: sqlite3_bind_null(st_, index1); break;
        case Value::Kind::Int: sqlite3_bind_int64(st_, index1, v.i); break;
        case Value::Kind::Real: sqlite3_bind_double(st_, index1, v.d); break;
        case Value::Kind::Text:
            sqlite3_bind_text(st_, index1, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC);
            break;
        case Value::Kind::Blob:
            sqlite3_bind_blob(st_, index1, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC);
            break;
        }
    }
    void ClearBindings() override
    {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }

    int64_t Run() override
    {
        db_->TriggersOn();
        return RunAsPrepared();
    }
    // Run, with the file's triggers as they are: a bulk write's own.
    int64_t RunAsPrepared()
    {
        sqlite3_reset(st_);
        onRow_ = false;
        if (!cols_.empty()) return 0;  // a query: rows come with Step
        if (!sqlite3_stmt_readonly(st_)) db_->RequireNoOpenRead(st_);
        int rc;
        while ((rc = sqlite3_step(st_)) == SQLITE_ROW) {
        }
        db_->EndWait();
        if (rc != SQLITE_DONE) {
            sqlite3_reset(st_);
            db_->Fail();
        }
        sqlite3_reset(st_);
        return sqlite3_changes64(db_->h);
    }

    bool Step() override
    {
        db_->TriggersOn();
        const int rc = sqlite3_step(st_);
        if (db_->waiting) db_->EndWait();
        if (rc == SQLITE_ROW) return onRow_ = true;
        onRow_ = false;
        if (rc == SQLITE_DONE) return false;
        // The reset leaves the statement usable and gives the real error.
        sqlite3_reset(st_);
        db_->Fail();
    }

    void Reset() override
    {
        sqlite3_reset(st_);
        onRow_ = false;
    }

    int64_t InsertedRowid() override { return sqlite3_last_insert_rowid(db_->h); }
    bool ReadOnly() const override { return sqlite3_stmt_readonly(st_) != 0; }

    int ColumnCount() override { return static_cast<int>(cols_.size()); }
    const ResultColumn& Column(int i) override { return cols_.at(static_cast<size_t>(i)); }

    // One look-up of the column per value: the connection runs in the
    // engine's multi-thread mode (no mutex), where the column's own value
    // reads exactly as the sqlite3_column_* calls would read it.
    void Read(int col, Value& out) override
    {
        const CellView c = PeekAt(col);
        out.kind = c.kind;
        out.i = c.i;
        out.d = c.d;
        out.s.assign(c.s);  // keeps the value's room for the next read
    }
    bool IsNull(int col) override { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
    int64_t ReadInt(int col) override { return sqlite3_column_int64(st_, col); }
    // The engine's own bytes of a text: no copy, and the type read once.
    CellView Peek(int col) override { return PeekAt(col); }
    // Each cell's member of its kind set in place (see ValueView): a row of
    // a stream is a few calls into the engine a cell and nothing more.
    // The engine keeps a row's values side by side, one value's size apart
    // (the statement's result registers): where the first and the last
    // column's values lie that far apart per column, the ones between are
    // taken from there rather than asked for one by one (on a long scan the
    // asking costs as much as the rest of the row). Anything else, and a
    // row of one or two cells, asks for each.
    void PeekRow(CellView* out, int n) override
    {
        if (n > 2) {
            const auto* first = reinterpret_cast<const char*>(sqlite3_column_value(st_, 0));
            if (valueStep_ == 0)
                valueStep_ = reinterpret_cast<const char*>(sqlite3_column_value(st_, 1)) - first;
            const auto* last = reinterpret_cast<const char*>(sqlite3_column_value(st_, n - 1));
            if (valueStep_ > 0 && last == first + valueStep_ * (n - 1)) {
                for (int i = 0; i < n; ++i)
                    SetCell(reinterpret_cast<sqlite3_value*>(const_cast<char*>(first + valueStep_ * i)), out[i]);
                return;
            }
        }
        for (int i = 0; i < n; ++i) SetCell(sqlite3_column_value(st_, i), out[i]);
    }

private:
    CellView PeekAt(int col)
    {
        CellView c;
        SetCell(sqlite3_column_value(st_, col), c);
        return c;
    }

    // A cell's kind and the member of its kind, set from the engine's value:
    // text and bytes as a view of the engine's own, valid until the row moves.
    [[gnu::always_inline]] static void SetCell(sqlite3_value* v, CellView& c)
    {
        switch (sqlite3_value_type(v)) {
        case SQLITE_NULL: c.kind = Value::Kind::Null; break;
        case SQLITE_INTEGER:
            c.kind = Value::Kind::Int;
            c.i = sqlite3_value_int64(v);
            break;
        case SQLITE_FLOAT:
            c.kind = Value::Kind::Real;
            c.d = sqlite3_value_double(v);
            break;
        case SQLITE_TEXT: {
            c.kind = Value::Kind::Text;
            const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
            c.s = p ? std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string_view();
            break;
        }
        default: {
            c.kind = Value::Kind::Blob;
            const char* p = static_cast<const char*>(sqlite3_value_blob(v));
            c.s = p ? std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string_view();
            break;
        }
        }
    }

    std::shared_ptr<Db> db_;
    sqlite3_stmt* st_;
    std::vector<int> pos_;
    std::vector<ResultColumn> cols_;
    bool onRow_ = false;
    ptrdiff_t valueStep_ = 0;  // PeekRow's: how far apart a row's values lie, once seen
};

// Rows held back and written a batch at a time through one prepared INSERT
// of many rows: a statement's own cost (its start, its statement journal, the
// frame of the table's triggers) is paid once a batch, not once a row. The
// values are bound where they are held, without a copy. Rows short of a batch
// go through the one-row INSERT.
//
// Where the table's only triggers are the text-shaping ones this program
// makes and every column is written, the rows are written with the file's
// triggers off: the values come shaped already (BulkInsert stores them as a
// field does), so those triggers' condition is false for every row, and
// testing it cost more than the row's own insert.
class SqliteBulk final : public BulkWriter {
public:
    // `many` prepares the statement of `batchRows` rows, when a first batch is full.
    SqliteBulk(std::shared_ptr<Db> db, bool shapedOnly, std::unique_ptr<SqliteStatement> one,
               std::function<std::unique_ptr<SqliteStatement>()> many, size_t columns, size_t batchRows)
        : db_(std::move(db)), shapedOnly_(shapedOnly), one_(std::move(one)), prepareMany_(std::move(many)),
          columns_(columns), batchRows_(prepareMany_ ? batchRows : 1), rows_(batchRows_ * columns)
    {
    }
    Value* NextRow() override { return rows_.data() + held_ * columns_; }
    void Add() override
    {
        if (++held_ == batchRows_) Write();
    }
    void Flush() override
    {
        const size_t n = held_;
        Write();
        // A row being filled value by value moves to the first slots, where
        // NextRow now points.
        if (n > 0 && n < batchRows_)
            for (size_t k = 0; k < columns_; ++k) std::swap(rows_[k], rows_[n * columns_ + k]);
    }
    bool Pending() const override { return held_ > 0; }

private:
    void Write()
    {
        const size_t n = held_;
        held_ = 0;  // a failed write drops its rows: the caller's transaction fails with it
        if (n == 0) return;
        // Off until another statement runs: the batches in between are prepared
        // and run once with them off.
        if (shapedOnly_) db_->TriggersOff();
        auto run = [this](SqliteStatement& st) { shapedOnly_ ? st.RunAsPrepared() : st.Run(); };
        if (n == batchRows_ && prepareMany_) {
            if (!many_) many_ = prepareMany_();
            for (size_t k = 0; k < n * columns_; ++k) many_->BindInPlace(static_cast<int>(k + 1), rows_[k]);
            run(*many_);
            return;
        }
        for (size_t r = 0; r < n; ++r) {
            for (size_t k = 0; k < columns_; ++k) one_->BindInPlace(static_cast<int>(k + 1), rows_[r * columns_ + k]);
            run(*one_);
        }
    }

    std::shared_ptr<Db> db_;
    bool shapedOnly_;
    std::unique_ptr<SqliteStatement> one_, many_;
    std::function<std::unique_ptr<SqliteStatement>()> prepareMany_;
    size_t columns_, batchRows_;
    std::vector<Value> rows_;
    size_t held_ = 0;
};

// The triggers that store text written by plain SQL ('' or 'ABC  ') as the
// cursors store it, by name: none for a table without text columns.
std::vector<std::pair<std::string, std::string>> ShapingTriggers(const std::string& table,
                                                                 const std::vector<ColumnDef>& columns)
{
    const std::string q = QuoteIdent(table);
    std::string when, set;
    for (auto& c : columns) {
        if (c.type != FieldType::Text && c.type != FieldType::Memo) continue;
        std::string col = QuoteIdent(c.name);
        if (!when.empty()) {
            when += " OR ";
            set += ", ";
        }
        if (c.type == FieldType::Text) {
            when += "NEW." + col + "='' OR substr(NEW." + col + ",-1)=' '";
            set += col + "=NULLIF(RTRIM(" + col + ",' '),'')";
        } else {
            when += "NEW." + col + "=''";
            set += col + "=NULLIF(" + col + ",'')";
        }
    }
    std::vector<std::pair<std::string, std::string>> out;
    if (when.empty()) return out;
    for (const char* ev : {"INSERT", "UPDATE"}) {
        const std::string name = table + "__TRIM_" + ev;
        out.emplace_back(name, "CREATE TRIGGER " + QuoteIdent(name) + " AFTER " + ev + " ON " + q + " WHEN " + when +
                                   " BEGIN UPDATE " + q + " SET " + set + " WHERE rowid=NEW.rowid; END");
    }
    return out;
}

class SqliteSession final : public Session {
public:
    explicit SqliteSession(std::shared_ptr<Db> db) : db_(std::move(db)) {}
    ~SqliteSession() override
    {
        if (inTx_) sqlite3_exec(db_->h, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    Dialect dialect() const override { return Dialect::Embedded; }
    std::string Describe() const override { return "the database " + db_->file; }

    std::unique_ptr<Statement> Prepare(const std::string& sql, const std::vector<std::string>& names) override
    {
        return std::make_unique<SqliteStatement>(db_, PrepareOn(*db_, sql), names);
    }

    void Exec(const std::string& script) override { db_->Exec(script); }

    // BEGIN IMMEDIATE: the writer takes the write lock at the start.
    void Begin() override
    {
        db_->RequireNoOpenRead(nullptr);
        db_->Exec("BEGIN IMMEDIATE");
        inTx_ = true;
    }
    void Commit() override
    {
        db_->Exec("COMMIT");
        inTx_ = false;
    }
    void Rollback() override
    {
        inTx_ = false;
        if (sqlite3_get_autocommit(db_->h) == 0) db_->Exec("ROLLBACK");
    }
    void Savepoint(const std::string& name) override { db_->Exec("SAVEPOINT " + QuoteIdent(name)); }
    void ReleaseSavepoint(const std::string& name) override { db_->Exec("RELEASE " + QuoteIdent(name)); }
    void RollbackToSavepoint(const std::string& name) override
    {
        db_->Exec("ROLLBACK TO " + QuoteIdent(name) + "; RELEASE " + QuoteIdent(name));
    }
    // Deferred: a read lock at the first read, never the write lock; the
    // snapshot is taken then.
    void BeginReadSnapshot() override { db_->Exec("BEGIN"); }
    void EndReadSnapshot() override { db_->Exec("COMMIT"); }
    // The snapshot is taken at the first read of a deferred transaction: the
    // schema's version, in the file's first page, is the least there is to
    // read. (A count of the schema's rows read every page of it, about 0.1 ms
    // a reader, while the caller holds writers off for the readers' begin.)
    std::string BeginSharedRead() override
    {
        db_->RequireNoOpenRead(nullptr);
        db_->Exec("BEGIN; PRAGMA schema_version");
        return {};
    }
    void JoinSharedRead(const std::string&) override { BeginSharedRead(); }
    void EndSharedRead() override
    {
        if (sqlite3_get_autocommit(db_->h) == 0) db_->Exec("COMMIT");
    }
    void SetBusyTimeout(int ms) override { db_->busyTimeoutMs = ms; }
    void SetWaitHandler(std::function<bool(int)> h) override { db_->waitHandler = std::move(h); }
    // A large run's pages stay in memory: 128 MB of page cache, and the file
    // read through a memory map rather than a copy per page read.
    // A file does not go away under an open connection.
    bool Lost() override { return false; }
    void SetLargeRun(bool on) override
    {
        if (on == db_->largeRun) return;
        db_->Exec(on ? "PRAGMA cache_size = -131072; PRAGMA mmap_size = 1073741824"
                     : "PRAGMA cache_size = -2000; PRAGMA mmap_size = 0");
        db_->largeRun = on;
    }

    // An idle reader kept for the next run of the program: it holds no read
    // of the file (an open one would hold every checkpoint of the write-ahead
    // log back), and its page cache goes, as another user's write makes it
    // stale anyway.
    void ResetForReuse(int) override
    {
        if (sqlite3_get_autocommit(db_->h) == 0 || db_->OpenReader(nullptr) || db_->largeRun)
            throw Error("A connection kept for another run must hold no read of the file");
        sqlite3_db_release_memory(db_->h);
    }

    const char* InsertReturning() const override { return ""; }
    std::string Marker(int i) const override { return "?" + std::to_string(i + 1); }
    std::string OrderAsc(const std::string& col) const override { return col; }
    std::string OrderDesc(const std::string& col) const override { return col + " DESC"; }

    std::vector<TableColumn> TableColumns(const std::string& bare) override
    {
        std::vector<TableColumn> cols;
        bool hasAutoincrement = false;
        {
            sqlite3_stmt* q = nullptr;
            const char* s = "SELECT sql FROM sqlite_schema WHERE type='table' AND name=?1 COLLATE NOCASE";
            if (sqlite3_prepare_v2(db_->h, s, -1, &q, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(q, 1, bare.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(q) == SQLITE_ROW) {
                    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
                    hasAutoincrement = t && core::Upper(t).find("AUTOINCREMENT") != std::string::npos;
                }
                sqlite3_finalize(q);
            }
        }
        std::string sql = "PRAGMA table_info(" + QuoteIdent(bare) + ")";
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_->h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw Error("Cannot read table " + bare + ": " + db_->Message());
        while (sqlite3_step(st) == SQLITE_ROW) {
            TableColumn ci;
            ci.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            const char* decl = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            ci.type = FieldTypeFromDecl(decl ? decl : "", &ci.width);
            ci.autoInc = sqlite3_column_int(st, 5) == 1 && hasAutoincrement;
            if (ci.autoInc) ci.type = FieldType::AutoInc;
            cols.push_back(std::move(ci));
        }
        sqlite3_finalize(st);
        return cols;
    }

    std::vector<std::string> IndexColumns(const std::string& bare, const std::string& index) override
    {
        std::vector<std::string> cols;
        std::string q = "PRAGMA index_info(" + QuoteIdent(bare + "__" + core::Upper(index)) + ")";
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_->h, q.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw Error("Cannot read index " + index + ": " + db_->Message());
        while (sqlite3_step(st) == SQLITE_ROW) cols.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
        sqlite3_finalize(st);
        return cols;
    }

    std::vector<std::string> CreateTableStatements(const TableDef& t) const override
    {
        std::vector<std::string> out;
        std::string q = QuoteIdent(t.name);
        std::string sql = "CREATE TABLE " + q + " (";
        for (size_t i = 0; i < t.columns.size(); ++i) {
            if (i) sql += ", ";
            sql += QuoteIdent(t.columns[i].name) + " " + DeclaredType(t.columns[i]);
        }
        sql += ")";
        out.push_back(sql);
        for (auto& ix : t.indexes) {
            std::string cols;
            for (size_t i = 0; i < ix.columns.size(); ++i) cols += (i ? "," : "") + QuoteIdent(ix.columns[i]);
            out.push_back(std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") + "INDEX " +
                          QuoteIdent(t.name + "__" + ix.name) + " ON " + q + " (" + cols + ")");
        }
        for (auto& [name, sql] : ShapingTriggers(t.name, t.columns)) out.push_back(std::move(sql));
        return out;
    }

    void SchemaChanged() override {}

    std::unique_ptr<BulkWriter> Bulk(const std::string& bare, const std::vector<ColumnDef>& columns) override
    {
        const bool shapedOnly = OnlyShapingTriggers(bare, columns);
        std::string cols;
        for (size_t i = 0; i < columns.size(); ++i) cols += (i ? "," : "") + QuoteIdent(columns[i].name);
        const std::string insert = "INSERT INTO " + QuoteIdent(bare) + " (" + cols + ") VALUES ";
        // Rows of a batch: enough that a statement's own cost hardly counts,
        // within the engine's limit of parameters per statement.
        const size_t n = std::max<size_t>(columns.size(), 1);
        const size_t limit = static_cast<size_t>(sqlite3_limit(db_->h, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
        const size_t batch = std::min<size_t>(kBulkBatchRows, limit / n);
        // The batch's statement is prepared when a first batch is full; the
        // writer holds the database, not this session.
        // Its values are plain "?" markers, numbered 1, 2, ... in the order
        // they stand: the engine looks a numbered marker's name ("?7") up in a
        // list of every marker before it as it compiles the statement, which
        // for a batch of some thousands of values came to millions of
        // instructions at each build's first full batch.
        auto statement = [db = db_, insert, values = columns.size()](size_t rows) {
            std::string sql = insert;
            sql.reserve(insert.size() + rows * (values * 2 + 2));
            for (size_t r = 0; r < rows; ++r) {
                sql += r ? ",(" : "(";
                for (size_t i = 0; i < values; ++i) sql += i ? ",?" : "?";
                sql += ")";
            }
            return std::make_unique<SqliteStatement>(db, PrepareOn(*db, sql), std::vector<std::string>{});
        };
        std::function<std::unique_ptr<SqliteStatement>()> many;
        if (batch > 1) many = [statement, batch] { return statement(batch); };
        return std::make_unique<SqliteBulk>(db_, shapedOnly, statement(1), std::move(many), n, batch);
    }

private:
    // Whether every column of the table is written and its only triggers are
    // the shaping triggers CreateTableStatements makes for its columns now,
    // word for word: only then may a bulk write leave them out (see SqliteBulk).
    // Temporary triggers are not switched off and need no look.
    bool OnlyShapingTriggers(const std::string& bare, const std::vector<ColumnDef>& written)
    {
        std::vector<ColumnDef> columns;
        for (const TableColumn& c : TableColumns(bare)) columns.push_back(ColumnDef{c.name, c.type, c.width, 0});
        if (columns.size() != written.size()) return false;
        std::map<std::string, std::string> expected;
        for (auto& [name, sql] : ShapingTriggers(bare, columns)) expected.emplace(name, std::move(sql));
        sqlite3_stmt* q = nullptr;
        const char* s = "SELECT name, sql FROM main.sqlite_schema WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE";
        if (sqlite3_prepare_v2(db_->h, s, -1, &q, nullptr) != SQLITE_OK) return false;
        sqlite3_bind_text(q, 1, bare.c_str(), -1, SQLITE_TRANSIENT);
        size_t found = 0;
        bool only = true;
        while (only && sqlite3_step(q) == SQLITE_ROW) {
            const char* name = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
            const char* sql = reinterpret_cast<const char*>(sqlite3_column_text(q, 1));
            auto it = name ? expected.find(name) : expected.end();
            only = it != expected.end() && sql && it->second == sql;
            ++found;
        }
        sqlite3_finalize(q);
        return only && found == expected.size();
    }

    std::shared_ptr<Db> db_;
    bool inTx_ = false;
};

}  // namespace

void WaitForOffThreadWork() { OffThread::Wait(); }

bool EmbeddedExists(const std::string& file)
{
    struct stat sb {};
    return ::stat(file.c_str(), &sb) == 0;
}

std::unique_ptr<Session> OpenEmbedded(const std::string& file, const OpenOptions& opt)
{
    if (!opt.create && !EmbeddedExists(file))
        throw Error("Cannot open the database " + file + ": the file does not exist");
    if (opt.create) {
        const std::filesystem::path parent = std::filesystem::path(file).parent_path();
        if (!parent.empty()) MakePrivateFolders(parent);
        CreatePrivateDatabaseFile(file);
    }
    // The engine's count of the memory it uses takes one lock of the whole
    // process at each allocation: connections at work on threads side by
    // side wait on each other there. Nothing here reads the count. (Set
    // before the engine's first use, else it stays as it is.)
    static const bool noMemoryCount = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)noMemoryCount;
    static const bool unmapOffTheReader = UnmapOffTheReader();
    (void)unmapOffTheReader;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (opt.create ? SQLITE_OPEN_CREATE : 0);
    auto db = std::make_shared<Db>();
    db->file = file;
    // A company file that is not a database is left as it is: opening it would
    // make an empty file a database (setting the journal mode writes it).
    if (!OpenFiles::Instance().CheckAndCount(file, db->counted, [&] { return opt.create || LooksLikeDatabase(file); }))
        throw Error("Cannot open the database " + file + ": the file is not a database");
    int rc = sqlite3_open_v2(file.c_str(), &db->h, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db->h ? sqlite3_errmsg(db->h) : sqlite3_errstr(rc);
        throw Error("Cannot open the database " + file + ": " + msg, KindOf(rc));
    }
    sqlite3_extended_result_codes(db->h, 1);
    db->busyTimeoutMs = opt.busyTimeoutMs;
    sqlite3_busy_handler(db->h, WaitForLock, db.get());
    try {
        // WAL lets readers go on while another user writes; reading the journal
        // mode also proves the file is a database at all.
        db->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF;"
                 "PRAGMA case_sensitive_like=ON;");
    } catch (const Error& e) {
        throw Error("Cannot open the database " + file + ": " + e.what(), e);
    }
    sqlite3_wal_hook(db->h, CheckpointAtTheMark, db.get());
    sqlite3_create_function(db->h, "CURDATE", 0, SQLITE_UTF8, nullptr, FnCurDate, nullptr, nullptr);
    sqlite3_create_function(db->h, "NOW", 0, SQLITE_UTF8, nullptr, FnNow, nullptr, nullptr);
    return std::make_unique<SqliteSession>(std::move(db));
}

}  // namespace db::engine
