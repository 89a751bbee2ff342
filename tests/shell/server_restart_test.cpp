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

#include <algorithm>

#include "computation/data_module3.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/run/reporter.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"
#include "platform/ui/progress_window.h"
#include "platform/ui/wait_window.h"
#include "shell/form_param.h"
#include "shell/signin_state.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/demo_company.h"
#include "tests/support/ir8a_fixture.h"
#include "tests/support/private_server.h"
#include "tests/support/real_user.h"
#include "tests/support/recording_reporter.h"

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

    // The next action connects again, says so once, and goes through.
    conn.Execute("INSERT INTO NOTE (TXT) VALUES ('after')");
    EXPECT_EQ(reconnected, std::vector<std::string>{db::Connection::kReconnected});
    Open(other);
    EXPECT_EQ(Count(other, "SELECT COUNT(*) FROM NOTE WHERE TXT LIKE 'half%'"), 0);
    EXPECT_EQ(Count(other, "SELECT COUNT(*) FROM NOTE"), 2);

    // Restarted while nothing was under way: the next action needs no retry.
    server->Restart();
    EXPECT_EQ(Count(conn, "SELECT COUNT(*) FROM NOTE"), 2);
    EXPECT_EQ(reconnected.size(), 2u);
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
    EXPECT_EQ(reconnected, std::vector<std::string>{db::Connection::kReconnected});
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
    EXPECT_EQ(reconnected, std::vector<std::string>{db::Connection::kReconnected});
}

// A form's save through the real event loop: the Parameters form saves while
// another user's save holds the lock, and the server restarts during that
// wait. The save fails with the message and the form keeps the edit; the
// next Close saves it on a new connection, and a box says the connection was
// made again.
TEST_F(ServerRestart, AFormsSaveCutOffFailsAndTheNextSaveConnectsAgain)
{
    testing_ui::App();
    testing_demo::CopyCompany(path);
    db::Connection conn, bob;
    testing_db::Connect(conn, path, false);
    conn.SetReconnectHandler([](const std::string& m) { ui::InformationLater(QString::fromStdString(m)); });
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
    const auto waitShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<ui::ProgressWindow*>(w); p && p->isVisible()) return true;
        return false;
    };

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
        .When(waitShown)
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
        .Answer("Save Record ? ", QMessageBox::Yes)
        .Answer(QString::fromUtf8(db::Connection::kReconnected), QMessageBox::Ok);
    ui::ShowModal(form);
    // The box that says so may come once the form is gone.
    user.GiveUpAfter(20000);
    while (!user.Done() && !user.GaveUp()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_TRUE(failure.contains("the connection to the database server was lost")) << failure.toStdString();
    EXPECT_EQ(afterCut, before) << "nothing of the cut save was kept";
    EXPECT_EQ(designation(), "FINANCE DIRECTOR");
    EXPECT_FALSE(form.isVisible());
    // The question, the failure, the question again, the reconnection: each once.
    EXPECT_EQ(user.Boxes().size(), 4u);
}
