/*
 * Supplies the income-tax-format tests with a company and the tools to check their output.
 * WriteCompany writes, in one transaction, company and year parameters, nationality and occupation
 * codes, five employees under U1, and IR8AR work rows with their additional records.
 * ItfFixture::SetUp writes that into a temporary database and creates an output folder. Run builds
 * an IncomeTaxFormatRun over the fixture's connection and state, by default with a build step that
 * leaves the stored work rows as they are, and copies its outcome, files and listings into a
 * RunResult. The remaining functions read files back, keep golden copies, split records on CR LF
 * and check Appendix 8B trailer totals.
 */
#include "tests/support/itf_fixture.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "computation/data_module3.h"
#include "platform/db/table.h"
#include "shell/data_root.h"

namespace itf_test {

using db::Value;

Value T(std::string_view s) { return Value::Text(s); }
// Throws std::invalid_argument naming the text when the amount does not parse.
Value M(const char* amount)
{
    auto c = core::Currency::Parse(amount);
    if (!c) throw std::invalid_argument(std::string("not an amount: ") + amount);
    return Value::Money(*c);
}
Value D(int y, int m, int d) { return Value::OfDate(core::Date::FromYmd(y, m, d)); }

// Opens the table, appends one record, sets each named column and posts it, so column order does
// not matter.
void Insert(db::Connection& c, const std::string& table, std::initializer_list<Col> cols)
{
    db::Table t(c, table);
    t.Open();
    t.Append();
    for (const auto& [name, value] : cols) t.FieldByName(name).SetValue(value);
    t.Post();
}

// Sets every currency column to a default-constructed Currency before the listed amounts, so
// unlisted amounts hold that value rather than staying unset. BATCH_IND is always "O".
void AddWorkRow(db::Connection& c, const std::string& emp, const char* type, std::initializer_list<Col> amounts)
{
    db::Table t(c, "IR8AR");
    t.Open();
    t.Append();
    t.FieldByName("USERID").SetAsString(kUser);
    t.FieldByName("EMPCODE").SetAsString(emp);
    t.FieldByName("TYPE").SetAsString(type);
    t.FieldByName("BATCH_IND").SetAsString("O");
    for (int i = 0; i < t.FieldCount(); ++i)
        if (t.Fields(i).DataType() == db::FieldType::Currency) t.Fields(i).SetAsCurrency({});
    for (const auto& [name, value] : amounts) t.FieldByName(name).SetValue(value);
    t.Post();
}

// Returns a build step that ignores the module and options and reports Completed, so the run meets
// exactly the work rows WriteCompany stored.
submission::IncomeTaxFormatRun::BuildStep KeepWorkRows()
{
    return [](computation::TDataModule3&, const computation::BuildOptions&) { return computation::BuildResult::Completed; };
}

namespace {

// Holds an employee number, its EMPLOYEE columns, and the occupation code stored in its EMPSERV
// row.
struct Staff {
    const char* no;
    std::initializer_list<Col> cols;
    const char* occupation;
};

}  // namespace

// CreateCompanyTables runs first; every row after it is written through tx, which commits only at
// the end.
void WriteCompany(db::Connection& c)
{
    shell::CreateCompanyTables(c);
    db::TransactionScope tx(c);

    Insert(c, "PAYPARA1", {{"YEAR", T("2013")}, {"COMPANY", T("Harbourline Trading Pte Ltd")},
                           {"CO_REG", T("199912345K")}, {"CTEL_NO", T("62223333")}});
    Insert(c, "IR8APARA",
           {{"YEAR", T("2013")}, {"COMPANY_TYPE", T("6")}, {"PAYER_ID", T("8")},
            {"AUTHORISED_PERSON", T("Tan Mei Ling")}, {"DESIGNATION", T("Finance Manager")},
            {"EMAIL_ADDR", T("payroll@harbourline.sg")}, {"INCOME_TAX", T("F")}, {"COMM_PAYMENT", T("M")},
            {"COMM_PERIOD1", T("201301")}, {"COMM_PERIOD2", T("201302")}, {"PAID_1997_1998", T("T")},
            {"BONUS_PAID_1999", T("F")}, {"1997_BONUS_DECLARED", D(2012, 11, 30)},
            {"1998_BONUS_DECLARED", D(2013, 11, 29)}, {"DIRECTOR_APPROVAL", D(2013, 4, 26)}});

    // Each nationality code gets an N1CLAIM text and each occupation code a description.
    for (auto [code, claim] : {std::pair{"SG", "301"}, {"MY", "503"}, {"IN", "303"}, {"US", "502"}})
        Insert(c, "CODE", {{"CATEGORY", T("NAT")}, {"CODE", T(code)}, {"N1CLAIM", T(claim)}});
    for (auto [code, desc] : {std::pair{"MGR", "Operations Manager"}, {"ENG", "Engineer"}, {"CLK", "Clerk"}})
        Insert(c, "CODE", {{"CATEGORY", T("OCU")}, {"CODE", T(code)}, {"DESC", T(desc)}});

    const Staff staff[] = {
        // NRIC (with a FIN too, which the NRIC beats); local address; bank 7171.
        {"E01",
         {{"NEW_IC", T("S1234567D")}, {"INCOME_TAX_AC_NO", T("F1111111A")}, {"EMP_NAME", T("Tan Ah Kow")},
          {"ADDR1", T("Blk 123 Ang Mo Kio Ave 3")}, {"ADDR2", T("#05-67")}, {"POSTAL_CODE", T("560123")},
          {"NATIONAL_CODE", T("SG")}, {"FUND_LEVY", T("CLASS1")}, {"SEX", T("M")}, {"DOB", D(1980, 5, 10)},
          {"HIRED_DATE", D(2005, 3, 1)}, {"BANK_ID", T("7171")}},
         "MGR"},
        // FIN typed in lower case; foreign address; hired in the year; a negative bonus.
        {"E02",
         {{"INCOME_TAX_AC_NO", T("g7654321n")}, {"EMP_NAME", T("Ravi Kumar s/o Raman")},
          {"ADDR1", T("12 Jalan Bukit Bintang")}, {"ADDR2", T("50200 Kuala Lumpur")}, {"ADDR3", T("Malaysia")},
          {"IS_EA_OLD", T("F")}, {"NATIONAL_CODE", T("MY")}, {"FUND_LEVY", T("FW")}, {"SEX", T("M")},
          {"DOB", D(1985, 2, 28)}, {"HIRED_DATE", D(2013, 3, 15)}, {"BANK_ID", T("7339")}},
         "ENG"},
        // Work permit; hired before 1969 and left in the year; an address too long for three lines.
        {"E03",
         {{"EMP_PASS_AC_NO", T("0 12345678")}, {"EMP_NAME", T("Nguyen Van An")},
          {"ADDR1", T("Blk 45 Woodlands Industrial Park E9")}, {"ADDR2", T("Street 12 #10-1234 Dormitory Wing C")},
          {"ADDR3", T("Room 2A Bed 14 Locker 7")}, {"POSTAL_CODE", T("738945")}, {"NATIONAL_CODE", T("IN")},
          {"FUND_LEVY", T("FW")}, {"SEX", T("M")}, {"DOB", D(1950, 1, 15)}, {"HIRED_DATE", D(1965, 6, 1)},
          {"TERMINATION_DATE", D(2013, 8, 31)}, {"LAST_PAYMENT_DATE", D(2013, 8, 31)}},
         "CLK"},
        // Passport only, with a "/"; a PR without a CPF category; a linked earlier number.
        {"E04",
         {{"PASSPORT_NO", T("K1234567/A")}, {"EMP_NAME", T("Jane Doe")}, {"ADDR1", T("1 Marina Boulevard")},
          {"ADDR2", T("#20-01")}, {"POSTAL_CODE", T("018989")}, {"NATIONAL_CODE", T("US")}, {"FUND_LEVY", T("PR")},
          {"SEX", T("F")}, {"DOB", D(1990, 12, 1)}, {"HIRED_DATE", D(2013, 6, 1)}, {"BANK_ID", T("7047")}},
         "ENG"},
        // Only a supplementary row.
        {"E05",
         {{"NEW_IC", T("T0123456J")}, {"EMP_NAME", T("Lim Siew Hong")}, {"ADDR1", T("88 Tampines St 81")},
          {"POSTAL_CODE", T("520088")}, {"NATIONAL_CODE", T("SG")}, {"FUND_LEVY", T("CLASS1")}, {"SEX", T("F")},
          {"DOB", D(1995, 7, 7)}, {"HIRED_DATE", D(2012, 1, 3)}, {"BANK_ID", T("7302")}},
         "CLK"},
    };
    // Each employee gets an EMPLOYEE row with only its listed columns, and an EMPSERV row tying it
    // to U1 with its occupation.
    for (const Staff& s : staff) {
        db::Table t(c, "EMPLOYEE");
        t.Open();
        t.Append();
        t.FieldByName("EMP_NO").SetAsString(s.no);
        for (const auto& [name, value] : s.cols) t.FieldByName(name).SetValue(value);
        t.Post();
        Insert(c, "EMPSERV", {{"EMP_NO", T(s.no)}, {"USERID", T(kUser)}, {"OCCUPATION", T(s.occupation)}});
    }
    // Another user's scope and rows never reach U1's files.
    Insert(c, "EMPSERV", {{"EMP_NO", T("E01")}, {"USERID", T("U2")}, {"OCCUPATION", T("MGR")}});
    // Links E00, which has no EMPLOYEE row, to E04 with a hired date of 1 February 2013.
    Insert(c, "EMPMERGE", {{"EMP_NO1", T("E00")}, {"EMP_NO2", T("E04")}, {"HIRED_DATE", D(2013, 2, 1)}});

    AddWorkRow(c, "E01", "C",
               {{"GROSSWAGE", M("60000.75")}, {"BONUS", M("10000")}, {"TOTAL", M("1200.50")}, {"FUNDAMT", M("36")},
                {"CPFEE", M("11220")}, {"COMMISSIONAMT", M("1500.40")}, {"TRANSAMT", M("1200")},
                {"ENTERAMT", M("600")}, {"OTHERAMT", M("600.25")}});
    // E01 has both a C and an L row, while E05 below has only an L row.
    AddWorkRow(c, "E01", "L", {{"BONUS", M("2500")}, {"CPFEE", M("500")}});
    AddWorkRow(c, "E02", "C", {{"GROSSWAGE", M("45000")}, {"BONUS", M("-500")}, {"VALUEINKIND", M("2400")}});
    AddWorkRow(c, "E03", "C",
               {{"GROSSWAGE", M("18000")}, {"TOTAL", M("2000")}, {"GRATUITY1", M("2000")},
                {"GRATUITY2", M("10000")}});
    AddWorkRow(c, "E04", "C",
               {{"GROSSWAGE", M("30000.99")}, {"DIRECTORFEE", M("5000")}, {"MOSQ", M("12")}, {"CPFEE", M("3000")},
                {"VARIANCE", M("150.25")}, {"PROFIT", M("1234.56")}, {"PROFIT_BEFORE_2003", M("800")}});
    AddWorkRow(c, "E05", "L", {{"BONUS", M("3000")}, {"CPFEE", M("600")}, {"COMMISSIONAMT", M("250")}});
    {
        // U2's row is written without AddWorkRow's currency defaults or BATCH_IND and carries a
        // gross wage of 99.
        db::Table t(c, "IR8AR");
        t.Open();
        t.Append();
        t.FieldByName("USERID").SetAsString("U2");
        t.FieldByName("EMPCODE").SetAsString("E01");
        t.FieldByName("TYPE").SetAsString("C");
        t.FieldByName("GROSSWAGE").SetAsCurrency(core::Currency::FromWhole(99));
        t.Post();
    }

    // Additional records for 2013 under REC_ID "O" for E01, E03 and E04; E02 and E05 have none.
    Insert(c, "IRDX8A", {{"EMPCODE", T("E01")}, {"YEAR", T("2013")}, {"REC_ID", T("O")},
                         {"LIFE_INSURANCE", M("250.90")}, {"S45", T("N")}});
    Insert(c, "IRDX8A", {{"EMPCODE", T("E03")}, {"YEAR", T("2013")}, {"REC_ID", T("O")},
                         {"RETRENCH_APPROVED", T("Y")}, {"RETRENCH_APPR_DATE", D(2013, 8, 15)},
                         {"ACCRUED_1", M("3000")}, {"ACCRUED_2", M("4500.50")}, {"INCOME_TAX", T("P")},
                         {"RETIRE_NAME", T("Woodlands Staff Retirement Fund")}});
    Insert(c, "IRDX8A", {{"EMPCODE", T("E04")}, {"YEAR", T("2013")}, {"REC_ID", T("O")},
                         {"EXEMPT_INCOME", M("1000")}, {"S45", T("Y")}, {"EXEMPT_IND", T("2")}});
    // E01's refund row has both refunds and both interests: his IR8S indicator.
    Insert(c, "IRREFUND", {{"EMPCODE", T("E01")}, {"YEAR1", T("2013")}, {"ER_REFUND", M("100")},
                           {"EE_REFUND", M("80")}, {"ER_INT", M("1.50")}, {"EE_INT", M("1.20")}});
    tx.Commit();
}

// Returns U1's sign-in state for basis year 2013 and assessment year 2014, with HideWageMode "N".
shell::TSignInState State()
{
    shell::TSignInState s;
    s.BasisYear = "2013";
    s.BasisYearNo = 2013;
    s.AssessmentYear = "2014";
    s.LoginUserId = kUser;
    s.HideWageMode = "N";
    return s;
}

// ---------------------------------------------------------------- the test base

void ItfFixture::SetUp()
{
    // create_directory returns false without error if the out folder already exists.
    testing_db::Connect(conn, dir.path());
    WriteCompany(conn);
    state = State();
    out = dir.folder() + "/out";
    std::filesystem::create_directory(out);
    installed.emplace(boxes);
}

void ItfFixture::TearDown()
{
    installed.reset();
}

// All five output files go into the out folder under batch O, with today fixed at kRunDay rather
// than read from the clock.
submission::IncomeTaxFormatOptions ItfFixture::Options() const
{
    submission::IncomeTaxFormatOptions o;
    o.ir8aFile = Out("HTL_IRAS_IR8A_2014.TXT");
    o.ir8sFile = Out("HTL_IRAS_IR8S_2014.TXT");
    o.appendix8aFile = Out("HTL_IRAS_APP8A_2014.TXT");
    o.supplementFile = Out("HTL_IRAS_SUPP_2014.TXT");
    o.appendix8bBase = Out("HTL_IRAS_APP8B_2014.TXT");
    o.batch = "O";
    o.today = kRunDay;
    return o;
}

// A given view receives the run's reports in place of the fixture's reporter. With realBuild
// false, KeepWorkRows replaces the build step, and configure, when set, can adjust the run before
// GenerateTextFiles. FinalText, ErrorListing and the error flag are read from the run after it
// finishes.
RunResult ItfFixture::Run(const submission::IncomeTaxFormatOptions& options, testing_run::RecordingReporter* view,
                          bool realBuild)
{
    submission::IncomeTaxFormatRun run(conn, state, options, view ? static_cast<run::Reporter&>(*view) : reporter);
    if (!realBuild) run.SetBuildStep(KeepWorkRows());
    if (configure) configure(run);
    RunResult r;
    const submission::IncomeTaxFormatOutcome out = run.GenerateTextFiles();
    r.outcome = out.outcome;
    r.counts = out.counts;
    r.message = out.message;
    r.files = out.files;
    r.written = out.written;
    r.finalText = run.FinalText();
    r.log = run.ErrorListing();
    r.errorLogged = run.Flags().GenErrorLogged;
    return r;
}

// Sorts the names because directory_iterator gives no fixed order.
std::vector<std::string> ItfFixture::FilesLeft() const
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Binary mode keeps CR LF exactly as written; a path that cannot be opened throws
// std::runtime_error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

std::filesystem::path GoldenPath(const std::string& name)
{
    return std::filesystem::path(YEAREND_TEST_SOURCE_DIR) / "submission" / "golden" / "itf" / name;
}

}  // namespace

// When ITF_UPDATE_GOLDEN is set to any value, actual is first written over the golden file, so the
// text read back matches it. Otherwise the stored file is returned unchanged.
std::string Golden(const std::string& name, const std::string& actual)
{
    if (std::getenv("ITF_UPDATE_GOLDEN")) {
        std::ofstream o(GoldenPath(name), std::ios::binary);
        o << actual;
    }
    return ReadGolden(name);
}

std::string ReadGolden(const std::string& name) { return ReadFile(GoldenPath(name).string()); }

// Every record must end in CR LF, so "A\r\nB\r\n" gives "A" and "B". A line ending in a bare LF, a
// lone LF at the start of a line, or trailing bytes with no LF records one failure and stops,
// returning the records found so far.
std::vector<std::string> Records(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t lf = bytes.find('\n', at);
        if (lf == std::string::npos || lf == at || bytes[lf - 1] != '\r') {
            ADD_FAILURE() << "a line not ended by CR LF at byte " << at;
            break;
        }
        lines.push_back(bytes.substr(at, lf - 1 - at));
        at = lf + 1;
    }
    return lines;
}

// A last character found in "}JKLMNOPQR" is replaced by the digit of its position and makes the
// amount negative. The number is then multiplied by ten for each decimal below four before
// FromRaw; with two decimals, "0000012J" becomes 121, then 12100, then negated.
core::Currency ParseAmount(const std::string& field, int decimals)
{
    std::string digits = field;
    bool negative = false;
    const std::string punched = "}JKLMNOPQR";
    if (const auto k = punched.find(digits.back()); k != std::string::npos) {
        digits.back() = static_cast<char>('0' + k);
        negative = true;
    }
    int64_t n = std::stoll(digits);
    for (int d = decimals; d < 4; ++d) n *= 10;
    const core::Currency c = core::Currency::FromRaw(n);
    return negative ? -c : c;
}

// recs holds a header, the detail records and, last, a trailer. The trailer must start with "2"
// and carry the detail count, size minus two, in positions 2 to 7. Positions are 1-based, since at
// subtracts one.
void ExpectAppendix8BTrailerSumsDetails(const std::vector<std::string>& recs)
{
    ASSERT_GE(recs.size(), 2u);
    auto at = [](const std::string& line, std::size_t pos, std::size_t len) { return line.substr(pos - 1, len); };
    const std::string& t = recs.back();
    EXPECT_EQ(at(t, 1, 1), "2");
    EXPECT_EQ(std::stoi(at(t, 2, 6)), static_cast<int>(recs.size()) - 2);
    // Each detail adds 26 amounts, 4 + 3×6 + 4, in the order of the trailer's totals. The trailer
    // holds those 26 totals in 14-wide fields starting at position 8, and each is compared with
    // its sum.
    std::array<core::Currency, 26> sums{};
    for (std::size_t r = 1; r + 1 < recs.size(); ++r) {
        const std::string& d = recs[r];
        EXPECT_EQ(at(d, 1, 1), "1");
        int k = 0;
        for (int i = 0; i < 4; ++i) sums[k++] += ParseAmount(at(d, 2192 + 10 * i, 10), 2);
        for (std::size_t start : {4452u, 6732u, 9012u})
            for (int i = 0; i < 6; ++i) sums[k++] += ParseAmount(at(d, start + 10 * i, 10), 2);
        for (int i = 0; i < 4; ++i) sums[k++] += ParseAmount(at(d, 9072 + 11 * i, 11), 2);
    }
    for (int k = 0; k < 26; ++k) EXPECT_EQ(ParseAmount(at(t, 8 + 14 * k, 14), 2), sums[k]) << "total " << k + 1;
}

}  // namespace itf_test
