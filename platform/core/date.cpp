/*
 * Converts between calendar dates and a day serial counted from 30 December 1899, which together
 * with a validity flag is all a Date keeps. FromYmd checks the parts, turns them into days since
 * 1970 with DaysFromCivil and shifts them by kSerialEpoch. ymd and the text writers go back the
 * same way through CivilFromDays. The three parsers check the text's fixed layout with ReadDigits
 * and leave the range and day checks to FromYmd, so a malformed or impossible day gives nullopt.
 */
#include "platform/core/date.h"

#include <cstdio>
#include <ctime>

namespace core {

namespace {
// Days from 1970-01-01 (proleptic Gregorian), after H. Hinnant's civil algorithms.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // The year is counted from March, so February and its leap day come last in the year, and
    // January and February belong to the year before.
    y -= m <= 2;
    // Floor division into 400-year eras of 146097 days each; subtracting 399 makes negative years
    // round down rather than toward zero.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: (153*mp+2)/5 gives each month's first day, so March (mp 0)
    // starts at 0 and April (mp 1) at 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 2000-03-01: era 5, yoe 0, doy 0, so 5*146097 - 719468 = 11017 days after 1970-01-01.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: 11017 gives back 2000-03-01.
void CivilFromDays(int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 were counted in the previous March-based year, so they move one year on.
    y = static_cast<int>(yy + (m <= 2));
}

// A serial is the days since 1970 minus kSerialEpoch, so 1970-01-01 has serial 25569.
constexpr int64_t kSerialEpoch = -25569;  // 1899-12-30 in days from 1970-01-01

// Reads exactly n decimal digits at pos. It fails, leaving out untouched, when the text is too
// short or any of those characters is not a digit.
bool ReadDigits(std::string_view s, size_t pos, size_t n, int& out)
{
    if (pos + n > s.size()) return false;
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}
}  // namespace

bool Date::IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int Date::DaysInMonth(int y, int m)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 0;
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

Date Date::FromYmd(int y, int m, int d)
{
    // Year 0, years past 9999 and days such as 2023-02-29 give no date, because DaysInMonth allows
    // 29 only in leap years.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return Date();
    return FromSerial(static_cast<int32_t>(DaysFromCivil(y, m, d) - kSerialEpoch));
}

Date Date::FromSerial(int32_t serial)
{
    Date r;
    r.serial_ = serial;
    r.valid_ = true;
    return r;
}

std::optional<Date> Date::FromStoredSerial(int64_t serial)
{
    // Both bounds are computed once, on the first call.
    static const int64_t first = FromYmd(1, 1, 1).serial(), last = FromYmd(9999, 12, 31).serial();
    if (serial < first || serial > last) return std::nullopt;
    return FromSerial(static_cast<int32_t>(serial));
}

std::optional<Date> Date::ParseIso(std::string_view t)
{
    int y, m, d;
    // Checks fixed positions: "2024-03-05" passes, while "2024-3-05" fails at the dash check.
    if (t.size() < 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    if (!ReadDigits(t, 0, 4, y) || !ReadDigits(t, 5, 2, m) || !ReadDigits(t, 8, 2, d)) return std::nullopt;
    // Text after the tenth character is accepted only when it starts with a space or 'T', and it
    // is not examined further.
    if (t.size() > 10 && t[10] != ' ' && t[10] != 'T') return std::nullopt;
    Date r = FromYmd(y, m, d);
    if (r.isNull()) return std::nullopt;
    return r;
}

std::optional<Date> Date::ParseUs(std::string_view t)
{
    int y, m, d;
    // Same layout as ParseDisplay but month first: "03/04/2024" is 4 March here and 3 April in
    // ParseDisplay.
    if (t.size() != 10 || t[2] != '/' || t[5] != '/') return std::nullopt;
    if (!ReadDigits(t, 0, 2, m) || !ReadDigits(t, 3, 2, d) || !ReadDigits(t, 6, 4, y)) return std::nullopt;
    Date r = FromYmd(y, m, d);
    if (r.isNull()) return std::nullopt;
    return r;
}

std::optional<Date> Date::ParseDisplay(std::string_view t)
{
    int y, m, d;
    if (t.size() != 10 || t[2] != '/' || t[5] != '/') return std::nullopt;
    if (!ReadDigits(t, 0, 2, d) || !ReadDigits(t, 3, 2, m) || !ReadDigits(t, 6, 4, y)) return std::nullopt;
    Date r = FromYmd(y, m, d);
    if (r.isNull()) return std::nullopt;
    return r;
}

Date Date::Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's struct; tm_year counts from 1900 and tm_mon from 0, hence the
    // offsets below.
    localtime_r(&now, &local);
    return FromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

int Date::year() const { return ymd().year; }
int Date::month() const { return ymd().month; }
int Date::day() const { return ymd().day; }

Date::Ymd Date::ymd() const
{
    Ymd r;
    // For no date every part stays zero.
    if (valid_) CivilFromDays(serial_ + kSerialEpoch, r.year, r.month, r.day);
    return r;
}

int Date::dayOfWeek() const
{
    // 30 December 1899 was a Saturday.
    int r = ((serial_ % 7) + 7 + 6) % 7;  // 0 = Sunday
    // Serial 0 gives (0+7+6)%7 = 6, so 7, Saturday; adding 7 keeps a negative remainder from going
    // below zero.
    return r + 1;
}

namespace {
enum class Layout { Iso, Display, Compact };

// The date's text, written by hand: the sign-in, the build and the files write
// many dates per employee. A year outside four digits (a day number no stored
// date has) goes through snprintf, as it always read.
std::string Written(int y, int m, int d, Layout layout)
{
    if (y < 0 || y > 9999) {
        char buf[32] = {};
        switch (layout) {
        case Layout::Iso: std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d); break;
        case Layout::Display: std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d, m, y); break;
        case Layout::Compact: std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d); break;
        }
        return buf;
    }
    // Ten characters hold the longest layouts, "YYYY-MM-DD" and "DD/MM/YYYY".
    char out[10];
    size_t n = 0;
    const auto put = [&](int v, int digits) {
        // Writes the digits from the last place back, padding with leading zeros: put(7, 2) writes
        // "07".
        for (int i = digits - 1; i >= 0; --i, v /= 10) out[n + static_cast<size_t>(i)] = static_cast<char>('0' + v % 10);
        n += static_cast<size_t>(digits);
    };
    const auto mark = [&](char c) { out[n++] = c; };
    switch (layout) {
    case Layout::Iso: put(y, 4), mark('-'), put(m, 2), mark('-'), put(d, 2); break;
    case Layout::Display: put(d, 2), mark('/'), put(m, 2), mark('/'), put(y, 4); break;
    case Layout::Compact: put(y, 4), put(m, 2), put(d, 2); break;
    }
    return std::string(out, n);
}
}  // namespace

std::string Date::toIso() const
{
    if (!valid_) return {};
    const Ymd r = ymd();
    return Written(r.year, r.month, r.day, Layout::Iso);
}

std::string Date::toDisplay() const
{
    if (!valid_) return {};
    const Ymd r = ymd();
    return Written(r.year, r.month, r.day, Layout::Display);
}

std::string Date::toCompact() const
{
    if (!valid_) return {};
    const Ymd r = ymd();
    return Written(r.year, r.month, r.day, Layout::Compact);
}

}  // namespace core
