// The IRVBIK message's group (the Appendix 8A file) against its field tables:
// one group written out by hand, and the edge cases of the residence, the
// address block, the benefit lines and the counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "submission/segment_irvbik.h"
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

// Stores the parsed amount under its column in the record's money map; day counts and home
// passages such as NO_OF_DAY and HOME_PASSAGE_SELF are kept there as amounts too, and come out as
// QTY 300 to 303.
void Money(AdditionalColumns& x, const char* column, const char* amount) { x.money[column] = Cur(amount); }

// An expatriate manager in a furnished flat with a club membership and a hotel stay.
IrvbikEmployee Expatriate()
{
    IrvbikEmployee e;
    e.facts.empNo = "E11";
    e.facts.name = "James Whitfield";
    e.facts.incomeTaxAcNo = "G1234567X";
    AdditionalColumns& x = e.record;
    // Every test here sets the record as existing before it fills its columns.
    x.exists = true;
    x.texts = {{"ADDR1", "18 Nassim Road"}, {"ADDR2", "#07-02 Nassim Park"}, {"ADDR3", "Singapore"},
               {"POSTAL", "258386"},       {"QHQ_STATUS", "N"}};
    x.dates = {{"OCCP_FROM", Date::FromYmd(2013, 1, 1)}, {"OCCP_TO", Date::FromYmd(2013, 12, 31)}};
    Money(x, "RESIDENCE_VALUE", "30000.60");
    Money(x, "AV/RENT_EMPLOYER", "66000");
    Money(x, "AVRENT_EMPLOYEE1", "6000");
    Money(x, "NO_OF_DAY", "365");
    Money(x, "PUBLICUTILITIES", "2460");
    Money(x, "TEL", "720.40");
    Money(x, "SUITCASE", "0.50");
    Money(x, "COST_OF_HOME", "5800");
    Money(x, "HOME_PASSAGE_SELF", "1");
    Money(x, "HOME_PASSAGE_WIFE", "1");
    Money(x, "HOME_PASSAGE_CHILD", "2");
    Money(x, "CLUD_FEE1", "4200.70");
    Money(x, "VALUESELF", "300.90");
    Money(x, "2%BASE_SALARY", "150.20");
    // These counts come out as QTY 321, QTY 322 and QTY 329. QTY 329 expects "  5", the count
    // placed at the right of its three characters.
    x.counts = {{"PERSONSELF", 1}, {"DAYSELF", 3}, {"NO_OF_EMP_SHARE", 5}};
    // Each line holds a code, its units and its total. Totals go to MOA 517 to 522 by code and are
    // cut to whole dollars, so 120.90 becomes 120. Units go to QTY 304 onward as their first
    // character only: 2.5 gives "2" and 12 gives "1".
    e.lines = {{"A-1", Cur("1"), Cur("600")},
               {"B-1", Cur("2.5"), Cur("120.90")},
               {"D-3", Cur("4"), Cur("480")},
               {"E-1", Cur("12"), Cur("240")}};
    return e;
}

// Builds an expected line: the tag, the qualifier, then the value padded to the field's width,
// passed through L as every expected line is.
std::string Moa(const char* q, const std::string& v, int width) { return L("MOA  " + std::string(q) + P(v, width)); }
std::string Qty(const char* q, const std::string& v, int width) { return L("QTY  " + std::string(q) + P(v, width)); }

}  // namespace

TEST(SegmentIrvbik, AGroupLineByLine)
{
    // Collects what the writer logs; the group below must log nothing.
    Logged log;
    IrvbikWriter writer(log.Sink());
    const std::vector<std::string> lines = writer.Detail(Expatriate());

    // "18 Nassim Road,#07-02 Nassim Park,Singapore,258386" breaks after the
    // last blank within 29 characters.
    const std::string block = P("18 NASSIM ROAD,#07-02 NASSIM ", 30) + B(5) + P("PARK,SINGAPORE,258386", 30) + B(5) +
                              B(30) + B(75);
    std::vector<std::string> expected = {
        L("LIN  1   "),
        L("RFF  AWJ1  "),
        L("RFF  AWM2  "),  // FIN
        L("RFF  AYAN  "),
        L("NAD  PE " + P("G1234567X", 12) + B(29) + block + P("JAMES WHITFIELD", 35) + B(45)),
        Moa("500", "30000", 11),
        Moa("501", "66000", 11),
        Moa("502", "6000", 11),   // 0 + 6000
        // The lines A 600, B 120, D 480 (D-3 alone), E 240 = 1440; utilities 2460 + 0 + 720 = 3180.
        Moa("503", "4620", 11),
        Moa("504", "450", 11),    // 300 + 150
        Moa("505", "5800", 11),
        Moa("506", "0", 11),
        Moa("507", "0", 11),
        Moa("508", "0", 11),
        Moa("509", "0", 11),
        Moa("510", "0", 11),
        Moa("511", "4200", 11),
        Moa("512", "0", 11),
        Moa("513", "0", 11),
        Moa("514", "0", 11),
        // 30000.60 + 450 + 1440 + 2460 + 0.50 + 720 + 5800 + 4200 = 45071.10; the rent is not part of it.
        Moa("515", "45071", 11),
        Moa("516", "0", 11),
        Moa("539", "150", 11),
        Qty("300", "365", 3),
        Qty("301", "1", 3),
        Qty("302", "1", 3),
        Qty("303", "2", 3),
        Qty("329", "  5", 3),
        L("DTM  60020130101102"),
        L("DTM  60120131231102"),
        Moa("517", "600", 9),
        Moa("518", "120", 9),
        Moa("519", "0", 9),
        Moa("520", "0", 9),
        Moa("521", "480", 9),
        Moa("522", "240", 9),
        Moa("523", "0", 9),
        Moa("524", "0", 9),
        Moa("525", "2460", 9),
        Moa("526", "720", 9),
        Moa("527", "", 9),  // PAGER has no value
        Moa("528", "0", 9),
        Moa("529", "", 9),
        Moa("530", "", 9),
        Moa("531", "", 9),
        Moa("532", "", 9),
        Moa("533", "", 9),
        Moa("534", "", 9),
        Moa("535", "300", 9),
        Moa("536", "", 9),
        Moa("537", "", 9),
        Moa("538", "", 9),
        Qty("304", "2", 1),  // B-1's 2.5 units, first character
        Qty("305", "", 1),
        Qty("306", "", 1),
        Qty("307", "", 1),
        Qty("308", "", 1),
        Qty("309", "0", 1),  // no D-1 or D-5 line
        Qty("310", "", 1),
        Qty("311", "4", 1),
        Qty("312", "", 1),
        Qty("313", "1", 1),  // twelve units keep their first character
        Qty("314", "", 1),
        Qty("315", "", 1),
        Qty("316", "", 1),
        Qty("317", "", 1),
        Qty("318", "", 1),
        Qty("319", "", 1),
        Qty("320", "", 1),
        Qty("321", "1", 1),
        Qty("322", "3", 3),
        Qty("323", "", 1),
        Qty("324", "", 3),
        Qty("325", "", 1),
        Qty("326", "", 3),
        Qty("327", "", 1),
        Qty("328", "", 3),
    };
    // 77 lines: 5 identity lines, 18 MOA, 5 QTY, 2 DTM, 22 MOA and 25 QTY.
    ASSERT_EQ(lines.size(), 77u);
    EXPECT_EQ(lines, expected);
    // The NAD layout is 8 + 12 + 29 + 175 + 35 + 45 = 304 characters, plus the two more that L
    // adds to every expected line.
    EXPECT_EQ(lines[4].size(), 304u + 2);
    EXPECT_TRUE(log.messages.empty());
}

TEST(SegmentIrvbik, WithoutAResidenceValueTheAddressAndItsDatesAreBlank)
{
    IrvbikEmployee e = Expatriate();
    e.record.money["RESIDENCE_VALUE"] = Cur("0");
    // A null sink is passed wherever the test does not look at the log.
    const std::vector<std::string> lines = IrvbikWriter(nullptr).Detail(e);
    // The address block starts at 49 (8 + 12 + 29) and is 175 characters long: three 30-character
    // lines, each followed by 5 blanks, then 75 blanks.
    EXPECT_EQ(lines[4].substr(49, 175), B(175));
    EXPECT_EQ(lines[6], Moa("501", "0", 11));
    EXPECT_EQ(lines[7], Moa("502", "0", 11));
    // The dates are blanked to eight spaces while the "102" format code stays.
    EXPECT_EQ(lines[28], L("DTM  600" + B(8) + "102"));
    EXPECT_EQ(lines[29], L("DTM  601" + B(8) + "102"));
}

// The residence and the suitcase are shown cut on their own lines. The total adds them first:
// 1000.60 + 0.50 = 1001.10, written as 1001, not 1000 + 0.
TEST(SegmentIrvbik, TheResidenceAndTheSuitcaseKeepTheirCentsInTheTotal)
{
    IrvbikEmployee e;
    e.facts.empNo = "E12";
    e.record.exists = true;
    e.record.money = {{"RESIDENCE_VALUE", Cur("1000.60")}, {"SUITCASE", Cur("0.50")}};
    const std::vector<std::string> lines = IrvbikWriter(nullptr).Detail(e);
    EXPECT_EQ(lines[5], Moa("500", "1000", 11));
    EXPECT_EQ(lines[8], Moa("503", "0", 11));
    EXPECT_EQ(lines[20], Moa("515", "1001", 11));
    EXPECT_EQ(lines[41], Moa("528", "0", 9));
}

TEST(SegmentIrvbik, TheAddressBlock)
{
    struct Case {
        const char* addr1;
        const char* addr2;
        const char* addr3;
        std::string lines[3];
    } cases[] = {
        // Empty parts keep their commas.
        {"1 Marina Boulevard", "", "", {"1 MARINA BOULEVARD,,,258386", "", ""}},
        // A hundred characters without a blank: 29 to a line, the rest dropped.
        {"ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ",
         "",
         "",
         {"ABCDEFGHIJABCDEFGHIJABCDEFGHI", "JABCDEFGHIJABCDEFGHIJABCDEFGH", "IJABCDEFGHIJABCDEFGHIJABCDEFG"}},
    };
    for (const Case& c : cases) {
        IrvbikEmployee e = Expatriate();
        e.record.texts["ADDR1"] = c.addr1;
        e.record.texts["ADDR2"] = c.addr2;
        e.record.texts["ADDR3"] = c.addr3;
        const std::string nad = IrvbikWriter(nullptr).Detail(e)[4];
        // The same 175 characters the first test checks, taken from the NAD line.
        const std::string block = nad.substr(49, 175);
        // A line shorter than 30 characters is padded. With no blank in the joined text, the break
        // falls at 29 characters, and whatever follows the third line is dropped.
        EXPECT_EQ(block, P(c.lines[0], 30) + B(5) + P(c.lines[1], 30) + B(5) + P(c.lines[2], 30) + B(75));
    }
}

// The range is taken from its first to its last code, so a lone D-3 line still counts.
TEST(SegmentIrvbik, BenefitLinesOfARangeCountEvenWithoutItsFirstCode)
{
    // Air-conditioners under D-3 only: "521" and "503" take them, so the
    // Appendix 8A total comes to the benefits in kind of the IR8A.
    const std::vector<BenefitLine> lines = {{"D-3", Cur("4"), Cur("480.99")}, {"D-5", std::nullopt, Cur("20.50")},
                                            {"E-2", Cur("1"), Cur("30")}};
    // D-3 480.99 becomes 480, and D-5 20.50 becomes 20, giving 500. E-2 falls outside the range
    // and is left out.
    EXPECT_EQ(BenefitLinesTotal(lines, "D-1", "D-5"), Cur("500"));  // each line cut to whole dollars
    EXPECT_EQ(BenefitLinesTotal(lines, "C-1", "C-3"), Cur("0"));
    EXPECT_EQ(BenefitLineUnit(lines, "D-3"), "4");
    // A line with no units gives an empty text, just as a missing line does.
    EXPECT_EQ(BenefitLineUnit(lines, "D-5"), "");  // a line without units
    EXPECT_EQ(BenefitLineUnit(lines, "D-1"), "");  // no line
}

TEST(SegmentIrvbik, AnAmountTooWideIsLoggedAndTheCountsKeepTheirWidth)
{
    Logged log;
    IrvbikEmployee e = Expatriate();
    // The 12 digits exceed the 11 of MOA 505, so the amount is written as its first 11 digits and
    // is logged.
    e.record.money["COST_OF_HOME"] = Cur("123456789012");
    // 1000 is too wide for QTY 300: it is written as "100" and logged.
    e.record.money["NO_OF_DAY"] = Cur("1000");
    // A count is cut to its three characters, giving "123", but is not logged.
    e.record.counts["NO_OF_EMP_SHARE"] = 1234;
    const std::vector<std::string> lines = IrvbikWriter(log.Sink()).Detail(e);
    EXPECT_EQ(lines[10], Moa("505", "12345678901", 11));
    EXPECT_EQ(lines[23], Qty("300", "100", 3));
    EXPECT_EQ(lines[27], Qty("329", "123", 3));  // a count, cut as the field has it
    // MOA 515 is derived as follows. The first test's total 45071.10, less 5800, plus
    // 123456789012, gives 123456828283.10. That is logged as 123456828283 because it is too wide
    // too. Each message names the employee, E11, the segment and qualifier, and the width.
    EXPECT_EQ(log.messages, (std::vector<std::string>{
                                "Employee E11 MOA 505 : 123456789012 exceeds the Max length 11 chars",
                                "Employee E11 MOA 515 : 123456828283 exceeds the Max length 11 chars",
                                "Employee E11 QTY 300 : 1000 exceeds the Max length 3 chars"}));
}
