// "Employee Voluntary Contribution Setup": one employee's monthly voluntary
// CPF rates (EMPVOL) for the basis year and the next. "Add" seeds the months
// he lacks from his standing rates; the grid edits the rates.
#pragma once

#include <QDialog>

#include <string>

#include "shell/employee_boxes.h"
#include "shell/data_module_emp.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace shell {
struct TSignInState;
}
namespace ui {
class DataGrid;
}

class TFormVol : public QDialog {
    Q_OBJECT
public:
    TFormVol(db::Connection& conn, const shell::TSignInState& state, QWidget* parent = nullptr);
    ~TFormVol() override;

    db::Table wwTableVol;  // EMPVOL by EMP_NO;PERIOD, ranged to the employee and the two years
    db::Query wwTableEmp;  // the user's employees of the basis year (his scope and filter)
    db::Table wwTableGroup;  // PGRP_TRX by PAY_GROUP;PERIOD: the employment windows

    QComboBox* wwDBLookupComboNo;
    QComboBox* wwDBLookupComboName;
    QCheckBox* CheckBox1;  // only employees with a standing voluntary rate
    ui::DataGrid* wwDBGrid1;
    QPushButton* BitBtnFirst;
    QPushButton* BitBtnPrev;
    QPushButton* BitBtnNext;
    QPushButton* BitBtnLast;
    QPushButton* BitBtn1;  // "Add"
    QPushButton* BitBtn3;  // "Delete"
    QPushButton* BitBtn2;  // Close

    const std::string& RangeStart() const { return rangeStart_; }
    const std::string& RangeEnd() const { return rangeEnd_; }
    std::string CurrentEmployee() const { return boxes_->Code(); }

    void FormCreate();
    // Moves the list by the sender's name (any other sender: stays) and shows the employee.
    void BitBtnFirstClick(QObject* sender);
    void BitBtn1Click();
    void BitBtn3Click();
    void CheckBox1Click();
    bool wwTableEmpFilterRecord(db::Dataset& row);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowEmployeeRows();

    db::Connection& conn_;
    const shell::TSignInState& state_;
    std::string rangeStart_, rangeEnd_;
    shell::PayGroupWindows windows_;
    shell::EmployeeBoxes* boxes_ = nullptr;
    bool shown_ = false;
};
