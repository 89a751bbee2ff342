// The mail-out form through the real event loop: the list, Generate
// Password, a selection sent to a real SMTP server with Esc in the middle,
// and a view-only user who can neither send nor change passwords.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTest>
#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <iterator>
#include <optional>

#include <sys/stat.h>
#include <fstream>

#include "mailout/form1.h"
#include "mailout/frm_chg_pass.h"
#include "mailout/frm_user_profile.h"
#include "mailout/form3.h"
#include "mailout/frm_mail_msg.h"
#include "mailout/mail_settings.h"
#include "platform/report/preview.h"
#include "platform/db/query.h"
#include "platform/mail/smtp_transport.h"
#include "platform/report/report.h"
#include "platform/ui/grid.h"
#include "platform/ui/modal.h"
#include "shell/data_root.h"
#include "shell/signin_state.h"
#include "shell/write_rule.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/company_fixture.h"
#include "tests/support/mail_fixture.h"
#include "tests/support/real_user.h"
#include "tests/support/smtp_test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_mail;

// Whether the user has pressed Esc, for the run's worker to wait on.
class EscWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            std::lock_guard lock(m_);
            pressed_ = true;
            cv_.notify_all();
        }
        return false;
    }
    void WaitForIt()
    {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return pressed_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool pressed_ = false;
};

// The SMTP transport, holding its second mail (on the run's worker) until the
// user has pressed Esc; `holding` says the second mail is under way.
class HoldingTransport : public mail::Transport {
public:
    explicit HoldingTransport(mail::SmtpOptions o) : smtp_(std::move(o)) {}
    void Open() override { smtp_.Open(); }
    mail::SendOutcome Send(const mail::Message& m) override
    {
        if (sends == 1) {
            holding = true;
            esc->WaitForIt();
        }
        mail::SendOutcome out = smtp_.Send(m);
        ++sends;
        return out;
    }
    void Close() noexcept override { smtp_.Close(); }

    std::atomic<int> sends = 0;
    std::atomic<bool> holding = false;
    EscWatch* esc = nullptr;

private:
    mail::SmtpTransport smtp_;
};

class MailForm : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        testing_ui::App();
        // The form reads and writes the user's settings and message text: a folder of this test's own.
        config = dir.folder() + "/config";
        settings.emplace(config);
        tempRoot = dir.folder() + "/tmp";
        fs::create_directories(tempRoot);
        const char* who[][3] = {{"E1", "TAN AH KOW", "tan@example.com"},
                                {"E2", "LIM MEI LING", "lim@example.com"},
                                {"E3", "WONG KAI", "wong@example.com"}};
        for (const auto& w : who) {
            AddEmployee(w[0], {{"EMP_NAME", db::Value::Text(w[1])}, {"EMAIL_AC_NO", db::Value::Text(w[2])}});
            Store(w[0], PlainPdf(std::string("IR8A of ") + w[0]));
        }
        AddEmployee("E4", {{"EMP_NAME", db::Value::Text("NO ADDRESS")}});  // not listed
        Store("E4", PlainPdf("IR8A of E4"));
        AddEmployee("E5", {{"EMP_NAME", db::Value::Text("NO FORMS")}, {"EMAIL_AC_NO", db::Value::Text("e5@example.com")}});
        AddEmployee("X9", {{"EMP_NAME", db::Value::Text("OTHER USER")}, {"EMAIL_AC_NO", db::Value::Text("x9@example.com")},
                           {"E_PASS", db::Value::Text("Keep-me-9")}},
                    "U2");
        Store("X9", PlainPdf("IR8A of X9"));
    }

    void TearDown() override
    {
        settings.reset();
        CompanyTest::TearDown();
    }

    void Store(const std::string& emp, const std::string& pdf)
    {
        conn.Execute("INSERT INTO E_IRAS (EMPNO, [YEAR], [TYPE], USERID, REPORT) VALUES (:E, '2013', '1', 'U1', :R)",
                     {{"E", db::Value::Text(emp)}, {"R", db::Value::Blob(pdf)}});
    }

    void Profile(int port)
    {
        mailout::MailProfile p = SmtpProfile();
        p.ip = "127.0.0.1:" + std::to_string(port);
        p.desc1 = "Your IR8A, $EMPLOYEE_NAME$";
        p.memo = "Dear $EMPLOYEE_NAME$";
        InsertProfile(conn, p);
    }

    std::vector<std::string> Listed(TForm1& f)
    {
        std::vector<std::string> out;
        ui::DatasetModel& m = f.wwDBGrid1->gridModel();
        m.FetchAll();
        for (int r = 0; r < m.rowCount(); ++r) out.push_back(m.Text(r, 0).toStdString());
        return out;
    }

    // The employees marked in the grid, in marking order.
    static std::vector<std::string> Marked(TForm1& f)
    {
        std::vector<std::string> out;
        for (int i = 0; i < f.wwDBGrid1->SelectedCount(); ++i) {
            f.wwDBGrid1->GotoSelected(i);
            out.push_back(f.wwQuery2().FieldByName("EMP_NO").AsString());
        }
        return out;
    }

    // Where the menu bar's menu of this title is, in the form's coordinates.
    static testing_ui::RealUser::Where MenuTitle(TForm1& f, const char* title)
    {
        return [&f, title](QWidget& w) -> std::optional<QPoint> {
            auto* bar = f.findChild<QMenuBar*>();
            for (QAction* a : bar->actions())
                if (a->text() == title) return bar->mapTo(&w, bar->actionGeometry(a).center());
            return std::nullopt;
        };
    }

    // The report the preview window shows, once it is up.
    static bool PreviewShown(std::optional<report::Document>& doc)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<report::PreviewWindow*>(w); p && p->isVisible()) {
                doc = p->document();
                return true;
            }
        return false;
    }

    static std::vector<std::string> ReportColumn(const report::Document& doc, const char* name)
    {
        std::vector<std::string> out;
        for (const report::Page& p : doc.pages)
            for (const report::PageItem* it : p.ItemsNamed(name)) out.push_back(it->text.toStdString());
        return out;
    }

    std::string tempRoot;
    std::string config;
    std::optional<OwnSettingsFolder> settings;
};

TEST_F(MailForm, GeneratePasswordsSelectAllSendAndEscInTheMiddle)
{
    SmtpTestServer server(dir.folder(), {ServerMode::StartTls, "payroll", "Smtp-s3cret", {}});
    Profile(server.port());
    EscWatch esc;
    qApp->installEventFilter(&esc);
    HoldingTransport* transport = nullptr;

    TForm1 form(conn, state);
    form.SetTempRoot(tempRoot);
    form.SetTransportFactory([&](mail::SmtpOptions o) {
        o.caFile = server.certificate();
        auto t = std::make_unique<HoldingTransport>(o);
        t->esc = &esc;
        transport = t.get();
        return t;
    });
    const QString report = "Mail IRAS Checking Report";
    std::optional<report::Document> checking;
    testing_ui::RealUser user;
    user.Click(TForm1::kCaption, "&Generate\nPassword")
        .Answer("It will overwrites all the passwords, Continue?", QMessageBox::Yes)
        .Answer("New mail passwords were generated for 5 of your employees.", QMessageBox::Ok)
        .Click(TForm1::kCaption, "Select &All")
        .Click(TForm1::kCaption, "&Send \nDocument")
        // Esc while the second mail is going: a stop asked for between two
        // mails would rightly leave the second unsent.
        .When([&] { return transport && transport->holding; })
        .PressKey("Progress Bar", Qt::Key_Escape)
        .Answer("Terminate processing ?", QMessageBox::Yes)
        .Answer("Stopped by the user.", QMessageBox::Ok)
        .When([&] { return PreviewShown(checking); })
        .CloseWindow(report)
        .Click(TForm1::kCaption, "E&xit");
    ui::ShowModal(form);
    qApp->removeEventFilter(&esc);
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";

    // The list: the user's employees with an address and a stored form of the year.
    EXPECT_EQ(Listed(form), std::vector<std::string>({"E1", "E2", "E3"}));
    // Generated passwords: 12 characters, for the user's employees only.
    for (const char* e : {"E1", "E2", "E3", "E4", "E5"})
        EXPECT_EQ(Text(std::string("SELECT E_PASS FROM EMPLOYEE WHERE EMP_NO = '") + e + "'").size(), 12u) << e;
    EXPECT_EQ(Text("SELECT E_PASS FROM EMPLOYEE WHERE EMP_NO = 'X9'"), "Keep-me-9");

    // Stopped after the second mail: the two mailed are the two the server has.
    ASSERT_TRUE(form.LastRun());
    EXPECT_EQ(form.LastRun()->result, run::Result::Stopped);
    EXPECT_EQ(form.LastRun()->sent, std::vector<std::string>({"E1", "E2"}));
    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0]["subject"].toString(), "Your IR8A, TAN AH KOW");
    // The SMTP password left the shared table when the form opened, for the
    // user's own settings, and the send signed in with it.
    EXPECT_EQ(Text("SELECT PWD FROM EMAILPROFILE"), "");
    EXPECT_EQ(mails[0]["auth_user"].toString(), "payroll");
    EXPECT_EQ(shell::Secrets().Get(mailout::SmtpPasswordKey(*mailout::ReadMailProfile(conn))), "Smtp-s3cret");
    const QJsonArray att = mails[0]["attachments"].toArray();
    ASSERT_EQ(att.size(), 1);
    EXPECT_NE(QpdfCheck(dir.folder(), AttachmentBytes(att[0]), ""), 0);
    EXPECT_EQ(QpdfCheck(dir.folder(), AttachmentBytes(att[0]), Text("SELECT E_PASS FROM EMPLOYEE WHERE EMP_NO = 'E1'")), 0);
    // The printed checking report lists the two mailed, for the basis year.
    ASSERT_TRUE(checking);
    EXPECT_EQ(checking->setup.paper, QPageSize::Letter);
    EXPECT_EQ(ReportColumn(*checking, "emp_no"), std::vector<std::string>({"E1", "E2"}));
    EXPECT_EQ(ReportColumn(*checking, "ppLabelTitle"),
              std::vector<std::string>({"Mail IRAS Form 2013 successful send out employee listing"}));
    bool finalMessage = false;
    for (const QString& b : user.Boxes())
        if (b.contains("Stopped by the user.") && b.contains("2 of 3 selected employees mailed")) finalMessage = true;
    EXPECT_TRUE(finalMessage);
    // No password in any box the user saw.
    for (const QString& b : user.Boxes())
        EXPECT_FALSE(b.contains(QString::fromStdString(Text("SELECT E_PASS FROM EMPLOYEE WHERE EMP_NO = 'E1'"))));
    EXPECT_TRUE(fs::is_empty(tempRoot));
}

TEST_F(MailForm, AViewOnlyUserCanNeitherSendNorChangePasswords)
{
    Profile(25);
    state.ViewDataFlag = "T";
    TForm1 form(conn, state);
    for (QObject* c : std::initializer_list<QObject*>{form.mxBtnSendBySMTP, form.mxBtnPasswordBySMTP, form.mxXPButton7,
                                                      form.mxXPButton8, form.IRASBySMTP1, form.PasswordBySMTP1,
                                                      form.MailPassword1, form.GeneratePasswordforallemployees1})
        EXPECT_TRUE(shell::HeldByWriteRule(*c)) << c->objectName().toStdString();
    EXPECT_TRUE(form.mxXPButton6->isEnabled());  // preview only reads
    // Started another way (a handler called directly), the commands still refuse.
    form.GeneratePasswordforallemployees1Click();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMPLOYEE WHERE E_PASS IS NOT NULL"), 1);
    // The profile opens to be read; nothing in it can be changed.
    TfrmUserProfile profile(conn, state);
    for (QWidget* w : {profile.btnNew, profile.btnEdit, profile.btnSave, profile.btnDelete})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(shell::HeldByWriteRule(*profile.chk1));
}

TEST_F(MailForm, TheOneProfileIsEnteredWithItsPasswordMaskedAndNeverShownAgain)
{
    TfrmUserProfile f(conn, state);
    EXPECT_EQ(f.edtPwd->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(f.btnSave->isEnabled());
    testing_ui::RealUser user;
    user.Click(TfrmUserProfile::kCaption, "&New")
        .When([&] { return f.Editing(); })
        .ClickOn(TfrmUserProfile::kCaption, f.edtUserId)
        .Type(TfrmUserProfile::kCaption, "ADMIN")
        .ClickOn(TfrmUserProfile::kCaption, f.edtIp)
        .Type(TfrmUserProfile::kCaption, "mail.example.com")
        .ClickOn(TfrmUserProfile::kCaption, f.edtPwd)
        .Type(TfrmUserProfile::kCaption, "Smtp's \"pw\"")
        .ClickAt(TfrmUserProfile::kCaption,  // on the radio button's circle
                 [&](QWidget& w) -> std::optional<QPoint> { return f.rbSmtp->mapTo(&w, QPoint(8, f.rbSmtp->height() / 2)); })
        .Click(TfrmUserProfile::kCaption, "&Save")
        .When([&] { return !f.Editing(); })
        .Click(TfrmUserProfile::kCaption, "&New")  // a second row: refused
        .Answer("System only allow one User Profile for administrator.", QMessageBox::Ok)
        .Click(TfrmUserProfile::kCaption, "&Close");
    ui::ShowModal(f);
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(user.Boxes(), std::vector<QString>({"System only allow one User Profile for administrator."}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMAILPROFILE"), 1);
    // Kept in the user's own settings, quotes and all; the shared row holds none.
    EXPECT_EQ(Text("SELECT PWD FROM EMAILPROFILE"), "");
    EXPECT_EQ(shell::Secrets().Get("SmtpPassword[@mail.example.com]"), "Smtp's \"pw\"");
    EXPECT_EQ(mailout::ReadMailProfile(conn)->pwd, "Smtp's \"pw\"");
    EXPECT_EQ(Text("SELECT PROTOCAL FROM EMAILPROFILE"), "2");
    EXPECT_EQ(Text("SELECT LOGIN_REQUIRED FROM EMAILPROFILE"), "FALSE");

    TfrmUserProfile again(conn, state);
    EXPECT_TRUE(again.edtPwd->text().isEmpty());  // never put back into the field
    EXPECT_EQ(again.edtIp->text(), "mail.example.com");
    again.btnEditClick();
    again.chk1->click();  // saves at once and keeps the stored password
    EXPECT_EQ(Text("SELECT LOGIN_REQUIRED FROM EMAILPROFILE"), "TRUE");
    EXPECT_EQ(Text("SELECT PWD FROM EMAILPROFILE"), "");
    EXPECT_EQ(mailout::ReadMailProfile(conn)->pwd, "Smtp's \"pw\"");
    // A renamed account takes its password along; a view-only user moves nothing.
    again.btnEditClick();
    again.edtName->setText("payroll");
    again.btnSaveClick();
    EXPECT_EQ(shell::Secrets().Get("SmtpPassword[payroll@mail.example.com]"), "Smtp's \"pw\"");
    conn.Execute("UPDATE EMAILPROFILE SET PWD = 'Old-clear-pw', LOTUS_PASSWORD = 'Old-notes-pw', "
                 "LOTUS_USER_NAME = 'pay', LOTUS_SERVER_NAME = 'notes1'");
    state.ViewDataFlag = "T";
    EXPECT_FALSE(mailout::MoveMailPasswordsOutOfTable(conn, state));
    EXPECT_EQ(Text("SELECT PWD FROM EMAILPROFILE"), "Old-clear-pw");
    state.ViewDataFlag = "F";
    // The first user who may change the profile moves both, and wipes them from the table.
    TfrmUserProfile moved(conn, state);
    EXPECT_EQ(Text("SELECT PWD FROM EMAILPROFILE"), "");
    EXPECT_EQ(Text("SELECT LOTUS_PASSWORD FROM EMAILPROFILE"), "");
    EXPECT_EQ(shell::Secrets().Get("SmtpPassword[payroll@mail.example.com]"), "Old-clear-pw");
    EXPECT_EQ(shell::Secrets().Get("LotusPassword[pay@notes1]"), "Old-notes-pw");
    EXPECT_EQ(mailout::ReadMailProfile(conn)->lotusPassword, "Old-notes-pw");
    conn.Execute("UPDATE EMAILPROFILE SET LOGIN_REQUIRED = 'true'");
    TfrmUserProfile lower(conn, state);
    EXPECT_FALSE(lower.chk1->isChecked());
}

TEST_F(MailForm, PasswordsAreSetMaskedNeverShownAndOnlyWhenTheyCanOpenAPdf)
{
    TfrmChgPass dialog(conn, state);
    EXPECT_EQ(dialog.EditPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.EditConfirm->echoMode(), QLineEdit::Password);
    ui::DatasetModel& m = dialog.wwDBGrid1->gridModel();
    m.FetchAll();
    ASSERT_EQ(m.rowCount(), 3);  // by name: LIM, TAN, WONG
    EXPECT_EQ(m.Text(0, 0), "E2");
    ASSERT_TRUE(m.MoveTo(0));
    const struct {
        const char *a, *b, *said;
    } refused[] = {{"short", "short", "A mail password has 8 to 16 characters."},
                   {"two words x", "two words x", "A mail password is letters, digits and signs"},
                   {"Abcdefgh1", "Abcdefgh2", "The two passwords differ"}};
    for (const auto& [a, b, said] : refused) {
        dialog.EditPassword->setText(a);
        dialog.EditConfirm->setText(b);
        testing_ui::RealUser user;
        user.Click(TfrmChgPass::kCaption, "&Set Password")
            .Answer(said, QMessageBox::Ok)
            .Click(TfrmChgPass::kCaption, "&Close");
        ui::ShowModal(dialog);
        EXPECT_TRUE(user.Done());
        EXPECT_EQ(user.Boxes().size(), 1u) << a;
        EXPECT_EQ(Text("SELECT E_PASS FROM EMPLOYEE WHERE EMP_NO = 'E2'"), "") << a;
    }
    dialog.EditPassword->setText("Lim.pass.77");
    dialog.EditConfirm->setText("Lim.pass.77");
    dialog.ButtonSaveClick();
    EXPECT_EQ(Text("SELECT E_PASS FROM EMPLOYEE WHERE EMP_NO = 'E2'"), "Lim.pass.77");
    EXPECT_TRUE(dialog.EditPassword->text().isEmpty());
    for (int r = 0; r < m.rowCount(); ++r)
        for (int c = 0; c < m.columnCount(); ++c) EXPECT_NE(m.Text(r, c), "Lim.pass.77");
}


TEST_F(MailForm, PreviewHandsEachStoredFormToTheDesktopOpenerAsOneArgumentAndRemovesItAtClose)
{
    // The opener: tells its arguments through a pipe the test reads (no waiting on a clock).
    const std::string d = dir.folder();
    const std::string fifo = d + "/opened.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string opener = d + "/opener with blank.sh";
    std::ofstream(opener) << "#!/bin/sh\ncp \"$1\" '" << d << "/copy.pdf'\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" << fifo
                          << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    std::string opened;
    {
        TForm1 form(conn, state);
        form.SetTempRoot(tempRoot);
        form.SetOpener(opener);
        form.show();
        ASSERT_EQ(Listed(form).front(), "E1");
        form.Preview1Click();
        std::ifstream in(fifo);
        std::getline(in, opened);
        ASSERT_EQ(form.PreviewFiles().size(), 1u);
        EXPECT_EQ(opened, "1|" + form.PreviewFiles()[0]);
        EXPECT_EQ(fs::path(form.PreviewFiles()[0]).filename(), "E1IR8A.pdf");
        EXPECT_EQ((fs::status(fs::path(form.PreviewFiles()[0]).parent_path()).permissions() & fs::perms::all),
                  fs::perms::owner_all);
        form.close();
    }
    EXPECT_FALSE(fs::exists(opened.substr(2)));
    EXPECT_TRUE(fs::is_empty(tempRoot));
    std::ifstream copy(d + "/copy.pdf", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>());
    db::Query stored(conn);
    stored.SetSql("SELECT REPORT FROM E_IRAS WHERE EMPNO = 'E1'");
    stored.Open();
    EXPECT_EQ(bytes, stored.FieldByName("REPORT").AsBytes());  // the stored form as it is
}


TEST_F(MailForm, ASavedQueryNarrowsTheListToTheEmployeesItPicks)
{
    conn.Execute("UPDATE EMPLOYEE SET DEPARTMENT_CODE = CASE WHEN EMP_NO = 'E2' THEN 'FIN' ELSE 'ACC' END");
    conn.Execute("INSERT INTO QUERYHD (CODE, DESCRIPTION) VALUES ('ACC', 'Accounts')");
    conn.Execute("INSERT INTO QUERY (CODE, FIELD, OP, \"VALUE\", \"TYPE\") VALUES ('ACC', 'DEPARTMENT_CODE', '=', 'ACC', 'A')");
    TForm1 form(conn, state);
    testing_ui::RealUser user;
    user.When([&] { return Listed(form).size() == 3; })
        .Click(TForm1::kCaption, "Refresh Query")
        .When([&] { return Listed(form).size() == 2; })
        .Click(TForm1::kCaption, "E&xit");
    ui::ShowModal(form);
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(form.wwDBLookupComboDlg1->currentText(), "ACC");
    EXPECT_EQ(Listed(form), std::vector<std::string>({"E1", "E3"}));
    EXPECT_NE(form.SavedQueryClause().find("EMPLOYEE.DEPARTMENT_CODE = 'ACC'"), std::string::npos)
        << form.SavedQueryClause();
}

TEST_F(MailForm, SelectAllTakesTheSavedQueryAndATitleClickSortsTheList)
{
    conn.Execute("UPDATE EMPLOYEE SET DEPARTMENT_CODE = CASE WHEN EMP_NO = 'E2' THEN 'FIN' ELSE 'ACC' END");
    conn.Execute("INSERT INTO QUERYHD (CODE, DESCRIPTION) VALUES ('ACC', 'Accounts')");
    conn.Execute("INSERT INTO QUERYHD (CODE, DESCRIPTION) VALUES ('EMPTY', 'No lines')");
    conn.Execute("INSERT INTO QUERY (CODE, FIELD, OP, \"VALUE\", \"TYPE\") VALUES ('ACC', 'DEPARTMENT_CODE', '=', 'ACC', 'A')");
    TForm1 form(conn, state);
    QHeaderView* header = form.wwDBGrid1->horizontalHeader();
    auto title = [&](int column) {
        return [&, column](QWidget& w) -> std::optional<QPoint> {
            const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
            return header->viewport()->mapTo(&w, QPoint(x, header->height() / 2));
        };
    };
    std::vector<std::string> byQuery, afterSort, emptyQuery, everyone;
    std::vector<std::string> byName;
    // A right click through the window system, in the middle of the grid's rows.
    auto rightClick = [&] {
        QWidget* vp = form.wwDBGrid1->viewport();
        QTest::mouseClick(form.windowHandle(), Qt::RightButton, {}, vp->mapTo(&form, QPoint(vp->width() / 2, 5)));
        return true;
    };
    testing_ui::RealUser user;
    user.When([&] { return Listed(form).size() == 3 && form.wwDBLookupComboDlg1->currentText() == "ACC"; })
        // The Option page's "Select All": the listed employees of the saved query ACC.
        .Click(TForm1::kCaption, "Select\n&All")
        .When([&] {
            byQuery = Marked(form);
            return byQuery.size() == 2;
        })
        // A click on "Employee Name": the marks go, the list is in name order.
        .ClickAt(TForm1::kCaption, title(1))
        .When([&] {
            byName = Listed(form);
            afterSort = Marked(form);
            return form.OrderField() == "EMP_NAME";
        })
        // A query without lines: the Option page's button leaves the marks alone,
        // "Select &All" beside the query marks every listed employee.
        .When([&] {
            form.wwDBLookupComboDlg1->setCurrentIndex(form.wwDBLookupComboDlg1->findText("EMPTY"));
            return true;
        })
        .Click(TForm1::kCaption, "Select\n&All")
        .Click(TForm1::kCaption, "Select &All")
        .When([&] {
            everyone = Marked(form);
            return everyone.size() == 3;
        })
        // The grid's own menu (the right mouse button on the grid): none, then every listed row.
        .When(rightClick)
        .ChooseMenuItem("Unselect All")
        .When([&] { return form.wwDBGrid1->SelectedCount() == 0; })
        .When(rightClick)
        .ChooseMenuItem("Select All")
        .When([&] { return form.wwDBGrid1->SelectedCount() == 3; })
        .Click(TForm1::kCaption, "E&xit");
    ui::ShowModal(form);
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    std::sort(byQuery.begin(), byQuery.end());
    EXPECT_EQ(byQuery, std::vector<std::string>({"E1", "E3"}));
    EXPECT_TRUE(afterSort.empty());
    // LIM MEI LING (E2), TAN AH KOW (E1), WONG KAI (E3).
    EXPECT_EQ(byName, std::vector<std::string>({"E2", "E1", "E3"}));
    std::sort(everyone.begin(), everyone.end());
    EXPECT_EQ(everyone, std::vector<std::string>({"E1", "E2", "E3"}));
}

TEST_F(MailForm, TheFieldEditorTheMessageTextAndTheCertificateSettingAreTheUsersOwn)
{
    SmtpTestServer server(dir.folder(), {ServerMode::StartTls, "payroll", "Smtp-s3cret", {}});
    Profile(server.port());
    conn.Execute("UPDATE EMPLOYEE SET E_PASS = 'Pass-word-13'");
    const std::string folder = config + "/velmarin";
    fs::create_directories(folder);
    std::ofstream(folder + "/mpayslip.ini") << "[FIELD]\nEMP_NO=Y\nEMP_NAME=Y\nDEPARTMENT_CODE=NL\n"
                                               "[FIELDDIS]\nEMP_NO=Employee No\nDEPARTMENT_CODE=Dept. Code\n";
    std::ofstream(folder + "/MPysMemo.txt") << "Old text";
    ::chmod((folder + "/mpayslip.ini").c_str(), 0600);
    ::chmod((folder + "/MPysMemo.txt").c_str(), 0600);

    // The default transport: the server's self-signed certificate is checked against the system's.
    TForm1 form(conn, state);
    form.SetTempRoot(tempRoot);
    TForm3* editor = nullptr;
    std::vector<std::string> left0, right0, left1, right1, left2;
    auto editorUp = [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TForm3*>(w); f && f->isVisible()) editor = f;
        return editor != nullptr;
    };
    QString warningShown;
    testing_ui::RealUser user;
    user.ClickOn(TForm1::kCaption, form.wwDBGrid1->findChild<QAbstractButton*>("wwDBGrid1IButton"))
        .When([&] {
            if (!editorUp()) return false;
            left0 = TForm3::Items(*editor->ListBox1);
            right0 = TForm3::Items(*editor->ListBox2);
            return true;
        })
        .ClickAt(TForm3::kCaption, [&](QWidget& w) -> std::optional<QPoint> {
            QListWidget* l = editor->ListBox2;
            return l->viewport()->mapTo(&w, l->visualItemRect(l->item(0)).center());
        })
        .Click(TForm3::kCaption, "<")
        .When([&] {
            left1 = TForm3::Items(*editor->ListBox1);
            right1 = TForm3::Items(*editor->ListBox2);
            return right1.size() == 1;
        })
        .Click(TForm3::kCaption, "<<")
        .When([&] {
            left2 = TForm3::Items(*editor->ListBox1);
            return left2.size() == 3;
        })
        .Click(TForm3::kCaption, "&Close")
        // The message text, added to at its end and saved.
        .ClickAt(TForm1::kCaption, MenuTitle(form, "Administrator"))
        .ChooseMenuItem("Edit Mail Message")
        .PressKey(TfrmMailMsg::kCaption, Qt::Key_End, Qt::ControlModifier)
        .Type(TfrmMailMsg::kCaption, " and more")
        .Click(TfrmMailMsg::kCaption, "&Save")
        // Verified: the self-signed certificate stops the send before any mail.
        .Click(TForm1::kCaption, "Select &All")
        .Click(TForm1::kCaption, "&Send \nDocument")
        .Answer("The mail run failed: Please check SMTP server configuration on your PC.", QMessageBox::Ok)
        // Turning the check off shows its risk; No keeps it, Yes turns it off.
        .ClickAt(TForm1::kCaption, MenuTitle(form, "Administrator"))
        .ChooseMenuItem("Setting")
        .ChooseMenuItem("Verify Mail Server Certificate")
        .Answer("Without checking the mail server's certificate", QMessageBox::No)
        .When([&] { return form.VerifyCertificate1->isChecked(); })
        .ClickAt(TForm1::kCaption, MenuTitle(form, "Administrator"))
        .ChooseMenuItem("Setting")
        .ChooseMenuItem("Verify Mail Server Certificate")
        .Answer("Without checking the mail server's certificate", QMessageBox::Yes)
        .When([&] {
            warningShown = form.StatusPanel4->text();
            return !form.VerifyCertificate1->isChecked();
        })
        .Click(TForm1::kCaption, "Select &All")
        .Click(TForm1::kCaption, "&Send \nDocument")
        .Answer("IRAS Sending completed.", QMessageBox::Ok)
        .CloseWindow("Mail IRAS Checking Report")
        // Letting forms go unencrypted asks first, with its risk, and the status bar keeps saying it.
        .ClickAt(TForm1::kCaption, MenuTitle(form, "Administrator"))
        .ChooseMenuItem("Setting")
        .ChooseMenuItem("Send Forms Unencrypted To A Server Without Encryption")
        .Answer("With this on, the mails with the forms go", QMessageBox::Yes)
        .When([&] { return form.FormsInClear1->isChecked(); })
        .Click(TForm1::kCaption, "E&xit");
    ui::ShowModal(form);
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_TRUE(form.StatusPanel4->text().contains("Forms may go unencrypted"));

    // The field editor: chosen fields on the right, by caption or by name.
    EXPECT_EQ(left0, std::vector<std::string>({"Dept. Code"}));
    EXPECT_EQ(right0, std::vector<std::string>({"Employee No", "EMP_NAME"}));
    EXPECT_EQ(left1, std::vector<std::string>({"Dept. Code", "Employee No"}));
    EXPECT_EQ(right1, std::vector<std::string>({"EMP_NAME"}));
    EXPECT_EQ(left2, std::vector<std::string>({"Dept. Code", "Employee No", "EMP_NAME"}));

    // The first send found the certificate unverifiable and mailed no one; the second mailed all three.
    bool refusedCertificate = false, toldUnchecked = false;
    for (const QString& b : user.Boxes()) {
        refusedCertificate |= b.contains("certificate could not be verified");
        toldUnchecked |= b.contains("3 of 3 selected employees mailed") && b.contains("certificate was not checked");
    }
    EXPECT_TRUE(refusedCertificate);
    EXPECT_TRUE(toldUnchecked);
    EXPECT_FALSE(warningShown.isEmpty());
    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 3u);
    for (const auto& m : mails) EXPECT_TRUE(m["tls"].toBool());  // still encrypted, and signed in over TLS only
    EXPECT_TRUE(fs::is_empty(tempRoot));

    // Both files the user's alone, beside each other in his configuration folder.
    std::ifstream memo(folder + "/MPysMemo.txt");
    const std::string memoText((std::istreambuf_iterator<char>(memo)), std::istreambuf_iterator<char>());
    EXPECT_EQ(memoText, "Old text and more");
    for (const char* f : {"/MPysMemo.txt", "/mpayslip.ini"})
        EXPECT_EQ(fs::status(folder + f).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << f;
    const mailout::MailIni ini = mailout::MailIni::Load(folder + "/mpayslip.ini");
    EXPECT_EQ(ini.ReadMailIni("SMTP", "VERIFYCERTIFICATE"), "NO");
    EXPECT_EQ(ini.ReadMailIni("SMTP", "FORMSINCLEAR"), "YES");
    EXPECT_EQ(ini.ReadMailIni("FIELD", "DEPARTMENT_CODE"), "NL");  // the chooser changes nothing in the file

    // The next time the form opens it has both back, and says the check is off.
    TForm1 again(conn, state);
    again.show();
    EXPECT_EQ(again.MemoLines(), "Old text and more");
    EXPECT_FALSE(again.VerifyCertificate1->isChecked());
    EXPECT_FALSE(again.StatusPanel4->text().isEmpty());
    again.close();
}

}  // namespace
