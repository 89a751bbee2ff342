// The mail-out form's Exchange and Lotus Notes pages and its zipped-forms
// command through the real event loop, each delivering through this
// system's back end to a real SMTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>

#include <filesystem>
#include <fstream>

#include "mailout/form1.h"
#include "platform/archive/zip_writer.h"
#include "platform/mail/mail_database.h"
#include "platform/mail/message_store.h"
#include "platform/mail/smtp_transport.h"
#include "platform/report/report.h"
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

int QpdfCheck(const std::string& file, const std::string& bytes, const std::string& password)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{"--check"};
    if (!password.empty()) args << QString::fromStdString("--password=" + password);
    p.start("qpdf", args << QString::fromStdString(file));
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

std::string Bytes(const QJsonValue& attachment)
{
    return QByteArray::fromHex(attachment.toObject()["data_hex"].toString().toLatin1()).toStdString();
}

std::vector<std::string> FilesUnder(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) out.push_back(e.path().string());
    return out;
}

const QString kReport = "Mail IRAS Checking Report";

class MailFormTransports : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        testing_ui::App();
        tempRoot = dir.folder() + "/tmp";
        fs::create_directories(tempRoot);
        AddEmployee("E1", {{"EMP_NAME", db::Value::Text("TAN AH KOW")}, {"COMPANY_CODE", db::Value::Text("ACME")},
                           {"E_PASS", db::Value::Text("Pw-Tan-2013")}, {"EMAIL_AC_NO", db::Value::Text("tan@example.com")}});
        AddEmployee("E2", {{"EMP_NAME", db::Value::Text("LIM MEI LING")}, {"COMPANY_CODE", db::Value::Text("ACME")},
                           {"E_PASS", db::Value::Text("Lim.pass.77")}, {"EMAIL_AC_NO", db::Value::Text("lim@example.com")}});
        Store("E1", 1, PlainPdf("IR8A of E1"));
        Store("E1", 2, PlainPdf("IR8S of E1"));
        Store("E2", 1, PlainPdf("IR8A of E2"));
        server = std::make_unique<SmtpTestServer>(dir.folder(), testing_mail::ServerOptions{ServerMode::StartTls, "payroll", "Smtp-s3cret", {}});
    }

    void Store(const std::string& emp, int type, const std::string& pdf)
    {
        conn.Execute("INSERT INTO E_IRAS (EMPNO, [YEAR], [TYPE], USERID, REPORT) VALUES (:E, '2013', :T, 'U1', :R)",
                     {{"E", db::Value::Text(emp)}, {"T", db::Value::Text(std::to_string(type))}, {"R", db::Value::Blob(pdf)}});
    }

    // The one profile, on the transport given ("0" Exchange, "1" Lotus Notes, "2" SMTP).
    void Profile(const char* protocol)
    {
        const std::string server = "127.0.0.1:" + std::to_string(this->server->port());
        conn.Execute(
            "INSERT INTO EMAILPROFILE (USERID, IP, NAME, EMAIL, PWD, DATAPATH, PROTOCAL, DESC1, MEMO, DESC2, MEMO2, MEMO3, "
            "LOGIN_REQUIRED, LOTUS_SERVER_NAME, LOTUS_USER_NAME, LOTUS_PASSWORD, LOTUS_FILE_NAME) "
            "VALUES ('ADMIN', :IP, 'payroll', 'payroll@example.com', 'Smtp-s3cret', '/unused', :P, "
            "'Your IR8A, $EMPLOYEE_NAME$', 'Dear $EMPLOYEE_NAME$', 'Your password', 'See the file.', "
            "'Password: $MAIL_PASSWORD$', 'TRUE', :IP, 'payroll', 'Smtp-s3cret', 'mail/payroll.nsf')",
            {{"IP", db::Value::Text(server)}, {"P", db::Value::Text(protocol)}});
    }

    // The form with this system's back ends, trusting the test server's certificate.
    std::unique_ptr<TForm1> Form()
    {
        auto form = std::make_unique<TForm1>(conn, state);
        form->SetTempRoot(tempRoot);
        const std::string ca = server->certificate();
        form->SetTransportFactory([ca](mail::SmtpOptions o) {
            o.caFile = ca;
            return std::make_unique<mail::SmtpTransport>(o);
        });
        form->SetMessageStoreFactory([ca](const mailout::MailProfile& p) {
            mail::SmtpOptions o = mailout::ExchangeSmtpOptionsOf(p, "");
            o.caFile = ca;
            return std::make_unique<mail::SmtpMessageStore>(std::make_unique<mail::SmtpTransport>(o), p.email);
        });
        form->SetMailDatabaseFactory([ca](const mailout::MailProfile& p) {
            mail::SmtpOptions o = mailout::LotusSmtpOptionsOf(p);
            o.caFile = ca;
            return std::make_unique<mail::SmtpMailDatabase>(std::make_unique<mail::SmtpTransport>(o), p.email);
        });
        return form;
    }

    std::string tempRoot;
    std::unique_ptr<SmtpTestServer> server;
};

TEST_F(MailFormTransports, ExchangeLogsOnSendsEachEmployeeHisEncryptedFormsAndLogsOff)
{
    Profile("0");
    auto form = Form();
    testing_ui::RealUser user;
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
    EXPECT_NE(QpdfCheck(dir.folder() + "/a.pdf", Bytes(att[0]), ""), 0);
    EXPECT_EQ(QpdfCheck(dir.folder() + "/a.pdf", Bytes(att[0]), "Pw-Tan-2013"), 0);
    EXPECT_EQ(mails[1]["rcpt_tos"].toArray(), QJsonArray({"lim@example.com"}));
    // The form's own session and the run's: two sign-ins, one each.
    int auths = 0;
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
    const std::pair<const char*, const char*> expected[] = {{"tan@example.com", "Password: Pw-Tan-2013\r\n"},
                                                            {"lim@example.com", "Password: Lim.pass.77\r\n"}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(mails[i]["rcpt_tos"].toArray(), QJsonArray({expected[i].first}));
        EXPECT_EQ(mails[i]["subject"].toString(), "Your password");
        EXPECT_EQ(mails[i]["body"].toString().toStdString(), "See the file.\n");
        const QJsonArray att = mails[i]["attachments"].toArray();
        ASSERT_EQ(att.size(), 1);
        EXPECT_EQ(Bytes(att[0]), expected[i].second);
    }
    EXPECT_TRUE(FilesUnder(tempRoot).empty());
}

TEST_F(MailFormTransports, SendAllDocumentMailsTheZippedFormsToTheProfilesOwnAddress)
{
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
    EXPECT_EQ(form->LastZippedRun()->packed, std::vector<std::string>({"E1", "E2"}));
    const auto mails = server->Mails();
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
        const std::string zip = dir.folder() + "/z.zip";
        std::ofstream(zip, std::ios::binary | std::ios::trunc) << Bytes(att[0]);
        EXPECT_EQ(archive::ZipEntryNames(zip), entries[i]) << archives[i];
    }
    EXPECT_TRUE(FilesUnder(tempRoot).empty());
}

TEST_F(MailFormTransports, AViewOnlyUserFindsEveryNewSendHeld)
{
    Profile("0");
    state.ViewDataFlag = "T";
    auto form = Form();
    for (QObject* c : std::initializer_list<QObject*>{form->mxXPButton2, form->mxBtnSendByExchange,
                                                      form->mxBtnPasswordByExchange, form->mxBtnSendByLotus,
                                                      form->mxBtnPasswordByLotus, form->IRASByExchangeServer1,
                                                      form->PasswordByExchangeServer1, form->IRASByLotusNote1,
                                                      form->PasswordByLotusNotes1})
        EXPECT_TRUE(shell::HeldByWriteRule(*c)) << c->objectName().toStdString();
    // Called directly, the handlers still send nothing.
    form->btn1Click();
    form->mpSendBySmtpClick();
    form->mpSendByExchangeClick();
    form->mpPasswordByLotusNotes1Click();
    EXPECT_TRUE(server->Mails().empty());
}

}  // namespace
