// The sign-in dialog: user ID, password and print date. Its acceptance step
// decides whether the user may enter and loads his rights and employee filters
// into the sign-in state of the main form.
#pragma once

#include <QDialog>

#include <string>
#include <string_view>

#include "platform/core/date.h"
#include "platform/db/table.h"

class QLabel;
namespace ui {
class DateEdit;
}
class QLineEdit;
class QPushButton;
class TFormMain;

class TFormLogin : public QDialog {
    Q_OBJECT
public:
    // The sign-in state goes into `main` (the main form), whose session's
    // company connection the dialog's tables use. Runs the create step, which
    // opens them. The main form outlives the dialog.
    explicit TFormLogin(TFormMain& main, QWidget* parent = nullptr);
    ~TFormLogin() override;

    // Built-in IDs that need no PASS row.
    static constexpr const char* kAdministratorId = "PLOVEK";
    static constexpr const char* kSupervisorId = "QUILTBAY";

    db::Table TableUser;        // PASS by ID
    db::Table AdsTablePassTBL;  // PASSTBL by ID;MENU
    db::Table wwQueryTable2;    // PQUERY by CODE;ID (CQUERY for a moment in the acceptance step)
    db::Table wwTableServ;      // EMPSERV by EMP_NO;USERID
    db::Table TableEmp;         // EMPLOYEE by EMP_NO

    QLabel* LabelUser;
    QLineEdit* EditUser;
    QLabel* LabelPwd;
    QLineEdit* EditPwd;
    QLabel* LabelDate;
    ui::DateEdit* wwDBDateTimePicker1;
    QPushButton* BitBtn1;  // "&Login"
    QPushButton* BitBtn2;  // "&Logout"

    // Presses of Login since the program started or the last sign-in, from 1;
    // kept in the sign-in state, so a new dialog does not start afresh.
    int& LoginAttempts();
    bool LoginOk = false;
    std::string LogoutFlag;  // "T": close without a sign-in

    // Shows the dialog modally; true when a user signed in.
    bool ExecuteLogin();
    void FormCreate();
    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    // The acceptance step: whether the dialog may close now. Every close of the
    // dialog passes here; only a close asked for by the Login button can sign in.
    bool FormCloseQuery();

    // The print date chosen; the acceptance step of a sign-in puts it into the state.
    core::Date PrintDate() const;

    void done(int r) override;
    void reject() override;  // Esc and the window's close: Logout

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The administrator's password from PAYPARA1 of the basis year; empty when
    // there is no such row (or no password), which refuses the built-in sign-in.
    std::string AdministratorPassword();
    bool IsAdministratorPassword(const std::string& typed);
    std::string TypedId() const;
    bool AcceptBuiltIn(const std::string& id);
    bool AcceptUser(const std::string& id);
    void ApplyCustomerBranch(bool tell);
    void ApplyPrinter(const std::string& printer);
    void RequestClose();

    TFormMain* main_;
    std::string typed_;             // the password of the Login press being handled; wiped after it
    bool supervisorVerified_ = false;  // the Login press verified the supervisor's password
    bool closeByLogin_ = false;     // the close being handled was asked for by the Login button
    bool closeRequested_ = false;
};

// Whether the user holds the menu right: the built-in IDs hold every right;
// anyone else needs the row (ID, menu) of PASSTBL with ACCESS true. `security`
// is PASSTBL on its key ID;MENU, opened when closed.
bool HasMenuAccess(db::Table& security, std::string_view userId, std::string_view menu);
