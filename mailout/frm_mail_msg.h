// "Mail Message": the mail-out form's own message text, edited in one memo.
// "&Save" keeps the text, "&Cancel" leaves it as it was.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TfrmMailMsg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Mail Message";

    explicit TfrmMailMsg(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1;
    QPushButton* BitBtn1;  // "&Save"
    QPushButton* BitBtn2;  // "&Cancel"

    bool Saved() const { return saved_; }

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool saved_ = false;
};
