/*
 * Edits the single row of EMAILPROFILE: the SMTP and Lotus Notes settings, the protocol, the
 * subjects and three message bodies. Load first moves any mail passwords out of the table, then
 * reads the profile and shows it. FromFields lays the fields over the stored profile, and Save
 * writes every column with blank passwords, while KeepPassword hands any typed password to the
 * user's own settings. editing_ and inserting_ decide what dsGridStateChange enables, and closing
 * while editing tries a save first and keeps the form open if that save fails.
 */
#include "mailout/frm_user_profile.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dialogs.h"
#include "shell/signin_state.h"
#include "shell/write_rule.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
// Trims, so blanks around a field's text never reach the profile; the memos are read without this
// and keep their blanks.
std::string S(const QString& s) { return s.trimmed().toStdString(); }

QLineEdit* Edit(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    return e;
}

// The profile's passwords: typed masked, never filled back in, so a stored
// one is neither shown nor copied out of the form.
QLineEdit* PasswordEdit(QWidget* parent, const char* name, int maxLength)
{
    QLineEdit* e = Edit(parent, name, maxLength);
    e->setEchoMode(QLineEdit::Password);
    e->setPlaceholderText("(kept in your own settings unless a new one is typed)");
    return e;
}

// A password typed goes to the user's own secret settings, for the account as
// saved; left empty, a stored one follows the account when it is renamed.
void KeepPassword(const QLineEdit& field, const std::optional<mailout::MailProfile>& stored,
                  const mailout::MailProfile& saved, std::string mailout::MailProfile::*password,
                  std::string (*key)(const mailout::MailProfile&),
                  void (*keep)(const mailout::MailProfile&, const std::string&))
{
    // A typed password is kept for the saved account exactly as typed, untrimmed. With the field
    // empty, a nonempty stored password is copied only when the key changes, for example from
    // stored key "a" to saved key "b". Otherwise nothing is written.
    if (!field.text().isEmpty())
        keep(saved, field.text().toStdString());
    else if (stored && !((*stored).*password).empty() && key(*stored) != key(saved))
        keep(saved, (*stored).*password);
}

}  // namespace

TfrmUserProfile::TfrmUserProfile(db::Connection& conn, const shell::TSignInState& state, QWidget* parent)
    : QDialog(parent), conn_(conn), state_(state)
{
    setObjectName("frmUserProfile");
    setWindowTitle(kCaption);
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    auto* entry = new QWidget;
    auto* form = new QFormLayout(entry);
    edtUserId = Edit(entry, "edtUserId", 30);
    edtIp = Edit(entry, "edtIp", 60);
    edtName = Edit(entry, "edtName", 60);
    edtEmail = Edit(entry, "edtEmail", 60);
    edtPwd = PasswordEdit(entry, "edtPwd", 30);
    edtDataPath = Edit(entry, "edtDataPath", 120);
    btn1 = ui::Button(entry, "btn1", "...");
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(edtDataPath, 1);
    pathRow->addWidget(btn1);
    auto* protocol = new QGroupBox("Protocal", entry);
    auto* protocolRow = new QHBoxLayout(protocol);
    rbExchange = new QRadioButton("EXCHANGE SERVER", protocol);
    rbLotus = new QRadioButton("LOTUS NOTES", protocol);
    rbSmtp = new QRadioButton("SMTP", protocol);
    rbExchange->setObjectName("rbExchange");
    rbLotus->setObjectName("rbLotus");
    rbSmtp->setObjectName("rbSmtp");
    for (QRadioButton* r : {rbExchange, rbLotus, rbSmtp}) protocolRow->addWidget(r);
    edtLotusServer = Edit(entry, "edtLotusServer", 60);
    edtLotusUser = Edit(entry, "edtLotusUser", 60);
    edtLotusPassword = PasswordEdit(entry, "edtLotusPassword", 30);
    edtLotusDb = Edit(entry, "edtLotusDb", 120);
    dbedt_CLIENTEMAIL = Edit(entry, "dbedt_CLIENTEMAIL", 60);
    dbedt_Directory = Edit(entry, "dbedt_Directory", 120);
    edtDesc1 = Edit(entry, "edtDesc1", 100);
    edtDesc2 = Edit(entry, "edtDesc2", 100);
    chk1 = new QCheckBox("Login Required", entry);
    chk1->setObjectName("chk1");
    lst1 = new QListWidget(entry);
    lst1->setObjectName("lst1");
    lst1->setToolTip("Please Double Click To Insert Function");
    // Every entry here is a placeholder that a message body can contain; lst1 is enabled only
    // while editing.
    lst1->addItems({"$DATEFORMAT$", "$EMPLOYEE_NO$", "$GENDER_TITLE$", "$EMPLOYEE_NAME$", "$ALIAS$", "$MAIL_PASSWORD$",
                    "$DEPARTMENT$", "$NRIC$", "$ADDRESS1$", "$ADDRESS2$", "$ADDRESS3$", "$POSTAL_CODE$"});
    form->addRow("SMTP User ID", edtUserId);
    form->addRow("SMTP IP Address", edtIp);
    form->addRow("SMTP User Name", edtName);
    form->addRow("SMTP Email Address", edtEmail);
    form->addRow("SMTP Password", edtPwd);
    form->addRow("Data path", pathRow);
    form->addRow(protocol);
    form->addRow("Lotus Server Name", edtLotusServer);
    form->addRow("Lotus User Name", edtLotusUser);
    form->addRow("Lotus Notes Password", edtLotusPassword);
    form->addRow("Lotus Notes DB Name", edtLotusDb);
    form->addRow("Client email", dbedt_CLIENTEMAIL);
    form->addRow("Temp Directory", dbedt_Directory);
    form->addRow("IRAS Subject", edtDesc1);
    form->addRow("IRAS Password Subject", edtDesc2);
    form->addRow(chk1);
    form->addRow("List of Function", lst1);
    pages->addTab(entry, "Entry Setup");
    // Each memo gets its own tab in the order it is created, after "Entry Setup"; addTab takes
    // ownership of the widget.
    auto memo = [pages](const char* name, const char* title) {
        auto* m = new QPlainTextEdit;
        m->setObjectName(name);
        pages->addTab(m, title);
        return m;
    };
    mmoMemo = memo("mmoMemo", "Body Messages of IRAS Email (PDF)");
    mmoMemo2 = memo("mmoMemo2", "Body Messages of Password Sending");
    mmoMemo3 = memo("mmoMemo3", "Body Messages of Password File");
    layout->addWidget(pages, 1);

    auto* buttons = new QHBoxLayout;
    btnNew = ui::Button(this, "btnNew", "&New");
    btnEdit = ui::Button(this, "btnEdit", "&Edit");
    btnSave = ui::Button(this, "btnSave", "&Save");
    btnDelete = ui::Button(this, "btnDelete", "&Delete");
    btnCancel = ui::Button(this, "btnCancel", "&Cancel");
    BitBtn4 = ui::Button(this, "BitBtn4", "Close");  // no mnemonic: "&Cancel" has the C
    for (QPushButton* b : {btnNew, btnEdit, btnSave, btnDelete, btnCancel}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn4);
    layout->addLayout(buttons);

    // Wraps a member handler so that an exception it throws shows as an error box instead of
    // leaving the slot. Save and the check box are connected without this wrapper because
    // btnSaveClick catches on its own.
    auto guarded = [this](auto handler) {
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (const std::exception& e) {
                ui::CurrentDialogs().Error(Q(e.what()));
            }
        };
    };
    connect(btnNew, &QPushButton::clicked, this, guarded(&TfrmUserProfile::btnNewClick));
    connect(btnEdit, &QPushButton::clicked, this, guarded(&TfrmUserProfile::btnEditClick));
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnDelete, &QPushButton::clicked, this, guarded(&TfrmUserProfile::btnDeleteClick));
    connect(btnCancel, &QPushButton::clicked, this, guarded(&TfrmUserProfile::btnCancelClick));
    connect(chk1, &QCheckBox::clicked, this, [this] { chk1Click(); });
    connect(btn1, &QPushButton::clicked, this, guarded(&TfrmUserProfile::btn1Click));
    connect(BitBtn4, &QPushButton::clicked, this, &QDialog::reject);
    // Loads the profile and sets up the buttons before the first show.
    FormShow();
    resize(640, 560);
}

void TfrmUserProfile::FormShow()
{
    Load();
    editing_ = inserting_ = false;
    dsGridStateChange();
    shell::ApplyWriteRule(*this, state_);
}

void TfrmUserProfile::Load()
{
    try {
        // Runs before the read; a failure is reported but does not stop the profile from loading.
        mailout::MoveMailPasswordsOutOfTable(conn_, state_);
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));  // the password stays where it was
    }
    stored_ = mailout::ReadMailProfile(conn_);
    // With no row, an empty profile blanks every field.
    Show(stored_.value_or(mailout::MailProfile{}));
}

void TfrmUserProfile::Show(const mailout::MailProfile& p)
{
    edtUserId->setText(Q(p.userId));
    edtIp->setText(Q(p.ip));
    edtName->setText(Q(p.name));
    edtEmail->setText(Q(p.email));
    edtPwd->clear();  // the stored passwords never come back into a field
    edtLotusPassword->clear();
    edtLotusServer->setText(Q(p.lotusServerName));
    edtLotusUser->setText(Q(p.lotusUserName));
    edtLotusDb->setText(Q(p.lotusFileName));
    dbedt_CLIENTEMAIL->setText(Q(p.clientEmail));
    dbedt_Directory->setText(Q(p.tempFolder));
    edtDataPath->setText(Q(p.dataPath));
    rbExchange->setChecked(p.protocal == "0");
    rbLotus->setChecked(p.protocal == "1");
    rbSmtp->setChecked(p.protocal == "2");
    // An auto-exclusive radio button refuses to be unchecked while it is the checked one, so
    // exclusivity is turned off briefly to leave all three unchecked for an unknown value.
    if (p.protocal != "0" && p.protocal != "1" && p.protocal != "2") {
        for (QRadioButton* r : {rbExchange, rbLotus, rbSmtp}) {
            r->setAutoExclusive(false);
            r->setChecked(false);
            r->setAutoExclusive(true);
        }
    }
    edtDesc1->setText(Q(p.desc1));
    edtDesc2->setText(Q(p.desc2));
    chk1->setChecked(p.loginRequired == "TRUE");  // exact: "true" is not checked
    mmoMemo->setPlainText(Q(p.memo));
    mmoMemo2->setPlainText(Q(p.memo2));
    mmoMemo3->setPlainText(Q(p.memo3));
}

mailout::MailProfile TfrmUserProfile::FromFields() const
{
    // Starting from the stored profile carries over any member that this function does not set,
    // including the stored passwords.
    mailout::MailProfile p = stored_.value_or(mailout::MailProfile{});
    p.userId = S(edtUserId->text());
    p.ip = S(edtIp->text());
    p.name = S(edtName->text());
    p.email = S(edtEmail->text());
    p.lotusServerName = S(edtLotusServer->text());
    p.lotusUserName = S(edtLotusUser->text());
    p.lotusFileName = S(edtLotusDb->text());
    p.clientEmail = S(dbedt_CLIENTEMAIL->text());
    p.tempFolder = S(dbedt_Directory->text());
    p.dataPath = S(edtDataPath->text());
    // With no button checked, the stored value is kept, so an unknown value shown by Show is saved
    // back unchanged.
    p.protocal = rbExchange->isChecked() ? "0" : rbLotus->isChecked() ? "1" : rbSmtp->isChecked() ? "2" : p.protocal;
    p.desc1 = S(edtDesc1->text());
    p.desc2 = S(edtDesc2->text());
    // Written as exactly "TRUE" or "FALSE", which is what the exact comparison in Show expects.
    p.loginRequired = chk1->isChecked() ? "TRUE" : "FALSE";
    p.memo = mmoMemo->toPlainText().toStdString();
    p.memo2 = mmoMemo2->toPlainText().toStdString();
    p.memo3 = mmoMemo3->toPlainText().toStdString();
    return p;
}

void TfrmUserProfile::dsGridStateChange()
{
    for (QWidget* w : std::initializer_list<QWidget*>{btnSave, btnCancel, btn1, lst1}) w->setEnabled(editing_);
    btnNew->setEnabled(!editing_);
    btnDelete->setEnabled(!editing_ && stored_.has_value());
    btnEdit->setEnabled(!editing_ && stored_.has_value());
    for (QWidget* w : std::initializer_list<QWidget*>{
             edtUserId, edtIp, edtName, edtEmail, edtPwd, edtDataPath, rbExchange, rbLotus, rbSmtp, edtLotusServer,
             edtLotusUser, edtLotusPassword, edtLotusDb, dbedt_CLIENTEMAIL, dbedt_Directory, edtDesc1, edtDesc2, mmoMemo,
             mmoMemo2, mmoMemo3})
        w->setEnabled(editing_);
    // Enabled on a stored profile even outside editing, because a click saves at once through
    // chk1Click.
    chk1->setEnabled(editing_ || stored_.has_value());
    // Applied after all the enabling above, so the write rule's settings come last.
    shell::ApplyWriteRule(*this, state_);
}

void TfrmUserProfile::btnNewClick()
{
    // Only one profile row is allowed, so New works only when none is stored.
    if (stored_) {
        ui::CurrentDialogs().Information("System only allow one User Profile for administrator.");
        return;
    }
    Show(mailout::MailProfile{});
    chk1->setChecked(false);  // a new row starts with LOGIN_REQUIRED "FALSE"
    editing_ = inserting_ = true;
    dsGridStateChange();
}

void TfrmUserProfile::btnEditClick()
{
    if (!stored_) return;
    editing_ = true;
    inserting_ = false;
    dsGridStateChange();
}

void TfrmUserProfile::Save()
{
    // Unlike a delete, a refused save throws, so both btnSaveClick and done report the refusal and
    // done keeps the form open.
    if (!shell::MayStart(state_, shell::Writer::MailProfileSave)) throw std::runtime_error(shell::kViewOnlyTip);
    const mailout::MailProfile p = FromFields();
    // The shared row never holds a password: every user of the company can read it.
    KeepPassword(*edtPwd, stored_, p, &mailout::MailProfile::pwd, &mailout::SmtpPasswordKey,
                 &mailout::KeepSmtpPassword);
    KeepPassword(*edtLotusPassword, stored_, p, &mailout::MailProfile::lotusPassword, &mailout::LotusPasswordKey,
                 &mailout::KeepLotusPassword);
    // Bound to PWD and LOTUS_PASSWORD, so the shared row stores empty passwords.
    const std::string noPassword;
    db::TransactionScope tx(conn_);
    db::Query q(conn_);
    const std::pair<const char*, const std::string*> values[] = {
        {"USERID", &p.userId},
        {"IP", &p.ip},
        {"NAME", &p.name},
        {"EMAIL", &p.email},
        {"PWD", &noPassword},
        {"DATAPATH", &p.dataPath},
        {"PROTOCAL", &p.protocal},
        {"DESC1", &p.desc1},
        {"DESC2", &p.desc2},
        {"MEMO", &p.memo},
        {"MEMO2", &p.memo2},
        {"MEMO3", &p.memo3},
        {"LOGIN_REQUIRED", &p.loginRequired},
        {"LOTUS_SERVER_NAME", &p.lotusServerName},
        {"LOTUS_USER_NAME", &p.lotusUserName},
        {"LOTUS_PASSWORD", &noPassword},
        {"LOTUS_FILE_NAME", &p.lotusFileName},
        {"CLIENT_EMAIL", &p.clientEmail},
        {"TEMPFOLDER", &p.tempFolder}};
    // Column names are the program's own, the values bound.
    std::string columns, params, sets;
    // Example: the first pair gives "USERID", ":USERID" and "USERID = :USERID"; every later pair
    // is appended after ", ".
    for (const auto& [name, value] : values) {
        const std::string sep = columns.empty() ? "" : ", ";
        columns += sep + name;
        params += sep + ":" + name;
        sets += sep + name + " = :" + name;
    }
    // An INSERT is used while inserting or when no row is stored; otherwise an UPDATE with no
    // WHERE clause rewrites the single row.
    if (inserting_ || !stored_)
        q.SqlAdd("INSERT INTO EMAILPROFILE (" + columns + ") VALUES (" + params + ")");
    else
        q.SqlAdd("UPDATE EMAILPROFILE SET " + sets);  // the one row, whatever its key: the table has none
    // Every column, the memos included, is bound as a string from the pairs above.
    for (const auto& [name, value] : values) q.ParamByName(name).SetAsString(*value);
    q.ExecSQL();
    tx.Commit();
    editing_ = inserting_ = false;
    // Reloading refreshes stored_ from the table, so Edit and Delete see the saved row and the
    // password fields are blank again.
    Load();
    dsGridStateChange();
}

bool TfrmUserProfile::btnSaveClick()
{
    try {
        Save();
        return true;
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));
        return false;
    }
}

void TfrmUserProfile::btnDeleteClick()
{
    if (!stored_) return;
    if (!shell::MayStart(state_, shell::Writer::MailProfileDelete)) return;
    if (!ui::CurrentDialogs().Confirm("Are you sure want to delete this record ?")) return;
    // No WHERE clause is needed because the table holds the single profile; FormShow then shows an
    // empty form with only New enabled.
    conn_.Execute("DELETE FROM EMAILPROFILE");
    FormShow();
}

void TfrmUserProfile::btnCancelClick()
{
    editing_ = inserting_ = false;
    Load();
    dsGridStateChange();
}

void TfrmUserProfile::chk1Click()
{
    // The box saves at once, with whatever else was changed.
    if (!stored_ && !inserting_) return;
    // Editing is forced on before the save so that a failed save leaves the form in editing, and
    // done will try again on close.
    if (!editing_) editing_ = true;
    btnSaveClick();
}

void TfrmUserProfile::btn1Click()
{
    const QString folder = QFileDialog::getExistingDirectory(this, "Zemra Software : Directory Search Dialog",
                                                             edtDataPath->text());
    // A cancelled folder dialog returns an empty string and leaves the path as it was.
    if (!folder.isEmpty()) edtDataPath->setText(folder);
}

void TfrmUserProfile::done(int r)
{
    // Close, Esc and the window's close all reach done through reject, so pending edits are saved
    // first on every way out.
    if (editing_) {
        ui::CurrentDialogs().Information("Data has not saved yet. System will save your last transaction.");
        try {
            Save();
        } catch (const std::exception&) {
            ui::CurrentDialogs().Information("System could not saved transaction, Error found. ");
            // QDialog::done is skipped, so the edits stay on screen; the exception's own text is
            // not shown here, only the fixed notice.
            return;  // the form stays open
        }
    }
    QDialog::done(r);
}
