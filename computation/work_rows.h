// The IR8A build's rows in memory: it computes them here, without the
// company's write lock, and writes them all in one short transaction at the end.
//
// - WorkRow: one IR8AR work row, the columns by name, amounts exact.
// - WorkRows: the user's work rows of the run, found by employee and type.
// - AppendixRecords: the changes the build makes to the employees' Appendix 8A
//   records (IRDX8A), over the records as stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/core/currency.h"
#include "platform/db/schema.h"
#include "platform/db/value.h"

namespace db {
class BulkInsert;
class Connection;
class Field;
class Table;
}  // namespace db

namespace computation {

// A column of a layout looked up by name once, for a caller that names the
// same columns for every employee: its position, or none where the table
// lacks it, and a use of it then fails as a use of the name does. The name
// is not copied: a literal's.
struct ColumnRef {
    static constexpr size_t kNone = SIZE_MAX;
    size_t at = kNone;
    std::string_view name;
};

// The columns of a table as the company database holds them, found by name
// without regard to case.
class RowLayout {
public:
    struct Column {
        std::string name;
        db::FieldType type;
        int width;
    };
    explicit RowLayout(std::vector<Column> columns, std::string table);
    size_t size() const { return columns_.size(); }
    const Column& operator[](size_t i) const { return columns_[i]; }
    // Throws db::Error for a column the table lacks.
    size_t Index(std::string_view column) const;
    ColumnRef Ref(std::string_view column) const;
    size_t Index(const ColumnRef& c) const { return c.at != ColumnRef::kNone ? c.at : Index(c.name); }
    static bool IsText(db::FieldType t) { return t == db::FieldType::Text || t == db::FieldType::Memo; }
    // Where a column's value is kept in a row: among the texts or among the amounts.
    size_t Slot(size_t i) const { return slot_[i]; }
    size_t TextCount() const { return texts_; }

private:
    size_t Find(std::string_view upper) const;

    std::vector<Column> columns_;
    std::string table_;
    // The columns by upper-case name: open addressing over a cheap hash of
    // the name (column + 1; 0 is free), at most a quarter full. The build
    // looks a column up by name for every amount it adds.
    std::vector<std::string> upper_;
    std::vector<uint32_t> slots_;
    std::vector<size_t> slot_;
    size_t texts_ = 0;
};

// A work row being built in memory: text columns as text, every other column
// as an exact amount. A column never set is written empty (NULL), as a new
// row's columns start.
class WorkRow {
public:
    WorkRow() = default;
    explicit WorkRow(std::shared_ptr<const RowLayout> layout);
    void Clear();
    const RowLayout& Layout() const { return *layout_; }

    core::Currency Money(std::string_view column) const { return MoneyAt(layout_->Index(column)); }
    void SetMoney(std::string_view column, core::Currency value) { SetMoneyAt(layout_->Index(column), value); }
    void AddMoney(std::string_view column, core::Currency value)
    {
        const size_t i = layout_->Index(column);
        SetMoneyAt(i, MoneyAt(i) + value);
    }
    const std::string& Text(std::string_view column) const { return TextAt(layout_->Index(column)); }
    void SetText(std::string_view column, std::string_view value) { SetTextAt(layout_->Index(column), value); }
    // The same by a column looked up once in this row's layout.
    core::Currency Money(const ColumnRef& c) const { return MoneyAt(layout_->Index(c)); }
    void SetMoney(const ColumnRef& c, core::Currency value) { SetMoneyAt(layout_->Index(c), value); }
    void AddMoney(const ColumnRef& c, core::Currency value)
    {
        const size_t i = layout_->Index(c);
        SetMoneyAt(i, MoneyAt(i) + value);
    }
    const std::string& Text(const ColumnRef& c) const { return TextAt(layout_->Index(c)); }
    void SetText(const ColumnRef& c, std::string_view value) { SetTextAt(layout_->Index(c), value); }

    // By column position (the layout's order). Throws db::Error where the column is of the other kind.
    core::Currency MoneyAt(size_t i) const;
    void SetMoneyAt(size_t i, core::Currency value);
    const std::string& TextAt(size_t i) const;
    void SetTextAt(size_t i, std::string_view value);
    bool IsSet(size_t i) const { return set_[i] != 0; }

    size_t ColumnCount() const { return layout_->size(); }
    const std::string& ColumnName(size_t i) const { return (*layout_)[i].name; }
    db::Value StoredValue(size_t i) const;  // NULL for a column never set or an empty text
    // The row as the next row of a bulk insert over the layout's columns, in
    // their order: the values StoredValue gives, converted once.
    void InsertInto(db::BulkInsert& insert) const;

private:
    std::shared_ptr<const RowLayout> layout_;
    std::vector<char> set_;
    std::vector<core::Currency> money_;
    std::vector<std::string> text_;
};

// The user's work rows of one run, each found by its employee number and type
// as the table's key finds them (the texts as stored, compared byte by byte),
// and written in the order they were made.
class WorkRows {
public:
    void Define(std::shared_ptr<const RowLayout> layout, int empWidth, int typeWidth);
    void Clear();
    std::shared_ptr<const RowLayout> Layout() const { return layout_; }

    WorkRow* Find(std::string_view emp, std::string_view type);
    // A new row under its key; nothing when the key is taken.
    WorkRow* Add(std::string_view emp, std::string_view type, WorkRow row);
    bool Remove(std::string_view emp, std::string_view type);
    int RemoveEmployee(std::string_view emp);  // every type; returns how many went
    // The row takes another employee number; false when that key is taken.
    bool Rename(std::string_view emp, std::string_view type, std::string_view newEmp);
    size_t size() const { return byKey_.size(); }
    // The rows moved out, in a set of the same layout; this one is left empty.
    WorkRows Take();

    // The keys in the table's order (employee, then type).
    std::vector<std::pair<std::string, std::string>> Keys() const;
    // Every row, in key order or in the order made.
    template <class F>
    void ForEachInKeyOrder(F&& f)
    {
        for (auto& [key, slot] : byKey_) f(*rows_[slot]);
    }
    template <class F>
    void ForEachMade(F&& f) const
    {
        for (const auto& r : rows_)
            if (r) f(*r);
    }

private:
    using Key = std::pair<std::string, std::string>;
    Key StoredKey(std::string_view emp, std::string_view type) const;

    std::shared_ptr<const RowLayout> layout_;
    int empWidth_ = 0, typeWidth_ = 0;
    std::vector<std::unique_ptr<WorkRow>> rows_;  // in the order made; a removed row leaves an empty place
    std::map<Key, size_t> byKey_;
};

// The build's changes to the employees' Appendix 8A records of one year and
// batch (IRDX8A): a record is read from the table when the build comes to it,
// what the build sets is kept here over it, and Write puts the changes into
// the table. Only the columns the build set are written, so another user's
// change to a column the build leaves alone stays.
class AppendixRecords {
public:
    // `table`: IRDX8A on its key (EMPCODE;YEAR;REC_ID), open.
    explicit AppendixRecords(db::Table& table);
    // Starts a run: the year and batch of the records, and the employees who have one stored.
    void Reset(std::string year, std::string batch, std::unordered_set<std::string> owners);

    // The employee's record: true when it is stored or made by this run; it is then the current one.
    bool Find(std::string_view emp);
    // Find, or a new record for the employee (as an appended row starts), made current.
    void FindOrAppend(std::string_view emp);
    // The employee's first record of the year in key order, whatever its batch, made current.
    bool FindAnyBatch(std::string_view emp);

    // Of the current record.
    core::Currency Money(std::string_view column) const;
    std::string Text(std::string_view column) const;
    void SetMoney(std::string_view column, core::Currency value);
    // The column as the table holds it; nothing when it has no such column.
    const db::Field* FindField(std::string_view column) const;

    size_t ChangedCount() const { return changes_.size(); }
    // Inside the run's transaction: each changed record's columns updated, or
    // a record made by the run added (updated instead where another user has
    // added it meanwhile). A stored record removed meanwhile stays removed.
    void Write(db::Connection& conn) const;

private:
    struct Changes {
        std::string emp;
        bool made = false;
        std::vector<std::pair<int, db::Value>> values;  // field index, value as stored
    };
    static constexpr size_t kNone = SIZE_MAX;
    const db::Value* Changed(int field) const;
    void MakeCurrent(std::string_view emp, bool stored, bool otherBatch);

    db::Table& table_;
    std::string year_, batch_;
    std::unordered_set<std::string> owners_;  // stored or made
    std::vector<Changes> changes_;            // in the order first changed
    std::unordered_map<std::string, size_t> changed_;
    // The current record: the employee, whether the table stands on a stored
    // record of the batch (else on another batch's record, or on none), and its changes.
    bool hasCurrent_ = false;
    std::string cur_;
    bool curStored_ = false;
    bool curOtherBatch_ = false;
    size_t curChanges_ = kNone;
};

}  // namespace computation
