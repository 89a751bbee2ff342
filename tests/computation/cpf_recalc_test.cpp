// The CPF recalculation over a company database: what it writes for the
// user's employees (and leaves for the others), the wage option, refusals,
// an error in the middle of a batch, and taking a run back while another
// user works on the same company.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/cpf_recalc_fixture.h"
#include "computation/cpf_recalc.h"
#include "computation/cpf_rows.h"
#include "platform/db/error.h"

namespace {

using computation::CpfRecalculation;
using core::Currency;

class CpfRecalc : public CpfRecalcTest {
protected:
    // Runs the whole recalculation; the refusal text when it was refused.
    std::string RunAll(computation::cpf::Switches switches = {}, size_t batch = 64)
    {
        CpfRecalculation run(conn, state, switches);
        const std::string refused = run.Check();
        if (!refused.empty()) return refused;
        run.ReadEmployees();
        while (run.RunBatch(batch) > 0) {
        }
        warnings = run.Warnings();
        return {};
    }
    std::vector<CpfRecalculation::Warning> warnings;
};

// $4,350 a month (870 and 696) and a $1,000 bonus in December (1,070 and 856
// on $5,350; 200 and 160 on the bonus alone).
TEST_F(CpfRecalc, RewritesTheSplitAndBonusOfTheUsersEmployeesOnly)
{
    Staff("E1");
    PayYear("E1", "4350", "870", "696");
    conn.Execute("DELETE FROM YTDEMPL WHERE EMPCODE = 'E1' AND PERIOD = '201312'");
    conn.Execute("DELETE FROM P_HTRX WHERE EMPCODE = 'E1' AND PERIOD = '201312'");
    Pay("E1", "201312", "4350", "1070", "856", "1000");
    conn.Execute("INSERT INTO MEMO (EMPCODE, MEMO) VALUES ('E1', 'a warning of last year''s run')");
    Staff("E2", "U2");  // another user's employee
    PayYear("E2", "4350", "870", "696");
    conn.Execute("INSERT INTO MEMO (EMPCODE, MEMO) VALUES ('E2', 'his own user''s warning')");
    Staff("E3");
    conn.Execute("UPDATE EMPLOYEE SET PAY_GROUP = 'WEEKLY' WHERE EMP_NO = 'E3'");
    Pay("E3", "201301", "3000", "600", "480");

    ASSERT_EQ(RunAll(), "");
    EXPECT_EQ(Ytd("E1", "201301", "OWCPFEMPEE"), "-870.00");
    EXPECT_EQ(Ytd("E1", "201301", "OWCPFEMPER"), "696.00");
    EXPECT_EQ(Ytd("E1", "201312", "OWCPFEMPEE"), "-870.00");
    EXPECT_EQ(Ytd("E1", "201312", "AWCPFEMPEE"), "-200.00");
    EXPECT_EQ(Ytd("E1", "201312", "AWCPFEMPER"), "160.00");
    EXPECT_EQ(Ytd("E1", "201312", "BONUSP"), "1000.00");
    EXPECT_EQ(Money("SELECT BONUS FROM EMPBONUS WHERE EMPCODE = 'E1' AND PERIOD = '201312' AND CYCLE = 'E'"),
              Amt("1000"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM MEMO WHERE EMPCODE = 'E1'"), 0);  // no warning this time
    // Another user's employee keeps his records and his warning.
    EXPECT_EQ(Ytd("E2", "201301", "OWCPFEMPEE"), "0.00");
    EXPECT_EQ(Text("SELECT MEMO FROM MEMO WHERE EMPCODE = 'E2'"), "his own user's warning");
    EXPECT_EQ(Text("SELECT MEMO FROM MEMO WHERE EMPCODE = 'E3'"), "Employee#E3 Warning , Pay Group WEEKLYnot defined !");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].empNo, "E3");
    // Without the wage option the headers' CPF wages are not touched.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM P_HTRX WHERE CPF_WAGE <> BASIC + 0 AND PERIOD <> '201312'"), 0);
}

TEST_F(CpfRecalc, WageOptionRewritesTheRecordsWagesAndTheHeadersCpfWage)
{
    Staff("E1");
    Pay("E1", "201305", "4000", "870", "696");
    conn.Execute("INSERT INTO P_DTRXAW (PERIOD, CYCLE, EMPCODE, ALLW_DED_CODE, AMOUNT) "
                 "VALUES ('201305', 'E', 'E1', 'TRANS', 350)");
    ASSERT_EQ(RunAll(), "");
    EXPECT_EQ(Ytd("E1", "201305", "CPFOWWAGE"), "4000.00");
    EXPECT_EQ(Money("SELECT CPF_WAGE FROM P_HTRX WHERE EMPCODE = 'E1'"), Amt("4000"));
    ASSERT_EQ(RunAll({.recalculateWages = true}), "");
    EXPECT_EQ(Ytd("E1", "201305", "CPFOWWAGE"), "4350.00");  // basic and the transport allowance (OW)
    EXPECT_EQ(Money("SELECT CPF_WAGE FROM P_HTRX WHERE EMPCODE = 'E1'"), Amt("4350"));
}

// The bonus months run when the company has the next year and the basis
// year's parameters say the bonus is paid then; else the twelve months only.
TEST_F(CpfRecalc, BonusMonthsOnlyWithTheNextYearAndTheParameter)
{
    struct Case {
        bool nextYear;
        const char* bonusPaid;
        const char* last;
    };
    const Case cases[] = {{true, "T", "201406"}, {false, "T", "201312"}, {true, "F", "201312"}};
    for (const Case& c : cases) {
        conn.Execute("DELETE FROM PAYPARA1 WHERE YEAR = '2014'");
        if (c.nextYear) conn.Execute("INSERT INTO PAYPARA1 (YEAR, RESTDAY_FUND) VALUES ('2014', 'O')");
        conn.Execute("UPDATE IR8APARA SET BONUS_PAID_1999 = :B", {{"B", db::Value::Text(c.bonusPaid)}});
        CpfRecalculation run(conn, state, {});
        ASSERT_EQ(run.Check(), "");
        EXPECT_EQ(run.LastPeriod(), c.last) << c.nextYear << c.bonusPaid;
        EXPECT_EQ(run.BonusMonths(), std::string(c.last) == "201406");
    }
}

TEST_F(CpfRecalc, RefusedWithoutTheCompanyYearOrTheYearsParameters)
{
    Staff("E1");
    Pay("E1", "201305", "4000", "800", "640");
    const std::string before = Snapshot();
    conn.Execute("DELETE FROM IR8APARA");
    EXPECT_EQ(RunAll(), "2013 Parameters not defined !\r\n\r\nYou never define parameter on year: 2013\r\n"
                        "Close this window and go to Parameter menu first!");
    conn.Execute("DELETE FROM PAYPARA1");
    EXPECT_EQ(RunAll(), "2013 Database Year not defined !\r\n\r\nYou never define parameter on year: 2013\r\n"
                        "Close this window and go to Parameter menu first!");
    EXPECT_EQ(Snapshot(), before);
}

// One employee a batch; the second one's write fails. His rows stay as they
// were (his warning too), the first one's batch is kept until the run is taken back.
TEST_F(CpfRecalc, AnErrorKeepsNothingOfItsBatchAndTheRunCanBeTakenBack)
{
    for (const char* no : {"E1", "E2", "E3"}) {
        Staff(no);
        PayYear(no, "4350", "870", "696");
    }
    conn.Execute("INSERT INTO MEMO (EMPCODE, MEMO) VALUES ('E2', 'old')");
    const std::string before = Snapshot();
    testing_db::RefuseWrites(conn, "YTDEMPL", "UPDATE", "NEW.EMPCODE = 'E2'", "disk full");

    CpfRecalculation run(conn, state, {});
    ASSERT_EQ(run.Check(), "");
    run.ReadEmployees();
    EXPECT_EQ(run.RunBatch(1), 1u);
    EXPECT_THROW(run.RunBatch(1), db::Error);
    EXPECT_FALSE(conn.InTransaction());
    EXPECT_EQ(Ytd("E1", "201301", "OWCPFEMPEE"), "-870.00");
    EXPECT_EQ(Ytd("E2", "201301", "OWCPFEMPEE"), "0.00");
    EXPECT_EQ(Text("SELECT MEMO FROM MEMO WHERE EMPCODE = 'E2'"), "old");
    EXPECT_EQ(run.Done(), 1u);

    EXPECT_EQ(run.UndoAll(), 0);
    EXPECT_EQ(Snapshot(), before);
}

// What another user saves between the run's reading and its closing write:
// E1's rows are the run's to rewrite, E2 is another user's employee between
// E1 and E3 by number. Only a save to a row the run replaces makes it work
// E1 out again, whatever the save changed (a figure, NULL to nought, the row
// deleted); the same figures saved again, his other rows and other
// employees' rows leave him as worked out.
TEST_F(CpfRecalc, TheClosingWriteWorksOutAgainOnlyWhoseReplacedRowsAnotherUserSaved)
{
    struct Case {
        const char* save;
        size_t recomputed;
    };
    const Case cases[] = {
        {"UPDATE YTDEMPL SET CPFOWWAGE = 5000 WHERE EMPCODE = 'E1' AND PERIOD = '201303'", 1},
        {"UPDATE YTDEMPL SET NSPRATE = 0 WHERE EMPCODE = 'E1' AND PERIOD = '201303'", 1},
        {"DELETE FROM YTDEMPL WHERE EMPCODE = 'E1' AND PERIOD = '201303'", 1},
        {"UPDATE YTDEMPL SET OWCPFEMPEE = -870, OWCPFEMPER = 696 WHERE EMPCODE = 'E1' AND PERIOD = '201303'", 1},
        {"UPDATE YTDEMPL SET CPFOWWAGE = CPFOWWAGE WHERE EMPCODE = 'E1'", 0},
        {"INSERT INTO MEMO (EMPCODE, MEMO) VALUES ('E1', 'a note of his')", 0},
        {"UPDATE YTDEMPL SET CPFOWWAGE = 5000 WHERE EMPCODE = 'E2'", 0},
        {"UPDATE YTDEMPL SET OWCPFEMPEE = -1 WHERE EMPCODE = 'E3' AND PERIOD = '201312'", 1},
    };
    for (const char* no : {"E1", "E2", "E3"}) Staff(no, std::string(no) == "E2" ? "U2" : "U1");
    db::Connection other;
    testing_db::Connect(other, dir.path(), false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save);
        for (const char* table : {"YTDEMPL", "P_HTRX", "MEMO"}) conn.Execute(std::string("DELETE FROM ") + table);
        for (const char* no : {"E1", "E2", "E3"}) PayYear(no, "4350", "870", "696");
        CpfRecalculation run(conn, state, {});
        ASSERT_EQ(run.Check(), "");
        run.ReadEmployees();
        while (run.ComputeBatch() > 0) {
        }
        other.Execute(c.save);
        EXPECT_EQ(run.WriteAll(), c.recomputed);
        EXPECT_EQ(Ytd("E1", "201304", "OWCPFEMPEE"), "-870.00");
        EXPECT_EQ(Ytd("E3", "201301", "OWCPFEMPER"), "696.00");
        EXPECT_EQ(Ytd("E2", "201304", "OWCPFEMPEE"), "0.00");
    }
}

// While the run's changes stand, another user corrects one of the records it
// wrote: taking the run back leaves his row as he left it.
TEST_F(CpfRecalc, TakingBackLeavesWhatAnotherUserChangedSince)
{
    for (const char* no : {"E1", "E2"}) {
        Staff(no);
        PayYear(no, "4350", "870", "696");
    }
    const std::string before = Snapshot();
    CpfRecalculation run(conn, state, {});
    ASSERT_EQ(run.Check(), "");
    run.ReadEmployees();
    while (run.RunBatch(1) > 0) {
    }
    EXPECT_EQ(run.RowsWritten(), 24u);

    db::Connection other;
    testing_db::Connect(other, dir.path(), false);
    other.Execute("UPDATE YTDEMPL SET OWCPFEMPEE = -5 WHERE EMPCODE = 'E1' AND PERIOD = '201303'");

    EXPECT_EQ(run.UndoAll(), 1);
    EXPECT_EQ(Ytd("E1", "201303", "OWCPFEMPEE"), "-5.00");
    auto without = [](const std::string& snapshot) {
        std::istringstream in(snapshot);
        std::string line, out;
        while (std::getline(in, line))
            if (line.rfind("E1|201303|", 0) != 0) out += line + "\n";
        return out;
    };
    EXPECT_EQ(without(Snapshot()), without(before));
}

// Pay items of every kind count in their own period and cycle for their own
// employee: E2, another user's employee between E1 and E3 by number, has
// items in the same periods; E1 has items in a period and a cycle without
// his pay. With the wage option the records' OW and AW are the basic and
// the items by class: TRANS, OT1 and rest days ordinary, shift 1 additional.
TEST_F(CpfRecalc, PayItemsCountOnlyInTheirOwnEmployeesPeriodAndCycle)
{
    conn.Execute("INSERT INTO PPARA_OT (YEAR, OTTYPE, OT_DESC, IS_FUND) VALUES ('2013', 'OT1', 'OVERTIME', 'O')");
    conn.Execute("INSERT INTO PPARA_SF (YEAR, SHIFT_STATUS, SHIFT_DESC, IS_FUND) VALUES ('2013', 1, 'NIGHT', 'A')");
    for (const char* no : {"E1", "E2", "E3"}) Staff(no, std::string(no) == "E2" ? "U2" : "U1");
    Pay("E1", "201303", "1000", "200", "160");
    Pay("E1", "201307", "1000", "200", "160");
    Pay("E2", "201303", "1000", "200", "160");
    Pay("E3", "201303", "2000", "400", "320");
    auto items = [&](const char* no, const char* period, const char* cycle, const char* aw, const char* ot,
                     const char* sf, const char* rd) {
        const std::vector<std::pair<std::string, db::Value>> key{
            {"P", db::Value::Text(period)}, {"C", db::Value::Text(cycle)}, {"N", db::Value::Text(no)}};
        auto with = [&key](const char* amount) {
            auto params = key;
            params.emplace_back("A", db::Value::Money(Amt(amount)));
            return params;
        };
        conn.Execute("INSERT INTO P_DTRXAW (PERIOD, CYCLE, EMPCODE, ALLW_DED_CODE, AMOUNT) "
                     "VALUES (:P, :C, :N, 'TRANS', :A)", with(aw));
        conn.Execute("INSERT INTO P_DTRXOT (PERIOD, CYCLE, EMPCODE, OTTYPE, OTAMT) VALUES (:P, :C, :N, 'OT1', :A)",
                     with(ot));
        conn.Execute("INSERT INTO P_DTRXSF (PERIOD, CYCLE, EMPCODE, SHIFT_STATUS, SHIFTAMT) VALUES (:P, :C, :N, 1, :A)",
                     with(sf));
        conn.Execute("INSERT INTO P_DTRXRD (PERIOD, CYCLE, EMPCODE, AMOUNT) VALUES (:P, :C, :N, :A)", with(rd));
    };
    items("E1", "201303", "E", "11", "22", "44", "88");
    items("E1", "201307", "E", "1.10", "2.20", "4.40", "8.80");
    items("E1", "201305", "E", "500", "500", "500", "500");  // no pay that month
    items("E1", "201303", "M", "700", "700", "700", "700");  // nor in that cycle
    items("E2", "201303", "E", "3000", "3000", "3000", "3000");
    items("E3", "201303", "E", "300", "600", "5", "7");

    ASSERT_EQ(RunAll({.recalculateWages = true}), "");
    const struct {
        const char *no, *period, *ow, *aw;
    } expected[] = {
        {"E1", "201303", "1121.00", "44.00"},  // 1,000 + 11 + 22 + 88; 44
        {"E1", "201307", "1012.10", "4.40"},   // 1,000 + 1.10 + 2.20 + 8.80; 4.40
        {"E3", "201303", "2907.00", "5.00"},   // 2,000 + 300 + 600 + 7; 5
        {"E2", "201303", "1000.00", "0.00"},   // not his user's: as the payroll wrote it
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(std::string(e.no) + " " + e.period);
        EXPECT_EQ(Ytd(e.no, e.period, "CPFOWWAGE"), e.ow);
        EXPECT_EQ(Ytd(e.no, e.period, "CPFAWWAGE"), e.aw);
    }
}

// The closing write's held updates, more rows than one statement takes on
// either engine, each changing its own set of columns (the server writes
// only those): every row gets its own figures exactly (the employee's shares
// negative, fractions of a cent, NULL where asked, a NULL given a figure) and
// its text as given, on keys and texts holding quotes, backslashes, commas,
// braces, blanks and the word NULL; the columns left hold what was read. A
// held row that is gone is added.
TEST_F(CpfRecalc, HeldUpdatesPutEachRowsFiguresAndTextOnItsOwnKey)
{
    using computation::cpf::RowChange;
    using computation::cpf::kYtdColumns;
    const std::vector<std::string> odd = {"Q\"1", "B\\2", "C,3", "D{4}", "E 5", "NULL", "G'7"};
    constexpr int kFiller = 4200;
    // Every record as read: 1 in each column but ACTUAL_AW_PAID, NULL.
    std::string columns, ones;
    for (int c = 0; c < kYtdColumns; ++c) {
        columns += std::string(", ") + computation::cpf::YtdColumnName(c);
        ones += c == 2 ? ", NULL" : ", 1";
    }
    conn.Execute("INSERT INTO YTDEMPL (EMPCODE, PERIOD, CYCLE" + columns + ") WITH RECURSIVE n(i) AS (SELECT 1 "
                 "UNION ALL SELECT i + 1 FROM n WHERE i < 4200) SELECT 'F' || CAST(i AS TEXT), '201301', 'E'" + ones +
                 " FROM n");
    ASSERT_EQ(Count("SELECT COUNT(*) FROM YTDEMPL"), kFiller);
    for (const std::string& no : odd) {
        conn.Execute("INSERT INTO YTDEMPL (EMPCODE, PERIOD, CYCLE" + columns + ") VALUES (:N, '201302', 'E'" + ones + ")",
                     {{"N", db::Value::Text(no)}});
        conn.Execute("INSERT INTO EMPBONUS (EMPCODE, PERIOD, CYCLE, BONUS, BONUSP) VALUES (:N, '201312', 'E', 1, 'X')",
                     {{"N", db::Value::Text(no)}});
    }
    RowChange::Image readYtd{std::vector<Currency>(kYtdColumns, Amt("1")), {}, 1u << 2};
    readYtd.money[2] = Currency();
    RowChange::Image readBonus{{Amt("1"), {}, {}, {}, {}, {}, {}}, "X", 0x7eu};
    // Amounts from -1,000 to 1,000 in ten-thousandths, of both signs, whole
    // ones, and ones whose decimals start with noughts.
    const Currency special[] = {Amt("-0.05"), Amt("0.0001"), Amt("-1000"), Amt("1234.5"), Amt("0"),
                                Amt("-0.0005"), Amt("99999999.9999"), Amt("-870.10")};
    auto amount = [&](size_t row, size_t column) {
        if ((row + column) % 5 == 0) return special[(row + column) / 5 % std::size(special)];
        const int64_t raw = static_cast<int64_t>((row * 7919 + column * 104729) % 20000001) - 10000000;
        return Currency::FromRaw(raw);
    };
    std::vector<computation::cpf::EmployeeChange> changes;
    // Row `row` changes the split's four columns and those its number's low
    // bits pick; every third row's ACTUAL_AW_PAID gets a figure, every
    // seventh's NSPRATE becomes NULL.
    auto ytd = [&](const std::string& no, const char* period, size_t row) {
        RowChange r{RowChange::Ytd, no, period, 'E', readYtd, readYtd};
        for (size_t c = 0; c < kYtdColumns; ++c)
            if ((c >= 5 && c <= 8) || (row >> (c % 5) & 1u) || (c == 2 && row % 3 == 0)) {
                r.after->money[c] = amount(row, c);
                r.after->nulls &= ~(1u << c);
            }
        if (row % 7 == 0) {
            r.after->nulls |= 1u << 9;
            r.after->money[9] = Currency();
        }
        return r;
    };
    for (int i = 1; i <= kFiller; ++i) changes.push_back({"F" + std::to_string(i), {ytd("F" + std::to_string(i), "201301", i)}, {}});
    const std::vector<std::string> texts = {"\"", "\\", ",", "{", "", "}", "'"};  // BONUSP holds one character
    for (size_t k = 0; k < odd.size(); ++k) {
        RowChange bonus{RowChange::Bonus, odd[k], "201312", 'E', readBonus, readBonus};
        for (size_t c = 0; c < 7; ++c)
            if (c == 0 || (k >> c & 1u)) {
                bonus.after->money[c] = amount(k + 17, c);
                bonus.after->nulls &= ~(1u << c);
            }
        bonus.after->text = texts[k];
        changes.push_back({odd[k], {ytd(odd[k], "201302", kFiller + 1 + k), bonus}, {}});
    }
    changes.push_back({"GONE", {ytd("GONE", "201303", 0)}, {}});  // read, then deleted by another user

    {
        computation::cpf::EmployeeStore store(conn, computation::cpf::PeriodContext::ForBasisYear(2013), false);
        db::TransactionScope tx(conn);
        for (const auto& c : changes) store.Apply(c);
        store.Flush();
        tx.Commit();
    }

    std::map<std::string, const RowChange*> want;
    for (const auto& c : changes)
        for (const RowChange& r : c.rows) want[std::to_string(r.kind) + "|" + r.empNo + "|" + r.period] = &r;
    size_t seen = 0;
    auto check = [&](RowChange::Kind kind, const std::string& sql, size_t money, bool text) {
        db::Query q(conn);
        q.SetSql(sql);
        for (q.Open(); !q.Eof(); q.Next()) {
            const std::string key = std::to_string(kind) + "|" + q.Fields(0).AsString() + "|" + q.Fields(1).AsString();
            const auto it = want.find(key);
            ASSERT_NE(it, want.end()) << key;
            const RowChange::Image& after = *it->second->after;
            ++seen;
            for (size_t c = 0; c < money; ++c) {
                const db::Field& f = q.Fields(static_cast<int>(3 + c));
                EXPECT_EQ(f.IsNull(), (after.nulls >> c & 1u) != 0) << key << " column " << c;
                EXPECT_EQ(f.AsCurrency(), after.money[c]) << key << " column " << c;
            }
            if (text) {
                const db::Field& f = q.Fields(static_cast<int>(3 + money));
                EXPECT_EQ(f.IsNull(), after.text.empty()) << key;
                EXPECT_EQ(f.AsString(), after.text) << key;
            }
        }
    };
    check(RowChange::Ytd, "SELECT EMPCODE, PERIOD, CYCLE" + columns + " FROM YTDEMPL", kYtdColumns, false);
    check(RowChange::Bonus,
          "SELECT EMPCODE, PERIOD, CYCLE, BONUS, EMPLOYEECPF, EMPLOYERCPF, AWCPFEMPEE, AWCPFEMPER, ACT_AWCPFEMPEE, "
          "ACT_AWCPFEMPER, BONUSP FROM EMPBONUS",
          7, true);
    EXPECT_EQ(seen, want.size());
}

}  // namespace
