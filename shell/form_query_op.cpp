/*
 * Asks whether the query just built becomes the current selection or leaves it as it is. The group
 * box holds two radio buttons, with "Use Query" preset, and a Close button accepts the dialog. The
 * caller then reads the pick through UseQuery(), which reports the checked button.
 */
#include "shell/form_query_op.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/ui/dialogs.h"

TFormQueryOp::TFormQueryOp(QWidget* parent) : QDialog(parent)
{
    setObjectName("FormQueryOp");
    setWindowTitle("What to do with this query ?");
    auto* group = new QGroupBox("What to do with this query ?", this);
    RadioUseQuery = new QRadioButton("Use Query", group);
    RadioUseQuery->setObjectName("RadioUseQuery");
    // Preset so the query is used unless the user picks otherwise; both buttons have the group as
    // parent, so Qt keeps them mutually exclusive.
    RadioUseQuery->setChecked(true);
    RadioUnchanged = new QRadioButton("Current Query remain unchanged.", group);
    RadioUnchanged->setObjectName("RadioUnchanged");
    auto* choices = new QVBoxLayout(group);
    choices->addWidget(RadioUseQuery);
    choices->addWidget(RadioUnchanged);

    BitBtnClose = new QPushButton("Close", this);
    BitBtnClose->setObjectName("BitBtnClose");
    // As the default button, Close also answers Enter; accept() only closes, since the answer
    // lives in the radio buttons.
    BitBtnClose->setDefault(true);
    connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    // The floor on the width comes from the title text, so the question in the title bar has room.
    setMinimumWidth(ui::TitleBarWidth(windowTitle()));
}

// Closing the box any way keeps the choice shown, as its Close button does.
bool TFormQueryOp::UseQuery() const { return RadioUseQuery->isChecked(); }
