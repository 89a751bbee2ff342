/*
 * Sets the generator dialog up for the Crimson Logic Format and supplies its run.
 * kCrimsonLogicFormat fixes the box names, folder, file tag and options the base dialog shows. The
 * constructor runs FormCreate once the base has built the widgets, and FormCreate fills in the
 * file names. On Generate the base calls CheckBeforeRun, then MakeRunForm, then Run. Run reads
 * Options, keeps the full outcome in last_ and hands the base the parts it shows.
 */
#include "submission/form_generate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "platform/ui/modal.h"
#include "submission/form2.h"

namespace {

using submission::crimson::CrimsonLogicOutcome;
using submission::crimson::CrimsonLogicRun;

// The empty yearTag puts no year in the names: for a company code C01 the IR8A name is
// C01_CS_IR8A.txt in the Crimson Logic folder.
const TFormSubmissionMenu::Format kCrimsonLogicFormat = [] {
    TFormSubmissionMenu::Format f{};
    f.objectName = "FormGenerate";
    f.caption = "IRAS Generator - Crimson Logic Format";
    f.boxNames = {"Edit2", "Edit3", "Edit4"};
    f.folder = submission::SubmissionFormat::CrimsonLogic;
    f.pathMode = "CRIMSON";
    f.fileTag = "_CS_";
    f.yearTag = "";
    f.fundTyped = true;
    f.zeroOffered = true;
    f.accelerators = true;
    return f;
}();

}  // namespace

// Box(0) to Box(2) are the boxes the base constructor already built from boxNames, so these
// members can bind to them here.
TFormGenerate::TFormGenerate(db::Connection& conn, shell::TSignInState& state, QWidget* parent)
    : TFormSubmissionMenu(conn, state, kCrimsonLogicFormat, parent), Edit2(Box(0)), Edit3(Box(1)), Edit4(Box(2))
{
    FormCreate();
}

TFormGenerate::~TFormGenerate() = default;

submission::crimson::CrimsonLogicOptions TFormGenerate::Options() const
{
    submission::crimson::CrimsonLogicOptions o;
    o.ir8aFile = Edit1->text().toStdString();
    o.ir8sFile = Edit2->text().toStdString();
    o.appendix8aFile = Edit3->text().toStdString();
    o.supplementFile = Edit4->text().toStdString();
    o.appendix8bFile = EditIR8AB->text().toStdString();
    o.writeSupplement = CheckBoxIr8a->isChecked();
    o.batch = wwDBComboBoxBATCH->currentData().toString().toStdString();
    // The first item is the Central Provident Fund; any other choice, or a
    // typed name, is written as it is shown.
    const QString fund = wwDBComboBoxCPF->currentText().trimmed();
    // "CPF " trims to "CPF", which matches item 0 and gives an empty fundName. A typed "ABC Fund"
    // is written as it is. An empty box also counts as the CPF.
    const bool cpf = fund.isEmpty() || fund == wwDBComboBoxCPF->itemText(0).trimmed();
    o.fundName = cpf ? std::string() : fund.toStdString();
    o.autoResidence = CheckBoxResident->isChecked();
    o.zeroSubmission = chkZero->isChecked();
    o.excludeIR21 = chkIR21->isChecked();
    return o;
}

bool TFormGenerate::CheckBeforeRun(submission::PreGenerationFixups& fixups, run::Reporter& reporter)
{
    return CrimsonLogicRun::CheckBeforeRun(conn_, state_, fixups, reporter);
}

std::unique_ptr<TForm2> TFormGenerate::MakeRunForm() { return std::make_unique<TForm2>(this); }

TFormSubmissionMenu::Shown TFormGenerate::Run(run::Reporter& reporter)
{
    CrimsonLogicRun run(conn_, state_, Options(), reporter);
    // last_ is replaced only when GenerateCrimsonFiles returns; if it throws, the previous outcome
    // stays.
    last_ = std::make_unique<CrimsonLogicOutcome>(run.GenerateCrimsonFiles());
    const CrimsonLogicOutcome& o = *last_;
    return Shown{o.outcome, o.counts, o.amended, o.errorListing, o.message};
}

void ShowCrimsonLogicFormat(db::Connection& conn, shell::TSignInState& state, QWidget* menu)
{
    TFormGenerate form(conn, state, menu);
    ui::ShowModal(form);
}
