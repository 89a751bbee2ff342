// "Field Editor": the mail-out grid's field list in two lists, the fields
// not chosen on the left and the chosen ones on the right, moved across with
// ">", "<", ">>" and "<<".
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "mailout/mail_settings.h"

class QListWidget;
class QPushButton;

class TForm3 : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Field Editor";

    explicit TForm3(QWidget* parent = nullptr);

    // Fills the lists from the settings file's [FIELD] flags and [FIELDDIS]
    // captions: chosen fields on the right, the others on the left, each by
    // its caption (by its name when the file gives none).
    void Fill(const std::vector<mailout::MailFieldChoice>& fields);

    QListWidget* ListBox1;  // not chosen
    QListWidget* ListBox2;  // chosen
    QPushButton* Button1;   // ">"
    QPushButton* Button2;   // "<"
    QPushButton* Button3;   // ">>"
    QPushButton* Button4;   // "<<"
    QPushButton* BitBtn1;   // "&Rearrange"
    QPushButton* BitBtn2;   // "&Close"

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

    // The captions of a list, top to bottom.
    static std::vector<std::string> Items(const QListWidget& list);
};
