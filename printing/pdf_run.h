// The per-employee PDF run: one form rendered for each employee of a list
// and stored in E_IRAS (printing/eiras_store.h) under the employee, the
// basis year and the form's type.
//
// The run renders first and stores last: each employee's PDF is written to a
// private folder of the run (mode 0700, files created exclusively, never
// through a link), and only when every employee is rendered are they stored,
// in one write transaction, and the folder removed. A run the user stops
// (Esc, then Yes to "Terminate processing ?") or that fails on an employee
// stores nothing and leaves every stored PDF as it was; its outcome says how
// far it got and that nothing was kept.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/report/page.h"
#include "platform/run/reporter.h"
#include "printing/eiras_store.h"

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
enum class Writer : unsigned char;
}

namespace printing {

// One employee's form, laid out from the form's data query.
struct RenderedForm {
    std::string empNo;  // as the form's data query read it: the stored row's key
    report::Document doc;
};

// A report form that makes one employee's form at a time.
class PdfForm {
public:
    virtual ~PdfForm() = default;
    // The form's tag in the file name ("IR8S", "A8A", "A8B", "IR8A", "PAYHIST").
    virtual std::string Tag() const = 0;
    virtual EIrasFormType Type() const = 0;
    // The employees of the run, in employee-number order.
    virtual std::vector<std::string> Employees() = 0;
    // The employee's form; nothing when the form's data query has no row for
    // him: he is skipped, never stored under an empty number.
    virtual std::optional<RenderedForm> Render(const std::string& empNo) = 0;
    // The text shown before the first employee ("Preparing"); empty: none
    // (a form that says its own preparation).
    virtual std::string PreparingText() const { return "Preparing"; }
    // The progress text while the employee renders.
    virtual std::string ProgressText(const std::string& empNo) const { return "Generating PDF file for: " + empNo; }
    // What the run's final message repeats of the forms made (an employee
    // whose data did not all fit his form).
    virtual std::vector<std::string> Warnings() const { return {}; }
};

// The prefix of the runs' private folders: "<prefix>-XXXXXX" in the temporary
// folder; the next run sweeps those a killed run left.
inline constexpr const char* kPdfRunFolderPrefix = "yearend-pdf";

struct PdfRunOptions {
    // Where the run's private folder is made; empty: the system's temporary folder.
    std::string tempRoot;
    // Threads that paint the laid-out pages into PDFs (1: this thread alone).
    // More did not pay on a busy 8-core machine (bench/pdf_run_bench.cpp).
    int paintThreads = 1;
    // Forms painted as one document and then cut into one PDF each: the
    // fonts are embedded once for them all instead of once a form. A run
    // that stops waits at most for this many forms to be painted.
    int formsPerDocument = 64;
};

struct PdfRunOutcome {
    run::Result result = run::Result::Completed;
    int employees = 0;  // in the run's list
    int rendered = 0;   // forms made before the run ended
    int skipped = 0;    // employees without a row in the form's data query
    int appended = 0;   // stored as new rows
    int replaced = 0;   // stored over an earlier PDF of the same employee, year and form
    std::string failedEmployee;  // the employee whose form could not be made
    std::string error;           // why the run failed

    int Stored() const { return appended + replaced; }
};

PdfRunOutcome RunPerEmployeePdfs(db::Connection& conn, const shell::TSignInState& state, PdfForm& form,
                                 run::Reporter& reporter, const PdfRunOptions& options = {});

// The sentence that tells what a run did, for the final message: how many
// were stored (new and replaced) and skipped, or where it stopped or failed
// and that nothing was stored.
std::string DescribePdfRun(const PdfRunOutcome& outcome, const std::string& formName);

// The start and the end every per-employee PDF command shares.
//
// A PDF run stores into the forms every user of the company shares: a
// view-only user is refused, told as an error (its text also in `refusal`).
bool MayStartPdfRun(const shell::TSignInState& state, shell::Writer run, run::Reporter& reporter,
                    std::string* refusal = nullptr);

// What a command's final message says besides the run's own sentence.
struct PdfRunTexts {
    std::string formName;     // in the run's sentence: "Appendix 8B"
    std::string doneHeading;  // above a completed run's message: "Done"
    std::string selection;    // whom the run was for
};

struct PdfCommandOutcome {
    PdfRunOutcome run;
    std::string message;  // the final message as told
};

// Runs the form and tells the final message: what was stored or skipped, or
// where the run stopped or failed; what did not fit the forms; the selection;
// and the warnings told since `warned` began (the build's too, when it began
// before the build). Information when completed, a warning when stopped, an
// error when failed.
PdfCommandOutcome RunAndTellPdfs(db::Connection& conn, const shell::TSignInState& state, PdfForm& form,
                                 run::Reporter& reporter, const PdfRunOptions& options, const PdfRunTexts& texts,
                                 const run::RunWarnings& warned);

// A file name's share of an employee number: letters, digits, "-" and "_"
// kept, anything else (a "/", a blank, a dot) made "_".
std::string SafeFilePart(const std::string& empNo);

}  // namespace printing
