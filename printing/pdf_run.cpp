#include "printing/pdf_run.h"

#include <exception>
#include <iterator>
#include <string_view>
#include <set>
#include <stdexcept>

#include "platform/db/connection.h"
#include "platform/pdf/pdf_split.h"
#include "platform/report/report.h"
#include "platform/run/private_folder.h"
#include "platform/run/threads.h"
#include "shell/signin_state.h"
#include "shell/write_rule.h"

namespace printing {

namespace {

struct Pending {
    std::string empNo;
    std::string name;  // of its file in the run's folder
    std::string file;  // the file written there
    report::Document doc;
    std::string error;  // set by the painter that failed on it
};

// Paints the forms each into its own PDF, the way a form alone is painted.
void PaintEach(const run::PrivateRunFolder& folder, Pending* forms, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        try {
            const QByteArray pdf = report::PdfBytes(forms[i].doc);
            if (pdf.isEmpty()) throw std::runtime_error("The PDF writer made no file");
            forms[i].file = folder.WriteFile(forms[i].name, std::string_view(pdf.constData(), static_cast<size_t>(pdf.size())));
        } catch (const std::exception& e) {
            forms[i].error = e.what();
        }
    }
}

// Paints the forms as one document, whose fonts are thus embedded once, and
// cuts it into one PDF per form; each file holds its pages and the fonts
// they use and opens alone. When the whole cannot be made, each form is
// painted alone, so that a failure is told of the form that caused it.
void PaintTogether(const run::PrivateRunFolder& folder, Pending* forms, size_t n)
{
    if (n == 1) {
        PaintEach(folder, forms, n);
        return;
    }
    report::Document whole;
    whole.name = forms[0].doc.name;
    whole.setup = forms[0].doc.setup;
    std::vector<int> counts;
    counts.reserve(n);
    size_t pages = 0;
    for (size_t i = 0; i < n; ++i) pages += forms[i].doc.pages.size();
    whole.pages.reserve(pages);
    for (size_t i = 0; i < n; ++i) {
        counts.push_back(static_cast<int>(forms[i].doc.pages.size()));
        std::move(forms[i].doc.pages.begin(), forms[i].doc.pages.end(), std::back_inserter(whole.pages));
    }
    std::vector<std::string> parts;
    try {
        const QByteArray pdf = report::PdfBytes(whole);
        parts = pdf::SplitPdf(std::string_view(pdf.constData(), static_cast<size_t>(pdf.size())), counts);
    } catch (const std::exception&) {
        parts.clear();
    }
    if (parts.size() != n) {
        // The pages go back to their forms.
        auto from = whole.pages.begin();
        for (size_t i = 0; i < n; ++i) {
            std::move(from, from + counts[i], forms[i].doc.pages.begin());
            from += counts[i];
        }
        PaintEach(folder, forms, n);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        try {
            forms[i].file = folder.WriteFile(forms[i].name, parts[i]);
        } catch (const std::exception& e) {
            forms[i].error = e.what();
        }
    }
}

// Paints the laid-out forms into their files: runs of up to `perDocument`
// forms of one paper and name as one document each, on up to `threads`
// threads.
void PaintAll(const run::PrivateRunFolder& folder, std::vector<Pending>& batch, int threads, int perDocument)
{
    struct Run {
        size_t from, count;
    };
    std::vector<Run> runs;
    const size_t most = static_cast<size_t>(std::max(perDocument, 1));
    for (size_t i = 0; i < batch.size();) {
        size_t j = i + 1;
        const report::Document& first = batch[i].doc;
        // A form without pages is painted alone, as the writer makes of it.
        while (!first.pages.empty() && j < batch.size() && j - i < most && batch[j].doc.name == first.name &&
               batch[j].doc.setup.paper == first.setup.paper && batch[j].doc.setup.landscape == first.setup.landscape &&
               batch[j].doc.setup.margins == first.setup.margins && !batch[j].doc.pages.empty())
            ++j;
        runs.push_back({i, j - i});
        i = j;
    }
    auto paint = [&folder, &batch, &runs](size_t from, size_t step) {
        for (size_t r = from; r < runs.size(); r += step) PaintTogether(folder, &batch[runs[r].from], runs[r].count);
    };
    const size_t n = std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), runs.size());
    if (n <= 1) {
        paint(0, 1);
        return;
    }
    run::Tasks workers;
    for (size_t t = 0; t < n; ++t) workers.Start([&paint, t, n] { paint(t, n); });
    workers.Join();
}

}  // namespace

std::string SafeFilePart(const std::string& empNo)
{
    std::string out;
    for (unsigned char c : empNo) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_';
        out += keep ? static_cast<char>(c) : '_';
    }
    return out;
}

PdfRunOutcome RunPerEmployeePdfs(db::Connection& conn, const shell::TSignInState& state, PdfForm& form,
                                 run::Reporter& reporter, const PdfRunOptions& options)
{
    PdfRunOutcome out;
    std::vector<std::string> employees = form.Employees();
    out.employees = static_cast<int>(employees.size());

    // Sweeps the folders killed runs left, then makes this run's own; it goes
    // with whatever is left in it on every way out.
    run::PrivateRunFolder folder(options.tempRoot, kPdfRunFolderPrefix);
    std::vector<PdfFileToStore> done;
    std::set<std::string> names;  // two numbers may make one safe name
    std::vector<Pending> batch;
    const size_t batchSize =
        static_cast<size_t>(std::max(options.paintThreads, 1)) * static_cast<size_t>(std::max(options.formsPerDocument, 1));

    auto flush = [&]() {
        PaintAll(folder, batch, options.paintThreads, options.formsPerDocument);
        for (Pending& p : batch) {
            if (!p.error.empty()) {
                out.failedEmployee = p.empNo;
                out.error = p.error;
                return false;
            }
            done.push_back({p.empNo, p.file});
        }
        batch.clear();
        return true;
    };

    if (const std::string preparing = form.PreparingText(); !preparing.empty()) {
        reporter.ShowProgress(1, preparing);
        reporter.ResetProgress();
        reporter.CloseProgress();
    }
    {
        run::ProgressScope progress(reporter, out.employees,
                                    employees.empty() ? form.PreparingText() : form.ProgressText(employees.front()));
        std::string previous;
        for (size_t i = 0; i < employees.size(); ++i) {
            if (!reporter.StepProgress()) {
                out.result = run::Result::Stopped;
                return out;  // the folder goes with what was rendered
            }
            const std::string& emp = employees[i];
            if (i > 0 && emp == previous) continue;  // a list with a row per work row names him again
            previous = emp;
            reporter.ShowProgress(out.employees, form.ProgressText(emp));

            std::optional<RenderedForm> rendered;
            try {
                rendered = form.Render(emp);
            } catch (const std::exception& e) {
                out.result = run::Result::Failed;
                out.failedEmployee = emp;
                out.error = e.what();
                return out;
            }
            if (!rendered || rendered->empNo.empty()) {
                ++out.skipped;
                continue;
            }
            std::string name = SafeFilePart(rendered->empNo) + form.Tag() + state.BasisYear;
            for (int n = 2; !names.insert(name).second; ++n)
                name = SafeFilePart(rendered->empNo) + "~" + std::to_string(n) + form.Tag() + state.BasisYear;
            batch.push_back({rendered->empNo, name + ".pdf", {}, std::move(rendered->doc), {}});
            ++out.rendered;
            if (batch.size() >= batchSize && !flush()) {
                out.result = run::Result::Failed;
                return out;
            }
        }
        if (!batch.empty() && !flush()) {
            out.result = run::Result::Failed;
            return out;
        }
    }

    // Every form is made: store them together, or none of them. The files go
    // with the run's folder once the lock is given back.
    try {
        db::TransactionScope tx(conn);
        const StoredCounts counts = StoreEIrasPdfFiles(conn, state, form.Type(), done);
        tx.Commit();
        out.appended = counts.appended;
        out.replaced = counts.replaced;
    } catch (const std::exception& e) {
        out.appended = out.replaced = 0;
        out.result = run::Result::Failed;
        out.error = e.what();
        return out;
    }
    return out;
}

std::string DescribePdfRun(const PdfRunOutcome& o, const std::string& formName)
{
    const std::string of = std::to_string(o.employees) + (o.employees == 1 ? " employee" : " employees");
    switch (o.result) {
    case run::Result::Completed: {
        std::string s = std::to_string(o.Stored()) + " " + formName + " PDF" + (o.Stored() == 1 ? "" : "s") +
                        " stored of " + of + " (" + std::to_string(o.appended) + " new, " +
                        std::to_string(o.replaced) + " replaced)";
        if (o.skipped) s += "; " + std::to_string(o.skipped) + " without " + formName + " data skipped";
        return s + ".";
    }
    case run::Result::Stopped:
        return "Stopped by the user after " + std::to_string(o.rendered) + " of " + of +
               ": no " + formName + " PDF was stored (0 stored); the PDFs stored before are unchanged.";
    case run::Result::Failed:
    case run::Result::Refused:
    case run::Result::ErrorsLogged:
        break;
    }
    std::string s = "The " + formName + " PDFs could not be made";
    if (!o.failedEmployee.empty()) s += " (employee " + o.failedEmployee + ")";
    if (!o.error.empty()) s += ": " + o.error;
    return s + ". No " + formName + " PDF was stored (0 stored); the PDFs stored before are unchanged.";
}

bool MayStartPdfRun(const shell::TSignInState& state, shell::Writer run, run::Reporter& reporter,
                    std::string* refusal)
{
    if (shell::MayStart(state, run)) return true;
    const std::string text = shell::ViewOnlyRefusal(run);
    reporter.Error(text);
    if (refusal) *refusal = text;
    return false;
}

PdfCommandOutcome RunAndTellPdfs(db::Connection& conn, const shell::TSignInState& state, PdfForm& form,
                                 run::Reporter& reporter, const PdfRunOptions& options, const PdfRunTexts& texts,
                                 const run::RunWarnings& warned)
{
    PdfCommandOutcome out;
    out.run = RunPerEmployeePdfs(conn, state, form, reporter, options);
    std::string what = DescribePdfRun(out.run, texts.formName);
    for (const std::string& w : form.Warnings()) what += "\n" + w;
    const std::string rest = what + "\n" + texts.selection + warned.Repeated();
    switch (out.run.result) {
    case run::Result::Completed:
        out.message = texts.doneHeading + "\n\n" + rest;
        reporter.Information(out.message);
        break;
    case run::Result::Stopped:
        out.message = rest;
        reporter.Warning(out.message);
        break;
    default:
        out.message = rest;
        reporter.Error(out.message);
        break;
    }
    return out;
}

}  // namespace printing
