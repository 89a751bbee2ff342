#include "platform/db/query.h"

#include "platform/core/text.h"
#include "platform/db/connection.h"
#include "platform/db/dialect.h"
#include "platform/db/engine.h"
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

Query::~Query() { EndRead(); }

void Query::EndRead()
{
    if (!reading_) return;
    reading_ = false;
    conn_.ReadEnded(this);
}

void Query::FinishRead()
{
    if (!stmt_ || stmtDone_) {
        EndRead();
        return;
    }
    // The current record stays as it is.
    LoadRow();
    const std::vector<Value> keep(row_.begin(), row_.begin() + dataColumns_);
    const int64_t keepRowid = curRowid_;
    try {
        while (stmt_->Step()) {
            for (int i = 0; i < dataColumns_; ++i) stmt_->Read(colMap_[i], row_[i]);
            const int64_t rowid = colOffset_ ? stmt_->ReadInt(0) : -1;
            if (uniDirectional_) {
                ahead_.emplace_back(std::vector<Value>(row_.begin(), row_.begin() + dataColumns_), rowid);
            } else {
                cache_.emplace_back(row_.begin(), row_.begin() + dataColumns_);
                if (colOffset_) rowids_.push_back(rowid);
            }
        }
    } catch (...) {
        stmtDone_ = true;
        stmt_.Release();
        EndRead();
        throw;
    }
    for (int i = 0; i < dataColumns_; ++i) row_[i] = keep[static_cast<size_t>(i)];
    curRowid_ = keepRowid;
    stmtDone_ = true;
    stmt_.Release();
    EndRead();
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
    if (!paramsStale_ && dialect_ == conn_.dialect()) return;
    // A run that sets the same text again for every employee keeps the
    // statement it has: no second pass through the dialect step.
    std::string text = SqlText();
    if (translated_ && dialect_ == conn_.dialect() && text == translatedFrom_) {
        paramsStale_ = false;
        return;
    }
    dialect_ = conn_.dialect();
    engineSql_ = TranslateSql(
        text, [this](std::string_view tb, std::string_view col) { return conn_.IsDateColumn(tb, col); }, dialect_);
    translatedFrom_ = std::move(text);
    translated_ = true;
    std::vector<Param> next;
    for (auto& name : engineSql_.paramNames) {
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
    for (auto& p : params_)
        if (core::IEquals(p.Name(), name)) return &p;  // names are kept in upper case
    return nullptr;
}

Param& Query::ParamByName(std::string_view name)
{
    if (Param* p = FindParam(name)) return *p;
    throw Error("Parameter '" + std::string(name) + "' not found");
}

StatementLease Query::RunWithParams(const TranslatedSql& sql)
{
    StatementLease st = conn_.Acquire(sql);
    // Every statement a query runs has the parameters of its own text, in
    // the same positions.
    for (size_t i = 0; i < sql.paramNames.size(); ++i) {
        const Param& p = params_.at(i);
        if (!p.Assigned()) throw Error("No value for parameter '" + sql.paramNames[i] + "'");
        st->Bind(static_cast<int>(i), p.AsValue());
    }
    try {
        st->Run();
    } catch (const Error& e) {
        throw Error(std::string("Error executing SQL statement: ") + e.what(), e);
    }
    return st;
}

int64_t Query::ExecSQL()
{
    if (Active()) Close();
    SyncParams();
    if (BeforeOpen) BeforeOpen(*this);  // statement password hooks
    // Runs that execute one statement per employee reuse the prepared statement.
    StatementLease st = conn_.Acquire(engineSql_);
    for (size_t i = 0; i < params_.size(); ++i) {
        if (!params_[i].Assigned()) throw Error("No value for parameter '" + params_[i].Name() + "'");
        st->Bind(static_cast<int>(i), params_[i].AsValue());
    }
    try {
        rowsAffected_ = st->Run();
    } catch (const Error& e) {
        throw Error(std::string("Error executing SQL statement: ") + e.what(), e);
    }
    return rowsAffected_;
}

void Query::KeepCurrentRecord()
{
    bool gaps = false;
    for (int i = 0; i < dataColumns_; ++i)
        if (!ColumnIsLoaded(i)) {
            row_[static_cast<size_t>(i)] = Value{};
            gaps = true;
        }
    if (gaps) RowIsLoaded();
    LoadRow();  // a record shown from the read rows is copied
}

std::vector<Dataset::ColumnSpec> Query::DoOpen()
{
    KeepCurrentRecord();
    SyncParams();
    liveTable_.clear();
    liveColumns_.clear();
    colOffset_ = 0;
    stmt_.Release();
    if (requestLive_ && !uniDirectional_) {
        TranslatedSql live{WithRowid(engineSql_.sql), engineSql_.paramNames};
        if (!live.sql.empty()) {
            try {
                StatementLease probe = RunWithParams(live);
                // Live only when every plain column comes from one table.
                const std::string tbl = probe->ColumnCount() > 0 ? probe->Column(0).table : std::string();
                bool one = !tbl.empty();
                for (int i = 1; one && i < probe->ColumnCount(); ++i) {
                    const std::string& ct = probe->Column(i).table;
                    if (!ct.empty() && !core::IEquals(ct, tbl)) one = false;
                }
                if (one) {
                    liveTable_ = tbl;
                    colOffset_ = 1;
                    stmt_ = std::move(probe);
                }
            } catch (const Error&) {
                // not a single-table result: read-only
            }
        }
    }
    if (!stmt_) stmt_ = RunWithParams(engineSql_);
    stmtDone_ = false;
    cache_.clear();
    rowids_.clear();
    ahead_.clear();
    cur_ = -1;
    // The server hands over a whole result at once; a file's statement holds a
    // read snapshot until its last row is read.
    if (!conn_.IsServer() && !reading_) {
        conn_.ReadStarted(this);
        reading_ = true;
    }
    std::vector<ColumnSpec> cols;
    colMap_.clear();
    asked_.clear();
    const bool server = conn_.IsServer();
    const int n = stmt_->ColumnCount();
    for (int i = colOffset_; i < n; ++i) {
        const engine::ResultColumn& rc = stmt_->Column(i);
        // The server keeps a row id column of its own, which "SELECT *" shows.
        if (server && !rc.table.empty() && core::IEquals(rc.origin, "rowid")) continue;
        FieldType ft = rc.type == FieldType::AutoInc ? FieldType::Integer : rc.type;
        cols.push_back(ColumnSpec{rc.name, ft, rc.width, rc.table, rc.origin});
        colMap_.push_back(i);
        if (colOffset_) liveColumns_.push_back(rc.origin);
    }
    askedFlag_.assign(colMap_.size(), false);
    return cols;
}

void Query::DoClose()
{
    // The record keeps its values when the read rows go; one read on demand
    // keeps what was read of it, the rest is gone with the statement.
    KeepCurrentRecord();
    EndRead();
    ahead_.clear();
    stmt_.Release();
    cache_.clear();
    rowids_.clear();
    cur_ = -1;
}

bool Query::FetchRow(bool lazy)
{
    if (!ahead_.empty()) {
        for (int i = 0; i < dataColumns_; ++i) row_[i] = std::move(ahead_.front().first[static_cast<size_t>(i)]);
        curRowid_ = ahead_.front().second;
        ahead_.pop_front();
        RowIsLoaded();
        return true;
    }
    if (!stmt_ || stmtDone_) return false;
    try {
        if (!stmt_->Step()) {
            // The last row read ends the statement and its snapshot.
            stmtDone_ = true;
            stmt_.Release();
            EndRead();
            return false;
        }
    } catch (const Error& e) {
        stmtDone_ = true;
        stmt_.Release();
        EndRead();
        throw Error(std::string("Error reading query result: ") + e.what(), e);
    }
    if (lazy) {
        // The row stays in the engine; a column is read when it is asked
        // for. The columns asked for before are read now, so that the record
        // keeps them when the next move finds the end of the result.
        BeginLazyRow();
        for (int i : asked_) {
            stmt_->Read(colMap_[i], row_[i]);
            ColumnLoaded(i);
        }
    } else {
        for (int i = 0; i < dataColumns_; ++i) stmt_->Read(colMap_[i], row_[i]);
        RowIsLoaded();
    }
    curRowid_ = colOffset_ ? stmt_->ReadInt(0) : -1;
    return true;
}

void Query::LoadColumn(int index) const
{
    if (!stmt_ || stmtDone_) {
        // Only a column never asked for before can be missing, and only once
        // the query has passed its last row.
        throw Error("Column " + fields_[static_cast<size_t>(index)]->FieldName() +
                    " of a forward-only query is read after the query passed its last record");
    }
    stmt_->Read(colMap_[static_cast<size_t>(index)], row_[static_cast<size_t>(index)]);
    ColumnLoaded(index);
    if (!askedFlag_[static_cast<size_t>(index)]) {
        askedFlag_[static_cast<size_t>(index)] = true;
        asked_.push_back(index);
    }
}

void Query::LoadCached(int64_t i)
{
    cur_ = i;
    // Shown from the read rows as they are; they stay put until the query
    // is closed (the list of rows may grow, each row's values stay).
    ShowRow(cache_[static_cast<size_t>(i)].data());
    curRowid_ = rowids_.empty() ? -1 : rowids_[static_cast<size_t>(i)];
}

bool Query::DoNext()
{
    if (uniDirectional_) {
        if (!FetchRow(true)) return false;
        ++cur_;
        return true;
    }
    if (cur_ + 1 < static_cast<int64_t>(cache_.size())) {
        LoadCached(cur_ + 1);
        return true;
    }
    if (!FetchRow(false)) return false;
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
    while (FetchRow(false)) {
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
        StatementLease st = RunWithParams({"SELECT COUNT(*) FROM (" + engineSql_.sql + ") AS COUNTED", engineSql_.paramNames});
        return st->Step() ? st->ReadInt(0) : 0;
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
    while (b.id >= static_cast<int64_t>(cache_.size()) && FetchRow(false)) {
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
    engine::Session& session = conn_.session();
    std::vector<Value> binds;
    std::string sql;
    const std::string table = conn_.QuoteName(liveTable_);
    if (inserting) {
        std::string cols, qs;
        for (int i = 0; i < dataColumns_; ++i) {
            if (liveColumns_[i].empty() || row_[i].isNull()) continue;
            if (!cols.empty()) { cols += ','; qs += ','; }
            cols += conn_.QuoteName(liveColumns_[i]);
            qs += session.Marker(static_cast<int>(binds.size()));
            binds.push_back(row_[i]);
        }
        sql = cols.empty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                           : "INSERT INTO " + table + " (" + cols + ") VALUES (" + qs + ")";
        sql += session.InsertReturning();
    } else {
        std::string sets;
        for (int i = 0; i < dataColumns_; ++i) {
            if (!modified[i] || liveColumns_[i].empty()) continue;
            if (!sets.empty()) sets += ',';
            sets += conn_.QuoteName(liveColumns_[i]) + "=" + session.Marker(static_cast<int>(binds.size()));
            binds.push_back(row_[i]);
        }
        if (sets.empty()) return Bookmark{cur_};
        sql = "UPDATE " + table + " SET " + sets + " WHERE rowid=" + session.Marker(static_cast<int>(binds.size()));
        binds.push_back(Value::Int(curRowid_));
    }
    int64_t rowid = curRowid_;
    {
        StatementLease st = conn_.Acquire({sql, {}});
        for (size_t i = 0; i < binds.size(); ++i) st->Bind(static_cast<int>(i), binds[i]);
        try {
            st->Run();
            if (inserting) rowid = st->InsertedRowid();
        } catch (const Error& e) {
            throw Error(std::string(inserting ? "Cannot insert the record: " : "Cannot update the record: ") + e.what(), e);
        }
    }
    // Re-read the row as the table stored it (trimmed texts, assigned numbers).
    std::string cols;
    for (int i = 0; i < dataColumns_; ++i) {
        if (i) cols += ',';
        cols += liveColumns_[i].empty() ? std::string("NULL") : conn_.QuoteName(liveColumns_[i]);
    }
    std::vector<Value> stored(static_cast<size_t>(dataColumns_));
    {
        StatementLease rd = conn_.Acquire({"SELECT " + cols + " FROM " + table + " WHERE rowid=" + session.Marker(0), {}});
        rd->Bind(0, Value::Int(rowid));
        rd->Run();
        if (rd->Step())
            for (int i = 0; i < dataColumns_; ++i) {
                if (liveColumns_[i].empty()) stored[i] = row_[i];
                else rd->Read(i, stored[i]);
            }
    }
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
    StatementLease st =
        conn_.Acquire({"DELETE FROM " + conn_.QuoteName(liveTable_) + " WHERE rowid=" + conn_.session().Marker(0), {}});
    st->Bind(0, Value::Int(curRowid_));
    try {
        st->Run();
    } catch (const Error& e) {
        throw Error(std::string("Cannot delete the record: ") + e.what(), e);
    }
    LoadRow();  // the record shown from the read rows leaves them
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
