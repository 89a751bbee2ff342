#include "platform/ui/progress.h"

#include <QCoreApplication>

#include "platform/ui/dialogs.h"
#include "platform/ui/progress_window.h"

namespace ui {

void Progress::Show(int maximum, const QString& text)
{
    progressMax_ = maximum;
    if (view_) view_->ShowView(QString::fromLatin1(kCaption));
    if (!visible_) OnShown();  // no window, or one that did not report its show
    SetMessage(text);
}

void Progress::OnShown()
{
    if (visible_) return;
    visible_ = true;
    // A second Show while visible keeps the range it was shown with.
    min_ = 0;
    max_ = progressMax_;
    step_ = 1;
    if (view_) view_->ShowRange(min_, max_);
}

void Progress::OnHidden()
{
    visible_ = false;
    escapePending_ = false;
}

void Progress::SetMessage(const QString& text)
{
    message_ = text;
    if (view_) view_->ShowMessage(text);
}

void Progress::Reset()
{
    position_ = 0;
    if (view_) view_->ShowPosition(position_);
}

void Progress::PressEscape()
{
    if (visible_ && !asking_) escapePending_ = true;
}

void Progress::PumpEvents()
{
    if (!QCoreApplication::instance()) return;
    auto now = std::chrono::steady_clock::now();
    // Letting events run on every step would slow a run of many thousand items;
    // a few times a second is enough to repaint and hear Esc.
    if (now - lastPump_ < pumpInterval_) return;
    lastPump_ = now;
    QCoreApplication::processEvents();
}

bool Progress::Step()
{
    Listen();
    // Past the maximum the bar starts again from its minimum; the run goes on.
    int next = position_ + step_;
    position_ = next > max_ ? min_ : next;
    if (view_) view_->ShowPosition(position_);
    return !cancelled_;
}

bool Progress::Listen()
{
    cancelled_ = false;
    PumpEvents();
    if (escapePending_) {
        escapePending_ = false;
        asking_ = true;
        bool stop = false;
        try {
            stop = CurrentDialogs().Confirm(question_, {}, questionIcon_);
        } catch (...) {
            asking_ = false;
            throw;
        }
        asking_ = false;
        cancelled_ = stop;
    }
    return !cancelled_;
}

void Progress::Close()
{
    if (view_) view_->HideView();
    OnHidden();
}

namespace {
ProgressWindow* g_shared = nullptr;
}

void SetSharedProgressWindow(ProgressWindow* window) { g_shared = window; }
ProgressWindow* SharedProgressWindow() { return g_shared; }

Progress& CurrentProgress()
{
    if (g_shared) return g_shared->progress();
    static Progress windowless;
    return windowless;
}

void ShowProgress(int maximum, const QString& text) { CurrentProgress().Show(maximum, text); }
void ResetProgress() { CurrentProgress().Reset(); }
bool StepProgress() { return CurrentProgress().Step(); }
void CloseProgress() { CurrentProgress().Close(); }
bool ProgressCancelled() { return CurrentProgress().Cancelled(); }

}  // namespace ui
