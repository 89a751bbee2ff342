// The gains of an Appendix 8B row, worked by hand from the rules: the
// difference times the shares rounded to four decimals as money, then cut
// (never rounded) to cents; the entry form by the tab in view, the import by
// the row's own section.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "shell/share_gains.h"

namespace {

using core::Currency;
using shell::GainRule;
using shell::SectionGains;
using shell::ShareFigures;

Currency C(const char* t) { return *Currency::Parse(t); }
std::string S(const std::optional<Currency>& c) { return c ? c->toString2() : "-"; }

TEST(ShareGain, RoundsToFourDecimalsThenCutsToCents)
{
    struct Case {
        const char *high, *low;
        double shares;
        const char* gain;
    } cases[] = {
        {"2.125", "1.50", 1001, "625.62"},     // 625.625 cut, not rounded
        {"10.019", "0", 1, "10.01"},           // a gain of 10.019
        {"0", "10.019", 1, "-10.01"},          // and its loss: cut towards zero
        {"1.9999", "0", 1.00003, "2.00"},      // 1.999959997 is 2.0000 at four decimals before the cut
        {"0.0001", "0", 0.5, "0.00"},          // 0.00005 rounds to 0.0001, cut to 0.00
        {"1.333", "1.00", 3, "0.99"},          // 0.999
        {"3.10", "2.55", 12000, "6600.00"},
        {"1.85", "1.20", 20000, "13000.00"},
        {"5", "1", 0, "0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.high) + " - " + c.low + " x " + std::to_string(c.shares));
        EXPECT_EQ(shell::ShareGain(C(c.high), C(c.low), c.shares).toString2(), c.gain);
    }
    EXPECT_EQ(shell::TruncateDecimals(C("-10.019"), 2).toPlainString(), "-10.01");
    EXPECT_EQ(shell::TruncateDecimals(C("7"), 2).toPlainString(), "7");
    EXPECT_THROW(shell::ShareGain(C("900000000"), C("0"), 9e7), std::range_error);
}

TEST(ShareGain, EachSectionItsOwnFormula)
{
    struct Case {
        const char* section;
        ShareFigures f;
        GainRule rule;
        const char *eesop, *csop, *eris, *notQualifying, *gross;
    } cases[] = {
        // Tab 1: exercise over price, all of it not qualifying.
        {"A_ESOP", {C("1.50"), C("1.50"), C("2.125"), 1001}, GainRule::Entry, "-", "-", "-", "625.62", "625.62"},
        // Tab 2: 2.001 and 0.999 each cut, then added.
        {"B_EESOP", {C("1.00"), C("1.333"), C("2.00"), 3}, GainRule::Entry, "2.00", "-", "-", "0.99", "2.99"},
        {"C_CSOP", {C("2.40"), C("2.55"), C("3.10"), 12000}, GainRule::Entry, "-", "6600.00", "-", "1800.00", "8400.00"},
        {"D_ERIS", {C("0.20"), C("0.20"), C("0.55"), 30000}, GainRule::Import, "-", "-", "10500.00", "0.00", "10500.00"},
        // A loss on a grant below the price still adds up.
        {"B_EESOP", {C("2.00"), C("1.50"), C("1.75"), 100}, GainRule::Import, "25.00", "-", "-", "-50.00", "-25.00"},
        // The import keeps (exercise - price) x shares rounded to cents on a row of no plan section.
        {"REM", {C("1.00"), C("0"), C("1.005"), 1}, GainRule::Import, "-", "-", "-", "0.01", "0.01"},
        {"XYZ", {C("1.00"), C("0"), C("1.004"), 1}, GainRule::Import, "-", "-", "-", "0.00", "0.00"},
        // A blank row saved on its section's tab.
        {"C_CSOP", {}, GainRule::Entry, "-", "0.00", "-", "0.00", "0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        const auto g = SectionGains(c.section, c.f, c.rule);
        ASSERT_TRUE(g);
        EXPECT_EQ(S(g->eesop), c.eesop);
        EXPECT_EQ(S(g->csop), c.csop);
        EXPECT_EQ(S(g->eris), c.eris);
        EXPECT_EQ(g->grossNotQualifying.toString2(), c.notQualifying);
        EXPECT_EQ(g->grossGain.toString2(), c.gross);
    }
    // The entry form's remarks tab computes nothing.
    EXPECT_FALSE(SectionGains("REM", {C("1"), C("1"), C("2"), 5}, GainRule::Entry));
}

}  // namespace
