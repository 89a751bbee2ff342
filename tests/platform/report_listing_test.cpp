// A staff listing through the whole report layer to a PDF: department
// groups with sums, at most six rows a page, a wrapped name cell, a ticked
// box, a struck-out fund, a grey title bar, "n of m" and a grand total. The
// PDF's text is compared with a golden text worked out by hand, and page 1
// is rendered to check what only the paint shows.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <thread>
#include <vector>

#include "platform/report/format.h"
#include "platform/report/report.h"
#include "report_rows.h"
#include "ui_test_app.h"

using core::Currency;
using report::Align;
using report::Document;
using report::FontSpec;
using report::PageItem;
using testing_report::RowsPipeline;

namespace {

struct Staff {
    QString dept, empNo, name;
    bool resident;
    Currency salary;
};

// Fixed pitch, so that where the names wrap can be worked out by hand: a
// Courier character at 9 points is 0.6 em = 1.905 mm, so the 39.5 mm name
// cell holds 20 characters.
const FontSpec kMono{"Courier New", 9};
const FontSpec kMonoBold{"Courier New", 9, true};
const FontSpec kTitle{"Courier New", 10, true};

struct StaffListing {
    RowsPipeline<Staff> rows{{
        {"ADM", "E001", "TAN AH KOW", true, Currency::FromCents(350000)},
        {"ADM", "E002", "SITI NURHALIZA BINTE ABDULLAH", true, Currency::FromCents(420050)},
        {"ADM", "E003", "RAJESH KUMAR S/O MUTHUSAMY", false, Currency::FromCents(510000)},
        {"FIN", "E004", "LIM MEI LING", true, Currency::FromCents(600000)},
        {"FIN", "E005", "WONG KAR WAI", true, Currency::FromCents(275025)},
        {"FIN", "E006", "NG BEE HOON", false, Currency::FromCents(330000)},
        {"FIN", "E007", "ABDUL RAHMAN BIN ISMAIL", true, Currency::FromCents(440000)},
        {"OPS", "E008", "CHEN XIAO MING", false, Currency::FromCents(220000)},
        {"OPS", "E009", "MUTHU VELU", true, Currency::FromCents(295075)},
        {"OPS", "E010", "KOH SOON HUAT", true, Currency::FromCents(310000)},
    }};
    report::Report r;

    StaffListing()
    {
        testing_ui::App();
        r.DocumentName = "Staff Listing";
        r.PrintDateTime = QDateTime(QDate(2014, 2, 27), QTime(9, 5, 7));
        r.Data = &rows;
        auto money = [](Currency c) { return report::FormatNumber(u"#,##0.00", c); };

        report::Band& h = r.PageHeader;
        h.height = 16;
        h.AddBar("Title", {0, 0, 120, 6}, "STAFF SALARY LISTING 2013", kTitle);
        h.AddVariable("PageNo", {150, 0, 47.3, 6}, report::SystemVariable::PageNoDesc, kTitle, Align::Right);
        h.AddLabel("HeadEmp", {0, 9, 20, 5}, "EMP NO", kMonoBold);
        h.AddLabel("HeadName", {22, 9, 39.5, 5}, "NAME", kMonoBold);
        h.AddLabel("HeadRes", {63, 9, 8, 5}, "RES", kMonoBold);
        h.AddLabel("HeadFund", {74, 9, 12, 5}, "FUND", kMonoBold);
        h.AddLabel("HeadSalary", {150, 9, 30, 5}, "SALARY", kMonoBold, Align::Right);
        h.AddLine("HeadRule", {0, 14.5, 180, 0});

        report::Group& dept = r.AddGroup("ppGroup1", [this] { return rows->dept; });
        dept.reprintHeader = true;
        const report::Total& deptSum = r.AddTotal([this] { return rows->salary; }, &dept);
        const report::Total& grand = r.AddTotal([this] { return rows->salary; });
        dept.header.height = 7;
        dept.header.AddText("Dept", {0, 1, 80, 5}, [this] { return "Department : " + rows->dept; }, kMonoBold);
        dept.footer.height = 8;
        dept.footer.AddLine("DeptRule", {150, 0.5, 30, 0});
        dept.footer.AddText("DeptTotal", {100, 1.5, 40, 5}, [this] { return "Total " + rows->dept; }, kMono);
        dept.footer.AddText("DeptSum", {150, 1.5, 30, 5}, [&deptSum, money] { return money(deptSum.Value()); }, kMono,
                            Align::Right);

        report::Band& d = r.Detail;
        d.height = 5;
        d.printCount = 6;
        d.AddText("EmpNo", {0, 0, 20, 5}, [this] { return rows->empNo; }, kMono);
        d.AddText("Name", {22, 0, 39.5, 5}, [this] { return rows->name; }, kMono).wordWrap = true;
        d.AddCheckBox("Resident", {64, 0.6, 3.4, 3.4}, [this] { return rows->resident; });
        // A foreigner pays no CPF: the fund is struck out for him.
        d.AddLabel("Fund", {74, 0, 12, 5}, "CPF", kMono).onPrint = [this](report::Element& e) {
            e.font.strikeOut = !rows->resident;
        };
        d.AddText("Salary", {150, 0, 30, 5}, [this, money] { return money(rows->salary); }, kMono, Align::Right);

        r.Summary.height = 12;
        r.Summary.AddLabel("GrandCaption", {100, 2, 40, 5}, "GRAND TOTAL", kMonoBold);
        r.Summary.AddText("GrandSum", {150, 2, 30, 5}, [&grand, money] { return money(grand.Value()); }, kMonoBold,
                          Align::Right);
        r.Summary.AddLine("GrandRule", {150, 7.5, 30, 0}).doubleLine = true;

        r.PageFooter.height = 6;
        r.PageFooter.AddLabel("PrintedOn", {0, 1, 25, 5}, "Printed on", kMono);
        r.PageFooter.AddVariable("PrintDate", {26, 1, 30, 5}, report::SystemVariable::PrintDate, kMono);
    }
};

QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Pages of text with each line's blanks run together and empty lines left
// out, one empty line between pages: the golden text holds what the page
// says, line by line, not how many blanks the text extractor puts between
// columns.
QString Normalised(const QString& text)
{
    QStringList pages;
    for (const QString& page : text.split('\f')) {
        QStringList lines;
        for (const QString& line : page.split('\n'))
            if (!line.simplified().isEmpty()) lines << line.simplified();
        pages << lines.join('\n');
    }
    while (!pages.isEmpty() && pages.back().isEmpty()) pages.removeLast();
    return pages.join("\n\n");
}

QString Golden(const char* name)
{
    QFile f(QString(YEAREND_TEST_SOURCE_DIR) + "/platform/golden/" + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

bool Dark(QRgb p)
{
    return qGray(p) < 100;
}

}  // namespace

TEST(ReportListing, PdfTextMatchesTheGoldenListing)
{
    StaffListing l;
    const Document doc = l.r.Build();
    ASSERT_EQ(doc.pages.size(), 2u);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("listing.pdf");
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(report::PdfBytes(doc));  // the in-memory PDF, as a store run keeps it
    }
    const QString text = RunTool("pdftotext", {"-layout", pdf, "-"});
    ASSERT_FALSE(text.isEmpty());
    const QString golden = Golden("report_listing.txt");
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(Normalised(text), golden) << text.toStdString();
    // The page list says the same as the PDF.
    EXPECT_EQ(Normalised(doc.Text()), golden) << doc.Text().toStdString();
}

TEST(ReportListing, WorkerThreadsPaintThePdfsAsTheUserInterfaceThreadDoes)
{
    // A PDF run may lay its pages out here and paint them elsewhere.
    StaffListing l;
    const Document doc = l.r.Build();
    std::vector<QByteArray> pdfs(4);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < pdfs.size(); ++i) workers.emplace_back([&, i] { pdfs[i] = report::PdfBytes(doc); });
    for (std::thread& t : workers) t.join();
    QTemporaryDir dir;
    for (size_t i = 0; i < pdfs.size(); ++i) {
        SCOPED_TRACE(i);
        const QString path = dir.filePath(QString("listing%1.pdf").arg(i));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdfs[i]);
        f.close();
        EXPECT_EQ(Normalised(RunTool("pdftotext", {"-layout", path, "-"})), Golden("report_listing.txt"));
    }
}

TEST(ReportListing, PageOnePaintsTheBarTheTickAndTheStrikeOut)
{
    StaffListing l;
    const Document doc = l.r.Build();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("listing.pdf");
    report::WritePdf(doc, pdf);
    constexpr double kDpi = 100;
    ASSERT_EQ(QProcess::execute("pdftoppm", {"-r", "100", "-f", "1", "-l", "1", "-png", "-singlefile", pdf,
                                             dir.filePath("page1")}),
              0);
    const QImage page(dir.filePath("page1.png"));
    ASSERT_FALSE(page.isNull());
    const double k = kDpi / 25.4;
    auto px = [&](double xMm, double yMm) { return page.pixel(int(xMm * k), int(yMm * k)); };
    const report::Page& p1 = doc.pages[0];

    // The title bar: grey beyond its text, white text on it.
    const QRectF bar = p1.ItemsNamed("Title")[0]->rect;
    const QRgb beyond = px(bar.right() - 5, bar.center().y());
    EXPECT_NEAR(qGray(beyond), 192, 10);
    int white = 0;
    for (double x = bar.left() + 1; x < bar.left() + 50; x += 0.2)
        for (double y = bar.top() + 1; y < bar.bottom() - 1; y += 0.2)
            if (qGray(px(x, y)) > 240) ++white;
    EXPECT_GT(white, 20);

    // Resident boxes: E001 ticked, E003 empty inside.
    auto inkInside = [&](const PageItem* box) {
        int ink = 0;
        const QRectF r = box->rect.adjusted(0.6, 0.6, -0.6, -0.6);
        for (double x = r.left(); x < r.right(); x += 0.1)
            for (double y = r.top(); y < r.bottom(); y += 0.1)
                if (Dark(px(x, y))) ++ink;
        return ink;
    };
    const auto boxes = p1.ItemsNamed("Resident");
    ASSERT_EQ(boxes.size(), 6u);
    EXPECT_GT(inkInside(boxes[0]), 10);
    EXPECT_EQ(inkInside(boxes[2]), 0);

    // A struck-out "CPF" has a row of ink across its whole width; a plain one
    // has gaps between its letters on every row.
    auto crossed = [&](const PageItem* text) {
        const double width = report::TextWidthMm(text->font, text->text);
        for (double y = text->rect.top(); y < text->rect.top() + report::LineHeightMm(text->font); y += 0.05) {
            bool unbroken = true;
            for (double x = text->rect.left() + 0.3; x < text->rect.left() + width - 0.3 && unbroken; x += 0.1)
                unbroken = Dark(px(x, y));
            if (unbroken) return true;
        }
        return false;
    };
    const auto funds = p1.ItemsNamed("Fund");
    ASSERT_EQ(funds.size(), 6u);
    EXPECT_FALSE(crossed(funds[0]));
    EXPECT_TRUE(crossed(funds[2]));  // E003
    EXPECT_TRUE(crossed(funds[5]));  // E006
}
