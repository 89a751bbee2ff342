// The Income Tax Format run form ("Progress Indicator"): the run form of the
// submission runs (TForm2), as the progress window of the run's reporter.
// The generator dialog creates it with the run, the run shows its progress
// and hears Cancel and Esc through it; everything the run decides lives in
// the run, and the dialog shows its outcome.
//
// Unlike the Crimson Logic run, this one lets pending window events run at
// every employee rather than a few times a second: its files are written one
// employee at a time, and Cancel is heard at the next employee.
#pragma once

#include "submission/form2.h"

class TFormGenIRASTxt : public TForm2 {
    Q_OBJECT
public:
    explicit TFormGenIRASTxt(QWidget* owner = nullptr);
    ~TFormGenIRASTxt() override;
};
