// The year-end program: starts on the data root's company list.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/query.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName("Velmarin 2013 PROGRAMS  VER 9.17.16");

    // Until the company form is built, show the company list of the data root.
    const char* rootEnv = std::getenv("YEAREND_DATA_ROOT");
    std::string root = rootEnv && *rootEnv ? rootEnv : ".";
    QWidget w;
    w.setWindowTitle(app.applicationName());
    auto* layout = new QVBoxLayout(&w);
    auto* grid = new QTableWidget(0, 3, &w);
    grid->setHorizontalHeaderLabels({"Code", "Company Name", "Staff No"});
    layout->addWidget(grid);
    try {
        db::Connection c;
        c.SetConnectPath(root);
        c.Connect();
        db::Query q(c);
        q.SetSql("SELECT COMPANY_CODE, COMPANY_NAME, TOTAL_STAFF FROM \"mcompany.ADT\" ORDER BY COMPANY_CODE");
        q.Open();
        for (; !q.Eof(); q.Next()) {
            int r = grid->rowCount();
            grid->insertRow(r);
            for (int col = 0; col < 3; ++col)
                grid->setItem(r, col, new QTableWidgetItem(QString::fromStdString(q.Fields(col).AsString())));
        }
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, app.applicationName(), QString::fromStdString(e.what()));
    }
    w.resize(428, 306);
    w.show();
    return app.exec();
}
