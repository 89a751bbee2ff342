// The global remark ("Global Employee Update ", page "Global Remark"): one
// text written into one remark column of the basis year's Appendix 8A record
// of every employee of the user's selection who had not left before the
// year, and for share-option details also into the employee's Appendix 8B
// remark row where he has one.
//
// Options in, an outcome out, the user through the reporter. The employees
// are read first; then one transaction writes every record (a missing record
// is made as the record form makes one). A stopped or failed run keeps
// nothing; the final message names the employer, the selection and the counts.
#pragma once

#include <string>

#include "platform/run/reporter.h"

namespace db {
class Connection;
}

namespace shell {

struct TSignInState;

// The remark columns the global update may write: a fixed choice, never a
// column name typed by the user.
enum class RemarkColumn { GratuityRemark, DetailShare, Remark };
const char* RemarkColumnName(RemarkColumn c);

struct GlobalRemarkOptions {
    RemarkColumn column = RemarkColumn::GratuityRemark;
    std::string line1, line2, line3;  // joined with one blank each
};

struct GlobalRemarkOutcome {
    run::Result result = run::Result::Completed;
    std::string employer;
    std::string selection;
    size_t employees = 0;       // records written
    size_t recordsMade = 0;     // of those, made for the remark
    size_t shareRemarks = 0;    // Appendix 8B remark rows written
    std::string message;        // the final message told (empty when the user said No)
};

// Asks "Update record ?" first; No is Refused with nothing told.
GlobalRemarkOutcome RunGlobalRemark(db::Connection& conn, const TSignInState& state, GlobalRemarkOptions options,
                                    run::Reporter& reporter);

inline constexpr const char* kUpdateRecordQuestion = "Update record ?";
inline constexpr const char* kGlobalRemarkCompleted = "--COMPLETED --";

}  // namespace shell
