/*
 * Builds the shared progress window under the object names the shell's forms look up, registers it
 * as the shared one, and turns Esc into an escape press on its run.
 */
#include "shell/form_msg.h"

#include <QLabel>
#include <QProgressBar>

TFormMsg::TFormMsg(QWidget* parent) : ui::ProgressWindow(parent)
{
    setObjectName("FormMsg");
    StaticText1 = MessageLabel;
    StaticText1->setObjectName("StaticText1");
    ProgressBar1 = Bar;
    ProgressBar1->setObjectName("ProgressBar1");
    ui::SetSharedProgressWindow(this);
}

TFormMsg::~TFormMsg()
{
}

void TFormMsg::FormKeyDown(int key)
{
    if (key == Qt::Key_Escape) progress().PressEscape();
}
