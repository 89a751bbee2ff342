/*
 * Implements the shared rounding, ceiling, power and date helpers. RoundWhole rounds through
 * decimal text, and RoundDecimals through fixed long double steps. The Currency overloads delegate
 * to Currency's own rounding or to integer arithmetic. Every date helper maps a null date to
 * serial day 0 through DayOrZero first.
 */
#include "shell/number_helpers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace shell {

// ---- Numbers ------------------------------------------------------------

long double RoundWhole(long double x)
{
    // NaN and infinities come back unchanged; they have no digit-and-exponent text to parse.
    if (!std::isfinite(x)) return x;
    // Write the value as decimal text with 18 significant digits, round that
    // text to units (halves away from zero) and read it back: the decimal step
    // is what makes 795.49999999999999999 count as 795.5.
    char sci[64];
    // One digit before the point and 17 after give exactly 18 digits, which fill digits[] with
    // nothing spare.
    std::snprintf(sci, sizeof sci, "%.17Le", x);  // [-]d.ddddddddddddddddde[+-]x
    const char* p = sci;
    const bool negative = *p == '-';
    if (negative) ++p;
    char digits[18];
    int nd = 0;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits[nd++] = *p;
    const int exponent = std::atoi(p + 1);

    std::string whole;  // the units, without sign
    // Below 1 in magnitude, only an exponent of -1 (0.1 to 0.99...) can round up to 1: 0.5 gives
    // "1", 0.49 gives "0".
    if (exponent < 0) {
        whole = (exponent == -1 && digits[0] >= '5') ? "1" : "0";
    } else if (exponent >= nd - 1) {
        whole.assign(digits, nd);
        whole.append(static_cast<std::size_t>(exponent - (nd - 1)), '0');
    } else {
        // The first exponent+1 digits are the units and the next digit decides, e.g.
        // 7.95500000000000000e+02 keeps "795" and then sees '5', giving 796.
        whole.assign(digits, static_cast<std::size_t>(exponent + 1));
        if (digits[exponent + 1] >= '5') {
            int i = static_cast<int>(whole.size()) - 1;
            while (i >= 0 && whole[i] == '9') whole[i--] = '0';
            if (i < 0) whole.insert(whole.begin(), '1');
            else ++whole[i];
        }
    }
    const long double r = std::strtold(whole.c_str(), nullptr);
    return negative && r != 0 ? -r : r;  // a value that rounds to nothing is +0
}

// Stops at the first non-digit, so "-5" gives 0 because '-' is not a digit.
int Digits(std::string_view s)
{
    int n = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') break;
        n = n * 10 + (ch - '0');
    }
    return n;
}

long double CeilValue(long double x)
{
    // trunc goes toward zero, so only a positive remainder moves up: 2.5 gives 3, while -2.5 gives
    // -2 because its remainder is negative.
    const long double whole = std::trunc(x);
    const long double r = (x - whole > 0) ? whole + 1 : whole;
    // NaN fails both comparisons and throws too; the check comes before the int64_t cast, which
    // would be undefined out of range.
    if (!(r >= -0x1p63L && r < 0x1p63L)) throw std::out_of_range("CeilValue: value out of range");
    return static_cast<long double>(static_cast<int64_t>(r));
}

core::Currency CeilValue(core::Currency c)
{
    // Integer division truncates toward zero, which is already the ceiling for negatives; only a
    // positive remainder adds a unit.
    int64_t units = c.raw() / core::Currency::kScale;
    if (c.raw() % core::Currency::kScale > 0) ++units;
    return core::Currency::FromWhole(units);
}

int32_t IntPow(int32_t base, int n)
{
    // 32-bit arithmetic that wraps on overflow, as the figures always did.
    const unsigned count = static_cast<unsigned>(n) & 0xFFFFu;
    // The count is n's low 16 bits, so n = -1 multiplies 65535 times; once the product wraps to 0,
    // it stays 0 and the loop stops.
    uint32_t r = 1;
    for (unsigned i = 0; i < count && r != 0; ++i) r *= static_cast<uint32_t>(base);
    return static_cast<int32_t>(r);
}

int32_t PowerOfTen(int n) { return IntPow(10, n); }

bool IsNearZero(long double x) { return -0.00000001L < x && x < 0.00000001L; }

double RoundDecimals(long double x, int n)
{
    const int32_t p = PowerOfTen(n);
    // Working in ten-thousandths, adding 5000 and dividing back gives x*p plus or minus one half:
    // 1.25 at one decimal gives 12.5 + 0.5 = 13, so 1.3, and -1.25 gives -1.3.
    const long double h = x >= 0 ? 5000 : -5000;
    // Extended precision, then stored as a double: a result within double
    // rounding of the next whole number becomes that number.
    const double t = static_cast<double>((x * p * 10000 + h) / 10000);
    const double c = std::trunc(t);
    const double r = static_cast<double>(static_cast<long double>(c) / p);
    // A small negative value such as -0.004 at two decimals truncates to -0.0, which is returned
    // as 0.0.
    return IsNearZero(r) ? 0.0 : r;
}

core::Currency RoundDecimals(core::Currency c, int n) { return c.rounded(n); }

// ---- Dates --------------------------------------------------------------

namespace {
core::Date DayOrZero(core::Date d) { return d.isNull() ? core::Date::FromSerial(0) : d; }
}  // namespace

bool LeapYear(int year) { return core::Date::IsLeapYear(year); }

int DaysOfMonth(int year, int month) { return core::Date::DaysInMonth(year, month); }

int YearOfDate(core::Date d) { return DayOrZero(d).year(); }

int DayCountInclusive(core::Date first, core::Date second)
{
    // The same day counts 1; a second date two days before the first gives -1, which is returned
    // as 0.
    const int n = DayOrZero(second).serial() - DayOrZero(first).serial() + 1;
    return n < 0 ? 0 : n;
}

int DayCountInclusive(double first, double second)
{
    // Truncating the serials drops the time of day: 10.75 and 12.2 give 12 - 10 + 1 = 3.
    const long long n = static_cast<long long>(std::trunc(second)) - static_cast<long long>(std::trunc(first)) + 1;
    return n < 0 ? 0 : static_cast<int>(n);
}

std::string EnglishMonthName(int month)
{
    static const char* const kNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    return month >= 1 && month <= 12 ? kNames[month - 1] : std::string();
}

core::Date MonthEndDate(core::Date d)
{
    const core::Date day = DayOrZero(d);
    // A null date takes the year and month of day 0 through DayOrZero.
    return core::Date::FromYmd(day.year(), day.month(), DaysOfMonth(day.year(), day.month()));
}

}  // namespace shell
