/*
 * Signs a user in. The constructor builds the ID, password and print-date fields and opens the
 * user, right, query, service and employee tables on the main form's company connection. A Login
 * press checks the ID and password against PASS or one of the two built-in IDs and, when they
 * pass, closes through done, which routes every close into FormCloseQuery. That step loads the
 * user's rights, filters and printer into the main form's sign-in state, and can still refuse. Any
 * other close sets the logout flag, which FormCloseQuery lets through without a sign-in.
 */
#include "shell/form_login.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <charconv>
#include <cstring>
#include <stdexcept>

#include "platform/ui/date_edit.h"
#include "platform/core/text.h"
#include "platform/db/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"
#include "shell/data_root.h"
#include "shell/form_main.h"
#include "shell/last_sign_in.h"
#include "shell/sql_helpers.h"
#include "shell/text_helpers.h"
#include "platform/ui/qt_text.h"

namespace {

using ui::Q;

// Compares every byte whatever the first difference, so the time taken says
// nothing about how much of a password was right.
bool SamePassword(std::string_view a, std::string_view b)
{
    // Unequal lengths start the difference at 1, so a prefix of the stored password never matches;
    // only the shorter length is walked. For stored "abc" and typed "ab", diff starts at 1 and
    // stays non-zero.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

void Wipe(std::string& s)
{
    // explicit_bzero overwrites the bytes in place and, unlike a plain store, is not removed by
    // the optimizer before clear runs.
    if (!s.empty()) explicit_bzero(s.data(), s.size());
    s.clear();
}

// One answer for an unknown ID and a wrong password, so that the dialog does
// not tell which IDs exist.
const char* const kBadSignIn = "Invalid ID or Password !";
const char* const kNoPassword =
    "No password is set for this user ID.\r\nAn administrator must set a password before it can sign in.";

// Appended to the user filter under one custom setting. It keeps employees whose branch code is
// anything but SECOND, including those with none.
const char* const kBranchCondition = " and (branch_code<>'SECOND' OR branch_code IS NULL) ";

}  // namespace

TFormLogin::TFormLogin(TFormMain& main, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint),
      TableUser(main.Session().Company, "PASS"),
      AdsTablePassTBL(main.Session().Company, "PASSTBL"),
      wwQueryTable2(main.Session().Company, "PQUERY"),
      wwTableServ(main.Session().Company, "EMPSERV"),
      TableEmp(main.Session().Company, "EMPLOYEE"),
      main_(&main)
{
    setObjectName("FormLogin");
    setWindowTitle("Login Dialog");

    TableUser.SetIndexName("PRIMARY");
    AdsTablePassTBL.SetIndexName("PRIMARY");
    wwQueryTable2.SetIndexName("PRIMARY");
    wwTableServ.SetIndexName("PRIMARY");
    TableEmp.SetIndexName("PRIMARY");

    LabelUser = new QLabel("ID :", this);
    // The ID this user last signed in with here, or nothing: never a built-in ID.
    EditUser = new QLineEdit(QString::fromStdString(shell::LastSignInId()), this);
    EditUser->setObjectName("EditUser");
    EditUser->setMaxLength(8);
    // Upper-cases as the user types. The cursor is put back because setText moves it to the end.
    connect(EditUser, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int pos = EditUser->cursorPosition();
        EditUser->setText(text.toUpper());
        EditUser->setCursorPosition(pos);
    });
    LabelPwd = new QLabel("Password : ", this);
    EditPwd = new QLineEdit(this);
    EditPwd->setObjectName("EditPwd");
    EditPwd->setEchoMode(QLineEdit::Password);
    LabelDate = new QLabel("Print Date :", this);
    wwDBDateTimePicker1 = new ui::DateEdit(this);
    wwDBDateTimePicker1->setObjectName("wwDBDateTimePicker1");
    LabelUser->setBuddy(EditUser);
    LabelPwd->setBuddy(EditPwd);
    LabelDate->setBuddy(wwDBDateTimePicker1);
    for (QLineEdit* box : {EditUser, EditPwd}) box->installEventFilter(this);

    BitBtn1 = new QPushButton("&Login", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton("&Logout", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });

    auto* fields = new QGridLayout;
    fields->addWidget(LabelUser, 0, 0);
    fields->addWidget(EditUser, 0, 1);
    fields->addWidget(LabelPwd, 1, 0);
    fields->addWidget(EditPwd, 1, 1);
    fields->addWidget(LabelDate, 2, 0);
    fields->addWidget(wwDBDateTimePicker1, 2, 1);
    fields->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(261, 173);

    // The tables are opened here, so they are ready before the first show and the first Login
    // press.
    FormCreate();
}

TFormLogin::~TFormLogin()
{
    Wipe(typed_);
}

void TFormLogin::FormCreate()
{
    wwDBDateTimePicker1->setDate(QDate::currentDate());
    // The other tables are opened only when closed, but PASSTBL is closed and reopened whatever
    // its state.
    for (db::Table* t : {&TableUser, &wwQueryTable2, &wwTableServ, &TableEmp})
        if (!t->Active()) t->Open();
    AdsTablePassTBL.Close();
    AdsTablePassTBL.Open();
    // The table password goes onto these four after they are open.
    for (db::Table* t : {&TableUser, &wwTableServ, &TableEmp, &AdsTablePassTBL}) shell::ApplyTablePassword(*t);
    if (!main_->TableCoSetup.Active()) main_->TableCoSetup.Open();
}

void TFormLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show the program asks for resets the fields; a window restored by the system keeps
    // what was typed.
    if (!event->spontaneous()) FormShow();
}

// A reference into the main form's state, so the count outlives this dialog, and a reset to 1
// after a sign-in is seen by the next dialog.
int& TFormLogin::LoginAttempts() { return main_->State().LoginAttempts; }

std::string TFormLogin::TypedId() const
{
    // Trimmed and upper-cased once: the form every table and the session keep.
    return core::Upper(shell::TrimBothStr(EditUser->text().toStdString()));
}

void TFormLogin::FormShow()
{
    // Every programmatic show starts with an empty password, no supervisor verification and
    // today's date.
    EditPwd->clear();
    supervisorVerified_ = false;
    wwDBDateTimePicker1->setDate(QDate::currentDate());
    // With the ID offered, the password is what is left to type.
    (EditUser->text().isEmpty() ? EditUser : EditPwd)->setFocus();
}

bool TFormLogin::ExecuteLogin()
{
    // Cleared first: a logout flag left over from an earlier run would turn every close of this
    // run into a logout.
    LogoutFlag.clear();
    LoginOk = false;
    // Blocks until done lets the dialog close; by then LoginOk holds what FormCloseQuery decided.
    ui::ShowModal(*this);
    // The menu's reports print this date.
    if (LoginOk) {
        main_->State().PrintDate = PrintDate();
        // Only a successful sign-in records its ID, to be offered in the ID box next time.
        shell::RememberSignInId(main_->State().LoginUserId);
    }
    return LoginOk;
}

core::Date TFormLogin::PrintDate() const
{
    const QDate d = wwDBDateTimePicker1->date();
    return core::Date::FromYmd(d.year(), d.month(), d.day());
}

std::string TFormLogin::AdministratorPassword()
{
    // Positioned here, whatever row another form left current.
    if (!main_->TableCoSetup.Active()) main_->TableCoSetup.Open();
    // PAYPARA1 is sought by the basis year. With no row the password is empty, and
    // IsAdministratorPassword refuses it.
    if (!main_->TableCoSetup.FindKey({db::Value::Text(main_->State().BasisYear)})) return {};
    return main_->TableCoSetup.FieldByName("PLOVEK").AsString();
}

bool TFormLogin::IsAdministratorPassword(const std::string& typed)
{
    std::string stored = AdministratorPassword();
    // No row, or a row without a password, lets nobody in.
    const bool ok = !stored.empty() && SamePassword(stored, typed);
    Wipe(stored);
    return ok;
}

void TFormLogin::RequestClose() { closeRequested_ = true; }

void TFormLogin::BitBtn1Click()
{
    // The password is read once and the box emptied at once; the copy is wiped when the press is done.
    typed_ = EditPwd->text().toStdString();
    EditPwd->clear();
    // Both flags belong to one press: a close request or a supervisor check from an earlier press
    // must not carry over.
    closeRequested_ = false;
    supervisorVerified_ = false;

    // Counted for the program's run: a new dialog does not start afresh.
    if (LoginAttempts() > 3) {
        LogoutFlag = "T";
        RequestClose();
    }
    ++LoginAttempts();

    const std::string id = TypedId();
    try {
        // A PASS row is checked before the built-in IDs, so a built-in ID that has its own row is
        // checked against that row's password.
        if (TableUser.FindKey({db::Value::Text(id)})) {
            std::string stored = TableUser.FieldByName("PASSWORD").AsString();
            const bool empty = stored.empty();
            const bool same = !empty && SamePassword(stored, typed_);
            Wipe(stored);
            // An empty stored password refuses with its own message instead of admitting an empty
            // typed password.
            if (empty)
                ui::CurrentDialogs().Information(kNoPassword);
            else if (same)
                RequestClose();
            else
                ui::CurrentDialogs().Information(kBadSignIn);
        } else if (id == kAdministratorId && IsAdministratorPassword(typed_)) {
            RequestClose();
        } else if (id == kSupervisorId && shell::IsSupervisorPassword(typed_)) {
            // Off until an administrator has set the supervisor's password.
            supervisorVerified_ = true;
            RequestClose();
        } else {
            ui::CurrentDialogs().Information(kBadSignIn);
        }
    } catch (const std::exception& e) {
        // A standard exception keeps the dialog open and shows its text; typed_ is still wiped
        // below.
        ui::CurrentDialogs().Error(Q(e.what()));
    } catch (...) {
        // Any other exception is passed on, but the typed password is wiped first.
        Wipe(typed_);
        throw;
    }

    if (closeRequested_) {
        // The flag tells done that Login asked for this close. It is reset whether done returns or
        // throws, so a later Esc still counts as a logout.
        closeByLogin_ = true;
        try {
            // done runs FormCloseQuery. When that refuses, the dialog stays open for another try.
            done(QDialog::Accepted);
        } catch (...) {
            closeByLogin_ = false;
            Wipe(typed_);
            throw;
        }
        closeByLogin_ = false;
    }
    Wipe(typed_);
    supervisorVerified_ = false;
}

void TFormLogin::BitBtn2Click()
{
    // With the flag set, FormCloseQuery allows the close and leaves LoginOk false.
    LogoutFlag = "T";
    done(QDialog::Rejected);
}

void TFormLogin::reject() { BitBtn2Click(); }

void TFormLogin::done(int)
{
    // Only the Login button can sign a user in; any other way out is a logout.
    if (!closeByLogin_) LogoutFlag = "T";
    // A refused acceptance returns without closing the dialog.
    if (!FormCloseQuery()) return;
    // The argument is ignored: the result follows LoginOk, so only an accepted sign-in ends as
    // Accepted.
    QDialog::done(LoginOk ? QDialog::Accepted : QDialog::Rejected);
}

bool TFormLogin::FormCloseQuery()
{
    // The logout flag ends the check at once: the close is allowed and nobody is signed in.
    if (LogoutFlag == "T") {
        LoginOk = false;
        return true;
    }
    // Reset to the default printer first, so built-in IDs and users without a valid printer number
    // print to the default.
    main_->State().ReportPrinterIndex = -1;
    const std::string id = TypedId();
    try {
        // The supervisor relies on the check made during the same press, and the administrator's
        // password is read and compared again. Every other ID takes the PASS path, which looks up
        // the row and checks the password once more.
        const bool ok = (id == kSupervisorId && supervisorVerified_) ||
                                (id == kAdministratorId && IsAdministratorPassword(typed_))
                            ? AcceptBuiltIn(id)
                            : AcceptUser(id);
        // A sign-in sets the attempts back to 1, so the next dialog again allows three presses
        // before the forced logout.
        if (ok) LoginAttempts() = 1;
        return ok;
    } catch (const std::exception& e) {
        // An error during acceptance keeps the dialog open with no sign-in.
        LoginOk = false;
        ui::CurrentDialogs().Error(Q(e.what()));
        return false;
    }
}

void TFormLogin::ApplyCustomerBranch(bool tell)
{
    // The branch condition is added only when the CUSTOMID1 parameter has the value given as its
    // default here. Any other value leaves the filter alone.
    if (shell::GetCustomParameter(main_->Session().Company, "CUSTOMID1", "VANTREX") != "VANTREX") return;
    main_->State().UserFilterSql += kBranchCondition;
    // Built-in sign-ins show the resulting filter in a box; user sign-ins add it silently.
    if (tell) ui::CurrentDialogs().Information(Q("Query : " + main_->State().UserFilterSql));
}

bool TFormLogin::AcceptBuiltIn(const std::string& id)
{
    // Built-in IDs get the flags N and neither a user filter nor a query filter of their own.
    main_->State().HideWageMode = "N";
    main_->State().ViewDataFlag = "N";
    main_->State().UserFilterSql.clear();
    main_->State().QueryFilterSql.clear();
    main_->State().LoginUserId = id;
    LoginOk = true;
    ApplyCustomerBranch(true);
    return true;
}

void TFormLogin::ApplyPrinter(const std::string& printer)
{
    const std::string text = shell::TrimBothStr(printer);
    if (text.empty()) return;
    int n = -1;
    // from_chars reads only decimal digits, with an optional minus sign, and accepts no spaces
    // inside; the text was trimmed above.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Not a number, or a negative one: the default printer, as for a number past the list.
    if (ec != std::errc() || end != text.data() + text.size() || n < 0) {
        main_->State().ReportPrinterIndex = -1;
        return;
    }
    const int installed = static_cast<int>(QPrinterInfo::availablePrinterNames().size());
    // With 3 printers installed, "2" selects index 2 and "3" falls back to -1, the default; "12a"
    // already failed the end check above.
    main_->State().ReportPrinterIndex = n > installed - 1 ? -1 : n;
}

bool TFormLogin::AcceptUser(const std::string& id)
{
    // Cleared first, so a refused sign-in leaves no exclusion clause from the previous user.
    main_->State().UserExclusionSql.clear();
    LoginOk = false;
    // The row is sought again, so the fields read below belong to this ID.
    if (!TableUser.FindKey({db::Value::Text(id)})) {
        ui::CurrentDialogs().Information(kBadSignIn);
        EditUser->setFocus();
        return false;
    }
    {
        std::string stored = TableUser.FieldByName("PASSWORD").AsString();
        const bool empty = stored.empty();
        const bool same = !empty && SamePassword(stored, typed_);
        Wipe(stored);
        if (!same) {
            // An empty stored password lets nobody in.
            ui::CurrentDialogs().Information(empty ? kNoPassword : kBadSignIn);
            EditPwd->setFocus();
            return false;
        }
    }
    // The program right: "PayHistory1", or "Processitem" when that row is missing; no row at all passes here.
    for (const char* menu : {"PayHistory1", "Processitem"}) {
        if (!AdsTablePassTBL.FindKey({db::Value::Text(id), db::Value::Text(menu)})) continue;
        if (!AdsTablePassTBL.FieldByName("ACCESS").AsBoolean())
            throw db::Error("Sorry, You do not have the access right to run the IRAS program!");
        break;
    }
    main_->State().HideWageMode = TableUser.FieldByName("HIDEWAGE").AsString();
    main_->State().ViewDataFlag = TableUser.FieldByName("VIEWDATA").AsString();
    main_->State().QueryFilterSql.clear();
    main_->State().LoginUserId = id;
    // The user's fixed filter is built from his PQUERY lines only when his QUERY field is T;
    // otherwise it is empty.
    main_->State().UserFilterSql = TableUser.FieldByName("QUERY").AsString() == "T"
                               ? shell::BuildQueryClause(wwQueryTable2, id, main_->State())
                               : std::string();
    ApplyPrinter(TableUser.FieldByName("PRINTER").AsString());
    ApplyCustomerBranch(false);

    // The exclusion lines share the line layout; the table is borrowed for them and handed back closed.
    wwQueryTable2.Close();
    // Switching the table name needs a closed table. Whether the open and build succeed or fail,
    // the table ends closed and on PQUERY.
    wwQueryTable2.SetTableName("CQUERY");
    try {
        wwQueryTable2.Open();
        shell::ApplyTablePassword(wwQueryTable2);
        // The CQUERY lines build a clause the same way as the fixed filter; the clause is then
        // negated, so the employees it matches are left out.
        main_->State().UserExclusionSql =
            shell::MakeNotClause(shell::TrimBothStr(shell::BuildQueryClause(wwQueryTable2, id, main_->State())));
    } catch (...) {
        wwQueryTable2.Close();
        wwQueryTable2.SetTableName("PQUERY");
        throw;
    }
    wwQueryTable2.Close();
    wwQueryTable2.SetTableName("PQUERY");
    // Set last, after every step that can throw, so a failure part-way never leaves a user signed
    // in.
    LoginOk = true;
    return true;
}

bool TFormLogin::eventFilter(QObject* watched, QEvent* event)
{
    // A click into either box selects its whole text.
    if (event->type() == QEvent::MouseButtonRelease)
        if (auto* box = qobject_cast<QLineEdit*>(watched)) box->selectAll();
    return QDialog::eventFilter(watched, event);
}

bool HasMenuAccess(db::Table& security, std::string_view userId, std::string_view menu)
{
    if (!security.Active()) security.Open();
    const std::string upper = core::Upper(userId);
    // The built-in IDs are compared upper-cased, so any case of them holds every right. The key
    // search uses the ID as given.
    if (upper == TFormLogin::kAdministratorId || upper == TFormLogin::kSupervisorId) return true;
    if (!security.FindKey({db::Value::Text(userId), db::Value::Text(menu)})) return false;
    return security.FieldByName("ACCESS").AsBoolean();
}
