// The writers' data module on the demo company: the year and sub-company rows
// it stands on, the messages for missing ones, the user's work rows by key
// (and only his), the CPF sums by employee and period, the per-employee
// statements, and the employee window rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../platform/test_db.h"
#include "computation/data_module4.h"
#include "demo/demo_data.h"
#include "platform/core/currency.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/run_reporter.h"
#include "shell/data_root.h"
#include "shell/signin_state.h"
#include "tests/support/demo_company.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using computation::TDataModule4;
using core::Currency;
using db::Value;

// Amounts are written as decimal text so the tests read like the stored figures; M binds one as a
// money parameter and Amt gives the Currency that field values are compared against.
Value T(const std::string& s) { return Value::Text(s); }
Value M(const char* amount) { return Value::Money(*Currency::Parse(amount)); }
Currency Amt(const char* amount) { return *Currency::Parse(amount); }

// Each test builds a fresh TDataModule4 against the demo company and checks what it opens, finds
// or reports.
class DataModule4Demo : public ::testing::Test {
protected:
    // Each test works on its own copy of the demo company.
    void SetUp() override
    {
        // Copying the company per test keeps the rows one test inserts or deletes out of every
        // other test.
        testing_demo::CopyCompany(dir.path());
        testing_db::Connect(conn, dir.path(), false);
        // The module serves work rows by user, so the signed-in user decides which IR8AR rows a
        // test can reach.
        state.LoginUserId = "PAYROLL1";
        state.MultiCompany = true;  // as after every sign-in on the demo company
    }

    // Adds one IR8AR work row with only the key, the gross wage and BATCH_IND filled.
    void AddWorkRow(const std::string& user, const std::string& emp, const std::string& type, const char* gross)
    {
        conn.Execute("insert into IR8AR (USERID, EMPCODE, TYPE, GROSSWAGE, BATCH_IND) values (:U, :E, :T, :G, 'O')",
                     {{"U", T(user)}, {"E", T(emp)}, {"T", T(type)}, {"G", M(gross)}});
    }
    // Adds one YTDEMPL row with only the ordinary wage and the employee's CPF set; the other
    // columns stay as the table defaults them.
    void AddYtd(const std::string& emp, const std::string& period, const std::string& cycle, const char* owWage,
                const char* eeCpf)
    {
        conn.Execute(
            "insert into YTDEMPL (EMPCODE, PERIOD, CYCLE, CPFOWWAGE, EMPLOYEECPF) values (:E, :P, :C, :W, :EE)",
            {{"E", T(emp)}, {"P", T(period)}, {"C", T(cycle)}, {"W", M(owWage)}, {"EE", M(eeCpf)}});
    }

    testing_db::TempDb dir;
    db::Connection conn;
    shell::TSignInState state;
    ui::ScriptedDialogs boxes;
    // Members are built in declaration order, so the scripted boxes exist before this scope
    // installs them and outlive it on teardown.
    ui::ScopedDialogs installed{boxes};
    ui::QtReporter reporter{nullptr};  // the module's messages go to the scripted boxes
};
// With both year rows present, construction asks nothing, opens the lookup tables and leaves the
// employee query closed for a writer to fill.
TEST_F(DataModule4Demo, StandsOnTheBasisYearAndLeavesTheEmployeeListToTheWriter)
{
    TDataModule4 dm(conn, state, reporter);

    EXPECT_TRUE(boxes.asked().empty());
    EXPECT_EQ(dm.paypara1.FieldByName("YEAR").AsString(), "2013");
    EXPECT_EQ(dm.paypara1.FieldByName("COMPANY").AsString(), "Velmarin Demo Engineering Pte Ltd");
    EXPECT_EQ(dm.paypara1.FieldByName("CO_REG").AsString(), "199904567K");
    EXPECT_EQ(dm.ir8apara.FieldByName("YEAR").AsString(), "2013");
    EXPECT_EQ(dm.ir8apara.FieldByName("AUTHORISED_PERSON").AsString(), "WONG MEI LING");

    EXPECT_FALSE(dm.employee.Active());
    EXPECT_FALSE(dm.TableCompany.Active());  // no sub-company chosen
    // Each of these tables is opened by the constructor itself, unlike the employee list and the
    // CPF sums.
    for (db::Dataset* ds : std::initializer_list<db::Dataset*>{&dm.code, &dm.wwTablePayGroup, &dm.wwTableEmpMerge,
                                                               &dm.wwTableIR8S, &dm.ir8arec, &dm.CodeSetup,
                                                               &dm.wwTableRemark, &dm.ir8ar, &dm.TableEMPBONUS})
        EXPECT_TRUE(ds->Active());
    // The CPF sums are read for an employee when his are wanted, never the whole company's.
    EXPECT_FALSE(dm.wwQueryYtdEmpl.Active());
    // The row filters are attached but off, as the writers have always run.
    EXPECT_FALSE(dm.paypara1.Filtered());
    EXPECT_FALSE(dm.employee.Filtered());

    // A statement the writers set in place of the placeholder runs as theirs.
    dm.employee.SqlClear();
    // SqlClear followed by SqlAdd replaces the placeholder statement; opening then returns the
    // demo's employees.
    dm.employee.SqlAdd("SELECT EMP_NO FROM EMPLOYEE ORDER BY EMP_NO");
    dm.employee.Open();
    EXPECT_FALSE(dm.employee.Eof());
}

TEST_F(DataModule4Demo, MissingRowsAreReportedAndCreationGoesOn)
{
    struct Case {
        const char* name;
        const char* sql;  // what the company lacks
        bool multi;
        const char* sub;
        std::vector<QString> messages;
    };
    // Each case names what the company lacks, whether multi-company is on, the sub-company asked
    // for and the messages expected in order.
    const Case cases[] = {
        {"no company year", "delete from PAYPARA1 where YEAR = '2013'", false, "", {"Company Year not found!"}},
        {"no IR8A year", "delete from IR8APARA where YEAR = '2013'", false, "", {"IR8APARA Year not found!"}},
        {"neither year", "delete from PAYPARA1; delete from IR8APARA", false, "",
         {"Company Year not found!", "IR8APARA Year not found!"}},
        {"unknown sub-company", "", true, "NOSUCH", {"Company Name not found !"}},
        {"sub-company without multi-company", "", false, "NOSUCH", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scope is never committed; the unknown sub-company case expecting only one message
        // shows the year rows are back after each case.
        db::TransactionScope undo(conn);
        // An empty statement means the company lacks nothing, so no script runs.
        if (*c.sql) conn.ExecuteScript(c.sql);
        state.MultiCompany = c.multi;
        state.SubCompanyCode = c.sub;
        // A fresh scripted box per case keeps one case's messages out of the next case's list.
        ui::ScriptedDialogs heard;
        ui::ScopedDialogs scope(heard);
        {
            // The module lives only inside this block so it is gone before the case's dialog scope
            // ends.
            TDataModule4 dm(conn, state, reporter);
            EXPECT_EQ(heard.texts(), c.messages);
            // The work table is opened even after a message, so a missing year does not stop
            // creation.
            EXPECT_TRUE(dm.ir8ar.Active());
        }
    }
}

TEST_F(DataModule4Demo, StandsOnTheChosenSubCompany)
{
    // DEMOSVC is a demo sub-company; its own registration and name must replace the main
    // company's.
    state.SubCompanyCode = "DEMOSVC";
    TDataModule4 dm(conn, state, reporter);
    EXPECT_TRUE(boxes.asked().empty());
    ASSERT_TRUE(dm.TableCompany.Active());
    EXPECT_EQ(dm.TableCompany.FieldByName("CODE").AsString(), "DEMOSVC");
    EXPECT_EQ(dm.TableCompany.FieldByName("CO_REG").AsString(), "200711223D");
    EXPECT_EQ(dm.TableCompany.FieldByName("COMPANY").AsString(), "Velmarin Demo Logistics Pte Ltd");
}

TEST_F(DataModule4Demo, ServesOnlyTheUsersWorkRowsByKey)
{
    AddWorkRow("PAYROLL1", "D4E01", "C", "1000.50");
    AddWorkRow("PAYROLL1", "D4E01", "L", "20.00");
    AddWorkRow("PAYROLL1", "D4E02", "C", "300.00");
    // CLERK1's rows share an employee with PAYROLL1's and add one employee only he has, so leaks
    // would show both by key and by walking.
    AddWorkRow("CLERK1", "D4E01", "C", "9999.00");
    AddWorkRow("CLERK1", "D4E03", "C", "7777.00");

    TDataModule4 dm(conn, state, reporter);
    db::Table& w = dm.ir8ar;

    ASSERT_TRUE(w.FindKey({T("PAYROLL1"), T("D4E01"), T("C")}));
    EXPECT_EQ(w.FieldByName("GROSSWAGE").AsCurrency(), Amt("1000.50"));
    ASSERT_TRUE(w.FindKey({T("PAYROLL1"), T("D4E01"), T("L")}));
    EXPECT_EQ(w.FieldByName("GROSSWAGE").AsCurrency(), Amt("20.00"));
    // Another user's rows are out of reach, by key and by walking.
    EXPECT_FALSE(w.FindKey({T("CLERK1"), T("D4E01"), T("C")}));
    EXPECT_FALSE(w.FindKey({T("PAYROLL1"), T("D4E03"), T("C")}));
    // The failed lookups leave the cursor on the last row found, PAYROLL1 D4E01 L.
    EXPECT_EQ(w.FieldByName("EMPCODE").AsString(), "D4E01");  // a failed lookup stays put

    std::vector<std::string> walked;
    for (w.First(); !w.Eof(); w.Next())
        walked.push_back(w.FieldByName("USERID").AsString() + " " + w.FieldByName("EMPCODE").AsString() + " " +
                         w.FieldByName("TYPE").AsString());
    // The walk sees only PAYROLL1's three rows, in key order.
    EXPECT_EQ(walked, (std::vector<std::string>{"PAYROLL1 D4E01 C", "PAYROLL1 D4E01 L", "PAYROLL1 D4E02 C"}));

    // The IR8A build writes the rows after the module exists; the writers must see them.
    conn.Execute("delete from IR8AR where USERID = 'PAYROLL1'");
    AddWorkRow("PAYROLL1", "D4E04", "C", "44.00");
    EXPECT_FALSE(w.FindKey({T("PAYROLL1"), T("D4E01"), T("C")}));
    ASSERT_TRUE(w.FindKey({T("PAYROLL1"), T("D4E04"), T("C")}));
    EXPECT_EQ(w.FieldByName("GROSSWAGE").AsCurrency(), Amt("44.00"));
    // Only the newly added row remains for this user, so the count is one.
    EXPECT_EQ(w.RecordCount(), 1);
}

TEST_F(DataModule4Demo, YtdSumsLocatedByEmployeeAndPeriod)
{
    AddYtd("D4Y01", "201303", "M", "400.25", "-80.05");
    // Two cycles of one period are summed: 400.25 + 600.50 = 1000.75 wage and -80.05 + -120.10 =
    // -200.15 employee CPF.
    AddYtd("D4Y01", "201303", "E", "600.50", "-120.10");
    AddYtd("D4Y01", "201304", "E", "1000.00", "-200.00");
    // 201212 and 201401 fall outside the default range 201301 to 201312 and must not appear in the
    // sums.
    AddYtd("D4Y01", "201212", "E", "1.00", "0");  // outside the basis year
    AddYtd("D4Y01", "201401", "E", "2.00", "0");

    AddYtd("D4Y02", "201303", "E", "7.00", "0");

    TDataModule4 dm(conn, state, reporter);
    computation::YtdSummaryQuery& y = dm.wwQueryYtdEmpl;
    EXPECT_EQ(y.ParamByName("PERIOD1").AsValue(), T("201301"));
    EXPECT_EQ(y.ParamByName("PERIOD2").AsValue(), T("201312"));

    // Another employee's rows are not among one employee's.
    y.ShowEmployee("D4Y02");
    EXPECT_EQ(y.RecordCount(), 1);
    EXPECT_FALSE(y.Locate("EMPCODE;PERIOD", {T("D4Y01"), T("201303")}));
    y.ShowEmployee("D4Y01");
    // D4Y01 has two summed rows in range, 201303 and 201304, one per period whatever the cycles.
    EXPECT_EQ(y.RecordCount(), 2);
    ASSERT_TRUE(y.Locate("EMPCODE;PERIOD", {T("D4Y01"), T("201303")}));
    EXPECT_EQ(y.FieldByName("CPFOWWAGE").AsCurrency(), Amt("1000.75"));
    EXPECT_EQ(y.FieldByName("EmployeeCPF").AsCurrency(), Amt("-200.15"));
    // The sum keeps the currency type, so its text is two decimals rather than a floating-point
    // rendering.
    EXPECT_EQ(y.FieldByName("CPFOWWAGE").DataType(), db::FieldType::Currency);
    EXPECT_EQ(y.FieldByName("CPFOWWAGE").AsString(), "1000.75");

    EXPECT_FALSE(y.Locate("EMPCODE;PERIOD", {T("D4Y01"), T("201401")}));
    EXPECT_EQ(y.FieldByName("PERIOD").AsString(), "201303");  // a failed locate stays put
    // Locate matches employee codes exactly unless the case-insensitive option is given.
    EXPECT_FALSE(y.Locate("EMPCODE;PERIOD", {T("d4y01"), T("201304")}));
    ASSERT_TRUE(y.Locate("EMPCODE;PERIOD", {T("d4y01"), T("201304")}, {.caseInsensitive = true}));
    EXPECT_EQ(y.FieldByName("CPFOWWAGE").AsCurrency(), Amt("1000.00"));

    // Reopened on other periods, the lookup follows the new rows.
    y.Close();
    y.ParamByName("PERIOD1").SetAsString("201401");
    y.ParamByName("PERIOD2").SetAsString("201412");
    y.ShowEmployee("D4Y01");
    EXPECT_FALSE(y.Locate("EMPCODE;PERIOD", {T("D4Y01"), T("201303")}));
    ASSERT_TRUE(y.Locate("EMPCODE;PERIOD", {T("D4Y01"), T("201401")}));
    EXPECT_EQ(y.FieldByName("CPFOWWAGE").AsCurrency(), Amt("2.00"));
}

TEST_F(DataModule4Demo, PerEmployeeStatementsTakeTheirParameters)
{
    conn.Execute("insert into IRDX8A (EMPCODE, YEAR, REC_ID, S45) values ('D4X01', '2013', 'O', 'Y')");
    conn.Execute("insert into IRDX8A (EMPCODE, YEAR, REC_ID, S45) values ('D4X01', '2013', 'A', 'N')");
    // Only the 2013 "O" record matches; the "A" record of the same year and the 2012 record must
    // be left out.
    conn.Execute("insert into IRDX8A (EMPCODE, YEAR, REC_ID, S45) values ('D4X01', '2012', 'O', 'N')");
    conn.Execute("insert into IRREFUND (EMPCODE, YEAR1, ER_REFUND) values ('D4X01', '2013', 12.5)");
    // The 2012 refund must be excluded by the YEAR1 parameter.
    conn.Execute("insert into IRREFUND (EMPCODE, YEAR1, ER_REFUND) values ('D4X01', '2012', 1)");
    // Share rows of a year of their own, so the demo's rows stay out of the sums.
    const char* shares = "insert into APPD8B (EMP_NO, YEAR, GRPID, TYPE, NUM_SHARE_ACQ) values (:E, '2099', :G, :T, :N)";
    auto share = [&](const char* emp, int grp, const char* type, double n) {
        conn.Execute(shares, {{"E", T(emp)}, {"G", Value::Int(grp)}, {"T", T(type)}, {"N", Value::Real(n)}});
    };
    share("D4X01", 1, "A_ESOP", 100);
    // A zero acquisition is not a row of its section, so ESOP for D4X01 yields only the 100-share
    // row.
    share("D4X01", 2, "A_ESOP", 0);  // no shares acquired: not a row of the section
    // GRPID 7 lies outside the 1 to 5 range used for the sections, so it counts only in the 6 to
    // 10 check.
    share("D4X01", 7, "A_ESOP", 30);  // another GRPID range
    share("D4X01", 3, "B_EESOP", 50);
    share("D4X01", 4, "C_CSOP", 25);
    share("D4X02", 5, "D_ERIS", 10);

    TDataModule4 dm(conn, state, reporter);

    dm.irdx8a.Close();
    dm.irdx8a.ParamByName("EMPCODE").SetAsString("D4X01");
    dm.irdx8a.ParamByName("YEAR").SetAsString("2013");
    dm.irdx8a.Open();
    // The record the build reads, though the "A" record sorts first.
    ASSERT_EQ(dm.irdx8a.RecordCount(), 1);
    EXPECT_EQ(dm.irdx8a.FieldByName("REC_ID").AsString(), "O");
    EXPECT_EQ(dm.irdx8a.FieldByName("S45").AsString(), "Y");

    dm.wwQueryREfund.Close();
    dm.wwQueryREfund.ParamByName("EMPCODE").SetAsString("D4X01");
    dm.wwQueryREfund.ParamByName("YEAR1").SetAsString("2013");
    dm.wwQueryREfund.Open();
    ASSERT_EQ(dm.wwQueryREfund.RecordCount(), 1);
    EXPECT_EQ(dm.wwQueryREfund.FieldByName("ER_REFUND").AsCurrency(), Amt("12.50"));

    struct Section {
        db::Query* q;
        const char* emp;
        double shares;  // of the one row expected; 0 = none
    };
    const Section sections[] = {{&dm.wwQueryESOP, "D4X01", 100},
                                {&dm.wwQueryEESOP, "D4X01", 50},
                                {&dm.wwQueryCSOP, "D4X01", 25},
                                {&dm.wwQueryERIS, "D4X01", 0},
                                {&dm.wwQueryERIS, "D4X02", 10}};
    for (const Section& s : sections) {
        SCOPED_TRACE(s.q->SqlText() + " " + s.emp);
        s.q->Close();
        s.q->ParamByName("emp_no").SetAsString(s.emp);
        s.q->ParamByName("YEAR").SetAsString("2099");
        s.q->ParamByName("ID1").SetAsInteger(1);
        s.q->ParamByName("ID2").SetAsInteger(5);
        s.q->Open();
        ASSERT_EQ(s.q->RecordCount(), s.shares == 0 ? 0 : 1);
        if (s.shares != 0) {
            EXPECT_EQ(s.q->FieldByName("NUM_SHARE_ACQ").AsFloat(), s.shares);
        }
    }

    // The check query sums shares over every employee and type in a year and GRPID range, giving
    // one row.
    auto check = [&](const char* year, int from, int to) {
        dm.QueryIR8BCheck.Close();
        dm.QueryIR8BCheck.ParamByName("YEAR").SetAsString(year);
        dm.QueryIR8BCheck.ParamByName("ID1").SetAsInteger(from);
        dm.QueryIR8BCheck.ParamByName("ID2").SetAsInteger(to);
        dm.QueryIR8BCheck.Open();
        EXPECT_EQ(dm.QueryIR8BCheck.RecordCount(), 1);
        return dm.QueryIR8BCheck.FieldByName("NUM_SHARE_ACQ").AsValue();
    };
    // GRPIDs 1 to 5 give 100 + 0 + 50 + 25 + 10 = 185; 6 to 10 give the 30 of GRPID 7; 11 to 15
    // hold no rows, so the sum is NULL.
    EXPECT_EQ(check("2099", 1, 5).asFloat(), 185);
    EXPECT_EQ(check("2099", 6, 10).asFloat(), 30);
    EXPECT_TRUE(check("2099", 11, 15).isNull());
}

TEST_F(DataModule4Demo, EmployeeWindowFollowsThePayGroupsPeriods)
{
    // Pay group "D4PG" runs its 2013 periods from 26 December 2012 to 25 December 2013.
    conn.Execute("insert into PGRP_TRX (PAY_GROUP, PERIOD, YEAR, START_DATE, END_DATE) values "
                 "('D4PG', '201301', '2013', '2012-12-26', '2013-01-25'), "
                 "('D4PG', '201312', '2013', '2013-11-26', '2013-12-25')");
    TDataModule4 dm(conn, state, reporter);

    struct Case {
        const char* group;
        const char* hired;
        const char* lastPaid;
        const char* terminated;
        bool in;
    };
    // The group's year runs 2012-12-26 to 2013-12-25 and an empty group uses 2013-01-01 to
    // 2013-12-31; an employee is in when hired by the end and either not terminated before the
    // start or last paid after the start, strictly, since a last payment on 2012-12-26 itself
    // leaves him out.
    const Case cases[] = {
        {"D4PG", "2010-01-01", nullptr, nullptr, true},
        {"D4PG", "2013-12-26", nullptr, nullptr, false},            // hired after the group's year
        {"", "2013-12-26", nullptr, nullptr, true},                 // no group: the calendar year
        {"D4PG", "2010-01-01", "2012-12-25", nullptr, false},       // last paid before the group's year
        {"D4PG", "2010-01-01", "2012-12-27", "2012-12-20", true},   // paid into the year after leaving
        {"D4PG", "2010-01-01", nullptr, "2012-12-20", false},       // left before the year
        {"D4PG", "2010-01-01", "2012-12-26", "2012-12-20", false},  // paid on the first day only
        {"D4PG", "2010-01-01", nullptr, "2013-06-30", true},
        {"", "2010-01-01", nullptr, "2012-12-31", false},
    };
    // A missing date is passed as NULL, as an employee without one would hold.
    auto date = [](const char* iso) { return iso ? T(iso) : Value::Null(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " " + c.hired + " " + (c.lastPaid ? c.lastPaid : "-") + " " +
                     (c.terminated ? c.terminated : "-"));
        db::Query row(conn);
        // A one-row query built from parameters feeds the filter any mix of dates without
        // inserting employees.
        row.SetSql("SELECT :G AS PAY_GROUP, :H AS HIRED_DATE, :L AS LAST_PAYMENT_DATE, :T AS TERMINATION_DATE");
        row.ParamByName("G").SetValue(T(c.group));
        row.ParamByName("H").SetValue(date(c.hired));
        row.ParamByName("L").SetValue(date(c.lastPaid));
        row.ParamByName("T").SetValue(date(c.terminated));
        row.Open();
        EXPECT_EQ(dm.Query1FilterRecord(row), c.in);
    }
}

}  // namespace
