/*
 * A dialog that lists the signed-in user's employees who have stored forms for the basis year,
 * lets the user mark them by hand or by a saved query, and mails their forms or passwords by SMTP,
 * MS Exchange or Lotus Notes. FormShow runs once on the first show: it loads the mail settings,
 * the message text and the profile's tabs, then builds the list query list_ that the grid shows.
 * savedQueryClause_ and orderField_ decide that query, and every rebuild replaces list_. Each send
 * reads the marked rows of list_, builds a transport from a factory and shows the run's result.
 * FormClose runs once, from done or the destructor, and ends the Exchange session, drops the
 * preview files and writes the message text and settings back.
 */
#include "mailout/form1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStringList>
#include <QTabWidget>
#include <QVBoxLayout>

#include <map>
#include <set>

#include "mailout/form3.h"
#include "mailout/frm_chg_pass.h"
#include "mailout/frm_mail_msg.h"
#include "mailout/mail_check_report.h"
#include "mailout/frm_user_profile.h"
#include "mailout/stored_forms.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/mail/mail_database.h"
#include "platform/mail/message_store.h"
#include "platform/mail/smtp_transport.h"
#include "platform/run/private_folder.h"
#include "platform/ui/buttons.h"
#include "platform/ui/desktop_open.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "platform/ui/modal.h"
#include "platform/ui/run_reporter.h"
#include "shell/data_root.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/write_rule.h"

namespace {

// Converts with QString::fromStdString, which reads the bytes as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// An information box through the current dialogs, used for refusals and plain results that need no
// error icon.
void Tell(const std::string& text) { ui::CurrentDialogs().Information(Q(text)); }

}  // namespace

// list_ starts as an unopened query, so the members that read it have an object before FormShow
// builds the real list.
TForm1::TForm1(db::Connection& conn, shell::TSignInState& state, QWidget* parent)
    : QDialog(parent), conn_(conn), state_(state), list_(std::make_unique<db::Query>(conn))
{
    setObjectName("Form1");
    setWindowTitle(kCaption);
    // Every connection the form opens checks the server's certificate unless
    // the user turned that off (Setting > Verify Mail Server Certificate).
    auto checked = [this](mail::SmtpOptions o) {
        // The verify flag and the two timeouts are read from settings_ when a session is made, not
        // when the form is built, so a toggle made later still applies.
        ApplyConnectionSettings(o);
        return std::make_unique<mail::SmtpTransport>(std::move(o));
    };
    // This SMTP factory applies no settings itself, because both of its callers pass options from
    // SmtpOptionsFor, which has already applied them.
    transportFactory_ = [](mail::SmtpOptions o) -> std::unique_ptr<mail::Transport> {
        return std::make_unique<mail::SmtpTransport>(std::move(o));
    };
    messageStoreFactory_ = [this, checked](const mailout::MailProfile& p) -> std::unique_ptr<mail::MessageStoreSession> {
        // The Exchange server name is read through ExchangeServer at each call, so it follows the
        // settings file loaded in FormShow.
        return std::make_unique<mail::SmtpMessageStore>(checked(mailout::ExchangeSmtpOptionsOf(p, ExchangeServer())),
                                                        p.email);
    };
    mailDatabaseFactory_ = [checked](const mailout::MailProfile& p) -> std::unique_ptr<mail::MailDatabaseSession> {
        return std::make_unique<mail::SmtpMailDatabase>(checked(mailout::LotusSmtpOptionsOf(p)), p.email);
    };

    // The widgets must exist before ConnectEvents wires them.
    BuildForm();
    ConnectEvents();
    resize(900, 600);

    // Called last, once every button and action exists.
    shell::ApplyWriteRule(*this, state_);
}

// The menu bar: what the Administrator menu sends, sets and opens.
void TForm1::BuildMenu(QMenuBar* menuBar)
{
    QMenu* admin = menuBar->addMenu("Administrator");
    QMenu* send = admin->addMenu("Send");
    auto action = [this](QMenu* m, const char* name, const char* text) {
        // Each action gets an object name equal to its member's name.
        QAction* a = m->addAction(text);
        a->setObjectName(name);
        return a;
    };
    IRASBySMTP1 = action(send, "IRASBySMTP1", "IRAS By SMTP");
    IRASByExchangeServer1 = action(send, "IRASByExchangeServer1", "IRAS By Exchange Server");
    IRASByLotusNote1 = action(send, "IRASByLotusNote1", "IRAS By Lotus Note");
    PasswordBySMTP1 = action(send, "PasswordBySMTP1", "Password By SMTP");
    PasswordByExchangeServer1 = action(send, "PasswordByExchangeServer1", "Password By Exchange Server");
    PasswordByLotusNotes1 = action(send, "PasswordByLotusNotes1", "Password By Lotus Notes");
    QMenu* setting = admin->addMenu("Setting");
    UserProfile1 = action(setting, "UserProfile1", "User Profile");
    mpLogintoExchangeServer1 = action(setting, "mpLogintoExchangeServer1", "Login to MS Exchange");
    mpLogoffExchangeServer1 = action(setting, "mpLogoffExchangeServer1", "Log off MS Exchange Server");
    VerifyCertificate1 = action(setting, "VerifyCertificate1", "Verify Mail Server Certificate");
    VerifyCertificate1->setCheckable(true);
    // Checked by default; FormShow then sets it from the saved settings.
    VerifyCertificate1->setChecked(true);
    FormsInClear1 = action(setting, "FormsInClear1", "Send Forms Unencrypted To A Server Without Encryption");
    FormsInClear1->setCheckable(true);
    // Off by default; FormShow then sets it from the saved settings.
    FormsInClear1->setChecked(false);
    ZipPartSize1 = action(setting, "ZipPartSize1", "Zipped Forms Part Size...");
    PreviewIRASReport1 = action(admin, "PreviewIRASReport1", "Preview IRAS Report");
    MailPassword1 = action(admin, "MailPassword1", "View/Edit Password");
    GeneratePasswordforallemployees1 =
        action(admin, "GeneratePasswordforallemployees1", "Generate password for all employees");
    EditMailMessage1 = action(admin, "EditMailMessage1", "Edit Mail Message");
    Exit1 = action(admin, "Exit1", "Exit");
}

// The option and transport pages, the employee grid, the query row and the status bar.
void TForm1::BuildForm()
{
    auto* layout = new QVBoxLayout(this);
    auto* menuBar = new QMenuBar(this);
    layout->setMenuBar(menuBar);
    BuildMenu(menuBar);

    auto* top = new QHBoxLayout;
    PageControl1 = new QTabWidget(this);
    auto* option = new QWidget;
    auto* optionRow = new QHBoxLayout(option);
    mxXPButton11 = ui::Button(option, "mxXPButton11", "E&xit");
    mxXPButton1 = ui::Button(option, "mxXPButton1", "&User \nProfile");
    mxXPButton6 = ui::Button(option, "mxXPButton6", "Pre&view");
    mxXPButton7 = ui::Button(option, "mxXPButton7", "&Mail \nPassword");
    mxXPButton8 = ui::Button(option, "mxXPButton8", "&Generate\nPassword");
    mxXPButton9 = ui::Button(option, "mxXPButton9", "Select\n&All");
    mxXPButton10 = ui::Button(option, "mxXPButton10", "Clea&r\nSelection");
    for (QPushButton* b : {mxXPButton11, mxXPButton1, mxXPButton6, mxXPButton7, mxXPButton8, mxXPButton9, mxXPButton10})
        optionRow->addWidget(b);
    PageControl1->addTab(option, "Option");
    top->addWidget(PageControl1);

    PageControl2 = new QTabWidget(this);
    // Builds one tab with two buttons. The tabs are added as SMTP, MS Exchange and Lotus Notes at
    // indexes 0, 1 and 2, and ApplyMailProfileTabs and the lines below rely on those indexes.
    auto page = [this](const char* title, QPushButton*& first, const char* firstName, const char* firstText,
                       QPushButton*& second, const char* secondName, const char* secondText) {
        auto* w = new QWidget;
        auto* row = new QHBoxLayout(w);
        first = ui::Button(w, firstName, firstText);
        second = ui::Button(w, secondName, secondText);
        row->addWidget(first);
        row->addWidget(second);
        PageControl2->addTab(w, title);
    };
    page("SMTP", mxBtnSendBySMTP, "mxBtnSendBySMTP", "&Send \nDocument", mxBtnPasswordBySMTP, "mxBtnPasswordBySMTP",
         "Send\n&Password");
    page("MS Exchange", mxBtnSendByExchange, "mxBtnSendByExchange", "Send\nDocu&ment", mxBtnPasswordByExchange,
         "mxBtnPasswordByExchange", "Send\nPass&word");
    page("Lotus Notes", mxBtnSendByLotus, "mxBtnSendByLotus", "Se&nd\nDocument", mxBtnPasswordByLotus,
         "mxBtnPasswordByLotus", "Send\nP&assword");
    // Appended to the SMTP tab's row layout, after its two send buttons.
    mxXPButton2 = ui::Button(PageControl2->widget(0), "mxXPButton2", "&Send All \nDocument ");
    mxXPButton2->setToolTip("The selected employees' forms zipped by form, mailed to the profile's own address");
    PageControl2->widget(0)->layout()->addWidget(mxXPButton2);
    // Both Exchange session buttons go on tab 1, the MS Exchange page.
    mxBtnLoginExchange = ui::Button(PageControl2->widget(1), "mxBtnLoginExchange", "Login To \nMS Exchange");
    mxBtnLogOffExchange = ui::Button(PageControl2->widget(1), "mxBtnLogOffExchange", "Log off  \nMS Exchange");
    PageControl2->widget(1)->layout()->addWidget(mxBtnLoginExchange);
    PageControl2->widget(1)->layout()->addWidget(mxBtnLogOffExchange);
    top->addWidget(PageControl2);
    layout->addLayout(top);

    wwDBGrid1 = new ui::DataGrid(this);
    wwDBGrid1->setObjectName("wwDBGrid1");
    wwDBGrid1->setToolTip("Click the Title Button to sort the field");
    wwDBGrid1->SetReadOnly(true);
    wwDBGrid1->SetBoldTitles(true);
    // The marked employees are the grid's selection, and every send reads them from it.
    wwDBGrid1->SetMultiSelect(true);
    // Selected rows stand out in yellow with black text.
    wwDBGrid1->setStyleSheet("QTableView::item:selected { background: yellow; color: black; }");
    // The indicator column, whose title corner opens the field chooser.
    wwDBGrid1->verticalHeader()->show();
    wwDBGrid1->verticalHeader()->setMinimumWidth(16);
    // The first button child of the table view is taken as its corner button. Its built-in click,
    // which selects all, is disconnected, so the corner opens the field chooser instead.
    if (auto* corner = wwDBGrid1->findChild<QAbstractButton*>()) {
        corner->setObjectName("wwDBGrid1IButton");
        corner->setToolTip("Field Editor");
        QObject::disconnect(corner, &QAbstractButton::clicked, wwDBGrid1, nullptr);
        connect(corner, &QAbstractButton::clicked, this, [this] { wwDBGrid1IButtonClick(); });
    }
    layout->addWidget(wwDBGrid1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel("Select Query", this));
    wwDBLookupComboDlg1 = new QComboBox(this);
    wwDBLookupComboDlg1->setObjectName("wwDBLookupComboDlg1");
    wwDBLookupComboDlg1->setMinimumContentsLength(10);
    bottom->addWidget(wwDBLookupComboDlg1);
    BitBtn1 = ui::Button(this, "BitBtn1", "Refresh Query");
    bottom->addWidget(BitBtn1);
    btn1 = ui::Button(this, "btn1", "Select &All");
    BitBtn2 = ui::Button(this, "BitBtn2", "Unselect All");
    bottom->addStretch(1);
    bottom->addWidget(btn1);
    bottom->addWidget(BitBtn2);
    layout->addLayout(bottom);

    layout->addWidget(BuildStatusBar());
}

// The status bar: the profile, the mail period, the connection and the certificate warning.
QStatusBar* TForm1::BuildStatusBar()
{
    auto* status = new QStatusBar(this);
    StatusPanel1 = new QLabel(status);
    StatusPanel2 = new QLabel(status);
    StatusPanel3 = new QLabel(status);
    StatusPanel4 = new QLabel(status);
    StatusPanel4->setMinimumWidth(162);
    // Shows the certificate and encryption warnings that ShowCertificateRisk writes; it stays
    // blank while neither applies.
    StatusPanel4->setStyleSheet("color: #b00000; font-weight: bold;");
    StatusPanel1->setMinimumWidth(190);
    StatusPanel2->setMinimumWidth(90);
    StatusPanel3->setMinimumWidth(130);
    status->addWidget(StatusPanel1);
    status->addWidget(StatusPanel2);
    status->addWidget(StatusPanel3, 1);
    status->addWidget(StatusPanel4);
    // The period is written once here and never refreshed while the form is open.
    StatusPanel2->setText(Q("Period: " + state_.MailPeriodText));
    return status;
}

// Every button, menu item and grid event to its handler; a handler's error is told in a box.
void TForm1::ConnectEvents()
{
    // Wraps a member handler so that a std::exception it throws ends in an error box and not in
    // the event loop. Exceptions of other types are not caught.
    auto guarded = [this](void (TForm1::*handler)()) {
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (const std::exception& e) {
                ui::CurrentDialogs().Error(Q(e.what()));
            }
        };
    };
    // Both Exit paths go through reject and so through done, which runs FormClose.
    connect(mxXPButton11, &QPushButton::clicked, this, &QDialog::reject);
    connect(Exit1, &QAction::triggered, this, &QDialog::reject);
    connect(mxXPButton1, &QPushButton::clicked, this, guarded(&TForm1::UserProfile1Click));
    connect(UserProfile1, &QAction::triggered, this, guarded(&TForm1::UserProfile1Click));
    connect(mxXPButton6, &QPushButton::clicked, this, guarded(&TForm1::Preview1Click));
    connect(PreviewIRASReport1, &QAction::triggered, this, guarded(&TForm1::Preview1Click));
    connect(mxXPButton7, &QPushButton::clicked, this, guarded(&TForm1::MailPassword1Click));
    connect(MailPassword1, &QAction::triggered, this, guarded(&TForm1::MailPassword1Click));
    connect(mxXPButton8, &QPushButton::clicked, this, guarded(&TForm1::GeneratePasswordforallemployees1Click));
    connect(GeneratePasswordforallemployees1, &QAction::triggered, this,
            guarded(&TForm1::GeneratePasswordforallemployees1Click));
    connect(mxBtnSendBySMTP, &QPushButton::clicked, this, guarded(&TForm1::mxBtnSendBySMTPClick));
    connect(mxXPButton2, &QPushButton::clicked, this, guarded(&TForm1::mpSendBySmtpClick));
    connect(IRASBySMTP1, &QAction::triggered, this, guarded(&TForm1::mpSendBySmtpClick));
    connect(mxBtnSendByExchange, &QPushButton::clicked, this, guarded(&TForm1::mpSendByExchangeClick));
    connect(IRASByExchangeServer1, &QAction::triggered, this, guarded(&TForm1::mpSendByExchangeClick));
    connect(mxBtnPasswordByExchange, &QPushButton::clicked, this, guarded(&TForm1::mpPasswordByExchangeServer1Click));
    connect(PasswordByExchangeServer1, &QAction::triggered, this, guarded(&TForm1::mpPasswordByExchangeServer1Click));
    connect(mxBtnSendByLotus, &QPushButton::clicked, this, guarded(&TForm1::mpSendbyLotusClick));
    connect(IRASByLotusNote1, &QAction::triggered, this, guarded(&TForm1::mpSendbyLotusClick));
    connect(mxBtnPasswordByLotus, &QPushButton::clicked, this, guarded(&TForm1::mpPasswordByLotusNotes1Click));
    connect(PasswordByLotusNotes1, &QAction::triggered, this, guarded(&TForm1::mpPasswordByLotusNotes1Click));
    connect(mxBtnLoginExchange, &QPushButton::clicked, this, guarded(&TForm1::mpLogintoExchangeServer1Click));
    connect(mpLogintoExchangeServer1, &QAction::triggered, this, guarded(&TForm1::mpLogintoExchangeServer1Click));
    connect(mxBtnLogOffExchange, &QPushButton::clicked, this, guarded(&TForm1::mpLogoffExchangeServer1Click));
    connect(mpLogoffExchangeServer1, &QAction::triggered, this, guarded(&TForm1::mpLogoffExchangeServer1Click));
    connect(mxBtnPasswordBySMTP, &QPushButton::clicked, this, guarded(&TForm1::mpPasswordBySMTP1Click));
    connect(PasswordBySMTP1, &QAction::triggered, this, guarded(&TForm1::mpPasswordBySMTP1Click));
    connect(mxXPButton10, &QPushButton::clicked, this, [this] { wwDBGrid1->ClearMarks(); });
    // The grid's own menu: every listed row, or none.
    auto* popup = new QMenu(wwDBGrid1);
    popup->setObjectName("PopupMenu1");
    QAction* selectAll = popup->addAction("Select All");
    QAction* unselectAll = popup->addAction("Unselect All");
    connect(selectAll, &QAction::triggered, this, [this] {
        // Fetches every remaining row of the query first, so the selection covers the whole list
        // and not only the rows already loaded.
        wwDBGrid1->gridModel().FetchAll();
        wwDBGrid1->selectAll();
    });
    connect(unselectAll, &QAction::triggered, this, [this] { wwDBGrid1->ClearMarks(); });
    wwDBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(wwDBGrid1, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& at) { popup->popup(wwDBGrid1->viewport()->mapToGlobal(at)); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { wwDBGrid1->ClearMarks(); });
    connect(btn1, &QPushButton::clicked, this, guarded(&TForm1::btn1Click));
    connect(mxXPButton9, &QPushButton::clicked, this, guarded(&TForm1::mxXPButton9Click));
    // The title click takes a column index, so it has its own try block instead of the guard.
    connect(wwDBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        try {
            wwDBGrid1TitleButtonClick(column);
        } catch (const std::exception& e) {
            ui::CurrentDialogs().Error(Q(e.what()));
        }
    });
    connect(EditMailMessage1, &QAction::triggered, this, guarded(&TForm1::EditMailMessage1Click));
    // The toggles take the action's new checked state and are not guarded; their confirmations
    // cancel by resetting the check.
    connect(VerifyCertificate1, &QAction::triggered, this, [this](bool on) { VerifyCertificate1Click(on); });
    connect(FormsInClear1, &QAction::triggered, this, [this](bool on) { FormsInClear1Click(on); });
    connect(ZipPartSize1, &QAction::triggered, this, guarded(&TForm1::ZipPartSize1Click));
    connect(BitBtn1, &QPushButton::clicked, this, guarded(&TForm1::BitBtn1Click));
}

TForm1::~TForm1()
{
    // The members are destroyed after this body and the child grid only later with the dialog. The
    // grid is detached so that it never holds a pointer to the destroyed list_.
    FormClose();
    wwDBGrid1->SetDataset(nullptr);
}

void TForm1::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormShow runs only on the first show; later shows, such as after a minimise, skip it.
    if (shown_) return;
    shown_ = true;
    try {
        FormShow();
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));
    }
}

void TForm1::done(int r)
{
    // closed_ makes FormClose run only once, whether it is reached from here or from the
    // destructor.
    FormClose();
    QDialog::done(r);
}

void TForm1::FormShow()
{
    try {
        // A failure is shown and the rest of the set-up goes on.
        mailout::MoveMailPasswordsOutOfTable(conn_, state_);
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));  // the password stays where it was
    }
    ApplyMailProfileTabs();
    try {
        ini_ = mailout::MailIni::Load(mailout::MailSettingsPath());
        // The settings are read for the login user.
        settings_ = mailout::ReadMailSettings(*ini_, state_.LoginUserId);
    } catch (const std::exception& e) {
        // With ini_ empty, FormClose writes no settings, so an unreadable file keeps what it held.
        ini_.reset();  // an unsafe settings file is told and left alone
        settings_ = {};
        // The fallback SMTP user name is the login id.
        settings_.smtpUserName = state_.LoginUserId;
        ui::CurrentDialogs().Error(Q(e.what()));
    }
    // The form's message text sits beside the settings file, the user's alone.
    try {
        memoLines_ = mailout::LoadMailMemo(mailout::MailMemoPath());
        memoLoaded_ = true;
    } catch (const std::exception& e) {
        memoLoaded_ = false;  // a file that is not the user's own is told and never written over
        ui::CurrentDialogs().Error(Q(e.what()));
    }
    // setChecked does not emit triggered, so loading the saved state raises neither confirmation.
    VerifyCertificate1->setChecked(settings_.verifyCertificate);
    FormsInClear1->setChecked(settings_.formsInClear);
    ShowCertificateRisk();
    StatusPanel1->setText("Ready to send");
    StatusPanel3->setText(Q("Server:" + settings_.smtpServer));
    {
        db::Query codes(conn_);
        codes.SetSql("SELECT CODE FROM QUERYHD ORDER BY CODE");
        codes.Open();
        // The saved query codes fill the combo. "ALL" is chosen when it exists; otherwise the
        // combo keeps its first item.
        for (; !codes.Eof(); codes.Next()) wwDBLookupComboDlg1->addItem(Q(codes.Fields(0).AsString()));
        if (const int all = wwDBLookupComboDlg1->findText("ALL"); all >= 0) wwDBLookupComboDlg1->setCurrentIndex(all);
    }
    // The first build uses whatever savedQueryClause_ and orderField_ hold; BitBtn1Click sets them
    // later.
    BuildMailEmployeeQuery();
}

void TForm1::ApplyMailProfileTabs()
{
    // The profile's protocal value chooses the page: "2" is SMTP, "0" MS Exchange, "1" Lotus
    // Notes.
    const std::optional<mailout::MailProfile> p = mailout::ReadMailProfile(conn_);
    const std::string protocol = p ? p->protocal : std::string();
    PageControl2->setTabVisible(0, protocol == "2");
    PageControl2->setTabVisible(1, protocol == "0");
    PageControl2->setTabVisible(2, protocol == "1");
    IRASBySMTP1->setVisible(protocol == "2");
    PasswordBySMTP1->setVisible(protocol == "2");
    for (QAction* a : {IRASByExchangeServer1, PasswordByExchangeServer1, mpLogintoExchangeServer1, mpLogoffExchangeServer1})
        a->setVisible(protocol == "0");
    IRASByLotusNote1->setVisible(protocol == "1");
    PasswordByLotusNotes1->setVisible(protocol == "1");
    // With no profile, or any other value, every transport page and every send action on the menu
    // is hidden.
    PageControl2->setVisible(protocol == "0" || protocol == "1" || protocol == "2");
}

void TForm1::BuildMailEmployeeQuery()
{
    // The grid is detached before the assignment below destroys the query it shows.
    wwDBGrid1->SetDataset(nullptr);
    list_ = std::make_unique<db::Query>(conn_);
    db::Query& q = *list_;
    // The user's employees with stored forms of the year; the list takes no
    // user filter or menu selection (SelectMailEmployees), only its own saved query.
    mailout::SelectMailEmployees(q, state_,
                                 "EMPLOYEE.EMAIL_AC_NO, EMPLOYEE.DEPARTMENT_CODE, EMPLOYEE.COMPANY_CODE,"
                                 " EMPLOYEE.EMP_NAME, EMPLOYEE.EMP_NO, EMPLOYEE.E_PASS");
    // Only employees with a stored form row for the basis year are listed.
    q.SqlAdd("AND EMPLOYEE.EMP_NO IN (SELECT E_IRAS.EMPNO FROM \"E_IRAS.adt\" E_IRAS WHERE E_IRAS.year = :year)");
    // The saved query's condition is the program's own text, built from checked
    // lines (shell::BuildQueryClause) on the employee and his service row.
    const std::string upper = QString::fromStdString(savedQueryClause_).toUpper().toStdString();
    // The saved clause is added only when it names EMPSERV or EMPLOYEE in any case. A clause such
    // as "and employee.department_code = 'HR'" is added; an empty one is not.
    if (mailout::HasSubstring(upper, "EMPSERV") || mailout::HasSubstring(upper, "EMPLOYEE")) q.SqlAdd(savedQueryClause_);
    // Employees without an e-mail address are never listed, so they can never be marked or mailed.
    q.SqlAdd("AND EMPLOYEE.EMAIL_AC_NO IS NOT NULL");
    // The order field is one of the grid's own columns (see the title click);
    // the employee number after it keeps equal values in a fixed order.
    q.SqlAdd("order by employee." + orderField_ + (orderField_ == "EMP_NO" ? "" : ", employee.EMP_NO"));
    // Bound only after the SQL is complete, since the last SqlAdd must already hold the :year
    // marker.
    q.ParamByName("year").SetAsString(state_.BasisYear);
    try {
        // Only a saved clause the engine refuses is expected to fail here, so the message names
        // that clause.
        q.Open();
    } catch (const std::exception&) {
        ui::CurrentDialogs().Error(Q("Please correct Query expert formula. Error found in query selection : \r" +
                                     savedQueryClause_));
        // The grid stays detached and list_ stays unopened.
        return;  // the list stays empty until the next rebuild
    }
    wwDBGrid1->SetDataset(&q);
    // The password is in the statement for the runs' sake, never in a column of the grid.
    wwDBGrid1->SetColumns({{"EMP_NO", "Employee No", 12},
                           {"EMP_NAME", "Employee Name", 30},
                           {"EMAIL_AC_NO", "Email Address", 30},
                           {"DEPARTMENT_CODE", "Dept. Code", 12}});
}

// Moves the list_ cursor to each marked row in turn and reads its number, so afterwards the cursor
// sits on the last marked row and Preview1Click previews that employee.
std::vector<std::string> TForm1::SelectedEmployees()
{
    std::vector<std::string> out;
    for (int i = 0; i < wwDBGrid1->SelectedCount(); ++i) {
        wwDBGrid1->GotoSelected(i);
        out.push_back(list_->FieldByName("EMP_NO").AsString());
    }
    return out;
}

// The grid button runs with a progress bar, and a blank condition picks every one of the user's
// employees.
void TForm1::btn1Click() { SelectBySavedQuery(false, true); }

// The Option page button runs without a progress bar and does nothing when the condition is blank.
void TForm1::mxXPButton9Click() { SelectBySavedQuery(true, false); }

void TForm1::SelectBySavedQuery(bool emptyEnds, bool withProgress)
{
    const std::string code = wwDBLookupComboDlg1->currentText().toStdString();
    db::Table lines(conn_, "QUERY");
    const std::string condition = shell::BuildQueryClause(lines, code, state_);
    // Blank means empty or spaces only.
    if (emptyEnds && condition.find_first_not_of(' ') == std::string::npos) return;

    // The user's employees the saved query picks; the checked condition is
    // the program's own text, the user a bound value.
    std::vector<std::string> picked;
    {
        db::Query q(conn_);
        q.SqlAdd("select employee.emp_no from \"employee.adt\" employee, \"empserv.adt\" empserv");
        q.SqlAdd("where (employee.emp_no = empserv.emp_no and empserv.userid = :userid)");
        // The picked employees come from the user's own employee and service rows, not from the
        // listed query. Only those that the list also holds are marked below.
        q.SqlAdd(condition);
        shell::ApplyTablePassword(q);
        q.ParamByName("userid").SetAsString(state_.LoginUserId);
        q.Open();
        for (; !q.Eof(); q.Next()) picked.push_back(q.Fields(0).AsString());
    }

    wwDBGrid1->ClearMarks();
    ui::DatasetModel& m = wwDBGrid1->gridModel();
    m.FetchAll();
    std::map<std::string, int> rowOf;  // the listed employees by number
    // Column 0 is EMP_NO, as SetColumns in BuildMailEmployeeQuery places it. If a number appears
    // twice, emplace keeps its first row.
    for (int r = 0; r < m.rowCount(); ++r) rowOf.emplace(m.Text(r, 0).toStdString(), r);
    // Clamped so that an empty model still gives a valid column index.
    const int lastColumn = std::max(m.columnCount() - 1, 0);
    QItemSelection marks;
    std::set<std::string> marked;
    auto mark = [&](const std::string& empNo) {
        const auto it = rowOf.find(empNo);
        // An employee who is not listed, or who is already marked because the query picked him
        // twice, is skipped.
        if (it == rowOf.end() || !marked.insert(empNo).second) return;
        // Marks the whole row, from column 0 to the last column.
        marks.select(m.index(it->second, 0), m.index(it->second, lastColumn));
    };
    if (withProgress) {
        // Esc, confirmed, ends it early: the employees marked so far stay marked.
        ui::QtReporter reporter(this);
        reporter.ShowProgress(static_cast<int>(picked.size()), "Process Employee# ");
        for (const std::string& empNo : picked) {
            reporter.ProgressMessage("Process Employee# " + empNo);
            // StepProgress returns false when the run is ended early, and the loop stops there.
            if (!reporter.StepProgress()) break;
            mark(empNo);
        }
        reporter.CloseProgress();
    } else {
        for (const std::string& empNo : picked) mark(empNo);
    }
    // All the marks are applied in one call, on top of the marks cleared above.
    wwDBGrid1->selectionModel()->select(marks, QItemSelectionModel::Select);
}

void TForm1::wwDBGrid1TitleButtonClick(int column)
{
    // The marks are cleared even when the click below turns out to change nothing.
    wwDBGrid1->ClearMarks();
    const auto& columns = wwDBGrid1->gridModel().columns();
    if (column < 0 || column >= static_cast<int>(columns.size())) return;
    // Only a column the grid itself shows can order the list.
    static const char* const kOrderFields[] = {"EMP_NO", "EMP_NAME", "EMAIL_AC_NO", "DEPARTMENT_CODE"};
    const std::string& field = columns[static_cast<size_t>(column)].field;
    // The order field is written into the SQL text and not bound, so only these four names can
    // reach it; any other column is ignored.
    if (std::find(std::begin(kOrderFields), std::end(kOrderFields), field) == std::end(kOrderFields)) return;
    orderField_ = field;
    BuildMailEmployeeQuery();
}

void TForm1::wwDBGrid1IButtonClick()
{
    TForm3 dialog;
    // The chooser is filled from the saved field list and shown modally.
    dialog.Fill(settings_.fields);
    ui::ShowModal(dialog);
}

void TForm1::EditMailMessage1Click()
{
    TfrmMailMsg dialog(this);
    dialog.Memo1->setPlainText(Q(memoLines_));
    ui::ShowModal(dialog);
    // The text is kept only if the dialog saved it, and it is written to its file in FormClose.
    if (dialog.Saved()) memoLines_ = dialog.Memo1->toPlainText().toStdString();
}

void TForm1::VerifyCertificate1Click(bool verify)
{
    // Only turning the check off needs a confirmation; turning it back on applies at once.
    if (!verify &&
        !ui::CurrentDialogs().Confirm(
            "Without checking the mail server's certificate, anyone on the network between this computer and the "
            "server can pose as the server and read the SMTP password and every mail, with the employees' forms. "
            "Turn it off only for a server you trust on a network you control.\n\nStop checking the certificate?",
            {}, ui::Icon::Warning)) {
        // Restores the check that the click removed; setChecked emits no triggered, so this
        // handler does not run again.
        VerifyCertificate1->setChecked(true);
        return;
    }
    settings_.verifyCertificate = verify;
    ShowCertificateRisk();
}

void TForm1::FormsInClear1Click(bool allow)
{
    // Only turning it on needs a confirmation; turning it off applies at once.
    if (allow &&
        !ui::CurrentDialogs().Confirm(
            "With this on, the mails with the forms go to a mail server that offers no encryption (and needs no "
            "sign-in) as they are: the PDFs stay encrypted, but anyone on the network can read who is mailed, the "
            "subjects and the texts, and change or keep the mails. Mails with passwords never go unencrypted. "
            "Turn it on only for a server on a network you control.\n\nSend the forms unencrypted where the "
            "server cannot encrypt?",
            {}, ui::Icon::Warning)) {
        // Takes back the check that the click added, without raising the handler again.
        FormsInClear1->setChecked(false);
        return;
    }
    settings_.formsInClear = allow;
    ShowCertificateRisk();
}

void TForm1::ZipPartSize1Click()
{
    const std::optional<QString> typed = ui::CurrentDialogs().Input(
        "Zipped Forms Part Size",
        "Largest mail of the zipped forms in MB (1 to 1000); a larger archive is sent in numbered parts. "
        "Keep it below the mail server's limit.",
        QString::number(settings_.zipPartMb));
    if (!typed) return;
    // The text is accepted only when ZipPartMb gives the same number as a plain integer reading.
    // Typing "50" gives 50 both ways; a value that ZipPartMb changes or refuses does not match and
    // is told.
    const int mb = mailout::ZipPartMb(typed->trimmed().toStdString());
    if (mb != typed->trimmed().toInt()) {
        Tell("The part size is a whole number of megabytes from 1 to 1000.");
        return;
    }
    // Used by the zipped send as megabytes times 1000 times 1000 bytes, so 10 gives a part limit
    // of 10000000 bytes. It is saved in FormClose.
    settings_.zipPartMb = mb;
}

std::string TForm1::CertificateNote() const
{
    // Appended to every run's result message while the check is off.
    return settings_.verifyCertificate
               ? std::string()
               : "\nThe mail server's certificate was not checked (Setting > Verify Mail Server Certificate).";
}

bool TForm1::OwnerPassword(std::string& password, std::string& notice) const
{
    try {
        // On success the notice may be filled; on failure the caller stops before any mail is
        // sent.
        password = shell::PdfOwnerPassword(&notice);
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(std::string("No owner password for the PDFs: ") + e.what()));
        return false;
    }
    // The leading line break lets the notice be appended as-is to the result message.
    if (!notice.empty()) notice = "\n" + notice;
    return true;
}

mail::SmtpOptions TForm1::SmtpOptionsFor(const mailout::MailProfile& profile, bool passwords) const
{
    // Mails in clear are allowed only for forms. With passwords true the flag is forced off, so
    // password mails always need encryption.
    mail::SmtpOptions o = mailout::SmtpOptionsOf(profile, settings_.formsInClear && !passwords);
    ApplyConnectionSettings(o);
    return o;
}

void TForm1::ApplyConnectionSettings(mail::SmtpOptions& o) const
{
    o.verifyCertificate = settings_.verifyCertificate;
    o.connectTimeoutSeconds = settings_.connectTimeoutSeconds;
    // The transfer timeout of the settings becomes the transport's stall timeout.
    o.stallTimeoutSeconds = settings_.transferTimeoutSeconds;
}

void TForm1::ShowCertificateRisk()
{
    QStringList text, tip;
    if (!settings_.verifyCertificate) {
        text << "Server certificate NOT checked";
        tip << "The mail server's certificate is not checked: anyone between this computer and the server could "
               "pose as it. Setting > Verify Mail Server Certificate turns the check back on.";
    }
    if (settings_.formsInClear) {
        text << "Forms may go unencrypted";
        tip << "Forms mails go unencrypted to a server that offers no encryption: anyone on the network can read "
               "who is mailed and the texts. Setting > Send Forms Unencrypted turns it off.";
    }
    // With neither risk set, both lists are empty and the panel and its tooltip go blank.
    StatusPanel4->setText(text.join("; "));
    StatusPanel4->setToolTip(tip.join("\n"));
}

void TForm1::BitBtn1Click()
{
    const std::string code = wwDBLookupComboDlg1->currentText().toStdString();
    db::Table lines(conn_, "QUERY");
    // An empty code clears the saved clause, so the list falls back to every employee the base
    // query allows.
    savedQueryClause_ = code.empty() ? std::string() : shell::BuildQueryClause(lines, code, state_);
    wwDBGrid1->ClearMarks();
    // A refresh also sets the order back to employee number.
    orderField_ = "EMP_NO";
    BuildMailEmployeeQuery();
}

void TForm1::Preview1Click()
{
    // A query that is both at Eof and at Bof holds no rows, so there is nothing to preview. The
    // current row of list_ decides which employee is previewed.
    if (list_->Eof() && list_->Bof()) return;
    const std::string empNo = list_->FieldByName("EMP_NO").AsString();
    // The plain forms go into the form's private folder, removed when it closes.
    if (!previewFolder_) previewFolder_ = std::make_unique<run::PrivateRunFolder>(tempRoot_, "yearend-preview");
    db::Query q(conn_);
    q.SqlAdd("SELECT [TYPE], REPORT FROM E_IRAS WHERE EMPNO = :EMPNO AND [YEAR] = :YEAR ORDER BY EMPNO, [YEAR], [TYPE]");
    shell::ApplyTablePassword(q);
    q.ParamByName("EMPNO").SetAsString(empNo);
    q.ParamByName("YEAR").SetAsString(state_.BasisYear);
    q.Open();
    std::vector<std::pair<std::string, std::string>> forms;
    for (; !q.Eof(); q.Next())
        forms.emplace_back(mailout::AlnumOnly(empNo) + mailout::FormTypeSuffix(std::atoi(q.FieldByName("TYPE").AsString().c_str())),
                           q.FieldByName("REPORT").AsBytes());
    q.Close();
    for (const auto& [base, pdf] : forms) {
        std::string name = base + ".pdf";
        // A name already written during this form's life gets a number, so a second preview of the
        // same form becomes base-2.pdf, then base-3.pdf, and nothing earlier is overwritten.
        for (int n = 2; std::find(previewFiles_.begin(), previewFiles_.end(), previewFolder_->path() + "/" + name) !=
                        previewFiles_.end();
             ++n)
            name = base + "-" + std::to_string(n) + ".pdf";
        const std::string path = previewFolder_->WriteFile(name, pdf);
        previewFiles_.push_back(path);
        std::string error;
        // A form that cannot be opened is told, and the remaining forms are still written and
        // opened.
        if (!ui::OpenWithDesktop(path, error, opener_)) ui::CurrentDialogs().Error(Q(error));
    }
}

void TForm1::MailPassword1Click()
{
    // The write rule of the sign-in state decides whether this command may start; MayStart returns
    // false when it may not.
    if (!shell::MayStart(state_, shell::Writer::MailPasswordEdit)) return;
    TfrmChgPass dialog(conn_, state_, this);
    ui::ShowModal(dialog);
}

void TForm1::GeneratePasswordforallemployees1Click()
{
    if (!shell::MayStart(state_, shell::Writer::MailPasswordsGenerate)) return;
    if (!ui::CurrentDialogs().Confirm("It will overwrites all the passwords, Continue?")) return;
    // The wait cursor is restored on both paths; an exception is rethrown to the guard, which
    // shows it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int n = 0;
    try {
        n = mailout::GenerateMailPasswords(conn_, state_);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    Tell("New mail passwords were generated for " + std::to_string(n) + " of your employees.");
}

void TForm1::UserProfile1Click()
{
    {
        // The dialog is closed and destroyed in its own scope before the tabs are reapplied, since
        // it may have changed the profile's protocol.
        TfrmUserProfile dialog(conn_, state_, this);
        ui::ShowModal(dialog);
    }
    ApplyMailProfileTabs();
}

// With no Via given, the run goes by SMTP.
void TForm1::mxBtnSendBySMTPClick() { Send(mailout::MailMode::Documents); }
void TForm1::mpPasswordBySMTP1Click() { Send(mailout::MailMode::Passwords); }
void TForm1::mpSendByExchangeClick() { Send(mailout::MailMode::Documents, Via::Exchange); }
void TForm1::mpPasswordByExchangeServer1Click() { Send(mailout::MailMode::Passwords, Via::Exchange); }
void TForm1::mpSendbyLotusClick() { Send(mailout::MailMode::Documents, Via::Lotus); }
void TForm1::mpPasswordByLotusNotes1Click() { Send(mailout::MailMode::Passwords, Via::Lotus); }

std::string TForm1::ExchangeServer() const
{
    // [EXCHANGE] SERVER of the settings file; without it, the profile's IP.
    const std::string server = ini_ ? ini_->ReadMailIni("EXCHANGE", "SERVER") : std::string("N");
    // A SERVER value of "N" and a missing settings file are both treated as no server.
    return server == "N" ? std::string() : server;
}

void TForm1::mpSendBySmtpClick()
{
    if (!shell::MayStart(state_, shell::Writer::MailZippedForms)) return;
    // The checks run in this order: permission, a marked row, the profile, the SMTP password, then
    // the owner password. Each failure is told and stops the run before anything is mailed.
    if (wwDBGrid1->SelectedCount() == 0) {
        Tell("No employee has been selected.");
        return;
    }
    const std::optional<mailout::MailProfile> profile = mailout::ReadMailProfile(conn_);
    if (const std::string problem = mailout::CheckMailProfile(profile); !problem.empty()) {
        Tell(problem);
        return;
    }
    if (const std::string problem = mailout::MissingSmtpPassword(*profile); !problem.empty()) {
        Tell(problem);
        return;
    }
    StatusPanel3->setText(Q("Server:" + profile->ip));
    mailout::ZippedFormsOptions options;
    options.employees = SelectedEmployees();
    std::string ownerNotice;
    if (!OwnerPassword(options.ownerPassword, ownerNotice)) return;
    options.tempRoot = tempRoot_;
    options.partLimitBytes = static_cast<long long>(settings_.zipPartMb) * 1000 * 1000;
    // false marks these as forms mails, so the forms-in-clear setting may apply.
    std::unique_ptr<mail::Transport> transport = transportFactory_(SmtpOptionsFor(*profile, false));
    ui::QtReporter reporter(this);
    // lastZipped_ keeps the run's result for the message below.
    lastZipped_ = mailout::SendZippedForms(conn_, state_, *profile, *transport, options, reporter);
    // The marks are cleared after every run, whether it failed or not.
    wwDBGrid1->ClearMarks();
    reporter.ShowHeld();
    const std::string message =
        mailout::DescribeZippedForms(*lastZipped_, *profile, state_) + CertificateNote() + ownerNotice;
    // A failed run is shown as an error and any other result as information.
    if (lastZipped_->result == run::Result::Failed) reporter.Error(message);
    else reporter.Information(message);
    StatusPanel1->setText("Process Completed");
}

void TForm1::mpLogintoExchangeServer1Click()
{
    // Only one Exchange session is kept at a time.
    if (mapiSession_) {
        Tell("MS Exchanges server connection already established.");
        return;
    }
    const std::optional<mailout::MailProfile> profile = mailout::ReadMailProfile(conn_);
    if (const std::string problem = mailout::CheckMailProfile(profile); !problem.empty()) {
        Tell(problem);
        return;
    }
    // Made before the wait cursor is set; any failure of the log-on or the store is caught so that
    // the cursor is always restored.
    std::unique_ptr<mail::MessageStoreSession> session = messageStoreFactory_(*profile);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string failure;
    try {
        session->Logon(mail::kMapiUseDefault | mail::kMapiExtended | mail::kMapiNewSession);
        session->OpenDefaultMsgStore();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    QApplication::restoreOverrideCursor();
    if (!failure.empty()) {
        // A session that failed is logged off and then dropped, so mapiSession_ stays empty.
        session->Logoff();
        StatusPanel3->setText("MS Exchange Connection Failed");
        Tell("Please check MS Exchanges server configuration on your PC.\n" + failure);
        return;
    }
    // Kept until a log-off or FormClose; Send makes its own store for each run and does not use
    // this session.
    mapiSession_ = std::move(session);
    StatusPanel3->setText("MS Exchange Connection Established");
}

void TForm1::mpLogoffExchangeServer1Click()
{
    if (!mapiSession_) {
        Tell("User not logon into MS Exchange Server. MS Exchanges server connection not yet established.");
        return;
    }
    mapiSession_->Logoff();
    mapiSession_.reset();
    StatusPanel3->setText("MS Exchange Connection not connected.");
}

void TForm1::Send(mailout::MailMode mode, Via via)
{
    using shell::Writer;
    // Indexed by the Via value and by whether passwords are sent, so the rows must stay in the
    // order of Via's values: SMTP, Exchange, Lotus.
    static constexpr Writer kCommand[3][2] = {{Writer::MailSendBySmtp, Writer::MailPasswordsBySmtp},
                                              {Writer::MailSendByExchange, Writer::MailPasswordsByExchange},
                                              {Writer::MailSendByLotus, Writer::MailPasswordsByLotus}};
    if (!shell::MayStart(state_, kCommand[static_cast<int>(via)][mode == mailout::MailMode::Passwords]))
        return;
    if (wwDBGrid1->SelectedCount() == 0) {
        Tell("No employee has been selected.");
        return;
    }
    const std::optional<mailout::MailProfile> profile = mailout::ReadMailProfile(conn_);
    if (const std::string problem = mailout::CheckMailProfile(profile); !problem.empty()) {
        Tell(problem);
        return;
    }
    // Only SMTP needs the profile's SMTP password; the other transports sign in their own way.
    if (const std::string problem = via == Via::Smtp ? mailout::MissingSmtpPassword(*profile) : std::string();
        !problem.empty()) {
        Tell(problem);
        return;
    }
    StatusPanel3->setText(Q("Server:" + profile->ip));
    mailout::MailRunOptions options;
    options.mode = mode;
    options.employees = SelectedEmployees();
    std::string ownerNotice;
    // Only forms need the PDF owner password; a password run never asks for it.
    if (mode == mailout::MailMode::Documents && !OwnerPassword(options.ownerPassword, ownerNotice)) return;
    options.tempRoot = tempRoot_;
    // One session for the run, whatever carries it; the transport logs it off once on every way out.
    std::unique_ptr<mail::MessageStoreSession> store;
    std::unique_ptr<mail::MailDatabaseSession> database;
    std::unique_ptr<mail::Transport> transport;
    switch (via) {
    case Via::Smtp:
        // true for a password run forces encrypted SMTP whatever the forms-in-clear setting is.
        transport = transportFactory_(SmtpOptionsFor(*profile, mode == mailout::MailMode::Passwords));
        break;
    case Via::Exchange:
        store = messageStoreFactory_(*profile);
        transport = std::make_unique<mail::ExchangeTransport>(*store);
        options.transportFailure.clear();  // the store's own text
        break;
    case Via::Lotus:
        database = mailDatabaseFactory_(*profile);
        transport = std::make_unique<mail::NotesTransport>(
            *database, mail::NotesAccount{profile->lotusServerName, profile->lotusFileName, profile->lotusUserName,
                                          profile->lotusPassword});
        options.transportFailure = "Please check Lotus Notes configuration on your PC.";
        break;
    }
    ui::QtReporter reporter(this);
    lastRun_ = mailout::RunMailOut(conn_, state_, *profile, *transport, options, reporter);
    // The session ends here, before the result boxes are shown. transport is also dropped before
    // store or database, which it refers to.
    transport.reset();
    wwDBGrid1->ClearMarks();
    reporter.ShowHeld();
    const std::string message = mailout::DescribeMailRun(*lastRun_, mode, state_) + CertificateNote() + ownerNotice;
    if (lastRun_->result == run::Result::Failed) reporter.Error(message);
    else reporter.Information(message);
    // The checking report is printed only for forms that were actually sent.
    if (mode == mailout::MailMode::Documents && !lastRun_->sent.empty()) {
        mailout::MailCheckingReport checking(conn_, state_);
        checking.Print(lastRun_->sent, this);
    }
    StatusPanel1->setText("Send Completed");
}

void TForm1::FormClose()
{
    // Each step below runs once, however often the form is closed or destroyed.
    if (closed_) return;
    closed_ = true;
    if (mapiSession_) {
        mapiSession_->Logoff();
        mapiSession_.reset();
    }
    // The list of written names is cleared together with the folder, so a reopened preview starts
    // numbering afresh.
    previewFiles_.clear();
    previewFolder_.reset();
    if (memoLoaded_) {
        try {
            // Written only if it loaded, so a file that failed its check in FormShow is never
            // replaced.
            mailout::SaveMailMemo(mailout::MailMemoPath(), memoLines_);
        } catch (...) {
            // As the settings: a message text that cannot be written keeps the old file.
        }
    }
    if (ini_) {
        try {
            // The in-memory settings, with any toggles and part size changed in this session, go
            // into the file and are then saved.
            mailout::WriteMailSettings(*ini_, settings_);
            ini_->Save();
        } catch (...) {
            // The settings are a convenience: a file that cannot be written keeps the old one.
        }
    }
}
