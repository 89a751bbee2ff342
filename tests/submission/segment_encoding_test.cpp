// The pieces of the segment lines: fills and cuts that do not trim, whole
// dollars, payee IDs, bank indicators, dates and the 29-character address wrap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "submission/segment_encoding.h"
#include "submission/segment_payee.h"
#include "tests/support/segment_values.h"

using namespace submission::crimson;
using core::Currency;
using core::Date;

namespace {

using segment_test::Cur;
using segment_test::B;
using segment_test::Logged;

}  // namespace

TEST(SegmentEncoding, PadRightCutKeepsBlanksAndCutsTheEnd)
{
    struct Case {
        std::string text;
        int width;
        char fill;
        std::string expected;
    } cases[] = {
        {"AB", 5, ' ', "AB   "},
        {" AB ", 3, ' ', " AB"},  // not trimmed: the leading blank counts
        {"ANYTHING", 0, ' ', ""},
        {"12", 4, '0', "1200"},
        {"ABCDEF", 6, ' ', "ABCDEF"},
    };
    for (const auto& c : cases) EXPECT_EQ(PadRightCut(c.text, c.width, c.fill), c.expected) << "[" << c.text << "]";
    EXPECT_EQ(PadLeftCut("12345", 3, ' '), "123");
    EXPECT_EQ(PadLeftCut("7", 3, '0'), "007");
}

TEST(SegmentEncoding, AmountsAreWholeDollarsCutTowardZero)
{
    EXPECT_EQ(CurrencyToWhole(Cur("-0.5")), 0);
    EXPECT_EQ(CurrencyToWhole(Cur("99.9999")), 99);
    EXPECT_EQ(AmountText(Cur("1234.99")), "1234");
    EXPECT_EQ(AmountText(Cur("-1234.99")), "-1234");
    EXPECT_EQ(RoundedText(Cur("12.50")), "13");
    EXPECT_EQ(RoundedText(Cur("-12.50")), "-13");

    EXPECT_EQ(AmountTextToWhole("12.75"), "12");
    EXPECT_EQ(AmountTextToWhole("-3.5"), "-3");
    EXPECT_EQ(AmountTextToWhole(""), "");
    EXPECT_FALSE(AmountTextToWhole("12,5X").has_value());  // no number: the caller logs and leaves it blank
}

TEST(SegmentEncoding, AnAmountTooWideIsLoggedAndKeepsItsWidth)
{
    Logged log;
    EXPECT_EQ(AmountField("1234567", 7, "Employee E01", "MOA 400", log.Sink()), "1234567");
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(AmountField("12345678", 7, "Employee E01", "MOA 400", log.Sink()), "1234567");
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0], "Employee E01 MOA 400 : 12345678 exceeds the Max length 7 chars");
}

TEST(SegmentEncoding, PayeeIdsAndPassports)
{
    struct Case {
        std::string id, expected;
        bool logged;
    } cases[] = {
        {"S1234567/D", "S1234567D", false},
        {"S12345678/9X", "S12345678", false},  // what follows the tenth character is dropped
        {"S1234567", "S1234567", true},
        {"8/0123", "8/0123", false},  // not checked at all
        {"G1.23.4567K", "G1234567", true},
    };
    for (const auto& c : cases) {
        Logged log;
        EXPECT_EQ(FormatPayeeId(c.id, "E07", log.Sink()), c.expected) << c.id;
        ASSERT_EQ(log.messages.size(), c.logged ? 1u : 0u) << c.id;
        if (c.logged) { EXPECT_EQ(log.messages[0], "Employee # E07 Invalid payee ID : " + c.expected); }
    }
    Logged log;
    EXPECT_EQ(CheckPassportNo("K1234", "E07", log.Sink()), "K1234");
    EXPECT_EQ(CheckPassportNo("", "E07", log.Sink()), "");
    EXPECT_EQ(log.messages, std::vector<std::string>{"Employee E07 passport cannot be blank !"});

    EXPECT_EQ(FormatPayerId("12.3X"), "123");
    EXPECT_EQ(FormatPayerId("AB.CD"), "ABC");
    EXPECT_EQ(FormatPayerId("ABC."), "ABC");
}

TEST(SegmentEncoding, TypeAndNumberOfThePayeeFollowOneTrimmedNric)
{
    submission::EmployeeFacts e;
    e.empNo = "E09";
    e.newIc = " S7654321B";  // a blank before the NRIC: still the NRIC, for type and number alike
    e.incomeTaxAcNo = "F1234567N";
    Logged log;
    EXPECT_EQ(PayeeIdType(e), "1");
    EXPECT_EQ(PayeeId(e, log.Sink()), "S7654321B");
    EXPECT_TRUE(log.messages.empty());

    e.newIc = "X1";  // not an NRIC: the FIN decides
    EXPECT_EQ(PayeeIdType(e), "2");
    EXPECT_EQ(PayeeId(e, log.Sink()), "F1234567N");
    e.incomeTaxAcNo.clear();
    e.empPassAcNo = "W 1234567";
    EXPECT_EQ(PayeeIdType(e), "4");
    e.empPassAcNo.clear();
    e.passportNo = "P9988";
    EXPECT_EQ(PayeeIdType(e), "6");
    EXPECT_EQ(PayeeId(e, log.Sink()), "P9988");
    e.passportNo.clear();
    EXPECT_EQ(PayeeIdType(e), "");
    EXPECT_EQ(PayeeId(e, log.Sink()), "");
    EXPECT_EQ(log.messages, std::vector<std::string>{"Employee E09 passport cannot be blank !"});
}

TEST(SegmentEncoding, PostalCodesAreWrittenAsStoredAndCheckedForSixDigits)
{
    Logged log;
    EXPECT_EQ(PostalCodeField("018960", "Employee E01", log.Sink()), "018960");
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(PostalCodeField("1234", "Employee E01", log.Sink()), "1234  ");  // no zeros made up
    EXPECT_EQ(PostalCodeField("", "Employee E01", log.Sink()), B(6));
    EXPECT_EQ(PostalCodeField("12A456", "Employee E01", log.Sink()), "12A456");
    EXPECT_EQ(log.messages, (std::vector<std::string>{"Employee E01 Postal code : 1234 is not valid!",
                                                      "Employee E01 Postal code cannot be blank!",
                                                      "Employee E01 Postal code : 12A456 is not valid!"}));
}

TEST(SegmentEncoding, BankIndicators)
{
    EXPECT_EQ(IrasBankCode("7171"), "AWE1  ");
    EXPECT_EQ(IrasBankCode("9812"), "AWE1  ");
    EXPECT_EQ(IrasBankCode("7047"), "AWEC  ");
    EXPECT_EQ(IrasBankCode("7366"), "AWES  ");
    EXPECT_EQ(IrasBankCode("7047 "), "AWE4  ");  // the whole text must match
    EXPECT_EQ(IrasBankCode(""), "AWE4  ");
}

TEST(SegmentEncoding, DatesAndTheBasisYear)
{
    EXPECT_EQ(DateText(Date::FromYmd(2013, 3, 5)), "20130305");
    EXPECT_EQ(DateText(Date()), B(8));
    EXPECT_EQ(DateText(Date::FromSerial(0)), B(8));  // the zero date never reaches a file

    // Within a year means from "YYYY0101" to "YYYY1231" as texts; a year
    // that is not four digits compares as the text it is.
    struct Case {
        Date day;
        const char* year;
        bool within;
    } cases[] = {
        {Date::FromYmd(2013, 1, 1), "2013", true},
        {Date::FromYmd(2013, 12, 31), "2013", true},
        {Date::FromYmd(2012, 12, 31), "2013", false},
        {Date::FromYmd(2014, 1, 1), "2013", false},
        {Date::FromYmd(13, 6, 1), "0013", true},     // a year before 1000 has its leading zeros
        {Date::FromYmd(13, 6, 1), "13", false},      // "00130601" comes before "130101"
        {Date::FromYmd(2013, 6, 1), "13", false},    // "20130601" comes after "131231"
        {Date::FromYmd(2013, 6, 1), "201", false},   // after "2011231"
        {Date::FromYmd(2013, 6, 1), "2013 ", false}, // after "2013 1231": '0' sorts after a blank
        {Date::FromYmd(2013, 6, 1), "", false},      // after "1231"
        {Date(), "2013", false},
        {Date::FromSerial(0), "1899", false},        // the zero date is no date
    };
    for (const Case& c : cases) EXPECT_EQ(WithinYear(c.day, c.year), c.within) << c.day.toCompact() << " in " << c.year;
}

TEST(SegmentEncoding, TheAddressIsJoinedWithCommasAndWrappedAt29)
{
    // Each line trimmed of blanks (only blanks: a tab stays) and joined; a
    // stored text ends at a NUL, and so does the three lines' text when it
    // is asked whether there is an address at all.
    struct Join {
        std::string a1, a2, a3, joined;
    } joins[] = {
        {" 8 Marina View ", "", "#12-01", "8 Marina View,,#12-01"},
        {" ", "", "", ""},
        {"   ", "  ", " ", ""},
        {"", "", " X", ",,X"},
        {"\t", "", "", "\t,,"},
        {std::string("A\0B", 3), " C ", "", "A,C,"},
        {std::string("\0", 1) + "A", "B", "C", ""},  // the NUL ends the lines' text before anything
        {std::string(" \0", 2) + "A", "B", "C", ""},
        {"", std::string("\0", 1) + "B", "C", ""},
        {" ", std::string("B\0", 2), "C", ",B,C"},
    };
    // One text for every case, as a writer keeps it: each replaces the last.
    std::string joined = "an address left from the last employee";
    for (const Join& j : joins) {
        JoinAddress(joined, j.a1, j.a2, j.a3);
        EXPECT_EQ(joined, j.joined) << j.a1 << "|" << j.a2 << "|" << j.a3;
        EXPECT_EQ(HasAddress(j.a1, j.a2, j.a3), !j.joined.empty()) << j.a1 << "|" << j.a2 << "|" << j.a3;
    }

    struct Case {
        std::string text;
        std::array<std::string, 3> lines;
    } cases[] = {
        {"8 MARINA VIEW,,#12-01", {"8 MARINA VIEW,,#12-01", "", ""}},
        // 70 characters: broken after the last blank that fits, the blank ending its line
        {"BLOCK 123 ANG MO KIO AVENUE 3,#12-345,SINGAPORE CENTRAL DISTRICT AREA",
         {"BLOCK 123 ANG MO KIO AVENUE ", "3,#12-345,SINGAPORE CENTRAL ", "DISTRICT AREA"}},
        // a word ending exactly at 29: the blank after it hangs at that line's end
        {std::string(29, 'A') + " BB", {std::string(29, 'A') + " ", "BB", ""}},
        // never broken at a comma: a word of more than 29 is cut after its 29th character
        {std::string(100, 'X'), {std::string(29, 'X'), std::string(29, 'X'), std::string(29, 'X')}},
    };
    for (const auto& c : cases) EXPECT_EQ(WrapAddress(c.text), c.lines) << c.text;
}

TEST(SegmentEncoding, ASegmentLineIsUpperCasedAndEndsInCrLf)
{
    // Only a to z change; a byte of the code page (0xE9) stays as it is.
    EXPECT_EQ(Segment("NAD").Add("se ").Pad("jos\xE9", 6).Blanks(2).Finish(), "NAD  SE JOS\xE9    \r\n");
    EXPECT_EQ(Segment("UNB", 156).Pad("IR8A", 6).Line().size(), 162u);
    EXPECT_EQ(Segment("UNH", 19).Pad("IREERN", 6).Add("011").Line(), "UNH" + B(16) + "IREERN011");
}

TEST(SegmentEncoding, StoredTextBecomesTheFilesCodePage)
{
    Logged log;
    // One byte per character, so the widths count characters.
    EXPECT_EQ(FileText("Jos\xC3\xA9", "Employee E01", "Name", log.Sink()), "JOS\xC9");
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(FileText("Li \xE4\xB8\xAD", "Employee E01", "Name", log.Sink()), "LI ?");
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].rfind("Employee E01 Name : the character ", 0), 0u) << log.messages[0];
}
