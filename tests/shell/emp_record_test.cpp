// The employee record's rules: benefit-line and hotel values worked by hand,
// the day count, the one way a record is made, and the checks before a save.
#include <gtest/gtest.h>

#include "platform/db/error.h"
#include "platform/db/table.h"
#include "shell/emp_record.h"
#include "tests/support/emp_record_fixture.h"

namespace {

using core::Currency;
using core::Date;

// Parses a decimal literal into a Currency. Every literal in this file parses, so the optional is
// dereferenced directly.
Currency C(const char* s) { return *Currency::Parse(s); }

// BenefitLineTotal multiplies rate, unit, 12 and day, divides by the year's day count and
// truncates toward zero to whole dollars. It then divides by the sharing count, unless that count
// is 0, and truncates again. Example: 10 x 2 x 12 x 100 / 365 = 65.75, cut to 65, and 65 / 3 =
// 21.67, cut to 21.
TEST(EmpRecordValues, BenefitLinesAreCutToWholeDollarsThenSharedAndCutAgain)
{
    struct Case {
        const char *rate, *unit, *day;
        int days;
        int64_t sharing;
        const char* total;
    } cases[] = {
        {"10", "2", "365", 365, 1, "240"},   // 10 x 2 x 12
        {"10", "2", "365", 365, 3, "80"},
        {"10", "2", "100", 365, 1, "65"},    // 24000 / 365 = 65.75...
        {"10", "2", "100", 365, 3, "21"},    // Int(65 / 3)
        {"10", "2", "100", 365, 0, "65"},    // no sharing: not divided
        {"10", "2", "366", 366, 1, "240"},   // a whole leap year
        {"12.5", "1.5", "30", 365, 2, "9"},  // 12.5 x 1.5 x 12 x 30 / 365 = 18.49 -> 18, / 2 = 9
        {"10", "-2", "100", 365, 1, "-65"},  // cut toward zero
    };
    // Each failure message names the case's inputs, so a broken row in the table can be found.
    for (const Case& c : cases)
        EXPECT_EQ(shell::BenefitLineTotal(C(c.rate), C(c.unit), C(c.day), c.days, c.sharing), C(c.total))
            << c.rate << " x " << c.unit << " x " << c.day << " / " << c.sharing;
    // While typing: rounded to cents, not shared.
    EXPECT_EQ(shell::BenefitLinePreview(C("10"), C("2"), C("100"), 365), C("65.75"));
    // The preview rounds to cents instead of truncating: 10 x 1 x 12 x 1 / 365 = 0.3287 gives
    // 0.33, with no sharing applied.
    EXPECT_EQ(shell::BenefitLinePreview(C("10"), C("1"), C("1"), 365), C("0.33"));
}

// HotelValue multiplies its first two arguments by the rate, divides by the year's day count and
// rounds to cents. Example: 180000 / 365 = 493.150... gives 493.15. A zero first argument gives
// zero.
TEST(EmpRecordValues, HotelRowsAtTheirRatesRoundedToCents)
{
    EXPECT_EQ(shell::HotelValue(2, 30, shell::kHotelRateOver20, 365), C("493.15"));  // 180000 / 365
    EXPECT_EQ(shell::HotelValue(1, 10, shell::kHotelRate8To20, 365), C("32.88"));    // 12000 / 365 = 32.876
    EXPECT_EQ(shell::HotelValue(3, 7, shell::kHotelRate3To7, 366), C("34.43"));      // 12600 / 366 = 34.426
    EXPECT_EQ(shell::HotelValue(1, 1, shell::kHotelRateUnder3, 365), C("0.82"));     // 300 / 365 = 0.8219
    EXPECT_EQ(shell::HotelValue(0, 30, shell::kHotelRateOver20, 365), C("0"));
}

TEST(EmpRecordValues, DaysOfOccupationAndTheirLimits)
{
    // A leap year counts 366 days.
    EXPECT_EQ(shell::DaysInYearOf(2013), 365);
    EXPECT_EQ(shell::DaysInYearOf(2012), 366);
    // Both end dates are counted, so a whole year gives 365 and a single day gives 1.
    EXPECT_EQ(shell::OccupationDays(Date::FromYmd(2013, 1, 1), Date::FromYmd(2013, 12, 31)), 365);
    EXPECT_EQ(shell::OccupationDays(Date::FromYmd(2013, 3, 1), Date::FromYmd(2013, 3, 1)), 1);
    // An empty start date yields no value rather than a count.
    EXPECT_FALSE(shell::OccupationDays(Date(), Date::FromYmd(2013, 3, 1)).has_value());
    // Reversed dates must throw db::Error carrying kDaysReversed. ADD_FAILURE catches the case
    // where a count comes back instead.
    try {
        shell::OccupationDays(Date::FromYmd(2013, 6, 2), Date::FromYmd(2013, 6, 1));
        ADD_FAILURE() << "reversed dates gave a day count";
    } catch (const db::Error& e) {
        EXPECT_STREQ(e.what(), shell::kDaysReversed);
    }

    // CheckNumberOfDays accepts any value from 0 up to the year's day count inclusive. Anything
    // above it throws with the limit in the message, and a negative value throws too.
    EXPECT_NO_THROW(shell::CheckNumberOfDays(C("366"), 366));
    EXPECT_NO_THROW(shell::CheckNumberOfDays(C("0"), 365));
    try {
        shell::CheckNumberOfDays(C("367"), 366);
        ADD_FAILURE();
    } catch (const db::Error& e) {
        EXPECT_STREQ(e.what(), "No of Day cannot exceed 366");
    }
    EXPECT_THROW(shell::CheckNumberOfDays(C("-1"), 365), db::Error);
}

// Runs on EmpRecordTest's connection, sign-in state and readers. Line shows a benefit line as
// unit/day/total.
class EmpRecordRows : public EmpRecordTest {};

// Making a record writes the defaults and one line per benefit code at unit 0, day 365 and total
// 0. A line already stored for the code, such as B-1 here, is reset to those values.
TEST_F(EmpRecordRows, ANewRecordHasItsDefaultsAndEveryLineAtNothing)
{
    // A line left from before, with units and a value: a new record starts it afresh.
    conn.Execute("INSERT INTO IR8AREC (EMPCODE, \"YEAR\", REC_ID, CODE, UNIT, \"DAY\", TOTAL) "
                 "VALUES ('E1', '2013', 'O', 'B-1', 3, 100, 123)");
    shell::AppendAppendix8ARow(conn, state, "E1");
    struct Expect {
        const char *column, *value;
    } defaults[] = {
        {"REC_ID", "O"},          {"RETRENCH_APPROVED", "N"}, {"OTHER_CONTRIBUTE", "F"}, {"S45", "N"},
        {"RECORD_INDICATOR", "F"}, {"ID_TYPE", "F"},          {"INCOME_TAX", "N"},       {"NO_OF_EMP_SHARE", "1"},
        {"GRATUITY_REMARK", "NA"}, {"DETAIL_SHARE", "NA"},    {"REMARK", "NA"},          {"RETIRE_NAME", "NA"},
        {"BENEFIT_REMARK", "NA"},  {"LUMPSUM_DESC1", "NA"},   {"LUMPSUM_DESC2", "NA"},   {"TAX_REMARK", "NA"},
        {"QHQ_STATUS", ""},       {"ADDR1", ""},
    };
    for (const Expect& e : defaults) EXPECT_EQ(Record("E1", e.column), e.value) << e.column;
    // Six lines are made for E1 only. E2 gets none.
    EXPECT_EQ(Lines("E1"), 6);
    for (const char* code : {"A-1", "B-1", "C-1", "D-1", "E-3", "G-1"}) EXPECT_EQ(Line("E1", code), "0.00/365.00/0.00") << code;
    EXPECT_EQ(Lines("E2"), 0);

    // A code added to the table later: seeded once, existing lines untouched.
    conn.Execute("UPDATE IR8AREC SET UNIT = 2 WHERE EMPCODE = 'E1' AND CODE = 'A-1'");
    conn.Execute("INSERT INTO IR8ATBL (CODE, ID, \"DESC\", RATE) VALUES ('F-1', 7, 'Gardener', 0)");
    // SeedBenefitLines returns the number of lines it inserted and only adds codes with no line
    // yet, so a second call adds 0.
    EXPECT_EQ(shell::SeedBenefitLines(conn, state, "E1"), 1);
    EXPECT_EQ(shell::SeedBenefitLines(conn, state, "E1"), 0);
    EXPECT_EQ(Line("E1", "F-1"), "0.00/365.00/0.00");
    EXPECT_EQ(Line("E1", "A-1"), "2.00/365.00/0.00");
}

// PostBenefitLines recomputes each line's total with the benefit-line rule and returns how many
// lines it posted. Given a day value, it also writes that day to every line, including G-1, whose
// unit is 0.
TEST_F(EmpRecordRows, LinesArePostedWithTheirValueSharedAndWithNewDays)
{
    shell::AppendAppendix8ARow(conn, state, "E1");
    conn.Execute("UPDATE IR8AREC SET UNIT = 2 WHERE EMPCODE = 'E1' AND CODE IN ('A-1', 'C-1')");
    EXPECT_EQ(shell::PostBenefitLines(conn, state, "E1", 1), 6);
    EXPECT_EQ(Line("E1", "A-1"), "2.00/365.00/240.00");  // 10 x 2 x 12
    // 480 = 20 x 2 x 12, so C-1 carries a rate of 20 here.
    EXPECT_EQ(Line("E1", "C-1"), "2.00/365.00/480.00");  // 20 x 2 x 12
    shell::PostBenefitLines(conn, state, "E1", 3);
    EXPECT_EQ(Line("E1", "A-1"), "2.00/365.00/80.00");
    EXPECT_EQ(Line("E1", "C-1"), "2.00/365.00/160.00");
    shell::PostBenefitLines(conn, state, "E1", 3, C("100"));
    EXPECT_EQ(Line("E1", "A-1"), "2.00/100.00/21.00");  // Int(Int(65.75) / 3)
    // 20 x 2 x 12 x 100 / 365 = 131.50.
    EXPECT_EQ(Line("E1", "C-1"), "2.00/100.00/43.00");  // Int(131.50) = 131, / 3 = 43
    EXPECT_EQ(Line("E1", "G-1"), "0.00/100.00/0.00");
}

// Ticking copies the employee's own address and postal code and sets the occupation period to his
// days of the basis year, with NO_OF_DAY as the inclusive count. Unticking clears the address but
// keeps that period.
TEST_F(EmpRecordRows, TickedAddressTakesTheEmployeesOwnAndHisDaysOfTheYear)
{
    shell::AppendAppendix8ARow(conn, state, "E2");
    shell::AppendAppendix8ARow(conn, state, "E1");
    db::Table t(conn, "IRDX8A");
    t.SetIndexName("PRIMARY");
    t.Open();
    // The key is employee, year and record id "O", in the PRIMARY index's order.
    ASSERT_TRUE(t.FindKey({db::Value::Text("E2"), db::Value::Text("2013"), db::Value::Text("O")}));
    t.Edit();
    // The row must be in Edit before filling; only Post writes the values to the table.
    shell::FillResidenceAddress(conn, state, t, true);
    t.Post();
    EXPECT_EQ(Record("E2", "ADDR1"), "BLK 12 #03-45 BOB LIM");
    EXPECT_EQ(Record("E2", "POSTAL"), "310012");
    EXPECT_EQ(Record("E2", "OCCP_FROM"), "01/03/2013");
    EXPECT_EQ(Record("E2", "OCCP_TO"), "31/10/2013");
    EXPECT_EQ(RecordMoney("E2", "NO_OF_DAY"), "245.00");  // 31 + 30 + 31 + 30 + 31 + 31 + 30 + 31

    ASSERT_TRUE(t.FindKey({db::Value::Text("E1"), db::Value::Text("2013"), db::Value::Text("O")}));
    t.Edit();
    shell::FillResidenceAddress(conn, state, t, true);
    // E1's period covers all of 2013, giving 365.
    EXPECT_EQ(t.FieldByName("NO_OF_DAY").AsCurrency(), C("365"));
    shell::FillResidenceAddress(conn, state, t, false);
    t.Post();
    EXPECT_EQ(Record("E1", "ADDR1"), "");
    EXPECT_EQ(Record("E1", "OCCP_FROM"), "01/01/2013");  // the period stays; only the address goes
}

// Puts E1's freshly made record into Edit before each test. Set writes date columns by parsing the
// dd/mm/yyyy display form and every other column as a string.
class EmpRecordChecks : public EmpRecordTest {
protected:
    void SetUp() override
    {
        EmpRecordTest::SetUp();
        shell::AppendAppendix8ARow(conn, state, "E1");
        row.SetIndexName("PRIMARY");
        row.Open();
        ASSERT_TRUE(row.FindKey({db::Value::Text("E1"), db::Value::Text("2013"), db::Value::Text("O")}));
        row.Edit();
    }
    void Set(const char* column, const std::string& value)
    {
        db::Field& f = row.FieldByName(column);
        // Date fields take a Date value, so display strings are parsed before they are stored.
        if (f.DataType() == db::FieldType::Date) f.SetAsDate(*Date::ParseDisplay(value));
        else f.SetAsString(value);
    }
    // As a member of the derived fixture, it is built after the base fixture's members, so conn is
    // ready when it is constructed.
    db::Table row{conn, "IRDX8A"};
};

// For these inputs CheckAppendix8ARow returns warnings without throwing, in a fixed order, each
// prefixed with the employee number. An empty list means the save goes on. The residence case
// expects its address warning twice.
TEST_F(EmpRecordChecks, WarningsComeInTheirOrderAndTheSaveGoesOn)
{
    using Values = std::vector<std::pair<const char*, std::string>>;
    struct Case {
        const char* name;
        Values values;
        std::vector<std::string> warnings;
    } cases[] = {
        {"a fresh record", {}, {}},
        {"OHQ yes without cost", {{"QHQ_STATUS", "Y"}}, {" Home Leave passage cannot be zero !"}},
        {"OHQ no with cost, no passages", {{"QHQ_STATUS", "N"}, {"COST_OF_HOME", "800"}},
         {" Home Leave passage for self/wife/children cannot be zero !"}},
        {"OHQ yes, cost and a passage", {{"QHQ_STATUS", "Y"}, {"COST_OF_HOME", "800"}, {"HOME_PASSAGE_CHILD", "1"}}, {}},
        {"passages without OHQ status", {{"HOME_PASSAGE_SELF", "1"}}, {" OHQ status must be Yes or No !"}},
        {"residence without address",
         {{"NO_OF_DAY", "365"}, {"RESIDENCE_VALUE", "1000"}},
         {" Address 1 cannot be blank !", " Address 1 cannot be blank !"}},
        {"address without period or rent",
         {{"ADDR1", "BLK 1"}},
         {" Occp From & Occp To & Day & Employer AV rent cannot be zero !"}},
        {"a whole residence", {{"ADDR1", "BLK 1"}, {"OCCP_FROM", "01/01/2013"}, {"OCCP_TO", "31/12/2013"},
                                {"NO_OF_DAY", "365"}, {"AV/RENT_EMPLOYER", "24000"}}, {}},
        {"occupation across years without address",
         {{"OCCP_FROM", "15/12/2012"}, {"OCCP_TO", "10/01/2013"}},
         {" Occp From & Occp To must be same basis year !", " Address 1 cannot be blank !"}},
        {"occupation reversed",
         {{"ADDR1", "BLK 1"}, {"OCCP_FROM", "02/06/2013"}, {"OCCP_TO", "01/06/2013"}, {"NO_OF_DAY", "1"},
          {"AV/RENT_EMPLOYER", "100"}},
         {" Occp From Date cannot be greater than Occp To Date !"}},
        {"overseas answer without dates", {{"OVERSEA_CONTRIBUTE", "T"}}, {" Oversea From & To date must not be blank !"}},
        {"overseas dates without answer", {{"OVERSEA_FROM", "01/04/2013"}, {"OVERSEA_TO", "30/06/2014"}},
         {" Oversea From & To must be same basis year !",
          " Oversea Voluntary CPF contributions are obligatory by contract of employment must be Yes or No !"}},
        {"fund without accrued amounts", {{"FUND_DESC", "STAFF PROVIDENT"}}, {" Accured amount cannot be blank !"}},
        {"hotel persons without days, days without persons",
         {{"PERSONSELF", "2"}, {"DAYL3YEAROLD", "5"}},
         {" Period provided for a. Self/Wife/Child > 20 yrs Old cannot be blank !",
          " Children ages :  3 years  cannot be blank !"}},
        {"bonus declared in another year", {{"DIRECTOR_APPROVAL", "31/12/2012"}},
         {" Bonus Declaration Date must within 2013 !"}},
    };
    for (const Case& c : cases) {
        // Cancel and Edit discard the previous case's values, so each case starts from the fresh
        // record.
        row.Cancel();
        row.Edit();
        for (const auto& [column, value] : c.values) Set(column, value);
        std::vector<std::string> expected;
        for (const std::string& w : c.warnings) expected.push_back("Employee# E1" + w);
        EXPECT_EQ(shell::CheckAppendix8ARow(row, "E1", state), expected) << c.name;
    }
}

// Choices P and H with zero amounts make CheckAppendix8ARow throw db::Error, and the row stays in
// Edit. A number that differs from the row's employee is refused before any other check. Choice F
// zeroes both borne amounts, while P keeps the employer amount and clears the employee one.
TEST_F(EmpRecordChecks, RefusalsKeepTheRowAndTheTaxBorneAmountFollowsItsChoice)
{
    struct Case {
        const char *tax, *er, *ee, *refusal;
    } cases[] = {
        {"P", "0", "0", "zero amount of employment income for which tax is borne by employer not allowed!"},
        {"H", "0", "0", "zero Fixed Amount of income tax liability for which tax borne by employee not allowed!"},
    };
    for (const Case& c : cases) {
        Set("INCOME_TAX", c.tax);
        try {
            shell::CheckAppendix8ARow(row, "E1", state);
            ADD_FAILURE() << c.tax;
        } catch (const db::Error& e) {
            EXPECT_STREQ(e.what(), c.refusal);
        }
        // The row is neither posted nor cancelled after a refusal, so the entered values are still
        // there.
        EXPECT_EQ(row.GetState(), db::Dataset::State::Edit);
    }
    // Another employee's row under the shown number is refused first.
    try {
        // The row belongs to E1, so asking for E2 fails the employee lookup.
        shell::CheckAppendix8ARow(row, "E2", state);
        ADD_FAILURE();
    } catch (const db::Error& e) {
        EXPECT_STREQ(e.what(), "Error 1200. Unable to locate employee# E2");
    }

    // Fully borne: both amounts left over are cleared; partly borne keeps its own.
    Set("INCOME_TAX", "F");
    Set("INC_BORNE_ER", "5000");
    Set("INC_BORNE_EE", "300");
    // With F, the check gives no warnings and writes zero into both amount fields of the row.
    EXPECT_TRUE(shell::CheckAppendix8ARow(row, "E1", state).empty());
    EXPECT_EQ(row.FieldByName("INC_BORNE_ER").AsCurrency(), Currency());
    EXPECT_EQ(row.FieldByName("INC_BORNE_EE").AsCurrency(), Currency());
    Set("INCOME_TAX", "P");
    Set("INC_BORNE_ER", "5000");
    Set("INC_BORNE_EE", "300");
    // With P, the employer amount of 5000 stays and the employee amount is cleared.
    shell::CheckAppendix8ARow(row, "E1", state);
    EXPECT_EQ(row.FieldByName("INC_BORNE_ER").AsCurrency(), C("5000"));
    EXPECT_EQ(row.FieldByName("INC_BORNE_EE").AsCurrency(), Currency());
}

}  // namespace
