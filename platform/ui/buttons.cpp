/*
 * Makes Return or Enter, with no modifier but the keypad's, click the focused push button through
 * an event filter, but only when that button is neither auto-default nor default. A dynamic
 * property marks a button that already has the filter, so calling again adds no second one.
 */
#include "platform/ui/buttons.h"

#include <QKeyEvent>

namespace ui {

namespace {

constexpr const char* kInstalled = "yearendEnterPresses";

class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // Keypad Enter carries the keypad modifier, so only that bit is masked off; Shift or Ctrl
        // leaves the key to Qt.
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        // An auto-default button presses itself; a default one is pressed by its window.
        if (!button || button->autoDefault() || button->isDefault() || !button->isEnabled()) return false;
        button->click();
        return true;
    }
};

}  // namespace

void EnterPressesWhenFocused(QPushButton* button)
{
    if (!button || button->property(kInstalled).toBool()) return;
    button->setProperty(kInstalled, true);
    button->installEventFilter(new EnterPresses(button));
}

void EnterPressesFocusedButtons(QWidget& form)
{
    for (QPushButton* b : form.findChildren<QPushButton*>()) EnterPressesWhenFocused(b);
}

}  // namespace ui
