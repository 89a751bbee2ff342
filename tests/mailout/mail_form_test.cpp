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
#include <QProcess>

#include <filesystem>
#include <iterator>

#include <sys/stat.h>
#include <fstream>

#include "mailout/form1.h"
#include "mailout/frm_chg_pass.h"
#include "mailout/frm_user_profile.h"
#include "platform/db/query.h"
#include "platform/mail/smtp_transport.h"
#include "platform/report/report.h"
#include "platform/ui/grid.h"
#include "platform/ui/modal.h"
#include "shell/signin_state.h"
#include "shell/write_rule.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/company_fixture.h"
#include "tests/support/real_user.h"
#include "tests/support/smtp_test_server.h"

namespace {

namespace fs = std::filesystem;
using testing_mail::ServerMode;
using testing_mail::SmtpTestServer;

std::string PlainPdf(const std::string& text)
{
    testing_ui::App();
    report::Document doc;
    doc.name = "form";
    report::Page page;
    report::PageItem item;
    item.rect = QRectF(20, 20, 150, 10);
    item.text = QString::fromStdString(text);
    item.font.size = 12;
    page.items.push_back(item);
    doc.pages.push_back(page);
    const QByteArray bytes = report::PdfBytes(doc);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

int QpdfCheck(const std::string& file, const std::string& password)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{"--check"};
    if (!password.empty()) args << QString::fromStdString("--password=" + password);
    p.start("qpdf", args << QString::fromStdString(file));
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The SMTP transport, holding its second mail until the user has pressed Esc.
class HoldingTransport : public mail::Transport {
public:
    explicit HoldingTransport(mail::SmtpOptions o) : smtp_(std::move(o)) {}
    void Open() override { smtp_.Open(); }
    mail::SendOutcome Send(const mail::Message& m) override
    {
        if (sends == 1)
            while (!*escPressed) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        mail::SendOutcome out = smtp_.Send(m);
        ++sends;
        return out;
    }
    void Close() noexcept override { smtp_.Close(); }

    int sends = 0;
    const bool* escPressed = nullptr;

private:
    mail::SmtpTransport smtp_;
};

class EscWatch : public QObject {
public:
    bool pressed = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) pressed = true;
        return false;
    }
};

class MailForm : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        testing_ui::App();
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

    void Store(const std::string& emp, const std::string& pdf)
    {
        conn.Execute("INSERT INTO E_IRAS (EMPNO, [YEAR], [TYPE], USERID, REPORT) VALUES (:E, '2013', '1', 'U1', :R)",
                     {{"E", db::Value::Text(emp)}, {"R", db::Value::Blob(pdf)}});
    }

    void Profile(int port)
    {
        conn.Execute(
            "INSERT INTO EMAILPROFILE (USERID, IP, NAME, EMAIL, PWD, DATAPATH, PROTOCAL, DESC1, MEMO, LOGIN_REQUIRED) "
            "VALUES ('ADMIN', :IP, 'payroll', 'payroll@example.com', 'Smtp-s3cret', '/unused', '2', "
            "'Your IR8A, $EMPLOYEE_NAME$', 'Dear $EMPLOYEE_NAME$', 'TRUE')",
            {{"IP", db::Value::Text("127.0.0.1:" + std::to_string(port))}});
    }

    std::vector<std::string> Listed(TForm1& f)
    {
        std::vector<std::string> out;
        ui::DatasetModel& m = f.wwDBGrid1->gridModel();
        m.FetchAll();
        for (int r = 0; r < m.rowCount(); ++r) out.push_back(m.Text(r, 0).toStdString());
        return out;
    }

    std::string tempRoot;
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
    form.SetTransportFactory([&](const mailout::MailProfile& p) {
        mail::SmtpOptions o = mailout::SmtpOptionsOf(p);
        o.caFile = server.certificate();
        auto t = std::make_unique<HoldingTransport>(o);
        t->escPressed = &esc.pressed;
        transport = t.get();
        return t;
    });
    const QString report = "Mail IRAS Checking Report - Mail IRAS Form 2013 successful send out employee listing";
    testing_ui::RealUser user;
    user.Click(TForm1::kCaption, "&Generate\nPassword")
        .Answer("It will overwrites all the passwords, Continue?", QMessageBox::Yes)
        .Answer("New mail passwords were generated for 5 of your employees.", QMessageBox::Ok)
        .Click(TForm1::kCaption, "Select &All")
        .Click(TForm1::kCaption, "&Send \nDocument")
        .When([&] { return transport && transport->sends >= 1; })
        .PressKey("Progress Bar", Qt::Key_Escape)
        .Answer("Terminate processing ?", QMessageBox::Yes)
        .Answer("Stopped by the user.", QMessageBox::Ok)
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
    const QJsonArray att = mails[0]["attachments"].toArray();
    ASSERT_EQ(att.size(), 1);
    const std::string file = dir.folder() + "/e1.pdf";
    std::ofstream(file, std::ios::binary)
        << QByteArray::fromHex(att[0].toObject()["data_hex"].toString().toLatin1()).toStdString();
    EXPECT_NE(QpdfCheck(file, ""), 0);
    EXPECT_EQ(QpdfCheck(file, Text("SELECT E_PASS FROM EMPLOYEE WHERE EMP_NO = 'E1'")), 0);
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
    EXPECT_EQ(Text("SELECT PWD FROM EMAILPROFILE"), "Smtp's \"pw\"");  // bound, quotes and all
    EXPECT_EQ(Text("SELECT PROTOCAL FROM EMAILPROFILE"), "2");
    EXPECT_EQ(Text("SELECT LOGIN_REQUIRED FROM EMAILPROFILE"), "FALSE");

    TfrmUserProfile again(conn, state);
    EXPECT_TRUE(again.edtPwd->text().isEmpty());  // never put back into the field
    EXPECT_EQ(again.edtIp->text(), "mail.example.com");
    again.btnEditClick();
    again.chk1->click();  // saves at once and keeps the stored password
    EXPECT_EQ(Text("SELECT LOGIN_REQUIRED FROM EMAILPROFILE"), "TRUE");
    EXPECT_EQ(Text("SELECT PWD FROM EMAILPROFILE"), "Smtp's \"pw\"");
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

}  // namespace
