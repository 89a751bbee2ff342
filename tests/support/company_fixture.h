// A fresh company database with every table of the catalogue, and user U1
// signed in for the basis year 2013 without filters; the small fixtures of
// the employee record, the share options and the CPF figures build on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../platform/test_db.h"
#include "platform/db/connection.h"
#include "platform/db/dialect.h"
#include "shell/data_root.h"
#include "shell/signin_state.h"
#include "tests/support/db_readers.h"

class CompanyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_db::Connect(conn, DatabasePath());
        shell::CreateCompanyTables(conn);
        state.BasisYear = "2013";
        state.BasisYearNo = 2013;
        state.LoginUserId = "U1";
        state.HideWageMode = "N";
    }

    // An employee with the given columns, on the user's list of employees.
    void AddEmployee(const std::string& no, const std::vector<std::pair<std::string, db::Value>>& columns,
                     const std::string& user = "U1")
    {
        std::string names = "EMP_NO", marks = ":P0";
        std::vector<std::pair<std::string, db::Value>> params{{"P0", db::Value::Text(no)}};
        for (const auto& [column, value] : columns) {
            const std::string p = "P" + std::to_string(params.size());
            names += ", " + db::QuoteIdent(column);
            marks += ", :" + p;
            params.emplace_back(p, value);
        }
        conn.Execute("INSERT INTO EMPLOYEE (" + names + ") VALUES (" + marks + ")", params);
        conn.Execute("INSERT INTO EMPSERV (EMP_NO, USERID) VALUES (:N, :U)",
                     {{"N", db::Value::Text(no)}, {"U", db::Value::Text(user)}});
    }

    int64_t Count(const std::string& sql) { return testing_db::Count(conn, sql); }
    // Where the company is made: a fresh place of the engine under test.
    virtual std::string DatabasePath() { return dir.path(); }

    // The first value as text ("" for none or NULL).
    std::string Text(const std::string& sql) { return testing_db::FirstText(conn, sql); }

    testing_db::TempDb dir;
    db::Connection conn;
    shell::TSignInState state;
};
