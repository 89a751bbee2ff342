// The Income Tax Format run stopped by a user through the real event loop:
// the main menu's modal loop, the generator dialog opened from it, Generate
// clicked, and then Cancel or Esc on the real run window while the files are
// being written, with Yes on the real question. Nothing is scripted: the
// program shows its own windows and boxes and the keys and clicks go through
// the window system, so a window the user cannot reach would leave the run
// going to its end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QMessageBox>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "shell/service_rows.h"
#include "shell/session.h"
#include "submission/form_gen_iras_txt.h"
#include "submission/form_ir_menu.h"
#include "submission/output_folder.h"
#include "tests/platform/test_db.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/demo_company.h"
#include "tests/support/real_user.h"
#include "tests/support/text_fit.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDialog = "IRAS Generator - Income Tax Format";

class ItfStop : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_ui::App();
        ::setenv(submission::kOutputRootVariable, (dir.folder() + "/home").c_str(), 1);
        testing_demo::CopyCompany(dir.path());
        testing_db::Connect(conn, dir.path(), false);
        state.LoginUserId = "PAYROLL1";
        state.CompanyCode = state.ActiveCompanyCode = "DEMO";
        state.MultiCompany = true;
        state.HideWageMode = "N";
        shell::RebuildUserServiceTable(conn, state.LoginUserId, state.BasisYearNo);
        // What a user fixes in the check grids first: the demo's work permit
        // holders' FIN and its staff abroad's postal codes.
        conn.ExecuteScript(
            "update EMPLOYEE set INCOME_TAX_AC_NO = 'G' || substr(EMP_NO, 2) || '000X' "
            "where NEW_IC is null and INCOME_TAX_AC_NO is null;"
            "update EMPLOYEE set POSTAL_CODE = 'IG1 4PX' where POSTAL_CODE is null");
        folder = dir.folder() + "/home/ZEMRAWARE/QV5/IRAS";
    }
    void TearDown() override
    {
        ::unsetenv(submission::kOutputRootVariable);
    }

    std::vector<std::string> FilesInFolder() const
    {
        std::vector<std::string> out;
        if (fs::is_directory(folder))
            for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        return out;
    }

    testing_db::TempDb dir;
    std::string folder;
    shell::Session session;
    db::Connection& conn = session.Company;
    shell::TSignInState& state = session.State;
};

// The window of the type while the program has one.
template <class Window>
Window* Find()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<Window*>(w)) return found;
    return nullptr;
}

// The run window is up and says what it writes.
bool Writing(const char* what)
{
    auto* run = Find<TFormGenIRASTxt>();
    return run && run->isVisible() && run->Label1->text().startsWith(what);
}

// The IR8A file is being written: the run window says which employee.
bool WritingTheIr8aFile() { return Writing("IR8A Process Employee"); }

// The run is over: its window is gone and the dialog is back.
bool BackInTheDialog()
{
    auto* dialog = Find<TFormIRMenu>();
    return dialog && dialog->isVisible() && !Find<TFormGenIRASTxt>();
}

TEST_F(ItfStop, CancelOrEscOnTheRealRunWindowThenYesStopsTheRunAndKeepsNoFile)
{
    struct Case {
        const char* how;
        bool esc;
    } cases[] = {{"Cancel clicked", false}, {"Esc pressed", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        testing_ui::StartingWindow menu("Main menu", [&](QWidget*) { ShowIncomeTaxFormat(conn, state); });
        testing_ui::RealUser user;
        user.Click("Main menu", "Go").Click(kDialog, "&Generate").When(WritingTheIr8aFile);
        if (c.esc) user.PressKey("Progress Indicator", Qt::Key_Escape);
        else user.Click("Progress Indicator", "&Cancel");
        user.Answer("Cancel the process..........", QMessageBox::Yes)
            .Answer("User cancels the process....", QMessageBox::Ok)
            .When(BackInTheDialog)
            .Click(kDialog, "&Close");
        menu.exec();

        EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
        EXPECT_FALSE(user.GaveUp());
        // Not even the IR8A file with the employees written so far.
        EXPECT_TRUE(FilesInFolder().empty()) << FilesInFolder().front();
        const auto& boxes = user.Boxes();
        const auto told = std::find_if(boxes.begin(), boxes.end(),
                                       [](const QString& t) { return t.startsWith("User cancels the process...."); });
        ASSERT_NE(told, boxes.end());
        EXPECT_TRUE(told->contains("The run was stopped: no submission file was kept.")) << told->toStdString();
        EXPECT_TRUE(told->contains("Employer: Velmarin Demo Engineering Pte Ltd (DEMO)")) << told->toStdString();
        EXPECT_TRUE(told->contains("Selection: all employees of user PAYROLL1")) << told->toStdString();
    }
}

// The IR8S and Appendix 8A loops read a work row only for an employee they may
// write, yet every employee is still a step of the run window, where Cancel is
// heard: clicked while either file is written, the run stops and keeps nothing.
TEST_F(ItfStop, CancelWhileTheIr8sOrAppendix8aFileIsWrittenStopsTheRun)
{
    for (const char* writing : {"IR8S Process Employee", "IRA8A Process Employee"}) {
        SCOPED_TRACE(writing);
        testing_ui::StartingWindow menu("Main menu", [&](QWidget*) { ShowIncomeTaxFormat(conn, state); });
        testing_ui::RealUser user;
        user.Click("Main menu", "Go")
            .Click(kDialog, "&Generate")
            .When([writing] { return Writing(writing); })
            .Click("Progress Indicator", "&Cancel")
            .Answer("Cancel the process..........", QMessageBox::Yes)
            .Answer("User cancels the process....", QMessageBox::Ok)
            .When(BackInTheDialog)
            .Click(kDialog, "&Close");
        menu.exec();

        EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
        EXPECT_FALSE(user.GaveUp());
        EXPECT_TRUE(FilesInFolder().empty()) << FilesInFolder().front();
    }
}

// More employees than a file holds, through the real windows: Generate is
// clicked, the build counts them in its own employee pass and refuses; the
// user is told, and no file and no work row is written.
TEST_F(ItfStop, MoreEmployeesThanAFileHoldsAreRefusedThroughTheRealWindowsAndNothingIsWritten)
{
    {
        db::TransactionScope tx(conn);
        for (int i = 0; i < 10000; ++i) {
            const std::vector<std::pair<std::string, db::Value>> p{
                {"N", db::Value::Text("X" + std::to_string(10000 + i))}};
            conn.Execute("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, NEW_IC, SEX, DOB, NATIONAL_CODE, ADDR1, POSTAL_CODE) "
                         "VALUES (:N, 'Temp', 'S1234567D', 'M', '1990-01-01', 'SG', '1 Main Road', '123456')",
                         p);
            conn.Execute("INSERT INTO EMPSERV (EMP_NO, USERID) VALUES (:N, 'PAYROLL1')", p);
            conn.Execute("INSERT INTO P_HTRX (PERIOD, CYCLE, EMPCODE, BASIC) VALUES ('201306', 'E', :N, 1000)", p);
        }
        tx.Commit();
    }
    auto workRows = [&] {
        db::Query q(conn);
        q.SetSql("select count(*) from IR8AR where USERID = 'PAYROLL1'");
        q.Open();
        return q.Fields(0).AsInteger();
    };
    const int64_t before = workRows();
    const QString refused = "The maximum number of employees in one submission is 9999: no file has been written.";
    testing_ui::StartingWindow menu("Main menu", [&](QWidget*) { ShowIncomeTaxFormat(conn, state); });
    testing_ui::RealUser user;
    user.Click("Main menu", "Go")
        .Click(kDialog, "&Generate")
        .Answer(refused, QMessageBox::Ok)
        // The user's log holds the message: its listing comes up, and Esc closes
        // it; then the run's final message, which says it as well.
        .PressKey("Error Report", Qt::Key_Escape)
        .Answer(refused, QMessageBox::Ok)
        .When(BackInTheDialog)
        .Click(kDialog, "&Close");
    menu.exec();

    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(user.GaveUp());
    EXPECT_TRUE(FilesInFolder().empty());
    EXPECT_EQ(workRows(), before);
    const auto& boxes = user.Boxes();
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(), [&](const QString& t) { return t.startsWith(refused); }), 2);
}

// A check's grid is real too: the user closes it without a fix, is told what
// is missing, and no run starts.
TEST_F(ItfStop, AFixUpGridClosedUnfixedStopsGenerateWithTheChecksMessage)
{
    const std::string emp = [&] {
        db::Query q(conn);
        q.SetSql("select min(EMP_NO) from EMPLOYEE where LAST_PAYMENT_DATE is null or LAST_PAYMENT_DATE >= '2013-01-01'");
        q.Open();
        return q.Fields(0).AsString();
    }();
    conn.Execute("update EMPLOYEE set SEX = NULL where EMP_NO = :E", {{"E", db::Value::Text(emp)}});
    int tag = -1;
    testing_ui::StartingWindow menu("Main menu", [&](QWidget*) { ShowIncomeTaxFormat(conn, state); });
    testing_ui::RealUser user;
    user.Click("Main menu", "Go")
        .Click(kDialog, "&Generate")
        .Click("Update Gender Dialog", "Close")
        .Answer("Please fill in gender to continue the IRAS submission!", QMessageBox::Ok)
        .When([&] {
            auto* dialog = Find<TFormIRMenu>();
            tag = dialog ? dialog->Tag : -1;
            return dialog && dialog->isVisible() && dialog->BitBtn2->isEnabled();
        })
        .Click(kDialog, "&Close");
    menu.exec();

    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(user.GaveUp());
    EXPECT_EQ(tag, 99);
    EXPECT_TRUE(FilesInFolder().empty());
}

// The whole run as a person watches it: the build's "Printing in progress"
// comes up in the run window itself, so no other window covers the one that
// hears Cancel, and the final box comes up with the focus on its button, so
// the Enter he presses closes it.
class ItfWindows : public ItfStop {};

TEST_F(ItfWindows, TheBuildsProgressShowsInTheRunWindowAndEnterClosesTheFinalBox)
{
    testing_ui::StartingWindow menu("Main menu", [&](QWidget*) { ShowIncomeTaxFormat(conn, state); });
    testing_ui::RealUser user;
    int otherProgressWindows = -1;
    bool runWindowOnTop = false;
    bool finalActive = false, okFocused = false;
    user.Click("Main menu", "Go")
        .Click(kDialog, "&Generate")
        .When([&] {
            auto* run = Find<TFormGenIRASTxt>();
            if (!run || !run->isVisible() || run->Label1->text() != "Printing in progress") return false;
            otherProgressWindows = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != run && w->isVisible() && qobject_cast<ui::ProgressWindow*>(w)) ++otherProgressWindows;
            runWindowOnTop = QApplication::activeModalWidget() == run;
            testing_ui::ExpectLooksRight(*run, "itf_run_window");
            return true;
        })
        .When([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !box->text().startsWith("-- COMPLETED PROCESS --")) return false;
            QCoreApplication::processEvents();  // what the window system does as the box comes up
            finalActive = QApplication::activeWindow() == box;
            okFocused = box->focusWidget() == box->button(QMessageBox::Ok);
            return true;
        })
        .PressKey("Information", Qt::Key_Return)
        .When(BackInTheDialog)
        .Click(kDialog, "&Close");
    menu.exec();

    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(user.GaveUp());
    EXPECT_EQ(otherProgressWindows, 0);
    EXPECT_TRUE(runWindowOnTop);
    EXPECT_TRUE(finalActive);
    EXPECT_TRUE(okFocused);
    EXPECT_FALSE(FilesInFolder().empty());
}

// Through the real windows: a saved query of the main company's staff is in
// force and the user has chosen the sub-company. Its build leaves the query
// out, as its pay decides; the files do too, and hold the sub-company's
// four employees.
TEST_F(ItfStop, ASubCompanysRunThroughTheRealWindowsFilesItsStaffWhateverTheQuery)
{
    state.SubCompanyCode = state.ActiveCompanyCode = "DEMOSVC";
    state.ActiveQueryCode = "ADHOC";
    state.QueryFilterSql = " and (EMPLOYEE.EMP_NO IN ('E0001','E0002','E0003'))";
    testing_ui::StartingWindow menu("Main menu", [&](QWidget*) { ShowIncomeTaxFormat(conn, state); });
    testing_ui::RealUser user;
    user.Click("Main menu", "Go")
        .Click(kDialog, "&Generate")
        .Answer("-- COMPLETED PROCESS --", QMessageBox::Ok)
        .When(BackInTheDialog)
        .Click(kDialog, "&Close");
    menu.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(user.GaveUp());
    const auto& boxes = user.Boxes();
    const auto told = std::find_if(boxes.begin(), boxes.end(),
                                   [](const QString& t) { return t.startsWith("-- COMPLETED PROCESS --"); });
    ASSERT_NE(told, boxes.end());
    EXPECT_TRUE(told->contains("\nIR8A: 4 employees, ")) << told->toStdString();
    EXPECT_TRUE(told->contains("query ADHOC is not applied to a sub-company's run")) << told->toStdString();
}

}  // namespace
