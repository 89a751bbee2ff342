// The report text viewer: a report made of plain text lines in a read-only,
// fixed-pitch pane, at a display size the user picks. The text-mode IR8A
// print shows the lines it sent in the mode "CUSTOM", in which the viewer
// only displays. The other modes print: "BANKDISK" line by line on the
// printer, "PAYSLIP" not at all, any other mode the pane itself.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QPushButton;

class TFormViewer : public QDialog {
    Q_OBJECT
public:
    explicit TFormViewer(QWidget* parent = nullptr);
    ~TFormViewer() override;

    QString ViewerMode;  // "CUSTOM", "PAYSLIP", "BANKDISK"; read when shown and on Print and F10

    QFrame* Panel1;
    QLabel* Label1;             // "Preview Size"
    QComboBox* wwDBComboBox1;   // 5 to 14
    QPushButton* SpeedButton1;  // "Print"
    QPushButton* SpeedButton2;  // "Setup"
    QPushButton* SpeedButton3;  // "&Cancel", never shown
    QLineEdit* Edit2;           // "A", shown by F10 in "PAYSLIP"
    QLineEdit* Edit1;           // "24"
    QPushButton* BitBtn1;       // "&Close"
    QPlainTextEdit* wwDBRichEdit1;
    QMenu* PopupMenu1;   // the pane's menu
    QAction* Find1;      // "&Find...": asks for the text, selects its next occurrence
    QAction* FindNext1;  // "Find &Next" (F3): the next occurrence, from the top past the last
    int CancelTag = 0;          // SpeedButton3's answer

    // The pane's lines (the caller's report), and back.
    void SetLines(const QStringList& lines);
    QStringList Lines() const;
    // The pane's font size in points.
    int PaneFontSize() const;

    void FormShow();
    void wwDBComboBox1CloseUp(int index);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void Find1Click();
    void FindNext1Click();
    // "BANKDISK": the pane's lines on the printer, in Courier New at the pane's size.
    void PrintViewerText(QPrinter& printer);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<QPrinter> printer_;
    QString findText_;  // the last text looked for
};

namespace printing {

// The pages of a "BANKDISK" print of `lines` lines with room for
// `linesPerPage` lines a page: each page the indexes of its lines, after
// three empty lines at its top. The first page holds linesPerPage - 12 lines
// at most, every further page linesPerPage - 10; once a page is full a new
// one starts, also after the last line (so such a report ends with a page of
// only the empty top lines).
std::vector<std::vector<int>> BankdiskPages(int lines, int linesPerPage);

}  // namespace printing
