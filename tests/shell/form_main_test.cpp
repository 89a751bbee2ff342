// The main menu on a small company: the show step, the status bar and the
// employee count, the choice of a saved query or a sub-company, the quick
// search, the menu's buttons and items, and the commands that write what all
// users share, which a view-only user cannot start.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <map>
#include <optional>

#include "app/menu_commands.h"
#include "platform/report/preview.h"
#include "platform/ui/grid.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"
#include "shell/form_main.h"
#include "shell/menu_commands.h"
#include "shell/form_share.h"
#include "shell/signin_state.h"
#include "shell/write_rule.h"
#include "tests/support/signin_fixture.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/real_user.h"
#include "tests/support/scripted_dialogs.h"

using namespace signin_fixture;

namespace {

TFormMain* FormMain = nullptr;  // the form under test

class MainMenuState : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_ui::App();
        db::Connection& c = co.conn;
        YearRows(c);
        Insert(c, "PAYPARA2", {{"CODE", T("SUB1")}, {"COMPANY", T("Sub One Pte Ltd")}});
        struct Emp {
            const char *no, *ic, *dept;
            db::Value hired, lastPaid;
        };
        const Emp emps[] = {
            {"E1", "S1000001A", "A", D(2005, 1, 1), D(2012, 12, 31)},  // left before the year: not counted
            {"E2", "S1000002B", "B", D(2013, 12, 31), db::Value()},   // hired on the last day: counted
            {"E3", "S1000003C", "A", D(2014, 1, 1), db::Value()},     // hired after the year: not counted
            {"E4", "S1000004D", "A", D(2010, 5, 1), D(2013, 6, 30)},  // counted
            {"E5", "S1000005E", "A", D(2010, 5, 1), db::Value()},     // another user's employee
        };
        for (const Emp& e : emps)
            Insert(c, "EMPLOYEE",
                   {{"EMP_NO", T(e.no)}, {"NEW_IC", T(e.ic)}, {"EMP_NAME", T(std::string("Name ") + e.no)},
                    {"DEPARTMENT_CODE", T(e.dept)}, {"HIRED_DATE", e.hired}, {"LAST_PAYMENT_DATE", e.lastPaid}});
        for (const char* no : {"E1", "E2", "E3", "E4"}) Insert(c, "EMPSERV", {{"EMP_NO", T(no)}, {"USERID", T("U1")}});
        Insert(c, "EMPSERV", {{"EMP_NO", T("E5")}, {"USERID", T("U2")}});
        // Pay history of the sub-company: E4 only before the basis year, E2 in it.
        Insert(c, "P_HTRX", {{"PERIOD", T("201212")}, {"CYCLE", T("E")}, {"EMPCODE", T("E4")}, {"COMPANY", T("SUB1")}});
        Insert(c, "P_HTRX", {{"PERIOD", T("201301")}, {"CYCLE", T("E")}, {"EMPCODE", T("E2")}, {"COMPANY", T("SUB1")}});
        Insert(c, "P_HTRX", {{"PERIOD", T("201305")}, {"CYCLE", T("E")}, {"EMPCODE", T("E4")}, {"COMPANY", T("MAIN")}});
        Insert(c, "QUERYHD", {{"CODE", T("DEPTA")}, {"DESCRIPTION", T("Department A")}});
        Line(c, "QUERY", "DEPTA", "", "DEPARTMENT_CODE", "=", "A", "", "", "A");
        Insert(c, "QUERYHD", {{"CODE", T("NOFIELD")}, {"DESCRIPTION", T("Lines without a field")}});
        Line(c, "QUERY", "NOFIELD", "", "", "=", "A", "", "", "A");

        app::RegisterMenuCommands();  // as main() does
        FormMain = new TFormMain(co.session);
        FormMain->State().LoginUserId = "U1";
        FormMain->State().MultiCompany = true;
    }
    void TearDown() override
    {
        delete FormMain;
        FormMain = nullptr;
    }

    // Shows the menu as a sign-in does, runs the script while it is up, closes it.
    void ShowMenu(std::function<void(TFormMain&)> script = {})
    {
        ui::ScopedModalScript modal([&](QDialog& d) {
            if (script) script(static_cast<TFormMain&>(d));
            d.reject();
        });
        ui::ShowModal(*FormMain);
    }
    // A lookup script that picks the row whose field has the value and presses OK.
    static ui::ScopedModalScript::Script Pick(const char* field, const char* value)
    {
        return [=](QDialog& d) {
            auto& lookup = static_cast<TLookupDialog&>(d);
            ASSERT_TRUE(lookup.LookupDataset()->Locate(field, {db::Value::Text(value)})) << value;
            lookup.ButtonOk->click();
        };
    }
    static void Cancel(QDialog& d) { static_cast<TLookupDialog&>(d).ButtonCancel->click(); }

    Company co;
    ui::ScriptedDialogs answers;
    std::optional<ui::ScopedDialogs> installed{std::in_place, answers};
};

}  // namespace

TEST_F(MainMenuState, ShowStepFillsCaptionAndStatusBarAndCountsTheYearsEmployees)
{
    ShowMenu([](TFormMain& f) {
        EXPECT_EQ(f.windowTitle(), "2014 YEAR END PROGRAM FOR YEAR 2013 ASSESSMENT [Fixture Pte Ltd]");
        EXPECT_EQ(f.PanelText(0), "User ID :U1");
        EXPECT_EQ(f.PanelText(1), "Emp Size : 2");
        EXPECT_EQ(f.PanelText(2), "Query: ALL");
        EXPECT_TRUE(f.SelectCompany1->isVisible());
    });
    EXPECT_EQ(FormMain->State().ActiveQueryCode, "ALL");
    EXPECT_EQ(FormMain->State().ActiveCompanyName, "Fixture Pte Ltd");
    EXPECT_TRUE(answers.texts().empty());
}

TEST_F(MainMenuState, MissingYearRowsAreReportedAndTheMenuOpensAllTheSame)
{
    co.conn.Execute("DELETE FROM IR8APARA");
    co.conn.Execute("UPDATE PAYPARA1 SET YEAR = '2012'");
    FormMain->CloseDatasets();
    bool shown = false;
    ShowMenu([&](TFormMain&) { shown = true; });
    EXPECT_TRUE(shown);
    EXPECT_EQ(answers.texts(), (std::vector<QString>{"Unable to Locate Company Year 2013",
                                                     "IRAS Parameter not defined!. Please update the setup."}));
}

TEST_F(MainMenuState, CountStaysWithinTheUsersOwnEmployees)
{
    struct Case {
        const char* user;
        const char* count;
    };
    for (const Case& c : {Case{"U2", "Emp Size : 1"}, Case{"X' OR '1'='1", "Emp Size : 0"}, Case{"", "Emp Size : 0"}}) {
        FormMain->State().LoginUserId = c.user;
        FormMain->ShowEmployeeCount();
        EXPECT_EQ(FormMain->PanelText(1), c.count) << c.user;
    }
    // A hidden-wage user loses the employees whose wages are hidden.
    co.conn.Execute("UPDATE EMPLOYEE SET HIDE_WAGE = CASE WHEN EMP_NO = 'E2' THEN 'T' ELSE 'F' END");
    FormMain->State().LoginUserId = "U1";
    FormMain->State().HideWageMode = "T";
    FormMain->ShowEmployeeCount();
    EXPECT_EQ(FormMain->PanelText(1), "Emp Size : 1");
    EXPECT_TRUE(answers.texts().empty());
}

TEST_F(MainMenuState, QuerySelectionNarrowsTheCount)
{
    ShowMenu([](TFormMain& f) {
        {
            ui::ScopedModalScript pick(Pick("CODE", "DEPTA"));
            f.QueryClick();
        }
        EXPECT_EQ(f.State().ActiveQueryCode, "DEPTA");
        EXPECT_EQ(f.State().ActiveQueryDesc, "Department A");
        EXPECT_EQ(f.PanelText(2), "Query : DEPTA");
        EXPECT_EQ(f.PanelText(1), "Emp Size : 1");

        // Cancel changes nothing.
        {
            ui::ScopedModalScript cancel(Cancel);
            f.QueryClick();
        }
        EXPECT_EQ(f.State().ActiveQueryCode, "DEPTA");
        EXPECT_EQ(f.PanelText(1), "Emp Size : 1");

        // Lines without a field name select all of the user's employees.
        {
            ui::ScopedModalScript pick(Pick("CODE", "NOFIELD"));
            f.QueryClick();
        }
        EXPECT_EQ(f.State().QueryFilterSql, " ");
        EXPECT_EQ(f.PanelText(1), "Emp Size : 2");

        // A user with a fixed filter sees the mark; the code itself stays plain.
        f.State().UserFilterSql = " and ( EMPLOYEE.DEPARTMENT_CODE = 'B' )";
        {
            ui::ScopedModalScript pick(Pick("CODE", "DEPTA"));
            f.QueryClick();
        }
        EXPECT_EQ(f.PanelText(2), "Query : DEPTA (AR)");
        EXPECT_EQ(f.State().ActiveQueryCode, "DEPTA");
        EXPECT_EQ(f.PanelText(1), "Emp Size : 0");
    });
    EXPECT_TRUE(answers.texts().empty());
}

// As a user does it on the real menu: Query, Select Company, the sub-company
// double-clicked; then Select Company again and Cancel. The code that names
// the submission files goes back to the company opened with the name.
TEST_F(MainMenuState, SelectCompanyCancelledByAUserGoesBackToTheCompanyOpened)
{
    installed.reset();  // the real boxes and windows
    shell::TSignInState& st = FormMain->State();
    st.CompanyCode = st.ActiveCompanyCode = "MAINCO";
    std::string codeWithSub;
    testing_ui::RealUser user;
    user.Click("2014 YEAR END PROGRAM FOR YEAR 2013 ASSESSMENT [Fixture Pte Ltd]", "&Query")
        .ChooseMenuItem("Select Company")
        .ClickAt("Select Company", [](QWidget& w) { return testing_ui::CellPoint(w, "Grid", 0, 0); }, {}, true)
        .When([&] {
            codeWithSub = st.ActiveCompanyCode;
            return FormMain->windowTitle() == "Sub One Pte Ltd";
        })
        .Click("Sub One Pte Ltd", "&Query")
        .ChooseMenuItem("Select Company")
        .Click("Select Company", "Cancel")
        .CloseWindow("Fixture Pte Ltd");
    ui::ShowModal(*FormMain);

    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(user.GaveUp());
    EXPECT_EQ(codeWithSub, "SUB1");
    EXPECT_EQ(st.SubCompanyCode, "");
    EXPECT_EQ(st.ActiveCompanyCode, "MAINCO");
    EXPECT_EQ(st.ActiveCompanyName, "Fixture Pte Ltd");
}

TEST_F(MainMenuState, SubCompanyCountsItsPayHistoryFromTheBasisYearAndCancelClearsIt)
{
    ShowMenu([](TFormMain& f) {
        f.State().ActiveCompanyCode = "MAINCO";
        f.State().CompanyCode = "MAINCO";  // opened from the company list
        // The selected query is ignored while a sub-company is chosen.
        f.State().QueryFilterSql = " and ( EMPLOYEE.EMP_NO = 'E4' )";
        {
            ui::ScopedModalScript pick(Pick("CODE", "SUB1"));
            f.SelectCompany1Click();
        }
        EXPECT_EQ(f.State().SubCompanyCode, "SUB1");
        EXPECT_EQ(f.State().ActiveCompanyCode, "SUB1");
        EXPECT_EQ(f.State().ActiveCompanyName, "Sub One Pte Ltd");
        EXPECT_EQ(f.windowTitle(), "Sub One Pte Ltd");
        EXPECT_EQ(f.PanelText(1), "Emp Size : 1");  // E2; E4's only SUB1 pay is of 2012

        {
            ui::ScopedModalScript cancel(Cancel);
            f.SelectCompany1Click();
        }
        EXPECT_EQ(f.State().SubCompanyCode, "");
        // Back to the company opened: files named after SUB1 would carry this company's headers.
        EXPECT_EQ(f.State().ActiveCompanyCode, "MAINCO");
        EXPECT_EQ(f.State().ActiveCompanyName, "Fixture Pte Ltd");
        EXPECT_EQ(f.windowTitle(), "Fixture Pte Ltd");
        EXPECT_EQ(f.PanelText(1), "Emp Size : 1");  // back to the selected query

        // The lookup serves the saved queries again.
        ui::ScopedModalScript pick(Pick("CODE", "NOFIELD"));
        f.QueryClick();
        EXPECT_EQ(f.State().ActiveQueryCode, "NOFIELD");
    });
}

TEST_F(MainMenuState, SelectCompanyRightAfterQuerySelectionAndBackAgain)
{
    // The pick list's grid still shows the saved queries' columns when the
    // company list takes its table over, and the other way round.
    ShowMenu([](TFormMain& f) {
        for (int round = 0; round < 2; ++round) {
            {
                ui::ScopedModalScript pick(Pick("CODE", "NOFIELD"));
                f.QueryClick();
            }
            EXPECT_EQ(f.State().ActiveQueryCode, "NOFIELD");
            {
                ui::ScopedModalScript pick(Pick("CODE", "SUB1"));
                f.SelectCompany1Click();
            }
            EXPECT_EQ(f.State().SubCompanyCode, "SUB1");
            {
                ui::ScopedModalScript cancel(Cancel);
                f.SelectCompany1Click();
            }
            EXPECT_EQ(f.State().SubCompanyCode, "");
        }
    });
    EXPECT_TRUE(answers.texts().empty()) << answers.texts().front().toStdString();
}

TEST_F(MainMenuState, QuickSearchBrowsesTheUsersEmployeesByNric)
{
    std::vector<std::string> listed;
    ui::ScopedModalScript browse([&](QDialog& d) {
        db::Dataset& ds = *static_cast<TLookupDialog&>(d).LookupDataset();
        for (ds.First(); !ds.Eof(); ds.Next()) listed.push_back(ds.FieldByName("EMP_NO").AsString());
        EXPECT_FALSE(static_cast<TLookupDialog&>(d).ButtonOk->isVisible());
        d.reject();
    });
    FormMain->QuickSearchByNRIC1Click();
    EXPECT_EQ(listed, (std::vector<std::string>{"E1", "E2", "E3", "E4"}));
    EXPECT_FALSE(FormMain->AdsQueryEmp.Active());
}

TEST_F(MainMenuState, MenuButtonsAndItemsWithOnlyTheBuiltCommandsEnabled)
{
    TFormMain& f = *FormMain;
    std::vector<QString> captions;
    for (QPushButton* b : {f.SpeedButtonTaxLine, f.SpeedButtonSettings, f.SpeedButtonRecalcCpf, f.SpeedButtonIR8A,
                           f.SpeedButtonSubmission, f.SpeedButtonAppendix8A, f.SpeedButtonIR8S, f.SpeedButtonModifyIR8S,
                           f.SpeedButtonMosq, f.SpeedButtonExcessCpf, f.SpeedButtonBenefits, f.SpeedButton8,
                           f.SpeedButtonGlobal, f.SpeedButtonVoluntary, f.SpeedButtonReports, f.SpeedButtonQuery})
        captions.push_back(b->text());
    EXPECT_EQ(captions, (std::vector<QString>{"1.) Tax Line Setup", "2.) IRAS Settings", "3.) Recalculate CPF *",
                                              "4.) IR8A Report", "5.) e-Submission", "Appendix 8A", "IR8S Report",
                                              "Modify IR8S ", "MOSQ Setup", "CPF Excess/Short", "Benefits In Kind",
                                              "Shares Option", "Global Allowance", "Voluntary CPF Setup", "Reports",
                                              "&Query"}));
    EXPECT_TRUE(f.SpeedButtonTaxLine->isEnabled());
    // The compulsory step works.
    EXPECT_TRUE(f.SpeedButtonRecalcCpf->isEnabled());
    // A button that does nothing yet is disabled and says so; one that works needs no word.
    for (QPushButton* b : f.findChildren<QPushButton*>())
        EXPECT_EQ(b->toolTip() == TFormMain::kNotBuiltTip, !b->isEnabled()) << b->text().toStdString();
    // A menu button follows its items: none working disables it, one working enables it.
    f.Parameters1->setEnabled(false);
    f.LinkedEmployeeSetup1->setEnabled(false);
    EXPECT_FALSE(f.SpeedButtonSettings->isEnabled());
    EXPECT_EQ(f.SpeedButtonSettings->toolTip(), TFormMain::kNotBuiltTip);
    EXPECT_EQ(f.Parameters1->toolTip(), TFormMain::kNotBuiltTip);
    f.LinkedEmployeeSetup1->setEnabled(true);
    EXPECT_TRUE(f.SpeedButtonSettings->isEnabled());
    EXPECT_TRUE(f.SpeedButtonSettings->toolTip().isEmpty());
    f.Parameters1->setEnabled(true);
    EXPECT_TRUE(f.SpeedButtonMosq->isEnabled());
    EXPECT_TRUE(f.SpeedButtonQuery->isEnabled());

    auto items = [](QMenu* m) {
        std::vector<QString> out;
        for (QAction* a : m->actions()) out.push_back(a->text());
        return out;
    };
    EXPECT_EQ(items(f.PopupSettings), (std::vector<QString>{"Parameters", "Linked Employee Setup"}));
    EXPECT_EQ(items(f.PopupSubmission),
              (std::vector<QString>{"Income Tax Format", "Crimson Logic Format", "IRAS File Checker"}));
    EXPECT_EQ(items(f.PopupVoluntary), (std::vector<QString>{"Singaporean", "PR"}));
    EXPECT_EQ(items(f.PopupReports), (std::vector<QString>{"&Voluntary Report", "&Pay History Report By Employee",
                                                           "Appendix 8B Report", "Modify Bonus Record"}));
    EXPECT_EQ(items(f.PopupQuery), (std::vector<QString>{"Query Expert", "Query Selection", "Adhoc Query",
                                                         "Select Company", "Quick Search By NRIC"}));
    EXPECT_EQ(items(f.PopupIR8A),
              (std::vector<QString>{"&IR8A Report", "IR8A &Checking Report", "Grand Total IR8A Checking Report ",
                                    "FORM E", "Employee Medisave Report", "IR8A Checking Report Landscape format",
                                    "E- IRAS (For Email / Web Report)"}));
    EXPECT_EQ(items(f.EIRAS1), (std::vector<QString>{"E - IR8A Report", "E - IR8S Report", "E - Appendix 8A",
                                                     "E - Appendix 8B", "E - Pay History", "Mail E - IRAS",
                                                     "Clear All E-IRAS Records"}));

    // Hidden items: F9 shows two; Select Company waits for a multi-company sign-in.
    EXPECT_TRUE(f.EmployeeMedisaveReport1->isVisible());
    EXPECT_FALSE(f.ModifyBonusRecord1->isVisible());
    EXPECT_FALSE(f.FORME1->isVisible());
    QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
    QApplication::sendEvent(&f, &f9);
    EXPECT_TRUE(f.ModifyBonusRecord1->isVisible());
    EXPECT_TRUE(f.FORME1->isVisible());
    EXPECT_FALSE(f.SelectCompany1->isVisible());
    f.State().MultiCompany = true;
    ShowMenu();
    EXPECT_TRUE(f.SelectCompany1->isVisible());

    std::vector<QString> enabled;
    for (QMenu* m : {f.PopupSettings, f.PopupIR8A, f.EIRAS1, f.PopupSubmission, f.PopupVoluntary, f.PopupReports,
                     f.PopupQuery})
        for (QAction* a : m->actions()) {
            if (a->isEnabled() && !a->menu()) enabled.push_back(a->text());
            // What does not work yet says so; what works needs no word.
            if (!a->menu()) {
                EXPECT_EQ(a->toolTip() == TFormMain::kNotBuiltTip, !a->isEnabled()) << a->text().toStdString();
            }
        }
    // Form IR8A (printed, and stored by "E - IR8A Report"), its checking
    // report and listings, the grand total and Appendix 8A are there; the
    // kinds whose forms are not built yet wait.
    EXPECT_EQ(enabled, (std::vector<QString>{"Parameters", "Linked Employee Setup", "&IR8A Report",
                                             "IR8A &Checking Report", "Grand Total IR8A Checking Report ", "FORM E",
                                             "Employee Medisave Report", "IR8A Checking Report Landscape format",
                                             "E - IR8A Report", "E - IR8S Report", "E - Appendix 8A", "E - Appendix 8B",
                                             "E - Pay History", "Mail E - IRAS",
                                             "Clear All E-IRAS Records", "Income Tax Format", "Crimson Logic Format",
                                             "IRAS File Checker",
                                             "Singaporean", "PR", "&Voluntary Report", "&Pay History Report By Employee",
                                             "Appendix 8B Report", "Modify Bonus Record",
                                             "Query Expert", "Query Selection", "Adhoc Query", "Select Company",
                                             "Quick Search By NRIC"}));
}

TEST_F(MainMenuState, TheIR8SAndVoluntaryCommandsOpenTheirForms)
{
    TFormMain& f = *FormMain;
    f.State().ActiveCompanyName = "Fixture Pte Ltd";
    f.State().ActiveQueryCode = "MGT";
    std::vector<QString> shown;
    QString reportHeading, queryLabel;
    {
        const ui::ScopedModalScript::Script close = [&](QDialog& d) {
            shown.push_back(d.windowTitle());
            if (d.objectName() == "FormVolRpt") {
                reportHeading = d.property("REPORT").toString();
                queryLabel = d.property("ppLabelQuery").toString();
            }
            d.reject();
        };
        ui::ScopedModalScript modal(std::vector<ui::ScopedModalScript::Script>(5, close));
        f.SpeedButtonModifyIR8S->click();
        for (QAction* a : {f.Singaporean1, f.PR1, f.VoluntaryReport1, f.ModifyBonusRecord1}) a->trigger();
    }
    EXPECT_EQ(shown, (std::vector<QString>{"IR8S FORM", "Employee Voluntary Contribution Setup",
                                           "Employee Fund Class", "CPF Voluntary Report", "Bonus Record"}));
    EXPECT_EQ(reportHeading, "Fixture Pte Ltd");
    EXPECT_EQ(queryLabel, "Query : MGT");
}

TEST_F(MainMenuState, ShareOptionEntryItsImportOnF10AndTheFileCheckerOpenTheirForms)
{
    TFormMain& f = *FormMain;
    EXPECT_TRUE(f.SpeedButton8->isEnabled());
    std::vector<QString> shown;
    {
        const ui::ScopedModalScript::Script close = [&](QDialog& d) {
            shown.push_back(d.windowTitle());
            d.reject();
        };
        ui::ScopedModalScript modal(std::vector<ui::ScopedModalScript::Script>(3, close));
        f.SpeedButton8->click();
        QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
        QApplication::sendEvent(&f, &f10);
        f.IRASFileChecker1->trigger();
    }
    EXPECT_EQ(shown, (std::vector<QString>{"Stock Option Data Entry", "Import Share option ", "IRAS Checker Dialog"}));
}

TEST_F(MainMenuState, RecalculateCpfButtonOpensTheRecalculationDialog)
{
    std::vector<QString> shown;
    {
        ui::ScopedModalScript modal([&](QDialog& d) {
            shown.push_back(d.windowTitle());
            d.reject();
        });
        FormMain->SpeedButtonRecalcCpf->click();
    }
    EXPECT_EQ(shown, std::vector<QString>{"Period Initialize"});
    EXPECT_TRUE(answers.asked().empty());
}

TEST_F(MainMenuState, ExcessCpfButtonPreviewsTheListingAndComesBackAfterAFailure)
{
    TFormMain& f = *FormMain;
    bool previewed = false;
    {
        ui::ScopedModalScript modal([&](QDialog& d) {
            previewed = true;
            EXPECT_EQ(d.windowTitle(), "CPF Variance Report");
            // Cannot be started a second time while it prints.
            EXPECT_FALSE(f.SpeedButtonExcessCpf->isEnabled());
            const auto& doc = dynamic_cast<report::PreviewWindow&>(d).document();
            EXPECT_TRUE(doc.pages.at(0).Text().startsWith("Fixture Pte Ltd")) << doc.pages[0].Text().toStdString();
            d.accept();
        });
        f.SpeedButtonExcessCpf->click();
    }
    EXPECT_TRUE(previewed);
    EXPECT_TRUE(f.SpeedButtonExcessCpf->isEnabled());
    EXPECT_TRUE(answers.asked().empty());

    // The figures cannot be read: the message, and the button works again.
    co.conn.Execute("DROP TABLE YTDEMPL");
    f.SpeedButtonExcessCpf->click();
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(answers.asked()[0].icon, ui::Icon::Error);
    EXPECT_TRUE(f.SpeedButtonExcessCpf->isEnabled());
}

namespace {

// The stored forms: the user's employees E2 and E4 in 2013 and 2012, E5 of another user, one without a number.
void StoredForms(db::Connection& c)
{
    for (const char* row : {"('E2', '2013', '1', 'U1')", "('E4', '2013', '2', 'U2')", "('E4', '2012', '1', 'U1')",
                            "('E5', '2013', '1', 'U2')", "(NULL, '2013', '2', 'U1')"})
        c.Execute(std::string("INSERT INTO E_IRAS (EMPNO, YEAR, TYPE, USERID) VALUES ") + row);
}

}  // namespace

TEST_F(MainMenuState, ClearAllEIrasRecordsAsksWithTheCountAndClearsTheUsersYearOnly)
{
    db::Connection& c = co.conn;
    StoredForms(c);
    TFormMain& f = *FormMain;
    answers.Reply(ui::Answer::Cancel);
    f.ClearAllEIRASRecords1->trigger();
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM E_IRAS"), 5);
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(answers.asked()[0].caption, "Clear confirmation..");
    EXPECT_EQ(answers.asked()[0].buttons, ui::Buttons::OkCancel);
    EXPECT_EQ(answers.asked()[0].text,
              "You are about to clear all records in E-IRAS database. Are you sure ?\n\n"
              "2 stored forms of 2013 for your employees.");

    answers.Reply(ui::Answer::Ok);
    f.ClearAllEIRASRecords1->trigger();
    EXPECT_EQ(answers.texts().back(), "Success\n\n2 stored forms of 2013 removed.");
    // The other year, another user's employee and the row without a number stay.
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM E_IRAS"), 3);
    EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM E_IRAS WHERE EMPNO IN ('E2', 'E4') AND YEAR = '2013'"), 0);
}

TEST_F(MainMenuState, EveryEIrasDialogLeavesNoFormWithoutANumberAlsoAfterAnError)
{
    db::Connection& c = co.conn;
    shell::MenuCommands saved = shell::RegisteredMenuCommands();
    struct Case {
        const char* name;
        bool fails;
    } cases[] = {{"closed without output", false}, {"ended by an error", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.Execute("DELETE FROM E_IRAS");
        StoredForms(c);
        std::vector<int> kinds;
        shell::RegisteredMenuCommands().PrintDialog = [&](shell::Session&, QWidget*, int kind) {
            kinds.push_back(kind);
            if (k.fails) throw std::runtime_error("The report failed");
        };
        // "E - Pay History" opens a dialog of its own.
        shell::RegisteredMenuCommands().EPayHistory = [&](shell::Session&, QWidget*) {
            kinds.push_back(4);
            if (k.fails) throw std::runtime_error("The report failed");
        };
        TFormMain menu(co.session);
        // The E-IRAS items themselves, as the user picks them (enabled or not, the command is the same).
        for (QAction* a :
             {menu.EIR8AReport1, menu.EIR8SReport1, menu.EAppendix8A1, menu.EAppendix8B1, menu.EPayHistory1}) {
            c.Execute("INSERT INTO E_IRAS (EMPNO, YEAR, TYPE, USERID) VALUES ('', '2013', '3', 'U1')");
            a->setEnabled(true);
            a->trigger();
            EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM E_IRAS WHERE EMPNO IS NULL OR EMPNO = ''"), 0);
        }
        EXPECT_EQ(kinds, (std::vector<int>{555, 101, 102, 103, 4}));
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM E_IRAS"), 4);
        // A print kind leaves the stored forms alone.
        c.Execute("INSERT INTO E_IRAS (EMPNO, YEAR, TYPE, USERID) VALUES (NULL, '2013', '3', 'U1')");
        menu.PrintDialogClick(5);
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM E_IRAS"), 5);
    }
    shell::RegisteredMenuCommands() = saved;
}

// As a user does it on the real menu: the grand total's print dialog opened
// from "4.) IR8A Report" and closed, then "Clear All E-IRAS Records" from the
// E-IRAS submenu, confirmed with OK on the real box.
TEST_F(MainMenuState, PrintDialogAndClearAllFromTheRealMenu)
{
    installed.reset();  // the real boxes and windows
    StoredForms(co.conn);
    const QString menu = "2014 YEAR END PROGRAM FOR YEAR 2013 ASSESSMENT [Fixture Pte Ltd]";
    bool dialogSeen = false;
    testing_ui::RealUser user;
    user.Click(menu, "4.) IR8A Report")
        .ChooseMenuItem("Grand Total IR8A Checking Report ")
        .When([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                dialogSeen |= w->isVisible() && w->windowTitle() == "Grand Total IR8A Checking Report Print Dialog";
            return dialogSeen;
        })
        .Click("Grand Total IR8A Checking Report Print Dialog", "Close")
        .Click(menu, "4.) IR8A Report")
        .ChooseMenuItem("E- IRAS (For Email / Web Report)")
        .ChooseMenuItem("Clear All E-IRAS Records")
        .Answer("You are about to clear all records in E-IRAS database. Are you sure ?", QMessageBox::Ok)
        .Answer("Success", QMessageBox::Ok)
        .CloseWindow(menu);
    ui::ShowModal(*FormMain);

    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(user.GaveUp());
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(Count(co.conn, "SELECT COUNT(*) FROM E_IRAS"), 3);
}

// "Reports" -> "Appendix 8B Report" as a user picks it on the real menu:
// "Report Printing" opens with the user's employees, previews the share
// rows of his range and closes, and the menu comes back.
TEST_F(MainMenuState, Appendix8BReportFromTheRealMenuPreviewsTheForm)
{
    installed.reset();  // the real boxes and windows
    co.conn.Execute("INSERT INTO APPD8B (EMP_NO, YEAR, GRPID, TYPE, COMPY_NAME, SHARE_TYPE, NUM_SHARE_ACQ, GROSS_NQTE, "
                    "GROSS_SOG) VALUES ('E2', '2013', 1, 'A_ESOP', 'ALPHA LTD', 'ESOP', 100, 20, 20)");
    const QString menu = "2014 YEAR END PROGRAM FOR YEAR 2013 ASSESSMENT [Fixture Pte Ltd]";
    QString previewed;
    testing_ui::RealUser user;
    user.Click(menu, "Reports")
        .ChooseMenuItem("Appendix 8B Report")
        .Click("Report Printing", "Preview")
        .When([&previewed] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle() == "Appendix 8B") previewed = w->windowTitle();
            return !previewed.isEmpty();
        })
        .PressKey("Appendix 8B", Qt::Key_Escape)
        .Click("Report Printing", "Close")
        .CloseWindow(menu);
    ui::ShowModal(*FormMain);
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(user.GaveUp());
    EXPECT_EQ(previewed, "Appendix 8B");
}

namespace {

struct ControlState {
    bool enabled;
    QString tip;
    bool operator==(const ControlState&) const = default;
};

// Every button and every item (not a submenu) of the main menu by name.
std::map<std::string, ControlState> MenuControls(TFormMain& f)
{
    std::map<std::string, ControlState> out;
    for (QPushButton* b : f.findChildren<QPushButton*>())
        if (!b->objectName().isEmpty()) out[b->objectName().toStdString()] = {b->isEnabled(), b->toolTip()};
    for (QMenu* m : f.findChildren<QMenu*>())
        for (QAction* a : m->actions())
            if (!a->isSeparator() && !a->menu()) out[a->objectName().toStdString()] = {a->isEnabled(), a->toolTip()};
    return out;
}

}  // namespace

// The list of writing commands against the menu: for a view-only user the
// commands on it are disabled and say why, every other control is as it is
// for a user who may write; the next user who may write gets them back.
TEST_F(MainMenuState, TheListOfWritingCommandsAgainstTheMenusCommands)
{
    TFormMain& f = *FormMain;
    f.State().ViewDataFlag = "N";
    ShowMenu();
    const auto writer = MenuControls(f);
    f.State().ViewDataFlag = "T";
    ShowMenu();
    const auto viewer = MenuControls(f);
    f.State().ViewDataFlag = "N";
    ShowMenu();
    EXPECT_EQ(MenuControls(f), writer);

    std::vector<std::string> held;
    for (const auto& [name, w] : writer) {
        const ControlState& v = viewer.at(name);
        if (shell::WritesSharedData("TFormMain", name)) {
            held.push_back(name);
            EXPECT_TRUE(w.enabled) << name;
            EXPECT_NE(w.tip, shell::kViewOnlyTip) << name;
            EXPECT_FALSE(v.enabled) << name;
            EXPECT_EQ(v.tip, shell::kViewOnlyTip) << name;
        } else {
            EXPECT_EQ(v, w) << name;
        }
    }
    // The menu's writers: the CPF recalculation, both submission runs,
    // clearing the stored forms and storing them; each entry of the list for
    // the menu is one.
    EXPECT_EQ(held, (std::vector<std::string>{"ClearAllEIRASRecords1", "CrimsonLogicFormat1", "EAppendix8A1",
                                              "EAppendix8B1", "EIR8AReport1", "EIR8SReport1", "EPayHistory1",
                                              "IncomeTaxFormat1", "SpeedButtonRecalcCpf"}));
    // Each entry of the list for the menu is one of them, or the share
    // import, which F10 starts and no control does.
    size_t menuEntries = 0;
    for (const shell::SharedWrite& w : shell::SharedWrites()) menuEntries += w.owner == "TFormMain";
    EXPECT_EQ(menuEntries, held.size() + 1);
    EXPECT_TRUE(shell::WritesSharedData("TFormMain", shell::EntryOf(shell::Writer::MenuShareImport).name));
}

// A view-only user opens, from the real menu, each form on which the users
// edit shared rows in grids and boxes: each entry of the list for the form
// names one of its controls, held disabled with the reason; each grid and
// each edit box of the form only shows. F10 does not open the share import
// and tells him why.
TEST_F(MainMenuState, AViewOnlyUserOpensTheEditingFormsOfTheMenuReadOnly)
{
    TFormMain& f = *FormMain;
    f.State().ViewDataFlag = "T";
    const QString menu = "2014 YEAR END PROGRAM FOR YEAR 2013 ASSESSMENT [Fixture Pte Ltd]";
    std::map<std::string, std::vector<std::string>> heldOf;  // form class -> its held controls
    auto inspect = [&](const QString& title) {
        return [&, title] {
            QWidget* form = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle() == title) form = w;
            if (!form) return false;
            const std::string cls = form->metaObject()->className();
            auto& held = heldOf[cls];
            for (const shell::SharedWrite& w : shell::SharedWrites()) {
                if (w.owner != cls) continue;
                auto* control = form->findChild<QWidget*>(QString::fromUtf8(w.name.data(), w.name.size()));
                EXPECT_TRUE(control) << cls << " has no " << w.name;
                if (!control) continue;
                EXPECT_TRUE(shell::HeldByWriteRule(*control)) << cls << " " << w.name;
                EXPECT_FALSE(control->isEnabled()) << cls << " " << w.name;
                EXPECT_EQ(control->toolTip(), shell::kViewOnlyTip) << cls << " " << w.name;
                held.push_back(std::string(w.name));
            }
            for (ui::DataGrid* g : form->findChildren<ui::DataGrid*>())
                EXPECT_TRUE(g->gridModel().ReadOnly()) << cls << " " << g->objectName().toStdString();
            for (QLineEdit* e : form->findChildren<QLineEdit*>()) {
                // The employee boxes' and the page box's own editors choose, not write.
                if (qobject_cast<QComboBox*>(e->parent()) || qobject_cast<QAbstractSpinBox*>(e->parent())) continue;
                EXPECT_TRUE(e->isReadOnly() || !e->isEnabled()) << cls << " " << e->objectName().toStdString();
            }
            return true;
        };
    };
    testing_ui::RealUser user;
    const std::pair<QPushButton*, QString> opens[] = {{f.SpeedButtonModifyIR8S, "IR8S FORM"},
                                                      {f.SpeedButtonBenefits, "Additional Employee record"},
                                                      {f.SpeedButton8, "Stock Option Data Entry"}};
    for (const auto& [button, title] : opens)
        user.ClickOn(menu, button).When(inspect(title)).CloseWindow(title);
    for (const auto& [item, title] : {std::pair<QString, QString>{"Singaporean", "Employee Voluntary Contribution Setup"},
                                      {"PR", "Employee Fund Class"}})
        user.ClickOn(menu, f.SpeedButtonVoluntary).ChooseMenuItem(item).When(inspect(title)).CloseWindow(title);
    user.PressKey(menu, Qt::Key_F10).CloseWindow(menu);
    ui::ShowModal(f);
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(user.GaveUp());

    EXPECT_EQ(heldOf["TFormIR8SS"], (std::vector<std::string>{"BitBtnInsert", "BitBtnSave", "BitBtnDelete"}));
    EXPECT_EQ(heldOf["TFormEmpRec"], (std::vector<std::string>{"BitBtnNew", "BitBtnEdit", "BitBtnDelete", "BitBtnSave",
                                                               "BitBtnImport", "BitBtnIRAS", "CheckBoxAddress"}));
    EXPECT_EQ(heldOf["TFormShare"], (std::vector<std::string>{"BitBtn3", "BitBtn5", "BitBtn4", "BitBtnReCal"}));
    EXPECT_EQ(heldOf["TFormVol"], (std::vector<std::string>{"BitBtn1", "BitBtn3"}));
    EXPECT_TRUE(heldOf.count("TFormLEvySetup"));  // its grid only: no button writes
    EXPECT_EQ(answers.texts(), (std::vector<QString>{"Your user ID may view the data only: the F10 share import "
                                                     "writes the employees' share option rows and was not started."}));
}

// A view-only user at the real menu clicks the CPF recalculation, both
// submission formats and "Clear All E-IRAS Records": nothing starts and no
// stored form goes. The same clicks by a user who may write start the three
// runs, so the clicks do reach the menu.
TEST_F(MainMenuState, AViewOnlyUserCannotStartAWritingCommandFromTheRealMenu)
{
    // Real windows and clicks; a box that comes up is recorded (a question
    // would end the click with an error box) so that a command that did
    // start fails the test at once.
    StoredForms(co.conn);
    const shell::MenuCommands saved = shell::RegisteredMenuCommands();
    std::vector<std::string> started;
    auto& commands = shell::RegisteredMenuCommands();
    commands.RecalculateCpf = [&](shell::Session&, QWidget*) { started.push_back("recalculation"); };
    commands.CrimsonLogicFormat = [&](shell::Session&, QWidget*) { started.push_back("segment run"); };
    commands.IncomeTaxFormat = [&](shell::Session&, QWidget*) { started.push_back("income tax run"); };
    TFormMain& f = *FormMain;
    const QString menu = "2014 YEAR END PROGRAM FOR YEAR 2013 ASSESSMENT [Fixture Pte Ltd]";
    // A click on an item of an open popup, enabled or not; the popup then goes.
    auto clickItem = [](QMenu* m, QAction* a) {
        return [m, a] {
            if (!m->isVisible() || !m->windowHandle()) return false;
            QTest::mouseClick(m->windowHandle(), Qt::LeftButton, {}, m->actionGeometry(a).center());
            m->close();
            return true;
        };
    };
    auto session = [&](bool clearAll) {
        testing_ui::RealUser user;
        user.ClickAt(menu, [&](QWidget& w) -> std::optional<QPoint> {
                return f.SpeedButtonRecalcCpf->mapTo(&w, f.SpeedButtonRecalcCpf->rect().center());
            })
            .Click(menu, "5.) e-Submission")
            .When(clickItem(f.PopupSubmission, f.CrimsonLogicFormat1))
            .Click(menu, "5.) e-Submission")
            .When(clickItem(f.PopupSubmission, f.IncomeTaxFormat1));
        if (clearAll)
            user.Click(menu, "4.) IR8A Report")
                .ChooseMenuItem("E- IRAS (For Email / Web Report)")
                .When(clickItem(f.EIRAS1, f.ClearAllEIRASRecords1));
        user.CloseWindow(menu);
        ui::ShowModal(f);
        EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
        EXPECT_FALSE(user.GaveUp());
    };

    f.State().ViewDataFlag = "T";
    session(true);
    EXPECT_TRUE(answers.texts().empty()) << answers.texts().front().toStdString();
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(Count(co.conn, "SELECT COUNT(*) FROM E_IRAS"), 5);

    f.State().ViewDataFlag = "N";
    session(false);
    EXPECT_EQ(started, (std::vector<std::string>{"recalculation", "segment run", "income tax run"}));
    shell::RegisteredMenuCommands() = saved;
}

// Each popup opens below its button, leaving the caption in sight; the button
// with the focus is framed so it shows; Alt+Q opens the query popup.
TEST_F(MainMenuState, PopupsOpenBelowTheirButtonAndTheFocusedButtonShows)
{
    const QString menu = "2014 YEAR END PROGRAM FOR YEAR 2013 ASSESSMENT [Fixture Pte Ltd]";
    std::vector<std::string> covered;
    bool framed = false, queryByAlt = false;
    testing_ui::RealUser user;
    user.When([&] { return FormMain->isVisible(); }).When([&] {
        TFormMain& f = *FormMain;
        f.activateWindow();
        for (auto [button, popup] : std::initializer_list<std::pair<QPushButton*, QMenu*>>{
                 {f.SpeedButtonSettings, f.PopupSettings}, {f.SpeedButtonIR8A, f.PopupIR8A},
                 {f.SpeedButtonSubmission, f.PopupSubmission}, {f.SpeedButtonQuery, f.PopupQuery}}) {
            if (!button->isEnabled()) continue;
            button->click();
            const QRect caption(button->mapToGlobal(QPoint(0, 0)), button->size());
            if (!popup->isVisible() || popup->geometry().intersects(caption))
                covered.push_back(button->text().toStdString());
            popup->hide();
        }
        // The same button drawn with and without the focus.
        f.SpeedButtonQuery->clearFocus();
        const QImage plain = f.SpeedButtonQuery->grab().toImage();
        f.SpeedButtonQuery->setFocus(Qt::TabFocusReason);
        const QImage focused = f.SpeedButtonQuery->grab().toImage();
        framed = f.SpeedButtonQuery->hasFocus() && plain != focused;
        return true;
    });
    // The mnemonic of "&Query": the button clicks itself a moment after the key.
    user.When([&] {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::AltModifier);
            return true;
        })
        .When([&] {
        if (!FormMain->PopupQuery->isVisible()) return false;
        queryByAlt = true;
        FormMain->PopupQuery->hide();
        return true;
    });
    user.CloseWindow(menu);
    ui::ShowModal(*FormMain);
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_TRUE(covered.empty()) << covered.front();
    EXPECT_TRUE(framed);
    EXPECT_TRUE(queryByAlt);
}
