// Table definitions: the one place where a table's columns, widths, keys and
// indexes are written down. The company schema is created from these, and the
// cursors use them to type their fields and to quote odd column names.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db {

enum class FieldType {
    Text,      // fixed-width character column; stored right-trimmed, empty as NULL
    Memo,      // long text
    Integer,   // whole number (also short and long integer columns)
    AutoInc,   // integer assigned by the table on insert
    Float,     // floating point number (optionally with width and decimals for display)
    Currency,  // money, four decimals, read as core::Currency
    Date,      // calendar date; NULL is "no date"
    DateTime,  // timestamp
    Logical,   // Boolean
    Blob       // binary data (a stored PDF file)
};

const char* FieldTypeName(FieldType t);

struct ColumnDef {
    std::string name;
    FieldType type = FieldType::Text;
    int width = 0;     // characters for Text; display width for Float
    int decimals = 0;  // decimals for Float
};

struct IndexDef {
    std::string name;                  // index (tag) name; "PRIMARY" for the table's key
    std::vector<std::string> columns;  // in key order
    bool unique = false;
};

struct TableDef {
    std::string name;  // bare SQL name in upper case, e.g. "IR8APARA"
    std::vector<ColumnDef> columns;
    std::vector<IndexDef> indexes;
    bool encrypted = false;  // the payroll system keeps it encrypted (table password applies)

    // Builder: each call adds one column, in the order of the table.
    TableDef& text(std::string col, int width);
    TableDef& memo(std::string col);
    TableDef& integer(std::string col);
    TableDef& autoinc(std::string col);
    TableDef& number(std::string col, int width = 0, int decimals = 0);  // floating point
    TableDef& money(std::string col);
    TableDef& date(std::string col);
    TableDef& datetime(std::string col);
    TableDef& logical(std::string col);
    TableDef& blob(std::string col);
    // Keys: columns separated by ";" as the payroll system writes them ("EMP_NO;YEAR").
    TableDef& key(std::string_view cols);  // unique index named "PRIMARY"
    TableDef& index(std::string name, std::string_view cols, bool unique = false);
    TableDef& setEncrypted(bool on = true);

    const ColumnDef* column(std::string_view col) const;  // case-insensitive; null when absent
    int columnIndex(std::string_view col) const;           // -1 when absent
    const IndexDef* findIndex(std::string_view name) const;
    const IndexDef* primaryKey() const;
    const ColumnDef* autoIncColumn() const;

private:
    TableDef& add(std::string col, FieldType t, int width = 0, int decimals = 0);
};

// Every table the program knows. Lookups accept the bare name, the file name
// ("IR8APARA.ADT") and any case.
class Catalogue {
public:
    TableDef& table(std::string name);  // adds a table; a second add of one name is an error
    const TableDef* find(std::string_view name) const;
    const TableDef& get(std::string_view name) const;  // throws db::Error when absent
    const std::vector<std::unique_ptr<TableDef>>& tables() const { return tables_; }

    static std::string BareName(std::string_view name);  // upper case, ".ADT"/".DBF" removed

private:
    std::vector<std::unique_ptr<TableDef>> tables_;
    std::map<std::string, TableDef*> byName_;
};

std::vector<std::string> SplitKeyFields(std::string_view cols);  // "A;B" -> {"A","B"}

// A column's declared type as the payroll database writes it ("VARCHAR(12)",
// "CURRENCY", "LOGICAL"); FieldTypeFromDecl reads it back.
std::string DeclaredType(const ColumnDef& c);

}  // namespace db
