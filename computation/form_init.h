// "Payroll Initialization": the progress window of the CPF recalculation. A
// line per employee recalculated in the memo, the bar, and a close button
// that asks to stop the run as Esc does. It belongs to the dialog that starts
// the run (ui::ProgressWindow), so it hears the user while the run goes.
#pragma once

#include "platform/ui/progress_window.h"

class QPlainTextEdit;
class QPushButton;

class TFormInit : public ui::ProgressWindow {
    Q_OBJECT
public:
    explicit TFormInit(QWidget* owner = nullptr);

    QPlainTextEdit* Memo1;
    QPushButton* bbtnCls;

    void ShowMessage(const QString& text) override;

protected:
    QString CaptionFor(const QString&) const override { return "Payroll Initialization"; }
};
