#include "platform/ui/wait_window.h"

#include <QApplication>

#include "platform/db/connection.h"
#include "platform/run/reporter.h"
#include "platform/ui/progress_window.h"

namespace ui {

WaitWindowForOtherUsers::WaitWindowForOtherUsers(db::Connection& c) : c_(c), previous_(c.GetWaitHandler())
{
    c_.SetWaitHandler([this](int waited) { return OnWait(waited); });
}

WaitWindowForOtherUsers::~WaitWindowForOtherUsers() { c_.SetWaitHandler(previous_); }

bool WaitWindowForOtherUsers::OnWait(int waited)
{
    if (waited < 0) {  // the wait is over
        if (window_) {
            window_->progress().Close();
            window_.reset();
        }
        return true;
    }
    if (waited < run::WaitForOtherUsers::kQuietMs) return true;
    if (!window_) {
        QWidget* owner = QApplication::activeModalWidget();
        if (!owner) owner = QApplication::activeWindow();
        window_ = std::make_unique<ProgressWindow>(owner, true);
        ++waits_;
        stopped_ = false;
        // No end is known: the bar moves to and fro.
        window_->progress().Show(0, QString::fromLatin1(run::WaitForOtherUsers::kWaitMessage));
    }
    // A step lets the window repaint and hear Cancel or Esc.
    if (!window_->progress().Step()) {
        stopped_ = true;
        window_->progress().Close();
        window_.reset();
        return false;
    }
    return true;
}

}  // namespace ui
