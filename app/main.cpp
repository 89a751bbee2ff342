// The year-end program: the company list is the main form; the message loop
// runs until the list is closed or a sign-in ends the program.
#include <QApplication>

#include "app/menu_commands.h"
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

    app::RegisterMenuCommands();
    shell::Session session;  // the connections and the sign-in state, for every form and run
    FormCompany = new TFormCompany(session);
    FormCompany->show();
    const int rc = app.exec();
    delete FormCompany;
    return rc;
}
