// The progress protocol of long runs: show with a maximum and a message, step
// once per item, close. Everything runs on the one user-interface thread: a
// step lets pending events run (at a bounded rate) so that the window repaints
// and hears Esc, and Esc asks "Terminate processing ?" through the dialog service.
//
// The protocol lives here without a window; a form attaches as the view.
#pragma once

#include <QString>

#include <chrono>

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
    void Close();

    // The Esc key reached the window. The question is asked by the step that
    // lets events run, so a run only stops inside a step.
    void PressEscape();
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
    std::chrono::milliseconds pumpInterval_{50};
    std::chrono::steady_clock::time_point lastPump_{};
};

}  // namespace ui
