// The mail-out form's settings file "mpayslip.ini": one per OS user, in his
// configuration folder, readable by him alone. It keeps the form's last
// server, account names, folders and grid columns between sessions; it never
// holds the SMTP password, whose one source is the mail profile row (a file
// brought over from elsewhere has its password key removed when read).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mailout {

inline constexpr const char* kMailSettingsFile = "mpayslip.ini";

// The user's own settings file: <configuration folder>/velmarin/mpayslip.ini.
std::string MailSettingsPath();

// The file's sections and keys in their order; sections and keys are found
// whatever their case, values are kept as written less surrounding blanks.
class MailIni {
public:
    // Reads the file when it exists (never through a symbolic link; it must
    // be the user's own regular file, and is made his alone when others could
    // read it). Throws std::runtime_error with a text for the user.
    static MailIni Load(const std::string& path);

    // The value, or "N" when the key is missing.
    std::string ReadMailIni(std::string_view section, std::string_view key) const;
    void Write(std::string_view section, std::string_view key, std::string_view value);
    void Remove(std::string_view section, std::string_view key);
    // The keys of a section with their values, in file order.
    std::vector<std::pair<std::string, std::string>> Keys(std::string_view section) const;

    // Writes the file, mode 0600 in a folder of mode 0700, through a private
    // file renamed over it. Throws std::runtime_error when it cannot.
    void Save() const;
    const std::string& Path() const { return path_; }

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
    };
    const Section* Find(std::string_view section) const;

    std::string path_;
    std::vector<Section> sections_;
};

// A column the grid may show: [FIELD] gives the flags ("Y..." chosen, "...L"
// a lookup field), [FIELDDIS] the caption.
struct MailFieldChoice {
    std::string field;
    bool chosen = false;
    bool lookup = false;
    std::string caption;  // "N" when the file gives none
};

inline constexpr int kDefaultZipPartMb = 20;
inline constexpr int kDefaultConnectTimeout = 30;
inline constexpr int kDefaultTransferTimeout = 120;

// The form's values from the file, with the defaults it applies when a key is missing.
struct MailSettings {
    std::string smtpServer = "N";       // [SMTP] IP
    std::string smtpUserName;           // [PROFILE] NAME; the signed-in user's ID when missing
    std::string workDir;                // TEMPDIR; empty when missing: the runs use a private temporary folder
    std::string senderAddress = "NONE"; // EMAIL
    std::string iniDataPath;            // DATAPATH; empty when missing
    int protocolNo = 0;                 // PROTOCOL; 0 when missing or not a number
    std::string encryptedPdf = "YES";   // ENCRYPTEDPDF
    std::string pdfReader = "N";        // PDFReader: kept for the file only, never run
    // [SMTP] VERIFYCERTIFICATE: "NO" turns off the check of the mail server's
    // certificate (anyone between here and the server could then pose as it);
    // anything else, or no key, keeps it on.
    bool verifyCertificate = true;
    // [SMTP] FORMSINCLEAR: "YES" lets the forms mails (their PDFs are
    // encrypted, but names, addresses and texts are not) go to a server that
    // needs no sign-in and offers no encryption; off unless set. A mail with a
    // password never goes unencrypted.
    bool formsInClear = false;
    // [SMTP] ZIPPARTMB: the largest mail of the zipped forms, in megabytes
    // (10^6 bytes, the mail as sent); an archive beyond it goes in numbered
    // parts. 1 to 1000; anything else gives the default.
    int zipPartMb = kDefaultZipPartMb;
    // [SMTP] CONNECTTIMEOUT: seconds to connect to the mail server, encrypt
    // and be greeted (1 to 600); [SMTP] TIMEOUT: seconds a server may go
    // silent in the middle of a mail before the mail is given up (1 to 3600).
    // Anything else gives the default.
    int connectTimeoutSeconds = kDefaultConnectTimeout;
    int transferTimeoutSeconds = kDefaultTransferTimeout;
    std::vector<MailFieldChoice> fields;
};

MailSettings ReadMailSettings(const MailIni& ini, const std::string& loginUserId);
// A part size as the file or the user gives it: 1 to 1000, else the default.
int ZipPartMb(std::string_view text);
// A whole number from lowest to highest as the file gives it, else `otherwise`.
int NumberIn(std::string_view text, int lowest, int highest, int otherwise);

// What the form writes back when it closes (never a password): IP,
// VERIFYCERTIFICATE, FORMSINCLEAR, ZIPPARTMB, CONNECTTIMEOUT, TIMEOUT, NAME, TEMPDIR (when set), EMAIL, DATAPATH, PROTOCOL,
// FILETYPE "PDF", ENCRYPTEDPDF and PDFReader; [FIELD] and [FIELDDIS] are left
// as they are.
void WriteMailSettings(MailIni& ini, const MailSettings& settings);

// The form's message text "MPysMemo.txt": beside the settings file, the
// user's alone like it.
inline constexpr const char* kMailMemoFile = "MPysMemo.txt";
std::string MailMemoPath();
// The text; empty when the file does not exist. Throws std::runtime_error
// when the file is not the user's own regular file (a link, another's file).
std::string LoadMailMemo(const std::string& path);
// Writes the text, mode 0600 in a folder of mode 0700, through a private file
// renamed over it. Throws std::runtime_error when it cannot.
void SaveMailMemo(const std::string& path, const std::string& text);

}  // namespace mailout
