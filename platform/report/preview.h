// The preview window of a report: its pages one at a time, with page
// navigation, zoom and printing.
#pragma once

#include <QDialog>

#include "platform/report/page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace report {

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    // The window keeps the pages: callers move them in (a whole company's
    // forms are too many to copy).
    PreviewWindow(Document doc, QString printerName, QWidget* parent = nullptr);

    const Document& document() const { return doc_; }
    // The pages back from a closed window (it shows none after).
    Document TakeDocument() { return std::move(doc_); }
    int CurrentPage() const { return page_; }  // 0-based
    void ShowPage(int index);
    // Zoom in percent of the paper's size on screen; 0 fits the page width.
    void SetZoom(int percent);

    QPushButton* ButtonPrint;
    QPushButton* ButtonFirst;
    QPushButton* ButtonPrior;
    QPushButton* ButtonNext;
    QPushButton* ButtonLast;
    QPushButton* ButtonClose;
    QComboBox* ComboZoom;
    QLabel* LabelPage;  // "Page n of m"
    QLabel* PageImage;

    // Printing from the preview: the print dialog, then the printer.
    void PrintClick();

    // Text search over the pages (off by default): the box and its button.
    void SetTextSearch(bool on);
    QLineEdit* EditFind;
    QPushButton* ButtonFind;
    // Goes to the next text item containing the text (any case), from the last
    // match or the current page on, round to the start once; the match is
    // highlighted. False, with a message, when no page has it.
    bool FindNext(const QString& text);
    // The page and item of the last match; -1 when none.
    int MatchPage() const { return matchPage_; }
    int MatchItem() const { return matchItem_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Render();

    Document doc_;
    QString printerName_;
    int page_ = 0;
    int zoom_ = 100;
    int matchPage_ = -1;
    int matchItem_ = -1;
    QScrollArea* scroll_;
};

}  // namespace report
