// The IR8S, Appendix 8A and Appendix 8B files of the Income Tax Format run on
// a small company whose figures are worked out by hand: byte for byte against
// golden files, with the fields that carry a rule checked by position, and the
// files' behaviour around them (who gets a detail, the gates, the removal of
// stale and failed files, the cancel question, the five range names).
#include <gtest/gtest.h>


#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/test_db.h"
#include "computation/data_module3.h"
#include "computation/data_module4.h"
#include "tests/support/demo_company.h"
#include "platform/core/currency.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/run_reporter.h"
#include "shell/data_root.h"
#include "shell/service_rows.h"
#include "shell/signin_state.h"
#include "tests/support/itf_fixture.h"
#include "tests/support/signin_fixture.h"
#include "submission/error_log.h"
#include "submission/itf_appendix8a.h"
#include "submission/itf_appendix8b.h"
#include "submission/itf_context.h"
#include "submission/itf_ir8s.h"
#include "submission/record_lookups.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using core::Currency;
using db::Value;
using signin_fixture::D;
using signin_fixture::Insert;
using signin_fixture::T;
using namespace submission;

constexpr const char* kUser = "TESTER";

Value M(const char* amount) { return Value::Money(*Currency::Parse(amount)); }
Value I(int64_t n) { return Value::Int(n); }

// From the source tree, not __FILE__: a compiler cache may hand the compiler a relative path.
std::filesystem::path GoldenDir() { return std::filesystem::path(YEAREND_TEST_SOURCE_DIR) / "submission" / "golden"; }

std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The records of a file, each without its CR LF; a line without one fails.
std::vector<std::string> Records(const std::string& bytes)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "a record without CR LF";
        if (end == std::string::npos) break;
        out.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// A field by its 1-based position, as the record layouts give them.
std::string At(const std::string& line, std::size_t pos, std::size_t len) { return line.substr(pos - 1, len); }

// The file compared with its golden twin. With ITF_WRITE_GOLDEN set the
// golden file is written instead (and the comparison still runs).
void ExpectGolden(const std::string& path, const std::string& golden)
{
    const std::string bytes = ReadFile(path);
    const auto g = GoldenDir() / golden;
    if (std::getenv("ITF_WRITE_GOLDEN")) {
        std::ofstream out(g, std::ios::binary);
        out << bytes;
    }
    ASSERT_TRUE(std::filesystem::exists(g)) << g;
    const std::string want = ReadFile(g);
    if (bytes == want) return;
    const auto a = Records(bytes), b = Records(want);
    ASSERT_EQ(a.size(), b.size()) << golden;
    for (std::size_t r = 0; r < a.size(); ++r) {
        if (a[r] == b[r]) continue;
        std::size_t c = 0;
        while (c < a[r].size() && c < b[r].size() && a[r][c] == b[r][c]) ++c;
        ADD_FAILURE() << golden << " record " << r + 1 << " differs from position " << c + 1 << ": got \""
                      << a[r].substr(c, 40) << "\", golden \"" << b[r].substr(c, 40) << "\"";
    }
}

// ---------------------------------------------------------------- the company

void Employee(db::Connection& c, const char* no, const char* name, std::initializer_list<signin_fixture::Col> more)
{
    db::Table t(c, "EMPLOYEE");
    t.Open();
    t.Append();
    t.FieldByName("EMP_NO").SetAsString(no);
    t.FieldByName("EMP_NAME").SetAsString(name);
    for (const auto& [col, v] : more) t.FieldByName(col).SetValue(v);
    t.Post();
    Insert(c, "EMPSERV", {{"EMP_NO", T(no)}, {"USERID", T(kUser)}});
}

void WorkRow(db::Connection& c, const char* no, std::initializer_list<signin_fixture::Col> more)
{
    db::Table t(c, "IR8AR");
    t.Open();
    t.Append();
    t.FieldByName("USERID").SetAsString(kUser);
    t.FieldByName("EMPCODE").SetAsString(no);
    t.FieldByName("TYPE").SetAsString("C");
    for (const auto& [col, v] : more) t.FieldByName(col).SetValue(v);
    t.Post();
}

void Ir8sMonth(db::Connection& c, const char* no, const char* period, const char* ow, const char* owEr,
               const char* owEe, const char* aw, const char* awEr, const char* awEe)
{
    Insert(c, "IR8S", {{"EMPCODE", T(no)}, {"PERIOD", T(period)}, {"CPFOWWAGE", M(ow)}, {"OWCPFEMPER", M(owEr)},
                       {"OWCPFEMPEE", M(owEe)}, {"CPFAWWAGE", M(aw)}, {"AWCPFEMPER", M(awEr)},
                       {"AWCPFEMPEE", M(awEe)}});
}

void Ytd(db::Connection& c, const char* no, const char* period, const char* cycle, const char* ow, const char* owEe,
         const char* owEr)
{
    Insert(c, "YTDEMPL", {{"EMPCODE", T(no)}, {"PERIOD", T(period)}, {"CYCLE", T(cycle)}, {"CPFOWWAGE", M(ow)},
                          {"OWCPFEMPEE", M(owEe)}, {"OWCPFEMPER", M(owEr)}});
}

void PayHeader(db::Connection& c, const char* no, const char* period)
{
    Insert(c, "P_HTRX", {{"EMPCODE", T(no)}, {"PERIOD", T(period)}, {"CYCLE", T("E")}, {"BASIC", M("1000")}});
}

void BenefitLine(db::Connection& c, const char* no, const char* code, const char* units, const char* total)
{
    Insert(c, "IR8AREC", {{"EMPCODE", T(no)}, {"YEAR", T("2013")}, {"REC_ID", T("O")}, {"CODE", T(code)},
                          {"UNIT", M(units)}, {"TOTAL", M(total)}});
}

struct Share {
    const char* no;
    int group;
    const char* type;
    const char* shareType;
    Value granted, exercised;
    const char *price, *atGrant, *atExercise;
    double shares;
    const char *qualifying, *notQualifying, *gains;
};

void AddShare(db::Connection& c, const Share& s)
{
    const std::string type = s.type;
    const char* qualifyingColumn = type == "B_EESOP" ? "EESOP" : type == "C_CSOP" ? "CSOP" : "ERIS";
    db::Table t(c, "APPD8B");
    t.Open();
    t.Append();
    t.FieldByName("EMP_NO").SetAsString(s.no);
    t.FieldByName("YEAR").SetAsString("2013");
    t.FieldByName("GRPID").SetAsInteger(s.group);
    t.FieldByName("TYPE").SetAsString(s.type);
    t.FieldByName("RCB_NO").SetAsString("199901234.Z");
    t.FieldByName("COMPY_NAME").SetAsString("Parent Holdings Ltd");
    t.FieldByName("SHARE_TYPE").SetAsString(s.shareType);
    t.FieldByName("DATE_SOG").SetValue(s.granted);
    t.FieldByName("DATE_ESO").SetValue(s.exercised);
    t.FieldByName("PRICE_SO").SetValue(M(s.price));
    t.FieldByName("MKT_VAL_SOG").SetValue(M(s.atGrant));
    t.FieldByName("MKT_VAL_ESO").SetValue(M(s.atExercise));
    t.FieldByName("NUM_SHARE_ACQ").SetAsFloat(s.shares);
    if (type != "A_ESOP") t.FieldByName(qualifyingColumn).SetValue(M(s.qualifying));
    t.FieldByName("GROSS_NQTE").SetValue(M(s.notQualifying));
    t.FieldByName("GROSS_SOG").SetValue(M(s.gains));
    t.Post();
}

// Four employees of user TESTER:
//   E001 citizen: IR8S editor rows (January present), two refund rows, a
//        payment in lieu, a furnished flat with benefit lines, share options;
//   E002 PR since 1 January 2011 on the PR_ER levy: CPF from the YTD sums, a
//        CPF variance, a CSOP option in group 7, a nationality without its code;
//   E003 on an overseas posting, no pay in the year, passport only: home leave
//        and a club, no furniture;
//   E004 paid, nothing for IR8S, no date of birth: ERIS shares and sixteen CSOP rows.
void WriteCompany(db::Connection& c)
{
    Insert(c, "PAYPARA1", {{"YEAR", T("2013")}, {"COMPANY", T("Fixture Trading Pte Ltd")},
                           {"CO_REG", T("201012345K")}, {"CTEL_NO", T("6222 3333")}});
    Insert(c, "IR8APARA", {{"YEAR", T("2013")}, {"COMPANY_TYPE", T("1")}, {"PAYER_ID", T("7")},
                           {"AUTHORISED_PERSON", T("Tan Ah Kow")}, {"DESIGNATION", T("Finance Manager")},
                           {"EMAIL_ADDR", T("hr@fixture.sg")}, {"ERIS_DATE", D(2010, 6, 30)}});
    Insert(c, "CODE", {{"CATEGORY", T("NAT")}, {"CODE", T("SG")}, {"DESC", T("Singaporean")}, {"N1CLAIM", T("301")}});
    Insert(c, "CODE", {{"CATEGORY", T("NAT")}, {"CODE", T("MY")}, {"DESC", T("Malaysian")}});

    Employee(c, "E001", "Lim Boon Keng",
             {{"NEW_IC", T("S1234567D")}, {"SEX", T("M")}, {"DOB", D(1970, 5, 1)}, {"NATIONAL_CODE", T("SG")},
              {"FUND_LEVY", T("CLASS1")}});
    Employee(c, "E002", "Siti binte Rahmat",
             {{"NEW_IC", T("G7654321N")}, {"INCOME_TAX_AC_NO", T("G7654321N")}, {"SEX", T("F")},
              {"DOB", D(1980, 2, 29)}, {"NATIONAL_CODE", T("MY")}, {"PR_APPROVE_DATE", D(2011, 1, 1)},
              {"FUND_LEVY", T("PR_ER")}});
    Employee(c, "E003", "John Smith",
             {{"PASSPORT_NO", T("E12/34567")}, {"SEX", T("M")}, {"DOB", D(1965, 12, 31)}, {"NATIONAL_CODE", T("XX")},
              {"PR_APPROVE_DATE", D(2010, 12, 31)}});
    Employee(c, "E004", "Ng Mei Mei",
             {{"NEW_IC", T("T0123456Z")}, {"SEX", T("F")}, {"NATIONAL_CODE", T("SG")}, {"FUND_LEVY", T("CLASS1")}});

    WorkRow(c, "E001", {{"PAYMENT_IN_LIEU", M("12.99")}, {"VOLEMPEE", M("100.70")}, {"VALUEINKIND", M("8180.85")}});
    WorkRow(c, "E002", {{"VARIANCE", M("55.50")}});
    WorkRow(c, "E003", {{"VALUEINKIND", M("1500")}});
    WorkRow(c, "E004", {});

    // E001: the IR8S editor's rows rule; June of the YTD sums is not read.
    Ir8sMonth(c, "E001", "201301", "1234.50", "197.52", "246.90", "0", "0", "0");
    Ir8sMonth(c, "E001", "201302", "-10.40", "0", "0", "0", "0", "0");
    Ir8sMonth(c, "E001", "201312", "2000", "320", "400", "5000.99", "800", "1000");
    Ytd(c, "E001", "201306", "E", "9999", "-999", "999");
    // E002: March in two cycles, summed before the cut: 1500.60 + 1500.60 = 3001.
    Ytd(c, "E002", "201303", "M", "1500.60", "-300.20", "240.16");
    Ytd(c, "E002", "201303", "E", "1500.60", "-300.20", "240.16");
    for (const char* no : {"E001", "E002", "E004"}) PayHeader(c, no, "201303");

    Insert(c, "IRREFUND", {{"EMPCODE", T("E001")}, {"YEAR1", T("2013")}, {"ADD_WAGES", M("2000.50")},
                           {"ADD_FROM_DATE", D(2013, 1, 1)}, {"ADD_TO_DATE", D(2013, 6, 30)},
                           {"ADD_PAY_DATE", D(2013, 7, 15)}, {"ER_REFUND", M("12.50")}, {"ER_INT", M("0.49")},
                           {"REFUND_ER_DATE", D(2013, 8, 1)}});
    Insert(c, "IRREFUND", {{"EMPCODE", T("E001")}, {"YEAR1", T("2013")}, {"EE_REFUND", M("40.20")},
                           {"EE_INT", M("1.50")}, {"REFUND_EE_DATE", D(2013, 9, 1)}});
    Insert(c, "IRREFUND", {{"EMPCODE", T("E001")}, {"YEAR1", T("2012")}, {"ER_REFUND", M("777")}});

    db::Table x(c, "IRDX8A");
    x.Open();
    x.Append();
    for (const auto& [col, v] : std::initializer_list<signin_fixture::Col>{
             {"EMPCODE", T("E001")}, {"YEAR", T("2013")}, {"REC_ID", T("O")},
             {"ADDR1", T("Blk 123 Orchard Boulevard")}, {"ADDR2", T("#12-34 The Orchard Residences Tower")},
             {"ADDR3", T("Singapore")}, {"POSTAL", T("248646")}, {"RESIDENCE_VALUE", M("1200.99")},
             {"OCCP_FROM", D(2013, 1, 1)}, {"OCCP_TO", D(2013, 12, 31)}, {"NO_OF_DAY", M("365")},
             {"AV/RENT_EMPLOYER", M("36000")}, {"AVRENT_EMPLOYEE1", M("1200.50")}, {"AV/RENT_EMPLOYEE", M("99.25")},
             {"PUBLICUTILITIES", M("1500.75")}, {"TEL", M("300.40")}, {"PERSONSELF", I(2)}, {"DAYSELF", I(10)},
             {"VALUESELF", M("800.25")}, {"2%BASE_SALARY", M("120.10")}, {"COST_OF_HOME", M("2500.90")},
             {"HOME_PASSAGE_SELF", M("1")}, {"HOME_PASSAGE_WIFE", M("1")}, {"HOME_PASSAGE_CHILD", M("2.5")},
             {"QHQ_STATUS", T("N")}, {"FREE_HOLIDAY", M("100.70")}, {"FREE_HOLIDAY1", M("100.70")},
             {"NO_OF_EMP_SHARE", I(2)}})
        x.FieldByName(col).SetValue(v);
    x.Post();
    x.Append();
    for (const auto& [col, v] : std::initializer_list<signin_fixture::Col>{
             {"EMPCODE", T("E003")}, {"YEAR", T("2013")}, {"REC_ID", T("O")}, {"OVERSEA_FROM", D(2013, 3, 1)},
             {"OVERSEA_TO", D(2013, 9, 30)}, {"OVERSEA_CONTRIBUTE", T("T")}, {"IS_CAPPING", T("F")},
             {"PR_CONT_STATUS", T("F")}, {"COST_OF_HOME", M("1000")}, {"CLUD_FEE1", M("499.99")},
             {"NO_OF_EMP_SHARE", I(3)}, {"QHQ_STATUS", T("X")}})
        x.FieldByName(col).SetValue(v);
    x.Post();
    x.Append();
    for (const auto& [col, v] : std::initializer_list<signin_fixture::Col>{
             {"EMPCODE", T("E002")}, {"YEAR", T("2013")}, {"REC_ID", T("O")}, {"OVERSEA_FROM", D(2013, 5, 1)},
             {"PR_CONT_STATUS", T("")}})
        x.FieldByName(col).SetValue(v);
    x.Post();

    BenefitLine(c, "E001", "A-1", "1", "600");
    BenefitLine(c, "E001", "B-1", "11", "120.50");  // eleven refrigerators: one place in the format
    BenefitLine(c, "E001", "C-2", "1", "90");       // no C-1: the C range still sums its C-2
    BenefitLine(c, "E001", "D-1", "2", "480");
    BenefitLine(c, "E001", "D-5", "1", "120");
    BenefitLine(c, "E001", "E-1", "2", "240");

    const Value none = Value::Null();
    // Group range 1-5.
    AddShare(c, {"E001", 1, "A_ESOP", "ESOP", D(2001, 3, 1), D(2013, 6, 14), "1.20", "1.10", "1.85", 20000, "0",
                 "13000", "13000"});
    AddShare(c, {"E001", 2, "A_ESOP", "ESOW", D(2001, 5, 1), D(2013, 7, 1), "0", "0", "2.00", 1000.5, "0", "2000.25",
                 "2000.25"});
    AddShare(c, {"E001", 1, "A_ESOP", "ESOP", D(2004, 1, 1), none, "1", "1", "1", 0, "0", "50", "50"});  // none acquired
    AddShare(c, {"E001", 1, "B_EESOP", "ESOP", D(2005, 1, 1), D(2013, 3, 1), "0.5", "1.00", "3", 300, "500", "100",
                 "600"});
    AddShare(c, {"E004", 3, "D_ERIS", "ESOP", none, D(2013, 2, 1), "0", "0", "0", 10, "750", "0", "-12.30"});
    for (int i = 0; i < 16; ++i)
        AddShare(c, {"E004", 4, "C_CSOP", "ESOP", D(2008, 1, 1), D(2013, 4, 1), "2", "2", "3", 10, "1", "0", "1"});
    // Group range 6-10.
    AddShare(c, {"E002", 7, "C_CSOP", "ESOP", D(2010, 1, 1), D(2013, 10, 1), "1.5", "1.6", "5.05", 100, "300", "50",
                 "350"});
    // Group range 11-15: rows, but no share acquired.
    AddShare(c, {"E003", 12, "A_ESOP", "ESOP", D(2012, 1, 1), none, "1", "1", "1", 0, "0", "10", "10"});
}

class ItfFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        signin_fixture::Company* co = new signin_fixture::Company;
        company.reset(co);
        WriteCompany(co->conn);
        state.LoginUserId = kUser;
        dm4 = std::make_unique<computation::TDataModule4>(co->conn, state, reporter);
        codes = std::make_unique<db::Table>(co->conn, "CODE");
        nationalities = std::make_unique<db::Table>(co->conn, "CODE");
        log = std::make_unique<ErrorLog>(co->conn, kUser, flags);
        lookups = std::make_unique<RecordLookups>(*dm4, *codes, *nationalities, state, "2013", *log);
        out = std::filesystem::path(co->dir.folder()) / "out";
        std::filesystem::create_directory(out);
        dm4->employee.SqlClear();
        dm4->employee.SqlAdd("SELECT * FROM EMPLOYEE ORDER BY EMP_NO");
    }

    ItfContext Context()
    {
        ItfContext ctx(state, company->conn, *dm4, *lookups, *log, flags, view, "2013");
        ctx.employees.query = &dm4->employee;
        ctx.today = core::Date::FromYmd(2014, 2, 20);
        ctx.trace = [this](const std::string& line) { trace.push_back(line); };
        return ctx;
    }
    std::string Out(const std::string& name) const { return (out / name).string(); }
    std::vector<std::string> Messages() const { return log->Messages(); }

    ui::ScriptedDialogs boxes;
    ui::ScopedDialogs installed{boxes};
    ui::QtReporter reporter{nullptr};  // boxes to the scripted responder
    shell::TSignInState state;
    WriterFlags flags;
    // What the user sees of the writers' progress; it presses Cancel at a chosen employee.
    testing_run::RecordingReporter view{reporter};
    std::vector<std::string> trace;  // the writers' trace lines
    std::unique_ptr<signin_fixture::Company> company;
    std::unique_ptr<computation::TDataModule4> dm4;
    std::unique_ptr<db::Table> codes, nationalities;
    std::unique_ptr<ErrorLog> log;
    std::unique_ptr<RecordLookups> lookups;
    std::filesystem::path out;
};

// An amount of the files read back: digits with the sign overpunched in the last one.
std::vector<std::string> RecordsOf(const std::string& path, std::size_t length)
{
    const auto recs = Records(ReadFile(path));
    for (const std::string& r : recs) EXPECT_EQ(r.size(), length) << path << ": " << r.substr(0, 20);
    return recs;
}

// Files of an earlier run and the temporary files of this one: neither may remain.
std::vector<std::string> FilesIn(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ItfFiles, Ir8sFileMatchesItsGoldenFileAndTheHandCheckedFields)
{
    ItfContext ctx = Context();
    ctx.batch = "A";  // the IR8S header carries "O" all the same
    const ItfFileResult r = WriteIR8SFile(ctx, Out("IR8S.TXT"));

    EXPECT_FALSE(r.failed);
    EXPECT_TRUE(r.kept);
    EXPECT_TRUE(flags.IR8SWritten);
    EXPECT_EQ(r.countLabel, "Total IR8S Employee Count : 3");
    EXPECT_TRUE(Messages().empty());
    ExpectGolden(Out("IR8S.TXT"), "itf_ir8s.txt");

    const auto recs = RecordsOf(Out("IR8S.TXT"), kIr8sRecordLength);
    ASSERT_EQ(recs.size(), 4u);
    const std::string& h = recs[0];
    EXPECT_EQ(At(h, 1, 19), "0120137201012345K  ");
    EXPECT_EQ(At(h, 220, 9), "O20140220");
    EXPECT_EQ(At(h, 259, 10), "IR8S      ");

    // E001 is in for his refund; E004, paid and with nothing to report, is not.
    const std::string& e1 = recs[1];
    const std::string& e2 = recs[2];
    const std::string& e3 = recs[3];
    EXPECT_EQ(At(e1, 1, 14), "11S1234567D   ");
    EXPECT_EQ(At(e2, 1, 14), "12G7654321N   ");
    EXPECT_EQ(At(e3, 1, 14), "16E1234567    ");  // passport, "/" removed

    // Months from the IR8S editor's rows, cut to dollars, negatives as their size; June's YTD sums unread.
    auto month = [](const std::string& l, int m, int col) { return At(l, 95 + (m - 1) * 54 + col * 9, 9); };
    EXPECT_EQ(month(e1, 1, 0), "000123400");   // 1,234.50
    EXPECT_EQ(month(e1, 1, 1), "000019700");   // 197.52
    EXPECT_EQ(month(e1, 2, 0), "000001000");   // -10.40
    EXPECT_EQ(month(e1, 6, 0), "000000000");
    EXPECT_EQ(month(e1, 12, 3), "000500000");  // 5,000.99
    EXPECT_EQ(At(e1, 743, 42), "000324400005170000646000500000008000001000");
    // E002 has no editor rows: March's two cycles summed, then cut (1,500.60 twice gives 3,001).
    EXPECT_EQ(month(e2, 3, 0), "000300100");
    EXPECT_EQ(month(e2, 3, 2), "000060000");  // employee CPF stored negative
    EXPECT_EQ(At(e2, 743, 7), "0003001");

    // Overseas dates and flags, the PR flags, payment in lieu (cut) and voluntary CPF.
    EXPECT_EQ(At(e1, 785, 34), std::string(16, ' ') + "  N 00000120000100");
    EXPECT_EQ(At(e2, 785, 34), "20130501" + std::string(10, ' ') + "YY" + "0000000" + "0000000");
    EXPECT_EQ(At(e3, 785, 34), "2013030120130930YNNN" + std::string(7, ' ') + "0000000");

    // Refunds rounded to the dollar; the missing third group is zeros and blanks, not a repeat.
    const std::string blank8(8, ' ');
    EXPECT_EQ(At(e1, 819, 75), "0002001201301012013063020130715000001300000002013080100000000000000" + blank8);
    EXPECT_EQ(At(e1, 894, 75), "0000000" + blank8 + blank8 + blank8 + "00000000000000" + blank8 +
                                   "0000040000000220130901");
    const std::string empty = "0000000" + blank8 + blank8 + blank8 + "00000000000000" + blank8 + "00000000000000" + blank8;
    EXPECT_EQ(At(e1, 969, 75), empty);
    EXPECT_EQ(At(e2, 819, 225), empty + empty + empty);
    EXPECT_EQ(At(e1, 1044, 157), std::string(157, ' '));
}

TEST_F(ItfFiles, Appendix8AFileMatchesItsGoldenFileAndTheHandCheckedFields)
{
    ItfContext ctx = Context();
    ctx.batch = "A";
    const ItfFileResult r = WriteAppendix8AFile(ctx, Out("A8A.TXT"));

    EXPECT_TRUE(flags.Appendix8ANeeded);
    EXPECT_TRUE(r.kept);
    EXPECT_EQ(r.countLabel, "Total AP8A Employee Count : 2");
    EXPECT_EQ(Messages(), std::vector<std::string>{"A8A.TXT: Employee E001 Units of B-1 : 11 exceeds the Max length 1 chars"});
    ExpectGolden(Out("A8A.TXT"), "itf_appendix8a.txt");

    const auto recs = RecordsOf(Out("A8A.TXT"), kAppendix8ARecordLength);
    ASSERT_EQ(recs.size(), 3u);  // E002's work row has no benefits in kind
    EXPECT_EQ(At(recs[0], 220, 9), "A20140220");
    EXPECT_EQ(At(recs[0], 259, 10), "A8A       ");

    const std::string& e1 = recs[1];
    EXPECT_EQ(At(e1, 95, 9), "000120000");  // 1,200.99 cut
    EXPECT_EQ(At(e1, 104, 90), "BLK 123 ORCHARD BOULEVARD     #12-34 THE ORCHARD RESIDENCES TOWER SINGAPORE 248646        ");
    EXPECT_EQ(At(e1, 210, 3), "365");
    EXPECT_EQ(At(e1, 222, 9), "000129975");  // both rents paid by the employee
    // Furniture and services: 1,500 utilities + 600 + 120.50 + 90 + 600 + 240 lines + 300 telephone, cut.
    EXPECT_EQ(At(e1, 231, 9), "000345000");
    // Eleven refrigerators keep one place; the C range without C-1 is C-2's 90; D-1 and D-5 units added.
    EXPECT_EQ(At(e1, 247, 8), "00120501");
    EXPECT_EQ(At(e1, 263, 10), "0009000010");
    EXPECT_EQ(At(e1, 273, 11), "00600003000");
    EXPECT_EQ(At(e1, 291, 5), "20000");
    EXPECT_EQ(At(e1, 383, 20), "00009203520100080025");  // hotel: 800.25 + 120.10; self: 2 persons, 10 days
    EXPECT_EQ(At(e1, 454, 7), "010102N");
    EXPECT_EQ(At(e1, 479, 9), "000020000");  // 100.70 + 100.70, each cut first
    // Total: 1,200 + 920.35 + 1,650.50 + 1,800 + 2,500 + 200; rent is no benefit.
    EXPECT_EQ(At(e1, 551, 11), "00082708502");

    const std::string& e3 = recs[2];
    EXPECT_EQ(At(e3, 2, 13), "6E1234567    ");
    EXPECT_EQ(At(e3, 104, 90), std::string(90, ' '));
    EXPECT_EQ(At(e3, 194, 19), std::string(16, ' ') + "000");
    EXPECT_EQ(At(e3, 460, 1), " ");
    // No furniture: the number sharing is not written.
    EXPECT_EQ(At(e3, 551, 11), "00014990000");
}

TEST_F(ItfFiles, Appendix8BFilesMatchTheirGoldenFilesRangeByRange)
{
    ItfContext ctx = Context();
    ctx.batch = "A";
    // A file of an earlier run where this run has nothing to write.
    std::ofstream(Out("A8B_3.TXT")) << "old";
    const Appendix8BResults res = WriteAppendix8BFiles(ctx, Out("A8B.TXT"));

    EXPECT_EQ(res.files[0].count, 2);
    EXPECT_EQ(res.files[1].count, 1);
    for (int k = 2; k < 5; ++k) EXPECT_TRUE(res.files[k].countLabel.empty()) << k;  // no shares: nothing at all
    EXPECT_EQ(res.countLabel, "Total IR8AB Employee Count : 1");
    EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"A8B_1.TXT", "A8B_2.TXT"}));
    // Each message names the range file it was met in.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"A8B_1.TXT: Employee E004 DOB cannot be blank!",
                                                     "A8B_2.TXT: Employee # E002 blank IRAS national_code ID : MY"}));
    ExpectGolden(Out("A8B_1.TXT"), "itf_appendix8b_1.txt");
    ExpectGolden(Out("A8B_2.TXT"), "itf_appendix8b_2.txt");

    const auto recs = RecordsOf(Out("A8B_1.TXT"), kAppendix8BRecordLength);
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(At(recs[0], 1, 9), "092013137");  // company type "1" is written "9"
    EXPECT_EQ(At(recs[0], 222, 17), "O2014022020100630");
    EXPECT_EQ(At(recs[0], 269, 10), "       A8B");

    // E001's ESOP slots: the 2001 ESOP grant is pre-2003, the 2001 ESOW one current;
    // the value at grant has no place in this section.
    const std::string& e1 = recs[1];
    EXPECT_EQ(At(e1, 95, 12), "301M19700501");
    const std::size_t slot2 = 107 + 139;
    EXPECT_EQ(At(e1, 107, 13), " 199901234Z  ");
    EXPECT_EQ(At(e1, 107 + 57, 16), "2001030120130614");
    EXPECT_EQ(At(e1, 107 + 85, 12), "000000000000");
    EXPECT_EQ(At(e1, slot2 + 53, 4), "ESOW");
    EXPECT_EQ(At(e1, slot2 + 109, 30), "000100050000000200025000200025");
    EXPECT_EQ(At(e1, 107 + 2 * 139, 139), std::string(73, ' ') + std::string(66, '0'));
    EXPECT_EQ(At(e1, 2192, 40), "0000200025000130000000002000250001300000");
    EXPECT_EQ(At(e1, 2232 + 121, 27), "000050000000010000000060000");  // EESOP: qualifying, not, gains
    EXPECT_EQ(At(e1, 9072, 44), "00000210025000013000000000026002500001300000");

    // E004: no date of birth; sixteen CSOP rows, the sixteenth neither written nor summed;
    // an ERIS row without a grant date counts as pre-2003, its negative gains overpunched.
    const std::string& e4 = recs[2];
    EXPECT_EQ(At(e4, 95, 12), "301F        ");
    const std::string z10(10, '0');
    EXPECT_EQ(At(e4, 6732, 60), "0000001500" + z10 + z10 + z10 + "0000001500" + z10);
    EXPECT_EQ(At(e4, 6792 + 139, 9), "00000123}");
    EXPECT_EQ(At(e4, 9012, 60), z10 + "0000075000" + z10 + z10 + z10 + "000000123}");

    // The trailer's count and totals are the sums of the details' totals.
    const std::string& t = recs[3];
    EXPECT_EQ(At(t, 1, 7), "22     ");
    itf_test::ExpectAppendix8BTrailerSumsDetails(recs);
    EXPECT_EQ(itf_test::ParseAmount(At(t, 8 + 14 * 25, 14), 2), *Currency::Parse("12987.70"));

    // Each detail opens its trace; every slot value is traced with its caption.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "A8B"), 3);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "PRICE_SO: \t00120000"), trace.end());

    // Without the ERIS date, an employee with an ERIS amount is logged.
    company->conn.Execute("UPDATE IR8APARA SET ERIS_DATE = NULL");
    WriteAppendix8BFile(ctx, Out("A8B_1.TXT"), 1, 5);
    EXPECT_EQ(Messages().back(), "A8B_1.TXT: Employee E004ERIS Incorporation Date cannot be blank !");
}

// A range's detail goes to an employee with shares acquired in a row of that
// range and of a type the file writes: not to one whose rows of the range
// acquired none, are of another type or another year, or lie in another range.
TEST_F(ItfFiles, Appendix8BGivesADetailOnlyForSharesAcquiredInTheRange)
{
    db::Connection& c = company->conn;
    const Value none = Value::Null();
    AddShare(c, {"E003", 2, "A_ESOP", "ESOP", D(2012, 1, 1), D(2013, 1, 2), "1", "1", "1", 0, "0", "10", "10"});
    AddShare(c, {"E003", 3, "X_OTHER", "ESOP", D(2012, 1, 1), D(2013, 1, 2), "1", "1", "1", 50, "0", "10", "10"});
    AddShare(c, {"E003", 6, "A_ESOP", "ESOP", D(2012, 1, 1), none, "1", "1", "1", 5, "0", "10", "10"});
    c.Execute("UPDATE APPD8B SET YEAR = '2012' WHERE EMP_NO = 'E003' AND GRPID = 6");
    const Appendix8BResults res = WriteAppendix8BFiles(Context(), Out("A8B.TXT"));
    EXPECT_EQ(res.files[0].count, 2);  // E001 and E004
    EXPECT_EQ(res.files[1].count, 1);  // E002
    const auto recs = RecordsOf(Out("A8B_1.TXT"), kAppendix8BRecordLength);
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(At(recs[1], 2, 13), "1S1234567D   ");
    EXPECT_EQ(At(recs[2], 2, 13), "1T0123456Z   ");
}

TEST_F(ItfFiles, AListOfEmployeeNumbersWritesTheSameFilesAsTheQuery)
{
    ItfContext byQuery = Context();
    WriteIR8SFile(byQuery, Out("q_IR8S.TXT"));
    WriteAppendix8AFile(byQuery, Out("q_A8A.TXT"));
    WriteAppendix8BFile(byQuery, Out("q_A8B.TXT"), 1, 5);

    ItfContext byList = Context();
    byList.employees.query = nullptr;
    byList.employees.numbers = {"E001", "E002", "E003", "E004"};
    WriteIR8SFile(byList, Out("l_IR8S.TXT"));
    WriteAppendix8AFile(byList, Out("l_A8A.TXT"));
    WriteAppendix8BFile(byList, Out("l_A8B.TXT"), 1, 5);

    for (const char* f : {"IR8S.TXT", "A8A.TXT", "A8B.TXT"})
        EXPECT_EQ(ReadFile(Out(std::string("l_") + f)), ReadFile(Out(std::string("q_") + f))) << f;
}

TEST_F(ItfFiles, WhoGetsADetailAndWhenAFileIsNotKept)
{
    // Only E004, who has nothing to report: no IR8S file, and an old one goes.
    ItfContext ctx = Context();
    ctx.employees.query = nullptr;
    ctx.employees.numbers = {"E004"};
    std::ofstream(Out("IR8S.TXT")) << "old";
    flags.IR8SWritten = true;
    ItfFileResult r = WriteIR8SFile(ctx, Out("IR8S.TXT"));
    EXPECT_FALSE(r.kept);
    EXPECT_FALSE(flags.IR8SWritten);
    EXPECT_EQ(r.countLabel, "Total IR8S Employee Count : 0");

    // With pay in the year, an overseas posting alone does not qualify (E002 without his variance).
    company->conn.Execute("UPDATE IR8AR SET VARIANCE = 0 WHERE EMPCODE = 'E002'");
    ctx.employees.numbers = {"E002", "E003"};
    r = WriteIR8SFile(ctx, Out("IR8S.TXT"));
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(At(RecordsOf(Out("IR8S.TXT"), kIr8sRecordLength)[1], 3, 4), "E123");

    // Appendix 8A: only a last-year row with benefits. The file is wanted, gets no detail and is not kept.
    company->conn.Execute("UPDATE IR8AR SET VALUEINKIND = 0");
    Insert(company->conn, "IR8AR", {{"USERID", T(kUser)}, {"EMPCODE", T("E004")}, {"TYPE", T("L")},
                                    {"VALUEINKIND", M("10")}});
    std::ofstream(Out("A8A.TXT")) << "old";
    r = WriteAppendix8AFile(Context(), Out("A8A.TXT"));
    EXPECT_TRUE(flags.Appendix8ANeeded);
    EXPECT_FALSE(r.kept);
    EXPECT_EQ(r.countLabel, "Total AP8A Employee Count : 0");

    // No benefits at all: an old file goes and the caption is left alone.
    company->conn.Execute("DELETE FROM IR8AR WHERE TYPE = 'L'");
    std::ofstream(Out("A8A.TXT")) << "old";
    r = WriteAppendix8AFile(Context(), Out("A8A.TXT"));
    EXPECT_FALSE(flags.Appendix8ANeeded);
    EXPECT_TRUE(r.countLabel.empty());
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{"IR8S.TXT"});
}

// The IR8S and Appendix 8A writers read a work row only for an employee who
// may be written: his own current-year row of the signed-in user, never a
// last-year row or another user's, and no row at all is no detail.
TEST_F(ItfFiles, OnlyTheUsersCurrentYearRowOfAnEmployeeWhoMayBeWrittenCounts)
{
    db::Connection& c = company->conn;
    // E004, paid: his figures only on his last-year row and on another user's row.
    Insert(c, "IR8AR", {{"USERID", T(kUser)}, {"EMPCODE", T("E004")}, {"TYPE", T("L")}, {"VARIANCE", M("5")},
                        {"VALUEINKIND", M("10")}});
    Insert(c, "IR8AR", {{"USERID", T("OTHER")}, {"EMPCODE", T("E004")}, {"TYPE", T("C")}, {"VOLEMPEE", M("5")},
                        {"VALUEINKIND", M("10")}});
    // E005: a CPF refund of the year, but no work row.
    Insert(c, "IRREFUND", {{"EMPCODE", T("E005")}, {"YEAR1", T("2013")}, {"ER_REFUND", M("30")}});
    // E003, not paid: his overseas posting is read from his additional record.
    ItfContext ctx = Context();
    ctx.employees.query = nullptr;
    ctx.employees.numbers = {"E003", "E004", "E005"};
    ItfFileResult r = WriteIR8SFile(ctx, Out("IR8S.TXT"));
    EXPECT_EQ(r.count, 1);
    const auto recs = RecordsOf(Out("IR8S.TXT"), kIr8sRecordLength);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(At(recs[1], 2, 13), "6E1234567    ");

    r = WriteAppendix8AFile(ctx, Out("A8A.TXT"));
    EXPECT_EQ(r.count, 1);  // E003 alone
    EXPECT_EQ(RecordsOf(Out("A8A.TXT"), kAppendix8ARecordLength).size(), 2u);
}

TEST_F(ItfFiles, CancelAskedBetweenEmployees)
{
    // "No" goes on and clears the flag.
    view.StopAtStep(2);
    boxes.Reply(ui::Answer::No);
    ItfFileResult r = WriteIR8SFile(Context(), Out("IR8S.TXT"));
    EXPECT_EQ(r.count, 3);
    EXPECT_FALSE(flags.GenStopped);
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].text, "Cancel the process..........");
    EXPECT_EQ(boxes.asked()[0].icon, ui::Icon::Warning);

    // "Yes" stops at that employee; the run is stopped, so a later loop ends
    // at once without asking again.
    view.steps = 0;
    boxes.Reply(ui::Answer::Yes);
    r = WriteIR8SFile(Context(), Out("IR8S.TXT"));
    EXPECT_EQ(r.count, 1);
    EXPECT_TRUE(flags.GenStopped);
    const ItfFileResult b = WriteAppendix8BFile(Context(), Out("A8B_1.TXT"), 1, 5);
    EXPECT_EQ(boxes.asked().size(), 2u);
    EXPECT_EQ(b.count, 0);
    EXPECT_FALSE(b.kept);
    EXPECT_EQ(RecordsOf(Out("IR8S.TXT"), kIr8sRecordLength).size(), 2u);
}

TEST_F(ItfFiles, AFileThatCannotBeWrittenIsRemovedLoggedAndTheNextRangeGoesOn)
{
    // The first range's name is taken by a folder that cannot be replaced.
    std::filesystem::create_directory(Out("A8B_1.TXT"));
    std::ofstream(Out("A8B_1.TXT") + "/keep") << "x";
    boxes.Reply(ui::Answer::Ok);
    const Appendix8BResults res = WriteAppendix8BFiles(Context(), Out("A8B.TXT"));

    EXPECT_TRUE(res.files[0].failed);
    EXPECT_FALSE(res.files[0].kept);
    EXPECT_TRUE(res.files[0].countLabel.empty());
    EXPECT_TRUE(res.files[1].kept);
    EXPECT_TRUE(flags.GenErrorLogged);
    const auto logged = Messages();
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [&](const std::string& m) {
                                return m.rfind("The Appendix 8B file " + Out("A8B_1.TXT") + " was not written: ", 0) == 0;
                            }),
              1);
    ASSERT_FALSE(boxes.asked().empty());
    EXPECT_EQ(boxes.asked().back().icon, ui::Icon::Error);
    // No temporary file is left behind.
    EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"A8B_1.TXT", "A8B_2.TXT"}));

    // The IR8S file in a folder that does not exist: reported, not a success.
    const ItfFileResult r = WriteIR8SFile(Context(), Out("missing/IR8S.TXT"));
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(r.countLabel.empty());
    EXPECT_FALSE(flags.IR8SWritten);
}

TEST(ItfFilesNames, AppendixEightBRangesChangeOnlyTheFileName)
{
    struct Case {
        const char* base;
        const char* first;
        const char* fifth;
    };
    const Case cases[] = {
        {"/home/pay/Out/ABC_IRAS_APP8B_2014.TXT", "/home/pay/Out/ABC_IRAS_APP8B_2014_1.TXT",
         "/home/pay/Out/ABC_IRAS_APP8B_2014_5.TXT"},
        {"/home/pay/out/app8b.txt", "/home/pay/out/app8b_1.TXT", "/home/pay/out/app8b_5.TXT"},
        {"/home/pay/out/APP8B", "/home/pay/out/APP8B_1.TXT", "/home/pay/out/APP8B_5.TXT"},
        {"/data_1/x.TXT/b.TXT", "/data_1/x.TXT/b_1.TXT", "/data_1/x.TXT/b_5.TXT"},
        {"B.TXT", "B_1.TXT", "B_5.TXT"},
    };
    for (const Case& c : cases) {
        const auto names = Appendix8BRangeFileNames(c.base);
        EXPECT_EQ(names[0], c.first) << c.base;
        EXPECT_EQ(names[4], c.fifth) << c.base;
    }
    EXPECT_EQ(Appendix8BRangeFileNames("")[0], "");
}

TEST(ItfFilesAddress, WrapsAt29AndKeepsThreeLines)
{
    struct Case {
        const char *a1, *a2, *a3, *postal;
        std::array<std::string, 3> lines;
    };
    const Case cases[] = {
        {"", "", "", "", {"", "", ""}},
        {"1 Main St", "", "", "123456", {"1 MAIN ST   123456", "", ""}},
        // Lines in the file's characters, upper-cased. Exactly 29 characters fit; the blank at the break ends the line.
        {"#12-34 The Orchard Residences", "Tower", "", "", {"#12-34 THE ORCHARD RESIDENCES", "TOWER", ""}},
        // A word longer than a line is broken at 29.
        {"Supercalifragilisticexpialidocious Road", "", "", "", {"SUPERCALIFRAGILISTICEXPIALIDO", "CIOUS ROAD", ""}},
        // Four full lines: the fourth is dropped.
        {"Aaaaaaaaaa Bbbbbbbbbb Ccccccc Dddddddddd Eeeeeeeeee Fffffff", "Gggggggggg Hhhhhhhhhh Iiiiiii",
         "Jjjjjjjjjj", "",
         {"AAAAAAAAAA BBBBBBBBBB CCCCCCC", "DDDDDDDDDD EEEEEEEEEE FFFFFFF", "GGGGGGGGGG HHHHHHHHHH IIIIIII"}},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapResidenceAddress(c.a1, c.a2, c.a3, c.postal), c.lines) << c.a1;
}

// The demo company, built the way a run builds it: service rows, the IR8A
// work rows, then the three writers over the run's employees.
TEST(ItfFilesDemo, TheDemoCompanyGivesEveryFileWithItsRecordLengthsAndTrailerTotals)
{
    testing_db::TempDb root;
    testing_demo::CopyCompany(root.path());
    db::Connection conn;
    testing_db::Connect(conn, root.path(), false);
    ui::ScriptedDialogs boxes;
    ui::ScopedDialogs installed(boxes);
    shell::TSignInState state;
    state.LoginUserId = "PAYROLL1";
    state.MultiCompany = true;
    shell::RebuildUserServiceTable(conn, state.LoginUserId, 2013);

    ui::QtReporter reporter(nullptr);
    computation::TDataModule4 dm4(conn, state, reporter);
    computation::TDataModule3 dm3(conn, state, reporter);
    ASSERT_EQ(dm3.GenerateIR8A({}).result, computation::BuildResult::Completed);

    WriterFlags flags;
    ErrorLog log(conn, state.LoginUserId, flags);
    db::Table codes(conn, "CODE"), nationalities(conn, "CODE");
    RecordLookups lookups(dm4, codes, nationalities, state, "2013", log);
    dm4.employee.SqlClear();
    dm4.employee.SqlAdd("SELECT DISTINCT EMPLOYEE.* FROM EMPLOYEE, IR8AR WHERE EMPLOYEE.EMP_NO = IR8AR.EMPCODE");
    dm4.employee.SqlAdd("AND IR8AR.USERID = :USERID ORDER BY EMPLOYEE.EMP_NO");
    dm4.employee.ParamByName("USERID").SetAsString(state.LoginUserId);
    ItfContext ctx(state, conn, dm4, lookups, log, flags, reporter, "2013");
    ctx.employees.query = &dm4.employee;
    ctx.hasPayHistory = [&dm3](std::string_view no) { return dm3.HasPayHistory(no); };

    const std::filesystem::path out = std::filesystem::path(root.folder()) / "out";
    std::filesystem::create_directory(out);
    const ItfFileResult ir8s = WriteIR8SFile(ctx, (out / "IR8S.TXT").string());
    const ItfFileResult a8a = WriteAppendix8AFile(ctx, (out / "APP8A.TXT").string());
    const Appendix8BResults a8b = WriteAppendix8BFiles(ctx, (out / "APP8B.TXT").string());

    ASSERT_TRUE(ir8s.kept);
    const auto s = RecordsOf(ir8s.path, kIr8sRecordLength);
    EXPECT_EQ(static_cast<int>(s.size()), ir8s.count + 1);
    // The permanent resident with the editor's rows and two refunds is among them.
    const auto pr = std::find_if(s.begin(), s.end(), [](const std::string& l) { return At(l, 15, 10) == "ARUN KUMAR"; });
    ASSERT_NE(pr, s.end());
    EXPECT_EQ(At(*pr, 819, 7), "0003501");   // 3,500.50 rounded
    EXPECT_EQ(At(*pr, 894 + 31, 7), "0000013");  // 12.50 rounded
    EXPECT_EQ(At(*pr, 969, 7), "0000000");   // no third refund

    // The Appendix 8A file follows the build: written when some work row has benefits in kind.
    const bool benefits = signin_fixture::Count(conn, "SELECT COUNT(*) FROM IR8AR WHERE USERID = 'PAYROLL1' "
                                                      "AND VALUEINKIND <> 0") > 0;
    EXPECT_EQ(flags.Appendix8ANeeded, benefits);
    if (benefits) {
        ASSERT_TRUE(a8a.kept) << a8a.error;
        const auto a = RecordsOf(a8a.path, kAppendix8ARecordLength);
        EXPECT_EQ(static_cast<int>(a.size()), a8a.count + 1);
        const auto ep =
            std::find_if(a.begin(), a.end(), [](const std::string& l) { return At(l, 15, 11) == "PRIYA RAMAN"; });
        ASSERT_NE(ep, a.end());
        EXPECT_EQ(At(*ep, 273, 11), "00960003030");  // air-conditioning: 960.00, D-1 and D-5 units together, then D-2 to D-4
    } else {
        RecordProperty("appendix8a", "the build gave no benefits in kind: no Appendix 8A file");
        EXPECT_FALSE(std::filesystem::exists(a8a.path));
        EXPECT_TRUE(a8a.countLabel.empty());
    }

    // Groups 1-5, 6-10 and 16-20 have shares; 11-15 has only a lapsed page and 21-25 nothing.
    for (int k : {0, 1, 3}) {
        ASSERT_TRUE(a8b.files[k].kept) << k;
        itf_test::ExpectAppendix8BTrailerSumsDetails(RecordsOf(a8b.files[k].path, kAppendix8BRecordLength));
    }
    for (int k : {2, 4}) EXPECT_FALSE(std::filesystem::exists(Appendix8BRangeFileNames((out / "APP8B.TXT").string())[k]));
}

}  // namespace
