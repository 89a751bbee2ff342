// "Change Password": the mail passwords of the mail-out list's employees. The
// grid shows who has a password, never the password; a new one is typed
// into a masked field (twice) or drawn from the system's generator
// ("Reset"), and saved for the employee of the current row.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

class QLineEdit;
class QPushButton;

namespace db {
class Connection;
class Query;
}
namespace shell {
struct TSignInState;
}
namespace ui {
class DataGrid;
}

class TfrmChgPass : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Change Password";

    TfrmChgPass(db::Connection& conn, const shell::TSignInState& state, QWidget* parent = nullptr);
    ~TfrmChgPass() override;

    ui::DataGrid* wwDBGrid1;
    QLineEdit* EditPassword;  // masked
    QLineEdit* EditConfirm;   // masked
    QPushButton* ButtonSave;  // "&Set Password"
    QPushButton* Button1;     // "Reset": a generated password
    QPushButton* BitBtn2;     // "&Close"

    db::Query& wwTable3() { return *rows_; }

    void ButtonSaveClick();
    void Button1Click();

    // The rules for a typed mail password ("" when it may be used): it opens
    // the employee's PDFs, so it is 8 to 16 printable ASCII characters.
    static std::string CheckPassword(const std::string& password);

private:
    void Reload();
    void Store(const std::string& password);

    db::Connection& conn_;
    const shell::TSignInState& state_;
    std::unique_ptr<db::Query> rows_;
};
