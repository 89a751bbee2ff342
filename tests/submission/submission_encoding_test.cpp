// Fixed-width fields of the tax files, byte for byte: fills and cuts, amounts
// with the sign in the last digit, dates, periods, payer IDs, and the record
// line that logs every field that did not fit.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "submission/field_encoding.h"
#include "tests/support/segment_values.h"

using namespace submission;
using core::Currency;
using core::Date;

namespace {

using segment_test::Cur;
using segment_test::B;

// Builds a run of n '0' characters, the left fill of amount fields, for expected texts. n is cast
// to size_t, so only non-negative counts make sense here.
std::string Zeros(int n) { return std::string(static_cast<std::size_t>(n), '0'); }

}  // namespace

// PadRightCut trims leading and trailing blanks (code 32 only, so a tab stays), then fills on the
// right with the fill character up to width, or keeps the first width characters. A width of zero
// or below gives an empty string. For example, "  ABC " at width 5 trims to "ABC" and gains two
// blanks.
TEST(SubmissionEncoding, PadRightCutTrimsFillsAndCuts)
{
    // One row holds the input text, the field width, the fill character and the exact bytes
    // expected back.
    struct Case {
        std::string text;
        int width;
        char fill;
        std::string expected;
    } cases[] = {
        {"  ABC ", 5, ' ', "ABC  "},
        {"ABCDEFG", 5, ' ', "ABCDE"},
        {"", 5, ' ', B(5)},
        {"AB", 1, ' ', "A"},
        {"A", 1, ' ', "A"},
        {"12", 4, '0', "1200"},
        {"\tA", 3, ' ', "\tA "},  // only code 32 is a blank
        {"X", 930, ' ', "X" + B(929)},
        {"ABC", 0, ' ', ""},
        {"ABC", -4, ' ', ""},
    };
    // The input is streamed in brackets with its width, so a failing row can be told from the
    // others, including blank or empty inputs.
    for (const auto& c : cases) EXPECT_EQ(PadRightCut(c.text, c.width, c.fill), c.expected) << "[" << c.text << "] " << c.width;
}

// PadLeftCut fills on the left and does not trim. When the text is too long it keeps the leftmost
// width characters, so a too-wide number loses its low digits rather than its high ones.
TEST(SubmissionEncoding, PadLeftCutKeepsTheLeftmostCharacters)
{
    struct Case {
        std::string text;
        int width;
        char fill;
        std::string expected;
    } cases[] = {
        {"1234567890", 9, '0', "123456789"},  // the last digit is lost, the width is kept
        {"123", 5, '0', "00123"},
        {" 12", 4, ' ', "  12"},  // not trimmed
        {"12345", 5, '0', "12345"},
        {"", 930, ' ', B(930)},
        {"7", 1, '0', "7"},
        {"7", 0, '0', ""},
    };
    // Each row is checked on its own, so one wrong row does not hide the rest.
    for (const auto& c : cases) EXPECT_EQ(PadLeftCut(c.text, c.width, c.fill), c.expected) << "[" << c.text << "] " << c.width;
}

TEST(SubmissionEncoding, OverpunchTableAndStripDots)
{
    // The two strings are parallel: digit d overpunches to signs[d], so '0' becomes '}' and '3'
    // becomes 'L'. A non-digit such as 'A' passes through unchanged.
    const std::string digits = "0123456789", signs = "}JKLMNOPQR";
    for (int d = 0; d < 10; ++d) EXPECT_EQ(OverpunchDigit(digits[d]), signs[d]) << d;
    EXPECT_EQ(OverpunchDigit('A'), 'A');
    // StripDots removes every '.', wherever it stands, including a trailing one.
    EXPECT_EQ(StripDots("1.234.5."), "12345");
}

// For Currency, the magnitude is scaled by the format (1, 100 or 100000), rounded half away from
// zero and written without fill. A negative value has its last digit overpunched. Cents keep at
// least three digits ("005") and hundred-thousandths six. Trace for -12.34 in cents: 1234, whose
// last digit 4 becomes 'M', giving "123M". -0.004 rounds to 0 yet is still written as "00}".
TEST(SubmissionEncoding, FormatSignedAmountOfCurrencyIsExact)
{
    // The value is decimal text turned into Currency by Cur, so 1.005 is held exactly and its half
    // rounds up.
    struct Case {
        AmountFormat f;
        const char* value;
        std::string expected;
    } cases[] = {
        {AmountFormat::Units, "0", "0"},
        {AmountFormat::Units, "1234.49", "1234"},
        {AmountFormat::Units, "1234.5", "1235"},  // the format rounds; whole amounts are cut before
        {AmountFormat::Units, "-100", "10}"},
        {AmountFormat::Units, "-0.4", "}"},  // rounds to zero, keeps its sign
        {AmountFormat::Cents, "0", "000"},
        {AmountFormat::Cents, "0.05", "005"},
        {AmountFormat::Cents, "1234.5", "123450"},
        {AmountFormat::Cents, "-12.34", "123M"},
        {AmountFormat::Cents, "-0.004", "00}"},
        {AmountFormat::Cents, "0.005", "001"},
        {AmountFormat::Cents, "-0.005", "00J"},
        {AmountFormat::Cents, "1.005", "101"},  // exact: the half is there
        {AmountFormat::HundredThousandths, "1.2345", "123450"},
        {AmountFormat::HundredThousandths, "0", "000000"},
        {AmountFormat::HundredThousandths, "-0.0001", "00001}"},
    };
    // The value is streamed with each failure, because several rows share a format.
    for (const auto& c : cases) EXPECT_EQ(FormatSignedAmount(c.f, Cur(c.value)), c.expected) << c.value;

    // The largest magnitudes do not overflow.
    EXPECT_EQ(FormatSignedAmount(AmountFormat::Units, Currency::FromRaw(INT64_MIN)), "92233720368547Q");
    // FromRaw takes the stored integer. The expected texts show it holds four decimals: INT64_MAX
    // at hundred-thousandths is its raw digits with one 0 appended, which is a value past int64
    // written in full. The INT64_MIN row above rounds .5808 up, so its last digit 8 is overpunched
    // as 'Q'.
    EXPECT_EQ(FormatSignedAmount(AmountFormat::HundredThousandths, Currency::FromRaw(INT64_MAX)),
              "92233720368547758070");
}

// The floating overload rounds the value's own decimal expansion, not a short printed form. The
// double nearest 1.005 lies just below 1.005, so cents gives "100", where the Currency test gave
// "101". -0.0 gives no sign because it is not below zero.
TEST(SubmissionEncoding, FormatSignedAmountOfFloatingValuesRoundsTheDecimalText)
{
    // The value is long double, but literals without L are doubles widened, so they keep the
    // double's error; 795.5L is exact either way.
    struct Case {
        AmountFormat f;
        long double value;
        std::string expected;
    } cases[] = {
        {AmountFormat::Cents, 0.005, "001"},
        {AmountFormat::Cents, -0.005, "00J"},
        {AmountFormat::Cents, -0.004, "00}"},
        {AmountFormat::Cents, 1234.5, "123450"},
        {AmountFormat::Cents, -12.34, "123M"},
        {AmountFormat::Cents, 1.005, "100"},  // the double 1.005 lies below the half
        {AmountFormat::Cents, 0.0, "000"},
        {AmountFormat::Cents, -0.0, "000"},  // not below zero
        {AmountFormat::Units, 795.5L, "796"},
        {AmountFormat::Units, 0.49, "0"},
        {AmountFormat::Units, 9.5, "10"},
        {AmountFormat::Units, 1e20, "100000000000000000000"},
        {AmountFormat::HundredThousandths, 2.5e-5, "000003"},
        {AmountFormat::HundredThousandths, -1.234565, "12345O"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSignedAmount(c.f, c.value), c.expected) << static_cast<double>(c.value);
    // An infinite value has no digits, so a domain_error is thrown instead of any text.
    EXPECT_THROW(FormatSignedAmount(AmountFormat::Units, 1.0L / 0.0L), std::domain_error);
}

// CurrencyToWhole truncates toward zero: -12.99 becomes -12, and -0.0001 becomes 0 with no sign
// left. Values past 32 bits, such as 5000000000, come through intact.
TEST(SubmissionEncoding, CurrencyToWholeCutsTowardZero)
{
    struct Case {
        const char* value;
        int64_t expected;
    } cases[] = {{"12.99", 12}, {"-12.99", -12}, {"0.9999", 0}, {"-0.0001", 0}, {"5000000000", 5000000000}};
    for (const auto& c : cases) EXPECT_EQ(CurrencyToWhole(Cur(c.value)), c.expected) << c.value;
}

// WholeAmountField writes the digits with an overpunched sign, zero-filled on the left to width.
// When the unpadded text is wider, it is cut as PadLeftCut cuts, the fault is TooWide, and found
// holds the whole signed text. Trace: -1234567890 is "123456789}", ten characters, so width 9
// keeps "123456789" and the sign is lost with the last digit.
TEST(SubmissionEncoding, WholeAmountFieldsCarryTheSignAndReportWhatIsCut)
{
    // found stays empty when the text fitted, and then the fault must be None.
    struct Case {
        int64_t units;
        int width;
        std::string text;
        std::string found;  // empty when it fitted
    } cases[] = {
        {1234, 9, "000001234", ""},
        {0, 9, Zeros(9), ""},
        {-500, 9, "00000050}", ""},
        {123456789012, 12, "123456789012", ""},
        {-7, 1, "P", ""},
        {7, 1, "7", ""},
        {1234567890, 9, "123456789", "1234567890"},
        {-1234567890, 9, "123456789", "123456789}"},  // cut as the fill cuts: the sign goes too
        {10, 1, "1", "10"},
        {INT64_MIN, 20, "0922337203685477580Q", ""},
        {5, 930, Zeros(929) + "5", ""},
    };
    // All three parts of Encoded are compared per row: text, fault and found.
    for (const auto& c : cases) {
        const Encoded e = WholeAmountField(c.units, c.width);
        EXPECT_EQ(e.text, c.text) << c.units;
        EXPECT_EQ(e.fault, c.found.empty() ? FieldFault::None : FieldFault::TooWide) << c.units;
        EXPECT_EQ(e.found, c.found) << c.units;
    }
    // Every overpunch digit in the last position of a field.
    const std::string signs = "}JKLMNOPQR";
    // -(120 + d) at width 5 gives "0012" followed by digit d overpunched, so every sign letter is
    // checked through the field path and not only through OverpunchDigit.
    for (int d = 0; d < 10; ++d)
        EXPECT_EQ(WholeAmountField(-(120 + d), 5).text, std::string("0012") + signs[d]) << d;
}

// AmountField left-fills the FormatSignedAmount text with zeros to width, with the same TooWide
// rule as whole amounts.
TEST(SubmissionEncoding, CentAndFloatingAmountFields)
{
    EXPECT_EQ(AmountField(AmountFormat::Cents, Cur("1234.5"), 11).text, "00000123450");
    EXPECT_EQ(AmountField(AmountFormat::Cents, Cur("-12.34"), 11).text, "0000000123M");
    EXPECT_EQ(AmountField(AmountFormat::Cents, Cur("0"), 11).text, Zeros(11));
    EXPECT_EQ(AmountField(AmountFormat::Units, Cur("-0.4"), 7).text, "000000}");

    // 1000000000 in cents is the twelve digits "100000000000", so width 11 keeps the first eleven
    // and found keeps all twelve.
    const Encoded wide = AmountField(AmountFormat::Cents, Cur("1000000000"), 11);
    EXPECT_EQ(wide.text, "10000000000");
    EXPECT_EQ(wide.fault, FieldFault::TooWide);
    EXPECT_EQ(wide.found, "100000000000");

    // The long double overload: -10.4 is 1040 cents; its last 0 becomes '}' and zeros fill it to
    // nine.
    EXPECT_EQ(AmountField(AmountFormat::Cents, -10.4L, 9).text, "00000104}");
    // 123456 units is six digits, one more than width 5 allows.
    EXPECT_EQ(AmountField(AmountFormat::Units, 123456.0L, 5).fault, FieldFault::TooWide);
}

// CountField is left-justified with blanks on the right, unlike amounts. 1234567 at width 6 keeps
// "123456" and reports TooWide.
TEST(SubmissionEncoding, CountsAreLeftJustified)
{
    EXPECT_EQ(CountField(57, 6).text, "57    ");
    EXPECT_EQ(CountField(0, 6).text, "0     ");
    const Encoded e = CountField(1234567, 6);
    EXPECT_EQ(e.text, "123456");
    EXPECT_EQ(e.fault, FieldFault::TooWide);
}

// DateField writes YYYYMMDD. A default Date and serial 0 both count as no date: eight blanks,
// Missing only when required. A year outside 1 to 9999 cannot be written in four digits, so it
// gives blanks and Invalid even when optional.
TEST(SubmissionEncoding, DatesBlankZeroAndNormal)
{
    // Serial 0 is built explicitly to show it is blanked like a default Date, not written as a
    // real day.
    const Date zero = Date::FromSerial(0);
    struct Case {
        const char* what;
        Date date;
        DateNeed need;
        std::string text;
        FieldFault fault;
    } cases[] = {
        {"normal", Date::FromYmd(2013, 12, 31), DateNeed::Required, "20131231", FieldFault::None},
        {"early", Date::FromYmd(1899, 12, 31), DateNeed::Optional, "18991231", FieldFault::None},
        {"none, optional", Date(), DateNeed::Optional, B(8), FieldFault::None},
        {"none, required", Date(), DateNeed::Required, B(8), FieldFault::Missing},
        {"zero, optional", zero, DateNeed::Optional, B(8), FieldFault::None},
        {"zero, required", zero, DateNeed::Required, B(8), FieldFault::Missing},
        {"year past 9999", Date::FromSerial(3000000), DateNeed::Optional, B(8), FieldFault::Invalid},
        {"year before 1", Date::FromSerial(-800000), DateNeed::Optional, B(8), FieldFault::Invalid},
    };
    // Each case's label goes with both checks, since several rows share the same text.
    for (const auto& c : cases) {
        const Encoded e = DateField(c.date, c.need);
        EXPECT_EQ(e.text, c.text) << c.what;
        EXPECT_EQ(e.fault, c.fault) << c.what;
    }
}

TEST(SubmissionEncoding, PeriodsBecomeFirstAndLastDays)
{
    // The period is YYYYMM, and the first day is always day 01.
    EXPECT_EQ(PeriodFirstDayField("201301").text, "20130101");
    struct Case {
        const char* period;
        const char* last;
    } good[] = {{"201302", "20130228"}, {"201202", "20120229"}, {"201312", "20131231"}, {"201304", "20130430"}};
    for (const auto& c : good) {
        const Encoded e = PeriodLastDayField(c.period);
        EXPECT_EQ(e.text, c.last) << c.period;
        EXPECT_TRUE(e.ok()) << c.period;
    }
    // Month 13 or 00, a wrong length, a non-digit, a leading blank and year 0000 are all rejected.
    for (const char* bad : {"201313", "201300", "2013", "", "20130A", "2013021", " 20130", "000001"}) {
        // Both routines give the same answer for a bad period: eight blanks, Invalid, and found
        // echoing the input unchanged for the message.
        for (const Encoded& e : {PeriodFirstDayField(bad), PeriodLastDayField(bad)}) {
            EXPECT_EQ(e.text, B(8)) << "[" << bad << "]";
            EXPECT_EQ(e.fault, FieldFault::Invalid) << "[" << bad << "]";
            EXPECT_EQ(e.found, bad);
        }
    }
}

// FormatPayerId keeps what precedes a "." plus the first character after it, so "12345.AB" becomes
// "12345A". Without a "." the text is kept whole. PayerIdField blank-fills that to 12, or keeps
// the first 12 and reports TooWide with the formatted ID as found.
TEST(SubmissionEncoding, PayerIdsOfEveryShape)
{
    struct Case {
        const char* coReg;
        std::string formatted;
        std::string field;
        bool tooLong;
    } cases[] = {
        {"12345678.Z", "12345678Z", "12345678Z   ", false},   // "." and one character joined
        {"12345.AB", "12345A", "12345A      ", false},       // the rest after that character dropped
        {"ABC.DEF", "ABCD", "ABCD        ", false},
        {"ABC.", "ABC", "ABC         ", false},              // nothing after the "."
        {"200012345K", "200012345K", "200012345K  ", false},  // no "."
        {"1234567890.AB", "1234567890A", "1234567890A ", false},
        {"123456789012", "123456789012", "123456789012", false},
        {"1234567890123", "1234567890123", "123456789012", true},
        {"", "", B(12), false},
    };
    // The formatted ID and the field are both checked, because found is the formatted text rather
    // than the stored one.
    for (const auto& c : cases) {
        EXPECT_EQ(FormatPayerId(c.coReg), c.formatted) << c.coReg;
        const Encoded e = PayerIdField(c.coReg);
        EXPECT_EQ(e.text, c.field) << c.coReg;
        EXPECT_EQ(e.fault, c.tooLong ? FieldFault::TooWide : FieldFault::None) << c.coReg;
        EXPECT_EQ(e.found, c.tooLong ? c.formatted : "") << c.coReg;
    }
}

// TextField trims, converts to the file's single-byte code page, upper-cases, blank-fills on the
// right and cuts without any fault. ToFileCodePage turns each UTF-8 character into one byte, or
// "?" when the page lacks it, and upper-cases ASCII letters too. Bytes that are not valid UTF-8
// pass through as they are.
TEST(SubmissionEncoding, TextAndCodeFieldsInTheFilesCodePage)
{
    EXPECT_EQ(TextField("  Tan Ah Kow ", 15).text, "TAN AH KOW     ");
    EXPECT_EQ(TextField("A VERY LONG NAME INDEED", 10).text, "A VERY LON");  // cut without a word
    EXPECT_EQ(TextField("Jos\xC3\xA9", 6).text, "JOS\xC9  ");  // one character, one byte
    EXPECT_EQ(BlankField(930), B(930));

    EXPECT_EQ(ToFileCodePage("\xE2\x82\xAC 5"), "\x80 5");   // the euro sign has a place in the code page
    EXPECT_EQ(ToFileCodePage("\xE4\xB8\xAD"), "?");          // a character it lacks
    EXPECT_EQ(ToFileCodePage("\xC9" "a"), "\xC9" "A");       // already single-byte: kept
    EXPECT_EQ(ToFileCodePage("\xC3"), "\xC3");               // a sequence cut short: kept

    // CodeField trims and upper-cases like text, but unlike TextField it reports a cut. "3001" at
    // width 3 is TooWide, with the whole trimmed text as found.
    EXPECT_EQ(CodeField(" S ", 1).text, "S");
    EXPECT_TRUE(CodeField("300", 3).ok());
    const Encoded e = CodeField("3001", 3);
    EXPECT_EQ(e.text, "300");
    EXPECT_EQ(e.found, "3001");
    EXPECT_EQ(e.fault, FieldFault::TooWide);
}

// Upper-casing follows Unicode rules, so ß widens to SS. Letters the page lacks fall back to their
// base Latin letter. Only characters with none become "?".
TEST(SubmissionEncoding, NamesInAnyScriptAreUpperCasedMappedOrReported)
{
    // reported holds each unwritable character in its UTF-8 form.
    struct Case {
        const char* stored;
        const char* written;                // in the file's code page
        std::vector<std::string> reported;  // characters it cannot carry
    } cases[] = {
        // Upper case by Unicode rules; É and Ü have a place in the code page.
        {"Jos\xC3\xA9 M\xC3\xBCller", "JOS\xC9 M\xDCLLER", {}},
        {"Stra\xC3\x9F" "e", "STRASSE", {}},  // ß has no upper-case letter of its own
        {"\xC3\xBF", "\x9F", {}},             // ÿ upper-cases to Ÿ, which the code page has at 0x9F
        // Accented Latin letters the code page lacks: their base letters.
        {"\xC5\x81ukasz Wi\xC5\x9Bniewski", "LUKASZ WISNIEWSKI", {}},   // Łukasz Wiśniewski
        {"Nguy\xE1\xBB\x85n \xC4\x90\xE1\xBB\xA9" "c", "NGUYEN DUC", {}},  // Nguyễn Đức
        {"\xC5\x9E" "ahin \xC4\x9F", "SAHIN G", {}},                    // Şahin ğ
        // No Latin letter behind them: written "?" and reported once each.
        {"\xE9\x99\x88\xE5\xA4\xA7\xE6\x96\x87", "???", {"\xE9\x99\x88", "\xE5\xA4\xA7", "\xE6\x96\x87"}},  // 陈大文
        {"Tan \xE9\x99\x88 \xE9\x99\x88", "TAN ? ?", {"\xE9\x99\x88"}},
        {"\xCE\xB1\xCE\xB2", "??", {"\xCE\xB1", "\xCE\xB2"}},  // Greek αβ
    };
    // With a vector pointer, each character written as "?" is collected once, in first-seen order.
    // A repeated one, as in the second row with it, appears only once.
    for (const Case& k : cases) {
        std::vector<std::string> reported;
        // The list starts empty for each row, so it shows only what this call reported.
        EXPECT_EQ(ToFileCodePage(k.stored, &reported), k.written) << k.stored;
        EXPECT_EQ(reported, k.reported) << k.stored;
    }
}

// RecordLine sends its messages through the sink given. Add with a label logs one message per
// unwritable character, with prefix, label and the code point in hex. Add returns the line, so
// calls chain.
TEST(SubmissionEncoding, EveryCharacterTheFileCannotCarryIsLoggedWithEmployeeAndField)
{
    std::vector<std::string> log;
    // The lambda captures log by reference, so log must outlive the line.
    RecordLine line([&](const std::string& m) { log.push_back(m); }, "Employee 00012");
    line.Add(TextField("\xE9\x99\x88\xE5\xA4\xA7\xE6\x96\x87", 40), "Name")   // 陈大文
        .Add(CodeField("S123\xE2\x80\x8B", 12), "NRIC/FIN")                  // a zero-width space
        .Add(TextField("Jos\xC3\xA9", 10), "Address");
    // The three unwritable characters of the name each became one "?" byte.
    EXPECT_EQ(line.Text().substr(0, 3), "???");
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Employee 00012 Name : the character \xE9\x99\x88 (U+9648) cannot be written in the submission file",
                       "Employee 00012 Name : the character \xE5\xA4\xA7 (U+5927) cannot be written in the submission file",
                       "Employee 00012 Name : the character \xE6\x96\x87 (U+6587) cannot be written in the submission file",
                       "Employee 00012 NRIC/FIN : the character \xE2\x80\x8B (U+200B) cannot be written in the submission file",
                   }));
}

// FieldFaultMessage joins prefix, label and Encoded. Missing says the field cannot be blank,
// TooWide names found and the field width (9 here), and Invalid calls found not valid. An Encoded
// without a fault gives an empty string.
TEST(SubmissionEncoding, FaultMessages)
{
    EXPECT_EQ(FieldFaultMessage("Employee 00012", "DOB", DateField(Date(), DateNeed::Required)),
              "Employee 00012 DOB cannot be blank!");
    EXPECT_EQ(FieldFaultMessage("Employee 00012", "Salary", WholeAmountField(1234567890, 9)),
              "Employee 00012 Salary : 1234567890 exceeds the Max length 9 chars");
    EXPECT_EQ(FieldFaultMessage("Employee 00012", "COMM_PERIOD2", PeriodLastDayField("2013")),
              "Employee 00012 COMM_PERIOD2 : 2013 is not valid!");
    // The payer ID's message is the one the header has always logged.
    EXPECT_EQ(FieldFaultMessage("", kPayerIdLabel, PayerIdField("1234567890123")),
              " Yayer id : 1234567890123 exceeds the Max length 12 chars");
    EXPECT_EQ(FieldFaultMessage("Employee 1", "X", WholeAmountField(1, 9)), "");
}

// Add logs each field's fault as it is added, and Length counts the bytes so far. Finish
// upper-cases ASCII letters, fills with blanks or cuts to the record length, and appends CRLF; a
// length that differs is logged.
TEST(SubmissionEncoding, RecordLineLogsFaultsAndHoldsItsLength)
{
    std::vector<std::string> log;
    RecordLine line([&](const std::string& m) { log.push_back(m); }, "Employee e01");
    // A plain string with no label is added as it is. The lowercase name is upper-cased only by
    // Finish.
    line.Add("1")
        .Add(PadRightCut("tan ah kow", 12, ' '))
        .Add(WholeAmountField(-500, 9), "Bonus")
        .Add(WholeAmountField(1234567890, 9), "Salary")
        .Add(DateField(Date(), DateNeed::Required), "DOB")
        .Add(DateField(Date(), DateNeed::Optional), "Cessation")
        .Add(TextField("Jos\xC3\xA9 caf\xC3\xA9", 10), "Address")
        .Add(BlankField(930));
    // ASSERT stops the test here, so a wrong length never reaches the Finish checks, which would
    // log it.
    ASSERT_EQ(line.Length(), 1u + 12 + 9 + 9 + 8 + 8 + 10 + 930);

    // Finish takes an int length.
    const int length = static_cast<int>(line.Length());
    const std::string out = line.Finish(length);
    // Bonus -500 is "00000050}", Salary is cut to "123456789", and both empty dates give sixteen
    // blanks; only Salary and the required DOB log.
    EXPECT_EQ(out, "1TAN AH KOW  00000050}123456789" + B(16) + "JOS\xC9 CAF\xC9 " + B(930) + "\r\n");
    EXPECT_EQ(log, (std::vector<std::string>{"Employee e01 Salary : 1234567890 exceeds the Max length 9 chars",
                                             "Employee e01 DOB cannot be blank!"}));

    // A line that does not come to its record length is held to it, and said so.
    log.clear();
    // Finish leaves the text as it is: two blanks fill to length + 2, and 5 keeps the first five
    // bytes "1TAN ".
    EXPECT_EQ(line.Finish(length + 2), UpperCaseAscii(line.Text()) + "  \r\n");
    EXPECT_EQ(line.Finish(5), "1TAN \r\n");
    // Each of the two Finish calls with a wrong length logs one message, giving two.
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(log.back(), "Employee e01 record length " + std::to_string(length) + " instead of 5");
}

// The field routines' bytes and messages as a record line takes them: fills,
// cuts, signs, code page, faults, unwritable characters.
TEST(SubmissionEncoding, FieldRoutinesFillCutSignAndReportIntoTheLine)
{
    using Add = std::function<void(RecordLine&)>;
    // routine adds to a fresh line, and bytes are what Text() holds before Finish. The TooWide
    // message comes before the unwritable-character one, and found is the converted "?ABC". For
    // cents, found is the unfilled digits "12345678".
    struct Case {
        const char* what;
        Add routine;
        std::string bytes;  // the field as it goes into the line, before the line is upper-cased
        std::vector<std::string> messages;
    } cases[] = {
        {"text trimmed and filled", [](RecordLine& l) { l.Add(TextField("  tan ah kow ", 12), "Name"); },
         "TAN AH KOW  ", {}},
        {"text cut silently", [](RecordLine& l) { l.Add(TextField("Orchard", 3), "Name"); }, "ORC", {}},
        {"text ends at a zero byte", [](RecordLine& l) { l.Add(TextField(std::string_view("ab\0cd", 5), 4), "Name"); },
         "AB  ", {}},
        {"text of no width", [](RecordLine& l) { l.Add(TextField("x", 0), "Name"); }, "", {}},
        {"text in the code page, one character it lacks",
         [](RecordLine& l) { l.Add(TextField("Jos\xC3\xA9 \xE9\x99\x88", 8), "Name"); }, "JOS\xC9 ?  ",
         {"Employee 7 Name : the character \xE9\x99\x88 (U+9648) cannot be written in the submission file"}},
        {"code that fits", [](RecordLine& l) { l.Add(CodeField(" s1234567d", 12), "NRIC/FIN"); }, "S1234567D   ", {}},
        {"code too wide", [](RecordLine& l) { l.Add(CodeField("abcdef", 4), "Country"); }, "ABCD",
         {"Employee 7 Country : ABCDEF exceeds the Max length 4 chars"}},
        {"code too wide with a character it lacks",
         [](RecordLine& l) { l.Add(CodeField("\xE2\x80\x8B" "abc", 2), "ID"); },
         "?A",
         {"Employee 7 ID : ?ABC exceeds the Max length 2 chars",
          "Employee 7 ID : the character \xE2\x80\x8B (U+200B) cannot be written in the submission file"}},
        {"whole amount", [](RecordLine& l) { l.Add(WholeAmountField(1234, 9), "Salary"); }, "000001234", {}},
        {"negative whole amount", [](RecordLine& l) { l.Add(WholeAmountField(-1230, 7), "CPF"); }, "000123}", {}},
        {"whole amount too wide", [](RecordLine& l) { l.Add(WholeAmountField(-123456, 5), "MBF"); }, "12345",
         {"Employee 7 MBF : 12345O exceeds the Max length 5 chars"}},
        {"the most negative whole amount", [](RecordLine& l) { l.Add(WholeAmountField(LLONG_MIN, 19), "Total"); },
         "922337203685477580Q", {}},
        {"cents rounded half away from zero",
         [](RecordLine& l) { l.Add(AmountField(AmountFormat::Cents, Cur("-0.005"), 11), "Pension"); },
         "0000000000J", {}},
        {"whole amount of zero", [](RecordLine& l) { l.Add(WholeAmountField(0, 5), "MBF"); }, Zeros(5), {}},
        {"cents below zero that round to nothing keep the sign",
         [](RecordLine& l) { l.Add(AmountField(AmountFormat::Cents, Cur("-0.004"), 11), "Pension"); }, "0000000000}",
         {}},
        {"cents of zero", [](RecordLine& l) { l.Add(AmountField(AmountFormat::Cents, Currency(), 11), ""); },
         Zeros(11), {}},
        {"cents too wide", [](RecordLine& l) { l.Add(AmountField(AmountFormat::Cents, Cur("123456.78"), 6), "Other"); },
         "123456", {"Employee 7 Other : 12345678 exceeds the Max length 6 chars"}},
        {"units rounded", [](RecordLine& l) { l.Add(AmountField(AmountFormat::Units, Cur("12.5"), 7), "Refund"); },
         "0000013", {}},
        {"hundred-thousandths",
         [](RecordLine& l) { l.Add(AmountField(AmountFormat::HundredThousandths, Cur("-1.2345"), 9), "Rate"); },
         "00012345}", {}},
        {"date", [](RecordLine& l) { l.Add(DateField(Date::FromYmd(2013, 2, 8), DateNeed::Required), "DOB"); },
         "20130208", {}},
        {"date of year 1", [](RecordLine& l) { l.Add(DateField(Date::FromYmd(1, 1, 1), DateNeed::Optional), "DOB"); },
         "00010101", {}},
        {"no date needed", [](RecordLine& l) { l.Add(DateField(Date(), DateNeed::Required), "DOB"); }, B(8),
         {"Employee 7 DOB cannot be blank!"}},
        {"the zero date, optional",
         [](RecordLine& l) { l.Add(DateField(Date::FromSerial(0), DateNeed::Optional), "Ceased"); },
         B(8), {}},
        {"blanks", [](RecordLine& l) { l.Add(BlankField(3)).Add(BlankField(0)).Add(BlankField(-2)); }, B(3), {}},
    };
    // Each case gets its own line and log, so no message carries over between rows.
    for (const Case& c : cases) {
        std::vector<std::string> logged;
        RecordLine line([&logged](const std::string& m) { logged.push_back(m); }, "Employee 7");
        c.routine(line);
        EXPECT_EQ(line.Text(), c.bytes) << c.what;
        EXPECT_EQ(logged, c.messages) << c.what;
    }
}

// Every byte value, at every offset within eight: only a to z change.
TEST(SubmissionEncoding, AFinishedLineUpperCasesOnlyTheLettersAToZ)
{
    // Every byte from 1 to 255; zero is left out.
    std::string bytes;
    for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    // A prefix of 0 to 7 dashes puts every byte at each position modulo eight.
    for (int shift = 0; shift < 8; ++shift) {
        // No label is used and Finish gets the exact length, so nothing is sent to the empty sink.
        RecordLine line({}, "");
        line.Add(std::string(static_cast<std::size_t>(shift), '-')).Add(bytes);
        std::string want = std::string(static_cast<std::size_t>(shift), '-');
        // Only 'a' to 'z' move down by 32. Where char is signed, bytes from 128 up are negative,
        // fail the range test and are kept.
        for (char c : bytes) want.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
        // The exact length means only upper-casing and the CRLF change the bytes.
        EXPECT_EQ(line.Finish(static_cast<int>(want.size())), want + "\r\n") << shift;
    }
}
