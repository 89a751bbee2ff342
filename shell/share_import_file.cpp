/*
 * Reads and checks a share-option import file. ReadShareImportFile loads a regular file of bounded
 * size into memory and hands it to ParseShareImportText. The parser skips the heading and empty
 * lines and splits each line into fixed slots with SplitShareImportLine. For lines of a known
 * section, ReadFields converts the dates, money and share counts. The first problem stops parsing
 * and is returned in the error, which names the line and, for a field, its 1-based position and
 * name.
 */
#include "shell/share_import_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/core/text.h"
#include "shell/share_gains.h"

namespace shell {

namespace {

// Widths of the columns the text fields go to (characters).
constexpr size_t kPlanTypeWidth = 4;
constexpr size_t kRemarkWidth = 100;
// Prices and values per share beyond this are not share prices; it keeps every
// product of a price and a number of shares within money.
constexpr double kMaxPerShare = 1e7;
// NUM_SHARE_ACQ holds up to seven whole digits and five decimals.
constexpr double kMaxShares = 1e8;

// Counts UTF-8 characters by counting the bytes that are not continuation bytes (10xxxxxx); "é" as
// its two bytes counts as one.
size_t Characters(std::string_view utf8)
{
    size_t n = 0;
    for (const char ch : utf8)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
    return n;
}

std::string_view Unblanked(std::string_view t)
{
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
}

// "[+-]digits[.digits]" or "[+-].digits", blanks around allowed.
bool PlainNumber(std::string_view t)
{
    t = Unblanked(t);
    // One sign at most, then at most one point and at least one digit, so "." and "+" fail, and so
    // do exponents, commas and inner blanks.
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
    int digits = 0;
    bool point = false;
    for (const char c : t) {
        if (c == '.' && !point) point = true;
        else if (c >= '0' && c <= '9') ++digits;
        else return false;
    }
    return digits > 0;
}

// "D/M/YYYY", day and month of one or two digits.
std::optional<core::Date> ReadDate(std::string_view t)
{
    t = Unblanked(t);
    int part[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int k = 0;
    for (const char c : t) {
        if (c == '/') {
            // A third slash rejects the date before k could index past the arrays.
            if (++k > 2) return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            // Stopping at five digits in a part keeps part from overflowing an int before the
            // width check below.
            if (++digits[k] > 4) return std::nullopt;
            part[k] = part[k] * 10 + (c - '0');
        } else {
            return std::nullopt;
        }
    }
    // Example: "1/2/2020" gives day 1, month 2 and year 2020; "01/02/20" fails on the two-digit
    // year and "1/2/" on the empty year.
    if (k != 2 || digits[0] < 1 || digits[0] > 2 || digits[1] < 1 || digits[1] > 2 || digits[2] != 4)
        return std::nullopt;
    const core::Date d = core::Date::FromYmd(part[2], part[1], part[0]);
    // A null date from FromYmd rejects numbers that make no calendar day.
    if (d.isNull()) return std::nullopt;
    return d;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Reads the fields of a line of a known section; the problem, or empty.
std::string ReadFields(ShareImportLine& l)
{
    // The names are indexed by the 0-based field; the empty names belong to fields that are never
    // read, so they are never reported.
    static const char* const kNames[kShareImportFields] = {
        "section", "employee number", "", "plan type", "", "date of grant", "date of exercise", "exercise price",
        "market value at grant", "market value at exercise", "number of shares", "gross amount not qualifying",
        "gross gain", "remark 1", "remark 2"};
    auto bad = [&](int field, const std::string& why) {
        return "Line " + std::to_string(l.lineNo) + ", field " + std::to_string(field + 1) + " (" + kNames[field] +
               "): " + why;
    };
    // These are fields 6 and 7 of the file. An empty field leaves the date unset, but a field of
    // blanks is not empty and fails as a date.
    for (int f : {5, 6}) {
        if (l.fields[f].empty()) continue;
        const auto d = ReadDate(l.fields[f]);
        if (!d) return bad(f, Quoted(l.fields[f]) + " is not a valid date (DD/MM/YYYY)");
        (f == 5 ? l.granted : l.exercised) = d;
    }
    core::Currency* money[] = {&l.price, &l.atGrant, &l.atExercise};
    // Fields 8 to 13 of the file: indexes 7 to 9 are stored as money, 10 is the share count, and
    // 11 and 12, the gross amounts, are checked for form and range only.
    for (int f = 7; f <= 12; ++f) {
        const std::string& t = l.fields[f];
        if (Unblanked(t).empty()) continue;
        if (!PlainNumber(t)) return bad(f, Quoted(t) + " is not a valid number");
        // strtod serves only the range checks; the stored money comes from Currency::Parse of the
        // same trimmed text.
        const double v = std::strtod(std::string(Unblanked(t)).c_str(), nullptr);
        if (f == 10) {
            if (!(std::fabs(v) < kMaxShares)) return bad(f, Quoted(t) + " is out of range");
            // The column keeps five decimals.
            l.shares = std::round(v * 1e5) / 1e5;
            continue;
        }
        // Per-share values must stay below kMaxPerShare and the gross amounts below 1e14; the
        // negated comparison also rejects an infinite value from a very long digit string.
        if (!(std::fabs(v) < (f <= 9 ? kMaxPerShare : 1e14))) return bad(f, Quoted(t) + " is out of range");
        const auto c = core::Currency::Parse(Unblanked(t));
        if (!c) return bad(f, Quoted(t) + " is not a valid number");
        if (f <= 9) *money[f - 7] = *c;
    }
    // The widths are counted in characters, not bytes, and only after the numbers have passed.
    if (Characters(l.PlanType()) > kPlanTypeWidth)
        return bad(3, Quoted(l.PlanType()) + " is longer than " + std::to_string(kPlanTypeWidth) + " characters");
    for (int f : {13, 14})
        if (Characters(l.fields[f]) > kRemarkWidth)
            return bad(f, "longer than " + std::to_string(kRemarkWidth) + " characters");
    return {};
}

}  // namespace

bool SplitShareImportLine(std::string_view line, ShareImportSlots& slots)
{
    for (std::string& s : slots) s.clear();
    size_t slot = 0, start = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != ',') continue;
        // The fifteenth comma would open a sixteenth field, which has no slot.
        if (slot >= kShareImportFields - 1) return false;
        slots[slot++] = std::string(line.substr(start, i - start));
        start = i + 1;
    }
    // The text after the last comma, possibly empty, always goes to the last slot.
    slots[kShareImportFields - 1] = std::string(line.substr(start));
    return true;
}

ShareImportFile ParseShareImportText(std::string_view content)
{
    ShareImportFile out;
    int lineNo = 0;
    for (std::string_view raw : core::Lines(content)) {
        ++lineNo;
        if (lineNo == 1) continue;  // the heading
        if (raw.empty()) continue;
        // A NUL byte marks the content as not text and stops parsing.
        if (raw.find('\0') != std::string_view::npos) {
            out.error = "Line " + std::to_string(lineNo) + " is not text";
            return out;
        }
        const std::string text = core::AsUtf8(raw);
        ShareImportLine l;
        l.lineNo = lineNo;
        if (!SplitShareImportLine(text, l.fields)) {
            out.error = "Line " + std::to_string(lineNo) + " has more than " + std::to_string(kShareImportFields) +
                        " fields";
            return out;
        }
        // Lines of an unknown section are kept unread so the importer can count them as not
        // appended.
        l.knownSection = IsShareSection(l.Section()) || l.Section() == kShareRemarkSection;
        if (l.knownSection) {
            if (std::string why = ReadFields(l); !why.empty()) {
                out.error = std::move(why);
                return out;
            }
        }
        out.lines.push_back(std::move(l));
    }
    return out;
}

ShareImportFile ReadShareImportFile(const std::string& path)
{
    // A regular file only: a pipe or a device would be read without end.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error("Cannot open file \"" + path + "\". " + std::strerror(errno));
    // Closes the file on every exit, including the throws below.
    struct Close {
        FILE* f;
        ~Close() { std::fclose(f); }
    } close{f};
    struct stat st {};
    if (::fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
        throw std::runtime_error("Cannot open file \"" + path + "\": not a file");
    // The size is checked before reading and again while reading, because the file may grow after
    // fstat.
    if (static_cast<uint64_t>(st.st_size) > kMaxShareImportBytes)
        throw std::runtime_error("The file \"" + path + "\" is too large for a share option file");
    std::string content;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        content.append(buf, n);
        if (content.size() > kMaxShareImportBytes)
            throw std::runtime_error("The file \"" + path + "\" is too large for a share option file");
    }
    // A read error after a partial read throws instead of parsing a cut-off file.
    if (std::ferror(f)) throw std::runtime_error("Cannot read file \"" + path + "\". " + std::strerror(errno));
    return ParseShareImportText(content);
}

}  // namespace shell
