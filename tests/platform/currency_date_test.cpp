#include <gtest/gtest.h>

#include <QDate>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/core/currency.h"
#include "platform/core/date.h"

using core::Currency;
using core::Date;

TEST(Currency, RoundsHalfAwayFromZeroAtEveryPrecision)
{
    struct Case {
        int64_t raw;
        int decimals;
        int64_t expected;
    } cases[] = {
        {10050, 2, 10100},   // 1.0050 -> 1.01
        {-10050, 2, -10100}, // -1.0050 -> -1.01
        {10049, 2, 10000},
        {25000, 0, 30000},   // 2.5 -> 3
        {-25000, 0, -30000},
        {24999, 0, 20000},
        {12345, 3, 12350},
        {12345, 4, 12345},
    };
    for (auto& c : cases)
        EXPECT_EQ(Currency::FromRaw(c.raw).rounded(c.decimals).raw(), c.expected) << c.raw << " @" << c.decimals;
    EXPECT_EQ(Currency::FromRaw(-19999).truncated(0).raw(), -10000);
}

// At the ends of the range: rounding that stays inside is exact, rounding
// that would pass the end says so instead of wrapping to a wrong amount; the
// whole units are there for every amount.
TEST(Currency, RoundingAtTheEndsOfTheRangeIsExactOrRefused)
{
    const Currency lowest = Currency::FromRaw(INT64_MIN), largest = Currency::FromRaw(INT64_MAX);
    // -922337203685477.5808: its fraction is past the half, so it rounds away from the range.
    EXPECT_THROW(lowest.rounded(0), std::range_error);
    EXPECT_THROW(largest.rounded(0), std::range_error);  // 922337203685477.5807
    EXPECT_THROW(lowest.rounded(3), std::range_error);   // ...580|8 rounds to ...581
    EXPECT_EQ(lowest.rounded(2).raw(), INT64_MIN + 8);   // ...58|08 rounds to ...58
    EXPECT_EQ(lowest.rounded(4).raw(), INT64_MIN);
    EXPECT_EQ(Currency::FromRaw(INT64_MIN + 5808).rounded(0).raw(), INT64_MIN + 5808);
    EXPECT_EQ(Currency::FromRaw(INT64_MIN + 5809).rounded(0).raw(), INT64_MIN + 5808);
    EXPECT_EQ(lowest.wholeUnitsRounded(), -922337203685478);
    EXPECT_EQ(largest.wholeUnitsRounded(), 922337203685478);
    EXPECT_EQ(Currency::FromRaw(-25000).wholeUnitsRounded(), -3);
}

TEST(Currency, DoubleAndTextConversionsKeepDecimalValues)
{
    // 1.005 is 1.00499999999999989... in binary; as money it is exactly 1.005.
    EXPECT_EQ(Currency::FromDouble(1.005).raw(), 10050);
    EXPECT_EQ(Currency::FromDouble(1.005).rounded(2).toString2(), "1.01");
    EXPECT_EQ(Currency::FromDouble(0.1 + 0.2).raw(), 3000);
    EXPECT_EQ(Currency::FromDouble(-2.00005).raw(), -20001);
    // Either side of a half, both signs, and amounts near 2^52 ten-thousandths
    // (4,503,599,627,370,496), where whole parts stop being exact in a double.
    const std::pair<double, int64_t> nearHalves[] = {
        {0.00004, 0},       {0.00005, 1},         {0.00006, 1},         {-0.00004, 0},
        {-0.00005, -1},     {-0.00006, -1},       {-1234.56785, -12345679}, {1234.56784, 12345678},
        {450359962737.0, 4503599627370000}, {-450359962737.5, -4503599627375000},
    };
    for (auto [amount, raw] : nearHalves) EXPECT_EQ(Currency::FromDouble(amount).raw(), raw) << amount;
    EXPECT_EQ(Currency::FromRaw(-5).toString2(), "0.00");  // no negative zero
    EXPECT_EQ(Currency::FromRaw(-50).toString2(), "-0.01");
    EXPECT_EQ(Currency::FromRaw(123450000).toString2(), "12345.00");
    EXPECT_EQ(Currency::FromRaw(125000).toPlainString(), "12.5");
    EXPECT_EQ(Currency::FromRaw(-125000).toPlainString(), "-12.5");
    EXPECT_EQ(Currency::FromRaw(INT64_MIN).toPlainString(), "-922337203685477.5808");
    EXPECT_EQ(Currency::FromRaw(INT64_MAX).toPlainString(), "922337203685477.5807");
    EXPECT_EQ(Currency::Parse("1,234.565")->raw(), 12345650);
    EXPECT_EQ(Currency::Parse(" -0.00005 ")->raw(), -1);
    EXPECT_FALSE(Currency::Parse("12a").has_value());
    EXPECT_FALSE(Currency::Parse("").has_value());
}

TEST(Currency, AmountsOutOfRangeNeverWrap)
{
    // A count of ten-thousandths holds up to 9,223,372,036,854,775,807: with
    // room for four decimals and one rounding step the largest whole amount is
    // (2^63 - 1 - 10000) / 10000 = 922,337,203,685,476.
    EXPECT_EQ(Currency::Parse("922337203685476.9999")->raw(), 9223372036854769999);
    EXPECT_EQ(Currency::Parse("-922337203685476")->raw(), -9223372036854760000);
    // 922337203685476.99995 would round to a whole amount too large to read back.
    for (const char* t : {"922337203685477", "99999999999999999999", "9223372036854775807", "922337203685476.99995"})
        EXPECT_FALSE(Currency::Parse(t).has_value()) << t;
    for (double d : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN(), 1e20, -1e20, 9.3e14}) {
        EXPECT_FALSE(Currency::TryFromDouble(d).has_value()) << d;
        EXPECT_THROW(Currency::FromDouble(d), std::range_error) << d;
    }
    EXPECT_EQ(Currency::TryFromDouble(9e14)->raw(), 9000000000000000000);
}

TEST(Currency, MultiplyDivideIsExactThenRoundedOrCutOnce)
{
    using R = Currency::Rounding;
    struct Case {
        const char* amount;
        int64_t num, den;
        int decimals;
        R how;
        const char* expected;
    } cases[] = {
        // 1,000.00 x 7 / 12 = 583.3333...: cents round down, four decimals keep the thirds.
        {"1000", 7, 12, 2, R::HalfAway, "583.33"},
        {"1000", 7, 12, 4, R::HalfAway, "583.3333"},
        // 0.05 x 1 / 2 = 0.025: a half cent goes away from zero, both signs; cut drops it.
        {"0.05", 1, 2, 2, R::HalfAway, "0.03"},
        {"-0.05", 1, 2, 2, R::HalfAway, "-0.03"},
        {"0.05", -1, 2, 2, R::HalfAway, "-0.03"},
        {"0.05", 1, 2, 2, R::Cut, "0.02"},
        {"-0.05", 1, 2, 2, R::Cut, "-0.02"},
        // 5,000 x 20% = 1,000 exactly, with the rate as money (20 x 10000 / 10000 / 100).
        {"5000", 2000, 10000, 0, R::HalfAway, "1000"},
        // 17 months in years, to two decimals: 1.41666... -> 1.42 (the age rule).
        {"17", 1, 12, 2, R::HalfAway, "1.42"},
        // 1,999.99 x 11 / 12 cut to whole dollars: 1833.3241... -> 1833.
        {"1999.99", 11, 12, 0, R::Cut, "1833"},
        // A product past 64 bits in between still comes out exact:
        // 900,000,000,000 x 10,000,000 / 10,000,000.
        {"900000000000", 10000000, 10000000, 4, R::HalfAway, "900000000000"},
    };
    for (auto& c : cases)
        EXPECT_EQ(Currency::Parse(c.amount)->mulDiv(c.num, c.den, c.decimals, c.how).toPlainString(), c.expected)
            << c.amount << " x " << c.num << " / " << c.den;
    // 1,234.56 x 17% (0.17 held as money) = 209.8752.
    EXPECT_EQ(Currency::Parse("1234.56")->times(*Currency::Parse("0.17")).toPlainString(), "209.8752");
    EXPECT_THROW(Currency::FromWhole(1).mulDiv(1, 0), std::domain_error);
    EXPECT_THROW(Currency::FromWhole(900000000000000).mulDiv(100, 1), std::range_error);
}

TEST(Currency, AbsoluteValue)
{
    EXPECT_EQ(Currency::FromRaw(-12345).abs().raw(), 12345);
    EXPECT_EQ(Currency::FromRaw(12345).abs().raw(), 12345);
    EXPECT_EQ(Currency().abs().raw(), 0);
}

TEST(Date, StoredDayNumbersOutsideTheCalendarAreRefused)
{
    EXPECT_EQ(Date::FromStoredSerial(41275)->toIso(), "2013-01-01");
    EXPECT_EQ(Date::FromStoredSerial(Date::FromYmd(9999, 12, 31).serial())->toIso(), "9999-12-31");
    EXPECT_EQ(Date::FromStoredSerial(Date::FromYmd(1, 1, 1).serial())->toIso(), "0001-01-01");
    for (int64_t s : {int64_t{Date::FromYmd(9999, 12, 31).serial()} + 1, int64_t{Date::FromYmd(1, 1, 1).serial()} - 1,
                      int64_t{2147483648}, int64_t{4294967296} + 41275})
        EXPECT_FALSE(Date::FromStoredSerial(s).has_value()) << s;
}

TEST(Date, CalendarAndTextForms)
{
    Date d = Date::FromYmd(2013, 12, 31);
    EXPECT_EQ(d.toIso(), "2013-12-31");
    EXPECT_EQ(d.toDisplay(), "31/12/2013");
    EXPECT_EQ(d.toCompact(), "20131231");
    // Four digits of year, two of month and day, with leading zeros.
    EXPECT_EQ(Date::FromYmd(1, 1, 1).toCompact(), "00010101");
    EXPECT_EQ(Date::FromYmd(987, 6, 5).toCompact(), "09870605");
    EXPECT_EQ(Date::FromYmd(9999, 12, 31).toCompact(), "99991231");
    EXPECT_EQ(Date().toCompact(), "");
    const Date::Ymd ymd = Date::FromYmd(987, 6, 5).ymd();
    EXPECT_EQ(std::vector<int>({ymd.year, ymd.month, ymd.day}), std::vector<int>({987, 6, 5}));
    const Date::Ymd none = Date().ymd();
    EXPECT_EQ(std::vector<int>({none.year, none.month, none.day}), std::vector<int>({0, 0, 0}));
    EXPECT_EQ(Date::FromSerial(0).toIso(), "1899-12-30");
    EXPECT_EQ(Date::FromYmd(2013, 1, 1).serial(), 41275);  // the payroll system's day number
    EXPECT_EQ(d.addDays(1).toIso(), "2014-01-01");
    EXPECT_EQ(Date::FromYmd(2013, 1, 1).dayOfWeek(), 3);  // a Tuesday
    EXPECT_TRUE(Date::FromYmd(2013, 2, 29).isNull());
    EXPECT_FALSE(Date::FromYmd(2012, 2, 29).isNull());
    EXPECT_EQ(Date::ParseUs("02/01/2013")->toIso(), "2013-02-01");
    EXPECT_EQ(Date::ParseDisplay("02/01/2013")->toIso(), "2013-01-02");
    EXPECT_FALSE(Date::ParseIso("2013-13-01").has_value());
    EXPECT_LT(Date(), Date::FromYmd(1900, 1, 1));  // no date orders first
}

TEST(Date, TextFormsAtTheEdgesOfTheCalendar)
{
    // Written digit by digit within four digits of year; a day number past
    // them (FromSerial takes any) reads as printf's %04d always wrote it.
    const int32_t first = Date::FromYmd(1, 1, 1).serial(), last = Date::FromYmd(9999, 12, 31).serial();
    const struct {
        Date date;
        const char *iso, *display, *compact;
    } cases[] = {
        {Date::FromYmd(2014, 2, 28), "2014-02-28", "28/02/2014", "20140228"},
        {Date::FromYmd(1, 1, 1), "0001-01-01", "01/01/0001", "00010101"},
        {Date::FromYmd(9999, 12, 31), "9999-12-31", "31/12/9999", "99991231"},
        {Date::FromYmd(987, 10, 9), "0987-10-09", "09/10/0987", "09871009"},
        {Date::FromSerial(first - 1), "0000-12-31", "31/12/0000", "00001231"},
        {Date::FromSerial(last + 1), "10000-01-01", "01/01/10000", "100000101"},
        // Year 0 is a leap year: 366 days back from 1 January of year 1 is
        // 1 January of year 0, one more is 31 December of year -1.
        {Date::FromSerial(first - 367), "-001-12-31", "31/12/-001", "-0011231"},
        {Date(), "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.date.toIso(), c.iso);
        EXPECT_EQ(c.date.toDisplay(), c.display) << c.iso;
        EXPECT_EQ(c.date.toCompact(), c.compact) << c.iso;
    }
}

TEST(Date, TodayIsTheComputersLocalCalendarDay)
{
    const QDate before = QDate::currentDate();
    const Date today = Date::Today();
    const QDate after = QDate::currentDate();
    // Only a run across midnight could see two days.
    if (before != after) GTEST_SKIP() << "the day changed while the test read it";
    EXPECT_EQ(today, Date::FromYmd(after.year(), after.month(), after.day()));
}
