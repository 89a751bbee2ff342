// The run form of a submission run ("Progress Indicator"): the progress of
// the run with its Cancel button. It is the progress window of the run's
// reporter: Cancel or Esc asks the run's stop question ("Cancel the
// process..........") at its next step, and Yes stops the run, which then
// keeps no file. After the run the button reads "&Close". The Crimson Logic
// run shows it as it is; the Income Tax Format run as TFormGenIRASTxt.
#pragma once

#include "platform/ui/progress_window.h"

class TForm2 : public ui::ProgressWindow {
    Q_OBJECT
public:
    explicit TForm2(QWidget* owner = nullptr);
    ~TForm2() override;

    QLabel* Label1;              // progress text
    QProgressBar* ProgressBar1;
    QPushButton* Button1;        // "&Cancel", "&Close" after the run

    // Cancel asks the run to stop; Close closes the form.
    void Button1Click();
    // The end of the run: "&Close" on the button, the form hidden.
    void RunEnded();

protected:
    QString CaptionFor(const QString&) const override { return "Progress Indicator"; }
};
