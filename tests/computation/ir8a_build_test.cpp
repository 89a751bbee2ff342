// The IR8A build on the hand-worked fixture: which employees get a work row,
// the figures of the "C" rows that the first pass and the classification
// decide, and how a build ends when it is cancelled or cannot run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>

#include "../platform/ui_test_app.h"
#include "computation/data_module3.h"
#include "computation/employee_rows.h"
#include "tests/support/ir8a_fixture.h"
#include "platform/db/error.h"
#include "platform/db/table.h"
#include "platform/ui/grid.h"
#include "platform/ui/modal.h"
#include "shell/form_msg.h"

namespace {

using computation::BuildResult;
using computation::TDataModule3;
using core::Currency;
using ir8a_test::AddRow;
using ir8a_test::Money;
using ir8a_test::Num;
using ir8a_test::Txt;

Currency C(const char* amount) { return *Currency::Parse(amount); }

const std::vector<std::string> kUsersEmployees{"E001", "E002", "E003", "E004", "E005",
                                               "E007", "E008", "E011", "E012"};

class Ir8aBuild : public ir8a_test::Ir8aFixture {
protected:
    // One build with the caller's options; the module lives for the build only.
    BuildResult Build(const std::function<void(computation::BuildOptions&)>& options = {}, uint16_t* ir21Count = nullptr)
    {
        TDataModule3 dm(conn, state, reporter);
        computation::BuildOptions o;
        if (options) options(o);
        const computation::BuildOutcome r = dm.GenerateIR8A(o);
        if (ir21Count) *ir21Count = static_cast<uint16_t>(r.IR21Count);
        return r.result;
    }
    // The figures of the first pass alone: no merge into linked numbers, no adjustment overlay.
    BuildResult BuildFirstPassFigures(const std::function<void(computation::BuildOptions&)>& more = {},
                                      uint16_t* ir21Count = nullptr)
    {
        return Build(
            [&](computation::BuildOptions& dm) {
                dm.MergeAndAdjust = false;
                if (more) more(dm);
            },
            ir21Count);
    }
    void AddOt(const std::string& emp, const std::string& period, const char* type, const char* amount)
    {
        AddRow(conn, "P_DTRXOT", {{"PERIOD", Txt(period)}, {"CYCLE", Txt("E")}, {"EMPCODE", Txt(emp)},
                                  {"OTTYPE", Txt(type)}, {"OTAMT", Money(amount)}});
    }
    void AddItem(const std::string& emp, const std::string& period, const char* code, const char* amount)
    {
        AddRow(conn, "P_DTRXAW", {{"PERIOD", Txt(period)}, {"CYCLE", Txt("E")}, {"EMPCODE", Txt(emp)},
                                  {"ALLW_DED_CODE", Txt(code)}, {"AMOUNT", Money(amount)}});
    }
    void AddPayCode(const char* code, int taxLine)
    {
        AddRow(conn, "ALLOWNCE", {{"ALLOW_CODE", Txt(code)}, {"YEAR", Txt("2013")}, {"IS_TAX", Num(taxLine)},
                                  {"IS_FUND", Txt("N")}});
    }
    std::vector<QString> Texts() const { return boxes.texts(); }

    // A build after a good one, with the company broken by `breakIt`: it fails
    // with the one message and takes the user's earlier rows away.
    void ExpectFailure(const std::function<void()>& breakIt, const QString& message)
    {
        ASSERT_EQ(Build(), BuildResult::Completed);
        ASSERT_FALSE(WorkEmployees().empty());
        breakIt();
        EXPECT_EQ(Build(), BuildResult::Failed);
        EXPECT_EQ(Texts(), std::vector<QString>{message});
        EXPECT_TRUE(WorkEmployees().empty());
    }
};

// ---------------------------------------------------------------- the rows

TEST_F(Ir8aBuild, CurrentYearRowsCarryTheFiguresOfTheFirstPass)
{
    ASSERT_EQ(BuildFirstPassFigures(), BuildResult::Completed);

    // Only figures that the later passes (bonus, Appendix 8A, merge) leave alone.
    struct Figure {
        const char *emp, *column, *amount;
    } figures[] = {
        // Salary, allowances by tax line, CDAC rounded up to whole dollars, CPF of the year.
        {"E001", "GROSSWAGE", "48000"}, {"E001", "TRANSAMT", "2400"}, {"E001", "ENTERAMT", "1200"},
        {"E001", "OTHERAMT", "600"},    {"E001", "FUNDAMT", "12"},    {"E001", "CPFEE", "11440"},
        {"E001", "NSPAMT", "0"},        {"E001", "DIRECTORFEE", "0"},
        // Director fee; the car benefit goes to the Appendix 8A record, not to the row.
        {"E002", "GROSSWAGE", "84000"}, {"E002", "DIRECTORFEE", "20000"}, {"E002", "OTHERAMT", "0"},
        {"E002", "FUNDAMT", "0"},
        {"E003", "GROSSWAGE", "48000"}, {"E003", "CPFEE", "9600"},
        // Hired 10 March: global allowance 9 months + 22/31 of March = 970.97, whole dollars.
        // MOSQ 4 x 16 + 6 x 5 splits into 64.60 mosque fund and 29.40 Mendaki, both rounded up.
        {"E004", "GROSSWAGE", "30000"}, {"E004", "OTHERAMT", "970"}, {"E004", "MOSQ", "65"},
        {"E004", "FUNDAMT", "30"},      {"E004", "CPFEE", "6000"},
        // Lump sums: compensation for loss of office stays out of the lump-sum total.
        {"E005", "GROSSWAGE", "27500"}, {"E005", "GRATUITY1", "5000"}, {"E005", "GRATUITY2", "10000"},
        {"E005", "GRATUITY3", "5000"},  {"E005", "GRATUITYAMT", "10000"}, {"E005", "TOTAL", "10000"},
        {"E005", "CPFEE", "5500"},
        {"E007", "GROSSWAGE", "9000"},  {"E007", "CPFEE", "1800"},
        // NSP pay is salary and the NSP amount; CDAC 2.10 rounds up to 3.
        {"E008", "GROSSWAGE", "29300"}, {"E008", "NSPAMT", "500"}, {"E008", "FUNDAMT", "3"},
        {"E008", "CPFEE", "5860"},
        {"E011", "GROSSWAGE", "36000"}, {"E011", "CPFEE", "3600"},
        {"E012", "GROSSWAGE", "36000"}, {"E012", "CPFEE", "3960"},
    };
    for (const Figure& f : figures)
        EXPECT_EQ(WorkMoney(f.emp, f.column), C(f.amount)) << f.emp << " " << f.column;

    struct Flag {
        const char *emp, *column, *value;
    } flags[] = {
        {"E001", "ISCDAC", "X"}, {"E001", "ISMOSQ", ""},   {"E001", "PAIDCPF", "T"}, {"E001", "BATCH_IND", "O"},
        {"E004", "ISMOSQ", "X"}, {"E004", "ISCDAC", ""},   {"E008", "ISCDAC", "X"},  {"E002", "PAIDCPF", "T"},
    };
    for (const Flag& f : flags) EXPECT_EQ(WorkText(f.emp, f.column), f.value) << f.emp << " " << f.column;

    EXPECT_EQ(Scalar("SELECT CAR_BENEFIT FROM IRDX8A WHERE EMPCODE = 'E002'").asCurrency(), C("3000"));
    // The old number's hire date is kept on its link for the merge.
    EXPECT_EQ(Scalar("SELECT HIRED_DATE FROM EMPMERGE WHERE EMP_NO1 = 'E007'").asDate(),
              core::Date::FromYmd(2012, 5, 1));
    EXPECT_TRUE(WorkEmployees("L").empty());
}

TEST_F(Ir8aBuild, EmployeesOfTheYearInTheUsersScopeGetRowsAndIr21CasesAreCountedOut)
{
    // E009 was last paid in 2012, E010 left in 2012 without a last payment date,
    // E013 is not the user's; E006 files an IR21.
    uint16_t ir21 = 99;
    ASSERT_EQ(BuildFirstPassFigures({}, &ir21), BuildResult::Completed);
    EXPECT_EQ(WorkEmployees(), kUsersEmployees);
    EXPECT_EQ(ir21, 1);

    ASSERT_EQ(BuildFirstPassFigures([](computation::BuildOptions& dm) { dm.ExcludeIR21 = false; }, &ir21), BuildResult::Completed);
    std::vector<std::string> withIr21 = kUsersEmployees;
    withIr21.insert(withIr21.begin() + 5, "E006");
    EXPECT_EQ(WorkEmployees(), withIr21);
    EXPECT_EQ(ir21, 0);
    EXPECT_EQ(WorkMoney("E006", "GROSSWAGE"), C("64000"));
    EXPECT_EQ(WorkText("E006", "PAIDCPF"), "F");
}

TEST_F(Ir8aBuild, BatchFilterTakesAmendedOrOriginalEmployees)
{
    struct Case {
        const char* filter;
        std::vector<std::string> employees;
    } cases[] = {
        {"A", {"E005"}},  // the one employee with an amendment row of the year
        {"O", {"E001", "E002", "E003", "E004", "E007", "E008", "E011", "E012"}},
        {"", kUsersEmployees},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(BuildFirstPassFigures([&](computation::BuildOptions& dm) {
                      dm.BatchFilter = c.filter;
                      dm.BatchInd = c.filter;
                  }),
                  BuildResult::Completed);
        EXPECT_EQ(WorkEmployees(), c.employees) << "batch " << c.filter;
    }
}

TEST_F(Ir8aBuild, ARangeOfOneEmployeeReplacesTheUsersRowsWithHisAlone)
{
    AddWorkRow("E001", "C", {{"GROSSWAGE", "1"}}, {}, "U2");
    ASSERT_EQ(Build(), BuildResult::Completed);
    // As the employee record holds one employee: no merge, no adjustments.
    ASSERT_EQ(BuildFirstPassFigures(
                  [](computation::BuildOptions& dm) { dm.DialogRange = computation::EmployeeRange{"E004", "E004"}; }),
              BuildResult::Completed);
    EXPECT_EQ(WorkEmployees(), std::vector<std::string>{"E004"});
    EXPECT_EQ(WorkMoney("E004", "GROSSWAGE"), C("30000"));
    // Another user's rows are his own.
    EXPECT_EQ(WorkEmployees("C", "U2"), std::vector<std::string>{"E001"});
}

TEST_F(Ir8aBuild, ABuildAgainGivesTheSameFigures)
{
    ASSERT_EQ(BuildFirstPassFigures(), BuildResult::Completed);
    ASSERT_EQ(BuildFirstPassFigures(), BuildResult::Completed);
    // Benefit columns fed by pay items start from 0 at every build.
    EXPECT_EQ(Scalar("SELECT CAR_BENEFIT FROM IRDX8A WHERE EMPCODE = 'E002'").asCurrency(), C("3000"));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM IR8AR WHERE USERID = 'U1'").asInteger(), 9);
    EXPECT_EQ(WorkMoney("E001", "TRANSAMT"), C("2400"));
}

TEST_F(Ir8aBuild, ACompanySelectionTakesItsOwnPayHeadersAndIgnoresTheQuerySelection)
{
    Exec("UPDATE P_HTRX SET COMPANY = 'SUB' WHERE EMPCODE = 'E003'");
    state.QueryFilterSql = " and (EMPLOYEE.EMP_NO = 'E001')";
    ASSERT_EQ(BuildFirstPassFigures(), BuildResult::Completed);
    EXPECT_EQ(WorkEmployees(), std::vector<std::string>{"E001"});

    state.SubCompanyCode = "SUB";
    ASSERT_EQ(BuildFirstPassFigures(), BuildResult::Completed);
    EXPECT_EQ(WorkEmployees(), kUsersEmployees);
    EXPECT_EQ(WorkMoney("E003", "GROSSWAGE"), C("48000"));
    // E001's headers carry no company: no history, so no salary, CPF or CPF flag.
    EXPECT_EQ(WorkMoney("E001", "GROSSWAGE"), Currency());
    EXPECT_EQ(WorkText("E001", "PAIDCPF"), "");
    EXPECT_EQ(WorkMoney("E001", "TRANSAMT"), Currency());
}

// The hide-wage clause of the user's mode: "T" leaves out the employees marked
// to hide their wages, "Q" the user's own exclusion, "N" nobody.
TEST_F(Ir8aBuild, TheHideWageModeLeavesItsEmployeesOut)
{
    Exec("UPDATE EMPLOYEE SET HIDE_WAGE = 'T' WHERE EMP_NO = 'E002'");
    state.UserExclusionSql = "and NOT (EMPLOYEE.EMP_NO IN ('E003', 'E004'))";
    struct Case {
        const char* mode;
        std::vector<std::string> out;
    } cases[] = {{"N", {}}, {"T", {"E002"}}, {"Q", {"E003", "E004"}}};
    for (const Case& c : cases) {
        state.HideWageMode = c.mode;
        ASSERT_EQ(BuildFirstPassFigures(), BuildResult::Completed);
        std::vector<std::string> expected;
        for (const std::string& no : kUsersEmployees)
            if (std::find(c.out.begin(), c.out.end(), no) == c.out.end()) expected.push_back(no);
        EXPECT_EQ(WorkEmployees(), expected) << c.mode;
    }
}

// One company rule for every payroll read: the company's pay headers (none for
// the main company), whichever read it is. E020 works for SUB all year; E001
// has a SUB bonus run and a SUB special run among his own; E021, of SUB, has
// no pay but an amendment.
TEST_F(Ir8aBuild, EveryPayrollReadTakesTheCompanysHeadersOnly)
{
    Exec("UPDATE IR8APARA SET IS_CONVERTED = 'T', CONVERTPERIOD = '201303' WHERE YEAR = '2013'");
    for (const char* no : {"E020", "E021"}) {
        AddRow(conn, "EMPLOYEE", {{"EMP_NO", Txt(no)}, {"EMP_NAME", Txt(no)}, {"COMPANY_CODE", Txt("SUB")},
                                  {"HIRED_DATE", ir8a_test::Day(2010, 1, 4)}, {"SOCSO_CLASS", Txt("0")},
                                  {"FUND_LEVY", Txt("CLASS1")}});
        AddRow(conn, "EMPSERV", {{"EMP_NO", Txt(no)}, {"USERID", Txt(ir8a_test::kUser)}});
    }
    for (int m = 1; m <= 12; ++m)
        ir8a_test::AddPayMonth(conn, "E020", std::to_string(201300 + m), "3000", "600", "480", "3000", "0");
    Exec("UPDATE P_HTRX SET COMPANY = 'SUB' WHERE EMPCODE = 'E020'");
    Exec("UPDATE P_HTRX SET OTAMT = 100 WHERE EMPCODE = 'E020' AND PERIOD <= '201303'");  // converted history
    AddItem("E020", "201312", "BONUS", "2000");
    AddRow(conn, "P_HTRX", {{"PERIOD", Txt("201402")}, {"CYCLE", Txt("B")}, {"EMPCODE", Txt("E020")},
                            {"COMPANY", Txt("SUB")}, {"BASIC", Money("0")}});
    AddRow(conn, "YTDEMPL", {{"EMPCODE", Txt("E020")}, {"PERIOD", Txt("201402")}, {"CYCLE", Txt("B")},
                             {"BONUSP", Money("1000")}, {"BONUSPEE", Money("-200")}, {"BONUSPER", Money("0")}});
    AddRow(conn, "IR8A_ADJ", {{"EMPCODE", Txt("E021")}, {"IRYEAR", Txt("2013")}, {"TYPE", Txt("C")},
                              {"BATCH_IND", Txt("A")}, {"GROSSWAGE", Money("640")}});
    for (auto [cycle, ot] : {std::pair{"B", "0"}, {"S", "40"}})
        AddRow(conn, "P_HTRX", {{"PERIOD", Txt(cycle == std::string("B") ? "201312" : "201302")}, {"CYCLE", Txt(cycle)},
                                {"EMPCODE", Txt("E001")}, {"COMPANY", Txt("SUB")}, {"BASIC", Money("0")},
                                {"OTAMT", Money(ot)}});
    AddRow(conn, "P_DTRXAW", {{"PERIOD", Txt("201312")}, {"CYCLE", Txt("B")}, {"EMPCODE", Txt("E001")},
                              {"ALLW_DED_CODE", Txt("BONUS")}, {"AMOUNT", Money("500")}});

    // The main company: E001 keeps his own 48000 salary and 4000 bonus item (not
    // the SUB run's 500, nor its converted OT of 40); E020's row is all zero
    // (no bonus item, BONUSP or global allowance of SUB), so the merge drops it,
    // and E021's amendment belongs to SUB.
    ASSERT_EQ(BuildFirstPassFigures(), BuildResult::Completed);
    EXPECT_EQ(WorkMoney("E001", "GROSSWAGE"), C("48000"));
    EXPECT_EQ(WorkMoney("E001", "BONUS"), C("4000"));
    for (const char* col : {"GROSSWAGE", "BONUS", "CPFEE", "OTHERAMT", "TOTAL"})
        EXPECT_EQ(WorkMoney("E020", col), Currency()) << col;
    ASSERT_EQ(Build(), BuildResult::Completed);
    for (const char* no : {"E020", "E021"}) EXPECT_FALSE(WorkValue(no, "C", "EMPCODE")) << no;
    EXPECT_EQ(WorkMoney("E001", "BONUS"), C("4000"));

    // SUB: E020's 12 x 3000 and converted OT 3 x 100 (line 1 of the year's first OT
    // type); bonus item 2000 and next year's BONUSP 1000; CPF 12 x 600 and the 200 on
    // the BONUSP; the global allowance of a full year, 1200. E001 has the SUB runs
    // alone: bonus 500, the converted OT 40, no CPF. E021 gets his amendment.
    state.SubCompanyCode = "SUB";
    ASSERT_EQ(Build(), BuildResult::Completed);
    EXPECT_EQ(WorkEmployees(), (std::vector<std::string>{"E001", "E020", "E021"}));
    struct Figure {
        const char *emp, *column, *amount;
    } figures[] = {
        {"E020", "GROSSWAGE", "36300"}, {"E020", "BONUS", "3000"}, {"E020", "CPFEE", "7400"},
        {"E020", "OTHERAMT", "1200"},   {"E001", "BONUS", "500"},  {"E001", "GROSSWAGE", "40"},
        {"E001", "CPFEE", "0"},         {"E021", "GROSSWAGE", "640"},
    };
    for (const Figure& f : figures) EXPECT_EQ(WorkMoney(f.emp, f.column), C(f.amount)) << f.emp << " " << f.column;
    EXPECT_EQ(WorkText("E021", "BATCH_IND"), "A");
}

// ---------------------------------------------------------------- classification

TEST_F(Ir8aBuild, CommunityFundsRoundUpToWholeDollarsUnlessRoundingIsOff)
{
    struct Case {
        bool noRounding;
        const char *e008Fund, *e004Fund, *e004Mosq;
    } cases[] = {{false, "3", "30", "65"}, {true, "2.10", "29.40", "64.60"}};
    for (const Case& c : cases) {
        ASSERT_EQ(BuildFirstPassFigures([&](computation::BuildOptions& dm) { dm.NoFundRounding = c.noRounding; }),
                  BuildResult::Completed);
        EXPECT_EQ(WorkMoney("E008", "FUNDAMT"), C(c.e008Fund)) << c.noRounding;
        EXPECT_EQ(WorkMoney("E004", "FUNDAMT"), C(c.e004Fund)) << c.noRounding;
        EXPECT_EQ(WorkMoney("E004", "MOSQ"), C(c.e004Mosq)) << c.noRounding;
    }
}

TEST_F(Ir8aBuild, AMosqueFundRowCorrectedByHandIsWhatTheRowTakes)
{
    AddRow(conn, "CONTR_FUND", {{"YEAR", Txt("2013")}, {"EMP_NO", Txt("E004")}, {"CATEGORY", Txt("MOSQ")},
                                {"CODE1_AMT", Money("70")}, {"CODE2_AMT", Money("24")}, {"TOTAL_AMT", Money("94")},
                                {"ADJUST", Txt("T")}});
    ASSERT_EQ(BuildFirstPassFigures(), BuildResult::Completed);
    EXPECT_EQ(WorkMoney("E004", "MOSQ"), C("70"));
    EXPECT_EQ(WorkMoney("E004", "FUNDAMT"), C("24"));
}

TEST_F(Ir8aBuild, FundCodesCountByCodeOnlyAndOtherLine99ItemsAsOtherFunds)
{
    Exec("UPDATE ALLOWNCE SET IS_TAX = 99 WHERE ALLOW_CODE = 'CDAC'");
    AddPayCode("OTHF", 99);
    for (const char* p : {"201301", "201302"}) AddItem("E003", p, "OTHF", "-5");
    ASSERT_EQ(BuildFirstPassFigures(), BuildResult::Completed);
    EXPECT_EQ(WorkMoney("E001", "FUNDAMT"), C("12"));  // not 24
    EXPECT_EQ(WorkMoney("E001", "OTHER_FUND"), Currency());
    EXPECT_EQ(WorkMoney("E003", "FUNDAMT"), C("10"));
    EXPECT_EQ(WorkMoney("E003", "OTHER_FUND"), C("10"));
}

TEST_F(Ir8aBuild, OtShiftAndRestDayPayGoByTheTaxLinesOfTheirParameters)
{
    Exec("UPDATE PPARA_OT SET IS_TAX = 3 WHERE YEAR = '2013'");
    Exec("UPDATE PPARA_SF SET IS_TAX = 61 WHERE YEAR = '2013'");
    AddOt("E001", "201305", "1", "150");
    AddOt("E001", "201306", "9", "40");  // no parameter row: counts nowhere
    AddRow(conn, "P_DTRXSF", {{"PERIOD", Txt("201307")}, {"CYCLE", Txt("E")}, {"EMPCODE", Txt("E003")},
                              {"SHIFT_STATUS", Num(1)}, {"SHIFTAMT", Money("80")}});
    Exec("UPDATE P_HTRX SET RESTAMT = 100 WHERE EMPCODE = 'E003' AND PERIOD = '201308'");
    ASSERT_EQ(BuildFirstPassFigures(), BuildResult::Completed);
    EXPECT_EQ(WorkMoney("E001", "DIRECTORFEE"), C("150"));
    EXPECT_EQ(WorkMoney("E001", "GROSSWAGE"), C("48000"));
    EXPECT_EQ(WorkMoney("E003", "TRANSAMT"), C("80"));
    EXPECT_EQ(WorkMoney("E003", "GROSSWAGE"), C("48100"));  // rest day on line 1
}

TEST_F(Ir8aBuild, ConvertedHistoryCountsItsOtOnceUpToTheConversion)
{
    Exec("UPDATE IR8APARA SET IS_CONVERTED = 'T', CONVERTPERIOD = '201303' WHERE YEAR = '2013'");
    Exec("UPDATE P_HTRX SET OTAMT = 100 WHERE EMPCODE = 'E001' AND PERIOD BETWEEN '201301' AND '201303'");
    AddOt("E001", "201302", "1", "100");  // the detail behind a converted header: not counted again
    AddOt("E001", "201305", "1", "70");
    ASSERT_EQ(BuildFirstPassFigures(), BuildResult::Completed);
    EXPECT_EQ(WorkMoney("E001", "GROSSWAGE"), C("48370"));
}

// E001's headers of January to March carry 100 of OT each and November's 25 of
// shift; the details behind them are OT 70 in May and shift 25 in November.
// Converted in March: the headers up to March (300) and the details from April
// (70 + 25): 48000 + 395. Converted in December: the details start in month
// "13", so none counts, and the headers of the whole year do: 300 + 25.
TEST_F(Ir8aBuild, AConversionInDecemberTakesTheYearsHeadersAndNoDetail)
{
    Exec("UPDATE P_HTRX SET OTAMT = 100 WHERE EMPCODE = 'E001' AND PERIOD BETWEEN '201301' AND '201303'");
    Exec("UPDATE P_HTRX SET SHIFTAMT = 25 WHERE EMPCODE = 'E001' AND PERIOD = '201311'");
    AddOt("E001", "201305", "1", "70");
    AddRow(conn, "P_DTRXSF", {{"PERIOD", Txt("201311")}, {"CYCLE", Txt("E")}, {"EMPCODE", Txt("E001")},
                              {"SHIFT_STATUS", Num(1)}, {"SHIFTAMT", Money("25")}});
    for (auto [converted, gross] : {std::pair{"201303", "48395"}, {"201312", "48325"}}) {
        Exec(std::string("UPDATE IR8APARA SET IS_CONVERTED = 'T', CONVERTPERIOD = '") + converted +
             "' WHERE YEAR = '2013'");
        ASSERT_EQ(BuildFirstPassFigures(), BuildResult::Completed);
        EXPECT_EQ(WorkMoney("E001", "GROSSWAGE"), C(gross)) << converted;
    }
}

TEST_F(Ir8aBuild, LineEightIsRefusedAndRepeatedMessagesAreCollectedAtTheEnd)
{
    Exec("UPDATE PPARA_OT SET IS_TAX = 8 WHERE YEAR = '2013'");
    for (const char* emp : {"E001", "E002", "E003", "E004", "E005"}) AddOt(emp, "201303", "1", "10");
    ASSERT_EQ(BuildFirstPassFigures(), BuildResult::Completed);
    EXPECT_EQ(WorkMoney("E001", "GROSSWAGE"), C("48000"));
    EXPECT_EQ(WorkMoney("E001", "DIRECTORFEE"), Currency());
    ASSERT_EQ(Texts().size(), 4u);
    EXPECT_EQ(Texts()[0], "Invalid Taxline=8. Employee#E001");
    EXPECT_EQ(Texts()[2], "Invalid Taxline=8. Employee#E003");
    EXPECT_EQ(Texts()[3], "2 more messages of this kind:\nInvalid Taxline=8. Employee#E004\n"
                          "Invalid Taxline=8. Employee#E005");
}

TEST_F(Ir8aBuild, LineTwentyOneCodesAreSummedOnTheSupplementaryRow)
{
    AddPayCode("PRVB1", 21);
    AddPayCode("PRVB2", 21);
    AddItem("E001", "201302", "PRVB1", "300");
    AddItem("E001", "201303", "PRVB2", "200");
    ASSERT_EQ(BuildFirstPassFigures(), BuildResult::Completed);
    EXPECT_EQ(WorkEmployees("L"), std::vector<std::string>{"E001"});
    EXPECT_EQ(WorkMoney("E001", "BONUS", "L"), C("500"));
    EXPECT_EQ(WorkMoney("E001", "TOTAL", "L"), C("500"));
    EXPECT_EQ(WorkText("E001", "BATCH_IND", "L"), "O");
}

TEST_F(Ir8aBuild, NegativeAllowanceTotalsReduceTheGrossWage)
{
    AddItem("E003", "201304", "TRANS", "-50");
    AddItem("E003", "201305", "MEAL", "-30");
    AddPayCode("EXGRAT", 74);
    AddItem("E005", "201305", "EXGRAT", "-100");
    ASSERT_EQ(BuildFirstPassFigures(), BuildResult::Completed);
    EXPECT_EQ(WorkMoney("E003", "GROSSWAGE"), C("47920"));
    EXPECT_EQ(WorkMoney("E003", "TRANSAMT"), Currency());
    EXPECT_EQ(WorkMoney("E003", "OTHERAMT"), Currency());
    // A negative lump sum is reported and still counted.
    EXPECT_EQ(WorkMoney("E005", "GRATUITY4"), C("-100"));
    EXPECT_EQ(WorkMoney("E005", "GRATUITYAMT"), C("9900"));
    EXPECT_EQ(Texts(), std::vector<QString>{"Employee#E005 PAYITEM EXGRAT Invalid negative amount!"});
}

TEST_F(Ir8aBuild, OverseasFundItemsCreateAnAppendixRecordOnlyWhereNeeded)
{
    AddPayCode("OSFUND", 9);
    AddItem("E003", "201310", "OSFUND", "250.75");
    ASSERT_EQ(BuildFirstPassFigures(), BuildResult::Completed);
    EXPECT_EQ(Scalar("SELECT FUND_PAID_EMPLOYER FROM IRDX8A WHERE EMPCODE = 'E003' AND YEAR = '2013' "
                     "AND REC_ID = 'O'")
                  .asCurrency(),
              C("250"));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM IRDX8A").asInteger(), 3);  // E002, E004 and E003
}

TEST_F(Ir8aBuild, MedisaveVariantTakesLeaveBalancesIntoTheVariance)
{
    Exec("UPDATE P_HTRX SET ANLV_BAL = -10.5 WHERE EMPCODE = 'E001' AND PERIOD LIKE '2013%'");
    ASSERT_EQ(BuildFirstPassFigures([](computation::BuildOptions& dm) { dm.MedisaveReport = true; }), BuildResult::Completed);
    EXPECT_EQ(WorkMoney("E001", "VARIANCE"), C("126"));
    EXPECT_EQ(WorkMoney("E001", "VOLEMPER"), C("126"));
    EXPECT_EQ(WorkMoney("E001", "CPFEE"), C("11440"));
}

// E012 (36000 salary, 3960 CPF, no other income) with items of lines 5, 10, 11
// and 8, and OT on line 5:
//   pension: items 1200.70 + 300 and OT 99.50 = 1600.20, whole dollars 1600;
//   line 10: 250.60 of employer CPF on VOLEMPER (he had none before, so no
//     payment in lieu) and, less no refund, the VARIANCE; 250 in the total;
//   line 11: 1000.90 of share gains as PROFIT, 1000 in the total;
//   line 8: no line of the form: refused by name, counted nowhere.
//   TOTAL = 1600 + 1000 + 250 = 2850.
TEST_F(Ir8aBuild, TaxLinesFiveTenAndElevenGoToTheirColumnsAndLineEightNowhere)
{
    AddPayCode("PENS", 5);
    AddPayCode("VOLER", 10);
    AddPayCode("SHARE", 11);
    AddPayCode("LINE8", 8);
    AddRow(conn, "PPARA_OT", {{"YEAR", Txt("2013")}, {"OTTYPE", Txt("2")}, {"OT_DESC", Txt("Pension OT")},
                              {"IS_TAX", Num(5)}, {"IS_FUND", Txt("O")}});
    AddItem("E012", "201305", "PENS", "1200.70");
    AddItem("E012", "201306", "PENS", "300");
    AddOt("E012", "201306", "2", "99.50");
    AddItem("E012", "201307", "VOLER", "250.60");
    AddItem("E012", "201308", "SHARE", "1000.90");
    AddItem("E012", "201309", "LINE8", "77");
    ASSERT_EQ(BuildFirstPassFigures(), BuildResult::Completed);
    struct Figure {
        const char *column, *amount;
    } figures[] = {
        {"PENSIONAMT", "1600"}, {"VOLEMPER", "250.60"}, {"PAYMENT_IN_LIEU", "0"}, {"VARIANCE", "250.60"},
        {"PROFIT", "1000.90"},  {"TOTAL", "2850"},      {"GROSSWAGE", "36000"},   {"CPFEE", "3960"},
    };
    for (const Figure& f : figures) EXPECT_EQ(WorkMoney("E012", f.column), C(f.amount)) << f.column;
    EXPECT_EQ(Texts(), std::vector<QString>{"Invalid Taxline=8. Employee#E012"});
}

// Benefit items go to the Appendix 8A column their code names: a DRIVER code
// replaces the column (of two, the code read last, DRV2's 350, stays; the
// record's own 999 is gone), any other adds to it after the build has emptied
// it (club fees 300 + 120 on top of nothing, not of the record's 50). Value in
// kind: club fees 420 + driver 350 = 770, and the same again on a second build.
TEST_F(Ir8aBuild, ADriverBenefitReplacesItsColumnAndOthersAddUp)
{
    for (auto [code, column] : {std::pair{"DRV1", "DRIVER"}, {"DRV2", "DRIVER"}, {"CLUB", "CLUD_FEE"}})
        AddRow(conn, "ALLOWNCE", {{"ALLOW_CODE", Txt(code)}, {"YEAR", Txt("2013")}, {"IS_TAX", Num(12)},
                                  {"IS_FUND", Txt("N")}, {"BFIELD", Txt(column)}});
    AddRow(conn, "IRDX8A", {{"EMPCODE", Txt("E012")}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")},
                            {"DRIVER", Money("999")}, {"CLUD_FEE", Money("50")}});
    AddItem("E012", "201303", "DRV1", "400");
    AddItem("E012", "201304", "DRV1", "200");
    AddItem("E012", "201305", "DRV2", "-350");
    AddItem("E012", "201306", "CLUB", "300");
    AddItem("E012", "201307", "CLUB", "120");
    for (int build = 1; build <= 2; ++build) {
        ASSERT_EQ(BuildFirstPassFigures(), BuildResult::Completed);
        const std::string record = "FROM IRDX8A WHERE EMPCODE = 'E012' AND YEAR = '2013' AND REC_ID = 'O'";
        EXPECT_EQ(Scalar("SELECT DRIVER " + record).asCurrency(), C("350")) << build;
        EXPECT_EQ(Scalar("SELECT CLUD_FEE " + record).asCurrency(), C("420")) << build;
        EXPECT_EQ(WorkMoney("E012", "VALUEINKIND"), C("770")) << build;
    }
}

// ---------------------------------------------------------------- global allowance

TEST_F(Ir8aBuild, GlobalAllowanceIsAddedToOtherAllowances)
{
    struct Case {
        const char *method, *group;
        bool off, roundDown;
        const char *emp, *otherAmt;
    } cases[] = {
        {"H", "N", false, true, "E004", "970"},
        {"H", "N", false, false, "E004", "970.97"},
        {"H", "N", true, true, "E004", "0"},      // FORM E leaves it out
        {"H", "N", false, true, "E001", "600"},   // class "1" is not normal staff
        {"H", "", false, true, "E001", "1800"},   // the whole year's 1200 with the meal allowance
        {"H", "", false, true, "E007", "300"},    // left at the end of March
        {"O", "N", false, true, "E004", "976"},   // 297 of 365 days: 976.44
        {"X", "", false, true, "E004", "0"},
    };
    for (const Case& c : cases) {
        Exec(std::string("UPDATE IR8APARA SET METHOD = '") + c.method + "', GROUPID = " +
             (*c.group ? "'N'" : "NULL") + " WHERE YEAR = '2013'");
        ASSERT_EQ(BuildFirstPassFigures([&](computation::BuildOptions& dm) {
                      dm.NoGlobalAllowance = c.off;
                      dm.RoundDownDollar = c.roundDown;
                  }),
                  BuildResult::Completed);
        EXPECT_EQ(WorkMoney(c.emp, "OTHERAMT"), C(c.otherAmt)) << c.method << c.group << c.off << c.emp;
    }
}

TEST(GlobalAllowanceProration, CountsTheDaysOfServiceInTheYear)
{
    using core::Date;
    const Date none;
    struct Case {
        char method;
        const char* allw;
        Date hired, terminated;
        int year;
        const char* expected;
    } cases[] = {
        {'O', "1200", Date::FromYmd(2010, 1, 4), none, 2013, "1200"},
        {'O', "1200", Date::FromYmd(2013, 7, 1), none, 2013, "604.93"},       // 184 / 365
        {'O', "1200", Date::FromYmd(2010, 1, 4), Date::FromYmd(2013, 6, 30), 2013, "595.07"},  // 181 / 365
        {'O', "1200", Date::FromYmd(2012, 7, 1), none, 2012, "603.28"},       // 184 / 366
        {'O', "1200", Date::FromYmd(2014, 1, 5), none, 2013, "0"},            // hired after the year
        {'O', "1200", Date::FromYmd(2009, 1, 5), Date::FromYmd(2012, 12, 15), 2013, "0"},
        {'H', "1200", Date::FromYmd(2013, 3, 10), none, 2013, "970.97"},      // 9 months + 22/31
        {'H', "1200", Date::FromYmd(2013, 12, 10), none, 2013, "70.97"},
        {'H', "1200", Date::FromYmd(2013, 3, 10), Date::FromYmd(2014, 3, 5), 2013, "970.97"},
        {'H', "1200", Date::FromYmd(2013, 5, 10), Date::FromYmd(2013, 5, 20), 2013, "35.48"},  // 11/31
        {'H', "1200", Date::FromYmd(2010, 1, 4), Date::FromYmd(2013, 6, 15), 2013, "550"},      // 5 + 15/30
        {'H', "1200", Date::FromYmd(2010, 1, 4), none, 2013, "1200"},
        {'H', "1000", Date::FromYmd(2013, 1, 2), none, 2013, "997.31"},       // months of 83.3333
        {'H', "1200", Date::FromYmd(2014, 1, 5), none, 2013, "0"},
        {'H', "0", Date::FromYmd(2013, 3, 10), none, 2013, "0"},
    };
    for (const Case& c : cases) {
        const Currency allw = C(c.allw);
        const Currency got =
            c.method == 'O'
                ? TDataModule3::ProrateByCalendarDays(allw, c.hired, c.terminated, c.year, c.year == 2012 ? 366 : 365)
                : TDataModule3::ProrateByServiceMonths(allw, c.hired, c.terminated, c.year);
        EXPECT_EQ(got, C(c.expected)) << c.method << " hired " << c.hired.toIso() << " left " << c.terminated.toIso();
    }
}

// The payroll is read as a stream of employee numbers in which whole periods
// repeat with employees joining, leaving and moving between cycles; whatever
// the stream foresees, a number keeps one id and two numbers never share one.
TEST(TextIds, EveryTextKeepsItsOwnIdWhateverTheOrderOfTheStream)
{
    std::vector<std::string> stream;
    auto no = [](int n) { return "B" + std::to_string(100000 + n); };
    for (int period = 1; period <= 12; ++period) {
        for (int cycle = 0; cycle < 2; ++cycle)
            for (int n = period * 40; n < 3000 + period * 40; ++n)
                if ((n % 7 == period % 7) == (cycle == 1)) stream.push_back(no(n));
        stream.push_back(no(0));  // the same number twice in a row
        stream.push_back(no(0));
    }
    stream.insert(stream.end(), {"", "b100001", "B100001 ", "\xc3\x89", "Z"});
    // Texts alike in their first eight bytes or more, one differing only in a
    // middle byte, one with a zero byte where a shorter text ends, longer ones.
    stream.insert(stream.end(), {"B1000010A", "B1000010", "B10000100000000001", "B10000100000000002",
                                 "ABCDEFGHIJKLMNO", "ABCDEFGHXJKLMNO", std::string("B100001\0", 8),
                                 std::string("B100001\0A", 9), "B1000010A"});

    computation::TextIds ids;
    std::map<std::string, uint32_t> seen;
    for (const std::string& text : stream) {
        const uint32_t id = ids.Id(text);
        const auto [it, added] = seen.try_emplace(text, id);
        ASSERT_EQ(id, it->second) << text;
        if (added) {
            ASSERT_EQ(id, seen.size() - 1) << text;  // numbered in the order first seen
        }
        ASSERT_EQ(ids.Text(id), text);
    }
    ASSERT_EQ(ids.size(), seen.size());

    // Ranks follow the byte order of the texts, as the database sorts them.
    const std::vector<uint32_t> rank = ids.Ranks();
    uint32_t expected = 0;
    for (const auto& [text, id] : seen) EXPECT_EQ(rank[id], expected++) << text;

    ids.Clear();
    EXPECT_EQ(ids.size(), 0u);
    EXPECT_EQ(ids.Id("Z"), 0u);
    EXPECT_EQ(ids.Id(no(0)), 1u);
    EXPECT_EQ(ids.Id("Z"), 0u);
}

// Rows are found by the number in any case and asked for in any order; the
// first run of a number is his, and a later run of the same number (in another
// case, or after another employee's) is not reachable, as a locate followed by
// a walk never reached it.
TEST(EmployeeRows, ANumberFindsItsFirstRunInAnyCaseAndNoLaterOne)
{
    computation::EmployeeRows<int> rows;
    for (const auto& [no, row] : std::vector<std::pair<std::string, int>>{
             {"a1", 1}, {"a1", 2}, {"A1", 3}, {"B2", 4}, {"", 5}, {"a1", 6}, {"b2", 7}, {"C3", 8}, {"C3", 9}})
        rows.Add(no, row);
    auto of = [&](std::string_view no) {
        const std::span<const int> s = rows.Of(no);
        return std::vector<int>(s.begin(), s.end());
    };
    EXPECT_EQ(of("A1"), (std::vector<int>{1, 2}));
    EXPECT_EQ(of("a1"), (std::vector<int>{1, 2}));
    EXPECT_EQ(of("b2"), (std::vector<int>{4}));
    EXPECT_EQ(of(""), (std::vector<int>{5}));
    EXPECT_EQ(of("c3"), (std::vector<int>{8, 9}));
    EXPECT_TRUE(of("D4").empty());
    EXPECT_TRUE(of("A").empty());
    // Asked for in no order: each number still finds its own run.
    EXPECT_EQ(of("C3"), (std::vector<int>{8, 9}));
    EXPECT_EQ(of("B2"), (std::vector<int>{4}));
    EXPECT_EQ(of("A1"), (std::vector<int>{1, 2}));
    EXPECT_EQ(rows.size(), 6u);

    rows.Clear();
    EXPECT_TRUE(of("A1").empty());
    rows.Add("A1", 10);
    EXPECT_EQ(of("a1"), (std::vector<int>{10}));
}

TEST_F(Ir8aBuild, TheBuiltInUserGetsThePayHeaderSumsOfHisOwnEmployeesAfterTheBuild)
{
    testing_ui::App();
    state.LoginUserId = computation::kPrivilegedUserId;
    // His scope is three of the company's employees; the others have 2013 pay
    // headers too (E004-E008, E011-E013) and are none of his business.
    Exec("INSERT INTO EMPSERV (EMP_NO, USERID) SELECT EMP_NO, 'QUILTBAY' FROM EMPSERV "
         "WHERE USERID = 'U1' AND EMP_NO IN ('E001', 'E002', 'E003')");
    std::vector<std::string> shown;
    ui::ScopedModalScript script([&](QDialog& d) {
        auto* grid = d.findChild<ui::DataGrid*>();
        ASSERT_NE(grid, nullptr);
        grid->gridModel().FetchAll();
        db::Dataset& ds = *grid->gridModel().dataset();
        for (ds.First(); !ds.Eof(); ds.Next()) shown.push_back(ds.FieldByName("EMPCODE").AsString());
        d.reject();
    });
    ASSERT_EQ(BuildFirstPassFigures(), BuildResult::Completed);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"E001", "E002", "E003"}));
    EXPECT_EQ(script.pending(), 0u);
}

// ---------------------------------------------------------------- how a build ends

// Presses Esc when the build reaches the named employee, as a user watching the bar would.
class EscAt : public ui::ProgressView {
public:
    EscAt(ui::Progress& progress, QString message) : progress_(progress), message_(std::move(message))
    {
        progress_.SetView(this);
    }
    ~EscAt() override { progress_.SetView(nullptr); }
    void ShowView(const QString&) override {}
    void HideView() override {}
    void ShowMessage(const QString& text) override
    {
        if (text == message_) progress_.PressEscape();
    }
    void ShowRange(int, int) override {}
    void ShowPosition(int) override {}

private:
    ui::Progress& progress_;
    QString message_;
};

TEST_F(Ir8aBuild, ACancelledBuildKeepsNothingAndLeavesTheUserWithoutRows)
{
    ASSERT_EQ(Build(), BuildResult::Completed);
    Exec("UPDATE IRDX8A SET CAR_BENEFIT = 123 WHERE EMPCODE = 'E002'");
    Exec("UPDATE EMPMERGE SET HIRED_DATE = NULL");
    {
        EscAt esc(reporter.progress(), "Process IR8A Record for Employee : E008");
        boxes.Reply(ui::Answer::Yes);
        EXPECT_EQ(Build(), BuildResult::Stopped);
    }
    EXPECT_EQ(Texts(), std::vector<QString>{"Terminate processing ?"});
    EXPECT_TRUE(WorkEmployees().empty());
    EXPECT_EQ(Scalar("SELECT CAR_BENEFIT FROM IRDX8A WHERE EMPCODE = 'E002'").asCurrency(), C("123"));
    EXPECT_TRUE(Scalar("SELECT HIRED_DATE FROM EMPMERGE").isNull());
}

TEST_F(Ir8aBuild, ABuildWithoutYearParametersFails)
{
    ExpectFailure([&] { Exec("DELETE FROM IR8APARA WHERE YEAR = '2013'"); },
                  "Unable to locate IR8Apara Year Database!. Please setup the IRAS Parameter.");
}

TEST_F(Ir8aBuild, ABuildOnAnInconsistentMosqueFundRowFails)
{
    ExpectFailure(
        [&] {
            Exec("UPDATE CONTR_FUND SET CODE1_AMT = 70, CODE2_AMT = 30, TOTAL_AMT = 94, ADJUST = 'T' "
                 "WHERE EMP_NO = 'E004'");
        },
        "Employee# E004 Invalid MOSQ amount found!");
}

TEST_F(Ir8aBuild, ABenefitCodeWithoutItsColumnFailsTheBuildAndItsChangesGoBack)
{
    ExpectFailure(
        [&] {
            Exec("UPDATE ALLOWNCE SET BFIELD = NULL WHERE ALLOW_CODE = 'CARBEN'");
            Exec("UPDATE IRDX8A SET CAR_BENEFIT = 123 WHERE EMPCODE = 'E002'");
        },
        "Undefined Benefit Code for allw/ded CARBEN");
    EXPECT_EQ(Scalar("SELECT CAR_BENEFIT FROM IRDX8A WHERE EMPCODE = 'E002'").asCurrency(), C("123"));
}

TEST_F(Ir8aBuild, AStoredAmountThatDoesNotFitFailsTheBuildNamingItsRowAndNothingWraps)
{
    // 1e20 dollars are beyond a 64-bit count of ten-thousandths; 1e400 is stored as infinity.
    // Once read as a huge negative figure, the build completed with absurd gross wages.
    for (const char* amount : {"1e20", "1e400", "-1e20"}) {
        SCOPED_TRACE(amount);
        ASSERT_EQ(Build(), BuildResult::Completed);
        const std::string put =
            std::string("UPDATE P_HTRX SET BASIC = ") + amount + " WHERE EMPCODE = 'E001' AND PERIOD = '201306'";
        if (testing_db::OnServer()) {
            // The server's money column holds no such amount in the first place.
            EXPECT_THROW(Exec(put), db::Error);
            continue;
        }
        Exec(put);
        const size_t shown = Texts().size();
        EXPECT_EQ(Build(), BuildResult::Failed);
        ASSERT_EQ(Texts().size(), shown + 1);
        const std::string told = Texts().back().toStdString();
        for (const char* part : {"P_HTRX", "BASIC", "E001", "201306"})
            EXPECT_NE(told.find(part), std::string::npos) << part << " missing in: " << told;
        EXPECT_TRUE(WorkEmployees().empty());
        Exec("UPDATE P_HTRX SET BASIC = 3000 WHERE EMPCODE = 'E001' AND PERIOD = '201306'");
    }
}

}  // namespace
