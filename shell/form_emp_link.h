// Linked employees: one person under two employee numbers in the same basis
// year (a leaver re-hired under a new number, a transfer) is reported once.
// EMPMERGE says which number (EMP_NO1) folds into which (EMP_NO2); the IR8A
// build merges by it and the submission files take the merged hire date from it.
// Links are typed by hand or generated from the employees' shared income tax
// reference numbers (INCOME_TAX_AC_NO).
#pragma once

#include <QDialog>
#include <QSize>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/db/table.h"
#include "shell/signin_state.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;

namespace ui {
class DataGrid;
}

namespace shell {

// Why a link may not be stored, or empty text when it may. A link without a
// first number is a row still being typed and passes; otherwise both numbers
// must be employees, differ, the first must not be linked already, and the
// link must not close a circle. `self` is the stored row being changed (an
// invalid bookmark for a new row), so that its old version is not held against it.
std::string CheckEmployeeLink(db::Connection& c, const std::string& empNo1, const std::string& empNo2,
                              db::Bookmark self = {});

// Makes every post of the table (EMPMERGE) pass CheckEmployeeLink; a refusal
// throws db::Error with the message and leaves the record in edit.
void InstallEmployeeLinkRule(db::Table& links);

int64_t CountEmployeeLinks(db::Connection& c);
// Deletes every link, in one statement.
void ClearEmployeeLinks(db::Connection& c);

// Rebuilds the links from shared tax numbers of the basis year (state.BasisYear),
// after deleting every link, hand-made ones included. Blank numbers (NULL,
// empty or blanks) link nothing; with state.MultiCompany, holders in different
// companies are not linked. Tells the user the outcome through the dialog
// service and returns the number of links in the table afterwards.
int64_t GenerateEmployeeLinks(db::Connection& c, const TSignInState& state);

}  // namespace shell

class TFormEmpLink : public QDialog {
    Q_OBJECT
public:
    // The connection (the session's company) and the state must outlive the form.
    TFormEmpLink(db::Connection& conn, shell::TSignInState& state, QWidget* parent = nullptr);
    ~TFormEmpLink() override;

    // What the "Parameters" command runs before the parameter form: the form
    // created unseen, its hidden generation command, and released again.
    // Generates only while there is no link at all.
    static void GenerateWhenEmpty(db::Connection& conn, shell::TSignInState& state);

    db::Table wwTable1;  // EMPMERGE in EMP_NO1 order, with both employees' names

    ui::DataGrid* wwDBGrid1;
    QPushButton* BitBtn3;  // "Generate"
    QPushButton* BitBtn2;  // "Clear All"
    QPushButton* Button1;  // hidden: generate when empty
    QPushButton* BitBtn1;  // "Close"

    // The row being typed: a new link, added by BitBtnAdd.
    QLabel* LabelEmpNo1;
    QComboBox* ComboEmpNo1;
    QLabel* LabelEmpNo2;
    QComboBox* ComboEmpNo2;
    QLabel* LabelHiredDate;
    QLineEdit* EditHiredDate;  // DD/MM/YYYY; empty: the hire date of the first number
    QPushButton* BitBtnAdd;

    void FormCreate();
    void FormShow();
    // Asks "save record ?" when a row is being edited or typed; false keeps the form open.
    bool FormCloseQuery();

    void BitBtn3Click();
    void BitBtn2Click();
    void Button1Click();
    // Stores the typed link; false (with the reason shown) when it was refused.
    bool BitBtnAddClick();
    void wwDBGrid1KeyDown(QKeyEvent* event);

    // True when a link is being edited in the table or typed in the entry row.
    bool RowPending() const;
    // The employees the number boxes offer (EMP_NO, EMP_NAME, HIRED_DATE,
    // LAST_PAYMENT_DATE), read on first use.
    QStandardItemModel& EmployeeList();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void wwTable1CalcFields(db::Dataset& ds);
    std::string EmployeeName(const std::string& empNo);
    void ClearEntry();
    void ApplyColumns();
    void RefreshLinks();

    shell::TSignInState& state_;
    db::Connection& conn_;
    db::Table employees_;  // EMPLOYEE by its key, for the names of the grid
    std::unordered_map<std::string, std::string> names_;
    QStandardItemModel* employeeList_ = nullptr;  // a child of the form, read on first use
    QSize designSize_;
};
