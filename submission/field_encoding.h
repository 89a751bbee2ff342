// Fixed-width fields of the Income Tax Format files: text, codes, amounts with
// the sign carried in the last digit, dates, counts, the payer ID, and the rule
// by which a finished record line is written.
//
// A field never leaves here at the wrong width. Where a value does not fit (an
// amount too wide, a payer ID over 12 characters, a period that is not a
// period, a date a field needs but the employee lacks) the routine still gives
// the field at its width and says what was wrong in an `Encoded`; the writer
// hands such a field to a RecordLine, which logs it. Plain text fields (names,
// addresses) are cut without a word: the format has always cut them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/currency.h"
#include "platform/core/date.h"

namespace submission {

// ---- The byte routines ---------------------------------------------------

// Trimmed of blanks at both ends, then filled on the right with `fill` up to
// width, or cut to its first width characters. Width 0 or less gives "".
std::string PadRightCut(std::string_view text, int width, char fill);
// Not trimmed; right-justified by filling on the left, or cut to its first
// width characters (the rightmost ones are dropped). Width 0 or less gives "".
std::string PadLeftCut(std::string_view text, int width, char fill);
std::string StripDots(std::string_view text);
// "0".."9" become "}", "J".."R": the last digit of a negative amount.
// Anything else comes back as it is.
char OverpunchDigit(char digit);
// The authority's one-character indicator of the employee's bank, by the
// bank's four-character code: "7047" gives "C", ...; any other text, an empty
// one included, "4". Both formats write it.
std::string_view BankIndicator(std::string_view bankId);

// The amount formats the records use: whole units ("0"), cents ("0.00") and
// hundred-thousandths ("0.00000").
enum class AmountFormat { Units, Cents, HundredThousandths };

// The digits of |x| in the format, rounded half away from zero, without the
// point and at least decimals + 1 long ("0.00" of 0.05 is "005"); a value below
// zero has its last digit overpunched, also when it rounds to zero.
// The Currency form is exact; the floating form decides halves on the value
// written with 18 significant digits, as the figures always were. A value that
// is not finite throws std::domain_error.
std::string FormatSignedAmount(AmountFormat format, core::Currency x);
std::string FormatSignedAmount(AmountFormat format, long double x);

// Whole units cut toward zero: 12.99 gives 12, -12.99 gives -12.
inline int64_t CurrencyToWhole(core::Currency amount)
{
    return amount.raw() / core::Currency::kScale;  // C++ division cuts toward zero
}

// The payer registration number as the header writes it: a "." and the one
// character after it are joined to the text before ("12345678.Z" gives
// "12345678Z", "12345.AB" gives "12345A"). Whole, never cut; see PayerIdField.
std::string FormatPayerId(std::string_view id);

// What shell::TrimBothStr gives, as a view into the text: the text up to a
// zero byte, without the blanks at either end.
std::string_view TrimBlanks(std::string_view text);

// "YYYYMMDD" as core::Date::toCompact writes it, in buf, without a string;
// empty for no date.
std::string_view CompactDate(core::Date d, char (&buf)[16]);

// Letters a to z become A to Z; every other byte is left as it is.
std::string UpperCaseAscii(std::string_view text);

// UTF-8 as stored turned into the upper-case single-byte text of the files
// (code page Windows-1252), so that a field's width counts characters.
// Letters are upper-cased by Unicode rules ("José" gives "JOSÉ", "ß" gives
// "SS"); an accented Latin letter the code page lacks becomes its base letter
// ("Łukasz Nguyễn" gives "LUKASZ NGUYEN"). A character that still has no place
// becomes "?" and, when `unwritable` is given, is added to it (each distinct
// character once, as stored). A byte that is not UTF-8 is kept as it is.
std::string ToFileCodePage(std::string_view text, std::vector<std::string>* unwritable = nullptr);

// ---- Fields ----------------------------------------------------------------

enum class FieldFault {
    None,
    TooWide,  // cut to the width
    Missing,  // a needed value is empty: written as blanks
    Invalid,  // not what the field holds (a period that is not a period): blanks
};

struct Encoded {
    std::string text;  // always exactly the field's width
    FieldFault fault = FieldFault::None;
    std::string found{};  // the value before it was cut, or the invalid value
    // Characters of the value the file cannot carry (written as "?"); each is
    // logged apart from the fault, so the user mends the name before filing.
    std::vector<std::string> unwritable = {};
    bool ok() const { return fault == FieldFault::None; }
};

// Text: trimmed, blank-filled on the right, cut silently.
Encoded TextField(std::string_view value, int width);
std::string BlankField(int width);
// Text that must not be cut (codes, identity numbers): cut and reported.
Encoded CodeField(std::string_view value, int width);

// Zero-filled on the left, the sign in the last digit; too wide: cut to the
// first width characters, as PadLeftCut cuts, and reported.
Encoded WholeAmountField(int64_t units, int width);  // units already cut by CurrencyToWhole
Encoded AmountField(AmountFormat format, core::Currency x, int width);
Encoded AmountField(AmountFormat format, long double x, int width);

// Decimal text, left-justified, blank-filled.
Encoded CountField(int64_t count, int width);

// "YYYYMMDD". No date and the zero date (30 December 1899) are both written as
// 8 blanks; a field that needs a date reports them as Missing.
enum class DateNeed { Optional, Required };
Encoded DateField(core::Date date, DateNeed need);

// First and last day of a "YYYYMM" period as "YYYYMMDD"; anything else is 8
// blanks, reported as Invalid.
Encoded PeriodFirstDayField(std::string_view period);
Encoded PeriodLastDayField(std::string_view period);

// The header's payer ID, width 12: FormatPayerId, blank-filled on the right
// (not trimmed); longer than 12: cut and reported, `found` holding it whole.
Encoded PayerIdField(std::string_view coReg);
// The field label that makes RecordLine's message for an over-long payer ID the
// one the format has always logged (" Yayer id : " + id + " exceeds the Max
// length 12 chars"), with an empty context.
inline constexpr std::string_view kPayerIdLabel = "Yayer id";

// The log text of a faulty field; context names the record ("Employee 00012",
// empty for a header), label the field ("Salary", "DOB"):
//   TooWide: context + " " + label + " : " + found + " exceeds the Max length " + width + " chars"
//   Missing: context + " " + label + " cannot be blank!"
//   Invalid: context + " " + label + " : " + found + " is not valid!"
std::string FieldFaultMessage(std::string_view context, std::string_view label, const Encoded& field);
// The log text of a character the file cannot carry:
//   context + " " + label + " : the character " + ch + " (U+XXXX) cannot be written in the submission file"
std::string UnwritableMessage(std::string_view context, std::string_view label, std::string_view character);

// ---- Record lines --------------------------------------------------------

using ErrorSink = std::function<void(const std::string& message)>;

// One record being built field by field. Faulty fields are logged through the
// sink as they are added; Finish gives the line as it goes into the file.
class RecordLine {
public:
    RecordLine(ErrorSink log, std::string context);

    RecordLine& Add(std::string_view field);  // a field already at its width (upper-cased here)
    // Logs the field's fault and each character it could not carry, naming the label.
    RecordLine& Add(const Encoded& field, std::string_view label);

    const std::string& Text() const { return line_; }
    std::size_t Length() const { return line_.size(); }

    // Ended with CR LF (every field was upper-cased as it came). A line that does not come to
    // recordLength (a writer's mistake) is blank-filled or cut to it, and logged.
    std::string Finish(int recordLength) const;

private:
    ErrorSink log_;
    std::string context_;
    std::string line_;
};

}  // namespace submission
