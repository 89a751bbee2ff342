// The Exchange and Lotus Notes transports and the zipped forms by SMTP.
//
// Each transport's session is called in the order, and with the arguments,
// the mail system expects (the recording sessions' logs, written out by
// hand); the back ends of this system deliver the same mails by SMTP to a
// real server on 127.0.0.1; a failing call ends the run with the mail
// system's own text and leaves nothing on disk. The zipped run mails one
// fresh archive per form, each entry the stored form encrypted with its
// employee's password.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <filesystem>
#include <fstream>

#include "mailout/mail_run.h"
#include "mailout/zipped_forms.h"
#include "platform/archive/zip_writer.h"
#include "platform/mail/mail_database.h"
#include "platform/mail/message_store.h"
#include "platform/mail/smtp_transport.h"
#include "platform/run/private_folder.h"
#include "tests/support/company_fixture.h"
#include "tests/support/mail_fixture.h"
#include "tests/support/recording_mail.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/smtp_test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_mail;

// Fixture shared by the transport tests and, through ZippedForms, by the zipped-form tests. Each
// test starts from the same profile, the same three employees of company ACME and the same seven
// stored forms, and hands its runs a temporary root that must end up empty.
class MailTransports : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        // Runs create their working files under this root. Several tests check afterwards that
        // FilesUnder(tempRoot) is empty, so it has to exist before any run starts.
        tempRoot = dir.folder() + "/tmp";
        fs::create_directories(tempRoot);
        // The profile is rebuilt from SmtpProfile() for each test, so a test that edits a field
        // (the zipped tests replace memo) does not leak that edit into the next test.
        profile = SmtpProfile();
        // Subject template. For SG-000123 it expands to "IR8A SG-000123", which both the recorded
        // calls and the SMTP mails expect.
        profile.desc1 = "IR8A $EMPLOYEE_NO$";
        profile.memo = "Dear $EMPLOYEE_NAME$,\nyour forms are attached.";
        // Left empty on purpose. The password mail then takes the fallback subject "IRAS Password"
        // that the third block of the first test expects.
        profile.desc2 = "";
        profile.memo2 = "Your password is in the file.";
        // Body of the password file. For SG-000123 the expected file content is "Password:
        // Pw-Tan-2013\r\n", so the placeholder takes his E_PASS and a CRLF is added.
        profile.memo3 = "Password: $MAIL_PASSWORD$";
        profile.lotusServerName = "mail01.example.com";
        // The Lotus account reuses the SMTP test credentials, so the Lotus SMTP back end can sign
        // in to the test server. The expected recorded call "InitializeUsingNotesUserName(payroll,
        // ***)" only matches while kSmtpUser is payroll.
        profile.lotusUserName = kSmtpUser;
        profile.lotusPassword = kSmtpPassword;
        profile.lotusFileName = "mail/payroll.nsf";

        // Two employees with a password and an address. Their passwords are what each encrypted
        // PDF must open with, and each must fail against the other's.
        AddEmployee("SG-000123", {{"EMP_NAME", db::Value::Text("TAN AH KOW")}, {"COMPANY_CODE", db::Value::Text("ACME")},
                                  {"E_PASS", db::Value::Text("Pw-Tan-2013")},
                                  {"EMAIL_AC_NO", db::Value::Text("tan@example.com")}});
        AddEmployee("SG-000124", {{"EMP_NAME", db::Value::Text("LIM MEI LING")}, {"COMPANY_CODE", db::Value::Text("ACME")},
                                  {"E_PASS", db::Value::Text("Lim.pass.77")},
                                  {"EMAIL_AC_NO", db::Value::Text("lim@example.com")}});
        // No E_PASS column is set. The zipped run therefore skips this employee with "blank
        // password", and his IR8A never appears in an archive.
        AddEmployee("SG-000125", {{"EMP_NAME", db::Value::Text("NO PASSWORD")}, {"COMPANY_CODE", db::Value::Text("ACME")},
                                  {"EMAIL_AC_NO", db::Value::Text("nopw@example.com")}});
        // SG-000123 gets types 1 and 2 for 2013 plus a 2012 form. The document runs attach only
        // his two 2013 files, so the 2012 row must not reach any mail.
        Store("SG-000123", "2013", 1, PlainPdf("IR8A of 123"));
        Store("SG-000123", "2013", 2, PlainPdf("IR8S of 123"));
        Store("SG-000123", "2012", 1, PlainPdf("IR8A of 123 for 2012"));
        Store("SG-000124", "2013", 1, PlainPdf("IR8A of 124"));
        // Type 3 is packed as AP8A into APP8.ZIP. Type 4 is mailed as PAYHIS in the document run,
        // but none of the three archives (IR8A.ZIP, IR8S.ZIP, APP8.ZIP) holds it.
        Store("SG-000124", "2013", 3, PlainPdf("Appendix 8A of 124"));
        Store("SG-000124", "2013", 4, PlainPdf("Pay history of 124"));
        Store("SG-000125", "2013", 1, PlainPdf("IR8A of 125"));
    }

    // Inserts one stored form into E_IRAS. TYPE is written as text, so 1 becomes '1', matching the
    // text comparison in the size-limit query. The PDF goes in as a blob, and the user id is fixed
    // at 'U1'.
    void Store(const std::string& emp, const std::string& year, int type, const std::string& pdf)
    {
        conn.Execute("INSERT INTO E_IRAS (EMPNO, [YEAR], [TYPE], USERID, REPORT) VALUES (:E, :Y, :T, 'U1', :R)",
                     {{"E", db::Value::Text(emp)},
                      {"Y", db::Value::Text(year)},
                      {"T", db::Value::Text(std::to_string(type))},
                      {"R", db::Value::Blob(pdf)}});
    }

    // Builds run options with the fixture's owner password and temp root. The date is pinned, so
    // every run sees the same day and the same form year.
    mailout::MailRunOptions Options(mailout::MailMode mode, std::vector<std::string> employees)
    {
        mailout::MailRunOptions o;
        o.mode = mode;
        o.employees = std::move(employees);
        o.ownerPassword = kOwnerPassword;
        o.tempRoot = tempRoot;
        o.today = core::Date::FromYmd(2014, 2, 5);
        return o;
    }

    std::string tempRoot;
    mailout::MailProfile profile;
};

// Each transport with its recording session, and the calls a two-employee
// document run makes, written out from what the mail system expects.
TEST_F(MailTransports, ATwoEmployeeRunCallsEachMailSystemInItsOwnOrder)
{
    // Expected Exchange log for SG-000123 then SG-000124. Per mail: one attachment per 2013 form
    // in type order, then body, subject, topic and class. The memo's "\n" becomes "\r\n" and a
    // trailing "\r\n" is added. Then the recipient is resolved, the message saved and submitted.
    const std::vector<std::string> exchange = {
        "MAPILogonEx(0x62)",  // the default profile, a new extended session
        "OpenMsgStore(default)",
        "CreateMessage(Outbox)",
        "CreateAttach(SG000123IR8A.pdf, ATTACH_BY_VALUE)",
        "CreateAttach(SG000123IR8S.pdf, ATTACH_BY_VALUE)",
        "PR_BODY=Dear TAN AH KOW,\r\nyour forms are attached.\r\n",
        "PR_SUBJECT=IR8A SG-000123",
        "PR_CONVERSATION_TOPIC=IR8A SG-000123",
        "PR_MESSAGE_CLASS=IPM.Note",
        "ResolveName(SMTP:tan@example.com/1)",
        "SaveChanges",
        "SubmitMessage",
        "CreateMessage(Outbox)",
        "CreateAttach(SG000124IR8A.pdf, ATTACH_BY_VALUE)",
        "CreateAttach(SG000124AP8A.pdf, ATTACH_BY_VALUE)",
        "CreateAttach(SG000124PAYHIS.pdf, ATTACH_BY_VALUE)",
        "PR_BODY=Dear LIM MEI LING,\r\nyour forms are attached.\r\n",
        "PR_SUBJECT=IR8A SG-000124",
        "PR_CONVERSATION_TOPIC=IR8A SG-000124",
        "PR_MESSAGE_CLASS=IPM.Note",
        "ResolveName(SMTP:lim@example.com/1)",
        "SaveChanges",
        "SubmitMessage",
        "Logoff",  // once, for the whole run
    };
    // Builds the expected Lotus calls for one memo. The body is rebuilt line by line: each line of
    // the memo becomes an AppendText followed by one AddNewLine, after a style carrying
    // NotesFont=4 is appended.
    auto memo = [](const std::string& to, const std::string& subject, const std::string& name,
                   std::vector<std::string> files) {
        std::vector<std::string> calls = {"CreateDocument",
                                          "AppendItemValue(SendTo, " + to + ")",
                                          "AppendItemValue(Subject, " + subject + ")",
                                          "CreateRichTextItem(Body)",
                                          "CreateRichTextStyle",
                                          "NotesFont=4",
                                          "AppendStyle",
                                          "AppendText(Dear " + name + ",)",
                                          "AddNewLine(1, False)",
                                          "AppendText(your forms are attached.)",
                                          "AddNewLine(1, False)"};
        // One EmbedObject per file, in the order given, after the body text. The memo is then
        // saved and sent.
        for (const std::string& f : files) calls.push_back("EmbedObject(1454, \"\", " + f + ", Booking)");
        calls.push_back("Save(True, False, False)");
        calls.push_back("Send(False)");
        return calls;
    };
    // The password is always logged as ***, so the log itself is checked for leaks at the end of
    // the Lotus block. The server name and database path come straight from the profile's Lotus
    // fields.
    std::vector<std::string> lotus = {"InitializeUsingNotesUserName(payroll, ***)", "GetDbDirectory(mail01.example.com)",
                                      "OpenDatabase(mail/payroll.nsf, True)"};
    // Concatenates both memos between the session opening and the single Release, matching the
    // one-session-per-run order seen on the Exchange side.
    for (const auto& part : {memo("tan@example.com", "IR8A SG-000123", "TAN AH KOW", {"SG000123IR8A.pdf", "SG000123IR8S.pdf"}),
                             memo("lim@example.com", "IR8A SG-000124", "LIM MEI LING",
                                  {"SG000124IR8A.pdf", "SG000124AP8A.pdf", "SG000124PAYHIS.pdf"})})
        lotus.insert(lotus.end(), part.begin(), part.end());
    lotus.push_back("Release");

    {
        // The recording store logs each call as text and keeps the submitted messages. That lets
        // the test inspect the encrypted attachment bytes as well as the call order.
        testing_mail::RecordingMessageStore store;
        mail::ExchangeTransport transport(store);
        testing_run::RecordingReporter reporter;
        const auto out = mailout::RunMailOut(conn, state, profile, transport,
                                             Options(mailout::MailMode::Documents, {"SG-000123", "SG-000124"}), reporter);
        EXPECT_EQ(out.result, run::Result::Completed) << out.error;
        // Only the two selected employees are reported sent, in selection order. SG-000125 was not
        // selected.
        EXPECT_EQ(out.sent, std::vector<std::string>({"SG-000123", "SG-000124"}));
        EXPECT_EQ(store.calls, exchange);
        ASSERT_EQ(store.submitted.size(), 2u);
        EXPECT_EQ(QpdfCheck(dir.folder(), store.submitted[0].attachments[0].data, ""), 2);  // encrypted
        EXPECT_EQ(QpdfCheck(dir.folder(), store.submitted[0].attachments[0].data, "Pw-Tan-2013"), 0);
    }
    {
        testing_mail::RecordingMailDatabase database;
        mail::NotesTransport transport(database, {profile.lotusServerName, profile.lotusFileName, profile.lotusUserName,
                                                  profile.lotusPassword});
        testing_run::RecordingReporter reporter;
        reporter.Reply(true);  // the same employees again, through another transport
        const auto out = mailout::RunMailOut(conn, state, profile, transport,
                                             Options(mailout::MailMode::Documents, {"SG-000123", "SG-000124"}), reporter);
        EXPECT_EQ(out.result, run::Result::Completed) << out.error;
        EXPECT_EQ(database.calls, lotus);
        // Checks every recorded call string, so the real password may appear nowhere, not only in
        // the logon call.
        for (const std::string& c : database.calls) EXPECT_FALSE(Has(c, kSmtpPassword)) << c;
    }
    {  // Without a Lotus user name the session opens on the password alone.
        testing_mail::RecordingMailDatabase database;
        // Server and user name are blank. The expected log then starts with Initialize(***)
        // instead of InitializeUsingNotesUserName, and GetDbDirectory is called with an empty
        // server.
        mail::NotesTransport transport(database, {"", "names.nsf", "", "pw"});
        testing_run::RecordingReporter reporter;
        mailout::RunMailOut(conn, state, profile, transport, Options(mailout::MailMode::Passwords, {"SG-000123"}),
                            reporter);
        // Only the first five calls are compared. The rest of the password mail is checked through
        // what the database recorded as sent.
        ASSERT_GE(database.calls.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(database.calls.begin(), database.calls.begin() + 5),
                  std::vector<std::string>({"Initialize(***)", "GetDbDirectory()", "OpenDatabase(names.nsf, True)",
                                            "CreateDocument", "AppendItemValue(SendTo, tan@example.com)"}));
        // The password mail's subject falls back to "IRAS Password"; its file carries his password.
        ASSERT_EQ(database.sent.size(), 1u);
        EXPECT_EQ(database.sent[0].subject, "IRAS Password");
        ASSERT_EQ(database.sent[0].attachments.size(), 1u);
        // The file name is the employee number followed by the year, here "SG-000123" + "2013".
        // The hyphen is kept, unlike in the document file names.
        EXPECT_EQ(database.sent[0].attachments[0].name, "SG-0001232013.txt");
        EXPECT_EQ(database.sent[0].attachments[0].data, "Password: Pw-Tan-2013\r\n");
    }
}

// A run's files are not counted against a fixed number of slots: the 101st
// file of a run is attached like the first.
TEST_F(MailTransports, ARunAttachesMoreThanAHundredFilesEachToItsOwnMail)
{
    // One PDF body serves every employee. Each copy must still be encrypted separately, because
    // the last one opens only with M150's own password.
    const std::string pdf = PlainPdf("IR8A");
    std::vector<std::string> employees;
    // 51 employees, M100 to M150, each with types 1 and 2, give 102 files. The 101st and 102nd
    // both belong to the last employee.
    for (int i = 0; i < 51; ++i) {
        const std::string no = "M" + std::to_string(100 + i);
        AddEmployee(no, {{"EMP_NAME", db::Value::Text("STAFF " + no)}, {"E_PASS", db::Value::Text("Pw-" + no + "-x")},
                         {"EMAIL_AC_NO", db::Value::Text(no + "@example.com")}});
        Store(no, "2013", 1, pdf);
        Store(no, "2013", 2, pdf);
        employees.push_back(no);
    }
    testing_mail::RecordingMessageStore store;
    mail::ExchangeTransport transport(store);
    testing_run::RecordingReporter reporter;
    const auto out =
        mailout::RunMailOut(conn, state, profile, transport, Options(mailout::MailMode::Documents, employees), reporter);
    EXPECT_EQ(out.result, run::Result::Completed) << out.error;
    EXPECT_EQ(out.sent.size(), 51u);
    // 51 mails times two files gives the 102 attachments the run reports.
    EXPECT_EQ(out.attachments, 102);
    ASSERT_EQ(store.submitted.size(), 51u);
    const mail::Message& last = store.submitted.back();
    EXPECT_EQ(last.to, std::vector<std::string>({"M150@example.com"}));
    ASSERT_EQ(last.attachments.size(), 2u);
    // The document file name is the employee number with any hyphen dropped, followed by the form
    // code. M150 has no hyphen, so it reads M150IR8S.
    EXPECT_EQ(last.attachments[1].name, "M150IR8S.pdf");
    EXPECT_EQ(QpdfCheck(dir.folder(), last.attachments[1].data, "Pw-M150-x"), 0);
    EXPECT_TRUE(FilesUnder(tempRoot).empty());
}

// A call that fails ends the run with the mail system's own text; the
// session is let go once and nothing of the forms stays on disk.
TEST_F(MailTransports, AFailingCallEndsTheRunWithItsOwnTextAndLeavesNothingBehind)
{
    // One failure scenario. transport selects the session type. call is the session method made to
    // fail. mailed is how many employees the run may still report sent.
    struct Case {
        const char* transport;
        const char* call;
        std::string error;     // the run's failure text
        const char* lastCall;  // the session's last call
        size_t mailed;
    };
    const Case cases[] = {
        {"exchange", "Logon", "The MAPI Error!", "MAPILogonEx(0x62)", 0},
        {"exchange", "SubmitMessage", "The MAPI Error!", "Logoff", 0},
        {"lotus", "OpenDatabase", "Please check Lotus Notes configuration on your PC. Notes error: File does not exist",
         "Release", 0},
        {"lotus", "EmbedObject", "Please check Lotus Notes configuration on your PC. Notes error: File does not exist",
         "Release", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.transport) + " " + c.call);
        testing_mail::RecordingMessageStore store;
        testing_mail::RecordingMailDatabase database;
        // Both recorders get the failing call, because only the one wrapped by the chosen
        // transport is ever called.
        store.failCall = database.failCall = c.call;
        std::unique_ptr<mail::Transport> transport;
        auto options = Options(mailout::MailMode::Documents, {"SG-000123", "SG-000124"});
        if (std::string(c.transport) == "exchange") {
            transport = std::make_unique<mail::ExchangeTransport>(store);
            options.transportFailure.clear();
        } else {
            transport = std::make_unique<mail::NotesTransport>(database, mail::NotesAccount{"srv", "db.nsf", "u", "p"});
            options.transportFailure = "Please check Lotus Notes configuration on your PC.";
        }
        testing_run::RecordingReporter reporter;
        reporter.Reply(true);  // the same employees again, through another transport
        const auto out = mailout::RunMailOut(conn, state, profile, *transport, options, reporter);
        EXPECT_EQ(out.result, run::Result::Failed);
        EXPECT_EQ(out.error, c.error);
        EXPECT_EQ(out.sent.size(), c.mailed);
        const auto& calls = std::string(c.transport) == "exchange" ? store.calls : database.calls;
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), c.lastCall);
        // Exactly one Logoff or Release per run once a session was opened, and none when the logon
        // itself failed.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("Logoff")) +
                      std::count(calls.begin(), calls.end(), std::string("Release")),
                  std::string(c.lastCall) == "MAPILogonEx(0x62)" ? 0 : 1);
        EXPECT_TRUE(FilesUnder(tempRoot).empty());
    }
}

// The back ends of this system: the same mails, by SMTP over STARTTLS with
// the account signed in, to the server named for the transport.
TEST_F(MailTransports, TheBackEndsOfThisSystemDeliverTheSameMailsByAuthenticatedSmtp)
{
    // The same document run goes once through each transport's SMTP back end. Each gets its own
    // folder and test server, so the mails and events seen belong to that transport alone.
    for (const char* kind : {"exchange", "lotus"}) {
        SCOPED_TRACE(kind);
        const std::string folder = dir.folder() + "/" + kind;
        fs::create_directories(folder);
        // The test server demands STARTTLS and accepts only the test account. A mail that arrives
        // therefore proves TLS and sign-in, which are also read back from each mail.
        SmtpTestServer server(folder, {ServerMode::StartTls, kSmtpUser, kSmtpPassword, {}});
        std::unique_ptr<mail::MessageStoreSession> store;
        std::unique_ptr<mail::MailDatabaseSession> database;
        std::unique_ptr<mail::Transport> transport;
        if (std::string(kind) == "exchange") {
            // ToServer points the options built from the profile at this test server. The back end
            // under test still derives everything else from the profile.
            const mail::SmtpOptions o = ToServer(mailout::ExchangeSmtpOptionsOf(profile, ""), server);
            store = std::make_unique<mail::SmtpMessageStore>(std::make_unique<mail::SmtpTransport>(o), profile.email);
            transport = std::make_unique<mail::ExchangeTransport>(*store);
        } else {
            mailout::MailProfile p = profile;
            p.lotusServerName = "127.0.0.1";
            const mail::SmtpOptions o = ToServer(mailout::LotusSmtpOptionsOf(p), server);
            database = std::make_unique<mail::SmtpMailDatabase>(std::make_unique<mail::SmtpTransport>(o), profile.email);
            transport = std::make_unique<mail::NotesTransport>(*database, mail::NotesAccount{"127.0.0.1", "m.nsf", kSmtpUser, kSmtpPassword});
        }
        testing_run::RecordingReporter reporter;
        reporter.Reply(true);  // the same employees again, through another transport
        const auto out = mailout::RunMailOut(conn, state, profile, *transport,
                                             Options(mailout::MailMode::Documents, {"SG-000123", "SG-000124"}), reporter);
        EXPECT_EQ(out.result, run::Result::Completed) << out.error;
        const auto mails = server.Mails();
        ASSERT_EQ(mails.size(), 2u);
        EXPECT_EQ(mails[0]["rcpt_tos"].toArray(), QJsonArray({"tan@example.com"}));
        EXPECT_EQ(mails[0]["mail_from"].toString(), "payroll@example.com");
        EXPECT_EQ(mails[0]["subject"].toString(), "IR8A SG-000123");
        // Over SMTP the memo keeps "\n" line ends and gains a trailing "\n", unlike the "\r\n"
        // recorded for Exchange.
        EXPECT_EQ(mails[0]["body"].toString(), "Dear TAN AH KOW,\nyour forms are attached.\n");
        EXPECT_TRUE(mails[0]["tls"].toBool());
        EXPECT_EQ(mails[0]["auth_user"].toString(), kSmtpUser);
        const QJsonArray att = mails[0]["attachments"].toArray();
        ASSERT_EQ(att.size(), 2);
        EXPECT_EQ(att[0]["name"].toString(), "SG000123IR8A.pdf");
        EXPECT_EQ(att[1]["name"].toString(), "SG000123IR8S.pdf");
        // The first attachment must refuse an empty password and Lim's password, and open only
        // with Tan's.
        EXPECT_NE(QpdfCheck(folder, AttachmentBytes(att[0]), ""), 0);
        EXPECT_NE(QpdfCheck(folder, AttachmentBytes(att[0]), "Lim.pass.77"), 0);
        EXPECT_EQ(QpdfCheck(folder, AttachmentBytes(att[0]), "Pw-Tan-2013"), 0);
        EXPECT_EQ(mails[1]["rcpt_tos"].toArray(), QJsonArray({"lim@example.com"}));
        EXPECT_EQ(mails[1]["attachments"].toArray().size(), 3);
        // One connection for the run, signed in once, over TLS.
        int connects = 0;
        // Counts connect events. Exactly one means both mails of the run went over a single
        // connection.
        for (const QString& e : server.Events()) connects += e.startsWith("connect");
        EXPECT_EQ(connects, 1);
        EXPECT_TRUE(FilesUnder(tempRoot).empty());
    }
}

// Adds zipped-run options and a helper to the transport fixture. The employees, forms and profile
// stay the same.
class ZippedForms : public MailTransports {
protected:
    // Zipped runs take the same owner password and temp root as mail runs. These options carry no
    // date and no mode.
    mailout::ZippedFormsOptions ZipOptions(std::vector<std::string> employees)
    {
        mailout::ZippedFormsOptions o;
        o.employees = std::move(employees);
        o.ownerPassword = kOwnerPassword;
        o.tempRoot = tempRoot;
        return o;
    }

    // The archive of a mail, written to a file of the test.
    std::string Archive(const QJsonObject& mail, const std::string& file)
    {
        // A zipped mail must carry exactly one attachment, the archive. Its bytes are written out
        // so the zip reader can open them as a file.
        const QJsonArray att = mail["attachments"].toArray();
        EXPECT_EQ(att.size(), 1);
        const std::string path = dir.folder() + "/" + file;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << AttachmentBytes(att[0]);
        return path;
    }
};

TEST_F(ZippedForms, OneArchivePerFormIsMailedToTheProfilesOwnAddressEachEntryEncryptedForItsEmployee)
{
    // The placeholder is expected back unreplaced in each archive mail body.
    profile.memo = "Forms of $EMPLOYEE_NAME$ attached.";  // sent as stored
    SmtpTestServer server(dir.folder(), {ServerMode::StartTls, kSmtpUser, kSmtpPassword, {}});
    // A single SMTP transport to the test server, built from the profile's own SMTP options. Every
    // archive is mailed to the profile's address.
    mail::SmtpTransport transport(ToServer(mailout::SmtpOptionsOf(profile), server));
    testing_run::RecordingReporter reporter;
    const auto out = mailout::SendZippedForms(conn, state, profile, transport,
                                              ZipOptions({"SG-000124", "SG-000123", "SG-000125"}), reporter);
    EXPECT_EQ(out.result, run::Result::Completed) << out.error;
    // Packing follows the selection order, SG-000124 before SG-000123. That is also the entry
    // order inside IR8A.ZIP.
    EXPECT_EQ(out.packed, std::vector<std::string>({"SG-000124", "SG-000123"}));
    ASSERT_EQ(out.skipped.size(), 1u);
    EXPECT_EQ(out.skipped[0].empNo, "SG-000125");
    EXPECT_EQ(out.skipped[0].reason, "blank password");

    const auto mails = server.Mails();
    // IR8A.ZIP, IR8S.ZIP and APP8.ZIP are mailed in that order, one mail each.
    ASSERT_EQ(mails.size(), 3u);  // the last mail of the run is APP8.ZIP's
    const struct {
        const char* archive;
        std::vector<std::pair<std::string, std::string>> entries;  // name, its employee's password
    } expected[] = {
        {"IR8A.ZIP", {{"ACME_IR8A_SG-000124_2013_2013.PDF", "Lim.pass.77"}, {"ACME_IR8A_SG-000123_2013_2013.PDF", "Pw-Tan-2013"}}},
        {"IR8S.ZIP", {{"ACME_IR8S_SG-000123_2013_2013.PDF", "Pw-Tan-2013"}}},
        {"APP8.ZIP", {{"ACME_AP8A_SG-000124_2013_2013.PDF", "Lim.pass.77"}}},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].archive);
        const QJsonObject& m = mails[i];
        EXPECT_EQ(m["rcpt_tos"].toArray(), QJsonArray({"payroll@example.com"}));
        EXPECT_EQ(m["mail_from"].toString(), "payroll@example.com");
        EXPECT_EQ(m["subject"].toString(), "IRAS Document");
        EXPECT_EQ(m["body"].toString().toStdString(), "Forms of $EMPLOYEE_NAME$ attached.");
        EXPECT_EQ(m["attachments"].toArray()[0].toObject()["name"].toString(), expected[i].archive);
        const std::string zip = Archive(m, expected[i].archive);
        std::vector<std::string> names;
        for (const auto& e : expected[i].entries) names.push_back(e.first);
        EXPECT_EQ(archive::ZipEntryNames(zip), names);
        for (const auto& [name, password] : expected[i].entries) {
            const std::string pdf = archive::ZipEntryData(zip, name);
            EXPECT_NE(QpdfCheck(dir.folder(), pdf, ""), 0) << name;
            EXPECT_EQ(QpdfCheck(dir.folder(), pdf, password), 0) << name;
            // Each entry is also tried with the other employee's password, which must fail. This
            // proves every entry is encrypted for its own employee.
            EXPECT_NE(QpdfCheck(dir.folder(), pdf, password == "Lim.pass.77" ? "Pw-Tan-2013" : "Lim.pass.77"), 0) << name;
        }
        EXPECT_TRUE(out.archives[i].sent);
    }
    EXPECT_TRUE(FilesUnder(tempRoot).empty());
    const std::string message = mailout::DescribeZippedForms(out, profile, state);
    EXPECT_TRUE(Has(message, "IRAS Sending completed.")) << message;
    // 2 of 3 counts packed against selected employees. The left-out employee is named with his
    // reason further down.
    EXPECT_TRUE(Has(message, "2 of 3 selected employees packed, 1 left out.")) << message;
    EXPECT_TRUE(Has(message, "IR8A.ZIP (2 forms) mailed to payroll@example.com.")) << message;
    EXPECT_TRUE(Has(message, "SG-000125 (blank password)")) << message;
}

TEST_F(ZippedForms, AFormTypeWithoutFormsStillGetsItsArchiveMailAndAFreshRunCarriesNothingOld)
{
    // Two runs on one fixture. The second selects a different employee, and its archives must hold
    // only his forms, not the first run's.
    for (int run = 0; run < 2; ++run) {
        testing_mail::RecordingTransport transport;
        testing_run::RecordingReporter reporter;
        const auto out = mailout::SendZippedForms(conn, state, profile, transport,
                                                  ZipOptions({run == 0 ? "SG-000124" : "SG-000123"}), reporter);
        // Three mails in both runs, even when one archive has no entries. SG-000124 has no IR8S
        // and SG-000123 no AP8A.
        ASSERT_EQ(transport.sent.size(), 3u);
        const std::string zip = dir.folder() + "/r.zip";
        const std::vector<std::vector<std::string>> names =
            run == 0 ? std::vector<std::vector<std::string>>{{"ACME_IR8A_SG-000124_2013_2013.PDF"},
                                                             {},
                                                             {"ACME_AP8A_SG-000124_2013_2013.PDF"}}
                     : std::vector<std::vector<std::string>>{{"ACME_IR8A_SG-000123_2013_2013.PDF"},
                                                             {"ACME_IR8S_SG-000123_2013_2013.PDF"},
                                                             {}};
        for (size_t i = 0; i < 3; ++i) {
            // One file is overwritten for each archive. trunc keeps bytes of a longer earlier
            // archive from trailing the current one.
            std::ofstream(zip, std::ios::binary | std::ios::trunc) << transport.sent[i].attachments.at(0).data;
            EXPECT_EQ(archive::ZipEntryNames(zip), names[i]) << run << " " << i;
        }
        // archives[1] is IR8S.ZIP: SG-000124 has no IR8S form, SG-000123 has one.
        EXPECT_EQ(out.archives[1].forms, run == 0 ? 0 : 1);
        EXPECT_TRUE(FilesUnder(tempRoot).empty());
    }
}

TEST_F(ZippedForms, AnArchiveBeyondTheMailLimitGoesInNumberedPartsEachTakenByTheServer)
{
    // Each part below the limit: room for one IR8A form, not for two.
    const long long largest = std::stoll(Text("SELECT MAX(LENGTH(REPORT)) FROM E_IRAS WHERE [TYPE] = '1'"));
    // The limit is 8 KiB plus twice the memo length plus the largest IR8A, taken times 3/2 and
    // then times 78/57 in integer steps. With a 570-byte largest and the 46-character memo: 8192 +
    // 92 + 570*3/2*78/57 (855*78/57 = 1170) = 9454.
    const long long limit = 8 * 1024 + 2 * static_cast<long long>(profile.memo.size()) + largest * 3 / 2 * 78 / 57;
    testing_mail::ServerOptions so{ServerMode::StartTls, kSmtpUser, kSmtpPassword, {}};
    so.sizeLimit = limit;  // the server takes nothing larger
    SmtpTestServer server(dir.folder(), so);
    mail::SmtpTransport transport(ToServer(mailout::SmtpOptionsOf(profile), server));
    testing_run::RecordingReporter reporter;
    auto options = ZipOptions({"SG-000123", "SG-000124"});
    // The run splits at the same limit the server enforces, so each part must be accepted by the
    // server.
    options.partLimitBytes = limit;
    const auto out = mailout::SendZippedForms(conn, state, profile, transport, options, reporter);
    EXPECT_EQ(out.result, run::Result::Completed) << out.error;

    const auto mails = server.Mails();
    // IR8A.ZIP outgrows the limit and becomes IR8A-1 and IR8A-2, each with a single form. IR8S and
    // APP8 stay whole under their usual names.
    const char* const names[] = {"IR8A-1.ZIP", "IR8A-2.ZIP", "IR8S.ZIP", "APP8.ZIP"};
    const char* const entries[] = {"ACME_IR8A_SG-000123_2013_2013.PDF", "ACME_IR8A_SG-000124_2013_2013.PDF",
                                   "ACME_IR8S_SG-000123_2013_2013.PDF", "ACME_AP8A_SG-000124_2013_2013.PDF"};
    ASSERT_EQ(mails.size(), 4u);
    ASSERT_EQ(out.archives.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_TRUE(out.archives[i].sent);
        EXPECT_EQ(mails[i]["attachments"].toArray()[0].toObject()["name"].toString(), names[i]);
        EXPECT_LT(mails[i]["raw"].toString().size(), limit);
        // Each part a whole archive of its own.
        EXPECT_EQ(archive::ZipEntryNames(Archive(mails[i], names[i])), std::vector<std::string>({entries[i]}));
    }
    // Only a split archive's mails name the part in the subject. IR8S.ZIP keeps the plain subject.
    EXPECT_EQ(mails[1]["subject"].toString(), "IRAS Document (IR8A-2.ZIP, part 2 of 2)");
    EXPECT_EQ(mails[2]["subject"].toString(), "IRAS Document");
    const std::string message = mailout::DescribeZippedForms(out, profile, state);
    EXPECT_TRUE(Has(message, "IR8A-1.ZIP (1 form, part 1 of 2) mailed to payroll@example.com.")) << message;
    EXPECT_TRUE(Has(message, "IR8A-2.ZIP (1 form, part 2 of 2) mailed to payroll@example.com.")) << message;
    EXPECT_TRUE(FilesUnder(tempRoot).empty());
}

TEST_F(ZippedForms, AStoppedAFailedAndARefusedRunLeaveNothingOnDisk)
{
    {  // A folder a killed run left (its lock held by no one) is swept by the next run.
        // A folder named with the zipped-forms prefix that holds a run lock file and a form. The
        // next run must remove it, not leave it next to its own.
        const std::string left = tempRoot + "/" + mailout::kZippedFormsFolderPrefix + "-Ab12Cd";
        fs::create_directories(left);
        std::ofstream(left + "/" + run::kRunFolderLock) << "";
        std::ofstream(left + "/form-1.pdf") << PlainPdf("a form a killed run left");
        testing_mail::RecordingTransport transport;
        testing_run::RecordingReporter reporter;
        mailout::SendZippedForms(conn, state, profile, transport, ZipOptions({"SG-000123"}), reporter);
        EXPECT_FALSE(fs::exists(left));
        EXPECT_TRUE(FilesUnder(tempRoot).empty());
    }
    {  // Esc at the first archive mail's step: the employees were packed, nothing mailed.
        testing_mail::RecordingTransport transport;
        testing_run::RecordingReporter reporter;
        // With two employees, step 3 comes after both are packed and before any mail. All three
        // archives are reported unsent.
        reporter.StopAtStep(3);
        reporter.Reply(true);
        const auto out =
            mailout::SendZippedForms(conn, state, profile, transport, ZipOptions({"SG-000123", "SG-000124"}), reporter);
        EXPECT_EQ(out.result, run::Result::Stopped);
        EXPECT_TRUE(transport.sent.empty());
        ASSERT_EQ(out.archives.size(), 3u);
        for (const auto& a : out.archives) EXPECT_FALSE(a.sent);
        EXPECT_TRUE(FilesUnder(tempRoot).empty());
        EXPECT_TRUE(Has(mailout::DescribeZippedForms(out, profile, state), "APP8.ZIP (1 form) not mailed."));
    }
    {  // Esc between the first and the second archive: the first stays sent.
        testing_mail::RecordingTransport transport;
        testing_run::RecordingReporter reporter;
        // With one employee, step 3 falls after IR8A.ZIP is mailed. The run still closes the
        // transport as its last call.
        reporter.StopAtStep(3);  // the one employee, IR8A.ZIP, then Esc
        reporter.Reply(true);
        const auto out = mailout::SendZippedForms(conn, state, profile, transport, ZipOptions({"SG-000123"}), reporter);
        EXPECT_EQ(out.result, run::Result::Stopped);
        ASSERT_EQ(transport.sent.size(), 1u);
        EXPECT_EQ(transport.sent[0].attachments[0].name, "IR8A.ZIP");
        EXPECT_EQ(transport.calls.back(), "close");
        EXPECT_TRUE(FilesUnder(tempRoot).empty());
    }
    {  // The server cannot be reached: failed with its own text, nothing left.
        testing_mail::RecordingTransport transport;
        // The open fails, so the run fails with the transport's text unchanged and its packed
        // files are removed.
        transport.failOpen = "Cannot connect to 127.0.0.1";
        testing_run::RecordingReporter reporter;
        const auto out = mailout::SendZippedForms(conn, state, profile, transport, ZipOptions({"SG-000123"}), reporter);
        EXPECT_EQ(out.result, run::Result::Failed);
        EXPECT_EQ(out.error, "Cannot connect to 127.0.0.1");
        EXPECT_TRUE(FilesUnder(tempRoot).empty());
    }
    {  // The server refuses the address: each archive is told and the next still mailed.
        testing_mail::RecordingTransport transport;
        // Each mail to the profile's address is refused, yet the run completes. All three archives
        // are reported unsent rather than stopping at the first.
        transport.refuse = {"payroll@example.com"};
        testing_run::RecordingReporter reporter;
        const auto out = mailout::SendZippedForms(conn, state, profile, transport, ZipOptions({"SG-000123"}), reporter);
        EXPECT_EQ(out.result, run::Result::Completed);
        ASSERT_EQ(out.archives.size(), 3u);
        for (const auto& a : out.archives) EXPECT_FALSE(a.sent);
        EXPECT_TRUE(FilesUnder(tempRoot).empty());
    }
    {  // A view-only user or a missing owner password: refused before anything is made.
        testing_mail::RecordingTransport transport;
        testing_run::RecordingReporter reporter;
        shell::TSignInState viewer = state;
        // A view-data flag of "T" is refused just like a blank owner password. The recorder shows
        // neither attempt reached the transport.
        viewer.ViewDataFlag = "T";
        EXPECT_EQ(mailout::SendZippedForms(conn, viewer, profile, transport, ZipOptions({"SG-000123"}), reporter).result,
                  run::Result::Refused);
        auto o = ZipOptions({"SG-000123"});
        o.ownerPassword.clear();
        EXPECT_EQ(mailout::SendZippedForms(conn, state, profile, transport, o, reporter).result, run::Result::Refused);
        EXPECT_TRUE(transport.calls.empty());
        EXPECT_TRUE(FilesUnder(tempRoot).empty());
    }
}

TEST_F(ZippedForms, AnEmployeeNumberThatWouldNameAFolderInsideTheArchiveIsLeftOut)
{
    // An employee number containing "../" would make the entry name a path. That employee is
    // skipped, not packed.
    AddEmployee("../X1", {{"EMP_NAME", db::Value::Text("SLASH")}, {"COMPANY_CODE", db::Value::Text("ACME")},
                          {"E_PASS", db::Value::Text("Pw-slash-1")}});
    Store("../X1", "2013", 1, PlainPdf("IR8A of slash"));
    testing_mail::RecordingTransport transport;
    testing_run::RecordingReporter reporter;
    const auto out = mailout::SendZippedForms(conn, state, profile, transport, ZipOptions({"../X1"}), reporter);
    EXPECT_TRUE(out.packed.empty());
    ASSERT_EQ(out.skipped.size(), 1u);
    EXPECT_TRUE(Has(out.skipped[0].reason, "cannot name a file")) << out.skipped[0].reason;
    // Nothing is packed, so IR8A.ZIP counts no forms.
    EXPECT_EQ(out.archives.at(0).forms, 0);
}

}  // namespace
