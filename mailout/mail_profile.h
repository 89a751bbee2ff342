// The mail profile (the first row of EMAILPROFILE) as the mail runs read it,
// the checks a send makes on it, the SMTP connection it names, and the text
// helpers of the mail-out: the tag replacement of the message texts and the
// names of the files the mails carry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/date.h"
#include "platform/mail/smtp_transport.h"

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

namespace mailout {

struct MailProfile {
    std::string userId;         // USERID
    std::string ip;             // IP: the SMTP server, "host" or "host:port"
    std::string name;           // NAME: the SMTP user name
    std::string email;          // EMAIL: the sender
    std::string pwd;            // the SMTP password, from the user's secret settings (see below)
    std::string dataPath;       // DATAPATH
    std::string protocal;       // PROTOCAL: "0" Exchange, "1" Lotus Notes, "2" SMTP
    std::string desc1;          // subject of the mails with the forms
    std::string desc2;          // subject of the password mails
    std::string memo;           // body of the mails with the forms
    std::string memo2;          // body of the password mails
    std::string memo3;          // text of the password file
    std::string loginRequired;  // "TRUE" makes the SMTP transport sign in
    std::string lotusServerName;  // LOTUS_SERVER_NAME
    std::string lotusUserName;    // LOTUS_USER_NAME
    std::string lotusPassword;    // the Lotus Notes password, from the user's secret settings
    std::string lotusFileName;    // LOTUS_FILE_NAME: the mail database
    // Kept with the profile and shown on its form; the sends do not read them:
    // the sender is EMAIL, and the zipped forms are made in a private run folder.
    std::string clientEmail;  // CLIENT_EMAIL
    std::string tempFolder;   // TEMPFOLDER
};

// The first row of EMAILPROFILE; nothing when the table is empty. The
// SMTP and Lotus Notes passwords come from the user's secret settings; a
// password still in the table (typed before they moved) is used until
// MoveMailPasswordsOutOfTable moves it.
std::optional<MailProfile> ReadMailProfile(db::Connection& conn);

// The profile's passwords are kept in the OS user's secret settings (his
// secrets.ini, readable by him alone), never in the shared EMAILPROFILE
// table, which every user of the company database can read: each under a
// key naming the account it signs in to ("SmtpPassword[NAME@IP]",
// "LotusPassword[LOTUS_USER_NAME@LOTUS_SERVER_NAME]"), so a password is
// never sent to a server it was not given for. Keep* write one there
// (throw std::runtime_error when the file cannot be written).
std::string SmtpPasswordKey(const MailProfile& profile);
std::string LotusPasswordKey(const MailProfile& profile);
void KeepSmtpPassword(const MailProfile& profile, const std::string& password);
void KeepLotusPassword(const MailProfile& profile, const std::string& password);

// Moves the passwords still in the table (PWD, LOTUS_PASSWORD) into the
// user's secret settings and wipes them from the table, in that order, so a
// failure leaves the password in one place at least; true when one moved.
// Nothing for a user who may not change the profile.
bool MoveMailPasswordsOutOfTable(db::Connection& conn, const shell::TSignInState& state);

// Why a send cannot sign in (the profile signs in and this user has no
// SMTP password), or empty.
std::string MissingSmtpPassword(const MailProfile& profile);

// Why the profile cannot be used for a send ("Please define user profile.",
// "Please define USER ID in user profile.", ...), or empty when it can.
std::string CheckMailProfile(const std::optional<MailProfile>& profile);

// The SMTP connection of the profile, always over STARTTLS with the
// server's certificate verified: signed in to with NAME and the SMTP password
// when LOGIN_REQUIRED is "TRUE", else without sign-in (port 25 unless IP
// names one as "host:port"). `clearAllowed` (the forms mails, where the user
// allowed it) lets a server that needs no sign-in and offers no STARTTLS get
// the mail unencrypted; a password mail never is.
mail::SmtpOptions SmtpOptionsOf(const MailProfile& profile, bool clearAllowed = false);

// Where the Exchange and Lotus Notes back ends of this system submit their
// mail: by SMTP, always signed in, over STARTTLS with the certificate
// verified. Exchange: the server `exchangeServer` names ("host" or
// "host:port"; empty: the profile's IP), signed in to with the profile's
// NAME and PWD. Lotus Notes: the Lotus server (empty: the profile's IP),
// signed in to with the Lotus user name (empty: the profile's EMAIL) and the
// Lotus password.
mail::SmtpOptions ExchangeSmtpOptionsOf(const MailProfile& profile, const std::string& exchangeServer);
mail::SmtpOptions LotusSmtpOptionsOf(const MailProfile& profile);

// The source with every occurrence of `oldText` replaced by `newText` (an
// empty `oldText` changes nothing). Done in the program: no text of a mail
// or an employee ever becomes part of a statement.
std::string SqlReplace(std::string_view source, std::string_view oldText, std::string_view newText);

// True when `part` occurs in `text` (exact, case-sensitive); false for an empty part.
bool HasSubstring(std::string_view text, std::string_view part);

// The values of one employee that the tags of the message texts stand for.
struct MailTagValues {
    std::string empName, empNo, password, alias, department, genderTitle, nric, address1, address2, address3,
        postalCode;
};

inline constexpr std::string_view kMailPasswordTag = "$MAIL_PASSWORD$";

// The line with the tags "$EMPLOYEE_NAME$", "$EMPLOYEE_NO$", "$MAIL_PASSWORD$",
// "$ALIAS$", "$DEPARTMENT$", "$GENDER_TITLE$", "$NRIC$", "$ADDRESS1$" to
// "$ADDRESS3$", "$POSTAL_CODE$" and "$DATEFORMAT$" (the day as "05 December
// 2013") replaced in one pass from left to right; the values are put in as
// they are, never searched for tags themselves.
std::string ReplaceMailTags(std::string_view line, const MailTagValues& values, core::Date today);

// A message text with every line's tags replaced; lines end with `eol`.
std::string ExpandMailText(std::string_view text, const MailTagValues& values, core::Date today,
                           std::string_view eol = "\n");

// Only the ASCII letters and digits of the text, in their order.
std::string AlnumOnly(std::string_view text);

// The file-name suffix of a stored form type: 1 "IR8A", 2 "IR8S", 3 "AP8A",
// 4 "PAYHIS", 5 "AP8B", empty for any other.
std::string FormTypeSuffix(int type);

}  // namespace mailout
