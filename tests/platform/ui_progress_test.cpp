// The progress protocol without its window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QTimer>

#include "platform/ui/dialogs.h"
#include "platform/ui/progress.h"
#include "platform/ui/progress_window.h"
#include "ui_test_app.h"
#include "tests/support/scripted_dialogs.h"

using namespace std::chrono_literals;

namespace {

struct Recorder : ui::ProgressView {
    bool shown = false;
    QString caption, message;
    int min = -1, max = -1, pos = -1;
    void ShowView(const QString& c) override
    {
        caption = c;
        shown = true;
    }
    void HideView() override { shown = false; }
    void ShowMessage(const QString& t) override { message = t; }
    void ShowRange(int lo, int hi) override { min = lo, max = hi; }
    void ShowPosition(int p) override { pos = p; }
};

struct UiProgress : ::testing::Test {
    Recorder view;
    ui::Progress p{&view};
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed{answers};
    void SetUp() override { testing_ui::App(); }
};

}  // namespace

TEST_F(UiProgress, ShowAppliesRangeOnlyAsTheWindowBecomesVisible)
{
    p.Show(3, "Opening Table.Please wait...");
    EXPECT_TRUE(view.shown);
    EXPECT_EQ(view.caption, "Progress Bar");
    EXPECT_EQ(view.message, "Opening Table.Please wait...");
    EXPECT_EQ(view.max, 3);
    EXPECT_EQ(p.StepSize(), 1);

    p.Show(10, "Second");  // still visible: message and ProgressMax change, the bar's maximum does not
    EXPECT_EQ(view.message, "Second");
    EXPECT_EQ(p.ProgressMax(), 10);
    EXPECT_EQ(p.Maximum(), 3);
    EXPECT_EQ(view.max, 3);

    p.Step();
    p.Step();
    p.Close();
    EXPECT_FALSE(view.shown);
    p.Show(10, "Third");
    EXPECT_EQ(p.Maximum(), 10);
    EXPECT_EQ(p.Position(), 2);  // Show keeps the position; callers reset it
    p.Reset();
    EXPECT_EQ(view.pos, 0);
}

TEST_F(UiProgress, StepPastTheMaximumStartsAgainFromTheMinimum)
{
    p.Show(2, "x");
    EXPECT_TRUE(p.Step());
    EXPECT_TRUE(p.Step());
    EXPECT_EQ(view.pos, 2);
    EXPECT_TRUE(p.Step());  // the run is not affected
    EXPECT_EQ(view.pos, 0);
    EXPECT_TRUE(p.Step());
    EXPECT_EQ(view.pos, 1);
}

TEST_F(UiProgress, EscapeAsksAtTheNextStepAndOnlyYesStops)
{
    answers.Reply(ui::Answer::No).Reply(ui::Answer::Yes);
    p.Show(100, "Generating IR8A");
    EXPECT_TRUE(p.Step());
    p.PressEscape();
    EXPECT_TRUE(answers.asked().empty());  // asked by the step, not by the key
    EXPECT_TRUE(p.Step());
    EXPECT_FALSE(p.Cancelled());
    EXPECT_TRUE(p.Step());  // No was answered once; no further question
    p.PressEscape();
    EXPECT_FALSE(p.Step());
    EXPECT_TRUE(p.Cancelled());
    EXPECT_TRUE(p.Step());  // each step clears the cancellation first
    EXPECT_FALSE(p.Cancelled());

    ASSERT_EQ(answers.asked().size(), 2u);
    for (const auto& a : answers.asked()) {
        EXPECT_EQ(a.text, "Terminate processing ?");
        EXPECT_EQ(a.caption, "Confirm");
        EXPECT_EQ(a.buttons, ui::Buttons::YesNo);
    }
}

TEST_F(UiProgress, EscapeWhileHiddenOrAfterCloseIsDropped)
{
    p.PressEscape();
    p.Show(5, "x");
    EXPECT_TRUE(p.Step());
    p.PressEscape();
    p.Close();
    p.Show(5, "y");
    EXPECT_TRUE(p.Step());
    EXPECT_TRUE(answers.asked().empty());
}

TEST_F(UiProgress, StepsLetPendingEventsRunAtABoundedRate)
{
    int delivered = 0;
    p.Show(100, "x");
    p.SetPumpInterval(1h);
    p.Step();  // the first step lets events run
    QTimer::singleShot(0, [&] { ++delivered; });
    for (int i = 0; i < 50; ++i) p.Step();
    EXPECT_EQ(delivered, 0);  // within the interval no step runs the event loop

    ui::Progress every{&view};
    every.SetPumpInterval(0ms);
    every.Show(10, "x");
    every.Step();
    EXPECT_EQ(delivered, 1);
    QTimer::singleShot(0, [&] { ++delivered; });
    every.Step();
    EXPECT_EQ(delivered, 2);
}

// Where the window comes up: over a form that started the run, centred on it;
// below a small window that started it (a writer's own progress window, while
// the IR8A build inside its run shows this one), never covering it.
TEST_F(UiProgress, TheWindowCoversNoOtherProgressWindow)
{
    QDialog form;
    form.setGeometry(200, 150, 700, 500);
    form.show();
    ui::ProgressWindow over(&form);
    over.progress().Show(10, "Printing in progress");
    EXPECT_TRUE(form.frameGeometry().contains(over.frameGeometry()));
    over.progress().Close();

    QDialog writer;
    writer.setGeometry(300, 200, 460, 140);
    writer.show();
    ui::ProgressWindow build(&writer);
    build.progress().Show(10, "Printing in progress");
    EXPECT_FALSE(build.frameGeometry().intersects(writer.frameGeometry()));
    EXPECT_NEAR(build.frameGeometry().center().x(), writer.frameGeometry().center().x(), 4);
    build.progress().Close();
}
