// The pay-history dialog through the real event loop: its defaults, a run
// that builds the user's rows and previews them, the checks that stop a run
// before it starts (and where they put the focus), Esc during the build,
// which keeps the earlier rows and shows no report, and "Generate", which
// stores one PDF per employee.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "computation/pay_history_table.h"
#include "platform/db/query.h"
#include "platform/ui/modal.h"
#include "printing/payhistory/qr_prn_form.h"
#include "platform/report/preview.h"
#include "printing/report_output.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/company_fixture.h"
#include "tests/support/real_user.h"

namespace {

using printing::TQRprnForm;

// Records the caption and printer of each preview and the pages it laid out, so the tests can
// check what was shown without a window; Print prints nothing and always reports success.
class RecordingOutput : public printing::ReportOutput {
public:
    std::vector<std::string> captions, printers;
    int pages = 0;
    // LayOutAll runs before Count, so pages holds every page of the document, summed over all
    // previews.
    void Preview(report::PageSource doc, const printing::PreviewSettings& settings) override
    {
        captions.push_back(settings.caption);
        printers.push_back(settings.printerName);
        doc.LayOutAll();
        pages += static_cast<int>(doc.Count());
    }
    bool Print(report::PageSource&, const std::string&) override { return true; }
};

// Two employees, each with pay rows in cycle 'E' for 201301 and 201302. User U1 also starts with
// one pay-history row for E009, so a test can tell whether a run replaced the user's rows or kept
// them.
class PayHistoryDialog : public CompanyTest {
protected:
    void SetUp() override
    {
        testing_ui::App();
        CompanyTest::SetUp();
        state.ActiveCompanyName = "Fixture Pte Ltd";
        for (const char* emp : {"E001", "E002"}) {
            AddEmployee(emp, {{"EMP_NAME", db::Value::Text(std::string("Employee ") + emp)}});
            for (const char* period : {"201301", "201302"})
                conn.Execute("INSERT INTO P_HTRX (PERIOD, CYCLE, EMPCODE, BASIC, GROSS_WAGE, NETT_WAGE) "
                             "VALUES (:P, 'E', :E, 2000, 2000, 2000)",
                             {{"P", db::Value::Text(period)}, {"E", db::Value::Text(emp)}});
        }
        // Codes() reads this row as "E009 1": empCode followed by alwCode, whose leading blank is
        // kept.
        computation::PayHistoryRow old;
        old.empCode = "E009";
        old.alwCode = " 1";
        old.alwDesc = "Earlier run";
        computation::ReplacePayHistoryRows(conn, "U1", {old});
    }

    // Each row becomes its employee code joined to its allowance code, in the order
    // ReadPayHistoryRows returns them.
    std::vector<std::string> Codes()
    {
        std::vector<std::string> out;
        for (const auto& r : computation::ReadPayHistoryRows(conn, "U1")) out.push_back(r.empCode + r.alwCode);
        return out;
    }

    RecordingOutput output;
};

TEST_F(PayHistoryDialog, ARunBuildsTheUsersRowsAndPreviewsThem)
{
    TQRprnForm* shown = nullptr;
    QString from, to, emp1, emp2, format;
    int periods = 0;
    testing_ui::RealUser user;
    // The steps are queued before ShowModal starts the event loop. This one returns false until
    // the dialog is visible, so the defaults are read from the shown form, not from the form under
    // construction.
    user.When([&] {
            if (!shown || !shown->isVisible()) return false;
            from = shown->wwDBLookupComboPrd1->currentText();
            to = shown->wwDBLookupComboPrd2->currentText();
            emp1 = shown->wwDBLookupComboEmp1->currentText();
            emp2 = shown->wwDBLookupComboEmp2->currentText();
            format = shown->wwDBComboBox1->currentText();
            periods = shown->wwDBLookupComboPrd1->count();
            return true;
        })
        .Click(TQRprnForm::kCaption, "Process")
        .When([&] { return shown->LastBuild().has_value() && !shown->Busy(); })
        .Click(TQRprnForm::kCaption, "Exit");
    {
        // The form lives only inside this block. It is destroyed before the checks below, so shown
        // is used only while the dialog runs.
        TQRprnForm form(conn, state);
        shown = &form;
        form.Output = &output;
        ui::ShowModal(form);
        ASSERT_TRUE(form.LastBuild());
        EXPECT_EQ(form.LastBuild()->result, run::Result::Completed) << form.LastBuild()->message;
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(from, "201301");
    EXPECT_EQ(to, "201312");
    EXPECT_EQ(periods, 24);
    EXPECT_EQ(emp1, "E001");
    EXPECT_EQ(emp2, "E002");
    EXPECT_EQ(format, "Landscape Format");
    // Each employee gets rows " 1", "z00" and "zzz". The earlier E009 row is gone, because a
    // completed run replaces the user's rows.
    EXPECT_EQ(Codes(), (std::vector<std::string>{"E001 1", "E001z00", "E001zzz", "E002 1", "E002z00", "E002zzz"}));
    EXPECT_EQ(output.captions, std::vector<std::string>{"Pay History Report"});
    EXPECT_EQ(output.printers, std::vector<std::string>{"Default"});
    EXPECT_GE(output.pages, 2);  // each employee on a page of his own
    EXPECT_EQ(state.PayHistoryReportId, "Pay-History-ByEmp");
}

// The dialog's own window output: the preview window opens at 85 %.
TEST_F(PayHistoryDialog, ThePreviewWindowOpensAtEightyFivePercent)
{
    TQRprnForm* shown = nullptr;
    QString zoomBox;
    double pageWidth = 0, wantWidth = 0;
    testing_ui::RealUser user;
    // The preview is closed by its own window's caption and button, and only then does the script
    // wait for the build to finish.
    user.When([&] { return shown && shown->isVisible(); })
        .Click(TQRprnForm::kCaption, "Process")
        .When([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* p = qobject_cast<report::PreviewWindow*>(w);
                if (!p || !p->isVisible() || p->PageImage->pixmap().isNull()) continue;
                zoomBox = p->ComboZoom->currentText();
                pageWidth = p->PageImage->pixmap().width();
                // The expected width is 85 % of the paper width in pixels: millimetres divided by
                // 25.4 give inches, and inches times the screen's DPI give pixels. For example,
                // 210 mm at 96 DPI is 8.27 in, or 793.7 px, and 85 % of that is about 674.6 px.
                wantWidth = 0.85 * p->pages().Setup().PaperMm().width() / 25.4 * p->logicalDpiX();
                return true;
            }
            return false;
        })
        .Click("Pay History Report", "Close")
        .When([&] { return shown->LastBuild().has_value() && !shown->Busy(); })
        .Click(TQRprnForm::kCaption, "Exit");
    {
        TQRprnForm form(conn, state);
        shown = &form;
        ui::ShowModal(form);
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(zoomBox, "85%");
    // Two pixels allow for the scaled page being rounded to whole pixels.
    EXPECT_NEAR(pageWidth, wantWidth, 2);
}

TEST_F(PayHistoryDialog, TheChecksStopARunAndPutTheFocusOnTheBox)
{
    // Each case holds the values typed into the period and employee boxes, the message box it must
    // raise, and the object name of the combo box that must hold the focus afterwards.
    struct Case {
        const char *from, *to, *emp1, *emp2, *box;
        const char* focus;
    } cases[] = {
        {"2013", "201312", "E001", "E002", "Invalid Period ! The From period", "wwDBLookupComboPrd1"},
        {"201301", "201313", "E001", "E002", "Invalid Period ! The To period", "wwDBLookupComboPrd2"},
        {"201201", "201301", "E002", "E001", "Sorry,Period Selected cannot greater than 12 month !",
         "wwDBLookupComboPrd1"},
        {"201301", "201312", "E002", "E001", "Invalid Employee code Range !", "wwDBLookupComboEmp1"},
        {"201305", "201301", "E001", "E002", "Invalid Period Range ! ", "wwDBLookupComboPrd1"},
    };
    TQRprnForm* shown = nullptr;
    std::vector<std::string> focused;
    testing_ui::RealUser user;
    user.When([&] { return shown && shown->isVisible(); });
    for (const Case& c : cases) {
        // c is captured by value because the lambda runs only after this loop has finished.
        user.When([&shown, c] {
                shown->wwDBLookupComboPrd1->setEditText(c.from);
                shown->wwDBLookupComboPrd2->setEditText(c.to);
                shown->wwDBLookupComboEmp1->setEditText(c.emp1);
                shown->wwDBLookupComboEmp2->setEditText(c.emp2);
                return true;
            })
            .Click(TQRprnForm::kCaption, "Process")
            .Answer(c.box, QMessageBox::Ok)
            .When([&] {
                // The focus may sit on a child of the combo box, such as its edit line, so the
                // search climbs the parent chain to the combo box itself. An empty name is
                // recorded if no combo box is found.
                if (shown->Busy()) return false;
                QWidget* f = shown->focusWidget();
                while (f && !qobject_cast<QComboBox*>(f)) f = f->parentWidget();
                focused.push_back(f ? f->objectName().toStdString() : "");
                return true;
            });
    }
    user.Click(TQRprnForm::kCaption, "Exit");
    {
        TQRprnForm form(conn, state);
        shown = &form;
        form.Output = &output;
        ui::ShowModal(form);
        // Every case was stopped by its check, so no build result exists, and Preview is enabled
        // again for the next try.
        EXPECT_FALSE(form.LastBuild()) << "no check let a run start";
        EXPECT_TRUE(form.Preview->isEnabled());
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    std::vector<std::string> expected;
    for (const Case& c : cases) expected.push_back(c.focus);
    EXPECT_EQ(focused, expected);
    // The rows from before the test are untouched, and nothing was previewed.
    EXPECT_EQ(Codes(), std::vector<std::string>{"E009 1"});
    EXPECT_TRUE(output.captions.empty());
}

TEST_F(PayHistoryDialog, EscDuringTheBuildKeepsTheEarlierRowsAndShowsNoReport)
{
    TQRprnForm* shown = nullptr;
    testing_ui::RealUser user;
    // Esc reaches the progress window while the build runs. Answering Yes ends the run as Stopped,
    // and the following box is acknowledged before the script waits for the dialog to become idle.
    user.When([&] { return shown && shown->isVisible(); })
        .Click(TQRprnForm::kCaption, "Process")
        .PressKey("Progress Bar", Qt::Key_Escape)
        .Answer("Terminate processing ?", QMessageBox::Yes)
        .Answer("Pay history of Fixture Pte Ltd", QMessageBox::Ok)
        .When([&] { return shown->LastBuild().has_value() && !shown->Busy(); })
        .Click(TQRprnForm::kCaption, "Exit");
    {
        TQRprnForm form(conn, state);
        shown = &form;
        form.Output = &output;
        ui::ShowModal(form);
        ASSERT_TRUE(form.LastBuild());
        EXPECT_EQ(form.LastBuild()->result, run::Result::Stopped);
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(Codes(), std::vector<std::string>{"E009 1"});
    EXPECT_TRUE(output.captions.empty());
    bool told = false;
    // Among the message boxes the user saw, one must say that the earlier rows were kept.
    for (const QString& b : user.Boxes()) told |= b.contains("earlier pay-history rows are kept");
    EXPECT_TRUE(told);
}

// "E - Pay History" opens the dialog with "Generate" and the portrait
// layout; Generate builds the rows and stores one PDF per employee of the
// user's IR8A work rows.
TEST_F(PayHistoryDialog, GenerateStoresOnePdfPerEmployee)
{
    // The IR8A work rows of user U1 choose the employees that Generate stores a PDF for, here E001
    // and E002.
    for (const char* emp : {"E001", "E002"})
        conn.Execute("INSERT INTO IR8AR (EMPCODE, USERID, TYPE) VALUES (:E, 'U1', 'C')", {{"E", db::Value::Text(emp)}});
    TQRprnForm* shown = nullptr;
    testing_ui::RealUser user;
    user.When([&] { return shown && shown->isVisible(); })
        .Click(TQRprnForm::kCaption, "Generate")
        .Answer("Done", QMessageBox::Ok)
        .When([&] { return shown->LastPdfRun().has_value() && !shown->Busy(); })
        .Click(TQRprnForm::kCaption, "Exit");
    {
        TQRprnForm form(conn, state);
        shown = &form;
        // This sets the dialog up as "E - Pay History" opens it: Generate is shown, Preview is
        // hidden, and format index 0 is chosen.
        form.btnGenerate->setVisible(true);
        form.Preview->setVisible(false);
        form.wwDBComboBox1->setCurrentIndex(0);
        // The per-employee PDFs are written under the fixture's own folder.
        form.PdfOptions.tempRoot = dir.folder();
        ui::ShowModal(form);
        // If the build failed, the steps the user had not yet reached are shown, to help find
        // where the script stopped.
        ASSERT_TRUE(form.LastBuild()) << user.Pending();
        EXPECT_EQ(form.LastBuild()->result, run::Result::Completed) << form.LastBuild()->message;
        QStringList boxes;
        for (const QString& b : user.Boxes()) boxes << b;
        // If no PDF run happened, the text of every message box the user saw is shown instead.
        ASSERT_TRUE(form.LastPdfRun()) << boxes.join(" | ").toStdString();
        EXPECT_EQ(form.LastPdfRun()->outcome.result, run::Result::Completed) << form.LastPdfRun()->message;
    }
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    // One stored report of type '4' for 2013 for each of the two work-row employees.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM E_IRAS WHERE TYPE = '4' AND YEAR = '2013'"), 2);
    // Portrait: the rows hold both halves' labels.
    EXPECT_EQ(Text("SELECT DESC07 FROM P_HIST1 WHERE USERID = 'U1' AND EMPCODE = 'E001' AND ALW_CODE = ' 1'"),
              "Y-T-D");
    // Generate stores PDFs only and opens no preview.
    EXPECT_TRUE(output.captions.empty());
}

}  // namespace
