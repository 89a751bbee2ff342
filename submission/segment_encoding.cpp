/*
 * Turns values into the fixed-width, upper-case text of the file's records. It cuts and pads
 * fields, writes whole amounts, payee ids, dates and addresses in their file forms, and logs
 * through an ErrorSink, when one is given, what cannot be written. A Segment builds one record
 * line, either in its own text or appended to a caller's text from start_, upper-casing each piece
 * as it is added. Finish and Take end the segment's own line with CR LF; End does the same to the
 * caller's text. JoinAddress joins three address lines with commas, and WrapAddressLines cuts such
 * a text back into at most three lines.
 */
#include "submission/segment_encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/core/text.h"
#include "shell/text_helpers.h"

namespace submission::crimson {

std::string PadRightCut(std::string_view text, int width, char fill)
{
    // Keeps at most width bytes and fills the rest: "AB" at width 4 with a blank fill gives "AB
    // ", and "ABCDEF" gives "ABCD"; a width of zero or less gives empty text.
    if (width <= 0) return {};
    const auto w = static_cast<std::size_t>(width);
    std::string t(text.substr(0, w));
    if (t.size() < w) t.append(w - t.size(), fill);
    return t;
}

std::string WholeText(int64_t units) { return std::to_string(units); }

std::string RoundedText(core::Currency amount) { return WholeText(amount.wholeUnitsRounded()); }

std::optional<std::string> AmountTextToWhole(std::string_view text)
{
    // Empty text stays empty, while text that is not an amount once trimmed gives nothing, so
    // callers can tell the two apart.
    if (text.empty()) return std::string();
    const std::optional<core::Currency> c = core::Currency::Parse(shell::TrimBothStr(text));
    if (!c) return std::nullopt;
    return AmountText(*c);
}

std::string FormatPayeeId(std::string_view id, std::string_view empNo, const ErrorSink& log)
{
    // Ids beginning "8/0" are kept whole. Others keep their first ten bytes without dots and
    // slashes: "S1234.567A" gives "S1234567A", nine bytes, and any other length is logged but
    // still returned.
    if (id.substr(0, 3) == "8/0") return std::string(id);
    std::string out;
    for (char c : id.substr(0, 10))
        if (c != '.' && c != '/') out.push_back(c);
    if (out.size() != 9 && log) log("Employee # " + std::string(empNo) + " Invalid payee ID : " + out);
    return out;
}

std::string CheckPassportNo(std::string_view passport, std::string_view empNo, const ErrorSink& log)
{
    // A blank passport is logged and returned unchanged.
    if (passport.empty() && log) log("Employee " + std::string(empNo) + " passport cannot be blank !");
    return std::string(passport);
}

std::string IrasBankCode(std::string_view bankId)
{
    std::string line = "AWE   ";
    // Six bytes, whose fourth is replaced by the first byte of the bank's indicator.
    line[3] = BankIndicator(bankId)[0];
    return line;
}

// Without a date the field is eight blanks, as wide as a compact date.
std::string DateText(core::Date d) { return HasDate(d) ? d.toCompact() : std::string(8, ' '); }

bool WithinYear(core::Date d, std::string_view year)
{
    if (!HasDate(d)) return false;
    // A year of four digits against a date of the years 0 to 9999: the same
    // as comparing the texts, without making them (three dates an employee).
    if (year.size() == 4 && std::all_of(year.begin(), year.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const int y = (year[0] - '0') * 1000 + (year[1] - '0') * 100 + (year[2] - '0') * 10 + (year[3] - '0');
        const int dateYear = d.year();
        if (dateYear >= 0 && dateYear <= 9999) return dateYear == y;
    }
    // A year that is not four digits, or a date outside 0 to 9999, is compared as text between
    // year + "0101" and year + "1231".
    const std::string t = d.toCompact();
    const std::string y(year);
    return t >= y + "0101" && t <= y + "1231";
}

std::string_view TrimBlanks(std::string_view s)
{
    // Bytes after a NUL do not count, and a text of blanks only gives empty.
    if (const std::size_t nul = s.find('\0'); nul != std::string_view::npos) s = s.substr(0, nul);
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool HasAddress(std::string_view addr1, std::string_view addr2, std::string_view addr3)
{
    // The three lines as one text end at the first NUL: what comes before it decides.
    for (const std::string_view line : {addr1, addr2, addr3})
        for (const char c : line) {
            if (c == '\0') return false;
            if (c != ' ') return true;
        }
    // All three lines blank, or a NUL before any other byte, mean no address.
    return false;
}

void JoinAddress(std::string& text, std::string_view addr1, std::string_view addr2, std::string_view addr3)
{
    text.clear();
    // Without an address the text stays empty rather than ",,"; otherwise each line is trimmed, so
    // " A ", "B", "" gives "A,B,".
    if (!HasAddress(addr1, addr2, addr3)) return;
    const std::string_view a = TrimBlanks(addr1), b = TrimBlanks(addr2), c = TrimBlanks(addr3);
    text.reserve(a.size() + b.size() + c.size() + 2);
    text.append(a).append(1, ',').append(b).append(1, ',').append(c);
}

std::array<std::string, 3> WrapAddress(std::string_view text)
{
    const std::array<std::string_view, 3> views = WrapAddressLines(text);
    return {std::string(views[0]), std::string(views[1]), std::string(views[2])};
}

std::array<std::string_view, 3> WrapAddressLines(std::string_view text)
{
    std::array<std::string_view, 3> lines;
    const std::size_t w = kAddressWrapWidth;
    std::size_t pos = 0;
    for (std::string_view& line : lines) {
        if (pos >= text.size()) break;
        const std::string_view rest = text.substr(pos);
        // With a width of 10, "ABC DEFGHIJ KL" breaks after the blank at 3, giving "ABC ", and the
        // rest "DEFGHIJ KL", ten bytes, is the last line.
        if (rest.size() <= w) {
            line = rest;
            pos = text.size();
            continue;
        }
        std::size_t take;
        if (rest[w] == ' ') {
            take = w + 1;  // the word ends exactly at the width: the blank hangs at the line's end
        } else {
            const std::size_t blank = rest.substr(0, w).rfind(' ');
            // A word longer than the width is cut at the width. Text past the third line is not
            // returned.
            take = blank == std::string_view::npos ? w : blank + 1;
        }
        line = rest.substr(0, take);
        pos += take;
        // Further blanks at a break belong to the line they end, not to the next.
        if (line.back() == ' ')
            while (pos < text.size() && text[pos] == ' ') ++pos;
    }
    return lines;
}

std::string FileText(std::string_view value, std::string_view context, std::string_view label,
                     const ErrorSink& log)
{
    std::string text(value);
    MakeFileText(text, context, label, log);
    return text;
}

void MakeFileText(std::string& text, std::string_view context, std::string_view label, const ErrorSink& log)
{
    // Plain ASCII only has its letters put in capitals: nothing to log.
    if (core::IsAscii(text)) {
        shell::UpperCaseLetters(text.data(), text.size());
        return;
    }
    // Other text is put into the file's code page, and each character it cannot hold is logged
    // with the context and label.
    std::vector<std::string> unwritable;
    text = ToFileCodePage(text, &unwritable);
    if (log)
        for (const std::string& ch : unwritable) log(UnwritableMessage(context, label, ch));
}

std::string AmountField(std::string_view amount, int width, std::string_view context, std::string_view label,
                        const ErrorSink& log)
{
    // An amount wider than its field is logged with its cut and its whole form, and is still
    // written cut to the width.
    if (amount.size() > static_cast<std::size_t>(width) && log) {
        const Encoded cut{PadRightCut(amount, width), FieldFault::TooWide, std::string(amount)};
        log(FieldFaultMessage(context, label, cut));
    }
    return PadRightCut(amount, width);
}

Segment::Segment(std::string_view tag, int tagWidth) { Pad(tag, tagWidth); }

Segment::Segment(std::string& out, std::string_view tag, int tagWidth) : into_(&out), start_(out.size())
{
    Pad(tag, tagWidth);
}

Segment& Segment::Add(std::string_view piece)
{
    std::string& text = Text();
    const std::size_t at = text.size();
    text.append(piece);
    // Only the appended piece is upper-cased, not the text already there.
    shell::UpperCaseLetters(text.data() + at, piece.size());
    return *this;
}

Segment& Segment::Pad(std::string_view value, int width)
{
    if (width <= 0) return *this;
    const auto w = static_cast<std::size_t>(width);
    const std::string_view kept = value.substr(0, w);
    std::string& text = Text();
    const std::size_t at = text.size();
    text.append(kept);
    shell::UpperCaseLetters(text.data() + at, kept.size());
    text.append(w - kept.size(), ' ');
    return *this;
}

Segment& Segment::Blanks(int count)
{
    if (count > 0) Text().append(static_cast<std::size_t>(count), ' ');
    return *this;
}

std::string Segment::Finish() const
{
    // Finish works on a copy, so this segment keeps its line and can still be added to.
    Segment copy(*this);
    return copy.Take();
}

std::string Segment::Take()
{
    // Take ends the line and moves it out, leaving the segment's own text moved from.
    line_.append("\r\n");
    return std::move(line_);
}

// Only adds CR LF to the caller's text, so it needs a segment made on an out text, as into_ is
// null otherwise.
void Segment::End() { into_->append("\r\n"); }

}  // namespace submission::crimson
