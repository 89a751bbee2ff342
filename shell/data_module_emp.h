// The employee lists behind the "from employee" / "to employee" pickers and
// the selection grids of the dialogs that print or report over a range of
// employees (the year-end print dialogs, the form print dialog, the voluntary
// CPF report). Each list holds only the signed-in user's employees (his
// service rows and his fixed filter) who were employed in the basis year,
// judged by their pay group's periods.
//
// A dialog creates the module when it is created, owns it, uses its datasets
// by name and deletes it when it is destroyed.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/date.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "shell/signin_state.h"

namespace run {
class Reporter;
}

namespace shell {

// The employment window of each pay group in the basis year: from the
// START_DATE of its period BasisYear + "01" to the END_DATE of its period
// BasisYear + "12" (PGRP_TRX), each falling back to 1 January or 31 December
// where the pay group has no such row (or the row no such date). Each pay
// group is looked up once per basis year.
class PayGroupWindows {
public:
    struct Window {
        core::Date start, end;
    };

    // periods: PGRP_TRX on its key PAY_GROUP;PERIOD (opened when first needed).
    PayGroupWindows(db::Table& periods, const TSignInState& state) : periods_(periods), state_(state) {}

    Window Of(std::string_view payGroup);
    // Whether the employee row (PAY_GROUP, HIRED_DATE, LAST_PAYMENT_DATE) was
    // employed within his pay group's window.
    bool Admits(db::Dataset& employee);
    // Forgets what was read (the periods changed).
    void Forget() { windows_.clear(); }

private:
    db::Table& periods_;
    const TSignInState& state_;
    std::string year_;  // the basis year the windows were read for
    std::unordered_map<std::string, Window> windows_;
};

}  // namespace shell

class TDataModuleEmp {
public:
    // Opens the pay group periods, the employee list and the code table, with
    // the progress messages told through the reporter. The state is read
    // whenever a list is filtered or opened, so it must outlive the module.
    TDataModuleEmp(db::Connection& conn, const shell::TSignInState& state, run::Reporter& reporter);
    ~TDataModuleEmp();
    TDataModuleEmp(const TDataModuleEmp&) = delete;
    TDataModuleEmp& operator=(const TDataModuleEmp&) = delete;

    // The user's employees in EMP_NO order: the form print dialog's and the
    // voluntary CPF report's pickers, whose default range is its first and
    // last EMP_NO. Filtered by the employment window.
    db::Query wwTableEmp;
    // The year-end print dialog's range pickers; its SQL is set by the
    // dialog before it opens. Filtered by the employment window.
    db::Query Query1;
    // The year-end print dialog's selection grid: the user's employees by
    // EMP_NO (EMP_NO, EMP_NAME, PAY_GROUP, HIRED_DATE, LAST_PAYMENT_DATE,
    // TERMINATION_DATE and the calculated Boolean Selected). The dialog may
    // replace its SQL; a :USERID in it is set to the signed-in user on open.
    // Filtered by the employment window.
    db::Query AdsQueryEmp;
    db::Table wwTableGroup;  // PGRP_TRX by PAY_GROUP;PERIOD: the windows
    db::Table wwTableCode;   // CODE
    db::Query wwQuery1;      // no text of its own
    db::Query AdsQueryAllw;  // the ALLOWNCE rows of :YEAR
    db::Query AdsQuery1;     // the user's employees, every column

    bool wwTableEmpFilterRecord(db::Dataset& row);
    bool Query1FilterRecord(db::Dataset& row);  // also AdsQueryEmp's

private:
    void DataModuleEmpCreate(run::Reporter& reporter);
    void DataModuleEmpDestroy();
    bool InWindow(db::Dataset& row);

    const shell::TSignInState& state_;
    shell::PayGroupWindows windows_;
};
