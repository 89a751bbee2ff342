// The company list, the program's main form: reads ZEMRA.ini, lists the data
// root's companies, and on OK connects the chosen company, signs the user in
// and shows the main menu; it is shown again when the menu closes.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "shell/session.h"

namespace run {
class PrivateRunFolder;
}

class QLabel;
class QLineEdit;
class QPushButton;
class TFormLogin;
class TFormMain;
class TFormMsg;

namespace ui {
class DataGrid;
}

// The application title; the company list's caption starts with it.
inline constexpr const char* kApplicationTitle = "Velmarin 2013 PROGRAMS  VER 9.17.16";
// The settings file beside the program.
inline constexpr const char* kSettingsFile = "ZEMRA.ini";

class TFormCompany : public QWidget {
    Q_OBJECT
public:
    // programFolder: where ZEMRA.ini is read from and the data root when the file
    // names none; the running program's folder unless given. Runs the create step.
    // The session (main()'s) outlives the form.
    explicit TFormCompany(shell::Session& session, std::string programFolder = {}, QWidget* parent = nullptr);
    ~TFormCompany() override;

    shell::Session& Session;
    db::Connection& AdsConnection1;  // the session's company: every dataset of every other form uses it
    db::Connection& AdsConnection2;  // the session's company list
    db::Table TableMCompany;        // MCOMPANY by COMPANY_CODE, read-only
    db::Table AdsTableSecurity;     // PASSTBL of the company (menu rights)
    db::Query AdsQrySupport;        // the parameter completeness check

    QLabel* LabelSearch;
    QLineEdit* wwIncrementalSearch1;
    ui::DataGrid* wwDBGrid1;
    QLabel* LabelTotalStaff;
    QLabel* Panel1;        // the total staff
    QPushButton* BitBtn3;  // "&OK"
    QPushButton* BitBtn4;  // "Exit"

    std::string BasePath;           // the data root (a folder, or a server database), ending in "/"
    std::string DictionarySetting;  // PATH/DICTIONARY
    std::string CompanyPath;        // the connect path of the chosen company
    std::string TempFolder;         // private to this user and run (mode 0700); removed at the end
    int TotalStaff = 0;
    unsigned short StartYear = 0;
    // SETTING/SERVERTYPE is exactly "REMOTE": both connections use the shared
    // database server only; PATH/DIR then names the server database.
    bool RemoteServerOnly = false;
    // The outcome of the last parameter completeness check: the year's IR8APARA
    // row was missing or incomplete, so the "Parameters" command ran before the menu.
    bool ParametersIncomplete = false;

    // The forms of a sign-in, the company form's own: the shared progress
    // dialog and the main menu live from the first sign-in until the form
    // closes; the sign-in dialog from its sign-in until the menu closes.
    std::unique_ptr<TFormMsg> FormMsg;
    std::unique_ptr<TFormMain> FormMain;
    std::unique_ptr<TFormLogin> FormLogin;

    void FormCreate();
    // Reads ZEMRA.ini from BasePath (given its missing final "/"); returns PATH/DIR.
    std::string ReadSettingsIni();
    void TotalStaffCount();
    // The connect path of a company: its folder under the data root, or its data
    // dictionary there. Throws db::Error for a code that cannot name a folder.
    std::string CompanyConnectPath(const std::string& code) const;

    void BitBtn3Click();  // OK: the road to the main menu
    void BitBtn4Click();  // Exit
    void FormClose();
    void FormKeyDown(int key);
    void TableMCompanyNewRecord(db::Dataset&) {}
    void AdsTableSecurityAfterOpen(db::Dataset& ds);

    // Ends the program after the current handler. Tests replace what it does.
    void TerminateApplication();
    std::function<void()> OnTerminateApplication;
    bool TerminateRequested() const { return terminateRequested_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    void ConnectCompany();
    // Steps 3 to 7 of the road; false when the program is ending.
    bool SignInAndRun(const std::string& code);
    void ReleaseLogin();

    std::string programFolder_;
    std::unique_ptr<run::PrivateRunFolder> tempFolder_;  // TempFolder's, locked while the program lives
    bool terminateRequested_ = false;
    bool closed_ = false;
};

// The program's two connections tell the user of a server restart once, in
// one box, and carry on (see db::Connection::SetReconnectHandler).
void TellReconnectionsOnce(db::Connection& company, db::Connection& companyList);

// A file's date as "DD/MM/YYYY"; empty when it cannot be read.
std::string ExeDateText(const std::string& path);
