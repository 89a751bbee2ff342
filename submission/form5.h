// The path dialog of the generator dialogs ("..." beside the IR8A name): the
// user picks a volume and a folder; OK writes the five file names of a run in
// that folder into the calling dialog's name boxes and remembers the folder.
#pragma once

#include <QDialog>
#include <QString>

#include <string>

class QComboBox;
class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QTreeView;

// The calling dialog's five name boxes, in the order of its form.
struct OutputNameBoxes {
    QLineEdit* ir8a = nullptr;
    QLineEdit* ir8s = nullptr;
    QLineEdit* app8a = nullptr;
    QLineEdit* supplement = nullptr;
    QLineEdit* app8b = nullptr;
};

class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);

    QComboBox* DriveComboBox1;     // the mounted volumes, linked to the folder list
    QTreeView* DirectoryListBox1;  // the folders of the chosen volume
    QPushButton* Button1;          // "&OK"
    QPushButton* Button2;          // "&Cancel"

    // Set by the caller before the dialog is shown.
    QString PathMode;           // "INCOMETAX" or "CRIMSON", any case
    std::string CompanyCode;    // begins every name
    OutputNameBoxes NameBoxes;  // what OK writes
    std::string* OutputFolder = nullptr;  // gets the chosen folder on OK, when given

    // The folder the list shows: the current one, else the volume's root.
    QString Directory() const;
    // Shows the folder: its volume in the combo, the folder current in the list.
    void SetDirectory(const QString& folder);

    void DriveComboBox1Change();
    void Button1Click();
    void Button2Click();

    // The "..." button of a generator dialog: creates the dialog, starting in
    // the folder of the IR8A box's file (the mode's default folder when that
    // is not there), shows it modally and releases it. True when OK wrote the names.
    static bool ChooseOutputFolder(const QString& pathMode, const std::string& companyCode,
                                   const OutputNameBoxes& boxes, std::string* outputFolder = nullptr,
                                   QWidget* parent = nullptr);

private:
    QFileSystemModel* folders_;
};
