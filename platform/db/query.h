// An SQL statement with named parameters; open for a result set (optionally
// live, so that its rows can be edited) or executed.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

namespace db {

class Param {
public:
    explicit Param(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    bool Assigned() const { return assigned_; }
    const Value& AsValue() const { return value_; }

    void SetValue(const Value& v) { value_ = v; assigned_ = true; }
    void SetAsString(std::string_view v) { SetValue(Value::Text(v)); }
    void SetAsInteger(int64_t v) { SetValue(Value::Int(v)); }
    void SetAsFloat(double v) { SetValue(Value::Real(v)); }
    void SetAsCurrency(core::Currency v) { SetValue(Value::Money(v)); }
    void SetAsDate(core::Date v) { SetValue(Value::OfDate(v)); }
    void SetAsBoolean(bool v) { SetValue(Value::Bool(v)); }
    void SetAsBytes(std::string_view v) { SetValue(Value::Blob(v)); }
    void Clear() { SetValue(Value::Null()); }

private:
    std::string name_;
    Value value_;
    bool assigned_ = false;
};

class Query : public Dataset, private Connection::OpenRead {
public:
    explicit Query(Connection& c);
    ~Query() override;

    // The statement, kept as lines; joined with line breaks when run.
    void SqlClear();
    void SqlAdd(std::string_view line);
    void SetSql(std::string_view text);
    std::string SqlText() const;
    const std::vector<std::string>& SqlLines() const { return lines_; }

    // Parameters are the ":NAME" markers of the statement, matched without regard
    // to case; every occurrence of a name takes the same value.
    Param& ParamByName(std::string_view name);
    Param* FindParam(std::string_view name);
    std::vector<Param>& Params();

    int64_t ExecSQL();  // returns the number of rows changed
    int64_t RowsAffected() const { return rowsAffected_; }

    // Live results can be edited, appended to and deleted from (single-table SELECTs).
    void SetRequestLive(bool on) { requestLive_ = on; }
    bool CanModify() const { return !liveTable_.empty(); }
    // Forward-only streaming: no row cache; Prior, Last and bookmarks are refused.
    void SetUniDirectional(bool on) { uniDirectional_ = on; }

protected:
    std::vector<ColumnSpec> DoOpen() override;
    void DoClose() override;
    bool DoFirst() override;
    bool DoLast() override;
    bool DoNext() override;
    bool DoPrior() override;
    int64_t DoRecordCount() override;
    Bookmark DoBookmark() const override;
    bool DoGoto(const Bookmark& b) override;
    Bookmark DoPost(bool inserting, const std::vector<bool>& modified) override;
    void DoDelete() override;
    void MasterChanged(Dataset& master) override;

private:
    // Reads the rest of the rows and ends the statement, before a write of the
    // connection; the rows are served from memory from then on.
    void FinishRead() override;
    void EndRead();
    void SyncParams();
    // A statement for the SQL with this query's parameter values bound, run.
    StatementLease RunWithParams(const TranslatedSql& sql);
    // Steps the statement; a lazy row is read column by column as asked.
    bool FetchRow(bool lazy);
    void LoadColumn(int index) const override;
    void LoadCached(int64_t i);
    // The current record in row_, apart from the statement and the read rows.
    void KeepCurrentRecord();

    std::vector<std::string> lines_;
    TranslatedSql engineSql_;  // the statement after the dialect step
    std::string translatedFrom_;  // the text it was made from
    bool translated_ = false;
    Dialect dialect_ = Dialect::Embedded;
    std::vector<Param> params_;
    bool paramsStale_ = true;
    bool requestLive_ = false;
    bool uniDirectional_ = false;
    int64_t rowsAffected_ = 0;

    StatementLease stmt_;
    bool stmtDone_ = false;
    bool reading_ = false;  // registered with the connection as an unfinished read
    // Rows of a forward-only query read ahead by FinishRead, with their row ids.
    std::deque<std::pair<std::vector<Value>, int64_t>> ahead_;
    std::vector<int> colMap_;  // the statement's column of each data field
    // Columns a caller has asked for on a row read on demand, in order.
    mutable std::vector<int> asked_;
    mutable std::vector<bool> askedFlag_;
    int colOffset_ = 0;  // 1 when the first result column is the hidden row id
    std::vector<std::vector<Value>> cache_;
    std::vector<int64_t> rowids_;
    int64_t cur_ = -1;
    std::string liveTable_;
    std::vector<std::string> liveColumns_;  // origin column per result column ("" when computed)
    int64_t curRowid_ = -1;
};

}  // namespace db
