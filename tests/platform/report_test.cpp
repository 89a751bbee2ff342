// The report layer: banded layout into pages, page numbers, word wrap, and
// the PDF, printer and preview devices.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <stdexcept>

#include "platform/report/paint.h"
#include "platform/report/preview.h"
#include "platform/report/report.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"
#include "ui_test_app.h"
#include "tests/support/scripted_dialogs.h"

using report::Align;
using report::Document;
using report::FontSpec;
using report::Report;

namespace {

// Rows 1..n, each read by the detail band's handlers.
class CountingPipeline : public report::Pipeline {
public:
    // Rows are numbered from 1, and the current row is what the detail band's text handlers read
    // through row().
    explicit CountingPipeline(int n) : n_(n) {}
    // Each walk restarts at row 1, so Build can walk the same pipeline again. With n of 0, Eof is
    // true straight after First, and no detail band is laid out.
    void First() override { row_ = 1; }
    bool Eof() const override { return row_ > n_; }
    void Next() override { ++row_; }
    int row() const { return row_; }

private:
    int n_;
    int row_ = 1;
};

// A listing of n rows on A4 portrait: header with title and page numbers, one
// 5 mm detail line a row, a footer note.
struct Listing {
    // Declared before r, so the rows exist before r's handlers can read them. The lambda below
    // captures this, so a copy of a Listing would still read the original's rows.
    CountingPipeline rows;
    Report r;
    explicit Listing(int n) : rows(n)
    {
        testing_ui::App();
        r.DocumentName = "Listing";
        // A fixed print time gives the Printed variable a known text, checked as 27/02/2014
        // 09:05:07.
        r.PrintDateTime = QDateTime(QDate(2014, 2, 27), QTime(9, 5, 7));
        r.PageHeader.height = 20;
        r.PageHeader.AddLabel("Title", {0, 0, 100, 6}, "Staff Listing", {"Arial", 10, true});
        // Right-aligned at x 150 with width 47, so it ends at 197 mm. That is inside the 210 −
        // 12.7 = 197.3 mm printable width of A4.
        r.PageHeader.AddVariable("PageDesc", {150, 0, 47, 5}, report::SystemVariable::PageSetDesc, {}, Align::Right);
        r.PageHeader.AddVariable("Printed", {150, 6, 47, 5}, report::SystemVariable::PrintDateTime, {}, Align::Right);
        r.Detail.height = 5;
        r.Detail.AddText("Row", {0, 0, 30, 5}, [this] { return QString("Row %1").arg(rows.row()); });
        r.PageFooter.height = 8;
        r.PageFooter.AddLabel("Note", {0, 2, 150, 5}, "End of page");
        r.Data = &rows;
    }
};

// Returns an empty string if the tool has not finished within 30000 ms or exits non-zero. A
// missing pdftotext, pdfinfo or pdffonts therefore shows up as failed contains checks, not as a
// crash.
QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST(ReportLayout, RowsFlowOverPagesWithHeaderFooterAndPageCount)
{
    // A4 height 297 less margins 12.7 = 284.3; less header 20 and footer 8: 256.3 mm, 51 rows a page.
    Listing l(120);
    // With 51 rows a page, the 120 rows fill 51 + 51 + 18, which gives three pages.
    const Document doc = l.r.Build();
    ASSERT_EQ(doc.pages.size(), 3u);

    std::vector<QString> all;
    for (size_t p = 0; p < doc.pages.size(); ++p) {
        const report::Page& page = doc.pages[p];
        SCOPED_TRACE(p);
        ASSERT_EQ(page.ItemsNamed("PageDesc").size(), 1u);
        EXPECT_EQ(page.ItemsNamed("PageDesc")[0]->text, QString("Page %1 of 3").arg(p + 1));
        EXPECT_EQ(page.ItemsNamed("Printed")[0]->text, "27/02/2014 09:05:07");
        ASSERT_EQ(page.ItemsNamed("Note").size(), 1u);
        // The footer sits at the foot of the printable area, below every row.
        const double footerTop = page.ItemsNamed("Note")[0]->rect.top();
        // The bottom margin is 6.35 mm, half of 12.7. The 8 mm footer starts at 297 − 6.35 − 8 =
        // 282.65, and the Note label sits 2 mm into it.
        EXPECT_NEAR(footerTop, 297 - 6.35 - 8 + 2, 1e-6);
        for (const report::PageItem* it : page.ItemsNamed("Row")) {
            // Rows start below the 6.35 mm top margin plus the 20 mm header, and end above the
            // footer. The 1e-6 allows for rounding.
            EXPECT_GE(it->rect.top(), 6.35 + 20 - 1e-6);
            EXPECT_LE(it->rect.bottom(), 297 - 6.35 - 8 + 1e-6);
            all.push_back(it->text);
        }
    }
    EXPECT_EQ(doc.pages[0].ItemsNamed("Row").size(), 51u);
    EXPECT_EQ(doc.pages[2].ItemsNamed("Row").size(), 18u);
    // Every row once, in order.
    ASSERT_EQ(all.size(), 120u);
    for (int i = 0; i < 120; ++i) EXPECT_EQ(all[static_cast<size_t>(i)], QString("Row %1").arg(i + 1));
    // Page 2's text joins the title and page number, which share a top, with a space. It puts the
    // print time on the next line and then the first row of that page, Row 52.
    EXPECT_TRUE(doc.pages[1].Text().startsWith("Staff Listing Page 2 of 3\n27/02/2014 09:05:07\nRow 52\n"))
        << doc.pages[1].Text().toStdString();
}

TEST(ReportLayout, RowsLeftOutByTheBandTakeNoSpace)
{
    Listing l(10);
    // A beforePrint that returns false drops the row. Only rows 3, 6 and 9 of 1..10 are laid out.
    l.r.Detail.beforePrint = [&l] { return l.rows.row() % 3 == 0; };
    const Document doc = l.r.Build();
    ASSERT_EQ(doc.pages.size(), 1u);
    const auto rows = doc.pages[0].ItemsNamed("Row");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->text, "Row 3");
    EXPECT_EQ(rows[2]->text, "Row 9");
    // Kept rows stand one 5 mm band apart, so the dropped rows 4 and 5 leave no gap between Row 3
    // and Row 6.
    EXPECT_NEAR(rows[1]->rect.top() - rows[0]->rect.top(), 5, 1e-9);
}

TEST(ReportLayout, NoRowsStillGivesOnePageWithHeaderAndFooter)
{
    Listing l(0);
    const Document doc = l.r.Build();
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_TRUE(doc.pages[0].ItemsNamed("Row").empty());
    EXPECT_EQ(doc.pages[0].ItemsNamed("PageDesc")[0]->text, "Page 1 of 1");
    EXPECT_EQ(doc.pages[0].ItemsNamed("Note").size(), 1u);
}

TEST(ReportLayout, WordWrapStretchesTheBandAndLosesNoText)
{
    testing_ui::App();
    const FontSpec courier{"Courier New", 7};
    const QString longLine =
        "ResidenceValue = Residence Value[2145.52] - Rent Paid by Employee[1200.00] = 945.52 and a few more words "
        "to run past the edge of the page twice over, then a long formula "
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA without a blank";
    // Wraps to 80 mm. Each line's measured width must stay within that, including the blank-free
    // run of A's, which must be split.
    const std::vector<QString> lines = report::WrapText(courier, longLine, 80);
    ASSERT_GE(lines.size(), 4u);
    QString joined;
    for (const QString& s : lines) {
        EXPECT_LE(report::TextWidthMm(courier, s), 80 + 1e-6) << s.toStdString();
        joined += s;
    }
    // Blanks are removed from both sides before comparing, since a break may drop the blank it
    // falls on. Every other character must come back in order.
    QString expected = longLine;
    expected.remove(' ');
    joined.remove(' ');
    EXPECT_EQ(joined, expected);
    // Text that fits and line breaks of the text itself.
    EXPECT_EQ(report::WrapText(courier, "short", 80), std::vector<QString>{"short"});
    // CR LF is taken as one break, not two.
    EXPECT_EQ(report::WrapText(courier, "one\r\ntwo", 80), (std::vector<QString>{"one", "two"}));
    // Empty text still gives one empty line, not none.
    EXPECT_EQ(report::WrapText(courier, "", 80), std::vector<QString>{""});

    // In a band: the wrapped lines stack and the next row starts below them.
    CountingPipeline rows(2);
    Report r;
    r.Page.paper = QPageSize::Letter;
    // The 3 mm band is lower than the wrapped text, so the band has to grow to hold it.
    r.Detail.height = 3;
    report::Element& e =
        r.Detail.AddText("Content", {0, 0, 80, 3}, [&] { return rows.row() == 1 ? longLine : QString("next"); }, courier);
    e.wordWrap = true;
    r.Data = &rows;
    const Document doc = r.Build();
    const auto items = doc.pages[0].ItemsNamed("Content");
    // One item for each wrapped line of row 1, plus one for row 2's "next".
    ASSERT_EQ(items.size(), lines.size() + 1);
    const double lh = report::LineHeightMm(courier);
    // Row 2 starts exactly lines.size() line heights below row 1, not 3 mm below, so the grown
    // band pushes the next row down.
    EXPECT_NEAR(items.back()->rect.top() - items.front()->rect.top(), lh * static_cast<double>(lines.size()), 1e-6);
    EXPECT_EQ(items.back()->text, "next");
}

TEST(ReportLayout, LeftTextIsCutToItsWidthButAmountsAreNeverShortened)
{
    testing_ui::App();
    Report r;
    r.Detail.height = 5;
    // The 31-character name in a 20 mm box is cut to a prefix that fits the width.
    r.Detail.AddLabel("Name", {0, 0, 20, 5}, "MUHAMMAD HAFIZ BIN ABDUL RAHMAN");
    // A right-aligned amount in a 5 mm box is kept whole even though it overflows.
    r.Detail.AddLabel("Amount", {20, 0, 5, 5}, "1234567.89", {}, Align::Right);
    // autoSize lets the box take the whole name.
    r.Detail.AddLabel("Grows", {30, 0, 17, 5}, "MUHAMMAD HAFIZ BIN ABDUL RAHMAN").autoSize = true;
    const Document doc = r.Build();
    const QString name = doc.pages[0].ItemsNamed("Name")[0]->text;
    EXPECT_TRUE(QString("MUHAMMAD HAFIZ BIN ABDUL RAHMAN").startsWith(name));
    EXPECT_LT(name.size(), 31);
    EXPECT_LE(report::TextWidthMm({}, name), 20 + 1e-6);
    EXPECT_EQ(doc.pages[0].ItemsNamed("Amount")[0]->text, "1234567.89");
    EXPECT_EQ(doc.pages[0].ItemsNamed("Grows")[0]->text, "MUHAMMAD HAFIZ BIN ABDUL RAHMAN");
}

TEST(ReportLayout, PaperNamesAndLandscape)
{
    EXPECT_EQ(report::PageSetup::PaperByName("8 1/2x11"), QPageSize::Letter);
    EXPECT_EQ(report::PageSetup::PaperByName("Letter 8 1/2 x 11 in"), QPageSize::Letter);
    EXPECT_EQ(report::PageSetup::PaperByName("A4"), QPageSize::A4);
    EXPECT_EQ(report::PageSetup::PaperByName("Legal"), QPageSize::Legal);
    // An unknown paper name falls back to A4.
    EXPECT_EQ(report::PageSetup::PaperByName("nonsense"), QPageSize::A4);
    report::PageSetup s;
    s.landscape = true;
    // A default PageSetup is A4, so landscape turns its 297 mm side across. The printable width
    // loses 12.7 mm of side margins.
    EXPECT_NEAR(s.PaperMm().width(), 297, 0.5);
    EXPECT_NEAR(s.PrintableMm().width(), 297 - 12.7, 0.5);
}

TEST(ReportDevices, PdfFileHoldsThePagesWithEmbeddedFonts)
{
    Listing l(60);
    QTemporaryDir dir;
    // The PdfFile device writes to TextFileName instead of a printer.
    l.r.DeviceType = report::Device::PdfFile;
    l.r.TextFileName = dir.filePath("listing.pdf");
    l.r.Print();
    ASSERT_TRUE(QFile::exists(l.r.TextFileName));

    const QString text = RunTool("pdftotext", {"-layout", l.r.TextFileName, "-"});
    EXPECT_TRUE(text.contains("Staff Listing"));
    EXPECT_TRUE(text.contains("Page 2 of 2"));
    EXPECT_TRUE(text.contains("Row 60"));
    // 60 rows make 51 + 9, which is two pages.
    EXPECT_EQ(text.count('\f'), 2);  // pdftotext ends every page with a form feed
    const QString info = RunTool("pdfinfo", {l.r.TextFileName});
    EXPECT_TRUE(info.contains("Title:           Listing")) << info.toStdString();
    EXPECT_TRUE(info.contains("A4")) << info.toStdString();
    const QString fonts = RunTool("pdffonts", {l.r.TextFileName});
    ASSERT_FALSE(fonts.isEmpty());
    // mid(2) skips pdffonts' two header lines. Each remaining font line must show yes for
    // embedded.
    for (const QString& line : fonts.split('\n').mid(2)) {
        if (line.trimmed().isEmpty()) continue;
        EXPECT_TRUE(line.contains(" yes ")) << "font not embedded: " << line.toStdString();
    }

    // A file that cannot be written is an error, never a silent success.
    l.r.TextFileName = dir.filePath("no/such/folder/listing.pdf");
    EXPECT_THROW(l.r.Print(), std::runtime_error);
    l.r.TextFileName.clear();
    // An empty file name throws as well.
    EXPECT_THROW(l.r.Print(), std::runtime_error);
}

TEST(ReportDevices, PrinterPathPrintsTheChosenPages)
{
    Listing l(120);
    const Document doc = l.r.Build();
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    report::SetUpPrinter(printer, doc, "Default");
    // Page numbers here are 1-based, so pages 2 and 3 print and page 1 does not, giving two form
    // feeds.
    printer.setFromTo(2, 3);
    report::PrintDocument(doc, printer);
    const QString text = RunTool("pdftotext", {dir.filePath("printed.pdf"), "-"});
    EXPECT_FALSE(text.contains("Page 1 of 3"));
    EXPECT_TRUE(text.contains("Page 2 of 3"));
    EXPECT_TRUE(text.contains("Page 3 of 3"));
    EXPECT_EQ(text.count('\f'), 2);
}

TEST(ReportDevices, ScreenOpensTheMaximisedPreviewWithNavigation)
{
    Listing l(120);
    // The hook runs on the new preview window. The title it sets is what script.shown() reports
    // afterwards.
    l.r.OnPreviewFormCreate = [](report::PreviewWindow& w) { w.setWindowTitle("Listing Preview"); };
    bool looked = false;
    // The lambda gets the dialog that Print opens and drives it, then closes it with ButtonClose.
    ui::ScopedModalScript script([&](QDialog& d) {
        auto& w = dynamic_cast<report::PreviewWindow&>(d);
        looked = true;
        EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(w.LabelPage->text(), "Page 1 of 3");
        EXPECT_FALSE(w.ButtonPrior->isEnabled());
        w.ButtonNext->click();
        w.ButtonNext->click();
        // CurrentPage is 0-based, while the label counts from 1.
        EXPECT_EQ(w.CurrentPage(), 2);
        EXPECT_EQ(w.LabelPage->text(), "Page 3 of 3");
        EXPECT_FALSE(w.ButtonNext->isEnabled());
        w.ButtonFirst->click();
        EXPECT_EQ(w.CurrentPage(), 0);
        ASSERT_FALSE(w.PageImage->pixmap().isNull());
        // 100 percent of A4 on a screen of the window's resolution.
        EXPECT_NEAR(w.PageImage->pixmap().width(), 210 / 25.4 * w.logicalDpiX(), 2);
        // The zoom entries carry their percent as item data.
        w.ComboZoom->setCurrentIndex(w.ComboZoom->findData(150));
        EXPECT_NEAR(w.PageImage->pixmap().width(), 1.5 * 210 / 25.4 * w.logicalDpiX(), 2);
        w.ButtonClose->click();
    });
    l.r.Print();
    EXPECT_TRUE(looked);
    EXPECT_EQ(script.shown(), std::vector<QString>{"Listing Preview"});
    // LastDocument keeps the pages laid out for the preview, so page 0 can still be rendered after
    // the window has closed.
    EXPECT_EQ(l.r.LastDocument().pages.size(), 3u);

    QTemporaryDir dir;
    EXPECT_TRUE(report::RenderPageToPng(l.r.LastDocument(), 0, dir.filePath("page1.png")));
}

TEST(ReportDevices, PreviewTextSearchGoesFromMatchToMatchRoundThePages)
{
    Listing l(120);
    const Document doc = l.r.Build();
    report::PreviewWindow w(doc, "Default");
    w.SetTextSearch(true);
    // Search ignores case. Row 52 is the first row on page index 1, which holds rows 52..102.
    ASSERT_TRUE(w.FindNext("row 52"));  // any case
    EXPECT_EQ(w.CurrentPage(), 1);
    EXPECT_EQ(doc.pages[1].items[static_cast<size_t>(w.MatchItem())].text, "Row 52");
    // "Row 12" matches Row 12 and Row 120: the next one, then round to the first.
    ASSERT_TRUE(w.FindNext("Row 12"));
    EXPECT_EQ(w.CurrentPage(), 2);
    EXPECT_EQ(doc.pages[2].items[static_cast<size_t>(w.MatchItem())].text, "Row 120");
    ASSERT_TRUE(w.FindNext("Row 12"));
    EXPECT_EQ(w.CurrentPage(), 0);
    EXPECT_EQ(doc.pages[0].items[static_cast<size_t>(w.MatchItem())].text, "Row 12");

    // While installed, message boxes are recorded in boxes instead of being shown, so the
    // not-found text can be checked.
    ui::ScriptedDialogs boxes;
    ui::ScopedDialogs installed{boxes};
    EXPECT_FALSE(w.FindNext("Row 121"));
    EXPECT_EQ(boxes.texts(), std::vector<QString>{"Search text not found."});
    // A failed search leaves no match page, which reads as −1.
    EXPECT_EQ(w.MatchPage(), -1);
}
