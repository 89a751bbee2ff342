// CPF ceilings and the excess-CPF figures: the ceiling table across its eras,
// hand-worked figures of employees above, at and below the annual ceiling, the
// voluntary rates' scale, the user's scope, that reading wwQuery1 never
// repeats the year's walk, and that its rows and figures are of one state.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/cpf_year_fixture.h"
#include "computation/data_module2.h"
#include "platform/core/currency.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "shell/data_root.h"
#include "shell/signin_state.h"
#include "tests/support/recording_reporter.h"

using computation::CpfLimit;
using core::Currency;
using core::Date;

namespace {

struct LimitCase {
    const char* kind;
    const char* period;
    int64_t dollars;
    Date terminated = {};
    Date lastPaid = {};
};

TEST(CpfCeilingLimit, TableAcrossItsEras)
{
    const Date term = Date::FromYmd(2011, 10, 31);
    const LimitCase cases[] = {
        {"OWLIMIT", "201312", 5000},  {"OWAW", "201312", 85000},   {"OWLIMIT", "201201", 5000},
        {"OWLIMIT", "201108", 4500},  {"OWLIMIT", "201109", 5000}, {"OWLIMIT", "200312", 6000},
        {"OWLIMIT", "200401", 5500},  {"OWLIMIT", "200512", 5000}, {"OWLIMIT", "200601", 4500},
        {"OWAW", "200312", 100000},   {"OWAW", "200401", 93500},   {"OWAW", "200512", 85000},
        {"OWAW", "201108", 76500},    {"OWAW", "201201", 85000},
        {"OW", "200312", 72000},      {"OW", "200406", 66000},     {"OW", "200506", 60000},
        {"OW", "201312", 54000},      {"PERCENT", "200312", 40},   {"PERCENT", "200406", 33},
        {"PERCENT", "200512", 30},    {"PERCENT", "201312", 30},
        // September to December 2011: the old annual ceiling for those last paid before September.
        {"OWAW", "201112", 79333},
        {"OWAW", "201112", 79333, term, {}},
        {"OWAW", "201112", 76500, term, Date::FromYmd(2011, 8, 31)},
        {"OWAW", "201109", 79333, term, Date::FromYmd(2011, 10, 15)},
        {"OWAW", "201112", 79333, {}, Date::FromYmd(2011, 8, 31)},
    };
    for (const LimitCase& c : cases)
        EXPECT_EQ(CpfLimit(c.kind, c.period, c.terminated, c.lastPaid), Currency::FromWhole(c.dollars))
            << c.kind << " " << c.period;
}

TEST(CpfCeilingLimit, UnknownKindIsRefusedByName)
{
    try {
        CpfLimit("XYZ", "201312");
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid Parameter : XYZ");
    }
}

struct FigureCase {
    const char* name;
    const char *ow, *aw, *paid, *decEe, *decEr;  // every month's OW; December's AW, AW paid and stored CPF
    std::optional<int64_t> cpfMax;
    const char *variance, *empee, *emper;
};

// Months of $5,000 or more carry $1,000 / $800 of CPF; December's CPF is on
// the month's capped OW plus the AW paid.
TEST_F(CpfYearTest, HandWorkedFiguresAroundTheCeiling)
{
    const FigureCase cases[] = {
        // OW 6000 a month counts 5000: CPFMAX 85000 - 60000. 30000 AW paid, 5000 above the
        // ceiling: 20% / 16% of it is excess; the recomputed year matches what was paid
        // besides, so variance becomes the CPF total 1000 + 800.
        {"excess", "6000", "30000", "30000", "7000", "5600", 25000, "1800", "1000", "800"},
        // 30000 AW but CPF paid on 20000 only: 5000 short of the allowed 25000; CPF short is negative.
        {"short", "5000", "30000", "20000", "5000", "4000", 25000, "5000", "-1000", "-800"},
        // Exactly at the annual ceiling: the calculation runs and finds nothing to correct.
        {"atCeiling", "5000", "25000", "25000", "6000", "4800", 25000, "0", "0", "0"},
        // One cent below: CPFMAX stays empty.
        {"below", "5000", "24999.99", "24999.99", "5999", "4800", std::nullopt, "0", "0", "0"},
        // 3 dollars over: the AW difference stands, its CPF is dropped.
        {"threeDollars", "5000", "25003", "25003", "6000", "4800", 25000, "-3", "0", "0"},
    };
    for (const FigureCase& c : cases) Employee(c.name), Year(c.name, c.ow, "1000", "800", c.aw, c.paid, c.decEe, c.decEr);

    computation::TDataModule2 dm(conn, state);
    for (const FigureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const computation::ExcessCpf* f = dm.Figures(c.name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->owaw, Currency::FromWhole(85000));
        EXPECT_EQ(f->cpfMax.has_value(), c.cpfMax.has_value());
        if (c.cpfMax && f->cpfMax) {
            EXPECT_EQ(*f->cpfMax, Currency::FromWhole(*c.cpfMax));
        }
        EXPECT_EQ(f->variance, Amt(c.variance));
        EXPECT_EQ(f->empeeVariance, Amt(c.empee));
        EXPECT_EQ(f->emperVariance, Amt(c.emper));

        // The same figures through wwQuery1's calculated fields.
        ASSERT_TRUE(dm.wwQuery1.Locate("EMP_NO", {db::Value::Text(c.name)}));
        EXPECT_EQ(dm.wwQuery1.FieldByName("CPFMAX").IsNull(), !c.cpfMax.has_value());
        EXPECT_EQ(dm.wwQuery1.FieldByName("OWAW").AsCurrency(), Currency::FromWhole(85000));
        EXPECT_EQ(dm.wwQuery1.FieldByName("variance").AsCurrency(), Amt(c.variance));
        EXPECT_EQ(dm.wwQuery1.FieldByName("empeeVariance").AsCurrency(), Amt(c.empee));
        EXPECT_EQ(dm.wwQuery1.FieldByName("EmperVariance").AsCurrency(), Amt(c.emper));
        EXPECT_TRUE(dm.wwQuery1.FieldByName("BONUS").AsCurrency().isZero());
    }
    // Only the employees at or above the ceiling are walked.
    EXPECT_EQ(dm.RecomputeCount(), 4);
}

// The published 2013 rates, per age band and for permanent residents: ten
// months of $5,000, March $400 (band 1), July $600 (band 2) and December
// $5,000 with its additional wages, each month's CPF paid as worked out below.
// Capped OW 10 x 5000 + 400 + 600 = 51000, so CPFMAX = 85000 - 51000 = 34000.
//
// Paid CPF (employee / employer; total rounded, employee cut, employer the rest):
//   35 and below: 5000: 20% = 1000, 36% = 1800 - 1000 = 800; 400: 16% = 64 / 0 employee;
//     600: 0.48 x 100 = 48, 16% x 600 = 96, total 144: 48 / 96; 44000: 8800 / 15840 - 8800 = 7040.
//   above 35 to 50: band 5 as above; 400: 10.63% x 350 = 37.205 -> 37;
//     600: 48 + 10.63% x 550 = 58.465, total 106.465 -> 106: 48 / 58.
//   above 50 to 55: 5000: 18.5% = 925, 32.5% = 1625 - 925 = 700; 400: 9.3% x 350 = 32.55 -> 33;
//     600: 0.444 x 100 = 44.4, 9.3% x 550 = 51.15, total 95.55 -> 96: 44 / 52;
//     44000: 8140 / 14300 - 8140 = 6160; 34000: 6290 / 11050 - 6290 = 4760.
// With each month paid as the rates say, only the AW beyond CPFMAX carries
// figures: 5000 of excess at 20% / 16% gives 1000 / 800 (variance 1800), at
// 18.5% / 14% gives 925 / 700 (1625). Had a month been worked on another age
// band's row, the difference would show in the figures too.
TEST_F(CpfYearTest, PublishedRatesByAgeBandAndForPermanentResidents)
{
    OfficialRates();
    struct Case {
        const char* name;
        const char* levy;
        Date dob, prApproved;
        const char *m400er, *m600ee, *m600er, *m5000ee, *m5000er;
        const char *awPaid, *decEe, *decEr;  // December's AW paid and CPF (on 5000 + AW paid)
        const char *variance, *empee, *emper;
    } cases[] = {
        {"AGE30", "CLASS1", Date::FromYmd(1983, 6, 15), {}, "64", "48", "96", "1000", "800", "39000", "8800", "7040",
         "1800", "1000", "800"},
        {"AGE40", "CLASS1", Date::FromYmd(1973, 6, 15), {}, "37", "48", "58", "1000", "800", "39000", "8800", "7040",
         "1800", "1000", "800"},
        {"AGE48", "CLASS1", Date::FromYmd(1965, 6, 15), {}, "37", "48", "58", "1000", "800", "39000", "8800", "7040",
         "1800", "1000", "800"},
        {"AGE53", "CLASS1", Date::FromYmd(1960, 6, 15), {}, "33", "44", "52", "925", "700", "39000", "8140", "6160",
         "1625", "925", "700"},
        // A PR of eight years takes the third-year rows (PR3), here of age 38.
        {"PR38", "PR", Date::FromYmd(1975, 6, 15), Date::FromYmd(2005, 1, 3), "37", "48", "58", "1000", "800", "39000",
         "8800", "7040", "1800", "1000", "800"},
        // PR_ER of seven years, age 53, paid CPF on 29000 of his 39000 AW: 5000 short of
        // CPFMAX, CPF short 925 / 700, negative; the AW difference stays the variance.
        // March and July have no share of the shortfall and add nothing to it (worked
        // in their graduated bands, a zero share would give (0 - 500) x 44.4% and the like).
        {"PRER53", "PR_ER", Date::FromYmd(1960, 6, 15), Date::FromYmd(2006, 1, 3), "33", "44", "52", "925", "700",
         "29000", "6290", "4760", "5000", "-925", "-700"},
    };
    for (const Case& c : cases) {
        Employee(c.name, "U1", c.levy, c.dob, c.prApproved);
        for (int m = 1; m <= 11; ++m) {
            const std::string p = "2013" + std::string(m < 10 ? "0" : "") + std::to_string(m);
            if (m == 3) Ytd(c.name, p, "400", "0", "0", "0", c.m400er);
            else if (m == 7) Ytd(c.name, p, "600", "0", "0", c.m600ee, c.m600er);
            else Ytd(c.name, p, "5000", "0", "0", c.m5000ee, c.m5000er);
        }
        Ytd(c.name, "201312", "5000", "39000", c.awPaid, c.decEe, c.decEr);
    }

    computation::TDataModule2 dm(conn, state);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const computation::ExcessCpf* f = dm.Figures(c.name);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(f->cpfMax.has_value());
        EXPECT_EQ(*f->cpfMax, Currency::FromWhole(34000));
        EXPECT_EQ(f->variance, Amt(c.variance));
        EXPECT_EQ(f->empeeVariance, Amt(c.empee));
        EXPECT_EQ(f->emperVariance, Amt(c.emper));
    }
}

// A wage exactly on the first wage bound ($50) selects no band and keeps the
// rates of the employee's latest period. A PR's period starts in band 4, so
// his July wage of $50 after June's 20% / 16% carries (50 - 0) x 20% = 10 and
// 50 x 16% = 8, total 18: 10 / 8 that the payroll did not pay. Capped OW
// 11 x 5000 + 50 = 55050, CPFMAX 29950, AW 34950: 5000 excess, 1000 / 800 on it;
// the unpaid 10 / 8 then come off: 990 / 792, variance 1782. A citizen's
// period starts in band 0 and stays there: no CPF at $50, 1000 / 800 / 1800.
TEST_F(CpfYearTest, AWageOnTheFirstBoundKeepsTheLatestRates)
{
    OfficialRates();
    for (auto [no, levy] : {std::pair{"PR", "PR"}, {"CIT", "CLASS1"}}) {
        Employee(no, "U1", levy, Date::FromYmd(1975, 6, 15), Date::FromYmd(2005, 1, 3));
        for (int m = 1; m <= 11; ++m) {
            const std::string p = "2013" + std::string(m < 10 ? "0" : "") + std::to_string(m);
            if (m == 7) Ytd(no, p, "50", "0", "0", "0", "0");
            else Ytd(no, p, "5000", "0", "0", "1000", "800");
        }
        // December: 39950 x 20% = 7990; 36% = 14382 - 7990 = 6392.
        Ytd(no, "201312", "5000", "34950", "34950", "7990", "6392");
    }
    computation::TDataModule2 dm(conn, state);
    struct Expect {
        const char *no, *variance, *empee, *emper;
    } expected[] = {{"PR", "1782", "990", "792"}, {"CIT", "1800", "1000", "800"}};
    for (const Expect& e : expected) {
        const computation::ExcessCpf* f = dm.Figures(e.no);
        ASSERT_NE(f, nullptr) << e.no;
        EXPECT_EQ(f->variance, Amt(e.variance)) << e.no;
        EXPECT_EQ(f->empeeVariance, Amt(e.empee)) << e.no;
        EXPECT_EQ(f->emperVariance, Amt(e.emper)) << e.no;
    }
}

// EMPVOL holds percentages: 2% employer voluntary CPF on top of 16% in December.
// Added as 2 (not 0.02) it would make the employer's share absurd.
TEST_F(CpfYearTest, VoluntaryPercentagesAddAsFractions)
{
    Employee("E1");
    Year("E1", "6000", "1000", "800", "30000", "30000", "7000", "5600");
    conn.Execute("INSERT INTO EMPVOL (EMP_NO, PERIOD, EE_VOL, ER_VOL) VALUES ('E1', '201312', 0, 2)");
    computation::TDataModule2 dm(conn, state);
    const computation::ExcessCpf* f = dm.Figures("E1");
    ASSERT_NE(f, nullptr);
    // Excess 5000 at 20% / 18% gives 1000 / 900; the recomputed December employer CPF
    // (35000 x 38% - 7000 = 6300) is 700 above what was paid, which comes off.
    EXPECT_EQ(f->empeeVariance, Amt("1000"));
    EXPECT_EQ(f->emperVariance, Amt("200"));
    EXPECT_EQ(f->variance, Amt("1200"));
}

TEST_F(CpfYearTest, OnlyTheUsersEmployeesWithPayInTheYear)
{
    Employee("MINE");
    Year("MINE", "6000", "1000", "800", "30000", "30000", "7000", "5600");
    Employee("OTHER", "U2");
    Year("OTHER", "6000", "1000", "800", "30000", "30000", "7000", "5600");
    Employee("NOPAY");
    Employee("LASTYEAR");
    Ytd("LASTYEAR", "201212", "5000", "0", "0", "1000", "800");

    computation::TDataModule2 dm(conn, state);
    std::vector<std::string> rows;
    for (dm.wwQuery1.First(); !dm.wwQuery1.Eof(); dm.wwQuery1.Next()) rows.push_back(dm.wwQuery1.FieldByName("EMP_NO").AsString());
    EXPECT_EQ(rows, std::vector<std::string>{"MINE"});
    EXPECT_EQ(dm.Figures("OTHER"), nullptr);
    EXPECT_EQ(dm.RecomputeCount(), 1);
}

// The selection's filters pick the employees whatever their year rows.
TEST_F(CpfYearTest, TheSelectionsFiltersLimitTheFigures)
{
    for (const char* no : {"A", "B", "C"}) {
        Employee(no);
        Year(no, "6000", "1000", "800", "30000", "30000", "7000", "5600");
    }
    state.UserFilterSql = " and (EMPLOYEE.EMP_NO <> 'B')";
    state.QueryFilterSql = " and (EMPSERV.EMP_NO <> 'C')";
    computation::TDataModule2 dm(conn, state);
    ASSERT_NE(dm.Figures("A"), nullptr);
    EXPECT_EQ(dm.Figures("A")->empeeVariance, Amt("1000"));
    EXPECT_EQ(dm.Figures("B"), nullptr);
    EXPECT_EQ(dm.Figures("C"), nullptr);
    EXPECT_EQ(dm.RecomputeCount(), 1);
}

// A period paid in two cycles is one period: its ordinary wages are capped at
// the monthly ceiling together, not cycle by cycle.
TEST_F(CpfYearTest, TheCyclesOfAPeriodAreOnePeriod)
{
    Employee("E1");
    for (int m = 1; m <= 11; ++m)
        Ytd("E1", "2013" + std::string(m < 10 ? "0" : "") + std::to_string(m), "6000", "0", "0", "1000", "800");
    Ytd("E1", "201312", "4000", "30000", "30000", "6600", "5280");
    conn.Execute("INSERT INTO YTDEMPL (EMPCODE, PERIOD, CYCLE, CPFOWWAGE, CPFAWWAGE, ACTUAL_AW_PAID, EMPLOYEECPF, "
                 "EMPLOYERCPF) VALUES ('E1', '201312', 'S', 2000, 0, 0, -400, 320)");
    computation::TDataModule2 dm(conn, state);
    const computation::ExcessCpf* f = dm.Figures("E1");
    ASSERT_NE(f, nullptr);
    // The figures of the same year paid in one cycle.
    ASSERT_TRUE(f->cpfMax.has_value());
    EXPECT_EQ(*f->cpfMax, Currency::FromWhole(25000));
    EXPECT_EQ(f->variance, Amt("1800"));
    EXPECT_EQ(f->empeeVariance, Amt("1000"));
    EXPECT_EQ(f->emperVariance, Amt("800"));
}

// Every fetch of a row runs the calculated fields; none of them may repeat the year's walk.
TEST_F(CpfYearTest, LocateOverManyRowsDoesNotRecompute)
{
    constexpr int kEmployees = 300;
    db::TransactionScope tx(conn);
    for (int i = 1; i <= kEmployees; ++i) {
        char no[8];
        std::snprintf(no, sizeof no, "E%04d", i);
        Employee(no);
        Year(no, "6000", "1000", "800", "30000", "30000", "7000", "5600");
    }
    tx.Commit();

    computation::TDataModule2 dm(conn, state);
    EXPECT_EQ(dm.RecomputeCount(), kEmployees);
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(dm.wwQuery1.Locate("EMP_NO", {db::Value::Text("e0300")}, {.caseInsensitive = true}));
        EXPECT_EQ(dm.wwQuery1.FieldByName("empeeVariance").AsCurrency(), Amt("1000"));
        ASSERT_TRUE(dm.wwQuery1.Locate("EMP_NO", {db::Value::Text("E0001")}));
    }
    int seen = 0;
    for (dm.wwQuery1.First(); !dm.wwQuery1.Eof(); dm.wwQuery1.Next()) {
        ++seen;
        EXPECT_EQ(dm.wwQuery1.FieldByName("EmperVariance").AsCurrency(), Amt("800"));
    }
    EXPECT_EQ(seen, kEmployees);
    EXPECT_EQ(dm.RecomputeCount(), kEmployees);
}

// Another user saves E1's December (AW paid on 25,000, at the ceiling, with
// its CPF, in place of 30,000) after the figures are worked out and before wwQuery1 opens:
// the report's sums and its figures both show the state before his save (AW
// 30,000 with 5,000 of it excess: 1,000 / 800, variance 1,800), never the sums
// of one state beside the figures of another. The next report shows his save
// (at the ceiling: nothing to correct).
TEST_F(CpfYearTest, TheReportsRowsAndFiguresAreOfOneStateWhenAnotherUserSaves)
{
    Employee("E1");
    Year("E1", "6000", "1000", "800", "30000", "30000", "7000", "5600");
    db::Connection other;
    testing_db::Connect(other, dir.path());
    struct SavesBeforeTheReport : testing_run::RecordingReporter {
        db::Connection* other = nullptr;
        int saves = 0;
        void ProgressMessage(const std::string& text) override
        {
            RecordingReporter::ProgressMessage(text);
            if (text.rfind("Opening file wwQuery1", 0) != 0) return;
            // December as in the "atCeiling" case above.
            other->Execute("UPDATE YTDEMPL SET CPFAWWAGE = 25000, ACTUAL_AW_PAID = 25000, EMPLOYEECPF = -6000, "
                           "EMPLOYERCPF = 4800 WHERE EMPCODE = 'E1' AND PERIOD = '201312'");
            ++saves;
        }
    } r;
    r.other = &other;
    {
        computation::TDataModule2 dm(conn, state, /*openQuery1=*/true, &r);
        ASSERT_EQ(r.saves, 1);
        ASSERT_TRUE(dm.wwQuery1.Locate("EMP_NO", {db::Value::Text("E1")}));
        EXPECT_EQ(dm.wwQuery1.FieldByName("CPFAWWAGE").AsCurrency(), Amt("30000"));
        EXPECT_EQ(dm.wwQuery1.FieldByName("PAID").AsCurrency(), Amt("30000"));
        EXPECT_EQ(dm.wwQuery1.FieldByName("variance").AsCurrency(), Amt("1800"));
        EXPECT_EQ(dm.wwQuery1.FieldByName("empeeVariance").AsCurrency(), Amt("1000"));
    }
    computation::TDataModule2 next(conn, state);
    ASSERT_TRUE(next.wwQuery1.Locate("EMP_NO", {db::Value::Text("E1")}));
    EXPECT_EQ(next.wwQuery1.FieldByName("CPFAWWAGE").AsCurrency(), Amt("25000"));
    EXPECT_EQ(next.wwQuery1.FieldByName("variance").AsCurrency(), Amt("0"));
    EXPECT_EQ(next.wwQuery1.FieldByName("empeeVariance").AsCurrency(), Amt("0"));
}

}  // namespace
