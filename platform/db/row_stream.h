// A forward-only read of a statement's rows for runs that read most of a
// table once: each column is read as the type the caller asks for, straight
// from the engine's row, with no Value made per cell and no copy of a text.
// The values read as a query's fields read them (a NULL as empty text or
// zero, money as Currency), and a stored value that does not read as asked is
// an error naming the table, the column and the row, as a field's is.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "platform/db/connection.h"
#include "platform/db/value.h"
#include "platform/db/value_view.h"

namespace db {

class RowStream : private Connection::OpenRead {
public:
    explicit RowStream(Connection& c);
    ~RowStream();
    RowStream(const RowStream&) = delete;
    RowStream& operator=(const RowStream&) = delete;

    // The statement, through the dialect step; its ":NAME" parameters are set
    // by name (any case) before Open. Setting a new text closes the stream.
    void SetSql(std::string_view text);
    void SetParam(std::string_view name, const Value& v);
    void SetText(std::string_view name, std::string_view v) { SetParam(name, Value::Text(v)); }

    // Every row of each run is to be read (a scan of a year's rows): on the
    // server they come as one stream of rows, which costs it less than a
    // cursor's pieces. A run left before its last row takes the rest in then.
    void SetEveryRow(bool on) { everyRow_ = on; }

    void Open();
    // Moves to the next row (the first, after Open); false after the last,
    // and the stream is then closed.
    bool Next();
    void Close();
    bool Active() const { return open_; }
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    // The index of the open statement's column of that name (any case), or -1.
    int ColumnIndex(std::string_view name) const;

    // Column i of the current row. A text is valid until the next move or
    // the next read of the same column. The reads of most cells (a text read
    // as stored, a whole amount) are made here, without a call: a run reads
    // millions of them.
    bool IsNull(int i) { return Cell(i).kind == Value::Kind::Null; }
    [[gnu::always_inline]] std::string_view Text(int i)
    {
        const ValueView& c = Cell(i);
        if (c.kind == Value::Kind::Text && !readAsDate_[static_cast<size_t>(i)]) return c.s;
        if (c.kind == Value::Kind::Null) return {};
        return TextOf(i, c);
    }
    [[gnu::always_inline]] core::Currency Money(int i)
    {
        const ValueView& c = Cell(i);
        constexpr int64_t kWhole = INT64_MAX / core::Currency::kScale;  // as Currency::TryFromWhole
        if (c.kind == Value::Kind::Int && c.i <= kWhole && c.i >= -kWhole) return core::Currency::FromWhole(c.i);
        if (c.kind == Value::Kind::Null) return {};
        return MoneyOf(i, c);
    }
    int64_t Integer(int i);
    core::Date Date(int i);  // as a field's AsDate: NULL is no date
    // Column i of the current row as the engine gave it, unconverted: two
    // cells hold the same stored value when these are equal.
    Value Stored(int i);

private:
    struct Column {
        std::string name;
        FieldType type;
        std::string table, origin;
    };
    // Before the connection writes: the rest of the rows are read and held,
    // and the statement ends.
    void FinishRead() override;
    void EndRead();
    // Column i of the current row; the row's cells are peeked at once, at its
    // first read. The check of a peeked row's cell is all most reads cost.
    [[gnu::always_inline]] const ValueView& Cell(int i)
    {
        if (peeked_ && static_cast<size_t>(i) < cells_.size()) [[likely]]
            return cells_[static_cast<size_t>(i)];
        return CellFirst(i);
    }
    const ValueView& CellFirst(int i);
    // The reads of the cells the inline paths leave: every other kind, and the errors.
    std::string_view TextOf(int i, const ValueView& c);
    core::Currency MoneyOf(int i, const ValueView& c);
    [[noreturn]] void Fail(int i, const std::exception& e) const;
    std::string RowText() const;

    Connection& conn_;
    std::string text_;
    TranslatedSql sql_;
    bool translated_ = false;
    std::vector<std::pair<std::string, Value>> params_;
    StatementLease stmt_;
    std::vector<Column> columns_;
    bool everyRow_ = false;
    bool open_ = false, onRow_ = false, reading_ = false;
    int64_t rowNumber_ = 0;
    // Rows read ahead by FinishRead; the front one is the current row once
    // the statement has ended.
    std::deque<std::vector<Value>> held_;
    bool fromHeld_ = false;
    std::vector<std::string> scratch_;  // per column: a value converted to text
    std::vector<ValueView> cells_;  // the current row's, once peeked
    std::vector<char> readAsDate_;  // per column: its text is read as a date's
    bool peeked_ = false;                  // cells_ holds the statement's current row
};

}  // namespace db
