// "Additional Employee record": one employee's year-end record at a time —
// the IRDX8A row of the basis year on its pages (IR8A details, IR8S overseas
// posting, residence, furniture and fittings with the benefit lines, hotel
// accommodation and home leave, other benefits, remarks, e-submission
// indicators) and the IR8A adjustment rows on the last page, whose "&Query"
// fills a row with the figures the IR8A build computes for the employee.
//
// The rules of the record (defaults of a new row, benefit-line values, days,
// the checks before a save) are in shell/emp_record.h; this form shows the
// rows, takes what the user types and applies them.
#pragma once

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/currency.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;

namespace ui {
class DataGrid;
}

namespace shell {
struct TSignInState;
class EmployeeBoxes;
}  // namespace shell

class TFormEmpRec : public QDialog {
    Q_OBJECT
public:
    // The connection and the state outlive the form. The state is the
    // session's: "&Query" runs the IR8A build with it.
    TFormEmpRec(db::Connection& conn, shell::TSignInState& state, QWidget* parent = nullptr);
    ~TFormEmpRec() override;

    // ---- Datasets
    db::Query wwQuery1;         // the user's employees of the basis year
    db::Table wwTableIRDX8A;    // IRDX8A of the shown employee and year
    db::Table wwTableIR8AREC;   // his benefit lines, with the code's DESC and RATE
    db::Query AdsQueryADJ;      // his IR8A_ADJ rows of the basis year

    // ---- State
    int DaysInYear = 365;
    std::string RecordYear;

    // ---- Controls
    QComboBox* wwDBLookupCombo1;  // employee code
    QComboBox* wwDBLookupCombo2;  // employee name
    QTabWidget* PageControl1;
    QWidget* TabSheetAdditional;  // "Additional Record"
    QWidget* TabSheetKind;        // "Value in Kind "
    QWidget* TabSheetHotel;       // "Value of Hotel Accomodation"
    QWidget* TabSheetContinue;    // "Continue"
    QWidget* TabSheetRemark;      // "Other Remark"
    QWidget* TabSheetMisc;        // "Misc"
    QWidget* TabSheetAdjust;      // "IR8A Adjustment"
    QLabel* LabelBonus;           // the bonus-declaration line
    QCheckBox* CheckBoxAddress;   // "Address?"
    ui::DataGrid* wwDBGrid1;      // the benefit lines
    QComboBox* wwDBComboBoxType;   // IR8A_ADJ.TYPE
    QComboBox* wwDBComboBoxBatch;  // IR8A_ADJ.BATCH_IND
    QLabel* LabelAdjustRow;        // "Row n of m"
    QPushButton* BitBtnAdjPrior;
    QPushButton* BitBtnAdjNext;
    QPushButton* BitBtnIRAS;       // "&Query"
    QPushButton* BitBtnNew;        // "&New"
    QPushButton* BitBtnEdit;       // "&Edit"
    QPushButton* BitBtnDelete;     // "&Delete"
    QPushButton* BitBtnSave;       // "&Save"
    QPushButton* BitBtnCancel;     // "&Cancel"
    QPushButton* BitBtnClose;      // "Close"
    QPushButton* BitBtnFirst;
    QPushButton* BitBtnPrev;
    QPushButton* BitBtnNext;
    QPushButton* BitBtnLast;
    QPushButton* BitBtnImport;     // "&Import"
    QMenu* PopupImport;

    // A bound control by its column ("NO_OF_DAY", "ADJ.GROSSWAGE" on the adjustment page).
    QWidget* Control(const std::string& column) const;

    // ---- Steps
    void FormCreate();
    void FormShow();
    // The employee in the code box: his three kinds of rows opened. False (and,
    // with `announce`, a message) when the list does not hold him.
    bool OpenEmployeeRecords(bool announce);
    // His IRDX8A row of the year, made when missing, put into edit.
    bool EnsureAppendix8ARow(bool announce);
    void SeedBenefitLines();
    void RecalcBenefitTotals();
    std::string CurrentEmployee() const;
    bool OnAdjustmentPage() const;

    void BitBtnNewClick();
    void BitBtnEditClick();
    void BitBtnDeleteClick();
    void BitBtnSaveClick();
    void BitBtnCancelClick();
    void BitBtnFirstClick(QObject* sender);
    void CheckBoxAddressClick();
    void BitBtnIRASClick();  // "&Query"
    void PageControl1Change(int previous);

    // A value typed into a bound control, as the control's signal hands it on.
    // False when it was refused (the control shows the stored value again).
    bool ControlEdited(QWidget* control);

    // Where the imports ask for their file; the file dialog unless a test sets it.
    std::function<QString(const QString& filter)> ChooseFile;
    // "Benefit In Kind -1", "Benefit In Kind -2  [Detailed]", "Fitting && Furniture".
    void RunBenefitImport(const std::string& kind);
    void BenefitInKind1Click();
    void mniBenefitInKind1Click();
    void FittingFurniture1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int r) override;

private:
    enum class Kind { Text, Money, Integer, Float, Date, List, Check };
    struct Choice {
        const char* code;
        const char* caption;
    };
    struct Binding {
        QWidget* widget;
        db::Dataset* ds;
        std::string field;
        Kind kind;
        std::string on, off;  // check boxes: the stored values
    };

    void BuildForm();
    QWidget* BuildAdditionalPage();
    QWidget* BuildKindPage();
    QWidget* BuildHotelPage();
    QWidget* BuildMoneyPage(const std::vector<std::pair<const char*, const char*>>& fields);
    QWidget* BuildRemarkPage();
    QWidget* BuildMiscPage();
    QWidget* BuildAdjustmentPage();
    QWidget* Bind(QWidget* parent, db::Dataset& ds, const char* field, Kind kind, int width = 0,
                  std::vector<Choice> choices = {});
    QWidget* BindCheck(QWidget* parent, const char* field, const QString& caption, const char* on, const char* off);
    void AddRow(QGridLayout* grid, int row, const QString& caption, QWidget* control, int column = 0);

    void LoadControls();
    void UpdateButtons();
    void UpdateVisibility();
    void ReopenLines();
    void ReopenAdjustments();
    void EnterBox(bool nameBox);
    void ApplyFieldRule(const std::string& field, const std::string& before);
    void SpreadDays();
    void PostPending();
    void CancelPending();
    int64_t Sharing();
    void LinesBeforePost(db::Dataset& ds);
    void PreviewLineTotal(int row, int column, const QString& typed);
    void LineEditGivenUp();
    void AdjustmentBeforePost(db::Dataset& ds);
    void Irdx8aBeforePost(db::Dataset& ds);
    bool Editing(const db::Dataset& ds) const;
    // Runs a handler; a database error is shown and the controls show the rows again.
    void Guarded(const std::function<void()>& fn);

    db::Connection& conn_;
    shell::TSignInState& state_;
    shell::EmployeeBoxes* boxes_ = nullptr;
    std::vector<Binding> bindings_;
    std::map<std::string, QWidget*> controls_;
    std::set<std::string> computed_;  // shown, not typed
    std::map<std::string, std::pair<std::string, core::Currency>> codes_;  // code -> description, rate
    std::vector<QWidget*> adjustedCpf_, variance_, borneEr_, borneEe_;  // shown or hidden with their switch
    bool loading_ = false;
    bool shown_ = false;
    bool validate_ = true;
    int lastPage_ = 0;
};
