#include "printing/report_output.h"

#include "platform/report/preview.h"
#include "platform/report/report.h"
#include "platform/ui/modal.h"

namespace printing {

void PrintThenPreview(const report::Document& doc, const std::string& printerName, const std::string& caption,
                      Output output, ReportOutput& device)
{
    if (output == Output::Print) device.Print(doc, printerName);
    device.Preview(doc, printerName, caption);
}

void WindowOutput::Preview(const report::Document& doc, const std::string& printerName, const std::string& caption)
{
    report::PreviewWindow preview(doc, QString::fromStdString(printerName), parent_);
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
