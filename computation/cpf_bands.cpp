/*
 * Works out a month's CPF from stored rate tables. FindRateRow picks the row for a year, category
 * and age. SelectBand or SelectExcessReportBand turns the month's total wage into a WageBand whose
 * rates are fractions. BandShares, FullRateShares and PartShares then turn that band and a wage
 * into shares: the employee's negative, the employer's positive. Nothing here keeps state between
 * calls; callers must pass rows sorted by year and category.
 */
#include "computation/cpf_bands.h"

#include <algorithm>

#include "shell/number_helpers.h"

namespace computation::cpf {

namespace {

using shell::RoundWhole;
// Drops everything after the decimal point without rounding, so the employee's share never gains a
// dollar.
Currency Cut(Currency c) { return c.truncated(0); }

// Bands are numbered 1 to 4 and stored from index 0. The rates become fractions; the add and minus
// terms are kept as stored.
WageBand BandOf(const RateRow& r, int n)
{
    const RateRow::Band& b = r.band[static_cast<size_t>(n - 1)];
    return WageBand{n, RateFraction(b.er), RateFraction(b.ee), b.addEr, b.addEe, b.minusEr, b.minusEe};
}

// Band 5 carries only the row's full rates. Its add and minus terms are empty, because full rates
// apply to the whole wage.
WageBand FullBandOf(const RateRow& r) { return WageBand{5, RateFraction(r.s5Er), RateFraction(r.s5Ee), {}, {}, {}, {}}; }

}  // namespace

// Any stored rate above 1 is read as a percentage: 17 gives 0.17. A stored 0.17, or exactly 1, is
// kept as it is.
Currency RateFraction(Currency stored) { return stored > Currency::FromWhole(1) ? stored.divRounded(100) : stored; }

// Compares YYYYMM strings, which sort the same way as dates. For example, "201105" is past
// "201102" but not past "201108", so it gives 2012.
int64_t RateYearOf(std::string_view period)
{
    if (period <= "201102") return 2011;
    if (period <= "201108") return 2012;
    if (period <= "201208") return 2013;
    return 2014;
}

const RateRow* FindRateRow(const std::vector<RateRow>& rows, int64_t year, const std::string& category, Currency age,
                           bool exactYear)
{
    if (rows.empty()) return nullptr;
    // Searches on year and category only. The lower bound is the first row that does not sort
    // before the key, so age ranges are checked by the walk below.
    auto it = std::lower_bound(rows.begin(), rows.end(), std::make_pair(year, category),
                               [](const RateRow& r, const std::pair<int64_t, std::string>& k) {
                                   return r.year < k.first || (r.year == k.first && r.cat < k.second);
                               });
    if (it == rows.end()) it = rows.end() - 1;  // a nearest search past the end stands on the last row
    for (; it != rows.end(); ++it) {
        // The walk stops at the first row of another category. It also stops at a row whose year
        // is not the wanted one (exact), or that is later than the wanted year (nearest).
        if ((exactYear ? it->year != year : it->year > year) || it->cat != category) return nullptr;
        // A row takes an age from AGE_FROM itself. An ageTo of zero has no top, so age 70 fits a
        // row that runs from 55 to 0.
        if (age < it->ageFrom) continue;
        if (age > it->ageTo && !it->ageTo.isZero()) continue;
        return &*it;
    }
    return nullptr;
}

// For example, 1.50 years gives "PR2", or "PR2_ER" when the employer pays the full rate. Anything
// over two years gives "PR3" either way.
std::string PrCategory(Currency prYears, bool employerShare)
{
    if (prYears <= Currency::FromWhole(1)) return employerShare ? "PR1_ER" : "PR1";
    if (prYears <= Currency::FromWhole(2)) return employerShare ? "PR2_ER" : "PR2";
    return "PR3";
}

std::optional<WageBand> SelectBand(const RateRow& r, Currency wage)
{
    // Take bounds 50, 500, 750, 1000 and 1500. A wage of 800 first passes 750, giving band 3. A
    // wage of 500 gives band 1. A wage of 30 gives band 0. A wage of exactly 50 gives nullopt.
    if (wage > r.salaryTo[4]) return FullBandOf(r);
    for (int n = 4; n >= 1; --n)
        if (wage > r.salaryTo[static_cast<size_t>(n - 1)]) return BandOf(r, n);
    if (wage < r.salaryTo[0]) return WageBand{};
    return std::nullopt;
}

std::optional<WageBand> SelectExcessReportBand(const RateRow& r, Currency wage)
{
    if (wage > r.salaryTo[4]) return FullBandOf(r);
    for (int n = 4; n >= 1; --n) {
        // Bands 3 and 4 with a stored employer rate of zero or less are passed over, so a wage
        // above their bound drops to the band below.
        const bool emptyUpperBand = n >= 3 && !(r.band[static_cast<size_t>(n - 1)].er > Currency());
        if (wage > r.salaryTo[static_cast<size_t>(n - 1)] && !emptyUpperBand) return BandOf(r, n);
    }
    if (wage < r.salaryTo[0]) return WageBand{};
    return std::nullopt;
}

Shares FullRateShares(Currency wage, Currency eeRate, Currency erRate, Currency volEe, Currency volEr)
{
    // With a wage of 1000, an employee rate of 0.20 and an employer rate of 0.17, the employee's
    // share is -200. The total is 370, and 370 + (-200) leaves 170 for the employer.
    Shares s;
    s.ee = Cut(-wage.times(eeRate + volEe));
    s.er = RoundWhole(wage.times(erRate + eeRate + volEr) + s.ee);
    return s;
}

Shares BandShares(const WageBand& b, Currency tw, Shares standing)
{
    Shares s;
    switch (b.band) {
    case 5: return FullRateShares(tw, b.ee, b.er);
    case 4:
    case 3:
    case 2: {
        // A zero rate keeps the standing share, so the caller's earlier figure for that side
        // survives.
        const Currency e = b.ee.isZero() ? standing.ee : b.addEe + (tw - b.minusEe).times(b.ee);
        const Currency r = b.er.isZero() ? standing.er : b.addEr + (tw - b.minusEr).times(b.er);
        // For example, e 123.45 and r 200.30 make a total of 324. The employee's share is cut to
        // -123, and the employer's is the rest, 201.
        const Currency t = RoundWhole(e + r);
        s.ee = -Cut(e);
        s.er = t + s.ee;
        break;
    }
    // Band 1 sets only the employer's share; the employee's stays zero. Band 0, or any unknown
    // band, returns both shares empty.
    case 1: s.er = b.er.isZero() ? standing.er : RoundWhole((tw - b.minusEr).times(b.er)); break;
    default: break;
    }
    return s;
}

Shares PartShares(const WageBand& b, Currency w, Currency volEe, Currency volEr)
{
    if (b.band >= 4) return FullRateShares(w, b.ee, b.er, volEe, volEr);
    Shares s;
    if (b.band >= 2) {
        // A graduated term applies only once the part is above its base. A part at or below the
        // base carries no share on that side.
        const Currency e = w > b.minusEe ? b.addEe + (w - b.minusEe).times(b.ee) : Currency();
        const Currency r = w > b.minusEr ? b.addEr + (w - b.minusEr).times(b.er) : Currency();
        s.ee = -Cut(e);
        s.er = RoundWhole(e + r) + s.ee;
    } else {
        // In band 1 the employer's share is cut, not rounded. It starts at a part equal to the
        // base, where the graduated bands need a part above the base.
        s.er = w >= b.minusEr ? Cut((w - b.minusEr).times(b.er)) : Currency();
    }
    return s;
}

}  // namespace computation::cpf
