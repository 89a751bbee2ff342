// The IR8A build and another user on the same company: the build computes
// without the company's write lock, so the other user's saves go through at
// once meanwhile and stay; the build's one write at the end waits for another
// user's write, says so in its progress, and then writes its rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "computation/data_module3.h"
#include "computation/payroll_year.h"
#include "platform/db/query.h"
#include "platform/ui/run_reporter.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/child_process.h"
#include "tests/support/commit_while_readers_begin.h"
#include "tests/support/db_readers.h"
#include "tests/support/ir8a_fixture.h"
#include "tests/support/real_user.h"
#include "tests/support/recording_reporter.h"

namespace {

using computation::BuildResult;
using computation::TDataModule3;
using core::Currency;

// The building user's reporter; `onStep` and `onMessage` are the other user's
// work at that moment of the build.
class Hooked : public testing_run::RecordingReporter {
public:
    std::function<void()> onStep;
    std::function<void(const std::string&)> onMessage;
    bool StepProgress() override
    {
        if (onStep) onStep();
        return RecordingReporter::StepProgress();
    }
    void ProgressMessage(const std::string& text) override
    {
        RecordingReporter::ProgressMessage(text);
        if (onMessage) onMessage(text);
    }
};

class Ir8aWriteLock : public ir8a_test::Ir8aFixture {
protected:
    void SetUp() override
    {
        Ir8aFixture::SetUp();
        testing_db::Connect(other, dir.path(), false);
    }
    bool Contains(const std::vector<std::string>& texts, const std::string& text)
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    db::Connection other;  // the other user
};

TEST_F(Ir8aWriteLock, AnotherUsersSavesWhileTheBuildComputesGoThroughAtOnceAndStay)
{
    // The other user may not wait at all: a save that met the build's write
    // lock would fail as busy after this.
    other.SetBusyTimeoutMs(100);
    Hooked ann;
    int saves = 0;
    std::vector<std::string> failures;
    ann.onStep = [&] {
        try {
            db::Transact(other, [&] {
                other.Execute("INSERT INTO ERRORLOG (USERID, MSG) VALUES ('U2', :MSG)",
                              {{"MSG", db::Value::Text("save " + std::to_string(saves + 1))}});
                // A column of E004's Appendix 8A record the build leaves alone,
                // while the build works out his residence value from the record.
                other.Execute("UPDATE IRDX8A SET REMARK = :R WHERE EMPCODE = 'E004'",
                              {{"R", db::Value::Text("CHECKED " + std::to_string(saves + 1))}});
            });
            ++saves;
        } catch (const db::Error& e) {
            failures.push_back(e.what());
        }
    };
    computation::BuildOutcome out;
    {
        TDataModule3 dm(conn, state, ann);
        computation::BuildOptions o;
        o.AutoResidence = true;
        out = dm.GenerateIR8A(o);
    }
    EXPECT_TRUE(failures.empty()) << failures.front();
    ASSERT_EQ(out.result, BuildResult::Completed);
    EXPECT_GT(saves, 13);  // every step of the passes: 13 employees in the first alone
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ERRORLOG WHERE USERID = 'U2'").asInteger(), saves);
    // The other user's last word on the record stays beside the build's own
    // figures, which are those it works out alone (Ir8aPasses, AutoResidence...).
    EXPECT_EQ(Scalar("SELECT REMARK FROM IRDX8A WHERE EMPCODE = 'E004'").asString(db::FieldType::Text),
              "CHECKED " + std::to_string(saves));
    EXPECT_EQ(Scalar("SELECT RESIDENCE_VALUE FROM IRDX8A WHERE EMPCODE = 'E004'").asCurrency(),
              *Currency::Parse("945.52"));
    EXPECT_EQ(WorkMoney("E004", "VALUEINKIND").toPlainString(), "1545");
    EXPECT_TRUE(ann.told.empty()) << ann.told.front().text;
}

TEST_F(Ir8aWriteLock, ABuildThatMeetsAnotherUsersWriteWaitsSaysSoAndWritesItsRows)
{
    Hooked ann;
    bool holding = false, released = false;
    ann.onMessage = [&](const std::string& text) {
        if (text == "Clearing Temp Record,please wait !" && !holding) {
            // The other user starts a save of his own just as the build comes to write.
            other.BeginTransaction();
            other.Execute("INSERT INTO ERRORLOG (USERID, MSG) VALUES ('U2', 'a long save')");
            holding = true;
        } else if (text == run::WaitForOtherUsers::kWaitMessage && holding && !released) {
            // The build waits and says so: the other user's save ends.
            other.Commit();
            released = true;
        }
    };
    computation::BuildOutcome out;
    {
        TDataModule3 dm(conn, state, ann);
        out = dm.GenerateIR8A({});
    }
    ASSERT_TRUE(released) << "the build never said it was waiting";
    EXPECT_EQ(out.result, BuildResult::Completed);
    EXPECT_TRUE(ann.told.empty()) << ann.told.front().text;
    EXPECT_TRUE(Contains(ann.progressTexts, run::WaitForOtherUsers::kWaitMessage));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ERRORLOG WHERE USERID = 'U2'").asInteger(), 1);
    // The rows of the build, as without the other user: E001 has 12 x 4000 of basic pay.
    EXPECT_EQ(WorkEmployees().size(), static_cast<size_t>(out.IR8ACount));
    EXPECT_EQ(WorkMoney("E001", "GROSSWAGE").toPlainString(), "48000");
}

TEST_F(Ir8aWriteLock, AStopWhileWaitingForAnotherUsersWriteKeepsNothing)
{
    Hooked ann;
    bool holding = false;
    ann.onMessage = [&](const std::string& text) {
        if (text == "Clearing Temp Record,please wait !" && !holding) {
            other.BeginTransaction();
            other.Execute("INSERT INTO ERRORLOG (USERID, MSG) VALUES ('U2', 'a long save')");
            holding = true;
        }
    };
    // The first step of the wait is the user's stop, answered Yes; at the
    // next, the other user's save ends and the build removes the user's rows.
    bool stopAsked = false;
    ann.onStep = [&] {
        if (stopAsked) {
            if (other.InTransaction()) other.Commit();
        } else if (holding && ann.progressTexts.back() == run::WaitForOtherUsers::kWaitMessage) {
            ann.StopAtStep(ann.steps + 1);
            ann.Reply(true);
            stopAsked = true;
        }
    };
    computation::BuildOutcome out;
    {
        TDataModule3 dm(conn, state, ann);
        out = dm.GenerateIR8A({});
    }
    ASSERT_TRUE(stopAsked);
    EXPECT_EQ(out.result, BuildResult::Stopped);
    EXPECT_EQ(ann.asked, std::vector<std::string>{"Terminate processing ?"});
    if (other.InTransaction()) other.Commit();
    EXPECT_TRUE(ann.told.empty()) << ann.told.front().text;
    EXPECT_TRUE(WorkEmployees().empty());
    EXPECT_TRUE(Diagnostic().empty());
}

// The year is read on several connections at once. Another user's save of
// E001's January header and CPF record, committed just as they begin, is seen
// by the whole read or by none of it: here by none (on the file it waits for
// the readers to begin), and by the next read.
TEST_F(Ir8aWriteLock, ASaveCommittedAsTheYearsReadBeginsIsSeenByAllOfItOrNone)
{
    const computation::PayrollPeriods periods = ir8a_test::Year2013();
    testing_run::RecordingReporter quiet;
    struct Figures {
        std::string basic, cpfOwWage;
        bool operator==(const Figures&) const = default;
    };
    auto figures = [&](const std::function<void(int)>& hook) {
        computation::PayrollYear year;
        computation::ReadPayrollYear(conn, periods, year, quiet, {.afterReadersBegin = hook});
        const auto h = year.HtrxRows.Of("E001");
        const auto y = year.YtdRows.Of("E001");
        EXPECT_EQ(h.size(), 1u);
        EXPECT_EQ(y.size(), 1u);
        return h.empty() || y.empty() ? Figures{}
                                      : Figures{h[0].basic.toPlainString(), y[0].cpfOwWage.toPlainString()};
    };
    const Figures before = figures({});
    EXPECT_EQ(before.basic, "48000");  // 12 x 4000

    auto save = [&] {
        db::Transact(other, [&] {
            other.Execute("UPDATE P_HTRX SET BASIC = BASIC + 100 WHERE EMPCODE = 'E001' AND PERIOD = '201301'");
            other.Execute("UPDATE YTDEMPL SET CPFOWWAGE = CPFOWWAGE + 100 WHERE EMPCODE = 'E001' AND PERIOD = '201301'");
        });
    };
    testing_db::CommitWhileReadersBegin saving(other, save);
    const Figures during = figures(saving.Hook());
    saving.Join();
    EXPECT_EQ(during, before);
    const Figures after = figures({});
    EXPECT_EQ(after.basic, "48100");
    EXPECT_NE(after.cpfOwWage, before.cpfOwWage);
}

// Through the real event loop: the program's own progress window shows that
// the build waits for the other user, and the build then completes.
TEST_F(Ir8aWriteLock, TheProgressWindowSaysTheBuildWaitsForAnotherUser)
{
    testing_ui::App();
    installed.reset();  // the real boxes
    const auto waitShown = testing_ui::ProgressShows(run::WaitForOtherUsers::kWaitMessage);
    computation::BuildOutcome out;
    testing_ui::StartingWindow starter("Starter", [&](QWidget* window) {
        ui::QtReporter reporter(window);
        TDataModule3 dm(conn, state, reporter);
        out = dm.GenerateIR8A({});
    });
    bool seen = false;
    testing_ui::RealUser user;
    user.Click("Starter", "Go")
        .When([&] {
            if (!testing_ui::ShownProgressWindow()) return false;
            // The other user starts a save while the build computes.
            other.BeginTransaction();
            other.Execute("INSERT INTO ERRORLOG (USERID, MSG) VALUES ('U2', 'a long save')");
            return true;
        })
        .When([&] {
        if (!waitShown()) return false;
        seen = true;
        other.Commit();  // the other user's save ends
        return true;
    });
    starter.exec();

    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_TRUE(seen);
    if (other.InTransaction()) other.Commit();
    EXPECT_EQ(out.result, BuildResult::Completed);
    EXPECT_TRUE(user.Boxes().empty()) << user.Boxes().front().toStdString();
    EXPECT_EQ(WorkMoney("E001", "GROSSWAGE").toPlainString(), "48000");
}

// The build killed (SIGKILL, another process on its own connection) while it
// works the employees out, as its one write begins, and after its commit: the
// user's work rows are the last build's or this one's, never a mix, and the
// killed build left nothing in its temporary folder. Between the builds E003
// is paid $100 for a rest day in August: his gross wage is 12 x $4,000 =
// $48,000 in the last build's rows and $48,100 in this one's.
TEST_F(Ir8aWriteLock, AKilledBuildLeavesTheLastBuildsRowsOrTheNewNeverAMix)
{
    const auto rows = [&] { return testing_db::RowsText(conn, "SELECT * FROM IR8AR ORDER BY USERID, EMPCODE, TYPE"); };
    const auto build = [&] {
        testing_run::RecordingReporter r;
        TDataModule3 dm(conn, state, r);
        return dm.GenerateIR8A({}).result;
    };
    const auto restDay = [&](bool paid) {
        Exec(std::string("UPDATE P_HTRX SET RESTAMT = COALESCE(RESTAMT, 0) ") + (paid ? "+" : "-") +
             " 100 WHERE EMPCODE = 'E003' AND PERIOD = '201308'");
    };
    ASSERT_EQ(build(), BuildResult::Completed);
    ASSERT_EQ(WorkMoney("E003", "GROSSWAGE").toPlainString(), "48000");
    const std::string before = rows();
    restDay(true);
    ASSERT_EQ(build(), BuildResult::Completed);
    ASSERT_EQ(WorkMoney("E003", "GROSSWAGE").toPlainString(), "48100");
    const std::string after = rows();
    restDay(false);
    ASSERT_EQ(build(), BuildResult::Completed);
    ASSERT_EQ(rows(), before);

    struct Point {
        const char* where;
        const char* progress;  // killed at this progress text, or after the build returned
        bool isNew;            // what the rows are afterwards
    };
    const Point points[] = {
        {"while it works E003 out", "Process IR8A Record for Employee : E003", false},
        {"as its write begins", "Clearing Temp Record,please wait !", false},
        {"after the commit", nullptr, true},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(p.where);
        restDay(true);
        testing_db::TempDir temp;
        {
            test_support::ChildProcess child([&](const test_support::ChildProcess::Side& side) {
                ::setenv("TMPDIR", temp.path().c_str(), 1);
                db::Connection c;
                testing_db::Connect(c, dir.path(), false);
                Hooked killed;
                killed.onMessage = [&](const std::string& text) {
                    if (p.progress && text == p.progress) {
                        side.Tell('k');
                        side.Await();
                    }
                };
                TDataModule3 dm(c, state, killed);
                const BuildResult r = dm.GenerateIR8A({}).result;
                if (!p.progress) {
                    side.Tell('k');
                    side.Await();
                }
                return r == BuildResult::Completed ? 0 : 1;
            });
            ASSERT_EQ(child.Hear(), 'k');
            child.Kill();
        }
        EXPECT_EQ(rows(), p.isNew ? after : before);
        EXPECT_TRUE(std::filesystem::is_empty(temp.path()));

        // The next build goes through; then the last build's rows again for the next point.
        ASSERT_EQ(build(), BuildResult::Completed);
        EXPECT_EQ(rows(), after);
        restDay(false);
        ASSERT_EQ(build(), BuildResult::Completed);
        ASSERT_EQ(rows(), before);
    }
}

}  // namespace
