#include "computation/form_init.h"

#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormInit::TFormInit(QWidget* owner) : ui::ProgressWindow(owner)
{
    setObjectName("FormInit");
    setWindowTitle("Payroll Initialization");
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A large company writes a line per employee: the latest thousand are enough to watch.
    Memo1->setMaximumBlockCount(1000);
    bbtnCls = new QPushButton("&Close", this);
    bbtnCls->setObjectName("bbtnCls");
    bbtnCls->setAutoDefault(false);
    // While the run goes, closing the window is asking it to stop.
    connect(bbtnCls, &QPushButton::clicked, this, [this] {
        if (progress().Visible()) progress().RequestStop();
        else close();
    });
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->insertWidget(0, Memo1, 1);
    box->addWidget(bbtnCls, 0, Qt::AlignRight);
    resize(508, 322);
}

void TFormInit::ShowMessage(const QString& text)
{
    ui::ProgressWindow::ShowMessage(text);
    Memo1->appendPlainText(text);
}
