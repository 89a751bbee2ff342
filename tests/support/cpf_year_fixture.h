// A company for the excess-CPF figures: one CPF rate row of 2014 (serving the
// 2013 periods) and helpers that write employees and their year-to-date CPF rows.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../platform/test_db.h"
#include "platform/core/currency.h"
#include "platform/db/connection.h"
#include "shell/data_root.h"
#include "shell/signin_state.h"

inline core::Currency Amt(const char* text) { return *core::Currency::Parse(text); }

// A company with one rate row of 2014 (serving the 2013 periods): 16% employer
// and 20% employee above $1,500, stored as percentages.
class CpfYearTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_db::Connect(conn, dir.path());
        shell::CreateCompanyTables(conn);
        conn.Execute("INSERT INTO CPFNEW2 (YEAR, CPF_CAT, CPF_AGE_TYPE, AGE_FROM, AGE_TO, SALARY_TO1, SALARY_TO2, "
                     "SALARY_TO3, SALARY_TO4, SALARY_TO5, S5_ER_OW, S5_AW_EE) "
                     "VALUES (2014, 'S', '1', 0, 0, 50, 500, 750, 1500, 1500, 16, 20)");
        state.BasisYear = "2013";
        state.BasisYearNo = 2013;
        state.LoginUserId = "U1";
        state.HideWageMode = "N";
    }

    void Employee(const std::string& no, const std::string& user = "U1", const char* levy = "CLASS1")
    {
        conn.Execute("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, DOB, FUND_LEVY) VALUES (:N, :N, '1980-05-10', :L)",
                     {{"N", db::Value::Text(no)}, {"L", db::Value::Text(levy)}});
        conn.Execute("INSERT INTO EMPSERV (EMP_NO, USERID) VALUES (:N, :U)",
                     {{"N", db::Value::Text(no)}, {"U", db::Value::Text(user)}});
    }

    // One YTD row; CPF given positive, the employee's share stored negative as the payroll keeps it.
    void Ytd(const std::string& no, const std::string& period, const char* ow, const char* aw, const char* paid,
             const char* ee, const char* er)
    {
        conn.Execute("INSERT INTO YTDEMPL (EMPCODE, PERIOD, CYCLE, CPFOWWAGE, CPFAWWAGE, ACTUAL_AW_PAID, EMPLOYEECPF, "
                     "EMPLOYERCPF) VALUES (:N, :P, 'E', :OW, :AW, :PAID, :EE, :ER)",
                     {{"N", db::Value::Text(no)}, {"P", db::Value::Text(period)},
                      {"OW", db::Value::Money(Amt(ow))}, {"AW", db::Value::Money(Amt(aw))},
                      {"PAID", db::Value::Money(Amt(paid))}, {"EE", db::Value::Money(-Amt(ee))},
                      {"ER", db::Value::Money(Amt(er))}});
    }

    // Eleven months of ordinary wages at the monthly CPF, then December with its AW.
    void Year(const std::string& no, const char* ow, const char* monthEe, const char* monthEr, const char* aw,
              const char* paid, const char* decEe, const char* decEr)
    {
        for (int m = 1; m <= 11; ++m)
            Ytd(no, "2013" + std::string(m < 10 ? "0" : "") + std::to_string(m), ow, "0", "0", monthEe, monthEr);
        Ytd(no, "201312", ow, aw, paid, decEe, decEr);
    }

    testing_db::TempDir dir;
    db::Connection conn;
    shell::TSignInState state;
};

