#include "platform/ui/progress_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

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

void ProgressWindow::ShowView(const QString& caption)
{
    setWindowTitle(CaptionFor(caption));
    if (isVisible()) return;
    // Over the window that started the run, else in the middle of the screen.
    // An owner hardly bigger than this window (another run's progress window:
    // the IR8A build inside a writer's run) would disappear under it; this one
    // goes below it then, or above when the screen ends there.
    QWidget* owner = parentWidget();
    if (owner && !owner->isVisible()) owner = nullptr;
    const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect desk = screen ? screen->availableGeometry() : QRect();
    QRect r = frameGeometry();
    const QRect area = owner ? owner->frameGeometry() : desk;
    if (area.isValid()) r.moveCenter(area.center());
    if (owner && area.height() < 2 * r.height() + 40) {
        constexpr int gap = 8;
        r.moveTop(area.bottom() + gap);
        if (desk.isValid() && r.bottom() > desk.bottom()) r.moveBottom(area.top() - gap);
    }
    if (area.isValid()) move(r.topLeft());
    show();
    raise();
    activateWindow();
}

void ProgressWindow::HideView() { hide(); }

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
