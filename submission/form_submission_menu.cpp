/*
 * The generator dialog shared by both submission formats; its Format chooses the names, folder,
 * file tags and shown options. The constructor builds the widgets. The derived constructor binds
 * its box members and then calls FormCreate, which applies the write rule, sets the supplement
 * option from IR8APARA and fills the five file names. The path button hands the boxes to the
 * folder chooser. Generate checks permission and the names, then runs the pre-generation checks
 * with grid fix-ups. It hides the dialog, runs on the derived run form as the progress window,
 * shows the outcome and restores the dialog.
 */
#include "submission/form_submission_menu.h"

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

#include "platform/ui/dialogs.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/run_reporter.h"
#include "shell/data_root.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/write_rule.h"
#include "submission/form2.h"
#include "submission/form5.h"
#include "submission/form_code_setup_nat.h"
#include "submission/form_error_listing.h"

namespace {

using ui::Q;

constexpr const char* kNamesMissing = "Please fill in the name of every output file to continue the IRAS submission!";

}  // namespace

// The YEAR index lets FormCreate find the basis year's row with FindKey. BuildForm runs here so
// that the boxes exist before the derived constructor binds them through Box().
TFormSubmissionMenu::TFormSubmissionMenu(db::Connection& conn, shell::TSignInState& state, const Format& format,
                                         QWidget* parent)
    : QDialog(parent), TableIRPara(conn, "IR8APARA"), conn_(conn), state_(state), format_(format)
{
    TableIRPara.SetIndexFieldNames("YEAR");
    BuildForm();
}

TFormSubmissionMenu::~TFormSubmissionMenu() = default;

void TFormSubmissionMenu::BuildForm()
{
    setObjectName(format_.objectName);
    setWindowTitle(format_.caption);

    GroupBox1 = new QGroupBox("File Detail", this);
    GroupBox1->setObjectName("GroupBox1");
    // The labels and boxes are children of GroupBox1, so Qt releases them along with the dialog.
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
    // The three format boxes take the IR8S, Appendix 8A and Supplement rows and get the Format's
    // names, such as Edit2 to Edit4 or edt8S, edt8a and edtSUPP.
    for (int i = 0; i < 3; ++i) boxes_[i] = edit(format_.boxNames[i]);
    EditIR8AB = edit("EditIR8AB");
    Button3 = new QPushButton("...", GroupBox1);
    Button3->setObjectName("Button3");
    Button3->setToolTip("Change Path");
    Button3->setAutoDefault(false);
    Button3->setFixedWidth(32);

    auto* files = new QGridLayout(GroupBox1);
    files->setHorizontalSpacing(8);
    QLabel* labels[] = {Label1, Label2, Label3, Label4, Label5};
    const auto edits = NameBoxes();
    // Row i holds label i and box i of NameBoxes, and the label becomes that box's buddy.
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
    // Only the Crimson Logic format makes the box editable. NoInsert keeps a typed name out of the
    // item list.
    if (format_.fundTyped) {
        // The fund's name may also be typed: it is written as the CPF fund's name.
        wwDBComboBoxCPF->setEditable(true);
        wwDBComboBoxCPF->setInsertPolicy(QComboBox::NoInsert);
    }
    // Crimson's Options treats the trimmed text of item 0 as the CPF itself.
    wwDBComboBoxCPF->addItem("CPF ", "0");
    wwDBComboBoxCPF->addItem("Designated Pension/Provident Fund", "1");
    CheckBoxResident = new QCheckBox("Auto Compute Residence Value", this);
    CheckBoxResident->setObjectName("CheckBoxResident");
    CheckBoxResident->setChecked(true);
    chkZero = new QCheckBox("Global update IRAS submission to zero values?", this);
    chkZero->setObjectName("chkZero");
    chkZero->setChecked(false);
    // For the Income Tax format the box is hidden but still created and read, so it keeps its
    // unchecked start.
    if (!format_.zeroOffered) chkZero->setVisible(false);
    chkIR21 = new QCheckBox("Excludes Foreign Worker with IR21 submission?", this);
    chkIR21->setObjectName("chkIR21");
    chkIR21->setChecked(true);

    auto* options = new QGridLayout;
    options->setHorizontalSpacing(8);
    // With accelerators, Alt+B and Alt+F move focus to the batch and fund boxes through setBuddy.
    auto* batchLabel = new QLabel(format_.accelerators ? "&Batch Indicator" : "Batch Indicator", this);
    batchLabel->setBuddy(wwDBComboBoxBATCH);
    auto* fundLabel = new QLabel(format_.accelerators ? "Name of CPF &Fund" : "Name of CPF Fund", this);
    fundLabel->setBuddy(wwDBComboBoxCPF);
    options->addWidget(CheckBoxIr8a, 0, 0, 1, 2);
    options->addWidget(batchLabel, 1, 0);
    options->addWidget(wwDBComboBoxBATCH, 1, 1);
    options->addWidget(fundLabel, 2, 0);
    options->addWidget(wwDBComboBoxCPF, 2, 1);
    options->addWidget(CheckBoxResident, 3, 0, 1, 2);
    // The option offered comes before the one hidden.
    options->addWidget(format_.zeroOffered ? chkZero : chkIR21, 4, 0, 1, 2);
    options->addWidget(format_.zeroOffered ? chkIR21 : chkZero, 5, 0, 1, 2);
    options->setRowStretch(6, 1);

    auto count = [this](const char* name, const char* text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    // These starting texts stay until a run returns a non-empty count for the label.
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
    BitBtn2->setDefault(true);  // Enter in a file name box generates
    BitBtn1 = new QPushButton("&Close", this);
    BitBtn1->setObjectName("BitBtn1");
    // Neither button is auto-default, so Enter always goes to BitBtn2, which is set as the
    // default.
    BitBtn1->setAutoDefault(false);
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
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

void TFormSubmissionMenu::FormCreate()
{
    // A run corrects employee rows and overwrites the files: Generate is on the
    // list of commands a view-only user cannot start.
    shell::ApplyWriteRule(*this, state_);
    EditIR8AB->setVisible(true);
    Label5->setVisible(true);

    // The table is closed so the password is set before it opens again. It is closed once more
    // after the lookup so it isn't left open while the dialog is shown.
    TableIRPara.Close();
    shell::ApplyTablePassword(TableIRPara);
    TableIRPara.Open();
    // Three cases: PAID_1997_1998 equal to "T" leaves the supplement option checked and enabled.
    // Any other value unchecks and disables it. No row for the basis year leaves it enabled but
    // unchecked.
    if (TableIRPara.FindKey({db::Value::Text(state_.BasisYear)})) {
        const bool paid = TableIRPara.FieldByName("PAID_1997_1998").AsString() == "T";
        CheckBoxIr8a->setEnabled(paid);
        CheckBoxIr8a->setChecked(paid);
    } else {
        CheckBoxIr8a->setEnabled(true);
        CheckBoxIr8a->setChecked(false);
    }
    TableIRPara.Close();

    // A failure to create the folder is reported, but the names are still filled in with it.
    const std::string folder = submission::DefaultOutputFolder(format_.folder);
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
        // The boxes keep the empty text they start with, so Generate stops at kNamesMissing until
        // names are entered.
        return;
    }
    const std::string base = folder + "/" + code + format_.fileTag;
    const std::string ya = format_.yearTag[0] ? format_.yearTag + std::to_string(state_.BasisYearNo + 1) : "";
    const char* forms[] = {"IR8A", "IR8S", "App8A", "IR8ASUP", "APP8B"};
    const auto boxes = NameBoxes();
    // For folder /out, code C01 and the Crimson tags, the names run from /out/C01_CS_IR8A.txt to
    // /out/C01_CS_APP8B.txt, in NameBoxes order.
    for (int i = 0; i < 5; ++i) boxes[i]->setText(Q(base + forms[i] + ya + ".txt"));
}

void TFormSubmissionMenu::Button3Click()
{
    const auto b = NameBoxes();
    // The chooser gets all five boxes and the address of OutputFolder, along with the format's
    // path mode and the employer code.
    TForm5::ChooseOutputFolder(format_.pathMode, submission::EmployerCode(state_), {b[0], b[1], b[2], b[3], b[4]},
                               &OutputFolder, this);
}

void TFormSubmissionMenu::BitBtn2Click()
{
    // No run starts unless MayStart allows this format's writer.
    if (!shell::MayStart(state_, GenerateWriter())) return;
    ui::Dialogs& boxes = ui::CurrentDialogs();
    // Tag is 0 when this handler stops on a missing name or goes on to the run, and 99 when the
    // checks stop it.
    Tag = 0;
    for (QLineEdit* e : NameBoxes())
        if (e->text().trimmed().isEmpty()) {
            // An empty name would put the file in whatever folder the program runs in.
            boxes.Information(kNamesMissing);
            return;
        }

    {
        // The check reporter and the fix-up grids live only for the checks, with this dialog as
        // their parent. They are gone before the run begins.
        ui::QtReporter reporter(this);
        submission::GridFixups fixups(conn_, state_, this);
        if (!CheckBeforeRun(fixups, reporter)) {
            Tag = 99;
            return;
        }
    }

    // Generate stays disabled while the run is going, so a second click cannot start another run.
    BitBtn2->setEnabled(false);
    // hide() would end the dialog's modal loop, and the dialog comes back after the run.
    QWidget::setVisible(false);
    // Restore is declared before form, so on any return from here on the run form is destroyed
    // first. After that Restore shows the dialog and re-enables Generate, and this holds on the
    // error return too.
    struct Restore {
        TFormSubmissionMenu* self;
        ~Restore()
        {
            self->QWidget::setVisible(true);
            self->BitBtn2->setEnabled(true);
        }
    } restore{this};

    // The run form is the progress window of the run's reporter; it is
    // released after the outcome is shown, before the dialog comes back.
    const std::unique_ptr<TForm2> form = MakeRunForm();
    Shown out;
    {
        // The run's reporter is scoped to Run alone, so it is destroyed before RunEnded and
        // ShowOutcome.
        ui::QtReporter reporter(this, form.get());
        try {
            out = Run(reporter);
        } catch (const std::exception& e) {
            // Nothing was prepared, so nothing was written.
            boxes.Error(QString::fromUtf8(e.what()));
            return;
        }
    }
    // RunEnded is reached only when Run returns; after an exception the form is released without
    // it.
    form->RunEnded();
    ShowOutcome(out);
}

void TFormSubmissionMenu::ShowOutcome(const Shown& out)
{
    ui::Dialogs& boxes = ui::CurrentDialogs();
    // The user's log holds messages (validation, or a run refused for its size): their listing first.
    const bool listed = out.outcome == run::Result::ErrorsLogged || out.outcome == run::Result::Refused;
    if (listed && !out.errorListing.empty())
        submission::ShowErrorListing(out.errorListing, state_.PrintDate, shell::ReportPaperName(state_), this);
    if (out.outcome == run::Result::Failed || out.outcome == run::Result::Refused) boxes.Error(Q(out.message));
    else boxes.Information(Q(out.message));
    // Whatever the run's end: a label the run did not write keeps what it showed.
    const std::pair<QLabel*, const std::string*> labels[] = {
        {LabelIR8A, &out.counts.ir8a},           {LabelCountIR8S, &out.counts.ir8s},
        {LabelCountAP8A, &out.counts.appendix8a}, {LabelCountIR8AB, &out.counts.appendix8b},
        {LabelIR8ASUP, &out.counts.supplement}};
    // A count the run left empty keeps the label's earlier text. The amendment label is always
    // rewritten, for example "Amendment : 3" when 3 were amended.
    for (auto [label, text] : labels)
        if (!text->empty()) label->setText(Q(*text));
    lblAmendment->setText(Q("Amendment : " + std::to_string(out.amended)));
}
