// The demo company's year-to-date records after a CPF recalculation, checked
// against the CPF Board's 2013 figures worked out here (shared/data
// figures-2013.md): full rates by age from $1,500 a month, the $5,000 monthly
// ceiling, the total rounded to the dollar, the employee's share cut and the
// employer's the rest; the company's voluntary 2% on top for the one employee
// it pays it for.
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

// Whole dollars of an amount in cents times a rate in hundredths of a percent.
struct Shares {
    int64_t ee, er;  // the employee's share negative, as recorded
};
Shares Cpf(int64_t twCents, int64_t eeBp, int64_t erBp, int64_t volBp)
{
    const int64_t scale = 100 * 10000;  // cents x hundredths of a percent per dollar
    const int64_t ee = twCents * eeBp / scale;
    const int64_t total = (twCents * (eeBp + erBp) + scale / 2) / scale;
    const int64_t vol = (twCents * volBp + scale / 2) / scale;
    return {-ee, total - ee + vol};
}

struct Rates {
    int64_t er, ee;  // hundredths of a percent
};
Rates ByAge(int64_t months)
{
    if (months <= 50 * 12) return {1600, 2000};
    if (months <= 55 * 12) return {1400, 1850};
    if (months <= 60 * 12) return {1050, 1300};
    if (months <= 65 * 12) return {700, 750};
    return {650, 500};
}

int64_t Cents(Currency c) { return c.rounded(2).raw() / 100; }
int64_t Dollars(Currency c) { return c.rounded(0).raw() / Currency::kScale; }

TEST(CpfRecalcDemo, RecalculatedRecordsAgreeWithThe2013RatesAndRounding)
{
    testing_db::TempDb dir;
    const std::string folder = dir.path() + "/DEMO";
    testing_demo::CopyCompany(folder);
    db::Connection c;
    testing_db::Connect(c, folder, false);
    shell::RebuildUserServiceTable(c, "ADMIN", 2013);
    shell::TSignInState state;
    state.LoginUserId = "ADMIN";

    auto recorded = [&] {
        db::Query q(c);
        q.SetSql("SELECT SUM(CPFOWWAGE), SUM(CPFAWWAGE), SUM(ACTUAL_AW_PAID), SUM(EMPLOYEECPF), SUM(EMPLOYERCPF) "
                 "FROM YTDEMPL");
        q.Open();
        std::string s;
        for (int i = 0; i < 5; ++i) s += q.Fields(i).AsCurrency().toString2() + " ";
        return s;
    };
    const std::string before = recorded();
    computation::CpfRecalculation run(c, state, {});
    ASSERT_EQ(run.Check(), "");
    run.ReadEmployees();
    while (run.RunBatch() > 0) {
    }
    EXPECT_GT(run.EmployeesWithPay(), 40u);
    EXPECT_TRUE(run.Warnings().empty());
    EXPECT_EQ(recorded(), before);  // the recalculation keeps what the payroll recorded

    struct Employee {
        std::string levy;
        Date dob, pr;
        int64_t volBp;
    };
    std::map<std::string, Employee> staff;
    {
        db::Query q(c);
        q.SetSql("SELECT EMP_NO, COALESCE(CATEGORY, FUND_LEVY), DOB, PR_APPROVE_DATE, ER_VOLNTRY_FUND FROM EMPLOYEE");
        for (q.Open(); !q.Eof(); q.Next())
            staff[q.Fields(0).AsString()] = {q.Fields(1).AsString(), q.Fields(2).AsDate(), q.Fields(3).AsDate(),
                                             Cents(q.Fields(4).AsCurrency())};
    }
    struct Month {
        Currency ow, aw, paid, ee, er, nspRate, nspDaily;
        std::map<char, std::array<Currency, 4>> split;  // by cycle: OW ee, OW er, AW ee, AW er
    };
    std::map<std::pair<std::string, std::string>, Month> months;
    {
        db::Query q(c);
        q.SetSql("SELECT EMPCODE, PERIOD, CYCLE, CPFOWWAGE, CPFAWWAGE, ACTUAL_AW_PAID, EMPLOYEECPF, EMPLOYERCPF, "
                 "NSPRATE, NSPDAILY, OWCPFEMPEE, OWCPFEMPER, AWCPFEMPEE, AWCPFEMPER FROM YTDEMPL "
                 "WHERE PERIOD BETWEEN '201301' AND '201312'");
        for (q.Open(); !q.Eof(); q.Next()) {
            Month& m = months[{q.Fields(0).AsString(), q.Fields(1).AsString()}];
            m.ow += q.Fields(3).AsCurrency();
            m.aw += q.Fields(4).AsCurrency();
            m.paid += q.Fields(5).AsCurrency();
            m.ee += q.Fields(6).AsCurrency();
            m.er += q.Fields(7).AsCurrency();
            m.nspRate += q.Fields(8).AsCurrency();
            m.nspDaily += q.Fields(9).AsCurrency();
            m.split[q.Fields(2).AsString()[0]] = {q.Fields(10).AsCurrency(), q.Fields(11).AsCurrency(),
                                                  q.Fields(12).AsCurrency(), q.Fields(13).AsCurrency()};
        }
    }

    int checked = 0, withAw = 0, aboveCeiling = 0, withVoluntary = 0;
    for (const auto& [key, m] : months) {
        const auto& [no, period] = key;
        const Employee& e = staff.at(no);
        const int64_t monthNo = std::stoi(period.substr(0, 4)) * 12 + std::stoi(period.substr(4, 2));
        auto monthsSince = [&](Date d) { return monthNo - (d.year() * 12 + d.month()); };
        // Citizens, and PRs from their third year, pay the full rates from $1,500 a month.
        const bool citizen = e.levy == "CLASS1";
        const bool thirdYearPr = (e.levy == "PR" || e.levy == "PR_ER") && !e.pr.isNull() && monthsSince(e.pr) > 24;
        if (!(citizen || thirdYearPr) || m.ow + m.aw < Currency::FromWhole(1500)) continue;
        const Rates r = ByAge(monthsSince(e.dob));
        const int64_t owCents = std::min<int64_t>(Cents(m.ow), 500000);
        const Shares month = Cpf(owCents + Cents(m.paid), r.ee, r.er, e.volBp);
        SCOPED_TRACE(no + " " + period);
        EXPECT_EQ(Dollars(m.ee), month.ee);
        EXPECT_EQ(Dollars(m.er), month.er);
        EXPECT_EQ(Dollars(m.nspRate), month.er - Cpf(owCents + Cents(m.paid), r.ee, r.er, 0).er);  // the voluntary part
        EXPECT_EQ(m.nspDaily, Currency());

        // The split lands on the end-of-month record: the AW part is the AW
        // paid at the month's rates; above the ceiling the OW part is worked
        // on $5,000 and the AW part is the rest.
        const auto& s = m.split.at('E');
        const Shares aw = m.paid.isZero() ? Shares{0, 0} : Cpf(Cents(m.paid), r.ee, r.er, e.volBp);
        Shares ow{month.ee - aw.ee, month.er - aw.er};
        if (m.ow > Currency::FromWhole(5000)) {
            ow = Cpf(500000, r.ee, r.er, e.volBp);
            ++aboveCeiling;
        }
        const Shares awPart = m.paid.isZero() ? Shares{0, 0} : Shares{month.ee - ow.ee, month.er - ow.er};
        EXPECT_EQ(Dollars(s[0]), ow.ee);
        EXPECT_EQ(Dollars(s[1]), ow.er);
        EXPECT_EQ(Dollars(s[2]), awPart.ee);
        EXPECT_EQ(Dollars(s[3]), awPart.er);
        ++checked;
        withAw += !m.paid.isZero();
        withVoluntary += e.volBp != 0;
    }
    // The checks covered the cases that matter.
    EXPECT_GT(checked, 250);
    EXPECT_GT(withAw, 20);
    EXPECT_GT(aboveCeiling, 12);
    EXPECT_EQ(withVoluntary, 12);
}

}  // namespace
