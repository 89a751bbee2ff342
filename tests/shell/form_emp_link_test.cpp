// Linked employees: the links generated from shared tax numbers (on the demo
// company and on small cases), the checks a hand-made link passes, and the form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "../platform/test_db.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogs.h"
#include "tests/support/text_fit.h"
#include "platform/ui/grid.h"
#include "platform/ui/modal.h"
#include "shell/data_root.h"
#include "shell/form_emp_link.h"
#include "tests/support/real_user.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/demo_company.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using Links = std::vector<std::tuple<std::string, std::string, std::string>>;  // from, to, hire date (ISO)

Links ReadLinks(db::Connection& c)
{
    db::Query q(c);
    q.SetSql("select EMP_NO1, EMP_NO2, HIRED_DATE from EMPMERGE order by EMP_NO1, EMP_NO2");
    q.Open();
    Links out;
    for (; !q.Eof(); q.Next())
        out.emplace_back(q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsDate().toIso());
    return out;
}

void PutLink(db::Connection& c, const std::string& from, const std::string& to, const std::string& hired = "")
{
    c.Execute("insert into EMPMERGE (EMP_NO1, EMP_NO2, HIRED_DATE) values (:A, :B, :D)",
              {{"A", db::Value::Text(from)}, {"B", db::Value::Text(to)},
               {"D", hired.empty() ? db::Value::Null() : db::Value::Text(hired)}});
}

const QString kDone = QStringLiteral("Link process done.\r\nNumber of record(s) linked: ");
const QString kNoShared =
    QStringLiteral("There is no redundant NRIC / FIN number found in the database. You need not to link anything.");

// ---------------------------------------------------------------- the demo company

class EmpLinkDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new testing_db::TempDb;
        testing_demo::CopyCompany(dir_->path());
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        testing_ui::App();
        testing_db::Connect(conn, dir_->path(), false);
        conn.Execute("delete from EMPMERGE");
        state.MultiCompany = true;  // as after every sign-in
    }

    // The demo's employee number of a person's stint, found by name and hire date.
    std::string No(const std::string& name, const std::string& hired)
    {
        db::Query q(conn);
        q.SetSql("select EMP_NO from EMPLOYEE where EMP_NAME = :N and HIRED_DATE = :H");
        q.ParamByName("N").SetAsString(name);
        q.ParamByName("H").SetAsDate(*core::Date::ParseIso(hired));
        q.Open();
        EXPECT_FALSE(q.Eof()) << name << " " << hired;
        return q.Fields(0).AsString();
    }
    Links Expected(bool multiCompany)
    {
        Links l{{No("CHUA BOON KIAT", "2009-06-01"), No("CHUA BOON KIAT", "2013-08-01"), "2013-08-01"},
                {No("MARK ANTHONY REYES", "2010-02-01"), No("MARK ANTHONY REYES", "2013-06-03"), "2010-02-01"}};
        if (!multiCompany)
            l.emplace_back(No("SURESH S/O RAMASAMY", "2011-03-01"), No("SURESH S/O RAMASAMY", "2013-06-10"),
                           "2013-06-10");
        std::sort(l.begin(), l.end());
        return l;
    }

    static testing_db::TempDb* dir_;
    db::Connection conn;
    shell::TSignInState state;
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed{answers};
};
testing_db::TempDb* EmpLinkDemo::dir_ = nullptr;

TEST_F(EmpLinkDemo, LinksTheRehireAndTheTwoLeaversOnly)
{
    // A hand-made link goes: generation starts from an empty table.
    PutLink(conn, No("NG SIOK HWA", "2008-09-01"), No("NG SIOK HWA", "2013-02-04"));
    for (bool multi : {true, false}) {
        SCOPED_TRACE(multi ? "companies kept apart" : "one company");
        state.MultiCompany = multi;
        const size_t before = answers.asked().size();
        const int64_t n = shell::GenerateEmployeeLinks(conn, state);
        // Not linked: the driver who changed employer (with companies kept apart),
        // the clerk whose first stint ended in 2012, the work permit holder without
        // a tax number, and the many employees whose number is blank.
        EXPECT_EQ(ReadLinks(conn), Expected(multi));
        EXPECT_EQ(n, multi ? 2 : 3);
        ASSERT_EQ(answers.asked().size(), before + 1);
        EXPECT_EQ(answers.asked().back().text, kDone + QString::number(n));
    }
}

TEST_F(EmpLinkDemo, BlankNumbersLinkNobody)
{
    // A database written by a program that stores texts as given may hold empty
    // or blank numbers rather than NULL: the work permit holder's two stints
    // would pair up on them.
    db::TransactionScope keep(conn);  // the trigger and the numbers come back afterwards
    testing_db::KeepTextAsWritten(conn, "EMPLOYEE");
    conn.Execute("update EMPLOYEE set INCOME_TAX_AC_NO = '' where EMP_NAME = 'THET NAING OO'");
    conn.Execute("update EMPLOYEE set INCOME_TAX_AC_NO = '  ' where EMP_NAME IN ('ABDUL RAHMAN BIN OSMAN', 'TAN AH HUAT')");
    db::Query q(conn);
    q.SetSql("select count(*) from EMPLOYEE where INCOME_TAX_AC_NO is not null and trim(INCOME_TAX_AC_NO) = ''");
    q.Open();
    ASSERT_EQ(q.Fields(0).AsInteger(), 4);

    EXPECT_EQ(shell::GenerateEmployeeLinks(conn, state), 2);
    EXPECT_EQ(ReadLinks(conn), Expected(true));
}

TEST_F(EmpLinkDemo, NoSharedNumberSaysSoAndLeavesNoLink)
{
    PutLink(conn, No("CHUA BOON KIAT", "2009-06-01"), No("CHUA BOON KIAT", "2013-08-01"));
    db::TransactionScope keep(conn);  // the numbers come back afterwards
    conn.Execute("update EMPLOYEE set INCOME_TAX_AC_NO = NULL");
    EXPECT_EQ(shell::GenerateEmployeeLinks(conn, state), 0);
    EXPECT_TRUE(ReadLinks(conn).empty());
    ASSERT_EQ(answers.texts().size(), 1u);
    EXPECT_EQ(answers.texts()[0], kNoShared);
}

// ---------------------------------------------------------------- small cases

class EmpLinkCases : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_db::Connect(conn, dir.path());
        shell::CreateCompanyTables(conn);
        state.MultiCompany = true;
    }
    void Emp(const std::string& no, const std::string& taxNo, const std::string& hired, const std::string& left = "",
             const std::string& company = "CO1")
    {
        db::Table t(conn, "EMPLOYEE");
        t.Open();
        t.Append();
        t.FieldByName("EMP_NO").SetAsString(no);
        t.FieldByName("EMP_NAME").SetAsString("EMPLOYEE " + no);
        t.FieldByName("INCOME_TAX_AC_NO").SetAsString(taxNo);
        if (!hired.empty()) t.FieldByName("HIRED_DATE").SetAsDate(*core::Date::ParseIso(hired));
        if (!left.empty()) t.FieldByName("TERMINATION_DATE").SetAsDate(*core::Date::ParseIso(left));
        t.FieldByName("COMPANY_CODE").SetAsString(company);
        t.Post();
    }

    testing_db::TempDb dir;
    db::Connection conn;
    shell::TSignInState state;
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed{answers};
};

TEST_F(EmpLinkCases, EachSharedNumberGivesAtMostOneLinkChosenByDates)
{
    // Re-hired: the leaver into the new number, with the new hire date.
    Emp("A1", "S1000001A", "2005-03-01", "2013-04-30");
    Emp("A2", "S1000001A", "2013-07-01");
    // Both left in the year: the first to leave into the later one, earlier hire date.
    // The leaver hired last is B2, who left first.
    Emp("B1", "S1000002B", "2004-01-05", "2013-12-15");
    Emp("B2", "S1000002B", "2013-01-07", "2013-05-31");
    // The same leaving day: the leaver hired last into the other, that one's hire date.
    Emp("C1", "S1000003C", "2006-06-01", "2013-06-30");
    Emp("C2", "S1000003C", "2012-02-01", "2013-06-30");
    // Three holders: the leaver hired last and the newest other holder; the oldest stays out.
    Emp("D1", "S1000004D", "2001-01-02", "2013-02-28");
    Emp("D2", "S1000004D", "2009-09-01", "2013-08-31");
    Emp("D3", "S1000004D", "2013-10-01");
    // The other holder left before the year: nothing to merge.
    Emp("E1", "S1000005E", "2003-03-03", "2012-10-31");
    Emp("E2", "S1000005E", "2013-01-02", "2013-03-31");
    // The other holder joins after the year: not a candidate.
    Emp("F1", "S1000006F", "2010-01-04", "2013-11-30");
    Emp("F2", "S1000006F", "2014-01-02");
    // Different companies: each reports its own.
    Emp("G1", "S1000007G", "2008-08-08", "2013-03-31", "CO1");
    Emp("G2", "S1000007G", "2013-04-01", "", "CO2");
    // A leaver without a hire date is not taken as the leaver.
    Emp("H1", "S1000008H", "", "2013-05-31");
    Emp("H2", "S1000008H", "2013-06-01");
    // Nobody left in the year.
    Emp("I1", "S1000009I", "2010-01-01");
    Emp("I2", "S1000009I", "2011-01-01");

    EXPECT_EQ(shell::GenerateEmployeeLinks(conn, state), 4);
    EXPECT_EQ(ReadLinks(conn), (Links{{"A1", "A2", "2013-07-01"},
                                      {"B2", "B1", "2004-01-05"},
                                      {"C2", "C1", "2006-06-01"},
                                      {"D2", "D3", "2013-10-01"}}));
}

TEST_F(EmpLinkCases, TheBasisYearOfTheSignInDecides)
{
    Emp("A1", "S1000001A", "2005-03-01", "2012-04-30");
    Emp("A2", "S1000001A", "2012-07-01");
    EXPECT_EQ(shell::GenerateEmployeeLinks(conn, state), 0);
    state.BasisYear = "2012";
    EXPECT_EQ(shell::GenerateEmployeeLinks(conn, state), 1);
    EXPECT_EQ(ReadLinks(conn), (Links{{"A1", "A2", "2012-07-01"}}));
}

TEST_F(EmpLinkCases, AHandMadeLinkIsCheckedBeforeItIsStored)
{
    for (const char* no : {"A", "B", "C", "D"}) Emp(no, "", "2010-01-01");
    PutLink(conn, "A", "B");
    PutLink(conn, "B", "C");
    const struct {
        const char *from, *to, *refusal;
    } cases[] = {
        {"", "D", ""},  // a row still being typed
        {"", "", ""},
        {"D", "D", "Duplicated From & To EmployeeNo#!"},
        {"X", "D", "Employee No# X is not an employee!"},
        {"D", "X", "Employee No# X is not an employee!"},
        {"D", "", "Employee No# D must be linked to an employee!"},
        {"A", "D", "Employee No# A is already linked to B!"},
        {"C", "A", "Linking C to A would make a circular link!"},
        {"C", "B", "Linking C to B would make a circular link!"},
        {"D", "A", ""},  // a chain D, A, B, C is no circle
        {"C", "D", ""},
    };
    for (const auto& k : cases)
        EXPECT_EQ(shell::CheckEmployeeLink(conn, k.from, k.to), k.refusal) << k.from << " -> " << k.to;

    // Through the table: a refusal throws and keeps the row in edit; the row
    // being changed does not count against itself.
    db::Table t(conn, "EMPMERGE");
    t.SetIndexName("EMP_NO1");
    shell::InstallEmployeeLinkRule(t);
    t.Open();
    ASSERT_TRUE(t.FindKey({db::Value::Text("A")}));
    t.Edit();
    t.FieldByName("EMP_NO2").SetAsString("D");
    EXPECT_NO_THROW(t.Post());
    t.Append();
    t.FieldByName("EMP_NO1").SetAsString("B");
    t.FieldByName("EMP_NO2").SetAsString("D");
    EXPECT_THROW(t.Post(), db::Error);
    EXPECT_EQ(t.GetState(), db::Dataset::State::Insert);
    t.Cancel();
    EXPECT_EQ(ReadLinks(conn), (Links{{"A", "D", ""}, {"B", "C", ""}}));
}

// ---------------------------------------------------------------- the form

class FormEmpLinkTest : public EmpLinkDemo {
protected:
    std::string rehireFrom, rehireTo;
    void SetUp() override
    {
        EmpLinkDemo::SetUp();
        rehireFrom = No("CHUA BOON KIAT", "2009-06-01");
        rehireTo = No("CHUA BOON KIAT", "2013-08-01");
    }
    static void Press(QWidget* w, int key)
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

TEST_F(FormEmpLinkTest, ParametersRunGeneratesOnlyIntoAnEmptyTable)
{
    TFormEmpLink::GenerateWhenEmpty(conn, state);
    EXPECT_EQ(ReadLinks(conn), Expected(true));
    EXPECT_EQ(answers.texts(), std::vector<QString>{kDone + "2"});

    // Links typed since survive the next sign-in's run, without a question.
    conn.Execute("delete from EMPMERGE");
    PutLink(conn, rehireFrom, rehireTo, "2009-06-01");
    TFormEmpLink::GenerateWhenEmpty(conn, state);
    EXPECT_EQ(ReadLinks(conn), (Links{{rehireFrom, rehireTo, "2009-06-01"}}));
    EXPECT_EQ(answers.asked().size(), 1u);
}

TEST_F(FormEmpLinkTest, GenerateAndClearAllAskFirstAndSayHowMany)
{
    PutLink(conn, rehireFrom, rehireTo, "2009-06-01");
    TFormEmpLink f(conn, state);
    answers.Reply(ui::Answer::No).Reply(ui::Answer::No);
    f.BitBtn3->click();
    f.BitBtn2->click();
    EXPECT_EQ(ReadLinks(conn), (Links{{rehireFrom, rehireTo, "2009-06-01"}}));
    ASSERT_EQ(answers.asked().size(), 2u);
    EXPECT_TRUE(answers.asked()[0].text.contains("deletes the 1 linked employee record(s)")) << answers.asked()[0].text.toStdString();
    EXPECT_EQ(answers.asked()[1].text, "Delete all 1 linked employee record(s) ?");
    EXPECT_EQ(answers.asked()[1].buttons, ui::Buttons::YesNo);

    answers.Reply(ui::Answer::Yes);
    f.BitBtn3->click();
    EXPECT_EQ(ReadLinks(conn), Expected(true));
    EXPECT_EQ(answers.texts().back(), kDone + "2");
    // The grid shows the new rows with both names.
    auto& m = f.wwDBGrid1->gridModel();
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.Text(0, 1), "CHUA BOON KIAT");
    EXPECT_EQ(m.Text(0, 3), "CHUA BOON KIAT");
    EXPECT_EQ(m.Text(0, 4), "01/08/2013");

    answers.Reply(ui::Answer::Yes);
    f.BitBtn2->click();
    EXPECT_TRUE(ReadLinks(conn).empty());
    EXPECT_EQ(answers.asked().back().text, "Delete all 2 linked employee record(s) ?");
    EXPECT_EQ(m.rowCount(), 0);
    const size_t asked = answers.asked().size();
    f.BitBtn2->click();  // nothing left: nothing to ask
    EXPECT_EQ(answers.asked().size(), asked);
}

TEST_F(FormEmpLinkTest, TypedLinksAreCheckedAndTakeTheFirstNumbersHireDate)
{
    TFormEmpLink f(conn, state);
    f.show();
    ASSERT_GT(f.ComboEmpNo1->count(), 40);  // every employee to pick from

    f.ComboEmpNo1->setEditText(QString::fromStdString(rehireFrom));
    f.ComboEmpNo2->setEditText(QString::fromStdString(rehireFrom));
    EXPECT_FALSE(f.BitBtnAddClick());
    EXPECT_EQ(answers.texts().back(), "Duplicated From & To EmployeeNo#!");
    EXPECT_EQ(f.ComboEmpNo1->currentText().toStdString(), rehireFrom);  // kept for correcting

    f.ComboEmpNo2->setEditText(QString::fromStdString(rehireTo));
    EXPECT_TRUE(f.BitBtnAddClick());
    EXPECT_EQ(ReadLinks(conn), (Links{{rehireFrom, rehireTo, "2009-06-01"}}));
    EXPECT_TRUE(f.ComboEmpNo1->currentText().isEmpty());

    // Through the grid: a cell that would break a rule is refused and the row stays.
    auto& m = f.wwDBGrid1->gridModel();
    ASSERT_EQ(m.rowCount(), 1);
    EXPECT_FALSE(m.SetCellText(0, 2, QString::fromStdString(rehireFrom)));
    EXPECT_EQ(answers.texts().back(), "Duplicated From & To EmployeeNo#!");
    EXPECT_EQ(ReadLinks(conn), (Links{{rehireFrom, rehireTo, "2009-06-01"}}));

    // F4 asks before deleting the row.
    answers.Reply(ui::Answer::No).Reply(ui::Answer::Yes);
    Press(f.wwDBGrid1, Qt::Key_F4);
    EXPECT_EQ(ReadLinks(conn).size(), 1u);
    Press(f.wwDBGrid1, Qt::Key_F4);
    EXPECT_TRUE(ReadLinks(conn).empty());
    EXPECT_EQ(answers.asked().back().text, "Delete record ?");
    f.hide();
}

TEST_F(FormEmpLinkTest, ClosingWithATypedLinkAsksToSaveIt)
{
    ui::ScopedModalScript script;
    for (ui::Answer a : {ui::Answer::No, ui::Answer::Yes}) {
        TFormEmpLink f(conn, state);
        script.Then([&](QDialog&) {
            f.ComboEmpNo1->setEditText(QString::fromStdString(rehireFrom));
            f.ComboEmpNo2->setEditText(QString::fromStdString(rehireTo));
            f.EditHiredDate->setText("01/06/2009");
            answers.Reply(a);
            // Esc asks as Close does.
            if (a == ui::Answer::No) Press(&f, Qt::Key_Escape);
            else f.BitBtn1->click();
        });
        ui::ShowModal(f);
        EXPECT_EQ(answers.asked().back().text, "save record ?");
        const Links saved{{rehireFrom, rehireTo, "2009-06-01"}};
        EXPECT_EQ(ReadLinks(conn), a == ui::Answer::Yes ? saved : Links{});
    }
    EXPECT_EQ(script.shown(), (std::vector<QString>(2, "Linked Employee data record")));
}

// With the links generated, every row and caption shows whole and no control
// lies over another.
TEST_F(FormEmpLinkTest, TheGeneratedLinksShowWholeWithNothingOverlapping)
{
    shell::GenerateEmployeeLinks(conn, state);
    TFormEmpLink f(conn, state);
    f.show();
    EXPECT_EQ(static_cast<size_t>(f.wwDBGrid1->gridModel().rowCount()), ReadLinks(conn).size());
    EXPECT_GT(f.wwDBGrid1->gridModel().rowCount(), 0);
    testing_ui::ExpectLooksRight(f, "form_emp_link");
    f.hide();
}

}  // namespace

TEST_F(FormEmpLinkTest, AViewOnlyUserSeesTheLinksAndCanNeitherGenerateNorChangeThem)
{
    PutLink(conn, rehireFrom, rehireTo, "2009-06-01");
    state.ViewDataFlag = "T";
    TFormEmpLink f(conn, state);
    for (QPushButton* b : {f.BitBtn3, f.BitBtn2, f.BitBtnAdd}) {
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_EQ(b->toolTip(), shell::kViewOnlyTip);
    }
    EXPECT_EQ(f.wwDBGrid1->gridModel().rowCount(), 1);
    // Reached some other way, the commands do nothing and ask nothing.
    f.BitBtn3Click();
    f.BitBtn2Click();
    f.ComboEmpNo1->setEditText(QString::fromStdString(rehireTo));
    f.ComboEmpNo2->setEditText(QString::fromStdString(rehireFrom));
    EXPECT_TRUE(f.BitBtnAddClick());
    EXPECT_TRUE(f.FormCloseQuery());
    // Nor does the silent run at his sign-in on an empty table.
    conn.Execute("delete from EMPMERGE");
    TFormEmpLink::GenerateWhenEmpty(conn, state);
    EXPECT_TRUE(ReadLinks(conn).empty());
    EXPECT_TRUE(answers.asked().empty());

    // At the window: his clicks on Generate, Clear All and Add do nothing,
    // also after the form enabled them again.
    PutLink(conn, rehireFrom, rehireTo, "2009-06-01");
    const auto links = ReadLinks(conn);
    testing_ui::RealUser user;
    for (QPushButton* b : {f.BitBtn3, f.BitBtn2, f.BitBtnAdd}) {
        b->setEnabled(true);
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        user.ClickOn(f.windowTitle(), b);
    }
    user.CloseWindow(f.windowTitle());
    f.exec();
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(user.GaveUp());
    EXPECT_EQ(ReadLinks(conn), links);
    EXPECT_TRUE(answers.asked().empty());
}
