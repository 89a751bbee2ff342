// The IR8A build stopped by a user through the real event loop: the program's
// own progress window and boxes, a window that runs its modal loop as the
// forms do, and key presses that go through the window system.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "computation/data_module3.h"
#include "platform/ui/run_reporter.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/ir8a_fixture.h"
#include "tests/support/real_user.h"
#include "tests/support/recording_reporter.h"

namespace {

using computation::BuildResult;
using computation::TDataModule3;

using Starter = testing_ui::StartingWindow;

class Ir8aStop : public ir8a_test::Ir8aFixture {
protected:
    void SetUp() override
    {
        Ir8aFixture::SetUp();
        testing_ui::App();
        installed.reset();  // the real boxes
    }
};

TEST_F(Ir8aStop, EscOnTheProgressWindowAsksAndOnlyYesStopsTheBuild)
{
    struct Case {
        QMessageBox::StandardButton answer;
        BuildResult result;
        bool rowsKept;
    } cases[] = {
        {QMessageBox::Yes, BuildResult::Stopped, false},  // nothing of the run is kept
        {QMessageBox::No, BuildResult::Completed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer == QMessageBox::Yes ? "Yes" : "No");
        computation::BuildOutcome out;
        Starter starter("Starter", [&](QWidget* window) {
            ui::QtReporter reporter(window);
            TDataModule3 dm(conn, state, reporter);
            out = dm.GenerateIR8A({});
        });
        testing_ui::RealUser user;
        user.Click("Starter", "Go")
            .PressKey("Progress Bar", Qt::Key_Escape)
            .Answer("Terminate processing ?", c.answer);
        starter.exec();

        EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(!WorkEmployees().empty(), c.rowsKept);
    }
}

// What the pattern above guards against: a window that belongs to no one and
// is not modal, shown while another window runs its modal loop, hears nothing.
TEST_F(Ir8aStop, AWindowBlockedByAModalLoopHearsNoKey)
{
    bool heard = false;
    class Deaf : public QDialog {
    public:
        bool* heard;
        void keyPressEvent(QKeyEvent*) override { *heard = true; }
    };
    Starter starter("Starter", [&](QWidget*) {
        Deaf orphan;
        orphan.heard = &heard;
        orphan.setWindowTitle("Orphan");
        orphan.show();
        // The key goes the way a person's does, through the window; the test
        // user would wait for the modal loop to end instead of pressing it.
        if (QWindow* handle = orphan.windowHandle()) QTest::keyClick(handle, Qt::Key_Escape);
        for (int i = 0; i < 50 && !heard; ++i) QCoreApplication::processEvents();
    });
    testing_ui::RealUser user;
    user.Click("Starter", "Go");
    starter.exec();
    EXPECT_TRUE(user.Done());
    EXPECT_FALSE(heard);
}

// The run talks through its reporter: a user who stops at the third employee.
TEST_F(Ir8aStop, AStopAskedThroughTheReporterEndsTheRunStopped)
{
    testing_run::RecordingReporter reporter;
    reporter.StopAtStep(3);
    reporter.Reply(true);
    TDataModule3 dm(conn, state, reporter);
    const computation::BuildOutcome out = dm.GenerateIR8A({});
    EXPECT_EQ(out.result, BuildResult::Stopped);
    EXPECT_EQ(reporter.asked, std::vector<std::string>{"Terminate processing ?"});
    EXPECT_FALSE(reporter.visible);  // closed on the way out
    EXPECT_TRUE(WorkEmployees().empty());
}

}  // namespace
