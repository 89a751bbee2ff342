#include "shell/data_module_emp.h"

#include <charconv>

#include "platform/run/reporter.h"
#include "shell/sql_helpers.h"

namespace shell {

PayGroupWindows::Window PayGroupWindows::Of(std::string_view payGroup)
{
    if (year_ != state_.BasisYear) {  // the CPF recalculation switches the year for a while
        windows_.clear();
        year_ = state_.BasisYear;
    }
    const std::string group(payGroup);
    if (auto it = windows_.find(group); it != windows_.end()) return it->second;

    int year = state_.BasisYearNo;
    std::from_chars(year_.data(), year_.data() + year_.size(), year);
    Window w{core::Date::FromYmd(year, 1, 1), core::Date::FromYmd(year, 12, 31)};
    if (!periods_.Active()) periods_.Open();
    if (periods_.FindKey({db::Value::Text(group), db::Value::Text(year_ + "01")})) {
        const core::Date d = periods_.FieldByName("START_DATE").AsDate();
        if (!d.isNull()) w.start = d;
    }
    if (periods_.FindKey({db::Value::Text(group), db::Value::Text(year_ + "12")})) {
        const core::Date d = periods_.FieldByName("END_DATE").AsDate();
        if (!d.isNull()) w.end = d;
    }
    windows_.emplace(group, w);
    return w;
}

bool PayGroupWindows::Admits(db::Dataset& employee)
{
    // A list without the pay group is judged by the calendar year.
    const db::Field* group = employee.FindField("PAY_GROUP");
    const Window w = Of(group ? group->AsString() : std::string());
    return EmployedInYear(employee, w.start, w.end);
}

}  // namespace shell

namespace {

constexpr const char* kEmployeeColumns =
    "EMPLOYEE.EMP_NO,EMPLOYEE.EMP_NAME,EMPLOYEE.PAY_GROUP,EMPLOYEE.HIRED_DATE,EMPLOYEE.LAST_PAYMENT_DATE,"
    "EMPLOYEE.TERMINATION_DATE";

// Only the user's fixed filter: the pickers offer every employee he may see,
// whatever selection is active (a dialog narrows its own lists by it).
constexpr shell::EmployeeScope kPickerScope{.userFilter = true, .queryFilter = false};

}  // namespace

TDataModuleEmp::TDataModuleEmp(db::Connection& conn, const shell::TSignInState& state, run::Reporter& reporter)
    : wwTableEmp(conn),
      Query1(conn),
      AdsQueryEmp(conn),
      wwTableGroup(conn, "PGRP_TRX"),
      wwTableCode(conn, "CODE"),
      wwQuery1(conn),
      AdsQueryAllw(conn),
      AdsQuery1(conn),
      state_(state),
      windows_(wwTableGroup, state)
{
    wwTableGroup.SetIndexName("PRIMARY");
    wwTableGroup.SetReadOnly(true);
    wwTableCode.SetIndexName("PRIMARY");
    wwTableCode.SetReadOnly(true);

    // The user's scope joins his service rows, so a fixed filter that names
    // EMPSERV columns works here too.
    shell::SetUserEmployeeSql(wwTableEmp, "EMPLOYEE.*", state_, kPickerScope);
    wwTableEmp.SqlAdd("ORDER BY EMPLOYEE.EMP_NO");
    wwTableEmp.SetOnFilterRecord([this](db::Dataset& row) { return wwTableEmpFilterRecord(row); });

    Query1.SetOnFilterRecord([this](db::Dataset& row) { return Query1FilterRecord(row); });
    Query1.SetFiltered(true);

    shell::SetUserEmployeeSql(AdsQueryEmp, kEmployeeColumns, state_, kPickerScope);
    AdsQueryEmp.SqlAdd("ORDER BY EMPLOYEE.EMP_NO");
    AdsQueryEmp.AddCalculatedField("Selected", db::FieldType::Logical);
    AdsQueryEmp.OnCalcFields = [](db::Dataset& d) { d.FieldByName("Selected").SetAsBoolean(false); };
    AdsQueryEmp.SetOnFilterRecord([this](db::Dataset& row) { return Query1FilterRecord(row); });
    AdsQueryEmp.SetFiltered(true);
    AdsQueryEmp.BeforeOpen = [this](db::Dataset& d) {
        shell::ApplyTablePassword(d);
        // A dialog's own text may take the user as a parameter.
        if (db::Param* p = AdsQueryEmp.FindParam("USERID")) p->SetAsString(state_.LoginUserId);
    };

    AdsQueryAllw.SetSql("SELECT * FROM ALLOWNCE WHERE YEAR = :YEAR");
    shell::SetUserEmployeeSql(AdsQuery1, "EMPLOYEE.*", state_, kPickerScope);

    for (db::Query* q : {&Query1, &AdsQueryAllw, &wwQuery1})
        q->BeforeOpen = [](db::Dataset& d) { shell::ApplyTablePassword(d); };
    wwTableEmp.AfterOpen = [](db::Dataset& d) { shell::ApplyTablePassword(d); };

    DataModuleEmpCreate(reporter);
}

TDataModuleEmp::~TDataModuleEmp()
{
    DataModuleEmpDestroy();
}

void TDataModuleEmp::DataModuleEmpCreate(run::Reporter& reporter)
{
    run::ProgressScope progress(reporter, 3, "Opening File wwTableGroup in progress, please wait !");
    wwTableGroup.Open();
    reporter.ProgressMessage("Opening File wwTableEmp in progress, please wait !");
    wwTableEmp.Open();
    wwTableEmp.SetFiltered(true);
    reporter.ProgressMessage("Opening File wwTableCode in progress, please wait !");
    wwTableCode.Open();
}

void TDataModuleEmp::DataModuleEmpDestroy()
{
    for (db::Dataset* ds : {static_cast<db::Dataset*>(&wwTableGroup), static_cast<db::Dataset*>(&wwTableCode),
                            static_cast<db::Dataset*>(&wwTableEmp), static_cast<db::Dataset*>(&wwQuery1),
                            static_cast<db::Dataset*>(&Query1)}) {
        try {
            ds->Close();
        } catch (const std::exception&) {
            // closing on the way out: nothing left to tell anyone
        }
    }
}

bool TDataModuleEmp::InWindow(db::Dataset& row)
{
    // Nothing is filtered while the periods are closed.
    if (!wwTableGroup.Active()) return true;
    return windows_.Admits(row);
}

bool TDataModuleEmp::wwTableEmpFilterRecord(db::Dataset& row) { return InWindow(row); }

bool TDataModuleEmp::Query1FilterRecord(db::Dataset& row) { return InWindow(row); }
