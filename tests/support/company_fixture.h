// A fresh company database with every table of the catalogue, and user U1
// signed in for the basis year 2013 without filters; the small fixtures of
// the employee record, the share options and the CPF figures build on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "../platform/test_db.h"
#include "platform/db/connection.h"
#include "shell/data_root.h"
#include "shell/signin_state.h"
#include "tests/support/db_readers.h"

class CompanyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_db::Connect(conn, dir.path());
        shell::CreateCompanyTables(conn);
        state.BasisYear = "2013";
        state.BasisYearNo = 2013;
        state.LoginUserId = "U1";
        state.HideWageMode = "N";
    }

    int64_t Count(const std::string& sql) { return testing_db::Count(conn, sql); }
    // The first value as text ("" for none or NULL).
    std::string Text(const std::string& sql) { return testing_db::FirstText(conn, sql); }

    testing_db::TempDb dir;
    db::Connection conn;
    shell::TSignInState state;
};
