/*
 * Sets the generator dialog up for the Income Tax Format and supplies its run. kIncomeTaxFormat
 * names the boxes, picks the folder and puts the year in the file names; it hides the zero option
 * and the accelerators. The constructor runs FormCreate after the base has built the widgets. Run
 * reads Options and routes the run's Appendix 8B trace into a TFormtest memo. It stores the
 * outcome in LastOutcome and hands the base the parts it shows.
 */
#include "submission/form_ir_menu.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/ui/modal.h"
#include "submission/form_gen_iras_txt.h"
#include "submission/formtest.h"
#include "platform/ui/qt_text.h"

namespace {

// With yearTag "_" and a BasisYearNo of 2020, the IR8A name for code C01 is
// C01_IRAS_IR8A_2021.txt.
const TFormSubmissionMenu::Format kIncomeTaxFormat = [] {
    TFormSubmissionMenu::Format f{};
    f.objectName = "FormIRMenu";
    f.caption = "IRAS Generator - Income Tax Format";
    f.boxNames = {"edt8S", "edt8a", "edtSUPP"};
    f.folder = submission::SubmissionFormat::IncomeTax;
    f.pathMode = "INCOMETAX";
    f.fileTag = "_IRAS_";
    f.yearTag = "_";
    f.fundTyped = false;
    f.zeroOffered = false;
    f.accelerators = false;
    return f;
}();

}  // namespace

TFormIRMenu::TFormIRMenu(db::Connection& conn, shell::TSignInState& state, QWidget* parent)
    : TFormSubmissionMenu(conn, state, kIncomeTaxFormat, parent), edt8S(Box(0)), edt8a(Box(1)), edtSUPP(Box(2))
{
    FormCreate();
}

TFormIRMenu::~TFormIRMenu() = default;

// The fund box is not read. chkZero is read, but it stays hidden and unchecked, so zeroSubmission
// keeps the false it starts with.
submission::IncomeTaxFormatOptions TFormIRMenu::Options() const
{
    submission::IncomeTaxFormatOptions o;
    o.ir8aFile = Edit1->text().toStdString();
    o.ir8sFile = edt8S->text().toStdString();
    o.appendix8aFile = edt8a->text().toStdString();
    o.supplementFile = edtSUPP->text().toStdString();
    o.appendix8bBase = EditIR8AB->text().toStdString();
    o.batch = wwDBComboBoxBATCH->currentData().toString().toStdString();
    o.excludeIR21 = chkIR21->isChecked();
    o.autoResidence = CheckBoxResident->isChecked();
    o.zeroSubmission = chkZero->isChecked();
    o.writeSupplement = CheckBoxIr8a->isChecked();
    return o;
}

bool TFormIRMenu::CheckBeforeRun(submission::PreGenerationFixups& fixups, run::Reporter& reporter)
{
    return submission::IncomeTaxFormatRun::CheckBeforeRun(conn_, state_, fixups, reporter);
}

std::unique_ptr<TForm2> TFormIRMenu::MakeRunForm() { return std::make_unique<TFormGenIRASTxt>(this); }

TFormSubmissionMenu::Shown TFormIRMenu::Run(run::Reporter& reporter)
{
    submission::IncomeTaxFormatRun run(conn_, state_, Options(), reporter);
    // The hidden trace of the Appendix 8B values starts empty at each run.
    TFormtest& trace = EnsureFormtest();
    trace.Memo1->clear();
    run.SetTrace([&trace](const std::string& line) { trace.TraceLine(ui::Q(line)); });
    // LastOutcome changes only when GenerateTextFiles returns; a throw leaves the previous outcome
    // in place.
    LastOutcome = run.GenerateTextFiles();
    const submission::IncomeTaxFormatOutcome& o = LastOutcome;
    return Shown{o.outcome, o.counts, o.amended, o.errorListing, o.message};
}

void ShowIncomeTaxFormat(db::Connection& conn, shell::TSignInState& state)
{
    TFormIRMenu form(conn, state);  // no owner: released when the command ends
    ui::ShowModal(form);
}
