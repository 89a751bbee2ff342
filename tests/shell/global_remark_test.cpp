// The global update: the remark over the user's employees of the year, a
// stopped run, another user at work; the allowance of the basis year's
// parameter row, made when missing; and the form at the keyboard.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <chrono>
#include <future>
#include <thread>

#include "platform/ui/dialogs.h"
#include "shell/form_global.h"
#include "shell/global_remark.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/emp_record_fixture.h"
#include "tests/support/real_user.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/held_write.h"

namespace {

class GlobalUpdate : public EmpRecordTest {
protected:
    void SetUp() override
    {
        testing_ui::App();
        EmpRecordTest::SetUp();
        Staff("E5", "EVE LOW", "2010-01-01", "2013-01-01", "2013-01-01");    // left on the first day: included
        Staff("E6", "FRANK HO", "2010-01-01", "2012-12-31", "2012-12-31");   // left the day before: not
        conn.Execute("INSERT INTO IRDX8A (EMPCODE, \"YEAR\", REC_ID, DETAIL_SHARE, NO_OF_EMP_SHARE) "
                     "VALUES ('E2', '2013', 'O', 'OLD TEXT', 2)");
        conn.Execute("INSERT INTO APPD8B (EMP_NO, \"YEAR\", GRPID, TYPE, REMARK1) VALUES ('E2', '2013', 1, 'REM', 'OLD')");
        conn.Execute("INSERT INTO APPD8B (EMP_NO, \"YEAR\", GRPID, TYPE, REMARK1) VALUES ('E2', '2013', 2, 'REM', 'PAGE 2')");
    }
    shell::GlobalRemarkOutcome Run(shell::RemarkColumn column, const char* l1, const char* l2, const char* l3,
                                   testing_run::RecordingReporter& r)
    {
        return shell::RunGlobalRemark(conn, state, {column, l1, l2, l3}, r);
    }
};

TEST_F(GlobalUpdate, TheRemarkGoesToEveryEmployeeOfTheYearAndShareDetailsToTheirRemarkRow)
{
    testing_run::RecordingReporter r;
    r.Reply(true);
    const auto out = Run(shell::RemarkColumn::DetailShare, "A", "", "", r);
    ASSERT_EQ(out.result, run::Result::Completed) << out.message;
    EXPECT_EQ(r.asked, std::vector<std::string>{"Update record ?"});
    // E1, E2, E4 and E5 (left on 1 January); not E3 and E6 (left before the year) nor X1 (U2's).
    EXPECT_EQ(out.employees, 4u);
    EXPECT_EQ(out.recordsMade, 3u);
    EXPECT_EQ(out.shareRemarks, 1u);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IRDX8A WHERE EMPCODE IN ('E3', 'E6', 'X1')"), 0);
    // "A" and two blanks; stored text keeps no trailing blanks.
    for (const char* emp : {"E1", "E2", "E4", "E5"}) EXPECT_EQ(Record(emp, "DETAIL_SHARE"), "A") << emp;
    // A record made for the remark is a whole new record, lines and all.
    EXPECT_EQ(Record("E1", "NO_OF_EMP_SHARE"), "1");
    EXPECT_EQ(Record("E1", "GRATUITY_REMARK"), "NA");
    EXPECT_EQ(Lines("E1"), 6);
    EXPECT_EQ(Record("E2", "NO_OF_EMP_SHARE"), "2") << "an existing record keeps the rest";
    EXPECT_EQ(Lines("E2"), 0);
    // The Appendix 8B remark row of page 1 only; none is made for the others.
    EXPECT_EQ(Text("SELECT REMARK1 FROM APPD8B WHERE EMP_NO = 'E2' AND GRPID = 1"), "A");
    EXPECT_EQ(Text("SELECT REMARK2 FROM APPD8B WHERE EMP_NO = 'E2' AND GRPID = 1"), "");
    EXPECT_EQ(Text("SELECT REMARK1 FROM APPD8B WHERE EMP_NO = 'E2' AND GRPID = 2"), "PAGE 2");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM APPD8B"), 2);
    ASSERT_FALSE(r.Texts().empty());
    EXPECT_EQ(r.Texts().back(), out.message);
    EXPECT_EQ(out.message.rfind("--COMPLETED --", 0), 0u) << out.message;
    EXPECT_NE(out.message.find("4 employee(s)"), std::string::npos) << out.message;

    // Another column, three lines: the share remark rows are left alone.
    testing_run::RecordingReporter again;
    again.Reply(true);
    Run(shell::RemarkColumn::Remark, "PAID", "BY", "HQ", again);
    EXPECT_EQ(Record("E4", "REMARK"), "PAID BY HQ");
    EXPECT_EQ(Record("E4", "DETAIL_SHARE"), "A");
    EXPECT_EQ(Text("SELECT REMARK1 FROM APPD8B WHERE EMP_NO = 'E2' AND GRPID = 1"), "A");
}

TEST_F(GlobalUpdate, NoOrAStopWritesNothingAndSaysSo)
{
    testing_run::RecordingReporter no;
    no.Reply(false);
    EXPECT_EQ(Run(shell::RemarkColumn::GratuityRemark, "X", "", "", no).result, run::Result::Refused);
    EXPECT_TRUE(no.Texts().empty());

    testing_run::RecordingReporter stop;
    stop.Reply(true).Reply(true);
    stop.StopAtStep(3);
    const auto out = Run(shell::RemarkColumn::GratuityRemark, "X", "", "", stop);
    EXPECT_EQ(out.result, run::Result::Stopped);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IRDX8A"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IR8AREC"), 0);
    EXPECT_EQ(Record("E2", "GRATUITY_REMARK"), "");
    EXPECT_NE(stop.Texts().back().find("nothing was written"), std::string::npos) << stop.Texts().back();
}

// Another user writes a record of his own employee and holds his transaction
// while the run starts: the run waits for him and leaves his row as he wrote it.
TEST_F(GlobalUpdate, AnotherUsersRecordWrittenMeanwhileIsKept)
{
    testing_db::HeldWrite other(dir.path(), "INSERT INTO IRDX8A (EMPCODE, \"YEAR\", REC_ID, GRATUITY_REMARK) VALUES ('X1', '2013', 'O', 'HIS')");
    testing_run::RecordingReporter r;
    r.Reply(true);
    const auto out = Run(shell::RemarkColumn::GratuityRemark, "RETRENCHED", "", "", r);
    other.Join();
    EXPECT_EQ(out.result, run::Result::Completed) << out.message;
    EXPECT_EQ(Record("X1", "GRATUITY_REMARK"), "HIS");
    EXPECT_EQ(Record("E1", "GRATUITY_REMARK"), "RETRENCHED");
}

TEST_F(GlobalUpdate, TheAllowanceIsKeptInTheBasisYearsRowMadeWhenMissing)
{
    conn.Execute("INSERT INTO IR8APARA (\"YEAR\", COMPANY_TYPE, PAYER_ID, ALLW) VALUES ('2012', '6', '8', 500)");
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed(answers);
    {
        TFormGlobal form(conn, state);
        EXPECT_EQ(form.windowTitle(), "Global Employee Update ");
        // The year's row, made as the parameter form makes it; 2012's stays as it was.
        EXPECT_EQ(Text("SELECT COMPANY_TYPE || PAYER_ID || PAID_1997_1998 || COMM_PAYMENT FROM IR8APARA "
                       "WHERE \"YEAR\" = '2013'"),
                  "68FM");
        EXPECT_EQ(form.DBEditALLW->text(), "0.00");
        form.DBEditALLW->setText("123456");
        form.DBEditALLW->setModified(true);
        EXPECT_FALSE(form.AllowanceEdited(form.DBEditALLW));
        EXPECT_EQ(answers.texts().back().toStdString(),
                  "'123456' is not a yearly amount of up to five digits and two decimals");
        form.DBEditALLW->setText("1,200.50");
        EXPECT_TRUE(form.AllowanceEdited(form.DBEditALLW));
        form.wwDBComboMethod->setCurrentIndex(form.wwDBComboMethod->findData("H"));
        EXPECT_TRUE(form.AllowanceEdited(form.wwDBComboMethod));
        form.wwDBComboGroup->setCurrentIndex(form.wwDBComboGroup->findData("N"));
        EXPECT_TRUE(form.AllowanceEdited(form.wwDBComboGroup));
        conn.Execute("UPDATE IR8APARA SET \"DESC\" = 'X' WHERE \"YEAR\" = '2013'");
        answers.Reply(ui::Answer::Yes);
        form.reject();
        EXPECT_EQ(answers.texts().back(), "save record ?");
    }
    EXPECT_EQ(Money("SELECT ALLW FROM IR8APARA WHERE \"YEAR\" = '2013'"), "1200.50");
    EXPECT_EQ(Text("SELECT METHOD || GROUPID FROM IR8APARA WHERE \"YEAR\" = '2013'"), "HN");
    EXPECT_EQ(Text("SELECT \"DESC\" FROM IR8APARA WHERE \"YEAR\" = '2013'"), "");
    EXPECT_EQ(Money("SELECT ALLW FROM IR8APARA WHERE \"YEAR\" = '2012'"), "500.00");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IR8APARA"), 2);

    // A view-only user neither makes the row nor edits it.
    conn.Execute("DELETE FROM IR8APARA WHERE \"YEAR\" = '2013'");
    state.ViewDataFlag = "T";
    TFormGlobal viewer(conn, state);
    EXPECT_EQ(answers.texts().back(), "Company Year not found!");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IR8APARA"), 1);
    EXPECT_FALSE(viewer.Button1->isEnabled());

    // At the window: his clicks on Save and Process do nothing, also after
    // the form enabled them again.
    for (QPushButton* b : {viewer.BitBtnSave, viewer.Button1}) {
        b->setEnabled(true);
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_EQ(b->toolTip(), shell::kViewOnlyTip);
    }
    testing_ui::RealUser user;
    user.ClickOn(viewer.windowTitle(), viewer.BitBtnSave)
        .When([&] {
            viewer.PageControl1->setCurrentIndex(1);
            return true;
        })
        .ClickOn(viewer.windowTitle(), viewer.Button1)
        .CloseWindow(viewer.windowTitle());
    viewer.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(user.GaveUp());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM IR8APARA"), 1);
    EXPECT_EQ(answers.texts().back(), "Company Year not found!");
}

TEST_F(GlobalUpdate, AtTheKeyboardTheRemarkIsProcessed)
{
    TFormGlobal form(conn, state);
    testing_ui::RealUser user;
    user.When([&] { return form.isVisible(); })
        .When([&] {
            form.PageControl1->setCurrentIndex(1);
            form.ComboBoxField->setCurrentIndex(2);
            form.Edit1->setFocus();
            return form.Edit1->hasFocus();
        })
        .Type("Global Employee Update ", "SEE LETTER")
        .Click("Global Employee Update ", "Process")
        .Answer("Update record ?", QMessageBox::Yes)
        .Answer("--COMPLETED --", QMessageBox::Ok)
        .Click("Global Employee Update ", "Close");
    form.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(user.GaveUp());
    EXPECT_EQ(Record("E4", "REMARK"), "SEE LETTER");
    ASSERT_FALSE(user.Boxes().empty());
    EXPECT_TRUE(user.Boxes().back().startsWith("--COMPLETED --")) << user.Boxes().back().toStdString();
}

}  // namespace
