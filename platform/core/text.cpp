/*
 * Provides byte-level string helpers: ASCII-only case mapping and comparison, trimming blanks,
 * splitting into fields or lines, and UTF-8 checking and counting. The case functions touch only
 * 'a' to 'z', so bytes of 0x80 and up pass through unchanged. AsUtf8 builds on IsUtf8, and the
 * length and prefix functions count characters by skipping UTF-8 continuation bytes.
 */
#include "platform/core/text.h"

#include <cstdint>
#include <cstring>

namespace core {

std::string Upper(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

bool IEquals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// Only spaces are trimmed; tabs and line breaks stay.
std::string_view RTrimBlanks(std::string_view s)
{
    size_t e = s.size();
    while (e > 0 && s[e - 1] == ' ') --e;
    return s.substr(0, e);
}

// Always returns at least one field: "" gives {""}, "a,,b" gives {"a", "", "b"}, and a trailing
// separator gives a trailing empty field.
std::vector<std::string> Split(std::string_view s, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(sep, start);
        out.emplace_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
        if (p == std::string_view::npos) break;
        start = p + 1;
    }
    return out;
}

// Unlike Split, empty text gives no lines and a final newline adds no empty line: "a\n\nb\n" gives
// "a", "", "b". The views point into text, which must outlive them.
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        start = end + 1;
    }
    return out;
}

bool IsAscii(std::string_view s)
{
    // Eight bytes at a time: any high bit among them is a byte of 0x80 or more.
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t word;
        // memcpy reads the eight bytes whatever their alignment.
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    return true;
}

bool IsUtf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // 0xC0 and 0xC1 are refused as lead bytes, since they could only start overlong two-byte
        // forms.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence that runs past the end of the text is invalid.
        if (i + extra >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong three- and four-byte forms, values past U+10FFFF and UTF-16 surrogates are
        // refused; "E2 82 AC" decodes to 0x20AC and passes.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string AsUtf8(std::string_view s)
{
    // Otherwise every byte, including any that were part of valid sequences, is read as a Latin-1
    // character from U+0000 to U+00FF and encoded: 0xE9 becomes C3 A9.
    if (IsUtf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() * 2);
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {
bool Continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

// Counts the bytes that are not continuation bytes, which for valid UTF-8 is the number of code
// points.
size_t Utf8Length(std::string_view s)
{
    size_t n = 0;
    for (char c : s) n += Continues(c) ? 0 : 1;
    return n;
}

// Returns the byte offset where character number `chars` (counted from 0) starts, or the size when
// the text has fewer characters: in "h\xC3\xA9llo", chars 2 gives 3.
size_t Utf8PrefixBytes(std::string_view s, size_t chars)
{
    size_t i = 0;
    for (size_t seen = 0; i < s.size(); ++i) {
        if (!Continues(s[i]) && seen++ == chars) break;
    }
    return i;
}

}  // namespace core
