// The mail-out form's Exchange and Lotus Notes pages and its zipped-forms
// command through the real event loop, each delivering through this
// system's back end to a real SMTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "mailout/form1.h"
#include "mailout/frm_user_profile.h"
#include "platform/archive/zip_writer.h"
#include "platform/db/query.h"
#include "platform/mail/mail_database.h"
#include "platform/mail/message_store.h"
#include "platform/mail/smtp_transport.h"
#include "platform/ui/modal.h"
#include "shell/data_root.h"
#include "shell/signin_state.h"
#include "shell/write_rule.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/company_fixture.h"
#include "tests/support/mail_fixture.h"
#include "tests/support/real_user.h"
#include "tests/support/recording_mail.h"
#include "tests/support/smtp_test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_mail;

const QString kReport = "Mail IRAS Checking Report";

// The form owns its Notes session; this one hands every call to a recording
// session the test keeps, and keeps the password the session was given.
class ForwardingMailDatabase : public mail::MailDatabaseSession {
public:
    // Both references are held, not owned: the recording session and the password string must
    // outlive this wrapper, which holds while they are locals of the test that runs ShowModal.
    ForwardingMailDatabase(testing_mail::RecordingMailDatabase& to, std::string& password) : to_(to), password_(password) {}
    void Initialize(const std::string& password) override
    {
        // The plain password is stored before forwarding, so the test can compare it, while the
        // recording session's call log shows it only as "***".
        password_ = password;
        to_.Initialize(password);
    }
    void InitializeUsingNotesUserName(const std::string& userName, const std::string& password) override
    {
        // Same as Initialize: the password handed to the Notes-user-name sign-in is kept unmasked
        // for the test.
        password_ = password;
        to_.InitializeUsingNotesUserName(userName, password);
    }
    void GetDbDirectory(const std::string& serverName) override { to_.GetDbDirectory(serverName); }
    void OpenDatabase(const std::string& dbName, bool failSilently) override { to_.OpenDatabase(dbName, failSilently); }
    void CreateDocument() override { to_.CreateDocument(); }
    void AppendItemValue(const std::string& item, const std::string& value) override { to_.AppendItemValue(item, value); }
    void CreateRichTextItem(const std::string& name) override { to_.CreateRichTextItem(name); }
    void CreateRichTextStyle() override { to_.CreateRichTextStyle(); }
    void SetNotesFont(int font) override { to_.SetNotesFont(font); }
    void AppendStyle() override { to_.AppendStyle(); }
    void AppendText(const std::string& text) override { to_.AppendText(text); }
    void AddNewLine(int count, bool newParagraph) override { to_.AddNewLine(count, newParagraph); }
    void EmbedObject(int type, const std::string& className, const std::string& fileName, const std::string& data,
                     const std::string& objectName) override
    {
        to_.EmbedObject(type, className, fileName, data, objectName);
    }
    void Save(bool force, bool makeResponse, bool markRead) override { to_.Save(force, makeResponse, markRead); }
    // The outcome comes back from the recording session unchanged, so the form sees exactly what
    // the recorder reports.
    mail::SendOutcome Send(bool attachForm) override { return to_.Send(attachForm); }
    void Release() noexcept override { to_.Release(); }

private:
    testing_mail::RecordingMailDatabase& to_;
    std::string& password_;
};

// Fixture shared by every test below: two ACME employees, their stored forms, an isolated settings
// folder, a temp root, and an SMTP server that demands STARTTLS and a login.
class MailFormTransports : public CompanyTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because AddEmployee and Store write through conn.
        CompanyTest::SetUp();
        testing_ui::App();
        // The settings folder sits under dir.folder(), so saved passwords land in this test's
        // folder.
        settings.emplace(dir.folder() + "/config");  // where the profile keeps its passwords
        tempRoot = dir.folder() + "/tmp";
        // Each test ends by expecting this folder to be empty, so it is created here, empty,
        // before any form runs.
        fs::create_directories(tempRoot);
        // E_PASS is the password that the first test opens E1's encrypted PDF with and that the
        // Lotus test expects in each password file; EMAIL_AC_NO is the recipient address.
        AddEmployee("E1", {{"EMP_NAME", db::Value::Text("TAN AH KOW")}, {"COMPANY_CODE", db::Value::Text("ACME")},
                           {"E_PASS", db::Value::Text("Pw-Tan-2013")}, {"EMAIL_AC_NO", db::Value::Text("tan@example.com")}});
        AddEmployee("E2", {{"EMP_NAME", db::Value::Text("LIM MEI LING")}, {"COMPANY_CODE", db::Value::Text("ACME")},
                           {"E_PASS", db::Value::Text("Lim.pass.77")}, {"EMAIL_AC_NO", db::Value::Text("lim@example.com")}});
        // E1 gets types 1 and 2 and E2 only type 1. The zip test accordingly expects both
        // employees in IR8A.ZIP, only E1 in IR8S.ZIP and nothing in APP8.ZIP.
        Store("E1", 1, PlainPdf("IR8A of E1"));
        Store("E1", 2, PlainPdf("IR8S of E1"));
        Store("E2", 1, PlainPdf("IR8A of E2"));
        // The user and password given here are the credentials the server requires; the Exchange
        // test checks that auth_user came back as "payroll".
        server = std::make_unique<SmtpTestServer>(dir.folder(), testing_mail::ServerOptions{ServerMode::StartTls, "payroll", "Smtp-s3cret", {}});
    }

    void Store(const std::string& emp, int type, const std::string& pdf)
    {
        // The year is fixed at 2013 and the type is bound as text; this year shows up in the zip
        // entry names, e.g. ACME_IR8A_E1_2013_2013.PDF.
        conn.Execute("INSERT INTO E_IRAS (EMPNO, [YEAR], [TYPE], USERID, REPORT) VALUES (:E, '2013', :T, 'U1', :R)",
                     {{"E", db::Value::Text(emp)}, {"T", db::Value::Text(std::to_string(type))}, {"R", db::Value::Blob(pdf)}});
    }

    // The one profile, on the transport given ("0" Exchange, "1" Lotus Notes, "2" SMTP).
    void Profile(const char* protocol)
    {
        mailout::MailProfile p = SmtpProfile();
        // The profile's address carries the server's ephemeral port. lotusServerName reuses it, so
        // every transport reaches the same test server.
        p.ip = "127.0.0.1:" + std::to_string(server->port());
        p.protocal = protocol;
        // $EMPLOYEE_NAME$ is replaced per employee, turning this into "Your IR8A, TAN AH KOW" for
        // E1.
        p.desc1 = "Your IR8A, $EMPLOYEE_NAME$";
        p.memo = "Dear $EMPLOYEE_NAME$";
        p.desc2 = "Your password";
        p.memo2 = "See the file.";
        // This text becomes the content of the password file attachment. For E1 it arrives as
        // "Password: Pw-Tan-2013\r\n".
        p.memo3 = "Password: $MAIL_PASSWORD$";
        p.lotusServerName = p.ip;
        p.lotusUserName = kSmtpUser;
        p.lotusPassword = kSmtpPassword;
        p.lotusFileName = "mail/payroll.nsf";
        // Tests that need a different profile change this one row with UPDATE afterwards, or
        // delete and reinsert it.
        InsertProfile(conn, p);
    }

    // The form with this system's back ends, trusting the test server's certificate.
    std::unique_ptr<TForm1> Form()
    {
        auto form = std::make_unique<TForm1>(conn, state);
        // Temp files of a run go here, which lets each test check afterwards that none were left
        // behind.
        form->SetTempRoot(tempRoot);
        const std::string ca = server->certificate();
        // Each factory copies the options it is given and sets caFile so TLS verification accepts
        // the test server. The certificate path is captured by value, so it stays valid after this
        // function returns.
        form->SetTransportFactory([ca](mail::SmtpOptions o) {
            o.caFile = ca;
            return std::make_unique<mail::SmtpTransport>(o);
        });
        // The Exchange path is served by an SMTP-backed message store that sends as the profile's
        // own address, with options derived from the profile.
        form->SetMessageStoreFactory([ca](const mailout::MailProfile& p) {
            mail::SmtpOptions o = mailout::ExchangeSmtpOptionsOf(p, "");
            o.caFile = ca;
            return std::make_unique<mail::SmtpMessageStore>(std::make_unique<mail::SmtpTransport>(o), p.email);
        });
        // The Lotus Notes path is served by an SMTP-backed mail database using the profile's Lotus
        // options.
        form->SetMailDatabaseFactory([ca](const mailout::MailProfile& p) {
            mail::SmtpOptions o = mailout::LotusSmtpOptionsOf(p);
            o.caFile = ca;
            return std::make_unique<mail::SmtpMailDatabase>(std::make_unique<mail::SmtpTransport>(o), p.email);
        });
        return form;
    }

    void TearDown() override
    {
        // The settings override is released before the base teardown, which tears down the
        // fixture's folder that the settings live in.
        settings.reset();
        CompanyTest::TearDown();
    }

    std::string tempRoot;
    std::optional<OwnSettingsFolder> settings;
    std::unique_ptr<SmtpTestServer> server;
};

TEST_F(MailFormTransports, ExchangeLogsOnSendsEachEmployeeHisEncryptedFormsAndLogsOff)
{
    Profile("0");
    auto form = Form();
    testing_ui::RealUser user;
    // The second login and second log-off each try the action in a state where it cannot proceed,
    // and expect the matching refusal box. The When steps wait until the status panel shows the
    // connection change.
    user.Click(TForm1::kCaption, "Login To \nMS Exchange")
        .When([&] { return form->StatusPanel3->text() == "MS Exchange Connection Established"; })
        .Click(TForm1::kCaption, "Login To \nMS Exchange")
        .Answer("MS Exchanges server connection already established.", QMessageBox::Ok)
        .Click(TForm1::kCaption, "Select &All")
        .Click(TForm1::kCaption, "Send\nDocu&ment")
        .Answer("IRAS Sending completed.", QMessageBox::Ok)
        .CloseWindow(kReport)
        .Click(TForm1::kCaption, "Log off  \nMS Exchange")
        .When([&] { return form->StatusPanel3->text() == "MS Exchange Connection not connected."; })
        .Click(TForm1::kCaption, "Log off  \nMS Exchange")
        .Answer("User not logon into MS Exchange Server. MS Exchanges server connection not yet established.",
                QMessageBox::Ok)
        .Click(TForm1::kCaption, "E&xit");
    // ShowModal returns once the script's final Exit click closes the form.
    ui::ShowModal(*form);
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(form->ExchangeConnected());
    EXPECT_TRUE(form->IRASByExchangeServer1->isVisible());  // the Exchange items follow the profile
    EXPECT_FALSE(form->IRASBySMTP1->isVisible());

    const auto mails = server->Mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0]["rcpt_tos"].toArray(), QJsonArray({"tan@example.com"}));
    EXPECT_EQ(mails[0]["subject"].toString(), "Your IR8A, TAN AH KOW");
    EXPECT_EQ(mails[0]["auth_user"].toString(), "payroll");
    const QJsonArray att = mails[0]["attachments"].toArray();
    ASSERT_EQ(att.size(), 2);
    // The forms are encrypted: qpdf rejects the first attachment with an empty password and
    // accepts it with E1's E_PASS.
    EXPECT_NE(QpdfCheck(dir.folder(), AttachmentBytes(att[0]), ""), 0);
    EXPECT_EQ(QpdfCheck(dir.folder(), AttachmentBytes(att[0]), "Pw-Tan-2013"), 0);
    EXPECT_EQ(mails[1]["rcpt_tos"].toArray(), QJsonArray({"lim@example.com"}));
    // The form's own session and the run's: two sign-ins, one each.
    int auths = 0;
    // Two auth events means one sign-in for the login session and one for the send run.
    for (const QString& e : server->Events()) auths += e.startsWith("auth");
    EXPECT_EQ(auths, 2);
    EXPECT_TRUE(FilesUnder(tempRoot).empty());
}

TEST_F(MailFormTransports, LotusNotesMailsEachEmployeeHisPassword)
{
    Profile("1");
    auto form = Form();
    testing_ui::RealUser user;
    user.Click(TForm1::kCaption, "Select &All")
        .Click(TForm1::kCaption, "Send\nP&assword")
        .Answer("Password Sending completed.", QMessageBox::Ok)
        .Click(TForm1::kCaption, "E&xit");
    ui::ShowModal(*form);
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    const auto mails = server->Mails();
    ASSERT_EQ(mails.size(), 2u);
    // Each expected attachment is memo3 with $MAIL_PASSWORD$ replaced by that employee's E_PASS
    // and a CRLF ending. The body is memo2 followed by a newline.
    const std::pair<const char*, const char*> expected[] = {{"tan@example.com", "Password: Pw-Tan-2013\r\n"},
                                                            {"lim@example.com", "Password: Lim.pass.77\r\n"}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(mails[i]["rcpt_tos"].toArray(), QJsonArray({expected[i].first}));
        EXPECT_EQ(mails[i]["subject"].toString(), "Your password");
        EXPECT_EQ(mails[i]["body"].toString().toStdString(), "See the file.\n");
        const QJsonArray att = mails[i]["attachments"].toArray();
        ASSERT_EQ(att.size(), 1);
        EXPECT_EQ(AttachmentBytes(att[0]), expected[i].second);
    }
    EXPECT_TRUE(FilesUnder(tempRoot).empty());
}

TEST_F(MailFormTransports, SendAllDocumentMailsTheZippedFormsToTheProfilesOwnAddress)
{
    // Protocol "2" is SMTP. The zipped-forms command mails archives to the profile's own address
    // rather than to the employees.
    Profile("2");
    auto form = Form();
    testing_ui::RealUser user;
    user.Click(TForm1::kCaption, "Select &All")
        .Click(TForm1::kCaption, "&Send All \nDocument ")
        .Answer("IRAS Sending completed.", QMessageBox::Ok)
        .Click(TForm1::kCaption, "E&xit");
    ui::ShowModal(*form);
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    ASSERT_TRUE(form->LastZippedRun());
    // packed lists every employee whose forms went into the archives, in order.
    EXPECT_EQ(form->LastZippedRun()->packed, std::vector<std::string>({"E1", "E2"}));
    const auto mails = server->Mails();
    // One mail per archive, including APP8.ZIP, which goes out with no entries because no such
    // forms are stored.
    ASSERT_EQ(mails.size(), 3u);
    const char* archives[] = {"IR8A.ZIP", "IR8S.ZIP", "APP8.ZIP"};
    const std::vector<std::vector<std::string>> entries = {
        {"ACME_IR8A_E1_2013_2013.PDF", "ACME_IR8A_E2_2013_2013.PDF"}, {"ACME_IR8S_E1_2013_2013.PDF"}, {}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mails[i]["rcpt_tos"].toArray(), QJsonArray({"payroll@example.com"}));
        EXPECT_EQ(mails[i]["subject"].toString(), "IRAS Document");
        const QJsonArray att = mails[i]["attachments"].toArray();
        ASSERT_EQ(att.size(), 1);
        EXPECT_EQ(att[0].toObject()["name"].toString(), archives[i]);
        // ZipEntryNames reads from a path, so each attachment is written out first; trunc lets the
        // same file be reused on every pass.
        const std::string zip = dir.folder() + "/z.zip";
        std::ofstream(zip, std::ios::binary | std::ios::trunc) << AttachmentBytes(att[0]);
        EXPECT_EQ(archive::ZipEntryNames(zip), entries[i]) << archives[i];
    }
    EXPECT_TRUE(FilesUnder(tempRoot).empty());
}

// Texts that would send mails without the password or forms beside their
// password: each send is refused before its first mail, naming the text.
TEST_F(MailFormTransports, ProfileTextsThatLoseOrExposeThePasswordRefuseTheSend)
{
    struct Case {
        const char* protocol;
        const char* change;
        const char* button;
        const char* box;
    };
    // Each case names a transport, an SQL change to the profile, the send button to press and the
    // start of the refusal box expected. Cases differ by transport and by which text either loses
    // or exposes the password.
    const Case cases[] = {
        {"1", "MEMO2 = NULL, MEMO3 = NULL", "Send\nP&assword",
         "The mail profile's \"Body Messages of Password Sending\" and \"Body Messages of Password File\" are empty: "
         "the password mails would not carry the employees' passwords."},
        {"2", "MEMO2 = 'Your password is in the file.', MEMO3 = 'Password: $EMPLOYEE_NO$'", "Send\n&Password",
         "Neither \"Body Messages of Password Sending\" nor \"Body Messages of Password File\" of the mail profile "
         "holds $MAIL_PASSWORD$"},
        {"1", "DESC1 = 'Forms (open with $MAIL_PASSWORD$)'", "Se&nd\nDocument",
         "The mail profile's \"IRAS Subject\" holds $MAIL_PASSWORD$: a mail with the forms must never carry"},
        {"0", "MEMO = 'Dear $EMPLOYEE_NAME$, open them with $MAIL_PASSWORD$.'", "Send\nDocu&ment",
         "The mail profile's \"Body Messages of IRAS Email (PDF)\" holds $MAIL_PASSWORD$"},
        {"2", "MEMO = '$MAIL_PASSWORD$'", "&Send All \nDocument ",
         "The mail profile's \"Body Messages of IRAS Email (PDF)\" holds $MAIL_PASSWORD$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // The profile is rebuilt for each case so that earlier changes do not carry over.
        conn.Execute("DELETE FROM EMAILPROFILE");
        Profile(c.protocol);
        conn.Execute(std::string("UPDATE EMAILPROFILE SET ") + c.change);
        auto form = Form();
        testing_ui::RealUser user;
        user.Click(TForm1::kCaption, "Select &All")
            .Click(TForm1::kCaption, c.button)
            .Answer(c.box, QMessageBox::Ok)
            .Click(TForm1::kCaption, "E&xit");
        ui::ShowModal(*form);
        EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
        EXPECT_TRUE(server->Mails().empty());
        // No server events at all shows that the refusal comes before any connection is opened.
        EXPECT_TRUE(server->Events().empty());  // not even a connection
    }
}

// A forms mail with an empty body is asked about; one without a Form IR8A is
// named in the final message; a name that holds a tag's text is sent as it is.
TEST_F(MailFormTransports, AFormsMailWithoutBodyIsAskedAboutAndOneWithoutIr8aIsNamed)
{
    Profile("0");
    // MEMO is the forms mail body; once it is null the form asks before sending.
    conn.Execute("UPDATE EMAILPROFILE SET MEMO = NULL");
    // E1's name holds the tag's literal text, to check that a substituted name is not itself
    // expanded again into the password.
    conn.Execute("UPDATE EMPLOYEE SET EMP_NAME = '$MAIL_PASSWORD$ TAN' WHERE EMP_NO = 'E1'");
    conn.Execute("DELETE FROM E_IRAS WHERE EMPNO = 'E2'");
    // E2 is left with only an IR8S, so its mail carries one attachment and it is named in the
    // final message as lacking an IR8A.
    Store("E2", 2, PlainPdf("IR8S of E2"));
    auto form = Form();
    const QString question = "The mail profile's \"Body Messages of IRAS Email (PDF)\" is empty: the employees would "
                             "get their forms without a word. Send them anyway?";
    testing_ui::RealUser user;
    user.Click(TForm1::kCaption, "Select &All")
        .Click(TForm1::kCaption, "Send\nDocu&ment")
        .Answer(question, QMessageBox::No)
        .Answer("Nothing was sent: the mail profile's \"Body Messages of IRAS Email (PDF)\" is empty.", QMessageBox::Ok)
        .Click(TForm1::kCaption, "Select &All")
        .Click(TForm1::kCaption, "Send\nDocu&ment")
        .Answer(question, QMessageBox::Yes)
        .Answer("IRAS Sending completed.", QMessageBox::Ok)
        .CloseWindow(kReport)
        .Click(TForm1::kCaption, "E&xit");
    ui::ShowModal(*form);
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    const std::vector<QString> boxes = user.Boxes();
    const auto final = std::find_if(boxes.begin(), boxes.end(),
                                    [](const QString& b) { return b.startsWith("IRAS Sending completed."); });
    ASSERT_NE(final, boxes.end());
    EXPECT_TRUE(final->contains("\nMailed without a Form IR8A of 2013 (none stored): E2.")) << final->toStdString();

    const auto mails = server->Mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0]["subject"].toString(), "Your IR8A, $MAIL_PASSWORD$ TAN");
    EXPECT_EQ(mails[1]["rcpt_tos"].toArray(), QJsonArray({"lim@example.com"}));
    EXPECT_EQ(mails[1]["attachments"].toArray().size(), 1);
    // No subject or body of either mail contains either employee's password.
    for (const QJsonObject& m : mails)
        for (const char* key : {"subject", "body"})
            for (const char* pw : {"Pw-Tan-2013", "Lim.pass.77"})
                EXPECT_FALSE(m[key].toString().contains(pw)) << key;
}

// The Lotus Notes account is entered on the profile form, its password
// masked and kept as the SMTP password is, and the password mails go
// through the Notes session with it.
TEST_F(MailFormTransports, TheLotusNotesAccountIsEnteredOnTheProfileAndUsedBySend)
{
    Profile("2");
    // Clearing the Lotus columns means every Lotus value checked later must have come from typing
    // on the profile form.
    conn.Execute("UPDATE EMAILPROFILE SET LOTUS_SERVER_NAME = NULL, LOTUS_USER_NAME = NULL, LOTUS_PASSWORD = NULL, "
                 "LOTUS_FILE_NAME = NULL");
    testing_mail::RecordingMailDatabase notes;
    std::string passwordGiven;
    auto form = Form();
    // This replaces the factory that Form installed, so the password mails go to the recorder
    // instead of the SMTP server.
    form->SetMailDatabaseFactory([&](const mailout::MailProfile&) {
        return std::make_unique<ForwardingMailDatabase>(notes, passwordGiven);
    });
    const QString profile = TfrmUserProfile::kCaption;
    auto field = [&](const char* name) {
        // Returns a locator that finds the named child. It yields nothing while the child is
        // missing or disabled, and otherwise gives a point 5 pixels in at mid-height in window
        // coordinates. name is captured by value because the outer lambda's parameter is gone by
        // the time the locator runs.
        return [&, name](QWidget& w) -> std::optional<QPoint> {
            auto* e = w.findChild<QWidget*>(name);
            if (!e || !e->isEnabled()) return std::nullopt;
            return e->mapTo(&w, QPoint(5, e->height() / 2));
        };
    };
    testing_ui::RealUser user;
    user.Click(TForm1::kCaption, "&User \nProfile")
        .Click(profile, "&Edit")
        .ClickAt(profile, [&](QWidget& w) -> std::optional<QPoint> {
            auto* r = w.findChild<QWidget*>("rbLotus");
            if (!r || !r->isEnabled()) return std::nullopt;
            return r->mapTo(&w, QPoint(8, r->height() / 2));
        })
        .ClickAt(profile, field("edtLotusServer"))
        .Type(profile, "notes.example.com")
        .ClickAt(profile, field("edtLotusUser"))
        .Type(profile, "Payroll Office/ACME")
        .ClickAt(profile, field("edtLotusPassword"))
        .Type(profile, "N0tes's \"pw\"")
        .ClickAt(profile, field("edtLotusDb"))
        .Type(profile, "mail/payroll.nsf")
        .ClickAt(profile, field("dbedt_CLIENTEMAIL"))
        .Type(profile, "client@example.com")
        .ClickAt(profile, field("dbedt_Directory"))
        .Type(profile, "/srv/iras")
        .Click(profile, "&Save")
        .Click(profile, "Close")
        .When([&] { return form->mxBtnPasswordByLotus->isVisible(); })
        .Click(TForm1::kCaption, "Select &All")
        .Click(TForm1::kCaption, "Send\nP&assword")
        .Answer("Password Sending completed.", QMessageBox::Ok)
        .Click(TForm1::kCaption, "E&xit");
    ui::ShowModal(*form);
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";

    // Reads one column of the single profile row as a string.
    auto text = [&](const char* column) {
        db::Query q(conn);
        q.SetSql(std::string("SELECT ") + column + " FROM EMAILPROFILE");
        q.Open();
        return q.Fields(0).AsString();
    };
    // Choosing the Lotus option on the form saved protocol "1".
    EXPECT_EQ(text("PROTOCAL"), "1");
    EXPECT_EQ(text("LOTUS_SERVER_NAME"), "notes.example.com");
    EXPECT_EQ(text("LOTUS_USER_NAME"), "Payroll Office/ACME");
    EXPECT_EQ(text("LOTUS_FILE_NAME"), "mail/payroll.nsf");
    EXPECT_EQ(text("CLIENT_EMAIL"), "client@example.com");
    EXPECT_EQ(text("TEMPFOLDER"), "/srv/iras");
    // Both passwords in the user's own settings, none in the shared row; the
    // SMTP one, left empty on the form, is kept.
    EXPECT_EQ(text("LOTUS_PASSWORD"), "");
    EXPECT_EQ(text("PWD"), "");
    const mailout::MailProfile saved = *mailout::ReadMailProfile(conn);
    // The Lotus password is stored in the user's secrets under a key derived from the saved
    // profile, and ReadMailProfile fills it back into lotusPassword.
    EXPECT_EQ(shell::Secrets().Get(mailout::LotusPasswordKey(saved)), "N0tes's \"pw\"");
    EXPECT_EQ(saved.lotusPassword, "N0tes's \"pw\"");
    EXPECT_EQ(saved.pwd, "Smtp-s3cret");

    EXPECT_EQ(passwordGiven, "N0tes's \"pw\"");
    // The session is signed in with the Notes user name, then finds the server's directory, then
    // opens the database, in that order, before any mail is made.
    ASSERT_GE(notes.calls.size(), 3u);
    EXPECT_EQ(notes.calls[0], "InitializeUsingNotesUserName(Payroll Office/ACME, ***)");
    EXPECT_EQ(notes.calls[1], "GetDbDirectory(notes.example.com)");
    EXPECT_EQ(notes.calls[2], "OpenDatabase(mail/payroll.nsf, True)");
    ASSERT_EQ(notes.sent.size(), 2u);
    EXPECT_EQ(notes.sent[0].to, std::vector<std::string>({"tan@example.com"}));
    // No SMTP mail is expected, because the recorder stands in for the Notes session.
    EXPECT_TRUE(server->Mails().empty());

    // Shown again, the password field stays empty and masked.
    TfrmUserProfile again(conn, state);
    EXPECT_EQ(again.edtLotusPassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(again.edtLotusPassword->text().isEmpty());
    EXPECT_EQ(again.edtLotusServer->text(), "notes.example.com");
}

TEST_F(MailFormTransports, AViewOnlyUserFindsEveryNewSendHeld)
{
    Profile("0");
    // A ViewDataFlag of "T" makes the signed-in user view-only for this form.
    state.ViewDataFlag = "T";
    auto form = Form();
    // Every send button and send menu item, for Exchange and Lotus alike, is expected to be held
    // by the write rule.
    for (QObject* c : std::initializer_list<QObject*>{form->mxXPButton2, form->mxBtnSendByExchange,
                                                      form->mxBtnPasswordByExchange, form->mxBtnSendByLotus,
                                                      form->mxBtnPasswordByLotus, form->IRASByExchangeServer1,
                                                      form->PasswordByExchangeServer1, form->IRASByLotusNote1,
                                                      form->PasswordByLotusNotes1})
        EXPECT_TRUE(shell::HeldByWriteRule(*c)) << c->objectName().toStdString();
    // Called directly, the handlers still send nothing.
    form->btn1Click();
    // The click handlers are invoked directly, bypassing the held controls, to show the handlers
    // themselves refuse to send.
    form->mpSendBySmtpClick();
    form->mpSendByExchangeClick();
    form->mpPasswordByLotusNotes1Click();
    EXPECT_TRUE(server->Mails().empty());
}

}  // namespace
