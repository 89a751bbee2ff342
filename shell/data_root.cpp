/*
 * Checks company codes and turns them into folder paths under the data root, creates the company
 * list and the company tables from the table catalogue, and serves the secret settings. Secrets()
 * loads the user's and the installation's files once, and every password getter reads through it
 * unless UseSecrets has put a caller's settings in their place. The PDF owner password draws and
 * stores a random password when no usable one is set. The supervisor check verifies a typed
 * password against an Argon2id or older SHA-256 hash, and rewrites the older one after a match.
 */
#include "shell/data_root.h"

#include <QByteArray>
#include <cctype>
#include <QCryptographicHash>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <sys/random.h>

#include "platform/db/ddl.h"
#include "platform/db/error.h"
#include "shell/tables/catalogue.h"

namespace shell {

bool IsValidCompanyCode(std::string_view code)
{
    // Counts bytes, so the limit is 8 bytes. Only ASCII letters, digits, '-' and '_' pass, so a
    // code never carries a path separator or a dot into CompanyFolder's path.
    if (code.empty() || code.size() > 8) return false;
    for (char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

std::string CompanyFolder(const std::string& root, std::string_view code)
{
    // Checked before the path is built, so a bad code throws db::Error and no path is ever formed
    // from it.
    if (!IsValidCompanyCode(code)) throw db::Error("Invalid company code '" + std::string(code) + "'");
    // On a database server the same path names the company's schema.
    return db::SubPath(root, "COMPANY/" + std::string(code));
}

void CreateCompanyList(db::Connection& c)
{
    const db::TableDef& t = tables::TableCatalogue().get("MCOMPANY");
    if (!c.TableExists(t.name)) db::CreateTable(c, t);
}

void CreateCompanyTables(db::Connection& c)
{
    // The company list lives in the data root, not in a company database.
    db::CreateSchema(c, tables::TableCatalogue(), [](const db::TableDef& t) { return t.name != "MCOMPANY"; });
}

std::string UserSecretsFile() { return core::UserConfigFolder(kSettingsFolder) + "/" + kSecretsFile; }
std::string InstallationSecretsFile() { return core::ProgramFolder() + "/" + kSecretsFile; }

namespace {
// Not owned: the settings given to UseSecrets must outlive every call to Secrets() until nullptr
// is given again.
const core::SecretSettings* overridden = nullptr;
}

void UseSecrets(const core::SecretSettings* s) { overridden = s; }

const core::SecretSettings& Secrets()
{
    // Checked on every call, so an override wins even after the files were loaded. The static
    // below is initialised on the first call without one; if LoadSecrets throws, the next call
    // tries again.
    if (overridden) return *overridden;
    // No password is built into the program: every value is empty until a
    // settings file gives one. The supervisor's password only an
    // administrator can set, in the installation-wide file.
    static const core::SecretSettings s = LoadSecrets();
    return s;
}

core::SecretSettings LoadSecrets()
{
    // The three keys listed with empty defaults go with the user's file; SupervisorPassword goes
    // with the installation's file.
    return core::SecretSettings::Load(UserSecretsFile(),
                                      {{"DictionaryPassword", ""}, {"TablePassword", ""}, {"ServerPassword", ""}},
                                      InstallationSecretsFile(), {"SupervisorPassword"});
}

std::string DictionaryPassword() { return Secrets().Get("DictionaryPassword"); }
std::string TablePassword() { return Secrets().Get("TablePassword"); }
std::string ServerPassword() { return Secrets().Get("ServerPassword"); }

std::string RandomPassword(std::size_t length)
{
    static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    constexpr unsigned kSize = sizeof kAlphabet - 1;
    // With 56 characters the limit is 256 - 32 = 224, four whole rounds of the alphabet. A byte of
    // 224 to 255 is dropped, so each character is drawn by exactly four byte values.
    constexpr unsigned kLimit = 256 - 256 % kSize;  // bytes at or above this would bias the draw
    std::string out;
    while (out.size() < length) {
        unsigned char buf[64];
        const ssize_t n = ::getrandom(buf, sizeof buf, 0);
        if (n < 0) {
            // An interrupted call is retried; any other failure throws rather than returning fewer
            // characters.
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("The system's random generator failed: ") + std::strerror(errno));
        }
        // Dropped bytes mean a block may give fewer characters than it holds, and the outer loop
        // draws more until the length is reached. A length of 0 returns an empty string without
        // drawing.
        for (ssize_t i = 0; i < n && out.size() < length; ++i)
            if (buf[i] < kLimit) out += kAlphabet[buf[i] % kSize];
    }
    return out;
}

std::string PdfOwnerPassword(std::string* notice)
{
    const core::SecretSettings& s = Secrets();
    const std::string install = s.InstallValue("PdfOwnerPassword");
    const std::string user = s.UserValue("PdfOwnerPassword");
    // An empty value or the published default counts as not set, and the installation's value wins
    // over the user's.
    const auto usable = [](const std::string& v) { return !v.empty() && v != kPublishedPdfOwnerPassword; };
    if (usable(install)) return install;
    if (usable(user)) return user;
    const std::string made = RandomPassword(32);
    // Stored so that the next call finds it in the user's file and returns it instead of drawing
    // again. A failure to write throws, and nothing is returned.
    s.SetUserValue("PdfOwnerPassword", made);
    // The notice is given only when the published default was found, not when the values were
    // merely empty.
    if (notice && (install == kPublishedPdfOwnerPassword || user == kPublishedPdfOwnerPassword))
        *notice = "The owner password of the mailed PDFs was the published default, with which anyone opens every "
                  "employee's form. A new random one is used from now on, kept as PdfOwnerPassword in " +
                  s.Path() + " (readable by this user alone). Forms mailed before still open with the old one." +
                  (install == kPublishedPdfOwnerPassword
                       ? " The installation's " + s.InstallPath() + " still holds the old one: remove it there."
                       : std::string());
    return made;
}

namespace {

constexpr const char* kArgon2idPrefix = "$argon2id$";

void SodiumReady()
{
    // sodium_init is called once; a failed start is remembered and throws on every later call.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("The password library cannot start.");
}

bool OldFormMatches(const std::string& stored, std::string_view typed)
{
    // "sha256:SALT:HEX", HEX the SHA-256 of SALT followed by the password.
    const size_t colon = stored.find(':', 7);
    if (colon == std::string::npos) return false;
    const std::string salt = stored.substr(7, colon - 7);
    std::string want = stored.substr(colon + 1);
    // Lowercased because toHex gives small letters, so a stored hash written in capitals still
    // matches.
    for (char& c : want) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    QByteArray data = QByteArray::fromStdString(salt);
    data.append(typed.data(), static_cast<qsizetype>(typed.size()));
    const std::string got = QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
    // Overwrites the buffer's copy of the salt and the typed password before it is freed.
    data.fill('\0');
    // A difference in length alone makes a mismatch. Every byte is still compared, with no early
    // exit at the first difference.
    unsigned char diff = got.size() == want.size() ? 0 : 1;
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) diff |= static_cast<unsigned char>(got[i] ^ want[i]);
    return diff == 0;
}

}  // namespace

// rfind from position 0 tests only for the prefix.
bool IsOldSupervisorHash(std::string_view stored) { return stored.rfind("sha256:", 0) == 0; }

std::string SupervisorPasswordHash(std::string_view password)
{
    SodiumReady();
    char out[crypto_pwhash_STRBYTES];
    // Uses libsodium's interactive limits. The result is a NUL-terminated text holding the
    // algorithm, its parameters, the salt and the hash.
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("Not enough memory to hash the password.");
    return out;
}

bool SupervisorEnabled()
{
    const std::string stored = Secrets().Get("SupervisorPassword");
    // An empty or plain-text value leaves the supervisor disabled.
    return stored.rfind(kArgon2idPrefix, 0) == 0 || IsOldSupervisorHash(stored);
}

bool IsSupervisorPassword(std::string_view typed)
{
    const std::string stored = Secrets().Get("SupervisorPassword");
    // An empty typed password is refused before any hash is computed, whatever is stored.
    if (typed.empty()) return false;
    if (stored.rfind(kArgon2idPrefix, 0) == 0) {
        SodiumReady();
        return crypto_pwhash_str_verify(stored.c_str(), typed.data(), typed.size()) == 0;
    }
    if (!IsOldSupervisorHash(stored) || !OldFormMatches(stored, typed)) return false;
    // The old form is rewritten by the sign-in that proves the password.
    // Where this user cannot write the installation's file, it stays until
    // one who can signs in; the right password is taken all the same.
    try {
        // Hashes again with a new random salt. A failure to hash or to write is swallowed, since
        // the password was already proved.
        Secrets().RewriteInstallValue("SupervisorPassword", SupervisorPasswordHash(typed));
    } catch (const std::exception&) {
    }
    return true;
}

}  // namespace shell
