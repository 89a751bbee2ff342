// "Reports  Parameter": the pay-history dialog. The user picks a range of at
// most twelve payroll periods, a range of his employees, the print format and
// three layout options; "P&rocess" builds his pay-history rows
// (computation/pay_history_run.h) and previews the report, "Generate" (shown
// for the main menu's "E - Pay History") builds them and stores one PDF per
// employee. The dialog stays open after a run for the next one.
//
// The values are checked before a run: each period "YYYYMM" with a month from
// 01 to 12, at most twelve months, the employee range and the periods in
// order; a failing check says why, puts the focus back on the box and runs
// nothing. A build that is stopped (Esc in its progress) or fails keeps the
// user's earlier rows and shows no report. Both buttons write the user's
// pay-history rows: they are on the list of writing commands.
#pragma once

#include <QDialog>

#include <memory>
#include <optional>
#include <string>

#include "computation/pay_history_run.h"
#include "printing/pdf_run.h"
#include "printing/payhistory/qr_form_emp_ytd1.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class TDataModuleEmp;

namespace db {
class Connection;
}
namespace shell {
struct Session;
struct TSignInState;
}

namespace printing {

class ReportOutput;

class TQRprnForm : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Reports  Parameter";
    static constexpr const char* kReportId = "Pay-History-ByEmp";

    // FormCreate: the employee list of the two look-ups. The connection and
    // the state (the dialog sets its report id and printer) must outlive it.
    TQRprnForm(db::Connection& conn, shell::TSignInState& state, QWidget* parent = nullptr);
    ~TQRprnForm() override;

    QLabel* LabelPeriod;
    QComboBox* wwDBLookupComboPrd1;  // "From Period"
    QLabel* Label6;
    QComboBox* wwDBLookupComboPrd2;  // "To"
    QGroupBox* RadioGroupCycle;      // "Select Pay Cycle": shown only; every cycle is taken
    QRadioButton* RadioFullMonth;
    QCheckBox* SpecBox;              // "Included Special"
    QCheckBox* BonusBox;             // "Included Bonus"
    QLabel* LabelEmp;
    QComboBox* wwDBLookupComboEmp1;  // "Employee"
    QComboBox* wwDBLookupComboEmp2;
    QCheckBox* CheckBoxPgBrkDept;    // "New page for second half ?"
    QCheckBox* CheckBoxSort;         // "Sorted by Employee Name ?"
    QCheckBox* CheckBox1;            // "Hide Employee Header"
    QLabel* Label1;
    QComboBox* wwDBComboBox1;        // "Print Format": "Portrait Format" (0), "Landscape Format" (1)
    QPushButton* SpeedButton2;       // the printer
    QPushButton* Preview;            // "P&rocess"
    QPushButton* btnGenerate;        // "Generate"
    QPushButton* Exit;               // "E&xit"

    void FormShow();
    void PreviewClick();
    void btnGenerateClick();
    // The checks; false (told, focus on the box) when one fails.
    bool CheckPayHistoryParams();
    // The build, then the report: previewed, or one PDF per employee when
    // "Generate" is shown.
    void RunPayHistory();
    void SpeedButton2Click();
    void ExitClick();

    // The values of the controls.
    computation::PayHistoryOptions Options() const;

    // The report's view of the dialog's values.
    PayHistoryReportChoices ReportChoices() const;

    // The last build's and PDF run's outcomes (tests).
    const std::optional<computation::PayHistoryOutcome>& LastBuild() const { return lastBuild_; }
    const std::optional<TQRFormEmpYTD1::PdfRun>& LastPdfRun() const { return lastPdf_; }
    bool Busy() const { return busy_; }

    // Where the preview goes and where the PDF run makes its private folder (tests).
    ReportOutput* Output = nullptr;
    PdfRunOptions PdfOptions;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void StartRun(QPushButton* pressed);

    db::Connection& conn_;
    shell::TSignInState& state_;
    std::unique_ptr<TDataModuleEmp> emp_;
    QStandardItemModel* empModel_;
    std::optional<computation::PayHistoryOutcome> lastBuild_;
    std::optional<TQRFormEmpYTD1::PdfRun> lastPdf_;
    bool busy_ = false;
};

// The main menu's "&Pay History Report By Employee": the dialog on its
// preview path, shown modally and deleted.
void ShowPayHistoryDialog(shell::Session& session, QWidget* parent = nullptr);
// "E - Pay History": the IR8A build of the user's employees first (the PDF
// run's employees are those of its work rows, which go when the dialog
// closes), then the dialog with "Generate" and "Portrait Format".
void ShowEPayHistoryDialog(shell::Session& session, QWidget* parent = nullptr);

}  // namespace printing
