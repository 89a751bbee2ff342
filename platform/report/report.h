// A banded report: a title, a page header, groups with their headers and
// footers, a detail band printed once per row of its data, a page footer and
// a summary, laid out into pages (report::Document) and sent to one device:
// the preview window ("Screen"), a printer ("Printer") or a PDF file
// ("PDFFile").
//
// Elements are placed in millimetres inside their band, x measured from the
// left margin. An element's text is fixed or comes from a handler that runs
// when its band prints, so it can read the data's current row (a handler may
// run more than once for a row, as in the designer's two-pass reports, and
// must give the same text each time). "Page n of m" is filled in once the
// pages are counted.
//
// Groups break on a value read from each row, outermost first: a change in
// an outer group closes and opens every group inside it. The report walks its
// data twice: once to read the group values, so that it knows the last row of
// every group, and once to lay the rows out; a footer therefore prints while
// the data still stands on its group's last row. Totals sum a value over the
// detail rows that print; read in a detail they are running sums, in a group
// footer the group's sum, in the summary the report's.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/currency.h"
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
    PageNoDesc,     // "n of m"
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
    // Word-wrapped over the element's width; the band grows by the extra lines
    // (a band of fixed height keeps the lines that fit the element's box).
    bool wordWrap = false;
    // The box grows to its text from its aligned edge: a left-aligned text
    // is never cut at the box's width (values placed on printed stationery).
    bool autoSize = false;
    double penWidth = 0.2;
    QRgb color = kBlack;  // text, line and frame; the colour of a filled box
    // Text: a box of this colour behind it (white text on a grey bar);
    // frame: its inside.
    std::optional<QRgb> shade;
    bool doubleLine = false;  // lines: two thin rules, as under a grand total
    // Check boxes: ticked as checked says when the band prints, else as isChecked.
    std::function<bool()> checked;
    bool isChecked = false;
    CheckMark mark = CheckMark::Tick;
    bool visible = true;
    // Runs as the band prints, on a copy of the element made for this row: it
    // may set the text, the font (a choice struck out), colours, the tick or
    // the visibility, as the designer's print handlers do.
    std::function<void(Element&)> onPrint;
};

struct Band {
    double height = 0;  // mm, the least height; a word-wrapped element may stretch it
    bool fixedHeight = false;  // the band never stretches: a form's page of fixed boxes
    bool visible = true;
    // The detail band only: at most this many rows on a page (1: a page per
    // row, as a form is printed); 0 leaves it to the room on the page.
    int printCount = 0;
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
    Element& AddRect(const QString& name, const QRectF& rect, double penWidth = 0.2);
    Element& AddFill(const QString& name, const QRectF& rect, QRgb color = kGrey);
    Element& AddCheckBox(const QString& name, const QRectF& rect, std::function<bool()> checked);
    // A text in a box of its own colour: white text on a grey bar by default.
    Element& AddBar(const QString& name, const QRectF& rect, const QString& text, FontSpec font = {},
                    Align align = Align::Left, QRgb shade = kGrey, QRgb textColor = kWhite);
    // The first element of the name; nullptr when there is none.
    Element* Find(const QString& name);
};

// A group of consecutive rows with the same value of key.
struct Group {
    QString name;  // the component's name ("ppGroup1")
    std::function<QString()> key;
    Band header;  // before the group's first row
    Band footer;  // after its last row
    bool newPage = false;        // each group starts on a page of its own
    bool reprintHeader = false;  // the header again on each page the group runs on to
};

// A sum over the detail rows that print, restarting when its group starts.
class Total {
public:
    core::Currency Value() const { return sum_; }
    int Count() const { return count_; }  // the rows summed so far

private:
    friend class Report;
    std::function<core::Currency()> value_;
    const Group* group_ = nullptr;
    core::Currency sum_;
    int count_ = 0;
};

// The rows a detail band prints: walked once per pass.
class Pipeline {
public:
    virtual ~Pipeline() = default;
    virtual void First() = 0;
    virtual bool Eof() const = 0;
    virtual void Next() = 0;
    // A pipeline that can go back one row after Next (Prior) is walked once:
    // the layout finds where its groups end by looking one row ahead, where
    // it would otherwise read every row's group values in a first pass. A
    // long report's rows can then be read as they print, never all at once.
    virtual bool StepsBack() const { return false; }
    virtual void Prior() {}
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

// Where a layout puts its pages: each page once it is finished, then the
// texts that wait for the page count ("Page n of m") once the pages are counted.
class PageSink {
public:
    virtual ~PageSink() = default;
    // waitsForCount: the page holds a text that SetText completes at the end.
    virtual void AddPage(Page&& page, bool waitsForCount) = 0;
    virtual void SetText(size_t page, size_t item, const QString& text) = 0;
};

// A report being laid out a row at a time, so that a preview can show the
// first pages while the rest are still to come. The report, its data and the
// sink must stay as they are until the layout has ended or is destroyed.
class Layout {
public:
    struct promise_type {
        std::exception_ptr failure;
        Layout get_return_object() { return Layout(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(int) noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { failure = std::current_exception(); }
    };

    Layout() = default;
    Layout(Layout&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Layout& operator=(Layout&& other) noexcept;
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
    ~Layout();

    // Lays out the next row (the first call: the title and the first row;
    // the last: the summary and the page count). False once the report has
    // ended; a failure of the report (its data, a handler) is thrown here,
    // and the layout has ended after it.
    bool Next();
    bool Ended() const { return !handle_ || handle_.done(); }

private:
    explicit Layout(std::coroutine_handle<promise_type> h) : handle_(h) {}
    std::coroutine_handle<promise_type> handle_;
};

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

    // Groups, outermost first; a reference stays valid as more are added.
    std::deque<Group> Groups;
    Group& AddGroup(const QString& name, std::function<QString()> key);
    // A sum of value over the detail rows that print; it restarts when the
    // group starts (nullptr: it runs over the whole report).
    Total& AddTotal(std::function<core::Currency()> value, const Group* group = nullptr);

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
    // The same layout, a row at a time, into the sink (see Layout).
    Layout LayOut(PageSink& sink);
    // Builds the report and sends it to DeviceType. Screen: the preview window,
    // shown modally; Printer: the printer named by PrinterName (after the print
    // dialog when ShowPrintDialog); PdfFile: TextFileName. A device that fails
    // throws std::runtime_error with the reason.
    void Print(QWidget* parent = nullptr);

    // The last document built by Print (for tests and the preview).
    const Document& LastDocument() const { return last_; }

private:
    Document last_;
    std::deque<Total> totals_;
};

// Devices, usable on any built document.
// Writes the pages as a PDF file (fonts embedded); throws std::runtime_error when it cannot.
void WritePdf(const Document& doc, const QString& path);
// The same PDF in memory, for runs that store it without a file on disk.
// Both may run on worker threads, each on a document of its own: pages are
// laid out on the user-interface thread (Build measures texts), painting a
// laid-out document needs nothing of it.
QByteArray PdfBytes(const Document& doc);
// Paints the pages on a printer that is set up and valid; throws std::runtime_error when it cannot.
void PrintDocument(const Document& doc, QPrinter& printer);
// Configures a printer for the document: its name ("Default" or empty: the
// default printer), paper, orientation and document name.
void SetUpPrinter(QPrinter& printer, const Document& doc, const QString& printerName);
void SetUpPrinter(QPrinter& printer, const QString& documentName, const PageSetup& setup, const QString& printerName);
// Paints pages 1 to count (or the range chosen in the print dialog) got one
// at a time from page(index); throws std::runtime_error when the printer fails.
void PrintPages(QPrinter& printer, size_t count, const std::function<Page(size_t)>& page);
// Sets a printer up for the document, asks for printer and pages in the print
// dialog (unless showDialog is false) and prints. False when the user cancelled.
bool PrintOnPrinter(const Document& doc, const QString& printerName, bool showDialog, QWidget* parent);

}  // namespace report
