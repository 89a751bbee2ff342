// Calendar dates as the payroll data holds them: a day, or "no date".
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

class Date {
public:
    constexpr Date() = default;  // no date
    static Date FromYmd(int y, int m, int d);  // no date when the parts are not a valid day
    // Day serial as the payroll system counts days: 0 = 30 December 1899.
    static Date FromSerial(int32_t serial);
    // The computer's calendar day, in its local time.
    static Date Today();
    // A stored serial as a date of the years 1 to 9999; nullopt outside them.
    static std::optional<Date> FromStoredSerial(int64_t serial);
    // "YYYY-MM-DD" (also "YYYY-MM-DD HH:MM:SS", time ignored) and "MM/DD/YYYY".
    static std::optional<Date> ParseIso(std::string_view text);
    static std::optional<Date> ParseUs(std::string_view text);        // "MM/DD/YYYY"
    static std::optional<Date> ParseDisplay(std::string_view text);   // "DD/MM/YYYY"

    bool isNull() const { return !valid_; }
    explicit operator bool() const { return valid_; }
    int year() const;
    int month() const;
    int day() const;
    // The three at once, for one conversion of the day; zeros for no date.
    struct Ymd {
        int year = 0, month = 0, day = 0;
    };
    Ymd ymd() const;
    int32_t serial() const { return serial_; }
    int dayOfWeek() const;  // 1 = Sunday ... 7 = Saturday

    Date addDays(int n) const { return valid_ ? FromSerial(serial_ + n) : Date(); }
    int daysUntil(Date other) const { return other.serial_ - serial_; }

    std::string toIso() const;      // "YYYY-MM-DD"; empty for no date
    std::string toDisplay() const;  // "DD/MM/YYYY"; empty for no date
    std::string toCompact() const;  // "YYYYMMDD"; empty for no date

    // A missing date orders before every day.
    auto operator<=>(const Date& o) const
    {
        if (valid_ != o.valid_) return valid_ <=> o.valid_;
        return valid_ ? serial_ <=> o.serial_ : std::strong_ordering::equal;
    }
    bool operator==(const Date& o) const { return valid_ == o.valid_ && (!valid_ || serial_ == o.serial_); }

    static bool IsLeapYear(int y);
    static int DaysInMonth(int y, int m);

private:
    int32_t serial_ = 0;
    bool valid_ = false;
};

}  // namespace core
