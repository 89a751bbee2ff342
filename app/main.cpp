// The year-end program: the company list is the main form; the message loop
// runs until the list is closed or a sign-in ends the program.
#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "app/heap_settings.h"
#include "app/menu_commands.h"
#include "platform/ui/wait_window.h"
#include "shell/data_root.h"
#include "shell/form_company.h"
#include "shell/session.h"

namespace {

constexpr const char* kNoDisplay =
    "velmarin: no display to show its windows on. Start it in a desktop session, or under a virtual\n"
    "display: xvfb-run -a build/velmarin (package xvfb; scripts/run installs it).\n";

bool Set(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

// The window system cannot be reached while the application starts: Qt ends
// the program there. The user is told what it needs instead of a plugin dump.
void StartupMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    std::fprintf(stderr, "%s\n%s", message.toLocal8Bit().constData(), kNoDisplay);
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv)
{
    app::KeepFreedHeapForReuse();
    // No window system named at all: said plainly, before Qt tries one.
    if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
        std::fputs(kNoDisplay, stderr);
        return 1;
    }
    const QtMessageHandler before = qInstallMessageHandler(StartupMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(before);
    app.setApplicationName(kApplicationTitle);
    // The list hides while a sign-in and its menu run; the program ends only
    // when the list itself is closed (or a sign-in ends it), never because no
    // window happens to be visible for a moment.
    app.setQuitOnLastWindowClosed(false);

    // The settings first: a settings file that is missing is made, one that is
    // unsafe or unreadable is a message and a clean end, never a crash.
    try {
        shell::Secrets();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        QMessageBox::critical(nullptr, kApplicationTitle, QString::fromStdString(e.what()));
        return 1;
    }

    app::RegisterMenuCommands();
    shell::Session session;  // the connections and the sign-in state, for every form and run
    // A save that meets another user's save waits for it, in a window that says so.
    ui::WaitWindowForOtherUsers waitForOthers(session.Company);
    std::unique_ptr<TFormCompany> companies;  // the main form
    try {
        companies = std::make_unique<TFormCompany>(session);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        QMessageBox::critical(nullptr, kApplicationTitle, QString::fromStdString(e.what()));
        return 1;
    }
    companies->show();
    return app.exec();
}
