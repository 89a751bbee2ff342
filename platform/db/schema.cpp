/*
 * Describes a database's tables in memory. A Catalogue owns TableDefs under normalized bare names.
 * Each TableDef is built by chained calls that add columns and then indexes, and an index may only
 * name columns already added. Helpers give each FieldType a short name and an SQL declared type,
 * and split a ";"-separated key list. All name lookups and duplicate checks ignore case.
 */
#include "platform/db/schema.h"

#include "platform/core/text.h"
#include "platform/db/error.h"

namespace db {

const char* FieldTypeName(FieldType t)
{
    switch (t) {
    case FieldType::Text: return "text";
    case FieldType::Memo: return "memo";
    case FieldType::Integer: return "integer";
    case FieldType::AutoInc: return "autoinc";
    case FieldType::Float: return "float";
    case FieldType::Currency: return "currency";
    case FieldType::Date: return "date";
    case FieldType::DateTime: return "timestamp";
    case FieldType::Logical: return "logical";
    case FieldType::Blob: return "blob";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

std::string DeclaredType(const ColumnDef& c)
{
    switch (c.type) {
    // A width of zero or less gives VARCHAR(255); a width of 40 gives VARCHAR(40).
    case FieldType::Text: return "VARCHAR(" + std::to_string(c.width > 0 ? c.width : 255) + ")";
    case FieldType::Memo: return "TEXT";
    case FieldType::Integer: return "INTEGER";
    case FieldType::AutoInc: return "INTEGER PRIMARY KEY AUTOINCREMENT";
    case FieldType::Float:
        // Width 10 with 2 decimals gives DOUBLE(10,2); width 0 gives plain DOUBLE, whatever the
        // decimals.
        return c.width > 0 ? "DOUBLE(" + std::to_string(c.width) + "," + std::to_string(c.decimals) + ")" : "DOUBLE";
    case FieldType::Currency: return "CURRENCY";
    case FieldType::Date: return "DATE";
    case FieldType::DateTime: return "TIMESTAMP";
    case FieldType::Logical: return "LOGICAL";
    case FieldType::Blob: return "BLOB";
    }
    return "TEXT";
}

std::vector<std::string> SplitKeyFields(std::string_view cols)
{
    std::vector<std::string> out;
    // Blanks around each part are trimmed and empty parts are dropped: " NO ; NAME;;" gives {"NO",
    // "NAME"}.
    for (auto& part : core::Split(cols, ';')) {
        std::string_view p = core::RTrimBlanks(part);
        while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
        if (!p.empty()) out.emplace_back(p);
    }
    return out;
}

TableDef& TableDef::add(std::string col, FieldType t, int width, int decimals)
{
    // The duplicate check goes through columnIndex, so "Amount" after "AMOUNT" is rejected.
    if (columnIndex(col) >= 0) throw Error("Column " + col + " declared twice in table " + name);
    columns.push_back(ColumnDef{std::move(col), t, width, decimals});
    return *this;
}

TableDef& TableDef::text(std::string col, int width) { return add(std::move(col), FieldType::Text, width); }
TableDef& TableDef::memo(std::string col) { return add(std::move(col), FieldType::Memo); }
TableDef& TableDef::integer(std::string col) { return add(std::move(col), FieldType::Integer); }
TableDef& TableDef::autoinc(std::string col) { return add(std::move(col), FieldType::AutoInc); }
TableDef& TableDef::number(std::string col, int width, int decimals)
{
    return add(std::move(col), FieldType::Float, width, decimals);
}
TableDef& TableDef::money(std::string col) { return add(std::move(col), FieldType::Currency); }
TableDef& TableDef::date(std::string col) { return add(std::move(col), FieldType::Date); }
TableDef& TableDef::datetime(std::string col) { return add(std::move(col), FieldType::DateTime); }
TableDef& TableDef::logical(std::string col) { return add(std::move(col), FieldType::Logical); }
TableDef& TableDef::blob(std::string col) { return add(std::move(col), FieldType::Blob); }

// The primary key is just the index named PRIMARY, so a second key() call or an index called
// "primary" throws as a duplicate.
TableDef& TableDef::key(std::string_view cols) { return index("PRIMARY", cols, true); }

TableDef& TableDef::index(std::string idxName, std::string_view cols, bool unique)
{
    if (findIndex(idxName)) throw Error("Index " + idxName + " declared twice in table " + name);
    // Each listed column is checked against the columns already added, so columns must be declared
    // before the index that uses them.
    IndexDef ix{std::move(idxName), SplitKeyFields(cols), unique};
    for (auto& c : ix.columns)
        if (columnIndex(c) < 0) throw Error("Index " + ix.name + " of table " + name + " names unknown column " + c);
    indexes.push_back(std::move(ix));
    return *this;
}

TableDef& TableDef::setEncrypted(bool on)
{
    encrypted = on;
    return *this;
}

int TableDef::columnIndex(std::string_view col) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (core::IEquals(columns[i].name, col)) return static_cast<int>(i);
    return -1;
}

const ColumnDef* TableDef::column(std::string_view col) const
{
    int i = columnIndex(col);
    return i < 0 ? nullptr : &columns[i];
}

const IndexDef* TableDef::findIndex(std::string_view idx) const
{
    for (auto& ix : indexes)
        if (core::IEquals(ix.name, idx)) return &ix;
    return nullptr;
}

const IndexDef* TableDef::primaryKey() const { return findIndex("PRIMARY"); }

const ColumnDef* TableDef::autoIncColumn() const
{
    // The first AutoInc column is returned if more than one was declared.
    for (auto& c : columns)
        if (c.type == FieldType::AutoInc) return &c;
    return nullptr;
}

std::string Catalogue::BareName(std::string_view n)
{
    // Upper-cases, trims trailing blanks and strips a known extension: "ledger.adt " gives
    // "LEDGER". The size check keeps a name that is only the extension.
    std::string u = core::Upper(core::RTrimBlanks(n));
    for (const char* ext : {".ADT", ".DBF", ".ADI"})
        if (u.size() > 4 && u.compare(u.size() - 4, 4, ext) == 0) u.resize(u.size() - 4);
    return u;
}

TableDef& Catalogue::table(std::string name)
{
    std::string bare = BareName(name);
    // Duplicates are found by bare name, so "Ledger" and "LEDGER.ADT" clash.
    if (byName_.count(bare)) throw Error("Table " + bare + " declared twice");
    // Each TableDef sits behind its own allocation, so the pointers in byName_ and the references
    // handed out stay valid as tables_ grows.
    tables_.push_back(std::make_unique<TableDef>());
    TableDef* t = tables_.back().get();
    t->name = bare;
    byName_[bare] = t;
    return *t;
}

const TableDef* Catalogue::find(std::string_view name) const
{
    // The name is normalized as table() stored it, so any case or extension finds the table.
    auto it = byName_.find(BareName(name));
    return it == byName_.end() ? nullptr : it->second;
}

const TableDef& Catalogue::get(std::string_view name) const
{
    if (auto* t = find(name)) return *t;
    // The message repeats the name as the caller gave it, not its bare form.
    throw Error("Table " + std::string(name) + " is not a table of this database");
}

}  // namespace db
