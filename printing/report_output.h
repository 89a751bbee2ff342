// Where a printed report goes: the preview window or a printer. Runs hand
// their laid-out pages to an output; the dialog gives them the windowed one
// (WindowOutput), tests one that records.
#pragma once

#include <string>

#include "platform/report/page.h"
#include "printing/print_options.h"

class QWidget;

namespace printing {

class ReportOutput {
public:
    virtual ~ReportOutput() = default;
    // Shows the pages, maximised at 100 %, until the user closes the window
    // (from which he may print them too).
    virtual void Preview(const report::Document& doc, const std::string& printerName, const std::string& caption) = 0;
    // Sends the pages to the printer after the print dialog; false when the
    // user cancelled it.
    virtual bool Print(const report::Document& doc, const std::string& printerName) = 0;
};

// The output rule of the reports the print dialog drives: "&Print" prints
// and then also previews; every other output previews only.
void PrintThenPreview(const report::Document& doc, const std::string& printerName, const std::string& caption,
                      Output output, ReportOutput& device);

// The preview window and the system's printers, over a parent window.
class WindowOutput : public ReportOutput {
public:
    explicit WindowOutput(QWidget* parent) : parent_(parent) {}
    void Preview(const report::Document& doc, const std::string& printerName, const std::string& caption) override;
    bool Print(const report::Document& doc, const std::string& printerName) override;

private:
    QWidget* parent_;
};

}  // namespace printing
