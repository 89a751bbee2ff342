/*
 * A modal folder picker for the output files. A combo lists the volume roots, and choosing one
 * re-roots a folders-only file system model shown in the tree. SetDirectory selects a folder's
 * volume with the combo's signal held, runs the change handler once itself, then selects and
 * expands the folder. OK checks the company code, asks OutputFileNamesFor for the names built from
 * the mode and folder, writes them into whichever name boxes the caller gave, stores the folder
 * and accepts. ChooseOutputFolder fills the caller's fields before SetDirectory and before the
 * dialog is shown.
 */
#include "submission/form5.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"
#include "shell/data_root.h"
#include "submission/output_folder.h"

namespace {

// A volume's root as the list shows it; "/" stays "/".
QString RootOf(const QString& folder) { return QStorageInfo(folder).rootPath(); }

}  // namespace

TForm5::TForm5(QWidget* parent) : QDialog(parent)
{
    setObjectName("Form5");
    setWindowTitle("Path Selection");

    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName("DriveComboBox1");
    QStringList roots;
    // Only ready volumes whose root is an existing folder are listed, and a root already listed is
    // not added twice.
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.isReady() && QFileInfo(v.rootPath()).isDir() && !roots.contains(v.rootPath()))
            roots << v.rootPath();
    // "/" is always present, so the combo is never empty.
    if (!roots.contains("/")) roots << "/";
    roots.sort();
    DriveComboBox1->addItems(roots);

    folders_ = new QFileSystemModel(this);
    // Only folders are listed, without "." and "..", and read-only so the tree cannot rename or
    // move them.
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    folders_->setReadOnly(true);
    DirectoryListBox1 = new QTreeView(this);
    DirectoryListBox1->setObjectName("DirectoryListBox1");
    DirectoryListBox1->setModel(folders_);
    DirectoryListBox1->setHeaderHidden(true);
    // Only the name column stays visible.
    for (int c = 1; c < folders_->columnCount(); ++c) DirectoryListBox1->hideColumn(c);

    Button1 = new QPushButton("&OK", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    Button2 = new QPushButton("&Cancel", this);
    Button2->setObjectName("Button2");

    // The signals are connected after the combo is filled, so filling it does not run the handler.
    connect(DriveComboBox1, &QComboBox::currentIndexChanged, this, [this] { DriveComboBox1Change(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DriveComboBox1);
    layout->addWidget(DirectoryListBox1, 1);
    layout->addLayout(buttons);
    resize(420, 460);

    SetDirectory(QDir::homePath());
}

QString TForm5::Directory() const
{
    const QModelIndex at = DirectoryListBox1->currentIndex();
    return at.isValid() ? folders_->filePath(at) : DriveComboBox1->currentText();
}

void TForm5::SetDirectory(const QString& folder)
{
    // For example "/home/u/./out/" becomes "/home/u/out". A root the combo lacks, such as a volume
    // that was not ready at construction, is appended.
    const QString dir = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString root = RootOf(dir);
    int i = DriveComboBox1->findText(root);
    if (i < 0) {
        DriveComboBox1->addItem(root);
        i = DriveComboBox1->count() - 1;
    }
    {
        // With the signal held, the handler runs only through the explicit call below. That call
        // also re-roots the list when the index did not change and no signal would fire.
        QSignalBlocker hold(DriveComboBox1);
        DriveComboBox1->setCurrentIndex(i);
    }
    DriveComboBox1Change();
    const QModelIndex at = folders_->index(dir);
    DirectoryListBox1->setCurrentIndex(at);
    DirectoryListBox1->expand(at);
    DirectoryListBox1->scrollTo(at);
}

void TForm5::DriveComboBox1Change()
{
    const QString root = DriveComboBox1->currentText();
    folders_->setRootPath(root);
    // The root index is the root's parent, so the volume root itself shows as the single top node.
    DirectoryListBox1->setRootIndex(folders_->index(root).parent());
    DirectoryListBox1->setCurrentIndex(folders_->index(root));
    DirectoryListBox1->expand(folders_->index(root));
}

void TForm5::Button1Click()
{
    if (!shell::IsValidCompanyCode(CompanyCode)) {
        // The code begins every file name: it must not lead out of the folder.
        ui::CurrentDialogs().Error(QString::fromStdString("The company code \"" + CompanyCode +
                                                          "\" cannot begin a file name."));
        return;
    }
    const QString dir = Directory();
    // The last flag is true when the folder is a volume root itself, for example "/".
    const auto names = submission::OutputFileNamesFor(PathMode.toStdString(), dir.toStdString(), RootOf(dir) == dir,
                                                      CompanyCode);
    if (!names) return;  // a mode the dialog does not know: nothing to write, and it stays open
    // Boxes the caller left null are skipped.
    auto put = [](QLineEdit* box, const std::string& name) {
        if (box) box->setText(QString::fromStdString(name));
    };
    put(NameBoxes.ir8a, names->ir8a);
    put(NameBoxes.ir8s, names->ir8s);
    put(NameBoxes.app8a, names->app8a);
    put(NameBoxes.supplement, names->supplement);
    put(NameBoxes.app8b, names->app8b);
    if (OutputFolder) *OutputFolder = dir.toStdString();
    accept();
}

void TForm5::Button2Click() { reject(); }

bool TForm5::ChooseOutputFolder(const QString& pathMode, const std::string& companyCode,
                                const OutputNameBoxes& boxes, std::string* outputFolder, QWidget* parent)
{
    // The dialog is freed when this method returns.
    auto form = std::make_unique<TForm5>(parent);
    form->PathMode = pathMode;
    form->CompanyCode = companyCode;
    form->NameBoxes = boxes;
    form->OutputFolder = outputFolder;
    // Start where the files go now; a name pointing nowhere gives the mode's default.
    QString start = boxes.ir8a ? QFileInfo(boxes.ir8a->text()).absolutePath() : QString();
    // The IR8A box's folder is kept only when the box exists, holds a name and that folder exists.
    // Otherwise "crimson" in any case picks CrimsonLogic's default, and any other mode picks
    // IncomeTax's.
    if (start.isEmpty() || !QFileInfo(start).isDir() || !boxes.ir8a || boxes.ir8a->text().isEmpty()) {
        const bool crimson = pathMode.compare("CRIMSON", Qt::CaseInsensitive) == 0;
        start = QString::fromStdString(submission::DefaultOutputFolder(
            crimson ? submission::SubmissionFormat::CrimsonLogic : submission::SubmissionFormat::IncomeTax));
        if (!QFileInfo(start).isDir()) start = QDir::homePath();
    }
    form->SetDirectory(start);
    // Only Button1Click accepts, so true means the names were written.
    return ui::ShowModal(*form) == QDialog::Accepted;
}
