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

// The rows of each table of the catalogue the database has; `skip` names
// tables left out (work rows a user keeps for himself).
inline TableRows DumpTables(db::Connection& c, const std::vector<std::string>& skip = {})
{
    TableRows out;
    for (const db::TableDef* t : testing_demo::detail::CompanyTables()) {
        if (!c.TableExists(t->name) || std::find(skip.begin(), skip.end(), t->name) != skip.end()) continue;
        std::vector<std::string>& rows = out[t->name];
        db::Query q(c);
        q.SetSql("SELECT * FROM " + db::QuoteIdent(t->name));
        for (q.Open(); !q.Eof(); q.Next()) {
            std::string row;
            for (int i = 0; i < q.FieldCount(); ++i) row += q.Fields(i).AsString() + '\x1f';
            rows.push_back(std::move(row));
        }
        std::sort(rows.begin(), rows.end());
    }
    return out;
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
