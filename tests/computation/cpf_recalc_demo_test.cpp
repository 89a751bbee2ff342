// The demo company's CPF before and after a CPF recalculation, checked
// against the CPF Board's 2013 figures worked out here (shared/data
// figures-2013.md), never against the program's own band arithmetic: the
// rates by age from $1,500 a month, the graduated shares below it, the $5,000
// monthly ceiling, the total rounded to the dollar, the employee's share cut
// and the employer's the rest; the company's voluntary 2% on top for the one
// employee it pays it for. The payroll recorded the contributions; the
// recalculation keeps them and splits each month's into its ordinary and
// additional parts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

#include "tests/support/demo_company.h"
#include "computation/cpf_recalc.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "shell/service_rows.h"
#include "shell/signin_state.h"

namespace {

using core::Currency;
using core::Date;

// ---- The Board's rules, in cents and hundredths of a percent ---------------------

constexpr int64_t kMillion = 100 * 10000;  // cents x hundredths of a percent per dollar

struct Shares {
    int64_t ee, er;  // whole dollars, the employee's share negative as recorded
};

// The total rounded to the dollar (a half up), the employee's share cut, the
// employer's the rest; both shares in millionths of a dollar.
Shares Split(int64_t eeMillionths, int64_t erMillionths)
{
    const int64_t ee = eeMillionths / kMillion;
    const int64_t total = (eeMillionths + erMillionths + kMillion / 2) / kMillion;
    return {-ee, total - ee};
}

struct Rates {
    int64_t er, ee;  // hundredths of a percent
};

// The full rates of a CPF category from $1,500 a month: citizens and PRs from
// their third year by age; PRs in their first and second years at the Board's
// graduated rates, or with the employer at the full 16% ("_ER").
Rates FullRates(const std::string& cat, int64_t ageMonths)
{
    if (cat == "PR1") return {400, 500};
    if (cat == "PR2") return {900, 1500};
    if (cat == "PR1_ER") return {1600, 500};
    if (cat == "PR2_ER") return {1600, 1500};
    if (ageMonths <= 50 * 12) return {1600, 2000};
    if (ageMonths <= 55 * 12) return {1400, 1850};
    if (ageMonths <= 60 * 12) return {1050, 1300};
    if (ageMonths <= 65 * 12) return {700, 750};
    return {650, 500};
}

// The month's contribution on `tw` cents subject to CPF; `bandWage` (total
// wages, in cents) decides between the full rates ($1,500 and above) and the
// graduated shares below.
//  - Up to $50: nothing.
//  - Ages up to 55 (citizens, third-year PRs): the published rows to $750 -
//    employer 16% of TW (35 and below), 10.63% of (TW - 50) (above 35 to 50),
//    9.3% of (TW - 50) (above 50 to 55); employee 0.48 (TW - 500), or 0.444
//    (TW - 500) above 50 - then both shares in a straight line to the full
//    rates at $1,500 (employee 120 + 0.24 (TW - 750), or 111 + 0.222 (TW - 750);
//    employer above 35 74.41 + 165.59/750 (TW - 750), above 50 65.10 +
//    144.90/750 (TW - 750); 35 and below 16% of TW throughout).
//  - Other rows: the employer's share from nothing at $50, the employee's from
//    nothing at $500, each in a straight line to its full rate at $1,500; an
//    "_ER" category's employer pays the full rate on all of TW.
// A rate table holds a rate to two decimals of a percent: 165.59/750 is held
// as 22.08%, and the phased employer rate r x 1,500/1,450 likewise (10.5%
// becomes 10.86%).
Shares Contribution(const std::string& cat, int64_t ageMonths, int64_t bandWage, int64_t tw)
{
    const Rates full = FullRates(cat, ageMonths);
    if (bandWage >= 150000) return Split(tw * full.ee, tw * full.er);
    if (bandWage <= 5000) return {0, 0};
    auto twoDecimals = [](int64_t num, int64_t den) { return (num + den / 2) / den; };  // hundredths of a percent
    int64_t ee = 0, er = 0;  // millionths
    const bool published = (cat == "S" || cat == "PR3") && ageMonths <= 55 * 12;
    if (published) {
        const bool over50 = ageMonths > 50 * 12;
        if (ageMonths <= 35 * 12) er = tw * 1600;
        else if (tw <= 75000) er = (tw - 5000) * (over50 ? 930 : 1063);
        else if (over50) er = 6510 * 10000 + (tw - 75000) * 1932;
        else er = 7441 * 10000 + (tw - 75000) * twoDecimals(16559 * 10000, 75000);
        if (tw > 75000) ee = (over50 ? 11100 : 12000) * 10000 + (tw - 75000) * (over50 ? 2220 : 2400);
        else if (tw > 50000) ee = (tw - 50000) * (over50 ? 4440 : 4800);
    } else {
        const bool fullEmployer = cat == "PR1_ER" || cat == "PR2_ER";
        er = fullEmployer ? tw * full.er : (tw - 5000) * twoDecimals(full.er * 1500, 1450);
        if (tw > 50000) ee = (tw - 50000) * full.ee * 3 / 2;
    }
    if (tw <= 50000) return {0, (er + kMillion / 2) / kMillion};  // the employer's alone
    return Split(ee, er);
}

int64_t Cents(Currency c) { return c.rounded(2).raw() / 100; }
int64_t Dollars(Currency c) { return c.rounded(0).raw() / Currency::kScale; }

int64_t MonthsSince(const std::string& period, Date d)
{
    return std::stoi(period.substr(0, 4)) * 12 + std::stoi(period.substr(4, 2)) - (d.year() * 12 + d.month());
}

// The CPF category of a month, empty for none: citizens "S"; PRs from the
// month residence was granted, by the years since.
std::string Category(const std::string& levy, Date pr, const std::string& period)
{
    if (levy == "CLASS1") return "S";
    if (levy != "PR" && levy != "PR_ER") return {};
    const int y = std::stoi(period.substr(0, 4)), m = std::stoi(period.substr(4, 2));
    if (pr.isNull() || pr > Date::FromYmd(y, m, Date::DaysInMonth(y, m))) return {};
    const int64_t months = MonthsSince(period, pr);
    const std::string suffix = levy == "PR_ER" ? "_ER" : "";
    if (months <= 12) return "PR1" + suffix;
    if (months <= 24) return "PR2" + suffix;
    return "PR3";
}

// ---- The demo company after a recalculation ---------------------------------------

struct Employee {
    std::string name, levy;
    Date dob, pr;
    int64_t volBp = 0;
};
struct Month {
    Currency ow, aw, paid, ee, er, nspRate, nspDaily;
    std::map<char, std::array<Currency, 4>> split;  // by cycle: OW ee, OW er, AW ee, AW er
};

class CpfRecalcDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new testing_db::TempDb;
        const std::string folder = dir_->path() + "/DEMO";
        testing_demo::CopyCompany(folder);
        db::Connection c;
        testing_db::Connect(c, folder, false);
        shell::RebuildUserServiceTable(c, "ADMIN", 2013);
        shell::TSignInState state;
        state.LoginUserId = "ADMIN";
        before_ = new std::string(Recorded(c));
        // Every record's split wiped, so that every month's is the run's own
        // work, written back in the run's batched updates.
        c.Execute("UPDATE YTDEMPL SET OWCPFEMPEE = 0, OWCPFEMPER = 0, AWCPFEMPEE = 0, AWCPFEMPER = 0");
        computation::CpfRecalculation run(c, state, {});
        ASSERT_EQ(run.Check(), "");
        run.ReadEmployees();
        while (run.RunBatch() > 0) {
        }
        withPay_ = run.EmployeesWithPay();
        warnings_ = run.Warnings().size();
    }
    static void TearDownTestSuite()
    {
        delete before_;
        delete dir_;
    }
    void SetUp() override
    {
        testing_db::Connect(c, dir_->path() + "/DEMO", false);
        db::Query q(c);
        q.SetSql("SELECT EMP_NO, EMP_NAME, COALESCE(CATEGORY, FUND_LEVY), DOB, PR_APPROVE_DATE, ER_VOLNTRY_FUND "
                 "FROM EMPLOYEE");
        for (q.Open(); !q.Eof(); q.Next())
            staff[q.Fields(0).AsString()] = {q.Fields(1).AsString(), q.Fields(2).AsString(), q.Fields(3).AsDate(),
                                             q.Fields(4).AsDate(), Cents(q.Fields(5).AsCurrency())};
        db::Query y(c);
        y.SetSql("SELECT EMPCODE, PERIOD, CYCLE, CPFOWWAGE, CPFAWWAGE, ACTUAL_AW_PAID, EMPLOYEECPF, EMPLOYERCPF, "
                 "NSPRATE, NSPDAILY, OWCPFEMPEE, OWCPFEMPER, AWCPFEMPEE, AWCPFEMPER FROM YTDEMPL "
                 "WHERE PERIOD BETWEEN '201301' AND '201312'");
        for (y.Open(); !y.Eof(); y.Next()) {
            Month& m = months[{y.Fields(0).AsString(), y.Fields(1).AsString()}];
            m.ow += y.Fields(3).AsCurrency();
            m.aw += y.Fields(4).AsCurrency();
            m.paid += y.Fields(5).AsCurrency();
            m.ee += y.Fields(6).AsCurrency();
            m.er += y.Fields(7).AsCurrency();
            m.nspRate += y.Fields(8).AsCurrency();
            m.nspDaily += y.Fields(9).AsCurrency();
            m.split[y.Fields(2).AsString()[0]] = {y.Fields(10).AsCurrency(), y.Fields(11).AsCurrency(),
                                                  y.Fields(12).AsCurrency(), y.Fields(13).AsCurrency()};
        }
    }

    static std::string Recorded(db::Connection& c)
    {
        db::Query q(c);
        q.SetSql("SELECT SUM(CPFOWWAGE), SUM(CPFAWWAGE), SUM(ACTUAL_AW_PAID), SUM(EMPLOYEECPF), SUM(EMPLOYERCPF) "
                 "FROM YTDEMPL");
        q.Open();
        std::string s;
        for (int i = 0; i < 5; ++i) s += q.Fields(i).AsCurrency().toString2() + " ";
        return s;
    }
    // The month of the employee of that name.
    std::pair<const Employee*, const Month*> Find(const std::string& name, const std::string& period) const
    {
        for (const auto& [no, e] : staff)
            if (e.name == name) {
                auto m = months.find({no, period});
                return {&e, m == months.end() ? nullptr : &m->second};
            }
        return {nullptr, nullptr};
    }

    static testing_db::TempDb* dir_;
    static std::string* before_;
    static size_t withPay_, warnings_;
    db::Connection c;
    std::map<std::string, Employee> staff;
    std::map<std::pair<std::string, std::string>, Month> months;
};
testing_db::TempDb* CpfRecalcDemo::dir_ = nullptr;
std::string* CpfRecalcDemo::before_ = nullptr;
size_t CpfRecalcDemo::withPay_ = 0;
size_t CpfRecalcDemo::warnings_ = 0;

TEST_F(CpfRecalcDemo, TheRunKeepsWhatThePayrollRecordedAndWarnsOfNothing)
{
    EXPECT_GT(withPay_, 40u);
    EXPECT_EQ(warnings_, 0u);
    EXPECT_EQ(Recorded(c), *before_);
}

// Representative months of the demo's staff, worked out by hand from each
// month's wages: the payroll's contributions and the recalculation's split
// (the employee's share negative, as recorded).
TEST_F(CpfRecalcDemo, RepresentativeMonthsWorkedOutByHand)
{
    struct Pin {
        const char *name, *period, *covers;
        int64_t ee, er, owEe, owEr, awEe, awEr, voluntary;
    } pins[] = {
        // 2,270 x 20% = 454; x 36% = 817.20, 817.
        {"LEE SIEW HOON", "201305", "35 and below, full rates", -454, 363, -454, 363, 0, 0, 0},
        // Joined 15 July: 1,288.71. Employee 120 + 24% x 538.71 = 249.29; employer 16% = 206.19; 455.48, 455.
        {"SHARON TEO YI LIN", "201307", "35 and below, graduated", -249, 206, -249, 206, 0, 0, 0},
        // 1,000 at 41: employee 120 + 24% x 250 = 180; employer 74.41 + 22.08% x 250 = 129.61; 309.61, 310.
        {"NORAINI BINTE ABDULLAH", "201307", "above 35 to 50, graduated", -180, 130, -180, 130, 0, 0, 0},
        // 10,670 counts 5,000: 1,000 and 1,800.
        {"WONG MEI LING", "201305", "ordinary wages above the ceiling", -1000, 800, -1000, 800, 0, 0, 0},
        // 5,000 + AWS 9,800 = 14,800: 2,960 and 5,328; the OW part on 5,000, the AW part the rest.
        {"WONG MEI LING", "201312", "AWS on capped ordinary wages", -2960, 2368, -1000, 800, -1960, 1568, 0},
        // 50 years 6 months: 5,700 x 18.5% = 1,054.50, 1,054; x 32.5% = 1,852.50, 1,853.
        // AWS 2,800: 518 and 910.
        {"NG KIM CHOO", "201312", "above 50 to 55, AWS", -1054, 799, -536, 407, -518, 392, 0},
        // 55 years 3 months: 3,860 x 13% = 501.80; x 23.5% = 907.10, 907.
        {"SITI AMINAH BINTE RAHMAT", "201305", "above 55 to 60", -501, 406, -501, 406, 0, 0, 0},
        // 62 years 10 months: 1,690 x 7.5% = 126.75; x 14.5% = 245.05, 245.
        {"GOH BEE LAN", "201305", "above 60 to 65", -126, 119, -126, 119, 0, 0, 0},
        // 65 years 5 months: 2,177.36 x 5% = 108.87; x 11.5% = 250.40, 250.
        {"ABDUL RAHMAN BIN OSMAN", "201305", "above 65", -108, 142, -108, 142, 0, 0, 0},
        // PR from 22 April 2013: 3,482.01 x 5% = 174.10; x 9% = 313.38, 313.
        {"LIU YANG", "201305", "PR, first year", -174, 139, -174, 139, 0, 0, 0},
        // PR from September 2012, eight months: 4,620 x 5% = 231; x 9% = 415.80, 416.
        {"ZHANG WEI", "201305", "PR, first year, a year on", -231, 185, -231, 185, 0, 0, 0},
        // Fifteen months: 9,600 x 15% = 1,440; x 24% = 2,304; AWS 4,800: 720 and 1,152.
        {"ZHANG WEI", "201312", "PR, second year, AWS", -1440, 864, -720, 432, -720, 432, 0},
        // 5,000 + 25,000 of the 28,000 bonus (the ceiling estimated in June, 85,000 - 12 x 5,000):
        // 30,000 x 20% = 6,000; x 36% = 10,800.
        {"DAVID PEREIRA", "201306", "bonus up to the additional wage ceiling", -6000, 4800, -1000, 800, -5000, 4000,
         0},
        // 4,000 + commission 25,000: 5,800 and 10,440; the commission's 5,000 and 9,000.
        {"KOH WEI JIE", "201306", "commission as additional wages", -5800, 4640, -800, 640, -5000, 4000, 0},
        // 57: 5,000 + AWS 18,500 = 23,500 x 13% = 3,055; x 23.5% = 5,522.50, 5,523; 5,000: 650 and 1,175.
        {"TAN CHEE MENG", "201312", "above 55 to 60, capped ordinary wages and AWS", -3055, 2468, -650, 525, -2405, 1943,
         0},
        // 4,040 x 20% = 808; x 36% = 1,454.40, 1,454; the employer's voluntary 2% = 80.80, 81.
        {"NURUL HUDA BINTE ISMAIL", "201305", "employer's voluntary CPF", -808, 727, -808, 727, 0, 0, 81},
        // 8,400: 1,680 and 3,024, voluntary 168; AWS 4,200: 840, 1,512 and 84.
        {"NURUL HUDA BINTE ISMAIL", "201312", "voluntary CPF on the AWS too", -1680, 1512, -840, 756, -840, 756, 168},
    };
    for (const Pin& p : pins) {
        SCOPED_TRACE(std::string(p.name) + " " + p.period + ": " + p.covers);
        const auto [e, m] = Find(p.name, p.period);
        ASSERT_TRUE(e && m);
        EXPECT_EQ(m->ee, Currency::FromWhole(p.ee));
        EXPECT_EQ(m->er, Currency::FromWhole(p.er));
        EXPECT_EQ(m->nspRate, Currency::FromWhole(p.voluntary));
        const auto& s = m->split.at('E');
        EXPECT_EQ(s[0], Currency::FromWhole(p.owEe));
        EXPECT_EQ(s[1], Currency::FromWhole(p.owEr));
        EXPECT_EQ(s[2], Currency::FromWhole(p.awEe));
        EXPECT_EQ(s[3], Currency::FromWhole(p.awEr));
    }
}

// Every month of 2013 with CPF: the payroll's contributions and the
// recalculation's split of them, against the rules above.
TEST_F(CpfRecalcDemo, EveryMonthAgreesWithThe2013RatesAndRounding)
{
    int checked = 0, graduated = 0, firstYearsPr = 0, withAw = 0, aboveCeiling = 0, withVoluntary = 0;
    for (const auto& [key, m] : months) {
        const auto& [no, period] = key;
        const Employee& e = staff.at(no);
        const std::string cat = Category(e.levy, e.pr, period);
        SCOPED_TRACE(no + " " + e.name + " " + period + " " + cat);
        if (cat.empty()) {
            // No CPF, and none in the split (a PR before residence was granted too).
            EXPECT_EQ(m.ee, Currency());
            EXPECT_EQ(m.er, Currency());
            for (const auto& [cycle, s] : m.split) EXPECT_EQ(s, (std::array<Currency, 4>{})) << cycle;
            continue;
        }
        const int64_t age = MonthsSince(period, e.dob);
        const int64_t owCents = std::min<int64_t>(Cents(m.ow), 500000);
        const int64_t bandWage = Cents(m.ow + m.aw), tw = owCents + Cents(m.paid);
        const int64_t vol = (tw * e.volBp + kMillion / 2) / kMillion;
        const Shares month = Contribution(cat, age, bandWage, tw);
        EXPECT_EQ(Dollars(m.ee), month.ee);
        EXPECT_EQ(Dollars(m.er), month.er + vol);
        EXPECT_EQ(Dollars(m.nspRate), vol);  // the voluntary part
        EXPECT_EQ(m.nspDaily, Currency());

        // The split lands on the end-of-month record: the AW part is the AW
        // paid at the month's full rates; above the ceiling the OW part is
        // worked on $5,000 and the AW part is the rest. Below $1,500 the
        // demo's additional wages never carry CPF.
        const auto& s = m.split.at('E');
        Shares ow{month.ee, month.er + vol}, aw{0, 0};
        if (bandWage >= 150000) {
            const Rates r = FullRates(cat, age);
            auto atFullRates = [&](int64_t cents) {
                Shares x = Split(cents * r.ee, cents * r.er);
                x.er += (cents * e.volBp + kMillion / 2) / kMillion;
                return x;
            };
            if (!m.paid.isZero()) {
                const Shares p = atFullRates(Cents(m.paid));
                ow = {month.ee - p.ee, month.er + vol - p.er};
            }
            if (m.ow > Currency::FromWhole(5000)) {
                ow = atFullRates(500000);
                ++aboveCeiling;
            }
            if (!m.paid.isZero()) aw = {month.ee - ow.ee, month.er + vol - ow.er};
        } else {
            EXPECT_EQ(m.paid, Currency());
            ++graduated;
        }
        EXPECT_EQ(Dollars(s[0]), ow.ee);
        EXPECT_EQ(Dollars(s[1]), ow.er);
        EXPECT_EQ(Dollars(s[2]), aw.ee);
        EXPECT_EQ(Dollars(s[3]), aw.er);
        ++checked;
        firstYearsPr += cat != "S" && cat != "PR3";
        withAw += !m.paid.isZero();
        withVoluntary += e.volBp != 0;
    }
    // The checks covered the cases that matter.
    EXPECT_GT(checked, 250);
    EXPECT_GT(graduated, 10);
    EXPECT_GT(firstYearsPr, 5);
    EXPECT_GT(withAw, 20);
    EXPECT_GT(aboveCeiling, 12);
    EXPECT_EQ(withVoluntary, 12);
}

}  // namespace
