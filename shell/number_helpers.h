// Rounding and date routines shared by the computation, the editors and the
// writers. Every rounding is half away from zero.
//
// The floating-point routines take `long double`, which on this platform is
// the 80-bit extended type the payroll figures were always computed in; a
// caller that wants the same whole dollars as before should keep its
// arithmetic in long double too (2150 x 0.37 is 795.5 in double but
// 795.4999... in extended, and the two round to different dollars). A caller
// that holds money uses the Currency overloads, which round exactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/currency.h"
#include "platform/core/date.h"

namespace shell {

// ---- Numbers ------------------------------------------------------------

// Whole number, halves away from zero, decided on the value written with 18
// significant digits (so extended-precision noise just below a half counts as
// the half).
long double RoundWhole(long double x);
inline core::Currency RoundWhole(core::Currency c) { return c.rounded(0); }

// A whole number of dollars as an amount.
inline core::Currency Dollars(int64_t dollars) { return core::Currency::FromWhole(dollars); }

// The leading digits of a text as a number ("2013" 2013, "12A" 12); a text
// that does not start with a digit counts as 0.
int Digits(std::string_view s);

// The ceiling, computed as the integral part plus 1 when a fraction remains.
// Throws std::out_of_range outside the 64-bit integer range.
long double CeilValue(long double x);
core::Currency CeilValue(core::Currency c);

// base to the power n in 32-bit arithmetic (wrapping); n is 16-bit.
int32_t IntPow(int32_t base, int n);
int32_t PowerOfTen(int n);  // meaningful for 0..9

bool IsNearZero(long double x);  // strictly within 1e-8 of zero

// x rounded to n decimals (0..9) by the fixed floating-point steps the
// figures have always been rounded with; 1.005 at 2 decimals gives 1.00
// because the double 1.005 lies below the half. Never a negative zero.
double RoundDecimals(long double x, int n);
// Exact: 1.0050 at 2 decimals gives 1.01. Decimals beyond 4 leave c as it is.
core::Currency RoundDecimals(core::Currency c, int n);

// ---- Dates --------------------------------------------------------------
// A missing date counts as day 0 (30 December 1899), as an empty date column
// has always read.

bool LeapYear(int year);
int DaysOfMonth(int year, int month);  // 0 for a month outside 1..12
int YearOfDate(core::Date d);
// second - first + 1 in whole days, 0 when that is negative.
int DayCountInclusive(core::Date first, core::Date second);
// The same on day serials that carry the time of day as a fraction; the time
// is dropped by truncation.
int DayCountInclusive(double first, double second);
std::string EnglishMonthName(int month);  // empty outside 1..12
core::Date MonthEndDate(core::Date d);

}  // namespace shell
