// Share option entry: whole pages made and deleted, the gains computed as a
// row is saved on its tab, the page number kept within what is filed, and
// "&Recalculate" over the listed employees; scripted, with another user at
// work, and at the keyboard.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "shell/form_share.h"
#include "shell/share_options.h"
#include "shell/signin_state.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/real_user.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/share_fixture.h"
#include "tests/support/scripted_dialogs.h"

namespace {

class ShareEntry : public ShareTest {
protected:
    void SetUp() override
    {
        testing_ui::App();
        ShareTest::SetUp();
    }
    // Figures of a row written as another program would, gains left stale.
    void Figures(const std::string& emp, int page, const std::string& type, int n, const char* shareType,
                 const char* price, const char* atGrant, const char* atExercise, double shares)
    {
        conn.Execute("UPDATE APPD8B SET SHARE_TYPE = :ST, PRICE_SO = :P, MKT_VAL_SOG = :G, MKT_VAL_ESO = :X, "
                     "NUM_SHARE_ACQ = :N WHERE INC_NO = (SELECT INC_NO FROM APPD8B WHERE EMP_NO = :E AND YEAR = '2013' "
                     "AND GRPID = :PG AND TYPE = :T ORDER BY INC_NO LIMIT 1 OFFSET :O)",
                     {{"ST", db::Value::Text(shareType)},
                      {"P", db::Value::Money(*core::Currency::Parse(price))},
                      {"G", db::Value::Money(*core::Currency::Parse(atGrant))},
                      {"X", db::Value::Money(*core::Currency::Parse(atExercise))},
                      {"N", db::Value::Real(shares)},
                      {"E", db::Value::Text(emp)},
                      {"PG", db::Value::Int(page)},
                      {"T", db::Value::Text(type)},
                      {"O", db::Value::Int(n - 1)}});
    }
    static std::vector<std::string> Listed(TFormShare& form)
    {
        std::vector<std::string> out;
        for (int i = 0; i < form.wwDBLookupCombo1->count(); ++i)
            out.push_back(form.wwDBLookupCombo1->itemText(i).toStdString());
        return out;
    }
    // Grid columns by field: RCB_NO 0 ... NUM_SHARE_ACQ 8, then the computed ones.
    enum { kPlanType = 2, kPrice = 5, kAtGrant = 6, kAtExercise = 7, kShares = 8 };
};

TEST_F(ShareEntry, NewMakesAWholePageOnceWithTheCompanysRegistrationNumber)
{
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed(answers);
    TFormShare form(conn, state);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Stock Option Data Entry");
    EXPECT_EQ(Listed(form), (std::vector<std::string>{"E1", "E2"}));
    EXPECT_EQ(form.CurrentEmployee(), "E1");
    EXPECT_EQ(form.wwDBLookupCombo2->currentText(), "ALICE TAN");
    EXPECT_TRUE(form.CheckBox1->isChecked());

    form.BitBtn3->click();
    EXPECT_EQ(Rows("E1", 1), 13);
    for (const char* type : {"A_ESOP", "B_EESOP", "C_CSOP", "D_ERIS"})
        EXPECT_EQ(Count("SELECT COUNT(*) FROM APPD8B WHERE EMP_NO = 'E1' AND TYPE = '" + std::string(type) + "'"), 3);
    EXPECT_EQ(Cell("E1", 1, "REM", 1, "RCB_NO", false), "199912345K");
    EXPECT_EQ(Cell("E1", 1, "C_CSOP", 3, "COMPY_NAME", false), "SHARE TEST PTE LTD");
    // Saved as a blank row on the first tab: gross amounts 0, the section gains empty.
    EXPECT_EQ(Cell("E1", 1, "B_EESOP", 1, "GROSS_SOG"), "0.00");
    EXPECT_EQ(Cell("E1", 1, "B_EESOP", 1, "EESOP"), "-");
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
    form.wwDBGrid1->gridModel().FetchAll();
    EXPECT_EQ(form.wwDBGrid1->gridModel().rowCount(), 3);

    // Again on the same page: nothing added.
    form.BitBtn3->click();
    EXPECT_EQ(Rows("E1"), 13);

    // A page with only a remarks row gets a whole page; without "Populate RCB No" the rows name no company.
    conn.Execute("INSERT INTO APPD8B (EMP_NO, YEAR, GRPID, TYPE) VALUES ('E1', '2013', 2, 'REM')");
    form.CheckBox1->setChecked(false);
    form.SpinEdit1->setValue(2);
    form.BitBtn3->click();
    EXPECT_EQ(Rows("E1", 2), 14);
    EXPECT_EQ(Cell("E1", 2, "A_ESOP", 1, "RCB_NO", false), "");

    // A company of several: the chosen sub-company names the rows, checked or not.
    conn.Execute("INSERT INTO PAYPARA2 (CODE, COMPANY, CO_REG) VALUES ('SUB1', 'SUB ONE PTE LTD', '200511111W')");
    state.MultiCompany = true;
    state.SubCompanyCode = "SUB1";
    form.SpinEdit1->setValue(3);
    form.BitBtn3->click();
    EXPECT_EQ(Cell("E1", 3, "D_ERIS", 2, "RCB_NO", false), "200511111W");
    EXPECT_EQ(Cell("E1", 3, "D_ERIS", 2, "COMPY_NAME", false), "SUB ONE PTE LTD");
    EXPECT_TRUE(answers.texts().empty());
}

// Figures typed into the grid: each save computes the tab's gains; shares
// without a plan type are refused; a loss is told and kept.
TEST_F(ShareEntry, SavingARowComputesTheGainsOfTheTabInView)
{
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed(answers);
    shell::NewSharePage(conn, state, "E1", 1, {});
    TFormShare form(conn, state);
    form.show();
    auto& grid = form.wwDBGrid1->gridModel();
    grid.FetchAll();

    // Shares before the plan type: refused, nothing saved.
    EXPECT_FALSE(grid.SetCellText(1, kShares, "5"));
    EXPECT_EQ(answers.texts().back(), "Invalid Blank Share Type!");
    form.wwTable1.Cancel();
    EXPECT_EQ(Cell("E1", 1, "A_ESOP", 2, "NUM_SHARE_ACQ"), "-");

    for (auto [column, text] : {std::pair{int(kPlanType), "ESOP"}, {int(kAtExercise), "2.125"}, {int(kPrice), "1.50"},
                                {int(kShares), "1001"}})
        ASSERT_TRUE(grid.SetCellText(0, column, text)) << text;
    EXPECT_EQ(Cell("E1", 1, "A_ESOP", 1, "GROSS_NQTE"), "625.62");
    EXPECT_EQ(Cell("E1", 1, "A_ESOP", 1, "GROSS_SOG"), "625.62");
    EXPECT_FALSE(grid.flags(grid.index(0, 9)) & Qt::ItemIsEditable) << "the gains are computed, not typed";
    EXPECT_EQ(grid.headerData(9, Qt::Horizontal).toString(), "Gross Amt Not \nQualifying for \nTax Exemption $");

    form.PageControl1->setCurrentIndex(1);
    grid.FetchAll();
    for (auto [column, text] : {std::pair{int(kPlanType), "ESOP"}, {int(kAtExercise), "2.00"},
                                {int(kAtGrant), "1.333"}, {int(kPrice), "1.00"}, {int(kShares), "3"}})
        ASSERT_TRUE(grid.SetCellText(0, column, text)) << text;
    EXPECT_EQ(Cell("E1", 1, "B_EESOP", 1, "EESOP"), "2.00");
    EXPECT_EQ(Cell("E1", 1, "B_EESOP", 1, "GROSS_NQTE"), "0.99");
    EXPECT_EQ(Cell("E1", 1, "B_EESOP", 1, "GROSS_SOG"), "2.99");
    EXPECT_EQ(grid.headerData(9, Qt::Horizontal).toString(), "EESOP Scheme $");

    // A grant above the exercise value: a loss, told, and saved all the same.
    form.PageControl1->setCurrentIndex(2);
    grid.FetchAll();
    const size_t told = answers.texts().size();
    for (auto [column, text] : {std::pair{int(kPlanType), "ESOP"}, {int(kAtExercise), "1.75"}, {int(kAtGrant), "1.50"},
                                {int(kPrice), "2.00"}, {int(kShares), "100"}})
        ASSERT_TRUE(grid.SetCellText(0, column, text)) << text;
    EXPECT_EQ(answers.texts().back(), "Negative value of Stock Option Gain is not required to submit to IRAS!");
    EXPECT_GT(answers.texts().size(), told);
    EXPECT_EQ(Cell("E1", 1, "C_CSOP", 1, "CSOP"), "25.00");
    EXPECT_EQ(Cell("E1", 1, "C_CSOP", 1, "GROSS_SOG"), "-25.00");

    // The remarks tab: its two boxes write the page's remarks row.
    form.PageControl1->setCurrentIndex(4);
    form.DBEdit1->setText("Exercised in June");
    emit form.DBEdit1->textEdited(form.DBEdit1->text());
    form.BitBtn4->click();
    EXPECT_EQ(Cell("E1", 1, "REM", 1, "REMARK1", false), "Exercised in June");
}

TEST_F(ShareEntry, DeleteTakesTheWholePageAndThePageNumberStaysWithinTheFiledPages)
{
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed(answers);
    shell::NewSharePage(conn, state, "E1", 1, {});
    shell::NewSharePage(conn, state, "E1", 2, {});
    shell::NewSharePage(conn, state, "E2", 1, {});
    TFormShare form(conn, state);
    form.show();

    answers.Reply(ui::Answer::No).Reply(ui::Answer::Yes);
    form.BitBtn5->click();
    EXPECT_EQ(answers.texts().back(), "Delete the record?");
    EXPECT_EQ(Rows("E1"), 26);
    form.BitBtn5->click();
    EXPECT_EQ(Rows("E1", 1), 0);
    EXPECT_EQ(Rows("E1", 2), 13);
    EXPECT_EQ(Rows("E2"), 13);

    // Past the files' last page: refused, the page stays as it was.
    form.SpinEdit1->setValue(26);
    EXPECT_EQ(answers.texts().back(), "Page No. cannot be more than 25: the Appendix 8B submission files carry pages 1 to 25 only.");
    EXPECT_EQ(form.SpinEdit1->value(), 1);
    EXPECT_EQ(form.PageNo(), 1);
    // Above 5: warned, and the page shown is the one asked for.
    form.SpinEdit1->setValue(6);
    EXPECT_EQ(answers.texts().back(),
              "E-Filing do not accept transactions that more than 15 records.Please submit the report manually to IRAS.!");
    EXPECT_EQ(form.PageNo(), 6);
    form.SpinEdit1->setValue(2);
    form.wwDBGrid1->gridModel().FetchAll();
    EXPECT_EQ(form.wwDBGrid1->gridModel().rowCount(), 3);

    // Moving to another employee starts at page 1.
    form.BitBtnNext->click();
    EXPECT_EQ(form.CurrentEmployee(), "E2");
    EXPECT_EQ(form.SpinEdit1->value(), 1);
}

// "&Recalculate": every plan row of the listed employees on pages 1 to 30
// computed again; pages past 30, remarks rows and other employees untouched.
TEST_F(ShareEntry, RecalculateComputesTheListedEmployeesPlanRowsOfPagesOneToThirty)
{
    for (int page : {1, 31}) shell::NewSharePage(conn, state, "E1", page, {});
    shell::NewSharePage(conn, state, "X1", 1, {});
    Figures("E1", 1, "A_ESOP", 1, "ESOP", "1.50", "1.50", "2.125", 1001);
    Figures("E1", 1, "B_EESOP", 2, "ESOP", "1.00", "1.333", "2.00", 3);
    Figures("E1", 1, "D_ERIS", 1, "ESOW", "2.00", "1.50", "1.75", 100);  // a loss
    Figures("E1", 1, "REM", 1, "", "1.00", "1.00", "9.00", 1);
    Figures("E1", 31, "A_ESOP", 1, "ESOP", "1.00", "1.00", "9.00", 1);
    Figures("X1", 1, "A_ESOP", 1, "ESOP", "1.00", "1.00", "9.00", 1);

    testing_run::RecordingReporter r;
    const auto out = shell::RecalculateShareGains(conn, state, {"E1", "E2"}, r);
    EXPECT_EQ(out.result, run::Result::Completed) << out.message;
    EXPECT_EQ(out.rows, 12u);
    EXPECT_EQ(out.changed, 10u);  // the three rows with figures, and the seven blank ones of B, C and D whose gain was empty
    EXPECT_EQ(out.negative, 1u);
    EXPECT_EQ(Cell("E1", 1, "A_ESOP", 1, "GROSS_SOG"), "625.62");
    EXPECT_EQ(Cell("E1", 1, "B_EESOP", 2, "EESOP"), "2.00");
    EXPECT_EQ(Cell("E1", 1, "B_EESOP", 2, "GROSS_SOG"), "2.99");
    EXPECT_EQ(Cell("E1", 1, "B_EESOP", 1, "EESOP"), "0.00");
    EXPECT_EQ(Cell("E1", 1, "D_ERIS", 1, "ERIS"), "25.00");
    EXPECT_EQ(Cell("E1", 1, "D_ERIS", 1, "GROSS_SOG"), "-25.00");
    EXPECT_EQ(Cell("E1", 1, "REM", 1, "GROSS_SOG"), "0.00");
    EXPECT_EQ(Cell("E1", 31, "A_ESOP", 1, "GROSS_SOG"), "0.00");
    EXPECT_EQ(Cell("X1", 1, "A_ESOP", 1, "GROSS_SOG"), "0.00");
    EXPECT_EQ(r.told.back().text,
              "Process Recalculation Done !\r\nSHARE TEST PTE LTD (SHR): 12 share option rows of 2 employees "
              "recalculated, 10 changed.\r\n1 row has a negative gain.");
    EXPECT_EQ(r.Texts().front(),
              "Employee# E1, page 1, D_ERIS: Negative value of Stock Option Gain is not required to submit to IRAS!");

    // Shares without a plan type stop the run before anything is written.
    Figures("E1", 1, "C_CSOP", 3, "", "1.00", "1.00", "2.00", 7);
    const std::string before = Snapshot();
    testing_run::RecordingReporter blank;
    const auto refused = shell::RecalculateShareGains(conn, state, {"E1"}, blank);
    EXPECT_EQ(refused.result, run::Result::Failed);
    EXPECT_EQ(refused.message, "Invalid Blank Share Type!\r\nEmployee# E1, page 1, C_CSOP: shares acquired without a "
                               "plan type. Nothing was changed.");
    EXPECT_EQ(Snapshot(), before);

    testing_run::RecordingReporter none;
    EXPECT_EQ(shell::RecalculateShareGains(conn, state, {}, none).result, run::Result::Refused);
    EXPECT_EQ(none.Texts(), (std::vector<std::string>{"No employee to do a calculation"}));
}

// While the run works through its list, another user changes the figures of
// a row it has read: his row is left as he left it, the others are written.
// Stopped, the run writes nothing.
TEST_F(ShareEntry, ARowAnotherUserChangesMeanwhileIsLeftAsHeLeftIt)
{
    shell::NewSharePage(conn, state, "E1", 1, {});
    shell::NewSharePage(conn, state, "E2", 1, {});
    Figures("E1", 1, "A_ESOP", 1, "ESOP", "1.00", "1.00", "3.00", 10);
    Figures("E2", 1, "A_ESOP", 1, "ESOP", "1.00", "1.00", "4.00", 10);

    struct Meanwhile : testing_run::RecordingReporter {
        std::function<void()> atFirstStep;
        bool StepProgress() override
        {
            if (steps == 0 && atFirstStep) atFirstStep();
            return RecordingReporter::StepProgress();
        }
    } r;
    r.atFirstStep = [&] {
        db::Connection other;
        testing_db::Connect(other, dir.path(), false);
        other.Execute("UPDATE APPD8B SET PRICE_SO = 2, GROSS_SOG = 10 WHERE EMP_NO = 'E1' AND TYPE = 'A_ESOP' "
                      "AND NUM_SHARE_ACQ = 10");
    };
    const auto out = shell::RecalculateShareGains(conn, state, {"E1", "E2"}, r);
    EXPECT_EQ(out.result, run::Result::Completed);
    EXPECT_EQ(out.leftToOthers, 1u);
    EXPECT_EQ(Cell("E1", 1, "A_ESOP", 1, "GROSS_SOG"), "10.00");
    EXPECT_EQ(Cell("E2", 1, "A_ESOP", 1, "GROSS_SOG"), "30.00");
    EXPECT_NE(out.message.find("1 row changed meanwhile by another user left as that user left them."), std::string::npos);

    Figures("E2", 1, "A_ESOP", 1, "ESOP", "1.00", "1.00", "5.00", 10);
    const std::string before = Snapshot();
    testing_run::RecordingReporter stop;
    stop.StopAtStep(2);
    stop.Reply(true);
    const auto stopped = shell::RecalculateShareGains(conn, state, {"E1", "E2"}, stop);
    EXPECT_EQ(stopped.result, run::Result::Stopped);
    EXPECT_EQ(stopped.message, "Share option recalculation stopped: nothing was changed.\r\nSHARE TEST PTE LTD (SHR)");
    EXPECT_EQ(Snapshot(), before);
}

// A user at the keyboard: "&New", a page number past the filed pages typed
// into the box, "&Delete" with Yes on the real box, "&Recalculate", Close.
TEST_F(ShareEntry, AtTheKeyboardNewDeleteAndRecalculate)
{
    TFormShare form(conn, state);
    testing_ui::RealUser user;
    user.When([&] { return form.isVisible(); })
        .Click("Stock Option Data Entry", "&New")
        .When([&] { return Rows("E1") == 13; })
        .When([&] {
            form.SpinEdit1->setFocus();
            form.SpinEdit1->selectAll();
            return true;
        })
        .Type("Stock Option Data Entry", "26")
        .When([&] {
            // Enter opens a box that runs its own loop: the key comes from the
            // event loop, as a user's does, not from inside this step.
            QTimer::singleShot(0, &form, [&] { testing_ui::KeyThroughWindow(&form, Qt::Key_Return); });
            return true;
        })
        .Answer("Page No. cannot be more than 25", QMessageBox::Ok)
        .When([&] { return form.SpinEdit1->value() == 1; })
        .Click("Stock Option Data Entry", "&Delete")
        .Answer("Delete the record?", QMessageBox::Yes)
        .When([&] { return Rows("E1") == 0; })
        .Click("Stock Option Data Entry", "&Recalculate")
        .Answer("Process Recalculation Done !", QMessageBox::Ok)
        .Click("Stock Option Data Entry", "Close");
    form.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    ASSERT_GE(user.Boxes().size(), 3u);
    EXPECT_EQ(user.Boxes()[0], "Page No. cannot be more than 25: the Appendix 8B submission files carry pages 1 to 25 only.");
    EXPECT_EQ(user.Boxes()[1], "Delete the record?");
    EXPECT_TRUE(user.Boxes().back().startsWith("Process Recalculation Done !")) << user.Boxes().back().toStdString();
    EXPECT_EQ(Rows("E1"), 0);
}

// A view-only user looks at E1's page and changes nothing: his company
// name typed in the grid and his remark typed on the remarks tab store
// nothing, and his clicks on "&Delete", "&Save", "&Recalculate" and, for E2
// who has no page, "&New" (held by the write rule) write nothing.
TEST_F(ShareEntry, AViewOnlyUserCanChangeNothingAtTheKeyboard)
{
    {
        ui::ScriptedDialogs answers;
        ui::ScopedDialogs installed(answers);
        TFormShare writer(conn, state);
        writer.show();
        writer.BitBtn3->click();
    }
    ASSERT_EQ(Rows("E1", 1), 13);
    const std::string before = Snapshot();
    state.ViewDataFlag = "T";
    TFormShare form(conn, state);
    const QString title = "Stock Option Data Entry";
    testing_ui::RealUser user;
    user.ClickAt(title, [](QWidget& w) { return testing_ui::CellPoint(w, "wwDBGrid1", 0, 1); })
        .Type(title, "OTHER LTD")
        .PressKey(title, Qt::Key_Return)
        .When([&] {
            form.PageControl1->setCurrentIndex(4);  // the remarks
            return form.DBEdit1->isVisible() && form.DBEdit1->isEnabled();
        })
        .ClickOn(title, form.DBEdit1)
        .Type(title, "NOTED")
        .ClickOn(title, form.BitBtn4)
        .ClickOn(title, form.BitBtn5)
        .ClickOn(title, form.BitBtnReCal)
        .ClickOn(title, form.BitBtnNext)
        .When([&] { return form.CurrentEmployee() == "E2"; })
        .ClickOn(title, form.BitBtn3)
        .CloseWindow(title);
    form.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(user.GaveUp());
    EXPECT_TRUE(user.Boxes().empty()) << user.Boxes().front().toStdString();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Rows("E2"), 0);
    for (QPushButton* b : {form.BitBtn3, form.BitBtn4, form.BitBtn5, form.BitBtnReCal}) {
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
        EXPECT_EQ(b->toolTip(), shell::kViewOnlyTip);
    }
}

}  // namespace
