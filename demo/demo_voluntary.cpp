// Year-end rows of the demo company that the IR8S editor and the voluntary
// CPF set-up show, on top of what the payroll and submission writers leave:
//   - the IR8S months of an employee who took over from his earlier number,
//     as "New" fills them from the records of both numbers, with three blank
//     refund rows;
//   - the voluntary rates of the next year for the employee whose employer
//     pays voluntary CPF, as "Add" seeds them from his standing rates.
// Only the hand-made demo company gets them.
#include <string>

#include "computation/ir8s_editor.h"
#include "demo/demo_extras.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "shell/signin_state.h"

namespace demo {

namespace {

using db::Value;

std::string FirstOf(db::Connection& c, const std::string& sql)
{
    db::Query q(c);
    q.SetSql(sql);
    q.Open();
    return q.Eof() ? std::string() : q.Fields(0).AsString();
}

void LinkedEmployeeMonths(db::Connection& c, const shell::TSignInState& year)
{
    const std::string emp = FirstOf(c, "SELECT EMP_NO2 FROM EMPMERGE WHERE EMP_NO2 NOT IN "
                                       "(SELECT EMPCODE FROM IR8S WHERE EMPCODE IS NOT NULL) ORDER BY EMP_NO2");
    if (emp.empty()) return;
    for (const computation::IR8SMonth& m : computation::IR8SMonthsFromYtd(c, year, emp)) {
        if (!m.payroll) {
            c.Execute("INSERT INTO IR8S (EMPCODE, PERIOD) VALUES (:E, :P)", {{"E", Value::Text(emp)}, {"P", Value::Text(m.period)}});
            continue;
        }
        c.Execute("INSERT INTO IR8S (EMPCODE, PERIOD, CPFOWWAGE, OWCPFEMPER, OWCPFEMPEE, CPFAWWAGE, AWCPFEMPER, "
                  "AWCPFEMPEE) VALUES (:E, :P, :OW, :OWER, :OWEE, :AW, :AWER, :AWEE)",
                  {{"E", Value::Text(emp)}, {"P", Value::Text(m.period)}, {"OW", Value::Money(m.cpfOwWage)},
                   {"OWER", Value::Money(m.owCpfEmper)}, {"OWEE", Value::Money(m.owCpfEmpee)},
                   {"AW", Value::Money(m.cpfAwWage)}, {"AWER", Value::Money(m.awCpfEmper)},
                   {"AWEE", Value::Money(m.awCpfEmpee)}});
    }
    for (int i = 0; i < 3; ++i)
        c.Execute("INSERT INTO IRREFUND (EMPCODE, YEAR1) VALUES (:E, :Y)",
                  {{"E", Value::Text(emp)}, {"Y", Value::Text(year.BasisYear)}});
}

void NextYearsVoluntaryRates(db::Connection& c, const shell::TSignInState& year)
{
    const std::string emp =
        FirstOf(c, "SELECT EMP_NO FROM EMPLOYEE WHERE ER_VOLNTRY_FUND <> 0 OR EE_VOLNTRY_FUND <> 0 ORDER BY EMP_NO");
    if (emp.empty()) return;
    db::Query q(c);
    q.SetSql("SELECT EE_VOLNTRY_FUND, ER_VOLNTRY_FUND FROM EMPLOYEE WHERE EMP_NO = :E");
    q.ParamByName("E").SetAsString(emp);
    q.Open();
    const Value ee = Value::Money(q.Fields(0).AsCurrency()), er = Value::Money(q.Fields(1).AsCurrency());
    q.Close();
    for (int m = 1; m <= 12; ++m) {
        const std::string period = std::to_string((year.BasisYearNo + 1) * 100 + m);
        db::Query has(c);
        has.SetSql("SELECT COUNT(*) FROM EMPVOL WHERE EMP_NO = :E AND PERIOD = :P");
        has.ParamByName("E").SetAsString(emp);
        has.ParamByName("P").SetAsString(period);
        has.Open();
        const bool there = has.Fields(0).AsInteger() > 0;
        has.Close();
        if (!there)
            c.Execute("INSERT INTO EMPVOL (EMP_NO, PERIOD, EE_VOL, ER_VOL) VALUES (:E, :P, :EE, :ER)",
                      {{"E", Value::Text(emp)}, {"P", Value::Text(period)}, {"EE", ee}, {"ER", er}});
    }
}

void WriteVoluntaryRows(db::Connection& c, const ExtraContext& ctx)
{
    if (ctx.generated) return;
    const shell::TSignInState year;  // the basis year 2013
    LinkedEmployeeMonths(c, year);
    NextYearsVoluntaryRates(c, year);
}

}  // namespace

static RegisterExtra reg(85, "ir8s and voluntary", &WriteVoluntaryRows);

}  // namespace demo
