// The year's payroll read side by side on readers of one state adds up to
// the same figures as the read on the connection itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "computation/payroll_year.h"
#include "platform/db/query.h"
#include "platform/db/shared_read.h"
#include "tests/support/ir8a_fixture.h"
#include "tests/support/recording_reporter.h"

namespace {

using computation::PayrollYear;
using ir8a_test::AddRow;
using ir8a_test::Money;
using ir8a_test::Txt;

class PayrollYearPieces : public ir8a_test::Ir8aFixture {
protected:
    // Everything the read gives, per employee of the company and in order.
    std::string Dump(const PayrollYear& y)
    {
        std::ostringstream out;
        auto money = [](core::Currency c) { return c.toPlainString(); };
        db::Query q(conn);
        q.SetSql("SELECT EMP_NO FROM EMPLOYEE ORDER BY EMP_NO");
        for (q.Open(); !q.Eof(); q.Next()) {
            const std::string e(q.Fields(0).AsText());
            out << e << ":";
            for (const auto& h : y.HtrxRows.Of(e))
                out << " H " << h.company << "/" << h.empCode << " " << money(h.basic) << " " << money(h.totalNpl) << " "
                    << money(h.cpfEmpee) << " " << money(h.restAmt) << " " << money(h.mso) << " " << money(h.shiftAmt)
                    << " " << money(h.otAmt);
            for (const auto& h : y.HtrxConvertRows.Of(e)) out << " HC " << money(h.shiftAmt) << " " << money(h.otAmt);
            for (const auto& r : y.YtdRows.Of(e))
                out << " Y " << money(r.volEmpee) << " " << money(r.volEmper) << " " << money(r.cpfOwWage) << " "
                    << money(r.cpfAwWage);
            for (const auto* rows : {&y.AllwRows, &y.Allw2Rows, &y.OtRows})
                for (const auto& r : rows->Of(e)) out << " I " << r.period << " " << y.codes.Text(r.code) << " " << money(r.amount);
            for (const auto& r : y.BonusPRows.Of(e))
                out << " B " << r.period << " " << money(r.bonusP) << " " << money(r.bonusPee) << " " << money(r.bonusPer);
            for (const auto& r : y.ShiftRows.Of(e)) out << " S " << r.status << " " << money(r.amount);
            if (y.excessCpfYear) {
                auto it = y.excessCpfYear->find(e);
                if (it != y.excessCpfYear->end())
                    for (const auto& p : it->second)
                        out << " X " << p.period << " " << money(p.ow) << " " << money(p.aw) << " " << money(p.paid)
                            << " " << money(p.ee) << " " << money(p.er);
            }
            out << "\n";
        }
        for (const auto& m : y.mosqMonths) out << "M " << m.empNo << " " << m.period << " " << money(m.amount) << "\n";
        return out.str();
    }

    // The year of 2013 read each way a build reads it, `check`ed each time:
    // side by side on readers of one committed state (on the server on two
    // sessions, and on three as for a large year) and, inside a transaction,
    // on the connection itself.
    template <class Check>
    void ForEachWayOfReading(Check check)
    {
        struct Way {
            const char* name;
            int64_t rowsForThirdSession;
            bool inside;
        };
        const computation::PayrollPeriods periods = ir8a_test::Year2013();
        testing_run::RecordingReporter quiet;
        for (const Way& way : {Way{"side by side", 150000, false}, Way{"side by side, three sessions", 2, false},
                               Way{"inside a transaction", 150000, true}}) {
            if (way.rowsForThirdSession == 2 && !testing_db::OnServer()) continue;  // the file reads no differently
            SCOPED_TRACE(way.name);
            std::optional<db::TransactionScope> tx;
            if (way.inside) tx.emplace(conn);
            PayrollYear year;
            computation::ReadPayrollYear(conn, periods, year, quiet, {.rowsForThirdSession = way.rowsForThirdSession});
            check(year);
        }
    }
};

TEST_F(PayrollYearPieces, ReadSideBySideTheYearAddsUpAsReadOnTheConnectionItself)
{
    // Another company's header and line, which count for no one here, and a
    // bonus record of the next year whose header is the company's.
    Exec("INSERT INTO P_HTRX (PERIOD, CYCLE, EMPCODE, COMPANY, BASIC) VALUES ('201306', 'A', 'E001', 'SUB', 500)");
    Exec("INSERT INTO P_DTRXAW (PERIOD, CYCLE, EMPCODE, ALLW_DED_CODE, AMOUNT) VALUES ('201306', 'A', 'E001', 'MOSQ', 7)");
    std::vector<std::string> dumps;
    ForEachWayOfReading([&](const PayrollYear& year) { dumps.push_back(Dump(year)); });
    ASSERT_GE(dumps.size(), 2u);
    EXPECT_NE(dumps[0].find("E001: H /E001 48000"), std::string::npos) << dumps[0];  // 12 x 4000, the company's only
    for (size_t k = 1; k < dumps.size(); ++k) EXPECT_EQ(dumps[k], dumps[0]) << k;
}

// Each reader is a connection of its own, which a later read takes again:
// on the file the three tables are read side by side, one to a reader; on
// the server, where a session begun afresh costs more than a small year's
// reads, on two sessions, the build's own connection and one reader, and on
// three (two readers) once the server counts the pay headers at least at the
// rows from which a table is worth a reader of its own.
TEST_F(PayrollYearPieces, TheYearIsReadOnAReaderPerTableOfTheFileAndOnTwoSessionsOfTheServerUnlessLarge)
{
    if (testing_db::OnServer()) {
        db::Query analyze(conn);
        analyze.SetSql("ANALYZE P_HTRX");  // the server's count of its rows, as its upkeep keeps it
        analyze.ExecSQL();
    }
    const computation::PayrollPeriods periods = ir8a_test::Year2013();
    testing_run::RecordingReporter quiet;
    for (const int64_t cut : {int64_t{150000}, int64_t{2}}) {
        if (cut == 2 && !testing_db::OnServer()) continue;  // the file reads no differently
        SCOPED_TRACE(cut);
        db::CloseStandingReaders(conn);
        PayrollYear year;
        computation::ReadPayrollYear(conn, periods, year, quiet, {.rowsForThirdSession = cut});
        EXPECT_EQ(year.HtrxRows.Of("E001").size(), 1u);
        EXPECT_EQ(db::StandingReaderCount(conn), testing_db::OnServer() ? (cut > 2 ? 1 : 2) : 3);
    }
}

TEST_F(PayrollYearPieces, ARecordOfAPeriodMetAgainAfterLaterOnesAddsToThatPeriodsExcessCpfSums)
{
    // Another cycle's record of March, saved after the year's other records.
    AddRow(conn, "YTDEMPL",
           {{"EMPCODE", Txt("E001")}, {"PERIOD", Txt("201303")}, {"CYCLE", Txt("B")}, {"CPFOWWAGE", Money("100.00")},
            {"CPFAWWAGE", Money("10.00")}, {"ACTUAL_AW_PAID", Money("1.00")}, {"EMPLOYEECPF", Money("-20.00")},
            {"EMPLOYERCPF", Money("17.00")}});
    // A record of February for E004, whose records begin in March: a period
    // of his first met after his later ones.
    AddRow(conn, "YTDEMPL",
           {{"EMPCODE", Txt("E004")}, {"PERIOD", Txt("201302")}, {"CYCLE", Txt("E")}, {"CPFOWWAGE", Money("300.00")},
            {"EMPLOYEECPF", Money("-60.00")}, {"EMPLOYERCPF", Money("48.00")}});
    {
        db::Query q(conn);
        q.SetSql("SELECT COUNT(*) FROM YTDEMPL WHERE EMPCODE = 'E001' AND PERIOD = '201303'");
        q.Open();
        ASSERT_EQ(q.Fields(0).AsInteger(), 2);  // the fixture's own March record and this one
    }
    // March by hand: the fixture's record (OW 4,350.00, no AW, the employee's
    // 20 % stored negative, the employer's 16 %) and this one.
    const auto cents = [](const char* text) { return *core::Currency::Parse(text); };
    ForEachWayOfReading([&](const PayrollYear& year) {
        ASSERT_TRUE(year.excessCpfYear);
        const auto& mine = year.excessCpfYear->at("E001");
        std::vector<std::string> order;
        for (const auto& p : mine) order.push_back(p.period);
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
        EXPECT_EQ(std::adjacent_find(order.begin(), order.end()), order.end());  // each period once
        auto march = std::find_if(mine.begin(), mine.end(), [](const auto& p) { return p.period == "201303"; });
        ASSERT_NE(march, mine.end());
        EXPECT_EQ(march->ow, cents("4450.00"));
        EXPECT_EQ(march->aw, cents("10.00"));
        EXPECT_EQ(march->paid, cents("1.00"));
        EXPECT_EQ(march->ee, cents("-890.00"));
        EXPECT_EQ(march->er, cents("713.00"));
        const auto& his = year.excessCpfYear->at("E004");
        std::vector<std::string> periods;
        for (const auto& p : his) periods.push_back(p.period);
        EXPECT_EQ(periods, (std::vector<std::string>{"201302", "201303", "201304", "201305", "201306", "201307",
                                                     "201308", "201309", "201310", "201311", "201312"}));
        EXPECT_EQ(his.front().ow, cents("300.00"));
        EXPECT_EQ(his.front().ee, cents("-60.00"));
        EXPECT_EQ(his.front().er, cents("48.00"));
    });
}

TEST_F(PayrollYearPieces, ARecordOfNoCycleCountsInTheExcessCpfYearOnly)
{
    const computation::PayrollPeriods periods = ir8a_test::Year2013();
    testing_run::RecordingReporter quiet;
    PayrollYear before;
    computation::ReadPayrollYear(conn, periods, before, quiet);
    ASSERT_TRUE(before.excessCpfYear);
    const auto mayOf = [](const PayrollYear& y) {
        const auto& mine = y.excessCpfYear->at("E001");
        auto may = std::find_if(mine.begin(), mine.end(), [](const auto& p) { return p.period == "201305"; });
        return may == mine.end() ? computation::TDataModule2::PeriodSums{} : *may;
    };
    const auto mayBefore = mayOf(before);
    ASSERT_EQ(mayBefore.period, "201305");
    // A record of May whose cycle no pay header can have: no pay header makes
    // it the company's, but the excess-CPF year takes every record of a period.
    AddRow(conn, "YTDEMPL",
           {{"EMPCODE", Txt("E001")}, {"PERIOD", Txt("201305")}, {"CYCLE", Txt("AB")}, {"CPFOWWAGE", Money("100.00")},
            {"NSPDAILY", Money("3.00")}, {"EMPLOYEECPF", Money("-20.00")}, {"EMPLOYERCPF", Money("17.00")},
            {"BONUSP", Money("50.00")}});
    const auto cents = [](const char* text) { return *core::Currency::Parse(text); };
    ForEachWayOfReading([&](const PayrollYear& year) {
        ASSERT_TRUE(year.excessCpfYear);
        const auto may = mayOf(year);
        EXPECT_EQ(may.ow, mayBefore.ow + cents("100.00"));
        EXPECT_EQ(may.aw, mayBefore.aw);
        EXPECT_EQ(may.ee, mayBefore.ee - cents("20.00"));
        EXPECT_EQ(may.er, mayBefore.er + cents("17.00"));
        // The year's CPF sums and the bonus lines are the company's headers' only.
        const auto ytd = year.YtdRows.Of("E001"), ytdBefore = before.YtdRows.Of("E001");
        ASSERT_EQ(ytd.size(), 1u);
        ASSERT_EQ(ytdBefore.size(), 1u);
        EXPECT_EQ(ytd[0].cpfOwWage, ytdBefore[0].cpfOwWage);
        EXPECT_EQ(ytd[0].volEmpee, ytdBefore[0].volEmpee);
        EXPECT_EQ(year.BonusPRows.Of("E001").size(), before.BonusPRows.Of("E001").size());
    });
}

}  // namespace

TEST_F(PayrollYearPieces, AnEmployeesLinesSavedOutOfOrderComeGroupedInPeriodAndCodeOrder)
{
    // E003 has no pay items, OT or shift lines of his own in the fixture.
    // His lines here are saved out of order, among other employees', and two
    // of them share period, cycle and code (summed as one line).
    auto item = [&](const char* emp, const char* period, const char* code, const char* amount) {
        AddRow(conn, "P_DTRXAW",
               {{"PERIOD", Txt(period)}, {"CYCLE", Txt("E")}, {"EMPCODE", Txt(emp)}, {"ALLW_DED_CODE", Txt(code)},
                {"AMOUNT", Money(amount)}});
    };
    item("E003", "201309", "ZZ", "5.00");
    item("E001", "201309", "ZZ", "100.00");
    item("E003", "201302", "ZZ", "1.00");
    item("E003", "201309", "AA", "7.00");
    item("E002", "201302", "AA", "100.00");
    item("E003", "201302", "AA", "2.00");
    item("E003", "201309", "ZZ", "0.50");
    auto ot = [&](const char* emp, const char* period, const char* type, const char* amount) {
        AddRow(conn, "P_DTRXOT",
               {{"PERIOD", Txt(period)}, {"CYCLE", Txt("E")}, {"EMPCODE", Txt(emp)}, {"OTTYPE", Txt(type)},
                {"OTAMT", Money(amount)}});
    };
    ot("E003", "201305", "2", "30.00");
    ot("E001", "201305", "1", "100.00");
    ot("E003", "201304", "1", "10.00");
    ot("E003", "201303", "2", "3.00");
    auto shift = [&](const char* emp, const char* period, int kind, const char* amount) {
        AddRow(conn, "P_DTRXSF",
               {{"PERIOD", Txt(period)}, {"CYCLE", Txt("E")}, {"EMPCODE", Txt(emp)},
                {"SHIFT_STATUS", db::Value::Int(kind)}, {"SHIFTAMT", Money(amount)}});
    };
    shift("E003", "201308", 3, "8.00");
    shift("E002", "201308", 1, "100.00");
    shift("E003", "201307", 1, "4.00");
    shift("E003", "201306", 3, "2.00");

    ForEachWayOfReading([&](const PayrollYear& y) {
        auto items = [&](const auto& rows) {
            std::string out;
            for (const auto& r : rows.Of("E003"))
                out += std::to_string(r.period) + " " + y.codes.Text(r.code) + " " + r.amount.toPlainString() + "; ";
            return out;
        };
        EXPECT_EQ(items(y.Allw2Rows), "201302 AA 2; 201302 ZZ 1; 201309 AA 7; 201309 ZZ 5.5; ");
        EXPECT_EQ(items(y.AllwRows), "0 AA 9; 0 ZZ 6.5; ");
        EXPECT_EQ(items(y.OtRows), "0 1 10; 0 2 33; ");
        std::string shifts;
        for (const auto& s : y.ShiftRows.Of("E003"))
            shifts += std::to_string(s.status) + " " + s.amount.toPlainString() + "; ";
        EXPECT_EQ(shifts, "1 4; 3 10; ");
    });
}
