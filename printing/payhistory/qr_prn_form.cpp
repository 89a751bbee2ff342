/*
 * Builds the pay-history parameter dialog in code and runs the report from it. On each
 * program-driven show the dialog fills the period boxes and the shared employee model, and
 * proposes the whole basis year and the whole employee list as the range. A click on either button
 * passes through StartRun, then CheckPayHistoryParams, then RunPayHistory. RunPayHistory first
 * builds the rows through the report data module and only then opens a TQRFormEmpYTD1, which
 * previews or writes PDFs depending on whether "Generate" is visible. The report id and the
 * printer index are written back into the shared sign-in state.
 */
#include "printing/payhistory/qr_prn_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <exception>

#include "computation/data_module3.h"
#include "computation/user_work_rows.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"
#include "platform/ui/run_reporter.h"
#include "printing/qr_form_menu.h"
#include "printing/report_output.h"
#include "shell/data_module_emp.h"
#include "shell/session.h"
#include "shell/sql_helpers.h"
#include "shell/write_rule.h"

namespace printing {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
// Trims before converting, so spaces typed around a period or employee number never reach the
// checks or the employee range.
std::string S(const QString& s) { return s.trimmed().toStdString(); }

// Builds an editable period box that accepts at most six characters ("YYYYMM") and adds nothing
// typed to its list. A shorter or malformed text is left for the checks to reject.
QComboBox* PeriodCombo(QWidget* parent, const char* name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->lineEdit()->setMaxLength(6);
    c->setEnabled(false);  // until the dialog is shown
    return c;
}

}  // namespace

TQRprnForm::TQRprnForm(db::Connection& conn, shell::TSignInState& state, QWidget* parent)
    : QDialog(parent), conn_(conn), state_(state)
{
    setObjectName("QRprnForm");
    setWindowTitle(kCaption);

    LabelPeriod = new QLabel("From Period", this);
    wwDBLookupComboPrd1 = PeriodCombo(this, "wwDBLookupComboPrd1");
    LabelPeriod->setBuddy(wwDBLookupComboPrd1);
    Label6 = new QLabel("To", this);
    wwDBLookupComboPrd2 = PeriodCombo(this, "wwDBLookupComboPrd2");
    Label6->setBuddy(wwDBLookupComboPrd2);

    RadioGroupCycle = new QGroupBox("Select Pay Cycle", this);
    RadioGroupCycle->setObjectName("RadioGroupCycle");
    auto* cycles = new QGridLayout(RadioGroupCycle);
    const char* const cycleNames[] = {"Mid Month", "End Month", "Special Period", "Bonus Period ", "Full Month",
                                      "Mid And End"};
    // Lays the six buttons out in a three-row, two-column grid at row i/2 and column i%2; for
    // example, i = 4 ("Full Month") lands at row 2, column 0. Only that button is kept, so that
    // FormShow can check it.
    for (int i = 0; i < 6; ++i) {
        auto* b = new QRadioButton(cycleNames[i], RadioGroupCycle);
        cycles->addWidget(b, i / 2, i % 2);
        if (i == 4) RadioFullMonth = b;
    }
    RadioGroupCycle->setEnabled(false);  // every run takes all cycles of its periods
    SpecBox = new QCheckBox("Included Special", this);
    SpecBox->setObjectName("SpecBox");
    BonusBox = new QCheckBox("Included Bonus", this);
    BonusBox->setObjectName("BonusBox");
    SpecBox->setEnabled(false);
    BonusBox->setEnabled(false);

    LabelEmp = new QLabel("Employee", this);
    // One two-column model (number, name) feeds both employee look-ups, so FormShow fills it once
    // for the pair.
    empModel_ = new QStandardItemModel(0, 2, this);
    wwDBLookupComboEmp1 = MakeLookupCombo(this, "wwDBLookupComboEmp1", empModel_);
    wwDBLookupComboEmp2 = MakeLookupCombo(this, "wwDBLookupComboEmp2", empModel_);
    LabelEmp->setBuddy(wwDBLookupComboEmp1);

    CheckBoxPgBrkDept = new QCheckBox("New page for second half ?", this);
    CheckBoxPgBrkDept->setObjectName("CheckBoxPgBrkDept");
    CheckBoxSort = new QCheckBox("Sorted by Employee Name ?", this);
    CheckBoxSort->setObjectName("CheckBoxSort");
    CheckBoxSort->setChecked(true);
    CheckBox1 = new QCheckBox("Hide Employee Header", this);
    CheckBox1->setObjectName("CheckBox1");

    Label1 = new QLabel("Print Format", this);
    wwDBComboBox1 = new QComboBox(this);
    wwDBComboBox1->setObjectName("wwDBComboBox1");
    wwDBComboBox1->addItems({"Portrait Format", "Landscape Format"});
    // Opens on landscape. Options maps index 1 to Landscape and every other index to Portrait.
    wwDBComboBox1->setCurrentIndex(1);
    Label1->setBuddy(wwDBComboBox1);

    SpeedButton2 = new QPushButton("Printer...", this);
    SpeedButton2->setObjectName("SpeedButton2");
    SpeedButton2->setAutoDefault(false);
    Preview = new QPushButton("P&rocess", this);
    Preview->setObjectName("Preview");
    Preview->setDefault(true);
    btnGenerate = new QPushButton("Generate", this);
    btnGenerate->setObjectName("btnGenerate");
    // Hidden unless ShowEPayHistoryDialog shows it. RunPayHistory picks the PDF path from this
    // visibility.
    btnGenerate->setVisible(false);
    Exit = new QPushButton("E&xit", this);
    Exit->setObjectName("Exit");
    Exit->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(LabelPeriod, 0, 0);
    grid->addWidget(wwDBLookupComboPrd1, 0, 1);
    grid->addWidget(Label6, 0, 2);
    grid->addWidget(wwDBLookupComboPrd2, 0, 3);
    grid->addWidget(RadioGroupCycle, 1, 0, 1, 4);
    grid->addWidget(SpecBox, 2, 1);
    grid->addWidget(BonusBox, 2, 3);
    grid->addWidget(LabelEmp, 3, 0);
    grid->addWidget(wwDBLookupComboEmp1, 3, 1);
    grid->addWidget(new QLabel("To", this), 3, 2);
    grid->addWidget(wwDBLookupComboEmp2, 3, 3);
    grid->addWidget(CheckBoxPgBrkDept, 4, 0, 1, 4);
    grid->addWidget(CheckBoxSort, 5, 0, 1, 4);
    grid->addWidget(CheckBox1, 6, 0, 1, 4);
    grid->addWidget(Label1, 7, 0);
    grid->addWidget(wwDBComboBox1, 7, 1);
    grid->addWidget(SpeedButton2, 7, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Preview);
    buttons->addWidget(btnGenerate);
    buttons->addWidget(Exit);
    auto* all = new QVBoxLayout(this);
    all->addLayout(grid);
    all->addLayout(buttons);

    connect(Preview, &QPushButton::clicked, this, [this] { PreviewClick(); });
    connect(btnGenerate, &QPushButton::clicked, this, [this] { btnGenerateClick(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(Exit, &QPushButton::clicked, this, [this] { ExitClick(); });

    // FormCreate: the employee list of the look-ups.
    ui::QtReporter reporter(this);
    // The employee list is read once here. FormShow walks it again on each program-driven show.
    emp_ = std::make_unique<TDataModuleEmp>(conn_, state_, reporter);
    shell::ApplyWriteRule(*this, state_);
}

TQRprnForm::~TQRprnForm() = default;  // FormDestroy: the employee list goes with emp_

void TQRprnForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example a restore from minimised.
    // Skipping them keeps the user's values from being reset to the defaults.
    if (!event->spontaneous()) FormShow();
}

void TQRprnForm::FormShow()
{
    // With basis year Y the range defaults to Y01..Y12, the twelve months that are the most the
    // checks allow.
    const QString first = Q(state_.BasisYear + "01"), last = Q(state_.BasisYear + "12");
    // The basis year's periods, then those of the year before.
    for (QComboBox* c : {wwDBLookupComboPrd1, wwDBLookupComboPrd2}) {
        c->clear();
        // Adds 24 items to each box: the basis year's months, then the previous year's. The month
        // is zero-padded, so month 3 gives "03".
        for (const int year : {state_.BasisYearNo, state_.BasisYearNo - 1})
            for (int m = 1; m <= 12; ++m) c->addItem(QString("%1%2").arg(year).arg(m, 2, 10, QChar('0')));
        c->setEnabled(true);
    }
    wwDBLookupComboPrd1->setEditText(first);
    wwDBLookupComboPrd2->setEditText(last);

    // Emptied first so that showing the dialog again does not list every employee twice.
    empModel_->removeRows(0, empModel_->rowCount());
    db::Query& list = emp_->wwTableEmp;
    QString firstEmp, lastEmp;
    // The first and last employees in the list's own order become the default range. An empty list
    // leaves both boxes empty.
    for (list.First(); !list.Eof(); list.Next()) {
        const QString no = Q(list.FieldByName("EMP_NO").AsString());
        empModel_->appendRow({new QStandardItem(no), new QStandardItem(Q(list.FieldByName("EMP_NAME").AsString()))});
        if (firstEmp.isEmpty()) firstEmp = no;
        lastEmp = no;
    }
    list.First();
    wwDBLookupComboEmp1->setEditText(firstEmp);
    wwDBLookupComboEmp2->setEditText(lastEmp);

    // These controls are disabled and only display a choice. They are reset to Full Month with
    // both boxes cleared on every show.
    RadioFullMonth->setChecked(true);
    SpecBox->setChecked(false);
    BonusBox->setChecked(false);
}

computation::PayHistoryOptions TQRprnForm::Options() const
{
    computation::PayHistoryOptions o;
    o.fromPeriod = S(wwDBLookupComboPrd1->currentText());
    o.toPeriod = S(wwDBLookupComboPrd2->currentText());
    o.firstEmp = S(wwDBLookupComboEmp1->currentText());
    o.lastEmp = S(wwDBLookupComboEmp2->currentText());
    o.layout = wwDBComboBox1->currentIndex() == 1 ? computation::PayHistoryLayout::Landscape
                                                  : computation::PayHistoryLayout::Portrait;
    return o;
}

void TQRprnForm::PreviewClick() { StartRun(Preview); }
void TQRprnForm::btnGenerateClick() { StartRun(btnGenerate); }

void TQRprnForm::StartRun(QPushButton* pressed)
{
    if (busy_) return;  // the progress steps let clicks through: one run at a time
    // Written into the shared state before the checks, so it is set even when a check then fails.
    state_.PayHistoryReportId = kReportId;
    busy_ = true;
    pressed->setEnabled(false);
    try {
        if (CheckPayHistoryParams()) RunPayHistory();
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(QString::fromUtf8(e.what()));
    }
    // Clicks that queued up during the run are delivered here while busy_ is still set, so the
    // guard above drops them.
    QApplication::processEvents();
    // Also after an error, so that the user can try again without closing.
    pressed->setEnabled(true);
    busy_ = false;
}

bool TQRprnForm::CheckPayHistoryParams()
{
    using Field = computation::PayHistoryCheck::Field;
    // A failed check names the box that gets focus. Any field other than ToPeriod or FirstEmployee
    // falls back to the From Period box.
    const computation::PayHistoryCheck check = computation::CheckPayHistoryParams(Options());
    if (check.Passed()) return true;
    ui::CurrentDialogs().Information(Q(check.message));
    switch (check.focus) {
    case Field::ToPeriod: wwDBLookupComboPrd2->setFocus(); break;
    case Field::FirstEmployee: wwDBLookupComboEmp1->setFocus(); break;
    default: wwDBLookupComboPrd1->setFocus(); break;
    }
    return false;
}

void TQRprnForm::RunPayHistory()
{
    ui::QtReporter reporter(this);
    {
        // The data module exists only inside this block, so it is destroyed before the report form
        // reads the rows.
        computation::TDM_Report dm(conn_, state_, reporter);
        lastBuild_ = dm.PreparePayHistory(Options());
    }
    // Only a completed build goes on to the report. A stopped build shows its message, while a
    // refused or failed build returns silently because it has already reported the problem.
    switch (lastBuild_->result) {
    case run::Result::Completed: break;
    case run::Result::Stopped: reporter.Information(lastBuild_->message); return;
    default: return;  // refused or failed: already told
    }

    // A local object, so its layouts and loaded rows are released when RunPayHistory returns.
    TQRFormEmpYTD1 form(conn_, state_, ReportChoices());
    // The printer the user chose is the one the report goes to.
    const QString printer = Q(shell::ReportPrinterName(state_));
    form.ppReport1.PrinterName = printer;
    form.ppReport2.PrinterName = printer;
    // The run takes its path from the button shown, not the one pressed.
    if (!btnGenerate->isHidden()) {
        lastPdf_ = form.GeneratePayHistoryPdfs(reporter, PdfOptions);
    } else {
        // The window output is used only when no Output has been set on the dialog.
        WindowOutput window(this);
        form.PrintPayHistory(Output ? *Output : window, reporter);
    }
}

PayHistoryReportChoices TQRprnForm::ReportChoices() const
{
    const computation::PayHistoryOptions o = Options();
    PayHistoryReportChoices c;
    c.fromPeriod = o.fromPeriod;
    c.toPeriod = o.toPeriod;
    c.firstEmp = o.firstEmp;
    c.lastEmp = o.lastEmp;
    c.landscape = o.layout == computation::PayHistoryLayout::Landscape;
    c.sortByName = CheckBoxSort->isChecked();
    c.newPageForSecondHalf = CheckBoxPgBrkDept->isChecked();
    c.hideEmployeeHeader = CheckBox1->isChecked();
    // Depends on the first employee box alone. When that box is hidden or disabled, the employee
    // range is left out of the query caption.
    c.employeeBoxesEnabled = !wwDBLookupComboEmp1->isHidden() && wwDBLookupComboEmp1->isEnabled();
    return c;
}

void TQRprnForm::SpeedButton2Click()
{
    QPrinter printer;
    const QStringList names = QPrinterInfo::availablePrinterNames();
    // The saved index is used only while it still falls inside the current printer list. Otherwise
    // the dialog opens on QPrinter's default printer.
    if (state_.ReportPrinterIndex >= 0 && state_.ReportPrinterIndex < names.size())
        printer.setPrinterName(names.at(state_.ReportPrinterIndex));
    QPrintDialog dialog(&printer, this);
    if (ui::ShowModal(dialog) != QDialog::Accepted) return;
    // The printer the user chose is the one the report prints on.
    state_.ReportPrinterIndex = static_cast<int>(names.indexOf(printer.printerName()));
}

// Closes the dialog as rejected. Neither show function uses the result.
void TQRprnForm::ExitClick() { reject(); }

void ShowPayHistoryDialog(shell::Session& session, QWidget* parent)
{
    // Lives on the stack, so the dialog and its employee list are destroyed once the modal loop
    // ends.
    TQRprnForm form(session.Company, session.State, parent);
    ui::ShowModal(form);
}

void ShowEPayHistoryDialog(shell::Session& session, QWidget* parent)
{
    ui::QtReporter reporter(parent);
    // The PDF run's employees are those of the user's IR8A work rows: built
    // first, and gone with this owner once the dialog has closed.
    computation::UserWorkRows workRows(session.Company, session.State,
                                       [&reporter](const std::string& m) { reporter.Error(m); });
    {
        computation::BuildOptions options;
        options.AutoResidence = true;
        computation::TDataModule3 build(session.Company, session.State, reporter);
        // A data module that failed to create, or an IR8A build that did not complete, returns
        // before any dialog is shown.
        if (build.CreationFailed() || build.GenerateIR8A(options).result != run::Result::Completed) return;
    }
    TQRprnForm form(session.Company, session.State, parent);
    // Swaps the buttons so that RunPayHistory takes the PDF path, and selects index 0 so the run
    // opens on portrait.
    form.btnGenerate->setVisible(true);
    form.Preview->setVisible(false);
    form.btnGenerate->setDefault(true);
    form.wwDBComboBox1->setCurrentIndex(0);
    ui::ShowModal(form);
}

}  // namespace printing
