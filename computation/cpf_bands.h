// The CPF Board's rate rows and the arithmetic of a month's contribution: the
// row of a category and age, the wage band of the month's total wages, the
// contribution in that band and the part of it that falls on some of the
// wages. The recalculation and the demo company's payroll work their figures
// here; what the recalculation keeps between steps stays in its engine.
//
// Money is Currency; the rates a band hands out are fractions (0.17);
// contributions carry the employee's share negative, as the payroll records it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/currency.h"

namespace computation::cpf {

using core::Currency;

// One row of a rate table (CPF, CPFNEW, CPFNEW2) as stored: rates may be held
// as 17 or as 0.17; the band selection takes both.
struct RateRow {
    int64_t year = 0;
    std::string cat, ageType;
    Currency ageFrom, ageTo;  // ageTo 0: no upper bound
    std::array<Currency, 5> salaryTo{};
    struct Band {
        Currency er, ee, addEr, addEe, minusEr, minusEe;
    };
    std::array<Band, 4> band{};
    Currency s5Er, s5Ee, maxWageEr, maxWageEe;
};

// A stored rate as a fraction: tables hold 17 or 0.17 alike.
Currency RateFraction(Currency stored);

// The YEAR of the rate rows that serve a period (September 2012 to December
// 2014: 2014).
int64_t RateYearOf(std::string_view period);

// The rate row of a category for an age, among rows in key order (YEAR,
// CPF_CAT, CPF_AGE_TYPE): the first row of the year and category whose ages
// hold the age ("above AGE_FROM up to AGE_TO", AGE_TO 0 for no upper bound).
// Past the last row the search stands on the last row, which serves when its
// category matches and, unless `exactYear`, its year is not later.
const RateRow* FindRateRow(const std::vector<RateRow>& rows, int64_t year, const std::string& category, Currency age,
                           bool exactYear);

// The category of a permanent resident by the years since residence was
// granted: up to one year "PR1", up to two "PR2", then "PR3"; "_ER" when the
// employer pays the full rate from the start.
std::string PrCategory(Currency prYears, bool employerShare);

// A band of a rate row with its rates as fractions and its terms.
struct WageBand {
    int band = 0;  // 0: no CPF; 1 to 4 the graduated bands; 5 the full rates
    Currency er, ee, addEr, addEe, minusEr, minusEe;
};

// The band of a month's total wages: "greater than" the band's lower bound
// throughout, so a wage on a bound falls into the band below; under the first
// bound band 0. A wage exactly on the first bound decides nothing (none).
// The recalculation's rule: it writes the month's contribution as the rate
// table stands, so a band is taken whatever its rates hold.
std::optional<WageBand> SelectBand(const RateRow& row, Currency wage);

// The excess/short CPF listing's rule: the same bounds, but bands 4 and 3 are
// taken only when their stored employer rate is above 0; a wage past such a
// bound falls to the next band down. It differs because the listing does not
// write contributions: it re-works what the payroll deducted in the way the
// payroll's own excess/short listing always has, and its figures are compared
// against that listing line by line, so it keeps that listing's band choice.
// A wage exactly on the first bound decides nothing (none), as above.
std::optional<WageBand> SelectExcessReportBand(const RateRow& row, Currency wage);

struct Shares {
    Currency ee, er;  // the employee's share negative
};

// Full rates on a wage (voluntary rates on top): the employee's share cut to
// the dollar, the total rounded to the dollar, the employer's the rest.
Shares FullRateShares(Currency wage, Currency eeRate, Currency erRate, Currency volEe = {}, Currency volEr = {});

// The month's contribution on the wage subject to CPF in its band. In the
// graduated bands each share is its term plus its rate on the wage above its
// base, the total rounded and the employee's share cut; band 1 is the
// employer's alone. A share whose rate is 0 is not worked out: it takes
// `standing` (the recalculation's figure so far; nothing for a payroll).
Shares BandShares(const WageBand& band, Currency wage, Shares standing = {});

// The part of a month's contribution that falls on some of its wages (its
// additional wages), at the month's band: full rates from band 4, the
// graduated terms in bands 2 and 3, the employer's share cut in band 1.
Shares PartShares(const WageBand& band, Currency part, Currency volEe = {}, Currency volEr = {});

}  // namespace computation::cpf
