#include "platform/db/connection.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/core/text.h"
#include "platform/db/dialect.h"
#include "platform/db/error.h"

namespace db {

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

bool EndsWithAdd(const std::string& p)
{
    std::string u = core::Upper(p);
    return u.size() > 4 && u.compare(u.size() - 4, 4, ".ADD") == 0;
}
}  // namespace

Connection::Connection() = default;

Connection::~Connection()
{
    try {
        Disconnect();
    } catch (...) {
    }
}

void Connection::SetConnectPath(std::string path) { connectPath_ = std::move(path); }

bool Connection::UsesDataDictionary() const { return EndsWithAdd(connectPath_); }

std::string Connection::DatabaseFile() const
{
    if (UsesDataDictionary()) return connectPath_;
    std::string p = connectPath_;
    if (!p.empty() && p.back() != '/') p += '/';
    return p + kFolderDatabase;
}

void Connection::SetBusyTimeoutMs(int ms)
{
    busyTimeoutMs_ = ms;
    if (db_) sqlite3_busy_timeout(db_, ms);
}

void Connection::Connect()
{
    if (db_) return;
    if (connectPath_.empty()) throw Error("No connect path set");
    std::string file = DatabaseFile();
    struct stat sb {};
    if (!createIfMissing_ && ::stat(file.c_str(), &sb) != 0)
        throw Error("Cannot open the database " + file + ": the file does not exist", SQLITE_CANTOPEN);
    // A company file that is not a database is left as it is: opening it would
    // make an empty file a database (setting the journal mode writes it).
    if (!createIfMissing_ && !LooksLikeDatabase(file))
        throw Error("Cannot open the database " + file + ": the file is not a database", SQLITE_NOTADB);
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (createIfMissing_ ? SQLITE_OPEN_CREATE : 0);
    sqlite3* h = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &h, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = h ? sqlite3_errmsg(h) : sqlite3_errstr(rc);
        sqlite3_close_v2(h);
        throw Error("Cannot open the database " + file + ": " + msg, rc);
    }
    db_ = h;
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMs_);
    try {
        // WAL lets readers go on while another user writes; reading the journal
        // mode also proves the file is a database at all.
        ExecuteScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF;"
                      "PRAGMA case_sensitive_like=ON;");
    } catch (const Error& e) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw Error("Cannot open the database " + file + ": " + e.what(), e.engineCode());
    }
    sqlite3_create_function(db_, "CURDATE", 0, SQLITE_UTF8, nullptr, FnCurDate, nullptr, nullptr);
    sqlite3_create_function(db_, "NOW", 0, SQLITE_UTF8, nullptr, FnNow, nullptr, nullptr);
}

void Connection::Disconnect()
{
    if (!db_) return;
    for (auto& [sql, st] : stmtCache_) sqlite3_finalize(st);
    stmtCache_.clear();
    schemaCache_.clear();
    keyCache_.clear();
    if (inTransaction_) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        inTransaction_ = false;
    }
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

sqlite3* Connection::handle() const
{
    if (!db_) throw Error("The connection is not open");
    return db_;
}

std::string Connection::EngineMessage() const { return db_ ? sqlite3_errmsg(db_) : "not connected"; }

void Connection::Fail(const std::string& what) const
{
    int code = db_ ? sqlite3_extended_errcode(db_) : 0;
    throw Error(what + ": " + EngineMessage(), code);
}

sqlite3_stmt* Connection::Prepare(const std::string& engineSql) const
{
    for (auto& [sql, st] : stmtCache_)
        if (sql == engineSql) return st;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(handle(), engineSql.c_str(), static_cast<int>(engineSql.size()), SQLITE_PREPARE_PERSISTENT,
                           &st, nullptr) != SQLITE_OK)
        Fail("Error in SQL statement");
    if (stmtCache_.size() > 200) {
        sqlite3_finalize(stmtCache_.front().second);
        stmtCache_.erase(stmtCache_.begin());
    }
    stmtCache_.emplace_back(engineSql, st);
    return st;
}

void Connection::BeginTransaction()
{
    if (inTransaction_) throw Error("A transaction is already active on this connection");
    ExecuteScript("BEGIN IMMEDIATE");
    inTransaction_ = true;
}

void Connection::Commit()
{
    if (!inTransaction_) throw Error("No transaction is active");
    ExecuteScript("COMMIT");
    inTransaction_ = false;
}

void Connection::Rollback()
{
    if (!inTransaction_) return;
    inTransaction_ = false;
    if (sqlite3_get_autocommit(handle()) == 0) ExecuteScript("ROLLBACK");
}

void Connection::ExecuteScript(std::string_view sql)
{
    char* err = nullptr;
    std::string s(sql);
    if (sqlite3_exec(handle(), s.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : EngineMessage();
        sqlite3_free(err);
        throw Error("SQL error: " + msg, sqlite3_extended_errcode(db_));
    }
}

int64_t Connection::Execute(std::string_view sql, const std::vector<std::pair<std::string, Value>>& params)
{
    TranslatedSql t = TranslateSql(sql, [this](std::string_view tb, std::string_view col) { return IsDateColumn(tb, col); });
    sqlite3_stmt* st = Prepare(t.sql);
    struct Reset {
        sqlite3_stmt* s;
        ~Reset() { sqlite3_reset(s); sqlite3_clear_bindings(s); }
    } reset{st};
    for (auto& name : t.paramNames) {
        const Value* v = nullptr;
        for (auto& [pn, pv] : params)
            if (core::IEquals(pn, name)) v = &pv;
        if (!v) throw Error("No value for parameter '" + name + "'");
        BindValue(st, sqlite3_bind_parameter_index(st, (":" + name).c_str()), *v);
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) Fail("Error executing SQL statement");
    return sqlite3_changes64(db_);
}

int64_t Connection::LastInsertRowId() const { return sqlite3_last_insert_rowid(handle()); }

bool Connection::TableExists(std::string_view table) const
{
    return !Columns(table).empty();
}

bool Connection::ColumnExists(std::string_view table, std::string_view column) const
{
    for (auto& c : Columns(table))
        if (core::IEquals(c.name, column)) return true;
    return false;
}

const std::vector<Connection::ColumnInfo>& Connection::Columns(std::string_view table) const
{
    std::string bare = Catalogue::BareName(table);
    for (auto& [name, cols] : schemaCache_)
        if (name == bare) return cols;
    std::vector<ColumnInfo> cols;
    std::string sql = "PRAGMA table_info(" + QuoteIdent(bare) + ")";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(handle(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK) Fail("Cannot read table " + bare);
    bool hasAutoincrement = false;
    {
        sqlite3_stmt* q = nullptr;
        const char* s = "SELECT sql FROM sqlite_schema WHERE type='table' AND name=?1 COLLATE NOCASE";
        if (sqlite3_prepare_v2(db_, s, -1, &q, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(q, 1, bare.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(q) == SQLITE_ROW) {
                const char* t = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
                hasAutoincrement = t && core::Upper(t).find("AUTOINCREMENT") != std::string::npos;
            }
            sqlite3_finalize(q);
        }
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        ColumnInfo ci;
        ci.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        const char* decl = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        ci.type = FieldTypeFromDecl(decl ? decl : "", &ci.width);
        ci.autoInc = sqlite3_column_int(st, 5) == 1 && hasAutoincrement;
        if (ci.autoInc) ci.type = FieldType::AutoInc;
        cols.push_back(std::move(ci));
    }
    sqlite3_finalize(st);
    if (cols.empty()) {
        static const std::vector<ColumnInfo> none;
        return none;
    }
    schemaCache_.emplace_back(bare, std::move(cols));
    return schemaCache_.back().second;
}

bool Connection::IsDateColumn(std::string_view table, std::string_view column) const
{
    for (auto& c : Columns(table))
        if (core::IEquals(c.name, column)) return c.type == FieldType::Date || c.type == FieldType::DateTime;
    return false;
}

const std::vector<std::string>& Connection::KeyColumns(std::string_view table) const
{
    std::string bare = Catalogue::BareName(table);
    if (auto it = keyCache_.find(bare); it != keyCache_.end()) return it->second;
    std::vector<std::string> cols;
    // The schema names a table's indexes "<TABLE>__<INDEX>".
    std::string sql = "PRAGMA index_info(" + QuoteIdent(bare + "__PRIMARY") + ")";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(handle(), sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW)
            if (const unsigned char* n = sqlite3_column_text(st, 2)) cols.emplace_back(reinterpret_cast<const char*>(n));
    }
    sqlite3_finalize(st);
    return keyCache_.emplace(bare, std::move(cols)).first->second;
}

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

void BindValue(sqlite3_stmt* st, int index, const Value& v)
{
    if (index <= 0) return;
    switch (v.kind) {
    case Value::Kind::Null: sqlite3_bind_null(st, index); break;
    case Value::Kind::Int: sqlite3_bind_int64(st, index, v.i); break;
    case Value::Kind::Real: sqlite3_bind_double(st, index, v.d); break;
    case Value::Kind::Text:
        sqlite3_bind_text(st, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
        break;
    case Value::Kind::Blob:
        sqlite3_bind_blob(st, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
        break;
    }
}

void ReadColumn(sqlite3_stmt* st, int col, Value& out)
{
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_NULL: out.kind = Value::Kind::Null; break;
    case SQLITE_INTEGER:
        out.kind = Value::Kind::Int;
        out.i = sqlite3_column_int64(st, col);
        break;
    case SQLITE_FLOAT:
        out.kind = Value::Kind::Real;
        out.d = sqlite3_column_double(st, col);
        break;
    case SQLITE_TEXT: {
        out.kind = Value::Kind::Text;
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        out.s.assign(p, static_cast<size_t>(sqlite3_column_bytes(st, col)));
        break;
    }
    default: {
        out.kind = Value::Kind::Blob;
        const char* p = static_cast<const char*>(sqlite3_column_blob(st, col));
        int n = sqlite3_column_bytes(st, col);
        out.s.assign(p ? p : "", static_cast<size_t>(n));
        break;
    }
    }
}

}  // namespace db
