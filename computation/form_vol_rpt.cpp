/*
 * Sets up the "CPF Voluntary Report" dialog. Two lookup boxes sharing one employee list give the
 * employee range. A period box offers the basis year's twelve months plus a detail entry, and a
 * checkbox limits the report to employees with a voluntary contribution. `FormCreate` fills the
 * list from a `TDataModuleEmp`, which is held until the dialog is destroyed. `Options()` gathers
 * the choices, and `BitBtn2Click` passes them to `computation::RunVoluntaryReport` and returns its
 * outcome.
 */
#include "computation/form_vol_rpt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <exception>

#include "platform/ui/dialogs.h"
#include "platform/ui/lookup_delegate.h"
#include "platform/ui/run_reporter.h"
#include "shell/data_module_emp.h"
#include "shell/signin_state.h"

TFormVolRpt::TFormVolRpt(db::Connection& conn, const shell::TSignInState& state, QWidget* parent)
    : QDialog(parent), conn_(conn), state_(state)
{
    setObjectName("FormVolRpt");
    setWindowTitle("CPF Voluntary Report");
    list_ = new QStandardItemModel(this);

    wwDBLookupComboEmp1 = new QComboBox(this);
    wwDBLookupComboEmp1->setObjectName("wwDBLookupComboEmp1");
    wwDBLookupComboEmp2 = new QComboBox(this);
    wwDBLookupComboEmp2->setObjectName("wwDBLookupComboEmp2");
    for (QComboBox* box : {wwDBLookupComboEmp1, wwDBLookupComboEmp2}) {
        // Both boxes use the same `list_`, so the single fill in `FormCreate` serves the two ends
        // of the range.
        ui::SetUpLookupBox(*box, list_, 0, {12, 40});
        box->setMinimumContentsLength(12);
        // Employee numbers are kept in capitals.
        connect(box, &QComboBox::editTextChanged, this, [box](const QString& t) {
            // Each lambda captures its own box, so each box upper-cases only its own text.
            if (t != t.toUpper()) box->setEditText(t.toUpper());
        });
    }
    wwDBComboBox1 = new QComboBox(this);
    wwDBComboBox1->setObjectName("wwDBComboBox1");
    CheckBox1 = new QCheckBox("Print Employee with Voluntary Contribution ? ", this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setChecked(true);
    BitBtn2 = new QPushButton("&Preview", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn1 = new QPushButton("Close", this);
    BitBtn1->setObjectName("BitBtn1");
    // With auto-default off on both buttons, focus on Close does not take Enter away from Preview.
    for (QPushButton* b : {BitBtn1, BitBtn2}) b->setAutoDefault(false);
    // Enter anywhere in the range boxes previews.
    BitBtn2->setDefault(true);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Employee", this), 0, 0);
    grid->addWidget(wwDBLookupComboEmp1, 0, 1);
    grid->addWidget(new QLabel("To", this), 0, 2);
    grid->addWidget(wwDBLookupComboEmp2, 0, 3);
    grid->addWidget(new QLabel("Selection", this), 1, 0);
    grid->addWidget(wwDBComboBox1, 1, 1);
    grid->addWidget(CheckBox1, 2, 1, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

TFormVolRpt::~TFormVolRpt()
{
    FormDestroy();
}

void TFormVolRpt::FormDestroy()
{
    dataModuleEmp_.reset();
}

void TFormVolRpt::FormCreate()
{
    for (int m = 1; m <= 12; ++m)
        wwDBComboBox1->addItem(QString::fromStdString(state_.BasisYear) + QString("%1").arg(m, 2, 10, QChar('0')));
    wwDBComboBox1->addItem(computation::kVoluntaryDetail);
    // Index 12 is the thirteenth item, the detail entry, which becomes the default.
    wwDBComboBox1->setCurrentIndex(12);

    try {
        ui::QtReporter reporter(this);
        dataModuleEmp_ = std::make_unique<TDataModuleEmp>(conn_, state_, reporter);
        ui::FillLookupList(*list_, dataModuleEmp_->wwTableEmp, {"EMP_NO", "EMP_NAME"});
        list_->setHorizontalHeaderLabels({"EMP_NO", "EMP_NAME"});
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
    }
    const int n = list_->rowCount();
    // With rows, the first and last entries give the widest range; an empty list leaves both boxes
    // with nothing selected.
    wwDBLookupComboEmp1->setCurrentIndex(n > 0 ? 0 : -1);
    wwDBLookupComboEmp2->setCurrentIndex(n > 0 ? n - 1 : -1);
}

computation::VoluntaryReportOptions TFormVolRpt::Options() const
{
    computation::VoluntaryReportOptions o;
    o.empNo1 = wwDBLookupComboEmp1->currentText().trimmed().toStdString();
    o.empNo2 = wwDBLookupComboEmp2->currentText().trimmed().toStdString();
    o.period = wwDBComboBox1->currentText().toStdString();
    o.onlyVoluntary = CheckBox1->isChecked();
    o.companyName = REPORT.toStdString();
    o.queryLabel = ppLabelQuery.toStdString();
    return o;
}

computation::VoluntaryReportOutcome TFormVolRpt::BitBtn2Click()
{
    computation::VoluntaryReportOutcome out;
    ui::QtReporter reporter(this);
    try {
        out = computation::RunVoluntaryReport(conn_, state_, Options(), reporter, this);
        // On a refused run, focus goes to the first employee box.
        if (out.result == run::Result::Refused) wwDBLookupComboEmp1->setFocus();
    } catch (const std::exception& e) {
        // Any exception becomes a Failed outcome and is reported, so it never leaves the button
        // handler.
        out.result = run::Result::Failed;
        reporter.Error(e.what());
    }
    return out;
}
