// The record lookups of the writers on the fixture company with the rows each
// case adds: bank indicator, company, linked hire date, benefit lines, IR8S
// month figures with the bonus months, and the two refund tests.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "computation/data_module4.h"
#include "tests/support/itf_fixture.h"
#include "submission/record_lookups.h"

namespace {

using namespace itf_test;
using core::Currency;
using submission::RecordLookups;

Currency C(const char* s) { return *Currency::Parse(s); }

class ItfLookups : public ItfFixture {
protected:
    // Made after a case's rows are in: the module opens the YTD summary at creation.
    RecordLookups& Make()
    {
        lookups.reset();
        dm4.emplace(conn, state, reporter);
        codes.emplace(conn, "CODE");
        nat.emplace(conn, "CODE");
        log.emplace(conn, kUser, flags);
        lookups.emplace(*dm4, *codes, *nat, state, "2013", *log);
        return *lookups;
    }
    void Ytd(const char* emp, const char* period, const char* column, const char* amount, const char* cycle = "E")
    {
        conn.Execute(std::string("INSERT INTO YTDEMPL (EMPCODE, PERIOD, CYCLE, ") + column +
                         ") VALUES (:E, :P, :C, :A)",
                     {{"E", T(emp)}, {"P", T(period)}, {"C", T(cycle)}, {"A", M(amount)}});
    }
    void Bonus(const char* emp, const char* period, const char* amount)
    {
        Insert(conn, "EMPBONUS", {{"EMPCODE", T(emp)}, {"PERIOD", T(period)}, {"CYCLE", T("B")}, {"BONUS", M(amount)}});
    }

    std::optional<computation::TDataModule4> dm4;
    std::optional<db::Table> codes, nat;
    submission::WriterFlags flags;  // of the error log, as a run keeps its own
    std::optional<submission::ErrorLog> log;
    std::optional<RecordLookups> lookups;
};

TEST(ItfLookupPieces, BankIndicatorByExactCode)
{
    const std::pair<const char*, const char*> cases[] = {
        {"7047", "C"}, {"9812", "1"}, {"7171", "1"}, {"7366", "S"}, {"7621", "Q"}, {" 7047", "4"}, {"", "4"}, {"1234", "4"},
    };
    for (auto [bank, code] : cases) EXPECT_EQ(submission::BankIndicator(bank), code) << "[" << bank << "]";
}

TEST_F(ItfLookups, CompanyComesFromTheSubCompanyWhenOneIsChosenAndNeverFromAnotherRow)
{
    Insert(conn, "PAYPARA2", {{"CODE", T("SUB1")}, {"COMPANY", T("Harbourline Marine")}, {"CO_REG", T("200011111M")}});
    EXPECT_EQ(Make().GetCompanyName(), "Harbourline Trading Pte Ltd");
    state.MultiCompany = true;
    state.SubCompanyCode = "SUB1";
    RecordLookups& l = Make();
    EXPECT_EQ(l.GetCompanyName(), "Harbourline Marine");
    EXPECT_EQ(l.GetCompanyRegistration(), "200011111M");
    state.SubCompanyCode = "NONE";
    boxes.Reply(ui::Answer::Ok);  // "Company Name not found !"
    EXPECT_EQ(Make().GetCompanyName(), "");
    state.MultiCompany = false;
    state.BasisYear = "2012";  // no PAYPARA1 row of that year
    EXPECT_EQ(Make().GetCompanyRegistration(), "");
}

TEST_F(ItfLookups, OccupationAndLinkedHireDate)
{
    RecordLookups& l = Make();
    EXPECT_EQ(l.GetOccupationDesc("E01", "MGR"), "Operations Manager");
    EXPECT_EQ(l.GetOccupationDesc("E01", "ZZZ"), "");
    EXPECT_EQ(log->Messages(), std::vector<std::string>{"Employee E01 Occupation description cannot be blank!"});
    EXPECT_EQ(l.GetMergedHiredDate("E04", core::Date::FromYmd(2013, 6, 1)), core::Date::FromYmd(2013, 2, 1));
    EXPECT_EQ(l.GetMergedHiredDate("E01", core::Date::FromYmd(2005, 3, 1)), core::Date::FromYmd(2005, 3, 1));
}

// A category read in one statement finds each code as the keyed look-up of
// the table finds it: the code cut to the column's eight characters and its
// trailing blanks dropped, none left naming the row of no code (the first of
// two); a code written by plain SQL with a blank is stored without it.
TEST_F(ItfLookups, ACodeCategoryFindsEachCodeAsTheKeyedLookUpDoes)
{
    const auto add = [&](const char* code, const char* desc) {
        conn.Execute("INSERT INTO CODE (CATEGORY, CODE, \"DESC\") VALUES ('OCU', :K, :D)",
                     {{"K", code ? T(code) : db::Value::Null()}, {"D", T(desc)}});
    };
    add(nullptr, "First of no code");
    add(nullptr, "Second of no code");
    conn.Execute("INSERT INTO CODE (CATEGORY, CODE, \"DESC\") VALUES ('OCU', 'DRV ', 'Driver, written with a blank')");
    add("\xC3\x89QUIPIER", "Crew");  // eight characters, nine bytes
    db::Table codes(conn, "CODE");
    codes.SetIndexFieldNames("CATEGORY;CODE");
    codes.Open();
    submission::CodeCategory ocu(codes, "OCU", "DESC");

    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"MGR", "Operations Manager"},
        {"MGR   ", "Operations Manager"},
        {"ENG", "Engineer"},
        {"ZZZ", std::nullopt},
        {"SG", std::nullopt},  // a nationality's code
        {"", "First of no code"},
        {"   ", "First of no code"},
        {"DRV", "Driver, written with a blank"},
        {"DRV ", "Driver, written with a blank"},
        {"\xC3\x89QUIPIERS", "Crew"},
        {"\xC3\x89QUIPIE", std::nullopt},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(ocu.Find(code), expected) << "[" << code << "]";
        std::optional<std::string> byKey;
        if (codes.FindKey({T("OCU"), T(code)})) byKey = codes.FieldByName("DESC").AsString();
        EXPECT_EQ(byKey, expected) << "the keyed look-up of [" << code << "]";
    }
}

TEST_F(ItfLookups, BenefitLinesByCodeAndRange)
{
    for (auto [emp, year, rec, code, total] :
         {std::tuple{"E01", "2013", "O", "C-2", "200"}, {"E01", "2013", "O", "C-3", "300.50"},
          {"E01", "2013", "O", "D-1", "50"}, {"E01", "2014", "O", "C-1", "999"}, {"E01", "2013", "A", "C-1", "777"},
          {"E02", "2013", "O", "C-1", "1000"}})
        Insert(conn, "IR8AREC", {{"EMPCODE", T(emp)}, {"YEAR", T(year)}, {"REC_ID", T(rec)}, {"CODE", T(code)},
                                 {"UNIT", M("2")}, {"TOTAL", M(total)}});
    RecordLookups& l = Make();
    EXPECT_EQ(l.GetIr8aRecAmount("E01", "C-3", "TOTAL"), C("300.50"));
    EXPECT_EQ(l.GetIr8aRecAmount("E01", "C-1", "TOTAL"), Currency());  // only 2014 and another record have one
    EXPECT_EQ(l.GetIr8aRecText("E01", "D-1", "CODE"), "D-1");
    EXPECT_EQ(l.GetIr8aRecText("E02", "D-1", "CODE"), "");
    // Every code of the range with a line counts, the first one or not; nothing
    // of another year, record, employee or code outside the range.
    struct Range {
        const char *first, *last, *sum;
    } ranges[] = {
        {"C-1", "C-3", "500.50"}, {"C-2", "C-3", "500.50"}, {"C-3", "C-3", "300.50"}, {"C-2", "D-9", "550.50"},
        {"A-1", "B-9", "0"},      {"D-2", "D-5", "0"},      {"E-1", "E-5", "0"},
    };
    for (const Range& r : ranges)
        EXPECT_EQ(l.SumIr8aRecTotal("E01", r.first, r.last), C(r.sum)) << r.first << ".." << r.last;
}

TEST_F(ItfLookups, Ir8sMonthsComeFromTheEditorsRowsOrTheYtdSumsCutAndNeverNegative)
{
    Ytd("E01", "201306", "CPFOWWAGE", "-150.75");
    Ytd("E01", "201306", "CPFOWWAGE", "-0.50", "M");  // two cycles of one month are summed
    Ytd("E02", "201306", "CPFOWWAGE", "3000");
    Insert(conn, "IR8S", {{"EMPCODE", T("E02")}, {"PERIOD", T("201301")}, {"CPFOWWAGE", M("2500.90")}});
    RecordLookups& l = Make();
    EXPECT_EQ(l.GetIr8sMonthAmount("E01", "201306", "CPFOWWAGE"), C("151"));
    EXPECT_EQ(l.GetIr8sMonthAmount("E01", "201307", "CPFOWWAGE"), Currency());
    // With a January row of the editor, a month without one is 0 whatever the sums hold.
    EXPECT_EQ(l.GetIr8sMonthAmount("E02", "201306", "CPFOWWAGE"), Currency());
    EXPECT_EQ(l.GetIr8sMonthAmount("E02", "201301", "cpfowwage"), C("2500"));
    EXPECT_EQ(l.Totals.CPFOWWAGE, C("2651"));
    EXPECT_EQ(l.GetIr8sMonthAmount("E02", "201301", "EMPLOYEECPF"), Currency());  // no running total of that name
    // Asked again after another employee, each employee's months follow his own rows.
    EXPECT_EQ(l.GetIr8sMonthAmount("E01", "201306", "CPFOWWAGE"), C("151"));
    EXPECT_EQ(l.GetIr8sMonthAmount("E02", "201306", "CPFOWWAGE"), Currency());
    l.Totals.Reset();
    EXPECT_EQ(l.Totals.CPFOWWAGE, Currency());
}

TEST_F(ItfLookups, BonusMonthsAddTheBonusRowsThatBelongToThem)
{
    Exec("UPDATE IR8APARA SET PAID_1997_1998 = 'F', BONUS_PAID_1999 = 'T'");
    Ytd("E01", "201312", "CPFAWWAGE", "2000");
    Ytd("E01", "201306", "CPFAWWAGE", "100");
    Bonus("E01", "201306", "200.99");
    Bonus("E01", "201307", "300");
    Bonus("E01", "201312", "1000.50");
    Bonus("E01", "201403", "500");
    Bonus("E01", "201501", "99");  // after December of the assessment year
    RecordLookups& l = Make();
    // December collects its own and the next year's rows; another month only its own.
    EXPECT_EQ(l.GetIr8sMonthAmount("E01", "201312", "CPFAWWAGE"), C("3500"));
    EXPECT_EQ(l.GetIr8sMonthAmount("E01", "201306", "CPFAWWAGE"), C("300"));
    EXPECT_EQ(l.GetBonusAmount("E01", "201308", "CPFAWWAGE"), Currency());
    EXPECT_EQ(l.GetBonusAmount("E02", "201312", "CPFAWWAGE"), Currency());
    // Asked again after another employee, his own rows count again.
    EXPECT_EQ(l.GetBonusAmount("E01", "201307", "CPFAWWAGE"), C("300"));

    // Bonus of the basis year up to the bonus period counts against the month when the year's bonus was paid.
    Exec("UPDATE IR8APARA SET PAID_1997_1998 = 'T', BONUS_PERIOD = '201312'");
    EXPECT_EQ(Make().GetBonusAmount("E01", "201312", "CPFAWWAGE"), C("-500"));
}

TEST_F(ItfLookups, RefundTests)
{
    // E01 (fixture): both refunds and both interests. E02: an employer refund alone.
    Insert(conn, "IRREFUND", {{"EMPCODE", T("E02")}, {"YEAR1", T("2013")}, {"ER_REFUND", M("100")},
                              {"EE_REFUND", M("0")}, {"ER_INT", M("0")}, {"EE_INT", M("0")}});
    Insert(conn, "IRREFUND", {{"EMPCODE", T("E03")}, {"YEAR1", T("2012")}, {"ER_REFUND", M("-5")}});
    RecordLookups& l = Make();
    EXPECT_TRUE(l.HasCpfRefund("E01"));
    EXPECT_TRUE(l.HasRefundRecord("E01"));
    EXPECT_TRUE(l.HasCpfRefund("E02"));
    EXPECT_FALSE(l.HasRefundRecord("E02"));
    EXPECT_FALSE(l.HasCpfRefund("E03"));  // another year's
    EXPECT_FALSE(l.HasRefundRecord("E04"));
}

}  // namespace
