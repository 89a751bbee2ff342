/*
 * Builds the "Report Printing" dialog that previews the Appendix 8B form over a range of the
 * user's employees, or stores it as PDFs. The constructor creates the two range combos over twin
 * models, the option boxes and the buttons, then applies the write rule. Each show the program
 * sends refills both models from the user's employee query and sets the range to the first and
 * last employee number. Preview builds an Appendix8BReport from the combos' trimmed texts and the
 * three boxes and hands the document to the output. The PDF button first checks that the user may
 * start the run, then runs the Appendix 8B PDF form over the same range and keeps the outcome.
 */
#include "printing/form_rpt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QTableView>

#include "platform/db/query.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/run_reporter.h"
#include "printing/form_appendix8b.h"
#include "printing/print_run.h"
#include "printing/qr_form_menu.h"
#include "printing/report_output.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/write_rule.h"

namespace printing {

using ui::Q;

namespace {

// Trims before converting, so a combo text with leading or trailing spaces still gives a usable
// range bound.
std::string S(const QString& s) { return s.trimmed().toStdString(); }

}  // namespace

TFormRPT::TFormRPT(db::Connection& conn, const shell::TSignInState& state, QWidget* parent, ReportOutput* output)
    : QDialog(parent), conn_(conn), state_(state), output_(output)
{
    setObjectName("FormRPT");
    setWindowTitle("Report Printing");
    // With no output given, the dialog owns a preview-window output; output_ then points into
    // ownOutput_, so it lives exactly as long as the dialog.
    if (!output_) {
        ownOutput_ = std::make_unique<WindowOutput>(this);
        output_ = ownOutput_.get();
    }
    model3_ = new QStandardItemModel(0, 2, this);
    model4_ = new QStandardItemModel(0, 2, this);
    wwDBLookupCombo3 = MakeLookupCombo(this, "wwDBLookupCombo3", model3_);
    wwDBLookupCombo4 = MakeLookupCombo(this, "wwDBLookupCombo4", model4_);
    auto box = [this](const char* name, const char* caption) {
        auto* b = new QCheckBox(caption, this);
        b->setObjectName(name);
        return b;
    };
    CheckBox1 = box("CheckBox1", "Print FORM8E Heading");
    CheckBoxRevised = box("CheckBoxRevised", "Print Revised Copy");
    CheckBox2 = box("CheckBox2", "Order By Name?");
    BitBtn1 = new QPushButton("&Preview", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton("Close", this);
    BitBtn2->setObjectName("BitBtn2");
    Button1 = new QPushButton("PDF", this);
    Button1->setObjectName("Button1");
    // The PDF button starts hidden, and nothing in this file shows it.
    Button1->setVisible(false);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    auto* grid = new QGridLayout(this);
    auto* from = new QLabel("From Employee :", this);
    from->setBuddy(wwDBLookupCombo3);
    auto* to = new QLabel("To  Employee", this);
    to->setBuddy(wwDBLookupCombo4);
    grid->addWidget(from, 0, 0);
    grid->addWidget(wwDBLookupCombo3, 0, 1);
    grid->addWidget(to, 1, 0);
    grid->addWidget(wwDBLookupCombo4, 1, 1);
    grid->addWidget(CheckBox1, 2, 0, 1, 2);
    grid->addWidget(CheckBoxRevised, 3, 0, 1, 2);
    grid->addWidget(CheckBox2, 4, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    grid->addLayout(buttons, 5, 0, 1, 2);
    // Applied last, so the rule sees every widget already created.
    shell::ApplyWriteRule(*this, state_);
}

TFormRPT::~TFormRPT() = default;

void TFormRPT::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only show events the program sends refill the lists; spontaneous ones from the window system
    // keep the range the user has chosen.
    if (!event->spontaneous()) FormShow();
}

void TFormRPT::FormShow()
{
    db::Query q(conn_);
    shell::SetUserEmployeeSql(q, "EMPLOYEE.EMP_NO, EMPLOYEE.EMP_NAME", state_);
    q.SqlAdd("order by EMPLOYEE.EMP_NO");
    // Both models are emptied before reading, so showing the dialog again does not duplicate rows.
    for (QStandardItemModel* m : {model3_, model4_}) m->removeRows(0, m->rowCount());
    QString first, last;
    for (q.Open(); !q.Eof(); q.Next()) {
        const QString no = Q(q.Fields(0).AsString()), name = Q(q.Fields(1).AsString());
        for (QStandardItemModel* m : {model3_, model4_})
            m->appendRow({new QStandardItem(no), new QStandardItem(name)});
        // The rows arrive ordered by EMP_NO, so the first number seen is the lowest and the last
        // one assigned is the highest; with no employees both combos get empty text.
        if (first.isEmpty()) first = no;
        last = no;
    }
    wwDBLookupCombo3->setEditText(first);
    wwDBLookupCombo4->setEditText(last);
}

void TFormRPT::BitBtn1Click()
{
    Appendix8BReport form(conn_, state_);
    form.form8E = CheckBox1->isChecked();
    form.revised = CheckBoxRevised->isChecked();
    // No range check: a reversed range previews an empty report.
    form.OpenRange(S(wwDBLookupCombo3->currentText()), S(wwDBLookupCombo4->currentText()), CheckBox2->isChecked());
    report::Document doc = form.Build();
    // The query is closed only after Build has produced the document.
    form.wwQuery3.Close();
    output_->Preview(std::move(doc), {"Default", Appendix8BReport::kPreviewCaption});
}

void TFormRPT::Button1Click()
{
    ui::QtReporter reporter(this);
    // When the user may not start the Appendix 8B PDF run, nothing more happens.
    if (!MayStartPdfRun(state_, shell::Writer::RunAppendix8BPdf, reporter)) return;
    const run::RunWarnings warned(reporter);
    PrintChoices choices;
    choices.reportKind = kind::EAppendix8B;
    choices.output = Output::Generate;
    // Only the range reaches the PDF run; the heading, revised and order boxes are not passed on.
    choices.range = {S(wwDBLookupCombo3->currentText()), S(wwDBLookupCombo4->currentText())};
    FormContext ctx{conn_, state_, choices, reporter};
    std::unique_ptr<PdfForm> form = MakeAppendix8BPdfForm(ctx);
    // The outcome is kept for LastPdfRun, and it replaces any earlier run's outcome.
    lastPdf_ = RunAndTellPdfs(conn_, state_, *form, reporter, PdfOptions,
                              {"Appendix 8B", "Share option Done", DescribeSelection(state_, choices)}, warned)
                   .run;
}

}  // namespace printing
