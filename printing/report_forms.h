// The report forms the print dialog's run steps drive after the IR8A build.
// Each form is entered here once it is built; a step whose form is not here
// is not offered (the dialog disables its output buttons, the menu its item).
// The company grand total and the Residence Value Report are the dialog's
// own and always there.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QStringList>

#include "platform/report/page.h"
#include "platform/report/page_source.h"
#include "platform/run/reporter.h"
#include "printing/pdf_run.h"
#include "printing/print_options.h"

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

// What a form reads: the company, the signed-in user's state, the dialog's choices.
struct FormContext {
    db::Connection& conn;
    const shell::TSignInState& state;
    const PrintChoices& choices;
    run::Reporter& reporter;
};

// A report laid out for printing: its pages (laid out already, or as they
// are asked for), its printer and the preview's caption. Pages laid out on
// demand read through the form context: keep it until they are shown.
struct PrintedReport {
    report::PageSource pages;
    std::string printerName = "Default";
    std::string previewCaption;
};

class ReportOutput;

// A text-mode print: what went to the character printer, and the lines it
// mirrored for the report text viewer.
struct TextPrintOutcome {
    run::Result result = run::Result::Completed;
    bool printed = false;  // the queue took the job
    int pages = 0;
    QStringList lines;
    std::string message;  // as told
};

struct ReportForms {
    using Print = std::function<std::optional<PrintedReport>(FormContext&)>;
    using TextPrint = std::function<TextPrintOutcome(FormContext&, ReportOutput&)>;
    using Pdfs = std::function<std::unique_ptr<PdfForm>(FormContext&)>;

    // Printed and previewed forms (nothing returned: nothing to print).
    Print Ir8aForm;        // kind 1: the Form IR8A
    Print Ir8aListings;    // kinds 50, 99, 100: the Medisave report, FORM E and the remuneration listing
    Print Ir8aPresealed;   // kind 1 with "Print on presealed envelop form ?"
    TextPrint Ir8aDos;     // the same with "Print in DOS mode ?": raw text to a character printer
    Print Ir8aChecking;    // kind 4
    Print Ir8sForm;        // kind 2
    Print Appendix8AForm;  // kind 3 and every unlisted kind
    // Per-employee PDF runs.
    Pdfs Ir8aPdfs;         // 555
    Pdfs Ir8sPdfs;         // 101
    Pdfs Appendix8APdfs;   // 102
    Pdfs Appendix8BPdfs;   // 103
};

// The one set the dialog reads; forms enter themselves before the dialog opens.
ReportForms& RegisteredReportForms();

// Whether the dialog can run the kind: its form is entered (the grand total
// always). Kind 1 counts as there when either of its forms is.
bool KindAvailable(int reportKind);

}  // namespace printing
