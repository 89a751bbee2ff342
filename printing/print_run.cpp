/*
 * Runs one year-end print step from the dialog's choices. It checks the range, refuses view-only
 * users on the PDF steps, picks a form from the process-wide registry, and builds the work rows
 * through TDataModule3. It then prints or previews, prints in text mode, prints the grand total,
 * or hands off to the per-employee PDF run. KindAvailable, PrintFormOf and PdfFormOf read the same
 * registry, so a kind counts as offered exactly when its step can find a form. Exceptions from the
 * forms are turned into a Failed outcome rather than escaping.
 */
#include "printing/print_run.h"

#include <exception>

#include "platform/run/reporter.h"
#include "printing/form_total.h"
#include "printing/report_forms.h"
#include "shell/signin_state.h"

namespace printing {

// A function-local static, made on first call and returned by reference, so forms assigned to its
// members are seen by every later caller.
ReportForms& RegisteredReportForms()
{
    static ReportForms forms;
    return forms;
}

// Mirrors the form choice of RunPrintStep. IR8A counts as available when any of its three forms is
// set, because the presealed and DOS choices pick among them. GrandTotal needs no registered form,
// since TFormTotal is built here.
bool KindAvailable(int reportKind)
{
    const ReportForms& f = RegisteredReportForms();
    switch (reportKind) {
    case kind::GrandTotal:
        return true;
    case kind::IR8A:
        return bool(f.Ir8aForm) || bool(f.Ir8aPresealed) || bool(f.Ir8aDos);
    case kind::Medisave:
    case kind::FormE:
    case kind::Ir8aLandscape:
        return bool(f.Ir8aListings);
    case kind::Ir8aChecking:
        return bool(f.Ir8aChecking);
    case kind::IR8S:
        return bool(f.Ir8sForm);
    case kind::EIR8A:
        return bool(f.Ir8aPdfs);
    case kind::EIR8S:
        return bool(f.Ir8sPdfs);
    case kind::EAppendix8A:
        return bool(f.Appendix8APdfs);
    case kind::EAppendix8B:
        return bool(f.Appendix8BPdfs);
    default:
        return bool(f.Appendix8AForm);
    }
}

// The heading set above a completed PDF run's message; non-PDF steps get an empty text.
std::string DoneText(RunStep step)
{
    switch (step) {
    case RunStep::EIr8a:
        return "IRAS Done";
    case RunStep::EIr8s:
        return "IR8S Done";
    case RunStep::EAppendix8A:
        return "Appendic Done";
    case RunStep::EAppendix8B:
        return "Share option Done";
    default:
        return {};
    }
}

// Becomes formName in DescribePdfRun's sentences, so EAppendix8B gives, for example, "3 Appendix
// 8B PDFs stored".
std::string FormNameOf(RunStep step)
{
    switch (step) {
    case RunStep::EIr8a:
        return "IR8A";
    case RunStep::EIr8s:
        return "IR8S";
    case RunStep::EAppendix8A:
        return "Appendix 8A";
    case RunStep::EAppendix8B:
        return "Appendix 8B";
    default:
        return {};
    }
}

// EIr8a and every non-PDF step share the default; RunPrintStep calls this only for PDF steps.
shell::Writer PdfRunWriter(RunStep step)
{
    switch (step) {
    case RunStep::EIr8s:
        return shell::Writer::RunIR8SPdf;
    case RunStep::EAppendix8A:
        return shell::Writer::RunAppendix8APdf;
    case RunStep::EAppendix8B:
        return shell::Writer::RunAppendix8BPdf;
    default:
        return shell::Writer::RunIR8APdf;
    }
}

// With an empty company name the code is used instead. An empty end shows as "(none)", so "E1" to
// nothing reads "employees E1 to (none)". The marked count sums the three lists, so 2 employees
// and 1 department give "3 marked".
std::string DescribeSelection(const shell::TSignInState& state, const PrintChoices& c)
{
    std::string s = "Employer: " + (state.ActiveCompanyName.empty() ? state.ActiveCompanyCode : state.ActiveCompanyName);
    if (state.MultiCompany && !state.SubCompanyCode.empty()) s += " (sub-company " + state.SubCompanyCode + ")";
    s += "; employees " + (c.range.first.empty() ? std::string("(none)") : c.range.first) + " to " +
         (c.range.last.empty() ? std::string("(none)") : c.range.last);
    if (!state.ActiveQueryCode.empty()) s += ", query " + state.ActiveQueryCode;
    const size_t marked = c.employees.size() + c.departments.size() + c.costCentres.size();
    if (marked) s += ", " + std::to_string(marked) + " marked in the selection lists";
    return s + ".";
}

namespace {

// The checking kind is tested first. The presealed form goes only to kinds 1 and 100 with the box
// checked, so kinds 50 and 99 reach the listings even when it is checked.
ReportForms::Print PrintFormOf(const PrintChoices& c, RunStep step)
{
    const ReportForms& f = RegisteredReportForms();
    switch (step) {
    case RunStep::Ir8aPrint:
        if (c.reportKind == kind::Ir8aChecking) return f.Ir8aChecking;
        // Kind 100 never offers the presealed box, so it stays unchecked there.
        if ((c.reportKind == kind::IR8A || c.reportKind == kind::Ir8aLandscape) && c.presealed.checked)
            return f.Ir8aPresealed;
        if (c.reportKind == kind::IR8A) return f.Ir8aForm;
        return f.Ir8aListings;
    case RunStep::Ir8sPrint:
        return f.Ir8sForm;
    case RunStep::Appendix8APrint:
        return f.Appendix8AForm;
    default:
        return {};
    }
}

// Returns an empty function for every non-PDF step, which lets RunPrintStep tell print runs from
// PDF runs.
ReportForms::Pdfs PdfFormOf(RunStep step)
{
    const ReportForms& f = RegisteredReportForms();
    switch (step) {
    case RunStep::EIr8a:
        return f.Ir8aPdfs;
    case RunStep::EIr8s:
        return f.Ir8sPdfs;
    case RunStep::EAppendix8A:
        return f.Appendix8APdfs;
    case RunStep::EAppendix8B:
        return f.Appendix8BPdfs;
    default:
        return {};
    }
}

}  // namespace

// Only a printed IR8A on presealed stationery, with the DOS box both checked and visible, prints
// in text mode. A preview of the same choices takes the graphic form.
bool TextModeChosen(const PrintChoices& c)
{
    return c.reportKind == kind::IR8A && c.presealed.checked && c.dosMode.On() && c.output == Output::Print;
}

// For example, kind 50 with exportToExcel set exports, while kind 4, or kind 1 with presealed
// checked, does not.
bool ExportsAfterReport(const PrintChoices& c)
{
    if (!c.exportToExcel || StepOfKind(c.reportKind) != RunStep::Ir8aPrint) return false;
    if (c.reportKind == kind::Ir8aChecking) return false;
    // The presealed print is a form of its own, without the export.
    return !((c.reportKind == kind::IR8A || c.reportKind == kind::Ir8aLandscape) && c.presealed.checked);
}

PrintRunOutcome RunPrintStep(db::Connection& conn, shell::TSignInState& state, const PrintChoices& choices,
                             ReportOutput& output, run::Reporter& reporter, const PdfRunOptions& pdfOptions,
                             run::FileOpener* opener)
{
    PrintRunOutcome out;
    // Made before the build, so the warnings GenerateIR8A reports are in warned.Repeated() for the
    // final messages.
    const run::RunWarnings warned(reporter);  // the build's too: the PDF step's message repeats them
    out.step = StepOfKind(choices.reportKind);
    if (!RangeIsValid(choices.range)) {
        reporter.Error(kInvalidRange);
        out.result = run::Result::Refused;
        return out;
    }
    // A PDF run stores into the forms every user of the company shares.
    if (IsPdfStep(out.step) && !MayStartPdfRun(state, PdfRunWriter(out.step), reporter, &out.message)) {
        out.result = run::Result::Refused;
        return out;
    }
    const bool textMode = TextModeChosen(choices);
    const ReportForms::TextPrint textForm = textMode ? RegisteredReportForms().Ir8aDos : nullptr;
    const ReportForms::Print printForm = textMode ? nullptr : PrintFormOf(choices, out.step);
    const ReportForms::Pdfs pdfForm = PdfFormOf(out.step);
    // GrandTotal needs no registered form, so only the other steps are refused for lack of one.
    if (out.step != RunStep::GrandTotal && !printForm && !pdfForm && !textForm) {
        out.message = "This report is not available yet.";
        reporter.Information(out.message);
        out.result = run::Result::Refused;
        return out;
    }

    {
        // The block ends the data module's life before any report form runs.
        computation::TDataModule3 dm(conn, state, reporter);
        out.build = dm.GenerateIR8A(BuildOptionsFor(out.step, choices));
    }
    out.built = true;
    // Stopped, Failed and the like are copied unchanged, and no form runs on a partial build.
    if (out.build.result != run::Result::Completed) {
        out.result = out.build.result;  // the build has told the user
        return out;
    }

    FormContext ctx{conn, state, choices, reporter};
    try {
        if (textForm) {
            TextPrintOutcome t = textForm(ctx, output);
            out.result = t.result;
            out.printed = t.printed;
            out.message = t.message;
            // The viewer shows what went to the printer once the queue took it.
            if (t.printed && !t.lines.isEmpty()) output.ShowText(t.lines);
        } else if (out.step == RunStep::GrandTotal) {
            TFormTotal total(conn, state, choices.range);
            PrintThenPreview(total.Build(), {total.PrinterName(), TFormTotal::kPreviewCaption}, choices.output, output);
            out.printed = true;
        } else if (printForm) {
            if (std::optional<PrintedReport> r = printForm(ctx)) {
                PrintThenPreview(std::move(r->pages), {r->printerName, r->previewCaption}, choices.output, output);
                out.printed = true;
            } else {
                // As the text mode: an empty selection is said, not passed over.
                out.message = "No employee of the selection has this report. Nothing was printed.\n" +
                              DescribeSelection(state, choices) + warned.Repeated();
                reporter.Information(out.message);
            }
            // The export covers the user's work rows of the batch, whatever
            // the report's selection held.
            if (ExportsAfterReport(choices)) {
                Ir8aExportOptions e;
                e.fileName = choices.exportFile;
                e.batch = choices.batch;
                out.exported = ExportIr8aData(conn, state, e, opener, reporter);
                // A failed export replaces the result and message even when the report itself
                // printed.
                if (out.exported->result != run::Result::Completed) {
                    out.result = out.exported->result;
                    out.message = out.exported->message;
                }
            }
        } else {
            // The factory's form is owned here and lives only for this run.
            std::unique_ptr<PdfForm> form = pdfForm(ctx);
            PdfCommandOutcome told = RunAndTellPdfs(
                conn, state, *form, reporter, pdfOptions,
                {FormNameOf(out.step), DoneText(out.step), DescribeSelection(state, choices)}, warned);
            out.pdf = told.run;
            out.result = told.run.result;
            out.message = std::move(told.message);
        }
    } catch (const report::LayoutFailure& e) {
        out.result = run::Result::Failed;  // the preview has told the user
        out.message = e.what();
    } catch (const std::exception& e) {
        out.result = run::Result::Failed;
        out.message = e.what();
        reporter.Error(out.message);
    }
    return out;
}

}  // namespace printing
