// The sign-in dialog on a small company: the Login button's tests, the
// acceptance step and what it writes into the sign-in state, and the menu-right test.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QCalendarWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <fstream>

#include "platform/ui/date_edit.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"
#include "platform/core/secret_settings.h"
#include "shell/data_root.h"
#include "shell/form_login.h"
#include "shell/form_main.h"
#include "shell/signin_state.h"
#include "tests/support/real_user.h"
#include "tests/support/signin_fixture.h"
#include "tests/platform/test_db.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/scripted_dialogs.h"

using namespace signin_fixture;

namespace {

TFormMain* FormMain = nullptr;    // the main form the dialog signs into
TFormLogin* FormLogin = nullptr;  // the dialog under test

const QString kBadSignIn = "Invalid ID or Password !";
const QString kNoPassword =
    "No password is set for this user ID.\r\nAn administrator must set a password before it can sign in.";

// Adds one PASS row for a user. VIEWDATA is always "Y", so every user made here may write. The
// printer defaults to an empty string, which the printer test reads as "no installed printer" and
// maps to -1.
void User(db::Connection& c, const char* id, const char* pw, const char* hideWage, const char* query,
          const char* printer = "")
{
    Insert(c, "PASS",
           {{"ID", T(id)}, {"PASSWORD", T(pw)}, {"HIDEWAGE", T(hideWage)}, {"VIEWDATA", T("Y")}, {"QUERY", T(query)},
            {"PRINTER", T(printer)}});
}

// Adds one PASSTBL row granting or denying a single menu to a user. The acceptance step and
// HasMenuAccess both read these rows.
void Right(db::Connection& c, const char* id, const char* menu, bool access)
{
    Insert(c, "PASSTBL", {{"ID", T(id)}, {"MENU", T(menu)}, {"ACCESS", B(access)}});
}

class LoginDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_ui::App();
        db::Connection& c = co.conn;
        // Both year rows carry the same PLOVEK password. This lets the administrator test delete
        // the 2013 row and show that a matching 2012 row is still not enough.
        for (const char* year : {"2012", "2013"})
            Insert(c, "PAYPARA1", {{"YEAR", T(year)}, {"COMPANY", T("Fixture Pte Ltd")}, {"PLOVEK", T("plovek13")}});
        User(c, "ADMIN", "admin1", "N", "F");
        Right(c, "ADMIN", "PayHistory1", true);
        // A clerk restricted to two departments, with managers excluded.
        User(c, "CLERK", "clerk1", "Q", "T");
        Right(c, "CLERK", "PayHistory1", true);
        // The first PQUERY line opens a parenthesis and ends with OR, and the second closes it.
        // Together they become the single bracketed OR in the clerk's expected UserFilterSql.
        Line(c, "PQUERY", "CLERK", "(", "DEPARTMENT_CODE", "=", "ACC", "", "OR", "A");
        Line(c, "PQUERY", "CLERK", "", "DEPARTMENT_CODE", "=", "FIN", ")", "", "A");
        // A CQUERY line feeds UserExclusionSql rather than UserFilterSql. The restricted-user test
        // expects it wrapped in "NOT (".
        Line(c, "CQUERY", "CLERK", "", "CATEGORY_CODE", "=", "MGT", "", "", "A");
        // Filter lines that do not apply: his QUERY flag is off.
        User(c, "LOOSE", "loose1", "N", "F");
        Line(c, "PQUERY", "LOOSE", "", "DEPARTMENT_CODE", "=", "ACC", "", "", "A");
        // NOIRAS is denied PayHistory1 but granted Processitem. PROCONLY is denied Processitem.
        // NOROWS has no PASSTBL rows at all. The acceptance test expects the first two refused and
        // NOROWS accepted with HIDEWAGE "T".
        User(c, "NOIRAS", "demo1", "N", "F");
        Right(c, "NOIRAS", "PayHistory1", false);
        Right(c, "NOIRAS", "Processitem", true);
        User(c, "PROCONLY", "demo1", "N", "F");
        Right(c, "PROCONLY", "Processitem", false);
        User(c, "NOROWS", "demo1", "T", "F");

        FormMain = new TFormMain(co.session);
    }
    void TearDown() override
    {
        // The dialog is deleted before the main form because it was constructed from a reference
        // to that form.
        delete FormLogin;
        FormLogin = nullptr;
        delete FormMain;
        FormMain = nullptr;
    }

    // Shows a fresh dialog, runs the script while it is up, returns ExecuteLogin's result.
    bool RunLogin(std::function<void(TFormLogin&)> script)
    {
        // Each call starts from a new dialog. The previous one stays alive until here, so a test
        // can still read FormLogin's LogoutFlag or LoginAttempts after RunLogin returns.
        delete FormLogin;
        FormLogin = new TFormLogin(*FormMain);
        // The script runs while ExecuteLogin holds the dialog modal. Every script therefore ends
        // with the dialog closed: by a press that accepts, by the closing press after three
        // failures, or by BitBtn2, accept or reject.
        ui::ScopedModalScript modal([&](QDialog& d) { script(static_cast<TFormLogin&>(d)); });
        return FormLogin->ExecuteLogin();
    }
    // Fills both boxes and clicks BitBtn1, the Login button. A wrong pair leaves the dialog up
    // with a message recorded in answers.
    static void Press(TFormLogin& f, const QString& id, const QString& pw)
    {
        f.EditUser->setText(id);
        f.EditPwd->setText(pw);
        f.BitBtn1->click();
    }
    // Signs the user in and fails the test when the dialog did not accept him.
    void SignIn(const QString& id, const QString& pw)
    {
        EXPECT_TRUE(RunLogin([&](TFormLogin& f) { Press(f, id, pw); })) << id.toStdString();
    }

    // Declaration order matters: installed is destroyed before answers, so the scripted dialogs
    // are uninstalled while the object they route to still exists.
    Company co;
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed{answers};
};

}  // namespace

// Each wrong press records kBadSignIn, keeps the dialog open and empties the password box. The
// fourth press closes the dialog even with the right password and sets LogoutFlag to "T".
TEST_F(LoginDialog, ThreeWrongPasswordsAndAFourthPressCloseWithoutASignInEvenWhenItIsRight)
{
    const bool ok = RunLogin([](TFormLogin& f) {
        for (int i = 0; i < 3; ++i) {
            Press(f, "ADMIN", "nope");
            EXPECT_TRUE(f.isVisible());
            EXPECT_TRUE(f.EditPwd->text().isEmpty()) << "the password stays in the box";
        }
        Press(f, "ADMIN", "admin1");
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(FormLogin->LogoutFlag, "T");
    EXPECT_EQ(answers.texts(), (std::vector<QString>(3, kBadSignIn)));
    // A refused run leaves the shared sign-in state without a user ID.
    EXPECT_TRUE(FormMain->State().LoginUserId.empty());
}

TEST_F(LoginDialog, TheAttemptCountIsKeptForTheProgramRunNotPerDialog)
{
    // Two wrong presses, a logout, and a new dialog: the next wrong press is
    // the third, so the one after it closes the dialog whatever it holds.
    RunLogin([](TFormLogin& f) {
        // These two misses are counted in FormMain's state, not in the dialog. After the logout,
        // the first miss in the next dialog is therefore the third.
        Press(f, "ADMIN", "x");
        Press(f, "ADMIN", "y");
        f.BitBtn2->click();
    });
    // Right password, yet refused: this is the press after the third miss.
    EXPECT_FALSE(RunLogin([](TFormLogin& f) {
        Press(f, "ADMIN", "z");
        EXPECT_TRUE(f.isVisible());
        Press(f, "ADMIN", "admin1");
        EXPECT_FALSE(f.isVisible());
    }));
    EXPECT_TRUE(FormMain->State().LoginUserId.empty());
    EXPECT_EQ(FormMain->State().PrintDate, core::Date()) << "a refused sign-in sets no print date";

    // A sign-in starts the count afresh, and its print date is the menu's.
    FormMain->State().LoginAttempts = 1;
    // The count was set by hand to 1 just before this run. The successful sign-in leaves it at 1
    // and copies the picker's date into PrintDate.
    EXPECT_TRUE(RunLogin([](TFormLogin& f) {
        f.wwDBDateTimePicker1->setDate(QDate(2014, 2, 15));
        Press(f, "ADMIN", "admin1");
    }));
    EXPECT_EQ(FormMain->State().PrintDate, core::Date::FromYmd(2014, 2, 15));
    EXPECT_EQ(FormMain->State().LoginAttempts, 1);
    EXPECT_EQ(FormMain->State().LoginUserId, "ADMIN");
    EXPECT_EQ(FormMain->State().HideWageMode, "N");
    EXPECT_EQ(FormMain->State().ViewDataFlag, "Y");
}

TEST_F(LoginDialog, TheIdIsTrimmedAndUpperCasedOnceAndThatIsWhatTheSessionKeeps)
{
    // Leading and trailing spaces and any letter case all end up as "ADMIN". The ID is cleared
    // before each pass so a value left from the previous pass cannot satisfy the check.
    for (const char* typed : {"ADMIN ", " admin", "Admin  "}) {
        FormMain->State().LoginUserId.clear();
        SignIn(typed, "admin1");
        EXPECT_EQ(FormMain->State().LoginUserId, "ADMIN") << "'" << typed << "'";
    }
    // PLOVEK has no PASS row. Its password comes from the PLOVEK column of the company year row,
    // which SetUp filled with "plovek13".
    SignIn("plovek ", "plovek13");
    EXPECT_EQ(FormMain->State().LoginUserId, "PLOVEK");
}

TEST_F(LoginDialog, AUserWithoutAStoredPasswordIsRefusedAndToldAnAdministratorMustSetOne)
{
    // An empty stored password refuses both an empty and a non-empty typed password, with
    // kNoPassword each time. The dialog stays open until BitBtn2.
    User(co.conn, "NOPASS", "", "N", "F");
    const bool ok = RunLogin([](TFormLogin& f) {
        Press(f, "NOPASS", "");
        EXPECT_TRUE(f.isVisible());
        Press(f, "NOPASS", "anything");
        EXPECT_TRUE(f.isVisible());
        f.BitBtn2->click();
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(answers.texts(), (std::vector<QString>(2, kNoPassword)));
    EXPECT_TRUE(FormMain->State().LoginUserId.empty());
}

TEST_F(LoginDialog, AWrongIdAndAWrongPasswordGetTheSameAnswer)
{
    // An unknown ID with a real password, and a real ID with a wrong password, record the
    // identical kBadSignIn text.
    RunLogin([](TFormLogin& f) {
        Press(f, "NOBODY", "admin1");
        Press(f, "ADMIN", "wrong");
        f.BitBtn2->click();
    });
    EXPECT_EQ(answers.texts(), (std::vector<QString>(2, kBadSignIn)));
}

TEST_F(LoginDialog, TheSupervisorIsOffUntilAnAdministratorSetsHisPassword)
{
    // No password set anywhere: the built-in ID is just a wrong ID.
    testing_db::TempDir dir;
    // The settings are loaded from a file in an empty temporary directory, so no supervisor
    // password is set. UseSecrets installs them for the whole program, which is why the test
    // resets them to nullptr at the end.
    const auto none = core::SecretSettings::Load(dir.path() + "/user.ini", {});
    shell::UseSecrets(&none);
    EXPECT_FALSE(RunLogin([](TFormLogin& f) {
        Press(f, "QUILTBAY", "");
        Press(f, "QUILTBAY", "4721jtqk55");
        f.BitBtn2->click();
    }));
    EXPECT_EQ(answers.texts(), (std::vector<QString>(2, kBadSignIn)));
    EXPECT_FALSE(shell::SupervisorEnabled());
    shell::UseSecrets(nullptr);
}

TEST_F(LoginDialog, SupervisorIsAcceptedOnlyWhenLoginVerifiedItsPassword)
{
    // The installation's file holds the password as a salted hash.
    testing_db::TempDir dir;
    // The stored value is colon-separated: the scheme, the salt, then the hex digest of the salt
    // followed by the password.
    const std::string install = dir.path() + "/install.ini";
    {
        std::ofstream f(install);
        // sha256("NaCl" + "s3cret!")
        f << "[SECRETS]\nSupervisorPassword=sha256:NaCl:"
          << QCryptographicHash::hash("NaCls3cret!", QCryptographicHash::Sha256).toHex().toStdString() << "\n";
    }
    ::chmod(install.c_str(), 0644);
    // The install file is passed with the list of keys to take from it, here only
    // SupervisorPassword.
    const auto settings = core::SecretSettings::Load(dir.path() + "/user.ini", {}, install, {"SupervisorPassword"});
    shell::UseSecrets(&settings);
    // The destructor clears the installed secrets even when an ASSERT returns early, so later
    // tests start with no supervisor password.
    struct Restore {
        ~Restore() { shell::UseSecrets(nullptr); }
    } restore;

    // One wrong try records one kBadSignIn; the right password then signs in. The supervisor gets
    // HideWageMode "N", ViewDataFlag "N" and no user filter.
    bool ok = RunLogin([](TFormLogin& f) {
        Press(f, "QUILTBAY", "wrong");
        EXPECT_TRUE(f.isVisible());
        Press(f, "QUILTBAY", "s3cret!");
    });
    EXPECT_EQ(answers.texts(), std::vector<QString>{kBadSignIn});
    EXPECT_TRUE(ok);
    EXPECT_EQ(FormMain->State().LoginUserId, "QUILTBAY");
    EXPECT_EQ(FormMain->State().HideWageMode, "N");
    EXPECT_EQ(FormMain->State().ViewDataFlag, "N");
    EXPECT_EQ(FormMain->State().UserFilterSql, "");

    // Closing the dialog any other way is a logout, whatever the ID box says.
    FormMain->State().LoginUserId.clear();
    // Calling accept() bypasses the Login button. ExecuteLogin then returns false and sets no
    // user, even though the ID box holds the supervisor's ID.
    ok = RunLogin([](TFormLogin& f) {
        f.EditUser->setText("QUILTBAY");
        f.accept();
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(FormMain->State().LoginUserId.empty());
}

TEST_F(LoginDialog, AdministratorPasswordComesFromTheBasisYearRowOnly)
{
    bool ok = RunLogin([](TFormLogin& f) {
        Press(f, "PLOVEK", "wrong");
        EXPECT_TRUE(f.isVisible());
        Press(f, "PLOVEK", "plovek13");
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(answers.texts(), std::vector<QString>{kBadSignIn});
    EXPECT_EQ(FormMain->State().LoginUserId, "PLOVEK");
    EXPECT_EQ(FormMain->State().HideWageMode, "N");

    // Without the 2013 row nobody signs in as the administrator, whichever row another form left current.
    co.conn.Execute("DELETE FROM PAYPARA1 WHERE YEAR = '2013'");
    // Reopening the table leaves the 2012 row current, and its password matches. The refusal that
    // follows shows that only the 2013 basis-year row is consulted.
    FormMain->TableCoSetup.Close();
    FormMain->TableCoSetup.Open();  // now on the 2012 row, which has the same password
    ok = RunLogin([](TFormLogin& f) {
        Press(f, "PLOVEK", "plovek13");
        EXPECT_TRUE(f.isVisible());
        f.BitBtn2->click();
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(answers.texts().back(), kBadSignIn);
}

TEST_F(LoginDialog, ProgramRightIsTestedByTheAcceptanceStep)
{
    struct Case {
        const char* id;
        bool accepted;
    };
    for (const Case& c : {Case{"NOIRAS", false}, Case{"PROCONLY", false}, Case{"NOROWS", true}}) {
        // The message count taken before each run lets a refused user be checked for exactly one
        // new message.
        const size_t before = answers.texts().size();
        const bool ok = RunLogin([&](TFormLogin& f) {
            Press(f, c.id, "demo1");
            // A refused user's dialog stays open and is cancelled here. An accepted user's dialog
            // has already closed.
            if (f.isVisible()) f.BitBtn2->click();
        });
        EXPECT_EQ(ok, c.accepted) << c.id;
        if (!c.accepted) {
            ASSERT_EQ(answers.texts().size(), before + 1) << c.id;
            EXPECT_EQ(answers.texts().back(), "Sorry, You do not have the access right to run the IRAS program!");
        }
    }
    // The state holds the last accepted user, NOROWS, together with its HIDEWAGE value.
    EXPECT_EQ(FormMain->State().LoginUserId, "NOROWS");
    EXPECT_EQ(FormMain->State().HideWageMode, "T");
}

TEST_F(LoginDialog, RestrictedUserGetsHisFixedFilterAndExclusion)
{
    SignIn("CLERK", "clerk1");
    // The PQUERY lines are qualified with "EMPLOYEE.", wrapped in an extra pair of brackets and
    // prefixed with " and ".
    EXPECT_EQ(FormMain->State().UserFilterSql, " and (( EMPLOYEE.DEPARTMENT_CODE = 'ACC' OR EMPLOYEE.DEPARTMENT_CODE = 'FIN' ))");
    EXPECT_NE(FormMain->State().UserExclusionSql.find("NOT ("), std::string::npos);
    EXPECT_NE(FormMain->State().UserExclusionSql.find("EMPLOYEE.CATEGORY_CODE = 'MGT'"), std::string::npos);
    // HideWageMode is copied from the user's HIDEWAGE column, "Q" for the clerk.
    EXPECT_EQ(FormMain->State().HideWageMode, "Q");
    EXPECT_EQ(FormMain->State().QueryFilterSql, "");

    // The next user starts clean: no fixed filter without his flag, no exclusion without lines.
    SignIn("LOOSE", "loose1");
    // LOOSE has a PQUERY line, but his QUERY flag is "F", so no filter is built. The clerk's
    // values are replaced rather than kept.
    EXPECT_EQ(FormMain->State().UserFilterSql, "");
    EXPECT_EQ(FormMain->State().UserExclusionSql, "");
}

TEST_F(LoginDialog, CustomerSwitchAddsTheBranchConditionAndTellsOnlyBuiltInUsers)
{
    // With this CUSTOM row present, every sign-in adds the branch condition. Only PLOVEK's sign-in
    // shows it in a message, so the count stays at one after ADMIN.
    Insert(co.conn, "CUSTOM", {{"MODULE", T("CUSTOMID1")}, {"PARAMETER", T("VANTREX")}, {"PARAMETER_VALUE", T("VANTREX")}});
    const std::string branch = " and (branch_code<>'SECOND' OR branch_code IS NULL) ";
    SignIn("PLOVEK", "plovek13");
    EXPECT_EQ(FormMain->State().UserFilterSql, branch);
    EXPECT_EQ(answers.texts(), std::vector<QString>{QString::fromStdString("Query : " + branch)});

    SignIn("ADMIN", "admin1");
    EXPECT_EQ(FormMain->State().UserFilterSql, branch);
    EXPECT_EQ(answers.texts().size(), 1u);
}

TEST_F(LoginDialog, PrinterThatIsNotAnInstalledOneMeansTheDefaultPrinter)
{
    // The expected index depends on the machine. An entry is kept only when it is a number from
    // zero up to one less than the installed count; "5" needs at least six printers, and "abc",
    // "-2" and "" always give -1.
    const int installed = static_cast<int>(QPrinterInfo::availablePrinterNames().size());
    struct Case {
        const char* id;
        const char* printer;
        int expected;
    };
    const Case cases[] = {{"P1", "5", installed > 5 ? 5 : -1}, {"P2", "abc", -1}, {"P3", "-2", -1},
                          {"P4", "", -1},                      {"P5", "0", installed > 0 ? 0 : -1}};
    for (const Case& c : cases) {
        User(co.conn, c.id, "pw", "N", "F", c.printer);
        // Seven is set before each sign-in so that each check sees the value written by that
        // sign-in.
        FormMain->State().ReportPrinterIndex = 7;
        SignIn(c.id, "pw");
        EXPECT_EQ(FormMain->State().ReportPrinterIndex, c.expected) << "printer '" << c.printer << "'";
    }
    EXPECT_TRUE(answers.texts().empty());
}

TEST_F(LoginDialog, EscapeIsALogout)
{
    const bool ok = RunLogin([](TFormLogin& f) {
        f.EditUser->setText("ADMIN");
        f.EditPwd->setText("admin1");
        f.reject();
    });
    // reject() with valid credentials typed still signs nobody in. The attempt count reads 1
    // afterwards, with no press made.
    EXPECT_FALSE(ok);
    EXPECT_TRUE(FormMain->State().LoginUserId.empty());
    EXPECT_EQ(FormLogin->LoginAttempts(), 1);
}

TEST_F(LoginDialog, MenuRightTest)
{
    db::Table security(co.conn, "PASSTBL");
    security.SetIndexName("PRIMARY");
    struct Case {
        const char* id;
        const char* menu;
        bool expected;
    };
    // Lower-case "plovek" and "quiltbay" are granted any menu. A stored ID or menu name in a
    // different case finds no row, and NOROWS, with no rows, is denied.
    const Case cases[] = {
        {"plovek", "Anything", true},     {"quiltbay", "PayHistory1", true}, {"ADMIN", "PayHistory1", true},
        {"NOIRAS", "PayHistory1", false}, {"NOIRAS", "Processitem", true},   {"NOROWS", "PayHistory1", false},
        {"ADMIN", "payhistory1", false},  {"admin", "PayHistory1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(HasMenuAccess(security, c.id, c.menu), c.expected) << c.id << " " << c.menu;
}

// The print date as a person types it: the whole date selected (Ctrl+A, or
// the field entered with Tab) and a new one typed over it, with or without
// its slashes, a two-digit year read from 1950 on; what is not a date leaves
// the date as it was.
TEST_F(LoginDialog, PrintDateTypedOverTheWholeDateReplacesEveryPart)
{
    struct Case {
        const char* typed;
        QDate expected;
    };
    // "49" reads as 2049 and "50" as 1950. The impossible 31 February keeps the date set before
    // typing, 13/07/2026.
    const Case cases[] = {
        {"05/11/2025", QDate(2025, 11, 5)},
        {"05112025", QDate(2025, 11, 5)},
        {"28/02/13", QDate(2013, 2, 28)},
        {"01/01/49", QDate(2049, 1, 1)},
        {"01/01/50", QDate(1950, 1, 1)},
        {"31/02/2013", QDate(2026, 7, 13)},  // no such day: the date before stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        delete FormLogin;
        FormLogin = new TFormLogin(*FormMain);
        // The dialog must be shown and exposed for the key events sent through its window to reach
        // the picker.
        FormLogin->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FormLogin));
        FormLogin->wwDBDateTimePicker1->setDate(QDate(2026, 7, 13));
        FormLogin->wwDBDateTimePicker1->setFocus();
        // Ctrl+A selects the whole date, so the typed digits replace every part instead of only
        // the current section.
        testing_ui::KeyThroughWindow(FormLogin, Qt::Key_A, Qt::ControlModifier);
        for (const char* p = c.typed; *p; ++p) QTest::keyClick(FormLogin->windowHandle(), *p);
        testing_ui::KeyThroughWindow(FormLogin, Qt::Key_Tab);  // leaves the field
        EXPECT_EQ(FormLogin->wwDBDateTimePicker1->date().toString("dd/MM/yyyy"), c.expected.toString("dd/MM/yyyy"));
        // PrintDate() has to agree with the picker after Tab leaves the field.
        EXPECT_EQ(FormLogin->PrintDate(), core::Date::FromYmd(c.expected.year(), c.expected.month(), c.expected.day()));
        FormLogin->hide();
    }
}

TEST_F(LoginDialog, PrintDatePickedFromTheCalendar)
{
    delete FormLogin;
    FormLogin = new TFormLogin(*FormMain);
    FormLogin->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FormLogin));
    ui::DateEdit& edit = *FormLogin->wwDBDateTimePicker1;
    edit.setDate(QDate(2014, 2, 14));
    // The last visible tool button among the picker's children is taken as the calendar's drop
    // button.
    QToolButton* pick = nullptr;
    for (QToolButton* b : edit.findChildren<QToolButton*>())
        if (b->isVisible()) pick = b;
    ASSERT_TRUE(pick);
    testing_ui::ClickThroughWindow(pick);
    ASSERT_TRUE(edit.Calendar() && edit.Calendar()->isVisible());
    // The calendar opens on the date shown; a day later with the arrow key, Enter takes it.
    QTest::keyClick(edit.Calendar()->windowHandle(), Qt::Key_Right);
    QTest::keyClick(edit.Calendar()->windowHandle(), Qt::Key_Return);
    EXPECT_FALSE(edit.Calendar()->isVisible());
    EXPECT_EQ(edit.text(), "15/02/2014");
    EXPECT_EQ(FormLogin->PrintDate(), core::Date::FromYmd(2014, 2, 15));
}

// The ID box offers no built-in ID: it is empty on a machine where this OS
// user never signed in, then holds the ID he last signed in with, with the
// focus in the password box. A failed sign-in changes nothing remembered.
TEST_F(LoginDialog, TheIdBoxOffersTheIdThisUserLastSignedInWithHereAndNoOther)
{
    // XDG_CONFIG_HOME is pointed at a fresh temporary directory, so the remembered ID starts
    // empty. Restore puts the earlier value back when the test ends.
    const std::string before = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    ::setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    struct Restore {
        std::string path;
        ~Restore() { ::setenv("XDG_CONFIG_HOME", path.c_str(), 1); }
    } restore{before};

    // Records what the dialog offers, the ID box text and whether the password box has the focus,
    // then cancels without signing in.
    auto offered = [&](QString& id, bool& passwordFocused) {
        RunLogin([&](TFormLogin& f) {
            id = f.EditUser->text();
            passwordFocused = f.focusWidget() == f.EditPwd;
            f.BitBtn2->click();
        });
    };
    QString id;
    bool passwordFocused = false;
    offered(id, passwordFocused);
    EXPECT_EQ(id, "");
    EXPECT_FALSE(passwordFocused);

    // The remembered ID is the trimmed, upper-cased one that the session keeps, not the text as
    // typed.
    SignIn(" admin", "admin1");
    offered(id, passwordFocused);
    EXPECT_EQ(id, "ADMIN");
    EXPECT_TRUE(passwordFocused);

    // A failed press followed by a cancel must leave "ADMIN" remembered.
    RunLogin([](TFormLogin& f) {
        Press(f, "PLOVEK", "wrong");
        f.BitBtn2->click();
    });
    offered(id, passwordFocused);
    EXPECT_EQ(id, "ADMIN") << "only a sign-in that succeeded is remembered";
}
