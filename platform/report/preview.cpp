/*
 * Shows a PageSource one page at a time in a dialog, laying out the rest in short slices driven by
 * a timer while the user pages, zooms, searches and prints. Every layout step goes through Laying,
 * which refuses to start a second layout inside the first, shows a failure in an error box and
 * starts the timer again while pages remain. Render redraws the current page whenever the page,
 * the zoom or, for page width, the window width changes, and tints the current search match.
 * Search, printing and the last page need every page, so they lay out the whole report first;
 * document() and TakeDocument turn the source into a whole Document.
 */
#include "platform/report/preview.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <exception>

#include "platform/report/paint.h"
#include "platform/report/report.h"
#include "platform/ui/dialogs.h"

namespace report {

namespace {

QPushButton* ToolButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// Pages are laid out in slices this long between the user's events, so
// that the window answers while a long report is still being laid out.
constexpr std::chrono::milliseconds kLayoutSlice{30};

}  // namespace

PreviewWindow::PreviewWindow(PageSource pages, QString printerName, QWidget* parent)
    : QDialog(parent), pages_(std::move(pages)), printerName_(std::move(printerName))
{
    setObjectName("PreviewWindow");
    setWindowTitle(pages_.Name());
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    resize(1000, 760);

    ButtonPrint = ToolButton(this, "ButtonPrint", "&Print");
    ButtonFirst = ToolButton(this, "ButtonFirst", "|<");
    ButtonPrior = ToolButton(this, "ButtonPrior", "<");
    ButtonNext = ToolButton(this, "ButtonNext", ">");
    ButtonLast = ToolButton(this, "ButtonLast", ">|");
    ButtonClose = ToolButton(this, "ButtonClose", "&Close");
    ComboZoom = new QComboBox(this);
    ComboZoom->setObjectName("ComboZoom");
    // The item data is the zoom percent; 0 stands for page width, which Render works out from the
    // viewport's width.
    ComboZoom->addItem("100%", 100);
    ComboZoom->addItem("Page Width", 0);
    ComboZoom->addItem("75%", 75);
    ComboZoom->addItem("150%", 150);
    LabelPage = new QLabel(this);
    LabelPage->setObjectName("LabelPage");
    EditFind = new QLineEdit(this);
    EditFind->setObjectName("EditFind");
    EditFind->setPlaceholderText("Find text");
    EditFind->setMaximumWidth(220);
    ButtonFind = ToolButton(this, "ButtonFind", "Find &Next");

    auto* tools = new QHBoxLayout;
    tools->addWidget(ButtonPrint);
    tools->addSpacing(12);
    for (QPushButton* b : {ButtonFirst, ButtonPrior, ButtonNext, ButtonLast}) tools->addWidget(b);
    tools->addWidget(LabelPage);
    tools->addSpacing(12);
    tools->addWidget(ComboZoom);
    tools->addSpacing(12);
    tools->addWidget(EditFind);
    tools->addWidget(ButtonFind);
    tools->addStretch(1);
    tools->addWidget(ButtonClose);

    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    // The label gets no parent here; the scroll area takes it over in setWidget.
    PageImage = new QLabel;
    PageImage->setObjectName("PageImage");
    scroll_->setWidget(PageImage);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(scroll_, 1);

    connect(ButtonFirst, &QPushButton::clicked, this, [this] { ShowPage(0); });
    // ShowPage clamps the index, so Prior on the first page and Next on the last one stay where
    // they are.
    connect(ButtonPrior, &QPushButton::clicked, this, [this] { ShowPage(page_ - 1); });
    connect(ButtonNext, &QPushButton::clicked, this, [this] { ShowPage(page_ + 1); });
    connect(ButtonLast, &QPushButton::clicked, this, [this] { ShowLastPage(); });
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonPrint, &QPushButton::clicked, this, [this] { PrintClick(); });
    connect(ButtonFind, &QPushButton::clicked, this, [this] { FindNext(EditFind->text()); });
    connect(EditFind, &QLineEdit::returnPressed, this, [this] { FindNext(EditFind->text()); });
    // The find box and its button stay hidden until SetTextSearch(true).
    SetTextSearch(false);
    connect(ComboZoom, &QComboBox::currentIndexChanged, this,
            [this](int i) { SetZoom(ComboZoom->itemData(i).toInt()); });

    // A single shot with no interval runs once the pending events are handled; each slice starts
    // it again through Laying while pages remain.
    layoutTimer_ = new QTimer(this);
    layoutTimer_->setSingleShot(true);
    layoutTimer_->setInterval(0);
    connect(layoutTimer_, &QTimer::timeout, this, [this] { LayOutMore(); });
    // The first page is laid out before the window first paints; this call is outside Laying, so a
    // failure here leaves the constructor as an exception.
    pages_.Reach(0);
    Render();
    if (!pages_.Complete()) layoutTimer_->start();
}

// Runs one layout step; false when a layout is already running or the step threw.
template <typename Step>
bool PreviewWindow::Laying(Step step)
{
    // A box shown from inside the layout turns the event loop: the slice
    // waiting on the timer must not start a second layout then.
    if (laying_) return false;
    laying_ = true;
    bool ok = true;
    try {
        step();
    } catch (const std::exception& e) {
        ok = false;
        // Cleared before the box opens; the source has ended its layout on the failure, so a slice
        // run while the box is open finds nothing to do.
        laying_ = false;
        UpdatePageLabel();
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
    }
    laying_ = false;
    // Only a step that ran gets here, so a refused nested call does not touch the timer.
    if (!pages_.Complete() && !layoutTimer_->isActive()) layoutTimer_->start();
    return ok;
}

void PreviewWindow::LayOutMore()
{
    // The timer is started again by Laying, not here, as long as pages are still to come.
    Laying([this] { pages_.LayOutFor(kLayoutSlice); });
    UpdatePageLabel();
}

void PreviewWindow::ShowPage(int index)
{
    // Page 0 was reached in the constructor. The index is then clamped to the pages there are:
    // with 5 pages, 7 shows page index 4; with no pages last is -1 and page_ becomes 0.
    if (index > 0) Laying([&] { pages_.Reach(static_cast<size_t>(index)); });
    const int last = static_cast<int>(pages_.Count()) - 1;
    page_ = std::max(0, std::min(index, last));
    Render();
}

bool PreviewWindow::LayOutAll()
{
    // False when the layout failed or another one was already running.
    return Laying([this] {
        // The wait cursor goes before a box says why the layout failed.
        struct Waiting {
            // A guard object, so the cursor is restored when LayOutAll throws, before Laying's
            // handler shows its box.
            Waiting() { QApplication::setOverrideCursor(Qt::WaitCursor); }
            ~Waiting() { QApplication::restoreOverrideCursor(); }
        } waiting;
        pages_.LayOutAll();
    });
}

void PreviewWindow::ShowLastPage()
{
    LayOutAll();
    // After a failed layout the count is the pages laid out before it stopped.
    ShowPage(static_cast<int>(pages_.Count()) - 1);
}

const Document& PreviewWindow::document()
{
    // The first call lays out and takes every page, then fills pages_ again from a copy, so the
    // window keeps showing it; later calls return the same document.
    if (!whole_) {
        whole_ = pages_.TakeDocument();
        pages_ = PageSource(*whole_);
    }
    return *whole_;
}

Document PreviewWindow::TakeDocument()
{
    // After document() the pages are held in whole_: they are handed over and the source left
    // empty.
    if (whole_) {
        Document doc = std::move(*whole_);
        whole_.reset();
        pages_ = PageSource();
        return doc;
    }
    return pages_.TakeDocument();
}

void PreviewWindow::SetZoom(int percent)
{
    zoom_ = percent;
    // A percent not in the list is added to it, as SetZoom(200) adds "200%".
    int i = ComboZoom->findData(percent);
    if (i < 0) {
        ComboZoom->addItem(QString("%1%").arg(percent), percent);
        i = ComboZoom->count() - 1;
    }
    {
        // Without the blocker, setting the index would call SetZoom once more through
        // currentIndexChanged.
        const QSignalBlocker quiet(ComboZoom);
        ComboZoom->setCurrentIndex(i);
    }
    Render();
}

void PreviewWindow::UpdatePageLabel()
{
    const int count = static_cast<int>(pages_.Count());
    // While the rest is being laid out the count is what there is so far.
    QString label = pages_.Complete() ? QString("Page %1 of %2").arg(count ? page_ + 1 : 0).arg(count)
                                      : QString("Page %1 of at least %2").arg(page_ + 1).arg(count);
    if (!pages_.Failure().empty()) label += " (the rest could not be laid out)";
    LabelPage->setText(label);
    // Next and Last stay enabled on the last page laid out so far, as more pages may still come.
    const bool more = page_ + 1 < count || !pages_.Complete();
    ButtonFirst->setEnabled(page_ > 0);
    ButtonPrior->setEnabled(page_ > 0);
    ButtonNext->setEnabled(more);
    ButtonLast->setEnabled(more);
}

void PreviewWindow::Render()
{
    UpdatePageLabel();
    // The screen's logical dpi, or 96 when it gives none; a 75 percent zoom at 96 dpi paints at 72
    // dpi.
    double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    if (zoom_ > 0) {
        dpi = dpi * zoom_ / 100.0;
    } else {
        // Page width: A4 portrait is 8.27 inches, so an 800 px viewport leaves 792 px and about
        // 95.8 dpi; a viewport of 100 px or less keeps the screen dpi.
        const double widthMm = pages_.Setup().PaperMm().width();
        const int avail = scroll_->viewport()->width() - 8;
        if (avail > 100) dpi = avail / (widthMm / 25.4);
    }
    // page_ may lie past the pages there are, as after TakeDocument empties the source; a blank
    // sheet is shown then.
    const bool shown = static_cast<size_t>(page_) < pages_.Count();
    const Page page = shown ? pages_.At(static_cast<size_t>(page_)) : Page();
    QImage img = RenderPage(page, pages_.Setup(), dpi);
    // The match is tinted only on its own page; a multiply blend turns the box yellow while the
    // text stays readable.
    if (matchPage_ == page_ && matchItem_ >= 0 && static_cast<size_t>(matchItem_) < page.items.size()) {
        const QRectF mm = page.items[static_cast<size_t>(matchItem_)].rect;
        const double k = dpi / 25.4;
        QPainter p(&img);
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.fillRect(QRectF(mm.left() * k, mm.top() * k, mm.width() * k, mm.height() * k), QColor(255, 235, 80));
    }
    PageImage->setPixmap(QPixmap::fromImage(img));
    PageImage->resize(img.size());
}

void PreviewWindow::SetTextSearch(bool on)
{
    EditFind->setVisible(on);
    ButtonFind->setVisible(on);
}

bool PreviewWindow::FindNext(const QString& text)
{
    // An empty text finds nothing; the whole report is laid out first, and a failed layout ends
    // the search.
    if (text.isEmpty()) return false;
    if (!LayOutAll()) return false;
    if (pages_.Count() == 0) return false;
    const int pages = static_cast<int>(pages_.Count());
    // After a match the search goes on from the item after it, even when the user has paged away
    // since; otherwise from the top of the shown page.
    int page = matchPage_ >= 0 ? matchPage_ : page_;
    int item = matchPage_ >= 0 ? matchItem_ + 1 : 0;
    // Every page once, from the starting point round to it again.
    for (int step = 0; step <= pages; ++step) {
        const Page whole = pages_.At(static_cast<size_t>(page));
        const auto& items = whole.items;
        for (int i = item; i < static_cast<int>(items.size()); ++i) {
            const PageItem& it = items[static_cast<size_t>(i)];
            // Only text items match, on any part of their text, ignoring case.
            if (it.kind == PageItem::Kind::Text && it.text.contains(text, Qt::CaseInsensitive)) {
                matchPage_ = page;
                matchItem_ = i;
                ShowPage(page);
                return true;
            }
        }
        page = (page + 1) % pages;
        item = 0;
    }
    // With no match the highlight goes, and the next search starts from the shown page again.
    matchPage_ = matchItem_ = -1;
    Render();
    ui::CurrentDialogs().Information("Search text not found.");
    return false;
}

void PreviewWindow::PrintClick()
{
    // Every page is printed: the ones still to come are laid out first.
    if (!LayOutAll()) return;
    try {
        PrintOnPrinter(pages_, printerName_, true, this);
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
    }
}

void PreviewWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    // ShowPage clamps, so Page Down and Page Up past either end stay on the end page.
    case Qt::Key_PageDown: ShowPage(page_ + 1); return;
    case Qt::Key_PageUp: ShowPage(page_ - 1); return;
    case Qt::Key_Home:
        // Only Ctrl+Home and Ctrl+End jump; plain Home and End go on to the dialog.
        if (event->modifiers() & Qt::ControlModifier) {
            ShowPage(0);
            return;
        }
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier) {
            ShowLastPage();
            return;
        }
        break;
    default: break;
    }
    QDialog::keyPressEvent(event);
}

void PreviewWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Only page-width zoom depends on the viewport's width, so only it is drawn again on a resize.
    if (zoom_ == 0) Render();
}

}  // namespace report
