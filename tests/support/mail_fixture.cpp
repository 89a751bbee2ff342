/*
 * Helpers for the mail-out tests: a mail profile for the test SMTP account and its EMAILPROFILE
 * row, SMTP options pointed at a running test server, a one-page PDF rendered by the report
 * module, qpdf's verdict on PDF bytes, an attachment decoded from the test server's record, and a
 * listing of what a run left on disk. The functions share no state. OwnSettingsFolder is the
 * exception: it changes the process environment and the program's active secrets until it is
 * destroyed.
 */
#include "tests/support/mail_fixture.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/db/connection.h"
#include "platform/report/report.h"
#include "shell/data_root.h"
#include "tests/platform/ui_test_app.h"

namespace testing_mail {

// Fields not set here keep MailProfile's defaults, and InsertProfile writes those as well.
mailout::MailProfile SmtpProfile()
{
    mailout::MailProfile p;
    p.userId = "ADMIN";
    p.ip = "127.0.0.1";
    p.name = kSmtpUser;
    p.pwd = kSmtpPassword;
    p.email = "payroll@example.com";
    p.dataPath = "/unused";
    p.protocal = "2";
    p.loginRequired = "TRUE";
    return p;
}

void InsertProfile(db::Connection& conn, const mailout::MailProfile& p)
{
    // Every column is bound by name from the profile, the passwords included, so the row holds
    // them as plain table values.
    conn.Execute(
        "INSERT INTO EMAILPROFILE (USERID, IP, NAME, EMAIL, PWD, DATAPATH, PROTOCAL, DESC1, MEMO, DESC2, MEMO2, MEMO3, "
        "LOGIN_REQUIRED, LOTUS_SERVER_NAME, LOTUS_USER_NAME, LOTUS_PASSWORD, LOTUS_FILE_NAME) VALUES (:USERID, :IP, "
        ":NAME, :EMAIL, :PWD, :DATAPATH, :PROTOCAL, :DESC1, :MEMO, :DESC2, :MEMO2, :MEMO3, :LOGIN_REQUIRED, "
        ":LOTUS_SERVER_NAME, :LOTUS_USER_NAME, :LOTUS_PASSWORD, :LOTUS_FILE_NAME)",
        {{"USERID", db::Value::Text(p.userId)},
         {"IP", db::Value::Text(p.ip)},
         {"NAME", db::Value::Text(p.name)},
         {"EMAIL", db::Value::Text(p.email)},
         {"PWD", db::Value::Text(p.pwd)},
         {"DATAPATH", db::Value::Text(p.dataPath)},
         {"PROTOCAL", db::Value::Text(p.protocal)},
         {"DESC1", db::Value::Text(p.desc1)},
         {"MEMO", db::Value::Text(p.memo)},
         {"DESC2", db::Value::Text(p.desc2)},
         {"MEMO2", db::Value::Text(p.memo2)},
         {"MEMO3", db::Value::Text(p.memo3)},
         {"LOGIN_REQUIRED", db::Value::Text(p.loginRequired)},
         {"LOTUS_SERVER_NAME", db::Value::Text(p.lotusServerName)},
         {"LOTUS_USER_NAME", db::Value::Text(p.lotusUserName)},
         {"LOTUS_PASSWORD", db::Value::Text(p.lotusPassword)},
         {"LOTUS_FILE_NAME", db::Value::Text(p.lotusFileName)}});
}

// The options come in by value, so the caller's copy is left as it was; only the port and the
// trusted CA file change.
mail::SmtpOptions ToServer(mail::SmtpOptions o, const SmtpTestServer& server)
{
    o.port = server.port();
    o.caFile = server.certificate();
    return o;
}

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
    // The copy is made by length, because a PDF may contain zero bytes; the cast turns
    // QByteArray's signed size into size_t.
    const QByteArray bytes = report::PdfBytes(doc);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

int QpdfCheck(const std::string& folder, const std::string& bytes, const std::string& password)
{
    // The name is fixed, so each call overwrites the last check file in the folder. The temporary
    // stream closes at the end of its statement, so the file is complete before qpdf starts.
    const std::string file = folder + "/check.pdf";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{"--check"};
    // With an empty password no --password argument is passed, so the check is whether the file
    // opens without one.
    if (!password.empty()) args << QString::fromStdString("--password=" + password);
    p.start("qpdf", args << QString::fromStdString(file));
    p.waitForFinished(-1);
    // A qpdf that crashes gives -1, so it can never pass for 0.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

std::string AttachmentBytes(const QJsonValue& attachment)
{
    // A missing "data_hex" field decodes to no bytes rather than failing.
    return QByteArray::fromHex(attachment.toObject()["data_hex"].toString().toLatin1()).toStdString();
}

std::vector<std::string> FilesUnder(const std::string& folder)
{
    std::vector<std::string> out;
    // A missing folder gives an empty list instead of the exception the directory iterator would
    // throw.
    if (!std::filesystem::exists(folder)) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) out.push_back(e.path().string());
    return out;
}

OwnSettingsFolder::OwnSettingsFolder(const std::string& folder)
{
    // Whether the variable was set is remembered, so the destructor can restore the old value or
    // remove the variable.
    if (const char* c = std::getenv("XDG_CONFIG_HOME")) {
        old_ = c;
        had_ = true;
    }
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    // The secrets are loaded after XDG_CONFIG_HOME changes, so they come from the test's folder.
    // They live in the member, so the pointer handed to UseSecrets stays valid while this object
    // does.
    secrets_.emplace(shell::LoadSecrets());
    shell::UseSecrets(&*secrets_);
}

OwnSettingsFolder::~OwnSettingsFolder()
{
    // The program's pointer is cleared first, because secrets_ is destroyed after this body runs.
    shell::UseSecrets(nullptr);
    if (had_)
        ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace testing_mail
