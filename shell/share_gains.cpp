/*
 * Computes share option gains exactly: the price difference in raw money units times the shares
 * scaled to five decimals is held in a 128-bit integer, divided back with half-away rounding and
 * checked to fit money; SectionGains chooses the price pairs by section.
 */
#include "shell/share_gains.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace shell {

using core::Currency;

namespace {

constexpr int64_t kShareScale = 100000;  // shares count to five decimals

// n / d rounded half away from zero.
__int128 DivRounded(__int128 n, __int128 d)
{
    const __int128 q = n / d, r = n % d;
    // d is positive at every call; e.g. -7 over 2 gives q -3 and r -1, and 2 >= 2 makes it -4.
    if (2 * (r < 0 ? -r : r) >= d) return q + (n < 0 ? -1 : 1);
    return q;
}

int64_t ScaledShares(double shares)
{
    // The bound keeps shares times 100000 below the int64 limit of about 9.22e18.
    if (!std::isfinite(shares) || std::fabs(shares) >= 9e13) throw std::range_error("Number of shares out of range");
    return std::llround(shares * kShareScale);
}

// (high - low) x shares in money units of 1e-9 (ten-thousandths x 1e-5).
__int128 Product(Currency high, Currency low, double shares)
{
    const __int128 diff = static_cast<__int128>(high.raw()) - low.raw();
    return diff * ScaledShares(shares);
}

Currency FromRaw(__int128 raw)
{
    if (raw > INT64_MAX || raw < INT64_MIN) throw std::range_error("Share option gain out of range");
    return Currency::FromRaw(static_cast<int64_t>(raw));
}

}  // namespace

bool IsShareSection(std::string_view type)
{
    for (const char* s : kShareSections)
        if (type == s) return true;
    return false;
}

Currency TruncateDecimals(Currency amount, int n) { return amount.truncated(n); }

Currency ShareGain(Currency high, Currency low, double shares)
{
    // E.g. 2.0000 over 1.5000 on 3 shares: 5000 x 300000 / 100000 is raw 15000, that is 1.5000,
    // cut to 1.50.
    const Currency fourDecimals = FromRaw(DivRounded(Product(high, low, shares), kShareScale));
    return TruncateDecimals(fourDecimals, 2);
}

std::optional<ShareGains> SectionGains(std::string_view section, const ShareFigures& f, GainRule rule)
{
    ShareGains g;
    if (rule == GainRule::Import) {
        // Every row first: exercise over price, rounded to cents.
        g.grossNotQualifying = FromRaw(DivRounded(Product(f.atExercise, f.price, f.shares), kShareScale * 100) * 100);
        g.grossGain = g.grossNotQualifying;
    }
    if (section == kShareSections[0]) {
        g.grossNotQualifying = ShareGain(f.atExercise, f.price, f.shares);
        g.grossGain = g.grossNotQualifying;
        return g;
    }
    for (int i = 1; i < 4; ++i) {
        if (section != kShareSections[i]) continue;
        const Currency exempt = ShareGain(f.atExercise, f.atGrant, f.shares);
        (i == 1 ? g.eesop : i == 2 ? g.csop : g.eris) = exempt;
        g.grossNotQualifying = ShareGain(f.atGrant, f.price, f.shares);
        g.grossGain = (g.grossNotQualifying + exempt).rounded(2);
        return g;
    }
    // Under Import any other section keeps the cents gain set above.
    if (rule == GainRule::Entry) return std::nullopt;
    return g;
}

}  // namespace shell
