// The company list and the road from OK to the main menu, on the demo data
// root: ZEMRA.ini, the connect paths, the sign-in, the program right, the
// service rows, the parameter check and the reuse of the main form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "../platform/test_db.h"
#include "tests/support/demo_company.h"
#include "platform/db/query.h"
#include "platform/run/private_folder.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "platform/ui/modal.h"
#include "computation/cpf_recalc_run.h"
#include "shell/data_root.h"
#include "shell/form_company.h"
#include "shell/form_login.h"
#include "shell/form_main.h"
#include "shell/form_msg.h"
#include "shell/service_rows.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/signin_fixture.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/real_user.h"
#include "tests/support/scripted_dialogs.h"

using signin_fixture::Count;

namespace {

TFormCompany* FormCompany = nullptr;  // the form under test

class CompanyForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_ui::App();
        testing_demo::CopyRoot(root.path());
    }
    void TearDown() override
    {
        delete FormCompany;
        FormCompany = nullptr;
    }

    void WriteIni(const std::string& folder, const std::string& text)
    {
        std::ofstream(folder + "/" + kSettingsFile) << text;
    }
    // The company form of a program installed in `folder`.
    TFormCompany& Start(const std::string& folder)
    {
        delete FormCompany;
        FormCompany = new TFormCompany(session, folder);
        FormCompany->OnTerminateApplication = [this] { ++terminations; };
        FormCompany->show();
        return *FormCompany;
    }
    // The settings that point the program at a data root of the engine under test.
    static std::string RootIni(const std::string& dataRoot, const std::string& more = {})
    {
        if (!testing_db::OnServer()) return "[PATH]\nDIR=" + dataRoot + "\n" + more;
        // The server and the root's schema, without the layer's own prefix.
        return "[PATH]\nDIR=" + dataRoot.substr(std::string(db::kServerPrefix).size()) + "\n" + more +
               "[SETTING]\nSERVERTYPE=REMOTE\n";
    }
    TFormCompany& StartOnDemoRoot()
    {
        WriteIni(program.path(), RootIni(root.path()));
        return Start(program.path());
    }
    // The connect path of a company of the demo root.
    std::string CompanyPath(const std::string& rest) const { return root.path() + "/COMPANY/" + rest; }
    static void Choose(TFormCompany& f, const char* code)
    {
        ASSERT_TRUE(f.TableMCompany.Locate("COMPANY_CODE", {db::Value::Text(code)})) << code;
    }
    static ui::ScopedModalScript::Script SignIn(const char* id, const char* pw)
    {
        return [=](QDialog& d) {
            ASSERT_EQ(d.windowTitle(), "Login Dialog");
            auto& login = static_cast<TFormLogin&>(d);
            login.EditUser->setText(id);
            login.EditPwd->setText(pw);
            login.BitBtn1->click();
        };
    }
    // The list's staff total, summed here without the form.
    std::string ListedStaff()
    {
        db::Connection c;
        testing_db::Connect(c, root.path(), false);
        return std::to_string(Count(c, "SELECT SUM(TOTAL_STAFF) FROM MCOMPANY"));
    }
    // Employees of the company employed at some time in 2013, counted here without the form.
    int64_t EmployedIn2013(const char* code)
    {
        int64_t n = 0;
        WithCompany(code, [&](db::Connection& c) {
            n = Count(c, "SELECT COUNT(*) FROM EMPLOYEE WHERE (HIRED_DATE IS NULL OR HIRED_DATE <= '2013-12-31') "
                         "AND (LAST_PAYMENT_DATE IS NULL OR LAST_PAYMENT_DATE >= '2013-01-01')");
        });
        return n;
    }
    // Connects to a company of the demo root beside the form's own connection.
    void WithCompany(const char* code, const std::function<void(db::Connection&)>& fn)
    {
        db::Connection c;
        testing_db::Connect(c, shell::CompanyFolder(root.path(), code), false);
        fn(c);
    }

    testing_db::TempDb root;     // the data root
    testing_db::TempDir program;  // the program's folder
    shell::Session session;       // main()'s, outliving every company form of the test
    int terminations = 0;
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed{answers};
};

}  // namespace

TEST_F(CompanyForm, WithoutIniTheListAndTheCompaniesAreBesideTheProgram)
{
    if (testing_db::OnServer()) GTEST_SKIP() << "a data root beside the program is a folder";
    TFormCompany& f = Start(root.path());
    EXPECT_EQ(f.BasePath, root.path() + "/");
    EXPECT_EQ(f.wwDBGrid1->gridModel().rowCount(), 2);
    EXPECT_EQ(f.Panel1->text().toStdString(), ListedStaff());
    EXPECT_TRUE(QRegularExpression("^Velmarin 2013 PROGRAMS  VER 9\\.17\\.16 \\d\\d/\\d\\d/\\d{4}$")
                    .match(f.windowTitle())
                    .hasMatch())
        << f.windowTitle().toStdString();
    EXPECT_EQ(f.CompanyConnectPath("DEMO"), root.path() + "/COMPANY/DEMO");
    EXPECT_FALSE(f.RemoteServerOnly);
    EXPECT_TRUE(answers.texts().empty());
    // The temporary folder is this user's alone.
    ASSERT_FALSE(f.TempFolder.empty());
    EXPECT_EQ(std::filesystem::status(f.TempFolder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

// A killed program leaves its own folder and its runs' folders behind, with
// employees' forms in them not yet encrypted: the next start removes every
// kind of this user's. A folder whose run still works (locked) stays, and so
// does a folder that is no run's.
TEST_F(CompanyForm, AStartSweepsEveryKindOfFolderKilledRunsLeft)
{
    testing_db::TempDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(tmp.path()));
    struct Restore {
        QByteArray old;
        ~Restore() { old.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", old); }
    } restore{oldTmp};
    namespace fs = std::filesystem;
    std::vector<std::string> leftovers;
    for (const char* kind : {"yearend-pdf", "yearend-mail", "yearend-zip", "yearend-preview", "yearend-session"}) {
        const std::string folder = tmp.path() + "/" + kind + "-k1ll3d";
        fs::create_directory(folder);
        std::ofstream(folder + "/" + run::kRunFolderLock);
        std::ofstream(folder + "/E001.pdf") << "salary";
        leftovers.push_back(folder);
    }
    const std::string other = tmp.path() + "/yearend-notes";
    fs::create_directory(other);
    {
        run::PrivateRunFolder live(tmp.path(), "yearend-pdf");
        live.WriteFile("E002.pdf", "salary");

        TFormCompany& f = StartOnDemoRoot();
        for (const std::string& folder : leftovers) EXPECT_FALSE(fs::exists(folder)) << folder;
        EXPECT_TRUE(fs::exists(live.path() + "/E002.pdf"));
        EXPECT_TRUE(fs::exists(other));
        ASSERT_FALSE(f.TempFolder.empty());
        EXPECT_EQ(fs::path(f.TempFolder).parent_path(), fs::path(tmp.path()));
        EXPECT_EQ(fs::path(f.TempFolder).filename().string().rfind("yearend-session-", 0), 0u) << f.TempFolder;
        // Its own folder is locked while it lives: another start leaves it.
        run::SweepRunFolders(tmp.path(), "yearend");
        EXPECT_TRUE(fs::exists(f.TempFolder));
        const std::string own = f.TempFolder;
        delete FormCompany;
        FormCompany = nullptr;
        EXPECT_FALSE(fs::exists(own));
    }
}

TEST_F(CompanyForm, SettingsFileChoosesRootDictionaryAndServer)
{
    if (testing_db::OnServer()) GTEST_SKIP() << "the server's settings are tested below";
    struct Case {
        std::string ini;
        std::string companyPath;  // after the root, for DEMO
        bool remote;
    };
    const std::string dir = "DIR=" + root.path();  // no final separator: one is added
    const Case cases[] = {
        {"[PATH]\n" + dir + "\nDICTIONARY=YES\n", "/COMPANY/DEMO/DEMO.ADD", false},
        {"[PATH]\n" + dir + "\nDICTIONARY=yes\n", "/COMPANY/DEMO", false},
        {"[PATH]\n" + dir + "\n[SETTING]\nSERVERTYPE=remote\n", "/COMPANY/DEMO", false},
    };
    for (const Case& c : cases) {
        WriteIni(program.path(), c.ini);
        TFormCompany& f = Start(program.path());
        EXPECT_EQ(f.BasePath, root.path() + "/") << c.ini;
        EXPECT_EQ(f.Panel1->text().toStdString(), ListedStaff()) << c.ini;
        EXPECT_EQ(f.CompanyConnectPath("DEMO"), root.path() + c.companyPath) << c.ini;
        EXPECT_EQ(f.RemoteServerOnly, c.remote) << c.ini;
    }
    EXPECT_TRUE(answers.texts().empty());
}

TEST_F(CompanyForm, EmptyListShowsZeroAndACodeThatCannotNameAFolderIsRefused)
{
    testing_db::TempDb other;
    {
        db::Connection c;
        testing_db::Connect(c, other.path(), true);
        shell::CreateCompanyList(c);
    }
    WriteIni(program.path(), RootIni(other.path()));
    TFormCompany& empty = Start(program.path());
    EXPECT_EQ(empty.Panel1->text(), "0");
    empty.BitBtn3Click();  // nothing to open
    EXPECT_TRUE(empty.isVisible());

    {
        db::Connection c;
        testing_db::Connect(c, other.path(), false);
        c.Execute("INSERT INTO MCOMPANY (COMPANY_CODE, COMPANY_NAME, TOTAL_STAFF) VALUES ('../X', 'Escape', 3)");
    }
    TFormCompany& f = Start(program.path());
    ui::ScopedModalScript none;
    f.BitBtn3Click();
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.AdsConnection1.IsConnected());
    ASSERT_EQ(answers.texts().size(), 1u);
    EXPECT_TRUE(answers.texts()[0].contains("../X"));
    EXPECT_TRUE(none.shown().empty());
}

TEST_F(CompanyForm, SignInOpensTheMenuWithItsStateAndTheListComesBack)
{
    const int64_t employed = EmployedIn2013("DEMO");
    ASSERT_GT(employed, 0);
    TFormCompany& f = StartOnDemoRoot();
    Choose(f, "DEMO");
    int parameterRuns = 0;
    ui::ScopedModalScript modal(SignIn("ADMIN", "admin1"));
    modal.Then([&](QDialog& d) {
        auto& menu = static_cast<TFormMain&>(d);
        menu.ParametersCommand = [&] { ++parameterRuns; };
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(menu.windowTitle(), "2014 YEAR END PROGRAM FOR YEAR 2013 ASSESSMENT [Velmarin Demo Engineering Pte Ltd]");
        EXPECT_EQ(menu.PanelText(0), "User ID :ADMIN");
        EXPECT_EQ(menu.PanelText(2), "Query: ALL");
        EXPECT_EQ(menu.PanelText(1), QString("Emp Size : %1").arg(employed));
        EXPECT_EQ(menu.State().ActiveCompanyCode, "DEMO");
        EXPECT_TRUE(menu.State().MultiCompany);
        d.reject();
    });
    f.BitBtn3Click();

    EXPECT_EQ(modal.shown().size(), 2u);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(FormCompany->FormLogin, nullptr);
    EXPECT_NE(FormCompany->FormMsg, nullptr);
    EXPECT_FALSE(f.ParametersIncomplete);
    EXPECT_EQ(parameterRuns, 0);
    EXPECT_EQ(f.AdsConnection1.ConnectPath(), CompanyPath("DEMO"));
    EXPECT_FALSE(f.AdsConnection1.UsesDataDictionary());
    WithCompany("DEMO", [&](db::Connection& c) {
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM EMPSERV WHERE USERID = 'ADMIN'"), employed);
    });
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(answers.texts().empty());
}

TEST_F(CompanyForm, DataDictionaryCompanyIsOpenedThroughItsAddFile)
{
    // On the server a data dictionary names the company's schema itself.
    if (!testing_db::OnServer()) {
        std::filesystem::copy_file(CompanyPath("ACME2/tables.db"), CompanyPath("ACME2/ACME2.ADD"));
        std::filesystem::remove(CompanyPath("ACME2/tables.db"));
    }
    WriteIni(program.path(), RootIni(root.path(), "DICTIONARY=YES\n"));
    TFormCompany& f = Start(program.path());
    Choose(f, "ACME2");
    ui::ScopedModalScript modal(SignIn("ADMIN", "admin1"));
    modal.Then([](QDialog& d) {
        EXPECT_EQ(static_cast<TFormMain&>(d).State().ActiveCompanyName, "Acme Two Trading Pte Ltd");
        d.reject();
    });
    f.BitBtn3Click();
    EXPECT_EQ(modal.shown().size(), 2u);
    EXPECT_TRUE(f.AdsConnection1.UsesDataDictionary());
    EXPECT_EQ(f.AdsConnection1.ConnectPath(), CompanyPath("ACME2/ACME2.ADD"));
}

TEST_F(CompanyForm, UserWithoutTheProgramRightEndsTheProgram)
{
    // Accepted by the dialog (no right rows at all), refused by the right test.
    WithCompany("DEMO", [](db::Connection& c) {
        signin_fixture::Insert(c, "PASS", {{"ID", signin_fixture::T("NORIGHT")}, {"PASSWORD", signin_fixture::T("pw1")}});
    });
    TFormCompany& f = StartOnDemoRoot();
    Choose(f, "DEMO");
    ui::ScopedModalScript modal(SignIn("NORIGHT", "pw1"));
    f.BitBtn3Click();

    EXPECT_EQ(modal.shown(), std::vector<QString>{"Login Dialog"});
    EXPECT_EQ(answers.texts(), std::vector<QString>{"Sorry, you do not have access for IRAS application.\n"
                                                    "The application will terminated."});
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(f.TerminateRequested());
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(FormCompany->FormLogin, nullptr);
    WithCompany("DEMO", [](db::Connection& c) {
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM EMPSERV WHERE USERID = 'NORIGHT'"), 0);
    });
}

// One employee's stored date is no date (30 February on the file; "infinity"
// on the server, whose date columns hold no such day). The user still signs
// in: the sign-in tells him once, naming the table, the column, the row and
// the value, and the menu opens. A run over that employee stops and names him.
TEST_F(CompanyForm, AStoredDateThatIsNoDateIsToldOnceAndTheUserSignsIn)
{
    const std::string bad = testing_db::OnServer() ? "infinity" : "02/30/2013";
    const char* column = testing_db::OnServer() ? "LAST_PAYMENT_DATE" : "HIRED_DATE";
    std::string emp;
    WithCompany("DEMO", [&](db::Connection& c) {
        emp = testing_db::FirstText(c, "SELECT MIN(EMP_NO) FROM EMPLOYEE");
        c.Execute(std::string("UPDATE EMPLOYEE SET ") + column + " = :D WHERE EMP_NO = :E",
                  {{"D", db::Value::Text(bad)}, {"E", db::Value::Text(emp)}});
    });
    ASSERT_FALSE(emp.empty());
    const std::string message =
        std::string("Table EMPLOYEE, column ") + column + ", row EMP_NO '" + emp + "': '" + bad + "' is not a valid date";

    TFormCompany& f = StartOnDemoRoot();
    Choose(f, "DEMO");
    bool menuShown = false;
    std::vector<QString> boxesBeforeMenu;
    computation::CpfRecalcOutcome recalc;
    ui::ScopedModalScript modal(SignIn("ADMIN", "admin1"));
    modal.Then([&](QDialog& d) {
        menuShown = true;
        boxesBeforeMenu = answers.texts();
        auto& menu = static_cast<TFormMain&>(d);
        testing_run::RecordingReporter reporter;
        recalc = computation::RecalculateCpf(f.AdsConnection1, menu.State(), {}, reporter);
        d.reject();
    });
    f.BitBtn3Click();

    EXPECT_TRUE(menuShown);
    EXPECT_EQ(terminations, 0);
    ASSERT_EQ(boxesBeforeMenu.size(), 1u);
    EXPECT_EQ(boxesBeforeMenu[0].toStdString(), std::string(shell::kBadDatesHeading) + "\n" + message);
    WithCompany("DEMO", [&](db::Connection& c) {
        EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM EMPSERV WHERE USERID = 'ADMIN' AND EMP_NO = '" + emp + "'"), 1);
    });
    EXPECT_EQ(recalc.result, run::Result::Failed);
    EXPECT_NE(recalc.message.find(message), std::string::npos) << recalc.message;
}

// The payroll paid them in 2013, but without a hire date they have no service
// row and so no return: the clerk signing in is told once, in a real box,
// before the menu opens. One without a hire date not paid in 2013 is no concern.
TEST_F(CompanyForm, EmployeesPaidInTheYearWithoutAHireDateAreNamedOnceAtSignIn)
{
    WithCompany("DEMO", [&](db::Connection& c) {
        c.Execute("UPDATE EMPLOYEE SET HIRED_DATE = NULL WHERE EMP_NO IN "
                  "('E0002', 'E0003', 'E0005', 'E0008', 'E0013', 'E0021', 'E0034')");
        // Paid from 2014 only.
        c.Execute("UPDATE EMPLOYEE SET HIRED_DATE = NULL WHERE EMP_NO = 'E0042'");
        ASSERT_EQ(Count(c, "SELECT COUNT(*) FROM P_HTRX WHERE EMPCODE = 'E0042' AND PERIOD LIKE '2013%'"), 0);
        ASSERT_GT(Count(c, "SELECT COUNT(*) FROM P_HTRX WHERE EMPCODE = 'E0042'"), 0);
    });
    const QString told =
        "7 employees paid in 2013 have no hire date: E0002, E0003, E0005, E0008, E0013 and 2 more.\n"
        "Without one an employee is left out of every list and year-end run, and no return is made for him. "
        "Fill in the hire date in the payroll and sign in again.";

    ui::QtDialogs real;
    ui::ScopedDialogs shown(real);
    TFormCompany& f = StartOnDemoRoot();
    Choose(f, "DEMO");
    const QString menu = "2014 YEAR END PROGRAM FOR YEAR 2013 ASSESSMENT [Velmarin Demo Engineering Pte Ltd]";
    bool menuAfterBox = false;
    testing_ui::RealUser user;
    user.When([&] {
            auto* login = dynamic_cast<TFormLogin*>(QApplication::activeModalWidget());
            if (!login) return false;
            login->EditUser->setText("ADMIN");
            login->EditPwd->setText("admin1");
            login->EditPwd->setFocus();
            return true;
        })
        .PressKey("Login Dialog", Qt::Key_Return)
        .Answer(told.left(40), QMessageBox::Ok)
        .When([&] {
            QWidget* top = QApplication::activeModalWidget();
            menuAfterBox = top && top->windowTitle() == menu;
            return top && !qobject_cast<QMessageBox*>(top);
        })
        .CloseWindow(menu);
    f.BitBtn3Click();

    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(user.GaveUp());
    EXPECT_TRUE(menuAfterBox);
    EXPECT_EQ(std::count(user.Boxes().begin(), user.Boxes().end(), told), 1);
    EXPECT_EQ(user.Boxes().size(), 1u);
}

TEST_F(CompanyForm, LogoutShowsTheListAgainWithNoStateLoaded)
{
    TFormCompany& f = StartOnDemoRoot();
    Choose(f, "DEMO");
    ui::ScopedModalScript modal([](QDialog& d) { static_cast<TFormLogin&>(d).BitBtn2->click(); });
    f.BitBtn3Click();
    EXPECT_TRUE(f.isVisible());
    ASSERT_NE(FormCompany->FormMain, nullptr);
    EXPECT_TRUE(FormCompany->FormMain->State().LoginUserId.empty());
    EXPECT_TRUE(FormCompany->FormMain->State().ActiveCompanyCode.empty());
    EXPECT_EQ(terminations, 0);
}

TEST_F(CompanyForm, IncompleteYearParametersRunTheParametersCommandBeforeTheMenu)
{
    WithCompany("DEMO", [](db::Connection& c) { c.Execute("UPDATE IR8APARA SET EMAIL_ADDR = NULL WHERE YEAR = '2013'"); });
    TFormCompany& f = StartOnDemoRoot();
    Choose(f, "DEMO");
    std::vector<std::string> order;
    ui::ScopedModalScript modal([&](QDialog& d) {
        // The main form exists while the sign-in runs; the command is plugged in there.
        FormCompany->FormMain->ParametersCommand = [&] { order.push_back("parameters"); };
        SignIn("ADMIN", "admin1")(d);
    });
    modal.Then([&](QDialog& d) {
        order.push_back("menu");
        d.reject();
    });
    f.BitBtn3Click();
    EXPECT_EQ(order, (std::vector<std::string>{"parameters", "menu"}));
    EXPECT_TRUE(f.ParametersIncomplete);
}

TEST_F(CompanyForm, CancelledServiceRowRebuildIsReportedBeforeTheMenu)
{
    TFormCompany& f = StartOnDemoRoot();
    Choose(f, "DEMO");
    answers.Reply(ui::Answer::Yes);  // "Terminate processing ?"
    size_t boxesBeforeMenu = 0;
    ui::ScopedModalScript modal([&](QDialog& d) {
        // Esc waits in the queue for the first step of the rebuild to hear it.
        QCoreApplication::postEvent(FormCompany->FormMsg.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        SignIn("ADMIN", "admin1")(d);
    });
    modal.Then([&](QDialog& d) {
        boxesBeforeMenu = answers.texts().size();
        d.reject();
    });
    f.BitBtn3Click();
    ASSERT_EQ(boxesBeforeMenu, 2u);
    EXPECT_EQ(answers.texts()[0], "Terminate processing ?");
    // The wording is the service rows' own; what matters here is that it comes before the menu.
    EXPECT_TRUE(answers.texts()[1].contains("cancelled")) << answers.texts()[1].toStdString();
}

TEST_F(CompanyForm, SecondCompanyReusesTheMainFormWithoutItsCreateStep)
{
    // ACME2 has no 2013 company row: only the show step may say so, once.
    WithCompany("ACME2", [](db::Connection& c) { c.Execute("DELETE FROM PAYPARA1 WHERE YEAR = '2013'"); });
    const int64_t employed = EmployedIn2013("ACME2");
    TFormCompany& f = StartOnDemoRoot();
    Choose(f, "DEMO");
    TFormMain* first = nullptr;
    {
        ui::ScopedModalScript modal(SignIn("ADMIN", "admin1"));
        modal.Then([&](QDialog& d) {
            first = static_cast<TFormMain*>(&d);
            // A sub-company and a saved query chosen in this menu must not follow the next sign-in.
            first->State().SubCompanyCode = "DEMOSVC";
            first->State().QueryFilterSql = " and ( EMPLOYEE.EMP_NO = 'E0001' )";
            first->State().ActiveQueryCode = "ONE";
            d.reject();
        });
        f.BitBtn3Click();
    }
    Choose(f, "ACME2");
    ui::ScopedModalScript modal(SignIn("PAYROLL1", "demo1"));
    modal.Then([&](QDialog& d) {
        auto& menu = static_cast<TFormMain&>(d);
        EXPECT_EQ(&menu, first);
        EXPECT_EQ(menu.State().SubCompanyCode, "");
        EXPECT_EQ(menu.State().QueryFilterSql, "");
        EXPECT_EQ(menu.State().ActiveCompanyCode, "ACME2");
        EXPECT_EQ(menu.PanelText(0), "User ID :PAYROLL1");
        EXPECT_EQ(menu.PanelText(1), QString("Emp Size : %1").arg(employed));
        d.reject();
    });
    f.BitBtn3Click();
    EXPECT_EQ(answers.texts(), std::vector<QString>{"Unable to Locate Company Year 2013"});
    EXPECT_TRUE(f.isVisible());
}

TEST_F(CompanyForm, KeysMoveThroughTheListAndExitEndsTheProgram)
{
    TFormCompany& f = StartOnDemoRoot();
    f.TableMCompany.First();
    const std::string first = f.TableMCompany.FieldByName("COMPANY_CODE").AsString();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(f.wwDBGrid1, &down);
    EXPECT_NE(f.TableMCompany.FieldByName("COMPANY_CODE").AsString(), first);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    QApplication::sendEvent(f.wwIncrementalSearch1, &up);
    EXPECT_EQ(f.TableMCompany.FieldByName("COMPANY_CODE").AsString(), first);

    f.BitBtn4->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(f.AdsConnection2.IsConnected());
    EXPECT_EQ(terminations, 1);
}

TEST_F(CompanyForm, EnterInTheSearchBoxOrTheListOpensTheSignInAsOkDoes)
{
    TFormCompany& f = StartOnDemoRoot();
    f.show();
    for (QWidget* from : std::initializer_list<QWidget*>{f.wwIncrementalSearch1, f.wwDBGrid1}) {
        std::string offered;
        ui::ScopedModalScript modal([&](QDialog& d) {
            offered = d.windowTitle().toStdString();
            static_cast<TFormLogin&>(d).BitBtn2->click();
        });
        from->setFocus();
        if (from == f.wwIncrementalSearch1) QTest::keyClicks(f.wwIncrementalSearch1, "DEMO");
        QTest::keyClick(from, Qt::Key_Return);
        EXPECT_EQ(offered, "Login Dialog") << from->objectName().toStdString();
        EXPECT_EQ(f.TableMCompany.FieldByName("COMPANY_CODE").AsString(), "DEMO");
    }
    EXPECT_EQ(terminations, 0);
}
