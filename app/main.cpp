// The year-end program: the company list is the main form; the message loop
// runs until the list is closed or a sign-in ends the program.
#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <exception>

#include "app/menu_commands.h"
#include "shell/data_root.h"
#include "shell/form_company.h"
#include "shell/session.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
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
    try {
        FormCompany = new TFormCompany(session);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        QMessageBox::critical(nullptr, kApplicationTitle, QString::fromStdString(e.what()));
        return 1;
    }
    FormCompany->show();
    const int rc = app.exec();
    delete FormCompany;
    return rc;
}
