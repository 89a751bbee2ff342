// The IRCPPF message's group (the IR8S file) against its field tables: one
// group written out by hand, the flags and the text amounts as tables of
// cases, empty refund groups, and an amount too wide for its field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "submission/segment_ircppf.h"
#include "tests/support/segment_values.h"

using namespace submission::crimson;
using core::Currency;
using core::Date;

namespace {

using segment_test::Cur;
using segment_test::B;
using segment_test::L;
using segment_test::P;
using segment_test::Logged;

// A permanent resident posted abroad from March to August, who contributes
// to CPF while abroad, with a refund of employer CPF and interest on his own.
IrcppfEmployee WongKarWai()
{
    IrcppfEmployee e;
    e.facts.empNo = "E07";
    e.facts.name = "Wong Kar Wai";
    e.facts.newIc = "S7654321A";
    e.facts.fundLevy = "PR_ER";
    e.prApproveDate = Date::FromYmd(2010, 5, 1);
    e.overseaFrom = Date::FromYmd(2013, 3, 1);
    e.overseaTo = Date::FromYmd(2013, 8, 31);
    e.overseaContribute = "T";
    e.variance = Cur("150");
    e.volEmpee = Cur("0");
    // Whole dollars, as the month lookup gives them.
    e.months[0] = {Cur("5000"), Cur("800"), Cur("1000"), {}, {}, {}};
    e.months[11] = {Cur("5000"), Cur("850"), Cur("1000"), Cur("10000"), Cur("1700"), Cur("2000")};
    RefundRow r{};
    r.erRefund = Cur("100.50");
    r.eeInt = Cur("12.50");
    r.refundEr = Date::FromYmd(2014, 1, 20);
    e.refunds.push_back(r);
    return e;
}

std::string Moa(const char* q, const std::string& amount) { return L("MOA  " + std::string(q) + P(amount, 7)); }

}  // namespace

TEST(SegmentIrcppf, AGroupLineByLine)
{
    Logged log;
    IrcppfWriter writer("2013", log.Sink());
    const std::vector<std::string> lines = writer.Detail(WongKarWai());

    std::vector<std::string> expected = {
        L("LIN  1   "),
        L("RFF  AWJ1  "),
        L("RFF  AWM1  "),                           // NRIC
        L("RFF  AYAY  "),                           // contributes while abroad: "T"
        L("RFF  AYBN  "),                           // no capping flag
        L("RFF  AYDY  "),                           // PR since 2010, not after 31 December 2013
        L("RFF  AYEY  "),                           // no PR status given: his fund levy "PR_ER"
        L("NAD  PE " + P("S7654321A", 12) + B(204) + P("WONG KAR WAI", 80)),
    };
    const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    const char* q[] = {"400", "401", "402", "404", "405", "406"};
    // January and December as given; every other month zero.
    const std::vector<std::string> jan = {"5000", "800", "1000", "0", "0", "0"};
    const std::vector<std::string> dec = {"5000", "850", "1000", "10000", "1700", "2000"};
    for (int m = 0; m < 12; ++m) {
        expected.push_back(L(std::string("LIN  ") + months[m]));
        for (int c = 0; c < 6; ++c) expected.push_back(Moa(q[c], m == 0 ? jan[c] : m == 11 ? dec[c] : "0"));
    }
    expected.push_back(L("LIN  TTL"));
    for (const auto& [qualifier, total] : std::vector<std::pair<const char*, const char*>>{
             {"400", "10000"}, {"401", "1650"}, {"402", "2000"}, {"404", "10000"}, {"405", "1700"}, {"406", "2000"}})
        expected.push_back(Moa(qualifier, total));
    expected.push_back(L("DTM  50020130301102"));
    expected.push_back(L("DTM  50120130831102"));
    expected.push_back(Moa("408", ""));   // excess CPF, pay in lieu without a value: blanks
    expected.push_back(Moa("409", "0"));  // voluntary CPF of zero
    expected.push_back(L("RFF  AWJ3"));
    // The refund row: rounded, halves away from zero (100.50 to 101, 12.50 to 13).
    for (const auto& [qualifier, amount] : std::vector<std::pair<const char*, const char*>>{
             {"410", "0"}, {"411", "101"}, {"412", "0"}, {"413", "0"}, {"414", "13"}})
        expected.push_back(Moa(qualifier, amount));
    for (const char* d : {"502", "503", "504"}) expected.push_back(L("DTM  " + std::string(d) + B(8) + "102"));
    expected.push_back(L("DTM  50520140120102"));
    expected.push_back(L("DTM  506" + B(8) + "102"));
    // Two groups the employee has no row for: the literals and blank dates.
    for (int g = 0; g < 2; ++g) {
        for (const char* z : {"4100000000", "4110000000", "4120000000", "4130000000", "4140000000"})
            expected.push_back(L(std::string("MOA  ") + z));
        for (const char* d : {"502", "503", "504", "505", "506"})
            expected.push_back(L("DTM  " + std::string(d) + B(8) + "102"));
    }

    ASSERT_EQ(lines.size(), 134u);
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(writer.Count(), 1);
}

TEST(SegmentIrcppf, TheFlagsOfLinesFourToSeven)
{
    struct Case {
        const char* contribute;
        const char* capping;
        Date prDate;
        const char* prStatus;
        const char* fundLevy;
        const char* aya;
        const char* ayb;
        const char* ayd;
        const char* aye;
    } cases[] = {
        {"F", "T", Date::FromYmd(2013, 12, 31), "", "CLASS1", "N  ", "Y  ", "Y  ", "N  "},
        {"X", "", Date::FromYmd(2014, 1, 1), "F", "PR_ER", "   ", "N  ", "N  ", "N  "},
        {"", "F", Date(), "", "PR_ER", "   ", "N  ", "   ", "   "},  // no PR date: blanks
        {"T", "T", Date(), "T", "", "Y  ", "Y  ", "   ", "Y  "},        // the status rules without a date
        {"T", "T", Date::FromYmd(2005, 1, 1), "?", "PR_ER", "Y  ", "Y  ", "Y  ", "   "},
    };
    for (const Case& c : cases) {
        IrcppfEmployee e = WongKarWai();
        e.overseaContribute = c.contribute;
        e.isCapping = c.capping;
        e.prApproveDate = c.prDate;
        e.prContStatus = c.prStatus;
        e.facts.fundLevy = c.fundLevy;
        IrcppfWriter writer("2013", nullptr);
        const std::vector<std::string> lines = writer.Detail(e);
        EXPECT_EQ(lines[3], L(std::string("RFF  AYA") + c.aya));
        EXPECT_EQ(lines[4], L(std::string("RFF  AYB") + c.ayb));
        EXPECT_EQ(lines[5], L(std::string("RFF  AYD") + c.ayd));
        EXPECT_EQ(lines[6], L(std::string("RFF  AYE") + c.aye));
    }
}

TEST(SegmentIrcppf, PayInLieuAndVoluntaryCpfAreTextAmounts)
{
    struct Case {
        const char* variance;
        std::optional<Currency> inLieu, voluntary;
        std::string moa408, moa409;
    } cases[] = {
        {"0", std::nullopt, std::nullopt, "0", ""},              // neither: "0"; no voluntary value: blanks
        {"0", Cur("0"), Cur("0"), "0", "0"},
        {"0", Cur("1234.99"), Cur("-60.70"), "1234", "-60"},     // cut toward zero
        {"150", Cur("0"), Cur("12"), "0", "12"},                 // excess CPF alone writes the pay in lieu
    };
    for (const Case& c : cases) {
        IrcppfEmployee e = WongKarWai();
        e.variance = Cur(c.variance);
        e.paymentInLieu = c.inLieu;
        e.volEmpee = c.voluntary;
        IrcppfWriter writer("2013", nullptr);
        const std::vector<std::string> lines = writer.Detail(e);
        EXPECT_EQ(lines[101], Moa("408", c.moa408));
        EXPECT_EQ(lines[102], Moa("409", c.moa409));
    }
}

TEST(SegmentIrcppf, TheFirstThreeRefundRowsFillTheThreeGroupsAndAFourthIsNotWritten)
{
    IrcppfEmployee e = WongKarWai();
    for (const char* wages : {"500.49", "700", "900"}) {
        RefundRow r{};
        r.addWages = Cur(wages);
        r.addFrom = Date::FromYmd(2013, 12, 1);
        e.refunds.push_back(r);
    }
    const std::vector<std::string> lines = IrcppfWriter("2013", nullptr).Detail(e);
    ASSERT_EQ(lines.size(), 134u);
    EXPECT_EQ(lines[104], Moa("410", "0"));    // the first row's employer refund
    EXPECT_EQ(lines[114], Moa("410", "500"));  // 500.49 rounded
    EXPECT_EQ(lines[119], L("DTM  50220131201102"));
    EXPECT_EQ(lines[124], Moa("410", "700"));
}

TEST(SegmentIrcppf, AnAmountTooWideForItsFieldIsLoggedAndKeepsTheWidth)
{
    Logged log;
    IrcppfEmployee e = WongKarWai();
    e.months[0][0] = Cur("12345678");
    const std::vector<std::string> lines = IrcppfWriter("2013", log.Sink()).Detail(e);
    EXPECT_EQ(lines[9], L("MOA  4001234567"));
    EXPECT_EQ(lines[93], L("MOA  4001235067"));  // the total 12350678, cut as well
    EXPECT_EQ(log.messages, (std::vector<std::string>{
                                "Employee E07 MOA 400 JAN : 12345678 exceeds the Max length 7 chars",
                                "Employee E07 MOA 400 TTL : 12350678 exceeds the Max length 7 chars"}));
}

TEST(SegmentIrcppf, WithoutAnyIdentityNumberTheTypeIsMissingAndLogged)
{
    Logged log;
    IrcppfEmployee e = WongKarWai();
    e.facts.newIc.clear();
    const std::vector<std::string> lines = IrcppfWriter("2013", log.Sink()).Detail(e);
    EXPECT_EQ(lines[2], L("RFF  AWM"));
    EXPECT_EQ(lines[7].substr(0, 20), "NAD  PE " + B(12));
    EXPECT_EQ(log.messages,
              (std::vector<std::string>{
                  "NRIC, FIN/Income Tax No, Employment Pass & Passport Number is empty. Employee ID: E07",
                  "Employee E07 passport cannot be blank !"}));
}

TEST(SegmentIrcppf, ARefundCountsWhenEitherRefundIsNotZero)
{
    RefundRow interestOnly{};
    interestOnly.eeInt = Cur("3");
    RefundRow refund{};
    refund.erRefund = Cur("-5");
    refund.eeRefund = Cur("5");  // absolute values: 10, not 0
    EXPECT_FALSE(HasCpfRefund({}));
    EXPECT_FALSE(HasCpfRefund({interestOnly}));
    EXPECT_TRUE(HasCpfRefund({interestOnly, refund}));
}
