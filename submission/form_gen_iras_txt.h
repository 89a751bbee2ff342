// The Income Tax Format run form ("Progress Indicator"): its creation prepares
// the run, GenerateTextFiles starts it, the form shows the progress and the
// counts, carries Cancel, and at the end shows the error listing or the run's
// final message. Everything the run decides lives in the run.
//
// It belongs to the generator dialog and is modal to the whole program while
// shown: the dialog hides itself during the run, and the main menu's modal
// loop would otherwise keep every click and key from it. Esc and closing the
// window ask to cancel, as the Cancel button does.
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
    // reports it as failed. owner: the window that starts the run.
    TFormGenIRASTxt(db::Connection& conn, shell::TSignInState& state, submission::IncomeTaxFormatOptions options,
                    QWidget* owner = nullptr);
    ~TFormGenIRASTxt() override;

    QLabel* Label1;          // progress text
    QProgressBar* ProgressBar1;
    QPushButton* Button1;    // "&Cancel", "&Close" after the run
    QLabel* LabelCounts;     // the run's counts once it is done

    void FormCreate();
    void Button1Click();
    // The run, then the end of the run form's part: "&Close", the form
    // hidden, and the listing when messages were logged; the run's final
    // message ("-- COMPLETED PROCESS --" or that it was stopped or failed, with
    // the employer, the selection and the counts) when not.
    submission::IncomeTaxFormatOutcome GenerateTextFiles();

    submission::IncomeTaxFormatRun* Run() { return run_.get(); }

    // submission::IncomeTaxRunView
    void ShowStatus(const std::string& text) override;
    void StartProgress(int maximum) override;
    void StepProgress() override;
    void ProcessEvents() override;
    void ClearTrace() override;
    void TraceLine(const std::string& text) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool Running() const;

    db::Connection& conn_;
    shell::TSignInState& state_;
    submission::IncomeTaxFormatOptions options_;
    ui::QtReporter reporter_{this};
    std::unique_ptr<submission::IncomeTaxFormatRun> run_;
};

// The run form of the run under way; nothing between runs.
extern TFormGenIRASTxt* FormGenIRASTxt;
