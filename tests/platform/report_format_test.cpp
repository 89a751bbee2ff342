// Display formats of report cells: number pictures on money and on plain
// numbers, date pictures. Every expected text is worked out by hand from the
// picture's rules (digit places, separators, rounding half away from zero).
#include <gtest/gtest.h>

#include "platform/report/format.h"

using core::Currency;
using core::Date;
using report::FormatDate;
using report::FormatDateTime;
using report::FormatNumber;

namespace {

Currency Money(const char* text)
{
    return *Currency::Parse(text);
}

}  // namespace

TEST(ReportFormat, MoneyPictures)
{
    struct Case {
        const char* picture;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        // Thousands separators over the whole part; two decimals always.
        {"#,##0.00", "1234567.891", "1,234,567.89"},
        {"#,##0.00", "0", "0.00"},
        {"#,##0.00", "-1234.565", "-1,234.57"},  // half away from zero, also below zero
        {"#,##0.00", "0.005", "0.01"},
        {"#,##0.00", "-0.004", "0.00"},  // rounds to zero: no sign
        {"#,##0.00", "999.995", "1,000.00"},  // the carry runs into a new group
        {"##,##0.00", "12345.5", "12,345.50"},
        {"##,##0.00", "123456789.12", "123,456,789.12"},  // more digits than places: never cut
        {"###,##0.00", "0.5", "0.50"},
        {"#,###0.00", "1234.5", "1,234.50"},
        // No separator: "0.00", "##0.00", "####0.00", "###0.00".
        {"0.00", "1234.5", "1234.50"},
        {"##0.00", "1234.5", "1234.50"},
        {"####0.00", "250", "250.00"},
        {"###0.00", "-1234", "-1234.00"},
        // No digit forced before the point: zero prints ".00".
        {"#,###.00", "0", ".00"},
        {"#,###.00", "1500", "1,500.00"},
        {"#,###.00", "0.5", ".50"},
        // Whole numbers, a blank that belongs to the picture, four decimals.
        {"#,##0", "85000.5", "85,001"},
        {"#,##0", "-2.5", "-3"},
        {"#,##0 ", "1234.4", "1,234 "},
        {"0", "15.5", "16"},
        {"0", "-15.5", "-16"},
        {"#,##0.0000", "1.5", "1.5000"},
        {"#,##0.0000", "1234.5678", "1,234.5678"},
        // Optional decimals: only the digits that count, no point without them.
        {"0.##", "12.5", "12.5"},
        {"0.##", "3", "3"},
        {"0.##", "2.345", "2.35"},
        // Three decimals forced by the last "0" after the point.
        {"#,#.#00", "1234.5", "1,234.500"},
        {"#,#.#00", "0", ".000"},
        {"0000", "13", "0013"},
        {"#", "0", ""},
        // Sections for negative and zero values, quoted and plain literals.
        {"#,##0.00;(#,##0.00)", "-5", "(5.00)"},
        {"#,##0.00;(#,##0.00);NIL", "0", "NIL"},
        {"#,##0.00;(#,##0.00);NIL", "0.001", "NIL"},
        {"#,##0.00;;NIL", "-5", "-5.00"},  // an empty negative section falls back to the first
        {"$#,##0.00", "-5", "-$5.00"},
        {"0.00' SGD'", "5", "5.00 SGD"},
        {"\"(Less \"0.00\")\"", "12.5", "(Less 12.50)"},
        {"", "12.5", "12.5"},
        {"", "-3", "-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + c.value);
        EXPECT_EQ(FormatNumber(QString::fromUtf8(c.picture), Money(c.value)), QString::fromUtf8(c.expected));
    }
}

TEST(ReportFormat, PlainNumbersRoundAtTheirDecimalValue)
{
    // A double is read at 15 significant digits before it is rounded: 1.005
    // and 2.675 are what was typed, not their binary neighbours below.
    EXPECT_EQ(FormatNumber(u"0.00", 1.005), "1.01");
    EXPECT_EQ(FormatNumber(u"0.00", 2.675), "2.68");
    EXPECT_EQ(FormatNumber(u"0.00", 0.1 + 0.2), "0.30");
    EXPECT_EQ(FormatNumber(u"0.##", 7.25), "7.25");
    EXPECT_EQ(FormatNumber(u"0.##", 12.0), "12");
    EXPECT_EQ(FormatNumber(u"0", 1e15), "1000000000000000");
    EXPECT_EQ(FormatNumber(u"#,##0.00", -0.0), "0.00");
    EXPECT_EQ(FormatNumber(u"#,##0.00", 1e-9), "0.00");
    // The most negative money value has no positive twin: its digits still print.
    EXPECT_EQ(FormatNumber(u"0", Currency::FromRaw(INT64_MIN)), "-922337203685478");
}

TEST(ReportFormat, DatePictures)
{
    const Date thursday = Date::FromYmd(2013, 3, 7);  // 1 Jan 2013 was a Tuesday; 65 days on
    struct Case {
        const char* picture;
        const char* expected;
    };
    const Case cases[] = {
        {"dd/mm/yyyy", "07/03/2013"}, {"DD/MM/YYYY", "07/03/2013"}, {"YYYYMMDD", "20130307"},
        {"dd mmmm yyyy", "07 March 2013"}, {"MMM YYYY", "Mar 2013"}, {"MM", "03"},
        {"DD", "07"}, {"d/m/yy", "7/3/13"}, {"dddd, d mmm", "Thursday, 7 Mar"},
        {"ddd", "Thu"}, {"'Year 'yyyy", "Year 2013"}, {"ddddd", "07/03/2013"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        EXPECT_EQ(FormatDate(QString::fromUtf8(c.picture), thursday), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(FormatDate(u"dd/mm/yyyy", Date()), "");  // no date prints nothing
    EXPECT_EQ(FormatDate(u"dd/mm/yyyy", Date::FromYmd(2012, 2, 29)), "29/02/2012");
}

TEST(ReportFormat, TimesTakeMinutesAfterTheHour)
{
    const QDateTime evening(QDate(2014, 2, 27), QTime(21, 5, 7, 40));
    EXPECT_EQ(FormatDateTime(u"dd/mm/yyyy hh:nn:ss", evening), "27/02/2014 21:05:07");
    EXPECT_EQ(FormatDateTime(u"dd/mm/yyyy hh:mm", evening), "27/02/2014 21:05");  // "mm" after "hh": minutes
    EXPECT_EQ(FormatDateTime(u"h:mm am/pm", evening), "9:05 PM");
    EXPECT_EQ(FormatDateTime(u"hh:mm AM/PM", QDateTime(QDate(2014, 2, 27), QTime(0, 30))), "12:30 AM");
    EXPECT_EQ(FormatDateTime(u"ss.zzz", evening), "07.040");
    EXPECT_EQ(FormatDateTime(u"dddd", evening), "Thursday");  // Qt counts weekdays from Monday
    EXPECT_EQ(FormatDateTime(u"dd/mm/yyyy", QDateTime()), "");
}
