// "Period Initialize": the dialog that starts the CPF recalculation. F10 shows
// the hidden options, F11 clears the basis year's bonus records; "&Process"
// runs the recalculation with its progress in "Payroll Initialization" and,
// when the run wrote warnings, previews the error checking report.
#pragma once

#include <QDialog>

#include <string>

#include "computation/cpf_recalc_run.h"

class QCheckBox;
class QLabel;
class QPushButton;
class TFormInit;

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

class TFormPrdInit : public QDialog {
    Q_OBJECT
public:
    // The connection and the state must outlive the form.
    TFormPrdInit(db::Connection& conn, const shell::TSignInState& state, QWidget* parent = nullptr);
    ~TFormPrdInit() override;

    QLabel* Panel1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QPushButton* BitBtn1;  // "&Process"
    QPushButton* BitBtn3;  // "&Cancel"
    QCheckBox* CheckBox1;
    QCheckBox* CheckBoxClear;
    QCheckBox* CheckBoxExclude;
    QCheckBox* CheckBoxCPFMax;  // never shown
    TFormInit* FormInit;        // the run's progress window

    // Set by the main menu before the dialog is shown; the run always walks the
    // whole year from January and the first cycle.
    void SetStartPeriod(std::string p) { StartPeriod = std::move(p); }
    void SetStartCycle(std::string c) { StartCycle = std::move(c); }

    void FormShow();
    void FormKeyDown(int key);
    void BitBtn1Click();

    // The options as the dialog's boxes give them.
    computation::CpfRecalcOptions Options() const;
    // The outcome of the last run ("&Process").
    const computation::CpfRecalcOutcome& LastOutcome() const { return outcome_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    db::Connection& conn_;
    const shell::TSignInState& state_;
    std::string StartPeriod, StartCycle;
    computation::CpfRecalcOutcome outcome_;
};
