// The give-up of the user the tests play: a test whose user gets on, however
// slowly the machine lets him, runs to its end; one whose user waits for
// what never comes still ends, its window closed. The tests drive the
// give-up's clock, so a loaded machine does not change what they see. And
// his clicks: one on a window a run's modal window covers waits for it to go.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "tests/platform/ui_test_app.h"
#include "tests/support/real_user.h"

namespace {

// A form with one button, run in its own modal loop as the program's are.
class OneButtonForm : public QDialog {
public:
    OneButtonForm()
    {
        setWindowTitle("One button");
        auto* next = new QPushButton("&Next", this);
        (new QVBoxLayout(this))->addWidget(next);
        connect(next, &QPushButton::clicked, this, [this] { ++pressed; });
    }
    int pressed = 0;
};

// A user on a clock the test drives, who gives up after a second without getting on.
class RealUserGivingUp : public ::testing::Test {
protected:
    RealUserGivingUp()
    {
        testing_ui::App();
        form = std::make_unique<OneButtonForm>();
        user = std::make_unique<testing_ui::RealUser>();
        user->UseClock([this] { return now; });
        user->GiveUpAfter(1000);
    }
    qint64 now = 0;
    std::unique_ptr<OneButtonForm> form;
    std::unique_ptr<testing_ui::RealUser> user;
};

}  // namespace

TEST_F(RealUserGivingUp, CountsFromTheLastStepSoAUserWhoGetsOnSlowlyGoesToTheEnd)
{
    // Each step comes 600 ms after the last, as on a loaded machine: 3,000 ms in all.
    for (int i = 0; i < 5; ++i)
        user->When([&] {
                now += 600;
                return true;
            })
            .Click("One button", "Next");
    user->CloseWindow("One button");
    form->exec();

    EXPECT_TRUE(user->Done()) << user->Pending() << " steps left";
    EXPECT_FALSE(user->GaveUp());
    EXPECT_EQ(form->pressed, 5);
}

TEST_F(RealUserGivingUp, AUserWaitingForWhatNeverComesStillGivesUpAndTheWindowCloses)
{
    // Time goes by while he waits, 100 ms at each look.
    user->Click("One button", "Next").When([&] {
        now += 100;
        return false;
    });
    form->exec();

    EXPECT_TRUE(user->GaveUp());
    EXPECT_EQ(user->Pending(), 1u);
    EXPECT_EQ(form->pressed, 1);
    EXPECT_FALSE(form->isVisible());
}

namespace {

// A form whose "Run" holds a modal window up while its loop lets events run,
// as a run's progress window does.
class RunningForm : public QDialog {
public:
    explicit RunningForm(std::function<void()> whileBusy)
    {
        setWindowTitle("Running");
        auto* run = new QPushButton("&Run", this);
        auto* next = new QPushButton("&Next", this);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(run);
        layout->addWidget(next);
        connect(run, &QPushButton::clicked, this, [this, whileBusy] {
            QDialog busy(this);
            busy.setWindowTitle("Busy");
            busy.setWindowModality(Qt::ApplicationModal);
            busy.show();
            whileBusy();
            busy.hide();
        });
        connect(next, &QPushButton::clicked, this, [this] { ++pressed; });
    }
    int pressed = 0;
};

}  // namespace

// The next click is ready while the run's modal window is up, where Qt
// would drop it: the user waits for the window to go, then clicks.
TEST(RealUserInput, AClickOnAWindowUnderARunsModalWindowWaitsUntilTheRunEnds)
{
    testing_ui::App();
    testing_ui::RealUser user;
    user.GiveUpAfter(30000);
    RunningForm form([&user] {
        // The user looks at every round of events; the run ends once he has
        // taken the next step or looked often enough to have taken it.
        const size_t before = user.Pending();
        for (int round = 0; round < 50 && user.Pending() == before; ++round) QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    });
    user.Click("Running", "Run").Click("Running", "Next").CloseWindow("Running");
    form.exec();

    EXPECT_TRUE(user.Done()) << user.Pending() << " steps left";
    EXPECT_FALSE(user.GaveUp());
    EXPECT_EQ(form.pressed, 1);
}
