#include "submission/field_encoding.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/core/text.h"
#include "shell/number_helpers.h"
#include "shell/text_helpers.h"

namespace submission {

namespace {

int DecimalsOf(AmountFormat f)
{
    switch (f) {
    case AmountFormat::Units: return 0;
    case AmountFormat::Cents: return 2;
    case AmountFormat::HundredThousandths: return 5;
    }
    return 0;
}

// Digits of a magnitude already scaled, zero-filled on the left to the length
// the format always shows ("0.00" is never shorter than three digits).
std::string ShapeDigits(std::string digits, int decimals)
{
    const std::size_t minLen = static_cast<std::size_t>(decimals) + 1;
    if (digits.size() < minLen) digits.insert(0, minLen - digits.size(), '0');
    return digits;
}

std::string Signed(std::string digits, bool negative)
{
    if (negative && !digits.empty()) digits.back() = OverpunchDigit(digits.back());
    return digits;
}

// Adds one to a string of decimal digits.
void Increment(std::string& digits)
{
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
}

std::string StripLeadingZeros(std::string digits)
{
    std::size_t i = 0;
    while (i + 1 < digits.size() && digits[i] == '0') ++i;
    return digits.substr(i);
}

// |x| * 10^decimals rounded half away from zero, as digits. The value is first
// written with 18 significant digits and rounded as decimal text, so noise just
// below a half in the binary value counts as the half; any magnitude fits.
std::string ScaledDigits(long double x, int decimals)
{
    char sci[64];
    std::snprintf(sci, sizeof sci, "%.17Le", std::fabs(x));  // d.ddddddddddddddddde[+-]x
    std::string digits;
    const char* p = sci;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits.push_back(*p);
    const int exponent = std::atoi(p + 1);
    const int shift = exponent - (static_cast<int>(digits.size()) - 1) + decimals;

    if (shift >= 0) return StripLeadingZeros(digits + std::string(static_cast<std::size_t>(shift), '0'));
    const std::size_t drop = static_cast<std::size_t>(-shift);
    if (drop > digits.size()) return "0";
    const bool up = digits[digits.size() - drop] >= '5';
    std::string kept = digits.substr(0, digits.size() - drop);
    if (kept.empty()) kept = "0";
    if (up) Increment(kept);
    return StripLeadingZeros(kept);
}

std::string ScaledDigits(core::Currency x, int decimals)
{
    const int64_t raw = x.raw();
    // The magnitude of the most negative raw value still fits unsigned.
    const uint64_t mag = raw < 0 ? uint64_t(0) - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    switch (decimals) {
    case 0: return std::to_string(mag / 10000 + (mag % 10000 >= 5000 ? 1 : 0));
    case 2: return std::to_string(mag / 100 + (mag % 100 >= 50 ? 1 : 0));
    default: return StripLeadingZeros(std::to_string(mag) + std::string(static_cast<std::size_t>(decimals - 4), '0'));
    }
}

Encoded Fit(std::string digits, int width, char fill, bool left)
{
    Encoded e;
    const bool tooWide = static_cast<int64_t>(digits.size()) > (width < 0 ? 0 : width);
    e.text = left ? PadLeftCut(digits, width, fill) : PadRightCut(digits, width, fill);
    if (tooWide) {
        e.fault = FieldFault::TooWide;
        e.found = std::move(digits);
    }
    return e;
}

Encoded Blanks(int width, FieldFault fault, std::string found = {})
{
    return Encoded{BlankField(width), fault, std::move(found)};
}

bool IsDigits(std::string_view s)
{
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Year and month of a "YYYYMM" period, or false.
bool SplitPeriod(std::string_view period, int& year, int& month)
{
    if (period.size() != 6 || !IsDigits(period)) return false;
    year = std::stoi(std::string(period.substr(0, 4)));
    month = std::stoi(std::string(period.substr(4, 2)));
    return year >= 1 && month >= 1 && month <= 12;
}

// Unicode code points 0x80..0x9F of Windows-1252, by byte.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The code page's byte of a code point; false when it has none.
bool CodePageByte(uint32_t cp, char& out)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        out = static_cast<char>(cp);
        return true;
    }
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] != 0 && kCp1252High[i] == cp) {
            out = static_cast<char>(0x80 + i);
            return true;
        }
    return false;
}

// A Latin letter the code page lacks, written as its base letter: the letter
// its canonical decomposition starts with when only accents follow, or one of
// the stroked letters that do not decompose.
bool BaseLetterByte(uint32_t cp, char& out)
{
    // Upper case only: the letters arrive upper-cased.
    static constexpr std::pair<uint32_t, char> kStroked[] = {
        {0x0141, 'L'}, {0x0110, 'D'}, {0x0126, 'H'}, {0x0166, 'T'}, {0x013F, 'L'},
    };
    for (const auto& [from, to] : kStroked)
        if (from == cp) {
            out = to;
            return true;
        }
    const char32_t one = cp;
    const QList<uint> parts = QString::fromUcs4(&one, 1).normalized(QString::NormalizationForm_D).toUcs4();
    if (parts.size() < 2 || QChar::script(parts[0]) != QChar::Script_Latin) return false;
    for (qsizetype k = 1; k < parts.size(); ++k)
        if (QChar::category(parts[k]) != QChar::Mark_NonSpacing) return false;
    if (!CodePageByte(parts[0], out)) return false;
    if (out >= 'a' && out <= 'z') out = static_cast<char>(out - 'a' + 'A');  // a letter with no capital of its own
    return true;
}

// The code point upper-cased by Unicode rules; one letter may become several.
QList<uint> UpperCased(uint32_t cp)
{
    const char32_t one = cp;
    return QString::fromUcs4(&one, 1).toUpper().toUcs4();
}

// Length of a well-formed UTF-8 sequence at s[i] and its code point; 0 when the
// bytes there are not one.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, uint32_t& cp)
{
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len;
    uint32_t min;
    if (b >= 0xC2 && b <= 0xDF) { len = 2; cp = b & 0x1F; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { len = 3; cp = b & 0x0F; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 4; cp = b & 0x07; min = 0x10000; }
    else return 0;
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

// ---- The byte routines ---------------------------------------------------

std::string PadRightCut(std::string_view text, int width, char fill)
{
    if (width <= 0) return {};
    std::string t = shell::TrimBothStr(text);
    const auto w = static_cast<std::size_t>(width);
    if (t.size() < w) t.append(w - t.size(), fill);
    else t.resize(w);
    return t;
}

std::string PadLeftCut(std::string_view text, int width, char fill)
{
    if (width <= 0) return {};
    const auto w = static_cast<std::size_t>(width);
    if (text.size() >= w) return std::string(text.substr(0, w));
    std::string t(w - text.size(), fill);
    t.append(text);
    return t;
}

std::string StripDots(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '.') out.push_back(c);
    return out;
}

std::string_view BankIndicator(std::string_view bankId)
{
    static constexpr std::pair<std::string_view, std::string_view> kBanks[] = {
        {"7047", "C"}, {"7065", "D"}, {"7083", "E"}, {"7092", "F"}, {"7108", "G"}, {"7126", "H"},
        {"7418", "I"}, {"7287", "K"}, {"7241", "M"}, {"7250", "N"}, {"7153", "P"}, {"7171", "1"},
        {"9812", "1"}, {"7375", "2"}, {"7339", "3"}, {"7986", "5"}, {"7214", "6"}, {"7232", "7"},
        {"7302", "8"}, {"7144", "9"}, {"7621", "Q"}, {"7056", "R"}, {"7366", "S"},
    };
    // Every code in the table has four characters: another length is none of
    // them. The four are compared as one word.
    if (bankId.size() != 4) return "4";
    std::uint32_t word;
    std::memcpy(&word, bankId.data(), 4);
    for (const auto& [id, code] : kBanks) {
        std::uint32_t entry;
        std::memcpy(&entry, id.data(), 4);
        if (word == entry) return code;
    }
    return "4";
}

char OverpunchDigit(char digit)
{
    static constexpr char kSigned[] = "}JKLMNOPQR";
    return digit >= '0' && digit <= '9' ? kSigned[digit - '0'] : digit;
}

std::string FormatSignedAmount(AmountFormat format, core::Currency x)
{
    const int dec = DecimalsOf(format);
    return Signed(ShapeDigits(ScaledDigits(x, dec), dec), x.raw() < 0);
}

std::string FormatSignedAmount(AmountFormat format, long double x)
{
    if (!std::isfinite(x)) throw std::domain_error("amount is not a number");
    const int dec = DecimalsOf(format);
    return Signed(ShapeDigits(ScaledDigits(x, dec), dec), x < 0);
}

std::string FormatPayerId(std::string_view id)
{
    const auto dot = id.find('.');
    if (dot == std::string_view::npos) return std::string(id);
    std::string out(id.substr(0, dot));
    if (dot + 1 < id.size()) out.push_back(id[dot + 1]);
    return out;
}

std::string_view TrimBlanks(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

std::string_view CompactDate(core::Date d, char (&buf)[16])
{
    if (d.isNull()) return {};
    const core::Date::Ymd ymd = d.ymd();
    int y = ymd.year;
    const int m = ymd.month, day = ymd.day;
    if (y < 0 || y > 9999)
        return std::string_view(buf, static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, day)));
    for (int i = 3; i >= 0; --i, y /= 10) buf[i] = static_cast<char>('0' + y % 10);
    buf[4] = static_cast<char>('0' + m / 10);
    buf[5] = static_cast<char>('0' + m % 10);
    buf[6] = static_cast<char>('0' + day / 10);
    buf[7] = static_cast<char>('0' + day % 10);
    return std::string_view(buf, 8);
}

std::string UpperCaseAscii(std::string_view text)
{
    std::string out(text);
    shell::UpperCaseLetters(out.data(), out.size());
    return out;
}

std::string ToFileCodePage(std::string_view text, std::vector<std::string>* unwritable)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : text[i]);
            ++i;
            continue;
        }
        uint32_t cp;
        const std::size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) {
            out.push_back(text[i]);  // a byte already in a single-byte code page
            ++i;
            continue;
        }
        bool missing = false;
        for (uint u : UpperCased(cp)) {
            char c;
            if (CodePageByte(u, c) || BaseLetterByte(u, c)) {
                out.push_back(c);
            } else {
                out.push_back('?');
                missing = true;
            }
        }
        if (missing && unwritable) {
            std::string ch(text.substr(i, len));
            if (std::find(unwritable->begin(), unwritable->end(), ch) == unwritable->end())
                unwritable->push_back(std::move(ch));
        }
        i += len;
    }
    return out;
}

// ---- Field bodies -----------------------------------------------------------
//
// Each field routine appends its bytes to a text: the Encoded forms below are
// made by them. A faulty value goes into `found`, which is left alone
// otherwise.

namespace {

void AppendUpper(std::string& out, std::string_view s)
{
    const std::size_t at = out.size();
    out.append(s);
    shell::UpperCaseLetters(out.data() + at, s.size());
}

// The value in the file's code page and trimmed. Text of plain ASCII is
// trimmed where it lies (its conversion only upper-cases, which the caller
// does); anything else is converted into room.
std::string_view CodePageTrimmed(std::string_view value, std::string& room, std::vector<std::string>* unwritable)
{
    if (core::IsAscii(value)) return TrimBlanks(value);
    room = ToFileCodePage(value, unwritable);
    return TrimBlanks(room);
}

// The text upper-cased, cut to width and blank-filled to it; whether it fitted.
bool AppendCutToWidth(std::string& out, std::string_view t, int width)
{
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    const std::size_t n = std::min(t.size(), w);
    // The field's room at once, blanks, and the text copied into its start.
    const std::size_t at = out.size();
    out.resize(at + w, ' ');
    if (n > 0) {
        std::memcpy(out.data() + at, t.data(), n);
        shell::UpperCaseLetters(out.data() + at, n);
    }
    return t.size() <= w;
}

// TextField's bytes.
void AppendText(std::string& out, std::string_view value, int width, std::vector<std::string>* unwritable)
{
    std::string room;
    AppendCutToWidth(out, CodePageTrimmed(value, room, unwritable), width);
}

// CodeField's bytes: as a text, but a value cut is a fault.
FieldFault AppendCode(std::string& out, std::string_view value, int width, std::string& found,
                      std::vector<std::string>* unwritable)
{
    std::string room;
    const std::string_view t = CodePageTrimmed(value, room, unwritable);
    if (AppendCutToWidth(out, t, width)) return FieldFault::None;
    found.clear();
    AppendUpper(found, t);
    return FieldFault::TooWide;
}

// Digits of an amount already shaped, right-justified with "0"; cut to their
// first width characters and reported when they do not fit (PadLeftCut's cut).
FieldFault AppendZeroFilled(std::string& out, std::string_view digits, int width, std::string& found)
{
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    const std::size_t n = std::min(digits.size(), w);
    // The field's room at once, zeros, and the digits copied into its end.
    const std::size_t at = out.size();
    out.resize(at + w, '0');
    std::memcpy(out.data() + at + (w - n), digits.data(), n);
    if (digits.size() <= w) return FieldFault::None;
    found.assign(digits);
    return FieldFault::TooWide;
}

// The decimal digits of v, at least minDigits long (zeros on the left), the
// last overpunched when negative: written from the end of buf backwards, the
// view on them comes back.
std::string_view SignedDigits(uint64_t v, std::size_t minDigits, bool negative, char (&buf)[32])
{
    char* const end = buf + sizeof buf;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (static_cast<std::size_t>(end - p) < minDigits && p > buf) *--p = '0';
    if (negative) end[-1] = OverpunchDigit(end[-1]);
    return std::string_view(p, static_cast<std::size_t>(end - p));
}

// The digits of v as SignedDigits gives them, right-justified with "0" to
// width. Where they fit, the field is made whole from its last digit back in
// a buffer of its width and goes into the line at once; otherwise it is cut
// and reported (AppendZeroFilled).
FieldFault AppendSignedDigits(std::string& out, uint64_t v, std::size_t minDigits, bool negative, int width,
                              std::string& found)
{
    char buf[32];
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    if (w >= minDigits && w <= sizeof buf) {
        // Most of a record's amounts are nothing: zeros, at once.
        if (v == 0 && !negative) {
            out.append(w, '0');
            return FieldFault::None;
        }
        char* const end = buf + w;
        char* p = end;
        uint64_t rest = v;
        do {
            *--p = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0 && p > buf);
        if (rest == 0) {
            while (p > buf) *--p = '0';
            if (negative) end[-1] = OverpunchDigit(end[-1]);
            out.append(buf, w);
            return FieldFault::None;
        }
    }
    return AppendZeroFilled(out, SignedDigits(v, minDigits, negative, buf), width, found);
}

FieldFault AppendWholeAmount(std::string& out, int64_t units, int width, std::string& found)
{
    const uint64_t mag = units < 0 ? uint64_t(0) - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
    return AppendSignedDigits(out, mag, 1, units < 0, width, found);
}

FieldFault AppendAmount(std::string& out, AmountFormat format, core::Currency x, int width, std::string& found)
{
    const int dec = DecimalsOf(format);
    if (dec > 2) return AppendZeroFilled(out, FormatSignedAmount(format, x), width, found);
    const int64_t raw = x.raw();
    const uint64_t mag = raw < 0 ? uint64_t(0) - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    const uint64_t unit = dec == 0 ? 10000 : 100;  // ten-thousandths to the format's last digit
    const uint64_t scaled = mag / unit + (mag % unit >= unit / 2 ? 1 : 0);
    return AppendSignedDigits(out, scaled, static_cast<std::size_t>(dec) + 1, raw < 0, width, found);
}

FieldFault AppendDate(std::string& out, core::Date date, DateNeed need, std::string& found)
{
    constexpr std::size_t kWidth = 8;
    if (date.isNull() || date.serial() == 0) {
        out.append(kWidth, ' ');
        return need == DateNeed::Required ? FieldFault::Missing : FieldFault::None;
    }
    // Of the years 1 to 9999, by its serial.
    static const int32_t earliest = core::Date::FromYmd(1, 1, 1).serial();
    static const int32_t latest = core::Date::FromYmd(9999, 12, 31).serial();
    if (date.serial() < earliest || date.serial() > latest) {
        out.append(kWidth, ' ');
        found = date.toCompact();
        return FieldFault::Invalid;
    }
    char buf[16];
    out.append(CompactDate(date, buf));
    return FieldFault::None;
}

std::string FaultText(std::string_view context, std::string_view label, FieldFault fault, std::string_view found,
                      int width)
{
    std::string head = std::string(context) + " " + std::string(label);
    switch (fault) {
    case FieldFault::None: return {};
    case FieldFault::TooWide:
        return head + " : " + std::string(found) + " exceeds the Max length " + std::to_string(width < 0 ? 0 : width) +
               " chars";
    case FieldFault::Missing: return head + " cannot be blank!";
    case FieldFault::Invalid: return head + " : " + std::string(found) + " is not valid!";
    }
    return {};
}

}  // namespace

// ---- Fields ----------------------------------------------------------------

Encoded TextField(std::string_view value, int width)
{
    Encoded e;
    AppendText(e.text, value, width, &e.unwritable);
    return e;
}

std::string BlankField(int width) { return width > 0 ? std::string(static_cast<std::size_t>(width), ' ') : std::string(); }

Encoded CodeField(std::string_view value, int width)
{
    Encoded e;
    e.fault = AppendCode(e.text, value, width, e.found, &e.unwritable);
    return e;
}

Encoded WholeAmountField(int64_t units, int width)
{
    Encoded e;
    e.fault = AppendWholeAmount(e.text, units, width, e.found);
    return e;
}

Encoded AmountField(AmountFormat format, core::Currency x, int width)
{
    Encoded e;
    e.fault = AppendAmount(e.text, format, x, width, e.found);
    return e;
}

Encoded AmountField(AmountFormat format, long double x, int width)
{
    return Fit(FormatSignedAmount(format, x), width, '0', true);
}

Encoded CountField(int64_t count, int width) { return Fit(std::to_string(count), width, ' ', false); }

Encoded DateField(core::Date date, DateNeed need)
{
    Encoded e;
    e.fault = AppendDate(e.text, date, need, e.found);
    return e;
}

Encoded PeriodFirstDayField(std::string_view period)
{
    int y, m;
    if (!SplitPeriod(period, y, m)) return Blanks(8, FieldFault::Invalid, std::string(period));
    return Encoded{std::string(period) + "01", FieldFault::None, {}};
}

Encoded PeriodLastDayField(std::string_view period)
{
    int y, m;
    if (!SplitPeriod(period, y, m)) return Blanks(8, FieldFault::Invalid, std::string(period));
    char dd[8];
    std::snprintf(dd, sizeof dd, "%02d", shell::DaysOfMonth(y, m));
    return Encoded{std::string(period) + dd, FieldFault::None, {}};
}

Encoded PayerIdField(std::string_view coReg)
{
    constexpr std::size_t kWidth = 12;
    std::string id = FormatPayerId(coReg);
    Encoded e;
    if (id.size() > kWidth) {
        e.text = id.substr(0, kWidth);
        e.fault = FieldFault::TooWide;
        e.found = std::move(id);
    } else {
        e.text = id + std::string(kWidth - id.size(), ' ');
    }
    return e;
}

std::string FieldFaultMessage(std::string_view context, std::string_view label, const Encoded& field)
{
    return FaultText(context, label, field.fault, field.found, static_cast<int>(field.text.size()));
}

std::string UnwritableMessage(std::string_view context, std::string_view label, std::string_view character)
{
    uint32_t cp = 0;
    char code[16] = "";
    if (DecodeUtf8(character, 0, cp) == character.size() && !character.empty())
        std::snprintf(code, sizeof code, " (U+%04X)", static_cast<unsigned>(cp));
    return std::string(context) + " " + std::string(label) + " : the character " + std::string(character) + code +
           " cannot be written in the submission file";
}

// ---- Record lines --------------------------------------------------------

RecordLine::RecordLine(ErrorSink log, std::string context) : log_(std::move(log)), context_(std::move(context))
{
    line_.reserve(1200);
}

RecordLine& RecordLine::Add(std::string_view field)
{
    AppendUpper(line_, field);
    return *this;
}

RecordLine& RecordLine::Add(const Encoded& field, std::string_view label)
{
    if (log_) {
        if (!field.ok()) log_(FieldFaultMessage(context_, label, field));
        for (const std::string& ch : field.unwritable) log_(UnwritableMessage(context_, label, ch));
    }
    AppendUpper(line_, field.text);
    return *this;
}

std::string RecordLine::Finish(int recordLength) const
{
    // Upper-cased already: each field as it came (amounts, dates and blanks
    // have no letters to change).
    const auto want = static_cast<std::size_t>(recordLength < 0 ? 0 : recordLength);
    std::string line = line_;
    if (line.size() != want) {
        if (log_)
            log_(context_ + " record length " + std::to_string(line.size()) + " instead of " +
                 std::to_string(want));
        line.resize(want, ' ');
    }
    line += "\r\n";
    return line;
}

}  // namespace submission
