// The Crimson Logic Format dialog: the five output file names and the run's
// options, and "&Generate", which runs the pre-generation checks, marks the
// foreign addresses and starts the run on its run form. The run keeps all its
// files or none; the dialog shows its counts and its end: the error listing,
// or the message that names what was written.
//
// The main menu's "Crimson Logic Format" opens it through ShowCrimsonLogicFormat.
#pragma once

#include <QDialog>

#include <string>

#include "platform/db/table.h"
#include "submission/segment_run.h"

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

class TFormGenerate : public QDialog {
    Q_OBJECT
public:
    // Runs the create step at once. The connection and the state must outlive the dialog.
    TFormGenerate(db::Connection& conn, shell::TSignInState& state, QWidget* parent = nullptr);
    ~TFormGenerate() override;

    QGroupBox* GroupBox1;  // "File Detail"
    QLabel* Label1;        // "IR8A"
    QLabel* Label2;        // "IR8S"
    QLabel* Label3;        // "Appendix 8A"
    QLabel* Label4;        // "IR8A Supplement"
    QLabel* Label5;        // "IR8AB "
    QLineEdit* Edit1;      // IR8A file
    QLineEdit* Edit2;      // IR8S file
    QLineEdit* Edit3;      // Appendix 8A file
    QLineEdit* Edit4;      // IR8A Supplement file
    QLineEdit* EditIR8AB;  // Appendix 8B file
    QPushButton* Button3;  // "..." beside the IR8A name: the path dialog

    QCheckBox* CheckBoxIr8a;       // "Generate  IR8A Supplement File ?"
    QComboBox* wwDBComboBoxBATCH;  // "Original" = "O", "Amendment" = "A"
    QComboBox* wwDBComboBoxCPF;    // "CPF " = "0", "Designated Pension/Provident Fund" = "1"
    QCheckBox* CheckBoxResident;   // "Auto Compute Residence Value"
    QCheckBox* chkZero;            // "Global update IRAS submission to zero values?"
    QCheckBox* chkIR21;            // "Excludes Foreign Worker with IR21 submission?"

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

    // What the run takes from the dialog.
    submission::crimson::CrimsonLogicOptions Options() const;
    // The outcome of the last run (none before the first).
    const submission::crimson::CrimsonLogicOutcome* LastOutcome() const { return last_.get(); }

private:
    void BuildForm();
    void ShowOutcome(const submission::crimson::CrimsonLogicOutcome& out);

    shell::TSignInState& state_;
    db::Connection& conn_;
    std::unique_ptr<submission::crimson::CrimsonLogicOutcome> last_;
};

// The dialog while the menu command runs.
extern TFormGenerate* FormGenerate;

// The main menu's "Crimson Logic Format": creates the dialog, shows it
// modally and releases it; FormGenerate is cleared also when an error ends it.
void ShowCrimsonLogicFormat(db::Connection& conn, shell::TSignInState& state, QWidget* menu = nullptr);
