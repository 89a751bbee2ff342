// The year-end print dialog ("IR8A Form Dialog"): the user picks the
// employees (a range of employee numbers, a sort order, marked employees,
// departments and cost centres) and the options of the IR8A build, and one
// output button runs the build and the report of the dialog's ReportKind:
// printed and previewed, or stored as one PDF per employee. The "Residence
// Value Report" button previews the build's diagnostic trail. The dialog
// keeps the company option "Auto Compute Residence Value" in PAYPARA.
//
// A menu command creates the dialog for one ReportKind (SetUpForKind gives
// each kind its caption and controls), shows it modally and deletes it;
// ShowPrintDialog does all of that. The dialog owns the user's IR8A work rows
// of its runs (computation::UserWorkRows): they go when it is deleted.
//
// Each output button hands the run its own output (print, preview,
// generate): Enter in another control previews, never prints. While a run
// goes, every run button is disabled and a second run is refused; buttons
// and cursor come back on every way out.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "computation/user_work_rows.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/desktop_open.h"
#include "platform/ui/grid.h"
#include "printing/print_options.h"
#include "printing/print_run.h"
#include "printing/residence_value_report.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QStandardItemModel;
class TDataModuleEmp;

namespace shell {
struct Session;
struct TSignInState;
}

class TQrFormMenu : public QDialog {
    Q_OBJECT
public:
    // Runs FormCreate. The connection and the state must outlive the dialog.
    TQrFormMenu(db::Connection& conn, shell::TSignInState& state, QWidget* parent = nullptr);
    // FormDestroy: a changed residence option is kept; the user's IR8A work rows go with workRows_.
    ~TQrFormMenu() override;

    int ReportKind = 0;  // set by the creator before showing
    char OutputKind = 0; // "P", "V" or "G": the output button of the last run (0 before any)

    // ---- Pages
    QTabWidget* PageControl1;  // "MAIN", "EMPLOYEE", "DEPARTMENT", "COST CENTRE"
    QWidget* TabMain;

    // ---- Sort and range
    QComboBox* wwDBComboBox1;        // "Sorted  By"
    QComboBox* wwDBLookupComboEmp1;  // "Employee": the first employee number of the range
    QComboBox* wwDBLookupComboEmp2;  // "To": the last

    // ---- Print options
    QGroupBox* GroupBox2;
    QCheckBox* CheckBox1;
    QCheckBox* chkIR8A;
    QCheckBox* CheckBoxSuppOnly;
    QCheckBox* CheckBoxIR8E;
    QCheckBox* CheckBoxEmp;
    QCheckBox* chkYRS;
    QCheckBox* CheckBoxPostal;
    QCheckBox* chkDept;
    QCheckBox* chkCustomEA;
    QCheckBox* CheckBoxDos;

    // ---- Build options
    QGroupBox* GroupBox3;
    QCheckBox* CheckBoxRound;
    QCheckBox* CheckBoxResident;  // PAYPARA.COMPUTE_RESIDENCE
    QCheckBox* chkZero;
    QCheckBox* chkRound;
    QCheckBox* chkStatement;
    QCheckBox* chkIR21;
    QComboBox* cbbBATCH;          // "Original record" "O", "Amended record" "A"
    QLabel* LabelFundName;
    QComboBox* wwDBComboBoxCPF;   // "CPF " "0", "Designated Pension/Provident Fund" "1"
    QCheckBox* chk1;
    QLabel* LabelIRAS;
    QLineEdit* edtIRAS;
    QPushButton* SpeedButton2;

    // ---- Counts
    QGroupBox* GroupBox1;
    QLabel* lblORIGINAL;
    QLabel* lblLBL_IR8A;
    QLabel* LabelEmp;
    QLabel* lblLBL_IR8A_A;
    QLabel* Label1;
    QLabel* lblLBL_IR8IR21;

    // ---- Buttons
    QPushButton* Preview;  // "&Print"
    QPushButton* Button1;  // "Pre&view"
    QPushButton* btnPDF;   // "&Generate"
    QPushButton* btn1;     // "Residence Value Report"
    QPushButton* BitBtn1;  // "&Close"

    // ---- Selection grids
    QLineEdit* EditSearch;  // incremental search over the employee grid
    ui::DataGrid* wwDBGrid1;
    ui::DataGrid* wwDBGridDEP;
    ui::DataGrid* wwDBGridCST;

    // ---- Datasets
    db::Query AdsQuerySerachDep;   // departments (CODE category DEP)
    db::Query AdsQuerySearchCost;  // cost centres (CODE category CST)
    std::unique_ptr<printing::ResidenceValueReport> residence;

    // ---- Steps
    void FormCreate();
    void FormShow();
    void RebuildEmployeeLookups();
    // The output buttons: the range check, then the run of ReportKind with this output.
    void Button1Click(printing::Output output);
    void btn1Click();
    void CheckBox1Click();
    void CheckBoxDosClick();
    // "Print in DOS mode ?" is offered on the IR8A report once "Print on
    // presealed envelop form ?" is ticked: "&Print" then sends the forms as
    // raw text to the character printer and shows the lines in the viewer.
    void OfferTextMode();
    void chk1Click();
    void SpeedButton2Click();

    // Everything a run reads, copied from the controls.
    printing::PrintChoices Choices() const;
    // The build options of a run step over this dialog's choices.
    computation::BuildOptions BuildOptions(printing::RunStep step) const
    {
        return printing::BuildOptionsFor(step, Choices());
    }
    // Whether a run is going (every run button is disabled then).
    bool Busy() const { return busy_; }
    // The last run's outcome (tests, the menu).
    const std::optional<printing::PrintRunOutcome>& LastRun() const { return lastRun_; }

    // Where the output buttons' pages go; the preview window by default.
    void SetOutput(printing::ReportOutput* output) { output_ = output; }
    // Options of the PDF runs (where the private folder is made).
    printing::PdfRunOptions PdfOptions;
    // The settings file with the presealed stationery's offset; the program's ZEMRA.ini when empty.
    std::string PresealedSettingsFile;
    // Where the IR8A data export goes once written; the desktop's opener when none.
    run::FileOpener* Opener = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildForm();
    // Sets the range lists from the employee module's Query1 (keeping the texts).
    void FillRangeLists();
    // Marks the dialog busy and disables the run buttons until the guard goes.
    class BusyGuard;
    void ShowCounts(const computation::BuildOutcome& build);
    // Stores the residence box when it differs from the company's option, at
    // the start of a run and for a user who may write it.
    void SaveResidenceSetting();
    std::vector<std::string> MarkedCodes(ui::DataGrid* grid, const char* field) const;

    db::Connection& conn_;
    shell::TSignInState& state_;
    // The rows every run of the dialog builds; deleted last, after the datasets are closed.
    computation::UserWorkRows workRows_;
    std::unique_ptr<TDataModuleEmp> emp_;
    QStandardItemModel* rangeModel_;
    bool busy_ = false;
    // The company's "Auto Compute Residence Value" as stored.
    bool residenceSaved_ = true;
    std::optional<printing::PrintRunOutcome> lastRun_;
    printing::WindowOutput windowOutput_;
    ui::DesktopOpener desktopOpener_;
    printing::ReportOutput* output_;
};

namespace printing {

// An editable look-up box over a two-column model (code, description) whose
// drop-down shows both columns as a table.
QComboBox* MakeLookupCombo(QWidget* parent, const char* name, QStandardItemModel* model);

// What the menu command of a report kind sets before showing: the caption
// and which controls are offered.
void SetUpForKind(TQrFormMenu& dialog, int reportKind);

// The tip of "Export IRAS data to excel?" where the report cannot export.
inline constexpr const char* kExportElsewhere =
    "The IRAS data is exported to Excel from the IR8A Form Print Dialog and the IR8A listings, "
    "not from this report.";

// The main menu's print commands: creates the dialog for the kind, shows it
// modally and deletes it (also when an error ends it).
void ShowPrintDialog(shell::Session& session, int reportKind, QWidget* parent = nullptr);

}  // namespace printing
