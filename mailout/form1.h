// The mail-out form "Zemra Software : Mail E - IRAS": the signed-in user's
// employees with an e-mail address and stored forms of the basis year, a
// selection of them, a preview of an employee's stored forms, the mail
// passwords (set one by one, masked, or generated for all the user's
// employees), and the two SMTP sends: each selected employee's forms as PDFs
// encrypted with his password, or his password. The sends, the password
// commands and the profile are held for a view-only user.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mailout/mail_run.h"
#include "mailout/mail_settings.h"
#include "mailout/zipped_forms.h"

class QAction;
class QLabel;
class QPushButton;
class QTabWidget;
class QComboBox;
class QMenuBar;
class QStatusBar;

namespace db {
class Connection;
class Query;
}
namespace mail {
class Transport;
class MessageStoreSession;
class MailDatabaseSession;
}
namespace run {
class PrivateRunFolder;
}
namespace shell {
struct TSignInState;
}
namespace ui {
class DataGrid;
}

class TForm1 : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Zemra Software : Mail E - IRAS";

    // Works on the company connection with the sign-in state; both outlive the form.
    TForm1(db::Connection& conn, shell::TSignInState& state, QWidget* parent = nullptr);
    ~TForm1() override;

    // The SMTP transport a send uses, given the options the form worked out
    // from the profile, the kind of run and the settings (by default an
    // SmtpTransport on them).
    using TransportFactory = std::function<std::unique_ptr<mail::Transport>(mail::SmtpOptions)>;
    void SetTransportFactory(TransportFactory f) { transportFactory_ = std::move(f); }
    // The Exchange message-store session and the Lotus Notes mail-database
    // session a send uses (by default the back ends that submit by SMTP to
    // the server the settings name for that transport).
    using MessageStoreFactory = std::function<std::unique_ptr<mail::MessageStoreSession>(const mailout::MailProfile&)>;
    using MailDatabaseFactory = std::function<std::unique_ptr<mail::MailDatabaseSession>(const mailout::MailProfile&)>;
    void SetMessageStoreFactory(MessageStoreFactory f) { messageStoreFactory_ = std::move(f); }
    void SetMailDatabaseFactory(MailDatabaseFactory f) { mailDatabaseFactory_ = std::move(f); }
    // Where the runs and the preview make their private folders (empty: the system's temporary folder).
    void SetTempRoot(std::string root) { tempRoot_ = std::move(root); }
    // The program that opens a previewed file ("xdg-open"); started with the file as its one argument.
    void SetOpener(std::string opener) { opener_ = std::move(opener); }

    // Option page
    QTabWidget* PageControl1;
    QPushButton* mxXPButton11;  // "E&xit"
    QPushButton* mxXPButton1;   // "&User Profile"
    QPushButton* mxXPButton6;   // "Pre&view"
    QPushButton* mxXPButton7;   // "&Mail Password"
    QPushButton* mxXPButton8;   // "&Generate Password"
    QPushButton* mxXPButton9;   // "Select &All": the employees the saved query picks
    QPushButton* mxXPButton10;  // "Clea&r Selection"
    // Transport pages
    QTabWidget* PageControl2;
    QPushButton* mxBtnSendBySMTP;      // "&Send Document"
    QPushButton* mxBtnPasswordBySMTP;  // "Send &Password"
    QPushButton* mxXPButton2;          // "&Send All Document": the zipped forms to the profile's own address
    QPushButton* mxBtnSendByExchange;
    QPushButton* mxBtnPasswordByExchange;
    QPushButton* mxBtnSendByLotus;
    QPushButton* mxBtnPasswordByLotus;
    QPushButton* mxBtnLoginExchange;   // "Login To MS Exchange"
    QPushButton* mxBtnLogOffExchange;  // "Log off MS Exchange"
    // Menu "Administrator"
    QAction* IRASBySMTP1;
    QAction* PasswordBySMTP1;
    QAction* IRASByExchangeServer1;
    QAction* IRASByLotusNote1;
    QAction* PasswordByExchangeServer1;
    QAction* PasswordByLotusNotes1;
    QAction* mpLogintoExchangeServer1;
    QAction* mpLogoffExchangeServer1;
    QAction* UserProfile1;
    QAction* PreviewIRASReport1;
    QAction* MailPassword1;
    QAction* GeneratePasswordforallemployees1;
    QAction* Exit1;
    QAction* EditMailMessage1;   // "Edit Mail Message"
    QAction* VerifyCertificate1; // "Verify Mail Server Certificate" (checked: verified)
    QAction* FormsInClear1;      // "Send Forms Unencrypted To A Server Without Encryption" (checked: allowed)
    QAction* ZipPartSize1;       // "Zipped Forms Part Size..."
    // The list
    ui::DataGrid* wwDBGrid1;
    QComboBox* wwDBLookupComboDlg1;  // "Select Query": the saved queries' codes
    QPushButton* BitBtn1;    // "Refresh Query"
    QPushButton* btn1;       // "Select &All"
    QPushButton* BitBtn2;    // "Unselect All"
    QLabel* StatusPanel1;    // "Ready to send", "Sending To Employee(...)", "Send Completed"
    QLabel* StatusPanel2;    // "Period: ..."
    QLabel* StatusPanel3;    // "Server:..."
    QLabel* StatusPanel4;    // the warning while the certificate check is off or forms may go unencrypted

    db::Query& wwQuery2() { return *list_; }
    const mailout::MailSettings& Settings() const { return settings_; }
    // The outcome of the last send (nothing before one).
    const std::optional<mailout::MailRunOutcome>& LastRun() const { return lastRun_; }
    const std::optional<mailout::ZippedFormsOutcome>& LastZippedRun() const { return lastZipped_; }
    // Whether the form's own Exchange session is logged on.
    bool ExchangeConnected() const { return mapiSession_ != nullptr; }
    // The files of the last preview (removed when the form closes).
    const std::vector<std::string>& PreviewFiles() const { return previewFiles_; }

    void FormShow();
    void ApplyMailProfileTabs();
    // Rebuilds the list of the user's employees with an address and stored forms of the year.
    void BuildMailEmployeeQuery();
    void Preview1Click();
    void MailPassword1Click();
    void GeneratePasswordforallemployees1Click();
    void UserProfile1Click();
    void mxBtnSendBySMTPClick();    // each selected employee's forms, by SMTP
    void mpSendBySmtpClick();       // the zipped forms of the selection, to the profile's own address
    void mpPasswordBySMTP1Click();  // each selected employee's password
    void mpSendByExchangeClick();
    void mpPasswordByExchangeServer1Click();
    void mpSendbyLotusClick();
    void mpPasswordByLotusNotes1Click();
    void mpLogintoExchangeServer1Click();
    void mpLogoffExchangeServer1Click();
    // "Select &All" beside "Select Query" and "Select All" on the Option page:
    // the listed employees the saved query chosen in "Select Query" picks
    // (every listed one when the query has no lines; the Option page's button
    // then selects nothing).
    void btn1Click();
    void mxXPButton9Click();
    // A click on a column title: the selection cleared, the list in that column's order.
    void wwDBGrid1TitleButtonClick(int column);
    const std::string& OrderField() const { return orderField_; }
    // The grid's title-corner button: the field chooser.
    void wwDBGrid1IButtonClick();
    // The message text "MPysMemo.txt" in the editor "Mail Message".
    void EditMailMessage1Click();
    const std::string& MemoLines() const { return memoLines_; }
    // Turning the check of the server's certificate off asks first, with its risk.
    void VerifyCertificate1Click(bool verify);
    // Letting the forms go unencrypted asks first, with its risk.
    void FormsInClear1Click(bool allow);
    // The largest mail of the zipped forms, in megabytes.
    void ZipPartSize1Click();
    // "Refresh Query": the list narrowed by the saved query chosen in "Select Query".
    void BitBtn1Click();
    const std::string& SavedQueryClause() const { return savedQueryClause_; }
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int r) override;

private:
    void BuildForm();
    void BuildMenu(QMenuBar* menuBar);
    QStatusBar* BuildStatusBar();
    void ConnectEvents();
    enum class Via { Smtp, Exchange, Lotus };
    void Send(mailout::MailMode mode, Via via = Via::Smtp);
    std::string ExchangeServer() const;
    std::vector<std::string> SelectedEmployees();
    void SelectBySavedQuery(bool emptyEnds, bool withProgress);
    void ShowCertificateRisk();
    std::string CertificateNote() const;  // for the final message while the check is off
    // The SMTP options of a run: forms may go in clear where the settings allow it, passwords never.
    mail::SmtpOptions SmtpOptionsFor(const mailout::MailProfile& profile, bool passwords) const;
    // The user's settings every connection takes: the certificate check and the time-outs.
    void ApplyConnectionSettings(mail::SmtpOptions& o) const;
    // The installation's owner password for the PDFs (made on first use;
    // `notice` gets the line the final message adds when the published
    // default was replaced); false, told, when there is none.
    bool OwnerPassword(std::string& password, std::string& notice) const;

    db::Connection& conn_;
    shell::TSignInState& state_;
    std::unique_ptr<db::Query> list_;
    mailout::MailSettings settings_;
    std::optional<mailout::MailIni> ini_;
    TransportFactory transportFactory_;
    MessageStoreFactory messageStoreFactory_;
    MailDatabaseFactory mailDatabaseFactory_;
    std::unique_ptr<mail::MessageStoreSession> mapiSession_;  // the form's own Exchange session
    std::optional<mailout::ZippedFormsOutcome> lastZipped_;
    std::string tempRoot_;
    std::string savedQueryClause_;  // the checked condition of the chosen saved query
    std::string orderField_ = "EMP_NO";
    std::string memoLines_;
    bool memoLoaded_ = false;  // the message file was read (or is new): it may be written back
    std::string opener_ = "xdg-open";
    std::unique_ptr<run::PrivateRunFolder> previewFolder_;
    std::vector<std::string> previewFiles_;
    std::optional<mailout::MailRunOutcome> lastRun_;
    bool shown_ = false;
    bool closed_ = false;
};
