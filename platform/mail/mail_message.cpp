/*
 * Builds the wire form of a Message. It first checks the addresses and attachment names, then
 * writes the Date, From, To, Subject, Message-ID and MIME-Version headers. After the headers comes
 * either a single text part or a multipart/mixed body with one base64 part per attachment. The
 * body is converted to CR LF line ends and goes as 7bit when Is7BitText allows it, otherwise as
 * base64. Header text passes through EncodeHeaderText and file names through NameParameter, and
 * both rely on Base64. Date, Message-ID and boundary come from MimeOptions when set, otherwise
 * from the clock and getrandom.
 */
#include "platform/mail/mail_message.h"

#include <sys/random.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace mail {

namespace {

// Reads `bytes` random bytes, looping over short reads and retrying on EINTR. It returns them as
// lowercase hex, two digits per byte, so 16 bytes give 32 characters.
std::string RandomHex(size_t bytes)
{
    std::string raw(bytes, '\0');
    for (size_t got = 0; got < bytes;) {
        const ssize_t r = ::getrandom(raw.data() + got, bytes - got, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw MailError("The system's random generator failed.");
        }
        got += static_cast<size_t>(r);
    }
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// An empty text counts as printable; tabs and bytes above 0x7e do not.
bool IsPrintableAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

// Line ends as CR LF, whatever the text used.
std::string CrLf(std::string_view text)
{
    std::string out;
    // The reserve allows one extra byte per 40 for added CRs; the string still grows if more are
    // needed.
    out.reserve(text.size() + text.size() / 40);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A lone CR and a CR LF pair each give one CR LF: "a\rb\r\nc\n" becomes "a\r\nb\r\nc\r\n".
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// A body that can travel as it is: ASCII text without control characters
// other than tabs and line ends, and no line longer than the standard's 998.
bool Is7BitText(std::string_view crlfText)
{
    size_t line = 0;
    for (size_t i = 0; i < crlfText.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(crlfText[i]);
        // Only a CR followed by an LF ends a line. A lone CR counts as a control character and
        // makes the body not 7bit.
        if (c == '\r' && i + 1 < crlfText.size() && crlfText[i + 1] == '\n') {
            ++i;
            line = 0;
            continue;
        }
        if (c > 0x7e || (c < 0x20 && c != '\t')) return false;
        // The count leaves out the CR LF, so a line of 998 characters passes and one of 999 fails.
        if (++line > 998) return false;
    }
    return true;
}

std::string RfcDate()
{
    // The time is broken down in UTC, which is why the zone is a fixed +0000.
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    ::gmtime_r(&now, &tm);
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string ContentTypeFor(const std::string& name)
{
    // Takes the extension after the last dot, lower-cased. "Report.PDF" gives application/pdf; a
    // name without a dot, or with an unknown extension, gives application/octet-stream.
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "pdf") return "application/pdf";
    if (ext == "txt") return "text/plain";
    if (ext == "zip") return "application/zip";
    return "application/octet-stream";
}

// A quoted parameter value for a printable ASCII text.
std::string Quoted(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        // Backslash and double quote are escaped with a backslash and every other byte is copied,
        // which is why only printable ASCII is passed in.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

// The file name as header parameters: plain when it is printable ASCII, else
// percent-encoded UTF-8 for the disposition and encoded words for the type.
std::string NameParameter(const char* param, const std::string& name, bool extended)
{
    // A printable ASCII name is quoted as it is, in both headers.
    if (IsPrintableAscii(name)) return std::string("; ") + param + "=" + Quoted(name);
    // The Content-Type form puts the encoded words of EncodeHeaderText inside the quotes.
    if (!extended) return std::string("; ") + param + "=\"" + EncodeHeaderText(name) + "\"";
    // The extended form starts on a folded line. "é.pdf" (bytes C3 A9) gives
    // filename*=UTF-8''%C3%A9.pdf, because letters, digits, '.', '-' and '_' are kept and every
    // other byte is percent-encoded.
    std::string out = std::string(";\r\n ") + param + "*=UTF-8''";
    static const char* digits = "0123456789ABCDEF";
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

void CheckAddress(const std::string& address, const char* role)
{
    if (!IsPlainAddress(address))
        throw MailError(std::string("The ") + role + " address \"" + address + "\" is not a valid e-mail address.");
}

}  // namespace

bool IsPlainAddress(std::string_view a)
{
    const size_t at = a.find('@');
    // Requires exactly one '@', with at least one character before it and one after it.
    if (at == std::string_view::npos || at == 0 || at + 1 >= a.size() || a.find('@', at + 1) != std::string_view::npos)
        return false;
    // Every byte must be printable ASCII, not a space, and none of the listed characters, so "a
    // b@x" and "<a@x>" both fail.
    for (unsigned char c : a)
        if (c <= 0x20 || c > 0x7e || std::string_view("<>()[]\\,;:\"").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    return true;
}

std::string Base64(std::string_view bytes, size_t lineLength)
{
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Written in place into a text of its final size: a mail's forms pass
    // through here on the sending thread, between one mail and the next.
    const size_t chars = (bytes.size() + 2) / 3 * 4;
    // The output size is worked out ahead: 57 bytes give 76 characters and no break; 58 bytes give
    // 80 characters and (80-1)/76 = 1 break, for 82 bytes in all. A lineLength of 0 means no
    // breaks.
    const size_t breaks = lineLength && chars ? (chars - 1) / lineLength : 0;
    std::string out(chars + 2 * breaks, '\0');
    char* o = out.data();
    size_t line = 0;
    // Breaks the line first when it is full, then writes the character. Because line carries over
    // from the group loop, the breaks fall in the same places either way.
    const auto put = [&](char c) {
        if (line == lineLength && lineLength) {
            *o++ = '\r';
            *o++ = '\n';
            line = 0;
        }
        *o++ = c;
        ++line;
    };
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    // A lineLength of 0 also takes this path.
    if (lineLength % 4 == 0) {
        // Lines of whole groups (a mail's 76 characters): a line's end is
        // looked for between groups, not before each character.
        const size_t groupsALine = lineLength ? lineLength / 4 : bytes.size();
        size_t groups = 0;
        for (; i + 2 < bytes.size(); i += 3) {
            if (groups == groupsALine) {
                *o++ = '\r';
                *o++ = '\n';
                groups = 0;
            }
            const unsigned v = (static_cast<unsigned>(b[i]) << 16) | (static_cast<unsigned>(b[i + 1]) << 8) | b[i + 2];
            o[0] = table[v >> 18];
            o[1] = table[(v >> 12) & 63];
            o[2] = table[(v >> 6) & 63];
            o[3] = table[v & 63];
            o += 4;
            ++groups;
        }
        // Tells put how full the current line is, so the padded last group breaks the line only
        // when that line is already full.
        line = groups * 4;
    }
    // This loop does the full groups only when lineLength is not a multiple of 4; after the group
    // loop nothing is left for it.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned>(b[i]) << 16) | (static_cast<unsigned>(b[i + 1]) << 8) | b[i + 2];
        put(table[v >> 18]);
        put(table[(v >> 12) & 63]);
        put(table[(v >> 6) & 63]);
        put(table[v & 63]);
    }
    // One or two leftover bytes form a padded group: one byte gives two characters and "==", two
    // bytes give three characters and "=".
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned>(b[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned>(b[i + 1]) << 8;
        put(table[v >> 18]);
        put(table[(v >> 12) & 63]);
        put(i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=');
        put('=');
    }
    return out;
}

std::string EncodeHeaderText(std::string_view text)
{
    // Line breaks in a subject would start a header of their own.
    std::string s;
    for (char c : text) s += (c == '\r' || c == '\n') ? ' ' : c;
    // Printable ASCII of up to 900 bytes passes unencoded; anything else is encoded.
    if (IsPrintableAscii(s) && s.size() <= 900) return s;
    // Encoded words of at most 75 characters: 45 bytes of whole UTF-8 characters each.
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        // Each word carries at most 45 bytes, which is 60 base64 characters; with "=?UTF-8?B?" and
        // "?=" that makes 72.
        size_t end = std::min(s.size(), i + 45);
        while (end < s.size() && end > i + 1 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + Base64(std::string_view(s).substr(i, end - i), 0) + "?=";
        i = end;
    }
    return out;
}

std::string BuildMime(const Message& m, const MimeOptions& o)
{
    // All checks run before any output is written, so a faulty message throws without producing a
    // partial text.
    CheckAddress(m.from, "sender's");
    if (m.to.empty()) throw MailError("The mail has no recipient.");
    for (const std::string& r : m.to) CheckAddress(r, "recipient's");
    for (const Attachment& a : m.attachments) {
        if (a.name.empty()) throw MailError("An attachment of the mail has no name.");
        // Names holding control characters, DEL or '/' are refused.
        for (unsigned char c : a.name)
            if (c < 0x20 || c == 0x7f || c == '/')
                throw MailError("The attachment name \"" + a.name + "\" holds a character a file name cannot.");
        if (!IsPrintableAscii(a.contentType))
            throw MailError("The content type of the attachment \"" + a.name + "\" is not valid.");
    }

    std::string to;
    // Recipients are folded onto lines, one per line.
    for (const std::string& r : m.to) to += (to.empty() ? "" : ",\r\n ") + r;
    // CheckAddress has already ensured there is exactly one '@', so this is the sender's domain,
    // used in a generated Message-ID.
    const std::string domain = m.from.substr(m.from.find('@') + 1);
    std::string out;
    out += "Date: " + (o.date.empty() ? RfcDate() : o.date) + "\r\n";
    out += "From: " + m.from + "\r\n";
    out += "To: " + to + "\r\n";
    out += "Subject: " + EncodeHeaderText(m.subject) + "\r\n";
    out += "Message-ID: <" + (o.messageId.empty() ? RandomHex(16) + "@" + domain : o.messageId) + ">\r\n";
    out += "MIME-Version: 1.0\r\n";

    const std::string body = CrLf(m.body);
    // plain decides the body's encoding and also whether the boundary has to be checked against
    // the body.
    const bool plain = Is7BitText(body);
    auto textPart = [&] {
        std::string p = "Content-Type: text/plain; charset=UTF-8\r\n";
        if (plain) return p + "Content-Transfer-Encoding: 7bit\r\n\r\n" + body + "\r\n";
        return p + "Content-Transfer-Encoding: base64\r\n\r\n" + Base64(body) + "\r\n";
    };
    if (m.attachments.empty()) {
        // The text is the whole message here: only a missing last line end is added.
        out += "Content-Type: text/plain; charset=UTF-8\r\n";
        if (!plain) return out + "Content-Transfer-Encoding: base64\r\n\r\n" + Base64(body) + "\r\n";
        out += "Content-Transfer-Encoding: 7bit\r\n\r\n" + body;
        // A 7bit body is copied as it is; a CR LF is added only when it does not already end in
        // one, which includes an empty body.
        return body.size() >= 2 && body.compare(body.size() - 2, 2, "\r\n") == 0 ? out : out + "\r\n";
    }

    std::string boundary = o.boundary;
    // A generated boundary replaces an empty one, or one found inside a 7bit body. A given
    // boundary is kept otherwise.
    while (boundary.empty() || (plain && body.find(boundary) != std::string::npos))
        boundary = "=_part_" + RandomHex(16);
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "This is a message in MIME format.\r\n";
    out += "--" + boundary + "\r\n" + textPart();
    for (const Attachment& a : m.attachments) {
        out += "--" + boundary + "\r\n";
        // An empty content type is taken from the name's extension.
        out += "Content-Type: " + (a.contentType.empty() ? ContentTypeFor(a.name) : a.contentType) +
               NameParameter("name", a.name, false) + "\r\n";
        out += "Content-Disposition: attachment" + NameParameter("filename", a.name, true) + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n\r\n";
        out += Base64(a.data) + "\r\n";
    }
    return out + "--" + boundary + "--\r\n";
}

// Uses the default options, so the date, Message-ID and boundary are made when Prepare runs, not
// when the mail is sent.
void Prepare(Message& message) { message.mime = BuildMime(message); }

}  // namespace mail
