/*
 * Plays a user against real Qt windows by sending synthetic mouse and key events to their window
 * handles, so Qt's modality and routing apply as they would to real input. RealUser keeps a queue
 * of steps. Each step has a readiness check that returns an action once its window or control is
 * present and takes input. A zero-interval timer calls Tick whenever events are processed,
 * including inside the program's own modal loops, and Tick runs the front step only. A step that
 * is not ready holds back all later ones. When no step gets on for too long, RealUser gives up and
 * keeps ending modal windows. StartingWindow starts the code under test from a button, and
 * ProgressShows waits on a progress window's message.
 */
#include "tests/support/real_user.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QPointer>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "platform/ui/progress_window.h"

namespace testing_ui {

namespace {

// The title must match exactly. When several visible windows share it, the first one Qt lists
// wins.
QWidget* VisibleWindow(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title) return w;
    return nullptr;
}

// Whether a modal window over this one takes its clicks and keys, as Qt
// drops them: a run's progress window, say, still up as the next step
// becomes ready inside the run's own loop.
bool BlockedByModal(const QWidget& window)
{
    const QWindow* w = window.windowHandle();
    const QWindow* modal = QGuiApplication::modalWindow();
    // Not blocked when there is no modal window, or when this window is the modal one or inside
    // it.
    if (!w || !modal || modal == w || modal->isAncestorOf(w)) return false;
    // An application-modal window blocks every other window. A window-modal one blocks only its
    // own ancestors: a window-modal dialog over window A blocks A, but not an unrelated window B.
    return modal->modality() != Qt::WindowModal || w->isAncestorOf(modal);
}

// The visible window with this title, when it takes the user's input.
QWidget* InputWindow(const QString& title)
{
    QWidget* w = VisibleWindow(title);
    return w && !BlockedByModal(*w) ? w : nullptr;
}

// Mnemonic markers are dropped, so "&Save" matches "Save".
QString Plain(QString text) { return text.remove('&'); }

}  // namespace

void ClickThroughWindow(QWidget* widget)
{
    // The event goes to the top-level window at the widget's centre, mapped into that window. Qt
    // then routes it as it would a real click, instead of the widget receiving it directly.
    QWidget* top = widget->window();
    QWindow* handle = top->windowHandle();
    // A window without a native handle gets nothing; the click is silently skipped.
    if (!handle) return;
    const QPoint at = widget->mapTo(top, widget->rect().center());
    QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, at);
}

void KeyThroughWindow(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (QWindow* handle = window->windowHandle()) QTest::keyClick(handle, key, modifiers);
}

std::optional<QPoint> CellPoint(QWidget& window, const char* gridName, int row, int column)
{
    auto* grid = window.findChild<QTableView*>(gridName);
    // Returns nothing when the grid is missing, hidden or has no model, or when the row is past
    // the last one. An invalid column shows up as an invalid rectangle below.
    if (!grid || !grid->isVisible() || !grid->model() || row >= grid->model()->rowCount()) return std::nullopt;
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    if (!cell.isValid()) return std::nullopt;
    // visualRect is in viewport coordinates, so the point is mapped from the viewport, not from
    // the grid.
    return grid->viewport()->mapTo(&window, cell.center());
}

RealUser::RealUser()
{
    // Fires whenever the program lets events run: inside its steps and its boxes' loops.
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start();
    clock_.start();
    // Elapsed milliseconds since construction; Tick compares this with lastStep_ against limitMs_.
    now_ = [this] { return clock_.elapsed(); };
}

StartingWindow::StartingWindow(const QString& title, std::function<void(QWidget* window)> start)
{
    setWindowTitle(title);
    auto* go = new QPushButton("Go", this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(go);
    // start runs inside the click handler, so any loop it opens runs while this window is still
    // up. The window is accepted only once start returns.
    connect(go, &QPushButton::clicked, this, [this, start] {
        start(this);
        accept();
    });
}

// Stopped first, so no timeout reaches Tick while the members are being destroyed.
RealUser::~RealUser() { timer_.stop(); }

RealUser& RealUser::PressKey(const QString& windowTitle, Qt::Key key, Qt::KeyboardModifiers modifiers,
                             bool opensWindow)
{
    // Each step holds its readiness check, a label and a post flag. An empty Action means not
    // ready yet, and the step stays at the front. opensWindow posts the key, so Tick returns
    // before a window's loop starts.
    steps_.push_back({[windowTitle, key, modifiers]() -> Action {
                          // QPointer turns the action into a no-op if the window is destroyed
                          // between the check and the key.
                          QPointer<QWidget> w = InputWindow(windowTitle);
                          if (!w) return {};
                          return [w, key, modifiers] {
                              if (w) KeyThroughWindow(w, key, modifiers);
                          };
                      },
                      "key on " + windowTitle, opensWindow});
    return *this;
}

RealUser& RealUser::Type(const QString& windowTitle, const QString& text)
{
    steps_.push_back({[windowTitle, text]() -> Action {
                          QPointer<QWidget> w = InputWindow(windowTitle);
                          if (!w) return {};
                          return [w, text] {
                              for (QChar c : text) {
                                  // Checked before each character, because an earlier keystroke
                                  // may have closed the window.
                                  if (!w) return;
                                  if (QWindow* handle = w->windowHandle()) QTest::keyClick(handle, c.toLatin1());
                              }
                          };
                      },
                      "type on " + windowTitle});
    return *this;
}

RealUser& RealUser::ClickAt(const QString& windowTitle, Where where, Qt::KeyboardModifiers modifiers, bool doubleClick)
{
    // Click steps are always posted. where gives a point in the window's coordinates; when it
    // gives nothing, the step keeps waiting.
    steps_.push_back({[windowTitle, where, modifiers, doubleClick]() -> Action {
                          QPointer<QWidget> w = InputWindow(windowTitle);
                          if (!w) return {};
                          const std::optional<QPoint> at = where(*w);
                          if (!at) return {};
                          return [w, at, modifiers, doubleClick] {
                              if (!w) return;
                              QWindow* handle = w->windowHandle();
                              if (!handle) return;
                              if (doubleClick) QTest::mouseDClick(handle, Qt::LeftButton, modifiers, *at);
                              else QTest::mouseClick(handle, Qt::LeftButton, modifiers, *at);
                          };
                      },
                      "click in " + windowTitle, true});
    return *this;
}

RealUser& RealUser::ClickOn(const QString& windowTitle, QWidget* control)
{
    QPointer<QWidget> c = control;
    // The control's point is recomputed at each check. A control that is hidden or destroyed keeps
    // the step waiting.
    return ClickAt(windowTitle, [c](QWidget& window) -> std::optional<QPoint> {
        if (!c || !c->isVisible()) return std::nullopt;
        return c->mapTo(&window, c->rect().center());
    });
}

RealUser& RealUser::RightClickOn(const QString& windowTitle, QWidget* control)
{
    QPointer<QWidget> c = control;
    steps_.push_back({[windowTitle, c]() -> Action {
                          QPointer<QWidget> w = InputWindow(windowTitle);
                          if (!w || !c || !c->isVisible()) return {};
                          // The point is fixed when the step becomes ready. The click is posted
                          // because a right click may open a popup menu with a loop of its own.
                          const QPoint at = c->mapTo(w, c->rect().center());
                          return [w, at] {
                              if (w && w->windowHandle()) QTest::mouseClick(w->windowHandle(), Qt::RightButton, {}, at);
                          };
                      },
                      "right click in " + windowTitle, true});
    return *this;
}

RealUser& RealUser::Click(const QString& windowTitle, const QString& buttonText)
{
    steps_.push_back({[windowTitle, buttonText]() -> Action {
                          QWidget* w = InputWindow(windowTitle);
                          if (!w) return {};
                          // The first visible, enabled button with that text anywhere in the
                          // window is used, ampersands ignored. A disabled button keeps the step
                          // waiting.
                          for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                              if (b->isVisible() && b->isEnabled() && Plain(b->text()) == Plain(buttonText)) {
                                  QPointer<QAbstractButton> button = b;
                                  return [button] {
                                      if (button) ClickThroughWindow(button);
                                  };
                              }
                          return {};
                      },
                      "click " + buttonText + " on " + windowTitle, true});
    return *this;
}

RealUser& RealUser::ChooseMenuItem(const QString& itemText)
{
    steps_.push_back({[itemText]() -> Action {
                          auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                          if (!menu || !menu->isVisible()) return {};
                          for (QAction* a : menu->actions())
                              if (a->isVisible() && a->isEnabled() && Plain(a->text()) == Plain(itemText)) {
                                  QPointer<QMenu> m = menu;
                                  // The item's centre is in the menu's coordinates and is clicked
                                  // on the menu's own handle, so the menu must still be the active
                                  // popup.
                                  const QPoint at = menu->actionGeometry(a).center();
                                  return [m, at] {
                                      if (m && m->windowHandle()) QTest::mouseClick(m->windowHandle(), Qt::LeftButton, {}, at);
                                  };
                              }
                          return {};
                      },
                      "menu item " + itemText, true});
    return *this;
}

RealUser& RealUser::CloseWindow(const QString& windowTitle)
{
    steps_.push_back({[windowTitle]() -> Action {
                          // VisibleWindow, not InputWindow, is used here, so a window behind a
                          // modal can still be closed. Closing its handle sends a close event, as
                          // the title-bar button does, so the window may still ask or refuse.
                          QPointer<QWidget> w = VisibleWindow(windowTitle);
                          if (!w || !w->windowHandle()) return {};
                          return [w] {
                              if (w && w->windowHandle()) w->windowHandle()->close();
                          };
                      },
                      "close " + windowTitle, true});
    return *this;
}

RealUser& RealUser::Answer(const QString& boxText, QMessageBox::StandardButton button)
{
    steps_.push_back({[boxText, button]() -> Action {
                          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                          // Only the active modal box counts, and its text need only begin with
                          // boxText. A missing button keeps the step waiting.
                          if (!box || !box->isVisible() || !box->text().startsWith(boxText)) return {};
                          QPointer<QAbstractButton> b = box->button(button);
                          if (!b) return {};
                          return [b] {
                              if (b) ClickThroughWindow(b);
                          };
                      },
                      "answer " + boxText});
    return *this;
}

RealUser& RealUser::When(std::function<bool()> ready)
{
    steps_.push_back({[ready = std::move(ready)]() -> Action {
                          if (!ready()) return {};
                          // An empty action only marks the step as done; it is not posted, so the
                          // queue moves on at once.
                          return [] {};
                      },
                      "wait"});
    return *this;
}

void RealUser::NoteBoxes()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || box->property("realUserSeen").toBool()) return;
    // The property marks the box, so each box is recorded once however many ticks see it.
    box->setProperty("realUserSeen", true);
    boxes_.push_back(box->text());
}

void RealUser::Tick()
{
    NoteBoxes();
    // Once set, gaveUp_ stays set: every later tick only ends modal windows and never runs steps
    // again.
    if (gaveUp_ || now_() - lastStep_ > limitMs_) {
        gaveUp_ = true;
        // Posted, never done from inside this handler: a window that asks
        // before it closes opens its box in a loop of its own, and this watch
        // must still fire there to end that box too. A dialog is rejected, so
        // a box without a Cancel button ends as well.
        QPointer<QWidget> w = QApplication::activeModalWidget();
        // busy_ allows one pending close at a time; a tick with no modal window does nothing.
        if (!w || busy_) return;
        busy_ = true;
        QTimer::singleShot(0, this, [this, w] {
            busy_ = false;
            if (!w) return;
            if (auto* dialog = qobject_cast<QDialog*>(w.data())) dialog->reject();
            else w->close();
        });
        return;
    }
    if (busy_) return;  // the last action has not been done yet
    Action action;
    if (!steps_.empty()) {
        // Only the front step is checked; later steps wait even when they are ready.
        action = steps_.front().ready();
        if (!action) return;
        const bool post = steps_.front().post;
        steps_.pop_front();
        GotOn();
        // An unposted action runs inside this handler. That suits actions that return without
        // opening a loop of their own.
        if (!post) {
            action();
            return;
        }
    } else {
        // A box no step waits for: acknowledged when it has only OK.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Only a box whose sole button is OK is acknowledged. A box with choices waits for an
        // Answer step, or for the time limit.
        if (!box || !box->isVisible() || box->standardButtons() != QMessageBox::Ok) return;
        QPointer<QAbstractButton> ok = box->button(QMessageBox::Ok);
        action = [ok] {
            if (ok) ClickThroughWindow(ok);
        };
        GotOn();
    }
    // The action runs in a later event round, after Tick has returned. busy_ stops the next ticks
    // from starting another action before this one begins.
    busy_ = true;
    QTimer::singleShot(0, this, [this, action] {
        busy_ = false;  // before: the action may run a whole run, whose loops need the next steps
        action();
    });
}

ui::ProgressWindow* ShownProgressWindow()
{
    // The first visible ProgressWindow among the top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<ui::ProgressWindow*>(w); p && p->isVisible()) return p;
    return nullptr;
}

std::function<bool()> ProgressShows(const QString& text)
{
    // The test runs again on every tick when used with When, so the step becomes ready once the
    // shown message starts with the text.
    return [text] {
        const ui::ProgressWindow* p = ShownProgressWindow();
        return p && p->MessageLabel->text().startsWith(text);
    };
}

}  // namespace testing_ui
