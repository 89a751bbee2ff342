// "Period Initialize", the dialog of the CPF recalculation: its hidden options,
// the checks on show and before the run, the error checking report, and a user
// at the keyboard who stops the run on the real "Payroll Initialization"
// window or clears the bonus records with F11.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "computation/form_init.h"
#include "computation/form_prd_init.h"
#include "platform/report/preview.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/cpf_recalc_fixture.h"
#include "tests/support/real_user.h"
#include "tests/support/scripted_dialogs.h"

namespace {

class FormPrdInit : public CpfRecalcTest {
protected:
    void SetUp() override
    {
        testing_ui::App();
        CpfRecalcTest::SetUp();
    }
    void Company(int n)
    {
        db::TransactionScope tx(conn);
        for (int i = 1; i <= n; ++i) {
            const std::string no = "E" + std::to_string(1000 + i);
            Staff(no);
            PayYear(no, "4350", "870", "696");
        }
        tx.Commit();
    }
};

class Scripted : public FormPrdInit {
protected:
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed{answers};
};

TEST_F(Scripted, WithoutTheCompanyYearTheDialogSaysSoAndCloses)
{
    conn.Execute("DELETE FROM PAYPARA1");
    TFormPrdInit form(conn, state);
    ui::ScopedModalScript modal([](QDialog& d) { QCoreApplication::processEvents(); });
    EXPECT_EQ(ui::ShowModal(form), QDialog::Rejected);
    EXPECT_EQ(answers.texts(), std::vector<QString>{"Database Year not defined ! "});
}

TEST_F(Scripted, F10ShowsTheHiddenOptionsAndOnlyShownBoxesCount)
{
    TFormPrdInit form(conn, state);
    form.CheckBox1->setChecked(true);  // checked but hidden: not an option yet
    EXPECT_FALSE(form.Options().recalculateWages);
    form.FormKeyDown(Qt::Key_F10);
    for (QCheckBox* b : {form.CheckBox1, form.CheckBoxClear, form.CheckBoxExclude})
        EXPECT_FALSE(b->isHidden()) << b->text().toStdString();
    EXPECT_TRUE(form.CheckBoxCPFMax->isHidden());
    form.CheckBoxClear->setChecked(true);
    const computation::CpfRecalcOptions o = form.Options();
    EXPECT_TRUE(o.recalculateWages);
    EXPECT_TRUE(o.clearVoluntary);
    EXPECT_FALSE(o.excludeBonusP);
}

TEST_F(Scripted, ARefusedRunLeavesTheDialogOpen)
{
    Company(1);
    conn.Execute("DELETE FROM IR8APARA");
    TFormPrdInit form(conn, state);
    ui::ScopedModalScript modal([&](QDialog& d) {
        form.BitBtn1->click();
        EXPECT_EQ(form.LastOutcome().result, run::Result::Refused);
        EXPECT_TRUE(d.isVisible());
        d.reject();
    });
    ui::ShowModal(form);
    ASSERT_EQ(answers.texts().size(), 1u);
    EXPECT_TRUE(answers.texts()[0].startsWith("2013 Parameters not defined !"));
}

TEST_F(Scripted, WarningsOfTheRunArePreviewedAsTheErrorCheckingReport)
{
    Company(2);
    conn.Execute("UPDATE EMPLOYEE SET PAY_GROUP = 'WEEKLY' WHERE EMP_NO = 'E1002'");
    TFormPrdInit form(conn, state);
    QString report, caption;
    ui::ScopedModalScript modal([&](QDialog&) { form.BitBtn1->click(); });
    modal.Then([&](QDialog& d) {
        auto& preview = dynamic_cast<report::PreviewWindow&>(d);
        caption = preview.windowTitle();
        report = preview.document().Text();
        d.accept();
    });
    EXPECT_EQ(ui::ShowModal(form), QDialog::Accepted);
    EXPECT_EQ(caption, "Checking report");
    EXPECT_TRUE(report.startsWith("ERROR CHECKING REPORT")) << report.toStdString();
    EXPECT_TRUE(report.contains("Employee#E1002 Warning , Pay Group WEEKLYnot defined !")) << report.toStdString();
    EXPECT_EQ(Text("SELECT MEMO FROM MEMO WHERE EMPCODE = 'E1002'"), "Employee#E1002 Warning , Pay Group WEEKLYnot defined !");
    ASSERT_EQ(answers.texts().size(), 1u);
    EXPECT_TRUE(answers.texts()[0].startsWith("CPF recalculated: RECALC TEST PTE LTD (RCT)"));
}

// ---- A user at the keyboard ----------------------------------------------------------

class RealKeyboard : public FormPrdInit {};

// Esc on the progress window while the run goes, then the answer on the real
// box: Yes stops the run and nothing is kept; No lets it finish.
TEST_F(RealKeyboard, EscOnPayrollInitializationStopsTheRunOnlyOnYes)
{
    Company(300);
    const std::string before = Snapshot();
    struct Case {
        QMessageBox::StandardButton answer;
        run::Result result;
    } cases[] = {{QMessageBox::Yes, run::Result::Stopped}, {QMessageBox::No, run::Result::Completed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer == QMessageBox::Yes ? "Yes" : "No");
        TFormPrdInit form(conn, state);
        form.FormInit->progress().SetPumpInterval(std::chrono::milliseconds(0));
        testing_ui::RealUser user;
        user.Click("Period Initialize", "&Process")
            .PressKey("Payroll Initialization", Qt::Key_Escape)
            .Answer("Terminate processing ?", c.answer);
        form.exec();

        EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
        EXPECT_EQ(form.LastOutcome().result, c.result);
        EXPECT_EQ(Snapshot() == before, c.result == run::Result::Stopped);
        ASSERT_FALSE(user.Boxes().empty());
        EXPECT_TRUE(user.Boxes().back().startsWith(c.result == run::Result::Stopped
                                                       ? "CPF recalculation stopped: nothing was kept."
                                                       : "CPF recalculated: RECALC TEST PTE LTD (RCT)"))
            << user.Boxes().back().toStdString();
        EXPECT_FALSE(form.FormInit->Memo1->toPlainText().isEmpty());
    }
}

// The box that ends the run comes up active, its OK button with the focus, so
// the Enter the user presses next closes it.
TEST_F(RealKeyboard, TheEndOfRunBoxHasTheFocusAndEnterClosesIt)
{
    Company(3);
    TFormPrdInit form(conn, state);
    form.FormInit->progress().SetPumpInterval(std::chrono::milliseconds(0));
    QPointer<QMessageBox> box;
    bool active = false, okHasFocus = false;
    QString owner;
    testing_ui::RealUser user;
    user.Click("Period Initialize", "&Process")
        .When([&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !box->text().startsWith("CPF recalculated")) return false;
            QCoreApplication::processEvents();  // what the window system does as the box comes up
            active = QApplication::activeWindow() == box;
            okHasFocus = box->focusWidget() == box->button(QMessageBox::Ok);
            // It belongs to the window the user started the run from, not to none.
            owner = box->parentWidget() ? box->parentWidget()->window()->windowTitle() : QString();
            return true;
        })
        .PressKey("Information", Qt::Key_Return);
    form.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_TRUE(active);
    EXPECT_TRUE(okHasFocus);
    EXPECT_EQ(owner, "Period Initialize");
    EXPECT_TRUE(box.isNull() || !box->isVisible());
}

TEST_F(RealKeyboard, F11AsksWithTheCountAndClearsTheBonusRecords)
{
    Company(1);
    for (const char* period : {"201306", "201312", "201402"})
        conn.Execute("INSERT INTO EMPBONUS (EMPCODE, PERIOD, CYCLE, BONUS) VALUES ('E1001', :P, 'E', 100)",
                     {{"P", db::Value::Text(period)}});
    TFormPrdInit form(conn, state);
    // The keys come from the event loop, as a user's do: F11 opens a box that
    // runs its own loop, in which the user answers.
    QTimer::singleShot(50, &form, [&] {
        testing_ui::KeyThroughWindow(&form, Qt::Key_F10);
        EXPECT_FALSE(form.CheckBox1->isHidden());
        testing_ui::KeyThroughWindow(&form, Qt::Key_F11);
    });
    testing_ui::RealUser user;
    user.Answer(computation::kClearBonusQuestion, QMessageBox::Yes);
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMPBONUS"), 1);
    ASSERT_EQ(user.Boxes().size(), 2u);
    EXPECT_TRUE(user.Boxes()[0].contains("2 bonus records of 2013")) << user.Boxes()[0].toStdString();
    EXPECT_TRUE(user.Boxes()[1].startsWith("2 bonus records of 2013 deleted")) << user.Boxes()[1].toStdString();
}

}  // namespace
