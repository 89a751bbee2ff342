// A company for the CPF recalculation: the rate row of CpfYearTest (16% and
// 20% above $1,500), the company year and year parameters of 2013, a monthly
// pay group, and helpers that write pay headers with their items and read
// figures back.
#pragma once

#include <string>

#include "tests/support/cpf_year_fixture.h"
#include "platform/db/query.h"
#include "tests/support/db_readers.h"

class CpfRecalcTest : public CpfYearTest {
protected:
    void SetUp() override
    {
        CpfYearTest::SetUp();
        conn.Execute("INSERT INTO PAYPARA1 (YEAR, COMPANY, RESTDAY_FUND, DEDUCT_MID_CPF) "
                     "VALUES ('2013', 'RECALC TEST PTE LTD', 'O', 'F')");
        conn.Execute("INSERT INTO IR8APARA (YEAR, PAID_1997_1998, BONUS_PERIOD, BONUS_PAID_1999, IS_CONVERTED) "
                     "VALUES ('2013', 'T', '201312', 'F', 'F')");
        conn.Execute("INSERT INTO ALLOWNCE (ALLOW_CODE, YEAR, IS_FUND) VALUES ('BONUS', '2013', 'A')");
        conn.Execute("INSERT INTO ALLOWNCE (ALLOW_CODE, YEAR, IS_FUND) VALUES ('TRANS', '2013', 'O')");
        for (int m = 1; m <= 12; ++m) {
            const core::Date start = core::Date::FromYmd(2013, m, 1);
            conn.Execute("INSERT INTO PGRP_TRX (PAY_GROUP, PERIOD, YEAR, START_DATE, END_DATE, MID_DATE) "
                         "VALUES ('MONTHLY', :P, '2013', :S, :E, :M)",
                         {{"P", db::Value::Text(Period(m))},
                          {"S", db::Value::OfDate(start)},
                          {"E", db::Value::OfDate(core::Date::FromYmd(2013, m, core::Date::DaysInMonth(2013, m)))},
                          {"M", db::Value::OfDate(core::Date::FromYmd(2013, m, 15))}});
        }
        state.ActiveCompanyCode = "RCT";
        state.ActiveCompanyName = "RECALC TEST PTE LTD";
    }

    static std::string Period(int m) { return "2013" + std::string(m < 10 ? "0" : "") + std::to_string(m); }

    // An employee of the monthly pay group, hired long before the year.
    void Staff(const std::string& no, const std::string& user = "U1", const char* levy = "CLASS1")
    {
        Employee(no, user, levy);
        conn.Execute("UPDATE EMPLOYEE SET PAY_GROUP = 'MONTHLY', HIRED_DATE = '2005-01-03' WHERE EMP_NO = :N",
                     {{"N", db::Value::Text(no)}});
    }

    // A pay header with the CPF the payroll took (given positive) and its record.
    void Pay(const std::string& no, const std::string& period, const char* basic, const char* ee, const char* er,
             const char* aw = "0", const char* code = "BONUS")
    {
        conn.Execute("INSERT INTO P_HTRX (PERIOD, CYCLE, EMPCODE, BASIC, CPF_WAGE, CPFEMPEE, CPFEMPER, TOTAL_CPF) "
                     "VALUES (:P, 'E', :N, :B, :W, :EE, :ER, :T)",
                     {{"P", db::Value::Text(period)}, {"N", db::Value::Text(no)}, {"B", db::Value::Money(Amt(basic))},
                      {"W", db::Value::Money(Amt(basic) + Amt(aw))}, {"EE", db::Value::Money(-Amt(ee))},
                      {"ER", db::Value::Money(Amt(er))}, {"T", db::Value::Money(Amt(ee) + Amt(er))}});
        if (Amt(aw) != core::Currency())
            conn.Execute("INSERT INTO P_DTRXAW (PERIOD, CYCLE, EMPCODE, ALLW_DED_CODE, AMOUNT) VALUES (:P, 'E', :N, :C, :A)",
                         {{"P", db::Value::Text(period)}, {"N", db::Value::Text(no)}, {"C", db::Value::Text(code)},
                          {"A", db::Value::Money(Amt(aw))}});
        Ytd(no, period, basic, aw, aw, ee, er);
    }

    // Twelve months of the same pay.
    void PayYear(const std::string& no, const char* basic, const char* ee, const char* er)
    {
        for (int m = 1; m <= 12; ++m) Pay(no, Period(m), basic, ee, er);
    }

    using CpfYearTest::Ytd;
    // A column of an end-of-month record, as "0.00" text.
    std::string Ytd(const std::string& emp, const std::string& period, const char* column)
    {
        return Money("SELECT " + std::string(column) + " FROM YTDEMPL WHERE EMPCODE = '" + emp + "' AND PERIOD = '" +
                     period + "' AND CYCLE = 'E'")
            .toString2();
    }

    core::Currency Money(const std::string& sql)
    {
        db::Query q(conn);
        q.SetSql(sql);
        q.Open();
        return q.Eof() ? core::Currency() : q.Fields(0).AsCurrency();
    }
    // Every row of the tables the run writes, as text: to compare before and after.
    std::string Snapshot()
    {
        std::string out;
        for (const char* sql : {"SELECT * FROM YTDEMPL ORDER BY EMPCODE, PERIOD, CYCLE",
                                "SELECT * FROM EMPBONUS ORDER BY EMPCODE, PERIOD, CYCLE",
                                "SELECT PERIOD, CYCLE, EMPCODE, CPF_WAGE FROM P_HTRX ORDER BY PERIOD, CYCLE, EMPCODE",
                                "SELECT * FROM MEMO ORDER BY EMPCODE"})
            out += testing_db::RowsText(conn, sql);
        return out;
    }
};
