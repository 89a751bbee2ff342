// The IREERN message's lines against the field tables: the five headers, an
// IR8A group and a Supplementary group written out by hand from the tables,
// the trailers, and each finding with the line it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "submission/segment_envelope.h"
#include "submission/segment_ireern.h"
#include "tests/support/segment_values.h"

using namespace submission::crimson;
using core::Currency;
using core::Date;
using submission::EmployeeFacts;

namespace {

using segment_test::Cur;
using segment_test::B;
using segment_test::L;
using segment_test::Logged;

// Builds the employer that every header test starts from. The test reads it back as follows: batch
// "O" becomes "RFF  AWZO ", today becomes DTM 416 "20140220", and coReg loses its dot in the NAD
// line. erisDate is read back only in the Appendix 8B header, as DTM 417.
SegmentEmployer Employer()
{
    SegmentEmployer e;
    e.basisYear = "2013";
    e.companyType = "6";
    e.payerIdType = "8";
    e.emailAddr = "payroll@harbour.com.sg";
    e.coReg = "199912345.Z";
    e.companyName = "Harbour Front Trading Pte Ltd";
    e.telNo = "62345678";
    e.batch = "O";
    e.today = Date::FromYmd(2014, 2, 20);
    e.erisDate = Date::FromYmd(2013, 7, 1);
    return e;
}

// The NAD line of the employer: 8 + 12 + 239 + 60 + 10 + 50 + 30 = 409.
std::string EmployerNad()
{
    // Each part is padded to its width: 8 + reg no 10 + 2 = 12, 239 blanks, name 29 + 31 = 60, 10,
    // e-mail 22 + 28 = 50, 30. Name and e-mail are upper-cased.
    return "NAD  SE " + std::string("199912345Z") + B(2) + B(239) + "HARBOUR FRONT TRADING PTE LTD" + B(31) + B(10) +
           "PAYROLL@HARBOUR.COM.SG" + B(28) + B(30);
}

// The two commission periods "201301" and "201302" come back as DTM 159 20130101 and DTM 160
// 20130228, the last day of the second month. bonusDeclared1998 comes back as DTM 161.
IreernParameters Parameters()
{
    IreernParameters p;
    p.basisYear = "2013";
    p.prevYear = "2012";
    p.incomeTax = "T";
    p.commPayment = "M";
    p.commPeriod1 = "201301";
    p.commPeriod2 = "201302";
    p.bonusDeclared1998 = Date::FromYmd(2013, 11, 30);
    return p;
}

// A resident leaver hired before 1969 with commission, pay in lieu and benefits in kind.
IreernEmployee TanAhKow()
{
    // Most amounts carry cents so each MOA line shows the cut toward zero: 60000.99 gives 60000,
    // 5000.50 gives 5000, 300.40 gives 300 and -2.50 gives -2. Terminated inside the basis year
    // with a 1965 hire date gives AWV "Y".
    IreernEmployee e;
    EmployeeFacts& f = e.facts;
    f.empNo = "E01";
    f.name = "Tan Ah Kow";
    f.newIc = "S1234567D";
    f.addr1 = "8 Marina View";
    f.addr3 = "#12-01";
    f.postalCode = "018960";
    f.nationalCode = "SG";
    f.sex = "M";
    f.bankId = "7047";
    f.dob = Date::FromYmd(1950, 5, 17);
    f.terminated = Date::FromYmd(2013, 6, 15);
    e.hireDate = Date::FromYmd(1965, 4, 1);
    e.nationalityClaim = "301";
    e.occupationDesc = "Engineer";
    e.hasPayHistory = true;
    submission::WorkRow& w = e.work;
    w.grossWage = Cur("60000.99");
    w.bonus = Cur("5000.50");
    w.total = Cur("300.40");
    w.cpfEe = Cur("10200.90");
    w.valueInKind = Cur("1500.50");
    w.gratuity[0] = Cur("100");
    w.commission = Cur("1200.80");
    w.paymentInLieu = Cur("250");
    w.mosq = Cur("-2.50");
    return e;
}

// Left-aligns the amount in 13 characters after the three-character qualifier. L then appends the
// "\r\n" ending, which is why the length checks add 2 and the substring checks end in "\r\n".
std::string Moa(const char* q, const std::string& amount) { return L("MOA  " + std::string(q) + amount + B(13 - static_cast<int>(amount.size()))); }

}  // namespace

TEST(SegmentEnvelope, TheIr8aHeaderLineByLine)
{
    Logged log;
    // The IR8A header has 12 lines in order: UNB, UNH, BGM, five RFF, two DTM, NAD and COM. The
    // DTM 441 line carries the basis year 2013.
    const std::vector<std::string> lines = SegmentHeader(SegmentMessage::IR8A, Employer(), log.Sink());
    const std::vector<std::string> expected = {
        L("UNB" + B(153) + "IR8A  "),
        L("UNH" + B(16) + "IREERN011"),
        L("BGM  938"),
        L("RFF  AWJ0 "),
        L("RFF  AWK6 "),
        L("RFF  AWL08"),
        L("RFF  AWM8 "),
        L("RFF  AWZO "),
        L("DTM  4412013    602"),
        L("DTM  41620140220102"),
        L(EmployerNad()),
        L("COM  62345678" + B(12)),
    };
    EXPECT_EQ(lines, expected);
    // Field lengths without the line ending; 162 = "UNB" 3 + 153 blanks + "IR8A  " 6, and 409 is
    // the NAD sum worked out above.
    const std::size_t lengths[] = {162, 28, 8, 10, 10, 10, 10, 10, 19, 19, 409, 25};
    // The message reports the line number 1-based so a failure points at the header line as
    // counted in the tables.
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), lengths[i] + 2) << "line " << i + 1;
    EXPECT_TRUE(log.messages.empty());
}

TEST(SegmentEnvelope, TheHeadersOfTheFiveMessagesDifferOnlyWhereTheTableSays)
{
    // Batch "A" makes every case end its AWZ line with "A" instead of the "O" written in the IR8A
    // test.
    SegmentEmployer amended = Employer();
    amended.batch = "A";
    struct Case {
        SegmentMessage message;
        // Only the lines that change per message. Supplementary keeps the IR8A UNB and UNH but
        // dates DTM 441 to the previous year 2012. IR8S and Appendix 8A write RFF lines of 9
        // characters, and Appendix 8B adds DTM 417 from erisDate.
        std::vector<std::string> differing;  // lines 1, 2, then the RFF and DTM lines
    } cases[] = {
        {SegmentMessage::Supplementary,
         {"UNB" + B(153) + "IR8A  ", "UNH" + B(16) + "IREERN011", "RFF  AWJ0 ", "RFF  AWK6 ", "RFF  AWL08",
          "RFF  AWM8 ", "RFF  AWZA ", "DTM  4412012    602", "DTM  41620140220102"}},
        {SegmentMessage::IR8S,
         {"UNB" + B(153) + "IR8S  ", "UNH" + B(16) + "IRCPPF011", "RFF  AWJ0", "RFF  AWK6", "RFF  AWM8",
          "RFF  AWZA ", "DTM  4412013    602", "DTM  41620140220102"}},
        {SegmentMessage::Appendix8A,
         {"UNB" + B(153) + "IRA8A ", "UNH" + B(16) + "IRVBIK011", "RFF  AWJ0", "RFF  AWK6", "RFF  AWM8",
          "RFF  AWZA ", "DTM  4412013    602", "DTM  41620140220102"}},
        {SegmentMessage::Appendix8B,
         {"UNB" + B(153) + "IRA8B ", "UNH" + B(16) + "IRESOP011", "RFF  AWH0 ", "RFF  AWI6", "RFF  AWJ13",
          "RFF  AWK8 ", "RFF  AWLA", "DTM  4412013    602", "DTM  41620140220102", "DTM  41720130701102"}},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines = SegmentHeader(c.message, amended, nullptr);
        // ASSERT stops the case before the indexing below if the count is off. BGM, NAD and COM
        // are the three lines every message shares.
        ASSERT_EQ(lines.size(), c.differing.size() + 3) << static_cast<int>(c.message);  // + BGM, NAD, COM
        // The expected header is rebuilt in message order: the two differing envelope lines, the
        // shared BGM, the remaining differing RFF and DTM lines, then the shared NAD and COM.
        std::vector<std::string> expected = {L(c.differing[0]), L(c.differing[1]), L("BGM  938")};
        for (std::size_t i = 2; i < c.differing.size(); ++i) expected.push_back(L(c.differing[i]));
        expected.push_back(L(EmployerNad()));
        expected.push_back(L("COM  62345678" + B(12)));
        EXPECT_EQ(lines, expected) << static_cast<int>(c.message);
    }
}

TEST(SegmentEnvelope, HeaderChecksAreLoggedAndTheLinesWrittenAllTheSame)
{
    // Three findings at once: an unaccepted company type, an empty payer ID type and no company
    // year. A name of 70 characters is also used to show that header lines are still written.
    SegmentEmployer e = Employer();
    e.companyType = "3";
    e.payerIdType = "";
    e.companyYearFound = false;
    e.companyName = std::string(70, 'N');
    Logged ir8a;
    const std::vector<std::string> lines = SegmentHeader(SegmentMessage::IR8A, e, ir8a.Sink());
    // The rejected company type "3" is still written into AWK.
    EXPECT_EQ(lines[4], L("RFF  AWK3 "));
    // The empty payer ID type leaves AWM one character short.
    EXPECT_EQ(lines[6], L("RFF  AWM "));  // 9 characters
    // 259 = 8 + 12 + 239, where the name field starts in the employer NAD line.
    EXPECT_EQ(lines[10].substr(259, 60), std::string(60, 'N'));  // a 70-character name is cut to 60
    // 409 + 2 for the line ending: the cut name keeps the line at its table width.
    EXPECT_EQ(lines[10].size(), 411u);
    EXPECT_EQ(ir8a.messages, (std::vector<std::string>{
                                 "Invalid Payer Company Type!. Please select Company Type in Parameter Setup",
                                 "Invalid Payer ID Type!. Please select Payer ID Type in Parameter Setup",
                                 "Company not found !"}));

    // "Company not found !" belongs to IR8A, IR8S and Appendix 8B; the type checks to IR8A alone.
    for (SegmentMessage m : {SegmentMessage::IR8S, SegmentMessage::Appendix8B, SegmentMessage::Appendix8A,
                             SegmentMessage::Supplementary}) {
        // A fresh log per message, so each case sees only that message's findings.
        Logged log;
        const std::vector<std::string> h = SegmentHeader(m, e, log.Sink());
        // Only IR8S and Appendix 8B are expected to log "Company not found !". Appendix 8A and
        // Supplementary log nothing for the same employer.
        const bool found = m == SegmentMessage::IR8S || m == SegmentMessage::Appendix8B;
        EXPECT_EQ(log.messages, found ? std::vector<std::string>{"Company not found !"} : std::vector<std::string>{})
            << static_cast<int>(m);
        // IR8S writes the empty payer ID type as "0" in AWM (index 5: UNB, UNH, BGM, AWJ, AWK,
        // AWM) rather than a blank as IR8A does.
        if (m == SegmentMessage::IR8S) { EXPECT_EQ(h[5], L("RFF  AWM0")); }
        // Appendix 8B carries the payer ID type in AWK (index 6) and writes the empty value as
        // "0".
        if (m == SegmentMessage::Appendix8B) { EXPECT_EQ(h[6], L("RFF  AWK0 ")); }
    }
    // SecurityLine takes no employer and gives a fixed line.
    EXPECT_EQ(SecurityLine(), L("RES  ZZ"));
}

TEST(SegmentIreern, AnIr8aGroupFieldByField)
{
    Logged log;
    IreernWriter w(Parameters(), log.Sink());
    // One group of 58 lines: LIN and 16 RFF, NAD PE, 27 MOA, 11 DTM and 2 FTX.
    const std::vector<std::string> g = w.Detail(TanAhKow());
    // NAD PE: 8 + payee 12 + 29 + occupation 30 + 40 + three address lines of 30
    // with 5 after each + name 80 + 282 + postal 6 + country 3 = 595.
    const std::string nad = "NAD  PE " + std::string("S1234567D") + B(3) + B(29) + "ENGINEER" + B(22) + B(40) +
                            "8 MARINA VIEW,,#12-01" + B(9) + B(5) + B(30) + B(5) + B(30) + B(5) + "TAN AH KOW" +
                            B(70) + B(282) + "018960" + B(3);
    // The address field joins addr1, the empty addr2 and addr3 with commas into the first
    // 30-character line (21 + 9). The upper-cased occupation fills 8 of its 30.
    const std::vector<std::string> expected = {
        L("LIN  1   "),
        L("RFF  AWJ1  "),
        L("RFF  AWM1  "),    // NRIC
        L("RFF  AWO301"),    // N1CLAIM unpadded
        L("RFF  AWPM  "),
        L("RFF  AWQY  "),    // value in kind 1500.50
        L("RFF  AWRN  "),    // no S45
        L("RFF  AWSF  "),    // no record of his own: the employer bears the tax ("T")
        L("RFF  AWTY  "),    // GRATUITY1 100
        L("RFF  AWUN  "),    // no GRATUITY2
        L("RFF  AWVY  "),    // hired 1965, left 15 June 2013
        L("RFF  AWWY  "),    // pay history and a payment in lieu
        L("RFF  AWXM  "),    // commission, paid monthly
        L("RFF  AWBC  "),    // a local address
        L("RFF  AWCN  "),
        L("RFF  AWD   "),    // GRATUITY2 is 0
        L("RFF  AWEC  "),    // bank 7047
        L(nad),
        Moa("128", "65300"),  // 60000 + 5000 + 300 + 0, each cut first
        Moa("367", "0"), Moa("368", "10200"), Moa("67 ", "0"), Moa("776", "60000"), Moa("369", "5000"),
        Moa("340", "0"), Moa("275", "300"), Moa("265", "1200"), Moa("341", "0"), Moa("342", "0"), Moa("343", "0"),
        Moa("344", "0"), Moa("345", "0"), Moa("346", "0"), Moa("347", "0"), Moa("348", "0"), Moa("349", "0"),
        Moa("350", "0"), Moa("351", "1500"), Moa("352", "0"),
        Moa("366", "-2"),  // a negative amount keeps its sign, cut toward zero
        Moa("370", "0"), Moa("371", "0"), Moa("372", "0"), Moa("373", "0"), Moa("374", "0"),
        L("DTM  32919500517"),
        L("DTM  15520130101"),  // hired before the basis year
        L("DTM  15620130615"),  // left within it
        L("DTM  15719650401"),
        L("DTM  15820130615"),
        L("DTM  15920130101"),  // commission from January
        L("DTM  16020130228"),  // to the end of February 2013
        L("DTM  16120131130"),  // the year's bonus declaration
        L("DTM  162" + B(8)),
        L("DTM  163" + B(8)),
        L("DTM  164" + B(8)),
        L("FTX  AEV" + B(26) + B(60)),
        L("FTX  AEW" + B(26) + "CENTRAL PROVIDENT FUND" + B(38)),
    };
    // ASSERT first so the indexed loop below never reads past a short result.
    ASSERT_EQ(g.size(), 58u);
    for (std::size_t i = 0; i < g.size(); ++i) EXPECT_EQ(g[i], expected[i]) << "line " << i + 1;
    // Streaming front() here is only reached when the log is non-empty, since gtest evaluates the
    // message only on failure.
    EXPECT_TRUE(log.messages.empty()) << log.messages.front();

    // Trailer is called after Detail on the same writer, and its totals equal the one group's cut
    // amounts. These are 65300, 60000, 5000, 300, 10200 and -2, matching MOA 128, 776, 369, 275,
    // 368 and 366.
    const std::vector<std::string> t = w.Trailer();
    const std::vector<std::string> trailer = {
        L("RFF  AWJ2     "), L("RFF  AWY1     "),
        Moa("353", "65300"), Moa("354", "60000"), Moa("355", "5000"), Moa("356", "0"), Moa("357", "300"),
        Moa("358", "0"),     Moa("359", "10200"), Moa("360", "0"),    Moa("361", "-2"), Moa("362", "0"),
        Moa("363", "0"),     Moa("364", "0"),
    };
    EXPECT_EQ(t, trailer);
}

TEST(SegmentIreern, ASupplementaryGroupIsMostlyFixed)
{
    // Starts from the IR8A employee and clears the work row, so only bonus 5000.75 and CPF 500 are
    // non-zero.
    IreernEmployee e = TanAhKow();
    e.work = {};
    e.work.bonus = Cur("5000.75");
    e.work.cpfEe = Cur("500");
    // Hired in June 2012 inside the previous year, with no leaving date, so AWV and AWW read "N".
    e.hireDate = Date::FromYmd(2012, 6, 10);
    e.facts.terminated = Date();
    // fundLevy "PR" gives AWO "300" even though nationalityClaim is still "301".
    e.facts.fundLevy = "PR";  // and no category: "300" whatever the nationality
    // A missing occupation logs a finding, and NONE is written in the NAD occupation field.
    e.occupationDesc.reset();
    Logged log;
    IreernWriter w(Parameters(), log.Sink());
    const std::vector<std::string> g = w.SupplementDetail(e);
    ASSERT_EQ(g.size(), 58u);
    const std::vector<std::string> identity = {
        L("LIN  1   "),   L("RFF  AWJ1  "), L("RFF  AWM1  "), L("RFF  AWO300"), L("RFF  AWPM  "),
        L("RFF  AWQN  "), L("RFF  AWRN  "), L("RFF  AWSF  "), L("RFF  AWTN  "), L("RFF  AWUN  "),
        L("RFF  AWVN  "), L("RFF  AWWN"),   L("RFF  AWX   "), L("RFF  AWBC  "), L("RFF  AWCN  "),
        L("RFF  AWD   "), L("RFF  AWEC  "),
    };
    for (std::size_t i = 0; i < identity.size(); ++i) EXPECT_EQ(g[i], identity[i]) << "line " << i + 1;
    // 49 = 8 + payee 12 + 29, the start of the 30-character occupation field in NAD PE.
    EXPECT_EQ(g[17].substr(49, 30), "NONE" + B(26));
    int zeroes = 0;
    // Indices 18 to 44 are the 27 MOA lines; substr(8) skips "MOA  " and the qualifier.
    for (int i = 18; i < 45; ++i) zeroes += g[i].substr(8) == "0" + B(12) + "\r\n";
    // 24 of 27 are zero; the three others are MOA 128, 368 and 369, checked next.
    EXPECT_EQ(zeroes, 24);
    // MOA 128 holds only the bonus here: 5000.75 cut to 5000.
    EXPECT_EQ(g[18], Moa("128", "5000"));
    EXPECT_EQ(g[20], Moa("368", "500"));
    EXPECT_EQ(g[23], Moa("369", "5000"));
    // Indices 45 to 55 are the 11 DTM lines. The Supplementary group dates the period to the
    // previous year: 20120101 to 20121231, with the bonus declaration on 20121231.
    const std::vector<std::string> dates(g.begin() + 45, g.begin() + 56);
    EXPECT_EQ(dates, (std::vector<std::string>{
                         L("DTM  32919500517"), L("DTM  15520120101"), L("DTM  15620121231"),
                         L("DTM  15720120101"),  // hired within the year before
                         L("DTM  158" + B(8)), L("DTM  159" + B(8)), L("DTM  160" + B(8)), L("DTM  16120121231"),
                         L("DTM  162" + B(8)), L("DTM  163" + B(8)), L("DTM  164" + B(8))}));
    EXPECT_EQ(g[56], L("FTX  AEV" + B(60)));  // 68 characters: no filler of 26
    EXPECT_EQ(g[57], L("FTX  AEW" + B(26) + "CENTRAL PROVIDENT FUND" + B(38)));
    EXPECT_EQ(log.messages, std::vector<std::string>{"Employee E01 Occupation description cannot be blank!"});

    // The trailer keeps 14 lines; its non-zero totals follow the Supplementary group's MOA 128,
    // 369 and 368.
    const std::vector<std::string> t = w.Trailer();
    ASSERT_EQ(t.size(), 14u);
    EXPECT_EQ(t[2], Moa("353", "5000"));
    EXPECT_EQ(t[4], Moa("355", "5000"));
    EXPECT_EQ(t[8], Moa("359", "500"));
    // Each remaining total is written as a zero, never left blank.
    for (int i : {3, 5, 6, 7, 9, 10, 11, 12, 13}) EXPECT_EQ(t[i].substr(8), "0" + B(12) + "\r\n") << i;
}

TEST(SegmentIreern, EachFindingIsLoggedAndItsLineWritten)
{
    struct Case {
        const char* name;
        // A captureless lambda converts to this function pointer; it may change the employee, the
        // parameters or both.
        void (*change)(IreernEmployee&, IreernParameters&);
        // Line numbers are 1-based as in the tables; 0 means only the log is checked.
        int line;  // 1-based; 0: no line to check
        std::string expectedLine;
        std::vector<std::string> messages;
    } cases[] = {
        {"no identity number",
         [](IreernEmployee& e, IreernParameters&) { e.facts.newIc.clear(); }, 3, L("RFF  AWM"),
         {"NRIC, FIN/Income Tax No, Employment Pass & Passport Number is empty. Employee ID: E01",
          "Employee E01 passport cannot be blank !"}},
        {"FIN not beginning F or G",
         [](IreernEmployee& e, IreernParameters&) { e.facts.newIc.clear(), e.facts.incomeTaxAcNo = "X1234567K"; },
         3, L("RFF  AWM2  "), {"Invalid Fin Number# Employee ID: E01"}},
        {"work permit without the blank",
         [](IreernEmployee& e, IreernParameters&) { e.facts.newIc.clear(), e.facts.empPassAcNo = "W12345678"; },
         3, L("RFF  AWM4  "), {"Invalid WP Number# Employee ID: E01"}},
        {"work permit with the blank passes",
         [](IreernEmployee& e, IreernParameters&) { e.facts.newIc.clear(), e.facts.empPassAcNo = "W 1234567"; },
         3, L("RFF  AWM4  "), {}},
        {"nationality without an IRAS code",
         [](IreernEmployee& e, IreernParameters&) { e.nationalityClaim = ""; }, 4, L("RFF  AWO"),
         {"Employee # E01 blank IRAS national_code ID : SG"}},
        {"no nationality row", [](IreernEmployee& e, IreernParameters&) { e.nationalityClaim.reset(); }, 4,
         L("RFF  AWO999"), {}},
        {"no sex", [](IreernEmployee& e, IreernParameters&) { e.facts.sex.clear(); }, 5, L("RFF  AWP  "),
         {"Employee No E01 Sex cannot be blank !"}},
        {"his own record says who bears the tax, over the employer's choice",
         [](IreernEmployee& e, IreernParameters&) { e.extra.incomeTax = "P"; }, 8, L("RFF  AWSP  "), {}},
        {"his own record with a letter the file does not take: not borne",
         [](IreernEmployee& e, IreernParameters&) { e.extra.incomeTax = "X"; }, 8, L("RFF  AWSN  "), {}},
        {"overseas address without a nationality row",
         [](IreernEmployee& e, IreernParameters&) { e.facts.isEaOld = "F", e.nationalityClaim.reset(); }, 14,
         L("RFF  AWBF  "), {"Employee No E01  Invalid Country Code!"}},
        {"local address without postal code",
         [](IreernEmployee& e, IreernParameters&) { e.facts.postalCode.clear(); }, 0, "",
         {"Employee E01 Postal code cannot be blank!"}},
        {"director's fee without the approval date",
         [](IreernEmployee& e, IreernParameters&) { e.work.directorFee = Cur("8000"); }, 54, L("DTM  162" + B(8)),
         {"Director Fee is not zero, Director approval date cannot be blank !  Empcode : E01"}},
        {"no date of birth", [](IreernEmployee& e, IreernParameters&) { e.facts.dob = Date(); }, 46,
         L("DTM  329" + B(8)), {"Employee E01 DOB cannot be blank!"}},
        {"no hire date: blank, never 1899",
         [](IreernEmployee& e, IreernParameters&) { e.hireDate = Date::FromSerial(0); }, 49, L("DTM  157" + B(8)),
         {"Employee E01 Hire date cannot be blank!"}},
        {"no hire date counts as before 1969 for a leaver of the year",
         [](IreernEmployee& e, IreernParameters&) { e.hireDate = Date(); }, 11, L("RFF  AWVY  "),
         {"Employee E01 Hire date cannot be blank!"}},
        {"a commission period that is no period",
         [](IreernEmployee&, IreernParameters& p) { p.commPeriod2 = "2013AB"; }, 52, L("DTM  160" + B(8)),
         {"Employee E01 Commission period to : 2013AB is not valid!"}},
        {"no bonus declaration date",
         [](IreernEmployee&, IreernParameters& p) { p.bonusDeclared1998 = Date(); }, 53, L("DTM  161" + B(8)),
         {"Employee E01 Bonus declaration date cannot be blank!"}},
        {"a negative GRATUITY2 says Y but writes 0",
         [](IreernEmployee& e, IreernParameters&) { e.work.gratuity[1] = Cur("-40"); }, 44, Moa("373", "0"), {}},
        {"an amount wider than its line: its first 13 digits, logged by its qualifier",
         [](IreernEmployee& e, IreernParameters&) { e.work.pension = Cur("12345678901234"); }, 28,
         Moa("341", "1234567890123"), {"Employee E01 MOA 341 : 12345678901234 exceeds the Max length 13 chars"}},
    };
    // Each case starts from the same employee and parameters, so a finding is seen alone.
    for (const auto& c : cases) {
        IreernEmployee e = TanAhKow();
        IreernParameters p = Parameters();
        // Examples from the table: a FIN not starting with F or G still writes AWM2 but logs. "W
        // 1234567" with the blank passes without a message. An empty nationality code writes a
        // bare AWO and logs, while a missing nationality row writes 999 silently.
        c.change(e, p);
        Logged log;
        IreernWriter w(p, log.Sink());
        const std::vector<std::string> g = w.Detail(e);
        // Findings never drop a line: every case keeps the full 58-line group.
        ASSERT_EQ(g.size(), 58u) << c.name;
        // A 14-digit pension keeps its first 13 digits in MOA 341. A serial-0 hire date is written
        // blank, not as a date.
        if (c.line) { EXPECT_EQ(g[c.line - 1], c.expectedLine) << c.name; }
        EXPECT_EQ(log.messages, c.messages) << c.name;
    }
}
