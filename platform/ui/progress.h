// The progress protocol of long runs: show with a maximum and a message, step
// once per item, close. Everything runs on the one user-interface thread: a
// step lets pending events run (at a bounded rate) so that the window repaints
// and hears Esc, and Esc asks "Terminate processing ?" through the dialog service.
//
// The protocol lives here without a window; ProgressWindow (progress_window.h)
// is its window. The free routines at the end drive the program's shared
// progress window for code that is not a run object; runs step a
// run::Reporter instead (run_reporter.h).
#pragma once

#include <QString>

#include <chrono>

#include "platform/ui/dialogs.h"

namespace ui {

// What a progress window shows; the protocol drives it.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void ShowView(const QString& caption) = 0;
    virtual void HideView() = 0;
    // The message is painted at once: the caller may block right after.
    virtual void ShowMessage(const QString& text) = 0;
    virtual void ShowRange(int minimum, int maximum) = 0;
    virtual void ShowPosition(int position) = 0;
};

class Progress {
public:
    static constexpr const char* kCaption = "Progress Bar";
    static constexpr const char* kTerminateQuestion = "Terminate processing ?";

    Progress() = default;
    explicit Progress(ProgressView* view) : view_(view) {}
    void SetView(ProgressView* view) { view_ = view; }

    // Caption, the maximum for the next time the window becomes visible, show, message.
    void Show(int maximum, const QString& text);
    void Reset();  // position 0
    // Clears the cancellation, lets pending events run, advances one step; false
    // when the user confirmed cancellation meanwhile.
    bool Step();
    // As Step, without moving the bar: for a run that waits on a worker.
    bool Listen();
    void Close();

    // The Esc key (or the window's Cancel button) reached the window. The
    // question is asked by the step that lets events run, so a run only stops
    // inside a step.
    void PressEscape();
    void RequestStop() { PressEscape(); }
    // The question that confirms a stop request, and its icon.
    void SetStopQuestion(const QString& text, Icon icon = Icon::Question)
    {
        question_ = text;
        questionIcon_ = icon;
    }
    const QString& StopQuestion() const { return question_; }
    // The window became visible or hidden, also when a caller shows or closes the
    // form directly. The range is applied only as the window becomes visible.
    void OnShown();
    void OnHidden();

    // Also for callers that change the message in the middle of a run.
    void SetMessage(const QString& text);

    bool Visible() const { return visible_; }
    int ProgressMax() const { return progressMax_; }
    void SetProgressMax(int m) { progressMax_ = m; }
    bool Cancelled() const { return cancelled_; }
    int Minimum() const { return min_; }
    int Maximum() const { return max_; }
    int Position() const { return position_; }
    int StepSize() const { return step_; }
    const QString& Message() const { return message_; }

    // How often a step lets events run; zero lets them run on every step.
    void SetPumpInterval(std::chrono::milliseconds ms) { pumpInterval_ = ms; }

private:
    void PumpEvents();

    ProgressView* view_ = nullptr;
    bool visible_ = false;
    int progressMax_ = 100;
    int min_ = 0, max_ = 100, step_ = 10, position_ = 0;
    bool cancelled_ = false;
    bool escapePending_ = false;
    bool asking_ = false;
    QString message_;
    QString question_ = QString::fromLatin1(kTerminateQuestion);
    Icon questionIcon_ = Icon::Question;
    std::chrono::milliseconds pumpInterval_{50};
    std::chrono::steady_clock::time_point lastPump_{};
};

class ProgressWindow;

// The program's shared progress window (the company form's), used by the
// routines below; nothing: they work on a progress without a window.
void SetSharedProgressWindow(ProgressWindow* window);
ProgressWindow* SharedProgressWindow();
Progress& CurrentProgress();

// Show with a maximum and a message, reset, step (false when the user
// confirmed stopping meanwhile), close.
void ShowProgress(int maximum, const QString& text);
void ResetProgress();
bool StepProgress();
void CloseProgress();
// True when the user confirmed cancellation during the last StepProgress.
bool ProgressCancelled();

}  // namespace ui
