// Appendix 8B share-option rows: the page layout of APPD8B and the gains a
// row's figures give. Both the entry form and the import compute here, so a
// row reads the same whichever way it came in. No database, no widgets.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/core/currency.h"

namespace shell {

// ---- Pages ----------------------------------------------------------------
// A page (one GRPID of one employee and year) holds three rows of each plan
// section and one remarks row, thirteen rows made together.
inline constexpr std::array<const char*, 4> kShareSections = {"A_ESOP", "B_EESOP", "C_CSOP", "D_ERIS"};
inline constexpr const char* kShareRemarkSection = "REM";
inline constexpr int kShareRowsPerSection = 3;
inline constexpr int kShareRowsPerPage = 13;

// The page number box runs to 99, but the Appendix 8B files carry pages 1 to
// 25 only (five files of five pages): a page beyond that would never reach
// the tax authority, so none is made. Above 5 the user is warned that
// e-filing takes no more.
inline constexpr int kShareLastPageNo = 99;
inline constexpr int kShareLastFiledPage = 25;
inline constexpr int kShareWarnAbovePage = 5;
// "&Recalculate" goes through pages 1 to 30 of each section.
inline constexpr int kShareRecalculatedPages = 30;

bool IsShareSection(std::string_view type);  // one of the four plan sections

// ---- Gains ----------------------------------------------------------------

// `amount` cut (not rounded) to n decimals (0 to 4), towards zero.
core::Currency TruncateDecimals(core::Currency amount, int n);

// The gain (high - low) x shares: rounded to four decimals as money, then cut
// to two. Shares count to five decimals, as the column keeps them. Throws
// std::range_error when the product does not fit in money.
core::Currency ShareGain(core::Currency high, core::Currency low, double shares);

struct ShareFigures {
    core::Currency price;       // PRICE_SO, exercise price per share
    core::Currency atGrant;     // MKT_VAL_SOG
    core::Currency atExercise;  // MKT_VAL_ESO
    double shares = 0;          // NUM_SHARE_ACQ
};

// The computed columns of one row. The section's own gain column (EESOP,
// CSOP or ERIS) is set only for its section; the others stay as stored.
struct ShareGains {
    std::optional<core::Currency> eesop, csop, eris;
    core::Currency grossNotQualifying;  // GROSS_NQTE
    core::Currency grossGain;           // GROSS_SOG
};

// The entry form computes by the tab in view and leaves a remarks row alone;
// the import computes by the row's own section, and a row of any other kind
// keeps (exercise - price) x shares rounded to cents.
enum class GainRule { Entry, Import };

// Nothing when the rule computes nothing for the section (the entry form's
// remarks tab). Throws std::range_error as ShareGain does.
std::optional<ShareGains> SectionGains(std::string_view section, const ShareFigures& figures, GainRule rule);

}  // namespace shell
