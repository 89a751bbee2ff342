#include "platform/report/preview.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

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

}  // namespace

PreviewWindow::PreviewWindow(Document doc, QString printerName, QWidget* parent)
    : QDialog(parent), doc_(std::move(doc)), printerName_(std::move(printerName))
{
    setObjectName("PreviewWindow");
    setWindowTitle(doc_.name);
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
    PageImage = new QLabel;
    PageImage->setObjectName("PageImage");
    scroll_->setWidget(PageImage);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(scroll_, 1);

    connect(ButtonFirst, &QPushButton::clicked, this, [this] { ShowPage(0); });
    connect(ButtonPrior, &QPushButton::clicked, this, [this] { ShowPage(page_ - 1); });
    connect(ButtonNext, &QPushButton::clicked, this, [this] { ShowPage(page_ + 1); });
    connect(ButtonLast, &QPushButton::clicked, this, [this] { ShowPage(static_cast<int>(doc_.pages.size()) - 1); });
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonPrint, &QPushButton::clicked, this, [this] { PrintClick(); });
    connect(ButtonFind, &QPushButton::clicked, this, [this] { FindNext(EditFind->text()); });
    connect(EditFind, &QLineEdit::returnPressed, this, [this] { FindNext(EditFind->text()); });
    SetTextSearch(false);
    connect(ComboZoom, &QComboBox::currentIndexChanged, this,
            [this](int i) { SetZoom(ComboZoom->itemData(i).toInt()); });
    Render();
}

void PreviewWindow::ShowPage(int index)
{
    const int last = static_cast<int>(doc_.pages.size()) - 1;
    page_ = std::max(0, std::min(index, last));
    Render();
}

void PreviewWindow::SetZoom(int percent)
{
    zoom_ = percent;
    Render();
}

void PreviewWindow::Render()
{
    const int count = static_cast<int>(doc_.pages.size());
    LabelPage->setText(QString("Page %1 of %2").arg(count ? page_ + 1 : 0).arg(count));
    ButtonFirst->setEnabled(page_ > 0);
    ButtonPrior->setEnabled(page_ > 0);
    ButtonNext->setEnabled(page_ + 1 < count);
    ButtonLast->setEnabled(page_ + 1 < count);
    double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    if (zoom_ > 0) {
        dpi = dpi * zoom_ / 100.0;
    } else {
        const double widthMm = doc_.setup.PaperMm().width();
        const int avail = scroll_->viewport()->width() - 8;
        if (avail > 100) dpi = avail / (widthMm / 25.4);
    }
    QImage img = RenderPage(doc_, static_cast<size_t>(page_), dpi);
    if (matchPage_ == page_ && matchItem_ >= 0) {
        const QRectF mm = doc_.pages[static_cast<size_t>(page_)].items[static_cast<size_t>(matchItem_)].rect;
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
    if (text.isEmpty() || doc_.pages.empty()) return false;
    const int pages = static_cast<int>(doc_.pages.size());
    int page = matchPage_ >= 0 ? matchPage_ : page_;
    int item = matchPage_ >= 0 ? matchItem_ + 1 : 0;
    // Every page once, from the starting point round to it again.
    for (int step = 0; step <= pages; ++step) {
        const auto& items = doc_.pages[static_cast<size_t>(page)].items;
        for (int i = item; i < static_cast<int>(items.size()); ++i) {
            const PageItem& it = items[static_cast<size_t>(i)];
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
    matchPage_ = matchItem_ = -1;
    Render();
    ui::CurrentDialogs().Information("Search text not found.");
    return false;
}

void PreviewWindow::PrintClick()
{
    try {
        PrintOnPrinter(doc_, printerName_, true, this);
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
    }
}

void PreviewWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_PageDown: ShowPage(page_ + 1); return;
    case Qt::Key_PageUp: ShowPage(page_ - 1); return;
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier) {
            ShowPage(0);
            return;
        }
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier) {
            ShowPage(static_cast<int>(doc_.pages.size()) - 1);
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
    if (zoom_ == 0) Render();
}

}  // namespace report
