// The Appendix 8B rows of APPD8B as the share-option form keeps them: the
// company a new page names, a whole page made or deleted at once, the
// computed columns of a row, and "&Recalculate" over a list of employees.
// The form (shell/form_share.h) only gathers what the user chose and calls these.
#pragma once

#include <string>
#include <vector>

#include "platform/run/reporter.h"
#include "shell/share_gains.h"

namespace db {
class Connection;
class Dataset;
}  // namespace db

namespace shell {

struct TSignInState;

// The registration number and name a new page's rows carry.
struct ShareCompany {
    std::string regNo;  // RCB_NO
    std::string name;   // COMPY_NAME
};

// With `populate`, the company row of the basis year (PAYPARA1); then, with
// `subCompany` and whatever `populate` says, the chosen sub-company's
// PAYPARA2 row where the database holds several companies.
ShareCompany ShareRowCompany(db::Connection& conn, const TSignInState& state, bool populate, bool subCompany = true);

// The figures of a row; an empty number counts as 0.
ShareFigures FiguresOf(db::Dataset& row);
// Writes the gains into the row's computed columns (the row in edit or insert state).
void WriteGains(db::Dataset& row, const ShareGains& gains);

// "&New": the thirteen rows of the employee's page, in one transaction (the
// caller's, when he holds one),
// unless he already has a plan row of the first section on it (then nothing
// is written and rowsWritten is 0). The rows are computed as a blank row on
// the first tab is: both gross amounts 0, the section gains left empty.
struct NewSharePageOutcome {
    int rowsWritten = 0;
};
NewSharePageOutcome NewSharePage(db::Connection& conn, const TSignInState& state, const std::string& empNo,
                                 int page, const ShareCompany& company);

// "&Delete": every row of the employee's page of the basis year, all five sections.
int64_t DeleteSharePage(db::Connection& conn, const TSignInState& state, const std::string& empNo, int page);

// "&Recalculate": every plan row of the employees on pages 1 to 30 computed
// again by its section's rule, in one short transaction at the end. A row
// with shares but no plan type stops the run before anything is written; a
// row another user changed since it was read is left as he left it.
struct ShareRecalcOutcome {
    run::Result result = run::Result::Completed;
    std::string employer;
    size_t employees = 0;  // in the list
    size_t rows = 0;       // plan rows computed
    size_t changed = 0;    // whose computed columns changed and were written
    size_t negative = 0;   // with a negative gain
    size_t leftToOthers = 0;
    std::string message;   // the final message told
};
ShareRecalcOutcome RecalculateShareGains(db::Connection& conn, const TSignInState& state,
                                         const std::vector<std::string>& employees, run::Reporter& reporter);

// The texts the form and the runs show.
inline constexpr const char* kBlankShareType = "Invalid Blank Share Type!";
inline constexpr const char* kNegativeGain = "Negative value of Stock Option Gain is not required to submit to IRAS!";
inline constexpr const char* kNoEmployeeToCalculate = "No employee to do a calculation";
inline constexpr const char* kRecalculationDone = "Process Recalculation Done !";
inline constexpr const char* kShareEFilingWarning =
    "E-Filing do not accept transactions that more than 15 records.Please submit the report manually to IRAS.!";
inline constexpr const char* kSharePageRefused =
    "Page No. cannot be more than 25: the Appendix 8B submission files carry pages 1 to 25 only.";
inline constexpr const char* kInvalidEmployee = "Invalid Employee#";
inline constexpr const char* kInvalidEmployeeNew = "Invalid Employee#  !";
inline constexpr const char* kDeleteSharePage = "Delete the record?";
inline constexpr const char* kSaveShareRecord = "Save record?";

}  // namespace shell
