// The IR8A records one at a time: the validations of the header and of the
// details with their exact messages, the fields they leave, and the pieces the
// records are made of (payee ID, address lines).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "computation/data_module4.h"
#include "platform/db/row_stream.h"
#include "tests/support/itf_fixture.h"
#include "submission/ir8a_records.h"
#include "submission/record_lookups.h"

namespace {

using namespace itf_test;
using core::Currency;
using core::Date;
using submission::AdditionalRecord;
using submission::EmployeeFacts;
using submission::WorkRow;
using submission::YearParameters;

// At takes a 1-based column, as the record layout numbers its fields, so At(line, 2, 13) returns
// the characters at indices 1 to 13; substr throws std::out_of_range if from - 1 lies past the end
// of the line.
std::string At(const std::string& line, int from, int width) { return line.substr(from - 1, width); }

// Builds single record lines without a full run: on top of ItfFixture's connection and state it
// sets up the lookups that an IR8ARecords needs.
class ItfRecords : public ItfFixture {
protected:
    void SetUp() override
    {
        ItfFixture::SetUp();
        // The NAT code "XX" has a row but no further column; the cases that set nationalCode to
        // "XX" rely on it.
        Insert(conn, "CODE", {{"CATEGORY", T("NAT")}, {"CODE", T("XX")}});  // no IRAS code
        // The members are std::optional so they can be built here, after the base SetUp, and in
        // this order: lookups takes dm4, codes, nat and log, so all of them must exist before it.
        dm4.emplace(conn, state, reporter);
        codes.emplace(conn, "CODE");
        nat.emplace(conn, "CODE");
        log.emplace(conn, kUser, flags);
        lookups.emplace(*dm4, *codes, *nat, state, "2013", *log);
    }

    // These parameters pass the header checks; each header case changes one field of a fresh copy.
    static YearParameters Params()
    {
        YearParameters p;
        p.basisYear = "2013";
        p.prevYearText = "2012";
        p.companyType = "6";
        p.payerIdType = "8";
        p.authorisedPerson = "Tan Mei Ling";
        p.companyName = "Harbourline Trading Pte Ltd";
        p.coReg = "199912345K";
        // The commission period "201301" to "201312" is written in the detail as
        // "2013010120131231", as the commission case expects.
        p.commPeriod1 = "201301";
        p.commPeriod2 = "201312";
        p.commPayment = "M";
        p.bonusDeclared1998 = Date::FromYmd(2013, 11, 29);
        p.directorApproval = Date::FromYmd(2013, 4, 26);
        p.batch = "O";
        p.today = kRunDay;
        return p;
    }
    // An employee whose detail logs no message (the "clean" case); each detail case changes one
    // thing from it.
    static EmployeeFacts Clean()
    {
        EmployeeFacts e;
        e.empNo = "E09";
        e.name = "Clean Case";
        e.newIc = "S7654321A";
        e.addr1 = "2 Orchard Road";
        e.postalCode = "238801";
        e.nationalCode = "SG";
        e.sex = "F";
        e.occupation = "CLK";
        e.dob = Date::FromYmd(1988, 8, 8);
        e.hired = Date::FromYmd(2010, 1, 4);
        return e;
    }

    // One line built with the records' own rules; the messages it logged.
    struct Built {
        // The record without its trailing "\r\n".
        std::string line;
        std::vector<std::string> messages;
    };
    // A fresh IR8ARecords is made for each call, so anything the records carry from one line to
    // the next lasts only within one make. The user's log rows are cleared first, so messages
    // holds only what this build logged.
    Built Build(const std::function<std::string(submission::IR8ARecords&)>& make, const YearParameters& p)
    {
        log->ClearUserRows();
        submission::IR8ARecords records(p, *lookups, *nat, dm4->CodeSetup, log->Sink());
        const std::string bytes = make(records);
        // Every record must come to 1202 bytes, 1200 characters plus CRLF, even when a check has
        // logged a message.
        EXPECT_EQ(bytes.size(), 1202u);
        EXPECT_EQ(bytes.substr(1200), "\r\n");
        return {bytes.substr(0, 1200), log->Messages()};
    }

    std::optional<computation::TDataModule4> dm4;
    std::optional<db::Table> codes, nat;
    submission::WriterFlags flags;  // of the error log, as a run keeps its own
    std::optional<submission::ErrorLog> log;
    std::optional<submission::RecordLookups> lookups;
};

// Each case changes one parameter, builds either Header or SupplementHeader, and compares the
// messages and one field.
TEST_F(ItfRecords, HeaderChecksAndTheFieldsTheyLeave)
{
    struct Case {
        const char* what;
        std::function<void(YearParameters&)> change;
        bool supplement;
        std::vector<std::string> messages;
        // from is 1-based; field is padded with blanks to width before the compare, so "" means a
        // field of blanks.
        int from, width;
        const char* field;
    } cases[] = {
        {"company type 3", [](YearParameters& p) { p.companyType = "3"; }, false, {"Undefined Company Type!"}, 2, 1,
         "9"},
        {"no payer ID type", [](YearParameters& p) { p.payerIdType.clear(); }, false,
         {"Payer ID Type cannot be blank ! Please select Payer ID Type in Parameter Setup. "}, 9, 1, " "},
        // Cut to its width and logged, so the header keeps its 1200 characters.
        {"payer ID of 13", [](YearParameters& p) { p.coReg = "ABCDEFGHIJKLM"; }, false,
         {" Yayer id : ABCDEFGHIJKLM exceeds the Max length 12 chars"}, 10, 13, "ABCDEFGHIJKLT"},
        {"payer ID with a dot", [](YearParameters& p) { p.coReg = "ABC.DEF"; }, false, {}, 10, 12, "ABCD        "},
        {"no authorised person", [](YearParameters& p) { p.authorisedPerson.clear(); }, false,
         {"Authorised person cannot be blank ! Please specify authorised person in Parameter Setup. "}, 22, 30, ""},
        {"no company name", [](YearParameters& p) { p.companyName.clear(); }, false,
         {"Company name cannot be blank!. Please specify company in Parameter Setup. "}, 82, 60, ""},
        {"amendment", [](YearParameters& p) { p.batch = "A"; }, false, {}, 222, 1, "A"},
        // The Supplement keeps the type as stored and checks only the authorised person.
        {"supplement: company type 3", [](YearParameters& p) { p.companyType = "3"; }, true, {}, 1, 6, "032012"},
        {"supplement: no payer ID type or name",
         [](YearParameters& p) {
             // The Supplement header logs nothing when both the payer ID type and the company name
             // are blank, and column 9 stays a blank.
             p.payerIdType.clear();
             p.companyName.clear();
         },
         true, {}, 9, 1, " "},
        {"supplement: no authorised person", [](YearParameters& p) { p.authorisedPerson.clear(); }, true,
         {"Authorised person cannot be blank ! Please specify authorised person in Parameter Setup. "}, 22, 30, ""},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh Params, so no change leaks into the next case.
        YearParameters p = Params();
        c.change(p);
        const Built b = Build([&](auto& r) { return c.supplement ? r.SupplementHeader() : r.Header(); }, p);
        std::vector<std::string> want;
        // Expected messages are trimmed of trailing blanks, since the log returns them that way:
        // "...in Parameter Setup. " is compared as "...in Parameter Setup.". A message of blanks
        // alone would become empty, since npos + 1 wraps to 0.
        for (std::string m : c.messages) want.push_back(m.erase(m.find_last_not_of(' ') + 1));
        EXPECT_EQ(b.messages, want) << c.what;
        std::string field = c.field;
        // For example "" with width 30 becomes 30 blanks, and "9" with width 1 stays "9".
        field.resize(static_cast<std::size_t>(c.width), ' ');
        EXPECT_EQ(At(b.line, c.from, c.width), field) << c.what;
    }
}

// Unlike the header cases, these messages are compared exactly, without trimming, and each detail
// must still be counted in the totals.
TEST_F(ItfRecords, DetailChecksLogTheirMessagesAndStillWriteTheLine)
{
    struct Case {
        const char* what;
        std::function<void(EmployeeFacts&, WorkRow&, AdditionalRecord&, YearParameters&)> change;
        std::vector<std::string> messages;
        int from, width;
        const char* field;
    } cases[] = {
        {"clean", [](auto&, auto&, auto&, auto&) {}, {}, 2, 13, "1S7654321A"},
        {"no identity number", [](EmployeeFacts& e, auto&, auto&, auto&) { e.newIc.clear(); },
         {"Employee E09 NRIC/Fin/Work Permit#/Passport# cannot be blank!"}, 2, 13, ""},
        {"an NRIC of another letter falls to the FIN",
         [](EmployeeFacts& e, auto&, auto&, auto&) {
             // "X1234567" is not taken as the NRIC, so the FIN in incomeTaxAcNo is written with
             // type "2", and a message is still logged.
             e.newIc = "X1234567";
             e.incomeTaxAcNo = "A1234567X";
         },
         {"Invalid Fin Number# Employee ID: E09"}, 2, 13, "2A1234567X"},
        {"work permit without its blank",
         [](EmployeeFacts& e, auto&, auto&, auto&) {
             // With no NRIC the work permit is written as given with type "4", and the message is
             // logged.
             e.newIc.clear();
             e.empPassAcNo = "WP123456";
         },
         {"Invalid WP Number# Employee ID: E09"}, 2, 13, "4WP123456"},
        {"identity number too long", [](EmployeeFacts& e, auto&, auto&, auto&) { e.newIc = "S1234567890ABC"; },
         {"Employee E09 NRIC/FIN : S1234567890ABC exceeds the Max length 12 chars"}, 2, 13, "1S1234567890A"},
        {"no name", [](EmployeeFacts& e, auto&, auto&, auto&) { e.name = "  "; },
         {"Employee E09 Name cannot be blank !"}, 15, 40, ""},
        {"postal code 000000", [](EmployeeFacts& e, auto&, auto&, auto&) { e.postalCode = "000000"; },
         {"ERR 1000. Employee No E09 Invalid Postal code!"}, 242, 6, "000000"},
        {"no postal code", [](EmployeeFacts& e, auto&, auto&, auto&) { e.postalCode.clear(); },
         {"ERR 1000. Employee No E09 Invalid Postal code!"}, 242, 6, ""},
        {"a foreign address needs none", [](EmployeeFacts& e, auto&, auto&, auto&) {
             // A foreign marker makes the two-digit postal code pass without a message; columns
             // 242 to 247 stay blank.
             e.isEaOld = "F";
             e.postalCode = "12";
         },
         {}, 242, 12, "      301301"},
        {"a foreign marker ends at a zero byte", [](EmployeeFacts& e, auto&, auto&, auto&) {
             // The explicit length of 4 keeps the zero byte and the "X" in the string; the line
             // expected is the same as for a plain "F".
             e.isEaOld = std::string(" F\0X", 4);
             e.postalCode = "12";
         },
         {}, 242, 12, "      301301"},
        {"no address at all", [](EmployeeFacts& e, auto&, auto&, auto&) {
             // With no address line and no postal code at all, nothing is logged and column 95 is
             // "N", whereas a missing postal code alone logs ERR 1000.
             e.addr1.clear();
             e.postalCode.clear();
         },
         {}, 95, 1, "N"},
        {"unknown nationality, foreign address",
         [](EmployeeFacts& e, auto&, auto&, auto&) {
             // The two messages come in this order, country first, then nationality, and columns
             // 248 to 253 are left blank.
             e.isEaOld = "F";
             e.nationalCode = "ZZ";
         },
         {"Employee No E09  Invalid Country Code!", "Employee No E09  Invalid Nationality Code!"}, 248, 6, ""},
        {"nationality without an IRAS code", [](EmployeeFacts& e, auto&, auto&, auto&) { e.nationalCode = "XX"; },
         {"Employee # E09 blank IRAS national_code ID : XX"}, 251, 3, ""},
        {"no sex", [](EmployeeFacts& e, auto&, auto&, auto&) { e.sex.clear(); },
         {"Employee No E09 Sex cannot be blank !"}, 254, 1, ""},
        {"no date of birth", [](EmployeeFacts& e, auto&, auto&, auto&) { e.dob = Date(); },
         {"Employee E09 DOB cannot be blank!"}, 255, 8, ""},
        {"the zero date is no date of birth", [](EmployeeFacts& e, auto&, auto&, auto&) { e.dob = Date::FromSerial(0); },
         {"Employee E09 DOB cannot be blank!"}, 255, 8, ""},
        {"compensation without an additional record",
         [](auto&, WorkRow& w, auto&, auto&) { w.gratuity[1] = Currency::FromWhole(100); },
         {"ERR 1000 Employee # E09 Unable to locate BenefitInKind Record."}, 386, 2, "YY"},
        {"compensation approved without a date",
         [](auto&, WorkRow& w, AdditionalRecord& x, auto&) {
             // The matching empCode makes the additional record found; "Y" approval with a null
             // retrenchApprDate logs the approval-date message.
             w.gratuity[1] = Currency::FromWhole(100);
             x.empCode = "E09";
             x.retrenchApproved = "Y";
         },
         {"Employee # E09 Approval date from IRAS, must not be blank if compensation/retrenchment is not blank"},
         386, 10, "YY"},
        {"negative compensation",
         [](auto&, WorkRow& w, AdditionalRecord& x, auto&) {
             // A negative gratuity gives "N" at column 386 and logs nothing, while a positive one
             // with no record gives "YY" and a message.
             w.gratuity[1] = Currency::FromWhole(-10);
             x.empCode = "E09";
         },
         {}, 386, 2, "NY"},
        {"commission without its indicator",
         [](auto&, WorkRow& w, auto&, YearParameters& p) {
             // Ten is written as "00000001000", two implied decimals in 11 characters; the cleared
             // indicator leaves column 427 blank.
             w.commission = Currency::FromWhole(10);
             p.commPayment.clear();
         },
         {"Invalid blank commission indicator!"}, 400, 28, "00000001000" "2013010120131231"},
        {"commission ending in no period",
         [](auto&, WorkRow& w, auto&, YearParameters& p) {
             // "2013" is not a period: the to-date at columns 419 to 426 stays blank, while the
             // from-date and "M" are still written.
             w.commission = Currency::FromWhole(10);
             p.commPeriod2 = "2013";
         },
         {"Employee E09 Commission period to : 2013 is not valid!"}, 411, 17, "20130101        M"},
        {"occupation without a description", [](EmployeeFacts& e, auto&, auto&, auto&) { e.occupation = "ZZZ"; },
         {"Employee E09 Occupation description cannot be blank!"}, 567, 30, ""},
        {"bonus without its declaration date",
         [](auto&, WorkRow& w, auto&, YearParameters& p) {
             // Date() is the null date; the declaration field at columns 613 to 620 is left blank.
             w.bonus = Currency::FromWhole(100);
             p.bonusDeclared1998 = Date();
         },
         {"Employee E09 Date of declaration of bonus cannot be blank!"}, 613, 8, ""},
        // The zero date never reaches the file: no hire date is not "before 1969".
        {"no hire date, ceased in the year",
         [](EmployeeFacts& e, auto&, auto&, auto&) {
             e.hired = Date();
             e.terminated = Date::FromYmd(2013, 5, 31);
         },
         {}, 597, 16, "        20130531"},
        {"a name of blanks up to a zero byte", [](EmployeeFacts& e, auto&, auto&, auto&) { e.name = std::string("  \0Tan", 6); },
         {"Employee E09 Name cannot be blank !"}, 15, 40, ""},
        // A zero byte ends a text, as the stored text ends there.
        {"name with a zero byte", [](EmployeeFacts& e, auto&, auto&, auto&) { e.name = std::string("Ang Li \0Tan", 11); },
         {}, 15, 40, "ANG LI"},
        // The year's days as written: a line that does not come to 1,200
        // characters is logged and blank-filled or cut to them.
        {"basis year of two digits", [](auto&, auto&, auto&, YearParameters& p) { p.basisYear = "13"; },
         {"Employee E09 record length 1196 instead of 1200"}, 272, 12, "130101131231"},
        {"basis year of five digits", [](auto&, auto&, auto&, YearParameters& p) { p.basisYear = "20130"; },
         {"Employee E09 record length 1202 instead of 1200"}, 272, 18, "201300101201301231"},
        {"income tax borne partly", [](auto&, auto&, AdditionalRecord& x, auto&) { x.incomeTax = "P"; }, {}, 384, 1,
         "P"},
        {"income tax code of no meaning", [](auto&, auto&, AdditionalRecord& x, auto&) { x.incomeTax = "X"; }, {},
         384, 1, "N"},
    };
    // Each case starts from Clean, default rows and Params, with its own totals, so the cases stay
    // independent.
    for (const Case& c : cases) {
        EmployeeFacts e = Clean();
        WorkRow w;
        AdditionalRecord x;
        YearParameters p = Params();
        c.change(e, w, x, p);
        submission::RecordTotals totals;
        // The basis year appears twice in the year's days, so "13" shortens the line by 4 to 1196
        // and "20130" lengthens it by 2 to 1202; Build still sees 1202 bytes because the records
        // blank-fill or cut the line.
        const Built b = Build([&](auto& r) { return r.Detail(e, w, x, totals); }, p);
        EXPECT_EQ(b.messages, c.messages) << c.what;
        std::string field = c.field;
        field.resize(static_cast<std::size_t>(c.width), ' ');
        EXPECT_EQ(At(b.line, c.from, c.width), field) << c.what;
        // A detail is counted once even when it has logged messages.
        EXPECT_EQ(totals.details, 1) << c.what;
    }
}

// The records write each detail over the last one's line: a plain detail
// after one with every field filled holds nothing of it.
TEST_F(ItfRecords, ADetailAfterAFullOneIsWrittenAsOnItsOwn)
{
    // An employee filling every field: long name, three address lines, foreign marker, passport
    // ID, hire and cessation dates.
    EmployeeFacts full = Clean();
    full.empNo = "E10";
    full.name = "Bartholomew Alexander Montgomery-Smythe";
    full.addr1 = "Blk 45 Woodlands Industrial Park E9";
    full.addr2 = "Street 12 #10-1234 Dormitory Wing C";
    full.addr3 = "Room 2A Bed 14 Locker 7";
    full.isEaOld = "F";
    full.newIc.clear();
    full.passportNo = "K1234567890";
    full.hired = Date::FromYmd(1965, 3, 1);
    full.terminated = Date::FromYmd(2013, 9, 30);
    full.bankId = "7047";
    WorkRow w;
    // Every listed amount is set to 4321 so each amount field holds digits the plain detail must
    // not inherit.
    for (Currency* c : {&w.grossWage, &w.bonus, &w.directorFee, &w.total, &w.mosq, &w.fundAmt, &w.profitBefore2003,
                        &w.profit, &w.valueInKind, &w.commission, &w.pension, &w.trans, &w.enter, &w.other,
                        &w.variance})
        *c = Currency::FromWhole(4321);
    w.cpfEe = Currency::FromWhole(-1234);
    w.gratuity = {Currency::FromWhole(1), Currency::FromWhole(2), Currency::FromWhole(3), Currency::FromWhole(4),
                  Currency::FromWhole(5)};
    AdditionalRecord x;
    x.empCode = "E10";
    x.lifeInsurance = x.exemptIncome = x.incBorneEr = x.incBorneEe = x.accrued1 = x.accrued2 =
        x.fundPaidEmployer = x.overseaContEe = Currency::FromWhole(77);
    x.s45 = "Y";
    x.incomeTax = "F";
    x.retrenchApproved = "Y";
    x.retrenchApprDate = Date::FromYmd(2013, 7, 1);
    x.exemptInd = "Y";
    x.retireName = "Overseas Retirement Scheme";

    // The same check runs for Detail and for SupplementDetail.
    for (bool supplement : {false, true}) {
        auto make = [&](submission::IR8ARecords& r, const EmployeeFacts& e, const WorkRow& wr,
                        const AdditionalRecord& xr) {
            // Fresh totals for each line, so only the records' own carried state can reach the
            // second line.
            submission::RecordTotals totals;
            return supplement ? r.SupplementDetail(e, wr, xr, totals) : r.Detail(e, wr, xr, totals);
        };
        // The reference line: a clean detail built alone in its own IR8ARecords.
        const Built alone = Build([&](auto& r) { return make(r, Clean(), WorkRow(), AdditionalRecord()); }, Params());
        const Built after = Build(
            [&](auto& r) {
                const std::string first = make(r, full, w, x);
                // The full line must differ, or the comparison below would prove nothing.
                EXPECT_NE(first.substr(0, 1200), alone.line) << supplement;
                return make(r, Clean(), WorkRow(), AdditionalRecord());
            },
            Params());
        // The clean detail made second, in the same IR8ARecords, must equal the one made alone.
        EXPECT_EQ(after.line, alone.line) << supplement;
    }
}

TEST_F(ItfRecords, SupplementDetailsHaveTheirOwnMessagesAndFixedFields)
{
    struct Case {
        const char* what;
        std::function<void(EmployeeFacts&, WorkRow&, AdditionalRecord&)> change;
        std::vector<std::string> messages;
        int from, width;
        const char* field;
    } cases[] = {
        {"no identity number", [](EmployeeFacts& e, auto&, auto&) { e.newIc.clear(); },
         {"NRIC, FIN/Income Tax No, Employment Pass & Passport Number is empty. Employee ID: E09"}, 2, 13, ""},
        {"a FIN of another letter passes", [](EmployeeFacts& e, auto&, auto&) {
             // In the Supplement a FIN beginning with "A" is written with type "2" and logs
             // nothing, unlike the Detail case above.
             e.newIc.clear();
             e.incomeTaxAcNo = "A1234567X";
         },
         {}, 2, 13, "2A1234567X"},
        {"no name", [](EmployeeFacts& e, auto&, auto&) { e.name.clear(); },
         {"Employee Name# empty. Employee ID: E09"}, 15, 1, ""},
        {"unknown nationality", [](EmployeeFacts& e, auto&, auto&) { e.nationalCode = "ZZ"; }, {}, 251, 3, "999"},
        {"nationality without an IRAS code", [](EmployeeFacts& e, auto&, auto&) { e.nationalCode = "XX"; },
         {"Employee # E09 blank IRAS national_code ID : XX"}, 251, 3, ""},
        {"a PR gets his nationality's code", [](EmployeeFacts& e, auto&, auto&) { e.fundLevy = "PR"; }, {}, 251, 3,
         "301"},
        {"compensation: no checks, approval N", [](auto&, WorkRow& w, auto&) { w.gratuity[1] = Currency::FromWhole(5); },
         {}, 386, 2, "YN"},
        {"no compensation: approval blank", [](auto&, auto&, auto&) {}, {}, 386, 2, "N "},
        {"ceased in the year: commencement, no cessation",
         [](EmployeeFacts& e, auto&, auto&) { e.terminated = Date::FromYmd(2013, 6, 30); }, {}, 597, 16,
         "20100104"},
    };
    // There is no totals check here; only the messages and the field are compared.
    for (const Case& c : cases) {
        EmployeeFacts e = Clean();
        WorkRow w;
        AdditionalRecord x;
        c.change(e, w, x);
        submission::RecordTotals totals;
        const Built b = Build([&](auto& r) { return r.SupplementDetail(e, w, x, totals); }, Params());
        EXPECT_EQ(b.messages, c.messages) << c.what;
        std::string field = c.field;
        field.resize(static_cast<std::size_t>(c.width), ' ');
        EXPECT_EQ(At(b.line, c.from, c.width), field) << c.what;
    }
}

TEST_F(ItfRecords, TotalsAreSixtyFourBitAndATotalTooWideForItsFieldIsCutAndLogged)
{
    submission::RecordTotals totals;
    totals.details = 2;
    // 4,000,000,000 is above the 32-bit signed maximum 2,147,483,647, yet fits 12 digits as
    // "004000000000".
    totals.sums[submission::kTotalSalary] = 4'000'000'000LL;  // beyond 32 bits, within 12 digits
    // "-1000000000000" has 13 characters; the expected field is the first 12 of its digits without
    // the sign, "100000000000", and one message is logged.
    totals.sums[submission::kTotalBonus] = -1'000'000'000'000LL;  // 13 characters with its sign
    const Built b = Build([&](auto& r) { return r.Trailer(totals); }, Params());
    EXPECT_EQ(At(b.line, 20, 12), "004000000000");
    EXPECT_EQ(At(b.line, 32, 12), "100000000000");
    EXPECT_EQ(b.messages, std::vector<std::string>{"Trailer Total : 100000000000} exceeds the Max length 12 chars"});
}

// The facts of one row after another read into the same facts from a stream:
// each row's texts and dates replace the last row's whole, a long text by a
// shorter one and a set one by NULL (no number, no third address line, no
// termination date) too.
TEST_F(ItfRecords, FactsReadRowAfterRowFromAStreamHoldEachRowAlone)
{
    db::RowStream s(conn);
    // The occupation comes from EMPSERV, the other 19 columns from EMPLOYEE; the reader is
    // expected to find them by these names.
    std::string sql = "SELECT EMPSERV.OCCUPATION AS OCCUPATION";
    for (const char* c : {"EMP_NO", "EMP_NAME", "NEW_IC", "INCOME_TAX_AC_NO", "EMP_PASS_AC_NO", "PASSPORT_NO", "ADDR1",
                          "ADDR2", "ADDR3", "POSTAL_CODE", "IS_EA_OLD", "NATIONAL_CODE", "FUND_LEVY", "CATEGORY", "SEX",
                          "BANK_ID", "DOB", "HIRED_DATE", "TERMINATION_DATE"})
        sql += std::string(", EMPLOYEE.") + c;
    // Only E03 and E04 of this user, in number order, so the first Next gives E03.
    s.SetSql(sql + " FROM EMPLOYEE, EMPSERV WHERE EMPLOYEE.EMP_NO = EMPSERV.EMP_NO AND EMPSERV.USERID = :USERID "
                   "AND EMPLOYEE.EMP_NO IN ('E03', 'E04') ORDER BY EMPLOYEE.EMP_NO");
    s.SetText("USERID", kUser);
    s.Open();
    // The reader copies the stream's current row into the EmployeeFacts it is given; the same e is
    // reused for both rows.
    const submission::EmployeeFactsStreamReader reader(s);
    EmployeeFacts e;
    ASSERT_TRUE(s.Next());
    reader.Read(e);
    EXPECT_EQ(e.empNo, "E03");
    // The pass number keeps its inner blank as stored.
    EXPECT_EQ(e.empPassAcNo, "0 12345678");
    EXPECT_EQ(e.addr1, "Blk 45 Woodlands Industrial Park E9");
    EXPECT_EQ(e.addr3, "Room 2A Bed 14 Locker 7");
    EXPECT_EQ(e.occupation, "CLK");
    EXPECT_EQ(e.terminated, Date::FromYmd(2013, 8, 31));
    ASSERT_TRUE(s.Next());
    // E04 is read over E03's values: every text listed must be E04's own, so E03's longer address
    // and third line must not remain.
    reader.Read(e);
    const std::vector<std::string> texts = {e.empNo,       e.name,       e.newIc,     e.incomeTaxAcNo, e.empPassAcNo,
                                            e.passportNo,  e.addr1,      e.addr2,     e.addr3,         e.postalCode,
                                            e.isEaOld,     e.nationalCode, e.fundLevy, e.category,     e.sex,
                                            e.occupation,  e.bankId};
    const std::vector<std::string> e04 = {"E04",    "Jane Doe", "",   "",   "", "K1234567/A", "1 Marina Boulevard",
                                          "#20-01", "",         "018989", "", "US", "PR", "", "F", "ENG", "7047"};
    EXPECT_EQ(texts, e04);
    EXPECT_EQ(e.dob, Date::FromYmd(1990, 12, 1));
    EXPECT_EQ(e.hired, Date::FromYmd(2013, 6, 1));
    // E03's termination date must become null, not stay 2013-08-31.
    EXPECT_TRUE(e.terminated.isNull());
    // Exactly two rows match.
    EXPECT_FALSE(s.Next());
}

TEST(ItfRecordPieces, PayeeIdTakesTheFirstNumberInTheTablesOrder)
{
    struct Case {
        const char *newIc, *fin, *pass, *passport;
        char type;
        const char* number;
    } cases[] = {
        {"S1234567D", "F1111111A", "", "", '1', "S1234567D"},
        {"t0123456j", "", "", "", '1', "t0123456j"},
        {"A123", "G2222222B", "WP1", "", '2', "G2222222B"},
        {"", "", "0 1234/567", "K1", '4', "0 1234567"},
        {"", "", "", "K12/34/5", '6', "K12345"},
        {"", "", "", "", ' ', ""},
    };
    // The number is taken in the order NRIC, FIN, pass number, passport, as the cases show: "A123"
    // falls to the FIN "G2222222B" with type '2', "0 1234/567" loses its slash but keeps its
    // blank, and "K12/34/5" becomes "K12345". With all four empty the type is ' ' and the number
    // is empty.
    for (const Case& c : cases) {
        EmployeeFacts e;
        e.newIc = c.newIc;
        e.incomeTaxAcNo = c.fin;
        e.empPassAcNo = c.pass;
        e.passportNo = c.passport;
        const auto id = submission::ChoosePayeeId(e);
        // Streaming all four inputs names the failing case.
        EXPECT_EQ(id.type, c.type) << c.newIc << c.fin << c.pass << c.passport;
        EXPECT_EQ(id.number, c.number);
    }
}

TEST(ItfRecordPieces, AddressLinesWrapAt29AndDropWhatDoesNotFit)
{
    // A single 40-character word: 29 on the first line, the remaining 11 on the second.
    const std::string forty(40, 'A');
    struct Case {
        std::string a1, a2, a3;
        std::array<std::string, 3> lines;
    } cases[] = {
        {"", "  ", "", {"", "", ""}},
        {"  1 Main Road ", "", "#01-01", {"1 Main Road #01-01", "", ""}},
        // A word longer than a line is broken at the 29th character.
        {forty, "", "", {std::string(29, 'A'), std::string(11, 'A'), ""}},
        {"Blk 45 Woodlands Industrial Park E9", "Street 12 #10-1234 Dormitory Wing C", "Room 2A Bed 14 Locker 7",
         {"Blk 45 Woodlands Industrial", "Park E9 Street 12 #10-1234", "Dormitory Wing C Room 2A Bed"}},
        {"12345678901234567890123456789", "X", "", {"12345678901234567890123456789", "X", ""}},
    };
    // The three inputs are trimmed and joined by blanks, then wrapped at word breaks within 29
    // characters, and what lies beyond the third line is dropped. For example, "Blk 45 Woodlands
    // Industrial" has 27 characters; adding " Park" would make 32, so "Park" starts line two.
    for (const Case& c : cases) EXPECT_EQ(submission::WrapAddress(c.a1, c.a2, c.a3), c.lines) << c.a1;
}

}  // namespace
