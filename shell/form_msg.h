// The shared progress dialog of long runs: a message and a bar, stepped once per
// item; Esc asks whether to stop. The protocol itself is ui::Progress; this form
// is only its window.
#pragma once

#include <QDialog>

#include "platform/ui/progress.h"

class QLabel;
class QProgressBar;

class TFormMsg : public QDialog, public ui::ProgressView {
    Q_OBJECT
public:
    explicit TFormMsg(QWidget* parent = nullptr);
    ~TFormMsg() override;

    QLabel* StaticText1;
    QProgressBar* ProgressBar1;

    ui::Progress& progress() { return progress_; }
    // The maximum applied when the dialog next becomes visible.
    int ProgressMax() const { return progress_.ProgressMax(); }
    void SetProgressMax(int m) { progress_.SetProgressMax(m); }

    void FormShow();
    void FormKeyDown(int key);

    // ui::ProgressView
    void ShowView(const QString& caption) override;
    void HideView() override;
    void ShowMessage(const QString& text) override;
    void ShowRange(int minimum, int maximum) override;
    void ShowPosition(int position) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ui::Progress progress_;
};

// Created once by the company form and freed with it; hidden between runs.
extern TFormMsg* FormMsg;

// The routines every run calls. Without FormMsg (runs driven by tests or before
// the company form made it) they work on a progress without a window.
void ShowProgress(int maximum, const QString& text);
void ResetProgress();
bool StepProgress();
void CloseProgress();
// True when the user confirmed cancellation during the last StepProgress.
bool ProgressCancelled();
ui::Progress& CurrentProgress();
