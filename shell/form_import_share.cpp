/*
 * Lets the user choose a text file and import share options from it. The constructor lays out the
 * file box, a browse button and the Import and Close buttons, and applies the write rule for the
 * signed-in user. The file box starts at the default import file. Browsing only fills the box.
 * Import passes the box's path, the connection and the sign-in state to the import routine and
 * keeps the returned outcome for LastOutcome.
 */
#include "shell/form_import_share.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/run_reporter.h"
#include "shell/user_files.h"
#include "shell/write_rule.h"

TFormImportShare::TFormImportShare(db::Connection& conn, const shell::TSignInState& state, QWidget* parent)
    : QDialog(parent), conn_(conn), state_(state)
{
    setObjectName("FormImportShare");
    setWindowTitle("Import Share option ");
    auto* label = new QLabel("Import Filename", this);
    Edit1 = new QLineEdit(QString::fromStdString(shell::DefaultShareImportFile()), this);
    Edit1->setObjectName("Edit1");
    Edit1->setMinimumWidth(360);
    label->setBuddy(Edit1);
    SpeedButton1 = new QPushButton("...", this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setAutoDefault(false);
    SpeedButton1->setFixedWidth(32);
    Preview = new QPushButton("&Import", this);
    Preview->setObjectName("Preview");
    Preview->setDefault(true);
    BitBtn2 = new QPushButton("Close", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setAutoDefault(false);

    auto* file = new QHBoxLayout;
    file->addWidget(label);
    file->addWidget(Edit1, 1);
    file->addWidget(SpeedButton1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Preview);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(file);
    layout->addStretch(1);
    layout->addLayout(buttons);

    shell::ApplyWriteRule(*this, state_);

    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(Preview, &QPushButton::clicked, this, [this] { PreviewClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormImportShare::SpeedButton1Click()
{
    // The browser always opens in a fixed folder under the user's files root, not at the path
    // already typed in the box.
    const QString start = QString::fromStdString(shell::UserFilesRoot()) + "/ZEMRAWARE/QV5";
    const QString name = QFileDialog::getOpenFileName(this, windowTitle(), start, "TXT (*.TXT *.txt);;ALL (*)");
    // A cancelled browse returns an empty name, which leaves the typed path as it was.
    if (!name.isEmpty()) Edit1->setText(name);
}

void TFormImportShare::PreviewClick()
{
    ui::QtReporter reporter(this);
    // The reporter ties the import's progress and message boxes to this window. Each press
    // replaces the outcome of any earlier press.
    last_ = shell::ImportShareOptions(conn_, state_, {Edit1->text().toStdString()}, reporter);
}
