/*
 * Lists the mail-out employees with whether each has a mail password, and sets the password of the
 * employee on the grid's current row. Reload rebuilds the query and hands it to the grid.
 * ButtonSaveClick checks a typed pair and Button1Click takes a generated password; both end in
 * Store, which updates the row in a transaction, reloads the list and locates the same employee
 * again. The write rule for the signed-in user is applied once the dialog is built.
 */
#include "mailout/frm_chg_pass.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "mailout/mail_run.h"
#include "platform/core/date.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/write_rule.h"

TfrmChgPass::TfrmChgPass(db::Connection& conn, const shell::TSignInState& state, QWidget* parent)
    : QDialog(parent), conn_(conn), state_(state)
{
    setObjectName("frmChgPass");
    setWindowTitle(kCaption);
    auto* layout = new QVBoxLayout(this);
    wwDBGrid1 = new ui::DataGrid(this);
    wwDBGrid1->setObjectName("wwDBGrid1");
    wwDBGrid1->SetReadOnly(true);
    layout->addWidget(wwDBGrid1, 1);
    auto* entry = new QFormLayout;
    EditPassword = new QLineEdit(this);
    EditPassword->setObjectName("EditPassword");
    EditConfirm = new QLineEdit(this);
    EditConfirm->setObjectName("EditConfirm");
    for (QLineEdit* e : {EditPassword, EditConfirm}) {
        e->setEchoMode(QLineEdit::Password);
        // Sixteen matches the upper bound of CheckPassword; an entry shorter than eight characters
        // is still typed and is refused by the check.
        e->setMaxLength(16);
    }
    entry->addRow("New password", EditPassword);
    entry->addRow("Once more", EditConfirm);
    layout->addLayout(entry);
    auto* buttons = new QHBoxLayout;
    ButtonSave = ui::Button(this, "ButtonSave", "&Set Password");
    ButtonSave->setDefault(true);  // Enter in the password box sets it
    Button1 = ui::Button(this, "Button1", "Reset");
    BitBtn2 = ui::Button(this, "BitBtn2", "&Close");
    buttons->addWidget(ButtonSave);
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    connect(ButtonSave, &QPushButton::clicked, this, &TfrmChgPass::ButtonSaveClick);
    connect(Button1, &QPushButton::clicked, this, &TfrmChgPass::Button1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    Reload();
    resize(560, 480);
    shell::ApplyWriteRule(*this, state_);
}

// The grid is detached here because rows_ is only destroyed after this body, so the grid would
// otherwise briefly point at a freed query.
TfrmChgPass::~TfrmChgPass() { wwDBGrid1->SetDataset(nullptr); }

void TfrmChgPass::Reload()
{
    // Detached before the assignment below, which destroys the old query the grid is still
    // showing.
    wwDBGrid1->SetDataset(nullptr);
    rows_ = std::make_unique<db::Query>(conn_);
    db::Query& q = *rows_;
    // The mail-out list's employees (the user's, with an address and stored
    // forms of the year), less those who left before this month.
    q.SqlAdd("SELECT e.EMP_NO, e.EMP_NAME,");
    // Only whether E_PASS is set leaves the database, so the password itself never reaches the
    // grid.
    q.SqlAdd("CASE WHEN e.E_PASS IS NULL THEN 'No' ELSE 'Yes' END AS HAS_PASSWORD");
    q.SqlAdd("FROM EMPLOYEE e");
    q.SqlAdd("WHERE e.EMP_NO IN (SELECT s.EMP_NO FROM EMPSERV s, E_IRAS i");
    q.SqlAdd("  WHERE s.EMP_NO = i.EMPNO AND s.USERID = :USERID AND i.[YEAR] = :YEAR)");
    q.SqlAdd("AND e.EMAIL_AC_NO IS NOT NULL");
    q.SqlAdd("AND (e.TERMINATION_DATE IS NULL OR e.TERMINATION_DATE >= :MONTHSTART)");
    q.SqlAdd("ORDER BY e.EMP_NAME, e.EMP_NO");
    shell::ApplyTablePassword(q);
    q.ParamByName("USERID").SetAsString(state_.LoginUserId);
    q.ParamByName("YEAR").SetAsString(state_.BasisYear);
    const core::Date today = core::Date::Today();
    // MONTHSTART is day 1 of today's month and year, so someone who left earlier in this month is
    // still listed, while someone who left in the previous month is not.
    q.ParamByName("MONTHSTART").SetAsDate(core::Date::FromYmd(today.year(), today.month(), 1));
    q.Open();
    wwDBGrid1->SetDataset(&q);
    wwDBGrid1->SetColumns({{"EMP_NO", "EMP NO", 12}, {"EMP_NAME", "EMP NAME", 35}, {"HAS_PASSWORD", "Password set", 12}});
}

std::string TfrmChgPass::CheckPassword(const std::string& p)
{
    // The size is in bytes, but the loop below accepts only single-byte characters, so for any
    // accepted value bytes and characters are the same. A password of 7 or 17 characters is
    // refused; one of 8 or 16 passes.
    if (p.size() < 8 || p.size() > 16) return "A mail password has 8 to 16 characters.";
    // Unsigned char keeps bytes above 0x7f from turning negative, so the space, control characters
    // and every byte of a multi-byte letter fall outside 0x21 to 0x7e.
    for (unsigned char c : p)
        if (c < 0x21 || c > 0x7e) return "A mail password is letters, digits and signs without blanks (no accented letters).";
    return {};
}

void TfrmChgPass::Store(const std::string& password)
{
    // Eof and Bof both true means the list is empty, so there is no current employee to update.
    if (rows_->Eof() && rows_->Bof()) return;
    if (!shell::MayStart(state_, shell::Writer::MailPasswordSave)) return;
    const std::string empNo = rows_->FieldByName("EMP_NO").AsString();
    {
        db::TransactionScope tx(conn_);
        db::Query u(conn_);
        // The EMPSERV subquery limits the update to the signed-in user's employees, so no employee
        // outside that user's list is changed whatever number the current row holds.
        u.SetSql("UPDATE EMPLOYEE SET E_PASS = :PASS WHERE EMP_NO = :EMPNO AND EMP_NO IN "
                 "(SELECT EMP_NO FROM EMPSERV WHERE USERID = :USERID)");
        shell::ApplyTablePassword(u);
        u.ParamByName("PASS").SetAsString(password);
        u.ParamByName("EMPNO").SetAsString(empNo);
        u.ParamByName("USERID").SetAsString(state_.LoginUserId);
        u.ExecSQL();
        tx.Commit();
    }
    // Reload rebuilds the list so the "Password set" column shows the change; Locate then returns
    // the cursor to the employee that was just updated.
    Reload();
    rows_->Locate("EMP_NO", {db::Value::Text(empNo)});
}

void TfrmChgPass::ButtonSaveClick()
{
    const std::string typed = EditPassword->text().toStdString();
    const std::string again = EditConfirm->text().toStdString();
    // Both boxes are cleared before any check, so a refused password never stays in the form.
    EditPassword->clear();
    EditConfirm->clear();
    if (typed != again) {
        ui::CurrentDialogs().Error("The two passwords differ: nothing was changed.");
        return;
    }
    if (const std::string problem = CheckPassword(typed); !problem.empty()) {
        ui::CurrentDialogs().Error(QString::fromStdString(problem));
        return;
    }
    Store(typed);
}

// The generated password goes straight to Store without passing CheckPassword.
void TfrmChgPass::Button1Click() { Store(mailout::GenerateMailPassword()); }
