#include "platform/db/query.h"

#include <sqlite3.h>

#include "platform/core/text.h"
#include "platform/db/connection.h"
#include "platform/db/dialect.h"
#include "platform/db/error.h"

namespace db {

namespace {
constexpr const char* kRowidAlias = "__ROWID__";

// Puts the hidden row id first in a live SELECT, so edits can find their row.
std::string WithRowid(const std::string& sql)
{
    size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    if (sql.size() - i < 6 || !core::IEquals(std::string_view(sql).substr(i, 6), "SELECT")) return {};
    std::string rest = core::Upper(std::string_view(sql).substr(i + 6, 12));
    if (rest.find("DISTINCT") != std::string::npos) return {};
    return sql.substr(0, i + 6) + " rowid AS \"" + kRowidAlias + "\"," + sql.substr(i + 6);
}
}  // namespace

Query::Query(Connection& c) : Dataset(c) {}

Query::~Query()
{
    if (stmt_) sqlite3_finalize(stmt_);
}

void Query::SqlClear()
{
    lines_.clear();
    paramsStale_ = true;
}

void Query::SqlAdd(std::string_view line)
{
    lines_.emplace_back(line);
    paramsStale_ = true;
}

void Query::SetSql(std::string_view text)
{
    lines_.clear();
    lines_.emplace_back(text);
    paramsStale_ = true;
}

std::string Query::SqlText() const
{
    std::string s;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i) s += '\n';
        s += lines_[i];
    }
    return s;
}

void Query::SyncParams()
{
    if (!paramsStale_) return;
    TranslatedSql t =
        TranslateSql(SqlText(), [this](std::string_view tb, std::string_view col) { return conn_.IsDateColumn(tb, col); });
    engineSql_ = std::move(t.sql);
    std::vector<Param> next;
    for (auto& name : t.paramNames) {
        Param p(name);
        for (auto& old : params_)
            if (old.Name() == name && old.Assigned()) p.SetValue(old.AsValue());  // values survive a text change
        next.push_back(std::move(p));
    }
    params_ = std::move(next);
    paramsStale_ = false;
}

std::vector<Param>& Query::Params()
{
    SyncParams();
    return params_;
}

Param* Query::FindParam(std::string_view name)
{
    SyncParams();
    std::string u = core::Upper(name);
    for (auto& p : params_)
        if (p.Name() == u) return &p;
    return nullptr;
}

Param& Query::ParamByName(std::string_view name)
{
    if (Param* p = FindParam(name)) return *p;
    throw Error("Parameter '" + std::string(name) + "' not found");
}

sqlite3_stmt* Query::PrepareAndBind(const std::string& engineSql)
{
    sqlite3* h = conn_.handle();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, engineSql.c_str(), static_cast<int>(engineSql.size()), &st, nullptr) != SQLITE_OK)
        conn_.Fail("Error in SQL statement");
    if (!st) throw Error("The SQL statement is empty");
    for (auto& p : params_) {
        if (!p.Assigned()) {
            sqlite3_finalize(st);
            throw Error("No value for parameter '" + p.Name() + "'");
        }
        BindValue(st, sqlite3_bind_parameter_index(st, (":" + p.Name()).c_str()), p.AsValue());
    }
    return st;
}

int64_t Query::ExecSQL()
{
    if (Active()) Close();
    SyncParams();
    if (BeforeOpen) BeforeOpen(*this);  // statement password hooks
    // Runs that execute one statement per employee reuse the prepared statement.
    sqlite3_stmt* st = conn_.Prepare(engineSql_);
    struct Reset {
        sqlite3_stmt* s;
        ~Reset() { sqlite3_reset(s); sqlite3_clear_bindings(s); }
    } reset{st};
    for (auto& p : params_) {
        if (!p.Assigned()) throw Error("No value for parameter '" + p.Name() + "'");
        BindValue(st, sqlite3_bind_parameter_index(st, (":" + p.Name()).c_str()), p.AsValue());
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) conn_.Fail("Error executing SQL statement");
    rowsAffected_ = sqlite3_changes64(conn_.handle());
    return rowsAffected_;
}

std::vector<Dataset::ColumnSpec> Query::DoOpen()
{
    SyncParams();
    TranslatedSql t{engineSql_, {}};
    liveTable_.clear();
    liveColumns_.clear();
    colOffset_ = 0;
    if (requestLive_ && !uniDirectional_) {
        std::string live = WithRowid(t.sql);
        if (!live.empty()) {
            sqlite3_stmt* probe = nullptr;
            if (sqlite3_prepare_v2(conn_.handle(), live.c_str(), -1, &probe, nullptr) == SQLITE_OK && probe) {
                // Live only when every plain column comes from one table.
                const char* tbl = sqlite3_column_table_name(probe, 0);
                bool one = tbl != nullptr;
                for (int i = 1; one && i < sqlite3_column_count(probe); ++i) {
                    const char* ct = sqlite3_column_table_name(probe, i);
                    if (ct && !core::IEquals(ct, tbl)) one = false;
                }
                if (one) {
                    liveTable_ = tbl;
                    t.sql = live;
                    colOffset_ = 1;
                }
            }
            if (probe) sqlite3_finalize(probe);
        }
    }
    stmt_ = PrepareAndBind(t.sql);
    stmtDone_ = false;
    cache_.clear();
    rowids_.clear();
    cur_ = -1;
    std::vector<ColumnSpec> cols;
    int n = sqlite3_column_count(stmt_);
    for (int i = colOffset_; i < n; ++i) {
        const char* decl = sqlite3_column_decltype(stmt_, i);
        int width = 0;
        FieldType ft = decl ? FieldTypeFromDecl(decl, &width) : FieldType::Memo;
        if (ft == FieldType::AutoInc) ft = FieldType::Integer;
        const char* table = sqlite3_column_table_name(stmt_, i);
        const char* origin = sqlite3_column_origin_name(stmt_, i);
        cols.push_back(ColumnSpec{sqlite3_column_name(stmt_, i), ft, width, table ? table : "", origin ? origin : ""});
        if (colOffset_) liveColumns_.push_back(origin ? origin : "");
    }
    return cols;
}

void Query::DoClose()
{
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    cache_.clear();
    rowids_.clear();
    cur_ = -1;
}

bool Query::FetchRow()
{
    if (!stmt_ || stmtDone_) return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) {
        stmtDone_ = true;
        return false;
    }
    if (rc != SQLITE_ROW) {
        stmtDone_ = true;
        conn_.Fail("Error reading query result");
    }
    for (int i = 0; i < dataColumns_; ++i) ReadColumn(stmt_, i + colOffset_, row_[i]);
    curRowid_ = colOffset_ ? sqlite3_column_int64(stmt_, 0) : -1;
    return true;
}

void Query::LoadCached(int64_t i)
{
    cur_ = i;
    const auto& r = cache_[static_cast<size_t>(i)];
    for (int c = 0; c < dataColumns_; ++c) row_[c] = r[c];
    curRowid_ = rowids_.empty() ? -1 : rowids_[static_cast<size_t>(i)];
}

bool Query::DoNext()
{
    if (uniDirectional_) {
        if (!FetchRow()) return false;
        ++cur_;
        return true;
    }
    if (cur_ + 1 < static_cast<int64_t>(cache_.size())) {
        LoadCached(cur_ + 1);
        return true;
    }
    if (!FetchRow()) return false;
    cache_.emplace_back(row_.begin(), row_.begin() + dataColumns_);
    if (colOffset_) rowids_.push_back(curRowid_);
    ++cur_;
    return true;
}

bool Query::DoFirst()
{
    if (uniDirectional_) {
        if (cur_ >= 0) throw Error("A forward-only query cannot return to its first record");
        return DoNext();
    }
    if (!cache_.empty()) {
        LoadCached(0);
        return true;
    }
    cur_ = -1;
    return DoNext();
}

bool Query::DoLast()
{
    if (uniDirectional_) throw Error("A forward-only query cannot move to its last record");
    while (FetchRow()) {
        cache_.emplace_back(row_.begin(), row_.begin() + dataColumns_);
        if (colOffset_) rowids_.push_back(curRowid_);
    }
    if (cache_.empty()) return false;
    LoadCached(static_cast<int64_t>(cache_.size()) - 1);
    return true;
}

bool Query::DoPrior()
{
    if (uniDirectional_) throw Error("A forward-only query cannot move backwards");
    if (cur_ <= 0) return false;
    LoadCached(cur_ - 1);
    return true;
}

int64_t Query::DoRecordCount()
{
    if (uniDirectional_) {
        // Counted by the engine without disturbing the stream.
        sqlite3_stmt* st = PrepareAndBind("SELECT COUNT(*) FROM (" + engineSql_ + ")");
        int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
        sqlite3_finalize(st);
        return n;
    }
    int64_t keep = cur_;
    DoLast();
    if (keep >= 0) LoadCached(keep);
    else cur_ = -1;
    return static_cast<int64_t>(cache_.size());
}

Bookmark Query::DoBookmark() const { return Bookmark{cur_}; }

bool Query::DoGoto(const Bookmark& b)
{
    if (uniDirectional_) return b.id == cur_;
    while (b.id >= static_cast<int64_t>(cache_.size()) && FetchRow()) {
        cache_.emplace_back(row_.begin(), row_.begin() + dataColumns_);
        if (colOffset_) rowids_.push_back(curRowid_);
    }
    if (b.id < 0 || b.id >= static_cast<int64_t>(cache_.size())) return false;
    LoadCached(b.id);
    return true;
}

Bookmark Query::DoPost(bool inserting, const std::vector<bool>& modified)
{
    if (liveTable_.empty()) throw Error("The query result cannot be modified");
    std::vector<Value> binds;
    std::string sql;
    if (inserting) {
        std::string cols, qs;
        for (int i = 0; i < dataColumns_; ++i) {
            if (liveColumns_[i].empty() || row_[i].isNull()) continue;
            if (!cols.empty()) { cols += ','; qs += ','; }
            cols += QuoteIdent(liveColumns_[i]);
            qs += '?';
            binds.push_back(row_[i]);
        }
        sql = cols.empty() ? "INSERT INTO " + QuoteIdent(liveTable_) + " DEFAULT VALUES"
                           : "INSERT INTO " + QuoteIdent(liveTable_) + " (" + cols + ") VALUES (" + qs + ")";
    } else {
        std::string sets;
        for (int i = 0; i < dataColumns_; ++i) {
            if (!modified[i] || liveColumns_[i].empty()) continue;
            if (!sets.empty()) sets += ',';
            sets += QuoteIdent(liveColumns_[i]) + "=?";
            binds.push_back(row_[i]);
        }
        if (sets.empty()) return Bookmark{cur_};
        sql = "UPDATE " + QuoteIdent(liveTable_) + " SET " + sets + " WHERE rowid=?";
        binds.push_back(Value::Int(curRowid_));
    }
    sqlite3_stmt* st = conn_.Prepare(sql);
    for (size_t i = 0; i < binds.size(); ++i) BindValue(st, static_cast<int>(i + 1), binds[i]);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_DONE) conn_.Fail(inserting ? "Cannot insert the record" : "Cannot update the record");
    int64_t rowid = inserting ? conn_.LastInsertRowId() : curRowid_;
    // Re-read the row as the table stored it (trimmed texts, assigned numbers).
    std::string cols;
    for (int i = 0; i < dataColumns_; ++i) {
        if (i) cols += ',';
        cols += liveColumns_[i].empty() ? std::string("NULL") : QuoteIdent(liveColumns_[i]);
    }
    sqlite3_stmt* rd = conn_.Prepare("SELECT " + cols + " FROM " + QuoteIdent(liveTable_) + " WHERE rowid=?");
    sqlite3_bind_int64(rd, 1, rowid);
    std::vector<Value> stored(static_cast<size_t>(dataColumns_));
    if (sqlite3_step(rd) == SQLITE_ROW)
        for (int i = 0; i < dataColumns_; ++i)
            stored[i] = liveColumns_[i].empty() ? row_[i] : (ReadColumn(rd, i, stored[i]), stored[i]);
    sqlite3_reset(rd);
    if (inserting) {
        DoLast();  // an appended row shows at the end until the query is reopened
        cache_.push_back(stored);
        rowids_.push_back(rowid);
        return Bookmark{static_cast<int64_t>(cache_.size()) - 1};
    }
    cache_[static_cast<size_t>(cur_)] = stored;
    return Bookmark{cur_};
}

void Query::DoDelete()
{
    if (liveTable_.empty()) throw Error("The query result cannot be modified");
    sqlite3_stmt* st = conn_.Prepare("DELETE FROM " + QuoteIdent(liveTable_) + " WHERE rowid=?");
    sqlite3_bind_int64(st, 1, curRowid_);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) conn_.Fail("Cannot delete the record");
    cache_.erase(cache_.begin() + cur_);
    rowids_.erase(rowids_.begin() + cur_);
    --cur_;  // the next move lands on the row that followed
}

void Query::MasterChanged(Dataset& master)
{
    for (size_t i = 0; i < masterFields_.size() && i < detailFields_.size(); ++i)
        ParamByName(detailFields_[i]).SetValue(master.FieldByName(masterFields_[i]).AsValue());
    Close();
    Open();
}

}  // namespace db
