// The IR8A build's later passes on the hand-worked fixture: bonus of the CPF
// records placed by the year switches, next year's commission, the residence
// value with its diagnostic block, and each user's own diagnostic trail.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "computation/data_module3.h"
#include "tests/support/ir8a_fixture.h"
#include "platform/db/query.h"

namespace {

using computation::BuildResult;
using computation::TDataModule3;
using core::Currency;
using ir8a_test::AddRow;
using ir8a_test::Txt;

Currency C(const char* amount) { return *Currency::Parse(amount); }

class Ir8aPasses : public ir8a_test::Ir8aFixture {
protected:
    BuildResult Build(const std::function<void(computation::BuildOptions&)>& options = {})
    {
        TDataModule3 dm(conn, state, reporter);
        computation::BuildOptions o;
        if (options) options(o);
        return dm.GenerateIR8A(o).result;
    }
    std::string Money(const std::string& emp, const char* column, const char* type = "C")
    {
        return WorkMoney(emp, column, type).toPlainString();
    }
};

TEST_F(Ir8aPasses, CpfRecordBonusFollowsTheYearSwitches)
{
    // E002: first-pass bonus item 30000 (Dec 2013); BONUSP 6000 with 1200 employee CPF in
    // Feb 2014; employee CPF of the first pass 11 x 1000 + 7000 = 18000 (no CPF rates, so no
    // excess). Here he also has BONUSP 2000 with 400 CPF in March 2013.
    Exec("UPDATE YTDEMPL SET BONUSP = 2000, BONUSPEE = -400 WHERE EMPCODE = 'E002' AND PERIOD = '201303'");
    struct Case {
        const char* name;
        const char* para;  // SET clause of the 2013 IR8APARA row
        const char *cBonus, *cCpf, *lBonus, *lCpf;  // "" = no "L" row
    } cases[] = {
        // Next year's BONUSP and its CPF count on the "C" row; March 2013 counts nowhere.
        {"next-year bonus", "BONUS_PAID_1999 = 'T', INCLUDE2 = 'T'", "36000", "19200", "", ""},
        {"next-year bonus without CPF", "BONUS_PAID_1999 = 'T', INCLUDE2 = 'F'", "36000", "18000", "", ""},
        {"no next-year bonus", "BONUS_PAID_1999 = 'F'", "30000", "18000", "", ""},
        // Previous-year bonus up to June: March's 2000 and its 400 move to the "L" row.
        {"previous-year bonus with CPF",
         "PAID_1997_1998 = 'T', BONUS_PERIOD = '201306', INCLUDE1 = 'T', BONUS_PAID_1999 = 'T', INCLUDE2 = 'T'",
         "36000", "18800", "2000", "400"},
        {"previous-year bonus without CPF",
         "PAID_1997_1998 = 'T', BONUS_PERIOD = '201306', INCLUDE1 = 'F', BONUS_PAID_1999 = 'T', INCLUDE2 = 'T'",
         "36000", "19200", "2000", "0"},
        // With bonus up to December the year's bonus item belongs to the previous year: only BONUSP counts.
        {"previous-year bonus to December",
         "PAID_1997_1998 = 'T', BONUS_PERIOD = '201312', INCLUDE1 = 'T', BONUS_PAID_1999 = 'T', INCLUDE2 = 'T'",
         "6000", "18800", "2000", "400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec("UPDATE IR8APARA SET PAID_1997_1998 = 'F', BONUS_PERIOD = NULL, INCLUDE1 = 'F' WHERE YEAR = '2013'");
        Exec(std::string("UPDATE IR8APARA SET ") + c.para + " WHERE YEAR = '2013'");
        ASSERT_EQ(Build(), BuildResult::Completed);
        EXPECT_EQ(Money("E002", "BONUS"), c.cBonus);
        EXPECT_EQ(Money("E002", "CPFEE"), c.cCpf);
        if (*c.lBonus) {
            EXPECT_EQ(Money("E002", "BONUS", "L"), c.lBonus);
            EXPECT_EQ(Money("E002", "CPFEE", "L"), c.lCpf);
        } else {
            EXPECT_FALSE(WorkValue("E002", "L", "BONUS"));
        }
    }
}

// The previous year's bonus carries the CPF his record states (SUPP_EE) in
// place of the CPF records' own: E002's March BONUSP 2000 with 400 of CPF goes
// to the "L" row, with SUPP_EE -350 as 350; the "C" row's 19200 gives up those
// 350 (18850). INCLUDE1 "F" leaves the "L" row no CPF whatever the record says.
TEST_F(Ir8aPasses, ThePreviousYearsBonusTakesTheCpfOfTheRecord)
{
    Exec("UPDATE YTDEMPL SET BONUSP = 2000, BONUSPEE = -400 WHERE EMPCODE = 'E002' AND PERIOD = '201303'");
    Exec("UPDATE IRDX8A SET SUPP_EE = -350 WHERE EMPCODE = 'E002' AND YEAR = '2013'");
    struct Case {
        const char *include1, *cCpf, *lCpf;
    } cases[] = {{"T", "18850", "350"}, {"F", "19200", "0"}};
    for (const Case& c : cases) {
        Exec(std::string("UPDATE IR8APARA SET PAID_1997_1998 = 'T', BONUS_PERIOD = '201306', INCLUDE1 = '") +
             c.include1 + "' WHERE YEAR = '2013'");
        ASSERT_EQ(Build(), BuildResult::Completed);
        EXPECT_EQ(Money("E002", "BONUS", "L"), "2000") << c.include1;
        EXPECT_EQ(Money("E002", "CPFEE", "L"), c.lCpf) << c.include1;
        EXPECT_EQ(Money("E002", "CPFEE"), c.cCpf) << c.include1;
    }
}

// The third pass floors a negative employee CPF at 0 before the zero submission
// negates the rows: E012's 3960 of CPF less a 5000 refund of the year is -1040,
// filed as 0 (not 1040 once negated) while his salary of 36000 becomes -36000.
TEST_F(Ir8aPasses, ANegativeCpfIsFlooredBeforeTheZeroSubmission)
{
    AddRow(conn, "IRREFUND", {{"EMPCODE", Txt("E012")}, {"YEAR1", Txt("2013")}, {"EE_REFUND", ir8a_test::Money("5000")},
                              {"ER_REFUND", ir8a_test::Money("0")}});
    for (bool zero : {false, true}) {
        ASSERT_EQ(Build([&](computation::BuildOptions& dm) { dm.ZeroSubmission = zero; }), BuildResult::Completed);
        EXPECT_EQ(Money("E012", "CPFEE"), "0") << zero;
        EXPECT_EQ(Money("E012", "GROSSWAGE"), zero ? "-36000" : "36000");
    }
}

TEST_F(Ir8aPasses, WithACompanyChosenOnlyItsNextYearBonusCounts)
{
    Exec("UPDATE P_HTRX SET COMPANY = 'DEMO'");
    Exec("UPDATE EMPLOYEE SET COMPANY_CODE = 'DEMO'");
    state.SubCompanyCode = "DEMO";
    ASSERT_EQ(Build(), BuildResult::Completed);
    EXPECT_EQ(Money("E002", "BONUS"), "36000");
    EXPECT_EQ(Money("E002", "CPFEE"), "19200");

    // The bonus run of February 2014 was paid by another company.
    Exec("UPDATE P_HTRX SET COMPANY = 'OTHER' WHERE EMPCODE = 'E002' AND PERIOD = '201402' AND CYCLE = 'B'");
    ASSERT_EQ(Build(), BuildResult::Completed);
    EXPECT_EQ(Money("E002", "BONUS"), "30000");
    EXPECT_EQ(Money("E002", "CPFEE"), "18000");
}

TEST_F(Ir8aPasses, NextYearCommissionAndTheFirstPassBonusEndOnTheRow)
{
    ASSERT_EQ(Build(), BuildResult::Completed);
    // E001: bonus item 4000 of December; commission 1000 of June plus COMMPY 500 of
    // January 2014. TOTAL: 1500 commission + 2400 transport + 1200 entertainment + 600 meals.
    EXPECT_EQ(Money("E001", "BONUS"), "4000");
    EXPECT_EQ(Money("E001", "COMMISSIONAMT"), "1500");
    EXPECT_EQ(Money("E001", "TOTAL"), "5700");
}

TEST_F(Ir8aPasses, EmployerCpfOnBonusNeedsItsOptionAndAFailedRunWritesNothing)
{
    Exec("UPDATE YTDEMPL SET BONUSPER = 100 WHERE EMPCODE = 'E002' AND PERIOD = '201402' AND CYCLE = 'B'");
    // "F": the employer's 100 comes off the "C" row's CPF.
    Exec("UPDATE IR8APARA SET INCLUDE2 = 'F' WHERE YEAR = '9998'");
    ASSERT_EQ(Build(), BuildResult::Completed);
    EXPECT_EQ(Money("E002", "CPFEE"), "19100");
    const std::vector<std::string> trail = Diagnostic();
    ASSERT_FALSE(trail.empty());

    Exec("UPDATE IR8APARA SET INCLUDE2 = NULL WHERE YEAR = '9998'");
    ASSERT_EQ(Build(), BuildResult::Failed);
    const std::vector<QString> texts = boxes.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Please define the BONUSP's CPF Contribution option in the IRAS Parameter!");
    EXPECT_TRUE(WorkEmployees("C").empty());
    EXPECT_TRUE(WorkEmployees("L").empty());
    // The failed run's own trail is taken back with its rows; the last good one stays.
    EXPECT_EQ(Diagnostic(), trail);
}

TEST_F(Ir8aPasses, AnIr21EmployeeGetsNoSecondPassFigures)
{
    // E006 leaves with IR21; his BONUSP of January 2014 is not added even when IR21 employees are built.
    AddRow(conn, "YTDEMPL", {{"EMPCODE", Txt("E006")}, {"PERIOD", Txt("201401")}, {"CYCLE", Txt("E")},
                             {"BONUSP", ir8a_test::Money("3000")}, {"BONUSPEE", ir8a_test::Money("-600")}});
    ASSERT_EQ(Build([](computation::BuildOptions& dm) { dm.ExcludeIR21 = false; }), BuildResult::Completed);
    EXPECT_EQ(Money("E006", "BONUS"), "0");
}

// E004 (hired 10 March 2013): GROSSWAGE 10 x 3000 = 30000; TOTAL of the first pass 970
// global allowance + 600 benefit line; employer rent 9000, his rent 1200, 200 days.
const std::vector<std::string> kE004Block{
    "",
    "Employee : E004 Name : Siti Ahmad",
    "",
    "Rent Paid by Employer : 9000",
    "Benefit = SelfWifeChildOver20[0] + Child8To20[0] + Child3To7[0] + ChildUnder3[0] + Plus2%Basic[0] = 0",
    "",
    // 10 March to 31 December.
    "WorkDay : 297",
    "Residence = (Total[1570] + GrossWage[30000] - Benefit[0] + Bonus[0] + DirectorFee[0] - Furniture[600]) * 10% "
    "= 3097",
    // 3097 x 200 / 297 = 2085.5218...
    "Residence = Residence[3097] * NoOfDays[200] / WorkDay[297] = 2085.52",
    "Residence Value = Residence[2085.52] + (Furniture[600] * 10%) = 2145.52",
    "",
    "If Residence value < Rent Paid by Employer -> ResidenceValue = Residence[2145.52]",
    "ResidenceValue = Residence Value[2145.52] - Rent Paid by Employee[1200] = 945.52",
    "",
    "ValueInKind = SelfWifeChildOver20[0] + Child8To20[0] + Child3To7[0] + ChildUnder3[0] + Plus2%Basic[0] + ",
    "              CostOfHome[0] + InterestPayment[0] + LifeInsurance[0] + FreeHoliday[0] + EducationExpenses[0] + ",
    "              NonMonetaryAward[0] + ClubFee[0] + AssetGain[0] + VehicleCost[0] + CarBenefit[0] + ",
    // 600 + 945.
    "              OtherBenefit[0] = 1545",
    "",
    "Final Total = FundPaidEmployer[0] + Accrued[0] + Commission[0] + Pension[0] + Gratuity[0] + Retirement[0] + ",
    "        Entertainment[0] + Transport[0] + Others[970] + ValueInKind[1545] + Profit[0] + Variance[0] = 2515",
    "",
    std::string(120, '-'),
    "",
};

TEST_F(Ir8aPasses, AutoResidenceWorksTheValueOutAndWritesItsBlock)
{
    ASSERT_EQ(Build([](computation::BuildOptions& dm) { dm.AutoResidence = true; }), BuildResult::Completed);
    const std::vector<std::string> trail = Diagnostic();
    ASSERT_EQ(trail.size(), 36u + kE004Block.size());
    EXPECT_EQ(trail[2], std::string(120, '='));
    EXPECT_EQ(trail[4], "Variables :");
    EXPECT_EQ(trail[21], std::string(116, '-'));
    EXPECT_EQ(trail[35], std::string(120, '='));
    EXPECT_EQ(std::vector<std::string>(trail.begin() + 36, trail.end()), kE004Block);

    EXPECT_EQ(Money("E004", "VALUEINKIND"), "1545");
    EXPECT_EQ(Money("E004", "TOTAL"), "2515");
    EXPECT_EQ(Scalar("SELECT RESIDENCE_VALUE FROM IRDX8A WHERE EMPCODE = 'E004'").asCurrency(), C("945.52"));
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(Ir8aPasses, ResidenceValueIsCappedByTheRentAndNeverNegative)
{
    struct Case {
        const char* name;
        const char* record;  // SET clause of E004's IRDX8A row
        const char *line12, *line13, *valueInKind;
    } cases[] = {
        {"rent below the value", "\"AV/RENT_EMPLOYER\" = 2000",
         "If Residence value > Rent Paid by Employer -> ResidenceValue = Rent Paid by Employer[2000]",
         "ResidenceValue = Residence Value[2000] - Rent Paid by Employee[1200] = 800", "1400"},
        {"employee pays more", "\"AV/RENT_EMPLOYER\" = 9000, AVRENT_EMPLOYEE1 = 3000",
         "If Residence value < Rent Paid by Employer -> ResidenceValue = Residence[2145.52]",
         "ResidenceValue = Residence Value[2145.52] - Rent Paid by Employee[3000] = -854.48", "600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec(std::string("UPDATE IRDX8A SET ") + c.record + " WHERE EMPCODE = 'E004'");
        ASSERT_EQ(Build([](computation::BuildOptions& dm) { dm.AutoResidence = true; }), BuildResult::Completed);
        const std::vector<std::string> trail = Diagnostic();
        ASSERT_EQ(trail.size(), 36u + 24u);
        EXPECT_EQ(trail[36 + 11], c.line12);
        EXPECT_EQ(trail[36 + 12], c.line13);
        EXPECT_EQ(Money("E004", "VALUEINKIND"), c.valueInKind);
    }
}

TEST_F(Ir8aPasses, DaysAboveTheWorkingDaysAreReportedAndStillCount)
{
    Exec("UPDATE IRDX8A SET NO_OF_DAY = 300 WHERE EMPCODE = 'E004'");
    ASSERT_EQ(Build([](computation::BuildOptions& dm) { dm.AutoResidence = true; }), BuildResult::Completed);
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(boxes.texts()[0],
              "  300.00 days places of residence must not greater than   297.00 calendar days. Employee# E004");
    // 3097 x 300 / 297 = 3128.28 (rounded), + 60 furniture = 3188.28, less 1200: 1988.28.
    EXPECT_EQ(Diagnostic()[36 + 8], "Residence = Residence[3097] * NoOfDays[300] / WorkDay[297] = 3128.28");
    EXPECT_EQ(Money("E004", "VALUEINKIND"), "2588");
}

TEST_F(Ir8aPasses, WithoutAutoResidenceTheStoredValueCountsAndTheBlockIsShorter)
{
    Exec("UPDATE IRDX8A SET RESIDENCE_VALUE = 300.40 WHERE EMPCODE = 'E004'");
    ASSERT_EQ(Build(), BuildResult::Completed);
    const std::vector<std::string> trail = Diagnostic();
    ASSERT_EQ(trail.size(), 36u + 17u);
    // Lines 1 to 6, then 14 to 24.
    EXPECT_EQ(trail[36 + 5], "");
    EXPECT_EQ(trail[36 + 7],
              "ValueInKind = SelfWifeChildOver20[0] + Child8To20[0] + Child3To7[0] + ChildUnder3[0] + Plus2%Basic[0] + ");
    EXPECT_EQ(trail[36 + 10], "              OtherBenefit[0] = 900");
    EXPECT_EQ(Money("E004", "VALUEINKIND"), "900");
    EXPECT_EQ(Money("E004", "TOTAL"), "1870");

    // No rent paid by the employer: no block, and the first pass's figures stand.
    Exec("UPDATE IRDX8A SET \"AV/RENT_EMPLOYER\" = 0 WHERE EMPCODE = 'E004'");
    ASSERT_EQ(Build([](computation::BuildOptions& dm) { dm.AutoResidence = true; }), BuildResult::Completed);
    EXPECT_EQ(Diagnostic().size(), 36u);
    EXPECT_EQ(Money("E004", "VALUEINKIND"), "600");
    EXPECT_EQ(Money("E004", "TOTAL"), "1570");
}

TEST_F(Ir8aPasses, EachUserKeepsHisOwnDiagnosticLines)
{
    // U2 looks after E001 only, who has no rent paid by the employer.
    AddRow(conn, "EMPSERV", {{"EMP_NO", Txt("E001")}, {"USERID", Txt("U2")}});
    ASSERT_EQ(Build([](computation::BuildOptions& dm) { dm.AutoResidence = true; }), BuildResult::Completed);
    const std::vector<std::string> mine = Diagnostic();
    ASSERT_EQ(mine.size(), 36u + 24u);

    shell::TSignInState other = ir8a_test::FixtureState();
    other.LoginUserId = "U2";
    {
        TDataModule3 dm(conn, other, reporter);
        ASSERT_EQ(dm.GenerateIR8A({}).result, BuildResult::Completed);
    }
    EXPECT_EQ(Diagnostic("U2").size(), 36u);
    EXPECT_EQ(Diagnostic(), mine);

    // A second build of U1 replaces his lines rather than adding to them, and leaves U2's.
    ASSERT_EQ(Build([](computation::BuildOptions& dm) { dm.AutoResidence = true; }), BuildResult::Completed);
    EXPECT_EQ(Diagnostic(), mine);
    EXPECT_EQ(Diagnostic("U2").size(), 36u);
}

}  // namespace
