// The ad-hoc query: the lists of each kind (the employee lists within the
// user's scope), the IN condition "Use Query" builds from the marked codes,
// and the selection it leaves in the sign-in state and the main menu.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTest>

#include <optional>

#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "platform/ui/modal.h"
#include "shell/form_ac_query.h"
#include "shell/form_main.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/real_user.h"
#include "tests/support/signin_fixture.h"
#include "tests/support/scripted_dialogs.h"

using namespace signin_fixture;

namespace {

TFormMain* FormMain = nullptr;  // the menu that opens the form

const shell::AdhocKind& KindOf(const char* caption)
{
    for (const shell::AdhocKind& k : shell::AdhocKinds())
        if (QString(k.caption) == caption) return k;
    throw std::runtime_error(std::string("no kind ") + caption);
}

TEST(AdhocClause, ListsTheCodesQuotedInTheKindsColumn)
{
    struct Case {
        const char* caption;
        std::vector<std::string> codes;
        bool exclude;
        std::string clause;
    } cases[] = {
        {"Department", {"ACC", "FIN"}, false, "and  EMPSERV.DEPARTMENT IN ('ACC','FIN')"},
        {"Department", {"FIN"}, true, "and not  EMPSERV.DEPARTMENT IN ('FIN')"},
        // Both captions test the service row's division.
        {"Divison Code", {"D1"}, false, "and  EMPSERV.DIVISION IN ('D1')"},
        {"Division", {"D1"}, false, "and  EMPSERV.DIVISION IN ('D1')"},
        {"Name", {"E1", "E2"}, false, "and  EMPLOYEE.emp_no IN ('E1','E2')"},
        {"Pay Type", {"MONTHLY"}, false, "and  EMPLOYEE.PAY_TYPE IN ('MONTHLY')"},
        // A code that tries to end the literal stays one value.
        {"Employee#", {"E1') OR ('1'='1"}, false, "and  EMPLOYEE.EMP_NO IN ('E1'') OR (''1''=''1')"},
        {"Department", {}, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::AdhocQueryClause(KindOf(c.caption), c.codes, c.exclude), c.clause) << c.caption;

    std::vector<QString> captions;
    for (const shell::AdhocKind& k : shell::AdhocKinds()) captions.push_back(k.caption);
    EXPECT_EQ(captions.size(), 19u);
    EXPECT_EQ(captions.front(), "Employee#");  // the preset
    EXPECT_EQ(captions.back(), "Pay Type");
}

class AdhocQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_ui::App();
        db::Connection& c = co.conn;
        YearRows(c);
        for (auto [code, desc] : {std::pair{"FIN", "FINANCE"}, {"PRD", "PRODUCTION"}, {"SLS", "SALES"}})
            Insert(c, "CODE", {{"CATEGORY", T("DEP")}, {"CODE", T(code)}, {"DESC", T(desc)}});
        Insert(c, "CODE", {{"CATEGORY", T("CST")}, {"CODE", T("100")}, {"DESC", T("OVERHEADS")}});
        struct Emp {
            const char *no, *name, *dept, *user;
            db::Value lastPaid;
        };
        const Emp emps[] = {
            {"E1", "TAN AH KOW", "FIN", "U1", {}},
            {"E2", "SITI BINTE ALI", "PRD", "U1", {}},
            {"E3", "RAVI KUMAR", "PRD", "U1", {}},
            {"E4", "LIM BEE LENG", "SLS", "U1", D(2012, 12, 31)},  // paid off before the year
            {"E5", "WONG KAR WAI", "FIN", "U2", {}},               // another user's
        };
        for (const Emp& e : emps) {
            Insert(c, "EMPLOYEE", {{"EMP_NO", T(e.no)}, {"EMP_NAME", T(e.name)}, {"HIRED_DATE", D(2010, 1, 1)},
                                   {"LAST_PAYMENT_DATE", e.lastPaid}});
            Insert(c, "EMPSERV", {{"EMP_NO", T(e.no)}, {"USERID", T(e.user)}, {"DEPARTMENT", T(e.dept)}});
        }
        state.LoginUserId = "U1";
        state.ActiveQueryCode = "ALL";
        state.ActiveQueryDesc = "before";
    }

    static std::vector<std::string> Listed(TFormACQuery& f)
    {
        std::vector<std::string> out;
        for (f.AdsQuery1.First(); !f.AdsQuery1.Eof(); f.AdsQuery1.Next())
            out.push_back(f.AdsQuery1.FieldByName("Code1").AsString());
        return out;
    }
    // Marks the grid's rows whose Code1 is one of the codes, in the order given.
    static void Mark(TFormACQuery& f, std::initializer_list<const char*> codes)
    {
        auto& model = f.wwDBGrid1->gridModel();
        model.FetchAll();
        for (const char* code : codes)
            for (int row = 0; row < model.rowCount(); ++row)
                if (model.Text(row, 0) == code)
                    f.wwDBGrid1->selectionModel()->select(model.index(row, 0),
                                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Shows the dialog, runs the script while it is up.
    void Show(TFormACQuery& f, std::function<void(TFormACQuery&)> script)
    {
        ui::ScopedModalScript modal([&](QDialog& d) {
            script(static_cast<TFormACQuery&>(d));
            if (d.isVisible()) d.reject();
        });
        ui::ShowModal(f);
    }

    Company co;
    shell::TSignInState state;
    ui::ScriptedDialogs answers;
    std::optional<ui::ScopedDialogs> installed{std::in_place, answers};
};

}  // namespace

TEST_F(AdhocQuery, MarkedDepartmentsBecomeTheSelection)
{
    TFormACQuery form(co.conn, state, nullptr);
    Show(form, [&](TFormACQuery& f) {
        f.wwDBComboBoxField->setCurrentText("Department");
        EXPECT_EQ(Listed(f), (std::vector<std::string>{"FIN", "PRD", "SLS"}));
        EXPECT_EQ(f.wwDBGrid1->model()->headerData(0, Qt::Horizontal).toString(), "CODE");
        Mark(f, {"PRD", "FIN"});
        f.BitBtn1->click();
    });
    // In marking order.
    EXPECT_EQ(form.AdhocClause, "and  EMPSERV.DEPARTMENT IN ('PRD','FIN')");
    EXPECT_EQ(state.QueryFilterSql, form.AdhocClause);
    EXPECT_EQ(state.ActiveQueryCode, "AD-HOC");
    // The saved query's description would misname this selection in every message.
    EXPECT_EQ(state.ActiveQueryDesc, "Department PRD, FIN");
    EXPECT_EQ(form.Tag(), TFormACQuery::kApplied);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(answers.texts().empty());
}

TEST_F(AdhocQuery, NothingMarkedKeepsTheDialogOpenAndTheStateAsItWas)
{
    TFormACQuery form(co.conn, state, nullptr);
    Show(form, [&](TFormACQuery& f) {
        f.BitBtn1->click();
        EXPECT_TRUE(f.isVisible());
    });
    EXPECT_EQ(form.Tag(), 0);
    EXPECT_EQ(state.ActiveQueryCode, "ALL");
    EXPECT_TRUE(state.QueryFilterSql.empty());
}

TEST_F(AdhocQuery, EmployeeListsHoldOnlyTheUsersEmployeesOfTheYear)
{
    TFormACQuery form(co.conn, state, nullptr);
    Show(form, [&](TFormACQuery& f) {
        // The preset kind: by number; E4 left before the year, E5 is not the user's.
        EXPECT_EQ(Listed(f), (std::vector<std::string>{"E1", "E2", "E3"}));
        f.wwDBComboBoxField->setCurrentText("Name");
        EXPECT_EQ(Listed(f), (std::vector<std::string>{"RAVI KUMAR", "SITI BINTE ALI", "TAN AH KOW"}));
        // The name list gives the employee numbers, excluded.
        Mark(f, {"TAN AH KOW"});
        f.CheckBoxExclude->setChecked(true);
        EXPECT_FALSE(f.CheckBoxExclude->isEnabled());  // on for the rest of the dialog
        f.BitBtn1->click();
    });
    EXPECT_EQ(state.QueryFilterSql, "and not  EMPLOYEE.emp_no IN ('E1')");
    EXPECT_EQ(state.ActiveQueryDesc, "Name not E1");

    // A user with a fixed filter lists only the employees it lets through.
    state.UserFilterSql = " and ( EMPSERV.DEPARTMENT = 'PRD' )";
    TFormACQuery restricted(co.conn, state, nullptr);
    Show(restricted, [&](TFormACQuery& f) { EXPECT_EQ(Listed(f), (std::vector<std::string>{"E2", "E3"})); });
}

TEST_F(AdhocQuery, TheMenuCountsTheSelectionAndASavedQueryReplacesIt)
{
    Insert(co.conn, "QUERYHD", {{"CODE", T("ALLFIN")}, {"DESCRIPTION", T("Finance")}});
    Line(co.conn, "QUERY", "ALLFIN", "", "DEPARTMENT", "=", "FIN", "", "", "A");
    FormMain = new TFormMain(co.session);
    TFormMain& menu = *FormMain;
    menu.State().LoginUserId = "U1";
    {
        ui::ScopedModalScript modal([&](QDialog& d) {
            auto& f = static_cast<TFormACQuery&>(d);
            f.wwDBComboBoxField->setCurrentText("Department");
            Mark(f, {"PRD"});
            f.BitBtn1->click();
        });
        menu.AdhocQuery1Click();
    }
    EXPECT_EQ(menu.PanelText(2), "Query : AD-HOC");
    EXPECT_EQ(menu.PanelText(1), "Emp Size : 2");  // E2, E3

    // Closed without a choice: the count stays.
    {
        ui::ScopedModalScript modal([](QDialog& d) { static_cast<TFormACQuery&>(d).BitBtn2->click(); });
        menu.AdhocQuery1Click();
    }
    EXPECT_EQ(menu.State().QueryFilterSql, "and  EMPSERV.DEPARTMENT IN ('PRD')");

    // Query Selection replaces the ad-hoc condition in turn.
    {
        ui::ScopedModalScript pick([](QDialog& d) {
            auto& lookup = static_cast<TLookupDialog&>(d);
            ASSERT_TRUE(lookup.LookupDataset()->Locate("CODE", {T("ALLFIN")}));
            lookup.ButtonOk->click();
        });
        menu.QueryClick();
    }
    EXPECT_EQ(menu.State().ActiveQueryCode, "ALLFIN");
    EXPECT_EQ(menu.PanelText(1), "Emp Size : 1");  // E1
    delete FormMain;
    FormMain = nullptr;
    EXPECT_TRUE(answers.texts().empty());
}

// A user at the keyboard and mouse: the menu's command, the kind chosen by
// typing, two departments marked with Ctrl+click, "Use Query" clicked.
TEST_F(AdhocQuery, ARealUserMarksTwoDepartmentsAndUsesThem)
{
    installed.reset();  // the real boxes
    FormMain = new TFormMain(co.session);
    FormMain->State().LoginUserId = "U1";

    auto row = [](int r) {
        return [r](QWidget& w) { return testing_ui::CellPoint(w, "wwDBGrid1", r, 0); };
    };
    testing_ui::RealUser user;
    user.When([] {
            auto* f = qobject_cast<TFormACQuery*>(QApplication::activeModalWidget());
            if (!f) return false;
            f->wwDBComboBoxField->setFocus();
            return f->wwDBComboBoxField->hasFocus();
        })
        .Type("Adhoc Query", "De")  // "Department"
        .When([] {
            auto* f = qobject_cast<TFormACQuery*>(QApplication::activeModalWidget());
            return f && f->wwDBComboBoxField->currentText() == "Department" && f->wwDBGrid1->model()->rowCount() == 3;
        })
        .ClickAt("Adhoc Query", row(2))                       // SLS
        .ClickAt("Adhoc Query", row(0), Qt::ControlModifier)  // FIN as well
        .Click("Adhoc Query", "Use Query");
    FormMain->AdhocQuery1Click();

    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(FormMain->State().QueryFilterSql, "and  EMPSERV.DEPARTMENT IN ('SLS','FIN')");
    EXPECT_EQ(FormMain->PanelText(2), "Query : AD-HOC");
    EXPECT_EQ(FormMain->PanelText(1), "Emp Size : 1");  // E1; E4 of SLS left before the year
    delete FormMain;
    FormMain = nullptr;
}

// The "Selected" column shows the marks and a click on it marks or unmarks
// its row, alongside Ctrl+click; Space in the grid does the same.
TEST_F(AdhocQuery, TheSelectedBoxesShowAndToggleTheMarks)
{
    TFormACQuery form(co.conn, state, nullptr);
    Show(form, [&](TFormACQuery& f) {
        f.wwDBComboBoxField->setCurrentText("Department");
        auto& model = f.wwDBGrid1->gridModel();
        model.FetchAll();
        ASSERT_EQ(model.rowCount(), 3);
        auto clickBox = [&](int row) {
            const QRect cell = f.wwDBGrid1->visualRect(model.index(row, 2));
            QTest::mouseClick(f.wwDBGrid1->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        };
        // The box of a row is drawn ticked while the row is marked.
        auto painted = [&](int row) { return f.wwDBGrid1->selectionModel()->isRowSelected(row, {}); };
        clickBox(2);  // SLS
        clickBox(0);  // FIN
        EXPECT_TRUE(painted(0));
        EXPECT_FALSE(painted(1));
        EXPECT_TRUE(painted(2));
        EXPECT_EQ(f.wwDBGrid1->SelectedCount(), 2);
        clickBox(2);  // off again
        EXPECT_EQ(f.wwDBGrid1->SelectedCount(), 1);
        // Space on PRD (reached with Ctrl+Down, which keeps the marks) marks it as well.
        f.wwDBGrid1->setFocus();
        f.wwDBGrid1->selectionModel()->setCurrentIndex(model.index(0, 0), QItemSelectionModel::NoUpdate);
        QTest::keyClick(f.wwDBGrid1, Qt::Key_Down, Qt::ControlModifier);
        ASSERT_EQ(f.wwDBGrid1->currentIndex().row(), 1);
        QTest::keyClick(f.wwDBGrid1, Qt::Key_Space);
        EXPECT_EQ(f.wwDBGrid1->SelectedCount(), 2);
        f.BitBtn1->click();
    });
    EXPECT_EQ(state.QueryFilterSql, "and  EMPSERV.DEPARTMENT IN ('FIN','PRD')");
}
