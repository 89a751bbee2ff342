// "Stock Option Data Entry": one employee's Appendix 8B pages of the basis
// year, one plan section a tab, the gains computed as each row is saved
// (shell/share_gains.h). Rows come only as whole pages from "&New" and go
// only with "&Delete"; "&Recalculate" computes every listed employee's rows
// again (shell/share_options.h).
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/table.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QComboBox;

namespace ui {
class DataGrid;
}

namespace shell {
struct TSignInState;
class EmployeeBoxes;
}  // namespace shell

class TFormShare : public QDialog {
    Q_OBJECT
public:
    // Works on the company connection with the sign-in state; both outlive the form.
    TFormShare(db::Connection& conn, const shell::TSignInState& state, QWidget* parent = nullptr);
    ~TFormShare() override;

    // The user's employees of the basis year, by number or, once the name
    // box was entered, by name.
    db::Query wwQuery1;
    // APPD8B on its key, ranged to the employee, year, page and the tab's section.
    db::Table wwTable1;

    QComboBox* wwDBLookupCombo1;  // employee code (columns Code, Name, Department)
    QComboBox* wwDBLookupCombo2;  // employee name (columns Name, Code)
    QCheckBox* CheckBox1;         // "Populate RCB No"
    QTabWidget* PageControl1;
    QWidget* TabSheet1;  // "Employee Stock Option"                   A_ESOP
    QWidget* TabSheet2;  // "Enterprise Real Employee Stock Option"   B_EESOP
    QWidget* TabSheet3;  // "Company Stock Option"                    C_CSOP
    QWidget* TabSheet4;  // "Start-UPs Option"                        D_ERIS
    QWidget* TabSheet5;  // "Remark"                                  REM
    ui::DataGrid* wwDBGrid1;  // shown on the tab in view, 1 to 4
    QLineEdit* DBEdit1;       // REMARK1
    QLineEdit* DBEdit2;       // REMARK2
    QPushButton* BitBtn3;     // "&New"
    QPushButton* BitBtn5;     // "&Delete"
    QPushButton* BitBtn4;     // "&Save"
    QPushButton* BitBtnReCal; // "&Recalculate"
    QPushButton* BitBtnFirst;
    QPushButton* BitBtnPrev;
    QPushButton* BitBtnNext;
    QPushButton* BitBtnLast;
    QSpinBox* SpinEdit1;      // "Next Page No"
    QPushButton* BitBtn1;     // "Close"

    // The employee shown (the code box's number while the list stands on him).
    std::string CurrentEmployee() const;
    int PageNo() const;
    // The section of the tab in view ("A_ESOP" ... "REM").
    std::string Section() const;

    void GTForm1GTOnShow();
    void BitBtn3Click();      // "&New"
    void BitBtn5Click();      // "&Delete"
    void BitBtn4Click();      // "&Save"
    void BitBtnReCalClick();  // "&Recalculate"
    void BitBtnFirstClick(QObject* sender);  // also previous, next, last
    void SpinEdit1Change(int value);
    void PageControl1Change();
    void wwTable1BeforePost(db::Dataset& ds);
    bool wwQuery1FilterRecord(db::Dataset& row);
    // Shows the employee's rows of the page and tab in view again.
    void ReloadRows();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int r) override;

private:
    void BuildForm();
    void SetGridColumns();
    void EnterBox(bool nameBox);
    void ShowRemarks();
    void EditRemark(const char* field, const QString& text);
    void SetPageQuietly(int page);
    void PostPending();  // a row being edited is saved

    db::Connection& conn_;
    const shell::TSignInState& state_;
    shell::EmployeeBoxes* boxes_ = nullptr;
    int page_ = 1;  // the page shown: the box's value once taken
    bool shown_ = false;
    bool loadingRemarks_ = false;
};
