// The shared progress dialog, driven as a run drives it, with Esc from the keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>

#include "platform/ui/dialogs.h"
#include "shell/form_msg.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/scripted_dialogs.h"

namespace {

TFormMsg* FormMsg = nullptr;  // the form under test

struct FormMsgTest : ::testing::Test {
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed{answers};
    void SetUp() override
    {
        testing_ui::App();
        FormMsg = new TFormMsg();
    }
    void TearDown() override
    {
        delete FormMsg;
        FormMsg = nullptr;
    }
    static void PressEsc()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(FormMsg, &press);
    }
};

}  // namespace

TEST_F(FormMsgTest, EscNoLetsTheRunGoOnEscYesStopsIt)
{
    answers.Reply(ui::Answer::No).Reply(ui::Answer::Yes);
    ShowProgress(5, "Generating employee service records...");
    ResetProgress();
    EXPECT_TRUE(FormMsg->isVisible());
    // Modal while shown, so it hears Esc whatever other window runs a modal loop.
    EXPECT_TRUE(FormMsg->isModal());
    EXPECT_EQ(FormMsg->windowTitle(), "Progress Bar");
    EXPECT_EQ(FormMsg->StaticText1->text(), "Generating employee service records...");
    EXPECT_EQ(FormMsg->ProgressBar1->maximum(), 5);

    EXPECT_TRUE(StepProgress());
    PressEsc();
    EXPECT_TRUE(FormMsg->isVisible());  // Esc asks; it does not close the dialog
    EXPECT_TRUE(StepProgress());
    EXPECT_FALSE(ProgressCancelled());
    EXPECT_EQ(FormMsg->ProgressBar1->value(), 2);

    PressEsc();
    EXPECT_FALSE(StepProgress());
    EXPECT_TRUE(ProgressCancelled());
    CloseProgress();
    EXPECT_FALSE(FormMsg->isVisible());

    ASSERT_EQ(answers.asked().size(), 2u);
    EXPECT_EQ(answers.asked()[0].text, "Terminate processing ?");
    EXPECT_EQ(answers.asked()[1].buttons, ui::Buttons::YesNo);
}

TEST_F(FormMsgTest, RangeAppliesWhenShownAlsoAfterADirectClose)
{
    ShowProgress(3, "a");
    ShowProgress(50, "b");
    EXPECT_EQ(FormMsg->ProgressBar1->maximum(), 3);
    EXPECT_EQ(FormMsg->StaticText1->text(), "b");
    for (int i = 0; i < 4; ++i) StepProgress();
    EXPECT_EQ(FormMsg->ProgressBar1->value(), 0);  // passed the maximum: from the minimum again

    FormMsg->close();  // some callers close the form itself
    ShowProgress(50, "c");
    EXPECT_EQ(FormMsg->ProgressBar1->maximum(), 50);
}

TEST(FormMsgWindowless, RoutinesWorkWithoutTheForm)
{
    ASSERT_EQ(FormMsg, nullptr);
    ui::ScriptedDialogs answers;
    ui::ScopedDialogs installed(answers);
    answers.Reply(ui::Answer::Yes);
    ShowProgress(10, "Recalculating CPF");
    EXPECT_TRUE(StepProgress());
    CurrentProgress().PressEscape();
    EXPECT_FALSE(StepProgress());
    CloseProgress();
}
