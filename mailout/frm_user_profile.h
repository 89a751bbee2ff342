// "Zemra Software : User Profile ": the one mail profile of the company (the
// EMAILPROFILE row every send reads): the SMTP server and account, the Lotus
// Notes account, the work folder, the transport, the subjects and the three
// message texts with the tags they may hold. The SMTP and the Lotus Notes
// passwords are typed masked and never put back into their fields: left
// empty, the stored one stays.
#pragma once

#include <QDialog>

#include <optional>
#include <string>

#include "mailout/mail_profile.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

class TfrmUserProfile : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Zemra Software : User Profile ";

    TfrmUserProfile(db::Connection& conn, const shell::TSignInState& state, QWidget* parent = nullptr);

    QLineEdit* edtUserId;
    QLineEdit* edtIp;
    QLineEdit* edtName;
    QLineEdit* edtEmail;
    QLineEdit* edtPwd;  // masked; empty keeps the stored password
    QLineEdit* edtDataPath;
    QPushButton* btn1;  // "..."
    QRadioButton* rbExchange;
    QRadioButton* rbLotus;
    QRadioButton* rbSmtp;
    QLineEdit* edtLotusServer;    // "Lotus Server Name"
    QLineEdit* edtLotusUser;      // "Lotus User Name"
    QLineEdit* edtLotusPassword;  // "Lotus Notes Password": masked; empty keeps the stored password
    QLineEdit* edtLotusDb;        // "Lotus Notes DB Name"
    QLineEdit* dbedt_CLIENTEMAIL;  // "Client email"
    QLineEdit* dbedt_Directory;    // "Temp Directory"
    QLineEdit* edtDesc1;
    QLineEdit* edtDesc2;
    QCheckBox* chk1;  // "Login Required"
    QListWidget* lst1;  // "List of Function"
    QPlainTextEdit* mmoMemo;
    QPlainTextEdit* mmoMemo2;
    QPlainTextEdit* mmoMemo3;
    QPushButton* btnNew;
    QPushButton* btnEdit;
    QPushButton* btnSave;
    QPushButton* btnDelete;
    QPushButton* btnCancel;
    QPushButton* BitBtn4;  // close

    bool Editing() const { return editing_; }
    bool HasRow() const { return stored_.has_value(); }

    void FormShow();
    void btnNewClick();
    void btnEditClick();
    // Saves the row; false (told) when the database refused it.
    bool btnSaveClick();
    void btnDeleteClick();
    void btnCancelClick();
    void chk1Click();
    void btn1Click();

protected:
    void done(int r) override;

private:
    void Load();
    void Show(const mailout::MailProfile& p);
    mailout::MailProfile FromFields() const;
    void dsGridStateChange();
    void Save();

    db::Connection& conn_;
    const shell::TSignInState& state_;
    std::optional<mailout::MailProfile> stored_;
    bool editing_ = false;
    bool inserting_ = false;
};
