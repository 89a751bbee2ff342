// The window output of the print dialog's reports: the pages handed to the
// real preview window (not copied), shown from the first page, paged to the
// last with the keyboard, and printed from the window, every page of them;
// the same for a report laid out as the window asks for its pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

#include "platform/report/page_source.h"
#include "platform/report/preview.h"
#include "platform/report/report.h"
#include "printing/report_output.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/real_user.h"

namespace {

constexpr int kPages = 40;

report::Document Pages()
{
    report::Document doc;
    doc.name = "Listing";
    for (int i = 1; i <= kPages; ++i) {
        report::Page page;
        report::PageItem item;
        item.rect = QRectF(20, 20, 120, 8);
        item.text = QString("Listing page %1").arg(i);
        page.items.push_back(item);
        doc.pages.push_back(page);
    }
    return doc;
}

// The same listing as a report with a page a row, laid out on demand.
struct ListingReport {
    class Rows : public report::Pipeline {
    public:
        void First() override { row = 1; }
        bool Eof() const override { return row > kPages; }
        void Next() override { ++row; }
        int row = 1;
    };
    Rows rows;
    report::Report r;
    int failAt = 0;  // the row that cannot be read; 0: none
    ListingReport()
    {
        r.DocumentName = "Listing";
        r.Detail.height = 10;
        r.Detail.printCount = 1;
        r.Detail.AddText("Line", {14, 14, 120, 8}, [this] {
            if (rows.row == failAt) throw std::runtime_error("The statement could not be read.");
            return QString("Listing page %1").arg(rows.row);
        });
        r.Data = &rows;
    }
};

report::PageSource LaidOutOnDemand(int failAt = 0)
{
    auto listing = std::make_shared<ListingReport>();
    listing->failAt = failAt;
    return report::PageSource::LaidOutOnDemand(listing->r, listing);
}

report::PreviewWindow* ShownPreview()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<report::PreviewWindow*>(w); p && p->isVisible()) return p;
    return nullptr;
}

QPrintDialog* ShownPrintDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QPrintDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

TEST(WindowOutput, ThePreviewShowsTheFirstPagePagesToTheLastAndPrintsThemAll)
{
    testing_ui::App();
    for (const bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "laid out on demand" : "laid out before");
        QTemporaryDir dir;
        const QString printed = dir.filePath("printed.pdf");
        report::PreviewWindow* seen = nullptr;
        testing_ui::RealUser user;
        user.When([&] {
                seen = ShownPreview();
                return seen && !seen->PageImage->pixmap().isNull();
            })
            .When([&] {
                // Laid out on demand, the count may still be growing.
                const QString label = seen->LabelPage->text();
                if (onDemand) { EXPECT_TRUE(label.startsWith("Page 1 of ")) << label.toStdString(); }
                else EXPECT_EQ(label, QString("Page 1 of %1").arg(kPages));
                EXPECT_EQ(seen->CurrentPage(), 0);
                return true;
            })
            .PressKey("Listing Preview", Qt::Key_End, Qt::ControlModifier)
            .When([&] { return seen->CurrentPage() == kPages - 1; })
            .When([&] {
                EXPECT_EQ(seen->LabelPage->text(), QString("Page %1 of %1").arg(kPages));
                EXPECT_FALSE(seen->ButtonNext->isEnabled());
                return true;
            })
            .Click("Listing Preview", "Print")
            // The print dialog: to a PDF file, all pages as it offers them.
            .When([&] {
                QPrintDialog* d = ShownPrintDialog();
                if (!d) return false;
                auto* printers = d->findChild<QComboBox*>("printers");
                auto* file = d->findChild<QLineEdit*>("filename");
                if (!printers || !file) return false;
                const int toFile = printers->findText("Print to File (PDF)");
                EXPECT_GE(toFile, 0);
                printers->setCurrentIndex(toFile);
                file->setText(printed);
                d->accept();
                return true;
            })
            .When([&] { return !ShownPrintDialog(); })
            .Click("Listing Preview", "Close");
        printing::WindowOutput window(nullptr);
        printing::PrintThenPreview(onDemand ? LaidOutOnDemand() : report::PageSource(Pages()),
                                   {"Default", "Listing Preview"}, printing::Output::Preview, window);
        EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
        EXPECT_FALSE(user.GaveUp());

        QProcess text;
        text.start("pdftotext", {printed, "-"});
        ASSERT_TRUE(text.waitForFinished(-1));
        const QString all = QString::fromUtf8(text.readAllStandardOutput());
        EXPECT_EQ(all.count('\f'), kPages) << "every page printed";
        EXPECT_TRUE(all.contains("Listing page 1\n"));
        EXPECT_TRUE(all.contains(QString("Listing page %1").arg(kPages)));
    }
}

// Rows that cannot be read after the first page is shown: the window says
// why, keeps the pages it has, and the preview ends as a failure the window
// has already told (the print dialog's run reports it failed without a
// second box).
TEST(WindowOutput, ALayoutThatFailsBehindThePreviewIsToldAndEndsItAsFailed)
{
    testing_ui::App();
    report::PreviewWindow* seen = nullptr;
    QString label;
    testing_ui::RealUser user;
    user.When([&] {
            seen = ShownPreview();
            return seen && !seen->PageImage->pixmap().isNull();
        })
        .Answer("The statement could not be read.", QMessageBox::Ok)
        .When([&] {
            label = seen->LabelPage->text();
            return seen->pages().Complete();
        })
        .Click("Listing Preview", "Close");
    printing::WindowOutput window(nullptr);
    try {
        printing::PrintThenPreview(LaidOutOnDemand(5), {"Default", "Listing Preview"}, printing::Output::Preview,
                                   window);
        ADD_FAILURE() << "the preview ended as if the report were whole";
    } catch (const report::LayoutFailure& e) {
        EXPECT_STREQ(e.what(), "The statement could not be read.");
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(label, "Page 1 of 4 (the rest could not be laid out)");
}

}  // namespace
