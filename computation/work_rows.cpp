/*
 * Holds the IR8A build's rows and Appendix 8A changes in memory until they are written. RowLayout
 * hashes each column's upper-case name into an open-addressed table, so a name becomes a column
 * position and then a place among a row's texts or amounts. WorkRow keeps its values in those
 * places, and WorkRows indexes heap-held rows by employee and type as the table would store them.
 * AppendixRecords finds a record with the db::Table cursor and lays the run's changed values over
 * it. Write later turns each record's changes into an UPDATE, or an INSERT for a record the run
 * made.
 */
#include "computation/work_rows.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/core/text.h"
#include "platform/db/connection.h"
#include "platform/db/dialect.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace computation {

using core::Currency;
using db::Value;

// ============================================================ layout

namespace {
// Of a column name: its length, its first eight bytes and its last (most
// names differ within those), mixed so that the low bits pick the slot.
size_t NameHash(std::string_view name)
{
    // Up to the first eight bytes are copied as they lie in memory. A shorter name leaves the rest
    // of head zero, and an empty name gives zero both here and in last.
    uint64_t head = 0;
    std::memcpy(&head, name.data(), std::min<size_t>(name.size(), 8));
    const uint64_t last = name.empty() ? 0 : static_cast<unsigned char>(name.back());
    // The last byte goes into the top byte and the length is added. Names that share their first
    // eight bytes but differ at the end or in length still mix apart.
    uint64_t h = (head ^ (last << 56)) + name.size();
    h *= 0x9e3779b97f4a7c15ull;
    // Only the upper bits of the product are kept. Callers mask them with a power-of-two table
    // size, so the slot comes from the low bits of this result.
    return static_cast<size_t>(h >> 40);
}
}  // namespace

RowLayout::RowLayout(std::vector<Column> columns, std::string table)
    : columns_(std::move(columns)), table_(std::move(table))
{
    // room starts at 16 and doubles until it reaches four times the column count, so the table is
    // at most a quarter full. With 10 columns the target is 40 and room becomes 64. Being a power
    // of two, room - 1 serves as the mask.
    size_t amounts = 0, room = 16;
    while (room < columns_.size() * 4) room *= 2;
    // Slots hold column + 1, so zero can mark a free slot.
    slots_.assign(room, 0);
    for (size_t i = 0; i < columns_.size(); ++i) {
        // Every column, duplicates included, gets an entry here, so upper_[i] always lines up with
        // columns_[i].
        upper_.push_back(core::Upper(columns_[i].name));
        // Find can only see columns placed in earlier turns, so the test is against earlier
        // columns with the same upper-case name.
        if (Find(upper_.back()) == SIZE_MAX) {  // a name met twice keeps its first column
            size_t at = NameHash(upper_.back()) & (room - 1);
            while (slots_[at]) at = (at + 1) & (room - 1);
            slots_[at] = static_cast<uint32_t>(i + 1);
        }
        // Each column takes the next place of its own kind. Columns text, amount, text, amount get
        // slots 0, 0, 1, 1, and texts_ ends at 2; WorkRow::Clear sizes its vectors from this
        // split.
        slot_.push_back(IsText(columns_[i].type) ? texts_++ : amounts++);
    }
}

size_t RowLayout::Find(std::string_view upper) const
{
    // The probe runs from the hash slot until it meets a free slot. Entries are never removed and
    // the table is never full, so every search ends. Only exact equality with upper_ counts, so
    // the caller must pass an upper-case name.
    const size_t mask = slots_.size() - 1;
    for (size_t at = NameHash(upper) & mask; slots_[at]; at = (at + 1) & mask)
        if (upper_[slots_[at] - 1] == upper) return slots_[at] - 1;
    return SIZE_MAX;
}

size_t RowLayout::Index(std::string_view column) const
{
    // The name is tried as given first, which skips the upper-casing when the caller already
    // writes column names in upper case.
    size_t i = Find(column);
    if (i == SIZE_MAX) i = Find(core::Upper(column));
    // Both spellings failed. The error names the table given at construction.
    if (i == SIZE_MAX) throw db::Error("Field '" + std::string(column) + "' not found in " + table_);
    return i;
}

ColumnRef RowLayout::Ref(std::string_view column) const
{
    size_t i = Find(column);
    if (i == SIZE_MAX) i = Find(core::Upper(column));
    // A missing column is not an error yet. at stays kNone and the kept name makes
    // Index(ColumnRef) throw the same error on first use.
    return ColumnRef{i == SIZE_MAX ? ColumnRef::kNone : i, column};
}

// ============================================================ one work row

WorkRow::WorkRow(std::shared_ptr<const RowLayout> layout) : layout_(std::move(layout)) { Clear(); }

void WorkRow::Clear()
{
    const size_t texts = layout_->TextCount();
    // Every column returns to unset. The amount and text vectors are sized from the layout's
    // split, so every Slot index stays in range.
    set_.assign(layout_->size(), 0);
    money_.assign(layout_->size() - texts, Currency());
    text_.assign(texts, std::string());
}

Currency WorkRow::MoneyAt(size_t i) const
{
    // The kind is checked before the slot is used. Amount slot 0 and text slot 0 are different
    // columns, so a wrong-kind read would silently reach another column.
    if (RowLayout::IsText((*layout_)[i].type))
        throw db::Error("Field '" + ColumnName(i) + "' holds text, not an amount");
    // A column never set reads as Currency(), which is the value AddMoney adds to on a fresh
    // column.
    return money_[layout_->Slot(i)];
}

void WorkRow::SetMoneyAt(size_t i, Currency value)
{
    if (RowLayout::IsText((*layout_)[i].type))
        throw db::Error("Field '" + ColumnName(i) + "' holds text, not an amount");
    money_[layout_->Slot(i)] = value;
    // Only a set column is written with a value; the rest go out as NULL.
    set_[i] = 1;
}

const std::string& WorkRow::TextAt(size_t i) const
{
    if (!RowLayout::IsText((*layout_)[i].type)) throw db::Error("Field '" + ColumnName(i) + "' holds no text");
    return text_[layout_->Slot(i)];
}

void WorkRow::SetTextAt(size_t i, std::string_view value)
{
    if (!RowLayout::IsText((*layout_)[i].type)) throw db::Error("Field '" + ColumnName(i) + "' holds no text");
    text_[layout_->Slot(i)].assign(value);
    set_[i] = 1;
}

Value WorkRow::StoredValue(size_t i) const
{
    // An unset column stays NULL even though its slot holds a default value.
    if (!set_[i]) return Value::Null();
    const RowLayout::Column& c = (*layout_)[i];
    const Value v = RowLayout::IsText(c.type) ? Value::Text(text_[layout_->Slot(i)]) : Value::Money(money_[layout_->Slot(i)]);
    // The value is converted for the column's type and width, as the table would keep it.
    return db::ToStorage(v, c.type, c.width);
}

void WorkRow::InsertInto(db::BulkInsert& insert) const
{
    for (size_t i = 0; i < set_.size(); ++i) {
        // Each column gives exactly one value in layout order, set or not, so every row has the
        // same width.
        if (!set_[i]) insert << Value::Null();
        else if (RowLayout::IsText((*layout_)[i].type)) insert.Text(text_[layout_->Slot(i)]);
        else insert.Money(money_[layout_->Slot(i)]);
    }
    // Row closes this row of the insert.
    insert.Row();
}

// ============================================================ the user's work rows

void WorkRows::Define(std::shared_ptr<const RowLayout> layout, int empWidth, int typeWidth)
{
    layout_ = std::move(layout);
    empWidth_ = empWidth;
    typeWidth_ = typeWidth;
    // Keys depend on the widths, so rows held under the earlier layout and widths are dropped.
    Clear();
}

void WorkRows::Clear()
{
    rows_.clear();
    byKey_.clear();
}

WorkRows::Key WorkRows::StoredKey(std::string_view emp, std::string_view type) const
{
    // As the table keeps and compares them: trimmed, cut to the column, empty for none.
    auto stored = [](std::string_view s, int width) {
        const Value v = db::ToStorage(Value::Text(s), db::FieldType::Text, width);
        // A NULL from the conversion becomes the empty string, so that a key part with no value
        // still compares as a plain string.
        return v.isNull() ? std::string() : v.s;
    };
    return {stored(emp, empWidth_), stored(type, typeWidth_)};
}

WorkRow* WorkRows::Find(std::string_view emp, std::string_view type)
{
    auto it = byKey_.find(StoredKey(emp, type));
    // The map holds an index into rows_, so the row's address is stable while other rows are
    // added.
    return it == byKey_.end() ? nullptr : rows_[it->second].get();
}

WorkRow* WorkRows::Add(std::string_view emp, std::string_view type, WorkRow row)
{
    // The new row's index is rows_.size(), which push_back is about to fill. When the key is taken
    // nothing is pushed and the passed row is dropped.
    auto [it, added] = byKey_.try_emplace(StoredKey(emp, type), rows_.size());
    if (!added) return nullptr;
    rows_.push_back(std::make_unique<WorkRow>(std::move(row)));
    return rows_.back().get();
}

WorkRows WorkRows::Take()
{
    WorkRows out;
    out.layout_ = layout_;
    out.empWidth_ = empWidth_;
    out.typeWidth_ = typeWidth_;
    // The layout and widths are copied and the rows and index are moved. Clear then leaves this
    // set empty but still defined, ready for further Adds.
    out.rows_ = std::move(rows_);
    out.byKey_ = std::move(byKey_);
    Clear();
    return out;
}

bool WorkRows::Remove(std::string_view emp, std::string_view type)
{
    auto it = byKey_.find(StoredKey(emp, type));
    if (it == byKey_.end()) return false;
    // The row is freed, but its place stays as an empty pointer. This keeps the indexes in byKey_
    // valid for later rows; ForEachMade skips the empty places.
    rows_[it->second].reset();
    byKey_.erase(it);
    return true;
}

int WorkRows::RemoveEmployee(std::string_view emp)
{
    // Only the employee half of a stored key is needed. The type is passed empty and its converted
    // form is ignored.
    const std::string key = StoredKey(emp, {}).first;
    int removed = 0;
    // byKey_ orders by employee, then type, and the empty type sorts first. lower_bound therefore
    // lands on the employee's first row, and the loop runs while the employee part matches.
    for (auto it = byKey_.lower_bound({key, std::string()}); it != byKey_.end() && it->first.first == key;) {
        rows_[it->second].reset();
        it = byKey_.erase(it);
        ++removed;
    }
    return removed;
}

bool WorkRows::Rename(std::string_view emp, std::string_view type, std::string_view newEmp)
{
    auto it = byKey_.find(StoredKey(emp, type));
    if (it == byKey_.end()) return false;
    const Key to = StoredKey(newEmp, type);
    // The target key is checked before anything changes, so a refused rename leaves the row and
    // the index as they were.
    if (byKey_.count(to)) return false;
    // The row keeps its index in rows_, so its place in the made order does not move.
    const size_t slot = it->second;
    byKey_.erase(it);
    byKey_.emplace(to, slot);
    // The row's own EMPCODE follows the new key. It is set from newEmp as given and converted when
    // the row is written.
    rows_[slot]->SetText("EMPCODE", newEmp);
    return true;
}

std::vector<std::pair<std::string, std::string>> WorkRows::Keys() const
{
    std::vector<std::pair<std::string, std::string>> keys;
    keys.reserve(byKey_.size());
    // The keys come out in map order: employee, then type, byte by byte.
    for (const auto& [key, slot] : byKey_) keys.push_back(key);
    return keys;
}

// ============================================================ Appendix 8A records

AppendixRecords::AppendixRecords(db::Table& table) : table_(table) {}

void AppendixRecords::Reset(std::string year, std::string batch, std::unordered_set<std::string> owners)
{
    year_ = std::move(year);
    batch_ = std::move(batch);
    owners_ = std::move(owners);
    changes_.clear();
    changed_.clear();
    // Changes and the current record belong to one run, so a new run starts with neither.
    hasCurrent_ = false;
}

void AppendixRecords::MakeCurrent(std::string_view emp, bool stored, bool otherBatch)
{
    hasCurrent_ = true;
    cur_.assign(emp);
    curStored_ = stored;
    curOtherBatch_ = otherBatch;
    // Changes are kept for this run's batch only. A record of another batch therefore gets none,
    // even when the employee has changes.
    auto it = otherBatch ? changed_.end() : changed_.find(cur_);
    curChanges_ = it == changed_.end() ? kNone : it->second;
}

bool AppendixRecords::Find(std::string_view emp)
{
    // Most employees have no record: the run knows which do.
    const std::string e(emp);
    // A name absent from owners_ has no record, stored or made, so the table is not searched.
    if (!owners_.count(e)) {
        hasCurrent_ = false;
        return false;
    }
    // Every FindKey in this class either makes a new record current or clears the current one. The
    // cursor therefore still stands on this record, and its fields read right.
    if (hasCurrent_ && !curOtherBatch_ && cur_ == e) return true;
    // A record made by this run has no row in the table yet. It is found through its changes, with
    // curStored_ false, so unchanged columns read as empty.
    if (auto it = changed_.find(e); it != changed_.end() && changes_[it->second].made) {
        MakeCurrent(e, false, false);
        return true;
    }
    // The lookup uses all three key parts: employee, year and batch.
    if (!table_.FindKey({Value::Text(e), Value::Text(year_), Value::Text(batch_)})) {
        hasCurrent_ = false;
        return false;
    }
    MakeCurrent(e, true, false);
    return true;
}

void AppendixRecords::FindOrAppend(std::string_view emp)
{
    if (Find(emp)) return;
    const std::string e(emp);
    // Adding the employee to owners_ lets a later Find reach the made record instead of stopping
    // at the owners check.
    owners_.insert(e);
    Changes made{e, true, {}};
    for (auto [column, value] : {std::pair<const char*, const std::string*>{"EMPCODE", &e}, {"YEAR", &year_},
                                 {"REC_ID", &batch_}}) {
        const db::Field& f = table_.FieldByName(column);
        // The key columns open the change list, converted as their fields keep them, so Write's
        // INSERT carries the full key.
        made.values.emplace_back(f.Index(), db::ToStorage(Value::Text(*value), f.DataType(), f.Size()));
    }
    // changed_ maps the employee to this Changes entry, whose index is changes_.size() before the
    // push.
    changed_[e] = changes_.size();
    changes_.push_back(std::move(made));
    MakeCurrent(e, false, false);
}

bool AppendixRecords::FindAnyBatch(std::string_view emp)
{
    const std::string e(emp);
    // Only employee and year are given, so the cursor lands on the employee's first record of the
    // year in key order.
    const bool stored = table_.FindKey({Value::Text(e), Value::Text(year_)});
    const std::string rec = stored ? table_.FieldByName("REC_ID").AsString() : std::string();
    auto it = changed_.find(e);
    const bool made = it != changed_.end() && changes_[it->second].made;
    // A record this run made sorts at its batch among the stored ones.
    if (made && (!stored || rec > batch_)) {
        MakeCurrent(e, false, false);
        return true;
    }
    if (!stored) {
        hasCurrent_ = false;
        return false;
    }
    // rec != batch_ marks another batch's record. It can be read, but SetMoney refuses to change
    // it. When rec equals batch_, MakeCurrent also picks up this run's changes to it.
    MakeCurrent(e, true, rec != batch_);
    return true;
}

const Value* AppendixRecords::Changed(int field) const
{
    if (curChanges_ == kNone) return nullptr;
    for (const auto& [index, value] : changes_[curChanges_].values)
        if (index == field) return &value;
    return nullptr;
}

Currency AppendixRecords::Money(std::string_view column) const
{
    if (!hasCurrent_) throw db::Error("No Appendix 8A record to read " + std::string(column) + " from");
    const db::Field& f = table_.FieldByName(column);
    if (const Value* v = Changed(f.Index())) return v->asCurrency();
    // A record made by this run reads an unchanged column as Currency(), like a fresh row.
    // Otherwise the field the table cursor stands on is read.
    return curStored_ || curOtherBatch_ ? f.AsCurrency() : Currency();
}

std::string AppendixRecords::Text(std::string_view column) const
{
    if (!hasCurrent_) throw db::Error("No Appendix 8A record to read " + std::string(column) + " from");
    const db::Field& f = table_.FieldByName(column);
    // The kept Value is rendered as a string for the field's data type.
    if (const Value* v = Changed(f.Index())) return v->asString(f.DataType());
    return curStored_ || curOtherBatch_ ? f.AsString() : std::string();
}

void AppendixRecords::SetMoney(std::string_view column, Currency value)
{
    // Only a record of the run's own batch can take changes.
    if (!hasCurrent_ || curOtherBatch_) throw db::Error("No Appendix 8A record to change");
    const db::Field& f = table_.FieldByName(column);
    // The first change to a stored record creates its Changes entry with made false, so Write will
    // only update it, never insert it.
    if (curChanges_ == kNone) {
        curChanges_ = changes_.size();
        changed_[cur_] = curChanges_;
        changes_.push_back(Changes{cur_, false, {}});
    }
    // The value as the field would keep it.
    Value stored = db::ToStorage(Value::Money(value), f.DataType(), f.Size());
    auto& values = changes_[curChanges_].values;
    // A column set twice keeps one entry with the latest value, in the place where it was first
    // set.
    for (auto& [index, v] : values)
        if (index == f.Index()) {
            v = std::move(stored);
            return;
        }
    values.emplace_back(f.Index(), std::move(stored));
}

const db::Field* AppendixRecords::FindField(std::string_view column) const { return table_.FindField(column); }

void AppendixRecords::Write(db::Connection& conn) const
{
    // One statement per set of columns, prepared once.
    std::map<std::string, std::unique_ptr<db::Query>> statements;
    auto statement = [&](const std::string& sql) -> db::Query& {
        auto& q = statements[sql];
        if (!q) {
            q = std::make_unique<db::Query>(conn);
            q->SetSql(sql);
        }
        return *q;
    };
    for (const Changes& c : changes_) {
        std::string sets;
        for (size_t k = 0; k < c.values.size(); ++k)
            sets += (k ? ", " : "") + db::QuoteIdent(table_.Fields(c.values[k].first).FieldName()) + " = :V" +
                    std::to_string(k);
        db::Query& update = statement("UPDATE IRDX8A SET " + sets +
                                      " WHERE EMPCODE = :EMPCODE AND \"YEAR\" = :YEAR AND REC_ID = :REC_ID");
        for (size_t k = 0; k < c.values.size(); ++k) update.ParamByName("V" + std::to_string(k)).SetValue(c.values[k].second);
        // The key is bound from the record's employee and the run's year and batch, converted as
        // FindOrAppend converts them.
        for (auto [column, value] : {std::pair<const char*, const std::string*>{"EMPCODE", &c.emp}, {"YEAR", &year_},
                                     {"REC_ID", &batch_}}) {
            const db::Field& f = table_.FieldByName(column);
            update.ParamByName(column).SetValue(db::ToStorage(Value::Text(*value), f.DataType(), f.Size()));
        }
        // If a row was updated, the record is done. A stored record that matched no row has been
        // removed and stays removed; only a made record goes on to be inserted.
        if (update.ExecSQL() > 0 || !c.made) continue;

        std::string names, params;
        for (size_t k = 0; k < c.values.size(); ++k) {
            names += (k ? ", " : "") + db::QuoteIdent(table_.Fields(c.values[k].first).FieldName());
            // A made record's list begins with its key columns, so the INSERT sets the full key
            // along with the changed columns.
            params += (k ? ", :V" : ":V") + std::to_string(k);
        }
        db::Query& insert = statement("INSERT INTO IRDX8A (" + names + ") VALUES (" + params + ")");
        for (size_t k = 0; k < c.values.size(); ++k) insert.ParamByName("V" + std::to_string(k)).SetValue(c.values[k].second);
        // The INSERT's row count is not checked.
        insert.ExecSQL();
    }
}

}  // namespace computation
