// Form IR8A on presealed stationery: the year's IR8A values of the selected
// work rows printed onto the authority's pre-printed envelope forms (Letter
// paper), one page per work row. The page carries no captions, boxes or rules
// of its own: each value, and a few marks (dashes, "NA", the statement), is
// printed where the stationery's box for it lies, so the positions, sizes and
// fonts of kPresealedBoxes are part of the format.
//
// A printer that feeds the stationery a little off is corrected by the
// installation's offset (ZEMRA.ini beside the program, section PRINT, keys
// PRESEALED_OFFSET_X and PRESEALED_OFFSET_Y, in millimetres, right and down;
// 0,0 when not set), which moves every box alike.
//
// The values follow the rules of the Form IR8A (printing/ir8a_work_row_form.h)
// where the two print the same thing.
#pragma once

#include <optional>
#include <span>
#include <string>

#include <QPointF>
#include <QString>

#include "platform/report/report.h"
#include "printing/ir8a_work_row_form.h"
#include "printing/report_forms.h"

namespace printing {

// How a box takes its text: it grows from its aligned edge, or sets the text
// inside its stored box, or wraps it over the box's lines.
enum class BoxSizing { Grows, Box, Wraps };

struct PresealedBox {
    int number;
    const char* name;
    double left, top, width, height;  // mm from the detail band's corner (the page's margins)
    const char* family;
    double size;  // points
    bool bold;
    report::Align align;
    BoxSizing sizing;
};

// Every box of the stationery, in the order of the page, numbered 1 to 75.
std::span<const PresealedBox> PresealedBoxes();
const PresealedBox& PresealedBoxNumbered(int number);

// The page: Letter, portrait, margins left 6.35, top 6.35, right 6.35, bottom 1.27 mm.
inline constexpr double kPresealedMarginLeft = 6.35;
inline constexpr double kPresealedMarginTop = 6.35;

// The installation's offset in mm, read from the settings file given (the
// program's ZEMRA.ini when empty). A value that is not a number, or further
// than 20 mm either way, counts as 0 and is said in `problem`.
QPointF PresealedOffsetSetting(const std::string& iniPath = {}, std::string* problem = nullptr);

class TFormIRBLK : public Ir8aWorkRowForm {
public:
    // Reads the company, the year's parameters and the code descriptions;
    // lays the page out with the choices' offset.
    TFormIRBLK(db::Connection& conn, const shell::TSignInState& state, const PrintChoices& choices,
               run::Reporter& reporter);

    // The employee statement over the dialog's range, marked rows, record
    // type and sort. An error is not dropped: it reaches the caller.
    void Button1Click();
    report::Document Build() { return ppReport2.Build(); }

    // The text box n prints for the statement's current row.
    QString BoxText(int number) const;

    static constexpr const char* kPreviewCaption = "Grand Total Report";
    report::Report ppReport2;

private:
    QString Amount(const char* picture, core::Currency value) const;
    QString ZeroNa(const char* picture, const char* column) const;
};

// The employee statement of the IR8A print on stationery and of its text
// mode: the work rows of the user within the dialog's range and marked rows,
// of the record type chosen, in the dialog's sort (an employee's current-year
// row before his supplementary one).
void OpenStationeryStatement(db::Query& q, const shell::TSignInState& state, const PrintChoices& choices);

// Kind 1 with "Print on presealed envelop form ?": the pages, or nothing when
// the selection has no work row.
std::optional<PrintedReport> PrintIr8aPresealed(FormContext& ctx);
void RegisterPresealedForms();

}  // namespace printing
