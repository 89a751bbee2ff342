// The IR8A checking report: the year's IR8A figures laid out like Form IR8A,
// one Letter page per IR8A work row of the signed-in user's build, for the
// payroll office to check before the forms go out. It reads the work rows
// with the employee, his service row, his additional record of the basis
// year and the year's parameters; zero amounts print "NA" and the page of a
// supplementary row (last year's bonus paid in the basis year) is marked
// "Supplementary".
//
// The print dialog's "IR8A Checking Report" builds the work rows and prints
// and previews this report over the dialog's range, sort order and record
// type choice. It stores nothing.
#pragma once

#include <optional>
#include <string>

#include "platform/report/report.h"
#include "printing/ir8a_work_row_form.h"
#include "printing/print_options.h"
#include "printing/report_forms.h"

namespace printing {

class TFormIR8ACHK : public Ir8aWorkRowForm {
public:
    // FormCreate: reads the company's registration, the year's IR8A
    // parameters, the occupation descriptions, the merged employees' hire
    // dates and the basis year's additional records, and lays the page out.
    // A missing row is said through the reporter ("Company Year not found!",
    // "IRPARA Year not found!", "Company Name not found !") and the report
    // still prints.
    TFormIR8ACHK(db::Connection& conn, const shell::TSignInState& state, const PrintChoices& choices,
                 run::Reporter& reporter);

    // ButtonPrintClick up to the output: the employee statement over the
    // dialog's range, the user's filters and the record-type choice, in the
    // dialog's sort order. A statement that fails raises its error.
    void OpenEmployees();
    report::Document Build() { return ppReport1.Build(); }
    const std::string& PrinterName() const { return printerName_; }
    // The designer's caption, with what the report is: the Form IR8A previews under the same words.
    static constexpr const char* kPreviewCaption = "IR8A Report - IR8A Checking Report";

    report::Report ppReport1;

private:
    void FormCreate();
    void LayOut();

    std::string printerName_ = "Default";
};

// The report entered in the print dialog's registry for kind 4 (nothing
// returned when the selection holds no work row: nothing to print).
std::optional<PrintedReport> PrintIr8aChecking(FormContext& ctx);
void RegisterIr8aCheckingReport();

}  // namespace printing
