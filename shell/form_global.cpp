/*
 * A dialog with two tabs for year-wide settings. The first edits the basis year's IR8APARA row:
 * its yearly allowance, method and payment group. The second hands a chosen remark column and
 * three typed lines to the global remark run. FormCreate opens the table and finds or makes the
 * year's row, and LoadControls copies that row into the editors. Each edit is checked and written
 * into the row, which it puts into edit; nothing is stored until Save posts it, or until closing
 * asks whether to save. Every error is shown in a message, and the editors then show the stored
 * row again.
 */
#include "shell/form_global.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

#include "platform/core/currency.h"
#include "platform/db/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/run_reporter.h"
#include "shell/global_remark.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/write_rule.h"
#include "shell/year_parameters.h"
#include "platform/ui/buttons.h"

namespace {

using ui::Button;

// Up to five digits and two decimals.
const core::Currency kMaxAllowance = core::Currency::FromCents(9999999);

}  // namespace

TFormGlobal::TFormGlobal(db::Connection& conn, const shell::TSignInState& state, QWidget* parent)
    : QDialog(parent), wwTablePara(conn, "IR8APARA"), conn_(conn), state_(state)
{
    setObjectName("FormGlobal");
    setWindowTitle("Global Employee Update ");
    wwTablePara.SetIndexName("PRIMARY");
    // Each post of the parameter row stores DESC empty, whatever was typed or held there before.
    wwTablePara.BeforePost = [](db::Dataset& ds) { ds.FieldByName("DESC").Clear(); };

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    auto* allowance = new QWidget(PageControl1);
    allowance->setObjectName("TabSheetAllowance");
    auto* af = new QFormLayout(allowance);
    DBEditALLW = new QLineEdit(allowance);
    DBEditALLW->setObjectName("DBEditALLW");
    DBEditALLW->setAlignment(Qt::AlignRight);
    DBEditALLW->setMaxLength(9);
    wwDBComboMethod = new QComboBox(allowance);
    wwDBComboMethod->setObjectName("wwDBComboMethod");
    // The item data is the code stored in METHOD; "NA" stores an empty string, the same for
    // GROUPID below.
    wwDBComboMethod->addItem("Calendar Day/365 * Yearly Amount", "O");
    wwDBComboMethod->addItem("Yearly Amount = Yearly Amount/12 * No of Service Months", "H");
    wwDBComboMethod->addItem("NA", "");
    wwDBComboGroup = new QComboBox(allowance);
    wwDBComboGroup->setObjectName("wwDBComboGroup");
    wwDBComboGroup->addItem("Normal staff (Excludes Casual worker)", "N");
    wwDBComboGroup->addItem("NA", "");
    BitBtnSave = Button(allowance, "BitBtnSave", "&Save");
    af->addRow("Yearly Amount", DBEditALLW);
    af->addRow("Method", wwDBComboMethod);
    af->addRow("Type payment", wwDBComboGroup);
    af->addRow(QString(), BitBtnSave);
    PageControl1->addTab(allowance, "Global Allowance");

    auto* remark = new QWidget(PageControl1);
    remark->setObjectName("TabSheetRemark");
    auto* rf = new QFormLayout(remark);
    ComboBoxField = new QComboBox(remark);
    ComboBoxField->setObjectName("ComboBoxField");
    ComboBoxField->addItem("GRATUITY_REMARK", int(shell::RemarkColumn::GratuityRemark));
    ComboBoxField->addItem("DETAIL_SHARE", int(shell::RemarkColumn::DetailShare));
    ComboBoxField->addItem("REMARK", int(shell::RemarkColumn::Remark));
    ComboBoxField->setCurrentIndex(0);
    Edit1 = new QLineEdit(remark);
    Edit1->setObjectName("Edit1");
    Edit2 = new QLineEdit(remark);
    Edit2->setObjectName("Edit2");
    Edit3 = new QLineEdit(remark);
    Edit3->setObjectName("Edit3");
    // Each description line is at least as wide as sixty 'x' characters in the edit's font.
    for (QLineEdit* e : {Edit1, Edit2, Edit3}) e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(60, 'x')));
    Button1 = Button(remark, "Button1", "Process");
    rf->addRow("Remark Field", ComboBoxField);
    rf->addRow("Description", Edit1);
    rf->addRow(QString(), Edit2);
    rf->addRow(QString(), Edit3);
    rf->addRow(QString(), Button1);
    PageControl1->addTab(remark, "Global Remark");

    BitBtnClose = Button(this, "BitBtnClose", "Close");
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(BitBtnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(bottom);

    // editingFinished fires on Return and on losing focus. Only text the user changed is applied,
    // and clearing the flag keeps a second focus loss from applying it again.
    connect(DBEditALLW, &QLineEdit::editingFinished, this, [this] {
        if (DBEditALLW->isModified()) AllowanceEdited(DBEditALLW);
        DBEditALLW->setModified(false);
    });
    connect(wwDBComboMethod, &QComboBox::activated, this, [this] { AllowanceEdited(wwDBComboMethod); });
    connect(wwDBComboGroup, &QComboBox::activated, this, [this] { AllowanceEdited(wwDBComboGroup); });
    connect(BitBtnSave, &QPushButton::clicked, this, [this] { BitBtnSaveClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);

    // Shared parameters and every employee's record: a view-only user changes
    // neither. Saving and processing are on the list of writing commands;
    // the editors are only shown as he cannot use them.
    shell::ApplyWriteRule(*this, state_);
    // These editors stay disabled for a view-only user, since LoadControls changes their enabled
    // state only for other users.
    if (state_.ViewOnly())
        for (QWidget* w : std::initializer_list<QWidget*>{DBEditALLW, wwDBComboMethod, wwDBComboGroup}) {
            w->setEnabled(false);
            w->setToolTip(shell::kViewOnlyTip);
        }
    FormCreate();
    resize(620, 300);
}

TFormGlobal::~TFormGlobal()
{
}

void TFormGlobal::FormCreate()
{
    try {
        shell::ApplyTablePassword(wwTablePara);
        wwTablePara.Open();
        // Only the basis year's row is ever edited here: made, with the
        // parameter form's defaults, when the year has none yet.
        if (!wwTablePara.FindKey({db::Value::Text(state_.BasisYear)})) {
            if (state_.ViewOnly()) {
                // With the table closed, LoadControls finds no row and leaves the editors empty.
                wwTablePara.Close();
                ui::CurrentDialogs().Information("Company Year not found!");
            } else if (shell::EnsureYearParameterRow(wwTablePara, state_)) {
                shell::FillYearParameterDefaults(wwTablePara, state_);
            }
        }
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
        // A failed open or insert leaves the table closed, so the form shows no row rather than a
        // half-made one.
        wwTablePara.Close();
    }
    LoadControls();
}

bool TFormGlobal::Editing() const
{
    return wwTablePara.Active() && (wwTablePara.GetState() == db::Dataset::State::Edit ||
                                    wwTablePara.GetState() == db::Dataset::State::Insert);
}

void TFormGlobal::LoadControls()
{
    loading_ = true;
    // A row is shown only while the table is open on the basis year's row; otherwise the editors
    // are emptied and disabled.
    const bool row = wwTablePara.Active() && !wwTablePara.IsEmpty() &&
                     wwTablePara.FieldByName("YEAR").AsString() == state_.BasisYear;
    DBEditALLW->setText(row ? QString::fromStdString(wwTablePara.FieldByName("ALLW").AsCurrency().toString2()) : QString());
    DBEditALLW->setModified(false);
    auto pick = [&](QComboBox* c, const char* field) {
        // findData gives -1 for a stored code that is not among the items, so such a value shows
        // as a blank selection.
        c->setCurrentIndex(row ? c->findData(QString::fromStdString(wwTablePara.FieldByName(field).AsString())) : -1);
    };
    pick(wwDBComboMethod, "METHOD");
    pick(wwDBComboGroup, "GROUPID");
    if (!state_.ViewOnly())
        for (QWidget* w : std::initializer_list<QWidget*>{DBEditALLW, wwDBComboMethod, wwDBComboGroup, BitBtnSave})
            w->setEnabled(row);
    loading_ = false;
}

bool TFormGlobal::AllowanceEdited(QWidget* control)
{
    // An edit is refused while controls are being filled, for a view-only user, or without a row
    // of the basis year to write into.
    if (loading_ || state_.ViewOnly() || !wwTablePara.Active() || wwTablePara.IsEmpty()) return false;
    try {
        if (wwTablePara.FieldByName("YEAR").AsString() != state_.BasisYear) return false;
        if (control == DBEditALLW) {
            const std::string text = DBEditALLW->text().trimmed().toStdString();
            // Empty text stores zero. For example, "123.456" fails because it rounds to 123.46,
            // and "100000" fails because it exceeds 99999.99. "-5" is accepted, since amounts down
            // to -99999.99 pass.
            const auto v = text.empty() ? std::optional<core::Currency>(core::Currency()) : core::Currency::Parse(text);
            if (!v || v->rounded(2) != *v || *v > kMaxAllowance || *v < -kMaxAllowance)
                throw db::Error("'" + text + "' is not a yearly amount of up to five digits and two decimals");
            // Edit is called only from Browse, so a newly inserted row stays in insert and is
            // appended when posted.
            if (wwTablePara.GetState() == db::Dataset::State::Browse) wwTablePara.Edit();
            wwTablePara.FieldByName("ALLW").SetAsCurrency(*v);
        } else {
            auto* c = static_cast<QComboBox*>(control);
            if (wwTablePara.GetState() == db::Dataset::State::Browse) wwTablePara.Edit();
            // Any combo box other than the method box writes GROUPID.
            wwTablePara.FieldByName(c == wwDBComboMethod ? "METHOD" : "GROUPID")
                .SetAsString(c->currentData().toString().toStdString());
        }
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
        // The row keeps any earlier accepted changes in edit; only the editors are reset to the
        // row's stored values.
        LoadControls();
        return false;
    }
    return true;
}

void TFormGlobal::BitBtnSaveClick()
{
    try {
        // Save posts only a pending change. Reloading afterwards shows the amount as stored, with
        // two decimals.
        if (Editing()) wwTablePara.Post();
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
    }
    LoadControls();
}

void TFormGlobal::Button1Click()
{
    shell::GlobalRemarkOptions o;
    // The combo box data is the RemarkColumn value stored as an int when the items were added.
    o.column = static_cast<shell::RemarkColumn>(ComboBoxField->currentData().toInt());
    o.line1 = Edit1->text().toStdString();
    o.line2 = Edit2->text().toStdString();
    o.line3 = Edit3->text().toStdString();
    // The reporter shows the run's progress in this dialog, and the three lines are passed exactly
    // as typed.
    ui::QtReporter reporter(this);
    shell::RunGlobalRemark(conn_, state_, o, reporter);
}

void TFormGlobal::done(int r)
{
    // Every way of closing the dialog arrives here. If the post fails, the method returns before
    // QDialog::done, so the dialog stays open with the row still in edit.
    if (Editing()) {
        if (ui::CurrentDialogs().Confirm("save record ?")) {
            try {
                wwTablePara.Post();
            } catch (const std::exception& e) {
                ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
                return;
            }
        } else {
            wwTablePara.Cancel();
        }
    }
    // The table is closed whether the changes were saved or cancelled, and also when there was
    // nothing to post.
    wwTablePara.Close();
    QDialog::done(r);
}
