#include "platform/core/currency.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace core {

namespace {
constexpr int64_t kPow10[] = {1, 10, 100, 1000, 10000};

int64_t DivRoundHalfAway(int64_t n, int64_t d)
{
    int64_t q = n / d, r = n % d;
    if (2 * (r < 0 ? -r : r) >= d) q += (n < 0) ? -1 : 1;
    return q;
}
}  // namespace

Currency Currency::FromDouble(double v)
{
    if (auto c = TryFromDouble(v)) return *c;
    throw std::range_error("The amount " + std::to_string(v) + " is out of range");
}

std::optional<Currency> Currency::TryFromDouble(double v)
{
    // The double is usually a decimal value that binary cannot hold exactly
    // (0.1, 1.005): scale first, then take the nearest ten-thousandth.
    double scaled = v * kScale;
    if (std::fabs(scaled) < 4503599627370496.0) {
        // Below 2^52 the whole part converts exactly and the fraction left is
        // exact: the same rounding as below, without the library calls.
        const int64_t whole = static_cast<int64_t>(scaled);  // towards zero
        const double frac = std::fabs(scaled - static_cast<double>(whole));
        if (frac >= 0.5 || std::fabs(frac - 0.5) < 1e-7) return FromRaw(whole + (scaled < 0 ? -1 : 1));
        return FromRaw(whole);
    }
    double r = std::round(scaled);  // halves away from zero
    // A value like 1.00005 * 10000 = 10000.499999... is a representation
    // artefact of a half; accept it as the half the user typed.
    if (std::fabs(std::fabs(scaled - std::trunc(scaled)) - 0.5) < 1e-7)
        r = std::trunc(scaled) + (scaled < 0 ? -1 : 1);
    // 2^63 is exact in a double; anything at or past it (and NaN) cannot be held.
    if (!(r > -9223372036854775808.0 && r < 9223372036854775808.0)) return std::nullopt;
    return FromRaw(static_cast<int64_t>(r));
}

std::optional<Currency> Currency::Parse(std::string_view text)
{
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    if (b == e) return std::nullopt;
    bool neg = false;
    if (text[b] == '-' || text[b] == '+') { neg = text[b] == '-'; ++b; }
    int64_t whole = 0, frac = 0;
    int fracDigits = 0, digits = 0;
    bool inFrac = false, roundUp = false;
    // The largest amount read is 922,337,203,685,476.9999: with room left for
    // one rounding step nothing wraps, and its text reads back.
    constexpr int64_t kMaxWhole = (INT64_MAX - kScale) / kScale;
    for (size_t i = b; i < e; ++i) {
        char c = text[i];
        if (c == ',' && !inFrac) continue;
        if (c == '.' && !inFrac) { inFrac = true; continue; }
        if (c < '0' || c > '9') return std::nullopt;
        ++digits;
        if (!inFrac) {
            if (whole > (kMaxWhole - (c - '0')) / 10) return std::nullopt;
            whole = whole * 10 + (c - '0');
        } else if (fracDigits < 4) {
            frac = frac * 10 + (c - '0');
            ++fracDigits;
        } else if (fracDigits == 4) {
            roundUp = c >= '5';  // fifth decimal decides, half away from zero
            ++fracDigits;
        }
    }
    if (digits == 0) return std::nullopt;
    while (fracDigits < 4) { frac *= 10; ++fracDigits; }
    int64_t raw = whole * kScale + frac + (roundUp ? 1 : 0);
    if (raw > kMaxWhole * kScale + (kScale - 1)) return std::nullopt;  // rounded past the largest
    return FromRaw(neg ? -raw : raw);
}

Currency Currency::rounded(int decimals) const
{
    if (decimals >= 4) return *this;
    if (decimals < 0) decimals = 0;
    const int64_t unit = kPow10[4 - decimals];
    int64_t out = 0;
    // Near the most negative (or the largest) amount the rounded value has no room.
    if (__builtin_mul_overflow(DivRoundHalfAway(raw_, unit), unit, &out))
        throw std::range_error("The amount " + toPlainString() + " cannot be rounded: it is at the end of the range");
    return FromRaw(out);
}

int64_t Currency::wholeUnitsRounded() const { return DivRoundHalfAway(raw_, kScale); }

Currency Currency::truncated(int decimals) const
{
    if (decimals >= 4) return *this;
    if (decimals < 0) decimals = 0;
    int64_t unit = kPow10[4 - decimals];
    return FromRaw(raw_ / unit * unit);
}

std::string Currency::toString2() const
{
    int64_t cents = DivRoundHalfAway(raw_, 100);
    int64_t a = cents < 0 ? -cents : cents;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", cents < 0 ? "-" : "", static_cast<long long>(a / 100),
                  static_cast<long long>(a % 100));
    return buf;
}

std::string Currency::toPlainString() const
{
    // The magnitude as unsigned: the most negative amount has no positive twin.
    const uint64_t a = raw_ < 0 ? 0 - static_cast<uint64_t>(raw_) : static_cast<uint64_t>(raw_);
    const uint64_t scale = static_cast<uint64_t>(kScale);
    char buf[32];
    char* p = buf;
    if (raw_ < 0) *p++ = '-';
    p = std::to_chars(p, buf + sizeof buf, a / scale).ptr;
    // The decimals up to the last that is not zero.
    if (uint64_t f = a % scale) {
        *p++ = '.';
        for (uint64_t d = scale / 10; f; d /= 10) {
            *p++ = static_cast<char>('0' + f / d);
            f %= d;
        }
    }
    return std::string(buf, p);
}

Currency Currency::mulRounded(double factor) const
{
    return FromDouble(toDouble() * factor);
}

Currency Currency::mulDiv(int64_t num, int64_t den, int decimals, Rounding how) const
{
    if (den == 0) throw std::domain_error("Division of an amount by zero");
    if (decimals > 4) decimals = 4;
    if (decimals < 0) decimals = 0;
    // In units of the last decimal kept: raw x num / (den x unit).
    const __int128 n = static_cast<__int128>(raw_) * num;
    const __int128 d = static_cast<__int128>(den) * kPow10[4 - decimals];
    const bool neg = (n < 0) != (d < 0);
    const __int128 a = n < 0 ? -n : n, b = d < 0 ? -d : d;
    const __int128 q = how == Rounding::Cut ? a / b : (a * 2 + b) / (b * 2);
    const __int128 raw = (neg ? -q : q) * kPow10[4 - decimals];
    if (raw > INT64_MAX || raw < INT64_MIN) throw std::range_error("Amount out of range");
    return FromRaw(static_cast<int64_t>(raw));
}

Currency Currency::divRounded(int64_t divisor) const
{
    return FromRaw(DivRoundHalfAway(raw_, divisor));
}

}  // namespace core
