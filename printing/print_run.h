// One run of the year-end print dialog: the IR8A build over the dialog's
// range with the options the step copies, then the step's report: printed
// and previewed, or stored as one PDF per employee.
//
//   PrintChoices choices = dialog.Choices();             // options in
//   PrintRunOutcome out = RunPrintStep(conn, state, choices, output, reporter);
//   // out.build: the counts the dialog shows; out.pdf: what was stored
//
// The run knows no window: pages go to a ReportOutput, boxes and progress to
// the reporter. The PDF steps end with the step's message ("IR8S Done" ...)
// naming the employer, the selection and the counts, only when the PDFs were
// stored; a stopped or failed PDF run stores nothing and says so.
#pragma once

#include <optional>
#include <string>

#include "computation/data_module3.h"
#include "printing/ir8a_export.h"
#include "printing/pdf_run.h"
#include "printing/print_options.h"
#include "printing/report_output.h"
#include "shell/write_rule.h"

namespace db {
class Connection;
}
namespace run {
class Reporter;
}
namespace shell {
struct TSignInState;
}

namespace printing {

struct PrintRunOutcome {
    run::Result result = run::Result::Completed;
    RunStep step = RunStep::Appendix8APrint;
    bool built = false;                 // the build ran; its counts are in build
    computation::BuildOutcome build;
    std::optional<PdfRunOutcome> pdf;   // the PDF steps
    bool printed = false;               // pages went to the output
    std::optional<Ir8aExportOutcome> exported;  // "Export IRAS data to excel?" after the Form IR8A or a listing
    std::string message;                // the final message, as told
};

// The export goes to `opener` once written (none: it is only written).
PrintRunOutcome RunPrintStep(db::Connection& conn, shell::TSignInState& state, const PrintChoices& choices,
                             ReportOutput& output, run::Reporter& reporter, const PdfRunOptions& pdfOptions = {},
                             run::FileOpener* opener = nullptr);

// Whether the IR8A print goes to a character printer as raw text: "&Print"
// of kind 1 on presealed stationery with "Print in DOS mode ?" ticked where
// the user sees it ("Pre&view" shows the stationery's page as ever).
bool TextModeChosen(const PrintChoices& choices);

// Whether the run exports the IR8A data after its report: the print step of
// the Form IR8A and its listings (not the presealed print, the checking
// report or a PDF run) with "Export IRAS data to excel?" ticked.
bool ExportsAfterReport(const PrintChoices& choices);

// The message a PDF step ends with: "IRAS Done", "IR8S Done", "Appendic Done", "Share option Done".
std::string DoneText(RunStep step);
// The form's name in messages ("IR8A", "IR8S", "Appendix 8A", "Appendix 8B").
std::string FormNameOf(RunStep step);
// The PDF step's entry on the list of writing commands.
shell::Writer PdfRunWriter(RunStep step);
// "Employer: ...; employees E001 to E099, query ALL": who and what a run covered.
std::string DescribeSelection(const shell::TSignInState& state, const PrintChoices& choices);

}  // namespace printing
