#include "platform/ui/progress_window.h"

#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

ProgressWindow::ProgressWindow(QWidget* owner, bool withCancel)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), progress_(this)
{
    setWindowTitle(QString::fromLatin1(Progress::kCaption));
    setWindowModality(Qt::ApplicationModal);

    MessageLabel = new QLabel(this);
    Bar = new QProgressBar(this);
    Bar->setRange(0, 100);
    Bar->setValue(0);
    Bar->setTextVisible(false);
    CancelButton = nullptr;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addWidget(MessageLabel, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(Bar);
    if (withCancel) {
        CancelButton = new QPushButton("&Cancel", this);
        CancelButton->setAutoDefault(false);
        connect(CancelButton, &QPushButton::clicked, this, [this] { progress_.RequestStop(); });
        layout->addWidget(CancelButton, 0, Qt::AlignHCenter);
    }
    resize(436, withCancel ? 90 : 53);
}

ProgressWindow::~ProgressWindow()
{
    if (SharedProgressWindow() == this) SetSharedProgressWindow(nullptr);
}

namespace {

// Where a window of this size goes so as to leave `avoid` readable: below it,
// else above, else to its right or left, within the screen; at the screen's
// bottom when none of these fits.
QPoint ClearOf(const QRect& avoid, QRect r, const QRect& desk)
{
    constexpr int gap = 8;
    r.moveLeft(std::max(desk.left(), std::min(avoid.center().x() - r.width() / 2, desk.right() - r.width())));
    const QRect below = r.translated(0, avoid.bottom() + gap - r.top());
    if (desk.contains(below)) return below.topLeft();
    const QRect above = r.translated(0, avoid.top() - gap - r.bottom());
    if (desk.contains(above)) return above.topLeft();
    QRect side = r;
    side.moveTop(std::max(desk.top(), std::min(avoid.center().y() - r.height() / 2, desk.bottom() - r.height())));
    const QRect right = side.translated(avoid.right() + gap - side.left(), 0);
    if (desk.contains(right)) return right.topLeft();
    const QRect left = side.translated(avoid.left() - gap - side.right(), 0);
    if (desk.contains(left)) return left.topLeft();
    r.moveBottom(desk.bottom());
    return r.topLeft();
}

}  // namespace

void ProgressWindow::ShowView(const QString& caption)
{
    setWindowTitle(CaptionFor(caption));
    if (isVisible()) return;
    // Over the window that started the run, else in the middle of the screen.
    // An owner hardly bigger than this window (another run's progress window:
    // the IR8A build inside a writer's run) would disappear under it; this one
    // goes below it then, or above when the screen ends there. An owner that
    // hid itself for the run (a generator's dialog) leaves the window it came
    // from in view (the main menu): the progress goes clear of that one, as
    // it does of the window the user works in when it has no owner in view.
    QWidget* owner = parentWidget();
    bool clear = false;
    while (owner && !owner->isVisible()) {
        owner = owner->parentWidget() ? owner->parentWidget()->window() : nullptr;
        clear = true;
    }
    if (!owner) {
        QWidget* inUse = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
        if (inUse && inUse != this && inUse->isVisible()) {
            owner = inUse;
            clear = true;
        }
    }
    const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect desk = screen ? screen->availableGeometry() : QRect();
    QRect r = frameGeometry();
    const QRect area = owner ? owner->frameGeometry() : desk;
    if (area.isValid()) r.moveCenter(area.center());
    if (owner && desk.isValid() && (clear || area.height() < 2 * r.height() + 40)) r.moveTopLeft(ClearOf(area, r, desk));
    if (area.isValid()) move(r.topLeft());
    show();
    raise();
    activateWindow();
}

void ProgressWindow::HideView() { hide(); }

void ProgressWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A longer message widens the window: it stays on the screen where it was placed.
    KeepOnScreen(*this);
}

void ProgressWindow::ShowMessage(const QString& text)
{
    MessageLabel->setText(text);
    MessageLabel->adjustSize();
    // The caller usually starts a long step right away: paint now, not at the next event round.
    if (isVisible()) MessageLabel->repaint();
}

void ProgressWindow::ShowRange(int minimum, int maximum) { Bar->setRange(minimum, maximum); }

void ProgressWindow::ShowPosition(int position) { Bar->setValue(position); }

void ProgressWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    progress_.OnShown();
}

void ProgressWindow::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    progress_.OnHidden();
}

void ProgressWindow::keyPressEvent(QKeyEvent* event)
{
    // Esc asks before stopping; it must not close the window as it would a plain QDialog.
    if (event->key() == Qt::Key_Escape) {
        progress_.PressEscape();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ProgressWindow::closeEvent(QCloseEvent* event)
{
    // Closing the window by the window system is a stop request, never a vanished window.
    if (progress_.Visible() && event->spontaneous()) {
        progress_.RequestStop();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace ui
