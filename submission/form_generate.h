// The Crimson Logic Format dialog: the generator dialog (TFormSubmissionMenu)
// whose run is the Crimson Logic Format run on its run form TForm2. A zero
// submission is offered and the fund's name may be chosen or typed.
//
// The main menu's "Crimson Logic Format" opens it through ShowCrimsonLogicFormat.
#pragma once

#include "submission/form_submission_menu.h"
#include "submission/segment_run.h"

class TFormGenerate : public TFormSubmissionMenu {
    Q_OBJECT
public:
    // Runs the create step at once. The connection and the state must outlive the dialog.
    TFormGenerate(db::Connection& conn, shell::TSignInState& state, QWidget* parent = nullptr);
    ~TFormGenerate() override;

    QLineEdit* Edit2;  // IR8S file
    QLineEdit* Edit3;  // Appendix 8A file
    QLineEdit* Edit4;  // IR8A Supplement file

    // What the run takes from the dialog.
    submission::crimson::CrimsonLogicOptions Options() const;
    // The outcome of the last run (none before the first).
    const submission::crimson::CrimsonLogicOutcome* LastOutcome() const { return last_.get(); }

protected:
    bool CheckBeforeRun(submission::PreGenerationFixups& fixups, run::Reporter& reporter) override;
    shell::Writer GenerateWriter() const override { return shell::Writer::CrimsonLogicFormatGenerate; }
    std::unique_ptr<TForm2> MakeRunForm() override;
    Shown Run(run::Reporter& reporter) override;

private:
    std::unique_ptr<submission::crimson::CrimsonLogicOutcome> last_;
};

// The main menu's "Crimson Logic Format": creates the dialog, shows it
// modally and releases it.
void ShowCrimsonLogicFormat(db::Connection& conn, shell::TSignInState& state, QWidget* menu = nullptr);
