// The database server restarted under the program (an administrator's
// "pg_ctl restart"): the work under way when it went fails with a message
// that says what happened and keeps nothing, and the next action connects
// again and says so. Each test restarts a server of its own, never the one
// the other tests share; on the embedded engine there is no server to lose.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

#include "computation/cpf_recalc_run.h"
#include "computation/data_module3.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/run/reporter.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"
#include "platform/ui/wait_window.h"
#include "shell/form_company.h"
#include "shell/form_main.h"
#include "shell/form_param.h"
#include "shell/session.h"
#include "shell/signin_state.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/cpf_recalc_fixture.h"
#include "tests/support/demo_company.h"
#include "tests/support/ir8a_fixture.h"
#include "tests/support/private_server.h"
#include "tests/support/real_user.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/scripted_dialogs.h"

namespace {

bool Contains(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

class ServerRestart : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing_db::OnServer()) GTEST_SKIP() << "the embedded engine has no server to restart";
        server.emplace();
        path = server->Path("restarted");
    }
    // A connection that records what it tells on reconnecting.
    void Open(db::Connection& c, bool create = false)
    {
        testing_db::Connect(c, path, create);
        c.SetReconnectHandler([this](const std::string& m) { reconnected.push_back(m); });
    }
    int64_t Count(db::Connection& c, const std::string& sql)
    {
        db::Query q(c);
        q.SetSql(sql);
        q.Open();
        return q.Fields(0).AsInteger();
    }

    std::optional<testing_db::PrivateServer> server;
    std::string path;
    std::vector<std::string> reconnected;
};

}  // namespace

// The layer itself: a transaction cut by the restart keeps none of its rows,
// and a restart while the connection is idle costs the user nothing but the
// message.
TEST_F(ServerRestart, ACutTransactionKeepsNothingAndTheNextActionConnectsAgainAndSaysSo)
{
    db::Connection conn, other;
    Open(conn, true);
    conn.Execute("CREATE TABLE NOTE (TXT VARCHAR(10))");
    conn.Execute("INSERT INTO NOTE (TXT) VALUES ('before')");

    std::string failure;
    try {
        db::TransactionScope tx(conn);
        conn.Execute("INSERT INTO NOTE (TXT) VALUES ('half 1')");
        server->Restart();
        conn.Execute("INSERT INTO NOTE (TXT) VALUES ('half 2')");
        tx.Commit();
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isLost());
        failure = e.what();
    }
    EXPECT_NE(failure.find("the connection to the database server was lost"), std::string::npos) << failure;
    EXPECT_NE(failure.find("Nothing of the work under way was kept"), std::string::npos) << failure;
    EXPECT_TRUE(reconnected.empty()) << "nothing is connected inside the cut transaction";
    EXPECT_EQ(failure.find("server closed"), std::string::npos) << "libpq's own text: " << failure;

    // The next action connects again and goes through; the failure has told
    // the loss, so the handler has nothing more to say.
    conn.Execute("INSERT INTO NOTE (TXT) VALUES ('after')");
    EXPECT_EQ(reconnected, std::vector<std::string>{""});
    Open(other);
    EXPECT_EQ(Count(other, "SELECT COUNT(*) FROM NOTE WHERE TXT LIKE 'half%'"), 0);
    EXPECT_EQ(Count(other, "SELECT COUNT(*) FROM NOTE"), 2);

    // Restarted while nothing was under way: the next action needs no retry,
    // and the handler has the one message.
    server->Restart();
    EXPECT_EQ(Count(conn, "SELECT COUNT(*) FROM NOTE"), 2);
    EXPECT_EQ(reconnected, (std::vector<std::string>{"", db::Connection::kReconnected}));
    // A connection that holds a transaction is not connected again behind its back.
    other.BeginTransaction();
    server->Restart();
    EXPECT_THROW(other.Execute("INSERT INTO NOTE (TXT) VALUES ('lost')"), db::Error);
    other.Rollback();
    EXPECT_EQ(Count(other, "SELECT COUNT(*) FROM NOTE"), 2);
}

// A read snapshot cut by the restart: every read after it fails as lost,
// the second as the first, rather than connect again and go on in a later
// state (here with another user's row) than the reads before. Once the scope
// has ended, the next read connects again and says so.
TEST_F(ServerRestart, AReadSnapshotCutByTheRestartFailsRatherThanReadALaterState)
{
    db::Connection conn, other;
    Open(conn, true);
    conn.Execute("CREATE TABLE NOTE (TXT VARCHAR(10))");
    conn.Execute("INSERT INTO NOTE (TXT) VALUES ('before')");
    {
        db::ReadSnapshotScope snapshot(conn);
        EXPECT_EQ(Count(conn, "SELECT COUNT(*) FROM NOTE"), 1);
        server->Restart();
        Open(other);
        other.Execute("INSERT INTO NOTE (TXT) VALUES ('later')");
        for (int read = 0; read < 2; ++read) {
            try {
                Count(conn, "SELECT COUNT(*) FROM NOTE");
                ADD_FAILURE() << "read " << read << " went on after the restart";
            } catch (const db::Error& e) {
                EXPECT_TRUE(e.isLost()) << e.what();
            }
        }
        EXPECT_TRUE(reconnected.empty());
    }
    EXPECT_FALSE(conn.InReadSnapshot());
    EXPECT_EQ(Count(conn, "SELECT COUNT(*) FROM NOTE"), 2);
    EXPECT_EQ(reconnected, std::vector<std::string>{""}) << "the failed reads told the loss";
}

// A run cut off by the restart: the IR8A build, in its closing write while it
// waits for another user's save. It fails with the message, keeps nothing, and
// the next build on the same connection goes through.
TEST_F(ServerRestart, ARunCutOffFailsKeepsNothingAndTheNextRunGoesThrough)
{
    db::Connection conn;
    Open(conn, true);
    ir8a_test::WriteFixture(conn);
    shell::TSignInState state = ir8a_test::FixtureState();
    ui::ScriptedDialogs boxes;
    ui::ScopedDialogs installed(boxes);
    const std::vector<std::string> usersEmployees{"E001", "E002", "E003", "E004", "E005",
                                                  "E007", "E008", "E011", "E012"};
    const auto workEmployees = [&] {
        db::Connection fresh;
        testing_db::Connect(fresh, path, false);
        db::Query q(fresh);
        q.SetSql("SELECT EMPCODE FROM IR8AR WHERE USERID = 'U1' AND TYPE = 'C' ORDER BY EMPCODE");
        std::vector<std::string> out;
        for (q.Open(); !q.Eof(); q.Next()) out.push_back(q.Fields(0).AsString());
        return out;
    };

    // Another user's save holds the write lock; the server restarts while
    // the build waits for it.
    struct Reporter : testing_run::RecordingReporter {
        std::function<void()> onWait;
        void ProgressMessage(const std::string& text) override
        {
            RecordingReporter::ProgressMessage(text);
            if (text == run::WaitForOtherUsers::kWaitMessage && onWait) std::exchange(onWait, nullptr)();
        }
    } cut;
    db::Connection bob;
    Open(bob);
    bob.BeginTransaction();
    cut.onWait = [&] { server->Restart(); };
    computation::BuildOptions options;
    options.MergeAndAdjust = false;
    computation::BuildOutcome out;
    {
        computation::TDataModule3 dm(conn, state, cut);
        out = dm.GenerateIR8A(options);
    }
    bob.Rollback();
    EXPECT_EQ(out.result, run::Result::Failed);
    EXPECT_EQ(cut.onWait, nullptr) << "the build never waited";
    EXPECT_TRUE(Contains(cut.Texts(), "the connection to the database server was lost")) << ::testing::PrintToString(cut.Texts());
    EXPECT_TRUE(workEmployees().empty());

    testing_run::RecordingReporter next;
    {
        computation::TDataModule3 dm(conn, state, next);
        out = dm.GenerateIR8A(options);
    }
    EXPECT_EQ(out.result, run::Result::Completed) << ::testing::PrintToString(next.Texts());
    EXPECT_EQ(workEmployees(), usersEmployees);
    EXPECT_EQ(reconnected, std::vector<std::string>{""}) << "the failed build told the loss";
}

// A form's save through the real event loop: the Parameters form saves while
// another user's save holds the lock, and the server restarts during that
// wait. The save fails with the message and the form keeps the edit; the
// next Close saves it on a new connection, with no second box for the one
// loss.
TEST_F(ServerRestart, AFormsSaveCutOffFailsAndTheNextSaveConnectsAgain)
{
    testing_ui::App();
    testing_demo::CopyCompany(path);
    db::Connection conn, bob;
    testing_db::Connect(conn, path, false);
    db::Connection list;
    testing_db::Connect(list, path, false);
    TellReconnectionsOnce(conn, list);
    Open(bob);
    const auto designation = [&] {
        db::Connection fresh;
        testing_db::Connect(fresh, path, false);
        db::Query q(fresh);
        q.SetSql("SELECT DESIGNATION FROM IR8APARA WHERE \"YEAR\" = '2013'");
        q.Open();
        return q.Fields(0).AsString();
    };
    const std::string before = designation();
    shell::TSignInState state;
    state.LoginUserId = "ADMIN";
    state.ActiveCompanyCode = "DEMO";
    state.ViewDataFlag = "N";
    ui::WaitWindowForOtherUsers waiting(conn);
    TFormParam form(conn, state);
    testing_ui::RealUser user;
    std::string afterCut;
    QString failure;
    user.When([&] { return form.isVisible(); })
        .When([&] {
            form.DBEdit2->setFocus();
            form.DBEdit2->selectAll();
            return true;
        })
        .Type("IRAS Parameter Setup", "FINANCE DIRECTOR")
        .When([&] {
            bob.BeginTransaction();
            return true;
        })
        .Click("IRAS Parameter Setup", "Close")
        .Answer("Save Record ? ", QMessageBox::Yes)
        .When(testing_ui::ProgressShows())
        .When([&] {
            server->Restart();
            return true;
        })
        // The failure is told and the form stays with the edit.
        .When([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return false;
            failure = box->text();
            testing_ui::ClickThroughWindow(box->button(QMessageBox::Ok));
            return true;
        })
        .When([&] { return QApplication::activeModalWidget() == &form; })
        .When([&] {
            bob.Rollback();
            afterCut = designation();
            return true;
        })
        .Click("IRAS Parameter Setup", "Close")
        .Answer("Save Record ? ", QMessageBox::Yes);
    ui::ShowModal(form);
    // A box that came late would come once the form is gone.
    QCoreApplication::processEvents();
    user.GiveUpAfter(20000);
    while (!user.Done() && !user.GaveUp()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_TRUE(failure.contains("the connection to the database server was lost")) << failure.toStdString();
    EXPECT_EQ(afterCut, before) << "nothing of the cut save was kept";
    EXPECT_EQ(designation(), "FINANCE DIRECTOR");
    EXPECT_FALSE(form.isVisible());
    // The question, the failure, the question again: each once.
    EXPECT_EQ(user.Boxes().size(), 3u) << user.Boxes().back().toStdString();
}

// Restarted while the user is idle: the next command shows one box in the
// program's words, while the command itself opens and shows the data. The
// program's other connection is made again with it, without a box of its own.
TEST_F(ServerRestart, AnIdleRestartCostsOneMessageAndTheCommandOpens)
{
    testing_ui::App();
    testing_demo::CopyCompany(path);
    db::Connection conn, list;
    testing_db::Connect(conn, path, false);
    testing_db::Connect(list, path, false);
    TellReconnectionsOnce(conn, list);
    shell::TSignInState state;
    state.LoginUserId = "ADMIN";
    state.ActiveCompanyCode = "DEMO";
    state.ViewDataFlag = "N";
    std::string designation;
    {
        db::Query q(conn);
        q.SetSql("SELECT DESIGNATION FROM IR8APARA WHERE \"YEAR\" = '2013'");
        q.Open();
        designation = q.Fields(0).AsString();
    }
    ASSERT_FALSE(designation.empty());
    EXPECT_EQ(Count(list, "SELECT COUNT(*) FROM IR8APARA WHERE \"YEAR\" = '2013'"), 1);

    server->Restart();
    testing_ui::RealUser user;
    std::string shown;
    {
        TFormParam form(conn, state);
        user.Answer(QString::fromUtf8(db::Connection::kReconnected), QMessageBox::Ok)
            .When([&] {
                if (!form.isVisible()) return false;
                shown = form.DBEdit2->text().toStdString();
                return true;
            })
            .Click("IRAS Parameter Setup", "Close")
            .Answer("Save Record ? ", QMessageBox::No);
        ui::ShowModal(form);
    }
    EXPECT_EQ(Count(list, "SELECT COUNT(*) FROM IR8APARA WHERE \"YEAR\" = '2013'"), 1);
    QCoreApplication::processEvents();
    user.GiveUpAfter(20000);
    while (!user.Done() && !user.GaveUp()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(shown, designation);
    // The one box of the restart, and the form's own question on closing.
    EXPECT_EQ(user.Boxes(), (std::vector<QString>{QString::fromUtf8(db::Connection::kReconnected), "Save Record ? "}));
}

// The server is down while the user opens the employee record form from the
// real menu: the form does not open, and the failure is told once, in the
// program's words, not once by each part of the form and again by the menu.
TEST_F(ServerRestart, ARecordFormOpenedWhileTheServerIsDownShowsOneBox)
{
    testing_ui::App();
    testing_demo::CopyCompany(path);
    shell::Session session;
    testing_db::Connect(session.Company, path, false);
    testing_db::Connect(session.CompanyList, path, false);
    TellReconnectionsOnce(session.Company, session.CompanyList);
    std::string company;
    {
        db::Query q(session.Company);
        q.SetSql("SELECT COMPANY FROM PAYPARA1 WHERE \"YEAR\" = '2013'");
        q.Open();
        company = q.Fields(0).AsString();
    }
    const QString title = QString::fromStdString("2014 YEAR END PROGRAM FOR YEAR 2013 ASSESSMENT [" + company + "]");
    TFormMain menu(session);
    menu.State().LoginUserId = "ADMIN";
    menu.State().ActiveCompanyCode = "DEMO";
    testing_ui::RealUser user;
    bool down = false;
    user.When([&] {
            if (!menu.isVisible() || menu.windowTitle() != title) return false;
            server->Down();
            down = true;
            return true;
        })
        .ClickOn(title, menu.SpeedButtonBenefits)
        .When([&] { return !user.Boxes().empty(); })
        .CloseWindow(title);
    user.GiveUpAfter(30000);
    ui::ShowModal(menu);
    EXPECT_TRUE(down);
    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    ASSERT_EQ(user.Boxes().size(), 1u) << ::testing::PrintToString(user.Boxes());
    const std::string told = user.Boxes().front().toStdString();
    EXPECT_NE(told.find("The connection to the database server was lost and cannot be made again yet"), std::string::npos)
        << told;
    for (const char* libpq : {"connection to server", "No such file", "Connection refused", "server closed"})
        EXPECT_EQ(told.find(libpq), std::string::npos) << "libpq's own text: " << told;

    // Back up: the next command works without a box of its own.
    server->Up();
    EXPECT_EQ(Count(session.Company, "SELECT COUNT(*) FROM IR8APARA WHERE \"YEAR\" = '2013'"), 1);
}

// The CPF recalculation's company on a server of the test's own.
class CpfRestart : public CpfRecalcTest {
protected:
    void SetUp() override
    {
        if (!testing_db::OnServer()) GTEST_SKIP() << "the embedded engine has no server to restart";
        server.emplace();
        CpfRecalcTest::SetUp();
    }
    std::string DatabasePath() override { return server->Path("cpf"); }
    std::optional<testing_db::PrivateServer> server;
};

// The server restarts while the recalculation works out its figures, before
// its closing write: one box says the connection was made again and that
// nothing saved is lost, the run goes on and writes its figures, and its
// final message says it completed. The program's other connection comes
// back under the same box.
TEST_F(CpfRestart, ARestartWhileTheFiguresAreWorkedOutCostsOneTrueMessageAndTheRunEnds)
{
    testing_ui::App();
    ui::ScriptedDialogs boxes;
    ui::ScopedDialogs installed(boxes);
    db::Connection list;
    testing_db::Connect(list, DatabasePath(), false);
    TellReconnectionsOnce(conn, list);
    {
        db::TransactionScope tx(conn);
        for (const char* no : {"E1", "E2", "E3"}) {
            Staff(no);
            PayYear(no, "4350", "870", "696");
        }
        tx.Commit();
    }
    // The records hold no split of the CPF yet: the run writes it.
    ASSERT_EQ(Ytd("E2", "201305", "OWCPFEMPEE"), "0.00");

    struct Reporter : testing_run::RecordingReporter {
        std::function<void()> atFirstStep;
        bool StepProgress() override
        {
            if (atFirstStep) std::exchange(atFirstStep, nullptr)();
            return RecordingReporter::StepProgress();
        }
    } reporter;
    reporter.atFirstStep = [&] { server->Restart(); };
    const computation::CpfRecalcOutcome out = computation::RecalculateCpf(conn, state, {}, reporter);
    // The box waits for the event loop, as it would behind the run's progress.
    QCoreApplication::processEvents();

    EXPECT_EQ(out.result, run::Result::Completed) << ::testing::PrintToString(reporter.Texts());
    ASSERT_EQ(reporter.told.size(), 1u);
    EXPECT_EQ(reporter.told[0].text.rfind("CPF recalculated: ", 0), 0u) << reporter.told[0].text;
    // 20% of $4,350, the employee's share stored negative.
    EXPECT_EQ(Ytd("E2", "201305", "OWCPFEMPEE"), "-870.00");
    ASSERT_EQ(boxes.texts().size(), 1u) << ::testing::PrintToString(boxes.texts());
    const std::string told = boxes.texts().front().toStdString();
    EXPECT_EQ(told, db::Connection::kReconnected);
    EXPECT_EQ(told.find("not kept"), std::string::npos) << "the run kept its work: " << told;
    EXPECT_EQ(testing_db::Count(list, "SELECT COUNT(*) FROM EMPLOYEE"), 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.texts().size(), 1u) << "the company list came back under the same box";
}
