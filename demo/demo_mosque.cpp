// The mosque-fund split of the demo company's Muslim staff, as "MOSQ Setup"
// shows it after "Generate": one row per employee with a MOSQ deduction in
// 2013, split into the mosque fund and Mendaki by the 2013 threshold table.
// The payroll office has checked the first row by hand and marked it to be
// kept ("Overwrite?"), with the same figures, so the IR8A build reads the same
// shares whether it regenerates the rows or not. Only the hand-made demo
// company gets them; every IR8A build writes them for the others.
#include "computation/mosque_fund.h"
#include "demo/demo_extras.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "shell/signin_state.h"

namespace demo {

namespace {

void WriteMosqueFund(db::Connection& c, const ExtraContext& ctx)
{
    if (ctx.generated) return;
    const shell::TSignInState year;  // basis year 2013, the main company's pay
    computation::GenerateMosqFund(c, year);
    db::Query first(c);
    first.SetSql("SELECT MIN(EMP_NO) FROM CONTR_FUND WHERE YEAR = '2013' AND CATEGORY = 'MOSQ'");
    first.Open();
    const std::string emp = first.Eof() ? std::string() : first.Fields(0).AsString();
    first.Close();  // no write while a read is open
    if (emp.empty()) return;
    c.Execute("UPDATE CONTR_FUND SET ADJUST = 'T' WHERE YEAR = '2013' AND CATEGORY = 'MOSQ' AND EMP_NO = :E",
              {{"E", db::Value::Text(emp)}});
}

RegisterExtra reg(60, "mosque fund", &WriteMosqueFund);

}  // namespace

}  // namespace demo
