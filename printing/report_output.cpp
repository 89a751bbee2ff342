/*
 * Implements where the print dialog's pages go. PrintThenPreview prints only for the Print output
 * and previews every time. OpenRaw opens a raw character-printer job on the default printer and
 * then on a named fallback. WindowOutput shows the text viewer, the maximised preview window or
 * the printer over its parent window.
 */
#include "printing/report_output.h"

#include <utility>

#include "platform/report/preview.h"
#include "platform/report/report.h"
#include "platform/ui/modal.h"
#include "printing/viewer.h"

namespace printing {

void PrintThenPreview(report::PageSource pages, const PreviewSettings& settings, Output output, ReportOutput& device)
{
    // Print takes the source by reference, so the pages it lays out are the same ones then moved
    // into Preview; after this line the caller's pages must not be used again.
    if (output == Output::Print) device.Print(pages, settings.printerName);
    device.Preview(std::move(pages), settings);
}

namespace {

// Adapts report::RawPrintJob to RawOutputJob: bytes pass straight through, and a failed Finish
// copies the job's error text into the caller's string.
class CupsJob : public RawOutputJob {
public:
    void Write(QByteArrayView bytes) override { job.Write(bytes); }
    bool Finish(std::string& error) override
    {
        if (job.Finish()) return true;
        error = job.ErrorText().toStdString();
        return false;
    }
    report::RawPrintJob job;
};

// An empty name and "Default" both mean that no fallback printer was given.
bool IsDefaultName(const std::string& name) { return name.empty() || name == "Default"; }

}  // namespace

std::unique_ptr<RawOutputJob> ReportOutput::OpenRaw(const std::string& documentName, const std::string& fallbackPrinter,
                                                    std::string& error)
{
    auto out = std::make_unique<CupsJob>();
    const QString doc = QString::fromStdString(documentName);
    // An empty QString asks for the system's default printer; on success the job returns at once
    // and error is left as it was.
    if (out->job.Open(QString(), doc)) return out;
    // The default printer's reason is kept so that a failing fallback reports both, as "the
    // system's default printer: X; the printer P: Y".
    error = "the system's default printer: " + out->job.ErrorText().toStdString();
    if (IsDefaultName(fallbackPrinter)) return nullptr;
    // The same job object is opened a second time, now on the named printer.
    if (out->job.Open(QString::fromStdString(fallbackPrinter), doc)) return out;
    error += "; the printer " + fallbackPrinter + ": " + out->job.ErrorText().toStdString();
    return nullptr;
}

void WindowOutput::ShowText(const QStringList& lines)
{
    // CUSTOM mode makes the viewer's FormShow hide its Print and Setup buttons, so these lines can
    // only be read and searched.
    TFormViewer viewer(parent_);
    viewer.SetLines(lines);
    viewer.ViewerMode = "CUSTOM";
    ui::ShowModal(viewer);
}

void WindowOutput::Preview(report::PageSource pages, const PreviewSettings& settings)
{
    report::PreviewWindow preview(std::move(pages), QString::fromStdString(settings.printerName), parent_);
    if (!settings.caption.empty()) preview.setWindowTitle(QString::fromStdString(settings.caption));
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    preview.SetZoom(settings.zoomPercent);
    // ShowModal returns only once the user closes the window, so the pages that did lay out are
    // seen before the failure stops the run.
    ui::ShowModal(preview);
    // The report did not end: the run that previewed it did not either.
    if (!preview.pages().Failure().empty()) throw report::LayoutFailure(preview.pages().Failure());
}

bool WindowOutput::Print(report::PageSource& pages, const std::string& printerName)
{
    return report::PrintOnPrinter(pages, QString::fromStdString(printerName), true, parent_);
}

}  // namespace printing
