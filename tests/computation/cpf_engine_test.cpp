// The CPF recalculation engine on one employee's rows in memory: the figures
// are worked out by hand from the 2013 rates (employer 16% and employee 20% up
// to age 50, 14% and 18.5% above 50 to 55; PRs 4%/5% in their first year and
// 9%/15% in their second), the $5,000 monthly ceiling and the rounding rule
// (total to the nearest dollar, employee's share cut to the dollar, employer's
// the rest).
//
// The engine keeps the recorded contributions and rewrites their split into
// ordinary and additional wages, the voluntary difference (NSPRATE, NSPDAILY:
// recorded less recomputed) and the bonus columns; so a recomputed
// contribution shows in those.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "computation/cpf_engine.h"

namespace core {
inline void PrintTo(const Currency& c, std::ostream* os) { *os << c.toPlainString(); }
}  // namespace core

using namespace computation::cpf;
using core::Currency;
using core::Date;

namespace {

Currency D(int64_t dollars) { return Currency::FromWhole(dollars); }
Currency C(const char* text) { return *Currency::Parse(text); }

RateRow Rates(const char* cat, int type, int from, int to, const char* er, const char* ee)
{
    RateRow r;
    r.year = 2014;
    r.cat = cat;
    r.ageType = std::to_string(type);
    r.ageFrom = D(from);
    r.ageTo = D(to);
    r.salaryTo = {D(50), D(500), D(750), D(1500), D(1500)};
    // Below $1,500 for ages 35 and below (published): band 1 employer only,
    // band 2 the employee's 0.48 (TW - 500), band 3 his 120 + 0.24 (TW - 750).
    r.band[0] = {C("16"), {}, {}, {}, {}, {}};
    r.band[1] = {C("16"), C("48"), {}, {}, {}, D(500)};
    r.band[2] = {C("16"), C("24"), {}, D(120), {}, D(750)};
    r.band[3] = {C(er), C(ee), {}, {}, {}, {}};
    r.s5Er = C(er);
    r.s5Ee = C(ee);
    return r;
}

class CpfEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& rows = setup.rateTables[2];
        for (const char* cat : {"PR3", "S"}) {
            rows.push_back(Rates(cat, 1, 0, 35, "16", "20"));
            rows.push_back(Rates(cat, 2, 35, 45, "16", "20"));
            rows.push_back(Rates(cat, 3, 45, 50, "16", "20"));
            rows.push_back(Rates(cat, 4, 50, 55, "14", "18.5"));
            rows.push_back(Rates(cat, 5, 55, 60, "0.105", "0.13"));  // held as fractions: the same rates
        }
        rows.push_back(Rates("PR1", 1, 0, 0, "4", "5"));
        rows.push_back(Rates("PR2", 1, 0, 0, "9", "15"));
        std::stable_sort(rows.begin(), rows.end(), [](const RateRow& a, const RateRow& b) {
            return std::tie(a.year, a.cat, a.ageType) < std::tie(b.year, b.cat, b.ageType);
        });
        for (const char* y : {"2013", "2014"}) setup.companyYears[y] = {"O", "F"};
        for (const char* code : {"BONUS", "AWS"}) setup.allowanceClass[{"2013", code}] = "A";
        setup.allowanceClass[{"2013", "TRANS"}] = "O";
        setup.allowanceClass[{"2014", "BONUSP"}] = "A";
        for (int y = 2013; y <= 2014; ++y)
            for (int m = 1; m <= 12; ++m)
                setup.payGroupPeriods[{"MONTHLY", Period(y, m)}] = {Date::FromYmd(y, m, 1),
                                                                    Date::FromYmd(y, m, Date::DaysInMonth(y, m)),
                                                                    Date::FromYmd(y, m, 15)};
        setup.hasYearParameters = true;
        setup.yearParameters = {"F", "", "F", "", "F"};

        emp.empNo = "E001";
        emp.payGroup = "MONTHLY";
        emp.fundLevy = "CLASS1";
        emp.dob = Date::FromYmd(1973, 6, 15);  // 39 and 40 in 2013
        emp.hiredDate = Date::FromYmd(2005, 1, 3);
    }

    static std::string Period(int y, int m) { return std::to_string(y * 100 + m); }

    PayHeader& Pay(const std::string& period, char cycle, Currency basic)
    {
        PayHeader h;
        h.period = period;
        h.cycle = cycle;
        h.basic = basic;
        h.totalCpf = D(1);  // the payroll took CPF in the cycle
        rows.headers.push_back(h);
        return rows.headers.back();
    }
    // A record as the payroll wrote it; CPF given as the payroll keeps it (employee's negative).
    YtdRow& Ytd(const std::string& period, char cycle, Currency ow, Currency aw, Currency paid, Currency ee, Currency er)
    {
        YtdRow y;
        y.period = period;
        y.cycle = cycle;
        y[CPFOWWAGE] = ow;
        y[CPFAWWAGE] = aw;
        y[ACTUAL_AW_PAID] = paid;
        y[EMPLOYEECPF] = ee;
        y[EMPLOYERCPF] = er;
        auto at = std::find_if(rows.ytd.begin(), rows.ytd.end(), [&](const YtdRow& r) {
            return std::tie(r.period, r.cycle) > std::tie(y.period, y.cycle);
        });
        return *rows.ytd.insert(at, y);
    }
    void Month(int m, Currency basic, Currency ee, Currency er)
    {
        Pay(Period(2013, m), 'E', basic);
        Ytd(Period(2013, m), 'E', basic, {}, {}, ee, er);
    }
    const YtdRow& Row(const std::string& period, char cycle)
    {
        for (const YtdRow& y : rows.ytd)
            if (y.period == period && y.cycle == cycle) return y;
        throw std::runtime_error("no YTDEMPL row " + period + cycle);
    }
    const BonusRow* Bonus(const std::string& period, char cycle)
    {
        for (const BonusRow& b : rows.bonus)
            if (b.period == period && b.cycle == cycle) return &b;
        return nullptr;
    }
    // OW/AW split of a record: employee OW, employer OW, employee AW, employer AW.
    static std::array<Currency, 4> Split(const YtdRow& y)
    {
        return {y[OWCPFEMPEE], y[OWCPFEMPER], y[AWCPFEMPEE], y[AWCPFEMPER]};
    }
    EmployeeResult Run(bool bonusMonths = false)
    {
        TCountPayTrxObject engine(setup, PeriodContext::ForBasisYear(2013), switches);
        engine.SetBonusMonths(bonusMonths);
        return engine.ProcessEmployee(emp, rows);
    }

    YearSetup setup;
    Switches switches;
    EmployeeInfo emp;
    EmployeeRows rows;
};

using Split4 = std::array<Currency, 4>;

TEST(CpfEngineRules, AgeAtPeriodCountsWholeMonths)
{
    const Date born = Date::FromYmd(1958, 3, 15);
    EXPECT_EQ(TCountPayTrxObject::AgeAtPeriod("201303", born), C("55.00"));
    EXPECT_EQ(TCountPayTrxObject::AgeAtPeriod("201302", born), C("54.92"));  // 659 months / 12 = 54.9166
    EXPECT_EQ(TCountPayTrxObject::AgeAtPeriod("201304", born), C("55.08"));
    EXPECT_EQ(TCountPayTrxObject::AgeAtPeriod("201304", Date::FromYmd(2012, 3, 31)), C("1.08"));
    // No date: the zero date, December 1899; 2013 x 12 + 3 - (1899 x 12 + 12) = 1359 months = 113.25 years.
    EXPECT_EQ(TCountPayTrxObject::AgeAtPeriod("201303", Date()), C("113.25"));
}

TEST(CpfEngineRules, MonthlyCeilingsOfTheEngine)
{
    EXPECT_EQ(TCountPayTrxObject::StatutoryCeiling("OWLIMIT", "201312"), D(5000));
    EXPECT_EQ(TCountPayTrxObject::StatutoryCeiling("OWLIMITGOV", "201312"), D(5500));
    EXPECT_EQ(TCountPayTrxObject::StatutoryCeiling("OWLIMITGOV", "201108"), D(5000));
    EXPECT_EQ(TCountPayTrxObject::StatutoryCeiling("OWLIMITGOV", "200406"), D(6000));
    EXPECT_THROW(TCountPayTrxObject::StatutoryCeiling("OWMAX", "201312"), std::invalid_argument);
}

// $4,350 a month: employee 20% = 870.00, total 36% = 1,566 and the employer
// 1,566 - 870 = 696. December adds a $1,000 bonus (AW, paid in full): on
// $5,350 the employee pays 1,070 and the employer 1,926 - 1,070 = 856; the
// bonus alone carries 200 and 360 - 200 = 160, so the OW part stays -870/696.
TEST_F(CpfEngine, EmployeeAtTheCeilingWithABonusMonth)
{
    setup.yearParameters.paid19971998 = "T";  // "BONUS" items count as bonus up to December
    setup.yearParameters.bonusPeriod = "201312";
    for (int m = 1; m <= 11; ++m) Month(m, D(4350), D(-870), D(696));
    Pay("201312", 'E', D(4350)).allowances.push_back({"BONUS", D(1000)});
    Ytd("201312", 'E', D(4350), D(1000), D(1000), D(-1070), D(856));

    const EmployeeResult r = Run();
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.cyclesComputed, 12);
    EXPECT_EQ(Split(Row("201301", 'E')), (Split4{D(-870), D(696), {}, {}}));
    EXPECT_EQ(Split(Row("201311", 'E')), (Split4{D(-870), D(696), {}, {}}));
    const YtdRow& dec = Row("201312", 'E');
    EXPECT_EQ(Split(dec), (Split4{D(-870), D(696), D(-200), D(160)}));
    EXPECT_EQ(dec[BONUSP], D(1000));
    EXPECT_EQ(dec[BONUSPEE], D(-200));
    EXPECT_EQ(dec[NSPRATE], Currency());  // recorded what the rates give: no voluntary part
    EXPECT_EQ(dec[NSPDAILY], Currency());
    // What the payroll recorded stays.
    EXPECT_EQ(dec[EMPLOYEECPF], D(-1070));
    EXPECT_EQ(dec[EMPLOYERCPF], D(856));
    EXPECT_EQ(dec[CPFOWWAGE], D(4350));

    const BonusRow* b = Bonus("201312", 'E');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bonus, D(1000));
    EXPECT_EQ(b->employeeCpf, D(-200));
    EXPECT_EQ(b->employerCpf, D(160));
    EXPECT_EQ(b->awCpfEmpee, D(-200));  // 1,000 x 20%
    EXPECT_EQ(b->awCpfEmper, D(160));   // 1,000 x 36% less the employee's 200
    EXPECT_EQ(b->bonusp, "F");
}

// PR status approved in March 2012: March 2013 is 1.00 year on (first-year
// rates 4% and 5%), April 1.08 (second-year rates 9% and 15%). On $6,000 the
// OW part is worked on the $5,000 ceiling: March 250 and 450 - 250 = 200,
// April 750 and 1,200 - 750 = 450.
TEST_F(CpfEngine, PrMovesFromFirstToSecondYear)
{
    emp.fundLevy = "PR";
    emp.prApproveDate = Date::FromYmd(2012, 3, 10);
    Month(3, D(6000), D(-250), D(200));
    Month(4, D(6000), D(-750), D(450));
    Run();
    EXPECT_EQ(Split(Row("201303", 'E')), (Split4{D(-250), D(200), {}, {}}));
    EXPECT_EQ(Split(Row("201304", 'E')), (Split4{D(-750), D(450), {}, {}}));
    for (const char* p : {"201303", "201304"}) EXPECT_EQ(Row(p, 'E')[NSPRATE], Currency()) << p;
}

// Born 20 March 1963: 50.00 in March 2013 (16% and 20%), 50.08 in April
// (14% and 18.5%). On the $5,000 ceiling: March 1,000 and 1,800 - 1,000 = 800;
// April 925 and 1,625 - 925 = 700.
TEST_F(CpfEngine, EmployeeCrossesAnAgeBandInApril)
{
    emp.dob = Date::FromYmd(1963, 3, 20);
    Month(3, D(6000), D(-1000), D(800));
    Month(4, D(6000), D(-925), D(700));
    Run();
    EXPECT_EQ(Split(Row("201303", 'E')), (Split4{D(-1000), D(800), {}, {}}));
    EXPECT_EQ(Split(Row("201304", 'E')), (Split4{D(-925), D(700), {}, {}}));
}

// The employer adds 2% voluntarily. $3,000: statutory 600 and 1,080 - 600 =
// 480, voluntary 60, recorded 540: the voluntary difference is 60, and below
// the ceiling the OW part is what was recorded.
TEST_F(CpfEngine, EmployerVoluntaryRate)
{
    emp.erVoluntary = C("0.02");
    for (int m = 1; m <= 12; ++m) {
        Month(m, D(3000), D(-600), D(540));
        if (m != 12) rows.voluntary[Period(2013, m)] = {{}, C("0.02")};
    }
    const EmployeeResult r = Run();
    EXPECT_EQ(Row("201301", 'E')[NSPRATE], D(60));
    EXPECT_EQ(Row("201301", 'E')[NSPDAILY], Currency());
    EXPECT_EQ(Split(Row("201301", 'E')), (Split4{D(-600), D(540), {}, {}}));
    // December has no monthly rate: the standing 2% serves, with a warning.
    EXPECT_EQ(Row("201312", 'E')[NSPRATE], D(60));
    EXPECT_EQ(r.warnings, std::vector<std::string>{"Warning !,Employee : E001 Voluntary not defined !"});
}

// Voluntary rates on a month above the $5,000 ceiling (age 40: 16% and 20%).
// The OW part is worked on the ceiling once the voluntary rates are cleared:
// 1,000 and 1,800 - 1,000 = 800, the compulsory part. The voluntary part is
// the difference between what was recorded and the month's compulsory CPF;
// the AW part is the rest of the month's CPF.
TEST_F(CpfEngine, VoluntaryRatesOnAMonthAboveTheCeiling)
{
    struct Case {
        const char* what;
        std::string period;
        Currency ow, aw, volEe, volEr, ee, er;  // recorded
        Split4 split;
        Currency nspRate, nspDaily;
    } cases[] = {
        // 6,000: statutory 1,000 and 800; employer 2% of 5,000 = 100 on top.
        {"employer 2%, no AW", "201306", D(6000), {}, {}, C("0.02"), D(-1000), D(900),
         {D(-1000), D(800), {}, {}}, D(100), {}},
        // 6,000 + AWS 2,000: 7,000 x 20% = 1,400, x 36% = 2,520, employer 1,120;
        // 2% of 7,000 = 140 on top, 1,260 recorded. AW part: 1,400 - 1,000 = 400
        // and 1,260 - 800 = 460.
        {"employer 2%, AWS paid", "201312", D(6000), D(2000), {}, C("0.02"), D(-1400), D(1260),
         {D(-1000), D(800), D(-400), D(460)}, D(140), {}},
        // 6,000: the employee adds 1% of 5,000 = 50 to his 1,000.
        {"employee 1%, no AW", "201305", D(6000), {}, C("0.01"), {}, D(-1050), D(800),
         {D(-1000), D(800), {}, {}}, {}, D(-50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rows = {};
        emp.eeVoluntary = c.volEe;
        emp.erVoluntary = c.volEr;
        PayHeader& h = Pay(c.period, 'E', c.ow);
        if (!c.aw.isZero()) h.allowances.push_back({"AWS", c.aw});
        Ytd(c.period, 'E', c.ow, c.aw, c.aw, c.ee, c.er);
        rows.voluntary[c.period] = {c.volEe, c.volEr};
        EXPECT_TRUE(Run().warnings.empty());
        const YtdRow& y = Row(c.period, 'E');
        EXPECT_EQ(Split(y), c.split);
        EXPECT_EQ(y[NSPRATE], c.nspRate);
        EXPECT_EQ(y[NSPDAILY], c.nspDaily);
        // What the payroll recorded stays.
        EXPECT_EQ(y[EMPLOYEECPF], c.ee);
        EXPECT_EQ(y[EMPLOYERCPF], c.er);
    }
}

// A permanent resident from 22 August 2013 (born April 1990), paid $5,430 a
// month to June and $5,650 from July, with an AWS of one month in December.
// No CPF is payable before residence is granted: the payroll took none from
// January to July, and those months keep no CPF in their split either. From
// August (0 to 4 months of residence, first-year rates 4% and 5%) the OW part
// is worked on the $5,000 ceiling: 250 and 450 - 250 = 200. December: 5,000 +
// 5,650 = 10,650, employee 532.50 cut to 532, total 9% = 958.50 rounded to
// 959, employer 427; the AW part is 532 - 250 = 282 and 427 - 200 = 227
// (on its own, 5,650 gives 282 and 508.50 -> 509 less 282 = 227 too).
TEST_F(CpfEngine, PrGetsNoCpfBeforeTheMonthResidenceIsGranted)
{
    emp.empNo = "B000142";
    emp.fundLevy = "PR";
    emp.dob = Date::FromYmd(1990, 4, 15);
    emp.hiredDate = Date::FromYmd(2008, 6, 22);
    emp.prApproveDate = Date::FromYmd(2013, 8, 22);
    struct Expected {
        int month;
        Currency ow, aws, ee, er;  // as the payroll paid and recorded
        Split4 split;
    } months[] = {
        {1, D(5430), {}, {}, {}, {}},          {2, D(5430), {}, {}, {}, {}},
        {3, D(5430), {}, {}, {}, {}},          {4, D(5430), {}, {}, {}, {}},
        {5, D(5430), {}, {}, {}, {}},          {6, D(5430), {}, {}, {}, {}},
        {7, D(5650), {}, {}, {}, {}},
        {8, D(5650), {}, D(-250), D(200), {D(-250), D(200), {}, {}}},
        {9, D(5650), {}, D(-250), D(200), {D(-250), D(200), {}, {}}},
        {10, D(5650), {}, D(-250), D(200), {D(-250), D(200), {}, {}}},
        {11, D(5650), {}, D(-250), D(200), {D(-250), D(200), {}, {}}},
        {12, D(5650), D(5650), D(-532), D(427), {D(-250), D(200), D(-282), D(227)}},
    };
    for (const Expected& m : months) {
        PayHeader& h = Pay(Period(2013, m.month), 'E', m.ow);
        h.totalCpf = -m.ee + m.er;
        if (!m.aws.isZero()) h.allowances.push_back({"AWS", m.aws});
        Ytd(Period(2013, m.month), 'E', m.ow, m.aws, m.aws, m.ee, m.er);
    }
    const EmployeeResult r = Run();
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.cyclesComputed, 12);
    for (const Expected& m : months) {
        SCOPED_TRACE(m.month);
        const YtdRow& y = Row(Period(2013, m.month), 'E');
        EXPECT_EQ(Split(y), m.split);
        EXPECT_EQ(y[NSPRATE], Currency());
        EXPECT_EQ(y[NSPDAILY], Currency());
        EXPECT_EQ(y[EMPLOYEECPF], m.ee);
        EXPECT_EQ(y[EMPLOYERCPF], m.er);
    }
}

TEST_F(CpfEngine, VoluntaryWarningOnlyWhereTheEmployerRateOrAClassCallsForIt)
{
    struct Case {
        const char *levy, *category;
        Currency ee, er;
        bool warned;
    };
    const Case cases[] = {
        {"CLASS1", "", C("0.01"), {}, false},      // the employee's own rate only
        {"CLASS1", "CLASS1", C("0.01"), {}, false},
        {"CLASS1", "", {}, C("0.01"), true},       // an employer rate needs its monthly row
        {"PR", "CLASS1", C("0.01"), {}, true},
    };
    for (const Case& c : cases) {
        rows = {};
        emp.fundLevy = c.levy;
        emp.category = c.category;
        emp.prApproveDate = Date::FromYmd(2005, 1, 1);
        emp.eeVoluntary = c.ee;
        emp.erVoluntary = c.er;
        Month(5, D(3000), D(-600), D(480));
        EXPECT_EQ(!Run().warnings.empty(), c.warned) << c.levy << "/" << c.category;
    }
}

// The graduated band for ages 35 and below on $640.55: the employee pays
// 48% of 140.55 = 67.464, cut to 67; the total 16% of 640.55 + 67.464 =
// 169.952 rounds to 170; the employer pays 103. The payroll recorded $10
// more each way: the voluntary difference shows exactly that.
TEST_F(CpfEngine, GraduatedBandRoundsTheTotalAndCutsTheEmployeesShare)
{
    emp.dob = Date::FromYmd(1990, 1, 1);
    Month(7, C("640.55"), D(-77), D(113));
    Run();
    EXPECT_EQ(Row("201307", 'E')[NSPRATE], D(10));
    EXPECT_EQ(Row("201307", 'E')[NSPDAILY], D(-10));
}

// A wage on a band's bound falls into the band below. Here the top band of
// the row for ages 35 and below pays 17% and 21%: $1,500 stays in band 3
// (120 + 24% of 750 = 300 and 16% of 1,500 = 240), $1,500.01 goes up
// (21% = 315.0021, cut to 315; 38% = 570.0038, total 570: employer 255).
TEST_F(CpfEngine, WageOnABandBoundFallsIntoTheBandBelow)
{
    for (RateRow& r : setup.rateTables[2])
        if (r.cat == "S" && r.ageFrom.isZero()) {
            r.s5Er = C("17");
            r.s5Ee = C("21");
        }
    emp.dob = Date::FromYmd(1990, 1, 1);
    Month(3, D(1500), D(-310), D(250));        // 10 above 300 and 240
    Month(4, C("1500.01"), D(-325), D(265));  // 10 above 315 and 255
    Run();
    for (const char* p : {"201303", "201304"}) {
        EXPECT_EQ(Row(p, 'E')[NSPDAILY], D(-10)) << p;
        EXPECT_EQ(Row(p, 'E')[NSPRATE], D(10)) << p;
    }
}

// February 2014 (a bonus month): $4,000 salary in the end-of-month run and an
// $8,000 supplementary bonus of 2013 in a bonus run ("L"). The month's total
// wages are $12,000: all of it carries CPF (4,000 OW under the ceiling, 8,000
// AW paid): employee 2,400, employer 4,320 - 2,400 = 1,920. The bonus alone:
// 1,600 and 2,880 - 1,600 = 1,280; the salary: 800 and 640.
// The payroll recorded exactly the month's CPF, so the month has no voluntary
// part: the recorded 2,400 and 1,920 are compared with the month's
// recomputed CPF after the bonus's own computation, not with the bonus's
// 1,600 and 1,280 (which would show 800 and 640 of voluntary CPF nobody paid).
TEST_F(CpfEngine, BonusMonthOfTheNextYear)
{
    setup.yearParameters.bonusPaid1999 = "T";
    setup.cycleFlags[{"201402", "B"}] = "L";
    Month(12, D(4000), D(-800), D(640));
    Pay("201402", 'E', D(4000));
    Pay("201402", 'B', {}).allowances.push_back({"BONUSP", D(8000)});
    Ytd("201402", 'E', D(4000), {}, {}, D(-800), D(640));
    Ytd("201402", 'B', {}, D(8000), D(8000), D(-1600), D(1280));
    // A numbered run of a bonus month is not walked (only M, E, B and S are):
    // its record keeps its bonus column.
    Pay("201402", '1', D(100));
    YtdRow& one = Ytd("201402", '1', D(100), {}, {}, {}, {});
    one[BONUSP] = D(7);
    const YtdRow numbered = one;

    const EmployeeResult walked = Run(true);
    EXPECT_EQ(Row("201402", '1'), numbered);
    EXPECT_TRUE(walked.warnings.empty());
    EXPECT_EQ(walked.cyclesComputed, 3);
    const YtdRow& e = Row("201402", 'E');
    EXPECT_EQ(Split(e), (Split4{D(-800), D(640), D(-1600), D(1280)}));
    EXPECT_EQ(e[NSPRATE], Currency());
    EXPECT_EQ(e[NSPDAILY], Currency());
    const YtdRow& b = Row("201402", 'B');
    EXPECT_EQ(b[BONUSP], D(8000));
    EXPECT_EQ(b[BONUSPEE], D(-1600));
    EXPECT_EQ(Split(b), Split4{});
    const BonusRow* bonus = Bonus("201402", 'B');
    ASSERT_NE(bonus, nullptr);
    EXPECT_EQ(bonus->bonus, D(8000));
    EXPECT_EQ(bonus->actAwCpfEmpee, D(-1600));
    EXPECT_EQ(bonus->actAwCpfEmper, D(1280));
    EXPECT_EQ(bonus->awCpfEmpee, D(-1600));
    EXPECT_EQ(bonus->awCpfEmper, D(1280));
    // December of the basis year had no voluntary rates: the bonus months leave it.
    EXPECT_EQ(Row("201312", 'E')[NSPRATE], Currency());

    // Without the bonus months, 2014 is not touched.
    rows.bonus.clear();
    const YtdRow before = Row("201402", 'E');
    EXPECT_EQ(Run(false).cyclesComputed, 1);
    EXPECT_EQ(Row("201402", 'E'), before);
    EXPECT_EQ(Bonus("201402", 'B'), nullptr);
}

// A supplementary bonus paid in a bonus month is worked out twice: at the
// rates of the employee's fund class (a citizen: 20% and 16%) and at those of
// his own category (here a PR since June 2013, in his first year: 5% and 4%);
// the difference goes to December's record of the basis year. On the $8,000
// bonus: 1,600 and 2,880 - 1,600 = 1,280 against 400 and 720 - 400 = 320, so
// December's employer part grows by 1,280 - 320 = 960 and the employee's by
// 400 - 1,600 = -1,200. December itself (4,000 at the PR's first-year rates,
// 200 and 160, as recorded) has no difference of its own.
TEST_F(CpfEngine, ABonusMonthsDifferenceGoesToDecemberOfTheBasisYear)
{
    setup.yearParameters.bonusPaid1999 = "T";
    setup.cycleFlags[{"201402", "B"}] = "L";
    emp.category = "PR";
    emp.prApproveDate = Date::FromYmd(2013, 6, 1);
    Month(12, D(4000), D(-200), D(160));
    Pay("201402", 'E', D(4000));
    Pay("201402", 'B', {}).allowances.push_back({"BONUSP", D(8000)});
    Ytd("201402", 'E', D(4000), {}, {}, D(-200), D(160));
    Ytd("201402", 'B', {}, D(8000), D(8000), D(-400), D(320));
    EXPECT_TRUE(Run(true).warnings.empty());
    EXPECT_EQ(Row("201312", 'E')[NSPRATE], D(960));
    EXPECT_EQ(Row("201312", 'E')[NSPDAILY], D(-1200));
    const BonusRow* bonus = Bonus("201402", 'B');
    ASSERT_NE(bonus, nullptr);
    EXPECT_EQ(bonus->actAwCpfEmpee, D(-400));  // at his own category's rates
    EXPECT_EQ(bonus->actAwCpfEmper, D(320));
}

// February 2014 (a bonus month): $4,000 salary and the 2013 supplementary
// bonus of $8,000 paid together in the end-of-month run, CPF recorded in
// full (2,400 and 1,920). The salary's CPF is ordinary-wage CPF (20% and 36%
// of 4,000: 800 and 1,440 - 800 = 640) and the bonus's additional-wage CPF
// (1,600 and 2,880 - 1,600 = 1,280), whatever the employee's own category:
// a category "NONE" (his contributions counted as voluntary) changes what
// is voluntary, not which wages the month's CPF was paid on.
TEST_F(CpfEngine, NoneCategoryInABonusMonthKeepsTheSalarysCpfOnOrdinaryWages)
{
    for (const char* category : {"", "NONE"}) {
        rows = {};
        emp.category = category;
        setup.yearParameters.bonusPaid1999 = "T";
        Month(12, D(4000), D(-800), D(640));
        Pay("201402", 'E', D(4000)).allowances.push_back({"BONUSP", D(8000)});
        Ytd("201402", 'E', D(4000), D(8000), D(8000), D(-2400), D(1920));
        Run(true);
        EXPECT_EQ(Split(Row("201402", 'E')), (Split4{D(-800), D(640), D(-1600), D(1280)})) << "category " << category;
        EXPECT_EQ(Row("201402", 'E')[BONUSP], D(8000)) << "category " << category;
    }
}

// The 2013 supplementary bonus paid with February 2014's salary, not in a
// bonus run: no bonus CPF comes from a bonus run's record, so the bonus row
// is first written with none; the computation by the fund class then counts
// the bonus as the cycle's bonus and gives it its CPF at the month's rates
// (8,000 x 20% = 1,600; x 36% = 2,880, less 1,600 = 1,280).
TEST_F(CpfEngine, ASupplementaryBonusOutsideABonusRunGetsItsCpfAtTheMonthsRates)
{
    setup.yearParameters.bonusPaid1999 = "T";
    Month(12, D(4000), D(-800), D(640));
    Pay("201402", 'E', D(4000)).allowances.push_back({"BONUSP", D(8000)});
    Ytd("201402", 'E', D(4000), D(8000), D(8000), D(-2400), D(1920));
    EXPECT_TRUE(Run(true).warnings.empty());
    const BonusRow* b = Bonus("201402", 'E');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(*b, (BonusRow{"201402", 'E', D(8000), D(-1600), D(1280), D(-1600), D(1280), D(-1600), D(1280), "F"}));
    const YtdRow& e = Row("201402", 'E');
    EXPECT_EQ(e[BONUSP], D(8000));
    EXPECT_EQ(e[NSPRATE], Currency());
    EXPECT_EQ(Split(e), (Split4{D(-800), D(640), D(-1600), D(1280)}));
}

// A supplementary bonus of $600 paid in June's bonus run to an employee of 53
// (14% and 18.5%) earning $3,000: the month's $3,600 is in the top band. On
// the bonus alone the employee pays 18.5% of 600 = 111 and the employer
// 195 - 111 = 84. The bonus run's record carries the employee's share of the
// bonus at the rate row's own employee rate (111, not a fixed 20% = 120).
TEST_F(CpfEngine, SupplementaryBonusOfTheBasisYear)
{
    setup.allowanceClass[{"2013", "BONUSP"}] = "A";
    emp.dob = Date::FromYmd(1960, 1, 10);
    Pay("201306", 'E', D(3000));
    Pay("201306", 'B', {}).allowances.push_back({"BONUSP", D(600)});
    Ytd("201306", 'E', D(3000), {}, {}, D(-555), D(420));
    Ytd("201306", 'B', {}, D(600), D(600), D(-111), D(84));
    Run();
    const YtdRow& b = Row("201306", 'B');
    EXPECT_EQ(b[BONUSPER], D(111));
    EXPECT_EQ(b[BONUSPEE], D(-111));
    EXPECT_EQ(b[BONUSP], D(600));
    EXPECT_EQ(Split(Row("201306", 'E')), (Split4{D(-555), D(420), D(-111), D(84)}));
    const BonusRow* bonus = Bonus("201306", 'B');
    ASSERT_NE(bonus, nullptr);
    EXPECT_EQ(bonus->bonus, D(600));
    EXPECT_EQ(bonus->employeeCpf, D(-111));
    EXPECT_EQ(bonus->employerCpf, D(84));
    EXPECT_EQ(bonus->bonusp, "T");
}

TEST_F(CpfEngine, StaleRowsWithoutPayAreDeletedAndLogged)
{
    Month(5, D(3000), D(-600), D(480));
    // April was paid in a bonus run only, but still has an end-of-month record;
    // May has a special-run bonus row whose pay is gone.
    Pay("201304", 'B', {}).allowances.push_back({"BONUS", D(500)});
    Ytd("201304", 'B', {}, D(500), D(500), D(-100), D(80));
    Ytd("201304", 'E', D(3000), {}, {}, D(-600), D(480));
    rows.bonus.push_back(BonusRow{"201305", 'S', D(500), {}, {}, {}, {}, {}, {}, "F"});
    const EmployeeResult r = Run();
    EXPECT_NO_THROW(Row("201304", 'B'));
    EXPECT_THROW(Row("201304", 'E'), std::runtime_error);
    EXPECT_EQ(Bonus("201305", 'S'), nullptr);
    EXPECT_EQ(r.warnings,
              std::vector<std::string>{
                  "Period : 201304. YTDEMPL record of cycle E without pay transaction deleted !,Employee : E001 !"});
}

// Paths of the contribution that change what the month's CPF is recomputed
// as, shown in the voluntary difference (recorded less recomputed) of one
// month of an employee of 40 (16% and 20%). Each case worked out by hand.
TEST_F(CpfEngine, WhatTheRecomputedContributionTakesIn)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* period;
        Currency nspRate, nspDaily;
    } cases[] = {
        // Basic 3,500 holds 500 of back pay whose CPF (70 and 50) is kept in
        // CPFTRX for its own period: below $5,000 the month's wage is 3,000
        // (600 and 1,080 - 600 = 480) and the back-dated shares are added:
        // 670 and 530. The payroll recorded 3,500 at the full rates, 700 and 560.
        {"back-dated CPF below the ceiling",
         [this] {
             Month(5, D(3500), D(-700), D(560));
             rows.backdated["201305"] = {D(500), D(-70), D(50)};
         },
         "201305", D(30), D(-30)},
        // From $5,000 the wage stays at the ceiling: 1,000 and 800, plus 70 and 50.
        {"back-dated CPF at the ceiling",
         [this] {
             Month(5, D(6000), D(-1100), D(880));
             rows.backdated["201305"] = {D(500), D(-70), D(50)};
         },
         "201305", D(30), D(-30)},
        // No-pay leave of 500 off a basic of 3,000: 2,500 gives 500 and 900 - 500 = 400.
        {"no-pay leave reduces the ordinary wage",
         [this] {
             Month(5, D(3000), D(-600), D(480));
             rows.headers.back().totalNpl = D(-500);
         },
         "201305", D(80), D(-100)},
        // A difference of exactly one dollar is rounding, not voluntary CPF.
        {"one dollar either way is nothing",
         [this] { Month(5, D(3000), D(-601), D(481)); }, "201305", {}, {}},
        {"two dollars are kept",
         [this] { Month(5, D(3000), D(-602), D(482)); }, "201305", D(2), D(-2)},
        // History converted from an older payroll up to March keeps its
        // overtime in the header, counted by the class of the year's first
        // overtime kind ("O"): 3,000 + 500 = 3,500, 700 and 560 as recorded.
        {"converted history: the header's overtime",
         [this] {
             setup.yearParameters.isConverted = "T";
             setup.yearParameters.convertPeriod = "201303";
             setup.firstOvertimeClass["2013"] = "O";
             setup.overtimeClass[{"2013", "OT1"}] = "X";  // no CPF by its own kind
             Month(3, D(3000), D(-700), D(560));
             rows.headers.back().otAmt = D(500);
             rows.headers.back().overtime.push_back({"OT1", D(500)});
         },
         "201303", {}, {}},
        // After March the items count by their own kind: OT1 carries no CPF,
        // so the month is 3,000 (600 and 480) against 700 and 560 recorded.
        {"converted history: items after the converted period",
         [this] {
             setup.yearParameters.isConverted = "T";
             setup.yearParameters.convertPeriod = "201303";
             setup.firstOvertimeClass["2013"] = "O";
             setup.overtimeClass[{"2013", "OT1"}] = "X";
             Month(4, D(3000), D(-700), D(560));
             rows.headers.back().otAmt = D(500);
             rows.headers.back().overtime.push_back({"OT1", D(500)});
         },
         "201304", D(80), D(-100)},
        // "Clear  Voluntary record ?" empties the voluntary difference of the
        // end-of-month record: the employer's 2% (60 on 3,000) is not kept.
        {"clear voluntary record",
         [this] {
             emp.erVoluntary = C("0.02");
             rows.voluntary["201305"] = {{}, C("0.02")};
             Month(5, D(3000), D(-600), D(540));
             switches.clearVoluntary = true;
         },
         "201305", {}, {}},
        {"the same without clearing",
         [this] {
             emp.erVoluntary = C("0.02");
             rows.voluntary["201305"] = {{}, C("0.02")};
             Month(5, D(3000), D(-600), D(540));
         },
         "201305", D(60), {}},
    };
    const YearSetup baseSetup = setup;
    const EmployeeInfo baseEmp = emp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setup = baseSetup;
        emp = baseEmp;
        rows = {};
        switches = {};
        c.arrange();
        EXPECT_TRUE(Run().warnings.empty());
        EXPECT_EQ(Row(c.period, 'E')[NSPRATE], c.nspRate);
        EXPECT_EQ(Row(c.period, 'E')[NSPDAILY], c.nspDaily);
    }
}

// AW paid in a month beyond the AW counted in it goes back to the year's
// earlier months whose AW did not yet carry CPF. June had 2,000 of AW of which
// 1,000 carried CPF; December pays CPF on the other 1,000 with no AW of its
// own: on that 1,000 at June's rates 200 and 360 - 200 = 160, added to
// December's own 4,000 (800 and 640): 1,000 and 800, as recorded.
TEST_F(CpfEngine, AwPaidLaterIsCountedBackInTheEarlierMonth)
{
    for (int m = 1; m <= 12; ++m)
        if (m != 6 && m != 12) Month(m, D(4000), D(-800), D(640));
    Pay("201306", 'E', D(4000)).allowances.push_back({"AWS", D(2000)});
    Ytd("201306", 'E', D(4000), D(2000), D(1000), D(-1000), D(800));
    Pay("201312", 'E', D(4000));
    Ytd("201312", 'E', D(4000), {}, D(1000), D(-1000), D(800));
    EXPECT_TRUE(Run().warnings.empty());
    EXPECT_EQ(Row("201312", 'E')[NSPRATE], Currency());
    EXPECT_EQ(Row("201312", 'E')[NSPDAILY], Currency());
    EXPECT_EQ(Row("201306", 'E')[NSPRATE], Currency());
}

// Up to the month of leaving (and in December) the AW that carries CPF is at
// most the AW of the month's pay items. May, 4,000 of salary and an AW of
// 1,000 recorded as paid with no AW item: up to the leaving month only the
// 4,000 counts (800 and 640), against the 1,000 and 800 recorded; otherwise
// all 5,000 does.
TEST_F(CpfEngine, AwUpToTheMonthOfLeavingIsTheMonthsOwn)
{
    struct Case {
        const char* what;
        Date left;
        Currency nspRate, nspDaily;
    } cases[] = {
        {"leaves in June", Date::FromYmd(2013, 6, 20), D(160), D(-200)},
        {"leaves in May", Date::FromYmd(2013, 5, 31), D(160), D(-200)},
        {"stays", Date(), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rows = {};
        emp.terminationDate = c.left;
        emp.lastPaymentDate = c.left;
        Pay("201305", 'E', D(4000));
        Ytd("201305", 'E', D(4000), {}, D(1000), D(-1000), D(800));
        Run();
        EXPECT_EQ(Row("201305", 'E')[NSPRATE], c.nspRate);
        EXPECT_EQ(Row("201305", 'E')[NSPDAILY], c.nspDaily);
    }
}

// The catch-up of AW paid later gives no CPF to a month before permanent
// residence. PR from August 2013: June's 2,000 of AW carried none; December
// records 1,000 more AW paid with 250 and 200 (the payroll charged first-year
// rates on it as if on June's AW: 5% = 50, 9% = 90 less 50 = 40, on top of
// December's own 4,000: 200 and 160). June was no PR month, so December's
// CPF is its own 200 and 160: the 50 and 40 show as the voluntary difference.
TEST_F(CpfEngine, TheCatchUpGivesNoCpfToAMonthBeforeResidence)
{
    emp.fundLevy = "PR";
    emp.prApproveDate = Date::FromYmd(2013, 8, 22);
    Pay("201306", 'E', D(4000)).allowances.push_back({"AWS", D(2000)});
    Ytd("201306", 'E', D(4000), D(2000), {}, {}, {});
    Pay("201312", 'E', D(4000));
    Ytd("201312", 'E', D(4000), {}, D(1000), D(-250), D(200));
    EXPECT_TRUE(Run().warnings.empty());
    EXPECT_EQ(Row("201312", 'E')[NSPRATE], D(40));
    EXPECT_EQ(Row("201312", 'E')[NSPDAILY], D(-50));
    EXPECT_EQ(Split(Row("201306", 'E')), Split4{});
}

// A bonus in a month whose record holds no CPF although the payroll header
// shows a CPF wage: the bonus row gets no CPF and the month is reported.
TEST_F(CpfEngine, BonusWithoutRecordedCpfIsReported)
{
    setup.yearParameters.paid19971998 = "T";
    setup.yearParameters.bonusPeriod = "201312";
    PayHeader& h = Pay("201312", 'E', D(3000));
    h.allowances.push_back({"BONUS", D(1000)});
    h.cpfWage = D(4000);
    Ytd("201312", 'E', D(3000), D(1000), D(1000), {}, {});
    const EmployeeResult r = Run();
    EXPECT_EQ(r.warnings, std::vector<std::string>{
                              "Period : 201312. Unable to locate CPF Contribution in YTDEMPL !,Employee : E001 !"});
    const BonusRow* b = Bonus("201312", 'E');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bonus, D(1000));
    EXPECT_EQ(b->employeeCpf, Currency());
    EXPECT_EQ(b->employerCpf, Currency());
}

// "Recalculate Ordinary/Additional Wages ?": the record's wages come from the
// pay items and its CPF from the header; without it neither is touched.
TEST_F(CpfEngine, WagesRewrittenOnlyWithTheOption)
{
    for (bool on : {false, true}) {
        rows = {};
        PayHeader& h = Pay("201305", 'E', D(4000));
        h.allowances.push_back({"TRANS", D(350)});
        h.cpfWage = D(4000);
        h.cpfEmpee = D(-870);
        h.cpfEmper = D(696);
        Ytd("201305", 'E', D(4000), {}, {}, D(-800), D(640));
        switches.recalculateWages = on;
        Run();
        const YtdRow& y = Row("201305", 'E');
        EXPECT_EQ(y[CPFOWWAGE], on ? D(4350) : D(4000));
        EXPECT_EQ(y[EMPLOYEECPF], on ? D(-870) : D(-800));
        EXPECT_EQ(y[EMPLOYERCPF], on ? D(696) : D(640));
        EXPECT_EQ(rows.headers[0].cpfWage, on ? D(4350) : D(4000));
    }
}

TEST_F(CpfEngine, MissingPayGroupUsesTheCalendarMonthAndWarnsOnce)
{
    emp.payGroup = "WEEKLY";
    for (int m = 1; m <= 3; ++m) Month(m, D(4350), D(-870), D(696));
    const EmployeeResult r = Run();
    EXPECT_EQ(r.warnings, std::vector<std::string>{"Employee#E001 Warning , Pay Group WEEKLYnot defined !"});
    EXPECT_EQ(Split(Row("201303", 'E')), (Split4{D(-870), D(696), {}, {}}));
}

// The error checking report holds one line per employee: the first warning
// his run met, whatever came after it.
TEST_F(CpfEngine, OnlyTheFirstWarningOfAnEmployeeIsKept)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* warning;
    };
    const Case cases[] = {
        {"a PR with neither date of birth nor approval date",
         [&] {
             emp.fundLevy = "PR";
             emp.dob = {};
             Month(5, D(3000), D(-150), D(120));
         },
         "Warning !,Employee : E001 Date of birth not defined, CPF not computed !"},
        {"a missing pay group in January, then a stale record in April",
         [&] {
             emp.payGroup = "WEEKLY";
             Month(1, D(3000), D(-600), D(480));
             Pay("201304", 'B', {}).allowances.push_back({"BONUS", D(500)});
             Ytd("201304", 'B', {}, D(500), D(500), D(-100), D(80));
             Ytd("201304", 'E', D(3000), {}, {}, D(-600), D(480));
         },
         "Employee#E001 Warning , Pay Group WEEKLYnot defined !"},
        {"a stale record in April, then a bonus without recorded CPF in December",
         [&] {
             setup.yearParameters.paid19971998 = "T";
             setup.yearParameters.bonusPeriod = "201312";
             Pay("201304", 'B', {}).allowances.push_back({"BONUS", D(500)});
             Ytd("201304", 'B', {}, D(500), D(500), D(-100), D(80));
             Ytd("201304", 'E', D(3000), {}, {}, D(-600), D(480));
             PayHeader& h = Pay("201312", 'E', D(3000));
             h.allowances.push_back({"BONUS", D(1000)});
             h.cpfWage = D(4000);
             Ytd("201312", 'E', D(3000), D(1000), D(1000), {}, {});
         },
         "Period : 201304. YTDEMPL record of cycle E without pay transaction deleted !,Employee : E001 !"},
    };
    for (const Case& c : cases) {
        setup = {};
        emp = {};
        rows = {};
        SetUp();
        c.arrange();
        EXPECT_EQ(Run().warnings, std::vector<std::string>{c.warning}) << c.what;
    }
}

TEST_F(CpfEngine, WithoutDateOfBirthOrPrDateNothingIsComputed)
{
    struct Case {
        const char* levy;
        Date dob, prDate;
        const char* warning;
    };
    const Case cases[] = {
        {"CLASS1", {}, {}, "Warning !,Employee : E001 Date of birth not defined, CPF not computed !"},
        {"PR", Date::FromYmd(1980, 1, 1), {}, "Warning !,Employee : E001 PR approval date not defined, CPF not computed !"},
    };
    for (const Case& c : cases) {
        rows = {};
        emp.fundLevy = c.levy;
        emp.dob = c.dob;
        emp.prApproveDate = c.prDate;
        Month(5, D(6000), D(-1000), D(800));
        rows.bonus.push_back(BonusRow{"201305", 'E', D(500), {}, {}, {}, {}, {}, {}, "F"});
        const EmployeeRows before = rows;
        const EmployeeResult r = Run();
        EXPECT_TRUE(r.skipped);
        EXPECT_EQ(r.warnings, std::vector<std::string>{c.warning});
        EXPECT_EQ(rows.ytd, before.ytd);
        EXPECT_EQ(rows.bonus, before.bonus);
    }
}

// A mid-month advance carries CPF only where the company deducts it then, or
// the employee leaves in the first half of the month: then its record gets
// the OW part of what was recorded.
TEST_F(CpfEngine, MidMonthCycleCarriesCpfOnlyWhenTheCompanyDeductsIt)
{
    struct Case {
        const char* deduct;
        Date left;
        Currency owEe;
    };
    const Case cases[] = {{"F", {}, {}}, {"T", {}, D(-200)}, {"F", Date::FromYmd(2013, 5, 10), D(-200)}};
    for (const Case& c : cases) {
        rows = {};
        setup.companyYears["2013"].deductMidCpf = c.deduct;
        emp.terminationDate = c.left;
        Pay("201305", 'M', D(1000));
        Ytd("201305", 'M', D(1000), {}, {}, D(-200), D(160));
        Run();
        EXPECT_EQ(Row("201305", 'M')[OWCPFEMPEE], c.owEe) << c.deduct;
    }
}

// A class without CPF records the bonus with no CPF.
TEST_F(CpfEngine, BonusOfAnEmployeeWithoutCpfIsRecordedWithNone)
{
    setup.yearParameters.paid19971998 = "T";
    setup.yearParameters.bonusPeriod = "201312";
    emp.fundLevy = "EP";
    Pay("201312", 'E', D(9000)).allowances.push_back({"BONUS", D(9000)});
    Ytd("201312", 'E', D(9000), D(9000), {}, {}, {});
    Run();
    const BonusRow* b = Bonus("201312", 'E');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bonus, D(9000));
    EXPECT_EQ(b->employeeCpf, Currency());
    EXPECT_EQ(b->employerCpf, Currency());
    EXPECT_EQ(b->awCpfEmpee, Currency());
}

}  // namespace
