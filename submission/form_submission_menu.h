// The generator dialog of a submission format: the five output file names and
// the run's options, and "&Generate", which runs the pre-generation checks,
// marks the foreign addresses and starts the format's run with the run form
// as its progress window. The run keeps all its files or none and owns them;
// the dialog shows its end (the error listing when the run logged messages,
// then the message that names what was done) and its counts.
//
// The two formats' dialogs are twins: TFormIRMenu (Income Tax Format) and
// TFormGenerate (Crimson Logic Format) differ in their captions, the names
// of three boxes, the default names and folder, whether the fund's name may
// be typed and a zero submission is offered, and the run they start. All the
// rest lives here once.
#pragma once

#include <QDialog>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/table.h"
#include "platform/run/reporter.h"
#include "shell/write_rule.h"
#include "submission/income_tax_run.h"
#include "submission/output_folder.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TForm2;

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}
namespace submission {
class PreGenerationFixups;
}

class TFormSubmissionMenu : public QDialog {
    Q_OBJECT
public:
    // What tells one format's dialog from the other's.
    struct Format {
        const char* objectName;
        const char* caption;
        std::array<const char*, 3> boxNames;  // the IR8S, Appendix 8A and Supplement boxes
        submission::SubmissionFormat folder;
        const char* pathMode;  // of the path dialog
        const char* fileTag;   // after the company code in the default names
        const char* yearTag;   // "_" + the year of assessment before ".txt", or nothing
        bool fundTyped;        // the fund's name may be typed (the run writes it)
        bool zeroOffered;      // a zero submission is offered
        bool accelerators;     // the option labels carry their Alt keys
    };

    ~TFormSubmissionMenu() override;

    QGroupBox* GroupBox1;  // "File Detail"
    QLabel* Label1;        // "IR8A"
    QLabel* Label2;        // "IR8S"
    QLabel* Label3;        // "Appendix 8A"
    QLabel* Label4;        // "IR8A Supplement"
    QLabel* Label5;        // "IR8AB "
    QLineEdit* Edit1;      // IR8A file
    QLineEdit* EditIR8AB;  // Appendix 8B file (the Income Tax Format numbers its files from it)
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

protected:

    // What the dialog shows of a run that returned.
    struct Shown {
        run::Result outcome = run::Result::Failed;
        submission::IncomeTaxCountTexts counts;
        int amended = 0;
        std::vector<std::string> errorListing;
        std::string message;
    };

    // The derived dialog runs FormCreate once it is built.
    TFormSubmissionMenu(db::Connection& conn, shell::TSignInState& state, const Format& format, QWidget* parent);

    // The IR8S, Appendix 8A and Supplement boxes.
    QLineEdit* Box(int i) const { return boxes_.at(i); }
    // The five boxes: IR8A, IR8S, Appendix 8A, Supplement, Appendix 8B.
    std::array<QLineEdit*, 5> NameBoxes() const { return {Edit1, boxes_[0], boxes_[1], boxes_[2], EditIR8AB}; }

    // The format's checks before a run (grids through `fixups`); false (told) when no run may start.
    virtual bool CheckBeforeRun(submission::PreGenerationFixups& fixups, run::Reporter& reporter) = 0;
    // Generate's entry on the list of writing commands.
    virtual shell::Writer GenerateWriter() const = 0;
    // The run form the format's run shows its progress on.
    virtual std::unique_ptr<TForm2> MakeRunForm() = 0;
    // Creates the format's run with the reporter and runs it. An error while
    // preparing the run is thrown: nothing was written then.
    virtual Shown Run(run::Reporter& reporter) = 0;

    db::Connection& conn_;
    shell::TSignInState& state_;

private:
    void BuildForm();
    void ShowOutcome(const Shown& out);

    const Format& format_;
    std::array<QLineEdit*, 3> boxes_{};
};
