// The employee selection of the Query menu as a restricted user meets it:
// whichever way he selects (a query built in the generator, a saved query
// chosen, codes marked in the ad-hoc query), his count never goes past his
// own scope; the sign-in's injection cases typed or stored again reach no
// statement; and a user at the keyboard chooses a saved query from the menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "platform/ui/modal.h"
#include "shell/form_ac_query.h"
#include "shell/form_main.h"
#include "shell/form_query.h"
#include "shell/form_query_op.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/real_user.h"
#include "tests/support/signin_fixture.h"
#include "tests/support/scripted_dialogs.h"

using namespace signin_fixture;
using Script = ui::ScopedModalScript::Script;

namespace {

TFormMain* FormMain = nullptr;  // the menu under test

enum { ColStatus, ColNo, ColDescription, ColOp, ColValue, ColStatus2, ColRelation };

// U1 holds service rows for E1 to E4 and may see production only (his fixed
// filter names the service row's department): E2 and E3, as E4 was paid off
// before the basis year. E5 is U2's alone.
class EmployeeSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_ui::App();
        db::Connection& c = co.conn;
        YearRows(c);
        struct Field {
            int no;
            const char *heading, *field, *type;
        };
        for (const Field& f : {Field{1, "Employee Name", "EMP_NAME", "A"}, Field{2, "No. of Children", "DEPENDENT_CHILD", "N"},
                               Field{3, "Sex", "SEX", "A"}, Field{4, "Department", "DEPARTMENT_CODE", "A"}})
            Insert(c, "RTABLE", {{"NO", db::Value::Int(100 + f.no)}, {"NO2", db::Value::Int(f.no)}, {"HEADING", T(f.heading)},
                                 {"DATABASE1", T("EMPLOYEE")}, {"FIELD", T(f.field)}, {"TYPE1", T(f.type)}});
        for (auto [cat, code, desc] : {std::tuple{"DEP", "FIN", "FINANCE"}, {"DEP", "PRD", "PRODUCTION"},
                                       {"LOC", "HQ", "HEAD OFFICE"}, {"LOC", "JOHN'S", "ST JOHN'S ISLAND"}})
            Insert(c, "CODE", {{"CATEGORY", T(cat)}, {"CODE", T(code)}, {"DESC", T(desc)}});
        struct Emp {
            const char *no, *name, *dept, *loc, *sex;
            int children;
            db::Value lastPaid;
            const char* user;
        };
        const Emp emps[] = {
            {"E1", "TAN AH KOW", "FIN", "JOHN'S", "M", 2, {}, "U1"},        // outside U1's filter
            {"E2", "MARY O'BRIEN", "PRD", "JOHN'S", "F", 0, {}, "U1"},
            {"E3", "RAVI KUMAR", "PRD", "HQ", "M", 1, {}, "U1"},
            {"E4", "SITI BINTE ALI", "PRD", "HQ", "F", 3, D(2012, 12, 31), "U1"},  // paid off before the year
            {"E5", "WONG KAR WAI", "PRD", "JOHN'S", "M", 1, {}, "U2"},         // another user's
        };
        for (const Emp& e : emps) {
            Insert(c, "EMPLOYEE", {{"EMP_NO", T(e.no)}, {"EMP_NAME", T(e.name)}, {"DEPARTMENT_CODE", T(e.dept)},
                                   {"LOCATION_CODE", T(e.loc)}, {"SEX", T(e.sex)},
                                   {"DEPENDENT_CHILD", db::Value::Int(e.children)}, {"HIRED_DATE", D(2010, 1, 1)},
                                   {"LAST_PAYMENT_DATE", e.lastPaid}});
            Insert(c, "EMPSERV", {{"EMP_NO", T(e.no)}, {"USERID", T(e.user)}, {"DEPARTMENT", T(e.dept)}});
        }
        Insert(c, "QUERYHD", {{"CODE", T("EVERYONE")}, {"DESCRIPTION", T("No condition")}});
        Insert(c, "QUERYHD", {{"CODE", T("FINORNOT")}, {"DESCRIPTION", T("Finance, or not finance")}});
        Line(c, "QUERY", "FINORNOT", "(", "DEPARTMENT_CODE", "=", "FIN", "", "OR", "A");
        Line(c, "QUERY", "FINORNOT", "", "DEPARTMENT_CODE", "<>", "FIN", ")", "", "A");
        Insert(c, "QUERYHD", {{"CODE", T("FINANCE")}, {"DESCRIPTION", T("Finance")}});
        Line(c, "QUERY", "FINANCE", "", "DEPARTMENT_CODE", "=", "FIN", "", "", "A");

        FormMain = new TFormMain(co.session);
        state().LoginUserId = "U1";
        state().UserFilterSql = " and ( EMPSERV.DEPARTMENT = 'PRD' )";
        state().QueryFilterSql = " ";
        state().ActiveQueryCode = "ALL";
    }
    void TearDown() override
    {
        delete FormMain;
        FormMain = nullptr;
    }

    shell::TSignInState& state() { return co.session.State; }
    TFormMain& menu() { return *FormMain; }

    // "Query Selection" with the saved query of the code.
    void ChooseSaved(const char* code)
    {
        ui::ScopedModalScript pick([code](QDialog& d) {
            auto& lookup = static_cast<TLookupDialog&>(d);
            ASSERT_TRUE(lookup.LookupDataset()->Locate("CODE", {T(code)})) << code;
            lookup.ButtonOk->click();
        });
        menu().QueryClick();
    }
    // "Adhoc Query": the kind, the rows whose first column is one of the codes
    // (all listed rows when none is given), "Use Query". Returns the first column of every listed row.
    std::vector<std::string> MarkAdhoc(const char* kind, std::vector<std::string> codes, bool exclude = false)
    {
        std::vector<std::string> listed;
        ui::ScopedModalScript modal([&](QDialog& d) {
            auto& f = static_cast<TFormACQuery&>(d);
            f.wwDBComboBoxField->setCurrentText(kind);
            auto& model = f.wwDBGrid1->gridModel();
            model.FetchAll();
            for (int row = 0; row < model.rowCount(); ++row) {
                const std::string code = model.Text(row, 0).toStdString();
                listed.push_back(code);
                if (codes.empty() || std::find(codes.begin(), codes.end(), code) != codes.end())
                    f.wwDBGrid1->selectionModel()->select(model.index(row, 0),
                                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
            f.CheckBoxExclude->setChecked(exclude);
            f.BitBtn1->click();
        });
        menu().AdhocQuery1Click();
        return listed;
    }
    // "Query Expert": a new query of one line typed into the grid, saved, and
    // closed; the box that offers to use it (only a query that passes gets
    // there) is answered "Use Query".
    void BuildInGenerator(const char* code, const char* status, int fieldNo, const char* op, const char* value,
                          bool passes = true)
    {
        std::vector<Script> scripts{[=](QDialog& d) {
            auto& f = static_cast<TFormQuery&>(d);
            f.BitBtnNewClick();
            f.wwDBLookupCombo1->setText(code);
            f.wwDBLookupCombo1Exit();
            f.AppendLine();
            ASSERT_TRUE(f.TakeField(fieldNo));
            auto& m = f.wwDBGrid1->gridModel();
            const int row = m.CurrentRow();
            if (*status) {
                ASSERT_TRUE(m.SetCellText(row, ColStatus, status));
            }
            ASSERT_TRUE(m.SetCellText(row, ColOp, op));
            ASSERT_TRUE(m.SetCellText(row, ColValue, value));
            f.BitBtnSaveClick();
            f.reject();
            if (f.isVisible()) {  // refused: the form stays open until it is off the query
                f.wwDBLookupCombo1->clear();
                f.reject();
            }
        }};
        if (passes) scripts.push_back([](QDialog& d) { static_cast<TFormQueryOp&>(d).BitBtnClose->click(); });
        ui::ScopedModalScript modal(std::move(scripts));
        menu().QueryExpert1Click();
        EXPECT_EQ(modal.pending(), 0u) << "the box offering the query was not shown";
    }

    Company co;
    ui::ScriptedDialogs answers;
    std::optional<ui::ScopedDialogs> installed{std::in_place, answers};
};

}  // namespace

// Each selection worked out by hand over U1's scope {E2, E3}: none of them
// reaches E1 (another department), E4 (gone before the year) or E5 (U2's).
TEST_F(EmployeeSelection, ARestrictedUsersCountNeverExceedsHisScope)
{
    menu().ShowEmployeeCount();
    EXPECT_EQ(menu().PanelText(1), "Emp Size : 2");

    struct Case {
        const char* name;
        std::function<void()> select;
        const char* count;
    } cases[] = {
        {"a saved query without lines", [&] { ChooseSaved("EVERYONE"); }, "Emp Size : 2"},
        {"a saved query that is true for everyone", [&] { ChooseSaved("FINORNOT"); }, "Emp Size : 2"},
        {"a saved query of another department", [&] { ChooseSaved("FINANCE"); }, "Emp Size : 0"},
        {"every department marked", [&] { MarkAdhoc("Department", {}); }, "Emp Size : 2"},
        {"another department excluded", [&] { MarkAdhoc("Department", {"FIN"}, true); }, "Emp Size : 2"},
        {"every employee listed marked",
         [&] { EXPECT_EQ(MarkAdhoc("Employee#", {}), (std::vector<std::string>{"E2", "E3"})); }, "Emp Size : 2"},
        {"a query built in the generator", [&] { BuildInGenerator("KIDS", "", 2, ">=", "0"); }, "Emp Size : 2"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.select();
        EXPECT_EQ(menu().PanelText(1), k.count);
    }
    EXPECT_EQ(menu().PanelText(2), "Query: KIDS (AR)");
    EXPECT_TRUE(answers.texts().empty()) << answers.texts().front().toStdString();

    // Without his fixed filter the same query counts E1 as well.
    state().UserFilterSql.clear();
    ChooseSaved("FINORNOT");
    EXPECT_EQ(menu().PanelText(1), "Emp Size : 3");
}

// The sign-in's injection cases (a number that ends the comparison, a bracket
// never closed, a quote inside a text value) typed into the generator and
// stored as a saved query chosen from the menu: the first two are refused
// with the reason and leave the selection and count as they were; the quote
// stays inside its value and selects the one employee of that name.
TEST_F(EmployeeSelection, TheSignInsInjectionCasesReachNoStatementThroughTheseForms)
{
    struct Case {
        const char* name;
        const char* status;
        int fieldNo;
        const char *field, *type, *value;
        const char* refusal;  // part of the message; nullptr when the query is used
    } cases[] = {
        {"a number that ends the comparison", "", 2, "DEPENDENT_CHILD", "N", "0) or (1=1", "which is not a number"},
        {"a bracket never closed", "(", 3, "SEX", "A", "F", "never closed"},
        {"a quote in a text value", "", 1, "EMP_NAME", "A", "MARY O'BRIEN", nullptr},
    };
    const std::string used = " and ( EMPLOYEE.EMP_NAME = 'MARY O''BRIEN' )";
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (const bool typed : {true, false}) {
            SCOPED_TRACE(typed ? "typed into the generator" : "chosen as a saved query");
            state().QueryFilterSql = " ";
            state().ActiveQueryCode = "ALL";
            menu().ShowEmployeeCount();
            const size_t before = answers.texts().size();
            const std::string code = "INJ" + std::to_string(++n);
            if (typed) {
                BuildInGenerator(code.c_str(), k.status, k.fieldNo, "=", k.value, !k.refusal);
            } else {
                Insert(co.conn, "QUERYHD", {{"CODE", T(code)}});
                Line(co.conn, "QUERY", code.c_str(), k.status, k.field, "=", k.value, "", "", k.type);
                ChooseSaved(code.c_str());
            }
            const std::vector<QString> all = answers.texts();
            const std::vector<QString> boxes(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
            if (k.refusal) {
                ASSERT_FALSE(boxes.empty());
                for (const QString& box : boxes) EXPECT_TRUE(box.contains(k.refusal)) << box.toStdString();
                EXPECT_EQ(state().QueryFilterSql, " ");
                EXPECT_EQ(state().ActiveQueryCode, "ALL");
                EXPECT_EQ(menu().PanelText(1), "Emp Size : 2");
            } else {
                EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
                EXPECT_EQ(state().QueryFilterSql, used);
                EXPECT_EQ(menu().PanelText(1), "Emp Size : 1");  // E2
            }
        }
    }

    // A code holding a quote, marked in the ad-hoc query: one value, and only
    // the user's employee of that location (E1 and E5 are outside his scope).
    const size_t before = answers.texts().size();
    MarkAdhoc("Location Code", {"JOHN'S"});
    EXPECT_EQ(state().QueryFilterSql, "and  EMPLOYEE.LOCATION_CODE IN ('JOHN''S')");
    EXPECT_EQ(menu().PanelText(1), "Emp Size : 1");
    EXPECT_EQ(answers.texts().size(), before);
}

// A user at the keyboard and mouse: the menu's "&Query" button, "Query
// Selection" on its popup, the saved query clicked in the list, OK; the
// status bar then shows the query and the count of his employees it selects.
TEST_F(EmployeeSelection, ARealUserChoosesASavedQueryFromTheMenu)
{
    installed.reset();  // the real boxes
    state().UserFilterSql.clear();
    Insert(co.conn, "QUERYHD", {{"CODE", T("JOHNS")}, {"DESCRIPTION", T("St John's staff")}});
    Line(co.conn, "QUERY", "JOHNS", "", "LOCATION_CODE", "=", "JOHN'S", "", "", "A");

    const QString title = "2014 YEAR END PROGRAM FOR YEAR 2013 ASSESSMENT [Fixture Pte Ltd]";
    auto savedQuery = [](const char* code) {
        return [code](QWidget& w) -> std::optional<QPoint> {
            auto* grid = w.findChild<ui::DataGrid*>("Grid");
            if (!grid) return std::nullopt;
            auto& model = grid->gridModel();
            model.FetchAll();
            for (int row = 0; row < model.rowCount(); ++row)
                if (model.Text(row, 0) == code) return testing_ui::CellPoint(w, "Grid", row, 0);
            return std::nullopt;
        };
    };
    testing_ui::RealUser user;
    user.When([&] { return menu().isVisible() && menu().PanelText(1) == "Emp Size : 3"; })
        .Click(title, "&Query")
        .ChooseMenuItem("Query Selection")
        .ClickAt("Query Selection", savedQuery("JOHNS"))
        .Click("Query Selection", "OK")
        .When([&] { return menu().PanelText(2) == "Query : JOHNS"; })
        .CloseWindow(title);
    ui::ShowModal(menu());

    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(state().ActiveQueryCode, "JOHNS");
    EXPECT_EQ(state().ActiveQueryDesc, "St John's staff");
    EXPECT_EQ(state().QueryFilterSql, " and ( EMPLOYEE.LOCATION_CODE = 'JOHN''S' )");
    EXPECT_EQ(menu().PanelText(1), "Emp Size : 2");  // E1 and E2; E5 is U2's
    EXPECT_TRUE(user.Boxes().empty()) << user.Boxes().front().toStdString();
}
