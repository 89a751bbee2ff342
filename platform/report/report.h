// A banded report: a page header, a detail band printed once per row of its
// data, a page footer and a summary, laid out into pages (report::Document)
// and sent to one device: the preview window ("Screen"), a printer
// ("Printer") or a PDF file ("PDFFile").
//
// Elements are placed in millimetres inside their band, x measured from the
// left margin. An element's text is fixed or comes from a handler that runs
// when its band prints, so it can read the data's current row (a handler may
// run more than once for a row, as in the designer's two-pass reports, and
// must give the same text each time). "Page n of m" is filled in once the
// pages are counted.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/report/page.h"

namespace db {
class Dataset;
}
class QPrinter;
class QWidget;

namespace report {

enum class SystemVariable {
    None,
    PrintDateTime,  // "DD/MM/YYYY HH:MM:SS"
    PrintDate,      // "DD/MM/YYYY"
    PageSetDesc,    // "Page n of m"
    PageNo,         // "n"
};

struct Element {
    enum class Kind { Text, Line, Rect, Fill, CheckBox };
    Kind kind = Kind::Text;
    QString name;  // the component's name ("ppDBText4"), carried to the page items
    QRectF rect;   // mm inside the band
    QString text;  // fixed text
    std::function<QString()> getText;  // when set, the text as the band prints
    SystemVariable variable = SystemVariable::None;
    FontSpec font;
    Align align = Align::Left;
    // Word-wrapped over the element's width; the band grows by the extra lines.
    bool wordWrap = false;
    double penWidth = 0.2;
    std::function<bool()> checked;  // check boxes
    bool visible = true;
};

struct Band {
    double height = 0;  // mm, the least height; a word-wrapped element may stretch it
    bool visible = true;
    std::vector<Element> elements;
    // Runs before the band prints for a row; false leaves the row out.
    std::function<bool()> beforePrint;

    Element& AddLabel(const QString& name, const QRectF& rect, const QString& text, const FontSpec& font = {},
                      Align align = Align::Left);
    Element& AddText(const QString& name, const QRectF& rect, std::function<QString()> getText,
                     const FontSpec& font = {}, Align align = Align::Left);
    Element& AddVariable(const QString& name, const QRectF& rect, SystemVariable variable, const FontSpec& font = {},
                         Align align = Align::Left);
    Element& AddLine(const QString& name, const QRectF& rect, double penWidth = 0.2);
};

// The rows a detail band prints: walked once per pass.
class Pipeline {
public:
    virtual ~Pipeline() = default;
    virtual void First() = 0;
    virtual bool Eof() const = 0;
    virtual void Next() = 0;
};

// Walks a dataset from its first row, leaving it where it was afterwards.
class DatasetPipeline : public Pipeline {
public:
    explicit DatasetPipeline(db::Dataset& ds) : ds_(ds) {}
    void First() override;
    bool Eof() const override;
    void Next() override;

private:
    db::Dataset& ds_;
};

class PreviewWindow;

enum class Device { Screen, Printer, PdfFile };

class Report {
public:
    Report();
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    QString DocumentName;
    PageSetup Page;
    QString PrinterName = "Default";  // "Default": the system's default printer

    Band Title;       // once, at the top of the first page
    Band PageHeader;  // at the top of every page
    Band Detail;      // once per row of the pipeline (once when there is none)
    Band PageFooter;  // at the bottom of every page
    Band Summary;     // once, after the last detail

    Pipeline* Data = nullptr;

    // Output settings.
    Device DeviceType = Device::Screen;
    QString TextFileName;         // the file of the PDF device
    bool ShowPrintDialog = true;  // printer device: ask for printer and pages first
    // The moment the system variables show; empty: the time the report prints.
    QDateTime PrintDateTime;

    // Called with the preview window before it is shown (caption, window state).
    std::function<void(PreviewWindow&)> OnPreviewFormCreate;

    // Lays the report out (both passes) and returns its pages.
    Document Build();
    // Builds the report and sends it to DeviceType. Screen: the preview window,
    // shown modally; Printer: the printer named by PrinterName (after the print
    // dialog when ShowPrintDialog); PdfFile: TextFileName. A device that fails
    // throws std::runtime_error with the reason.
    void Print(QWidget* parent = nullptr);

    // The last document built by Print (for tests and the preview).
    const Document& LastDocument() const { return last_; }

private:
    Document last_;
};

// Devices, usable on any built document.
// Writes the pages as a PDF file (fonts embedded); throws std::runtime_error when it cannot.
void WritePdf(const Document& doc, const QString& path);
// Paints the pages on a printer that is set up and valid; throws std::runtime_error when it cannot.
void PrintDocument(const Document& doc, QPrinter& printer);
// Configures a printer for the document: its name ("Default" or empty: the
// default printer), paper, orientation and document name.
void SetUpPrinter(QPrinter& printer, const Document& doc, const QString& printerName);
// Sets a printer up for the document, asks for printer and pages in the print
// dialog (unless showDialog is false) and prints. False when the user cancelled.
bool PrintOnPrinter(const Document& doc, const QString& printerName, bool showDialog, QWidget* parent);

}  // namespace report
