// The forms' push buttons.
#pragma once

#include <QPushButton>
#include <QString>

namespace ui {

// Enter on a button that has the focus presses that button, as Space does,
// whatever the window's default button is. Qt leaves Enter on a button that is
// not auto-default to the window, which presses its default button instead
// (or nothing). Idempotent.
void EnterPressesWhenFocused(QPushButton* button);
// The same for every push button of a form (the modal runner does it for each
// form it shows; a button made once the form is up gets it from ui::Button).
void EnterPressesFocusedButtons(QWidget& form);

// A button with its component name; Enter in a field of the form does not
// press it, as the forms' buttons are pressed only by a click, their key, or
// Enter while they have the focus.
inline QPushButton* Button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    EnterPressesWhenFocused(b);
    return b;
}

}  // namespace ui
