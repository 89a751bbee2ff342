// Employee conditions built from saved query lines, the exclusion, hidden-wage
// and code-list conditions, the user's employee statement, and the statement
// runner. Every condition that should run is also run on the engine.
#include <gtest/gtest.h>

#include <QPrinterInfo>

#include <string>
#include <vector>

#include "../platform/test_db.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogs.h"
#include "shell/data_root.h"
#include "shell/sql_helpers.h"
#include "shell/text_helpers.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using core::Date;

// One saved condition line, in the order the cases write it: opening bracket, field, operator,
// value, closing bracket, relation to the next line, and type. AddLines copies each member to the
// QUERY (or CQUERY) column of the same name.
struct Line {
    std::string status, field, op, value, status2, relation, type;
};

// A company database of its own with a few employees, each with a service row of
// user CLERK1, and saved lines of other codes around the ones under test.
class SqlDb : public ::testing::Test {
protected:
    // Each test gets a new database. The expected counts rest on these three employees: E1 is F in
    // FIN with HIDE_WAGE 'T' and 2 children, E2 is M in FIN, and E3 is M in PRD with 3 children.
    // So SEX = 'M' selects 2, and DEPENDENT_CHILD >= 2 selects 2.
    void SetUp() override
    {
        testing_db::Connect(c, dir.path(), true);
        shell::CreateCompanyTables(c);
        AddEmployee("E1", "O'BRIEN", "F", "FIN", "T", 2);
        AddEmployee("E2", "SMITH", "M", "FIN", "F", 0);
        AddEmployee("E3", "ALI", "M", "PRD", "F", 3);
        // These lines under QA and P select by SEX. If BuildQueryClause read lines of any code
        // other than the one asked for, their text would show up in every expected clause below.
        AddLines("QA", {{"", "SEX", "=", "M", "", "", "A"}});
        AddLines("P", {{"", "SEX", "=", "F", "", "", "A"}});
    }

    // Writes one EMPLOYEE row and one EMPSERV row for CLERK1 with the same department. Every
    // employee added here is CLERK1's, so CountWith and the user statements see it.
    void AddEmployee(const std::string& no, const std::string& name, const std::string& sex, const std::string& dept,
                     const std::string& hideWage, int children)
    {
        db::Table emp(c, "EMPLOYEE");
        emp.Open();
        emp.Append();
        emp.FieldByName("EMP_NO").SetAsString(no);
        emp.FieldByName("EMP_NAME").SetAsString(name);
        emp.FieldByName("SEX").SetAsString(sex);
        emp.FieldByName("DEPARTMENT_CODE").SetAsString(dept);
        emp.FieldByName("HIDE_WAGE").SetAsString(hideWage);
        emp.FieldByName("DEPENDENT_CHILD").SetAsInteger(children);
        // Every employee is hired on 2010-01-04. That is why YEAR=2010, DAY=04 and < '2013-07-15'
        // each select all 3, and year(2013) selects 0.
        emp.FieldByName("HIRED_DATE").SetAsDate(Date::FromYmd(2010, 1, 4));
        emp.Post();
        db::Table serv(c, "EMPSERV");
        serv.Open();
        serv.Append();
        serv.FieldByName("EMP_NO").SetAsString(no);
        serv.FieldByName("USERID").SetAsString("CLERK1");
        serv.FieldByName("DEPARTMENT").SetAsString(dept);
        // All service rows have AGE 40, so EMPSERV.AGE >= 39.5 selects all 3. LEN_OF_SVS_YRS and
        // EFFECTIVE_DATE are left unset.
        serv.FieldByName("AGE").SetAsFloat(40);
        serv.Post();
    }

    // Appends one row per Line under the code and never clears old ones. Callers that reuse a code
    // delete its rows first. The exclusion test passes "CQUERY" as the table.
    void AddLines(const std::string& code, const std::vector<Line>& lines, const std::string& table = "QUERY")
    {
        db::Table t(c, table);
        t.Open();
        for (const Line& l : lines) {
            t.Append();
            t.FieldByName("CODE").SetAsString(code);
            t.FieldByName("STATUS").SetAsString(l.status);
            t.FieldByName("FIELD").SetAsString(l.field);
            t.FieldByName("OP").SetAsString(l.op);
            t.FieldByName("VALUE").SetAsString(l.value);
            t.FieldByName("STATUS2").SetAsString(l.status2);
            t.FieldByName("RELATION").SetAsString(l.relation);
            t.FieldByName("TYPE").SetAsString(l.type);
            t.Post();
        }
    }

    // Hands BuildQueryClause a Table object that has not been opened here, along with the code and
    // the fixture's sign-in state. That state is default unless a test sets its fields.
    std::string Clause(const std::string& code, const std::string& table = "QUERY")
    {
        db::Table lines(c, table);
        return shell::BuildQueryClause(lines, code, state);
    }

    // CLERK1's employees that pass the condition lines.
    int64_t CountWith(const std::vector<std::string>& conditions)
    {
        // The base statement already has its WHERE and the CLERK1 join, so each condition must
        // begin with its own "and", as the built clauses do. Each condition is added as a separate
        // SQL line.
        db::Query q(c);
        q.SqlAdd("SELECT COUNT(*) FROM EMPLOYEE, EMPSERV WHERE EMPLOYEE.EMP_NO = EMPSERV.EMP_NO AND EMPSERV.USERID = 'CLERK1'");
        for (const std::string& s : conditions) q.SqlAdd(s);
        q.Open();
        return q.Fields(0).AsInteger();
    }

    // Temporary database folder; SetUp connects c to it with the tables created.
    testing_db::TempDb dir;
    db::Connection c;
    // Sign-in state read by the clause, hide-wage and user-scope helpers. Tests set its fields
    // directly rather than signing in.
    shell::TSignInState state;
};

// ---------------------------------------------------------------- saved lines

struct ClauseCase {
    const char* name;
    std::vector<Line> lines;
    std::string clause;
    // -1 means the text is only compared and never run, as for EMPLOYEE.AGE.
    int64_t matches;  // CLERK1's employees selected; -1 when the text is not meant to run here
};

// For each case the lines are compared as exact text, spaces included, and then run. Example: the
// bracketed OR of ACC and FIN selects E1 and E2, which is 2.
TEST_F(SqlDb, SqlQueryClauseGivesTheTextOfEachKindOfLineAndItRuns)
{
    const std::vector<ClauseCase> cases = {
        {"bracketed OR of two text lines",
         {{"(", "DEPARTMENT_CODE", "=", "ACC", "", "OR", "A"}, {"", "DEPARTMENT_CODE", "=", "FIN", ")", "", "A"}},
         " and (( EMPLOYEE.DEPARTMENT_CODE = 'ACC' OR EMPLOYEE.DEPARTMENT_CODE = 'FIN' ))", 2},
        {"pattern operator", {{"", "EMP_NAME", "%", "S%", "", "", "A"}}, " and ( EMPLOYEE.EMP_NAME Like 'S%' )", 1},
        {"AGE typed N addresses the employee", {{"", "AGE", ">", "40", "", "", "N"}}, " and ( EMPLOYEE.AGE > 40 )", -1},
        {"AGE of another type is the service row's, unquoted",
         {{"", "AGE", ">=", "39.5", "", "", "A"}}, " and ( EMPSERV.AGE >= 39.5 )", 3},
        {"numeric employee column", {{"", "DEPENDENT_CHILD", ">=", "2", "", "", "I"}},
         " and ( EMPLOYEE.DEPENDENT_CHILD >= 2 )", 2},
        {"service-row text column", {{"", "DEPARTMENT", "<>", "FIN", "", "", "A"}}, " and ( EMPSERV.DEPARTMENT <> 'FIN' )", 1},
        {"empty text with =", {{"", "NEW_IC", "=", "", "", "", "A"}}, " and ( EMPLOYEE.NEW_IC is null )", 3},
        {"year of a date", {{"", "HIRED_DATE", "=", "YEAR=2010", "", "", "D"}},
         " and ( extract (year from   EMPLOYEE.HIRED_DATE)  = 2010 )", 3},
        {"year written with brackets", {{"", "HIRED_DATE", "=", "year(2013)", "", "", "D"}},
         " and ( extract (year from   EMPLOYEE.HIRED_DATE)  = 2013 )", 0},
        {"month of a service-row date", {{"", "EFFECTIVE_DATE", ">=", "MONTH=07", "", "", "D"}},
         " and ( extract (month from   EMPSERV.EFFECTIVE_DATE)  >= 07 )", 0},
        {"day of a date", {{"", "HIRED_DATE", "=", "DAY=04", "", "", "D"}},
         " and ( extract (day from   EMPLOYEE.HIRED_DATE)  = 04 )", 3},
        {"whole date", {{"", "HIRED_DATE", "<", "15/07/2013", "", "", "D"}},
         " and (  EMPLOYEE.HIRED_DATE < '2013-07-15' )", 3},
        {"empty date with =", {{"", "TERMINATION_DATE", "=", "", "", "", "D"}},
         " and (  EMPLOYEE.TERMINATION_DATE IS NULL)", 3},
        {"empty date with another operator, in brackets",
         {{"(", "TERMINATION_DATE", "<>", "", ")", "OR", "D"}, {"", "SEX", "=", "F", "", "", "A"}},
         " and ((  EMPLOYEE.TERMINATION_DATE IS NOT NULL)OR EMPLOYEE.SEX = 'F' )", 1},
        {"a quote in a text value is doubled", {{"", "EMP_NAME", "=", "O'BRIEN", "", "", "A"}},
         " and ( EMPLOYEE.EMP_NAME = 'O''BRIEN' )", 1},
        {"a text value that tries to end the literal stays a literal",
         {{"", "EMP_NAME", "=", "x' OR '1'='1", "", "", "A"}}, " and ( EMPLOYEE.EMP_NAME = 'x'' OR ''1''=''1' )", 0},
        {"parameter and identifier marks inside a text value stay text",
         {{"", "EMP_NAME", "<>", ":USERID [EMPSERV] \"X\"", "", "", "A"}},
         " and ( EMPLOYEE.EMP_NAME <> ':USERID [EMPSERV] \"X\"' )", 3},
        {"lines without a field add nothing", {{"(", "", "=", "X", ")", "AND", "A"}}, " ", 3},
        {"no lines", {}, " ", 3},
    };
    for (const ClauseCase& k : cases) {
        SCOPED_TRACE(k.name);
        // AddLines only appends, so the previous case's Q lines must go first. Otherwise the
        // clauses of all earlier cases would build up.
        c.Execute("DELETE FROM QUERY WHERE CODE = 'Q'");
        AddLines("Q", k.lines);
        const std::string clause = Clause("Q");
        EXPECT_EQ(clause, k.clause);
        // Running the text checks that the engine accepts what was built, not only that the text
        // matches.
        if (k.matches >= 0) {
            EXPECT_EQ(CountWith({clause}), k.matches);
        }
    }
}

// reason is only a part of the message. The test also requires the message to name the code Q.
struct RefusedCase {
    const char* name;
    std::vector<Line> lines;
    const char* reason;  // part of the message
};

// Every case must make BuildQueryClause throw db::Error, rather than return text in which the
// value could change the statement.
TEST_F(SqlDb, SqlQueryClauseRefusesLinesThatWouldChangeTheStatement)
{
    const std::vector<RefusedCase> cases = {
        {"SQL in a number", {{"", "DEPENDENT_CHILD", "=", "0) or (1=1", "", "", "N"}}, "not a number"},
        {"SQL in a service-row number", {{"", "LEN_OF_SVS_YRS", ">", "1 OR 1=1", "", "", "A"}}, "not a number"},
        {"empty number", {{"", "DEPENDENT_CHILD", "=", "", "", "", "N"}}, "not a number"},
        {"SQL in the year of a date", {{"", "HIRED_DATE", "=", "YEAR=1 OR", "", "", "D"}}, "not a number"},
        {"a date that is no day", {{"", "HIRED_DATE", "=", "31/02/2013", "", "", "D"}}, "not a date"},
        {"a bracket never closed", {{"(", "SEX", "=", "F", "", "", "A"}}, "never closed"},
        {"a bracket closed before it opens",
         {{"", "SEX", "=", "F", ")", "OR", "A"}, {"(", "SEX", "=", "M", "", "", "A"}}, "never opened"},
        {"a field that is no employee column", {{"", "EMP_NO=EMP_NO OR 1", "=", "1", "", "", "A"}}, "not an employee field"},
        {"a column of another table", {{"", "PASSWORD", "=", "X", "", "", "A"}}, "not an employee field"},
        {"an operator outside the seven", {{"", "SEX", "IN", "F", "", "", "A"}}, "operator"},
        {"a relation other than AND and OR", {{"", "SEX", "=", "F", "", "XOR", "A"}, {"", "SEX", "=", "M", "", "", "A"}}, "relation"},
        {"something else where a bracket goes", {{";", "SEX", "=", "F", "", "", "A"}}, "bracket"},
        {"a NUL byte in a text value", {{"", "EMP_NAME", "=", std::string("AB\0' OR 1=1", 11), "", "", "A"}},
         "line 1 has a NUL byte"},
    };
    for (const RefusedCase& k : cases) {
        SCOPED_TRACE(k.name);
        c.Execute("DELETE FROM QUERY WHERE CODE = 'Q'");
        // The NUL case is picked out by its reason text, so renaming that reason would stop this
        // branch from being taken.
        if (testing_db::OnServer() && std::string_view(k.reason).find("NUL") != std::string_view::npos) {
            // The server stores no NUL byte in text: the line is refused as it is written.
            EXPECT_THROW(AddLines("Q", k.lines), db::Error);
            continue;
        }
        AddLines("Q", k.lines);
        // An exception of another type is not caught and fails the test. Returning normally is
        // reported as a failure.
        try {
            Clause("Q");
            ADD_FAILURE() << "accepted";
        } catch (const db::Error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("The query Q cannot be used"), std::string::npos) << what;
            EXPECT_NE(what.find(k.reason), std::string::npos) << what;
        }
    }
}

// The test adds no lines for the codes TERM, HIRE and CONF. Only the PGRP_HDR and PGRP_TRX rows it
// inserts change their date range.
TEST_F(SqlDb, SqlQueryClauseForThePayPeriodCodesSpansTheDecemberPeriods)
{
    // Without any December period the calendar year stands in.
    EXPECT_EQ(Clause("TERM"),
              " and ( (EMPLOYEE.TERMINATION_DATE >= '2013-01-01') and (EMPLOYEE.TERMINATION_DATE <= '2013-12-31' ))");

    // Inserts one pay period through named parameters, so dates are passed as date values and not
    // as text.
    auto period = [&](const char* group, const char* periodCode, Date start, Date end) {
        c.Execute("INSERT INTO PGRP_TRX (PAY_GROUP, PERIOD, START_DATE, END_DATE) VALUES (:G, :P, :S, :E)",
                  {{"G", db::Value::Text(group)}, {"P", db::Value::Text(periodCode)},
                   {"S", db::Value::OfDate(start)}, {"E", db::Value::OfDate(end)}});
    };
    // A header for each of the three pay groups in 2013.
    for (const char* g : {"MONTHLY", "WEEKLY", "DAILY"})
        c.Execute("INSERT INTO PGRP_HDR (PAY_GROUP, YEAR) VALUES (:G, '2013')", {{"G", db::Value::Text(g)}});
    period("MONTHLY", "201312", Date::FromYmd(2013, 12, 1), Date::FromYmd(2013, 12, 31));
    period("WEEKLY", "201312", Date::FromYmd(2013, 11, 29), Date::FromYmd(2013, 12, 26));
    period("DAILY", "201311", Date::FromYmd(2013, 11, 1), Date::FromYmd(2014, 1, 31));  // not December: ignored

    // Periods coded 201312 start on 2013-12-01 (MONTHLY) and 2013-11-29 (WEEKLY) and end on
    // 2013-12-31 and 2013-12-26. The earliest start and latest end give 2013-11-29 to 2013-12-31.
    // DAILY's end of 2014-01-31 is left out of the range.
    EXPECT_EQ(Clause("HIRE"), " and ( (EMPLOYEE.HIRED_DATE >= '2013-11-29') and (EMPLOYEE.HIRED_DATE <= '2013-12-31' ))");
    const std::string conf = Clause("CONF");
    EXPECT_EQ(conf,
              " and ( (EMPLOYEE.CONFIRM_DUE_DATE >= '2013-11-29') and (EMPLOYEE.CONFIRM_DUE_DATE <= '2013-12-31' ))");
    // AddEmployee never sets CONFIRM_DUE_DATE, so no employee falls in the range.
    EXPECT_EQ(CountWith({conf}), 0);
}

// ---------------------------------------------------------------- exclusion and hidden wages

TEST(SqlNotClause, NegatesTheWholeConditionKeepingEveryCharacter)
{
    // A leading "and" is taken off whether or not it has a space before it. What remains is
    // wrapped in NOT (...) behind " and ". Blank input gives an empty string, so nothing is
    // excluded.
    const struct {
        const char* condition;
        const char* result;
    } cases[] = {
        {"and ( EMPLOYEE.SEX = 'F' )", " and NOT (( EMPLOYEE.SEX = 'F' ))"},
        {" and (( EMPLOYEE.A = 'X' OR EMPLOYEE.B = 'Y' ))", " and NOT ((( EMPLOYEE.A = 'X' OR EMPLOYEE.B = 'Y' )))"},
        {"EMPLOYEE.SEX = 'F'", " and NOT (EMPLOYEE.SEX = 'F')"},
        {"android = 1", " and NOT (android = 1)"},  // only the word "and" is taken off
        {"", ""},
        {" ", ""},
    };
    for (const auto& k : cases) EXPECT_EQ(shell::MakeNotClause(k.condition), k.result) << k.condition;
}

// CLERK1's exclusion lines name ACC or PRD. Only E3 is in PRD, so negating them leaves E1 and E2,
// which is 2.
TEST_F(SqlDb, SqlNotClauseOfAUsersExclusionLinesLeavesTheOthers)
{
    // As the sign-in builds it: the trimmed condition of the CQUERY lines.
    AddLines("CLERK1",
             {{"(", "DEPARTMENT_CODE", "=", "ACC", "", "OR", "A"}, {"", "DEPARTMENT_CODE", "=", "PRD", ")", "", "A"}},
             "CQUERY");
    const std::string exclusion = shell::MakeNotClause(shell::TrimBothStr(Clause("CLERK1", "CQUERY")));
    EXPECT_EQ(exclusion, " and NOT ((( EMPLOYEE.DEPARTMENT_CODE = 'ACC' OR EMPLOYEE.DEPARTMENT_CODE = 'PRD' )))");
    EXPECT_EQ(CountWith({exclusion}), 2);

    // No exclusion lines: nothing excluded.
    EXPECT_EQ(shell::MakeNotClause(shell::TrimBothStr(Clause("NOBODY", "CQUERY"))), "");
}

// Mode T drops employees whose hide_wage is 'T' but keeps those where it is null. Q returns the
// user's exclusion unchanged. N and empty add nothing.
TEST_F(SqlDb, SqlHideWageClauseByMode)
{
    state.UserExclusionSql = " and NOT (( EMPLOYEE.SEX = 'F' ))";
    EXPECT_EQ(shell::HideWageClause("T", state), "and (Employee.\"hide_wage\" IS NULL OR Employee.\"hide_wage\" <> 'T')");
    // An employee whose flag was never set is not hidden.
    AddEmployee("E9", "LIM", "M", "ADM", "", 0);
    EXPECT_EQ(shell::HideWageClause("Q", state), state.UserExclusionSql);
    EXPECT_EQ(shell::HideWageClause("N", state), "");
    EXPECT_EQ(shell::HideWageClause("", state), "");
    // Under T, E1 ('T') is dropped and E2, E3 and E9 remain, which is 3. Under Q, the exclusion of
    // SEX 'F' drops E1 instead, again leaving 3.
    EXPECT_EQ(CountWith({shell::HideWageClause("T", state)}), 3);
    EXPECT_EQ(CountWith({shell::HideWageClause("Q", state)}), 3);
}

// ---------------------------------------------------------------- code lists, user statement

TEST_F(SqlDb, SqlCodeListQuotesTheSelectedKeysInSelectionOrder)
{
    // In PRIMARY order the bookmarks are E1, E2 and E3. Selecting marks[2] and marks[0] lists E3's
    // name before E1's.
    db::Table emp(c, "EMPLOYEE");
    emp.SetIndexName("PRIMARY");
    emp.Open();
    std::vector<db::Bookmark> marks;
    for (; !emp.Eof(); emp.Next()) marks.push_back(emp.GetBookmark());
    ASSERT_EQ(marks.size(), 3u);

    db::Query q(c);
    q.SqlAdd("SELECT EMP_NO FROM EMPLOYEE WHERE 1=1");
    shell::BuildCodeListClause(emp, {marks[2], marks[0]}, q, "EMP_NAME", "AND");
    // The list is written one value per SQL line. Each value is quoted with inner quotes doubled,
    // and the last value closes the bracket. Selection order is kept, not table order.
    EXPECT_EQ(q.SqlLines(), (std::vector<std::string>{"SELECT EMP_NO FROM EMPLOYEE WHERE 1=1",
                                                      "AND EMPLOYEE.EMP_NAME in (", "'ALI', ", "'O''BRIEN') "}));
    EXPECT_EQ(emp.FieldByName("EMP_NO").AsString(), "E1");  // left on the last selected row
    EXPECT_FALSE(emp.ControlsDisabled());
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);

    // An empty selection must still give a statement that opens and selects no rows.
    db::Query none(c);
    none.SqlAdd("SELECT EMP_NO FROM EMPLOYEE WHERE 1=1");
    shell::BuildCodeListClause(emp, {}, none, "EMP_NO", "AND");
    none.Open();
    EXPECT_TRUE(none.IsEmpty());

    // The column name and the connective are checked: text that is not a plain column, or a
    // connective other than AND, makes it throw.
    EXPECT_THROW(shell::BuildCodeListClause(emp, {marks[0]}, q, "NAME; DROP", "AND"), db::Error);
    EXPECT_THROW(shell::BuildCodeListClause(emp, {marks[0]}, q, "EMP_NO", "OR 1=1 OR"), db::Error);
}

// SetUserEmployeeSql leaves the user condition as the last SQL line, so callers can append further
// "and" conditions. Here CLERK1's males are E2 and E3, which is 2, and E4 is not CLERK1's.
TEST_F(SqlDb, SqlUserEmployeeStatementSelectsTheUsersRowsOnly)
{
    AddEmployee("E4", "TAN", "M", "ADM", "F", 0);
    c.Execute("UPDATE EMPSERV SET USERID = 'O''NEIL' WHERE EMP_NO = 'E4'");

    db::Query q(c);
    shell::SetUserEmployeeSql(q, "CLERK1");
    EXPECT_EQ(q.SqlLines().back(), "EMPSERV.USERID ='CLERK1'");
    q.SqlAdd(" and (EMPLOYEE.SEX = 'M')");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    // The statement also returns a field named LEN_OF_SVS_YRS_1, which callers look up by that
    // name.
    EXPECT_NE(q.FindField("LEN_OF_SVS_YRS_1"), nullptr);

    db::Query quoted(c);
    shell::SetUserEmployeeSql(quoted, "O'NEIL");
    EXPECT_EQ(quoted.SqlLines().back(), "EMPSERV.USERID ='O''NEIL'");
    quoted.Open();
    ASSERT_EQ(quoted.RecordCount(), 1);
    EXPECT_EQ(quoted.FieldByName("EMP_NO").AsString(), "E4");
}

// A default EmployeeScope applies all three conditions. FIN gives E1 and E2, M gives E2 and E3,
// and T hides E1, so only E2 is left. Each flag that is set adds its own condition.
TEST_F(SqlDb, SqlUserScopeAppendsTheChosenConditionsAfterTheJoin)
{
    state.LoginUserId = "CLERK1";
    state.UserFilterSql = " and ( EMPSERV.DEPARTMENT = 'FIN' )";  // E1, E2
    state.QueryFilterSql = " and ( EMPLOYEE.SEX = 'M' )";          // E2, E3
    state.HideWageMode = "T";                                      // E1 hidden
    struct Case {
        shell::EmployeeScope scope;
        std::vector<std::string> expected;
    } cases[] = {
        {{}, {"E2"}},
        {{.userFilter = true, .queryFilter = false, .hideWage = false}, {"E1", "E2"}},
        {{.userFilter = false, .queryFilter = true, .hideWage = false}, {"E2", "E3"}},
        {{.userFilter = true, .queryFilter = false, .hideWage = true}, {"E2"}},
        {{.userFilter = false, .queryFilter = false, .hideWage = true}, {"E2", "E3"}},
    };
    for (const Case& k : cases) {
        db::Query q(c);
        shell::SetUserEmployeeSql(q, "EMPLOYEE.EMP_NO", state, k.scope);
        q.SqlAdd("ORDER BY EMPLOYEE.EMP_NO");
        q.Open();
        std::vector<std::string> got;
        for (; !q.Eof(); q.Next()) got.push_back(q.Fields(0).AsString());
        EXPECT_EQ(got, k.expected) << k.scope.userFilter << k.scope.queryFilter << k.scope.hideWage;

        // The same scope as a statement of employee numbers inside another statement.
        db::Query in(c);
        // The sub-statement form must select the same employee numbers as the full statement, for
        // each scope.
        in.SqlAdd("SELECT EMP_NO FROM EMPLOYEE WHERE EMP_NO IN (" + shell::UserEmployeeSubquery(state, k.scope) + ")");
        in.SqlAdd("ORDER BY EMP_NO");
        in.Open();
        got.clear();
        for (; !in.Eof(); in.Next()) got.push_back(in.Fields(0).AsString());
        EXPECT_EQ(got, k.expected) << "as a sub-statement";

        // With a further table in the FROM list, joined by the caller's own condition.
        shell::EmployeeScope joined = k.scope;
        // moreTables puts a second EMPLOYEE alias in the FROM list. The caller's own AND line then
        // joins it, so the count equals the scope's count only if that line follows on from the
        // scope's conditions.
        joined.moreTables = "EMPLOYEE OTHER";
        db::Query more(c);
        more.SqlAdd("SELECT OTHER.EMP_NAME");
        shell::AddUserEmployeeScope(more, state, joined);
        more.SqlAdd("AND OTHER.EMP_NO = EMPLOYEE.EMP_NO");
        more.Open();
        EXPECT_EQ(more.RecordCount(), static_cast<int64_t>(k.expected.size())) << "with a further table";
    }
    // Another user's ID, however it is spelt, reaches none of CLERK1's rows.
    state.UserFilterSql = state.QueryFilterSql = "";
    state.HideWageMode = "N";
    // With no filters and no hidden wages, only the user ID limits the rows. Its quote is doubled,
    // so the text is one ID that matches no service row.
    state.LoginUserId = "X' OR '1'='1";
    db::Query q(c);
    shell::SetUserEmployeeSql(q, "COUNT(*)", state);
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 0);
}

// ---------------------------------------------------------------- statements, switches

TEST_F(SqlDb, SqlExecTextRunsOrReportsTheEnginesMessage)
{
    // Installing the scripted dialogs records each box instead of showing it, so the error box can
    // be checked.
    ui::ScriptedDialogs boxes;
    ui::ScopedDialogs installed(boxes);
    db::Query q(c);

    // Open mode leaves the result set open on q. Execute mode runs a statement that returns no
    // rows.
    EXPECT_TRUE(shell::ExecSqlText(q, "SELECT EMP_NO FROM EMPLOYEE ORDER BY EMP_NO", shell::SqlMode::Open));
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_TRUE(shell::ExecSqlText(q, "UPDATE EMPLOYEE SET SEX = 'F' WHERE EMP_NO = 'E2'", shell::SqlMode::Execute));
    // After E2 is changed to F, the females are E1 and E2, which is 2.
    EXPECT_EQ(CountWith({" and EMPLOYEE.SEX = 'F'"}), 2);

    // On an engine error the helper returns false, leaves the query closed and shows exactly one
    // error box.
    EXPECT_FALSE(shell::ExecSqlText(q, "SELECT NO_SUCH_COLUMN FROM EMPLOYEE", shell::SqlMode::Open));
    EXPECT_FALSE(q.Active());
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].icon, ui::Icon::Error);
    // The engine's own words, which name the column (in the case it keeps names in).
    EXPECT_TRUE(boxes.asked()[0].text.contains("NO_SUCH_COLUMN", Qt::CaseInsensitive)) << boxes.asked()[0].text.toStdString();

    // The parameter named NO fills :no in the statement.
    std::vector<db::Param> params{db::Param("NO")};
    params[0].SetAsString("E3");
    EXPECT_TRUE(shell::ExecSqlTextParams(q, "SELECT EMP_NAME FROM EMPLOYEE WHERE EMP_NO = :no", shell::SqlMode::Open, params));
    EXPECT_EQ(q.FieldByName("EMP_NAME").AsString(), "ALI");
    // A parameter the statement does not have is reported like any other error.
    EXPECT_FALSE(shell::ExecSqlTextParams(q, "SELECT EMP_NAME FROM EMPLOYEE", shell::SqlMode::Open, params));
    EXPECT_EQ(boxes.asked().size(), 2u);
}

// The value is found by module and parameter. A missing pair gives an empty string, and the quote
// in the module text only makes it look up a module that does not exist.
TEST_F(SqlDb, SqlCustomParameterReadsTheSwitchOrNothing)
{
    c.Execute("INSERT INTO CUSTOM (MODULE, PARAMETER, PARAMETER_VALUE) VALUES ('CUSTOMID1', 'VANTREX', 'VANTREX')");
    EXPECT_EQ(shell::GetCustomParameter(c, "CUSTOMID1", "VANTREX"), "VANTREX");
    EXPECT_EQ(shell::GetCustomParameter(c, "CUSTOMID1", "OTHER"), "");
    EXPECT_EQ(shell::GetCustomParameter(c, "CUSTOMID1' OR '1'='1", "VANTREX"), "");
}

// ---------------------------------------------------------------- employment window

TEST_F(SqlDb, EmployedInYearByLastPaymentAndHireDate)
{
    // With the state's year, 2013: a last payment before 1 January means not employed, and one on
    // or after it means employed. Without a payment date, the hire date decides: hired by 31
    // December means employed, hired in 2014 means not, and no hire date means employed.
    const struct {
        Date lastPaid, hired;
        bool employed;
    } cases[] = {
        {Date::FromYmd(2012, 12, 31), Date::FromYmd(2010, 1, 1), false},
        {Date::FromYmd(2013, 1, 1), Date::FromYmd(2010, 1, 1), true},
        {Date(), Date::FromYmd(2013, 12, 31), true},
        {Date(), Date::FromYmd(2014, 1, 1), false},
        {Date(), Date(), true},
        {Date::FromSerial(0), Date::FromYmd(2013, 5, 1), true},  // the zero date is no payment date
    };
    db::Table emp(c, "EMPLOYEE");
    emp.SetIndexName("PRIMARY");
    emp.Open();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.lastPaid.toIso() + " / " + k.hired.toIso());
        // Each case edits the first row in PRIMARY order, which is E1, and checks that one row.
        emp.First();
        emp.Edit();
        emp.FieldByName("LAST_PAYMENT_DATE").SetAsDate(k.lastPaid);
        emp.FieldByName("HIRED_DATE").SetAsDate(k.hired);
        emp.Post();
        EXPECT_EQ(shell::EmployedInYear(emp, state), k.employed);
    }
}

// ---------------------------------------------------------------- printer

TEST(SqlPrinter, PaperNameByPaperCode)
{
    // Code 9 gives A4 and code 1 gives Letter. Any other code shown, 8 or 0, falls back to the
    // long Letter name.
    EXPECT_EQ(shell::PaperNameForCode(9), "A4");
    EXPECT_EQ(shell::PaperNameForCode(1), "Letter");
    EXPECT_EQ(shell::PaperNameForCode(8), "Letter 8 1/2 x 11 in");  // A3
    EXPECT_EQ(shell::PaperNameForCode(0), "Letter 8 1/2 x 11 in");
}

TEST(SqlPrinter, ReportPrinterFallsBackToTheDefault)
{
    // An index below zero or past the installed printers gives "Default". The paper name is
    // checked only when the machine has no printer, because otherwise it depends on the printer.
    testing_ui::App();
    shell::TSignInState s;
    s.ReportPrinterIndex = -1;
    EXPECT_EQ(shell::ReportPrinterName(s), "Default");
    s.ReportPrinterIndex = 10000;  // past the installed printers
    EXPECT_EQ(shell::ReportPrinterName(s), "Default");
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        EXPECT_EQ(shell::ReportPaperName(s), "Letter 8 1/2 x 11 in");  // no printer to read
    }
}

}  // namespace
