// Small company databases for the sign-in and main menu tests: every table of
// the catalogue, and only the rows a test puts in.
#pragma once

#include <QString>

#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>

#include "../platform/test_db.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/db/value.h"
#include "shell/data_root.h"
#include "shell/session.h"
#include "tests/support/db_readers.h"

// Failure messages show texts, not code units.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace signin_fixture {

using Col = std::pair<const char*, db::Value>;

inline db::Value T(std::string_view s) { return db::Value::Text(s); }
inline db::Value D(int y, int m, int d) { return db::Value::OfDate(core::Date::FromYmd(y, m, d)); }
inline db::Value B(bool b) { return db::Value::Bool(b); }

inline void Insert(db::Connection& c, const std::string& table, std::initializer_list<Col> cols)
{
    db::Table t(c, table);
    t.Open();
    t.Append();
    for (const auto& [name, value] : cols) t.FieldByName(name).SetValue(value);
    t.Post();
}

using testing_db::Count;

// A company database in its own temporary folder, as the session's company.
struct Company {
    testing_db::TempDb dir;
    shell::Session session;
    db::Connection& conn = session.Company;

    Company()
    {
        testing_db::Connect(conn, dir.path(), true);
        shell::CreateCompanyTables(conn);
    }
};

// The basis year's company row (PAYPARA1) and parameter row (IR8APARA) that
// the main menu looks for when it is shown.
inline void YearRows(db::Connection& c, const char* company = "Fixture Pte Ltd")
{
    Insert(c, "PAYPARA1", {{"YEAR", T("2013")}, {"COMPANY", T(company)}});
    Insert(c, "IR8APARA", {{"YEAR", T("2013")}});
}

// A saved query line (QUERY, PQUERY, CQUERY).
inline void Line(db::Connection& c, const char* table, const char* code, const char* status, const char* field,
                 const char* op, const char* value, const char* status2, const char* relation, const char* type)
{
    Insert(c, table,
           {{"CODE", T(code)}, {"STATUS", T(status)}, {"FIELD", T(field)}, {"OP", T(op)}, {"VALUE", T(value)},
            {"STATUS2", T(status2)}, {"RELATION", T(relation)}, {"TYPE", T(type)}});
}

}  // namespace signin_fixture
