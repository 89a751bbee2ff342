/*
 * Edits one block of message text. The caller fills Memo1, shows the dialog and reads Saved()
 * afterwards. saved_ is reset on every show and set only by "&Save" just before accept, so leaving
 * by "&Cancel", Esc or the window's close leaves it false.
 */
#include "mailout/frm_mail_msg.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "platform/ui/buttons.h"

TfrmMailMsg::TfrmMailMsg(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmMailMsg");
    setWindowTitle(kCaption);
    auto* layout = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    // Tab goes on to the buttons, as in the program's other text boxes; the message needs no tab characters.
    Memo1->setTabChangesFocus(true);
    layout->addWidget(Memo1, 1);
    auto* bottom = new QHBoxLayout;
    BitBtn1 = ui::Button(this, "BitBtn1", "&Save");
    BitBtn1->setDefault(true);
    BitBtn2 = ui::Button(this, "BitBtn2", "&Cancel");
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    layout->addLayout(bottom);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmMailMsg::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmMailMsg::BitBtn2Click);
    resize(520, 380);
}

void TfrmMailMsg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmMailMsg::FormShow()
{
    // Reset on every show, so a save made during an earlier showing of the same dialog does not
    // count for this one.
    saved_ = false;
    Memo1->setFocus();
}

void TfrmMailMsg::BitBtn1Click()
{
    saved_ = true;
    accept();
}

void TfrmMailMsg::BitBtn2Click() { reject(); }
