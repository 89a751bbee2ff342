#include "submission/form_ir_menu.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "computation/data_module3.h"
#include "platform/db/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"
#include "shell/data_root.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "submission/form5.h"
#include "platform/ui/run_reporter.h"
#include "submission/form_code_setup_nat.h"
#include "submission/form_gen_iras_txt.h"
#include "submission/output_file.h"
#include "submission/output_folder.h"
#include "platform/ui/qt_text.h"

TFormIRMenu* FormIRMenu = nullptr;

namespace {

using ui::Q;

constexpr const char* kValidationErrors =
    "There are validation errors reported. Please resolve the problem to output the submission!";
constexpr const char* kNamesMissing = "Please fill in the name of every output file to continue the IRAS submission!";

// Only the program's own failures are shown here; anything else goes on to
// the caller, as the menu's error guard lets it.
bool IsProgramFailure(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString MessageOf(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace

// ---------------------------------------------------------------- the dialog

TFormIRMenu::TFormIRMenu(db::Connection& conn, shell::TSignInState& state, QWidget* parent)
    : QDialog(parent),
      TableIRPara(conn, "IR8APARA"),
      state_(state),
      conn_(conn)
{
    TableIRPara.SetIndexFieldNames("YEAR");
    BuildForm();
    FormCreate();
}

TFormIRMenu::~TFormIRMenu() = default;

void TFormIRMenu::BuildForm()
{
    setObjectName("FormIRMenu");
    setWindowTitle("IRAS Generator - Income Tax Format");

    GroupBox1 = new QGroupBox("File Detail", this);
    GroupBox1->setObjectName("GroupBox1");
    auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(text, GroupBox1);
        l->setObjectName(name);
        return l;
    };
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(GroupBox1);
        e->setObjectName(name);
        e->setMinimumWidth(430);
        return e;
    };
    Label1 = label("Label1", "IR8A");
    Label2 = label("Label2", "IR8S");
    Label3 = label("Label3", "Appendix 8A");
    Label4 = label("Label4", "IR8A Supplement");
    Label5 = label("Label5", "IR8AB ");
    Edit1 = edit("Edit1");
    edt8S = edit("edt8S");
    edt8a = edit("edt8a");
    edtSUPP = edit("edtSUPP");
    EditIR8AB = edit("EditIR8AB");
    Button3 = new QPushButton("...", GroupBox1);
    Button3->setObjectName("Button3");
    Button3->setToolTip("Change Path");
    Button3->setAutoDefault(false);
    Button3->setFixedWidth(32);

    auto* files = new QGridLayout(GroupBox1);
    files->setHorizontalSpacing(8);
    QLabel* labels[] = {Label1, Label2, Label3, Label4, Label5};
    QLineEdit* edits[] = {Edit1, edt8S, edt8a, edtSUPP, EditIR8AB};
    for (int i = 0; i < 5; ++i) {
        files->addWidget(labels[i], i, 0);
        files->addWidget(edits[i], i, 1);
        labels[i]->setBuddy(edits[i]);
    }
    files->addWidget(Button3, 0, 2);
    files->setColumnStretch(1, 1);

    CheckBoxIr8a = new QCheckBox("Generate  IR8A Supplement File ?", this);
    CheckBoxIr8a->setObjectName("CheckBoxIr8a");
    wwDBComboBoxBATCH = new QComboBox(this);
    wwDBComboBoxBATCH->setObjectName("wwDBComboBoxBATCH");
    wwDBComboBoxBATCH->addItem("Original", "O");
    wwDBComboBoxBATCH->addItem("Amendment", "A");
    wwDBComboBoxCPF = new QComboBox(this);
    wwDBComboBoxCPF->setObjectName("wwDBComboBoxCPF");
    wwDBComboBoxCPF->addItem("CPF ", "0");
    wwDBComboBoxCPF->addItem("Designated Pension/Provident Fund", "1");
    CheckBoxResident = new QCheckBox("Auto Compute Residence Value", this);
    CheckBoxResident->setObjectName("CheckBoxResident");
    CheckBoxResident->setChecked(true);
    chkZero = new QCheckBox("Global update IRAS submission to zero values?", this);
    chkZero->setObjectName("chkZero");
    chkZero->setChecked(false);
    chkZero->setVisible(false);
    chkIR21 = new QCheckBox("Excludes Foreign Worker with IR21 submission?", this);
    chkIR21->setObjectName("chkIR21");
    chkIR21->setChecked(true);

    auto* options = new QGridLayout;
    options->setHorizontalSpacing(8);
    auto* batchLabel = new QLabel("Batch Indicator", this);
    batchLabel->setBuddy(wwDBComboBoxBATCH);
    auto* fundLabel = new QLabel("Name of CPF Fund", this);
    fundLabel->setBuddy(wwDBComboBoxCPF);
    options->addWidget(CheckBoxIr8a, 0, 0, 1, 2);
    options->addWidget(batchLabel, 1, 0);
    options->addWidget(wwDBComboBoxBATCH, 1, 1);
    options->addWidget(fundLabel, 2, 0);
    options->addWidget(wwDBComboBoxCPF, 2, 1);
    options->addWidget(CheckBoxResident, 3, 0, 1, 2);
    options->addWidget(chkIR21, 4, 0, 1, 2);
    options->addWidget(chkZero, 5, 0, 1, 2);
    options->setRowStretch(6, 1);

    auto count = [this](const char* name, const char* text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    LabelIR8A = count("LabelIR8A", "Total IR8A Employee Count : 0 ");
    LabelCountIR8S = count("LabelCountIR8S", "Total IR8S Employee Count : 0 ");
    LabelCountAP8A = count("LabelCountAP8A", "Total  AP8A  Employee Count :0 ");
    LabelCountIR8AB = count("LabelCountIR8AB", "Total   IR8AB Employee Count :  0");
    LabelIR8ASUP = count("LabelIR8ASUP", "Total IR8A Supplement Employee Count : 0 ");
    lblAmendment = count("lblAmendment", "Amendment : 0");
    QFont bold = lblAmendment->font();
    bold.setBold(true);
    lblAmendment->setFont(bold);

    auto* counts = new QVBoxLayout;
    counts->setSpacing(4);
    for (QLabel* l : {LabelIR8A, LabelCountIR8S, LabelCountAP8A, LabelCountIR8AB, LabelIR8ASUP}) counts->addWidget(l);
    counts->addSpacing(6);
    counts->addWidget(lblAmendment);
    counts->addStretch(1);

    auto* middle = new QHBoxLayout;
    middle->addLayout(options, 1);
    middle->addSpacing(16);
    middle->addLayout(counts);

    BitBtn2 = new QPushButton("&Generate", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setAutoDefault(false);
    BitBtn1 = new QPushButton("&Close", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setAutoDefault(false);
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    if (state_.ViewOnly()) {
        // A run corrects employee rows and overwrites the files: not for a view-only user.
        BitBtn2->setEnabled(false);
        BitBtn2->setToolTip(shell::kViewOnlyTip);
    }
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(GroupBox1);
    layout->addLayout(middle);
    layout->addLayout(buttons);
}

void TFormIRMenu::FormCreate()
{
    EditIR8AB->setVisible(true);
    Label5->setVisible(true);

    TableIRPara.Close();
    shell::ApplyTablePassword(TableIRPara);
    TableIRPara.Open();
    if (TableIRPara.FindKey({db::Value::Text(state_.BasisYear)})) {
        const bool paid = TableIRPara.FieldByName("PAID_1997_1998").AsString() == "T";
        CheckBoxIr8a->setEnabled(paid);
        CheckBoxIr8a->setChecked(paid);
    } else {
        CheckBoxIr8a->setEnabled(true);
        CheckBoxIr8a->setChecked(false);
    }
    TableIRPara.Close();

    const std::string folder = submission::DefaultOutputFolder(submission::SubmissionFormat::IncomeTax);
    try {
        submission::EnsureOutputFolder(folder);
    } catch (const std::exception& e) {
        // The names still point there; the path dialog can pick another folder.
        ui::CurrentDialogs().Error(QString::fromUtf8(e.what()));
    }
    // The employer the files are for; their headers come from the same one.
    const std::string code = submission::EmployerCode(state_);
    if (!shell::IsValidCompanyCode(code)) {
        // The code begins every name: one that could lead out of the folder gives no names.
        ui::CurrentDialogs().Error(Q("The company code \"" + code + "\" cannot begin a file name."));
        return;
    }
    const std::string base = folder + "/" + code + "_IRAS_";
    const std::string ya = std::to_string(state_.BasisYearNo + 1);
    Edit1->setText(Q(base + "IR8A_" + ya + ".txt"));
    edt8S->setText(Q(base + "IR8S_" + ya + ".txt"));
    edt8a->setText(Q(base + "App8A_" + ya + ".txt"));
    edtSUPP->setText(Q(base + "IR8ASUP_" + ya + ".txt"));
    EditIR8AB->setText(Q(base + "APP8B_" + ya + ".txt"));
}

void TFormIRMenu::Button3Click()
{
    TForm5::ChooseOutputFolder("INCOMETAX", submission::EmployerCode(state_), {Edit1, edt8S, edt8a, edtSUPP, EditIR8AB},
                               &OutputFolder, this);
}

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

void TFormIRMenu::ShowLabels(const submission::IncomeTaxCountTexts& counts)
{
    // A label the run did not write keeps what it showed.
    const std::pair<QLabel*, const std::string*> pairs[] = {
        {LabelIR8A, &counts.ir8a},           {LabelCountIR8S, &counts.ir8s},
        {LabelCountAP8A, &counts.appendix8a}, {LabelCountIR8AB, &counts.appendix8b},
        {LabelIR8ASUP, &counts.supplement}};
    for (auto [label, text] : pairs)
        if (!text->empty()) label->setText(Q(*text));
}

void TFormIRMenu::BitBtn2Click()
{
    if (state_.ViewOnly()) return;
    ui::Dialogs& boxes = ui::CurrentDialogs();
    Tag = 0;
    for (QLineEdit* e : {Edit1, edt8S, edt8a, edtSUPP, EditIR8AB})
        if (e->text().trimmed().isEmpty()) {
            // An empty name would put the file in whatever folder the program runs in.
            boxes.Information(kNamesMissing);
            return;
        }

    {
        ui::QtReporter reporter(this);
        submission::GridFixups fixups(state_, this);
        if (!submission::IncomeTaxFormatRun::CheckBeforeRun(conn_, state_, fixups, reporter)) {
            Tag = 99;
            return;
        }
    }

    BitBtn2->setEnabled(false);
    const submission::IncomeTaxFormatOptions options = Options();
    const auto before = submission::StampRunFiles(options);
    submission::WriterFlags& flags = IncomeTaxFormatFlags();

    std::unique_ptr<TFormGenIRASTxt> form;
    std::exception_ptr escaped;
    bool returned = false;
    submission::IncomeTaxFormatOutcome out;
    try {
        // Owned by this dialog: it is FormGenIRASTxt now, and modal while shown.
        form = std::make_unique<TFormGenIRASTxt>(conn_, state_, options, this);
        // hide() would end the dialog's modal loop, and the dialog comes back after the run.
        QWidget::setVisible(false);
        form->show();
        out = form->GenerateTextFiles();
        returned = true;
    } catch (...) {
        escaped = std::current_exception();
    }

    // A run form that could not prepare its run has shown why and wrote nothing.
    submission::IncomeTaxFormatRun* run = form ? form->Run() : nullptr;
    bool logged = run && flags.GenErrorLogged;
    if (run && !logged) {
        try {
            logged = !run->ErrorListing().empty();
        } catch (const std::exception&) {
            // The flag has spoken; a log that cannot be read adds nothing.
        }
    }
    if (logged) {
        // Only what this run wrote: a file left by an earlier run under a name
        // this run did not write is the user's, not ours to remove.
        for (const std::string& path : submission::FilesWrittenSince(before)) submission::RemoveOutputFile(path);
        boxes.Information(returned && !out.message.empty() ? Q(out.message) : QString(kValidationErrors));
    }
    form.reset();  // frees the run and its data modules, clears FormGenIRASTxt
    QWidget::setVisible(true);
    BitBtn2->setEnabled(true);

    if (escaped) {
        if (!IsProgramFailure(escaped)) std::rethrow_exception(escaped);
        boxes.Error(MessageOf(escaped));
        return;
    }
    if (returned) {
        ShowLabels(out.counts);
        lblAmendment->setText(Q("Amendment : " + std::to_string(out.amended)));
        LastOutcome = out;
    }
}

void ShowIncomeTaxFormat(db::Connection& conn, shell::TSignInState& state)
{
    struct ClearGlobal {
        ~ClearGlobal() { FormIRMenu = nullptr; }
    } clear;
    auto form = std::make_unique<TFormIRMenu>(conn, state);  // no owner: released when the command ends
    FormIRMenu = form.get();
    ui::ShowModal(*form);
}
