// How a long run talks to the user, and how a run is written.
//
// A run (the IR8A build, a file writer, a PDF run, a recalculation, a mail-out)
// is a plain object or function that knows no window:
//
//   struct FooOptions { ... };                 // inputs named by meaning, filled by the form
//   struct FooOutcome {                        // what happened, for the form and the tests
//       run::Result result = run::Result::Completed;
//       int written = 0;                       // counts, files, who and what was covered
//   };
//   FooOutcome RunFoo(db::Connection& conn, const shell::TSignInState& state,
//                     FooOptions options, run::Reporter& reporter);
//
// Everything the run tells or asks the user goes through the reporter: boxes
// (Information, Warning, Error, Confirm), progress (ShowProgress, then
// StepProgress once per item, CloseProgress on every way out), messages that
// repeat per item (Notice, shown together by ShowHeld at the end) and a
// dataset for the user to look at (ShowDataset). StepProgress returns false
// once the user asked to stop (Esc or Cancel) and answered Yes: the run then
// undoes what it did, keeps nothing, and says so in its outcome.
//
// A form starts a run from its handler, with a progress window that belongs
// to it (modal, so it hears Esc and its Cancel button while the run goes):
//
//   ui::QtReporter reporter(this);             // platform/ui/run_reporter.h
//   const FooOutcome out = RunFoo(session.Company, session.State, Options(), reporter);
//   reporter.Information(MessageOf(out));      // the final message names what was done
//
// Tests hand the run a recording reporter (tests/support/recording_reporter.h),
// or drive the real window with tests/support/real_user.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace db {
class Connection;
class Dataset;
}

namespace run {

// How a run ended. A run that is stopped or fails keeps nothing it wrote.
enum class Result {
    Completed,
    Stopped,  // the user asked to stop and confirmed it
    Refused,  // a check before the work said no; nothing was done
    Failed,   // an error, already told through the reporter
    // The work went to its end but found faults in the data, logged for the
    // user's listing: what it wrote is not kept, so nothing passes for a result.
    ErrorsLogged,
};

enum class Severity { Information, Warning, Error };

// A column of a dataset handed to the user.
struct Column {
    std::string field;
    std::string title;
    int width = 10;  // in characters
};

class Reporter {
public:
    static constexpr const char* kStopQuestion = "Terminate processing ?";

    virtual ~Reporter() = default;

    // ---- Boxes --------------------------------------------------------------
    virtual void Tell(Severity severity, const std::string& text) = 0;
    void Information(const std::string& text)
    {
        warnings_.push_back(text);
        Tell(Severity::Information, text);
    }
    void Warning(const std::string& text)
    {
        warnings_.push_back(text);
        Tell(Severity::Warning, text);
    }
    void Error(const std::string& text)
    {
        warnings_.push_back(text);
        Tell(Severity::Error, text);
    }
    // A Yes/No question (with the warning icon when `warning`); true for Yes.
    virtual bool Confirm(const std::string& text, bool warning = false) = 0;

    // ---- Progress -----------------------------------------------------------
    // Shows the progress with a maximum and a message. While it is shown, a
    // second call changes the message only; after CloseProgress the next call
    // applies its maximum.
    virtual void ShowProgress(int maximum, const std::string& text) = 0;
    virtual void ProgressMessage(const std::string& text) = 0;
    virtual void ResetProgress() = 0;
    // One step: lets the window repaint and hear the user, advances the bar.
    // False when the user asked to stop and answered Yes to the stop question.
    virtual bool StepProgress() = 0;
    // While the run waits for work on another thread: lets the window repaint
    // and hear the user without moving the bar; false as StepProgress. A
    // reporter without a window has nobody to hear.
    virtual bool ListenForStop() { return true; }
    virtual void CloseProgress() = 0;
    // The question that confirms a stop request ("Terminate processing ?" until set).
    virtual void SetStopQuestion(const std::string& text, bool warning = false) = 0;

    // ---- Data to look at ------------------------------------------------------
    // Shows the rows of an open dataset, read-only, until the user closes them.
    virtual void ShowDataset(const std::string& caption, db::Dataset& rows, const std::vector<Column>& columns) = 0;

    // ---- Messages held for the end of the run --------------------------------
    // A message that may come once per employee: the first `atOnce` of its
    // kind are told as they come, the rest wait for ShowHeld.
    void Notice(const std::string& kind, Severity severity, const std::string& text, int atOnce = 3);
    // Tells, per kind, one box with the messages held back, then starts afresh.
    void ShowHeld();
    // How many messages of the kind wait for ShowHeld.
    size_t HeldCount(const std::string& kind) const;

    // At most this many held lines are listed in one box; the rest are counted.
    static constexpr size_t kMaxHeldLines = 50;

    // ---- Warnings for the final message ---------------------------------------
    // Every box told through Information, Warning or Error and every Notice
    // told or held, in order, so that a run's final message can repeat what
    // the user was warned of on the way (a run tells its final message after
    // taking them). A run
    // takes WarningCount() at its start and Warnings(from) at its end.
    size_t WarningCount() const { return warnings_.size(); }
    std::vector<std::string> Warnings(size_t from = 0) const
    {
        return from < warnings_.size() ? std::vector<std::string>(warnings_.begin() + static_cast<long>(from), warnings_.end())
                                       : std::vector<std::string>{};
    }
    // The lines a final message ends with: none without warnings; else a
    // heading with the count and the first kMaxRepeated of them.
    static std::string RepeatWarnings(const std::vector<std::string>& warnings);
    static constexpr size_t kMaxRepeated = 10;

private:
    struct Kind {
        std::string name;
        Severity severity = Severity::Information;
        int told = 0;
        std::vector<std::string> held;
    };
    Kind& KindOf(const std::string& name, Severity severity);
    std::vector<Kind> kinds_;  // in the order first seen, so the end of a run reads in order
    std::vector<std::string> warnings_;
};

// What the user is told from a run's start, for the run's final message to
// repeat: taken as the run starts, read as it ends.
//
//   run::RunWarnings warned(reporter);
//   ...
//   reporter.Information(finalText + warned.Repeated());
class RunWarnings {
public:
    explicit RunWarnings(const Reporter& r) : r_(r), from_(r.WarningCount()) {}
    std::vector<std::string> Taken() const { return r_.Warnings(from_); }
    // The lines the final message ends with: none when nothing was told.
    std::string Repeated() const { return Reporter::RepeatWarnings(Taken()); }

private:
    const Reporter& r_;
    size_t from_;
};

// A reporter that shows nothing: questions are answered No, so nothing is
// ever stopped. Counts what it was told (benchmarks, batch use).
class QuietReporter : public Reporter {
public:
    int told = 0;
    std::string firstTold;

    void Tell(Severity, const std::string& text) override
    {
        if (told++ == 0) firstTold = text;
    }
    bool Confirm(const std::string&, bool) override { return false; }
    void ShowProgress(int, const std::string&) override {}
    void ProgressMessage(const std::string&) override {}
    void ResetProgress() override {}
    bool StepProgress() override { return true; }
    void CloseProgress() override {}
    void SetStopQuestion(const std::string&, bool) override {}
    void ShowDataset(const std::string&, db::Dataset&, const std::vector<Column>&) override {}
};

// Closes the progress on every way out of a scope.
class ProgressScope {
public:
    ProgressScope(Reporter& r, int maximum, const std::string& text) : r_(r) { r_.ShowProgress(maximum, text); }
    ~ProgressScope() { r_.CloseProgress(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    Reporter& r_;
};

// While it lives, a write of the run that must wait for another user's write
// waits as long as that takes, and the progress says so: after a moment the
// message becomes kWaitMessage, and the user may stop the run there (the
// write then fails as busy, and Stopped() tells why). The connection's own
// wait handler comes back at the end of the scope.
class WaitForOtherUsers {
public:
    static constexpr const char* kWaitMessage = "Waiting for another user to finish saving to this company ...";
    static constexpr int kQuietMs = 300;  // a wait shorter than this is not shown

    WaitForOtherUsers(db::Connection& c, Reporter& r);
    ~WaitForOtherUsers();
    WaitForOtherUsers(const WaitForOtherUsers&) = delete;
    WaitForOtherUsers& operator=(const WaitForOtherUsers&) = delete;
    bool Stopped() const { return stopped_; }
    int Waits() const { return waits_; }  // how many writes had to be shown waiting

private:
    db::Connection& c_;
    Reporter& r_;
    std::function<bool(int)> previous_;
    bool shown_ = false;
    bool stopped_ = false;
    int waits_ = 0;
};

}  // namespace run
