// The CPF recalculation run through its reporter: the final message that names
// what was done, a stop that keeps nothing, a failure that keeps nothing and
// leaves the basis year alone, another user writing the same company while
// it goes, F11's clearing of the basis year's bonus records, and the
// employees the run leaves alone: those whose wages are hidden from the user,
// and all of them for a view-only user.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/cpf_recalc_fixture.h"
#include "tests/support/recording_reporter.h"
#include "computation/cpf_recalc_run.h"
#include "shell/write_rule.h"

namespace {

using computation::CpfRecalcOutcome;
using computation::RecalculateCpf;

class CpfRecalcRun : public CpfRecalcTest {
protected:
    void SetUp() override
    {
        CpfRecalcTest::SetUp();
        state.ActiveQueryCode = "Q1";
        state.ActiveQueryDesc = "Sales staff";
        state.QueryFilterSql = " and (EMPLOYEE.EMP_NO <> 'Z9')";
    }
    // n employees of U1 paid $4,350 a month (870 and 696), their records' split still empty.
    void Company(int n)
    {
        db::TransactionScope tx(conn);
        for (int i = 1; i <= n; ++i) {
            const std::string no = "E" + std::to_string(i);
            Staff(no);
            PayYear(no, "4350", "870", "696");
        }
        tx.Commit();
    }
    testing_run::RecordingReporter reporter;
};

TEST_F(CpfRecalcRun, FinalMessageNamesTheEmployerTheSelectionAndTheCounts)
{
    Company(3);
    Staff("Z9");  // outside the query
    Pay("Z9", "201301", "4350", "870", "696");
    conn.Execute("UPDATE EMPLOYEE SET PAY_GROUP = 'WEEKLY' WHERE EMP_NO = 'E3'");
    const CpfRecalcOutcome out = RecalculateCpf(conn, state, {}, reporter);
    EXPECT_EQ(out.result, run::Result::Completed);
    EXPECT_EQ(reporter.steps, 3);
    EXPECT_EQ(reporter.shown, 1);
    EXPECT_EQ(reporter.closed, 1);
    EXPECT_EQ(reporter.progressTexts.back(), computation::kEndOfProcess);
    EXPECT_EQ(out.warnings, std::vector<std::string>{"Employee#E3 Warning , Pay Group WEEKLYnot defined !"});
    ASSERT_EQ(reporter.told.size(), 1u);
    EXPECT_EQ(reporter.told[0].text,
              "CPF recalculated: RECALC TEST PTE LTD (RCT), the employees of query Q1 \"Sales staff\" of user U1, "
              "periods 201301 to 201312.\r\n3 employees, 3 with pay, 3 with records changed (37 rows written).\r\n"
              "1 warning in the error checking report.");
    EXPECT_EQ(Ytd("E1", "201305", "OWCPFEMPEE"), "-870.00");
    EXPECT_EQ(Ytd("Z9", "201301", "OWCPFEMPEE"), "0.00");
    EXPECT_EQ(state.BasisYear, "2013");
}

// The user stops while the second batch is being confirmed: the first batch,
// already written, is taken back.
TEST_F(CpfRecalcRun, AStoppedRunKeepsNothingAndSaysSo)
{
    Company(70);
    conn.Execute("INSERT INTO MEMO (EMPCODE, MEMO) VALUES ('E2', 'last run''s warning')");
    const std::string before = Snapshot();
    reporter.StopAtStep(66);
    reporter.Reply(true);
    const CpfRecalcOutcome out = RecalculateCpf(conn, state, {}, reporter);
    EXPECT_EQ(out.result, run::Result::Stopped);
    EXPECT_EQ(reporter.asked, std::vector<std::string>{"Terminate processing ?"});
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(reporter.visible);
    ASSERT_EQ(reporter.told.size(), 1u);
    EXPECT_EQ(reporter.told[0].text,
              "CPF recalculation stopped: nothing was kept.\r\nRECALC TEST PTE LTD (RCT), the employees of query Q1 "
              "\"Sales staff\" of user U1: 70 employees were recalculated of 70 and taken back.");
}

TEST_F(CpfRecalcRun, AFailureKeepsNothingAndLeavesTheBasisYear)
{
    Company(70);
    const std::string before = Snapshot();
    testing_db::RefuseWrites(conn, "YTDEMPL", "UPDATE", "NEW.EMPCODE = 'E8'", "disk I/O error");
    const CpfRecalcOutcome out = RecalculateCpf(conn, state, {}, reporter);
    EXPECT_EQ(out.result, run::Result::Failed);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(state.BasisYear, "2013");
    EXPECT_EQ(state.BasisYearNo, 2013);
    ASSERT_EQ(reporter.told.size(), 1u);
    EXPECT_EQ(reporter.told[0].severity, run::Severity::Error);
    EXPECT_NE(reporter.told[0].text.find("disk I/O error"), std::string::npos) << reporter.told[0].text;
    EXPECT_NE(reporter.told[0].text.find("Nothing was kept"), std::string::npos);
}

TEST_F(CpfRecalcRun, RefusedWithoutTheCompanyYearBeforeAnythingIsWritten)
{
    Company(2);
    const std::string before = Snapshot();
    conn.Execute("DELETE FROM PAYPARA1");
    const CpfRecalcOutcome out = RecalculateCpf(conn, state, {}, reporter);
    EXPECT_EQ(out.result, run::Result::Refused);
    EXPECT_EQ(reporter.Texts(), std::vector<std::string>{"2013 Database Year not defined !\r\n\r\nYou never define "
                                                         "parameter on year: 2013\r\nClose this window and go to "
                                                         "Parameter menu first!"});
    EXPECT_EQ(reporter.shown, 0);
    EXPECT_EQ(Snapshot(), before);
}

// Another user works on the same company while the run goes: he reads the
// records through a long read and writes between the run's batches; nobody
// waits and nothing of his is lost.
TEST_F(CpfRecalcRun, AnotherUserWritesTheSameCompanyWhileTheRunGoes)
{
    Company(150);
    Staff("X1", "U2");
    PayYear("X1", "3000", "600", "480");
    db::Connection other, reader;
    testing_db::Connect(other, dir.path(), false);
    testing_db::Connect(reader, dir.path(), false);
    other.SetBusyTimeoutMs(200);  // a run that held the company would make him fail here
    db::Query reading(reader);
    reading.SetSql("SELECT EMPCODE, OWCPFEMPEE FROM YTDEMPL ORDER BY EMPCODE, PERIOD");
    reading.SetUniDirectional(true);
    reading.Open();

    class Busy : public testing_run::RecordingReporter {
    public:
        std::function<void()> onStep;
        bool StepProgress() override
        {
            onStep();
            return RecordingReporter::StepProgress();
        }
    } busy;
    int writes = 0;
    busy.onStep = [&] {  // at steps 1, 41, 81 and 121
        if (busy.steps % 40 != 0) return;
        ++writes;
        other.Execute("UPDATE YTDEMPL SET NSPRATE = :N WHERE EMPCODE = 'X1' AND PERIOD = '201301'",
                      {{"N", db::Value::Int(writes)}});
        other.Execute("INSERT INTO EMPVOL (EMP_NO, PERIOD, ER_VOL) VALUES ('X1', :P, 1)",
                      {{"P", db::Value::Text(Period(writes))}});
    };
    const CpfRecalcOutcome out = RecalculateCpf(conn, state, {}, busy);
    EXPECT_EQ(out.result, run::Result::Completed);
    EXPECT_EQ(out.changed, 150u);
    EXPECT_EQ(writes, 4);
    EXPECT_EQ(Money("SELECT NSPRATE FROM YTDEMPL WHERE EMPCODE = 'X1' AND PERIOD = '201301'"), Amt("4"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMPVOL WHERE EMP_NO = 'X1'"), 4);
    // His read goes on over what it started with.
    int64_t rows = 0;
    for (; !reading.Eof(); reading.Next()) ++rows;
    EXPECT_EQ(rows, 151 * 12);
    EXPECT_EQ(Ytd("E150", "201312", "OWCPFEMPER"), "696.00");
}

TEST_F(CpfRecalcRun, F11ClearsTheBasisYearsBonusRecordsOfTheRunsEmployeesOnly)
{
    Staff("E1");
    Staff("E2", "U2");
    Staff("Z9");  // outside the query
    for (const char* no : {"E1", "E2", "Z9"})
        for (const char* period : {"201306", "201312", "201402"})
            conn.Execute("INSERT INTO EMPBONUS (EMPCODE, PERIOD, CYCLE, BONUS) VALUES (:N, :P, 'E', 100)",
                         {{"N", db::Value::Text(no)}, {"P", db::Value::Text(period)}});
    const std::string question = std::string(computation::kClearBonusQuestion) +
                                 "\r\n\r\n2 bonus records of 2013 (the employees of query Q1 \"Sales staff\" of user U1)"
                                 " will be deleted.";
    reporter.Reply(false);
    EXPECT_EQ(computation::ClearBasisYearBonus(conn, state, reporter).result, run::Result::Refused);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMPBONUS"), 9);
    reporter.Reply(true);
    const computation::ClearBonusOutcome out = computation::ClearBasisYearBonus(conn, state, reporter);
    EXPECT_EQ(out.deleted, 2);
    EXPECT_EQ(reporter.asked, (std::vector<std::string>{question, question}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMPBONUS WHERE EMPCODE = 'E1'"), 1);  // February 2014 stays
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMPBONUS"), 7);
    EXPECT_EQ(reporter.Texts().back(), "2 bonus records of 2013 deleted: RECALC TEST PTE LTD (RCT), the employees of "
                                       "query Q1 \"Sales staff\" of user U1.");
}

// Three of U1's employees paid $4,350 a month, their records' split still
// empty: the run writes each month's split, 20% of $4,350 = $870 for the
// employee and 16% = $696 for the employer. H1's wages are hidden
// (HIDE_WAGE 'T'); a user who may not see them leaves H1's records as they
// were, with the split empty, and counts two employees, not three. The
// exclusion list of a "Q" user hides E2 instead.
TEST_F(CpfRecalcRun, EmployeesWhoseWagesAreHiddenFromTheUserAreLeftAlone)
{
    struct Case {
        const char* mode;
        const char* exclusion;
        std::vector<std::string> recalculated, leftAlone;
    };
    const Case cases[] = {
        {"T", "", {"E1", "E2"}, {"H1"}},
        {"Q", " and NOT ( EMPLOYEE.EMP_NO = 'E2')", {"E1", "H1"}, {"E2"}},
        {"N", "", {"E1", "E2", "H1"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        conn.Execute("DELETE FROM YTDEMPL");
        conn.Execute("DELETE FROM P_HTRX");
        conn.Execute("DELETE FROM EMPSERV");
        conn.Execute("DELETE FROM EMPLOYEE");
        {
            db::TransactionScope tx(conn);
            for (const char* no : {"E1", "E2", "H1"}) {
                Staff(no);
                PayYear(no, "4350", "870", "696");
            }
            tx.Commit();
        }
        conn.Execute("UPDATE EMPLOYEE SET HIDE_WAGE = 'T' WHERE EMP_NO = 'H1'");
        state.HideWageMode = c.mode;
        state.UserExclusionSql = c.exclusion;
        testing_run::RecordingReporter r;
        const CpfRecalcOutcome out = RecalculateCpf(conn, state, {}, r);
        EXPECT_EQ(out.result, run::Result::Completed);
        EXPECT_EQ(out.employees, c.recalculated.size());
        EXPECT_EQ(out.changed, c.recalculated.size());
        for (const std::string& no : c.recalculated) {
            EXPECT_EQ(Ytd(no, "201301", "OWCPFEMPEE"), "-870.00") << no;
            EXPECT_EQ(Ytd(no, "201312", "OWCPFEMPER"), "696.00") << no;
        }
        for (const std::string& no : c.leftAlone) {
            EXPECT_EQ(Ytd(no, "201301", "OWCPFEMPEE"), "0.00") << no;
            EXPECT_EQ(Ytd(no, "201312", "OWCPFEMPER"), "0.00") << no;
        }
    }
}

// F11 deletes the bonus records of the run's employees: not those of an
// employee whose wages the user may not see.
TEST_F(CpfRecalcRun, F11LeavesTheBonusRecordsOfHiddenEmployees)
{
    Staff("E1");
    Staff("H1");
    conn.Execute("UPDATE EMPLOYEE SET HIDE_WAGE = 'T' WHERE EMP_NO = 'H1'");
    for (const char* no : {"E1", "H1"})
        conn.Execute("INSERT INTO EMPBONUS (EMPCODE, PERIOD, CYCLE, BONUS) VALUES (:N, '201306', 'E', 100)",
                     {{"N", db::Value::Text(no)}});
    state.HideWageMode = "T";
    reporter.Reply(true);
    EXPECT_EQ(computation::ClearBasisYearBonus(conn, state, reporter).deleted, 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMPBONUS WHERE EMPCODE = 'H1'"), 1);
}

// A view-only user starts no recalculation, whichever way it is started:
// nothing is read or written and he is told why.
TEST_F(CpfRecalcRun, AViewOnlyUserIsRefusedAtTheStart)
{
    Company(2);
    const std::string before = Snapshot();
    state.ViewDataFlag = "T";
    const CpfRecalcOutcome out = RecalculateCpf(conn, state, {}, reporter);
    EXPECT_EQ(out.result, run::Result::Refused);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(reporter.shown, 0);
    EXPECT_EQ(reporter.Texts(), std::vector<std::string>{"Your user ID may view the data only: the CPF recalculation "
                                                         "writes the CPF records of the year and was not started."});
}

// ---- All or nothing ---------------------------------------------------------------------

// Another user saves E2's March anew while the run works the company out: the
// payroll raised his basic to $5,000 (CPF $1,000 and $800) in the header and
// in the month's record. The run, which read the old month, works E2 out again
// under the write lock: his March split is 20% and 16% of $5,000, not the $870
// and $696 of what it first read, and his saved wage and CPF stand.
TEST_F(CpfRecalcRun, AnEmployeeChangedByAnotherUserMeanwhileIsWorkedOutAgainFromHisSave)
{
    Company(3);
    db::Connection other;
    testing_db::Connect(other, dir.path(), false);
    class Busy : public testing_run::RecordingReporter {
    public:
        std::function<void()> onStep;
        bool StepProgress() override
        {
            if (steps == 0) onStep();
            return RecordingReporter::StepProgress();
        }
    } busy;
    busy.onStep = [&] {
        db::TransactionScope tx(other);
        other.Execute("UPDATE P_HTRX SET BASIC = 5000, CPF_WAGE = 5000, CPFEMPEE = -1000, CPFEMPER = 800, "
                      "TOTAL_CPF = 1800 WHERE EMPCODE = 'E2' AND PERIOD = '201303'");
        other.Execute("UPDATE YTDEMPL SET CPFOWWAGE = 5000, EMPLOYEECPF = -1000, EMPLOYERCPF = 800 "
                      "WHERE EMPCODE = 'E2' AND PERIOD = '201303'");
        tx.Commit();
    };
    const CpfRecalcOutcome out = RecalculateCpf(conn, state, {}, busy);
    ASSERT_EQ(out.result, run::Result::Completed) << out.message;
    EXPECT_EQ(out.recomputed, 1u);
    EXPECT_EQ(Ytd("E2", "201303", "OWCPFEMPEE"), "-1000.00");
    EXPECT_EQ(Ytd("E2", "201303", "OWCPFEMPER"), "800.00");
    EXPECT_EQ(Ytd("E2", "201303", "CPFOWWAGE"), "5000.00");
    EXPECT_EQ(Ytd("E2", "201303", "EMPLOYEECPF"), "-1000.00");
    EXPECT_EQ(Ytd("E2", "201304", "OWCPFEMPEE"), "-870.00");
    EXPECT_EQ(Ytd("E1", "201303", "OWCPFEMPEE"), "-870.00");
    EXPECT_NE(out.message.find("1 employee was changed by another user during the run and worked out again"),
              std::string::npos)
        << out.message;
}

// The run killed (SIGKILL, another process on its own connection) while it
// works the company out, while its one transaction writes, and after its
// commit: the records are the old ones or the new ones, never a mix; the next
// run completes; the killed run left nothing in its temporary folder. 150
// employees at $4,350 a month, their records' split empty: the new records
// carry 20% and 16% of $4,350, $870 and $696, in each of their 1,800 months.
TEST_F(CpfRecalcRun, AKilledRunLeavesTheOldRecordsOrTheNewNeverAMix)
{
    Company(150);
    const std::string before = Snapshot();
    const char* const newMonths = "SELECT COUNT(*) FROM YTDEMPL WHERE OWCPFEMPEE = -870 AND OWCPFEMPER = 696";
    struct Point {
        const char* where;
        int step;              // killed at this step of the working out, or
        const char* progress;  // at this progress text
        bool isNew;            // what the records are afterwards
    };
    const std::string saving = computation::kSavingRecords;
    const std::string savingHalf = saving + "100 of 150 employees";
    const Point points[] = {
        {"early in the working out", 1, nullptr, false},
        {"in the middle of the working out", 100, nullptr, false},
        {"with 100 of 150 employees written", 0, savingHalf.c_str(), false},
        {"after the commit", 0, computation::kEndOfProcess, true},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(p.where);
        testing_db::TempDir temp;
        {
            test_support::ChildProcess child([&](const test_support::ChildProcess::Side& side) {
                ::setenv("TMPDIR", temp.path().c_str(), 1);
                db::Connection c;
                testing_db::Connect(c, dir.path(), false);
                class Killed : public testing_run::RecordingReporter {
                public:
                    Killed(const Point& p, const test_support::ChildProcess::Side& side) : p_(p), side_(side) {}
                    bool StepProgress() override
                    {
                        const bool go = RecordingReporter::StepProgress();
                        if (steps == p_.step) Wait();
                        return go;
                    }
                    void ProgressMessage(const std::string& text) override
                    {
                        RecordingReporter::ProgressMessage(text);
                        if (p_.progress && text == p_.progress) Wait();
                    }

                private:
                    void Wait()
                    {
                        side_.Tell('k');
                        side_.Await();
                    }
                    const Point& p_;
                    const test_support::ChildProcess::Side& side_;
                } reporter(p, side);
                return RecalculateCpf(c, state, {}, reporter).result == run::Result::Completed ? 0 : 1;
            });
            ASSERT_EQ(child.Hear(), 'k');
            child.Kill();
        }
        if (p.isNew) {
            EXPECT_NE(Snapshot(), before);
            EXPECT_EQ(Count(newMonths), 1800);
        } else {
            EXPECT_EQ(Snapshot(), before);
        }
        EXPECT_TRUE(std::filesystem::is_empty(temp.path()));

        testing_run::RecordingReporter next;
        const CpfRecalcOutcome out = RecalculateCpf(conn, state, {}, next);
        EXPECT_EQ(out.result, run::Result::Completed) << out.message;
        EXPECT_EQ(out.changed, p.isNew ? 0u : 150u);
        EXPECT_EQ(Count(newMonths), 1800);
        // The old records again for the next point.
        conn.Execute("UPDATE YTDEMPL SET OWCPFEMPEE = NULL, OWCPFEMPER = NULL");
        ASSERT_EQ(Snapshot(), before);
    }
}

}  // namespace
