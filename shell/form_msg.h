// The shared progress dialog of the shell's long steps (the service-row
// rebuild at sign-in, the set-up forms' loops): a message and a bar, stepped
// once per item; Esc asks whether to stop. The window is ui::ProgressWindow;
// the routines that drive it (ShowProgress, StepProgress, ...) live in
// platform/ui/progress.h. Run objects step a run::Reporter instead.
#pragma once

#include "platform/ui/progress_window.h"

class TFormMsg : public ui::ProgressWindow {
    Q_OBJECT
public:
    explicit TFormMsg(QWidget* parent = nullptr);
    ~TFormMsg() override;

    QLabel* StaticText1;
    QProgressBar* ProgressBar1;

    // The maximum applied when the dialog next becomes visible.
    int ProgressMax() { return progress().ProgressMax(); }
    void SetProgressMax(int m) { progress().SetProgressMax(m); }

    void FormShow() { progress().OnShown(); }
    void FormKeyDown(int key);
};

using ui::CloseProgress;
using ui::CurrentProgress;
using ui::ProgressCancelled;
using ui::ResetProgress;
using ui::ShowProgress;
using ui::StepProgress;
