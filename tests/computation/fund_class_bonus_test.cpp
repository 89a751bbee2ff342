// The fund class set-up (who is listed; only CATEGORY written, and only a
// class of the year) and the bonus record (the user's write right), each
// scripted, at the keyboard, and beside another user's changes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "computation/form_bonus.h"
#include "computation/form_levy_setup.h"
#include "platform/db/query.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "shell/signin_state.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/cpf_recalc_fixture.h"
#include "tests/support/real_user.h"
#include "tests/support/scripted_dialogs.h"

namespace {

// Every column of an employee row but CATEGORY, as text.
std::string RowWithoutCategory(db::Connection& c, const char* emp)
{
    db::Query q(c);
    q.SetSql("SELECT * FROM EMPLOYEE WHERE EMP_NO = :E");
    q.ParamByName("E").SetAsString(emp);
    q.Open();
    std::string out;
    for (int i = 0; i < q.FieldCount(); ++i)
        if (q.Fields(i).FieldName() != "CATEGORY") out += q.Fields(i).FieldName() + "=" + q.Fields(i).AsString() + "|";
    return out;
}

class FundClass : public CpfRecalcTest {
protected:
    void SetUp() override
    {
        testing_ui::App();
        CpfRecalcTest::SetUp();
        Staff("F1");                      // a citizen
        Staff("F2", "U1", "PR");          // left on the last day of 2012
        Staff("F3", "U1", "PR_ER");       // left on the first day of 2013
        Staff("F4", "U1", "PEN");         // not a CPF-paying class of the list
        Staff("F5", "U1", "S");
        Staff("F6", "U2", "CLASS1");      // another user's
        conn.Execute("UPDATE EMPLOYEE SET TERMINATION_DATE = '2012-12-31' WHERE EMP_NO = 'F2'");
        conn.Execute("UPDATE EMPLOYEE SET TERMINATION_DATE = '2013-01-01' WHERE EMP_NO = 'F3'");
        conn.Execute("UPDATE EMPLOYEE SET EMP_NAME = 'CHUA BEE HOON', FUND_AC_NO = 'S8012345A' WHERE EMP_NO = 'F1'");
        for (const char* cls : {"CLASS1", "PR", "PR_ER", "VOL1"})
            conn.Execute("INSERT INTO FW_LEVY (YEAR, CLASS, \"DESC\") VALUES ('2013', :C, :C)",
                         {{"C", db::Value::Text(cls)}});
        conn.Execute("INSERT INTO FW_LEVY (YEAR, CLASS, \"DESC\") VALUES ('2012', 'OLDCLS', 'Old class')");
    }
    std::string Category(const char* emp)
    {
        return Text(std::string("SELECT CATEGORY FROM EMPLOYEE WHERE EMP_NO = '") + emp + "'");
    }
    static std::vector<std::string> Listed(TFormLEvySetup& form)
    {
        auto& m = form.wwDBGrid1->gridModel();
        m.FetchAll();
        std::vector<std::string> out;
        for (int r = 0; r < m.rowCount(); ++r) out.push_back(m.Text(r, 0).toStdString());
        return out;
    }
};

TEST_F(FundClass, ListsTheUsersCpfPayersOfTheYearAndWritesOnlyAClassOfTheYear)
{
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed(answers);
    TFormLEvySetup form(conn, state);
    EXPECT_EQ(form.windowTitle(), "Employee Fund Class");
    EXPECT_EQ(Listed(form), (std::vector<std::string>{"F1", "F3"}));
    auto& m = form.wwDBGrid1->gridModel();
    EXPECT_EQ(m.headerData(3, Qt::Horizontal).toString(), "Actual  CPF\nLevy Fund");

    const std::string before = RowWithoutCategory(conn, "F1");
    // The employee's own columns are shown, not edited.
    for (int col : {0, 1, 2}) EXPECT_FALSE(m.SetCellText(0, col, "X")) << col;
    ASSERT_TRUE(m.SetCellText(0, 3, "PR"));
    EXPECT_EQ(Category("F1"), "PR");
    EXPECT_EQ(RowWithoutCategory(conn, "F1"), before);

    // A class the year does not offer is refused; an empty one is taken.
    EXPECT_FALSE(m.SetCellText(0, 3, "OLDCLS"));
    EXPECT_EQ(answers.texts(), (std::vector<QString>{"Invalid Class Code !"}));
    EXPECT_EQ(Category("F1"), "PR");
    ASSERT_TRUE(m.SetCellText(0, 3, ""));
    EXPECT_EQ(Category("F1"), "");
    EXPECT_EQ(RowWithoutCategory(conn, "F1"), before);
}

// Another user renames F1 and changes his paid class while the form is open;
// the class set here does not undo what he wrote.
TEST_F(FundClass, AnotherUsersChangesToTheEmployeeAreKept)
{
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed(answers);
    TFormLEvySetup form(conn, state);
    Listed(form);
    db::Connection other;
    testing_db::Connect(other, dir.path(), false);
    other.SetBusyTimeoutMs(200);
    other.Execute("UPDATE EMPLOYEE SET EMP_NAME = 'CHUA BEE HOON (MDM)', FUND_LEVY = 'PR' WHERE EMP_NO = 'F1'");
    ASSERT_TRUE(form.wwDBGrid1->gridModel().SetCellText(0, 3, "VOL1"));
    EXPECT_EQ(Category("F1"), "VOL1");
    EXPECT_EQ(Text("SELECT EMP_NAME FROM EMPLOYEE WHERE EMP_NO = 'F1'"), "CHUA BEE HOON (MDM)");
    EXPECT_EQ(Text("SELECT FUND_LEVY FROM EMPLOYEE WHERE EMP_NO = 'F1'"), "PR");
    EXPECT_TRUE(answers.asked().empty());
}

// At the keyboard: F2 on F3's class cell, the class typed in small letters, Enter.
TEST_F(FundClass, AtTheKeyboardAClassTypedIntoTheCell)
{
    TFormLEvySetup form(conn, state);
    testing_ui::RealUser user;
    user.When([&] { return form.isVisible(); })
        .When([&] {
            form.wwDBGrid1->setFocus();
            form.wwDBGrid1->setCurrentIndex(form.wwDBGrid1->gridModel().index(1, 3));
            QTest::keyClick(form.windowHandle(), Qt::Key_F2);
            for (char ch : std::string("pr_er")) QTest::keyClick(form.windowHandle(), ch);
            QTest::keyClick(form.windowHandle(), Qt::Key_Return);
            return true;
        })
        .When([&] { return Category("F3") == "PR_ER"; })
        .Click("Employee Fund Class", "Close");
    form.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(Category("F3"), "PR_ER");
    EXPECT_TRUE(user.Boxes().empty());
}

// A view-only user's keys on the class cell store nothing; the same keys by
// a user who may write set the class.
TEST_F(FundClass, AViewOnlyUserCannotChangeAClassAtTheKeyboard)
{
    const QString title = "Employee Fund Class";
    auto session = [&](bool viewOnly) {
        state.ViewDataFlag = viewOnly ? "T" : "N";
        TFormLEvySetup form(conn, state);
        testing_ui::RealUser user;
        user.ClickAt(title, [](QWidget& w) { return testing_ui::CellPoint(w, "wwDBGrid1", 1, 3); })
            .PressKey(title, Qt::Key_F2)
            .Type(title, "pr_er")
            .PressKey(title, Qt::Key_Return);
        if (!viewOnly) user.When([&] { return Category("F3") == "PR_ER"; });
        user.CloseWindow(title);
        form.exec();
        EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
        EXPECT_FALSE(user.GaveUp());
        EXPECT_TRUE(user.Boxes().empty());
    };
    session(true);
    EXPECT_EQ(Category("F3"), "");
    session(false);
    EXPECT_EQ(Category("F3"), "PR_ER");
}

// ---- The bonus record --------------------------------------------------------------------

class BonusRecord : public CpfRecalcTest {
protected:
    void SetUp() override
    {
        testing_ui::App();
        CpfRecalcTest::SetUp();
        Staff("B1");
        Staff("B2", "U2");
        Staff("B3");
        Ytd("B1", "201306", "0", "8000", "8000", "1600", "1280");
        Ytd("B1", "201312", "5000", "0", "0", "1000", "800");
        Ytd("B1", "201212", "5000", "0", "0", "1000", "800");  // last year
        Ytd("B2", "201306", "5000", "0", "0", "1000", "800");
        conn.Execute("UPDATE YTDEMPL SET CYCLE = 'B' WHERE EMPCODE = 'B1' AND PERIOD = '201306'");
    }

    void Choose(TFormBonus1& form, const char* emp)
    {
        form.wwDBLookupComboDlg1->setEditText(emp);
        form.wwDBLookupComboDlg1CloseUp();
        form.wwDBGrid2->gridModel().FetchAll();
    }
    std::string Bonus(const char* period) { return Ytd("B1", period, "BONUSP"); }
};

TEST_F(BonusRecord, TheUserWithTheRightCorrectsTheYearsRows)
{
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed(answers);
    TFormBonus1 form(conn, state);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Bonus Record");
    EXPECT_TRUE(form.CanModify());
    ASSERT_EQ(form.wwDBLookupComboDlg1->count(), 2);  // B1 and B3, not another user's B2
    auto& m = form.wwDBGrid2->gridModel();

    Choose(form, "B1");
    ASSERT_EQ(m.rowCount(), 2);  // the basis year's rows, a row per period and cycle
    EXPECT_EQ(m.Text(0, 0), "201306");
    EXPECT_EQ(m.Text(0, 1), "B");
    EXPECT_EQ(m.headerData(7, Qt::Horizontal).toString(), "Earned Additional Wages");
    EXPECT_FALSE(m.SetCellText(0, 0, "201307"));  // the period is not edited
    ASSERT_TRUE(m.SetCellText(1, 2, "6500"));
    ASSERT_TRUE(m.SetCellText(1, 5, "75"));
    EXPECT_EQ(Ytd("B1", "201312", "BONUSP"), "6500.00");
    EXPECT_EQ(Ytd("B1", "201312", "NSPRATE"), "75.00");

    Choose(form, "B3");  // no records this year
    EXPECT_EQ(m.rowCount(), 0);
    Choose(form, "B2");  // typed, but another user's
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_TRUE(answers.asked().empty());
}

TEST_F(BonusRecord, AViewOnlyUserOrOneWithoutTheWriteRightOnlyLooks)
{
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed(answers);
    struct Case {
        const char* name;
        const char* viewData;
        bool refused;
    } cases[] = {{"view-only user", "T", false}, {"right refused", "N", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.ViewDataFlag = c.viewData;
        conn.Execute("DELETE FROM PASSTBL");
        if (c.refused)
            conn.Execute("INSERT INTO PASSTBL (ID, MENU, \"ACCESS\") VALUES ('U1', 'ModifyBonusRecord1', :A)",
                         {{"A", db::Value::Bool(false)}});
        TFormBonus1 form(conn, state);
        form.show();
        EXPECT_FALSE(form.CanModify());
        Choose(form, "B1");
        ASSERT_EQ(form.wwDBGrid2->gridModel().rowCount(), 2);
        EXPECT_FALSE(form.wwDBGrid2->gridModel().SetCellText(1, 2, "6500"));
        EXPECT_EQ(Ytd("B1", "201312", "BONUSP"), "0.00");
        // Nothing reaches the row by the dataset either.
        EXPECT_ANY_THROW({
            form.AdsQuery1.Edit();
            form.AdsQuery1.FieldByName("BONUSP").SetAsString("1");
            form.AdsQuery1.Post();
        });
        form.AdsQuery1.Cancel();
        EXPECT_EQ(Ytd("B1", "201312", "BONUSP"), "0.00");
    }
}

// At the keyboard: B1 typed into the box with Enter, a value typed into the
// December bonus cell, and Close, which keeps it.
TEST_F(BonusRecord, AtTheKeyboardAnEditKeptByClose)
{
    TFormBonus1 form(conn, state);
    testing_ui::RealUser user;
    user.When([&] { return form.isVisible(); })
        .When([&] {
            form.wwDBLookupComboDlg1->setFocus();
            for (char ch : std::string("B1")) QTest::keyClick(form.windowHandle(), ch);
            QTest::keyClick(form.windowHandle(), Qt::Key_Return);
            return true;
        })
        .When([&] { return form.wwDBGrid2->gridModel().rowCount() == 2; })
        .When([&] {
            form.wwDBGrid2->setFocus();
            form.wwDBGrid2->setCurrentIndex(form.wwDBGrid2->gridModel().index(1, 2));
            QTest::keyClick(form.windowHandle(), Qt::Key_F2);
            QTest::keyClick(form.windowHandle(), Qt::Key_A, Qt::ControlModifier);
            for (char ch : std::string("7250.50")) QTest::keyClick(form.windowHandle(), ch);
            return true;
        })
        .Click("Bonus Record", "Close");
    form.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(Ytd("B1", "201312", "BONUSP"), "7250.50");
    EXPECT_TRUE(user.Boxes().empty());
}

}  // namespace
