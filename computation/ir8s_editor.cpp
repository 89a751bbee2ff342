/*
 * Builds an employee's IR8S month rows from year-to-date CPF sums, writes them with blank refund
 * rows, and checks refund rows. IR8SMonthsFromYtd resolves the linked number first and sums both
 * numbers' YTDEMPL rows per period. It then reads the IR8APARA bonus flags once and hands them to
 * AdjustWithFlags for each month that has payroll rows. NewIR8SRows gets those months before it
 * opens its transaction and only appends rows that are still missing. RefundWarnings works on a
 * RefundRow read by From, whose dates already treat the payroll's zero date as empty.
 */
#include "computation/ir8s_editor.h"

#include <charconv>

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

namespace computation {

using core::Currency;
using core::Date;
using db::Value;

namespace {

// Appends the month as two digits, so month must be 0 to 99; for example year "2008" and month 7
// give "200807".
std::string MonthPeriod(std::string_view year, int month)
{
    std::string p(year);
    p += static_cast<char>('0' + month / 10);
    p += static_cast<char>('0' + month % 10);
    return p;
}

// The payroll's zero date (30 December 1899) means "no date" as much as NULL does.
Date DateOf(db::Dataset& row, const char* field)
{
    const Date d = row.FieldByName(field).AsDate();
    return d.isNull() || d.serial() == 0 ? Date() : d;
}

// Parses only the leading digits, so "2008x" gives 2008; if the text does not start with a digit,
// y stays 0, and every filled date then fails the year check in RefundWarnings.
int YearOf(std::string_view year)
{
    int y = 0;
    std::from_chars(year.data(), year.data() + year.size(), y);
    return y;
}

// When found stays false, AdjustWithFlags returns the wages untouched, so a year without an
// IR8APARA row gets no bonus correction.
struct BonusFlags {
    bool found = false;
    bool paid1997 = false;    // PAID_1997_1998 = "T"
    std::string bonusPeriod;  // BONUS_PERIOD
    bool paid1999 = false;    // BONUS_PAID_1999 = "T"
};

// Looks up the basis year on the PRIMARY index of a read-only table; a missing row returns the
// default flags.
BonusFlags ReadBonusFlags(db::Connection& conn, const shell::TSignInState& state)
{
    db::Table para(conn, "IR8APARA");
    para.SetIndexName("PRIMARY");
    para.SetReadOnly(true);
    para.Open();
    BonusFlags f;
    if (!para.FindKey({Value::Text(state.BasisYear)})) return f;
    f.found = true;
    f.paid1997 = para.FieldByName("PAID_1997_1998").AsString() == "T";
    f.bonusPeriod = para.FieldByName("BONUS_PERIOD").AsString();
    f.paid1999 = para.FieldByName("BONUS_PAID_1999").AsString() == "T";
    return f;
}

Currency AdjustWithFlags(db::Connection& conn, const shell::TSignInState& state, const BonusFlags& flags,
                         std::string_view empNo, std::string_view period, Currency aw)
{
    if (!flags.found) return aw;
    // December walks on through the following year; any other month takes its own rows.
    const bool december = period.size() == 6 && period.substr(4) == "12";
    db::Query q(conn);
    shell::ApplyTablePassword(q);
    q.SqlAdd("SELECT PERIOD, BONUS FROM EMPBONUS WHERE EMPCODE = :EMPCODE");
    q.SqlAdd(december ? "AND PERIOD >= :PERIOD AND PERIOD <= :LAST" : "AND PERIOD = :PERIOD");
    q.SqlAdd("ORDER BY PERIOD");
    q.ParamByName("EMPCODE").SetAsString(empNo);
    q.ParamByName("PERIOD").SetAsString(period);
    if (december) q.ParamByName("LAST").SetAsString(state.AssessmentYear + "12");
    q.Open();
    // Rows arrive in period order, and each one changes aw in turn with rounding to cents after
    // every step. For example, aw 1000.00, a bonus of 200.00 in 200806, BONUS_PERIOD "200812" and
    // paid1997 give 800.00. A row that fails the first test is added only with paid1999; with
    // neither flag set it is ignored.
    for (; !q.Eof(); q.Next()) {
        const std::string bonusPeriod = q.Fields(0).AsString();
        const Currency bonus = q.Fields(1).AsCurrency();
        if (bonusPeriod.compare(0, 4, state.BasisYear) == 0 && flags.paid1997 && bonusPeriod <= flags.bonusPeriod)
            aw = (aw - bonus).rounded(2);
        else if (flags.paid1999)
            aw = (aw + bonus).rounded(2);
    }
    return aw;
}

// Whether the employee is one the signed-in user may see.
bool InUserScope(db::Connection& conn, const shell::TSignInState& state, std::string_view empNo)
{
    // Applies the user's filter but not the active query's, so an employee outside the current
    // query but within the user's rights still counts.
    db::Query q(conn);
    shell::SetUserEmployeeSql(q, "EMPLOYEE.EMP_NO", state, {.userFilter = true, .queryFilter = false});
    q.SqlAdd("AND EMPLOYEE.EMP_NO = :EMPNO");
    q.ParamByName("EMPNO").SetAsString(empNo);
    q.Open();
    const bool found = !q.Eof();
    q.Close();
    return found;
}

}  // namespace

// When several EMPMERGE rows name him, only the first row the query returns is used; an empty
// EMP_NO1 also falls back to his own number.
std::string LinkedEmployeeNo(db::Connection& conn, std::string_view empNo)
{
    db::Query q(conn);
    q.SetSql("SELECT EMP_NO1 FROM EMPMERGE WHERE EMP_NO2 = :EMPNO");
    q.ParamByName("EMPNO").SetAsString(empNo);
    q.Open();
    std::string linked = q.Eof() ? std::string() : q.Fields(0).AsString();
    q.Close();
    return linked.empty() ? std::string(empNo) : linked;
}

Currency AdjustIR8SBonus(db::Connection& conn, const shell::TSignInState& state, std::string_view empNo,
                         std::string_view period, Currency cpfAwWage)
{
    return AdjustWithFlags(conn, state, ReadBonusFlags(conn, state), empNo, period, cpfAwWage);
}

std::vector<IR8SMonth> IR8SMonthsFromYtd(db::Connection& conn, const shell::TSignInState& state,
                                         std::string_view empNo)
{
    // Without a link, both EMPCODE parameters get the same number, and the OR then matches only
    // his own rows.
    const std::string linked = LinkedEmployeeNo(conn, empNo);
    db::Query q(conn);
    shell::ApplyTablePassword(q);
    q.SqlAdd("SELECT PERIOD, SUM(CPFOWWAGE) AS CPFOWWAGE, SUM(OWCPFEMPER) AS OWCPFEMPER,");
    q.SqlAdd("SUM(OWCPFEMPEE) AS OWCPFEMPEE, SUM(CPFAWWAGE) AS CPFAWWAGE,");
    q.SqlAdd("SUM(AWCPFEMPER) AS AWCPFEMPER, SUM(AWCPFEMPEE) AS AWCPFEMPEE");
    q.SqlAdd("FROM \"YTDEMPL.adt\" YTDEMPL");
    // Both numbers, and only the basis year's months: the OR stands in brackets.
    q.SqlAdd("WHERE (YTDEMPL.EMPCODE = :EMPCODE1 OR YTDEMPL.EMPCODE = :EMPCODE2)");
    q.SqlAdd("AND (YTDEMPL.PERIOD >= :PERIOD1 AND YTDEMPL.PERIOD <= :PERIOD2)");
    q.SqlAdd("GROUP BY PERIOD ORDER BY PERIOD");
    q.ParamByName("EMPCODE1").SetAsString(empNo);
    q.ParamByName("EMPCODE2").SetAsString(linked);
    q.ParamByName("PERIOD1").SetAsString(state.BasisYear + "01");
    q.ParamByName("PERIOD2").SetAsString(state.BasisYear + "12");
    q.Open();

    // Every period is set in advance, so months without YTD rows still come back, with payroll
    // false and zero amounts.
    std::vector<IR8SMonth> months(12);
    for (int m = 1; m <= 12; ++m) months[m - 1].period = MonthPeriod(state.BasisYear, m);
    for (; !q.Eof(); q.Next()) {
        const std::string period = q.FieldByName("PERIOD").AsString();
        for (IR8SMonth& month : months) {
            if (month.period != period) continue;
            // Rounds each column after the pay cycles are summed, not row by row.
            auto cents = [&q](const char* f) { return q.FieldByName(f).AsCurrency().rounded(2); };
            month.payroll = true;
            month.cpfOwWage = cents("CPFOWWAGE");
            month.cpfAwWage = cents("CPFAWWAGE");
            month.owCpfEmper = cents("OWCPFEMPER");
            month.owCpfEmpee = cents("OWCPFEMPEE");
            month.awCpfEmper = cents("AWCPFEMPER");
            month.awCpfEmpee = cents("AWCPFEMPEE");
        }
    }
    q.Close();

    const BonusFlags flags = ReadBonusFlags(conn, state);
    for (IR8SMonth& month : months)
        if (month.payroll) month.cpfAwWage = AdjustWithFlags(conn, state, flags, empNo, month.period, month.cpfAwWage);
    return months;
}

NewIR8SOutcome NewIR8SRows(db::Connection& conn, const shell::TSignInState& state, std::string_view empNo,
                           std::string_view editorYear)
{
    NewIR8SOutcome out;
    // Refuses before any payroll read or write when the number is empty or outside the user's
    // scope.
    if (empNo.empty() || !InUserScope(conn, state, empNo)) {
        out.result = run::Result::Refused;
        return out;
    }
    const std::vector<IR8SMonth> months = IR8SMonthsFromYtd(conn, state, empNo);

    db::TransactionScope tx(conn);
    db::Table ir8s(conn, "IR8S");
    ir8s.SetIndexName("PRIMARY");
    shell::ApplyTablePassword(ir8s);
    ir8s.Open();
    // The January row serves as the marker. If it exists, nothing is written, even when other
    // months are missing. If it is absent, each month is looked up again, and only the appended
    // ones are counted.
    if (!ir8s.FindKey({Value::Text(empNo), Value::Text(state.BasisYear + "01")})) {
        for (const IR8SMonth& m : months) {
            if (ir8s.FindKey({Value::Text(empNo), Value::Text(m.period)})) continue;
            ir8s.Append();
            ir8s.FieldByName("EMPCODE").SetAsString(empNo);
            ir8s.FieldByName("PERIOD").SetAsString(m.period);
            // A month without payroll is posted with its key fields only.
            if (m.payroll) {
                ir8s.FieldByName("CPFOWWAGE").SetAsCurrency(m.cpfOwWage);
                ir8s.FieldByName("CPFAWWAGE").SetAsCurrency(m.cpfAwWage);
                ir8s.FieldByName("OWCPFEMPER").SetAsCurrency(m.owCpfEmper);
                ir8s.FieldByName("OWCPFEMPEE").SetAsCurrency(m.owCpfEmpee);
                ir8s.FieldByName("AWCPFEMPER").SetAsCurrency(m.awCpfEmper);
                ir8s.FieldByName("AWCPFEMPEE").SetAsCurrency(m.awCpfEmpee);
            }
            ir8s.Post();
            ++out.monthsWritten;
        }
    }
    ir8s.Close();

    db::Table refund(conn, "IRREFUND");
    refund.SetIndexName("PRIMARY");
    shell::ApplyTablePassword(refund);
    refund.Open();
    // Seeks only the employee and the year, so any existing refund row for editorYear stops all
    // three rows. Each appended row carries only EMPCODE and YEAR1.
    if (!refund.FindKey({Value::Text(empNo), Value::Text(editorYear)})) {
        for (int i = 0; i < 3; ++i) {
            refund.Append();
            refund.FieldByName("EMPCODE").SetAsString(empNo);
            refund.FieldByName("YEAR1").SetAsString(editorYear);
            refund.Post();
            ++out.refundRowsWritten;
        }
    }
    refund.Close();
    // Both tables' new rows are committed together, only after both have been written.
    tx.Commit();
    return out;
}

// Compares as text, so with year "2008" the value "200800" fails as below "200801" and "200813"
// fails as above "200812"; any length other than six fails.
bool IR8SPeriodInYear(std::string_view period, std::string_view year)
{
    const std::string first = MonthPeriod(year, 1), last = MonthPeriod(year, 12);
    return period.size() == 6 && period >= first && period <= last;
}

RefundRow RefundRow::From(db::Dataset& row)
{
    RefundRow r;
    auto money = [&row](const char* f) { return row.FieldByName(f).AsCurrency(); };
    r.addWages = money("ADD_WAGES");
    r.fromDate = DateOf(row, "ADD_FROM_DATE");
    r.toDate = DateOf(row, "ADD_TO_DATE");
    r.payDate = DateOf(row, "ADD_PAY_DATE");
    r.eeInt = money("EE_INT");
    r.eeRefund = money("EE_REFUND");
    r.erInt = money("ER_INT");
    r.erRefund = money("ER_REFUND");
    r.refundEeDate = DateOf(row, "REFUND_EE_DATE");
    r.refundErDate = DateOf(row, "REFUND_ER_DATE");
    return r;
}

std::vector<std::string> RefundWarnings(const RefundRow& r, std::string_view editorYear)
{
    std::vector<std::string> out;
    // An empty date compares as the earliest of all, as the payroll's zero date does.
    auto before = [](Date a, Date b) {
        if (a.isNull()) return !b.isNull();
        return !b.isNull() && a < b;
    };
    const int year = YearOf(editorYear);

    if (before(r.toDate, r.fromDate)) out.push_back("To Date must be greater than From Date !");
    const std::string yearMessage = "Date must be within " + std::string(editorYear) + " Year !";
    if (!r.fromDate.isNull() && r.fromDate.year() != year) out.push_back(yearMessage);
    if (!r.toDate.isNull() && r.toDate.year() != year) out.push_back(yearMessage);
    if (!r.payDate.isNull() && before(r.payDate, r.toDate))
        out.push_back("Paid Date must be greater than or equal to To date !");
    const char* const refundDateMessage = "Employee Refund Date must be greater than or equal to Paid Date !";
    if (!r.refundEeDate.isNull() && before(r.refundEeDate, r.payDate)) out.push_back(refundDateMessage);
    if (!r.refundErDate.isNull() && before(r.refundErDate, r.payDate)) out.push_back(refundDateMessage);

    // Counts the four filled fields from 0 to 4 and warns only on a partial fill; for example,
    // wages and From Date alone give 2.
    const int filled = !r.addWages.isZero() + !r.fromDate.isNull() + !r.toDate.isNull() + !r.payDate.isNull();
    if (filled > 0 && filled < 4)
        out.push_back("Additional wages & From Date & To date & Payment Date must not be blank !");

    const char* const erDate = "Refund given to employer Date cannot be blank !";
    const char* const eeDate = "Refund given to employee Date cannot be blank !";
    // An amount and its interest can each add the same blank-date message, so it may appear twice.
    if (!r.erRefund.isZero() && r.refundErDate.isNull()) out.push_back(erDate);
    if (!r.eeRefund.isZero() && r.refundEeDate.isNull()) out.push_back(eeDate);
    if (!r.erInt.isZero() && r.refundErDate.isNull()) out.push_back(erDate);
    if (!r.eeInt.isZero() && r.refundEeDate.isNull()) out.push_back(eeDate);

    // A row counts as having no wages only when the wages are not positive and From Date is blank;
    // negative wages with a From Date pass.
    const bool noWages = r.addWages <= Currency() && r.fromDate.isNull();
    const char* const wagesMessage = "Addtional Wages and From Date cannot be blank !";
    // A filled refund date demands wages, the refund and the interest. Together with the checks
    // above, a refund amount without a date and a date without an amount are both reported.
    if (!r.refundErDate.isNull()) {
        if (noWages) out.push_back(wagesMessage);
        if (r.erRefund.isZero()) out.push_back("Refund given to employer cannot be blank !");
        if (r.erInt.isZero())
            out.push_back("Refund amt applicable to interest on employer contribution cannot be blank !");
    }
    if (!r.refundEeDate.isNull()) {
        if (noWages) out.push_back(wagesMessage);
        if (r.eeRefund.isZero()) out.push_back("Refund given to employee cannot be blank !");
        if (r.eeInt.isZero())
            out.push_back("Refund amt applicable to interest on employee contribution cannot be blank !");
    }
    return out;
}

}  // namespace computation
