/*
 * Opens and keeps one database session, either on an embedded file or on a schema of a database
 * server, and routes every statement through it. Connect builds the session and a new statement
 * cache. Acquire lends prepared statements from that cache, and a StatementLease hands its
 * statement back when the lease ends. Before each action outside a transaction or read snapshot,
 * the connection revives a session the server dropped, and it writes the rows bulk writers hold
 * back. Where a write or snapshot begins, it makes unfinished reads run to their end. Transactions
 * nest as savepoints, read snapshots refuse writes, and column and key lists are cached per
 * connection until ForgetSchema or Disconnect.
 */
#include "platform/db/connection.h"

#include <atomic>
#include <cstring>
#include <unordered_map>

#include "platform/core/text.h"
#include "platform/db/dialect.h"
#include "platform/db/engine.h"
#include "platform/db/error.h"
#include "platform/db/shared_read.h"

namespace db {

namespace {

// A run that reads and then writes on one connection ends its snapshot first.
constexpr const char* kWriteInSnapshot = "A write cannot begin inside a read snapshot";

// The test ignores case and needs at least one byte before ".ADD", so ".add" alone names no data
// dictionary.
bool EndsWithAdd(std::string_view p)
{
    std::string u = core::Upper(p);
    return u.size() > 4 && u.compare(u.size() - 4, 4, ".ADD") == 0;
}

// Lowers ASCII letters byte by byte and leaves other bytes as they are; QuoteName uses it for
// server names.
std::string Lower(std::string_view s)
{
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// A server connect path split in two: the libpq connection string and the schema it names.
struct ServerPath {
    std::string conninfo;
    std::string schema;
};

// The path must start with kServerPrefix, which is removed without a check. Example:
// "pgsql:host=db1#yearend/COMPANY/A1/DATA.ADD/" gives conninfo "host=db1". The rest loses its
// trailing slash, then the ".ADD" name and the slash before it, leaving schema
// "yearend/COMPANY/A1". With no "#", or nothing after it, the schema is kDefaultServerSchema.
ServerPath ParseServerPath(std::string_view path)
{
    path.remove_prefix(std::strlen(kServerPrefix));
    ServerPath sp;
    const size_t hash = path.find('#');
    sp.conninfo = std::string(path.substr(0, hash));
    std::string_view rest = hash == std::string_view::npos ? std::string_view() : path.substr(hash + 1);
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    // A data dictionary names the same schema.
    if (EndsWithAdd(rest)) {
        const size_t slash = rest.rfind('/');
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash);
    }
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    sp.schema = rest.empty() ? std::string(kDefaultServerSchema) : std::string(rest);
    return sp;
}

}  // namespace

// True only when the prefix stands at the very start, since rfind is anchored at position 0.
bool IsServerPath(std::string_view path) { return path.rfind(kServerPrefix, 0) == 0; }

// Takes the text with or without the prefix. "payroll" has neither "=" nor "://", so it becomes
// "pgsql:service=payroll#yearend". "host=db1 dbname=x#acc/" becomes "pgsql:host=db1 dbname=x#acc".
// An empty conninfo stays empty.
std::string ServerRoot(std::string_view spec)
{
    if (IsServerPath(spec)) spec.remove_prefix(std::strlen(kServerPrefix));
    const size_t hash = spec.find('#');
    std::string conninfo(spec.substr(0, hash));
    std::string schema = hash == std::string_view::npos ? std::string() : std::string(spec.substr(hash + 1));
    while (!schema.empty() && schema.back() == '/') schema.pop_back();
    // A bare word is a service of libpq's service file.
    const bool bare = conninfo.find('=') == std::string::npos && conninfo.find("://") == std::string::npos;
    if (bare && !conninfo.empty()) conninfo = "service=" + conninfo;
    return kServerPrefix + conninfo + "#" + (schema.empty() ? kDefaultServerSchema : schema);
}

// A server root without a schema (no "#", or "#" last) is completed by ServerRoot first, so
// "pgsql:payroll" plus "COMPANY/A1" gives "pgsql:service=payroll#yearend/COMPANY/A1". A folder
// root "/data" gives "/data/COMPANY/A1".
std::string SubPath(const std::string& root, std::string_view relative)
{
    std::string r = root;
    if (IsServerPath(r)) {
        if (r.find('#') == std::string::npos || r.back() == '#') r = ServerRoot(r);
    }
    if (!r.empty() && r.back() != '/') r += '/';
    return r + std::string(relative);
}

void DropServerTree(const std::string& path)
{
    // Only server paths are accepted; the engine drops the named schema together with those below
    // it.
    if (!IsServerPath(path)) throw Error(path + " names no database server");
    ServerPath sp = ParseServerPath(path);
    engine::DropServerSchemas(sp.conninfo, sp.schema, engine::OpenOptions{});
}

// ---------------------------------------------------------------- statement cache

// One SQL text of a connection: its parameters and the statements prepared
// for it that no one holds at the moment.
struct StatementLease::Slot {
    // The slot owns this text, and the cache's map key is a view of it, so it must not change
    // while the slot is in the map.
    std::string sql;
    std::vector<std::string> params;
    // Statements for this SQL waiting to be lent again: Acquire takes from the back, and Release
    // pushes onto it.
    std::vector<std::unique_ptr<engine::Statement>> idle;
    bool cached = true;  // still the cache's entry for its SQL
};

// One per session, shared by the connection and every lease it lent, so a lease can outlive a
// Clear, a Revive or a Disconnect.
struct StatementLease::Cache {
    // Bumped when the session the statements were prepared on goes away; a lease compares it with
    // the value it took and drops a stale statement instead of returning it.
    uint64_t generation = 1;
    // Keyed by a view of the slot's own text.
    std::unordered_map<std::string_view, std::shared_ptr<Slot>> slots;
    size_t count = 0;  // idle statements
    // Each slot is marked as no longer cached before it leaves the map. Leases still holding a
    // slot then destroy their statement in Release, rather than add it to a slot nobody finds.
    void Clear()
    {
        for (auto& [sql, slot] : slots) {
            slot->cached = false;
            slot->idle.clear();
        }
        slots.clear();
        count = 0;
    }
};

StatementLease::StatementLease() = default;
StatementLease::StatementLease(StatementLease&&) noexcept = default;

// This lease's own statement goes back to the cache first, before the other lease's is taken over.
StatementLease& StatementLease::operator=(StatementLease&& o) noexcept
{
    if (this != &o) {
        Release();
        cache_ = std::move(o.cache_);
        generation_ = o.generation_;
        slot_ = std::move(o.slot_);
        st_ = std::move(o.st_);
    }
    return *this;
}

StatementLease::~StatementLease() { Release(); }

// A lease that holds no slot (default-made or released) gives an empty list.
const std::vector<std::string>& StatementLease::ParamNames() const
{
    static const std::vector<std::string> none;
    return slot_ ? slot_->params : none;
}

// Example of the cap: with 256 idle statements held, the next one that comes back clears the whole
// cache and is itself destroyed by the reset below. If Reset or ClearBindings throws, the
// statement stays out of the cache and the exception is swallowed, so destructors can call this.
// Afterwards the lease is empty.
void StatementLease::Release()
{
    if (!st_) return;
    // A statement goes back only to the connection it was prepared on, and only
    // while that connection is still the one it was.
    if (cache_ && slot_ && slot_->cached && cache_->generation == generation_) {
        try {
            st_->Reset();
            st_->ClearBindings();
            if (cache_->count >= 256) cache_->Clear();
            else {
                slot_->idle.push_back(std::move(st_));
                ++cache_->count;
            }
        } catch (...) {
        }
    }
    st_.reset();
    slot_.reset();
    cache_.reset();
}

// ---------------------------------------------------------------- connection

Connection::Connection() = default;

// Any error from Disconnect is swallowed, so destroying a connection never throws.
Connection::~Connection()
{
    try {
        Disconnect();
    } catch (...) {
    }
}

void Connection::SetConnectPath(std::string path) { connectPath_ = std::move(path); }

bool Connection::UsesDataDictionary() const { return EndsWithAdd(connectPath_); }

// A data-dictionary path is itself the file. Any other path is a folder, so "/data/A1" gives
// "/data/A1/tables.db".
std::string Connection::DatabaseFile() const
{
    if (UsesDataDictionary()) return connectPath_;
    std::string p = connectPath_;
    if (!p.empty() && p.back() != '/') p += '/';
    return p + kFolderDatabase;
}

// An open session describes itself. Otherwise only the schema is named, never the conninfo, which
// can hold a password.
std::string Connection::Describe() const
{
    if (session_) return session_->Describe();
    if (IsServer()) return "schema " + ParseServerPath(connectPath_).schema + " on the database server";
    return "the database " + DatabaseFile();
}

// Kept for sessions opened later, and applied at once to an open one.
void Connection::SetBusyTimeoutMs(int ms)
{
    busyTimeoutMs_ = ms;
    if (session_) session_->SetBusyTimeout(ms);
}

// createIfMissing_ is cleared, so a connection made from settings never creates a database.
// Handlers, the large run and the session are not copied.
void Connection::TakeSettingsOf(const Connection& other)
{
    connectPath_ = other.connectPath_;
    userName_ = other.userName_;
    password_ = other.password_;
    serverPassword_ = other.serverPassword_;
    busyTimeoutMs_ = other.busyTimeoutMs_;
    createIfMissing_ = false;
}

// The session is asked first, and that may revive it; if the call throws, the flag keeps its old
// value.
void Connection::SetLargeRun(bool on)
{
    session().SetLargeRun(on);
    largeRun_ = on;
}

// Builds a session from the stored settings without changing this connection; Connect and Revive
// both use it. opt.found passes on sibling_, which is true only for a connection ConnectSibling
// made from a connected one.
std::shared_ptr<engine::Session> Connection::Open() const
{
    if (connectPath_.empty()) throw Error("No connect path set");
    engine::OpenOptions opt;
    opt.create = createIfMissing_;
    opt.busyTimeoutMs = busyTimeoutMs_;
    opt.password = serverPassword_;
    opt.found = sibling_;
    std::shared_ptr<engine::Session> s;
    if (IsServer()) {
        ServerPath sp = ParseServerPath(connectPath_);
        s = engine::OpenServer(sp.conninfo, sp.schema, opt);
    } else {
        s = engine::OpenEmbedded(DatabaseFile(), opt);
    }
    if (waitHandler_) s->SetWaitHandler(waitHandler_);
    return s;
}

void Connection::Connect()
{
    // Connecting twice keeps the first session.
    if (session_) return;
    // A single program-wide counter, so each Connect of any connection gets a serial never given
    // before. It is atomic because connections may connect on several threads.
    static std::atomic<uint64_t> serials{0};
    session_ = Open();
    serial_ = ++serials;
    largeRun_ = false;
    // A new cache, so statements of an earlier session are never lent on this one.
    cache_ = std::make_shared<StatementLease::Cache>();
}

std::unique_ptr<Connection> Connection::ConnectSibling() const
{
    auto c = std::make_unique<Connection>();
    c->TakeSettingsOf(*this);
    // True only when this connection is connected at that moment.
    c->sibling_ = session_ != nullptr;
    c->Connect();
    return c;
}

// reviving_ stops a nested Revive, since the reads finished below ask for the session again.
// Inside a transaction or a snapshot the lost session is kept, so the failure reaches the code
// that began them.
void Connection::Revive() const
{
    // Inside a read snapshot too: a new session could not see its state.
    if (reviving_ || !session_ || depth_ > 0 || readSnapshot_ || !session_->Lost()) return;
    reviving_ = true;
    // Resets the flag on every way out, including the throw below.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{reviving_};
    std::shared_ptr<engine::Session> fresh;
    try {
        fresh = Open();
    } catch (const Error& e) {
        // The dead session stays: the next action tries again.
        throw Error("The connection to the database server was lost and cannot be made again yet. Nothing was done; "
                    "try again once the server is back.",
                    Error(e.what(), Error::Kind::Lost));
    }
    // Records whether a failing statement already reported the loss. If so the handler gets an
    // empty text, otherwise kReconnected, so one loss gives one message.
    const bool told = session_->LossTold();
    // What belonged to the dead session goes, as on Disconnect.
    DropBulk();
    // The generation is bumped before Clear, so leases still out no longer match and drop their
    // statements; the new cache starts empty.
    ++cache_->generation;
    cache_->Clear();
    cache_ = std::make_shared<StatementLease::Cache>();
    // The schema cache stays: the database is the same one, and a caller may
    // be walking a table's columns.
    for (OpenRead* r : std::vector<OpenRead*>(openReads_)) {
        try {
            r->FinishRead();
        } catch (...) {
        }
    }
    openReads_.clear();
    // The dead session moves to gone_ instead of being destroyed, since a caller may still hold a
    // reference from session(); Disconnect empties gone_.
    gone_.push_back(std::move(session_));
    session_ = std::move(fresh);
    if (reconnectHandler_) reconnectHandler_(told ? std::string() : std::string(kReconnected));
}

bool Connection::Gone() const { return !session_ || session_->Lost(); }

// True only when Revive replaced the session. It is false when unconnected, when the session is
// still alive, or inside a transaction or snapshot; it can throw as Revive does.
bool Connection::ReconnectIfLost()
{
    const engine::Session* before = session_.get();
    if (!before) return false;
    Revive();
    return session_.get() != before;
}

// An open connection counts as existing. Otherwise the engine is asked with no create option, so
// nothing is made.
bool Connection::DatabaseExists() const
{
    if (session_) return true;
    engine::OpenOptions opt;
    opt.busyTimeoutMs = busyTimeoutMs_;
    opt.password = serverPassword_;
    if (IsServer()) {
        ServerPath sp = ParseServerPath(connectPath_);
        return engine::ServerSchemaExists(sp.conninfo, sp.schema, opt);
    }
    return engine::EmbeddedExists(DatabaseFile());
}

// The order matters. Readers and bulk writers go while the session is still there, and the cache
// generation is bumped so lent statements are dropped on return. Then the session leaves session_
// before the rollback, so this connection can no longer reach it.
void Connection::Disconnect()
{
    if (!session_) return;
    CloseStandingReaders(*this);
    DropBulk();
    if (cache_) {
        ++cache_->generation;  // statements still lent out are dropped when they come back
        cache_->Clear();
    }
    schemaCache_.clear();
    keyCache_.clear();
    for (OpenRead* r : std::vector<OpenRead*>(openReads_)) r->FinishRead();
    openReads_.clear();
    std::shared_ptr<engine::Session> s = std::move(session_);
    gone_.clear();
    readSnapshot_ = false;
    lockLater_ = false;
    // Depth is cleared before the rollback; a failing rollback is ignored because the session is
    // being closed.
    if (depth_ > 0) {
        depth_ = 0;
        try {
            s->Rollback();
        } catch (...) {
        }
    }
}

engine::Session& Connection::session() const
{
    // Every action, the layer's own reads of the schema as well, first makes
    // a connection the server ended again (outside transactions).
    Revive();
    return Current();
}

// Never revives the session; it throws only when the connection is unconnected.
engine::Session& Connection::Current() const
{
    if (!session_) throw Error("The connection is not open");
    return *session_;
}

void Connection::Fail(const std::string& what) const { throw Error(what); }

// The cache is searched with a view of the translated text, so a hit makes no string. A miss adds
// a slot that keeps its own copy of the text and the parameter names.
StatementLease Connection::Acquire(const TranslatedSql& t) const
{
    Revive();
    engine::Session& s = session();
    FlushBulk();
    StatementLease lease;
    auto it = cache_->slots.find(std::string_view(t.sql));
    if (it == cache_->slots.end()) {
        // More than 1024 distinct texts means SQL built per call, so the whole cache is dropped
        // instead of growing.
        if (cache_->slots.size() >= 1024) cache_->Clear();  // SQL made up per call
        auto slot = std::make_shared<StatementLease::Slot>();
        slot->sql = t.sql;
        slot->params = t.paramNames;
        it = cache_->slots.emplace(std::string_view(slot->sql), std::move(slot)).first;
    }
    StatementLease::Slot& slot = *it->second;
    // An idle statement is reused; otherwise the session prepares a new one.
    if (!slot.idle.empty()) {
        lease.st_ = std::move(slot.idle.back());
        slot.idle.pop_back();
        --cache_->count;
    } else {
        lease.st_ = s.Prepare(t.sql, t.paramNames);
    }
    // This throws before the lease is tied to the cache, so its Release just destroys the
    // statement.
    if (readSnapshot_ && !lease.st_->ReadOnly()) throw Error(kWriteInSnapshot + std::string(": ") + t.sql);
    // A write outside a transaction starts its own: no read of this
    // connection may still hold an older snapshot then.
    if (depth_ == 0 && !openReads_.empty() && !lease.st_->ReadOnly()) FinishReads();
    lease.cache_ = cache_;
    lease.generation_ = cache_->generation;
    lease.slot_ = it->second;
    return lease;
}

std::string Connection::QuoteName(std::string_view name) const
{
    // On the server the name is lowered before quoting, as the server keeps names in lower case;
    // the file keeps the case given.
    return QuoteIdent(IsServer() ? Lower(name) : std::string(name));
}

void Connection::AddBulkWriter(std::shared_ptr<engine::BulkWriter> w) const { bulk_.push_back(std::move(w)); }

// Example: a BulkInsert that is still alive holds its writer, so use_count is 2 and the writer
// goes back on the list. A writer whose BulkInsert is gone has only this copy and is dropped after
// its flush. On an error the same sorting happens before the exception goes on.
void Connection::FlushBulk() const
{
    if (bulk_.empty()) return;
    // A writer's own statements do not come back here: take the list first.
    std::vector<std::shared_ptr<engine::BulkWriter>> writers = std::move(bulk_);
    bulk_.clear();
    try {
        for (auto& w : writers)
            if (w->Pending()) w->Flush();
    } catch (...) {
        for (auto& w : writers)
            if (w.use_count() > 1) bulk_.push_back(w);
        throw;
    }
    for (auto& w : writers)
        if (w.use_count() > 1) bulk_.push_back(std::move(w));
}

void Connection::DropBulk() const { bulk_.clear(); }

// Does nothing inside a transaction or an open snapshot. Held-back rows are written and unfinished
// reads ended before the snapshot starts, so no read stays on older state.
void Connection::BeginReadSnapshot()
{
    if (depth_ > 0 || readSnapshot_) return;
    Revive();
    engine::Session& s = session();
    FlushBulk();
    FinishReads();
    // Without the write lock, on either engine: the file's deferred
    // transaction takes a read lock at its first read, the server's is a
    // read-only repeatable read.
    s.BeginReadSnapshot();
    readSnapshot_ = true;
}

// The flag drops first, so a throw from FinishReads or the engine still leaves the connection
// outside the snapshot. Current ends it on the session it began on.
void Connection::EndReadSnapshot()
{
    if (!readSnapshot_) return;
    readSnapshot_ = false;
    FinishReads();
    Current().EndReadSnapshot();
}

std::optional<int64_t> Connection::OthersChangeCounter() const
{
    if (IsServer()) return std::nullopt;
    std::unique_ptr<engine::Statement> st = session().Prepare("PRAGMA data_version", {});
    if (!st->Step()) return std::nullopt;
    return st->ReadInt(0);
}

// Only a scope that began the snapshot ends it; inside a transaction or another snapshot it does
// nothing.
ReadSnapshotScope::ReadSnapshotScope(Connection& c) : c_(c)
{
    if (c_.InTransaction() || c_.InReadSnapshot()) return;
    c_.BeginReadSnapshot();
    began_ = true;
}

ReadSnapshotScope::~ReadSnapshotScope()
{
    if (!began_) return;
    try {
        c_.EndReadSnapshot();
    } catch (...) {
    }
}

// Savepoint names follow the depth. Going from depth 1 to 2 makes "yearend_level_1", which Commit
// at depth 2 releases and Rollback at depth 2 rolls back to.
void Connection::BeginTransaction()
{
    if (readSnapshot_) throw Error(kWriteInSnapshot);
    Revive();
    engine::Session& s = session();
    FlushBulk();
    if (depth_ == 0) {
        FinishReads();
        s.Begin();
    } else {
        s.Savepoint("yearend_level_" + std::to_string(depth_));
    }
    ++depth_;
}

// Inside a transaction this is an ordinary nested level. At depth 0 it begins the outermost level
// without the write lock, and lockLater_ stays set until TakeWriteLock.
void Connection::BeginTransactionLockingLater()
{
    if (depth_ > 0) return BeginTransaction();
    if (readSnapshot_) throw Error(kWriteInSnapshot);
    Revive();
    engine::Session& s = session();
    FlushBulk();
    FinishReads();
    s.BeginLockingLater();
    depth_ = 1;
    lockLater_ = true;
}

void Connection::TakeWriteLock()
{
    if (depth_ == 0) throw Error("No transaction is active");
    // Once the lock is taken, or when the transaction began with it, calling again does nothing.
    if (!lockLater_) return;
    // Rows held back are appends too: they go before the lock.
    FlushBulk();
    Current().TakeWriteLock();
    lockLater_ = false;
}

// At the outermost level a deferred lock is taken first, then held-back rows are written. Inner
// levels only flush and release their savepoint.
void Connection::Commit()
{
    if (depth_ == 0) throw Error("No transaction is active");
    if (depth_ == 1) TakeWriteLock();
    FlushBulk();
    if (depth_ == 1) {
        // A commit that fails ends the transaction all the same: what the
        // engine did not take back is rolled back here.
        depth_ = 0;
        try {
            Current().Commit();
        } catch (...) {
            try {
                Current().Rollback();
            } catch (...) {
            }
            throw;
        }
    } else {
        // Example: at depth 3 this releases "yearend_level_2" and leaves depth 2.
        Current().ReleaseSavepoint("yearend_level_" + std::to_string(depth_ - 1));
        --depth_;
    }
}

// Outside a transaction nothing happens. Otherwise, rows that bulk writers still hold back are
// discarded before the level is undone.
void Connection::Rollback()
{
    if (depth_ == 0) return;
    DropBulk();
    if (depth_ == 1) {
        depth_ = 0;
        lockLater_ = false;
        Current().Rollback();
    } else {
        --depth_;
        Current().RollbackToSavepoint("yearend_level_" + std::to_string(depth_));
    }
}

void Connection::SetWaitHandler(WaitHandler h)
{
    waitHandler_ = std::move(h);
    if (session_) session_->SetWaitHandler(waitHandler_);
}

// A read already listed is not added again, so each read appears once.
void Connection::ReadStarted(OpenRead* r) const
{
    for (OpenRead* o : openReads_)
        if (o == r) return;
    openReads_.push_back(r);
}

void Connection::ReadEnded(OpenRead* r) const
{
    for (size_t i = 0; i < openReads_.size(); ++i)
        if (openReads_[i] == r) {
            openReads_.erase(openReads_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

// The ReadEnded after FinishRead ends the loop even for a read that does not remove itself; for
// one that already did, it finds nothing.
void Connection::FinishReads() const
{
    // Each one takes itself off the list when its statement ends.
    while (!openReads_.empty()) {
        OpenRead* r = openReads_.back();
        r->FinishRead();
        ReadEnded(r);
    }
}

// Treated like a write: refused in a snapshot, and it ends unfinished reads outside a transaction.
// On the server the script goes through the dialect step, which asks the schema which columns hold
// dates.
void Connection::ExecuteScript(std::string_view sql)
{
    if (readSnapshot_) throw Error(kWriteInSnapshot);
    Revive();
    engine::Session& s = session();
    FlushBulk();
    if (depth_ == 0) FinishReads();
    // The embedded engine takes its own pragmas and scripts as they stand.
    s.Exec(IsServer() ? TranslateSql(sql, [this](std::string_view tb, std::string_view col) { return IsDateColumn(tb, col); },
                                     Dialect::Server)
                            .sql
                      : std::string(sql));
}

// Each parameter the translation found is bound at its position, from the pair with the same name
// in any case. A name given twice binds the last, and unused pairs are ignored. An error from Run
// is rethrown with a prefix and carries the original.
int64_t Connection::Execute(std::string_view sql, const std::vector<std::pair<std::string, Value>>& params)
{
    TranslatedSql t = TranslateSql(
        sql, [this](std::string_view tb, std::string_view col) { return IsDateColumn(tb, col); }, dialect());
    StatementLease st = Acquire(t);
    for (size_t i = 0; i < t.paramNames.size(); ++i) {
        const Value* v = nullptr;
        for (auto& [pn, pv] : params)
            if (core::IEquals(pn, t.paramNames[i])) v = &pv;
        if (!v) throw Error("No value for parameter '" + t.paramNames[i] + "'");
        st->Bind(static_cast<int>(i), *v);
    }
    try {
        return st->Run();
    } catch (const Error& e) {
        throw Error(std::string("Error executing SQL statement: ") + e.what(), e);
    }
}

bool Connection::TableExists(std::string_view table) const { return !Columns(table).empty(); }

namespace {
// The column of that name (any case) among a table's, or none.
const Connection::ColumnInfo* FindColumn(const std::vector<Connection::ColumnInfo>& columns, std::string_view name)
{
    for (const Connection::ColumnInfo& c : columns)
        if (core::IEquals(c.name, name)) return &c;
    return nullptr;
}
}  // namespace

bool Connection::ColumnExists(std::string_view table, std::string_view column) const
{
    return FindColumn(Columns(table), column) != nullptr;
}

// Looked up by exact bare name in a list searched in order. A table with no columns, including one
// that does not exist, gets a shared empty list that is not cached, so it is asked again next
// time.
const std::vector<Connection::ColumnInfo>& Connection::Columns(std::string_view table) const
{
    std::string bare = Catalogue::BareName(table);
    for (auto& [name, cols] : schemaCache_)
        if (name == bare) return cols;
    std::vector<ColumnInfo> cols;
    for (auto& c : session().TableColumns(bare)) cols.push_back(ColumnInfo{c.name, c.type, c.width, c.autoInc});
    if (cols.empty()) {
        static const std::vector<ColumnInfo> none;
        return none;
    }
    schemaCache_.emplace_back(bare, std::move(cols));
    return schemaCache_.back().second;
}

const Connection::ColumnInfo& Connection::Column(std::string_view table, std::string_view column) const
{
    if (const ColumnInfo* c = FindColumn(Columns(table), column)) return *c;
    throw Error("Field '" + std::string(column) + "' not found in table " + Catalogue::BareName(table));
}

bool Connection::IsDateColumn(std::string_view table, std::string_view column) const
{
    const ColumnInfo* c = FindColumn(Columns(table), column);
    return c && (c->type == FieldType::Date || c->type == FieldType::DateTime);
}

const std::vector<std::string>& Connection::KeyColumns(std::string_view table) const
{
    std::string bare = Catalogue::BareName(table);
    // A key read that fails is cached as an empty key until ForgetSchema or Disconnect.
    if (auto it = keyCache_.find(bare); it != keyCache_.end()) return it->second;
    std::vector<std::string> cols;
    try {
        cols = session().IndexColumns(bare, "PRIMARY");
    } catch (const Error&) {
        // a table without a readable key names its rows otherwise
    }
    return keyCache_.emplace(bare, std::move(cols)).first->second;
}

// On the file the index is named by the table's bare name, two underscores and the index in upper
// case: table EMP with index byDate gives INDEXED BY "EMP__BYDATE". This is used only when the
// engine lists columns for the index; otherwise the planner chooses.
std::string Connection::FromUsingIndex(std::string_view table, std::string_view index, std::string_view alias) const
{
    const std::string bare = Catalogue::BareName(table);
    const std::string quoted = QuoteName(bare) + (alias.empty() ? "" : " " + QuoteName(alias));
    if (IsServer()) return quoted;
    std::vector<std::string> cols;
    try {
        cols = session().IndexColumns(bare, std::string(index));
    } catch (const Error&) {
        // no such index: the planner chooses
    }
    if (cols.empty()) return quoted;
    return quoted + " INDEXED BY " + QuoteIdent(bare + "__" + core::Upper(index));
}

std::string Connection::FromScan(std::string_view table, std::string_view alias) const
{
    const std::string quoted =
        QuoteName(Catalogue::BareName(table)) + (alias.empty() ? "" : " " + QuoteName(alias));
    return IsServer() ? quoted : quoted + " NOT INDEXED";
}

// Example: MAX(rowid) of 1000 gives a cap of 500. With 120 rows below `from` and 300 above `to`,
// 420 < 500, so most rows lie in the range. Each count stops at the cap through LIMIT, and a below
// count reaching 500 ends the check early. An empty table gives false.
bool Connection::MostRowsBetween(std::string_view table, std::string_view column, const std::string& from,
                                 const std::string& to)
{
    if (IsServer()) return false;
    const std::string t = QuoteName(Catalogue::BareName(table)), c = QuoteName(column);
    auto count = [&](const std::string& sql, const std::vector<std::pair<std::string, Value>>& params) {
        // The names in the pairs are only labels; values are bound by position to ?1 and ?2.
        StatementLease st = Acquire(TranslatedSql{sql, {}});  // bound by position
        for (size_t i = 0; i < params.size(); ++i) st->Bind(static_cast<int>(i), params[i].second);
        st->Run();
        return st->Step() ? st->ReadInt(0) : 0;
    };
    // The row ids run from 1 up to about the number of rows; the counts
    // outside the range stop at half of that, each on the column's index.
    const int64_t rows = count("SELECT MAX(rowid) FROM " + t, {});
    if (rows <= 0) return false;
    const Value half = Value::Int(rows / 2);
    const int64_t below = count("SELECT COUNT(*) FROM (SELECT 1 FROM " + t + " WHERE " + c +
                                    " < ?1 LIMIT ?2) AS BELOW",
                                {{"FROM", Value::Text(from)}, {"CAP", half}});
    if (below >= rows / 2) return false;
    const int64_t above = count("SELECT COUNT(*) FROM (SELECT 1 FROM " + t + " WHERE " + c +
                                    " > ?1 LIMIT ?2) AS ABOVE",
                                {{"TO", Value::Text(to)}, {"CAP", half}});
    return below + above < rows / 2;
}

// Both caches are emptied, and an open session is told that the schema changed.
void Connection::ForgetSchema() const
{
    schemaCache_.clear();
    keyCache_.clear();
    if (session_) session_->SchemaChanged();
}

// Only the scope that switched the large run on switches it off; errors are swallowed.
LargeRunScope::~LargeRunScope()
{
    if (outer_) return;
    try {
        c_.SetLargeRun(false);
    } catch (...) {
    }
}

// Rolls back one level unless Commit succeeded. After a failed outermost commit the depth is
// already zero, so this rollback does nothing.
TransactionScope::~TransactionScope()
{
    if (!done_) {
        try {
            c_.Rollback();
        } catch (...) {
        }
    }
}

void TransactionScope::Commit()
{
    c_.Commit();
    done_ = true;
}

// ---------------------------------------------------------------- bulk insert

BulkInsert::BulkInsert(Connection& c, std::string_view table, std::vector<std::string> columns) : c_(c)
{
    // The given columns are resolved against the database's own, so their names, types and widths
    // come from there; an unknown column throws with Column's message.
    const std::string bare = Catalogue::BareName(table);
    const auto& have = c.Columns(bare);
    if (have.empty()) throw Error("Table " + bare + " not found in " + c.Describe());
    for (auto& name : columns) {
        const Connection::ColumnInfo& info = c.Column(bare, name);
        columns_.push_back(ColumnDef{info.name, info.type, info.width, 0});
    }
    // Outside a transaction, unfinished reads end before the writer starts.
    if (c.InReadSnapshot()) throw Error(kWriteInSnapshot);
    if (!c.InTransaction()) c.FinishReads();
    writer_ = c.session().Bulk(bare, columns_);
    // Registered so the connection writes these rows before any other statement or commit.
    c.AddBulkWriter(writer_);
}

BulkInsert::~BulkInsert() = default;

// A whole row in one call, refused while a row begun value by value is unfinished. Each value is
// converted by its column's type and width into the writer's slot.
void BulkInsert::Add(const std::vector<Value>& values)
{
    if (values.size() != columns_.size()) throw Error("A row of " + std::to_string(values.size()) + " values for " +
                                                      std::to_string(columns_.size()) + " columns");
    if (filled_ > 0) throw Error("A row was begun value by value and not ended");
    Value* slots = writer_->NextRow();
    for (size_t i = 0; i < values.size(); ++i) StoreInto(values[i], columns_[i].type, columns_[i].width, slots[i]);
    writer_->Add();
    ++rows_;
}

// Throws once every column of the row already has a value.
Value& BulkInsert::Next()
{
    if (filled_ >= columns_.size()) throw Error("More values than columns in a row");
    // Asked each time: a statement run between two values writes the rows held.
    return writer_->NextRow()[filled_];
}

BulkInsert& BulkInsert::operator<<(const Value& v)
{
    Value& slot = Next();
    StoreInto(v, columns_[filled_].type, columns_[filled_].width, slot);
    ++filled_;
    return *this;
}

BulkInsert& BulkInsert::Text(std::string_view s)
{
    Value& slot = Next();
    StoreTextInto(s, columns_[filled_].type, columns_[filled_].width, slot);
    ++filled_;
    return *this;
}

BulkInsert& BulkInsert::Money(core::Currency c)
{
    Value& slot = Next();
    StoreMoneyInto(c, columns_[filled_].type, columns_[filled_].width, slot);
    ++filled_;
    return *this;
}

// The row counts only when every column has a value; filled_ goes back to zero so the next value
// starts a new row.
void BulkInsert::Row()
{
    if (filled_ != columns_.size())
        throw Error("A row of " + std::to_string(filled_) + " values for " + std::to_string(columns_.size()) +
                    " columns");
    filled_ = 0;
    writer_->Add();
    ++rows_;
}

// Writes what every bulk writer of the connection holds, not only this one's.
void BulkInsert::Finish() { c_.FlushBulk(); }

}  // namespace db
