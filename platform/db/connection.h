// A connection to one company database (or to the data root's company list).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/db/dialect.h"
#include "platform/db/error.h"
#include "platform/db/value.h"

namespace db {

namespace engine {
class Session;
class Statement;
class BulkWriter;
}  // namespace engine

// The database behind a connect path.
// - A folder of free tables is the one file kFolderDatabase in it; a path
//   naming a ".ADD" data dictionary is that file (the embedded engine).
// - A path that starts with kServerPrefix names a schema of a database server:
//   "pgsql:<libpq connection string>#<schema>". A data root on the server is
//   such a path; its companies are the schemas "<schema>/COMPANY/<code>", so
//   the same path arithmetic serves files and server. A trailing "/<x>.ADD"
//   names the same schema through a data dictionary.
inline constexpr const char* kFolderDatabase = "tables.db";
inline constexpr const char* kServerPrefix = "pgsql:";
inline constexpr const char* kDefaultServerSchema = "yearend";

bool IsServerPath(std::string_view path);
// The data root on a server named in the settings: a libpq connection string
// ("host=db1 dbname=payroll") or a service name, optionally followed by
// "#schema" (default kDefaultServerSchema).
std::string ServerRoot(std::string_view conninfoOrService);
// A path below a data root: a folder below a folder, a schema below a schema.
std::string SubPath(const std::string& root, std::string_view relative);
// Drops the schema a server path names and every schema below it (a data root
// with its companies); for the tests' own roots.
void DropServerTree(const std::string& serverPath);

// A prepared statement lent by a connection's statement cache; it goes back to
// the cache when the lease ends, unless its connection was closed meanwhile.
// Leasing a statement the cache holds copies nothing: the lease shares the
// cache's entry for its SQL.
class StatementLease {
public:
    StatementLease();
    StatementLease(StatementLease&&) noexcept;
    StatementLease& operator=(StatementLease&&) noexcept;
    ~StatementLease();
    engine::Statement* operator->() const { return st_.get(); }
    engine::Statement& operator*() const { return *st_; }
    explicit operator bool() const { return st_ != nullptr; }
    // The parameter names in the order of their positions.
    const std::vector<std::string>& ParamNames() const;
    void Release();

private:
    friend class Connection;
    struct Cache;
    struct Slot;
    std::shared_ptr<Cache> cache_;
    uint64_t generation_ = 0;
    std::shared_ptr<Slot> slot_;
    std::unique_ptr<engine::Statement> st_;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void SetConnectPath(std::string path);
    const std::string& ConnectPath() const { return connectPath_; }
    // The database file of an embedded connect path.
    std::string DatabaseFile() const;
    bool IsServer() const { return IsServerPath(connectPath_); }
    Dialect dialect() const { return IsServer() ? Dialect::Server : Dialect::Embedded; }
    // Where the database is, for messages: the file, or the schema and the
    // server (never a password).
    std::string Describe() const;
    bool UsesDataDictionary() const;
    // Only the generator of a data root creates databases; the program never does.
    void SetCreateIfMissing(bool on) { createIfMissing_ = on; }
    void SetUserName(std::string name) { userName_ = std::move(name); }
    // Password hook of a data-dictionary connection. Kept for an engine that
    // checks it; never logged or shown.
    void SetPassword(std::string password) { password_ = std::move(password); }
    // The database server's password, from the owner-only settings (libpq's own
    // password file serves when it is empty); never logged or shown.
    void SetServerPassword(std::string password) { serverPassword_ = std::move(password); }
    void SetBusyTimeoutMs(int ms);
    // Takes another connection's settings (connect path, user, passwords,
    // busy timeout), to reach the same database on a connection of its own,
    // e.g. from another thread. Handlers and the large run are not taken;
    // it creates nothing. Call before Connect.
    void TakeSettingsOf(const Connection& other);
    // A run that reads or writes a large part of the database: the engine keeps
    // more of it in memory until this is switched off again.
    void SetLargeRun(bool on);
    bool LargeRun() const { return largeRun_; }

    void Connect();
    void Disconnect();
    // Another connection to the same database with this one's settings
    // (as TakeSettingsOf takes them), connected.
    std::unique_ptr<Connection> ConnectSibling() const;
    bool IsConnected() const { return session_ != nullptr; }
    // This connection since its last Connect, unlike any other of the
    // program's: the server readers kept for it (shared_read.h) serve it
    // alone and close as it disconnects.
    uint64_t Serial() const { return serial_; }

    // A server connection can be lost under the program: the server restarts
    // or is stopped. The statement that meets the loss fails (Error::isLost);
    // inside a transaction the server keeps nothing of it. Outside a
    // transaction each action first looks whether the connection is gone and
    // then connects again, and tells the handler once it has: with the text
    // for the user when the loss was found while the connection was idle,
    // with an empty text when the statement that met it has failed with its
    // own message already (one message for one loss). Datasets that were
    // open go on serving the rows they had read.
    using ReconnectHandler = std::function<void(const std::string& message)>;
    void SetReconnectHandler(ReconnectHandler h) { reconnectHandler_ = std::move(h); }
    // Puts `h` in the handler's place for a while; the one it replaces comes back.
    ReconnectHandler SwapReconnectHandler(ReconnectHandler h) { return std::exchange(reconnectHandler_, std::move(h)); }
    // Outside a transaction nothing was under way on the connection itself:
    // nothing saved is lost, and what the user or a run does goes on.
    static constexpr const char* kReconnected =
        "The connection to the database server was lost and has been made again. Nothing that was saved is lost; "
        "the work goes on over the new connection.";
    // Connects again now when the connection is known to be gone (outside a
    // transaction or read snapshot), as the next action would; whether it did.
    bool ReconnectIfLost();
    // Whether the connection is known to be gone, as the next action would
    // find it, without connecting again.
    bool Gone() const;
    // Whether the database behind the connect path exists; creates nothing.
    bool DatabaseExists() const;

    // Transactions nest. The outermost level is a write transaction: the
    // writer takes the database's write lock at the start, so two users never
    // deadlock upgrading read locks, and waits for it (see SetWaitHandler).
    // Every unfinished read of the connection is read to its end first: a
    // connection that still holds a read snapshot could not wait for the lock
    // and, once another user has committed, could never write at all. An
    // inner level is a savepoint: its Rollback undoes that level only.
    void BeginTransaction();
    // The outermost transaction of a writer that first appends new rows of
    // keys no other writer writes (a user's own rows), then takes the lock
    // with TakeWriteLock (Commit takes it at the latest) for the rest of its
    // work. On the server other users' saves go on while it appends: no one
    // sees those rows before the commit, and a writer of one of their keys
    // waits for it on the key. The file takes the lock at the start. Inside a
    // transaction it is an inner level, as BeginTransaction's.
    void BeginTransactionLockingLater();
    void TakeWriteLock();
    void Commit();
    void Rollback();
    bool InTransaction() const { return depth_ > 0; }
    int TransactionDepth() const { return depth_; }

    // Reads that belong together, under one snapshot of the company and
    // without the write lock: other users' saves go on meanwhile and are not
    // seen until it ends. On the file its statements share one read lock; on
    // the server it is a read-only repeatable-read transaction. Nothing is
    // written in it: a transaction, a write statement or a bulk insert begun
    // in it fails, so a run that reads and then writes ends it first. Inside
    // a transaction it does nothing (the transaction's own state is read).
    void BeginReadSnapshot();
    void EndReadSnapshot();
    bool InReadSnapshot() const { return readSnapshot_; }
    // A number that changes when another connection has committed to the
    // database since it was last asked (the embedded engine's data version);
    // none where the engine keeps no such number (the server).
    std::optional<int64_t> OthersChangeCounter() const;

    // How long a writer waits for another user's write. With no handler the
    // busy timeout applies and then the write fails (Error::isBusy). A handler
    // is asked, many times a second while a write waits, with the
    // time waited so far; it may show that the user waits, and returns false to
    // stop waiting (the write then fails as busy). With a handler there is no
    // time limit: the wait lasts as long as the other user's write. Once a
    // wait it was asked about is over, the handler is called with -1.
    using WaitHandler = std::function<bool(int waitedMs)>;
    void SetWaitHandler(WaitHandler h);
    const WaitHandler& GetWaitHandler() const { return waitHandler_; }

    // A dataset whose statement is still in the middle of its rows. Before a
    // write starts outside a transaction, the connection has each one read the
    // rest of its rows and end its statement (the dataset keeps serving them).
    class OpenRead {
    public:
        virtual void FinishRead() = 0;

    protected:
        ~OpenRead() = default;
    };
    void ReadStarted(OpenRead* r) const;
    void ReadEnded(OpenRead* r) const;
    // Every unfinished read of the connection is read to its end (see above).
    void FinishReads() const;

    // One statement with named parameters, for the layer's own plumbing and simple
    // writes; returns the number of rows changed.
    int64_t Execute(std::string_view sql, const std::vector<std::pair<std::string, Value>>& params = {});
    // Runs statements separated by ";" with no parameters (schema scripts).
    void ExecuteScript(std::string_view sql);
    bool TableExists(std::string_view table) const;
    bool ColumnExists(std::string_view table, std::string_view column) const;

    struct ColumnInfo {
        std::string name;
        FieldType type;
        int width;
        bool autoInc;
    };
    // The columns of a table as the database holds them (cached per connection).
    const std::vector<ColumnInfo>& Columns(std::string_view table) const;
    // The table's column of that name (any case); an error naming both where
    // the table has none.
    const ColumnInfo& Column(std::string_view table, std::string_view column) const;
    // Whether the table has the column and it holds dates (the dialect step asks).
    bool IsDateColumn(std::string_view table, std::string_view column) const;
    // The columns of the table's key (its "PRIMARY" index); empty when it has none.
    const std::vector<std::string>& KeyColumns(std::string_view table) const;
    void ForgetSchema() const;

    // How a run that reads a large part of a table names it in FROM. The
    // embedded engine plans without statistics, so a run says what it knows;
    // the server's planner chooses from its own statistics, and there both
    // give the table's name as it is.
    // - FromUsingIndex: through a named index of the table (when the database
    //   has it), e.g. one whose columns answer the WHERE clause without the
    //   table's rows being fetched.
    // - FromScan: the table read in its stored order, no index; for a range
    //   that holds most of the table, where an index walk would fetch every
    //   row through its index entry.
    // An alias, when given, follows the table's name.
    std::string FromUsingIndex(std::string_view table, std::string_view index, std::string_view alias = {}) const;
    std::string FromScan(std::string_view table, std::string_view alias = {}) const;
    // Whether the rows whose `column` lies from `from` to `to` are most of the
    // table's (always false on the server, which decides for itself). Asks
    // the column's index, never reads the table.
    bool MostRowsBetween(std::string_view table, std::string_view column, const std::string& from,
                         const std::string& to);

    // For the layer's datasets and writers.
    engine::Session& session() const;
    // A prepared statement for SQL that has been through the dialect step.
    StatementLease Acquire(const TranslatedSql& engineSql) const;
    // An identifier as the engine keeps it, quoted.
    std::string QuoteName(std::string_view name) const;
    // Writes what bulk writers hold back; every statement does this first.
    void FlushBulk() const;
    void AddBulkWriter(std::shared_ptr<engine::BulkWriter> w) const;
    [[noreturn]] void Fail(const std::string& what) const;

private:
    void DropBulk() const;
    std::shared_ptr<engine::Session> Open() const;
    // Connects again when the session was lost, outside a transaction.
    void Revive() const;
    // The session as it is, a lost one too: what began on it (a transaction,
    // a read snapshot) ends on it, never on a new one made in between.
    engine::Session& Current() const;

    std::string connectPath_, userName_, password_, serverPassword_;
    bool createIfMissing_ = false;
    bool sibling_ = false;  // made by ConnectSibling of a connected one: its database was found
    int busyTimeoutMs_ = 10000;
    uint64_t serial_ = 0;
    bool largeRun_ = false;  // of the session in use
    // Replaced by Revive when the server connection was lost. The sessions
    // it replaced stay until Disconnect: a caller may still hold one.
    mutable std::shared_ptr<engine::Session> session_;
    mutable std::vector<std::shared_ptr<engine::Session>> gone_;
    mutable std::shared_ptr<StatementLease::Cache> cache_;
    ReconnectHandler reconnectHandler_;
    mutable bool reviving_ = false;  // Revive is under way (what it finishes asks for the session)
    int depth_ = 0;
    bool lockLater_ = false;  // the outermost level has not taken the write lock yet
    bool readSnapshot_ = false;
    WaitHandler waitHandler_;
    mutable std::vector<OpenRead*> openReads_;
    mutable std::vector<std::shared_ptr<engine::BulkWriter>> bulk_;
    mutable std::vector<std::pair<std::string, std::vector<ColumnInfo>>> schemaCache_;
    mutable std::map<std::string, std::vector<std::string>> keyCache_;
};

// One level of transaction (the outermost, or a savepoint inside another):
// rolled back on scope exit unless Commit() was called.
// A large run for the length of a scope (Connection::SetLargeRun). Scopes
// nest: an inner one leaves the outer one's large run on.
class LargeRunScope {
public:
    explicit LargeRunScope(Connection& c) : c_(c), outer_(c.LargeRun())
    {
        if (!outer_) c_.SetLargeRun(true);
    }
    ~LargeRunScope();
    LargeRunScope(const LargeRunScope&) = delete;
    LargeRunScope& operator=(const LargeRunScope&) = delete;

private:
    Connection& c_;
    bool outer_;
};

// A read snapshot for the length of a scope (Connection::BeginReadSnapshot).
class ReadSnapshotScope {
public:
    explicit ReadSnapshotScope(Connection& c);
    ~ReadSnapshotScope();
    ReadSnapshotScope(const ReadSnapshotScope&) = delete;
    ReadSnapshotScope& operator=(const ReadSnapshotScope&) = delete;

private:
    Connection& c_;
    bool began_ = false;
};

class TransactionScope {
public:
    explicit TransactionScope(Connection& c) : c_(c) { c_.BeginTransaction(); }
    ~TransactionScope();
    void Commit();
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;

private:
    Connection& c_;
    bool done_ = false;
};

// Runs `work` in one level of transaction: committed when it returns,
// rolled back (that level only) when it throws. At the outermost level a
// write that met a stale read snapshot is run again from the start, up to a
// few times, rather than reported: nothing of the failed try was kept.
template <class F>
auto Transact(Connection& c, F&& work) -> decltype(work())
{
    for (int attempt = 0;; ++attempt) {
        const bool outermost = !c.InTransaction();
        try {
            TransactionScope tx(c);
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                tx.Commit();
                return;
            } else {
                auto result = work();
                tx.Commit();
                return result;
            }
        } catch (const Error& e) {
            if (!outermost || !e.isStale() || attempt >= 4) throw;
        }
    }
}

// Runs `append`, then `work`, in one outermost transaction that takes the
// write lock between them (Connection::BeginTransactionLockingLater):
// committed when `work` returns, rolled back when either throws. Inside a
// transaction both run in one level of it.
template <class A, class F>
auto TransactAppendingFirst(Connection& c, A&& append, F&& work) -> decltype(work())
{
    if (c.InTransaction()) return Transact(c, [&] {
            append();
            return work();
        });
    c.BeginTransactionLockingLater();
    try {
        append();
        c.TakeWriteLock();
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            c.Commit();
        } else {
            auto result = work();
            c.Commit();
            return result;
        }
    } catch (...) {
        if (c.InTransaction()) c.Rollback();
        throw;
    }
}

// Writes many rows into one table, each value in the form the table stores it
// (the same rules as a cursor's fields). The engine may hold rows back and
// write them in batches; they are written before the connection runs any other
// statement or commits, and by Finish.
class BulkInsert {
public:
    BulkInsert(Connection& c, std::string_view table, std::vector<std::string> columns);
    ~BulkInsert();
    BulkInsert(const BulkInsert&) = delete;
    BulkInsert& operator=(const BulkInsert&) = delete;

    // One row, its values in the order of the columns.
    void Add(const std::vector<Value>& values);
    // Row by row: one value per column in order, then Row(). Text and money
    // go in as they are, without a Value made for them.
    BulkInsert& operator<<(const Value& v);
    BulkInsert& Text(std::string_view s);
    BulkInsert& Money(core::Currency c);
    void Row();
    void Finish();
    int64_t Rows() const { return rows_; }

private:
    // The writer's slot of the next value of the row.
    Value& Next();

    Connection& c_;
    std::vector<ColumnDef> columns_;
    std::shared_ptr<engine::BulkWriter> writer_;
    size_t filled_ = 0;  // values of the row being filled
    int64_t rows_ = 0;
};

}  // namespace db
