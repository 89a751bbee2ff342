// The IRESOP message (the Appendix 8B file) against its tables: the number
// forms, an employee's lines written out by hand with an ESOP exercise and a
// pre-2003 ERIS row, the per-group line count, the "710" rule, a value too
// wide for its field, and the trailer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "submission/segment_iresop.h"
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

// Every row shares group 1 and one plan company. The registration number loses its dot, and the
// upper-cased name is written as two 20-character parts with 15 blanks between, as kPlanCompany
// shows.
ShareRow Row(const char* type, const char* shareType, Date granted, Date exercised)
{
    ShareRow r;
    r.grpId = 1;
    r.type = type;
    r.rcbNo = "199912345.Z";
    r.companyName = "Velmarin Holdings Limited Singapore Branch";
    r.shareType = shareType;
    r.dateSog = granted;
    r.dateEso = exercised;
    return r;
}

// The managing director: an ESOP granted in 2010 and exercised in June 2013,
// and an ERIS row of an ESOP granted in 2001.
IresopEmployee Director()
{
    // Three rows: an ESOP exercised in the basis year, an ERIS row with a 2001 grant, and a
    // remarks row that no section writes.
    IresopEmployee e;
    e.facts.empNo = "E01";
    e.facts.name = "Tan Chee Meng";
    e.facts.newIc = "S1234567D";
    e.facts.sex = "M";
    e.facts.dob = Date::FromYmd(1956, 4, 12);
    e.nationalityClaim = "301";
    ShareRow esop = Row("A_ESOP", "ESOP", Date::FromYmd(2010, 5, 3), Date::FromYmd(2013, 6, 14));
    esop.priceSo = Cur("1.20");
    esop.mktValSog = Cur("1.2");
    esop.mktValEso = Cur("1.85");
    esop.numShareAcq = 20000;
    esop.grossNqte = Cur("13000");
    esop.grossSog = Cur("13000.5");
    ShareRow eris = Row("D_ERIS", "ESOP", Date::FromYmd(2001, 3, 1), Date::FromYmd(2013, 9, 1));
    eris.priceSo = Cur("0.5");
    eris.mktValSog = Cur("0.8");
    eris.mktValEso = Cur("1.3");
    eris.eris = 1234.5;
    eris.numShareAcq = 1000.25;
    eris.grossNqte = Cur("400");
    eris.grossSog = Cur("500");
    ShareRow remark = Row("REM", "", Date(), Date());  // the page's remarks: never written
    e.rows = {esop, eris, remark};
    return e;
}

// P pads the value to the field width, which differs by section: 9 or 10 or 11 in sections 1 to 3,
// and 12 in section 4.
std::string Moa(const char* q, const std::string& v, int width) { return L("MOA  " + std::string(q) + P(v, width)); }
// Every DTM line carries the 8-digit date, 27 blanks, then "102".
std::string Dtm(const char* q, const std::string& date) { return L("DTM  " + std::string(q) + P(date, 8) + B(27) + "102"); }

const std::string kPlanCompany = P("199912345Z", 12) + B(29) + "VELMARIN HOLDINGS LI" + B(15) + "MITED SINGAPORE BRAN";

}  // namespace

TEST(SegmentIresop, TheNumberForms)
{
    // FiveDecimals and TwoDecimals always print that many decimals, keeping the sign.
    EXPECT_EQ(FiveDecimals(Cur("1.5")), "1.50000");
    EXPECT_EQ(FiveDecimals(Cur("-0.5")), "-0.50000");
    EXPECT_EQ(FiveDecimals(Cur("1000")), "1000.00000");
    EXPECT_EQ(TwoDecimals(Cur("1500")), "1500.00");
    EXPECT_EQ(TwoDecimals(Cur("-12.5")), "-12.50");
    // Halves round away from zero.
    EXPECT_EQ(TwoDecimals(Cur("0.005")), "0.01");  // halves away from zero
    // PlainNumber prints no trailing zeros for both Currency and double.
    EXPECT_EQ(PlainNumber(Cur("1500")), "1500");
    EXPECT_EQ(PlainNumber(Cur("1234.5")), "1234.5");
    EXPECT_EQ(PlainNumber(Cur("-0.25")), "-0.25");
    EXPECT_EQ(PlainNumber(1234.5), "1234.5");
    EXPECT_EQ(PlainNumber(0.1), "0.1");
}

TEST(SegmentIresop, AnEmployeesLinesByHand)
{
    Logged log;
    IresopWriter writer(log.Sink());
    const std::vector<std::string> lines = writer.Detail(Director());

    // Fixed lines are 34: 7 for identity, the four GIS lines, the section totals and the three
    // cross-section totals. The section 1 row adds 13 lines and the ERIS row adds 14.
    std::vector<std::string> expected = {
        L("LIN  1     LN1"),
        L("RFF  AWM1  "),
        L("RFF  AWN1  "),
        L("RFF  AWO301"),
        L("RFF  AWPM  "),
        L("NAD  PE " + P("S1234567D", 12) + B(204) + P("TAN CHEE MENG", 80)),
        Dtm("329", "19560412"),
        // Section 1: the 2010 grant is an other row.
        L("GIS  ESOP "),
        L("LIN  1     LN2"),
        L("RFF  AWQESOP "),
        L("RFF  AWR8    "),
        L("RFF  AWAESOP "),
        L("NAD  R1 " + kPlanCompany),
        Moa("300", "1.20000", 9),
        Moa("301", "1.85000", 9),
        Moa("302", "13000", 10),
        Moa("303", "13000.5", 10),
        Moa("350", "1.20", 9),
        Dtm("400", "20130614"),
        Dtm("401", "20100503"),
        L("QTY  500" + P("20000", 7)),
        Moa("304", "0.00", 11),
        Moa("305", "0.00", 11),
        Moa("351", "13000.00", 11),
        Moa("352", "13000.50", 11),
        // Sections 2 and 3 without rows: their GIS lines and totals.
        L("GIS  EESOP"),
        Moa("317", "0.00", 11),
        Moa("318", "0.00", 11),
        Moa("319", "0.00", 11),
        Moa("353", "0.00", 11),
        Moa("354", "0.00", 11),
        Moa("355", "0.00", 11),
        L("GIS  CSOP "),
        Moa("337", "0.00", 11),
        Moa("338", "0.00", 11),
        Moa("339", "0.00", 11),
        Moa("601", "0.00", 11),
        Moa("356", "0.00", 11),
        Moa("357", "0.00", 11),
        Moa("358", "0.00", 11),
        // The cross-section totals take the ERIS row, whatever its grant date.
        Moa("602", "13500.50", 11),  // 13000.50 + 500
        Moa("603", "0.00", 11),
        Moa("604", "13400.00", 11),  // 13000 + 400
        L("GIS  NSOP "),
        L("LIN  1     LN5"),
        L("RFF  AWYNSOP "),
        L("RFF  AWZ     "),
        L("RFF  AWBESOP "),
        L("NAD  R4 " + kPlanCompany),
        Moa("340", "0.50000", 12),
        Moa("341", "0.80000", 12),
        Moa("342", "1.30000", 12),
        Moa("343", "1234.5", 12),
        Moa("344", "400", 12),
        Moa("345", "500", 12),
        Dtm("430", "20010301"),
        Dtm("431", "20130901"),
        L("QTY  530" + P("1000.25", 12)),
        // The ESOP granted before 2003 stays out of its section's totals.
        Moa("346", "0.00", 11),
        Moa("347", "0.00", 11),
        Moa("348", "0.00", 11),
    };
    // The remark row writes nothing.
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(lines.size(), 34u + 13 + 14);
    // The ERIS row logs this same message three times.
    EXPECT_EQ(log.messages, std::vector<std::string>(3, "Employee#E01 Invalid date in ERIS record"));

    const std::vector<std::string> trailer = writer.Trailer();
    ASSERT_EQ(trailer.size(), 25u);
    EXPECT_EQ(trailer[0], L("RFF  AWW2     "));
    EXPECT_EQ(trailer[1], L("RFF  AWX1     "));
    // Maps a qualifier to its trailer index: 710 sits at 2 after the two RFF lines, and 25 lines
    // cover 710 to 732.
    auto total = [&](int q) { return trailer[static_cast<std::size_t>(q - 710 + 2)]; };
    EXPECT_EQ(total(710), L("MOA  710" + P("0.00", 15)));
    // The trailer totals repeat the group's figures: 719 = 13000.00 as in MOA 351, 727 = 13500.50
    // as in 602, 729 = 13400.00 as in 604.
    EXPECT_EQ(total(719), L("MOA  719" + P("13000.00", 15)));
    EXPECT_EQ(total(720), L("MOA  720" + P("13000.50", 15)));
    EXPECT_EQ(total(727), L("MOA  727" + P("13500.50", 15)));
    EXPECT_EQ(total(729), L("MOA  729" + P("13400.00", 15)));
    EXPECT_EQ(total(732), L("MOA  732" + P("0.00", 15)));
}

TEST(SegmentIresop, ANegativePre2003GainIsWrittenButNotAddedToSevenTen)
{
    IresopEmployee e = Director();
    // With no grant date the row is taken as pre-2003.
    ShareRow old = Row("A_ESOP", "ESOP", Date(), Date::FromYmd(2013, 2, 1));  // no grant date: pre-2003
    old.numShareAcq = 100;
    old.grossNqte = Cur("-20.5");
    e.rows = {old};
    IresopWriter writer(nullptr);
    const std::vector<std::string> lines = writer.Detail(e);
    // The negative gain is written as is in MOA 302, in 304 and in 603, and it reaches trailer
    // 728.
    EXPECT_EQ(lines[15], Moa("302", "-20.5", 10));
    EXPECT_EQ(lines[21], Moa("304", "-20.50", 11));
    EXPECT_EQ(lines[41], Moa("603", "-20.50", 11));
    // MOA 710 stays 0.00 because the negative pre-2003 gain is not added to it.
    EXPECT_EQ(writer.Trailer()[2], L("MOA  710" + P("0.00", 15)));
    EXPECT_EQ(writer.Trailer()[20], L("MOA  728" + P("-20.50", 15)));
}

TEST(SegmentIresop, RowsOfEverySectionAndTheirCount)
{
    IresopEmployee e = Director();
    // An ESOW of 1999 is an other row; a row without shares or off the pages is not written.
    ShareRow esow = Row("B_EESOP", "ESOW", Date::FromYmd(1999, 1, 4), Date::FromYmd(2013, 3, 1));
    esow.numShareAcq = 10;
    esow.eesop = Cur("100");
    // No shares and no exercise date: not written.
    ShareRow none = Row("C_CSOP", "ESOP", Date::FromYmd(2011, 1, 1), Date());
    ShareRow offPage = Row("C_CSOP", "ESOP", Date::FromYmd(2011, 1, 1), Date());
    offPage.numShareAcq = 5;
    // Group 10000 is not written here, but HasShareAcquisition below still counts it.
    offPage.grpId = 10000;
    ShareRow csop = Row("C_CSOP", "ESOP", Date::FromYmd(2011, 1, 1), Date::FromYmd(2013, 11, 11));
    // 0.5 shares round to 1 in QTY 520.
    csop.numShareAcq = 0.5;  // rounds to 1
    csop.csop = Cur("7.25");
    e.rows.insert(e.rows.end(), {esow, none, offPage, csop});
    IresopWriter writer(nullptr);
    const std::vector<std::string> lines = writer.Detail(e);
    // Besides the 13 and 14 of Director(), the esow and csop rows add 14 lines each; none and
    // offPage add nothing.
    EXPECT_EQ(lines.size(), 34u + 13 + 14 * 3);
    EXPECT_NE(std::find(lines.begin(), lines.end(), Moa("353", "100.00", 11)), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), L("QTY  520" + P("1", 7))), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), Moa("356", "7.25", 11)), lines.end());
    EXPECT_TRUE(HasShareAcquisition({offPage}));  // every page counts for whether he is written
    EXPECT_FALSE(HasShareAcquisition({none}));
}

TEST(SegmentIresop, AValueTooWideIsLoggedAndKeepsItsWidth)
{
    Logged log;
    IresopEmployee e = Director();
    // A price of 1000 prints as "1000.00000", 10 characters.
    e.rows[0].priceSo = Cur("1000");
    e.rows[1].priceSo = Cur("1000");
    const std::vector<std::string> lines = IresopWriter(log.Sink()).Detail(e);
    // Sections 1 to 3 keep the first 9 characters of the value and log the finding.
    EXPECT_EQ(lines[13], L("MOA  3001000.0000"));               // cut to 9 in sections 1 to 3
    // The 12-character section 4 field holds it whole, so no cut there.
    EXPECT_EQ(lines[49], Moa("340", "1000.00000", 12));          // whole in section 4
    ASSERT_FALSE(log.messages.empty());
    EXPECT_EQ(log.messages[0], "Employee E01 MOA 300 : 1000.00000 exceeds the Max length 9 chars");
}

TEST(SegmentIresop, IdentityFindings)
{
    Logged log;
    IresopEmployee e = Director();
    // An empty identity number, sex and nationality code each log and leave their RFF line short
    // or blank.
    e.facts.newIc.clear();
    e.facts.sex.clear();
    e.nationalityClaim = "";
    const std::vector<std::string> lines = IresopWriter(log.Sink()).Detail(e);
    EXPECT_EQ(lines[2], L("RFF  AWN"));
    EXPECT_EQ(lines[3], L("RFF  AWO"));
    EXPECT_EQ(lines[4], L("RFF  AWP  "));
    // With no nationality row at all, 999 is written; this writer has no sink, so log keeps only
    // the first writer's messages.
    e.nationalityClaim.reset();
    EXPECT_EQ(IresopWriter(nullptr).Detail(e)[3], L("RFF  AWO999"));  // no nationality row
    // The order of the first four messages is checked; the passport message comes after the sex
    // message.
    EXPECT_EQ(std::vector<std::string>(log.messages.begin(), log.messages.begin() + 4),
              (std::vector<std::string>{
                  "NRIC, FIN/Income Tax No, Employment Pass & Passport Number is empty. Employee ID: E01",
                  "Employee No : E01 Nationlity code cannot be blank !", "Employee No : E01 Sex cannot be blank !",
                  "Employee E01 passport cannot be blank !"}));
}
