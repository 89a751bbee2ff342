// Where a printed report goes: the preview window or a printer. Runs hand
// their laid-out pages to an output; the dialog gives them the windowed one
// (WindowOutput), tests one that records.
#pragma once

#include <QStringList>

#include <memory>
#include <string>

#include "platform/report/page.h"
#include "platform/report/page_source.h"
#include "platform/report/raw_print.h"
#include "printing/print_options.h"

class QWidget;

namespace printing {

// A raw job on a character printer: the bytes go as they are, then Finish
// hands the job to the queue. A job destroyed unfinished is cancelled.
class RawOutputJob : public report::ByteSink {
public:
    // False, with the queue's reason in `error`, when anything sent was refused.
    virtual bool Finish(std::string& error) = 0;
};

// How the preview window opens.
struct PreviewSettings {
    std::string printerName = "Default";  // where its Print button prints
    std::string caption;                  // the window's title; empty: the document's name
    int zoomPercent = 100;                // 0: the page's width
};

class ReportOutput {
public:
    virtual ~ReportOutput() = default;
    // Opens a raw job named documentName on the system's default printer,
    // else on `fallbackPrinter` (none when empty or "Default"); nullptr, with
    // what is missing or refused in `error`, when neither takes it. The CUPS
    // queues by default.
    virtual std::unique_ptr<RawOutputJob> OpenRaw(const std::string& documentName, const std::string& fallbackPrinter,
                                                  std::string& error);
    // Shows the lines a text-mode print sent (the report text viewer); by
    // default they are not shown.
    virtual void ShowText(const QStringList& lines) {}
    // Shows the pages, maximised at the settings' zoom, until the user closes
    // the window (from which he may print them too). The pages are handed
    // over, never copied: a whole company's forms are too many to hold twice;
    // a report laid out on demand shows its first page before the rest exist.
    // The window output throws report::LayoutFailure, once the window is
    // closed, when the rest of the pages could not be laid out.
    virtual void Preview(report::PageSource pages, const PreviewSettings& settings) = 0;
    // Sends every page to the printer after the print dialog (the pages still
    // to come laid out first); false when the user cancelled it.
    virtual bool Print(report::PageSource& pages, const std::string& printerName) = 0;
};

// The output rule of the reports the print dialog drives: "&Print" prints
// and then also previews; every other output previews only.
void PrintThenPreview(report::PageSource pages, const PreviewSettings& settings, Output output, ReportOutput& device);

// The preview window and the system's printers, over a parent window.
class WindowOutput : public ReportOutput {
public:
    explicit WindowOutput(QWidget* parent) : parent_(parent) {}
    void Preview(report::PageSource pages, const PreviewSettings& settings) override;
    bool Print(report::PageSource& pages, const std::string& printerName) override;
    void ShowText(const QStringList& lines) override;

private:
    QWidget* parent_;
};

}  // namespace printing
