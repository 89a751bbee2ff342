/*
 * Works out each pay group's employment window for the basis year from its PGRP_TRX period rows
 * and checks employee rows against it. Windows are cached per group, so the read-only periods
 * table, opened on first need, is read only on a group's first lookup.
 */
#include "computation/year_employees.h"

#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

namespace computation {

PayGroupYear::PayGroupYear(db::Connection& conn, const shell::TSignInState& state)
    : periods_(conn, "PGRP_TRX"), state_(state)
{
    periods_.SetIndexName("PRIMARY");
    periods_.SetReadOnly(true);
}

PayGroupYear::Window PayGroupYear::Of(std::string_view payGroup)
{
    const std::string group(payGroup);
    // A group seen before returns its cached window without touching the table.
    if (auto it = windows_.find(group); it != windows_.end()) return it->second;
    Window w{core::Date::FromYmd(state_.BasisYearNo, 1, 1), core::Date::FromYmd(state_.BasisYearNo, 12, 31)};
    if (!periods_.Active()) periods_.Open();
    // Periods are keyed by pay group and a period text of year and month, such as "201301".
    if (periods_.FindKey({db::Value::Text(group), db::Value::Text(state_.BasisYear + "01")})) {
        const core::Date d = periods_.FieldByName("START_DATE").AsDate();
        if (!d.isNull()) w.start = d;
    }
    if (periods_.FindKey({db::Value::Text(group), db::Value::Text(state_.BasisYear + "12")})) {
        const core::Date d = periods_.FieldByName("END_DATE").AsDate();
        if (!d.isNull()) w.end = d;
    }
    windows_.emplace(group, w);
    return w;
}

bool PayGroupYear::Admits(db::Dataset& employee)
{
    const Window w = Of(employee.FieldByName("PAY_GROUP").AsString());
    return shell::EmployedInYear(employee, w.start, w.end);
}

}  // namespace computation
