// The company grand total: one page summing the signed-in user's
// current-year IR8A work rows (TYPE "C") of the dialog's range item by item,
// the supplementary rows' bonus and CPF on lines of their own, and two
// Appendix 8A details of the same employees' additional records. The print
// dialog builds the work rows first (report kind 5) and sends the page to
// the preview, or to the printer and then the preview.
//
// The additional-record sums count the original record (REC_ID "O") of each
// employee who has a current-year work row, as the forms do: an employee the
// build left out, or his amended record, is not added again.
#pragma once

#include <string>

#include "platform/core/currency.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/report/report.h"
#include "printing/print_options.h"

namespace shell {
struct TSignInState;
}

namespace printing {

class TFormTotal {
public:
    // Builds the statements and reads the sums (the Part's creation step up to
    // the print); a failure to read throws with the engine's message.
    TFormTotal(db::Connection& conn, const shell::TSignInState& state, const computation::EmployeeRange& range);
    TFormTotal(const TFormTotal&) = delete;
    TFormTotal& operator=(const TFormTotal&) = delete;

    db::Query wwQueryEmployee;   // the IR8AR sums per record type
    db::Query wwQuery8ADX;       // the two IRDX8A sums
    db::Table wwTableIR8Apara;   // IR8APARA by YEAR: the bonus period and date
    report::Report ppReport1;

    core::Currency PrevYearBonus;  // BONUS of the supplementary rows
    core::Currency PrevYearCpf;    // CPFEE of the supplementary rows

    // The page; without a current-year row in the selection the band has no
    // row to print and the page stays empty.
    report::Document Build() { return ppReport1.Build(); }
    // "Grand Total Report": the preview window's caption.
    static constexpr const char* kPreviewCaption = "Grand Total Report";
    const std::string& PrinterName() const { return printerName_; }

    // Whether the current-year row was there to print.
    bool HasCurrentYear() const { return hasCurrent_; }

private:
    void FormCreate(const computation::EmployeeRange& range);
    void LayOut();
    core::Currency Sum(const char* column) const;  // of the current-year row
    QString Amount(const char* column) const;      // "###,##0.00"
    bool ParaRow() const { return paraFound_; }

    const shell::TSignInState& state_;
    std::string printerName_;
    bool hasCurrent_ = false;
    bool paraFound_ = false;
    bool irdxEmpty_ = true;
    core::Currency fundPaidEmployer_, overseaContEe_;
    std::vector<std::pair<std::string, core::Currency>> current_;  // the "C" row's sums
    core::Date bonusDeclared_;
    std::string bonusFrom_, bonusTo_;
};

}  // namespace printing
