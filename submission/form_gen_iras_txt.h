// The Income Tax Format run form ("Progress Indicator"): its creation prepares
// the run, GenerateTextFiles starts it, the form shows the progress and the
// counts, carries Cancel, and at the end shows the error listing or the
// completion message. Everything the run decides lives in the run.
#pragma once

#include <QDialog>

#include <memory>

#include "platform/ui/run_reporter.h"
#include "submission/income_tax_run.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

// The Income Tax Format module's flags: Cancel and the error flag of its runs.
submission::WriterFlags& IncomeTaxFormatFlags();

class TFormGenIRASTxt : public QDialog, public submission::IncomeTaxRunView {
    Q_OBJECT
public:
    // Runs the create step (FormCreate). A failure to prepare the run is
    // shown; the form then exists without a run and GenerateTextFiles
    // reports it as failed.
    TFormGenIRASTxt(db::Connection& conn, shell::TSignInState& state, submission::IncomeTaxFormatOptions options,
                    QWidget* parent = nullptr);
    ~TFormGenIRASTxt() override;

    QLabel* Label1;          // progress text
    QProgressBar* ProgressBar1;
    QPushButton* Button1;    // "&Cancel", "&Close" after the run
    QLabel* LabelCounts;     // the run's counts once it is done

    void FormCreate();
    void Button1Click();
    // The run, then the end of the run form's part: "&Close", the form
    // hidden, and the listing when messages were logged or
    // "-- COMPLETED PROCESS --" when not (a failure has shown its own error).
    submission::RunOutcome GenerateTextFiles();

    submission::IncomeTaxFormatRun* Run() { return run_.get(); }

    // submission::IncomeTaxRunView
    void ShowStatus(const std::string& text) override;
    void StartProgress(int maximum) override;
    void StepProgress() override;
    void ProcessEvents() override;
    void ClearTrace() override;
    void TraceLine(const std::string& text) override;

private:
    db::Connection& conn_;
    shell::TSignInState& state_;
    submission::IncomeTaxFormatOptions options_;
    ui::QtReporter reporter_{this};
    std::unique_ptr<submission::IncomeTaxFormatRun> run_;
};

// The run form of the run under way; nothing between runs.
extern TFormGenIRASTxt* FormGenIRASTxt;
