// "Import Share option ": the file to import and "&Import", which runs the
// import (shell/share_import.h) with this window's progress and boxes.
#pragma once

#include <QDialog>

#include "shell/share_import.h"

class QLineEdit;
class QPushButton;

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

class TFormImportShare : public QDialog {
    Q_OBJECT
public:
    TFormImportShare(db::Connection& conn, const shell::TSignInState& state, QWidget* parent = nullptr);

    QLineEdit* Edit1;           // "Import Filename"
    QPushButton* SpeedButton1;  // "..." (browse)
    QPushButton* Preview;       // "&Import", the default button
    QPushButton* BitBtn2;       // "Close"

    void SpeedButton1Click();
    void PreviewClick();
    // What the last import did (for the caller and the tests).
    const shell::ShareImportOutcome& LastOutcome() const { return last_; }

private:
    db::Connection& conn_;
    const shell::TSignInState& state_;
    shell::ShareImportOutcome last_;
};
