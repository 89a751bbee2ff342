// Money: a signed count of ten-thousandths, as the payroll database keeps it.
// Rounding is half away from zero everywhere.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

class Currency {
public:
    static constexpr int64_t kScale = 10000;

    constexpr Currency() = default;
    static constexpr Currency FromRaw(int64_t tenThousandths) { Currency c; c.raw_ = tenThousandths; return c; }
    static constexpr Currency FromWhole(int64_t units) { return FromRaw(units * kScale); }
    static constexpr Currency FromCents(int64_t cents) { return FromRaw(cents * 100); }
    // Whole units, nullopt where they do not fit.
    static constexpr std::optional<Currency> TryFromWhole(int64_t units)
    {
        if (units > INT64_MAX / kScale || units < INT64_MIN / kScale) return std::nullopt;
        return FromWhole(units);
    }
    // Nearest ten-thousandth of a double, halves away from zero. A value that
    // does not fit (infinite, not a number, beyond about 9.2e14) throws
    // std::range_error: it never wraps.
    static Currency FromDouble(double v);
    // The same, nullopt for a value that does not fit.
    static std::optional<Currency> TryFromDouble(double v);
    // Parses "1234.56", "-0.5", "1,234.50", " 12 " ; nullopt when not a number.
    static std::optional<Currency> Parse(std::string_view text);

    constexpr int64_t raw() const { return raw_; }
    double toDouble() const { return static_cast<double>(raw_) / kScale; }

    // Rounded to the given number of decimals (0 to 4), halves away from zero.
    // An amount within half a unit of either end rounds past it: that throws
    // std::range_error.
    Currency rounded(int decimals) const;
    // Cut towards zero to the given number of decimals.
    Currency truncated(int decimals) const;
    // Whole units, rounded halves away from zero (every amount has an answer).
    int64_t wholeUnitsRounded() const;

    // Two decimals, rounded half away from zero: "1234.50", "-0.05".
    std::string toString2() const;
    // All four decimals with trailing zeros removed: "12.5", "3".
    std::string toPlainString() const;

    constexpr Currency operator-() const { return FromRaw(-raw_); }
    constexpr Currency operator+(Currency o) const { return FromRaw(raw_ + o.raw_); }
    constexpr Currency operator-(Currency o) const { return FromRaw(raw_ - o.raw_); }
    Currency& operator+=(Currency o) { raw_ += o.raw_; return *this; }
    Currency& operator-=(Currency o) { raw_ -= o.raw_; return *this; }
    // Multiplication and division by a plain number round the result to four decimals.
    Currency operator*(int64_t n) const { return FromRaw(raw_ * n); }
    Currency mulRounded(double factor) const;
    Currency divRounded(int64_t divisor) const;

    enum class Rounding { HalfAway, Cut };
    // this x num / den worked out exactly, then rounded (halves away from zero)
    // or cut towards zero to the given number of decimals (0 to 4): no double
    // and no rounding in between. A zero divisor throws std::domain_error, a
    // result that does not fit std::range_error.
    Currency mulDiv(int64_t num, int64_t den, int decimals = 4, Rounding how = Rounding::HalfAway) const;
    // The amount x a rate or fraction held as money, to four decimals. Inline:
    // the CPF computations call it for every pay cycle.
    Currency times(Currency rate) const
    {
        const __int128 n = static_cast<__int128>(raw_) * rate.raw_;
        const __int128 q = ((n < 0 ? -n : n) * 2 + kScale) / (kScale * 2);
        return FromRaw(static_cast<int64_t>(n < 0 ? -q : q));
    }
    constexpr Currency abs() const { return raw_ < 0 ? FromRaw(-raw_) : *this; }
    constexpr auto operator<=>(const Currency&) const = default;

    bool isZero() const { return raw_ == 0; }

private:
    int64_t raw_ = 0;
};

}  // namespace core
