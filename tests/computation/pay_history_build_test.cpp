// The pay-history build: the user's P_HIST1 rows from a small payroll
// history, compared with tables worked out by hand for three ranges; the
// checks before a run; a stop, a failure and a kill that keep the user's
// earlier rows; another user writing pay rows while the build reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "computation/pay_history_run.h"
#include "computation/pay_history_table.h"
#include "platform/db/query.h"
#include "tests/support/child_process.h"
#include "tests/support/company_fixture.h"
#include "tests/support/one_session_login.h"
#include "tests/support/recording_reporter.h"

namespace {

using computation::PayHistoryLayout;
using computation::PayHistoryOptions;
using computation::PayHistoryRow;
using Vals = std::vector<std::pair<std::string, db::Value>>;

db::Value T(const std::string& s) { return db::Value::Text(s); }
db::Value M(double v) { return db::Value::Real(v); }

// One row as a line: "EMP ID CODE|DESC|k=value ...|labels|total", values of
// the positions that hold one, labels DESC01..DESC07 ("-" for none, only on
// rows that have any), the total being DEC (landscape) or YTD07 (portrait).
std::string RowLine(const PayHistoryRow& r, bool portrait)
{
    std::ostringstream s;
    s << r.empCode << ' ' << r.id << ' ' << r.alwCode << '|' << r.alwDesc << '|';
    bool first = true;
    for (int k = 0; k < (portrait ? 6 : 12); ++k)
        if (!r.ytd[k].isZero()) {
            s << (first ? "" : " ") << k + 1 << '=' << r.ytd[k].toPlainString();
            first = false;
        }
    s << '|';
    if (portrait)
        for (int k = 0; k < 7; ++k) s << (k ? " " : "") << (r.desc[k].empty() ? "-" : r.desc[k]);
    s << '|' << (portrait ? r.ytd[6] : r.Total()).toPlainString();
    return s.str();
}

class PayHistoryBuild : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        state.ActiveCompanyName = "Fixture Pte Ltd";
        AddEmployee("E001", {{"EMP_NAME", T("Tan Ah Kow")}});
        AddEmployee("E002", {{"EMP_NAME", T("Lim Mei Ling")}});
        AddEmployee("E003", {{"EMP_NAME", T("Someone Else")}}, "U2");  // not on U1's list

        for (const auto& [code, desc] : std::vector<std::pair<const char*, const char*>>{
                 {"MEAL", "Meal Allowance"}, {"$TRAN", "Transport"}, {"-ADV", "Salary Advance"}})
            Add("ALLOWNCE", {{"ALLOW_CODE", T(code)}, {"YEAR", T("2013")}, {"DESC", T(desc)}});
        // XMISS has a row of another year only: missing for the basis year.
        Add("ALLOWNCE", {{"ALLOW_CODE", T("XMISS")}, {"YEAR", T("2012")}, {"DESC", T("Old code")}});

        // E001: January; February in two pay cycles; July; February of the next year.
        Pay("201301", "E", {{"BASIC", M(3000)}, {"OTAMT", M(100)}, {"GROSS_WAGE", M(3300)}, {"CPF_WAGE", M(3300)},
                            {"CPFEMPEE", M(660)}, {"CPFEMPER", M(528)}, {"TOTAL_CPF", M(1188)},
                            {"NETT_WAGE", M(2640)}, {"ANLV_BAL", M(20)}, {"SICKLV_CUR", M(1)}});
        Pay("201302", "M", {{"BASIC", M(1500)}, {"GROSS_WAGE", M(1550)}, {"NETT_WAGE", M(1550)}});
        Pay("201302", "E", {{"BASIC", M(1500)}, {"GROSS_WAGE", M(1600)}, {"CPF_WAGE", M(3150)},
                            {"CPFEMPEE", M(630)}, {"CPFEMPER", M(504)}, {"TOTAL_CPF", M(1134)},
                            {"NETT_WAGE", M(970)}});
        Pay("201307", "E", {{"BASIC", M(3000)}, {"OTAMT", M(80)}, {"GROSS_WAGE", M(3080)}, {"NETT_WAGE", M(3080)},
                            {"ANLV_BAL", M(30)}});
        Pay("201402", "E", {{"BASIC", M(3100)}, {"GROSS_WAGE", M(3100)}, {"NETT_WAGE", M(3100)}});
        Pay("201301", "E", {{"BASIC", M(9999)}}, "E003");

        Line("P_DTRXAW", "201301", "E", "ALLW_DED_CODE", "MEAL", "AMOUNT", 200);
        Line("P_DTRXAW", "201301", "E", "ALLW_DED_CODE", "$TRAN", "AMOUNT", 60);
        Line("P_DTRXAW", "201302", "M", "ALLW_DED_CODE", "XMISS", "AMOUNT", 50);
        Line("P_DTRXAW", "201302", "E", "ALLW_DED_CODE", "MEAL", "AMOUNT", 100);
        Line("P_DTRXAW", "201307", "E", "ALLW_DED_CODE", "-ADV", "AMOUNT", -500);
        // Overtime at one rate in January, at two rates in July.
        Line("P_DTRXOT", "201301", "E", "OT_DESC", "OT 1.5", "OTHRS", 4);
        Line("P_DTRXOT", "201307", "E", "OT_DESC", "OT 2.0", "OTHRS", 2);
        Line("P_DTRXOT", "201307", "E", "OT_DESC", "OT 1.5", "OTHRS", 3);
        // One absence type in each of February's cycles.
        Line("P_DTRXAS", "201302", "M", "ABSENT_TYPE", "SICK", "FREQUENCY", 1);
        Line("P_DTRXAS", "201302", "E", "ABSENT_TYPE", "UNPAID", "FREQUENCY", 2);

        Add("YTDEMPL", {{"EMPCODE", T("E001")}, {"PERIOD", T("201301")}, {"CYCLE", T("E")}, {"CPFOWWAGE", M(3300)}});
        Add("YTDEMPL", {{"EMPCODE", T("E001")}, {"PERIOD", T("201302")}, {"CYCLE", T("E")}, {"CPFOWWAGE", M(3150)}});

        // Bonuses: March and December of the basis year, March of the year of
        // assessment; E002 has only a bonus of June of the year of assessment.
        Bonus("E001", "201303", 700, 0, 0);
        Bonus("E001", "201312", 5000, 1000, 800);
        Bonus("E001", "201403", 2000, 400, 0);
        Bonus("E002", "201406", 300, 0, 0);

        // Rows of an earlier run of U1 and of another user.
        computation::PayHistoryRow old;
        old.empCode = "E009";
        old.alwCode = " 1";
        old.alwDesc = "Earlier run";
        old.ytd[0] = core::Currency::FromWhole(1);
        computation::ReplacePayHistoryRows(conn, "U1", {old});
        old.alwDesc = "Another user's";
        computation::ReplacePayHistoryRows(conn, "U2", {old, [&] {
                                                            auto r = old;
                                                            r.empCode = "E001";
                                                            return r;
                                                        }()});
    }

    void Add(const std::string& table, const Vals& values)
    {
        std::string names, marks;
        Vals params;
        for (const auto& [column, value] : values) {
            const std::string p = "P" + std::to_string(params.size());
            names += (names.empty() ? "" : ", ") + db::QuoteIdent(column);
            marks += (marks.empty() ? ":" : ", :") + p;
            params.emplace_back(p, value);
        }
        conn.Execute("INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")", params);
    }
    void Pay(const char* period, const char* cycle, Vals values, const char* emp = "E001")
    {
        values.insert(values.begin(), {{"PERIOD", T(period)}, {"CYCLE", T(cycle)}, {"EMPCODE", T(emp)}});
        Add("P_HTRX", values);
    }
    void Line(const char* table, const char* period, const char* cycle, const char* typeColumn, const char* type,
              const char* valueColumn, double value)
    {
        Add(table, {{"PERIOD", T(period)}, {"CYCLE", T(cycle)}, {"EMPCODE", T("E001")}, {typeColumn, T(type)},
                    {valueColumn, M(value)}});
    }
    void Bonus(const char* emp, const char* period, double bonus, double ee, double er)
    {
        Add("EMPBONUS", {{"EMPCODE", T(emp)}, {"PERIOD", T(period)}, {"CYCLE", T("B")}, {"BONUS", M(bonus)},
                         {"EMPLOYEECPF", M(ee)}, {"EMPLOYERCPF", M(er)}});
    }

    computation::PayHistoryOutcome Run(const PayHistoryOptions& o, testing_run::RecordingReporter& r)
    {
        computation::TDM_Report dm(conn, state, r);
        return dm.PreparePayHistory(o);
    }

    std::vector<std::string> Lines(const std::string& user, bool portrait)
    {
        std::vector<std::string> out;
        for (const PayHistoryRow& r : computation::ReadPayHistoryRows(conn, user)) out.push_back(RowLine(r, portrait));
        return out;
    }

    // The other user's rows, as the fixture wrote them.
    void OtherUserUntouched()
    {
        EXPECT_EQ(Lines("U2", false), (std::vector<std::string>{"E001 1  1|Another user's|1=1||0",
                                                                "E009 1  1|Another user's|1=1||0"}));
    }
};

PayHistoryOptions Options(const char* from, const char* to, PayHistoryLayout layout)
{
    return {from, to, "E001", "E003", layout};
}

// The user's rows of the fixture, January to December in landscape.
std::vector<std::string> LandscapeJanuaryToDecemberLines()
{
    return {
        "E001 1  1|Total Basic Salary|1=3000 2=3000 7=3000||9000",
        "E001 1  4|Total OT|1=100 7=80||180",
        "E001 1 $TRAN|$Transport|1=60||60",
        "E001 1 MEAL|Meal Allowance|1=200 2=100||300",
        "E001 1 XMISS|XMISS Code Not found|2=50||50",
        "E001 1 _ADV|Salary Advance|7=-500||-500",
        "E001 1 z00|Gross Wages|1=3300 2=3150 7=3080||9530",
        "E001 1 z01|CPF Wages|1=3300 2=3150||6450",
        "E001 1 z02|Employee CPF|1=660 2=630||1290",
        "E001 1 zzz|Net Pay|1=2640 2=2520 7=3080||8240",
        "E001 1 zzz1|Employer CPF|1=528 2=504||1032",
        "E001 1 zzz2|Total CPF|1=1188 2=1134||2322",
        "E001 1 zzz201|CPF Ordinary Wages|1=3300 2=3150||6450",
        "E001 1 zzz204|MediSave|1=20||20",
        "E001 1 zzz23|Sick leave taken|1=1||1",
        "E001 1 zzz25|BONUSP 2013|3=700 12=5000||5700",
        "E001 1 zzz26|BONUSP CPF EMPLOYEE 2013|12=1000||1000",
        "E001 1 zzz27|BONUSP CPF EMPLOYER 2013|12=800||800",
        "E001 1 zzzz25|BONUSP 2014|12=2000||2000",
        "E001 1 zzzz26|BONUSP CPF EMPLOYEE 2014|12=400||400",
        "E001 1 ~AS1|UNPAID|2=2||2",
        "E001 1 ~AS2|SICK|2=1||1",
        "E001 1 ~OT1|OT 1.5|1=4 7=3||7",
        "E001 1 ~OT2|OT 2.0|7=2||2",
        "E002 1 zzzz25|BONUSP 2014|12=300||300",
    };
}

TEST_F(PayHistoryBuild, LandscapeJanuaryToDecember)
{
    testing_run::RecordingReporter r;
    const auto out = Run(Options("201301", "201312", PayHistoryLayout::Landscape), r);
    ASSERT_EQ(out.result, run::Result::Completed) << out.message;
    EXPECT_EQ(out.employees, 2);
    // Each item sums both February cycles into month 2 (cycle "E" before
    // "M", so its absence type is numbered first); a code missing for
    // the basis year says so; "-ADV" is keyed "_ADV"; each overtime rate and
    // absence type has a row of its own; the bonus of March 2014 lies after
    // the range and shows in the last month.
    EXPECT_EQ(Lines("U1", false), LandscapeJanuaryToDecemberLines());
    OtherUserUntouched();
    EXPECT_EQ(out.rows, 25);
    EXPECT_NE(out.message.find("2 employees built, 25 rows written"), std::string::npos) << out.message;
    EXPECT_NE(out.message.find("Fixture Pte Ltd"), std::string::npos) << out.message;
}

// A user whose database server will give him no session beside his own (its
// limit of connections for his login reached) gets the same rows: held until
// the read is over, then written on his own connection in place of his
// earlier ones.
TEST_F(PayHistoryBuild, WithNoSecondSessionToBeHadTheRowsGoOnTheUsersOwnConnection)
{
    if (!testing_db::OnServer()) GTEST_SKIP() << "a server's limit of connections";
    testing_run::RecordingReporter earlier;
    ASSERT_EQ(Run(Options("201301", "201306", PayHistoryLayout::Portrait), earlier).result, run::Result::Completed);
    const testing_db::OneSessionLogin login(conn, dir.path());
    db::Connection one;
    login.Connect(one);
    ASSERT_THROW(one.ConnectSibling(), db::Error);
    testing_run::RecordingReporter r;
    computation::TDM_Report dm(one, state, r);
    const auto out = dm.PreparePayHistory(Options("201301", "201312", PayHistoryLayout::Landscape));
    ASSERT_EQ(out.result, run::Result::Completed) << out.message;
    EXPECT_EQ(out.rows, 25);
    EXPECT_EQ(Lines("U1", false), LandscapeJanuaryToDecemberLines());
    OtherUserUntouched();
}

TEST_F(PayHistoryBuild, PortraitJanuaryToJune)
{
    testing_run::RecordingReporter r;
    const auto out = Run(Options("201301", "201306", PayHistoryLayout::Portrait), r);
    ASSERT_EQ(out.result, run::Result::Completed) << out.message;
    // Six months: every row "1" carries the six labels and its total; rows
    // "2" only hold bonuses after the range, in the last month ("DEC"), their
    // total counting the first half's.
    const std::string h1 = "|JAN FEB MAR APR MAY JUN Y-T-D|";
    const std::string h2 = "|- - - - - DEC Y-T-D|";
    EXPECT_EQ(Lines("U1", true), (std::vector<std::string>{
                                     "E001 1  1|Total Basic Salary|1=3000 2=3000" + h1 + "6000",
                                     "E001 1  4|Total OT|1=100" + h1 + "100",
                                     "E001 1 $TRAN|$Transport|1=60" + h1 + "60",
                                     "E001 1 MEAL|Meal Allowance|1=200 2=100" + h1 + "300",
                                     "E001 1 XMISS|XMISS Code Not found|2=50" + h1 + "50",
                                     "E001 1 z00|Gross Wages|1=3300 2=3150" + h1 + "6450",
                                     "E001 1 z01|CPF Wages|1=3300 2=3150" + h1 + "6450",
                                     "E001 1 z02|Employee CPF|1=660 2=630" + h1 + "1290",
                                     "E001 1 zzz|Net Pay|1=2640 2=2520" + h1 + "5160",
                                     "E001 1 zzz1|Employer CPF|1=528 2=504" + h1 + "1032",
                                     "E001 1 zzz2|Total CPF|1=1188 2=1134" + h1 + "2322",
                                     "E001 1 zzz201|CPF Ordinary Wages|1=3300 2=3150" + h1 + "6450",
                                     "E001 1 zzz204|MediSave|1=20" + h1 + "20",
                                     "E001 1 zzz23|Sick leave taken|1=1" + h1 + "1",
                                     "E001 1 zzz25|BONUSP 2013|3=700" + h1 + "700",
                                     "E001 1 ~AS1|UNPAID|2=2" + h1 + "2",
                                     "E001 1 ~AS2|SICK|2=1" + h1 + "1",
                                     "E001 1 ~OT1|OT 1.5|1=4" + h1 + "4",
                                     "E001 2 zzz25|BONUSP 2013|6=5000" + h2 + "5700",
                                     "E001 2 zzz26|BONUSP CPF EMPLOYEE 2013|6=1000" + h2 + "1000",
                                     "E001 2 zzz27|BONUSP CPF EMPLOYER 2013|6=800" + h2 + "800",
                                     "E001 2 zzzz25|BONUSP 2014|6=2000" + h2 + "2000",
                                     "E001 2 zzzz26|BONUSP CPF EMPLOYEE 2014|6=400" + h2 + "400",
                                     "E002 2 zzzz25|BONUSP 2014|6=300" + h2 + "300",
                                 }));
    OtherUserUntouched();
}

TEST_F(PayHistoryBuild, LandscapeAprilToMarchOfTheNextYear)
{
    testing_run::RecordingReporter r;
    const auto out = Run(Options("201304", "201403", PayHistoryLayout::Landscape), r);
    ASSERT_EQ(out.result, run::Result::Completed) << out.message;
    // P1 = April 2013 .. P12 = March 2014: July is month 4, February 2014
    // month 11, December's bonus month 9, March 2014's month 12; March
    // 2013's bonus lies before the range and shows in the last month. The
    // overtime rates are numbered as this range first shows them.
    EXPECT_EQ(Lines("U1", false), (std::vector<std::string>{
                                      "E001 1  1|Total Basic Salary|4=3000 11=3100||6100",
                                      "E001 1  4|Total OT|4=80||80",
                                      "E001 1 _ADV|Salary Advance|4=-500||-500",
                                      "E001 1 z00|Gross Wages|4=3080 11=3100||6180",
                                      "E001 1 zzz|Net Pay|4=3080 11=3100||6180",
                                      "E001 1 zzz25|BONUSP 2013|9=5000 12=700||5700",
                                      "E001 1 zzz26|BONUSP CPF EMPLOYEE 2013|9=1000||1000",
                                      "E001 1 zzz27|BONUSP CPF EMPLOYER 2013|9=800||800",
                                      "E001 1 zzzz25|BONUSP 2014|12=2000||2000",
                                      "E001 1 zzzz26|BONUSP CPF EMPLOYEE 2014|12=400||400",
                                      "E001 1 ~OT1|OT 1.5|4=3||3",
                                      "E001 1 ~OT2|OT 2.0|4=2||2",
                                      "E002 1 zzzz25|BONUSP 2014|12=300||300",
                                  }));
    OtherUserUntouched();
}

TEST_F(PayHistoryBuild, PortraitOverTwelveMonthsCompletesTheSecondHalf)
{
    testing_run::RecordingReporter r;
    ASSERT_EQ(Run(Options("201301", "201312", PayHistoryLayout::Portrait), r).result, run::Result::Completed);
    std::map<std::string, std::string> byKey;
    for (const PayHistoryRow& row : computation::ReadPayHistoryRows(conn, "U1", "E001", "E001"))
        byKey[row.id + row.alwCode] = RowLine(row, true);
    // A row "2" made by the half-year pass for an item of the first half only,
    // one the builder made, and a bonus of the year of assessment in "DEC".
    EXPECT_EQ(byKey["2z01"], "E001 2 z01|CPF Wages||JUL AUG SEP OCT NOV DEC Y-T-D|6450");
    EXPECT_EQ(byKey["1 1"], "E001 1  1|Total Basic Salary|1=3000 2=3000|JAN FEB MAR APR MAY JUN Y-T-D|6000");
    EXPECT_EQ(byKey["2 1"], "E001 2  1|Total Basic Salary|1=3000|JUL AUG SEP OCT NOV DEC Y-T-D|9000");
    // An item of the second half only keeps the labels the builder wrote.
    EXPECT_EQ(byKey["2~OT2"], "E001 2 ~OT2|OT 2.0|1=2|JUL - - - - - Y-T-D|2");
    EXPECT_EQ(byKey["2zzzz25"], "E001 2 zzzz25|BONUSP 2014|6=2000|- - - - - DEC Y-T-D|2000");
    EXPECT_EQ(byKey["2zzz25"], "E001 2 zzz25|BONUSP 2013|6=5000|JUL AUG SEP OCT NOV DEC Y-T-D|5700");
}

// With a sub-company chosen, pay headers of other companies add nothing,
// while the bonus items still take every bonus record of the employee.
TEST_F(PayHistoryBuild, ASubCompanyTakesItsOwnPayAndEveryBonus)
{
    conn.Execute("UPDATE P_HTRX SET COMPANY = 'SUB1' WHERE PERIOD = '201307'");
    state.SubCompanyCode = "SUB1";
    testing_run::RecordingReporter r;
    ASSERT_EQ(Run(Options("201301", "201312", PayHistoryLayout::Landscape), r).result, run::Result::Completed);
    EXPECT_EQ(Lines("U1", false), (std::vector<std::string>{
                                      "E001 1  1|Total Basic Salary|7=3000||3000",
                                      "E001 1  4|Total OT|7=80||80",
                                      "E001 1 _ADV|Salary Advance|7=-500||-500",
                                      "E001 1 z00|Gross Wages|7=3080||3080",
                                      "E001 1 zzz|Net Pay|7=3080||3080",
                                      "E001 1 zzz25|BONUSP 2013|3=700 12=5000||5700",
                                      "E001 1 zzz26|BONUSP CPF EMPLOYEE 2013|12=1000||1000",
                                      "E001 1 zzz27|BONUSP CPF EMPLOYER 2013|12=800||800",
                                      "E001 1 zzzz25|BONUSP 2014|12=2000||2000",
                                      "E001 1 zzzz26|BONUSP CPF EMPLOYEE 2014|12=400||400",
                                      "E001 1 ~OT1|OT 1.5|7=3||3",
                                      "E001 1 ~OT2|OT 2.0|7=2||2",
                                      "E002 1 zzzz25|BONUSP 2014|12=300||300",
                                  }));
}

TEST(PayHistoryChecks, TheDialogsChecksInTheirOrder)
{
    using F = computation::PayHistoryCheck::Field;
    struct Case {
        const char *from, *to, *emp1, *emp2;
        F focus;
        const char* message;  // "" passes; "Invalid Period" a start of the message
    } cases[] = {
        {"201301", "201312", "E001", "E999", F::None, ""},
        {"201212", "201311", "E001", "E001", F::None, ""},
        {"201201", "201301", "E001", "E999", F::FromPeriod, computation::kPayHistorySpanMessage},
        {"201201", "201301", "9", "10", F::FromPeriod, computation::kPayHistorySpanMessage},
        {"201301", "201312", "9", "10", F::FirstEmployee, computation::kPayHistoryEmployeeRangeMessage},
        {"201305", "201301", "E001", "E999", F::FromPeriod, computation::kPayHistoryPeriodRangeMessage},
        {"2013", "201312", "E001", "E999", F::FromPeriod, "Invalid Period"},
        {"201301", "201313", "E001", "E999", F::ToPeriod, "Invalid Period"},
        {"2013a1", "201312", "E001", "E999", F::FromPeriod, "Invalid Period"},
        {"201300", "201312", "E001", "E999", F::FromPeriod, "Invalid Period"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + "-" + c.to + " " + c.emp1 + "-" + c.emp2);
        const auto check = computation::CheckPayHistoryParams({c.from, c.to, c.emp1, c.emp2, PayHistoryLayout::Portrait});
        EXPECT_EQ(check.focus, c.focus);
        EXPECT_EQ(check.message.rfind(c.message, 0), 0u) << check.message;
        EXPECT_EQ(check.Passed(), *c.message == '\0');
    }
    EXPECT_EQ(computation::BuildPeriodList("201212"),
              (computation::PayHistoryPeriods{"201212", "201301", "201302", "201303", "201304", "201305", "201306",
                                              "201307", "201308", "201309", "201310", "201311"}));
}

// A stop, a refusal and a failure keep the user's earlier rows.
TEST_F(PayHistoryBuild, AStopARefusalOrAFailureKeepsTheEarlierRows)
{
    const auto before = Lines("U1", false);
    {
        testing_run::RecordingReporter r;
        r.StopAtStep(2);
        r.Reply(true);
        const auto out = Run(Options("201301", "201312", PayHistoryLayout::Landscape), r);
        EXPECT_EQ(out.result, run::Result::Stopped);
        EXPECT_EQ(out.built, 1);
        EXPECT_EQ(r.asked, std::vector<std::string>{"Terminate processing ?"});
        EXPECT_NE(out.message.find("earlier pay-history rows are kept"), std::string::npos) << out.message;
        EXPECT_EQ(Lines("U1", false), before);
    }
    {
        state.ViewDataFlag = "T";
        testing_run::RecordingReporter r;
        EXPECT_EQ(Run(Options("201301", "201312", PayHistoryLayout::Landscape), r).result, run::Result::Refused);
        ASSERT_EQ(r.told.size(), 1u);
        EXPECT_EQ(Lines("U1", false), before);
        state.ViewDataFlag = "N";
    }
    {
        testing_run::RecordingReporter r;
        EXPECT_EQ(Run(Options("201301", "2013", PayHistoryLayout::Landscape), r).result, run::Result::Refused);
        EXPECT_EQ(r.Texts().at(0).rfind("Invalid Period", 0), 0u);
    }
    {
        conn.Execute("DROP TABLE EMPBONUS");
        conn.ForgetSchema();
        testing_run::RecordingReporter r;
        const auto out = Run(Options("201301", "201312", PayHistoryLayout::Landscape), r);
        EXPECT_EQ(out.result, run::Result::Failed);
        ASSERT_EQ(r.told.size(), 1u);
        EXPECT_EQ(r.told[0].severity, run::Severity::Error);
        EXPECT_EQ(Lines("U1", false), before);
    }
    OtherUserUntouched();
}

// Bound values: a quote in the employee range is a plain character of the
// range, not part of the statement.
TEST_F(PayHistoryBuild, AQuoteInTheEmployeeRangeIsOnlyText)
{
    testing_run::RecordingReporter r;
    const auto out = Run({"201301", "201312", "E001'", "E002' OR '1'='1", PayHistoryLayout::Landscape}, r);
    ASSERT_EQ(out.result, run::Result::Completed) << out.message;
    EXPECT_EQ(out.employees, 1);  // E002 alone lies between the two texts
    EXPECT_EQ(Lines("U1", false), std::vector<std::string>{"E002 1 zzzz25|BONUSP 2014|12=300||300"});
}

// Another user writes pay rows while the build reads: the build reads one
// state of the pay rows (with the new month or without it, never half) and
// its write goes through after his.
TEST_F(PayHistoryBuild, AnotherConnectionWritesPayRowsWhileTheBuildReads)
{
    struct Writer : testing_run::RecordingReporter {
        db::Connection* other = nullptr;
        bool StepProgress() override
        {
            if (steps == 0)
                db::Transact(*other, [&] {
                    other->Execute("INSERT INTO P_HTRX (PERIOD, CYCLE, EMPCODE, BASIC, GROSS_WAGE) "
                                   "VALUES ('201305', 'E', 'E001', 1000, 1000)");
                    other->Execute("INSERT INTO P_DTRXOT (PERIOD, CYCLE, EMPCODE, OT_DESC, OTHRS) "
                                   "VALUES ('201305', 'E', 'E001', 'OT 3.0', 5)");
                });
            return RecordingReporter::StepProgress();
        }
    } r;
    db::Connection other;
    testing_db::Connect(other, dir.path());
    r.other = &other;
    const auto out = Run(Options("201301", "201312", PayHistoryLayout::Landscape), r);
    ASSERT_EQ(out.result, run::Result::Completed) << out.message;
    std::map<std::string, core::Currency> total;
    for (const PayHistoryRow& row : computation::ReadPayHistoryRows(conn, "U1", "E001", "E001"))
        total[row.alwCode] = row.Total();
    const bool sawMay = total[" 1"] == core::Currency::FromWhole(10000);
    EXPECT_EQ(total[" 1"], core::Currency::FromWhole(sawMay ? 10000 : 9000));
    EXPECT_EQ(total["z00"], core::Currency::FromWhole(sawMay ? 10530 : 9530));
    EXPECT_EQ(total.count("~OT3"), sawMay ? 1u : 0u);
    // A second build sees the new month.
    testing_run::RecordingReporter again;
    ASSERT_EQ(Run(Options("201301", "201312", PayHistoryLayout::Landscape), again).result, run::Result::Completed);
    EXPECT_EQ(computation::ReadPayHistoryRows(conn, "U1", "E001", "E001").front().Total(),
              core::Currency::FromWhole(10000));
    OtherUserUntouched();
}

// Another user saves while the build's statements open, after its list of
// employees is read: a new employee on the user's list with January's pay, and
// May's pay with a new overtime rate for E001. Every statement of the build
// reads the state before his save (never the list of one state and the pay of
// another), and the next build reads the state after it.
TEST_F(PayHistoryBuild, AnotherUsersSaveWhileItsStatementsOpenIsInAllOfThemOrInNone)
{
    db::Connection other;
    testing_db::Connect(other, dir.path());
    const auto save = [&] {
        db::Transact(other, [&] {
            other.Execute("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('E002A', 'New Hire')");
            other.Execute("INSERT INTO EMPSERV (EMP_NO, USERID) VALUES ('E002A', 'U1')");
            other.Execute("INSERT INTO P_HTRX (PERIOD, CYCLE, EMPCODE, BASIC, GROSS_WAGE) "
                          "VALUES ('201301', 'E', 'E002A', 2000, 2000)");
            other.Execute("INSERT INTO P_HTRX (PERIOD, CYCLE, EMPCODE, BASIC, GROSS_WAGE) "
                          "VALUES ('201305', 'E', 'E001', 1000, 1000)");
            other.Execute("INSERT INTO P_DTRXOT (PERIOD, CYCLE, EMPCODE, OT_DESC, OTHRS) "
                          "VALUES ('201305', 'E', 'E001', 'OT 3.0', 5)");
        });
    };
    testing_run::RecordingReporter r;
    computation::TDM_Report dm(conn, state, r);
    int saves = 0;
    dm.SetAfterEmployeeList([&] {
        save();
        ++saves;
    });
    const auto out = dm.PreparePayHistory(Options("201301", "201312", PayHistoryLayout::Landscape));
    ASSERT_EQ(out.result, run::Result::Completed) << out.message;
    ASSERT_EQ(saves, 1);
    EXPECT_EQ(out.employees, 2);
    EXPECT_EQ(Lines("U1", false), LandscapeJanuaryToDecemberLines());

    testing_run::RecordingReporter again;
    const auto next = Run(Options("201301", "201312", PayHistoryLayout::Landscape), again);
    ASSERT_EQ(next.result, run::Result::Completed) << next.message;
    EXPECT_EQ(next.employees, 3);
    const std::vector<std::string> lines = Lines("U1", false);
    for (const char* line : {"E001 1  1|Total Basic Salary|1=3000 2=3000 5=1000 7=3000||10000",
                             // numbered where it first shows: May comes before July's OT 2.0
                             "E001 1 ~OT2|OT 3.0|5=5||5", "E001 1 ~OT3|OT 2.0|7=2||2",
                             "E002A 1  1|Total Basic Salary|1=2000||2000"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    OtherUserUntouched();
}

// The rows are written on a second connection while the build reads. A write
// that fails halfway (the table refuses the second employee's rows, after the
// first's are in) keeps the user's earlier rows and says why.
TEST_F(PayHistoryBuild, AWriteThatFailsHalfwayKeepsTheEarlierRowsAndSaysWhy)
{
    const auto before = Lines("U1", false);
    testing_db::RefuseWrites(conn, "P_HIST1", "INSERT", "NEW.EMPCODE = 'E002'", "row refused by the test");
    testing_run::RecordingReporter r;
    const auto out = Run(Options("201301", "201312", PayHistoryLayout::Portrait), r);
    EXPECT_EQ(out.result, run::Result::Failed);
    EXPECT_EQ(out.rows, 0);
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_EQ(r.told[0].severity, run::Severity::Error);
    EXPECT_NE(r.told[0].text.find("row refused by the test"), std::string::npos) << r.told[0].text;
    EXPECT_NE(out.message.find("failed; nothing was written and your earlier pay-history rows are kept"),
              std::string::npos)
        << out.message;
    EXPECT_EQ(Lines("U1", false), before);
    OtherUserUntouched();
}

// Another user's save holds the write lock when the build's writer wants it:
// the progress says the build waits for him, and the user may go on waiting
// (the build goes through once he has saved) or stop (the earlier rows stay).
TEST_F(PayHistoryBuild, AWriteThatWaitsForAnotherUserSaysSoAndMayBeStopped)
{
    const auto before = Lines("U1", false);
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped while waiting" : "waited for");
        db::Connection other;
        testing_db::Connect(other, dir.path());
        other.BeginTransaction();
        other.Execute("UPDATE EMPLOYEE SET EMP_NAME = EMP_NAME WHERE EMP_NO = 'E001'");
        // The user sees the wait; then the other user saves, or the user stops.
        struct Waiting : testing_run::RecordingReporter {
            db::Connection* other = nullptr;
            bool stop = false, waitShown = false;
            void ProgressMessage(const std::string& text) override
            {
                RecordingReporter::ProgressMessage(text);
                if (text != run::WaitForOtherUsers::kWaitMessage || waitShown) return;
                waitShown = true;
                if (!stop) other->Commit();
            }
            bool StepProgress() override
            {
                if (waitShown && stop && other->InTransaction()) return !Confirm(stopQuestion, false);
                return RecordingReporter::StepProgress();
            }
        } r;
        r.other = &other;
        r.stop = stop;
        if (stop) r.Reply(true);
        const auto out = Run(Options("201301", "201312", PayHistoryLayout::Landscape), r);
        EXPECT_TRUE(r.waitShown);
        if (other.InTransaction()) other.Rollback();
        if (stop) {
            EXPECT_EQ(out.result, run::Result::Stopped) << out.message;
            EXPECT_EQ(r.asked, std::vector<std::string>{"Terminate processing ?"});
            EXPECT_NE(out.message.find("earlier pay-history rows are kept"), std::string::npos) << out.message;
            EXPECT_EQ(Lines("U1", false), before);
        } else {
            ASSERT_EQ(out.result, run::Result::Completed) << out.message;
            EXPECT_EQ(out.rows, 25);
            EXPECT_EQ(Lines("U1", false).size(), 25u);
        }
        OtherUserUntouched();
    }
}

// A build killed at any point leaves the user's rows of the last run or of
// this one, never a part: killed while it reads, and inside its write.
TEST_F(PayHistoryBuild, AKilledBuildLeavesTheOldRowsOrTheNewNeverHalf)
{
    const auto before = Lines("U1", false);
    for (const char where : {'r', 'w'}) {
        SCOPED_TRACE(where == 'r' ? "killed while reading" : "killed inside the write");
        {
            test_support::ChildProcess child([&](const test_support::ChildProcess::Side& side) {
                db::Connection c;
                testing_db::Connect(c, dir.path());
                struct Pausing : testing_run::RecordingReporter {
                    const test_support::ChildProcess::Side* side = nullptr;
                    char where = 'r';
                    bool StepProgress() override
                    {
                        if (where == 'r' && steps == 1) {
                            side->Tell('p');
                            side->Await();
                        }
                        return RecordingReporter::StepProgress();
                    }
                } r;
                r.side = &side;
                r.where = where;
                computation::TDM_Report dm(c, state, r);
                dm.SetBeforeCommit([&] {
                    if (where == 'w') {
                        side.Tell('p');
                        side.Await();
                    }
                });
                return dm.PreparePayHistory(Options("201301", "201312", PayHistoryLayout::Landscape)).result ==
                               run::Result::Completed
                           ? 0
                           : 1;
            });
            ASSERT_EQ(child.Hear(), 'p');
            if (where == 'w') {
                // The child holds its write: its new rows are in, not yet committed.
                EXPECT_EQ(Lines("U1", false), before);
            }
            child.Kill();
        }
        EXPECT_EQ(Lines("U1", false), before);
        OtherUserUntouched();
    }
    // The next build goes through.
    testing_run::RecordingReporter r;
    EXPECT_EQ(Run(Options("201301", "201312", PayHistoryLayout::Landscape), r).result, run::Result::Completed);
    EXPECT_EQ(Lines("U1", false).size(), 25u);
}

}  // namespace
