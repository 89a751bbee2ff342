// The reporter of a run started from a window: boxes through ui::Dialogs, the
// progress in a window that belongs to the starting window (modal, so it hears
// Esc and its Cancel button), and datasets in a read-only grid.
//
//   void TFormFoo::GenerateClick()
//   {
//       ui::QtReporter reporter(this);                   // or (this, myProgressWindow)
//       const FooOutcome out = RunFoo(conn_, state_, Options(), reporter);
//       ShowOutcome(out);
//   }
//
// See platform/run/reporter.h for how a run is written.
#pragma once

#include <QPointer>

#include "platform/run/reporter.h"
#include "platform/ui/progress_window.h"

namespace ui {

class QtReporter : public run::Reporter {
public:
    // owner: the window that starts the run; the progress window is made as
    // its child when first shown. window: a form's own progress window (not
    // owned) in place of the plain one. With neither, the progress has no window.
    explicit QtReporter(QWidget* owner, ProgressWindow* window = nullptr);
    ~QtReporter() override;
    QtReporter(const QtReporter&) = delete;
    QtReporter& operator=(const QtReporter&) = delete;

    void Tell(run::Severity severity, const std::string& text) override;
    bool Confirm(const std::string& text, bool warning = false) override;

    void ShowProgress(int maximum, const std::string& text) override;
    void ProgressMessage(const std::string& text) override;
    void ResetProgress() override;
    bool StepProgress() override;
    bool ListenForStop() override;
    void CloseProgress() override;
    void SetStopQuestion(const std::string& text, bool warning = false) override;

    void ShowDataset(const std::string& caption, db::Dataset& rows, const std::vector<run::Column>& columns) override;

    // The progress window while the run shows one (nullptr before).
    ProgressWindow* Window() const { return window_; }
    Progress& progress();

private:
    QPointer<QWidget> owner_;
    QPointer<ProgressWindow> window_;
    QPointer<ProgressWindow> own_;  // the plain window this reporter made
    Progress windowless_;
    QString question_;
    Icon questionIcon_ = Icon::Question;
};

}  // namespace ui
