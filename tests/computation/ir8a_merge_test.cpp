// The end of the IR8A build on the hand-worked fixture: linked employee
// numbers folded into one row, the hand-kept adjustments laid over the rows
// of the run's employees, and the negated amounts of a zero submission.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

#include "computation/data_module3.h"
#include "tests/support/ir8a_fixture.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace {

using computation::BuildResult;
using computation::TDataModule3;
using core::Currency;
using ir8a_test::AddRow;
using ir8a_test::Money;
using ir8a_test::Txt;

Currency C(const char* amount) { return *Currency::Parse(amount); }

class Ir8aMerge : public ir8a_test::Ir8aFixture {
protected:
    struct Counts {
        int ir8a = -1, amended = -1;
    };
    Counts Build(const std::function<void(computation::BuildOptions&)>& options = {})
    {
        TDataModule3 dm(conn, state, reporter);
        computation::BuildOptions o;
        if (options) options(o);
        const computation::BuildOutcome r = dm.GenerateIR8A(o);
        EXPECT_EQ(r.result, BuildResult::Completed);
        return {r.IR8ACount, r.AmendedCount};
    }
    Counts BuildBatch(const char* batch)
    {
        return Build([&](computation::BuildOptions& dm) {
            dm.BatchFilter = batch;
            dm.BatchInd = batch;
        });
    }
    void AddLink(const char* from, const char* to)
    {
        AddRow(conn, "EMPMERGE", {{"EMP_NO1", Txt(from)}, {"EMP_NO2", Txt(to)}});
    }
    void AddAdjustment(const char* emp, const char* batch, std::vector<std::pair<std::string, db::Value>> amounts)
    {
        amounts.insert(amounts.begin(), {{"EMPCODE", Txt(emp)}, {"IRYEAR", Txt("2013")}, {"TYPE", Txt("C")},
                                         {"BATCH_IND", Txt(batch)}});
        AddRow(conn, "IR8A_ADJ", amounts);
    }
    std::vector<QString> Texts() const { return boxes.texts(); }

    // Every value of the user's rows, by employee, type and column.
    using Snapshot = std::map<std::tuple<std::string, std::string, std::string>, db::Value>;
    Snapshot Rows(const std::string& user = ir8a_test::kUser)
    {
        db::Query q(conn);
        q.SetSql("SELECT * FROM IR8AR WHERE USERID = :U");
        q.ParamByName("U").SetAsString(user);
        Snapshot s;
        for (q.Open(); !q.Eof(); q.Next())
            for (int i = 0; i < q.FieldCount(); ++i)
                s[{q.FieldByName("EMPCODE").AsString(), q.FieldByName("TYPE").AsString(), q.Fields(i).FieldName()}] =
                    q.Fields(i).AsValue();
        return s;
    }
};

const std::vector<std::string> kAfterMerge{"E001", "E002", "E003", "E004", "E005", "E008", "E011", "E012"};

// ---------------------------------------------------------------- linked employees

TEST_F(Ir8aMerge, TheEarlierNumberIsFoldedIntoTheLaterOne)
{
    const Counts n = Build();
    EXPECT_EQ(WorkEmployees(), kAfterMerge);
    // E007 (Jan-Mar: 3 x 3000, CPF 3 x 600) added to E008 (Apr-Dec: 9 x 3200 + NSP 500, CPF 8 x 640 + 740).
    EXPECT_EQ(WorkMoney("E008", "GROSSWAGE"), C("38300"));
    EXPECT_EQ(WorkMoney("E008", "CPFEE"), C("7660"));
    EXPECT_EQ(WorkMoney("E008", "NSPAMT"), C("500"));
    EXPECT_EQ(WorkMoney("E008", "FUNDAMT"), C("3"));
    // E007 had no CDAC: his empty flag leaves E008's.
    EXPECT_EQ(WorkText("E008", "ISCDAC"), "X");
    EXPECT_EQ(WorkText("E008", "BATCH_IND"), "O");
    // The link reports the person's hire date under the old number.
    EXPECT_EQ(Scalar("SELECT HIRED_DATE FROM EMPMERGE WHERE EMP_NO1 = 'E007'").asDate(),
              core::Date::FromYmd(2012, 5, 1));
    EXPECT_EQ(n.ir8a, 8);
    EXPECT_EQ(n.amended, 1);  // E005's amendment row
    EXPECT_TRUE(Texts().empty());
}

TEST_F(Ir8aMerge, AChainOfLinksEndsOnTheLastNumberWhicheverLinkComesFirst)
{
    struct Case {
        const char *from, *to;
        const char* e008Gross;
        std::vector<std::string> employees;
    } cases[] = {
        // E003 -> E007 comes before E007 -> E008: 48000 + 9000 + 29300.
        {"E003", "E007", "86300", {"E001", "E002", "E004", "E005", "E008", "E011", "E012"}},
        // E011 -> E007 comes after E007 was folded: it follows E007 to E008, 36000 + 9000 + 29300.
        {"E011", "E007", "74300", {"E001", "E002", "E003", "E004", "E005", "E008", "E012"}},
    };
    for (const Case& c : cases) {
        Exec("DELETE FROM EMPMERGE WHERE EMP_NO1 <> 'E007'");
        AddLink(c.from, c.to);
        const Counts n = Build();
        EXPECT_EQ(WorkEmployees(), c.employees) << c.from;
        EXPECT_EQ(WorkMoney("E008", "GROSSWAGE"), C(c.e008Gross)) << c.from;
        EXPECT_EQ(n.ir8a, 7) << c.from;
    }
    EXPECT_TRUE(Texts().empty());
}

TEST_F(Ir8aMerge, ALinkToANumberWithoutARowMovesTheRowThere)
{
    // The print dialog holds E007 alone: E008 is not in the build.
    const Counts n = Build([](computation::BuildOptions& dm) { dm.DialogRange = computation::EmployeeRange{"E007", "E007"}; });
    EXPECT_EQ(WorkEmployees(), std::vector<std::string>{"E008"});
    EXPECT_EQ(WorkMoney("E008", "GROSSWAGE"), C("9000"));
    EXPECT_EQ(WorkMoney("E008", "CPFEE"), C("1800"));
    EXPECT_EQ(WorkMoney("E008", "NSPAMT"), Currency());
    EXPECT_EQ(n.ir8a, 1);
    EXPECT_EQ(Texts(), std::vector<QString>{"Unable to locate Empcode E008. The IR8A of E007 is moved to E008."});
}

TEST_F(Ir8aMerge, ALinkOfANumberToItselfKeepsTheRowAndIsReported)
{
    AddLink("E001", "E001");
    Build();
    EXPECT_EQ(WorkMoney("E001", "GROSSWAGE"), C("48000"));
    EXPECT_EQ(Texts(), std::vector<QString>{"Merging Error Empcode : E001"});
}

TEST_F(Ir8aMerge, OnlyTheCurrentYearRowIsFolded)
{
    AddRow(conn, "ALLOWNCE", {{"ALLOW_CODE", Txt("PRVB")}, {"YEAR", Txt("2013")}, {"IS_TAX", ir8a_test::Num(21)},
                              {"IS_FUND", Txt("N")}});
    AddRow(conn, "P_DTRXAW", {{"PERIOD", Txt("201302")}, {"CYCLE", Txt("E")}, {"EMPCODE", Txt("E007")},
                              {"ALLW_DED_CODE", Txt("PRVB")}, {"AMOUNT", Money("700")}});
    const Counts n = Build();
    EXPECT_EQ(WorkEmployees("L"), std::vector<std::string>{"E007"});
    EXPECT_EQ(WorkMoney("E007", "BONUS", "L"), C("700"));
    EXPECT_EQ(WorkMoney("E008", "BONUS"), Currency());
    EXPECT_EQ(n.ir8a, 9);  // eight "C" rows and the "L" row
}

TEST_F(Ir8aMerge, RowsWithoutAnyAmountAreDroppedUnlessTheMergeIsOff)
{
    // E012 has no pay history left: his row carries nothing.
    Exec("DELETE FROM P_HTRX WHERE EMPCODE = 'E012'");
    Exec("DELETE FROM YTDEMPL WHERE EMPCODE = 'E012'");
    const Counts n = Build();
    std::vector<std::string> expected = kAfterMerge;
    expected.pop_back();
    EXPECT_EQ(WorkEmployees(), expected);
    EXPECT_EQ(n.ir8a, 7);

    const Counts off = Build([](computation::BuildOptions& dm) { dm.MergeAndAdjust = false; });
    EXPECT_EQ(WorkMoney("E012", "GROSSWAGE"), Currency());
    EXPECT_EQ(WorkEmployees().size(), 9u);  // E007 and E008 apart, E012 kept
    EXPECT_EQ(off.ir8a, 0);
    EXPECT_EQ(off.amended, 0);
}

// ---------------------------------------------------------------- adjustments

TEST_F(Ir8aMerge, AnAdjustmentReplacesTheComputedFiguresOfTheRow)
{
    // E005's amendment row of the fixture, with a few more figures.
    Exec("UPDATE IR8A_ADJ SET TRANSAMT = 150.75, MOSQ = 12.5, PROFIT = 300.9, PROFIT_BEFORE_2003 = 40, "
         "PROFIT_AFTER_2003 = 77, GRATUITYAMT = 999, TOTAL = 999 WHERE EMPCODE = 'E005'");
    AddRow(conn, "IRDX8A", {{"EMPCODE", Txt("E005")}, {"YEAR", Txt("2013")}, {"REC_ID", Txt("O")},
                            {"FUND_PAID_EMPLOYER", Money("100.50")}, {"ACCRUED_2", Money("20")}});
    const Counts n = BuildBatch("A");
    EXPECT_EQ(WorkEmployees(), std::vector<std::string>{"E005"});
    struct Figure {
        const char *column, *amount;
    } figures[] = {
        {"GROSSWAGE", "28000"},  // computed: 27500
        {"TRANSAMT", "150"},     {"MOSQ", "12.5"},  {"GRATUITY1", "5000"}, {"GRATUITY2", "10000"},
        {"GRATUITY3", "5000"},   {"GRATUITYAMT", "10000"},  // loss of office left out
        {"PROFIT", "300"},       {"PROFIT_BEFORE_2003", "40"}, {"PROFIT_AFTER_2003", "300"},
        {"CPFEE", "5500"},
        // 150 + 300 + 10000, then the Appendix 8A fund and accrual: 100.50 + 20.
        {"TOTAL", "10570.50"},
    };
    for (const Figure& f : figures) EXPECT_EQ(WorkMoney("E005", f.column), C(f.amount)) << f.column;
    EXPECT_EQ(WorkText("E005", "BATCH_IND"), "A");
    EXPECT_EQ(WorkText("E005", "PAIDCPF"), "T");  // not an adjusted figure: kept
    EXPECT_EQ(n.ir8a, 1);
    EXPECT_EQ(n.amended, 1);
}

TEST_F(Ir8aMerge, EachBatchTakesItsEmployeesAndTheirAdjustments)
{
    AddAdjustment("E003", "O", {{"GROSSWAGE", Money("50000.90")}, {"CPFEE", Money("9600")}});
    // Employees outside the run: E006 files an IR21, E013 is not the user's.
    AddAdjustment("E006", "O", {{"GROSSWAGE", Money("1000")}});
    struct Case {
        const char* batch;
        std::vector<std::string> employees;
        const char *e003Batch, *e005Batch;
        int ir8a, amended;
    } cases[] = {
        {"A", {"E005"}, nullptr, "A", 1, 1},
        {"O", {"E001", "E002", "E003", "E004", "E008", "E011", "E012"}, "R", nullptr, 7, 1},
        // The pay-history run applies every adjustment and deletes none.
        {"", kAfterMerge, "O", "A", 8, 2},
    };
    for (const Case& c : cases) {
        const Counts n = BuildBatch(c.batch);
        EXPECT_EQ(WorkEmployees(), c.employees) << "batch " << c.batch;
        if (c.e003Batch) {
            EXPECT_EQ(WorkText("E003", "BATCH_IND"), c.e003Batch) << "batch " << c.batch;
            EXPECT_EQ(WorkMoney("E003", "GROSSWAGE"), C("50000")) << "batch " << c.batch;
        }
        if (c.e005Batch) {
            EXPECT_EQ(WorkText("E005", "BATCH_IND"), c.e005Batch) << "batch " << c.batch;
        }
        EXPECT_EQ(n.ir8a, c.ir8a) << "batch " << c.batch;
        EXPECT_EQ(n.amended, c.amended) << "batch " << c.batch;
    }
}

TEST_F(Ir8aMerge, AnAdjustmentOfAnEmployeeOutsideTheRunIsLeftAlone)
{
    struct Case {
        const char* what;
        std::function<void(computation::BuildOptions&)> options;
        std::vector<std::string> employees;
    } cases[] = {
        // E013's original-batch row: not the user's employee.
        {"scope", {}, kAfterMerge},
        // E005's amendment row: outside the dialog's range, so no row is appended for him.
        {"range",
         [](computation::BuildOptions& dm) { dm.DialogRange = computation::EmployeeRange{"E001", "E002"}; },
         {"E001", "E002"}},
    };
    for (const Case& c : cases) {
        const Counts n = Build(c.options);
        EXPECT_EQ(WorkEmployees(), c.employees) << c.what;
        EXPECT_EQ(n.amended, c.what == std::string("scope") ? 1 : 0) << c.what;
    }
    EXPECT_EQ(Scalar("SELECT GROSSWAGE FROM IR8A_ADJ WHERE EMPCODE = 'E013'").asCurrency(), C("10000"));
}

TEST_F(Ir8aMerge, AnAdjustmentWithoutAComputedRowAppendsOne)
{
    // E001 had no supplementary row: the adjustment brings one, not counted as amended.
    AddRow(conn, "IR8A_ADJ", {{"EMPCODE", Txt("E001")}, {"IRYEAR", Txt("2013")}, {"TYPE", Txt("L")},
                              {"BATCH_IND", Txt("O")}, {"BONUS", Money("1500.60")}, {"PROFIT", Money("200")},
                              {"PROFIT_BEFORE_2003", Money("50")}, {"GRATUITY2", Money("400")}});
    const Counts n = BuildBatch("O");
    EXPECT_EQ(WorkEmployees("L"), std::vector<std::string>{"E001"});
    EXPECT_EQ(WorkMoney("E001", "BONUS", "L"), C("1500"));
    EXPECT_EQ(WorkMoney("E001", "PROFIT_AFTER_2003", "L"), C("200"));
    EXPECT_EQ(WorkMoney("E001", "PROFIT_BEFORE_2003", "L"), Currency());
    EXPECT_EQ(WorkMoney("E001", "GRATUITYAMT", "L"), Currency());
    EXPECT_EQ(WorkMoney("E001", "TOTAL", "L"), C("200"));
    EXPECT_EQ(WorkText("E001", "BATCH_IND", "L"), "O");
    EXPECT_EQ(n.amended, 0);
    EXPECT_EQ(n.ir8a, 7);  // counted before the adjustments
}

// ---------------------------------------------------------------- zero submission

TEST_F(Ir8aMerge, AZeroSubmissionNegatesEveryAmountButTheFundsOfTheUsersRows)
{
    AddWorkRow("E001", "C", {{"GROSSWAGE", "5000"}}, {}, "U2");
    Build();
    const Snapshot plain = Rows();
    ASSERT_FALSE(plain.empty());
    Build([](computation::BuildOptions& dm) { dm.ZeroSubmission = true; });
    const Snapshot zero = Rows();
    ASSERT_EQ(zero.size(), plain.size());

    db::Table t(conn, "IR8AR");
    t.Open();
    int negated = 0;
    for (const auto& [key, value] : plain) {
        const std::string& column = std::get<2>(key);
        const db::FieldType type = t.FieldByName(column).DataType();
        const db::Value& got = zero.at(key);
        if (type != db::FieldType::Currency || column == "FUNDAMT" || column == "MOSQ") {
            EXPECT_EQ(got.asString(type), value.asString(type)) << std::get<0>(key) << " " << column;
            continue;
        }
        EXPECT_EQ(got.asCurrency(), -value.asCurrency()) << std::get<0>(key) << " " << column;
        if (!value.asCurrency().isZero()) ++negated;
    }
    EXPECT_GT(negated, 20);
    // The adjusted row too, and the funds keep their sign.
    EXPECT_EQ(WorkMoney("E005", "GROSSWAGE"), C("-28000"));
    EXPECT_EQ(WorkMoney("E008", "GROSSWAGE"), C("-38300"));
    EXPECT_EQ(WorkMoney("E004", "MOSQ"), C("65"));
    EXPECT_EQ(WorkMoney("E004", "FUNDAMT"), C("30"));
    EXPECT_EQ(WorkText("E005", "BATCH_IND"), "A");
    EXPECT_EQ(Rows("U2").at({"E001", "C", "GROSSWAGE"}).asCurrency(), C("5000"));
}

}  // namespace
