// "Bonus Record": one employee's year-to-date CPF records of the basis year,
// a row per period and pay cycle, whose bonus and voluntary columns the user
// corrects. These are the payroll's own rows, so only a user with the write
// right (and not a view-only user) may change them; others only look.
#pragma once

#include <QDialog>

#include "platform/db/query.h"
#include "platform/db/table.h"

class QComboBox;
class QPushButton;
class QStandardItemModel;
class QTabWidget;

namespace shell {
struct TSignInState;
}
namespace ui {
class DataGrid;
}

class TFormBonus1 : public QDialog {
    Q_OBJECT
public:
    TFormBonus1(db::Connection& conn, const shell::TSignInState& state, QWidget* parent = nullptr);
    ~TFormBonus1() override;

    db::Query AdsQueryEmp;  // the user's employees (scope, filter, selection) by number
    db::Table AdsQuery1;    // YTDEMPL on EMPCODE;PERIOD;CYCLE, ranged to the employee's year

    QComboBox* wwDBLookupComboDlg1;  // "Employee#": EMP_NO, EMP_NAME
    QTabWidget* PageControl1;
    ui::DataGrid* wwDBGrid2;  // page "IR8A Bonus Record"
    QPushButton* BitBtn1;     // Close

    // Whether the user may change the rows: not view-only, and the write
    // right on the menu item.
    bool CanModify() const { return canModify_; }

    void FormShow();
    void wwDBLookupComboDlg1CloseUp();
    // Close: posts a row in edit, then closes; a failed post keeps the form open.
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    db::Connection& conn_;
    const shell::TSignInState& state_;
    QStandardItemModel* list_;
    bool canModify_ = false;
    bool shown_ = false;
};
