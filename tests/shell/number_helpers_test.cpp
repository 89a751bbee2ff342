// Rounding and date helpers: the rules that decide the dollars and cents of
// the CPF figures and the submission files.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "shell/number_helpers.h"

using namespace shell;
using core::Currency;
using core::Date;

TEST(RoundDecimals, FollowsTheFloatingPointSteps)
{
    struct Case {
        double x;
        int n;
        double expected;
    } cases[] = {
        {0.125, 2, 0.13},
        {-0.125, 2, -0.13},
        {0.004, 2, 0.0},
        {12.5, 0, 13.0},
        {-12.5, 0, -13.0},
        {2.345, 1, 2.3},
        {1234.5678, 2, 1234.57},
        {1.23456789, 5, 1.23457},
        // The double 1.005 is 1.00499999...; it stays below the half.
        {1.005, 2, 1.0},
        {-1.005, 2, -1.0},
        {0.285, 2, 0.28},
        // 2.675 and 1.045 are below the half in binary too, but the step that
        // is stored as a double lands on the next whole number.
        {2.675, 2, 2.68},
        {1.045, 2, 1.05},
        // Decided by the extended-precision step: in double alone it gives 16.78.
        {16.775, 2, 16.77},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundDecimals(c.x, c.n), c.expected) << c.x << " @" << c.n;
}

TEST(RoundDecimals, ANegativeValueThatRoundsToNothingIsPlusZero)
{
    for (double x : {-0.004, -0.0, -0.000000001}) {
        const double r = RoundDecimals(x, 2);
        EXPECT_EQ(r, 0.0) << x;
        EXPECT_FALSE(std::signbit(r)) << x;
    }
}

TEST(RoundDecimals, CurrencyRoundsExactly)
{
    struct Case {
        const char* amount;
        int n;
        const char* expected;
    } cases[] = {
        {"1.005", 2, "1.01"},  // where the double gives 1.00
        {"-1.005", 2, "-1.01"},
        {"0.285", 2, "0.29"},
        {"-0.125", 2, "-0.13"},
        {"12.5", 0, "13"},
        {"-0.004", 2, "0"},
        {"1.2345", 5, "1.2345"},  // more decimals than money holds: unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundDecimals(*Currency::Parse(c.amount), c.n).toPlainString(), c.expected) << c.amount;
}

TEST(RoundWholeNumber, HalvesGoAwayFromZero)
{
    struct Case {
        long double x;
        long double expected;
    } cases[] = {
        {0.5L, 1}, {1.5L, 2}, {2.5L, 3}, {-2.5L, -3}, {2.4999L, 2}, {-0.5L, -1}, {0.4L, 0},
        {999999.5L, 1000000}, {123456789012.5L, 123456789013}, {1e20L, 1e20L},
        // Just below the half in extended, but a half in 18 digits.
        {2.5L - 0x1p-62L, 3},
        {795.5L - 0x1p-54L, 796},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundWhole(c.x), c.expected) << static_cast<double>(c.x);
    EXPECT_FALSE(std::signbit(RoundWhole(-0.4L)));
}

TEST(RoundWholeNumber, ExtendedAndDoubleProductsCanLandOnDifferentDollars)
{
    // A rate read as a double, applied to a wage in extended precision.
    const double rate = 0.37;
    EXPECT_EQ(RoundWhole(2150 * static_cast<long double>(rate)), 795);
    EXPECT_EQ(RoundWhole(2150 * rate), 796);
}

TEST(RoundWholeNumber, CurrencyOverloadsRoundAndRaiseExactly)
{
    struct Case {
        const char* amount;
        const char* whole;
        const char* ceil;
    } cases[] = {
        {"2.5", "3", "3"},   {"-2.5", "-3", "-2"}, {"2.4999", "2", "3"}, {"2", "2", "2"},
        {"0.0001", "0", "1"}, {"-0.9999", "-1", "0"},
    };
    for (const auto& c : cases) {
        const Currency v = *Currency::Parse(c.amount);
        EXPECT_EQ(RoundWhole(v).toPlainString(), c.whole) << c.amount;
        EXPECT_EQ(CeilValue(v).toPlainString(), c.ceil) << c.amount;
    }
}

TEST(NumberHelpers, CeilValueIsTheCeiling)
{
    struct Case {
        long double x, expected;
    } cases[] = {{2.0L, 2}, {2.01L, 3}, {-2.5L, -2}, {-2.0L, -2}, {0.0L, 0}, {1e-9L, 1}, {-0.5L, 0}};
    for (const auto& c : cases) EXPECT_EQ(CeilValue(c.x), c.expected) << static_cast<double>(c.x);
    EXPECT_FALSE(std::signbit(CeilValue(-0.5L)));
    EXPECT_THROW(CeilValue(1e19L), std::out_of_range);
    EXPECT_THROW(CeilValue(NAN), std::out_of_range);
}

TEST(NumberHelpers, PowersAreThirtyTwoBitIntegers)
{
    EXPECT_EQ(PowerOfTen(0), 1);
    EXPECT_EQ(PowerOfTen(2), 100);
    EXPECT_EQ(PowerOfTen(9), 1000000000);
    EXPECT_EQ(PowerOfTen(10), 1410065408);  // wrapped: only 0 to 9 mean anything
    EXPECT_EQ(IntPow(2, 31), INT32_MIN);
    EXPECT_EQ(IntPow(-3, 3), -27);
    EXPECT_EQ(IntPow(7, 65536), 1);  // the 16-bit exponent 65536 is 0
}

TEST(NumberHelpers, NearZeroExcludesItsBounds)
{
    EXPECT_TRUE(IsNearZero(0));
    EXPECT_TRUE(IsNearZero(0.0000000099L));
    EXPECT_TRUE(IsNearZero(-0.0000000099L));
    EXPECT_FALSE(IsNearZero(0.00000001L));
    EXPECT_FALSE(IsNearZero(-0.00000001L));
}

TEST(DateHelpers, MonthLengthsFollowTheGregorianRule)
{
    struct Case {
        int year, month, days;
    } cases[] = {
        {2012, 2, 29}, {2013, 2, 28}, {1900, 2, 28}, {2000, 2, 29}, {2013, 1, 31},
        {2013, 4, 30}, {2013, 12, 31}, {2013, 0, 0}, {2013, 13, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(DaysOfMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
    EXPECT_TRUE(LeapYear(2012));
    EXPECT_FALSE(LeapYear(2100));
    EXPECT_TRUE(LeapYear(2400));
}

TEST(DateHelpers, DayCountIsInclusiveAndNeverNegative)
{
    const Date d = Date::FromYmd(2013, 6, 15);
    EXPECT_EQ(DayCountInclusive(d, d), 1);
    EXPECT_EQ(DayCountInclusive(d, d.addDays(-1)), 0);
    EXPECT_EQ(DayCountInclusive(d, d.addDays(-2)), 0);
    EXPECT_EQ(DayCountInclusive(Date::FromYmd(2013, 1, 1), Date::FromYmd(2013, 12, 31)), 365);
    EXPECT_EQ(DayCountInclusive(Date::FromYmd(2012, 1, 1), Date::FromYmd(2012, 12, 31)), 366);
    // With a time of day, only whole days count.
    EXPECT_EQ(DayCountInclusive(41275.9, 41276.1), 2);
    EXPECT_EQ(DayCountInclusive(41276.9, 41275.1), 0);
}

TEST(DateHelpers, NamesYearsAndMonthEnds)
{
    EXPECT_EQ(EnglishMonthName(1), "January");
    EXPECT_EQ(EnglishMonthName(9), "September");
    EXPECT_EQ(EnglishMonthName(12), "December");
    EXPECT_EQ(EnglishMonthName(0), "");
    EXPECT_EQ(EnglishMonthName(13), "");

    EXPECT_EQ(YearOfDate(Date::FromYmd(2013, 12, 31)), 2013);
    EXPECT_EQ(MonthEndDate(Date::FromYmd(2012, 2, 15)), Date::FromYmd(2012, 2, 29));
    EXPECT_EQ(MonthEndDate(Date::FromYmd(2013, 2, 1)), Date::FromYmd(2013, 2, 28));
    EXPECT_EQ(MonthEndDate(Date::FromYmd(2013, 12, 31)), Date::FromYmd(2013, 12, 31));

    // A missing date reads as day 0, 30 December 1899.
    EXPECT_EQ(YearOfDate(Date()), 1899);
    EXPECT_EQ(MonthEndDate(Date()), Date::FromYmd(1899, 12, 31));
    EXPECT_EQ(DayCountInclusive(Date(), Date::FromSerial(0)), 1);
}
