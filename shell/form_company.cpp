#include "shell/form_company.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "platform/core/secret_settings.h"
#include "platform/core/text.h"
#include "platform/db/dialect.h"
#include "platform/db/error.h"
#include "platform/db/shared_read.h"
#include "platform/run/private_folder.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "platform/ui/modal.h"
#include "platform/ui/run_reporter.h"
#include "shell/data_root.h"
#include "shell/form_login.h"
#include "shell/form_main.h"
#include "shell/form_msg.h"
#include "shell/paid_without_hire_date.h"
#include "shell/service_rows.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/text_helpers.h"
#include "platform/ui/qt_text.h"

namespace {


using ui::Q;

std::string WithSeparator(std::string path)
{
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// The few keys of an ini file. Section and key names match in any case, as the
// payroll system's own ini reader does; values are taken whole (no list or
// escape handling), only blanks around them and enclosing quotes are dropped.
std::map<std::pair<std::string, std::string>, std::string> ReadIni(const std::string& path)
{
    std::map<std::pair<std::string, std::string>, std::string> values;
    std::ifstream in(path);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string t = shell::TrimBothStr(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[') {
            const auto close = t.find(']');
            section = core::Upper(shell::TrimBothStr(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
            continue;
        }
        const auto eq = t.find('=');
        if (eq == std::string::npos) continue;
        std::string key = core::Upper(shell::TrimBothStr(t.substr(0, eq)));
        std::string value = shell::TrimBothStr(t.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        values.emplace(std::make_pair(section, key), value);  // the first occurrence wins
    }
    return values;
}

// Every private folder of the program's runs starts so ("yearend-pdf-...",
// "yearend-mail-...", the program's own "yearend-session-...").
constexpr const char* kRunFoldersStem = "yearend";

// Thrown on the road when the failure has been reported already.
struct Reported {};

}  // namespace

void TellReconnectionsOnce(db::Connection& company, db::Connection& companyList)
{
    // One server restart ends both connections: the first action to find it
    // makes the other connection again with its own, and one box says so
    // (a box still waiting to be shown is not queued twice). A failure that
    // met the loss has told it already: then nothing more is said.
    const auto tell = [](db::Connection& other) {
        return [&other](const std::string& message) {
            if (message.empty()) return;
            ui::InformationLater(QString::fromStdString(message));
            try {
                other.ReconnectIfLost();
            } catch (const std::exception&) {
                // Not back yet: its own next action tries again and says so.
            }
        };
    };
    company.SetReconnectHandler(tell(companyList));
    companyList.SetReconnectHandler(tell(company));
}

std::string ExeDateText(const std::string& path)
{
    const QFileInfo fi(Q(path));
    if (!fi.exists()) return {};
    const QDateTime t = fi.lastModified();
    return t.isValid() ? t.toString("dd/MM/yyyy").toStdString() : std::string();
}

TFormCompany::TFormCompany(shell::Session& session, std::string programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinimizeButtonHint),
      Session(session),
      AdsConnection1(session.Company),
      AdsConnection2(session.CompanyList),
      TableMCompany(AdsConnection2, "MCOMPANY"),
      AdsTableSecurity(AdsConnection1, "PASSTBL"),
      AdsQrySupport(AdsConnection1),
      programFolder_(programFolder.empty() ? core::ProgramFolder() : std::move(programFolder))
{
    setObjectName("FormCompany");
    AdsConnection1.SetUserName("ZEMRAWAGE8");
    AdsConnection2.SetUserName("1");
    TellReconnectionsOnce(AdsConnection1, AdsConnection2);
    TableMCompany.SetIndexName("PRIMARY");
    TableMCompany.SetReadOnly(true);
    TableMCompany.OnNewRecord = [this](db::Dataset& ds) { TableMCompanyNewRecord(ds); };
    AdsTableSecurity.SetIndexName("PRIMARY");
    AdsTableSecurity.AfterOpen = [this](db::Dataset& ds) { AdsTableSecurityAfterOpen(ds); };
    BuildForm();
    FormCreate();
}

TFormCompany::~TFormCompany()
{
    FormClose();
}

void TFormCompany::BuildForm()
{
    LabelSearch = new QLabel("Search", this);
    wwIncrementalSearch1 = new QLineEdit(this);
    wwIncrementalSearch1->setObjectName("wwIncrementalSearch1");
    wwIncrementalSearch1->setMaxLength(8);
    LabelSearch->setBuddy(wwIncrementalSearch1);

    wwDBGrid1 = new ui::DataGrid(this);
    wwDBGrid1->setObjectName("wwDBGrid1");
    wwDBGrid1->SetReadOnly(true);
    wwDBGrid1->SetBoldTitles(true);
    wwDBGrid1->SetDataset(&TableMCompany);
    wwDBGrid1->SetColumns({{"COMPANY_CODE", "Code", 12}, {"COMPANY_NAME", "Company Name", 41}, {"TOTAL_STAFF", "Staff No", 10}});
    wwDBGrid1->SetSearchField("COMPANY_CODE");
    ui::ConnectIncrementalSearch(*wwIncrementalSearch1, *wwDBGrid1);
    connect(wwDBGrid1, &QAbstractItemView::doubleClicked, this, [this] { BitBtn3Click(); });

    LabelTotalStaff = new QLabel("Total Staff", this);
    Panel1 = new QLabel("0", this);
    Panel1->setObjectName("Panel1");
    Panel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setMinimumWidth(80);
    QFont bold = Panel1->font();
    bold.setBold(true);
    Panel1->setFont(bold);

    BitBtn3 = new QPushButton("&OK", this);
    BitBtn3->setObjectName("BitBtn3");
    BitBtn3->setDefault(true);
    BitBtn4 = new QPushButton("Exit", this);
    BitBtn4->setObjectName("BitBtn4");
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });

    // Key preview: the form sees Esc, Page Up and Page Down before its controls.
    for (QWidget* w : std::initializer_list<QWidget*>{wwIncrementalSearch1, wwDBGrid1, BitBtn3, BitBtn4})
        w->installEventFilter(this);

    auto* top = new QHBoxLayout;
    top->addWidget(LabelSearch);
    top->addWidget(wwIncrementalSearch1);
    top->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(LabelTotalStaff);
    bottom->addWidget(Panel1);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn3);
    bottom->addWidget(BitBtn4);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(wwDBGrid1, 1);
    layout->addLayout(bottom);
    resize(428, 306);
}

void TFormCompany::FormCreate()
{
    AdsConnection1.SetPassword(shell::DictionaryPassword());
    // A database server's password comes from the owner-only settings; when it
    // is empty there, libpq's own password file serves. Never from ZEMRA.ini.
    AdsConnection1.SetServerPassword(shell::ServerPassword());
    AdsConnection2.SetServerPassword(shell::ServerPassword());
    StartYear = 2013;
    BasePath = programFolder_;
    while (BasePath.size() > 1 && BasePath.back() == '/') BasePath.pop_back();
    // What killed runs of this user left (employees' forms not yet encrypted,
    // the folder of a killed program) goes first, of every kind; a folder of
    // a run that still works, here or in another program, is locked and stays.
    // Then one private folder stands for the shared temporary folders of the
    // payroll system's machines.
    try {
        run::SweepRunFolders({}, kRunFoldersStem);
        if (!tempFolder_) {
            tempFolder_ = std::make_unique<run::PrivateRunFolder>(std::string(), std::string(kRunFoldersStem) + "-session");
            TempFolder = tempFolder_->path();
        }
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Information(Q(std::string(e.what()) + " create Error.txt fails!"));
    }
    try {
        const std::string dir = ReadSettingsIni();
        if (RemoteServerOnly) {
            // The data root is a database of the server: a libpq connection
            // string or service name, the company list and each company a schema.
            if (dir.empty()) throw db::Error("SERVERTYPE is REMOTE but the settings name no database server (PATH, DIR)");
            BasePath = WithSeparator(db::ServerRoot(dir));
        } else if (!dir.empty()) {
            // Anything but REMOTE keeps the embedded engine: the root is a folder.
            BasePath = WithSeparator(db::IsServerPath(dir) ? "./" + dir : dir);
        }
        AdsConnection2.Disconnect();
        AdsConnection2.SetConnectPath(BasePath);
        AdsConnection2.Connect();
        TableMCompany.Close();
        TableMCompany.Open();
        TotalStaffCount();
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));
    }
    const std::string date = ExeDateText(QCoreApplication::applicationFilePath().toStdString());
    setWindowTitle(Q(std::string(kApplicationTitle) + " " + date));
    ui::WidenForTitle(*this);
}

std::string TFormCompany::ReadSettingsIni()
{
    BasePath = WithSeparator(BasePath);
    const auto ini = ReadIni(BasePath + kSettingsFile);
    auto value = [&](const char* section, const char* key) {
        auto it = ini.find({section, key});
        return it == ini.end() ? std::string() : it->second;
    };
    DictionarySetting = value("PATH", "DICTIONARY");
    RemoteServerOnly = value("SETTING", "SERVERTYPE") == "REMOTE";
    return value("PATH", "DIR");
}

void TFormCompany::TotalStaffCount()
{
    TotalStaff = 0;
    TableMCompany.DisableControls();
    try {
        for (TableMCompany.First(); !TableMCompany.Eof(); TableMCompany.Next())
            TotalStaff += static_cast<int>(TableMCompany.FieldByName("TOTAL_STAFF").AsInteger());
    } catch (...) {
        TableMCompany.EnableControls();
        throw;
    }
    Panel1->setText(QString::number(TotalStaff));
    TableMCompany.EnableControls();
    TableMCompany.First();
}

std::string TFormCompany::CompanyConnectPath(const std::string& code) const
{
    std::string path = shell::CompanyFolder(BasePath, code);  // refuses a code that is not a plain folder name
    if (DictionarySetting == "YES") path += "/" + code + ".ADD";
    // A path is never cut short; one the system cannot take is refused whole.
    if (path.size() >= PATH_MAX) throw db::Error("The company path is too long: " + path);
    return path;
}

void TFormCompany::AdsTableSecurityAfterOpen(db::Dataset& ds) { shell::ApplyTablePassword(ds); }

void TFormCompany::ConnectCompany()
{
    // Pointing the connection at another company closes every dataset on it, as the engine would.
    if (FormMain) FormMain->CloseDatasets();
    AdsTableSecurity.Close();
    AdsQrySupport.Close();
    AdsConnection1.Disconnect();
    AdsConnection1.SetConnectPath(CompanyPath);
    AdsConnection1.Connect();
}

void TFormCompany::ReleaseLogin()
{
    FormLogin.reset();
}

void TFormCompany::BitBtn3Click()
{
    if (!TableMCompany.Active() || TableMCompany.IsEmpty()) return;
    std::string code;
    try {
        code = TableMCompany.FieldByName("COMPANY_CODE").AsString();
        CompanyPath = CompanyConnectPath(code);
        ConnectCompany();
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));
        return;
    }

    hide();
    bool ending = false;
    try {
        ending = !SignInAndRun(code);
    } catch (const Reported&) {
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));
    } catch (...) {
        // Not a failure of ours: it goes on, with the sign-in released.
        ReleaseLogin();
        show();
        throw;
    }
    // The server readers kept for the user's runs go as he signs out.
    db::CloseStandingReaders(AdsConnection1);
    ReleaseLogin();
    // The program is ending: the list stays hidden.
    if (!ending) show();
}

bool TFormCompany::SignInAndRun(const std::string& code)
{
    if (!FormMsg) FormMsg = std::make_unique<TFormMsg>();
    if (!FormMain) FormMain = std::make_unique<TFormMain>(Session);
    shell::TSignInState& state = Session.State;
    // One user's sub-company and selection must never narrow or widen the next sign-in.
    state.SubCompanyCode.clear();
    state.QueryFilterSql.clear();
    state.ActiveQueryCode.clear();
    state.ActiveQueryDesc.clear();

    ReleaseLogin();
    FormLogin = std::make_unique<TFormLogin>(*FormMain);
    if (!FormLogin->ExecuteLogin()) return true;

    state.ActiveCompanyCode = code;
    state.CompanyCode = code;
    state.MultiCompany = true;

    if (!HasMenuAccess(AdsTableSecurity, FormLogin->EditUser->text().toStdString(), "PayHistory1")) {
        ui::CurrentDialogs().Information(
            "Sorry, you do not have access for IRAS application.\nThe application will terminated.");
        TerminateApplication();
        return false;
    }

    // The rebuild's progress in the company form's own progress window, where Esc is heard.
    ui::QtReporter signIn(this, FormMsg.get());
    const shell::ServiceRowsResult rows =
        shell::RebuildUserServiceTable(AdsConnection1, state.LoginUserId, StartYear, signIn);
    if (rows.cancelled) ui::CurrentDialogs().Information(shell::ServiceRowsCancelledMessage(rows));
    // Left out of the service rows without a word, a paid employee would miss
    // his return while every run reports success: the clerk is told first.
    if (const std::string text =
            shell::PaidWithoutHireDateMessage(shell::FindPaidWithoutHireDate(AdsConnection1, StartYear), StartYear);
        !text.empty())
        signIn.Warning(text);

    const std::string sql = std::string("SELECT [YEAR]                           FROM IR8APARA                           WHERE YEAR=") +
                            db::QuoteLiteral(std::to_string(StartYear)) + "  " + "AND [AUTHORISED_PERSON] IS NOT NULL     " +
                            "AND [DESIGNATION] IS NOT NULL           " + "AND [EMAIL_ADDR] IS NOT NULL            ";
    if (!shell::ExecSqlText(AdsQrySupport, sql, shell::SqlMode::Open)) throw Reported{};
    ParametersIncomplete = AdsQrySupport.RecordCount() < 1;
    AdsQrySupport.Close();
    if (ParametersIncomplete && !FormMain->Parameters1Click()) return false;  // the user ended the program there

    ui::ShowModal(*FormMain);
    return true;
}

void TFormCompany::BitBtn4Click()
{
    if (FormMain) FormMain->CloseDatasets();
    TableMCompany.Close();
    AdsTableSecurity.Close();
    AdsQrySupport.Close();
    AdsConnection1.Disconnect();
    AdsConnection2.Disconnect();
    close();
}

void TFormCompany::FormClose()
{
    if (closed_) return;
    closed_ = true;
    FormMain.reset();
    FormMsg.reset();
}

void TFormCompany::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
    // The company list is the main form: closing it ends the program.
    TerminateApplication();
}

void TFormCompany::TerminateApplication()
{
    terminateRequested_ = true;
    if (OnTerminateApplication) {
        OnTerminateApplication();
        return;
    }
    // After the handler that asked has returned, as the payroll system's Terminate does.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

void TFormCompany::FormKeyDown(int key)
{
    try {
        switch (key) {
        case Qt::Key_Escape:
            if (TableMCompany.Active() && TableMCompany.GetState() != db::Dataset::State::Browse) TableMCompany.Cancel();
            break;
        case Qt::Key_PageUp:
            if (TableMCompany.Active()) TableMCompany.Prior();
            break;
        case Qt::Key_PageDown:
            if (TableMCompany.Active()) TableMCompany.Next();
            break;
        default: break;
        }
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));
    }
}

void TFormCompany::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        FormKeyDown(event->key());
        event->accept();
        return;
    default: QWidget::keyPressEvent(event);
    }
}

bool TFormCompany::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            FormKeyDown(key);
            return true;
        }
        // The form is no dialog, so OK being default does not make Enter press it: done here
        // for the search box and the list (a focused button presses itself).
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            (watched == wwIncrementalSearch1 || watched == wwDBGrid1) && BitBtn3->isEnabled()) {
            BitBtn3->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
