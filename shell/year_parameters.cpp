/*
 * Makes sure the basis year's parameter row exists and gives its empty fields their defaults.
 * EnsureYearParameterRow runs first and leaves the table on that row; FillYearParameterDefaults
 * then completes the row and posts it.
 */
#include "shell/year_parameters.h"

#include <string>

#include "platform/core/date.h"
#include "platform/db/error.h"
#include "platform/db/table.h"
#include "shell/signin_state.h"

namespace shell {

namespace {
using db::Value;
}

bool EnsureYearParameterRow(db::Table& t, const TSignInState& state)
{
    const std::string& y = state.BasisYear;
    // An existing row is left as it is, with the table standing on it.
    if (t.FindKey({Value::Text(y)})) return false;
    std::string companyType, payerId;
    // For basis year N, the organisation type and payer ID come from year N-1's row; without that
    // row both start empty.
    if (t.FindKey({Value::Text(std::to_string(state.BasisYearNo - 1))})) {
        companyType = t.FieldByName("COMPANY_TYPE").AsString();
        payerId = t.FieldByName("PAYER_ID").AsString();
    }
    try {
        t.Append();
        t.FieldByName("YEAR").SetAsString(y);
        t.FieldByName("COMPANY_TYPE").SetAsString(companyType);
        t.FieldByName("PAYER_ID").SetAsString(payerId);
        for (const char* flag : {"PAID_1997_1998", "INCLUDE1", "BONUS_PAID_1999", "INCLUDE2", "IS_CONVERTED"})
            t.FieldByName(flag).SetAsString("F");
        t.Post();
    } catch (const db::Error&) {
        // Two users opening a new year at once: the second one takes the first one's row.
        t.Cancel();
        // The append failed but the row exists now, so another user made it and the table stands
        // on it. Any other failure is thrown on.
        if (!t.FindKey({Value::Text(y)})) throw;
        return false;
    }
    return true;
}

void FillYearParameterDefaults(db::Table& t, const TSignInState& state)
{
    const int y = state.BasisYearNo;
    const std::string& ys = state.BasisYear;
    auto set = [&](const char* name, const std::string& value) {
        db::Field& f = t.FieldByName(name);
        // Only empty fields get a default, and the table goes into edit only when one does.
        if (!f.AsString().empty()) return;
        t.Edit();
        f.SetAsString(value);
    };
    auto setDate = [&](const char* name, core::Date value) {
        db::Field& f = t.FieldByName(name);
        const core::Date d = f.AsDate();
        // A null date or a date with serial 0 counts as empty.
        if (!d.isNull() && d.serial() != 0) return;
        t.Edit();
        f.SetAsDate(value);
    };
    setDate("1997_BONUS_DECLARED", core::Date::FromYmd(y - 1, 12, 31));
    setDate("1998_BONUS_DECLARED", core::Date::FromYmd(y, 12, 31));
    setDate("DIRECTOR_APPROVAL", core::Date::FromYmd(y, 12, 31));
    set("NSP1", "NSP");
    set("COMPANY_TYPE", "6");
    set("COMM_PAYMENT", "M");
    set("COMM_PERIOD1", ys + "01");
    set("COMM_PERIOD2", ys + "12");
    set("BONUS_FROM", ys + "01");
    set("BONUS_TO", ys + "12");
    set("PAID_1997_1998", "F");
    set("BONUS_PAID_1999", "F");
    set("INCOME_TAX", "F");
    t.Post();
}

}  // namespace shell
