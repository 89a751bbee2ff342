// The CPF band rules the recalculation and the demo payroll share: which band
// a month's wage falls in, the contribution in it and the part of it that
// falls on the additional wages; figures worked out by hand on the 2013 row
// for ages above 35 to 45.
#include <gtest/gtest.h>

#include <string>

#include "computation/cpf_bands.h"

namespace {

using computation::cpf::Currency;
using computation::cpf::RateRow;
using computation::cpf::Shares;
using computation::cpf::WageBand;

Currency M(const char* text) { return *Currency::Parse(text); }

// Rates stored as percentages, as the payroll keys them.
RateRow Age35To45()
{
    RateRow r;
    r.year = 2014;
    r.cat = "S";
    r.ageType = "2";
    r.ageFrom = M("35");
    r.ageTo = M("45");
    r.salaryTo = {M("50"), M("500"), M("750"), M("1500"), M("1500")};
    r.band[0] = {M("10.63"), {}, {}, {}, M("50"), {}};
    r.band[1] = {M("10.63"), M("48"), {}, {}, M("50"), M("500")};
    r.band[2] = {M("22.08"), M("24"), M("74.41"), M("120"), M("750"), M("750")};
    r.band[3] = {M("16"), M("20"), {}, {}, {}, {}};
    r.s5Er = M("16");
    r.s5Ee = M("20");
    return r;
}

TEST(CpfBands, AWageOnABoundFallsIntoTheBandBelowAndOnTheFirstBoundDecidesNothing)
{
    const RateRow row = Age35To45();
    const struct {
        const char* wage;
        int band;  // -1: no band decided
    } cases[] = {{"0", 0},      {"49.99", 0}, {"50", -1},     {"50.01", 1},   {"500", 1},
                 {"500.01", 2}, {"750", 2},   {"750.01", 3},  {"1500", 3},    {"1500.01", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wage);
        const auto b = computation::cpf::SelectBand(row, M(c.wage));
        ASSERT_EQ(b.has_value(), c.band >= 0);
        if (b) { EXPECT_EQ(b->band, c.band); }
    }
    // Rates come out as fractions whether stored as 16 or 0.16.
    RateRow fractions = row;
    fractions.s5Er = M("0.16");
    EXPECT_EQ(computation::cpf::SelectBand(fractions, M("2000"))->er, M("0.16"));
    EXPECT_EQ(computation::cpf::SelectBand(row, M("2000"))->er, M("0.16"));
}

// The excess/short listing's rule differs from the recalculation's only where
// band 4 or band 3 has no employer rate: the listing then takes the next band
// down. Band 4 here runs from $1,200 to $1,500.
TEST(CpfBands, TheExcessListingSkipsUpperBandsWithoutAnEmployerRate)
{
    RateRow full = Age35To45();
    full.salaryTo[3] = M("1200");
    RateRow noBand4 = full;
    noBand4.band[3].er = {};
    RateRow noBand3Or4 = noBand4;
    noBand3Or4.band[2].er = {};
    const struct {
        const RateRow* row;
        const char* wage;
        int recalculation, listing;  // -1: no band decided
    } cases[] = {
        {&full, "1300", 4, 4},      {&full, "800", 3, 3},      {&noBand4, "1300", 4, 3},
        {&noBand4, "800", 3, 3},    {&noBand3Or4, "1300", 4, 2}, {&noBand3Or4, "800", 3, 2},
        {&noBand3Or4, "600", 2, 2}, {&noBand3Or4, "50", -1, -1}, {&noBand3Or4, "1500.01", 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.wage) + (c.row == &full ? " full" : c.row == &noBand4 ? " no band 4" : " no 3, 4"));
        const auto r = computation::cpf::SelectBand(*c.row, M(c.wage));
        const auto l = computation::cpf::SelectExcessReportBand(*c.row, M(c.wage));
        EXPECT_EQ(r ? r->band : -1, c.recalculation);
        EXPECT_EQ(l ? l->band : -1, c.listing);
    }
    // The band the listing falls back to comes with that band's own rates and terms.
    const auto l = computation::cpf::SelectExcessReportBand(noBand3Or4, M("1300"));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->er, M("0.1063"));
    EXPECT_EQ(l->ee, M("0.48"));
    EXPECT_EQ(l->minusEe, M("500"));
}

TEST(CpfBands, ContributionsRoundTheTotalAndCutTheEmployeesShare)
{
    const RateRow row = Age35To45();
    auto shares = [&](const char* wage) {
        return computation::cpf::BandShares(*computation::cpf::SelectBand(row, M(wage)), M(wage));
    };
    const struct {
        const char* wage;
        int64_t ee, er;
    } cases[] = {
        {"400", 0, 37},        // 10.63% x 350 = 37.205: the employer's alone, rounded
        {"600", -48, 58},      // 48% x 100 = 48; 10.63% x 550 = 58.465; 106.465, 106
        {"960", -170, 121},    // 120 + 24% x 210 = 170.40; 74.41 + 22.08% x 210 = 120.778; 291.178, 291
        {"2345.67", -469, 375},  // 20% = 469.134, 469; 36% = 844.4412, 844
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wage);
        const Shares s = shares(c.wage);
        EXPECT_EQ(s.ee, Currency::FromWhole(c.ee));
        EXPECT_EQ(s.er, Currency::FromWhole(c.er));
    }
}

TEST(CpfBands, APayrollsShareWhoseRateIsZeroIsNothing)
{
    // A graduated band without an employee rate: the share is not worked out
    // (its $120 term is not paid); the recalculation would keep its figure so far.
    const WageBand band{2, M("0.1063"), {}, {}, M("120"), M("50"), M("500")};
    const Shares s = computation::cpf::BandShares(band, M("600"));
    EXPECT_EQ(s.ee, Currency());
    EXPECT_EQ(s.er, M("58"));  // 10.63% x 550 = 58.465
}

TEST(CpfBands, ThePartOnAdditionalWagesAtTheMonthsBand)
{
    const RateRow row = Age35To45();
    auto part = [&](const char* monthWage, const char* aw, const char* volEr = "0") {
        return computation::cpf::PartShares(*computation::cpf::SelectBand(row, M(monthWage)), M(aw), {}, M(volEr));
    };
    // Full rates: 2,800 x 20% = 560; x 36% = 1,008; the employer's 2% voluntary on top, 56.
    EXPECT_EQ(part("5700", "2800").ee, M("-560"));
    EXPECT_EQ(part("5700", "2800").er, M("448"));
    EXPECT_EQ(part("5700", "2800", "0.02").er, M("504"));
    // Graduated band 3: the band's terms on the part: 120 + 24% x (900 - 750) = 156;
    // 74.41 + 22.08% x 150 = 107.53; 263.53, 264.
    EXPECT_EQ(part("1200", "900").ee, M("-156"));
    EXPECT_EQ(part("1200", "900").er, M("108"));
    // Band 1: the employer's share cut: 10.63% x (300 - 50) = 26.575, 26.
    EXPECT_EQ(part("450", "300").ee, Currency());
    EXPECT_EQ(part("450", "300").er, M("26"));
}

}  // namespace
