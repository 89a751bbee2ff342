#include "printing/report_output.h"

#include <utility>

#include "platform/report/preview.h"
#include "platform/report/report.h"
#include "platform/ui/modal.h"
#include "printing/viewer.h"

namespace printing {

void PrintThenPreview(report::Document doc, const std::string& printerName, const std::string& caption,
                      Output output, ReportOutput& device)
{
    if (output == Output::Print) device.Print(doc, printerName);
    device.Preview(std::move(doc), printerName, caption);
}

namespace {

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

bool IsDefaultName(const std::string& name) { return name.empty() || name == "Default"; }

}  // namespace

std::unique_ptr<RawOutputJob> ReportOutput::OpenRaw(const std::string& documentName, const std::string& fallbackPrinter,
                                                    std::string& error)
{
    auto out = std::make_unique<CupsJob>();
    const QString doc = QString::fromStdString(documentName);
    if (out->job.Open(QString(), doc)) return out;
    error = "the system's default printer: " + out->job.ErrorText().toStdString();
    if (IsDefaultName(fallbackPrinter)) return nullptr;
    if (out->job.Open(QString::fromStdString(fallbackPrinter), doc)) return out;
    error += "; the printer " + fallbackPrinter + ": " + out->job.ErrorText().toStdString();
    return nullptr;
}

void WindowOutput::ShowText(const QStringList& lines)
{
    TFormViewer viewer(parent_);
    viewer.SetLines(lines);
    viewer.ViewerMode = "CUSTOM";
    ui::ShowModal(viewer);
}

void WindowOutput::Preview(report::Document doc, const std::string& printerName, const std::string& caption)
{
    report::PreviewWindow preview(std::move(doc), QString::fromStdString(printerName), parent_);
    if (!caption.empty()) preview.setWindowTitle(QString::fromStdString(caption));
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    preview.SetZoom(100);
    ui::ShowModal(preview);
}

bool WindowOutput::Print(const report::Document& doc, const std::string& printerName)
{
    return report::PrintOnPrinter(doc, QString::fromStdString(printerName), true, parent_);
}

}  // namespace printing
