// The year-end program: the company list is the main form; the message loop
// runs until the list is closed or a sign-in ends the program.
#include <QApplication>

#include "shell/form_company.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(kApplicationTitle);
    // The list hides while a sign-in and its menu run; the program ends only
    // when the list itself is closed (or a sign-in ends it), never because no
    // window happens to be visible for a moment.
    app.setQuitOnLastWindowClosed(false);

    FormCompany = new TFormCompany();
    FormCompany->show();
    const int rc = app.exec();
    delete FormCompany;
    return rc;
}
