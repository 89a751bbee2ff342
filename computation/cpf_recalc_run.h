// The CPF recalculation run ("3.) Recalculate CPF *"): every pay cycle of the
// basis year, and the bonus months of the next year where the year's
// parameters ask for them, recomputed for the signed-in user's employees.
//
// Options in, an outcome out, the user through the reporter: progress one
// step per employee while the figures are worked out without the write lock,
// which the user may stop (nothing is written then); the changes are then
// written in one transaction, so a stop, an error or a killed process leaves
// the records as they were. The final message names the employer, the
// selection and the counts. The warnings go to MEMO and make up the error checking report.
#pragma once

#include <string>
#include <vector>

#include "platform/run/reporter.h"

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

namespace computation {

struct CpfRecalcOptions {
    bool recalculateWages = false;  // "Recalculate Ordinary/Additional Wages ?"
    bool clearVoluntary = false;    // "Clear  Voluntary record ?"
    bool excludeBonusP = false;     // "Excluding BONUSP  except for CPF Contribution "
};

struct CpfRecalcOutcome {
    run::Result result = run::Result::Completed;
    std::string employer;   // the company recalculated
    std::string selection;  // whose employees, under which query
    std::string firstPeriod, lastPeriod;
    size_t employees = 0;     // in the run's list
    size_t withPay = 0;       // with pay in the periods, recalculated
    size_t changed = 0;       // whose records changed
    size_t rowsWritten = 0;
    std::vector<std::string> warnings;  // the error checking report's lines
    size_t recomputed = 0;              // employees another user changed meanwhile, worked out again under the lock
    std::string message;                // what the run told at its end
};

CpfRecalcOutcome RecalculateCpf(db::Connection& conn, const shell::TSignInState& state, CpfRecalcOptions options,
                                run::Reporter& reporter);

// F11 on the dialog: the bonus records of the basis year of the run's
// employees, deleted in one transaction after the user confirms their count.
struct ClearBonusOutcome {
    run::Result result = run::Result::Completed;  // Refused when the user said No
    int64_t deleted = 0;
};
ClearBonusOutcome ClearBasisYearBonus(db::Connection& conn, const shell::TSignInState& state, run::Reporter& reporter);

// The texts of the run, for the forms and tests.
inline constexpr const char* kClearBonusQuestion = "Are you sure you want to clear Bonus which affect the variance report?";
inline constexpr const char* kEndOfProcess = " - END OF PROCESS - ";
// The progress while the run's one transaction writes, every kSavingStep employees.
inline constexpr const char* kSavingRecords = "Saving the recalculated records: ";
inline constexpr size_t kSavingStep = 50;

}  // namespace computation
