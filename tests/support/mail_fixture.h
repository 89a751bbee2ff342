// What the mail-out's tests share: the test SMTP account and a mail profile
// on it, a one-line PDF to store as a form, qpdf's word on an encrypted one,
// the bytes of a received attachment, the files a run left behind, and a
// settings folder of the test's own for the passwords the profile keeps.
#pragma once

#include <QJsonValue>
#include <optional>

#include <string>
#include <vector>

#include "mailout/mail_profile.h"
#include "platform/core/secret_settings.h"
#include "platform/mail/smtp_transport.h"
#include "tests/support/smtp_test_server.h"

namespace db {
class Connection;
}

namespace testing_mail {

inline constexpr const char* kSmtpUser = "payroll";
inline constexpr const char* kSmtpPassword = "Smtp-s3cret";
inline constexpr const char* kOwnerPassword = "Owner-pw.2468";

// The profile of the test account: signed in as kSmtpUser with kSmtpPassword,
// sending as "payroll@example.com" to 127.0.0.1 over SMTP; no texts.
mailout::MailProfile SmtpProfile();

// The one EMAILPROFILE row with the profile's columns, its passwords in the
// table as an installation of the payroll keeps them until they are moved.
void InsertProfile(db::Connection& conn, const mailout::MailProfile& profile);

// The options aimed at the test server, trusting its certificate.
mail::SmtpOptions ToServer(mail::SmtpOptions options, const SmtpTestServer& server);

// A one-page PDF with the text, as a stored form.
std::string PlainPdf(const std::string& text);

// The exit code of "qpdf --check" on the bytes (written to a file in the
// folder first), with the password when one is given: 0 when it opens.
int QpdfCheck(const std::string& folder, const std::string& bytes, const std::string& password);

// The bytes of an attachment as the test server recorded it.
std::string AttachmentBytes(const QJsonValue& attachment);

// Every file and folder under the folder (none when it does not exist).
std::vector<std::string> FilesUnder(const std::string& folder);

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The user's settings (and the passwords the profile keeps there) in a folder
// of the test's own while it lives.
class OwnSettingsFolder {
public:
    explicit OwnSettingsFolder(const std::string& folder);
    ~OwnSettingsFolder();
    OwnSettingsFolder(const OwnSettingsFolder&) = delete;
    OwnSettingsFolder& operator=(const OwnSettingsFolder&) = delete;

private:
    std::string old_;
    bool had_ = false;
    // The program reads its secrets once per process: the folder's own take
    // their place, so a later test in the process never sees an earlier one's.
    std::optional<core::SecretSettings> secrets_;
};

}  // namespace testing_mail
