// A person at the keyboard while the code under test runs its own event loops.
//
// Every key press and click goes through the window system (QWindow-level
// events), exactly where a user's would: a window that a modal loop blocks,
// that was never shown, or that is hidden gets nothing, and the test sees
// the run go on. Nothing is scripted: the program shows its real progress
// window and real message boxes, and the steps act on them when they are up.
//
//   RealUser user;
//   user.PressKey("Progress Bar", Qt::Key_Escape)              // Esc on the progress window
//       .Answer("Terminate processing ?", QMessageBox::Yes);   // Yes on the real box
//   const auto out = RunFoo(conn, state, options, reporter);   // reporter: ui::QtReporter(window)
//   EXPECT_TRUE(user.Done());
//   EXPECT_EQ(out.result, run::Result::Stopped);
//
// Boxes with only an OK button that no step waits for are acknowledged, and
// every box's text is kept (Boxes()) for the test to read the final message.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace ui {
class ProgressWindow;
}

namespace testing_ui {

class RealUser : public QObject {
public:
    RealUser();
    ~RealUser() override;

    // Presses the key on the visible window with this title. A key that opens a
    // modal window is posted, as a click is, so that the steps go on while it is up.
    RealUser& PressKey(const QString& windowTitle, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                       bool opensWindow = false);
    // Types the text, key by key, into whatever has the focus in the visible window with this title.
    RealUser& Type(const QString& windowTitle, const QString& text);
    // Clicks (or double-clicks) at the point `where` gives in the visible
    // window with this title (window coordinates); waits while it gives none.
    using Where = std::function<std::optional<QPoint>(QWidget& window)>;
    RealUser& ClickAt(const QString& windowTitle, Where where, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                      bool doubleClick = false);
    // Clicks the middle of the control in the visible window with this title,
    // enabled or not: what a user's click on a disabled control does.
    RealUser& ClickOn(const QString& windowTitle, QWidget* control);
    // A right-button click in the middle of the control (its pop-up menu).
    RealUser& RightClickOn(const QString& windowTitle, QWidget* control);
    // Clicks the button with this text (mnemonics ignored) on the visible window with this title.
    RealUser& Click(const QString& windowTitle, const QString& buttonText);
    // Clicks the item with this text (mnemonics ignored) on the popup menu that is open.
    RealUser& ChooseMenuItem(const QString& itemText);
    // Closes the visible window with this title as its close box does.
    RealUser& CloseWindow(const QString& windowTitle);
    // Clicks the button of the message box whose text starts so.
    RealUser& Answer(const QString& boxText, QMessageBox::StandardButton button);
    // Waits until the callback returns true (the run has got somewhere), then goes on.
    RealUser& When(std::function<bool()> ready);

    bool Done() const { return steps_.empty(); }
    size_t Pending() const { return steps_.size(); }
    const std::vector<QString>& Boxes() const { return boxes_; }
    // A test that waits for a window that never comes must still end: once
    // this many milliseconds pass without the user getting on (a step done, a
    // box acknowledged), every modal window is closed as it comes up. A slow
    // machine slows each step but does not stop them, so the time counts from
    // the last step, not from the start.
    void GiveUpAfter(int ms) { limitMs_ = ms; }
    bool GaveUp() const { return gaveUp_; }
    // The clock the give-up reads (milliseconds): for the test of the give-up
    // itself. A monotonic clock of its own otherwise.
    void UseClock(std::function<qint64()> now)
    {
        now_ = std::move(now);
        lastStep_ = now_();
    }

private:
    // What to do once the step's window is up; nothing while it is not.
    // Keys and answers are done at once, inside the program's own step, as a
    // user's key would arrive there. A click on a window's button is posted:
    // it may start a run, and the watch cannot fire while its own handler
    // runs (Qt never fires a timer inside its handler).
    using Action = std::function<void()>;
    struct Step {
        std::function<Action()> ready;
        QString what;
        bool post = false;
    };
    void Tick();
    void NoteBoxes();
    void GotOn() { lastStep_ = now_(); }

    std::deque<Step> steps_;
    std::vector<QString> boxes_;
    bool busy_ = false;
    QTimer timer_;
    QElapsedTimer clock_;
    std::function<qint64()> now_;
    qint64 lastStep_ = 0;
    int limitMs_ = 60000;
    bool gaveUp_ = false;
};

// A window that starts something from its "Go" button while its own modal
// loop runs, as the main menu and the dialogs it opens do; it closes when the
// start returns. exec() it after the user's steps are set.
class StartingWindow : public QDialog {
public:
    StartingWindow(const QString& title, std::function<void(QWidget* window)> start);
};

// Clicks through the window system at the widget's centre.
void ClickThroughWindow(QWidget* widget);
// A key press and release through the window system on the widget's window.
void KeyThroughWindow(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Where a grid's cell is, in its window's coordinates; nothing while the row is not shown.
std::optional<QPoint> CellPoint(QWidget& window, const char* gridName, int row, int column);

// The run's progress window that is up, or nullptr.
ui::ProgressWindow* ShownProgressWindow();
// For When: a progress window is up and its message starts with the text
// (any message when the text is empty).
std::function<bool()> ProgressShows(const QString& text = {});

}  // namespace testing_ui
