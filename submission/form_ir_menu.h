// The Income Tax Format dialog: the five output file names and the run's
// options, and "&Generate", which runs the pre-generation checks, marks the
// foreign addresses, starts the writer on its run form and, when the run
// logged validation messages, removes the files this run wrote.
//
// The main menu's "Income Tax Format" opens it through ShowIncomeTaxFormat.
#pragma once

#include <QDialog>
#include <QString>

#include <string>

#include "platform/db/table.h"
#include "submission/income_tax_run.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

class TFormIRMenu : public QDialog {
    Q_OBJECT
public:
    // Runs the create step at once. The connection and the state must outlive the dialog.
    TFormIRMenu(db::Connection& conn, shell::TSignInState& state, QWidget* parent = nullptr);
    ~TFormIRMenu() override;

    QGroupBox* GroupBox1;  // "File Detail"
    QLabel* Label1;        // "IR8A"
    QLabel* Label2;        // "IR8S"
    QLabel* Label3;        // "Appendix 8A"
    QLabel* Label4;        // "IR8A Supplement"
    QLabel* Label5;        // "IR8AB "
    QLineEdit* Edit1;      // IR8A file
    QLineEdit* edt8S;      // IR8S file
    QLineEdit* edt8a;      // Appendix 8A file
    QLineEdit* edtSUPP;    // IR8A Supplement file
    QLineEdit* EditIR8AB;  // base name of the Appendix 8B files
    QPushButton* Button3;  // "..." beside the IR8A name: the path dialog

    QCheckBox* CheckBoxIr8a;         // "Generate  IR8A Supplement File ?"
    QComboBox* wwDBComboBoxBATCH;    // "Original" = "O", "Amendment" = "A"
    QComboBox* wwDBComboBoxCPF;      // not read by this format's run
    QCheckBox* CheckBoxResident;     // "Auto Compute Residence Value"
    QCheckBox* chkZero;              // hidden here: a zero submission is not offered in this format
    QCheckBox* chkIR21;              // "Excludes Foreign Worker with IR21 submission?"

    QLabel* LabelIR8A;
    QLabel* LabelCountIR8S;
    QLabel* LabelCountAP8A;
    QLabel* LabelCountIR8AB;
    QLabel* LabelIR8ASUP;
    QLabel* lblAmendment;

    QPushButton* BitBtn2;  // "&Generate"
    QPushButton* BitBtn1;  // "&Close"

    db::Table TableIRPara;  // IR8APARA on YEAR, read at creation only

    // 0 at the start of Generate, 99 when a check stopped it.
    int Tag = 0;
    // The last folder the path dialog chose.
    std::string OutputFolder;

    void FormCreate();
    void Button3Click();
    void BitBtn2Click();

    // What the run reads from the dialog.
    submission::IncomeTaxFormatOptions Options() const;
    // The outcome of the last run that returned (its employer, selection, counts and message).
    submission::IncomeTaxFormatOutcome LastOutcome;

private:
    void BuildForm();
    void ShowLabels(const submission::IncomeTaxCountTexts& counts);

    shell::TSignInState& state_;
    db::Connection& conn_;
};

// The dialog while the menu command runs.
extern TFormIRMenu* FormIRMenu;

// The main menu's "Income Tax Format": creates the dialog without an owner,
// shows it modally and releases it; FormIRMenu is cleared also when an error
// ends it.
void ShowIncomeTaxFormat(db::Connection& conn, shell::TSignInState& state);
