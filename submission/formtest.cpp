/*
 * Builds the trace dialog, a read-only memo filling the window, and keeps one shared instance.
 * EnsureFormtest creates it on first request and deletes it when the application quits; TraceLine
 * appends lines to its memo.
 */
#include "submission/formtest.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {
// Nothing until the first run asks for it.
QPointer<TFormtest> formtest;
}  // namespace

TFormtest::TFormtest(QWidget* parent) : QDialog(parent)
{
    setObjectName("Formtest");
    setWindowTitle("Debug Mode..");
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
    resize(600, 400);
}

TFormtest::~TFormtest() = default;

void TFormtest::TraceLine(const QString& text)
{
    Memo1->appendPlainText(text);
    // Lets the memo repaint between lines of a long run on this thread.
    QCoreApplication::processEvents();
}

TFormtest& EnsureFormtest()
{
    // QPointer turns null once the form is deleted, so a later call builds a new one.
    if (!formtest) {
        formtest = new TFormtest();
        // Lives as long as the program: freed with the application object.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, formtest.data(), &QObject::deleteLater);
    }
    return *formtest;
}
