// The whole program walked as a person goes round it, through the real event
// loop: from the company list of a copy of the demo root through the sign-in
// to the main menu, then every command of the menu (each button, and each item
// of the menu a button pops up, F9's hidden items included), and the forms
// that open only from within others. What the test does at each window is its
// own (the visit); the walk closes each window afterwards with Esc, as a user
// does, and notes those Esc leaves open. A visit may press Enter on the
// form's default button (PressEnter). Boxes are answered by the walk's
// dialogs; file and print dialogs, which run their own event loop, by its
// guard; exports and imports stay in a folder of the walk's own.
//
//   testing_ui::FormWalk walk(dialogs, [&](QWidget& w, int depth) { ... });
//   ASSERT_TRUE(walk.Walk("ADMIN", "admin1"));
//
// New menu commands are covered as they are wired: the walk presses whatever
// the menu offers. A form that opens only from within another is listed in
// form_walk.cpp (InnerForms).
#pragma once

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../platform/test_db.h"
#include "platform/ui/dialogs.h"
#include "shell/session.h"

class QDialog;
class QMenu;
class QPushButton;
class QWidget;
class TFormCompany;
class TFormMain;

namespace testing_ui {

// The boxes of a walk, each recorded (with the command under way) and
// answered: the safe way (No, Cancel) so that no command goes on to change
// the company, or the way that goes on (Yes, OK) for a walk that looks for
// what does.
class WalkDialogs : public ui::Dialogs {
public:
    enum class Answer { Safe, GoOn };
    explicit WalkDialogs(Answer answer) : answer_(answer) {}
    ui::Answer Show(const ui::Box& box) override;
    std::optional<QString> Input(const QString& caption, const QString& prompt, const QString& value) override;

    struct Met {
        ui::Box box;
        QString during;
    };
    std::vector<Met> boxes;
    QString during;

private:
    Answer answer_;
};

// A file, print or page set-up dialog, a message box not shown through the
// boxes service, and a right-click menu run an event loop of their own that
// no modal script reaches: while the guard lives each is answered as it
// comes up, from within that loop. A dialog is cancelled (so an export or
// print goes nowhere) and its title kept; a menu is handed to `OnMenu`'s
// handler, or closed. The walk keeps it on while it walks.
class OwnLoopGuard {
public:
    OwnLoopGuard();
    void Watch(bool on) { on ? timer_.start() : timer_.stop(); }
    void OnMenu(std::function<void(QMenu&)> handler) { onMenu_ = std::move(handler); }
    const std::vector<QString>& Cancelled() const { return cancelled_; }

private:
    QTimer timer_;
    std::function<void(QMenu&)> onMenu_;
    std::vector<QString> cancelled_;
};

// The button Enter presses in the form as it opens (its default button), when
// the form shows one the user can use.
QPushButton* DefaultButton(QWidget& form);

class FormWalk {
public:
    // What the test does with a window while it is up: `depth` is 0 for the
    // company list, the sign-in, the menu and the forms its commands open,
    // 1 and more for the forms those open in turn.
    using Visit = std::function<void(QWidget& window, int depth)>;
    FormWalk(WalkDialogs& dialogs, Visit visit);
    ~FormWalk();

    // The walk on a fresh copy of the demo root, signed in as the user.
    // `atMenu` runs first at the main menu, `beforeLeaving` last; false when
    // the menu was not reached.
    bool Walk(const QString& user, const QString& password, const std::function<void(shell::Session&)>& atMenu = {},
              const std::function<void(shell::Session&)>& beforeLeaving = {});

    // Called after each command of the menu with its name (the windows it
    // opened closed again).
    void AfterEachCommand(std::function<void(const QString& command)> after) { after_ = std::move(after); }

    // What Enter on the form's default button did, as a person sees it.
    struct Enter {
        QString form, button;  // window title, button text
        bool pressed = false;  // the default button was pressed
        bool closed = false;   // the form closed
        std::vector<QString> opened;  // windows and boxes that came up over it, in order
        bool hidden = false;   // one of those windows was not on top
    };
    // Presses Enter where the form has the focus as it opens (on the default
    // button itself when another button or a text box of many lines has it:
    // those take Enter for themselves) and waits until the form closes or something comes up
    // over it; the windows that come up are seen (visited) and closed as
    // those of a command. Nothing when the form has no default button.
    std::optional<Enter> PressEnter(QWidget& form);

    // The object name of the menu's control (button or item) whose command is
    // under way; empty for the forms opened from within others.
    const QString& CommandControl() const { return commandControl_; }

    // Windows that run their own event loop are answered by this guard.
    OwnLoopGuard& Guard() { return guard_; }

    // Titles of the windows met, in order; windows Esc did not close.
    const std::vector<QString>& Seen() const { return seen_; }
    const std::vector<QString>& NotClosedByEsc() const { return notClosedByEsc_; }
    shell::Session& Session() { return session_; }

private:
    void See(QWidget& window);
    void Run(const QString& command, const std::function<void()>& press);
    void WalkMenu(TFormMain& menu);
    void WalkItems(QMenu& menu);
    void InnerForms();
    void Show(QDialog& form);
    void SeeShown(QWidget& window);  // a window a command shows
    void EscCloses(QWidget& window);

    WalkDialogs& dialogs_;
    ui::ScopedDialogs installed_;
    OwnLoopGuard guard_;
    Visit visit_;
    std::function<void(const QString&)> after_;
    testing_db::TempDb root_;
    testing_db::TempDir program_;
    testing_db::TempDir files_;  // the user's files folder: exports and imports stay here
    QByteArray filesWere_;
    shell::Session session_;
    std::unique_ptr<TFormCompany> company_;
    int depth_ = 0;
    QString commandControl_;
    Enter* enter_ = nullptr;  // an Enter under way
    static constexpr int kEnterGiveUpMs = 20000;
    std::vector<QString> seen_;
    std::vector<QString> notClosedByEsc_;
};

}  // namespace testing_ui
