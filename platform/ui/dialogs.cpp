#include "platform/ui/dialogs.h"

#include <algorithm>

#include <QApplication>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>

namespace ui {

QString DefaultCaption(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QStringLiteral("Information");
    case Icon::Warning: return QStringLiteral("Warning");
    case Icon::Error: return QStringLiteral("Error");
    case Icon::Question: return QStringLiteral("Confirm");
    }
    return {};
}

void InformationLater(const QString& text)
{
    static QStringList waiting;
    if (waiting.contains(text)) return;
    waiting.append(text);
    QTimer::singleShot(0, qApp, [text] {
        waiting.removeAll(text);
        CurrentDialogs().Information(text);
    });
}

void Dialogs::Information(const QString& text, const QString& caption)
{
    Show({Icon::Information, Buttons::Ok, caption, text});
}

void Dialogs::Warning(const QString& text, const QString& caption) { Show({Icon::Warning, Buttons::Ok, caption, text}); }

void Dialogs::Error(const QString& text, const QString& caption) { Show({Icon::Error, Buttons::Ok, caption, text}); }

bool Dialogs::Confirm(const QString& text, const QString& caption, Icon icon)
{
    return Show({icon, Buttons::YesNo, caption, text}) == Answer::Yes;
}

Answer Dialogs::ConfirmCancel(const QString& text, const QString& caption, Icon icon)
{
    return Show({icon, Buttons::YesNoCancel, caption, text});
}

// ---------------------------------------------------------------- real boxes

namespace {

QMessageBox::Icon ToQt(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

int TitleBarWidth(const QString& title)
{
    QFont bold = QApplication::font();
    bold.setBold(true);
    // Window managers draw titles in their own, often larger, bold font: room
    // for that, the icon, minimise, maximise and close, and the frame.
    return QFontMetrics(bold).horizontalAdvance(title) * 11 / 10 + 140;
}

void WidenForTitle(QWidget& window)
{
    const int needed = TitleBarWidth(window.windowTitle());
    if (window.width() < needed) window.resize(needed, window.height());
}

void KeepOnScreen(QWidget& window)
{
    const QScreen* s = window.screen();
    // A maximized window is the screen's already; moving it would restore it.
    if (!window.isVisible() || !s || (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
    const QRect desk = s->availableGeometry();
    const QRect f = window.frameGeometry();
    if (desk.contains(f)) return;
    QPoint at = f.topLeft();
    at.setX(std::max(desk.left(), std::min(at.x(), desk.right() + 1 - f.width())));
    at.setY(std::max(desk.top(), std::min(at.y(), desk.bottom() + 1 - f.height())));
    window.move(at);
}

namespace {

class OnScreenKeeper : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
            if (auto* w = qobject_cast<QWidget*>(watched)) KeepOnScreen(*w);
        return false;
    }
};

}  // namespace

void KeepOnScreenWhenShownOrResized(QWidget& window)
{
    if (window.property("keptOnScreen").toBool()) return;
    window.setProperty("keptOnScreen", true);
    window.installEventFilter(new OnScreenKeeper(&window));
}

std::unique_ptr<QMessageBox> MakeMessageBox(const Box& box, QWidget* parent)
{
    auto mb = std::make_unique<QMessageBox>(ToQt(box.icon), box.caption.isEmpty() ? DefaultCaption(box.icon) : box.caption,
                                            box.text, QMessageBox::NoButton, parent);
    switch (box.buttons) {
    case Buttons::Ok: mb->setStandardButtons(QMessageBox::Ok); break;
    case Buttons::OkCancel: mb->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case Buttons::YesNo: mb->setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case Buttons::YesNoCancel: mb->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    }
    // The first button is the default, as the users are used to.
    mb->setDefaultButton(box.buttons == Buttons::YesNo || box.buttons == Buttons::YesNoCancel ? QMessageBox::Yes
                                                                                                : QMessageBox::Ok);
    // A box sizes itself to its text: a short text ("Success") would leave its
    // caption cut in the title bar. A row of that width keeps the box wide.
    if (auto* grid = qobject_cast<QGridLayout*>(mb->layout()))
        grid->addItem(new QSpacerItem(TitleBarWidth(mb->windowTitle()), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return mb;
}

QWidget* BoxOwner()
{
    auto shown = [](QWidget* w) {
        return w && w->isVisible() && !(w->windowFlags() & (Qt::Popup | Qt::ToolTip) & ~Qt::Window);
    };
    // The window the user works in. Right after a run's progress window has
    // closed the window system may not yet have named another active one: a
    // box without an owner then comes up behind, or without the focus.
    if (QWidget* modal = QApplication::activeModalWidget(); shown(modal)) return modal;
    if (QWidget* active = QApplication::activeWindow(); shown(active)) return active;
    QWidget* owner = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!shown(w) || !w->isWindow() || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup) continue;
        // A modal window is the one that takes input; otherwise the last one shown.
        if (!owner || w->isModal() || !owner->isModal()) owner = w;
    }
    return owner;
}

Answer QtDialogs::Show(const Box& box)
{
    const std::unique_ptr<QMessageBox> mb = MakeMessageBox(box, BoxOwner());
    // Up front and with the focus, so the Enter the user presses next answers it.
    QTimer::singleShot(0, mb.get(), [b = mb.get()] {
        b->raise();
        b->activateWindow();
    });
    switch (mb->exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Ok: return Answer::Ok;
    default:
        // Closing a Yes/No box with the title bar counts as No.
        return box.buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
    }
}

std::optional<QString> QtDialogs::Input(const QString& caption, const QString& prompt, const QString& defaultText)
{
    bool ok = false;
    QString text =
        QInputDialog::getText(BoxOwner(), caption, prompt, QLineEdit::Normal, defaultText, &ok);
    if (!ok) return std::nullopt;
    return text;
}

// ---------------------------------------------------------------- current service

namespace {
Dialogs* g_installed = nullptr;
}

Dialogs& CurrentDialogs()
{
    if (g_installed) return *g_installed;
    static QtDialogs real;
    return real;
}

Dialogs* SetDialogs(Dialogs* d)
{
    Dialogs* previous = g_installed;
    g_installed = d;
    return previous;
}

}  // namespace ui
