// A connection to one company database (or to the data root's company list).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class Catalogue;

// The database file behind a connect path: a folder of free tables is the one
// file kFolderDatabase in it; a path naming a ".ADD" data dictionary is that file.
inline constexpr const char* kFolderDatabase = "tables.db";

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void SetConnectPath(std::string path);
    const std::string& ConnectPath() const { return connectPath_; }
    std::string DatabaseFile() const;
    bool UsesDataDictionary() const;
    // Only the generator of a data root creates databases; the program never does.
    void SetCreateIfMissing(bool on) { createIfMissing_ = on; }
    void SetUserName(std::string name) { userName_ = std::move(name); }
    // Password hook of a data-dictionary connection. Kept for an engine that
    // checks it; never logged or shown.
    void SetPassword(std::string password) { password_ = std::move(password); }
    void SetBusyTimeoutMs(int ms);

    void Connect();
    void Disconnect();
    bool IsConnected() const { return db_ != nullptr; }

    // BEGIN IMMEDIATE: a writer takes the write lock at the start, so two users
    // never deadlock upgrading read locks; waits up to the busy timeout.
    void BeginTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return inTransaction_; }

    // One statement with named parameters, for the layer's own plumbing and simple
    // writes; returns the number of rows changed.
    int64_t Execute(std::string_view sql, const std::vector<std::pair<std::string, Value>>& params = {});
    // Runs statements separated by ";" with no parameters (schema scripts).
    void ExecuteScript(std::string_view sql);
    int64_t LastInsertRowId() const;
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
    // Whether the table has the column and it holds dates (the dialect step asks).
    bool IsDateColumn(std::string_view table, std::string_view column) const;
    // The columns of the table's key (its "PRIMARY" index); empty when it has none.
    const std::vector<std::string>& KeyColumns(std::string_view table) const;
    void ForgetSchema() const { schemaCache_.clear(); keyCache_.clear(); }

    sqlite3* handle() const;
    std::string EngineMessage() const;

    // Prepared statements are cached per SQL text for the life of the connection.
    sqlite3_stmt* Prepare(const std::string& engineSql) const;
    [[noreturn]] void Fail(const std::string& what) const;

private:
    std::string connectPath_, userName_, password_;
    bool createIfMissing_ = false;
    int busyTimeoutMs_ = 10000;
    sqlite3* db_ = nullptr;
    bool inTransaction_ = false;
    mutable std::vector<std::pair<std::string, sqlite3_stmt*>> stmtCache_;
    mutable std::vector<std::pair<std::string, std::vector<ColumnInfo>>> schemaCache_;
    mutable std::map<std::string, std::vector<std::string>> keyCache_;
};

// Rolls back on scope exit unless Commit() was called.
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

// Binds one value to a prepared statement parameter.
void BindValue(sqlite3_stmt* st, int index, const Value& v);
// Reads one result column into a value, reusing its string's storage.
void ReadColumn(sqlite3_stmt* st, int col, Value& out);

}  // namespace db
