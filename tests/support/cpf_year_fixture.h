// A company for the excess-CPF figures: one CPF rate row of 2014 (serving the
// 2013 periods) and helpers that write employees and their year-to-date CPF rows.
#pragma once

#include <string>

#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "tests/support/company_fixture.h"

inline core::Currency Amt(const char* text) { return *core::Currency::Parse(text); }

// A company with one rate row of 2014 (serving the 2013 periods): 16% employer
// and 20% employee above $1,500, stored as percentages.
class CpfYearTest : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        conn.Execute("INSERT INTO CPFNEW2 (YEAR, CPF_CAT, CPF_AGE_TYPE, AGE_FROM, AGE_TO, SALARY_TO1, SALARY_TO2, "
                     "SALARY_TO3, SALARY_TO4, SALARY_TO5, S5_ER_OW, S5_AW_EE) "
                     "VALUES (2014, 'S', '1', 0, 0, 50, 500, 750, 1500, 1500, 16, 20)");
    }

    void Employee(const std::string& no, const std::string& user = "U1", const char* levy = "CLASS1",
                  core::Date dob = core::Date::FromYmd(1980, 5, 10), core::Date prApproved = {})
    {
        AddEmployee(no, {{"EMP_NAME", db::Value::Text(no)}, {"DOB", db::Value::OfDate(dob)},
                         {"FUND_LEVY", db::Value::Text(levy)},
                         {"PR_APPROVE_DATE", prApproved ? db::Value::OfDate(prApproved) : db::Value::Null()}},
                    user);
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

    // In place of the one row: the 2013 rates (rate year 2014) of citizens and of
    // permanent residents from their third year, as published for total wages of
    // $1,500 and above, and the published graduated rows below $750 for ages up
    // to 55 (figures-2013.md). Band 3 ($750 to $1,500, not at hand) is left out:
    // no employer rate, so such a wage stays in band 2.
    void OfficialRates()
    {
        conn.Execute("DELETE FROM CPFNEW2");
        // Band 1 ($50 to $500): employer b1Er % of (wage - b1MinusEr). Band 2 ($500 to
        // $750): the same employer share and b2Ee % of (wage - 500) for the employee.
        struct Row {
            int type, from, to;
            double b1Er;
            const char* b1MinusEr;
            double b2Ee, s5Er, s5Ee;
        } rows[] = {
            {1, 0, 35, 16, "0", 48, 16, 20},        {2, 35, 45, 10.63, "50", 48, 16, 20},
            {3, 45, 50, 10.63, "50", 48, 16, 20},   {4, 50, 55, 9.3, "50", 44.4, 14, 18.5},
            {5, 55, 60, 0, "0", 0, 10.5, 13},       {6, 60, 65, 0, "0", 0, 7, 7.5},
            {7, 65, 0, 0, "0", 0, 6.5, 5},
        };
        for (const char* cat : {"S", "PR3"})
            for (const Row& r : rows)
                conn.Execute("INSERT INTO CPFNEW2 (YEAR, CPF_CAT, CPF_AGE_TYPE, AGE_FROM, AGE_TO, SALARY_TO1, "
                             "SALARY_TO2, SALARY_TO3, SALARY_TO4, SALARY_TO5, \"S1_ER%\", S1_MINUS_ER, \"S2_ER%\", "
                             "S2_MINUS_ER, \"S2_EE%\", S2_MINUS_EE, S5_ER_OW, S5_AW_EE) "
                             "VALUES (2014, :C, :T, :F, :TO, 50, 500, 750, 1500, 1500, :E1, :M1, :E1, :M1, :EE2, 500, "
                             ":S5ER, :S5EE)",
                             {{"C", db::Value::Text(cat)}, {"T", db::Value::Text(std::to_string(r.type))},
                              {"F", db::Value::Real(r.from)}, {"TO", db::Value::Real(r.to)},
                              {"E1", db::Value::Real(r.b1Er)}, {"M1", db::Value::Money(Amt(r.b1MinusEr))},
                              {"EE2", db::Value::Real(r.b2Ee)}, {"S5ER", db::Value::Real(r.s5Er)},
                              {"S5EE", db::Value::Real(r.s5Ee)}});
    }
};

