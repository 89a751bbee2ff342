/*
 * Carries a run's messages, questions, progress and datasets to Qt. Messages and questions go
 * through the current ui::Dialogs, and a dataset goes to a read-only grid in a modal dialog. Each
 * progress call goes through progress(), which picks the given window, a plain window made under
 * the owner, or the windowless Progress. The stop question is kept in question_ and questionIcon_,
 * so a window made later gets it as well.
 */
#include "platform/ui/run_reporter.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "platform/ui/modal.h"
#include "platform/ui/progress_window.h"
#include "platform/ui/qt_text.h"

namespace ui {

namespace {
using ui::Q;
}  // namespace

QtReporter::QtReporter(QWidget* owner, ProgressWindow* window)
    : owner_(owner), window_(window), question_(QString::fromLatin1(kStopQuestion))
{
    progress().SetStopQuestion(question_, questionIcon_);
}

QtReporter::~QtReporter()
{
    // Closes what is in use directly rather than through progress(), so destroying the reporter
    // never makes a window just to close it.
    if (window_) window_->progress().Close();
    else windowless_.Close();
    delete own_.data();  // gone already when its owner went first
}

Progress& QtReporter::progress()
{
    if (!window_ && owner_) {
        // Made on first use: a run that shows no progress shows no window.
        own_ = new ProgressWindow(owner_.data());
        window_ = own_;
        // A window made now still asks the question set earlier by SetStopQuestion.
        window_->progress().SetStopQuestion(question_, questionIcon_);
    }
    return window_ ? window_->progress() : windowless_;
}

void QtReporter::Tell(run::Severity severity, const std::string& text)
{
    Dialogs& d = CurrentDialogs();
    switch (severity) {
    case run::Severity::Information: d.Information(Q(text)); break;
    case run::Severity::Warning: d.Warning(Q(text)); break;
    case run::Severity::Error: d.Error(Q(text)); break;
    }
}

bool QtReporter::Confirm(const std::string& text, bool warning)
{
    return CurrentDialogs().Confirm(Q(text), {}, warning ? Icon::Warning : Icon::Question);
}

void QtReporter::ShowProgress(int maximum, const std::string& text) { progress().Show(maximum, Q(text)); }

void QtReporter::ProgressMessage(const std::string& text) { progress().SetMessage(Q(text)); }

void QtReporter::ResetProgress() { progress().Reset(); }

bool QtReporter::StepProgress() { return progress().Step(); }

bool QtReporter::ListenForStop() { return progress().Listen(); }

void QtReporter::CloseProgress() { progress().Close(); }

void QtReporter::SetStopQuestion(const std::string& text, bool warning)
{
    question_ = Q(text);
    questionIcon_ = warning ? Icon::Warning : Icon::Question;
    // Stored first, so a window made after this call asks the same question.
    progress().SetStopQuestion(question_, questionIcon_);
}

void QtReporter::ShowDataset(const std::string& caption, db::Dataset& rows, const std::vector<run::Column>& columns)
{
    QDialog dialog(owner_.data());
    dialog.setWindowTitle(Q(caption));
    auto* layout = new QVBoxLayout(&dialog);
    auto* grid = new DataGrid(&dialog);
    grid->SetReadOnly(true);
    grid->SetDataset(&rows);
    std::vector<GridColumn> cols;
    for (const run::Column& c : columns) cols.push_back({c.field, Q(c.title), c.width});
    grid->SetColumns(std::move(cols));
    layout->addWidget(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(720, 420);
    ShowModal(dialog);
    // The grid lets go of the caller's rows once the modal dialog returns, before the dialog and
    // grid are destroyed at the end of the scope.
    grid->SetDataset(nullptr);
}

}  // namespace ui
