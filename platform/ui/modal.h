// Every modal form is shown through one runner: the program runs the form's
// event loop; a test scripts what the user does while the form is up.
#pragma once

#include <QDialog>
#include <QString>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace ui {

// Shows the dialog modally and returns its result (QDialog::Accepted / Rejected or done(r)).
int ShowModal(QDialog& dialog);

// A modal form was shown that the test did not script, or its script left it
// open. Not a std::exception on purpose: the program's own handlers, which
// show a failure's text to the user, must not take it for a failure of the program.
class UnexpectedModal {
public:
    explicit UnexpectedModal(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept { return text_.c_str(); }

private:
    std::string text_;
};

// While it lives, ShowModal does not run an event loop: it shows the dialog (so
// its show handlers run), hands it to the next script, and returns the result
// the script closed it with. A dialog shown with no script left, or left open
// by its script, throws UnexpectedModal.
class ScopedModalScript {
public:
    using Script = std::function<void(QDialog&)>;

    ScopedModalScript() : ScopedModalScript(std::vector<Script>{}) {}
    explicit ScopedModalScript(Script s) : ScopedModalScript(std::vector<Script>{std::move(s)}) {}
    explicit ScopedModalScript(std::vector<Script> scripts);
    ~ScopedModalScript();
    ScopedModalScript(const ScopedModalScript&) = delete;
    ScopedModalScript& operator=(const ScopedModalScript&) = delete;

    ScopedModalScript& Then(Script s);
    // Window titles of the dialogs shown so far, in order.
    const std::vector<QString>& shown() const { return shown_; }
    size_t pending() const { return scripts_.size(); }

    // Used by ShowModal.
    int Run(QDialog& dialog);

private:
    std::deque<Script> scripts_;
    std::vector<QString> shown_;
    ScopedModalScript* previous_;
};

}  // namespace ui
