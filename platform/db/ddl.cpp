#include "platform/db/ddl.h"

#include "platform/db/connection.h"
#include "platform/db/dialect.h"
#include "platform/db/error.h"

namespace db {

namespace {
std::string ColumnType(const ColumnDef& c)
{
    switch (c.type) {
    case FieldType::Text: return "VARCHAR(" + std::to_string(c.width > 0 ? c.width : 255) + ")";
    case FieldType::Memo: return "TEXT";
    case FieldType::Integer: return "INTEGER";
    case FieldType::AutoInc: return "INTEGER PRIMARY KEY AUTOINCREMENT";
    case FieldType::Float: return c.width > 0 ? "DOUBLE(" + std::to_string(c.width) + "," + std::to_string(c.decimals) + ")" : "DOUBLE";
    case FieldType::Currency: return "CURRENCY";
    case FieldType::Date: return "DATE";
    case FieldType::DateTime: return "TIMESTAMP";
    case FieldType::Logical: return "LOGICAL";
    case FieldType::Blob: return "BLOB";
    }
    return "TEXT";
}
}  // namespace

std::vector<std::string> CreateTableStatements(const TableDef& t)
{
    std::vector<std::string> out;
    std::string q = QuoteIdent(t.name);
    std::string sql = "CREATE TABLE " + q + " (";
    for (size_t i = 0; i < t.columns.size(); ++i) {
        if (i) sql += ", ";
        sql += QuoteIdent(t.columns[i].name) + " " + ColumnType(t.columns[i]);
    }
    sql += ")";
    out.push_back(sql);
    for (auto& ix : t.indexes) {
        std::string cols;
        for (size_t i = 0; i < ix.columns.size(); ++i) cols += (i ? "," : "") + QuoteIdent(ix.columns[i]);
        out.push_back(std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") + "INDEX " +
                      QuoteIdent(t.name + "__" + ix.name) + " ON " + q + " (" + cols + ")");
    }
    // Text written by plain SQL ('' or 'ABC  ') is stored as the cursors store it.
    std::string when, set;
    for (auto& c : t.columns) {
        if (c.type != FieldType::Text && c.type != FieldType::Memo) continue;
        std::string col = QuoteIdent(c.name);
        if (!when.empty()) { when += " OR "; set += ", "; }
        if (c.type == FieldType::Text) {
            when += "NEW." + col + "='' OR substr(NEW." + col + ",-1)=' '";
            set += col + "=NULLIF(RTRIM(" + col + ",' '),'')";
        } else {
            when += "NEW." + col + "=''";
            set += col + "=NULLIF(" + col + ",'')";
        }
    }
    if (!when.empty()) {
        for (const char* ev : {"INSERT", "UPDATE"}) {
            out.push_back("CREATE TRIGGER " + QuoteIdent(t.name + "__TRIM_" + ev) + " AFTER " + ev + " ON " + q +
                          " WHEN " + when + " BEGIN UPDATE " + q + " SET " + set + " WHERE rowid=NEW.rowid; END");
        }
    }
    return out;
}

void CreateTable(Connection& c, const TableDef& t)
{
    for (auto& s : CreateTableStatements(t)) c.ExecuteScript(s);
    c.ForgetSchema();
}

void CreateSchema(Connection& c, const Catalogue& cat, const std::function<bool(const TableDef&)>& include)
{
    TransactionScope tx(c);
    for (auto& t : cat.tables())
        if ((!include || include(*t)) && !c.TableExists(t->name)) {
            for (auto& s : CreateTableStatements(*t)) c.ExecuteScript(s);
        }
    tx.Commit();
    c.ForgetSchema();
}

}  // namespace db
