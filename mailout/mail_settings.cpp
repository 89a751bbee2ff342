/*
 * Reads and writes the user's mail settings file as an ordered list of sections of key and value
 * pairs, matched whatever their case, and the message text file beside it. Load parses the text
 * line by line into a MailIni, drops [PROFILE] PWD wherever it appears and saves the file again at
 * once when it held one. Write refuses that key and ReadMailIni answers "N" for it, so the
 * password neither enters nor leaves through this file. ReadMailSettings turns the raw values into
 * MailSettings with their defaults, and WriteMailSettings puts them back. Save and SaveMailMemo
 * both write through WriteOwnerOnly.
 */
#include "mailout/mail_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <optional>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/core/secret_settings.h"
#include "shell/data_root.h"

namespace mailout {

namespace {

[[noreturn]] void Fail(const std::string& text) { throw std::runtime_error(text); }

std::string Errno() { return std::strerror(errno); }

// Compares byte by byte after tolower on each byte cast to unsigned char, so "Profile" and
// "PROFILE" match; texts of different lengths never match.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Strips spaces and tabs from both ends and a trailing carriage return too, so a line "IP=x\r"
// from a file with CRLF line ends gives "IP=x".
std::string Trimmed(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return std::string(s.substr(b, e - b));
}

// The SMTP password's key: never read from nor written to this file.
bool IsPasswordKey(std::string_view section, std::string_view key)
{
    return SameName(section, "PROFILE") && SameName(key, "PWD");
}

// Closes its descriptor when it goes out of scope, so a throw from Fail does not leave the
// temporary file's descriptor open.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
};

// Writes the file for its user alone (0600, its folders 0700) through a
// private file renamed over it, so a link at the path is replaced, never
// written through, and a reader never sees half a file.
void WriteOwnerOnly(const std::string& path, const std::string& text, const char* what)
{
    // Folders are made only when a slash stands past the first character: "dir/x" makes "dir",
    // while "/x" and "x" make none.
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) core::MakeOwnerFolders(path.substr(0, slash));
    std::string temp = path + ".XXXXXX";
    // mkostemp replaces the six X's with a unique name and creates the file exclusively, beside
    // the target. The rename below therefore stays in one folder.
    Fd f{::mkostemp(temp.data(), O_CLOEXEC)};  // mode 0600
    if (f.fd < 0) Fail(std::string("Cannot write the ") + what + " " + path + ": " + Errno());
    bool written = true;
    // Loops because write may take fewer bytes than asked; EINTR retries, and any other error
    // stops the loop and marks the write as failed.
    for (size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(f.fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) written = false;
        else done += static_cast<size_t>(n);
    }
    // The descriptor is taken out of the guard before closing, so the guard does not close it a
    // second time; a failing close also counts as a failed write.
    const int fd = f.fd;
    f.fd = -1;
    if (::close(fd) != 0) written = false;
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
        // errno is saved before unlink, which could overwrite it; the temporary file is then
        // removed so no stray file stays beside the target.
        const std::string why = Errno();
        ::unlink(temp.c_str());
        Fail(std::string("Cannot write the ") + what + " " + path + ": " + why);
    }
}

}  // namespace

std::string MailSettingsPath() { return core::UserConfigFolder(shell::kSettingsFolder) + "/" + kMailSettingsFile; }

MailIni MailIni::Load(const std::string& path)
{
    MailIni ini;
    ini.path_ = path;
    const std::optional<std::string> read = core::ReadOwnerOnlyFile(path);
    // When ReadOwnerOnlyFile gives no text, the result is an empty MailIni that still holds its
    // path, so a later Save creates the file there.
    if (!read) return ini;
    const std::string& text = *read;

    bool hadPassword = false;
    Section* current = nullptr;
    for (size_t pos = 0; pos < text.size();) {
        // Splits on '\n' only; the last line need not end with one, and pos = end + 1 past the end
        // stops the loop.
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trimmed(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
        // Empty lines and lines starting with ';' are skipped.
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            const std::string name = Trimmed(std::string_view(line).substr(1, line.size() - 2));
            current = nullptr;
            // A header reopens an earlier section whose name matches in any case, so the keys of
            // "[smtp]" and a later "[SMTP]" go into one section, kept under the first spelling.
            for (Section& s : ini.sections_)
                if (SameName(s.name, name)) current = &s;
            if (!current) current = &ini.sections_.emplace_back(Section{name, {}});
            continue;
        }
        const size_t eq = line.find('=');
        // Key lines before any header, or without '=', are dropped; "a=b=c" splits at the first
        // '=' into key "a" and value "b=c".
        if (eq == std::string::npos || !current) continue;
        const std::string key = Trimmed(std::string_view(line).substr(0, eq));
        if (IsPasswordKey(current->name, key)) {
            hadPassword = true;
            continue;
        }
        // Going through Write merges a repeated key: the later value replaces the earlier one in
        // its first position.
        ini.Write(current->name, key, Trimmed(std::string_view(line).substr(eq + 1)));
    }
    // A password the file brought along does not stay on disk.
    if (hadPassword) ini.Save();
    return ini;
}

const MailIni::Section* MailIni::Find(std::string_view section) const
{
    for (const Section& s : sections_)
        if (SameName(s.name, section)) return &s;
    return nullptr;
}

std::string MailIni::ReadMailIni(std::string_view section, std::string_view key) const
{
    if (IsPasswordKey(section, key)) return "N";
    if (const Section* s = Find(section))
        for (const auto& [k, v] : s->keys)
            if (SameName(k, key)) return v;
    return "N";
}

void MailIni::Write(std::string_view section, std::string_view key, std::string_view value)
{
    if (IsPasswordKey(section, key)) return;
    // The const_cast lets the const Find serve this non-const method on the object's own sections.
    Section* s = const_cast<Section*>(Find(section));
    if (!s) s = &sections_.emplace_back(Section{std::string(section), {}});
    // A key matching in any case keeps its first spelling and position; only its value changes.
    for (auto& [k, v] : s->keys)
        if (SameName(k, key)) {
            v = value;
            return;
        }
    s->keys.emplace_back(std::string(key), std::string(value));
}

void MailIni::Remove(std::string_view section, std::string_view key)
{
    // Removes every key of that name in any case; a missing section does nothing, and a section
    // left empty stays.
    if (Section* s = const_cast<Section*>(Find(section)))
        std::erase_if(s->keys, [&](const auto& kv) { return SameName(kv.first, key); });
}

std::vector<std::pair<std::string, std::string>> MailIni::Keys(std::string_view section) const
{
    const Section* s = Find(section);
    return s ? s->keys : std::vector<std::pair<std::string, std::string>>{};
}

void MailIni::Save() const
{
    std::string text;
    // Each section becomes its header, its keys and a blank line; an empty section still gets its
    // header.
    for (const Section& s : sections_) {
        text += "[" + s.name + "]\n";
        for (const auto& [k, v] : s.keys) {
            // A line break in a value would start a key of its own.
            std::string value;
            // Both characters become spaces, so "a\r\nb" is written as "a  b".
            for (char c : v) value += (c == '\r' || c == '\n') ? ' ' : c;
            text += k + "=" + value + "\n";
        }
        text += "\n";
    }
    WriteOwnerOnly(path_, text, "settings file");
}

int NumberIn(std::string_view text, int lowest, int highest, int otherwise)
{
    int n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // from_chars must take the whole text: "30" gives 30, while " 30", "+30", "30s", "" or a
    // number outside lowest to highest give otherwise.
    return ec == std::errc() && end == text.data() + text.size() && n >= lowest && n <= highest ? n : otherwise;
}

int ZipPartMb(std::string_view text) { return NumberIn(text, 1, 1000, kDefaultZipPartMb); }

MailSettings ReadMailSettings(const MailIni& ini, const std::string& loginUserId)
{
    MailSettings s;
    s.smtpServer = ini.ReadMailIni("SMTP", "IP");
    s.smtpUserName = ini.ReadMailIni("PROFILE", "NAME");
    // "N" from ReadMailIni stands for a missing key, so a value written literally as "N" reads as
    // missing too. smtpServer and pdfReader keep the "N".
    if (s.smtpUserName == "N") s.smtpUserName = loginUserId;
    s.workDir = ini.ReadMailIni("PROFILE", "TEMPDIR");
    if (s.workDir == "N") s.workDir.clear();
    s.senderAddress = ini.ReadMailIni("PROFILE", "EMAIL");
    if (s.senderAddress == "N") s.senderAddress = "NONE";
    s.iniDataPath = ini.ReadMailIni("PROFILE", "DATAPATH");
    if (s.iniDataPath == "N") s.iniDataPath.clear();
    const std::string protocol = ini.ReadMailIni("PROFILE", "PROTOCOL");
    int n = 0;
    const auto [end, ec] = std::from_chars(protocol.data(), protocol.data() + protocol.size(), n);
    // A whole number is taken without a range check, a negative one included; anything else gives
    // 0.
    s.protocolNo = (ec == std::errc() && end == protocol.data() + protocol.size()) ? n : 0;
    s.encryptedPdf = ini.ReadMailIni("PROFILE", "ENCRYPTEDPDF");
    if (s.encryptedPdf == "N") s.encryptedPdf = "YES";
    s.pdfReader = ini.ReadMailIni("PROFILE", "PDFReader");
    // The check stays on unless the value is "NO" in any case; FORMSINCLEAR is on only for "YES".
    // A missing key reads as "N" and keeps each default.
    s.verifyCertificate = !SameName(ini.ReadMailIni("SMTP", "VERIFYCERTIFICATE"), "NO");
    s.formsInClear = SameName(ini.ReadMailIni("SMTP", "FORMSINCLEAR"), "YES");
    s.zipPartMb = ZipPartMb(ini.ReadMailIni("SMTP", "ZIPPARTMB"));
    s.connectTimeoutSeconds = NumberIn(ini.ReadMailIni("SMTP", "CONNECTTIMEOUT"), 1, 600, kDefaultConnectTimeout);
    s.transferTimeoutSeconds = NumberIn(ini.ReadMailIni("SMTP", "TIMEOUT"), 1, 3600, kDefaultTransferTimeout);
    for (const auto& [field, flags] : ini.Keys("FIELD")) {
        MailFieldChoice c;
        c.field = field;
        // The first flag character decides chosen and the last decides lookup: "YL" gives both,
        // "Y" chosen only, "L" lookup only. The caption reads "N" when [FIELDDIS] has no such key.
        c.chosen = !flags.empty() && flags.front() == 'Y';
        c.lookup = !flags.empty() && flags.back() == 'L';
        c.caption = ini.ReadMailIni("FIELDDIS", field);
        s.fields.push_back(c);
    }
    return s;
}

// Changes the MailIni in memory only; Save writes the file.
void WriteMailSettings(MailIni& ini, const MailSettings& s)
{
    ini.Write("SMTP", "IP", s.smtpServer);
    ini.Write("SMTP", "VERIFYCERTIFICATE", s.verifyCertificate ? "YES" : "NO");
    ini.Write("SMTP", "FORMSINCLEAR", s.formsInClear ? "YES" : "NO");
    ini.Write("SMTP", "ZIPPARTMB", std::to_string(s.zipPartMb));
    ini.Write("SMTP", "CONNECTTIMEOUT", std::to_string(s.connectTimeoutSeconds));
    ini.Write("SMTP", "TIMEOUT", std::to_string(s.transferTimeoutSeconds));
    ini.Write("PROFILE", "NAME", s.smtpUserName);
    if (s.workDir.empty())
        ini.Remove("PROFILE", "TEMPDIR");
    else
        ini.Write("PROFILE", "TEMPDIR", s.workDir);
    ini.Write("PROFILE", "EMAIL", s.senderAddress);
    ini.Write("PROFILE", "DATAPATH", s.iniDataPath);
    ini.Write("PROFILE", "PROTOCOL", std::to_string(s.protocolNo));
    ini.Write("PROFILE", "FILETYPE", "PDF");
    ini.Write("PROFILE", "ENCRYPTEDPDF", s.encryptedPdf);
    ini.Write("PROFILE", "PDFReader", s.pdfReader);
}

std::string MailMemoPath() { return core::UserConfigFolder(shell::kSettingsFolder) + "/" + kMailMemoFile; }

std::string LoadMailMemo(const std::string& path)
{
    std::optional<std::string> text = core::ReadOwnerOnlyFile(path);
    // A missing file gives empty text.
    return text ? std::move(*text) : std::string();
}

void SaveMailMemo(const std::string& path, const std::string& text) { WriteOwnerOnly(path, text, "message text file"); }

}  // namespace mailout
