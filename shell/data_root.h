// The data root on disk: the company list at the top, each company's database
// in COMPANY/<code>/. Also the program's secret settings.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/secret_settings.h"
#include "platform/db/connection.h"

namespace shell {

// A company code names a folder: letters, digits, "-" and "_" only, 1 to 8 characters.
bool IsValidCompanyCode(std::string_view code);
std::string CompanyFolder(const std::string& root, std::string_view code);  // throws on a bad code

// Creates the data root's company list (MCOMPANY) when missing.
void CreateCompanyList(db::Connection& rootConnection);
// Creates every table of the company database that is missing.
void CreateCompanyTables(db::Connection& companyConnection);

// The program's secret settings: the OS user's own file in his configuration
// folder (~/.config/velmarin/secrets.ini, made on first use), over the
// installation's file beside the program (optional). Every value is empty
// unless a file sets it. Throws std::runtime_error, with a message for the
// user, when a file is unsafe or unreadable; main() loads them first.
const core::SecretSettings& Secrets();
// The same files read afresh, from where the configuration folder is now.
core::SecretSettings LoadSecrets();
inline constexpr const char* kSecretsFile = "secrets.ini";
inline constexpr const char* kSettingsFolder = "velmarin";
// Settings of a caller's own in place of the files (tests); nullptr: the files again.
void UseSecrets(const core::SecretSettings* s);
std::string UserSecretsFile();
std::string InstallationSecretsFile();
std::string DictionaryPassword();
std::string TablePassword();
// The database server's password; empty: libpq's own password file serves.
std::string ServerPassword();
// The owner password of the PDFs the mail-out encrypts: it opens every form
// the installation mailed. The installation's file sets it (its
// administrator's choice) or, failing that, the user's own file; where
// neither holds one, a new one of 32 characters is drawn from the system's
// cryptographic generator and kept in the user's own file. The password
// once published as the default counts as none; when it is replaced,
// `notice` gets a text for the user, once (the next call finds the new one).
// Throws std::runtime_error when the user's file cannot be written.
std::string PdfOwnerPassword(std::string* notice = nullptr);
// The old published default, recognised only to be refused.
inline constexpr const char* kPublishedPdfOwnerPassword = "tulip..24680";
// A password of `length` letters and digits (without the ones easily taken
// for one another) from the system's cryptographic generator.
std::string RandomPassword(std::size_t length);
// The built-in supervisor signs in only once an administrator has set his
// password in the installation's file, as an Argon2id hash in libsodium's
// text form ("$argon2id$v=19$m=...,t=...,p=...$SALT$HASH": salted, and slow
// to guess on purpose; SupervisorPasswordHash or the yearend-password-hash
// program make one). The older form "sha256:SALT:HEX" (HEX the SHA-256 of
// SALT followed by the password) is still taken, and the first right
// password rewrites it in the new form, where the file can be written by
// the user signing in (the administrator's own sign-in, as a rule).
bool SupervisorEnabled();
bool IsSupervisorPassword(std::string_view typed);
// The stored form of a password: Argon2id with a random salt.
std::string SupervisorPasswordHash(std::string_view password);
// Whether a stored value is in the old single-hash form.
bool IsOldSupervisorHash(std::string_view stored);

}  // namespace shell
