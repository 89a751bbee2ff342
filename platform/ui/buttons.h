// The forms' push buttons.
#pragma once

#include <QPushButton>
#include <QString>

namespace ui {

// A button with its component name; Enter in a field of the form does not
// press it, as the forms' buttons are pressed only by a click or their key.
inline QPushButton* Button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

}  // namespace ui
