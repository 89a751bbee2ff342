/*
 * Runs a statement on a connection and walks its rows forward once, converting each cell into the
 * type the caller asks for. Open translates the text through the dialect step (kept until SetSql
 * changes it), binds the parameters by name in any case, runs the statement and records its
 * columns. A non-server connection also registers the stream as an unfinished read. If the
 * connection then calls FinishRead before a write, the remaining rows are copied into held_, and
 * Next and CellFirst serve them from there. A value that does not convert goes to Fail, which
 * throws an error naming the table, the column and the row.
 */
#include "platform/db/row_stream.h"

#include <cstdint>
#include <optional>

#include "platform/core/text.h"
#include "platform/db/engine.h"
#include "platform/db/error.h"

namespace db {

RowStream::RowStream(Connection& c) : conn_(c) {}

RowStream::~RowStream()
{
    EndRead();
}

void RowStream::SetSql(std::string_view text)
{
    Close();
    // The same text already translated keeps sql_, so the next Open skips the dialect step; the
    // stream is closed either way.
    if (translated_ && text == text_) return;
    text_ = std::string(text);
    translated_ = false;
}

void RowStream::SetParam(std::string_view name, const Value& v)
{
    // Each name is stored once whatever its case: setting "id" after "ID" replaces the value
    // instead of adding a second entry.
    for (auto& [n, value] : params_)
        if (core::IEquals(n, name)) {
            value = v;
            return;
        }
    params_.emplace_back(std::string(name), v);
}

void RowStream::Open()
{
    Close();
    // Translation runs when it was never done or when it gave empty SQL.
    if (!translated_ || sql_.sql.empty()) {
        sql_ = TranslateSql(
            text_, [this](std::string_view tb, std::string_view col) { return conn_.IsDateColumn(tb, col); },
            conn_.dialect());
        translated_ = true;
    }
    stmt_ = conn_.Acquire(sql_);
    // Each parameter position k of the translated SQL is bound to the value stored under that
    // name, so a name used at two positions is bound twice with the same value.
    for (size_t k = 0; k < sql_.paramNames.size(); ++k) {
        const Value* v = nullptr;
        for (const auto& [n, value] : params_)
            if (core::IEquals(n, sql_.paramNames[k])) v = &value;
        if (!v) {
            // The lease is released before the throw, so a stream that failed to open holds no
            // statement.
            stmt_.Release();
            throw Error("No value for parameter '" + sql_.paramNames[k] + "'");
        }
        stmt_->Bind(static_cast<int>(k), *v);
    }
    if (everyRow_) stmt_->ReadEveryRow();
    try {
        stmt_->Run();
    } catch (const Error& e) {
        stmt_.Release();
        throw Error(std::string("Error executing SQL statement: ") + e.what(), e);
    }
    columns_.clear();
    for (int i = 0; i < stmt_->ColumnCount(); ++i) {
        const engine::ResultColumn& rc = stmt_->Column(i);
        // AutoInc columns are reported as Integer, so readers treat them like any whole number.
        columns_.push_back(Column{rc.name, rc.type == FieldType::AutoInc ? FieldType::Integer : rc.type, rc.table,
                                  rc.origin});
    }
    scratch_.resize(columns_.size());
    readAsDate_.assign(columns_.size(), 0);
    // Date columns are flagged so that the inline Text path sends their text through TextOf for
    // conversion instead of returning it as stored.
    for (size_t i = 0; i < columns_.size(); ++i) readAsDate_[i] = columns_[i].type == FieldType::Date;
    cells_.resize(columns_.size());
    // Cleared so that the first Cell read of the first row peeks the statement.
    peeked_ = false;
    // A file's statement holds a read snapshot until its last row is read;
    // the server hands over its whole result at once.
    if (!conn_.IsServer()) {
        conn_.ReadStarted(this);
        reading_ = true;
    }
    open_ = true;
    onRow_ = false;
    rowNumber_ = 0;
}

bool RowStream::Next()
{
    if (!open_) return false;
    if (fromHeld_) {
        // With held rows, the front one is current, and moving pops it. If FinishRead ran before
        // the first Next, onRow_ is false, nothing is popped, and the first held row becomes
        // current.
        if (onRow_ && !held_.empty()) held_.pop_front();
        onRow_ = !held_.empty();
    } else {
        try {
            onRow_ = stmt_->Step();
        } catch (const Error& e) {
            Close();
            throw Error(std::string("Error reading query result: ") + e.what(), e);
        }
    }
    // Running past the last row closes the stream, which also ends its read registration.
    if (!onRow_) {
        Close();
        return false;
    }
    ++rowNumber_;
    // A new row makes the peeked cells stale.
    peeked_ = false;
    return true;
}

void RowStream::Close()
{
    EndRead();
    stmt_.Release();
    held_.clear();
    fromHeld_ = false;
    open_ = onRow_ = peeked_ = false;
}

void RowStream::EndRead()
{
    // The guard means ReadEnded runs at most once per registration, even though Close, FinishRead
    // and the destructor all call this.
    if (!reading_) return;
    reading_ = false;
    conn_.ReadEnded(this);
}

void RowStream::FinishRead()
{
    // A closed stream or one already serving held rows has nothing left to read, so it only
    // unregisters.
    if (!open_ || fromHeld_) {
        EndRead();
        return;
    }
    const size_t n = columns_.size();
    auto readRow = [&] {
        std::vector<Value> row(n);
        for (size_t i = 0; i < n; ++i) stmt_->Read(static_cast<int>(i), row[i]);
        held_.push_back(std::move(row));
    };
    try {
        // The current row is copied first, so it sits at the front of held_ and stays current.
        if (onRow_) readRow();  // the current row stays current
        while (stmt_->Step()) readRow();
    } catch (...) {
        // Close clears the partly filled held_ and ends the registration before the error passes
        // on.
        Close();
        throw;
    }
    stmt_.Release();
    fromHeld_ = true;
    peeked_ = false;
    EndRead();
}

const ValueView& RowStream::CellFirst(int i)
{
    if (!onRow_) throw Error("The stream is not on a row");
    if (i < 0 || static_cast<size_t>(i) >= columns_.size()) throw Error("No column " + std::to_string(i));
    ValueView& c = cells_[static_cast<size_t>(i)];
    if (fromHeld_) {
        const Value& v = held_.front()[static_cast<size_t>(i)];
        // The view points into held_.front(), so its text is valid until Next pops that row. Held
        // rows never set peeked_, so every read of them comes back here.
        c = ValueView{v.kind, v.i, v.d, v.s};
    } else {
        // PeekRow fills all the row's cells at once; later reads of any column take the inline
        // path in Cell.
        stmt_->PeekRow(cells_.data(), static_cast<int>(cells_.size()));
        peeked_ = true;
    }
    return c;
}

namespace {
Value ToValue(const ValueView& c)
{
    switch (c.kind) {
    case Value::Kind::Null: return Value::Null();
    case Value::Kind::Int: return Value::Int(c.i);
    case Value::Kind::Real: return Value::Real(c.d);
    case Value::Kind::Text: return Value::Text(c.s);
    case Value::Kind::Blob: return Value::Blob(c.s);
    }
    return {};
}
}  // namespace

std::string_view RowStream::TextOf(int i, const ValueView& c)
{
    const FieldType t = columns_[static_cast<size_t>(i)].type;
    // Stored text of a non-date column is returned as is. Date columns go through asString(Date)
    // so their text reads as a field's would.
    if ((c.kind == Value::Kind::Text || c.kind == Value::Kind::Blob) && t != FieldType::Date) return c.s;
    if (c.kind == Value::Kind::Null) return {};
    // The converted text lives in a per-column buffer, so the returned view stays valid until the
    // next read of the same column.
    std::string& out = scratch_[static_cast<size_t>(i)];
    try {
        out = ToValue(c).asString(t);
    } catch (const std::exception& e) {
        Fail(i, e);
    }
    return out;
}

core::Currency RowStream::MoneyOf(int i, const ValueView& c)
{
    // NULL reads as a zero amount, the default Currency.
    if (c.kind == Value::Kind::Null) return {};
    // Most money is stored as a number: read as Value::asCurrency reads it,
    // without making a Value of each cell.
    if (c.kind == Value::Kind::Int)
        if (const std::optional<core::Currency> m = core::Currency::TryFromWhole(c.i)) return *m;
    // If the fast conversion gives nothing, for example a whole number too large for the Currency
    // scale, asCurrency decides, and its error goes to Fail.
    if (c.kind == Value::Kind::Real)
        if (const std::optional<core::Currency> m = core::Currency::TryFromDouble(c.d)) return *m;
    try {
        return ToValue(c).asCurrency();
    } catch (const std::exception& e) {
        Fail(i, e);
    }
}

int64_t RowStream::Integer(int i)
{
    const ValueView& c = Cell(i);
    if (c.kind == Value::Kind::Int) return c.i;
    // NULL reads as 0, as a field's integer does.
    if (c.kind == Value::Kind::Null) return 0;
    try {
        return ToValue(c).asInteger();
    } catch (const std::exception& e) {
        Fail(i, e);
    }
}

core::Date RowStream::Date(int i)
{
    const ValueView& c = Cell(i);
    if (c.kind == Value::Kind::Null) return {};
    // Most dates are stored as ISO text: read as Value::asDate reads it,
    // without making a Value (a copy of the text) of each cell.
    if (c.kind == Value::Kind::Text)
        if (const std::optional<core::Date> d = core::Date::ParseIso(c.s)) return *d;
    try {
        return ToValue(c).asDate();
    } catch (const std::exception& e) {
        Fail(i, e);
    }
}

Value RowStream::Stored(int i) { return ToValue(Cell(i)); }

int RowStream::ColumnIndex(std::string_view name) const
{
    // The first column with the name wins when several share it.
    for (size_t j = 0; j < columns_.size(); ++j)
        if (core::IEquals(columns_[j].name, name)) return static_cast<int>(j);
    return -1;
}

// As a field says it: "Table T, column C, row K 'v'" (or "record n").
void RowStream::Fail(int i, const std::exception& e) const
{
    const Column& col = columns_[static_cast<size_t>(i)];
    // The origin column is named rather than the result alias, where the engine reports one.
    const std::string column = col.origin.empty() ? col.name : col.origin;
    const std::string where = col.table.empty() ? "Column " + column : "Table " + col.table + ", column " + column;
    std::string row;
    if (!col.table.empty()) {
        // Every key column of the table must be in the result; if one is missing, the partial row
        // text is dropped. Key ID holding 42 gives "row ID '42'".
        for (const std::string& k : conn_.KeyColumns(col.table)) {
            int at = -1;
            for (size_t j = 0; j < columns_.size() && at < 0; ++j)
                if (core::IEquals(columns_[j].name, k)) at = static_cast<int>(j);
            if (at < 0) {
                row.clear();
                break;
            }
            // Cell may peek the row and so change state, hence the cast on a const method.
            const ValueView& c = const_cast<RowStream*>(this)->Cell(at);
            row += (row.empty() ? "row " : ", ") + k + " '" + ToValue(c).asString(FieldType::Memo) + "'";
        }
    }
    // A table without a key: its row id, where the statement reads that
    // table's, names the row as a table's own read names it.
    for (size_t j = 0; row.empty() && !col.table.empty() && j < columns_.size(); ++j)
        if (core::IEquals(columns_[j].name, "rowid") && core::IEquals(columns_[j].table, col.table))
            row = "row id " +
                  ToValue(const_cast<RowStream*>(this)->Cell(static_cast<int>(j))).asString(FieldType::Memo);
    // rowNumber_ counts the successful Next calls since Open, so the first row is record 1.
    if (row.empty()) row = "record " + std::to_string(rowNumber_);
    throw Error(where + ", " + row + ": " + e.what());
}

}  // namespace db
