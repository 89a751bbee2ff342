// The IR8A print in text mode: the bytes of a current-year and a
// supplementary page as they arrive at the printer through a private CUPS
// queue, and the viewer's lines, against golden files worked out by hand
// (golden/make_ir8a_dos.py); a queue that refuses the job, no printer at
// all and an error while a page is laid out (nothing printed, each said);
// the report text viewer; and the print from the print dialog through the
// real event loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

#include <sys/stat.h>

#include "platform/ui/modal.h"
#include "printing/form_irblk.h"
#include "printing/ir8a_dos.h"
#include "printing/print_run.h"
#include "printing/qr_form_menu.h"
#include "printing/report_output.h"
#include "printing/viewer.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/cups_test_server.h"
#include "tests/support/real_user.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/report_pages.h"
#include "tests/support/stationery_fixture.h"

namespace {

// A click on a check box's indicator (the box is wider than its caption).
testing_ui::RealUser::Where OnBox(const char* name)
{
    return [name](QWidget& w) -> std::optional<QPoint> {
        auto* box = w.findChild<QCheckBox*>(name);
        if (!box || !box->isVisible()) return std::nullopt;
        return box->mapTo(&w, QPoint(6, box->height() / 2));
    };
}

QByteArray Golden(const char* name)
{
    QFile f(QString(YEAREND_TEST_SOURCE_DIR) + "/printing/golden/" + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

QStringList GoldenLines(const char* name) { return QString::fromLatin1(Golden(name)).split('\n'); }

// Pages go nowhere; the raw job goes to CUPS as in the program; the viewer's lines are kept.
class TextOutput : public printing::ReportOutput {
public:
    void Preview(report::PageSource, const printing::PreviewSettings&) override { ++pages; }
    bool Print(report::PageSource&, const std::string&) override { return ++pages, true; }
    void ShowText(const QStringList& l) override { shown.push_back(l); }
    int pages = 0;
    std::vector<QStringList> shown;
};

class Ir8aDos : public stationery_test::StationeryFixture {
protected:
    void SetUp() override
    {
        StationeryFixture::SetUp();
        testing_ui::App();
        choices.dosMode = {true, true};
        choices.output = printing::Output::Print;
    }
    printing::TextPrintOutcome Print()
    {
        printing::FormContext ctx{conn, state, choices, rec};
        return printing::PrintIr8aDos(ctx, output);
    }
    std::string Folder(const char* name)
    {
        const std::string f = dir.folder() + "/" + name;
        ::mkdir(f.c_str(), 0755);
        return f;
    }
    testing_run::RecordingReporter rec;
    TextOutput output;
};

TEST_F(Ir8aDos, CurrentAndSupplementaryPagesArriveAtThePrinterAsWorkedOut)
{
    testing_cups::CupsTestServer cups(Folder("cups"), {{"lq"}}, "lq");
    const printing::TextPrintOutcome out = Print();
    ASSERT_EQ(out.result, run::Result::Completed) << out.message;
    EXPECT_TRUE(out.printed);
    EXPECT_EQ(out.pages, 2);
    const QByteArray current = Golden("ir8a_dos_current.prn"), supp = Golden("ir8a_dos_supplementary.prn");
    const QByteArray arrived = cups.JobBytes(1);
    EXPECT_EQ(arrived.left(current.size()), current);
    EXPECT_EQ(arrived.mid(current.size()), supp);
    EXPECT_EQ(arrived.size(), current.size() + supp.size());
    EXPECT_EQ(cups.JobTitles(), std::vector<std::string>{"IR8A.txt"});  // one job for all pages
    // The viewer's lines: the pages in printing order, without control codes.
    EXPECT_EQ(out.lines, GoldenLines("ir8a_dos_current.txt") + GoldenLines("ir8a_dos_supplementary.txt"));
    ASSERT_EQ(rec.told.size(), 1u);
    EXPECT_EQ(rec.told[0].severity, run::Severity::Information);
    EXPECT_NE(rec.told[0].text.find("2 page(s)"), std::string::npos) << rec.told[0].text;
    EXPECT_NE(rec.told[0].text.find("Employer: "), std::string::npos) << rec.told[0].text;
}

TEST_F(Ir8aDos, NoPrinterOrAQueueThatRefusesTheJobIsSaidAndNothingPrints)
{
    struct Case {
        const char* what;
        std::vector<testing_cups::Queue> queues;
        std::string defaultQueue;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"no printer at all", {}, "", "default"},
        {"a queue that refuses jobs", {{"lq", false}}, "lq", "not accepting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec.told.clear();
        testing_cups::CupsTestServer cups(Folder(c.what[0] == 'n' ? "none" : "refusing"), c.queues, c.defaultQueue);
        const printing::TextPrintOutcome out = Print();
        EXPECT_EQ(out.result, run::Result::Failed);
        EXPECT_FALSE(out.printed);
        EXPECT_TRUE(out.lines.isEmpty());
        ASSERT_EQ(rec.told.size(), 1u);
        EXPECT_EQ(rec.told[0].severity, run::Severity::Error);
        const std::string told = rec.told[0].text;
        EXPECT_NE(told.find("The IR8A forms cannot be printed in DOS mode: no printer takes the job"), std::string::npos)
            << told;
        EXPECT_NE(QString::fromStdString(told).indexOf(c.reason, 0, Qt::CaseInsensitive), -1) << told;
        EXPECT_NE(told.find("Nothing was printed."), std::string::npos) << told;
        EXPECT_EQ(cups.JobCount(), 0);
        EXPECT_EQ(rec.shown, 0);  // no progress for a job that never started
    }
}

TEST_F(Ir8aDos, AnEmptySelectionSendsNoJob)
{
    testing_cups::CupsTestServer cups(Folder("cups"), {{"lq"}}, "lq");
    choices.range = {"E005", "E009"};  // no work row there
    const printing::TextPrintOutcome out = Print();
    EXPECT_FALSE(out.printed);
    EXPECT_EQ(out.result, run::Result::Completed);
    EXPECT_EQ(rec.Texts(), std::vector<std::string>{
                               "There is no IR8A form to print in DOS mode in the selection. Nothing was printed."});
    EXPECT_EQ(cups.JobCount(), 0);
}

// A value that cannot be read on the second page: the first page sent is
// taken back with the job, and the reason reaches the run.
TEST_F(Ir8aDos, AnErrorWhileAPageIsLaidOutCancelsTheJob)
{
    const std::string put = "UPDATE IR8AR SET GROSSWAGE = 1e20 WHERE EMPCODE = 'E004' AND TYPE = 'L'";
    if (testing_db::OnServer()) {
        EXPECT_THROW(Exec(put), db::Error);  // the server holds no such amount
        return;
    }
    Exec(put);
    testing_cups::CupsTestServer cups(Folder("cups"), {{"lq"}}, "lq");
    try {
        Print();
        ADD_FAILURE() << "a page was laid out over a value that cannot be read";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("GROSSWAGE"), std::string::npos) << e.what();
    }
    EXPECT_EQ(rec.closed, rec.shown);  // the progress went with it
    EXPECT_EQ(cups.Received(), 0);
    // The scheduler keeps the job it was given as cancelled, never printed.
    EXPECT_EQ(cups.JobStates(), std::vector<int>{7});  // IPP_JOB_CANCELED
}

TEST(ReportViewer, BankdiskPagesStartAfterTheLinesAPageHolds)
{
    // 20 lines a page: the first page holds 8 lines after its 3 empty ones, the others 10.
    struct Case {
        int lines;
        std::vector<size_t> perPage;
    };
    for (const Case& c : std::vector<Case>{{0, {0}}, {5, {5}}, {7, {7}}, {8, {8, 0}}, {19, {8, 10, 1}}, {28, {8, 10, 10, 0}}}) {
        SCOPED_TRACE(c.lines);
        const auto pages = printing::BankdiskPages(c.lines, 20);
        std::vector<size_t> sizes;
        int next = 0;
        for (const auto& p : pages) {
            sizes.push_back(p.size());
            for (int i : p) EXPECT_EQ(i, next++);
        }
        EXPECT_EQ(sizes, c.perPage);
    }
}

// The pane's menu finds a text (in any case), F3 the next one and, past the
// last, the first again; a text that is not there is said.
TEST(ReportViewer, FindFromThePanesMenuSelectsEachOccurrenceInTurn)
{
    testing_ui::App();
    TFormViewer viewer;
    viewer.SetLines({"EMPLOYEE E001", "  TAN AH KOW", "EMPLOYEE E002", "  SITI AHMAD"});
    viewer.ViewerMode = "CUSTOM";
    auto found = [&viewer](int line) {
        return [&viewer, line] {
            const QTextCursor c = viewer.wwDBRichEdit1->textCursor();
            return c.selectedText() == "EMPLOYEE" && c.blockNumber() == line;
        };
    };
    testing_ui::RealUser user;
    user.When([&viewer] { return viewer.isVisible(); })
        .ClickOn("Report Viewer", viewer.wwDBRichEdit1)  // below the text: the cursor at its end
        .RightClickOn("Report Viewer", viewer.wwDBRichEdit1)
        .ChooseMenuItem("&Find...")
        .Type("Find", "employee")
        .PressKey("Find", Qt::Key_Return)
        .When(found(0))
        .PressKey("Report Viewer", Qt::Key_F3)
        .When(found(2))
        .PressKey("Report Viewer", Qt::Key_F3)
        .When(found(0))
        .RightClickOn("Report Viewer", viewer.wwDBRichEdit1)
        .ChooseMenuItem("&Find...")
        .PressKey("Find", Qt::Key_A, Qt::ControlModifier)
        .Type("Find", "NOBODY")
        .PressKey("Find", Qt::Key_Return)
        .Answer("Search string \"NOBODY\" not found.", QMessageBox::Ok)
        .Click("Report Viewer", "Close");
    ui::ShowModal(viewer);
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_TRUE(found(0)());  // a text not found leaves the selection where it was
}

TEST(ReportViewer, CustomModeOnlyShowsAndTheSizeBoxResizesThePane)
{
    testing_ui::App();
    TFormViewer viewer;
    viewer.SetLines({"   SITI AHMAD", "    \f"});
    viewer.ViewerMode = "CUSTOM";
    testing_ui::RealUser user;
    user.When([&viewer] { return viewer.isVisible(); })
        .ClickOn("Report Viewer", viewer.wwDBComboBox1)
        .PressKey("Report Viewer", Qt::Key_End)
        .PressKey("Report Viewer", Qt::Key_Return)
        .Click("Report Viewer", "Close");
    ui::ShowModal(viewer);
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_TRUE(viewer.SpeedButton1->isHidden());
    EXPECT_TRUE(viewer.SpeedButton2->isHidden());
    EXPECT_TRUE(viewer.wwDBRichEdit1->isReadOnly());
    EXPECT_EQ(viewer.PaneFontSize(), 14);
    EXPECT_EQ(viewer.Lines(), QStringList({"   SITI AHMAD", "    \f"}));

    TFormViewer payslip;
    payslip.ViewerMode = "PAYSLIP";
    testing_ui::RealUser clerk;
    clerk.When([&payslip] { return payslip.isVisible(); })
        .PressKey("Report Viewer", Qt::Key_F10)
        .Click("Report Viewer", "Close");
    ui::ShowModal(payslip);
    EXPECT_TRUE(clerk.Done());
    EXPECT_FALSE(payslip.SpeedButton1->isHidden());  // the modes that print keep Print
    EXPECT_FALSE(payslip.Edit1->isHidden());
    EXPECT_EQ(payslip.Edit1->text(), "24");
    EXPECT_EQ(payslip.wwDBComboBox1->currentText(), "9");  // the pane's design size
}

// The user ticks the stationery box, then "Print in DOS mode ?", and prints:
// the pages go to the printer as raw text and the viewer shows them.
TEST_F(Ir8aDos, PrintedFromThePrintDialog)
{
    report_pages::KeptReportForms kept;
    printing::RegisterPresealedForms();
    printing::RegisterIr8aDos();
    installed.reset();  // the real boxes
    testing_cups::CupsTestServer cups(Folder("cups"), {{"lq"}}, "lq");
    TQrFormMenu* shown = nullptr;
    QStringList viewed;
    testing_ui::RealUser user;
    user.When([&shown] { return shown && shown->isVisible() && shown->CheckBoxDos->isHidden(); })
        .ClickAt("IR8A Form Print Dialog", OnBox("CheckBox1"))
        .When([&shown] { return !shown->CheckBoxDos->isHidden(); })
        .ClickAt("IR8A Form Print Dialog", OnBox("CheckBoxDos"))
        .Click("IR8A Form Print Dialog", "Print")
        .Answer("IR8A forms printed in DOS mode: ", QMessageBox::Ok)
        .When([&viewed] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* v = qobject_cast<TFormViewer*>(w); v && v->isVisible()) {
                    viewed = v->Lines();
                    return true;
                }
            return false;
        })
        .Click("Report Viewer", "Close")
        .When([&shown] { return !shown->Busy(); })
        .Click("IR8A Form Print Dialog", "Close");
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        shown = d.get();
        printing::SetUpForKind(*d, printing::kind::IR8A);
        ui::ShowModal(*d);
        ASSERT_TRUE(d->LastRun()) << user.Pending() << " steps left; boxes: " << user.Boxes().size()
                                  << (user.Boxes().empty() ? "" : user.Boxes().back().toStdString());
        EXPECT_EQ(d->LastRun()->result, run::Result::Completed) << d->LastRun()->message;
        EXPECT_TRUE(d->LastRun()->printed);
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    // The run's own build made the work rows: the printer got one page per row of it.
    const QByteArray arrived = cups.JobBytes(1);
    EXPECT_TRUE(arrived.startsWith(QByteArray("\x1b\x40\x0a\x1b\x32\x1b\x3a", 7)));
    EXPECT_EQ(arrived.count("   \x0c"), viewed.count("    \f"));
    EXPECT_GE(viewed.count("    \f"), 1);
}

// The same from the dialog with a queue that refuses the job: the user is
// told, no viewer opens, the run does not count as printed.
TEST_F(Ir8aDos, ARefusingQueueIsToldInThePrintDialog)
{
    report_pages::KeptReportForms kept;
    printing::RegisterPresealedForms();
    printing::RegisterIr8aDos();
    installed.reset();  // the real boxes
    testing_cups::CupsTestServer cups(Folder("cups"), {{"lq", false}}, "lq");
    TQrFormMenu* shown = nullptr;
    testing_ui::RealUser user;
    user.When([&shown] { return shown && shown->isVisible(); })
        .ClickAt("IR8A Form Print Dialog", OnBox("CheckBox1"))
        .ClickAt("IR8A Form Print Dialog", OnBox("CheckBoxDos"))
        .Click("IR8A Form Print Dialog", "Print")
        .Answer("The IR8A forms cannot be printed in DOS mode: no printer takes the job", QMessageBox::Ok)
        .When([&shown] { return !shown->Busy(); })
        .Click("IR8A Form Print Dialog", "Close");
    {
        auto d = std::make_unique<TQrFormMenu>(conn, state);
        shown = d.get();
        printing::SetUpForKind(*d, printing::kind::IR8A);
        ui::ShowModal(*d);
        ASSERT_TRUE(d->LastRun());
        EXPECT_EQ(d->LastRun()->result, run::Result::Failed);
        EXPECT_FALSE(d->LastRun()->printed);
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TFormViewer*>(w), nullptr);
    EXPECT_EQ(cups.JobCount(), 0);
}

}  // namespace
