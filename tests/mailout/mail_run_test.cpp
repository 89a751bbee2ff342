// The per-employee mail run against a real SMTP server on 127.0.0.1: one mail
// per employee with his expanded texts and his stored forms of the year,
// each PDF opening only with his own password; the password mails; refused
// recipients left off the sent list; nothing of the forms on disk while a run
// sends or after a run, a stopped run or a failed run, and a killed run's
// folder swept by the next.
#include <gtest/gtest.h>
#include <sched.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>

#include <filesystem>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "mailout/mail_run.h"
#include "platform/mail/smtp_transport.h"
#include "platform/ui/run_reporter.h"
#include "platform/core/secret_settings.h"
#include "shell/data_root.h"
#include "platform/run/private_folder.h"
#include "tests/support/child_process.h"
#include "tests/support/company_fixture.h"
#include "tests/support/db_readers.h"
#include "tests/support/mail_fixture.h"
#include "tests/support/one_session_login.h"
#include "tests/support/real_user.h"
#include "tests/support/recording_mail.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/smtp_test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_mail;

struct Tool {
    int exitCode = -1;
    std::string out;
};

Tool Qpdf(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("qpdf", args);
    p.waitForFinished(-1);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll().toStdString()};
}

class MailRun : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        tempRoot = dir.folder() + "/tmp";
        fs::create_directories(tempRoot);
        profile = SmtpProfile();
        profile.desc1 = "IR8A $EMPLOYEE_NO$ for 2013";
        profile.memo = "Dear $GENDER_TITLE$ $EMPLOYEE_NAME$,\nyour forms of $DATEFORMAT$ are attached.";
        profile.desc2 = "Your password";
        profile.memo2 = "Dear $EMPLOYEE_NAME$,\nyour password is in the file.";
        profile.memo3 = "Employee $EMPLOYEE_NO$\nPassword: $MAIL_PASSWORD$";

        AddEmployee("E-1", {{"EMP_NAME", db::Value::Text("TAN AH KOW")}, {"SEX_TITLE", db::Value::Text("Mr")},
                            {"E_PASS", db::Value::Text("Pw-E1-2013")}, {"EMAIL_AC_NO", db::Value::Text("tan@example.com")}});
        AddEmployee("E2", {{"EMP_NAME", db::Value::Text("LIM MEI LING")}, {"SEX_TITLE", db::Value::Text("Ms")},
                           {"E_PASS", db::Value::Text("Lim.pass.77")}, {"EMAIL_AC_NO", db::Value::Text("lim@example.com")}});
        AddEmployee("E3", {{"EMP_NAME", db::Value::Text("NO PASSWORD")}, {"EMAIL_AC_NO", db::Value::Text("nopw@example.com")}});
        AddEmployee("E4", {{"EMP_NAME", db::Value::Text("NO FORMS")}, {"E_PASS", db::Value::Text("Pw4-xxxx")},
                           {"EMAIL_AC_NO", db::Value::Text("noforms@example.com")}});
        AddEmployee("E5", {{"EMP_NAME", db::Value::Text("NO ADDRESS")}, {"E_PASS", db::Value::Text("Pw5-xxxx")}});
        AddEmployee("X9", {{"EMP_NAME", db::Value::Text("OTHER USER'S")}, {"E_PASS", db::Value::Text("Pw9-xxxx")},
                           {"EMAIL_AC_NO", db::Value::Text("other@example.com")}},
                    "U2");
        Store("E-1", "2013", 1, PlainPdf("IR8A of E-1"));
        Store("E-1", "2013", 2, PlainPdf("IR8S of E-1"));
        Store("E-1", "2012", 1, PlainPdf("IR8A of E-1 for 2012"));
        Store("E2", "2013", 5, PlainPdf("Appendix 8B of E2"));
        Store("E3", "2013", 1, PlainPdf("IR8A of E3"));
        Store("E5", "2013", 1, PlainPdf("IR8A of E5"));
        Store("X9", "2013", 1, PlainPdf("IR8A of X9"));
    }

    void Store(const std::string& emp, const std::string& year, int type, const std::string& pdf)
    {
        conn.Execute("INSERT INTO E_IRAS (EMPNO, [YEAR], [TYPE], USERID, REPORT) VALUES (:E, :Y, :T, 'U1', :R)",
                     {{"E", db::Value::Text(emp)},
                      {"Y", db::Value::Text(year)},
                      {"T", db::Value::Text(std::to_string(type))},
                      {"R", db::Value::Blob(pdf)}});
    }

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

    mail::SmtpOptions Smtp(const SmtpTestServer& server) { return ToServer(mailout::SmtpOptionsOf(profile), server); }

    // An attachment written to a file of the test, for the qpdf tool.
    std::string SaveAttachment(const QJsonValue& att, const std::string& name)
    {
        const std::string path = dir.folder() + "/" + name;
        std::ofstream(path, std::ios::binary) << AttachmentBytes(att);
        return path;
    }

    std::string tempRoot;
    mailout::MailProfile profile;
};

TEST_F(MailRun, EachEmployeeGetsHisOwnFormsOfTheYearOpeningOnlyWithHisPassword)
{
    SmtpTestServer server(dir.folder(), {ServerMode::StartTls, kSmtpUser, kSmtpPassword, {}});
    mail::SmtpTransport transport(Smtp(server));
    testing_run::RecordingReporter reporter;
    const mailout::MailRunOutcome out = mailout::RunMailOut(
        conn, state, profile, transport,
        Options(mailout::MailMode::Documents, {"E2", "E-1", "E3", "E4", "E5", "X9"}), reporter);

    EXPECT_EQ(out.result, run::Result::Completed) << out.error;
    EXPECT_EQ(out.sent, std::vector<std::string>({"E2", "E-1"}));
    EXPECT_TRUE(out.refused.empty());
    ASSERT_EQ(out.skipped.size(), 4u);
    EXPECT_EQ(out.skipped[0].empNo, "E3");
    EXPECT_EQ(out.skipped[0].reason, "blank password");
    EXPECT_EQ(out.skipped[1].empNo, "E4");
    EXPECT_EQ(out.skipped[1].reason, "no stored form of 2013");
    EXPECT_EQ(out.skipped[2].empNo, "E5");
    EXPECT_EQ(out.skipped[2].reason, "no e-mail address");
    EXPECT_EQ(out.skipped[3].empNo, "X9");  // another user's employee
    EXPECT_EQ(out.attachments, 3);

    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0]["rcpt_tos"].toArray(), QJsonArray({"lim@example.com"}));
    const QJsonObject tan = mails[1];
    EXPECT_EQ(tan["rcpt_tos"].toArray(), QJsonArray({"tan@example.com"}));
    EXPECT_EQ(tan["mail_from"].toString(), "payroll@example.com");
    EXPECT_EQ(tan["subject"].toString(), "IR8A E-1 for 2013");
    EXPECT_EQ(tan["body"].toString(), "Dear Mr TAN AH KOW,\nyour forms of 05 February 2014 are attached.\n");
    EXPECT_TRUE(tan["tls"].toBool());
    EXPECT_EQ(tan["auth_user"].toString(), kSmtpUser);
    const QJsonArray att = tan["attachments"].toArray();
    ASSERT_EQ(att.size(), 2);  // the 2012 form stays home
    EXPECT_EQ(att[0]["name"].toString(), "E1IR8A.pdf");
    EXPECT_EQ(att[1]["name"].toString(), "E1IR8S.pdf");
    const QJsonArray limAtt = mails[0]["attachments"].toArray();
    ASSERT_EQ(limAtt.size(), 1);
    EXPECT_EQ(limAtt[0].toObject()["name"].toString(), "E2AP8B.pdf");

    // Each file: encrypted with AES-128 (R4) and printing only; it opens with
    // his password (and the owner's), not without one nor with a colleague's.
    const std::string ir8a = SaveAttachment(att[0], "tan-ir8a.pdf");
    const Tool none = Qpdf({"--check", QString::fromStdString(ir8a)});
    EXPECT_NE(none.exitCode, 0);
    EXPECT_TRUE(Has(none.out, "invalid password")) << none.out;
    EXPECT_NE(Qpdf({"--check", "--password=Lim.pass.77", QString::fromStdString(ir8a)}).exitCode, 0);
    const Tool his = Qpdf({"--check", "--password=Pw-E1-2013", QString::fromStdString(ir8a)});
    EXPECT_EQ(his.exitCode, 0) << his.out;
    const Tool enc = Qpdf({"--show-encryption", "--password=Pw-E1-2013", QString::fromStdString(ir8a)});
    EXPECT_TRUE(Has(enc.out, "R = 4")) << enc.out;
    EXPECT_TRUE(Has(enc.out, "P = -1852")) << enc.out;
    EXPECT_TRUE(Has(enc.out, "stream encryption method: AESv2")) << enc.out;
    EXPECT_TRUE(Has(enc.out, "extract for any purpose: not allowed")) << enc.out;
    EXPECT_TRUE(Has(enc.out, "print high resolution: allowed")) << enc.out;
    EXPECT_EQ(Qpdf({"--check", std::string("--password=").append(kOwnerPassword).c_str(), QString::fromStdString(ir8a)}).exitCode, 0);
    const std::string b8 = SaveAttachment(limAtt[0], "lim-a8b.pdf");
    EXPECT_EQ(Qpdf({"--check", "--password=Lim.pass.77", QString::fromStdString(b8)}).exitCode, 0);
    EXPECT_NE(Qpdf({"--check", "--password=Pw-E1-2013", QString::fromStdString(b8)}).exitCode, 0);

    // Nothing of the forms is left on disk.
    EXPECT_TRUE(FilesUnder(tempRoot).empty());

    // The final message names who was mailed and who not.
    const std::string message = mailout::DescribeMailRun(out, mailout::MailMode::Documents, state);
    EXPECT_TRUE(Has(message, "IRAS Sending completed.")) << message;
    EXPECT_TRUE(Has(message, "2 of 6 selected employees mailed, 0 refused by the mail server, 4 not mailed.")) << message;
    EXPECT_TRUE(Has(message, "Mailed: E2, E-1.")) << message;
    EXPECT_TRUE(Has(message, "E3 (blank password)")) << message;
    EXPECT_TRUE(Has(message, "E4 (no stored form of 2013)")) << message;
}

TEST_F(MailRun, PasswordMailsCarryEachEmployeesOwnPasswordAndARefusedRecipientIsLeftOffTheSentList)
{
    SmtpTestServer server(dir.folder(), {ServerMode::StartTls, kSmtpUser, kSmtpPassword, {"lim@example.com"}});
    mail::SmtpTransport transport(Smtp(server));
    testing_run::RecordingReporter reporter;
    const mailout::MailRunOutcome out = mailout::RunMailOut(
        conn, state, profile, transport, Options(mailout::MailMode::Passwords, {"E-1", "E2", "E3", "E4"}), reporter);

    EXPECT_EQ(out.result, run::Result::Completed) << out.error;
    EXPECT_EQ(out.sent, std::vector<std::string>({"E-1", "E4"}));  // the run went on after the refusal
    // E3 has no password: a mail would carry nothing.
    ASSERT_EQ(out.skipped.size(), 1u);
    EXPECT_EQ(out.skipped[0].empNo, "E3");
    EXPECT_EQ(out.skipped[0].reason, "blank password");
    ASSERT_EQ(out.refused.size(), 1u);
    EXPECT_EQ(out.refused[0].empNo, "E2");
    EXPECT_EQ(out.refused[0].address, "lim@example.com");
    EXPECT_TRUE(Has(out.refused[0].reply, "550")) << out.refused[0].reply;
    ASSERT_EQ(reporter.told.size(), 1u);
    EXPECT_TRUE(Has(reporter.told[0].text, "lim@example.com"));

    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 2u);
    const std::pair<const char*, const char*> expected[] = {{"E-12013.txt", "Employee E-1\r\nPassword: Pw-E1-2013\r\n"},
                                                            {"E42013.txt", "Employee E4\r\nPassword: Pw4-xxxx\r\n"}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(mails[i]["subject"].toString(), "Your password");
        const QJsonArray att = mails[i]["attachments"].toArray();
        ASSERT_EQ(att.size(), 1);
        EXPECT_EQ(att[0]["name"].toString(), expected[i].first);
        EXPECT_EQ(QByteArray::fromHex(att[0]["data_hex"].toString().toLatin1()).toStdString(), expected[i].second);
    }
    EXPECT_EQ(mails[0]["rcpt_tos"].toArray(), QJsonArray({"tan@example.com"}));
    EXPECT_EQ(mails[0]["body"].toString(), "Dear TAN AH KOW,\nyour password is in the file.\n");
    EXPECT_EQ(mails[1]["rcpt_tos"].toArray(), QJsonArray({"noforms@example.com"}));

    const std::string message = mailout::DescribeMailRun(out, mailout::MailMode::Passwords, state);
    EXPECT_TRUE(Has(message, "Password Sending completed.")) << message;
    EXPECT_TRUE(Has(message, "2 of 4 selected employees mailed, 1 refused by the mail server, 1 not mailed.")) << message;
    EXPECT_TRUE(Has(message, "Refused: E2 (lim@example.com: 550")) << message;
}

TEST_F(MailRun, AStoppedAFailedAndARefusedRunLeaveNothingOfTheFormsOnDisk)
{
    {  // Esc at the second employee, answered Yes: the first was mailed, the rest not.
        testing_mail::RecordingTransport transport;
        testing_run::RecordingReporter reporter;
        reporter.StopAtStep(2);
        reporter.Reply(true);
        const auto out = mailout::RunMailOut(conn, state, profile, transport,
                                             Options(mailout::MailMode::Documents, {"E2", "E-1"}), reporter);
        EXPECT_EQ(out.result, run::Result::Stopped);
        EXPECT_EQ(out.sent, std::vector<std::string>({"E2"}));
        EXPECT_EQ(transport.sent.size(), 1u);
        EXPECT_EQ(transport.calls.back(), "close");
        EXPECT_EQ(reporter.closed, reporter.shown);
        EXPECT_TRUE(FilesUnder(tempRoot).empty());
        EXPECT_TRUE(Has(mailout::DescribeMailRun(out, mailout::MailMode::Documents, state), "Stopped by the user."));
    }
    {  // The server cannot be reached: nothing sent, the run failed and says why.
        testing_mail::RecordingTransport transport;
        transport.failOpen = "Cannot connect to 127.0.0.1";
        testing_run::RecordingReporter reporter;
        reporter.Reply(true);  // E2 was mailed by the stopped run
        const auto out = mailout::RunMailOut(conn, state, profile, transport,
                                             Options(mailout::MailMode::Documents, {"E2", "E-1"}), reporter);
        EXPECT_EQ(out.result, run::Result::Failed);
        EXPECT_TRUE(Has(out.error, "Please check SMTP server configuration on your PC.")) << out.error;
        EXPECT_TRUE(out.sent.empty());
        EXPECT_TRUE(FilesUnder(tempRoot).empty());
    }
    {  // A stored form that is no PDF: that employee is not mailed and named; the others are.
        conn.Execute("UPDATE E_IRAS SET REPORT = :R WHERE EMPNO = 'E2'", {{"R", db::Value::Blob("not a pdf")}});
        testing_mail::RecordingTransport transport;
        testing_run::RecordingReporter reporter;
        reporter.Reply(true);  // E2, mailed by the stopped run, is asked about
        const auto out = mailout::RunMailOut(conn, state, profile, transport,
                                             Options(mailout::MailMode::Documents, {"E2", "E-1"}), reporter);
        EXPECT_EQ(out.result, run::Result::Completed);
        EXPECT_EQ(out.sent, std::vector<std::string>({"E-1"}));
        ASSERT_EQ(out.skipped.size(), 1u);
        EXPECT_TRUE(Has(out.skipped[0].reason, "the PDF could not be encrypted")) << out.skipped[0].reason;
        EXPECT_TRUE(FilesUnder(tempRoot).empty());
    }
    {  // A view-only user: refused before anything is sent, however the run is started.
        testing_mail::RecordingTransport transport;
        testing_run::RecordingReporter reporter;
        shell::TSignInState viewer = state;
        viewer.ViewDataFlag = "T";
        const auto out = mailout::RunMailOut(conn, viewer, profile, transport,
                                             Options(mailout::MailMode::Passwords, {"E-1"}), reporter);
        EXPECT_EQ(out.result, run::Result::Refused);
        EXPECT_TRUE(Has(out.error, "view the data only")) << out.error;
        EXPECT_TRUE(transport.calls.empty());
    }
    {  // No owner password set: refused before anything is sent.
        testing_mail::RecordingTransport transport;
        testing_run::RecordingReporter reporter;
        auto o = Options(mailout::MailMode::Documents, {"E-1"});
        o.ownerPassword.clear();
        const auto out = mailout::RunMailOut(conn, state, profile, transport, o, reporter);
        EXPECT_EQ(out.result, run::Result::Refused);
        EXPECT_TRUE(transport.calls.empty());
    }
}

TEST_F(MailRun, NothingOfTheFormsIsOnDiskWhileARunSendsAndAKilledRunsFolderIsSwept)
{
    {  // The forms are encrypted in memory: while each mail goes out, the temporary folder holds nothing.
        struct Looking : testing_mail::RecordingTransport {
            std::function<void()> look;
            mail::SendOutcome Send(const mail::Message& m) override
            {
                look();
                return RecordingTransport::Send(m);
            }
        } transport;
        std::vector<std::vector<std::string>> seen;
        transport.look = [&] { seen.push_back(FilesUnder(tempRoot)); };
        testing_run::RecordingReporter reporter;
        const auto out = mailout::RunMailOut(conn, state, profile, transport,
                                             Options(mailout::MailMode::Documents, {"E2", "E-1"}), reporter);
        EXPECT_EQ(out.sent, std::vector<std::string>({"E2", "E-1"}));
        ASSERT_EQ(seen.size(), 2u);
        for (const std::vector<std::string>& files : seen) EXPECT_TRUE(files.empty()) << files.front();
    }
    // A run killed in another process left its private folder with a plain
    // form in it, as runs that wrote their forms to disk did.
    const std::string root = tempRoot;
    {
        test_support::ChildProcess child([&](const test_support::ChildProcess::Side& side) {
            run::PrivateRunFolder folder(root, mailout::kMailRunFolderPrefix);
            folder.WriteFile("E1IR8A.pdf", PlainPdf("a plain form a killed run left"));
            side.Tell('p');
            side.Await();
            return 0;
        });
        ASSERT_EQ(child.Hear(), 'p');
        child.Kill();
    }
    const mailout::MailRunOptions options = Options(mailout::MailMode::Documents, {"E2", "E-1"});
    std::vector<std::string> left = FilesUnder(tempRoot);
    ASSERT_EQ(left.size(), 3u);  // the killed run's folder, its lock and the form
    std::string killedFolder;
    for (const auto& e : fs::directory_iterator(tempRoot)) killedFolder = e.path().string();
    ASSERT_TRUE(Has(killedFolder, mailout::kMailRunFolderPrefix));

    // A live run's folder beside it stays while the next run sweeps.
    run::PrivateRunFolder live(tempRoot, mailout::kMailRunFolderPrefix);
    live.WriteFile("E9IR8A.pdf", "plain");

    testing_mail::RecordingTransport transport;
    testing_run::RecordingReporter reporter;
    reporter.Reply(true);  // both had their mail from the first run
    const auto out = mailout::RunMailOut(conn, state, profile, transport, options, reporter);
    EXPECT_EQ(out.result, run::Result::Completed) << out.error;
    EXPECT_FALSE(fs::exists(killedFolder));
    EXPECT_TRUE(fs::exists(live.path() + "/E9IR8A.pdf"));
    left = FilesUnder(tempRoot);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, std::vector<std::string>({live.path(), live.path() + "/" + run::kRunFolderLock,
                                              live.path() + "/E9IR8A.pdf"}));
}

// A reporter that changes the database as the run steps past employee `step` (from 0).
struct ChangingAtStep : testing_run::RecordingReporter {
    ChangingAtStep(db::Connection& c, int at, std::string change) : conn(c), step(at), sql(std::move(change)) {}
    bool StepProgress() override
    {
        if (steps == step) conn.Execute(sql);
        return RecordingReporter::StepProgress();
    }
    db::Connection& conn;
    int step;
    std::string sql;
};

// The next employee's mail is made ready while the one before is sent: a
// database failure there fails the run, but only once the mail under way is
// sent and recorded, so that a later run does not mail him again unasked.
TEST_F(MailRun, AFailureMakingTheNextMailReadyFailsTheRunOnceTheMailSentIsRecorded)
{
    testing_mail::RecordingTransport transport;
    ChangingAtStep reporter(conn, 1, "DROP TABLE E_IRAS");
    const auto out = mailout::RunMailOut(conn, state, profile, transport,
                                         Options(mailout::MailMode::Documents, {"E2", "E-1"}), reporter);
    EXPECT_EQ(out.result, run::Result::Failed);
    EXPECT_FALSE(out.error.empty());
    EXPECT_EQ(out.sent, std::vector<std::string>({"E2"}));
    EXPECT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(Text("SELECT EMAIL FROM MAILSENT WHERE EMP_NO = 'E2'"), "lim@example.com");
}

// The mails are made ready as batch work: woken, the thread making them
// ready does not take the processor from a mail server on this computer.
// The window's thread has its own scheduling back however the run ends.
TEST_F(MailRun, MailsAreMadeReadyAsBatchWorkAndTheThreadsSchedulingIsPutBackOnEveryWayOut)
{
    struct Watching : testing_run::RecordingReporter {
        std::vector<int> policies;  // this thread's, as each employee's mail is made ready
        std::function<void()> atSecond;
        bool StepProgress() override
        {
            policies.push_back(::sched_getscheduler(0));
            if (steps == 1 && atSecond) atSecond();
            return RecordingReporter::StepProgress();
        }
    };
    ASSERT_EQ(::sched_getscheduler(0), SCHED_OTHER);
    const struct Case {
        const char* what;
        int stopAt;
        bool failAtSecond;
        run::Result result;
    } cases[] = {
        {"completed", 0, false, run::Result::Completed},
        {"stopped", 2, false, run::Result::Stopped},
        {"failed making the second mail ready", 0, true, run::Result::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_mail::RecordingTransport transport;
        Watching reporter;
        reporter.Reply(true);  // those mailed before are mailed again
        if (c.stopAt) {
            reporter.StopAtStep(c.stopAt);
            reporter.Reply(true);  // and the stop is confirmed
        }
        if (c.failAtSecond) reporter.atSecond = [this] { conn.Execute("DROP TABLE E_IRAS"); };
        const auto out = mailout::RunMailOut(conn, state, profile, transport,
                                             Options(mailout::MailMode::Documents, {"E2", "E-1"}), reporter);
        EXPECT_EQ(out.result, c.result) << out.error;
        EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER);
        ASSERT_FALSE(reporter.policies.empty());
        for (int p : reporter.policies) EXPECT_EQ(p, SCHED_BATCH);
    }
}

// The mail's text is built as it is made ready: a sender's address it cannot
// carry fails the run there, before any mail goes, as it failed the first
// mail's sending before.
TEST_F(MailRun, ASenderAddressNoMailCanCarryFailsTheRunBeforeAnyMailGoes)
{
    profile.email = "payroll at example.com";
    testing_mail::RecordingTransport transport;
    testing_run::RecordingReporter reporter;
    const auto out = mailout::RunMailOut(conn, state, profile, transport,
                                         Options(mailout::MailMode::Documents, {"E2", "E-1"}), reporter);
    EXPECT_EQ(out.result, run::Result::Failed);
    EXPECT_NE(out.error.find("The sender's address \"payroll at example.com\" is not a valid e-mail address."),
              std::string::npos)
        << out.error;
    EXPECT_TRUE(out.sent.empty());
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_EQ(Text("SELECT COUNT(*) FROM MAILSENT"), "0");
}

// A mail the server took is recorded at once when the next is not ready to
// go: the run does not leave it unrecorded while it makes the next mail ready
// (a run killed then would mail him again). Making the second employee's mail
// ready waits here until the first is on record.
TEST_F(MailRun, AMailTakenIsRecordedWhileTheNextIsStillBeingMadeReady)
{
    // Holds the second mail's making ready until the run says the first
    // mail's record is written, and then looks for it in the company file.
    struct WaitingForTheRecord : testing_run::RecordingReporter {
        explicit WaitingForTheRecord(db::Connection& c) : conn(c) {}
        bool StepProgress() override
        {
            if (steps == 1) {
                std::unique_lock lock(m);
                // A hang guard only: the record comes at once or, with the run at fault, never.
                if (cv.wait_for(lock, std::chrono::seconds(30), [this] { return !recorded.empty(); }))
                    onRecord = testing_db::FirstText(conn, "SELECT EMP_NO FROM MAILSENT");
            }
            return RecordingReporter::StepProgress();
        }
        void Recorded(const std::string& empNo)
        {
            {
                std::lock_guard lock(m);
                recorded.push_back(empNo);
            }
            cv.notify_all();
        }
        db::Connection& conn;
        std::mutex m;
        std::condition_variable cv;
        std::vector<std::string> recorded;
        std::string onRecord;  // who is on record when the second mail is made ready
    };
    SmtpTestServer server(dir.folder(), {ServerMode::StartTls, kSmtpUser, kSmtpPassword, {}});
    mail::SmtpTransport transport(Smtp(server));
    WaitingForTheRecord reporter(conn);
    mailout::MailRunOptions options = Options(mailout::MailMode::Documents, {"E-1", "E2"});
    options.recorded = [&reporter](const std::string& empNo) { reporter.Recorded(empNo); };
    const auto out = mailout::RunMailOut(conn, state, profile, transport, options, reporter);
    EXPECT_EQ(reporter.onRecord, "E-1") << "the first mail was not on record while the second was made ready";
    EXPECT_EQ(out.result, run::Result::Completed) << out.error;
    EXPECT_EQ(out.sent, std::vector<std::string>({"E-1", "E2"}));
    EXPECT_EQ(reporter.recorded, std::vector<std::string>({"E-1", "E2"}));
    EXPECT_EQ(Text("SELECT COUNT(*) FROM MAILSENT"), "2");
}

// A user whose database server will give him no session beside his own
// (its limit of connections for his login reached) still mails each of his
// employees with forms and records each mail: the run sends and records them
// in turn on its own connection.
TEST_F(MailRun, WithNoSecondSessionToBeHadEveryMailGoesAndIsRecorded)
{
    if (!testing_db::OnServer()) GTEST_SKIP() << "a server's limit of connections";
    const testing_db::OneSessionLogin login(conn, dir.path());
    db::Connection one;
    login.Connect(one);
    ASSERT_THROW(one.ConnectSibling(), db::Error);
    SmtpTestServer server(dir.folder(), {ServerMode::StartTls, kSmtpUser, kSmtpPassword, {}});
    mail::SmtpTransport transport(Smtp(server));
    testing_run::RecordingReporter reporter;
    const mailout::MailRunOutcome out = mailout::RunMailOut(
        one, state, profile, transport, Options(mailout::MailMode::Documents, {"E2", "E-1", "E3"}), reporter);
    EXPECT_EQ(out.result, run::Result::Completed) << out.error;
    EXPECT_EQ(out.sent, std::vector<std::string>({"E2", "E-1"}));
    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0]["rcpt_tos"].toArray(), QJsonArray({"lim@example.com"}));
    EXPECT_EQ(mails[1]["rcpt_tos"].toArray(), QJsonArray({"tan@example.com"}));
    EXPECT_EQ(testing_db::RowsText(conn, "SELECT EMP_NO, EMAIL FROM MAILSENT ORDER BY EMP_NO"),
              "E-1|tan@example.com|\nE2|lim@example.com|\n");
}

// A transport that holds its first mail until let go: meanwhile the run
// makes the next mails ready.
struct HoldingFirstMail : testing_mail::RecordingTransport {
    mail::SendOutcome Send(const mail::Message& message) override
    {
        if (sent.empty()) {
            std::unique_lock lock(m);
            cv.wait(lock, [this] { return go; });
        }
        return RecordingTransport::Send(message);
    }
    void LetGo()
    {
        {
            std::lock_guard lock(m);
            go = true;
        }
        cv.notify_all();
    }
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
};

// Several mails are made ready ahead of the one under way. A stop or a
// failure met while making the fourth ready lets the first of those waiting
// go, as it counts as under way, and no later one: the run then mails the
// first two employees, and the third, made ready before, gets nothing.
TEST_F(MailRun, AStopOrFailureMakingAMailReadyLetsOnlyTheMailUnderWayAndTheNextGo)
{
    // Refused a thread (tests/support/refuse_threads), the run sends each mail as it is made ready.
    if (const char* v = std::getenv("YEAREND_THREADS_ALLOWED"); v && *v && std::atoi(v) < 1)
        GTEST_SKIP() << "no thread: no mail is made ready ahead";
    for (const char* e : {"E6", "E7"}) {
        AddEmployee(e, {{"EMP_NAME", db::Value::Text(std::string("STAFF ") + e)}, {"E_PASS", db::Value::Text("Pw-staff-1")},
                        {"EMAIL_AC_NO", db::Value::Text(std::string(e) + "@example.com")}});
        Store(e, "2013", 1, PlainPdf(std::string("IR8A of ") + e));
    }
    // Lets the first mail go once the run has met the stop or the failure at
    // the fourth employee and gone back to hearing the user.
    struct LettingGo : ChangingAtStep {
        using ChangingAtStep::ChangingAtStep;
        bool ListenForStop() override
        {
            if (steps >= 4) transport.LetGo();
            return ChangingAtStep::ListenForStop();
        }
        HoldingFirstMail transport;
    };
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "failed");
        if (!stop) conn.Execute("DELETE FROM MAILSENT");  // the stopped run's, not to be asked about
        LettingGo reporter(conn, 3, stop ? "UPDATE EMPLOYEE SET EMP_NAME = EMP_NAME WHERE 1 = 0" : "DROP TABLE E_IRAS");
        if (stop) {
            reporter.StopAtStep(4);
            reporter.Reply(true);
        }
        const auto out = mailout::RunMailOut(conn, state, profile, reporter.transport,
                                             Options(mailout::MailMode::Documents, {"E2", "E-1", "E6", "E7"}), reporter);
        EXPECT_EQ(out.result, stop ? run::Result::Stopped : run::Result::Failed) << out.error;
        EXPECT_EQ(out.sent, std::vector<std::string>({"E2", "E-1"}));
        ASSERT_EQ(reporter.transport.sent.size(), 2u);
        EXPECT_EQ(Text("SELECT COUNT(*) FROM MAILSENT"), "2");
    }
}

// The mails are recorded as the server takes them, each before the next
// goes. A record that cannot be written fails the run then and there, the
// next mail is not taken, and the final message still names the employee the
// server took the mail for.
void ExpectARecordFailureEndsTheRun(db::Connection& conn, const shell::TSignInState& state,
                                    const mailout::MailProfile& profile, mail::Transport& transport,
                                    const mailout::MailRunOptions& options, const std::function<size_t()>& mailsTaken)
{
    ChangingAtStep reporter(conn, 0, "DROP TABLE MAILSENT");
    const auto out = mailout::RunMailOut(conn, state, profile, transport, options, reporter);
    EXPECT_EQ(out.result, run::Result::Failed);
    EXPECT_EQ(out.sent, std::vector<std::string>({"E2"}));
    EXPECT_EQ(mailsTaken(), 1u) << "a mail went after a record failed";
    const std::string told = mailout::DescribeMailRun(out, mailout::MailMode::Documents, state);
    EXPECT_TRUE(Has(told, "The mail run failed: ")) << told;
    EXPECT_TRUE(Has(told, "Mailed: E2.")) << told;
}

TEST_F(MailRun, ARecordThatCannotBeWrittenFailsTheRunAndTheMessageNamesWhoHasHisMail)
{
    testing_mail::RecordingTransport transport;
    ExpectARecordFailureEndsTheRun(conn, state, profile, transport, Options(mailout::MailMode::Documents, {"E2", "E-1"}),
                                   [&] { return transport.sent.size(); });
}

TEST_F(MailRun, ARecordThatCannotBeWrittenKeepsTheNextMailFromTheSmtpServer)
{
    SmtpTestServer server(dir.folder(), {ServerMode::StartTls, kSmtpUser, kSmtpPassword, {}});
    mail::SmtpTransport transport(Smtp(server));
    ExpectARecordFailureEndsTheRun(conn, state, profile, transport, Options(mailout::MailMode::Documents, {"E2", "E-1"}),
                                   [&] { return server.Mails().size(); });
}

TEST(MailText, TagsAreReplacedInOnePassInTheProgramAndFileNamesKeepLettersAndDigits)
{
    mailout::MailTagValues v;
    v.empName = "O'BRIEN $MAIL_PASSWORD$";  // a value is never read for tags
    v.empNo = "E-1";
    v.password = "pw";
    v.address1 = "1 Road $DATEFORMAT$";
    v.nric = "S1234567D";
    const core::Date day = core::Date::FromYmd(2013, 12, 5);
    EXPECT_EQ(mailout::ReplaceMailTags("$EMPLOYEE_NAME$ ($EMPLOYEE_NO$) $MAIL_PASSWORD$ '; DROP", v, day),
              "O'BRIEN $MAIL_PASSWORD$ (E-1) pw '; DROP");
    EXPECT_EQ(mailout::ReplaceMailTags("$ADDRESS1$ on $DATEFORMAT$", v, day), "1 Road $DATEFORMAT$ on 05 December 2013");
    EXPECT_EQ(mailout::ReplaceMailTags("$$NRIC$$NRIC$ $NRIC $", v, day), "$S1234567DS1234567D $NRIC $");
    EXPECT_EQ(mailout::ReplaceMailTags("no tags", v, day), "no tags");
    EXPECT_EQ(mailout::ExpandMailText("a $EMPLOYEE_NO$\r\nb", v, day, "\r\n"), "a E-1\r\nb\r\n");
    EXPECT_EQ(mailout::SqlReplace("aXbXc", "X", "YY"), "aYYbYYc");
    EXPECT_EQ(mailout::SqlReplace("abc", "", "Z"), "abc");
    EXPECT_TRUE(mailout::HasSubstring("XEMPSERVY", "EMPSERV"));
    EXPECT_FALSE(mailout::HasSubstring("empserv", "EMPSERV"));
    EXPECT_FALSE(mailout::HasSubstring("abc", ""));
    EXPECT_EQ(mailout::AlnumOnly("S-12/3 4a"), "S1234a");
    const std::pair<int, const char*> suffixes[] = {{1, "IR8A"}, {2, "IR8S"}, {3, "AP8A"}, {4, "PAYHIS"}, {5, "AP8B"}, {6, ""}};
    for (const auto& [type, suffix] : suffixes) EXPECT_EQ(mailout::FormTypeSuffix(type), suffix);
}

TEST_F(MailRun, WithoutSignInMailStillGoesEncryptedAndAPasswordNeverGoesInClear)
{
    profile.loginRequired = "FALSE";
    const auto run = [&](const SmtpTestServer& server, mailout::MailMode mode, bool clearAllowed) {
        mail::SmtpOptions o = mailout::SmtpOptionsOf(profile, clearAllowed);
        o.port = server.port();
        o.caFile = server.certificate();
        mail::SmtpTransport transport(o);
        testing_run::RecordingReporter reporter;
        reporter.Reply(true);  // the same two again on each server, when asked
        return mailout::RunMailOut(conn, state, profile, transport, Options(mode, {"E-1", "E2"}), reporter);
    };

    // A relay that offers STARTTLS but would take mail without it: every mail goes encrypted.
    {
        testing_db::TempDir folder;
        SmtpTestServer server(folder.path(), {ServerMode::StartTls, "", "", {}, true});
        for (const mailout::MailMode mode : {mailout::MailMode::Passwords, mailout::MailMode::Documents}) {
            // As the form asks for them: forms may fall back to clear, passwords never.
            const mailout::MailRunOutcome out = run(server, mode, mode == mailout::MailMode::Documents);
            EXPECT_EQ(out.sent, std::vector<std::string>({"E-1", "E2"})) << out.error;
            EXPECT_EQ(out.unencrypted, 0);
        }
        const auto mails = server.Mails();
        ASSERT_EQ(mails.size(), 4u);
        for (const QJsonObject& m : mails) EXPECT_TRUE(m["tls"].toBool());
        EXPECT_EQ(server.Events().filter("starttls").size(), 2);  // one connection per run
    }

    // A relay that offers no encryption at all.
    testing_db::TempDir folder;
    SmtpTestServer plain(folder.path(), {ServerMode::Plain, "", "", {}});
    // No password mail reaches it, even where the forms may go in clear; the run says why.
    for (const bool clearAllowed : {false, true}) {
        const mailout::MailRunOutcome out = run(plain, mailout::MailMode::Passwords, clearAllowed);
        EXPECT_EQ(out.result, run::Result::Failed);
        EXPECT_TRUE(out.sent.empty());
        const std::string message = mailout::DescribeMailRun(out, mailout::MailMode::Passwords, state);
        EXPECT_TRUE(Has(message, clearAllowed ? "only sent over a connection that is always encrypted"
                                              : "does not offer STARTTLS"))
            << message;
        EXPECT_TRUE(Has(message, "nothing was sent")) << message;
    }
    EXPECT_TRUE(plain.Mails().empty());
    // Nor do the forms, unless the settings allow them in clear.
    const mailout::MailRunOutcome refused = run(plain, mailout::MailMode::Documents, false);
    EXPECT_EQ(refused.result, run::Result::Failed);
    EXPECT_TRUE(plain.Mails().empty());
    // Allowed, they go, and the final message says they went unencrypted.
    const mailout::MailRunOutcome clear = run(plain, mailout::MailMode::Documents, true);
    EXPECT_EQ(clear.sent, std::vector<std::string>({"E-1", "E2"})) << clear.error;
    EXPECT_EQ(clear.unencrypted, 2);
    const std::string message = mailout::DescribeMailRun(clear, mailout::MailMode::Documents, state);
    EXPECT_TRUE(Has(message, "2 mails went to the mail server unencrypted")) << message;
    ASSERT_EQ(plain.Mails().size(), 2u);
    EXPECT_FALSE(plain.Mails()[0]["tls"].toBool());

    // A server signed in to gets no password in clear, whatever the settings allow.
    profile.loginRequired = "TRUE";
    testing_db::TempDir folder2;
    SmtpTestServer plainAuth(folder2.path(), {ServerMode::Plain, kSmtpUser, kSmtpPassword, {}});
    const mailout::MailRunOutcome signedIn = run(plainAuth, mailout::MailMode::Documents, true);
    EXPECT_EQ(signedIn.result, run::Result::Failed);
    EXPECT_TRUE(plainAuth.Mails().empty());
    EXPECT_TRUE(plainAuth.Events().filter("auth").isEmpty());
}

TEST_F(MailRun, AFreshInstallationsOwnerPasswordIsRandomAndThePublishedDefaultOpensNoneOfItsForms)
{
    struct Restore {
        ~Restore() { shell::UseSecrets(nullptr); }
    } restore;
    const std::string published = shell::kPublishedPdfOwnerPassword;
    const auto install = [&](const std::string& name, const std::string& userText, const std::string& installText) {
        const std::string folder = dir.folder() + "/" + name;
        fs::create_directories(folder + "/config");
        if (!userText.empty()) std::ofstream(folder + "/config/secrets.ini") << userText;
        if (!installText.empty()) std::ofstream(folder + "/install.ini") << installText;
        fs::permissions(folder + "/config", fs::perms::owner_all);
        return core::SecretSettings::Load(folder + "/config/secrets.ini", {}, folder + "/install.ini");
    };

    // A fresh installation draws its own, keeps it in the user's file, and uses it from then on.
    const core::SecretSettings fresh = install("fresh", "", "");
    shell::UseSecrets(&fresh);
    std::string notice;
    const std::string owner = shell::PdfOwnerPassword(&notice);
    EXPECT_EQ(owner.size(), 32u);
    EXPECT_NE(owner, published);
    EXPECT_EQ(notice, "");  // nothing was published of it
    EXPECT_EQ(shell::PdfOwnerPassword(), owner);
    EXPECT_EQ(core::SecretSettings::Load(fresh.Path(), {}).Get("PdfOwnerPassword"), owner);
    EXPECT_EQ(fs::status(fresh.Path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const core::SecretSettings other = install("other", "", "");
    shell::UseSecrets(&other);
    EXPECT_NE(shell::PdfOwnerPassword(), owner);

    // Its forms: the published default opens none, its own password does.
    shell::UseSecrets(&fresh);
    testing_mail::RecordingTransport transport;
    testing_run::RecordingReporter reporter;
    mailout::MailRunOptions options = Options(mailout::MailMode::Documents, {"E-1", "E2"});
    options.ownerPassword = shell::PdfOwnerPassword();
    const mailout::MailRunOutcome out = mailout::RunMailOut(conn, state, profile, transport, options, reporter);
    ASSERT_EQ(out.attachments, 3) << out.error;
    int n = 0;
    for (const mail::Message& m : transport.sent)
        for (const mail::Attachment& a : m.attachments) {
            const std::string path = dir.folder() + "/form-" + std::to_string(++n) + ".pdf";
            std::ofstream(path, std::ios::binary) << a.data;
            const QString file = QString::fromStdString(path);
            EXPECT_NE(Qpdf({"--check", QString::fromStdString("--password=" + published), file}).exitCode, 0) << a.name;
            EXPECT_EQ(Qpdf({"--check", QString::fromStdString("--password=" + owner), file}).exitCode, 0) << a.name;
        }

    // The published default in the user's file counts as none: replaced, and said once.
    const core::SecretSettings old = install("old", "[SECRETS]\nPdfOwnerPassword=" + published + "\n", "");
    shell::UseSecrets(&old);
    const std::string replaced = shell::PdfOwnerPassword(&notice);
    EXPECT_NE(replaced, published);
    EXPECT_EQ(replaced.size(), 32u);
    EXPECT_TRUE(Has(notice, "was the published default")) << notice;
    EXPECT_FALSE(Has(notice, replaced));  // never shown
    notice.clear();
    EXPECT_EQ(shell::PdfOwnerPassword(&notice), replaced);
    EXPECT_EQ(notice, "");

    // The installation's own choice holds for every user; its published default is refused and named.
    const core::SecretSettings chosen = install("chosen", "", "PdfOwnerPassword=Install-0wner-Choice\n");
    shell::UseSecrets(&chosen);
    EXPECT_EQ(shell::PdfOwnerPassword(), "Install-0wner-Choice");
    const core::SecretSettings oldInstall = install("oldinstall", "", "PdfOwnerPassword=" + published + "\n");
    shell::UseSecrets(&oldInstall);
    EXPECT_NE(shell::PdfOwnerPassword(&notice), published);
    EXPECT_TRUE(Has(notice, "install.ini still holds the old one")) << notice;
}

TEST(MailProfile, ChecksInOrderAndTheConnectionItNames)
{
    std::optional<mailout::MailProfile> p;
    EXPECT_EQ(mailout::CheckMailProfile(p), "Please define user profile.");
    p.emplace();
    p->userId = "ADMIN";
    EXPECT_EQ(mailout::CheckMailProfile(p), "Please define USER NAME in user profile.");
    p->userId.clear();
    p->name = "n";
    EXPECT_EQ(mailout::CheckMailProfile(p), "Please define USER ID in user profile.");
    p->userId = "ADMIN";
    EXPECT_EQ(mailout::CheckMailProfile(p), "Please define IP in user profile.");
    p->ip = "mail.example.com:2525";
    EXPECT_EQ(mailout::CheckMailProfile(p), "Please define EMAIL ACCOUNT in user profile.");
    p->email = "a@example.com";
    EXPECT_EQ(mailout::CheckMailProfile(p), "Please define DATA PATH in user profile.");
    p->dataPath = "/x";
    EXPECT_EQ(mailout::CheckMailProfile(p), "");

    p->pwd = "secret";
    p->loginRequired = "true";  // only "TRUE" signs in
    mail::SmtpOptions o = mailout::SmtpOptionsOf(*p);
    EXPECT_EQ(o.host, "mail.example.com");
    EXPECT_EQ(o.port, 2525);
    EXPECT_EQ(o.security, mail::SmtpSecurity::StartTls);  // asked for STARTTLS without a sign-in too
    EXPECT_TRUE(o.userName.empty());
    EXPECT_TRUE(o.password.empty());
    EXPECT_EQ(mailout::SmtpOptionsOf(*p, true).security, mail::SmtpSecurity::StartTlsIfOffered);
    p->ip = "mail.example.com";
    EXPECT_EQ(mailout::SmtpOptionsOf(*p).port, 25);  // a relay without sign-in
    p->ip = "mail.example.com:2525";
    p->loginRequired = "TRUE";
    p->ip = "[::1]";
    o = mailout::SmtpOptionsOf(*p, true);  // a sign-in is always encrypted
    EXPECT_EQ(o.host, "[::1]");
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.security, mail::SmtpSecurity::StartTls);
    EXPECT_TRUE(o.verifyCertificate);
    EXPECT_EQ(o.userName, "n");
    EXPECT_EQ(o.password, "secret");
}

TEST_F(MailRun, GeneratedPasswordsAreLongRandomAndOnlyForTheUsersOwnEmployees)
{
    const std::string other = Text("SELECT E_PASS FROM EMPLOYEE WHERE EMP_NO = 'X9'");
    EXPECT_EQ(mailout::GenerateMailPasswords(conn, state), 5);
    std::set<std::string> seen;
    for (const char* e : {"E-1", "E2", "E3", "E4", "E5"}) {
        const std::string pw = Text(std::string("SELECT E_PASS FROM EMPLOYEE WHERE EMP_NO = '") + e + "'");
        EXPECT_EQ(pw.size(), 12u);
        for (char c : pw) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << pw;
        seen.insert(pw);
    }
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(Text("SELECT E_PASS FROM EMPLOYEE WHERE EMP_NO = 'X9'"), other);

    state.ViewDataFlag = "T";
    EXPECT_THROW(mailout::GenerateMailPasswords(conn, state), std::runtime_error);
}

// A mail server that takes the second mail's data and never answers: Esc on
// the progress window, answered Yes, ends the run at once, with the mail under
// way not sent, and the final message says who was mailed. The window stays
// live while the server is silent (the run's transport calls are on a worker).
TEST_F(MailRun, EscStopsARunHeldByASilentServerWithinASecondAndSaysWhoWasMailed)
{
    testing_mail::ServerOptions so{ServerMode::StartTls, kSmtpUser, kSmtpPassword, {}};
    so.stallAt = 2;
    SmtpTestServer server(dir.folder(), so);
    mail::SmtpTransport transport(Smtp(server));  // the default time-outs: minutes
    mailout::MailRunOutcome out;
    std::chrono::steady_clock::time_point pressed, ended;
    testing_ui::StartingWindow starter("Starter", [&](QWidget* window) {
        ui::QtReporter reporter(window);
        out = mailout::RunMailOut(conn, state, profile, transport, Options(mailout::MailMode::Documents, {"E-1", "E2"}),
                                  reporter);
        ended = std::chrono::steady_clock::now();
    });
    testing_ui::RealUser user;
    user.Click("Starter", "Go")
        .When([&] {
            if (!server.Stalled()) return false;
            pressed = std::chrono::steady_clock::now();
            return true;
        })
        .PressKey("Progress Bar", Qt::Key_Escape)
        .Answer("Terminate processing ?", QMessageBox::Yes);
    starter.exec();
    const auto took = ended - pressed;
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_LT(took, std::chrono::seconds(1)) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_EQ(out.result, run::Result::Stopped) << out.error;
    EXPECT_EQ(out.sent, std::vector<std::string>{"E-1"});
    EXPECT_EQ(server.Mails().size(), 1u);
    EXPECT_EQ(Text("SELECT EMP_NO FROM MAILSENT"), "E-1");  // recorded, though the stop cut the mail after it
    const std::string told = mailout::DescribeMailRun(out, mailout::MailMode::Documents, state);
    EXPECT_TRUE(Has(told, "Stopped by the user.")) << told;
    EXPECT_TRUE(Has(told, "Mailed: E-1.")) << told;
}

// The connection is cut at the first mail's end of data: that employee is
// named as not mailed with the connection's failure, not as refused with an
// empty reason, and the next employee goes on a new connection.
TEST_F(MailRun, ACutConnectionIsNamedAndTheNextMailGoesOnANewConnection)
{
    testing_mail::ServerOptions so{ServerMode::StartTls, kSmtpUser, kSmtpPassword, {}};
    so.dropAt = 1;
    SmtpTestServer server(dir.folder(), so);
    mail::SmtpTransport transport(Smtp(server));
    testing_run::RecordingReporter reporter;
    const auto out =
        mailout::RunMailOut(conn, state, profile, transport, Options(mailout::MailMode::Documents, {"E-1", "E2"}), reporter);
    EXPECT_EQ(out.result, run::Result::Completed) << out.error;
    EXPECT_EQ(out.sent, std::vector<std::string>{"E2"});
    EXPECT_TRUE(out.refused.empty());
    ASSERT_EQ(out.skipped.size(), 1u);
    EXPECT_EQ(out.skipped[0].empNo, "E-1");
    EXPECT_TRUE(Has(out.skipped[0].reason, "the connection to the mail server 127.0.0.1 failed before it took the mail: "))
        << out.skipped[0].reason;
    EXPECT_GT(out.skipped[0].reason.size(), std::string("the connection to the mail server 127.0.0.1 failed before it took the mail: ").size());
    const std::string told = mailout::DescribeMailRun(out, mailout::MailMode::Documents, state);
    EXPECT_TRUE(Has(told, "0 refused by the mail server")) << told;
}

// A run killed while the server holds its third mail: the two the server took
// were recorded as they went, so the next run, told not to mail them again,
// mails only the other two. Each employee has one mail.
TEST_F(MailRun, ARunKilledAfterSomeEmployeesMailsOnlyTheRestNextTime)
{
    for (const char* e : {"E6", "E7"}) {
        AddEmployee(e, {{"EMP_NAME", db::Value::Text(std::string("STAFF ") + e)}, {"E_PASS", db::Value::Text("Pw-staff-1")},
                        {"EMAIL_AC_NO", db::Value::Text(std::string(e) + "@example.com")}});
        Store(e, "2013", 1, PlainPdf(std::string("IR8A of ") + e));
    }
    testing_mail::ServerOptions so{ServerMode::StartTls, kSmtpUser, kSmtpPassword, {}};
    so.stallAt = 3;
    SmtpTestServer server(dir.folder(), so);
    const std::vector<std::string> chosen{"E-1", "E2", "E6", "E7"};
    const mail::SmtpOptions smtp = Smtp(server);
    const std::string path = DatabasePath();
    {
        test_support::ChildProcess child([&](const test_support::ChildProcess::Side&) {
            db::Connection own;
            testing_db::Connect(own, path, false);
            mail::SmtpTransport transport(smtp);
            testing_run::RecordingReporter reporter;
            mailout::RunMailOut(own, state, profile, transport, Options(mailout::MailMode::Documents, chosen), reporter);
            return 0;
        });
        ASSERT_TRUE(server.WaitForStall());
        child.Kill();
    }
    ASSERT_EQ(server.Mails().size(), 2u);

    mail::SmtpTransport transport(smtp);
    testing_run::RecordingReporter reporter;
    reporter.Reply(false);
    const auto out =
        mailout::RunMailOut(conn, state, profile, transport, Options(mailout::MailMode::Documents, chosen), reporter);
    EXPECT_EQ(out.result, run::Result::Completed) << out.error;
    ASSERT_EQ(reporter.asked.size(), 1u);
    EXPECT_TRUE(Has(reporter.asked[0], "2 of the selected employees had this mail (IRAS forms of 2013) from an earlier "
                                       "run: E-1, E2.")) << reporter.asked[0];
    EXPECT_EQ(out.sent, (std::vector<std::string>{"E6", "E7"}));
    std::multiset<std::string> to;
    for (const QJsonObject& m : server.Mails()) to.insert(m["rcpt_tos"].toArray()[0].toString().toStdString());
    EXPECT_EQ(to, (std::multiset<std::string>{"tan@example.com", "lim@example.com", "E6@example.com", "E7@example.com"}));

    // Asked again and answered Yes, a run mails them all again, and his
    // record is then that of the new mail (to his new address), still one row.
    conn.Execute("UPDATE EMPLOYEE SET EMAIL_AC_NO = 'lim.new@example.com' WHERE EMP_NO = 'E2'");
    mail::SmtpTransport again(smtp);
    testing_run::RecordingReporter yes;
    yes.Reply(true);
    const auto all = mailout::RunMailOut(conn, state, profile, again, Options(mailout::MailMode::Documents, {"E2"}), yes);
    EXPECT_EQ(all.result, run::Result::Completed) << all.error;
    EXPECT_EQ(all.sent, std::vector<std::string>{"E2"});
    EXPECT_EQ(Text("SELECT COUNT(*) FROM MAILSENT WHERE EMP_NO = 'E2'"), "1");
    EXPECT_EQ(Text("SELECT EMAIL FROM MAILSENT WHERE EMP_NO = 'E2'"), "lim.new@example.com");
}

}  // namespace
