// The demo payroll year: CPF recomputed here from the published 2013 rates for
// a sample of rows, the pay headers and the year-to-date record in agreement,
// the additional-wage ceiling as estimated at each payment, the excess and the
// short CPF the adjustment listing finds, and the large company written fast.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../platform/test_db.h"
#include "../platform/ui_test_app.h"
#include "computation/data_module2.h"
#include "computation/form_variance.h"
#include "computation/mosque_fund.h"
#include "demo/demo_data.h"
#include "platform/db/query.h"
#include "shell/data_root.h"
#include "shell/signin_state.h"
#include "tests/support/demo_company.h"

namespace {

using core::Currency;

int64_t Count(db::Connection& c, const std::string& sql)
{
    db::Query q(c);
    q.SetSql(sql);
    q.Open();
    return q.Fields(0).AsInteger();
}

class DemoPayroll : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new testing_db::TempDb;
        testing_demo::CopyCompany(dir_->path());
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { testing_db::Connect(c, dir_->path(), false); }

    static testing_db::TempDb* dir_;
    db::Connection c;
};
testing_db::TempDb* DemoPayroll::dir_ = nullptr;

// ---- CPF as the CPF Board's 2013 tables give it, worked out here in whole
// millionths of a dollar.

constexpr int64_t kMicro = 1000000;

int64_t MonthsBetween(const std::string& period, core::Date d)
{
    return std::stoi(period.substr(0, 4)) * 12 + std::stoi(period.substr(4, 2)) - (d.year() * 12 + d.month());
}

struct Rates {
    int64_t erBp, eeBp;  // full rates in hundredths of a percent
};

// Citizens, and PRs from the third year, by age in whole months.
Rates CitizenRates(int64_t ageMonths)
{
    if (ageMonths <= 50 * 12) return {1600, 2000};
    if (ageMonths <= 55 * 12) return {1400, 1850};
    if (ageMonths <= 60 * 12) return {1050, 1300};
    if (ageMonths <= 65 * 12) return {700, 750};
    return {650, 500};
}

struct Expected {
    int64_t ee, er;  // whole dollars, employee share positive here
};

// Total rounded to the nearest dollar (a half up), the employee's share cut, the employer's the rest.
Expected Split(int64_t eeMicro, int64_t erMicro)
{
    const int64_t total = (eeMicro + erMicro + kMicro / 2) / kMicro;
    const int64_t ee = eeMicro / kMicro;
    return {ee, total - ee};
}

// tw and wage in cents.
Expected FullRates(Rates r, int64_t twCents)
{
    return Split(twCents * r.eeBp, twCents * (r.erBp + r.eeBp) - twCents * r.eeBp);
}

// Below $1,500 for ages above 35 to 50, from the published rows up to $750
// and in a straight line to the full rates at $1,500 above them.
Expected GraduatedAge35To50(int64_t twCents)
{
    auto at = [](int64_t cents) { return cents * 10000; };  // cents to millionths
    int64_t ee = 0, er = 0;
    if (twCents <= 75000) {
        er = (twCents - 5000) * 1063;
        ee = twCents > 50000 ? (twCents - 50000) * 4800 : 0;
    } else {
        const int64_t er750 = 70000 * 1063, ee750 = 25000 * 4800;  // 74.41 and 120.00
        er = er750 + (at(150000) * 16 / 100 - er750) * (twCents - 75000) / 75000;
        ee = ee750 + (at(150000) * 20 / 100 - ee750) * (twCents - 75000) / 75000;
    }
    return Split(ee, er);
}

struct CpfCase {
    const char* name;
    const char* period;
    const char* covers;  // the rule the row exercises
};

TEST_F(DemoPayroll, CpfOfSampleRowsFollowsThePublishedRates)
{
    const CpfCase cases[] = {
        {"LEE SIEW HOON", "201305", "35 and below"},
        {"WONG MEI LING", "201305", "above 35 to 45, ordinary wage above the ceiling"},
        {"WONG MEI LING", "201312", "AWS on top of a capped ordinary wage"},
        {"NG KIM CHOO", "201305", "above 45 to 50"},
        {"NG KIM CHOO", "201306", "exactly 50 years: still the band up to 50"},
        {"NG KIM CHOO", "201312", "above 50 to 55"},
        {"SITI AMINAH BINTE RAHMAT", "201305", "above 55 to 60"},
        {"GOH BEE LAN", "201305", "above 60 to 65"},
        {"ABDUL RAHMAN BIN OSMAN", "201305", "above 65"},
        {"NORAINI BINTE ABDULLAH", "201305", "total wages below $1,500"},
        {"KOH WEI JIE", "201305", "commission as additional wage"},
    };
    for (const CpfCase& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " " + k.period + ": " + k.covers);
        db::Query q(c);
        q.SetSql("SELECT E.DOB, Y.CPFOWWAGE, Y.CPFAWWAGE, Y.ACTUAL_AW_PAID, Y.EMPLOYEECPF, Y.EMPLOYERCPF, Y.NSPRATE "
                 "FROM EMPLOYEE E, YTDEMPL Y WHERE Y.EMPCODE = E.EMP_NO AND E.EMP_NAME = :NAME AND Y.PERIOD = :P "
                 "AND Y.CYCLE = 'E'");
        q.ParamByName("NAME").SetAsString(k.name);
        q.ParamByName("P").SetAsString(k.period);
        q.Open();
        ASSERT_FALSE(q.Eof());
        const int64_t age = MonthsBetween(k.period, q.Fields(0).AsDate());
        const int64_t ow = q.Fields(1).AsCurrency().raw() / 100, aw = q.Fields(2).AsCurrency().raw() / 100;
        const int64_t awPaid = q.Fields(3).AsCurrency().raw() / 100;
        const int64_t tw = std::min<int64_t>(ow, 500000) + awPaid;
        const Expected want = ow + aw > 150000 ? FullRates(CitizenRates(age), tw)
                              : (age > 35 * 12 && age <= 50 * 12) ? GraduatedAge35To50(tw)
                                                                  : Expected{-1, -1};
        ASSERT_NE(want.ee, -1) << "the test has no graduated rates for this age";
        EXPECT_EQ(q.Fields(4).AsCurrency(), Currency::FromWhole(-want.ee));
        EXPECT_EQ(q.Fields(5).AsCurrency() - q.Fields(6).AsCurrency(), Currency::FromWhole(want.er));
    }
}

TEST_F(DemoPayroll, HandCheckedContributions)
{
    // Amounts worked out by hand from the row's wages:
    struct Pin {
        const char* name;
        const char* period;
        const char* cycle;
        int64_t ee, er;
    } pins[] = {
        // 960.00, age 41: ee 120 + 0.24 x 210 = 170.40; er 74.41 + 0.2208 x 210 = 120.78; total 291.
        {"NORAINI BINTE ABDULLAH", "201305", "E", -170, 121},
        // 50.5 years: 5,700 x 32.5% = 1,852.50 rounds to 1,853; ee 5,700 x 18.5% = 1,054.50 cut to 1,054.
        {"NG KIM CHOO", "201312", "E", -1054, 799},
        // First-year PR from April: 3,482.01 x 9% = 313.38; ee 5% = 174.10.
        {"LIU YANG", "201305", "E", -174, 139},
        // Bonus run: 18,500 x 75% x 2 = 27,750, of which 25,000 fits under 85,000 less the year's
        // ordinary wages estimated in February, 2 x 5,000 to date + 10 x 5,000;
        // at 57: 13% of 25,000 = 3,250; 23.5% = 5,875.
        {"TAN CHEE MENG", "201402", "B", -3250, 2625},
    };
    for (const Pin& p : pins) {
        SCOPED_TRACE(std::string(p.name) + " " + p.period);
        db::Query q(c);
        q.SetSql("SELECT H.CPFEMPEE, H.CPFEMPER FROM P_HTRX H, EMPLOYEE E WHERE H.EMPCODE = E.EMP_NO "
                 "AND E.EMP_NAME = :NAME AND H.PERIOD = :P AND H.CYCLE = :C");
        q.ParamByName("NAME").SetAsString(p.name);
        q.ParamByName("P").SetAsString(p.period);
        q.ParamByName("C").SetAsString(p.cycle);
        q.Open();
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(q.Fields(0).AsCurrency(), Currency::FromWhole(p.ee));
        EXPECT_EQ(q.Fields(1).AsCurrency(), Currency::FromWhole(p.er));
    }
    // No CPF before permanent residence was granted (April 2013).
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM P_HTRX H, EMPLOYEE E WHERE H.EMPCODE = E.EMP_NO "
                       "AND E.EMP_NAME = 'LIU YANG' AND H.PERIOD < '201304' AND (H.CPFEMPEE <> 0 OR H.CPFEMPER <> 0)"),
              0);
}

TEST_F(DemoPayroll, PayHeadersAndYearToDateRecordAgree)
{
    // Row for row: the same cycles, the same CPF, the CPF wage the sum of the CPF wages.
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM P_HTRX"), Count(c, "SELECT COUNT(*) FROM YTDEMPL"));
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM P_HTRX H LEFT JOIN YTDEMPL Y ON Y.EMPCODE = H.EMPCODE "
                       "AND Y.PERIOD = H.PERIOD AND Y.CYCLE = H.CYCLE "
                       "WHERE Y.EMPCODE IS NULL OR ABS(H.CPFEMPEE - Y.EMPLOYEECPF) > 0.001 "
                       "OR ABS(H.CPFEMPER - Y.EMPLOYERCPF) > 0.001 "
                       "OR (H.CPFEMPEE <> 0 AND ABS(H.CPF_WAGE - Y.CPFOWWAGE - Y.CPFAWWAGE) > 0.001) "
                       "OR ABS(H.TOTAL_CPF - (Y.EMPLOYERCPF - Y.EMPLOYEECPF)) > 0.001"),
              0);
    // Ordinary wages: basic, no-pay leave, overtime, shift pay and the pay items of class "O";
    // additional wages the items of class "A".
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM P_HTRX H JOIN YTDEMPL Y ON Y.EMPCODE = H.EMPCODE "
                       "AND Y.PERIOD = H.PERIOD AND Y.CYCLE = H.CYCLE "
                       "WHERE ABS(H.BASIC + H.TOTAL_NPL + H.OTAMT + H.SHIFTAMT + COALESCE((SELECT SUM(D.AMOUNT) "
                       "FROM P_DTRXAW D, ALLOWNCE A WHERE D.PERIOD = H.PERIOD AND D.CYCLE = H.CYCLE "
                       "AND D.EMPCODE = H.EMPCODE AND A.ALLOW_CODE = D.ALLW_DED_CODE "
                       "AND A.YEAR = SUBSTR(H.PERIOD, 1, 4) AND A.IS_FUND = 'O'), 0) - Y.CPFOWWAGE) > 0.001 "
                       "OR ABS(COALESCE((SELECT SUM(D.AMOUNT) FROM P_DTRXAW D, ALLOWNCE A WHERE D.PERIOD = H.PERIOD "
                       "AND D.CYCLE = H.CYCLE AND D.EMPCODE = H.EMPCODE AND A.ALLOW_CODE = D.ALLW_DED_CODE "
                       "AND A.YEAR = SUBSTR(H.PERIOD, 1, 4) AND A.IS_FUND = 'A'), 0) - Y.CPFAWWAGE) > 0.001"),
              0);
    // The header's overtime and shift pay are the sums of their lines.
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM P_HTRX H WHERE ABS(H.OTAMT - COALESCE((SELECT SUM(O.OTAMT) FROM P_DTRXOT O "
                       "WHERE O.PERIOD = H.PERIOD AND O.CYCLE = H.CYCLE AND O.EMPCODE = H.EMPCODE), 0)) > 0.001 "
                       "OR ABS(H.SHIFTAMT - COALESCE((SELECT SUM(S.SHIFTAMT) FROM P_DTRXSF S WHERE S.PERIOD = H.PERIOD "
                       "AND S.CYCLE = H.CYCLE AND S.EMPCODE = H.EMPCODE), 0)) > 0.001"),
              0);
    // The period's CPF split into its ordinary and additional parts adds up.
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM (SELECT EMPCODE, PERIOD, SUM(EMPLOYEECPF) EE, SUM(EMPLOYERCPF) ER, "
                       "SUM(OWCPFEMPEE + AWCPFEMPEE) SEE, SUM(OWCPFEMPER + AWCPFEMPER) SER FROM YTDEMPL "
                       "GROUP BY EMPCODE, PERIOD) WHERE ABS(EE - SEE) > 0.001 OR ABS(ER - SER) > 0.001"),
              0);
}

TEST_F(DemoPayroll, EveryoneEmployedIsPaidEachMonthWithTheRightSigns)
{
    // One end-of-month run per month of employment in the eighteen months.
    db::Query q(c);
    q.SetSql("SELECT EMP_NO, HIRED_DATE, TERMINATION_DATE, (SELECT COUNT(*) FROM P_HTRX H WHERE H.EMPCODE = E.EMP_NO "
             "AND H.CYCLE = 'E') FROM EMPLOYEE E");
    int employees = 0;
    for (q.Open(); !q.Eof(); q.Next()) {
        const core::Date hired = q.Fields(1).AsDate(), left = q.Fields(2).AsDate();
        int months = 0;
        for (int y = 2013; y <= 2014; ++y)
            for (int m = 1; m <= (y == 2013 ? 12 : 6); ++m)
                months += hired <= core::Date::FromYmd(y, m, core::Date::DaysInMonth(y, m)) &&
                          (left.isNull() || left >= core::Date::FromYmd(y, m, 1));
        EXPECT_EQ(q.Fields(3).AsInteger(), months) << q.Fields(0).AsString();
        employees += months > 0;
    }
    EXPECT_GT(employees, 40);

    EXPECT_GT(Count(c, "SELECT COUNT(*) FROM YTDEMPL WHERE ACTUAL_AW_PAID < CPFAWWAGE AND EMPLOYEECPF <> 0"), 0);

    // Employee CPF stored negative, employer CPF positive; none for work permit holders.
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM P_HTRX WHERE CPFEMPEE > 0 OR CPFEMPER < 0"), 0);
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM P_HTRX H, EMPLOYEE E WHERE H.EMPCODE = E.EMP_NO AND E.FUND_LEVY = 'WP' "
                       "AND (H.CPFEMPEE <> 0 OR H.CPFEMPER <> 0)"),
              0);
    // The sub-company's staff are paid under its code, the rest under none.
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM P_HTRX H, EMPLOYEE E WHERE H.EMPCODE = E.EMP_NO "
                       "AND COALESCE(H.COMPANY, '') <> CASE WHEN E.COMPANY_CODE = 'DEMO' THEN '' ELSE E.COMPANY_CODE END"),
              0);
    EXPECT_GT(Count(c, "SELECT COUNT(*) FROM P_HTRX WHERE COMPANY = 'DEMOSVC'"), 0);
}

// The additional wages that carry CPF, as a payroll may work them out when it
// pays them: up to $85,000 less the year's ordinary wages subject to CPF, these
// estimated as the wages to date and the month's for each month left (none in
// the month of leaving), every month capped at $5,000. Citizens pay CPF, and
// PRs from the month their residence was granted.
TEST_F(DemoPayroll, AdditionalWagesCarryCpfUpToTheCeilingEstimatedWhenPaid)
{
    struct Row {
        std::string cycle;
        Currency ow, aw, subject;
    };
    struct MonthRows {
        std::string emp, period;
        bool liable = false, leaving = false;
        std::vector<Row> cycles;  // in the order they were paid
    };
    std::vector<MonthRows> months;
    db::Query q(c);
    q.SetSql("SELECT E.EMP_NO, E.FUND_LEVY, E.PR_APPROVE_DATE, E.TERMINATION_DATE, Y.PERIOD, Y.CYCLE, Y.CPFOWWAGE, "
             "Y.CPFAWWAGE, Y.ACTUAL_AW_PAID FROM EMPLOYEE E, YTDEMPL Y, P_HTRX H WHERE Y.EMPCODE = E.EMP_NO "
             "AND H.EMPCODE = Y.EMPCODE AND H.PERIOD = Y.PERIOD AND H.CYCLE = Y.CYCLE "
             "ORDER BY E.EMP_NO, Y.PERIOD, H.PAYDAY, Y.CYCLE");
    for (q.Open(); !q.Eof(); q.Next()) {
        const std::string emp = q.Fields(0).AsString(), period = q.Fields(4).AsString();
        if (months.empty() || months.back().emp != emp || months.back().period != period) {
            const int y = std::stoi(period.substr(0, 4)), m = std::stoi(period.substr(4, 2));
            const core::Date monthEnd = core::Date::FromYmd(y, m, core::Date::DaysInMonth(y, m));
            const std::string levy = q.Fields(1).AsString();
            const core::Date pr = q.Fields(2).AsDate(), left = q.Fields(3).AsDate();
            months.push_back({emp, period,
                              levy == "CLASS1" || ((levy == "PR" || levy == "PR_ER") && !pr.isNull() && pr <= monthEnd),
                              !left.isNull() && left <= monthEnd, {}});
        }
        months.back().cycles.push_back(
            {q.Fields(5).AsString(), q.Fields(6).AsCurrency(), q.Fields(7).AsCurrency(), q.Fields(8).AsCurrency()});
    }
    ASSERT_FALSE(months.empty());

    const Currency owCeiling = Currency::FromWhole(5000), yearCeiling = Currency::FromWhole(85000);
    std::string emp, year;
    Currency owToDate, subject;
    int carried = 0, cut = 0;  // additional wages with CPF; liable ones the ceiling held back
    for (const MonthRows& mo : months) {
        if (mo.emp != emp || mo.period.substr(0, 4) != year) {
            emp = mo.emp, year = mo.period.substr(0, 4);
            owToDate = subject = Currency();
        }
        Currency ow;
        for (const Row& r : mo.cycles) ow += r.ow;
        const Currency capped = std::min(ow, owCeiling);
        if (mo.liable) owToDate += capped;
        const int monthsLeft = mo.leaving ? 0 : 12 - std::stoi(mo.period.substr(4, 2));
        const Currency ceiling = yearCeiling - owToDate - capped * monthsLeft;
        for (const Row& r : mo.cycles) {
            const Currency room = std::max(Currency(), ceiling - subject);
            const Currency want = !mo.liable || r.aw <= Currency() ? Currency() : std::min(r.aw, room);
            EXPECT_EQ(r.subject, want) << mo.emp << " " << mo.period << " " << r.cycle;
            subject += want;
            carried += !want.isZero();
            cut += mo.liable && want < r.aw;
        }
    }
    EXPECT_GT(carried, 0);
    EXPECT_GT(cut, 0);
}

// Two June payments of the demo company had their ceiling worked out on an
// estimate that proved wrong; the CPF adjustment listing corrects them and
// finds nothing to correct for anyone else.
TEST_F(DemoPayroll, AdjustmentListingCorrectsTheTwoJunePayments)
{
    testing_ui::App();
    db::TransactionScope tx(c);  // the service rows go again with the rollback
    c.Execute("INSERT INTO EMPSERV (EMP_NO, USERID) SELECT EMP_NO, 'ADMIN' FROM EMPLOYEE");
    shell::TSignInState state;
    state.BasisYear = "2013";
    state.BasisYearNo = 2013;
    state.LoginUserId = "ADMIN";
    state.HideWageMode = "N";
    computation::TDataModule2 dm(c, state);
    computation::TFormVariance form(dm, "Velmarin Demo Engineering Pte Ltd");
    const report::Document doc = form.ppReport1.Build();

    // name, CPF wages, OW, AW, AW paid, CPF contributed, approved, variance, employee's, employer's
    std::map<std::string, std::vector<QString>> lines;
    for (const report::Page& page : doc.pages)
        for (size_t i = 0; i < page.ItemsNamed("ppDBText1").size(); ++i) {
            std::vector<QString>& line = lines[page.ItemsNamed("ppDBText2").at(i)->text.toStdString()];
            for (const char* col : {"ppDBText4", "ppDBText6", "ppDBText11", "ppDBText12", "ppDBText8", "ppDBText9",
                                    "ppDBText7", "ppDBText10", "ppDBText13"})
                line.push_back(page.ItemsNamed(col).at(i)->text);
        }
    using L = std::vector<QString>;

    // KOH WEI JIE, 26, sales executive: ordinary wages 4,000 a month to June (basic 3,750 and
    // 250 of allowances), commission 33,050 by June, 24,000 of it on one contract paid in June.
    // In June the ceiling was 85,000 - (6 x 4,000 to date + 6 x 4,000 estimated) = 37,000,
    // so all of it carried CPF: June 4,000 + 25,000 at 36% = 10,440, 5,800 his.
    // Promoted from July to 4,500 (ordinary wages 4,750; August's 6,411.52 with NS make-up pay
    // counts 5,000): actual ceiling 85,000 - (24,000 + 5 x 4,750 + 5,000) = 32,250, so 800
    // carried CPF in excess: 36% of 800 = 288, 20% = 160 his, 128 the employer's. Nothing after
    // June carried CPF as additional wages (the ceiling was reached by July's estimate).
    // Contributed: 17,160 his and 13,728 the employer's; ordinary wages 54,161.52, additional
    // 45,300 (commissions and the AWS of 4,500).
    EXPECT_EQ(lines["KOH WEI JIE"], (L{"99,461.52", "54,161.52", "45,300.00", "33,050.00", "30,888.00", "30,600.00",
                                       "288.00", "160.00", "128.00"}));
    // DAVID PEREIRA, 48, engineering manager: ordinary wages above 5,000 every month; a project
    // bonus of 28,000 in June, when the ceiling was 85,000 - 12 x 5,000 = 25,000: CPF on 25,000
    // of it (5,000 + 25,000 at 36% = 10,800, 6,000 his). He left on 30 September, so the actual
    // ceiling is 85,000 - 9 x 5,000 = 40,000 and the whole bonus should have carried CPF: 3,000
    // short, 1,080 at 36%, 600 his and 480 the employer's. Contributed 8 x 1,800 + 10,800.
    // Ordinary wages: 6 x 12,150, 2 x 12,580 and September's 17,749.20 with his leave pay.
    EXPECT_EQ(lines["DAVID PEREIRA"], (L{"143,809.20", "115,809.20", "28,000.00", "25,000.00", "25,200.00", "26,280.00",
                                         "-1,080.00", "-600.00", "-480.00"}));

    // Everyone else at the ceiling is listed with nothing to correct.
    EXPECT_GE(lines.size(), 6u);
    for (const auto& [name, line] : lines) {
        if (name != "KOH WEI JIE" && name != "DAVID PEREIRA") {
            EXPECT_EQ(L(line.end() - 3, line.end()), (L{"0.00", "0.00", "0.00"})) << name;
        }
    }
}

TEST_F(DemoPayroll, CommunityFundsFollowTheFundTablesAndTheMosqueFundSplitsThem)
{
    // MBMF by the month's total wages: up to 1,000 2.00 ... above 4,000 16.00.
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM (SELECT -D.AMOUNT FUND, (SELECT SUM(H.GROSS_WAGE) FROM P_HTRX H "
                       "WHERE H.PERIOD = D.PERIOD AND H.EMPCODE = D.EMPCODE) TW FROM P_DTRXAW D "
                       "WHERE D.ALLW_DED_CODE = 'MOSQ') WHERE FUND <> CASE WHEN TW <= 1000 THEN 2 WHEN TW <= 2000 THEN 3.5 "
                       "WHEN TW <= 3000 THEN 5 WHEN TW <= 4000 THEN 12.5 ELSE 16 END"),
              0);
    EXPECT_GT(Count(c, "SELECT COUNT(DISTINCT AMOUNT) FROM P_DTRXAW WHERE ALLW_DED_CODE = 'MOSQ'"), 2);
    // Each employee pays into the fund of his fund code only.
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM P_DTRXAW D, EMPLOYEE E WHERE D.EMPCODE = E.EMP_NO "
                       "AND D.ALLW_DED_CODE IN ('MOSQ', 'SINDA', 'CDAC', 'EUCF') "
                       "AND D.ALLW_DED_CODE <> CASE E.RFUND_CODE1 WHEN 'ECF' THEN 'EUCF' ELSE E.RFUND_CODE1 END"),
              0);
    for (const char* fund : {"MOSQ", "SINDA", "CDAC", "EUCF"})
        EXPECT_GT(Count(c, std::string("SELECT COUNT(*) FROM P_DTRXAW WHERE ALLW_DED_CODE = '") + fund + "'"), 0) << fund;

    shell::TSignInState state;
    state.BasisYear = "2013";
    computation::GenerateMosqFund(c, state);
    EXPECT_GT(Count(c, "SELECT COUNT(*) FROM CONTR_FUND WHERE YEAR = '2013'"), 2);
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM CONTR_FUND F WHERE F.YEAR = '2013' AND (ABS(F.CODE1_AMT + F.CODE2_AMT - "
                       "F.TOTAL_AMT) > 0.001 OR ABS(F.TOTAL_AMT + (SELECT SUM(D.AMOUNT) FROM P_DTRXAW D, P_HTRX H "
                       "WHERE D.EMPCODE = F.EMP_NO AND D.ALLW_DED_CODE = 'MOSQ' AND D.PERIOD LIKE '2013%' "
                       "AND H.PERIOD = D.PERIOD AND H.CYCLE = D.CYCLE AND H.EMPCODE = D.EMPCODE AND H.COMPANY IS NULL)) > 0.001)"),
              0);
}

TEST_F(DemoPayroll, RateRowsAndYearEndRecordsAreInPlace)
{
    // Rate year 2014 serves September 2012 to December 2014; percentages stored as percentages.
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM CPFNEW2 WHERE YEAR = 2014 AND CPF_CAT = 'S'"), 7);
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM CPFNEW2 WHERE YEAR = 2014 AND CPF_CAT = 'S' AND AGE_TO = 35 "
                       "AND S5_ER_OW = 16 AND S5_AW_EE = 20 AND SALARY_TO5 = 1500"),
              1);
    for (const char* cat : {"PR1", "PR2", "PR1_ER", "PR2_ER", "PR3"})
        EXPECT_GT(Count(c, std::string("SELECT COUNT(*) FROM CPFNEW2 WHERE YEAR = 2014 AND CPF_CAT = '") + cat + "'"), 0)
            << cat;
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM ALLOWNCE WHERE YEAR = '2014'"),
              Count(c, "SELECT COUNT(*) FROM ALLOWNCE WHERE YEAR = '2013'"));
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM CYCLE WHERE PERIOD = '201402' AND CYCLE = 'B' AND FLAG = 'L'"), 1);
    // No bonus record: the recalculation keeps none for bonuses paid under plain codes.
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM EMPBONUS"), 0);
    for (const char* table : {"IRDX8A", "IR8AREC", "APPD8B", "IRREFUND", "IR8A_ADJ", "EMPMERGE", "EMPVOL"})
        EXPECT_GT(Count(c, std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    // The links are those the linked-employee set-up would generate: leaver into the newer number.
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM EMPMERGE M, EMPLOYEE A, EMPLOYEE B WHERE A.EMP_NO = M.EMP_NO1 "
                       "AND B.EMP_NO = M.EMP_NO2 AND A.INCOME_TAX_AC_NO = B.INCOME_TAX_AC_NO "
                       "AND A.TERMINATION_DATE BETWEEN '2013-01-01' AND '2013-12-31'"),
              Count(c, "SELECT COUNT(*) FROM EMPMERGE"));
    // Every employee has his miscellaneous row.
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO NOT IN (SELECT EMP_NO FROM EMPMISC)"), 0);
}

// How long the writing takes is measured by hand (bench/), not here: a bound
// on the clock fails on a loaded machine without anything being wrong.
TEST(DemoPayrollLarge, AGeneratedCompanyGetsItsWholeYear)
{
    testing_db::TempDb dir;
    const int n = 500;
    const auto start = std::chrono::steady_clock::now();
    demo::WriteLargeCompany(dir.path(), "BIGT", n);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("seconds", std::to_string(seconds));
    std::printf("[ timing   ] %d employees with their payroll year written in %.2f s\n", n, seconds);

    db::Connection c;
    testing_db::Connect(c, shell::CompanyFolder(dir.path(), "BIGT"), false);
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM EMPLOYEE E WHERE (E.TERMINATION_DATE IS NULL "
                       "OR E.TERMINATION_DATE >= '2013-01-01') AND E.HIRED_DATE <= '2013-12-31' AND NOT EXISTS "
                       "(SELECT 1 FROM P_HTRX H WHERE H.EMPCODE = E.EMP_NO AND H.PERIOD LIKE '2013%')"),
              0);
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM P_HTRX"), Count(c, "SELECT COUNT(*) FROM YTDEMPL"));
    EXPECT_GT(Count(c, "SELECT COUNT(*) FROM P_HTRX WHERE CPFEMPEE < 0"), 0);
    EXPECT_GT(Count(c, "SELECT COUNT(*) FROM P_DTRXOT"), 0);
}

}  // namespace
