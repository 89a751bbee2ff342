// The Income Tax Format dialog: the generator dialog (TFormSubmissionMenu)
// whose run is the Income Tax Format run on its run form TFormGenIRASTxt.
// A zero submission is not offered and the fund's choice is not read.
//
// The main menu's "Income Tax Format" opens it through ShowIncomeTaxFormat.
#pragma once

#include "submission/form_submission_menu.h"
#include "submission/income_tax_run.h"

class TFormIRMenu : public TFormSubmissionMenu {
    Q_OBJECT
public:
    // Runs the create step at once. The connection and the state must outlive the dialog.
    TFormIRMenu(db::Connection& conn, shell::TSignInState& state, QWidget* parent = nullptr);
    ~TFormIRMenu() override;

    QLineEdit* edt8S;    // IR8S file
    QLineEdit* edt8a;    // Appendix 8A file
    QLineEdit* edtSUPP;  // IR8A Supplement file

    // What the run reads from the dialog.
    submission::IncomeTaxFormatOptions Options() const;
    // The outcome of the last run that returned (its employer, selection, counts and message).
    submission::IncomeTaxFormatOutcome LastOutcome;

protected:
    bool CheckBeforeRun(submission::PreGenerationFixups& fixups, run::Reporter& reporter) override;
    shell::Writer GenerateWriter() const override { return shell::Writer::IncomeTaxFormatGenerate; }
    std::unique_ptr<TForm2> MakeRunForm() override;
    Shown Run(run::Reporter& reporter) override;
};

// The main menu's "Income Tax Format": creates the dialog without an owner,
// shows it modally and releases it.
void ShowIncomeTaxFormat(db::Connection& conn, shell::TSignInState& state);
