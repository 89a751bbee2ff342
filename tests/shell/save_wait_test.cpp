// A save that meets another user's save waits for it in a window that says
// so, through the real event loop: the Parameters form on the demo company,
// its Close button, the real "Save Record ?" box, and another user (a thread
// with a connection of its own) holding the company's write lock meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QMessageBox>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/run/reporter.h"
#include "platform/ui/modal.h"
#include "platform/ui/progress_window.h"
#include "platform/ui/wait_window.h"
#include "shell/form_param.h"
#include "shell/signin_state.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/demo_company.h"
#include "tests/support/real_user.h"

namespace {

using namespace std::chrono_literals;

// Another user who begins a write and keeps the lock until told to let go.
class OtherUser {
public:
    explicit OtherUser(const std::string& company)
    {
        testing_db::Connect(conn_, company, false);
    }
    ~OtherUser() { LetGo(); }
    void Hold()
    {
        thread_ = std::thread([this] {
            try {
                db::TransactionScope tx(conn_);
                conn_.Execute("INSERT INTO ERRORLOG (USERID, MSG) VALUES ('BOB', 'his long save')");
                holding_ = true;
                while (!letGo_) std::this_thread::sleep_for(5ms);
                tx.Commit();
            } catch (const std::exception& e) {
                failed_ = e.what();
            }
            done_ = true;
        });
        while (!holding_ && !done_) std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(holding_) << failed_;
    }
    void LetGo()
    {
        letGo_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    db::Connection conn_;
    std::thread thread_;
    std::atomic<bool> holding_{false}, letGo_{false}, done_{false};
    std::string failed_;
};

class SaveWait : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_ui::App();
        testing_demo::CopyCompany(company);
        testing_db::Connect(conn, company, false);
        state.LoginUserId = "ADMIN";
        state.ActiveCompanyCode = "DEMO";
        state.ViewDataFlag = "N";
    }

    std::string Designation()
    {
        db::Query q(conn);
        q.SetSql("SELECT DESIGNATION FROM IR8APARA WHERE \"YEAR\" = '2013'");
        q.Open();
        return q.Fields(0).AsString();
    }
    // The user types a new designation; the other user begins his save; the
    // user closes the form and answers that it is to be saved.
    static testing_ui::RealUser& SaveWhileBobHolds(testing_ui::RealUser& user, TFormParam& form, OtherUser& bob)
    {
        return user.When([&form] { return form.isVisible(); })
            .When([&form] {
                form.DBEdit2->setFocus();
                form.DBEdit2->selectAll();
                return true;
            })
            .Type("IRAS Parameter Setup", "FINANCE DIRECTOR")
            .When([&bob] {
                bob.Hold();
                return true;
            })
            .Click("IRAS Parameter Setup", "Close")
            .Answer("Save Record ? ", QMessageBox::Yes);
    }
    // The wait window's message while it is up, else nothing.
    static QString WaitMessage()
    {
        const ui::ProgressWindow* p = testing_ui::ShownProgressWindow();
        return p ? p->MessageLabel->text() : QString();
    }

    testing_db::TempDb dir;
    std::string company = dir.path() + "/DEMO";
    db::Connection conn;
    shell::TSignInState state;
};

}  // namespace

TEST_F(SaveWait, ASaveWaitsInAWindowUntilTheOtherUsersSaveIsOverAndGoesThrough)
{
    ui::WaitWindowForOtherUsers waiting(conn);
    OtherUser bob(company);
    QString shown;
    TFormParam form(conn, state);
    testing_ui::RealUser user;
    SaveWhileBobHolds(user, form, bob)
        // The save waits; the window says why. Then the other user's save is over.
        .When([&] { return !(shown = WaitMessage()).isEmpty(); })
        .When([&] {
            bob.LetGo();
            return true;
        });
    ui::ShowModal(form);

    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_EQ(shown, run::WaitForOtherUsers::kWaitMessage);
    EXPECT_EQ(waiting.Waits(), 1);
    EXPECT_EQ(waiting.Window(), nullptr) << "the window closes when the wait is over";
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Designation(), "FINANCE DIRECTOR");
    // No box but the question: no lock message.
    EXPECT_EQ(user.Boxes(), std::vector<QString>{"Save Record ? "});
}

TEST_F(SaveWait, CancelInTheWaitWindowStopsTheSaveAndNothingIsSaved)
{
    ui::WaitWindowForOtherUsers waiting(conn);
    OtherUser bob(company);
    const std::string before = Designation();
    QString told;
    TFormParam form(conn, state);
    testing_ui::RealUser user;
    SaveWhileBobHolds(user, form, bob)
        .When([&] { return !WaitMessage().isEmpty(); })
        .Click("Progress Bar", "&Cancel")
        .Answer("Terminate processing ?", QMessageBox::Yes)
        // The save that did not happen is told; the form stays open with the
        // edit, and closing again without saving ends it.
        .When([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return false;
            told = box->text();
            testing_ui::ClickThroughWindow(box->button(QMessageBox::Ok));
            return true;
        })
        .When([&] { return QApplication::activeModalWidget() == &form; })
        .When([&] {
            bob.LetGo();
            return true;
        })
        .Click("IRAS Parameter Setup", "Close")
        .Answer("Save Record ? ", QMessageBox::No);
    user.GiveUpAfter(30000);
    ui::ShowModal(form);

    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(user.GaveUp());
    EXPECT_TRUE(waiting.Stopped());
    EXPECT_EQ(waiting.Window(), nullptr);
    EXPECT_EQ(Designation(), before);
    EXPECT_EQ(user.Boxes().size(), 4u);  // the question, the stop question, the failure, the question again
    EXPECT_FALSE(told.isEmpty());
    std::printf("told after the stop: %s\n", told.toStdString().c_str());
}
