#include "shell/form_msg.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TFormMsg* FormMsg = nullptr;

TFormMsg::TFormMsg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), progress_(this)
{
    setObjectName("FormMsg");
    setWindowTitle(QString::fromLatin1(ui::Progress::kCaption));
    setModal(false);

    StaticText1 = new QLabel(this);
    StaticText1->setObjectName("StaticText1");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addWidget(StaticText1, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(ProgressBar1);
    resize(436, 53);
}

TFormMsg::~TFormMsg()
{
    if (FormMsg == this) FormMsg = nullptr;
}

void TFormMsg::FormShow() { progress_.OnShown(); }

void TFormMsg::FormKeyDown(int key)
{
    if (key == Qt::Key_Escape) progress_.PressEscape();
}

void TFormMsg::ShowView(const QString& caption)
{
    setWindowTitle(caption);
    if (isVisible()) return;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
    show();
}

void TFormMsg::HideView() { hide(); }

void TFormMsg::ShowMessage(const QString& text)
{
    StaticText1->setText(text);
    StaticText1->adjustSize();
    // The caller usually starts a long step right away: paint now, not at the next event round.
    if (isVisible()) StaticText1->repaint();
}

void TFormMsg::ShowRange(int minimum, int maximum) { ProgressBar1->setRange(minimum, maximum); }

void TFormMsg::ShowPosition(int position) { ProgressBar1->setValue(position); }

void TFormMsg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFormMsg::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    progress_.OnHidden();
}

void TFormMsg::keyPressEvent(QKeyEvent* event)
{
    // Esc asks before stopping; it must not close the dialog as it would a plain QDialog.
    if (event->key() == Qt::Key_Escape) {
        FormKeyDown(event->key());
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

ui::Progress& CurrentProgress()
{
    if (FormMsg) return FormMsg->progress();
    static ui::Progress windowless;
    return windowless;
}

void ShowProgress(int maximum, const QString& text) { CurrentProgress().Show(maximum, text); }
void ResetProgress() { CurrentProgress().Reset(); }
bool StepProgress() { return CurrentProgress().Step(); }
void CloseProgress() { CurrentProgress().Close(); }
bool ProgressCancelled() { return CurrentProgress().Cancelled(); }
