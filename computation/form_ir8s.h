// "IR8S FORM": one employee's twelve IR8S months of the basis year and his
// CPF refund rows, in two grids. "&New" fills what he lacks from his
// year-to-date CPF records (computation/ir8s_editor.h); the user then edits.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "shell/employee_boxes.h"
#include "shell/data_module_emp.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTabWidget;

namespace shell {
struct TSignInState;
}
namespace ui {
class DataGrid;
}

// Asked when the form closes with a month or refund row still in edit.
inline constexpr const char* kIR8SSaveChanges = "Save changes ?";

class TFormIR8SS : public QDialog {
    Q_OBJECT
public:
    // Works on the company connection with the sign-in state; both outlive the form.
    TFormIR8SS(db::Connection& conn, const shell::TSignInState& state, QWidget* parent = nullptr);
    ~TFormIR8SS() override;

    // The signed-in user's employees of the basis year (EMPSERV scope, his
    // filter and the current selection), by number or, once the name box was
    // entered, by name; the two boxes and the navigation buttons move it.
    db::Query wwQuery1;
    // The employee's months (IR8S on EMPCODE;PERIOD, ranged to the basis year)
    // and refund rows (IRREFUND on EMPCODE;YEAR1;RECNO, ranged to EditorYear).
    // Tables, not live queries: they read by pages and never keep a read open.
    db::Table wwTableIR8S;
    db::Table wwTableRefund;
    db::Table wwTableGroup;  // PGRP_TRX by PAY_GROUP;PERIOD: the employment windows

    QComboBox* wwDBLookupCombo1;  // employee code (columns Code, Name)
    QComboBox* wwDBLookupCombo2;  // employee name (columns Name, Code)
    QTabWidget* PageControl1;
    QWidget* TabSheetIR8S;    // "IR8S DETAILS"
    QWidget* TabSheetRefund;  // "REFUND INFO"
    ui::DataGrid* wwDBGrid3;  // IR8S
    ui::DataGrid* wwDBGrid2;  // IRREFUND
    QPushButton* BitBtnDelete;
    QPushButton* BitBtnSave;
    QPushButton* BitBtnCancel;
    QPushButton* BitBtnClose;
    QPushButton* BitBtnFirst;
    QPushButton* BitBtnPrev;
    QPushButton* BitBtnNext;
    QPushButton* BitBtnLast;
    QPushButton* BitBtnInsert;  // "&New"

    // The year the rows are kept for (BasisYear when the form is made).
    const std::string& EditorYear() const { return editorYear_; }
    // The employee whose rows are shown: the code box's text.
    std::string CurrentEmployee() const;

    void FormCreate();
    void FormShow();
    // Entering a box orders the list by its column, keeping its value.
    void wwDBLookupCombo1Enter();
    void wwDBLookupCombo2Enter();
    void BitBtnFirstClick(QObject* sender);  // also previous, next, last
    void BitBtnInsertClick();
    void BitBtnSaveClick();
    void BitBtnCancelClick();
    void BitBtnDeleteClick();
    void wwDBGrid3KeyDown(QKeyEvent* event);
    void ReopenEmployeeRows();

    // Row checks: the period of a month row (throws db::Error, the row stays
    // in edit) and the refund checks (information boxes; the row is posted).
    void wwTableIR8SBeforePost(db::Dataset& ds);
    void wwTableRefundBeforePost(db::Dataset& ds);
    bool wwQuery1FilterRecord(db::Dataset& row);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    void ReloadGrids();

    db::Connection& conn_;
    const shell::TSignInState& state_;
    std::string editorYear_;
    shell::PayGroupWindows windows_;
    shell::EmployeeBoxes* boxes_ = nullptr;
    bool shown_ = false;
};
