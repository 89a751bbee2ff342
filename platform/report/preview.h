// The preview window of a report: its pages one at a time, with page
// navigation, zoom and printing. A report laid out on demand shows its first
// page at once; the rest are laid out while the window waits for the user
// (the page count grows as they come), and at once for the last page, a
// search or printing.
#pragma once

#include <QDialog>

#include <optional>

#include "platform/report/page.h"
#include "platform/report/page_source.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;

namespace report {

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    // The window keeps the pages: callers move them in (a whole company's
    // forms are too many to copy). The first page is laid out here: a report
    // that fails on it throws from the constructor.
    PreviewWindow(PageSource pages, QString printerName, QWidget* parent = nullptr);

    PageSource& pages() { return pages_; }
    // Every page, whole (laid out to the end and unpacked once): for tests
    // and small reports.
    const Document& document();
    // The pages back from a closed window (it shows none after).
    Document TakeDocument();
    int CurrentPage() const { return page_; }  // 0-based
    void ShowPage(int index);
    void ShowLastPage();
    // Zoom in percent of the paper's size on screen; 0 fits the page width.
    // The zoom box shows it (a zoom it does not list is added to it).
    void SetZoom(int percent);
    int Zoom() const { return zoom_; }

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
    void UpdatePageLabel();
    void LayOutMore();
    bool LayOutAll();  // every page, under the wait cursor; false when the layout failed
    // Runs a step that may lay out more pages; false, after an error box, when the layout failed.
    template <typename Step>
    bool Laying(Step step);

    PageSource pages_;
    std::optional<Document> whole_;
    QTimer* layoutTimer_;
    bool laying_ = false;
    QString printerName_;
    int page_ = 0;
    int zoom_ = 100;
    int matchPage_ = -1;
    int matchItem_ = -1;
    QScrollArea* scroll_;
};

}  // namespace report
