// Every row of a company's tables as text, to compare a database before and
// after something that must not change it. Rows are sorted within a table, so
// the dump does not depend on the order an engine returns them in.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "tests/support/demo_company.h"

namespace testing_db {

using TableRows = std::map<std::string, std::vector<std::string>>;

// The rows the query reads, each as text, sorted.
inline std::vector<std::string> SortedRows(db::Query& q)
{
    std::vector<std::string> rows;
    for (q.Open(); !q.Eof(); q.Next()) {
        std::string row;
        for (int i = 0; i < q.FieldCount(); ++i) row += q.Fields(i).AsString() + '\x1f';
        rows.push_back(std::move(row));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The tables where each user keeps rows of his own under his USERID: his
// service rows, his IR8A work rows and their diagnostic trail, his
// pay-history rows and his last submission's messages.
inline const std::vector<std::string>& UsersOwnTables()
{
    static const std::vector<std::string> tables = {"EMPSERV", "ERRORLOG", "IR8AR", "IRASDIAGNOSTIC", "P_HIST1"};
    return tables;
}

// The rows of each table of the catalogue the database has; `skip` names
// tables left out. With `user`, that user's own rows of UsersOwnTables() are
// left out too (other users' rows there are kept): what every user shares.
inline TableRows DumpTables(db::Connection& c, const std::vector<std::string>& skip = {}, const std::string& user = {})
{
    TableRows out;
    for (const db::TableDef* t : testing_demo::detail::CompanyTables()) {
        if (!c.TableExists(t->name) || std::find(skip.begin(), skip.end(), t->name) != skip.end()) continue;
        const bool own = !user.empty() && std::find(UsersOwnTables().begin(), UsersOwnTables().end(), t->name) !=
                                              UsersOwnTables().end();
        db::Query q(c);
        q.SetSql("SELECT * FROM " + db::QuoteIdent(t->name) + (own ? " WHERE USERID IS NULL OR USERID <> :USERID" : ""));
        if (own) q.ParamByName("USERID").SetAsString(user);
        out[t->name] = SortedRows(q);
    }
    return out;
}

// What every user of the company shares, as `user` may not change it.
inline TableRows DumpShared(db::Connection& c, const std::string& user, const std::vector<std::string>& skip = {})
{
    return DumpTables(c, skip, user);
}

// The tables whose rows differ, for a readable failure.
inline std::vector<std::string> ChangedTables(const TableRows& before, const TableRows& after)
{
    std::vector<std::string> out;
    for (const auto& [table, rows] : after) {
        const auto was = before.find(table);
        if (was == before.end() || was->second != rows) out.push_back(table);
    }
    return out;
}

}  // namespace testing_db
