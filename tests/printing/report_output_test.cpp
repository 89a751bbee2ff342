// The window output of the print dialog's reports: the pages handed to the
// real preview window (not copied), shown from the first page, paged to the
// last with the keyboard, and printed from the window, every page of them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include "platform/report/preview.h"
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
    QTemporaryDir dir;
    const QString printed = dir.filePath("printed.pdf");
    report::PreviewWindow* seen = nullptr;
    testing_ui::RealUser user;
    user.When([&] {
            seen = ShownPreview();
            return seen && !seen->PageImage->pixmap().isNull();
        })
        .When([&] {
            EXPECT_EQ(seen->LabelPage->text(), QString("Page 1 of %1").arg(kPages));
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
    printing::PrintThenPreview(Pages(), "Default", "Listing Preview", printing::Output::Preview, window);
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

}  // namespace
