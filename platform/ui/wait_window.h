// While another user saves to the company, a write of this program waits for
// him as long as that takes. After a moment a window says so (a message, a
// moving bar and Cancel); Cancel or Esc asks the stop question, and a
// confirmed stop ends the wait: the write then fails as busy and the one who
// asked for it tells the user that nothing was saved. The window closes as
// soon as the wait is over.
//
// The program puts one on the company connection for its whole run, so that a
// form's save waits rather than fails; a run puts its own progress on the
// connection while it runs (run::WaitForOtherUsers) and gives this back after.
#pragma once

#include <functional>
#include <memory>

namespace db {
class Connection;
}

namespace ui {

class ProgressWindow;

class WaitWindowForOtherUsers {
public:
    explicit WaitWindowForOtherUsers(db::Connection& c);
    ~WaitWindowForOtherUsers();
    WaitWindowForOtherUsers(const WaitWindowForOtherUsers&) = delete;
    WaitWindowForOtherUsers& operator=(const WaitWindowForOtherUsers&) = delete;

    ProgressWindow* Window() const { return window_.get(); }  // while it is shown
    int Waits() const { return waits_; }                     // how many waits were shown
    bool Stopped() const { return stopped_; }                // the user stopped the last wait shown

private:
    bool OnWait(int waitedMs);

    db::Connection& c_;
    std::function<bool(int)> previous_;
    std::unique_ptr<ProgressWindow> window_;
    int waits_ = 0;
    bool stopped_ = false;
};

}  // namespace ui
