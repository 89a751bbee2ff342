// The pieces of the Crimson Logic Format's segment lines: a tag, a qualifier
// and fixed-width values, upper case, CR LF.
//
// The routines bear the names of the Income Tax Format's but follow this
// format: PadRightCut does not trim, amounts are plain decimal text with a
// leading "-", dates are "YYYYMMDD" or eight blanks. Where the two formats
// agree (PadLeftCut, CurrencyToWhole, FormatPayerId) the one routine serves both.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "submission/field_encoding.h"

namespace submission::crimson {

using submission::CurrencyToWhole;
using submission::FormatPayerId;
using submission::PadLeftCut;

// Filled on the right with `fill` to the width, or cut to its first width
// characters. Not trimmed: leading and trailing blanks count.
std::string PadRightCut(std::string_view text, int width, char fill = ' ');

// A whole number as the format writes it: digits, "-" in front when negative.
std::string WholeText(int64_t units);
// The amount's whole dollars, cut toward zero.
inline std::string AmountText(core::Currency amount) { return WholeText(CurrencyToWhole(amount)); }
// The amount rounded to whole dollars, halves away from zero.
std::string RoundedText(core::Currency amount);

// The whole part of an amount held as text ("12.75" gives "12", "-3.5" gives
// "-3"); an empty text gives an empty text; a text that is no number gives
// nothing (the caller logs it and writes the field blank).
std::optional<std::string> AmountTextToWhole(std::string_view text);

// The payee's identity number: "8/0..." as it is; else the first ten
// characters without "." and "/". Not 9 characters long: logged
// ("Employee # " + empNo + " Invalid payee ID : " + result) and returned.
std::string FormatPayeeId(std::string_view id, std::string_view empNo, const ErrorSink& log);
// The passport number; an empty one is logged ("Employee " + empNo + " passport cannot be blank !").
std::string CheckPassportNo(std::string_view passport, std::string_view empNo, const ErrorSink& log);
// "AWE", the bank's indicator and two blanks: "AWEC  ", or "AWE4  " for a bank not in the table.
std::string IrasBankCode(std::string_view bankId);

// A stored text as the text helpers see it (shell::TrimBothStr): up to a
// NUL, without the blanks around it; a view into `s`.
std::string_view TrimBlanks(std::string_view s);

// A day the employee's data holds: neither no date nor the zero date of the
// payroll system (30 December 1899), which is how a blank date reads.
inline bool HasDate(core::Date d) { return !d.isNull() && d.serial() != 0; }
// "YYYYMMDD"; no date (or the zero date) is eight blanks.
std::string DateText(core::Date d);
// From 1 January to 31 December of the year ("YYYY"), both included.
bool WithinYear(core::Date d, std::string_view year);

// The payee's address as one text into `text` (what it held is replaced; its
// room is kept, for a writer that makes one address after another): the
// trimmed lines joined with commas (an empty line leaves two commas side by
// side), or empty when all three are.
void JoinAddress(std::string& text, std::string_view addr1, std::string_view addr2, std::string_view addr3);
// Whether that text would hold anything: a line with more than blanks.
bool HasAddress(std::string_view addr1, std::string_view addr2, std::string_view addr3);
// The first three lines of the text word-wrapped at 29 characters, as a
// multi-line text box of that width wraps: a line breaks after the last blank
// that fits (the blank stays at its end), a word longer than 29 characters
// after its 29th; lines break only at blanks. A missing line is empty.
inline constexpr int kAddressWrapWidth = 29;
std::array<std::string, 3> WrapAddress(std::string_view text);
// The same lines as views into `text`.
std::array<std::string_view, 3> WrapAddressLines(std::string_view text);

// UTF-8 as stored turned into the single-byte code page of the file (as the
// Income Tax Format does), so that a width counts characters. A character the
// file cannot carry is written "?" and logged as
// context + " " + label + " : the character ... cannot be written in the submission file".
std::string FileText(std::string_view value, std::string_view context, std::string_view label,
                     const ErrorSink& log);
// The same on `text` in place (plain ASCII needs no copy of it).
void MakeFileText(std::string& text, std::string_view context, std::string_view label, const ErrorSink& log);

// A whole-dollar amount in a field of `width`: an amount too wide is logged
// (context + " " + label + " : " + amount + " exceeds the Max length " + width
// + " chars") and cut, so the field keeps its width.
std::string AmountField(std::string_view amount, int width, std::string_view context, std::string_view label,
                        const ErrorSink& log);

// One segment line being built: the tag left-justified in its width (5, the
// UNB line 156, the UNH line 19), then the values one after the other, each
// put in capitals as it is added (the blanks between them need none).
class Segment {
public:
    explicit Segment(std::string_view tag, int tagWidth = 5);
    // Built straight onto the end of `out` (the finished lines before it),
    // so that a whole group of lines takes no text of its own per line;
    // End() finishes it there. Line(), Finish() and Take() are for the other kind.
    Segment(std::string& out, std::string_view tag, int tagWidth = 5);

    Segment& Add(std::string_view piece);            // as it is
    Segment& Pad(std::string_view value, int width);  // PadRightCut with blanks
    Segment& Blanks(int count);

    const std::string& Line() const { return line_; }
    // The line ended with CR LF.
    std::string Finish() const;
    // The same, taking the line out of the segment (no copy).
    std::string Take();
    // Of a segment built onto a text: CR LF, there.
    void End();

private:
    std::string& Text() { return into_ ? *into_ : line_; }

    std::string line_;
    std::string* into_ = nullptr;
    std::size_t start_ = 0;
};

}  // namespace submission::crimson
