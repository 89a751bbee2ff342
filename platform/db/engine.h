// The seam between the database layer and the engines. Private to platform/db:
// no public header includes it, and nothing outside this folder calls an
// engine. The layer speaks SQL that has been through the dialect step for the
// engine's dialect, binds parameters by position and reads values on demand.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/dialect.h"
#include "platform/db/error.h"
#include "platform/db/schema.h"
#include "platform/db/value.h"
#include "platform/db/value_view.h"

namespace db::engine {

// A column of a result as the layer needs it to make its field.
struct ResultColumn {
    std::string name;
    FieldType type = FieldType::Memo;
    int width = 0;
    std::string table;   // the table a plain column comes from (bare name), else empty
    std::string origin;  // its column there
};

// A value of the current row as the engine holds it (db::ValueView): text
// and bytes are a view into the engine's row, valid until the next Step.
using CellView = ValueView;

struct TableColumn {
    std::string name;
    FieldType type = FieldType::Memo;
    int width = 0;
    bool autoInc = false;
};

// A prepared statement. It is prepared once and run any number of times; a
// statement belongs to one session and is run by one caller at a time.
class Statement {
public:
    virtual ~Statement() = default;

    // Binds parameter i (0-based, numbered as the dialect step numbered them).
    virtual void Bind(int i, const Value& v) = 0;
    virtual void ClearBindings() = 0;

    // Runs the statement with the bound values; a query is then positioned
    // before its first row. Returns the rows changed by a write.
    virtual int64_t Run() = 0;
    // Runs a read as Run does, but an engine that reads over a connection may
    // return once the statement is sent and take its rows in at the first
    // Step, so that the server works while the caller does something else.
    // The rows are those Run would give; another statement on the connection
    // meanwhile takes them in first.
    virtual void RunAhead() { Run(); }
    // Moves to the next row; false at the end of the result.
    virtual bool Step() = 0;
    // Ends the current run; the statement may run again.
    virtual void Reset() = 0;
    // The row id of the row an INSERT wrote (its SQL ends with the session's
    // InsertReturning()).
    virtual int64_t InsertedRowid() = 0;
    // Whether running it changes nothing in the database.
    virtual bool ReadOnly() const = 0;

    // Result columns; known after Run.
    virtual int ColumnCount() = 0;
    virtual const ResultColumn& Column(int i) = 0;
    // The value of column i of the current row.
    virtual void Read(int i, Value& out) = 0;
    virtual bool IsNull(int i) = 0;
    virtual int64_t ReadInt(int i) = 0;
    // Column i of the current row without a copy where the engine allows it;
    // an engine without a cheaper way reads it as Read does.
    virtual CellView Peek(int i)
    {
        Read(i, peeked_);
        return CellView{peeked_.kind, peeked_.i, peeked_.d, peeked_.s};
    }
    // Columns 0 to n-1 of the current row, each as Peek reads it, in one call:
    // a stream reading most cells of many rows saves a call per cell.
    virtual void PeekRow(CellView* out, int n)
    {
        for (int i = 0; i < n; ++i) out[i] = Peek(i);
    }
    // The caller of the next run reads every row of it (a scan of a year's
    // rows): an engine may send them as one stream, which costs it less than
    // pieces do. A run left before its last row then takes the rest in.
    virtual void ReadEveryRow() {}

private:
    Value peeked_;
};

// Writes many rows of one table in the layer's stored form. An engine may
// buffer rows; Flush writes what is pending.
class BulkWriter {
public:
    virtual ~BulkWriter() = default;
    // The values of the next row, one per column, for the caller to fill in
    // the column's stored form; Add takes the row. The slots are the writer's
    // own and are used again, so their text keeps its buffer from row to row.
    virtual Value* NextRow() = 0;
    virtual void Add() = 0;
    virtual void Flush() = 0;
    virtual bool Pending() const = 0;
};

// One open connection to one database.
class Session {
public:
    virtual ~Session() = default;

    virtual Dialect dialect() const = 0;
    // "the database file /x/tables.db", "schema ACME on server host=db1 dbname=pay"
    virtual std::string Describe() const = 0;

    // SQL after the dialect step; paramNames in the order of their positions.
    virtual std::unique_ptr<Statement> Prepare(const std::string& sql, const std::vector<std::string>& paramNames) = 0;
    // Statements without parameters, separated by ";".
    virtual void Exec(const std::string& script) = 0;

    // A write transaction: one writer per database at a time, the others wait
    // up to the busy timeout.
    virtual void Begin() = 0;
    // A write transaction that takes the write lock only at TakeWriteLock:
    // what it writes before must be new rows of keys no other writer writes
    // (a user's own rows), which no one sees before the commit. An engine
    // that cannot take the lock later takes it at the start, as Begin does.
    virtual void BeginLockingLater() { Begin(); }
    virtual void TakeWriteLock() {}
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual void Savepoint(const std::string& name) = 0;
    virtual void ReleaseSavepoint(const std::string& name) = 0;
    virtual void RollbackToSavepoint(const std::string& name) = 0;
    virtual void SetBusyTimeout(int ms) = 0;
    // Asked while a writer waits for another's write lock (Connection::SetWaitHandler).
    virtual void SetWaitHandler(std::function<bool(int waitedMs)> h) = 0;
    virtual void SetLargeRun(bool on) = 0;
    // Reads of this session that belong together (Connection::BeginReadSnapshot):
    // each of its statements sees the state committed when its first read
    // began. It never takes the write lock and nothing is written in it.
    virtual void BeginReadSnapshot() = 0;
    virtual void EndReadSnapshot() = 0;
    // A read-only transaction that sees one committed state, for reading side
    // by side on several sessions. BeginSharedRead starts one and returns a
    // token with which JoinSharedRead on another session sees the same state;
    // an empty token where the engine has none (the embedded file: the caller
    // holds writers off while the sessions begin, and each sees the last
    // commit). EndSharedRead ends either.
    virtual std::string BeginSharedRead() = 0;
    virtual void JoinSharedRead(const std::string& token) = 0;
    virtual void EndSharedRead() = 0;
    // Whether the connection is known to be gone: a statement met a closed
    // connection, or the server closed it while it was idle (looked at without
    // waiting). A gone session never comes back; the layer opens a new one.
    virtual bool Lost() = 0;
    // Whether a statement met the loss and failed with it (the user has been
    // told by that failure); false when it was found while idle.
    virtual bool LossTold() const { return false; }
    // An idle session made as it was when it opened, for another run to use:
    // nothing a run set on it (settings, temporary tables, cursors, locks
    // held past a transaction) stays, and the server ends it once it has
    // been idle for idleEndMs. Throws when the session is not idle or cannot
    // be made so; an engine whose sessions are not kept past their run refuses.
    virtual void ResetForReuse(int /*idleEndMs*/) { throw Error("This connection is not kept past its run"); }

    // What the engine appends to an INSERT so that InsertedRowid can answer.
    virtual const char* InsertReturning() const = 0;
    // A positional parameter marker of SQL the layer writes itself (0-based).
    virtual std::string Marker(int i) const = 0;
    // SQL for the layer's own statements: ascending and descending order of a
    // key column as the cursors expect it (NULL before every value).
    virtual std::string OrderAsc(const std::string& quotedColumn) const = 0;
    virtual std::string OrderDesc(const std::string& quotedColumn) const = 0;

    // The columns of a table; empty when there is no such table.
    virtual std::vector<TableColumn> TableColumns(const std::string& bareTable) = 0;
    // The columns of a named index of a table, in key order; empty when absent.
    virtual std::vector<std::string> IndexColumns(const std::string& bareTable, const std::string& indexName) = 0;
    virtual std::vector<std::string> CreateTableStatements(const TableDef& t) const = 0;
    virtual void SchemaChanged() = 0;

    virtual std::unique_ptr<BulkWriter> Bulk(const std::string& bareTable, const std::vector<ColumnDef>& columns) = 0;
};

struct OpenOptions {
    bool create = false;  // create the database (file or schema) when missing
    int busyTimeoutMs = 10000;
    std::string password;  // a server password from the owner-only settings; never logged
    bool found = false;    // another connection of the program has just found it: not looked up again
};

// The embedded engine: one SQLite file.
std::unique_ptr<Session> OpenEmbedded(const std::string& file, const OpenOptions& opt);
bool EmbeddedExists(const std::string& file);
// Waits until the work the engine has handed off its callers' threads so far
// is done: the memory maps of files it has let go of unmapped, the
// checkpoints of write-ahead logs that commits left at the mark made.
void WaitForOffThreadWork();

// The server engine: one schema of a PostgreSQL database.
std::unique_ptr<Session> OpenServer(const std::string& conninfo, const std::string& schema, const OpenOptions& opt);
bool ServerSchemaExists(const std::string& conninfo, const std::string& schema, const OpenOptions& opt);
// Drops a schema and everything in it (test roots and their companies).
void DropServerSchemas(const std::string& conninfo, const std::string& schemaPrefix, const OpenOptions& opt);

}  // namespace db::engine
