// Reading a test's database back: the first value of a statement, or every
// row as text to compare a table before and after.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/query.h"

namespace testing_db {

// The first value of the first row as a whole number; 0 when there is no row.
inline int64_t Count(db::Connection& c, const std::string& sql)
{
    db::Query q(c);
    q.SetSql(sql);
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

// The first value of the first row as text; "" when there is no row or it is NULL.
inline std::string FirstText(db::Connection& c, const std::string& sql)
{
    db::Query q(c);
    q.SetSql(sql);
    q.Open();
    if (q.Eof() || q.Fields(0).IsNull()) return {};
    return q.Fields(0).AsString();
}

// Every row of the statement, its values as text each followed by "|", a line a row.
inline std::string RowsText(db::Connection& c, const std::string& sql)
{
    std::string out;
    db::Query q(c);
    q.SetSql(sql);
    for (q.Open(); !q.Eof(); q.Next()) {
        for (int i = 0; i < q.FieldCount(); ++i) out += q.Fields(i).AsString() + "|";
        out += "\n";
    }
    return out;
}

}  // namespace testing_db
