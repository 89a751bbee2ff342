// "Global Employee Update ": the basis year's global allowance (a yearly
// amount the IR8A build grants every qualifying employee, prorated) kept in
// the year's IR8APARA row, and the global remark written into every listed
// employee's Appendix 8A record (shell/global_remark.h).
#pragma once

#include <QDialog>

#include "platform/db/table.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace shell {
struct TSignInState;
}

class TFormGlobal : public QDialog {
    Q_OBJECT
public:
    TFormGlobal(db::Connection& conn, const shell::TSignInState& state, QWidget* parent = nullptr);
    ~TFormGlobal() override;

    db::Table wwTablePara;  // IR8APARA on the basis year's row

    QTabWidget* PageControl1;
    QLineEdit* DBEditALLW;       // "Yearly Amount"
    QComboBox* wwDBComboMethod;  // "Method"
    QComboBox* wwDBComboGroup;   // "Type payment"
    QPushButton* BitBtnSave;     // "&Save"
    QComboBox* ComboBoxField;    // "Remark Field"
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QPushButton* Button1;        // "Process"
    QPushButton* BitBtnClose;    // "Close"

    void FormCreate();
    void Button1Click();
    void BitBtnSaveClick();
    // A value typed or chosen on the allowance page; false when refused.
    bool AllowanceEdited(QWidget* control);

protected:
    void done(int r) override;

private:
    void LoadControls();
    bool Editing() const;

    db::Connection& conn_;
    const shell::TSignInState& state_;
    bool loading_ = false;
};
