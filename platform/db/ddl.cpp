/*
 * Turns table definitions into DDL through the connection's session and runs it as one script.
 * CreateTable runs one table's statements; CreateSchema gathers the statements for every catalogue
 * table that passes the filter and is absent, and runs them inside a TransactionScope. Both end by
 * calling ForgetSchema on the connection, after the script has run.
 */
#include "platform/db/ddl.h"

#include "platform/db/connection.h"
#include "platform/db/engine.h"
#include "platform/db/error.h"

namespace db {

std::vector<std::string> CreateTableStatements(const Connection& c, const TableDef& t)
{
    return c.session().CreateTableStatements(t);
}

namespace {
std::string Script(const std::vector<std::string>& statements)
{
    std::string s;
    // Each statement is closed with a semicolon and newline: {"CREATE TABLE A (...)", "CREATE
    // INDEX I ON A (...)"} becomes "CREATE TABLE A (...);\nCREATE INDEX I ON A (...);\n".
    for (auto& st : statements) s += st + ";\n";
    return s;
}
}  // namespace

void CreateTable(Connection& c, const TableDef& t)
{
    // Rows the connection still holds for bulk writing are flushed before the table is created.
    c.FlushBulk();
    c.session().Exec(Script(CreateTableStatements(c, t)));
    c.ForgetSchema();
}

void CreateSchema(Connection& c, const Catalogue& cat, const std::function<bool(const TableDef&)>& include)
{
    std::vector<std::string> statements;
    for (auto& t : cat.tables())
        if ((!include || include(*t)) && !c.TableExists(t->name))
            for (auto& s : CreateTableStatements(c, *t)) statements.push_back(std::move(s));
    // One script in one transaction: a server creates the whole schema in one round trip.
    TransactionScope tx(c);
    // With nothing to create, the transaction is still committed and the schema still forgotten.
    if (!statements.empty()) c.session().Exec(Script(statements));
    tx.Commit();
    c.ForgetSchema();
}

}  // namespace db
