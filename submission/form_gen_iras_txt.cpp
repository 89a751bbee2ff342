#include "submission/form_gen_iras_txt.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/dialogs.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "submission/form_error_listing.h"
#include "submission/formtest.h"
#include "platform/ui/qt_text.h"

TFormGenIRASTxt* FormGenIRASTxt = nullptr;

namespace {

using ui::Q;

constexpr const char* kCancelCaption = "&Cancel";
constexpr const char* kCloseCaption = "&Close";

}  // namespace

submission::WriterFlags& IncomeTaxFormatFlags()
{
    static submission::WriterFlags flags;
    return flags;
}

TFormGenIRASTxt::TFormGenIRASTxt(db::Connection& conn, shell::TSignInState& state,
                                 submission::IncomeTaxFormatOptions options, QWidget* owner)
    : QDialog(owner), conn_(conn), state_(state), options_(std::move(options))
{
    setObjectName("FormGenIRASTxt");
    setWindowTitle("Progress Indicator");
    // Shown while the dialog that started it is hidden and the main menu runs
    // its modal loop: only a window modal to the whole program hears the user.
    setWindowModality(Qt::ApplicationModal);

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 10);
    ProgressBar1->setValue(0);
    Button1 = new QPushButton(kCancelCaption, this);
    Button1->setObjectName("Button1");
    LabelCounts = new QLabel(this);
    LabelCounts->setObjectName("LabelCounts");
    connect(Button1, &QPushButton::clicked, this, &TFormGenIRASTxt::Button1Click);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    layout->addWidget(LabelCounts);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
    resize(460, 140);

    FormGenIRASTxt = this;
    FormCreate();
}

TFormGenIRASTxt::~TFormGenIRASTxt()
{
    run_.reset();  // frees the data modules with the run
    if (FormGenIRASTxt == this) FormGenIRASTxt = nullptr;
}

void TFormGenIRASTxt::FormCreate()
{
    try {
        run_ = std::make_unique<submission::IncomeTaxFormatRun>(conn_, state_, IncomeTaxFormatFlags(), options_,
                                                                reporter_);
        run_->SetView(this);
    } catch (const std::exception& e) {
        run_.reset();
        ui::CurrentDialogs().Error(Q(e.what()));
    }
}

void TFormGenIRASTxt::Button1Click()
{
    if (Button1->text() == kCloseCaption) close();
    else IncomeTaxFormatFlags().GenCancelled = true;
}

bool TFormGenIRASTxt::Running() const { return run_ && Button1->text() != kCloseCaption; }

void TFormGenIRASTxt::keyPressEvent(QKeyEvent* event)
{
    // Esc is the Cancel button while the run goes; it must not just hide the window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (Running()) IncomeTaxFormatFlags().GenCancelled = true;
        else close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormGenIRASTxt::closeEvent(QCloseEvent* event)
{
    // Closing the window by the window system during the run asks to cancel it.
    if (Running() && event->spontaneous()) {
        IncomeTaxFormatFlags().GenCancelled = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

submission::IncomeTaxFormatOutcome TFormGenIRASTxt::GenerateTextFiles()
{
    if (!run_) {
        // Nothing was prepared, so nothing may pass for a result.
        IncomeTaxFormatFlags().GenErrorLogged = true;
        return {};
    }
    const submission::IncomeTaxFormatOutcome out = run_->GenerateTextFiles();

    const submission::IncomeTaxCountTexts& c = out.counts;
    QStringList counts;
    for (const std::string* s : {&c.ir8a, &c.ir8s, &c.appendix8a, &c.appendix8b, &c.supplement})
        if (!s->empty()) counts << Q(*s);
    LabelCounts->setText(counts.join('\n'));
    Button1->setText(kCloseCaption);
    close();

    using submission::RunOutcome;
    if (out.outcome == RunOutcome::ErrorsLogged || out.outcome == RunOutcome::Refused)
        submission::ShowErrorListing(run_->ErrorListing(), state_.PrintDate, shell::ReportPaperName(state_), this);
    else
        reporter_.Information(out.message);
    return out;
}

void TFormGenIRASTxt::ShowStatus(const std::string& text)
{
    Label1->setText(Q(text));
    if (isVisible()) Label1->repaint();
}

void TFormGenIRASTxt::StartProgress(int maximum)
{
    ProgressBar1->setRange(0, maximum);
    ProgressBar1->setValue(0);
}

void TFormGenIRASTxt::StepProgress() { ProgressBar1->setValue(ProgressBar1->value() + 1); }

void TFormGenIRASTxt::ProcessEvents() { QCoreApplication::processEvents(); }

void TFormGenIRASTxt::ClearTrace() { EnsureFormtest().Memo1->clear(); }

void TFormGenIRASTxt::TraceLine(const std::string& text) { EnsureFormtest().TraceLine(Q(text)); }
