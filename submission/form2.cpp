/*
 * TForm2 takes over the progress window's label, bar and cancel button under its own names, and
 * routes the button to Button1Click, where its caption picks the action.
 */
#include "submission/form2.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {
constexpr const char* kCancelCaption = "&Cancel";
constexpr const char* kCloseCaption = "&Close";
}  // namespace

TForm2::TForm2(QWidget* owner) : ui::ProgressWindow(owner, true)
{
    setObjectName("Form2");
    setWindowTitle("Progress Indicator");
    Label1 = MessageLabel;
    Label1->setObjectName("Label1");
    ProgressBar1 = Bar;
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 10);
    Button1 = CancelButton;
    Button1->setObjectName("Button1");
    // The window's own connection asks the run to stop; the button also closes after the run.
    Button1->disconnect(this);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    resize(460, 110);
}

TForm2::~TForm2() = default;

void TForm2::Button1Click()
{
    // The caption is the only state. Until RunEnded sets it to Close, a click asks the run to stop
    // instead of closing.
    if (Button1->text() == kCloseCaption) close();
    else progress().RequestStop();
}

void TForm2::RunEnded()
{
    Button1->setText(kCloseCaption);
    hide();
}
