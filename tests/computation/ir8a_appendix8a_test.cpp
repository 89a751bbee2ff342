// The Appendix 8A step of the IR8A build on the hand-worked fixture: the
// employee's additional record, benefit lines, voluntary and excess CPF,
// CPF refunds and share-option gains, as they end on the "C" work row.
#include <gtest/gtest.h>

#include <functional>

#include "computation/data_module3.h"
#include "tests/support/ir8a_fixture.h"
#include "platform/db/table.h"

namespace {

using computation::BuildResult;
using computation::TDataModule3;
using core::Currency;
using ir8a_test::AddRow;
using ir8a_test::Day;
using ir8a_test::Money;
using ir8a_test::Num;
using ir8a_test::Txt;

Currency C(const char* amount) { return *Currency::Parse(amount); }

class Ir8aAppendix8A : public ir8a_test::Ir8aFixture {
protected:
    BuildResult Build(const std::function<void(computation::BuildOptions&)>& options = {})
    {
        TDataModule3 dm(conn, state, reporter);
        computation::BuildOptions o;
        if (options) options(o);
        return dm.GenerateIR8A(o).result;
    }
    // Columns of the employee's IRDX8A row of 2013, set as the record form stores them.
    void SetRecord(const std::string& emp, const std::vector<std::pair<std::string, db::Value>>& values)
    {
        db::Table t(conn, "IRDX8A");
        t.SetIndexName("PRIMARY");
        t.Open();
        ASSERT_TRUE(t.FindKey({Txt(emp), Txt("2013"), Txt("O")})) << emp;
        t.Edit();
        for (const auto& [col, v] : values) t.FieldByName(col).SetValue(v);
        t.Post();
    }
    void AddRefund(const std::string& emp, const char* year, const char* ee, const char* er)
    {
        AddRow(conn, "IRREFUND", {{"EMPCODE", Txt(emp)}, {"YEAR1", Txt(year)}, {"EE_REFUND", Money(ee)},
                                  {"ER_REFUND", Money(er)}});
    }
    void AddGain(const std::string& emp, const char* type, core::Date granted, const char* gain)
    {
        AddRow(conn, "APPD8B", {{"EMP_NO", Txt(emp)}, {"YEAR", Txt("2013")}, {"GRPID", Num(2)}, {"TYPE", Txt("B_ESOP")},
                                {"SHARE_TYPE", Txt(type)},
                                {"DATE_SOG", granted ? db::Value::OfDate(granted) : db::Value::Null()},
                                {"GROSS_SOG", Money(gain)}});
    }

    struct Expect {
        const char *emp, *column, *amount;
    };
    void ExpectFigures(std::initializer_list<Expect> figures)
    {
        for (const Expect& f : figures)
            EXPECT_EQ(WorkMoney(f.emp, f.column).toPlainString(), C(f.amount).toPlainString())
                << f.emp << " " << f.column;
    }
};

TEST_F(Ir8aAppendix8A, FixtureRecordsRefundsAndGainsEndOnTheWorkRows)
{
    // A car benefit left in the record by an earlier build is replaced by this year's pay items first.
    Exec("UPDATE IRDX8A SET CAR_BENEFIT = 999 WHERE EMPCODE = 'E002'");
    ASSERT_EQ(Build(), BuildResult::Completed);
    ExpectFigures({
        // E002: 12 x 250 car benefit from pay items is the value in kind. Gains: ESOW 5000
        // (any grant date) is taxable; the ESOP granted 31 Dec 2002 counts before 2003 as
        // his record answers "E", and stays out of PROFIT.
        {"E002", "VALUEINKIND", "3000"},
        {"E002", "PROFIT", "5000"},
        {"E002", "PROFIT_AFTER_2003", "5000"},
        {"E002", "PROFIT_BEFORE_2003", "3000"},
        {"E002", "DIRECTORFEE", "20000"},
        // TOTAL: the record's fund and accrual (none) replace it, then 3000 in kind + 5000 profit.
        {"E002", "TOTAL", "8000"},
        // E003, no record: employer voluntary CPF 12 x 80 = 960, less the 100 employer refund.
        {"E003", "VOLEMPER", "960"},
        {"E003", "PAYMENT_IN_LIEU", "960"},
        {"E003", "VARIANCE", "860"},
        {"E003", "VOLEMPEE", "0"},
        {"E003", "VALUEINKIND", "0"},
        {"E003", "TOTAL", "860"},
        {"E003", "CPFEE", "9600"},
        // E004: his one benefit line of 600; TOTAL = 970 global allowance + 600.
        {"E004", "VALUEINKIND", "600"},
        {"E004", "TOTAL", "1570"},
        {"E004", "PROFIT", "0"},
    });
}

TEST_F(Ir8aAppendix8A, RecordAmountsAreRoundedOneByOneAndTheBenefitSumOnce)
{
    SetRecord("E004", {{"VALUESELF", Money("1000.75")},
                       {"CAR_BENEFIT1", Money("200.50")},
                       {"2%BASE_SALARY", Money("99.99")},
                       {"TEL", Money("120.60")},
                       {"SERVANT", Money("300.70")},
                       {"FUND_PAID_EMPLOYER", Money("400.90")},
                       {"ACCRUED_2", Money("50.50")},
                       {"DIRECTOR_FEE", Money("1500.80")}});
    AddRow(conn, "IR8AREC", {{"EMPCODE", Txt("E004")}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")},
                             {"CODE", Txt("B-1")}, {"TOTAL", Money("10.45")}});
    // An amended line sorts before the original ones; it neither counts nor hides them.
    AddRow(conn, "IR8AREC", {{"EMPCODE", Txt("E004")}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("A")},
                             {"CODE", Txt("A-1")}, {"TOTAL", Money("999")}});
    AddRow(conn, "IR8AREC", {{"EMPCODE", Txt("E004")}, {"YEAR", Txt("2012")}, {"REC_ID", Txt("O")},
                             {"CODE", Txt("A-1")}, {"TOTAL", Money("777")}});

    struct Case {
        bool roundDown;
        const char *inKind, *total, *directorFee;
    } cases[] = {
        // In kind: 1000 + 200 + 99, then (120 + 300 + 600 + 10.45) cut once to 1030: 2329.
        // TOTAL: 400 + 50 from the record, 970 global allowance, 2329 in kind.
        {true, "2329", "3749", "1500"},
        // Unrounded: 1301.24 + 1031.75; 451.40 + 970.97 + 2332.99.
        {false, "2332.99", "3755.36", "1500.80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roundDown);
        ASSERT_EQ(Build([&](computation::BuildOptions& dm) { dm.RoundDownDollar = c.roundDown; }), BuildResult::Completed);
        ExpectFigures({{"E004", "VALUEINKIND", c.inKind},
                       {"E004", "TOTAL", c.total},
                       {"E004", "DIRECTORFEE", c.directorFee}});
    }
}

// E002 is paid a 30000 bonus in December with CPF on all of it; his OW of 7000 a
// month counts 5000, so 85000 - 60000 = 25000 AW are allowed and 5000 carried CPF
// in excess. With a rate row of 20% employee and 16% employer above 1500, the
// excess is 1000 / 800 (the figures of the CPF ceiling module).
TEST_F(Ir8aAppendix8A, ExcessCpfOrTheRecordsOwnFiguresGiveTheVoluntaryCpf)
{
    Exec("INSERT INTO CPFNEW2 (YEAR, CPF_CAT, CPF_AGE_TYPE, AGE_FROM, AGE_TO, SALARY_TO1, SALARY_TO2, SALARY_TO3, "
         "SALARY_TO4, SALARY_TO5, S5_ER_OW, S5_AW_EE) VALUES (2014, 'S', '1', 0, 0, 50, 500, 750, 1500, 1500, 16, 20)");

    struct Case {
        const char* name;
        std::function<void()> setUp;
        const char *volEe, *volEr, *inLieu, *variance, *cpfEe;
    } cases[] = {
        // Employee CPF 11 x 1000 + 7000 = 18000 less the 1000 excess, plus the 1200 CPF of
        // his 2013 bonus paid in February 2014 (the second pass).
        {"excess", [] {}, "1000", "800", "800", "800", "18200"},
        // CPF paid on 20000 AW only: 5000 short, -1000 / -800. The employer figure is
        // taken, the employee's is not; the variance cannot fall below 0.
        {"short",
         [this] {
             Exec("UPDATE YTDEMPL SET ACTUAL_AW_PAID = 20000, EMPLOYEECPF = -5000, EMPLOYERCPF = 4000 "
                  "WHERE EMPCODE = 'E002' AND PERIOD = '201312'");
             Exec("UPDATE P_HTRX SET CPFEMPEE = -5000 WHERE EMPCODE = 'E002' AND PERIOD = '201312'");
         },
         "0", "-800", "-800", "0", "17200"},
        // ID type "T" on the short year: the record's adjusted contributions stand and the
        // -1000 / -800 are ignored; 16000 of employee CPF less his 150, plus the 1200 of next year's bonus.
        {"record",
         [this] {
             SetRecord("E002",
                       {{"ID_TYPE", Txt("T")}, {"OTHER_CPFEE", Money("150")}, {"OTHER_CPFER", Money("250")}});
         },
         "150", "250", "250", "250", "17050"},
    };
    // Each case builds on the data of the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        ASSERT_EQ(Build([](computation::BuildOptions& dm) { dm.MergeAndAdjust = false; }), BuildResult::Completed);
        ExpectFigures({{"E002", "VOLEMPEE", c.volEe},
                       {"E002", "VOLEMPER", c.volEr},
                       {"E002", "PAYMENT_IN_LIEU", c.inLieu},
                       {"E002", "VARIANCE", c.variance},
                       {"E002", "CPFEE", c.cpfEe}});
    }
}

// The excess CPF is worked out on the employee's whole basis year: every
// cycle and every month, whatever the company and the periods the run sums.
// December's second cycle (1,000 of ordinary wages with its CPF, under no pay
// header of the chosen company) is part of December: left out, the CPF paid
// would come out 200 / 160 short; as a month of its own, its wages would
// escape the monthly ceiling and the excess would be 1,200 / 960.
TEST_F(Ir8aAppendix8A, ExcessCpfTakesTheWholeYearOfRecords)
{
    Exec("INSERT INTO CPFNEW2 (YEAR, CPF_CAT, CPF_AGE_TYPE, AGE_FROM, AGE_TO, SALARY_TO1, SALARY_TO2, SALARY_TO3, "
         "SALARY_TO4, SALARY_TO5, S5_ER_OW, S5_AW_EE) VALUES (2014, 'S', '1', 0, 0, 50, 500, 750, 1500, 1500, 16, 20)");
    Exec("UPDATE YTDEMPL SET CPFOWWAGE = 6000, EMPLOYEECPF = -6800, EMPLOYERCPF = 5440 "
         "WHERE EMPCODE = 'E002' AND PERIOD = '201312'");
    AddRow(conn, "YTDEMPL", {{"EMPCODE", Txt("E002")}, {"PERIOD", Txt("201312")}, {"CYCLE", Txt("S")},
                             {"CPFOWWAGE", Money("1000")}, {"EMPLOYEECPF", Money("-200")},
                             {"EMPLOYERCPF", Money("160")}});

    struct Case {
        const char* name;
        const char* company;
        const char* firstPeriod;
    } cases[] = {
        {"every company", "", "201301"},
        {"the chosen company", "SUB", "201301"},
        {"the second half of the year", "", "201307"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.SubCompanyCode = c.company;
        // The employee and his pay headers are the company's.
        conn.Execute("UPDATE EMPLOYEE SET COMPANY_CODE = :C WHERE EMP_NO = 'E002'", {{"C", Txt(c.company)}});
        conn.Execute("UPDATE P_HTRX SET COMPANY = :C WHERE EMPCODE = 'E002'", {{"C", Txt(c.company)}});
        ASSERT_EQ(Build([&](computation::BuildOptions& dm) {
                      dm.MergeAndAdjust = false;
                      dm.FirstPeriod = c.firstPeriod;
                  }),
                  BuildResult::Completed);
        // As in the year paid in one cycle: 5,000 above the ceiling, 1,000 / 800 of CPF.
        ExpectFigures({{"E002", "VOLEMPEE", "1000"}, {"E002", "VOLEMPER", "800"}, {"E002", "VARIANCE", "800"}});
    }
}

// The excess CPF is worked out for the employees of the user's selection.
// With a company chosen the build leaves the selection out and takes every
// employee the company paid: one outside the selection gets his row, but no
// excess CPF on it (E002: 1,000 / 800 in excess, as above; no voluntary CPF).
TEST_F(Ir8aAppendix8A, ExcessCpfOnlyForTheEmployeesOfTheUsersSelection)
{
    Exec("INSERT INTO CPFNEW2 (YEAR, CPF_CAT, CPF_AGE_TYPE, AGE_FROM, AGE_TO, SALARY_TO1, SALARY_TO2, SALARY_TO3, "
         "SALARY_TO4, SALARY_TO5, S5_ER_OW, S5_AW_EE) VALUES (2014, 'S', '1', 0, 0, 50, 500, 750, 1500, 1500, 16, 20)");
    state.SubCompanyCode = "SUB";
    Exec("UPDATE EMPLOYEE SET COMPANY_CODE = 'SUB' WHERE EMP_NO = 'E002'");
    Exec("UPDATE P_HTRX SET COMPANY = 'SUB' WHERE EMPCODE = 'E002'");
    struct Case {
        const char *selection, *volEe, *volEr, *variance;
    } cases[] = {
        {" and ( EMPLOYEE.EMP_NO <> 'E001' )", "1000", "800", "800"},
        {" and ( EMPLOYEE.EMP_NO <> 'E002' )", "0", "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        state.QueryFilterSql = c.selection;
        ASSERT_EQ(Build([](computation::BuildOptions& dm) { dm.MergeAndAdjust = false; }), BuildResult::Completed);
        ExpectFigures({{"E002", "VOLEMPEE", c.volEe}, {"E002", "VOLEMPER", c.volEr}, {"E002", "VARIANCE", c.variance}});
    }
}

TEST_F(Ir8aAppendix8A, RefundsOfTheYearAreRoundedPerRowAndVoluntaryEmployeeCpfComesFirst)
{
    AddRefund("E003", "2013", "33.70", "20.90");
    AddRefund("E003", "2012", "500", "500");
    AddRefund("E004", "2013", "40.99", "0");
    // E004 contributed 5 a month voluntarily from March.
    Exec("UPDATE YTDEMPL SET NSPDAILY = -5 WHERE EMPCODE = 'E004' AND PERIOD LIKE '2013%'");
    ASSERT_EQ(Build(), BuildResult::Completed);
    ExpectFigures({
        // E003: employee refund 33 off his CPF; employer refunds 100 + 20 off the 960.
        {"E003", "CPFEE", "9567"},
        {"E003", "VARIANCE", "840"},
        // E004: 10 x 5 voluntary is taken off his 6000, his refund is not.
        {"E004", "VOLEMPEE", "50"},
        {"E004", "CPFEE", "5950"},
    });
}

TEST_F(Ir8aAppendix8A, AnEmployeeOfAnotherCompanyGetsNoneOfIt)
{
    Exec("UPDATE EMPLOYEE SET COMPANY_CODE = 'OTHER' WHERE EMP_NO IN ('E002', 'E003', 'E004')");
    AddRefund("E003", "2013", "33.70", "0");
    ASSERT_EQ(Build(), BuildResult::Completed);
    ExpectFigures({
        {"E002", "PROFIT", "0"},
        {"E002", "PROFIT_BEFORE_2003", "0"},
        {"E002", "PROFIT_AFTER_2003", "0"},
        {"E002", "VALUEINKIND", "0"},
        {"E003", "VOLEMPER", "0"},
        {"E003", "VARIANCE", "0"},
        {"E003", "CPFEE", "9600"},  // his refunds count as 0
        {"E004", "VALUEINKIND", "0"},
        // Nor this company's global allowance: his own company's build gives it.
        {"E004", "OTHERAMT", "0"},
        {"E004", "TOTAL", "0"},
    });
}

TEST_F(Ir8aAppendix8A, EarlyGrantsCountOnlyForARecordAnsweringE)
{
    SetRecord("E002", {{"ID_NOS", Txt("N")}});
    AddGain("E002", "ESOP", core::Date::FromYmd(2003, 1, 1), "1200.60");
    AddGain("E002", "ESOP", core::Date::FromYmd(2002, 6, 30), "400");
    AddGain("E002", "ESOP", core::Date::FromYmd(2013, 2, 1), "0");
    // E001 has no record at all: his early grant goes nowhere, his ESOW gain counts.
    AddGain("E001", "ESOP", core::Date::FromYmd(2001, 1, 1), "800");
    AddGain("E001", "ESOW", core::Date::FromYmd(1999, 1, 1), "700.99");
    AddGain("E001", "ESOP", core::Date(), "300");  // no grant date: an early grant
    ASSERT_EQ(Build(), BuildResult::Completed);
    ExpectFigures({
        // 5000 ESOW + 1200 granted on 1 January 2003.
        {"E002", "PROFIT", "6200"},
        {"E002", "PROFIT_AFTER_2003", "6200"},
        {"E002", "PROFIT_BEFORE_2003", "0"},
        {"E001", "PROFIT", "700"},
        {"E001", "PROFIT_AFTER_2003", "700"},
        {"E001", "PROFIT_BEFORE_2003", "0"},
    });
}

}  // namespace
