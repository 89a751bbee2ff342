// The employee lookup data module: the employment window of each pay group
// with its calendar-year fallback, the user's scope on every list, and the
// progress it shows while it opens.
#include <gtest/gtest.h>

#include <memory>

#include "shell/data_module_emp.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/signin_fixture.h"

using namespace signin_fixture;

namespace {

class DataModuleEmpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db::Connection& c = co.conn;
        // "MID" pays from the 16th to the 15th: its 2013 runs from 16 December
        // 2012 to 15 December 2013. "CAL" has no 2013 periods at all, "HALF"
        // only a December one: both fall back to the calendar year where a row is missing.
        auto period = [&](const char* group, const char* per, db::Value start, db::Value end) {
            Insert(c, "PGRP_TRX", {{"PAY_GROUP", T(group)}, {"PERIOD", T(per)}, {"START_DATE", start}, {"END_DATE", end}});
        };
        period("MID", "201301", D(2012, 12, 16), D(2013, 1, 15));
        period("MID", "201312", D(2013, 11, 16), D(2013, 12, 15));
        period("CAL", "201201", D(2012, 1, 1), D(2012, 1, 31));  // another year: no use here
        period("HALF", "201312", D(2013, 12, 1), D(2013, 12, 20));

        struct Emp {
            const char *no, *group;
            db::Value hired, lastPaid;
            const char* dept;
        };
        const Emp emps[] = {
            // MID: the window is 16/12/2012 .. 15/12/2013
            {"M1", "MID", D(2013, 12, 15), {}, "PRD"},              // hired on the window's end: shown
            {"M2", "MID", D(2013, 12, 16), {}, "PRD"},              // a day later: not
            {"M3", "MID", D(2005, 3, 1), D(2012, 12, 16), "PRD"},   // last paid on the window's start: shown
            {"M4", "MID", D(2005, 3, 1), D(2012, 12, 15), "PRD"},   // a day earlier: not
            // CAL: 1/1/2013 .. 31/12/2013
            {"C1", "CAL", D(2013, 12, 31), {}, "FIN"},              // shown
            {"C2", "CAL", D(2014, 1, 1), {}, "FIN"},                // not
            {"C3", "CAL", D(2001, 1, 1), D(2012, 12, 31), "FIN"},   // not
            {"C4", "CAL", {}, {}, "FIN"},                           // no dates at all: shown
            // HALF: 1/1/2013 (no January row) .. 20/12/2013
            {"H1", "HALF", D(2013, 12, 21), {}, "PRD"},             // not
            {"H2", "HALF", D(2004, 1, 1), D(2013, 1, 1), "PRD"},    // shown
            {"X1", "MID", D(2010, 1, 1), {}, "PRD"},                // another user's
        };
        for (const Emp& e : emps) {
            Insert(c, "EMPLOYEE",
                   {{"EMP_NO", T(e.no)}, {"EMP_NAME", T(std::string("Name ") + e.no)}, {"PAY_GROUP", T(e.group)},
                    {"HIRED_DATE", e.hired}, {"LAST_PAYMENT_DATE", e.lastPaid}});
            Insert(c, "EMPSERV", {{"EMP_NO", T(e.no)}, {"USERID", T(e.no[0] == 'X' ? "U2" : "U1")}, {"DEPARTMENT", T(e.dept)}});
        }
        state.LoginUserId = "U1";
    }

    static std::vector<std::string> Listed(db::Dataset& ds)
    {
        std::vector<std::string> out;
        for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName("EMP_NO").AsString());
        return out;
    }

    Company co;
    shell::TSignInState state;
    testing_run::RecordingReporter reporter;
};

}  // namespace

TEST_F(DataModuleEmpTest, ListsTheUsersEmployeesWithinTheirPayGroupsWindow)
{
    TDataModuleEmp dm(co.conn, state, reporter);
    const std::vector<std::string> expected{"C1", "C4", "H2", "M1", "M3"};
    EXPECT_EQ(Listed(dm.wwTableEmp), expected);

    // The selection grid's default list, with its calculated column.
    dm.AdsQueryEmp.Open();
    EXPECT_EQ(Listed(dm.AdsQueryEmp), expected);
    EXPECT_FALSE(dm.AdsQueryEmp.FieldByName("Selected").AsBoolean());

    // The range pickers' list as a dialog sets it, with the user as a parameter.
    dm.Query1.SetSql("SELECT EMPLOYEE.EMP_NO, EMPLOYEE.PAY_GROUP, EMPLOYEE.HIRED_DATE, EMPLOYEE.LAST_PAYMENT_DATE "
                     "FROM EMPLOYEE, EMPSERV WHERE EMPLOYEE.EMP_NO = EMPSERV.EMP_NO AND EMPSERV.USERID = 'U1' "
                     "ORDER BY EMPLOYEE.EMP_NO");
    dm.Query1.Open();
    EXPECT_EQ(Listed(dm.Query1), expected);
}

TEST_F(DataModuleEmpTest, PayGroupWindowsFallBackToTheCalendarYearPerMissingRow)
{
    db::Table periods(co.conn, "PGRP_TRX");
    periods.SetIndexName("PRIMARY");
    shell::PayGroupWindows w(periods, state);
    struct Case {
        const char* group;
        core::Date start, end;
    } cases[] = {
        {"MID", core::Date::FromYmd(2012, 12, 16), core::Date::FromYmd(2013, 12, 15)},
        {"CAL", core::Date::FromYmd(2013, 1, 1), core::Date::FromYmd(2013, 12, 31)},
        {"HALF", core::Date::FromYmd(2013, 1, 1), core::Date::FromYmd(2013, 12, 20)},
        {"", core::Date::FromYmd(2013, 1, 1), core::Date::FromYmd(2013, 12, 31)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.Of(c.group).start, c.start) << c.group;
        EXPECT_EQ(w.Of(c.group).end, c.end) << c.group;
    }
    // The CPF recalculation's switch to the next year is not judged by this year's periods.
    state.BasisYear = "2014";
    EXPECT_EQ(w.Of("MID").end, core::Date::FromYmd(2014, 12, 31));
}

TEST_F(DataModuleEmpTest, AFixedFilterOnServiceRowColumnsNarrowsEveryList)
{
    // The user's fixed filter names an EMPSERV column: the lists join the service rows.
    state.UserFilterSql = " and ( EMPSERV.DEPARTMENT = 'FIN' )";
    // A selection does not narrow the pickers; the dialogs apply it to their own lists.
    state.QueryFilterSql = " and ( EMPLOYEE.EMP_NO = 'C4' )";
    TDataModuleEmp dm(co.conn, state, reporter);
    EXPECT_EQ(Listed(dm.wwTableEmp), (std::vector<std::string>{"C1", "C4"}));
    dm.AdsQueryEmp.Open();
    EXPECT_EQ(Listed(dm.AdsQueryEmp), (std::vector<std::string>{"C1", "C4"}));

    // A user whose ID tries to reach past his rows sees nobody.
    state.UserFilterSql.clear();
    state.LoginUserId = "U1' OR '1'='1";
    TDataModuleEmp other(co.conn, state, reporter);
    EXPECT_TRUE(Listed(other.wwTableEmp).empty());
}

TEST_F(DataModuleEmpTest, AGridTextTakingTheUserAsAParameterGetsTheSignedInUser)
{
    TDataModuleEmp dm(co.conn, state, reporter);
    dm.AdsQueryEmp.SetSql("SELECT EMPLOYEE.EMP_NO,EMPLOYEE.EMP_NAME,EMPLOYEE.PAY_GROUP,EMPLOYEE.HIRED_DATE,"
                          "EMPLOYEE.LAST_PAYMENT_DATE,EMPLOYEE.TERMINATION_DATE FROM employee, EMPSERV "
                          "WHERE EMPLOYEE.EMP_NO = EMPSERV.EMP_NO AND EMPSERV.USERID = :USERID "
                          "ORDER BY EMPLOYEE.EMP_NO");
    dm.AdsQueryEmp.Open();
    EXPECT_EQ(Listed(dm.AdsQueryEmp), (std::vector<std::string>{"C1", "C4", "H2", "M1", "M3"}));
}

TEST_F(DataModuleEmpTest, OpeningShowsItsProgress)
{
    auto DataModuleEmp = std::make_unique<TDataModuleEmp>(co.conn, state, reporter);
    EXPECT_EQ(reporter.progressTexts, (std::vector<std::string>{"Opening File wwTableGroup in progress, please wait !",
                                                                "Opening File wwTableEmp in progress, please wait !",
                                                                "Opening File wwTableCode in progress, please wait !"}));
    EXPECT_EQ(reporter.closed, 1);
    EXPECT_FALSE(reporter.visible);
    EXPECT_TRUE(DataModuleEmp->wwTableCode.Active());
    DataModuleEmp.reset();

    // A table that cannot be opened: the progress is closed all the same.
    co.conn.Execute("DROP TABLE CODE");
    testing_run::RecordingReporter again;
    EXPECT_THROW(TDataModuleEmp(co.conn, state, again), std::exception);
    EXPECT_FALSE(again.visible);
}
