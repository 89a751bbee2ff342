// Message boxes, confirmations and input boxes go through one service, so that
// the program shows real boxes and a test answers them from a script.
#pragma once

#include <QString>

class QMessageBox;
class QWidget;

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace ui {

enum class Icon { Information, Warning, Error, Question };
enum class Buttons { Ok, YesNo, YesNoCancel, OkCancel };
enum class Answer { Ok, Cancel, Yes, No };

struct Box {
    Icon icon = Icon::Information;
    Buttons buttons = Buttons::Ok;
    QString caption;  // empty: the icon's usual caption ("Information", "Confirm", ...)
    QString text;
};

// The caption a box shows when its caller gives none.
QString DefaultCaption(Icon icon);

class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual Answer Show(const Box& box) = 0;
    // Text typed by the user, or nothing when the box was cancelled.
    virtual std::optional<QString> Input(const QString& caption, const QString& prompt, const QString& defaultText) = 0;

    void Information(const QString& text, const QString& caption = {});
    void Warning(const QString& text, const QString& caption = {});
    void Error(const QString& text, const QString& caption = {});
    // Yes/No with the question icon (or another icon where a box warns); true for Yes.
    bool Confirm(const QString& text, const QString& caption = {}, Icon icon = Icon::Question);
    Answer ConfirmCancel(const QString& text, const QString& caption = {}, Icon icon = Icon::Question);
};

// An information box of the service in use, shown once the event being
// handled is over: for code that must not open a window in its middle (a
// database call may run inside a repaint or a grid's read). A text already
// waiting to be shown is not shown twice.
void InformationLater(const QString& text);

// The width a window needs for its title bar to show the title whole: the
// title in a bold title font, the window's icon and its three buttons.
int TitleBarWidth(const QString& title);
// Widens a window whose title would not show whole at its present width.
void WidenForTitle(QWidget& window);

// Moves a shown window whose frame reaches off its screen back onto it; one
// larger than the screen keeps its top left corner on it.
void KeepOnScreen(QWidget& window);
// Keeps the window on its screen each time it is shown or resized: a form
// that fills itself as it shows grows after Qt has placed it. Idempotent.
void KeepOnScreenWhenShownOrResized(QWidget& window);

// The real box for a box of the service, not yet shown: its caption, text,
// icon, buttons and default button, and wide enough for a title bar to show
// the caption whole.
std::unique_ptr<QMessageBox> MakeMessageBox(const Box& box, QWidget* parent);

// The window a box belongs to: the modal window that takes input, else the
// active window, else the last visible window; nothing when none shows.
QWidget* BoxOwner();

// The service the program uses: real QMessageBox and QInputDialog boxes over the active window.
class QtDialogs : public Dialogs {
public:
    Answer Show(const Box& box) override;
    std::optional<QString> Input(const QString& caption, const QString& prompt, const QString& defaultText) override;
};

// The service in use; the real boxes unless a test installed another.
Dialogs& CurrentDialogs();
// Installs a service (not owned); nullptr goes back to the real boxes. Returns the previous one.
Dialogs* SetDialogs(Dialogs* d);

// Installs a service for one scope and restores the previous one after it.
class ScopedDialogs {
public:
    explicit ScopedDialogs(Dialogs& d) : previous_(SetDialogs(&d)) {}
    ~ScopedDialogs() { SetDialogs(previous_); }
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;

private:
    Dialogs* previous_;
};

}  // namespace ui
