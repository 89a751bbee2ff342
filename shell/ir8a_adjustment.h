// The hand-kept IR8A adjustment rows of IR8A_ADJ: for an original
// submission they replace the computed IR8A figures of the employee, for an
// amendment they are the differences to what was filed before. The IR8A
// build applies them; the employee record form keeps them and fills a row
// from the build's own figures ("&Query").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/currency.h"

namespace db {
class Connection;
class Dataset;
}  // namespace db

namespace shell {

struct TSignInState;

// IR8A_ADJ.TYPE and BATCH_IND of a new row: current year, amendment.
inline constexpr const char* kAdjustCurrentYear = "C";
inline constexpr const char* kAdjustLastYear = "L";
inline constexpr const char* kAdjustOriginal = "O";
inline constexpr const char* kAdjustAmendment = "A";

// The amounts of the user's current-year IR8A work row of the employee, in
// the order they are copied; nothing when the build left him no row.
struct WorkFigures {
    std::vector<std::pair<std::string, core::Currency>> amounts;
};
std::optional<WorkFigures> ReadWorkFigures(db::Connection& conn, const TSignInState& state, const std::string& empNo);

// Copies the figures into the adjustment row (in edit or insert state):
// the amounts, then GRATUITYAMT as gratuity, notice pay, ex-gratia and other
// lump sums (compensation for loss of office left out), and the share option
// profit also as PROFIT_AFTER_2003.
void CopyWorkFigures(db::Dataset& adjustment, const WorkFigures& figures);

// The new row's keys and lists: the employee, the basis year, "C", "A".
void FillNewAdjustment(db::Dataset& adjustment, const TSignInState& state, const std::string& empNo);

// Told when "&Query" fills an amendment row: it holds differences.
inline constexpr const char* kAmendmentHoldsDifferences =
    "The row is an Amendment: its amounts must be the differences to the IR8A submitted before, "
    "but \"&Query\" has filled in the full figures computed for the employee. Change them to the differences.";

}  // namespace shell
