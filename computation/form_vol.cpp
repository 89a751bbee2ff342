/*
 * Edits one employee's EMPVOL rows at a time. An `EmployeeBoxes` pair picks the employee from the
 * user's filtered employee list. The grid shows `wwTableVol` ranged to that employee's periods
 * from `rangeStart_` to `rangeEnd_`. Navigation, a choice in the boxes and the first show all go
 * through `BitBtnFirstClick`, which re-ranges the table through `ShowEmployeeRows`. Add and Delete
 * call the voluntary CPF routines for the current employee and then re-read the range. The
 * checkbox rebuilds the employee list under a stricter filter. Exceptions in these handlers are
 * shown in an error dialog and not passed on.
 */
#include "computation/form_vol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "computation/voluntary_cpf.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/write_rule.h"
#include "platform/ui/buttons.h"

namespace {

// The one place where the handlers' exceptions are turned into an error dialog.
void ShowError(const std::exception& e) { ui::CurrentDialogs().Error(QString::fromStdString(e.what())); }

}  // namespace

TFormVol::TFormVol(db::Connection& conn, const shell::TSignInState& state, QWidget* parent)
    : QDialog(parent),
      wwTableVol(conn, "EMPVOL"),
      wwTableEmp(conn),
      wwTableGroup(conn, "PGRP_TRX"),
      conn_(conn),
      state_(state),
      windows_(wwTableGroup, state)
{
    setObjectName("FormVol");
    setWindowTitle("Employee Voluntary Contribution Setup");

    const shell::EmployeeHeader head =
        shell::MakeEmployeeHeader(this, "Employee #", "wwDBLookupComboNo", "Name", "wwDBLookupComboName");
    wwDBLookupComboNo = head.codeBox;
    wwDBLookupComboName = head.nameBox;
    CheckBox1 = new QCheckBox("Show  employees who contributed voluntary Fund ?", this);
    CheckBox1->setObjectName("CheckBox1");
    wwDBGrid1 = new ui::DataGrid(this);
    wwDBGrid1->setObjectName("wwDBGrid1");
    const shell::NavigationButtons navButtons = shell::MakeNavigationButtons(this);
    BitBtnFirst = navButtons.first;
    BitBtnPrev = navButtons.prev;
    BitBtnNext = navButtons.next;
    BitBtnLast = navButtons.last;
    BitBtn1 = ui::Button(this, "BitBtn1", "Add");
    BitBtn3 = ui::Button(this, "BitBtn3", "Delete");
    BitBtn2 = ui::Button(this, "BitBtn2", "Close");
    BitBtn1->setToolTip("Add the months the employee has not got, at his standing rates");
    BitBtn3->setToolTip("Delete the employee's months");

    QHBoxLayout* header = head.row;
    auto* nav = new QHBoxLayout;
    navButtons.AddTo(*nav);
    nav->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn3);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(CheckBox1);
    layout->addLayout(nav);
    layout->addWidget(wwDBGrid1, 1);
    layout->addLayout(bottom);

    for (QPushButton* b : {BitBtnFirst, BitBtnPrev, BitBtnNext, BitBtnLast})
        connect(b, &QPushButton::clicked, this, [this, b] { BitBtnFirstClick(b); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });

    // Must exist before `FormCreate`, which rebuilds it, and before the `chosen` connection below.
    boxes_ = new shell::EmployeeBoxes(
        wwTableEmp, *wwDBLookupComboNo, *wwDBLookupComboName,
        shell::UserEmployeeList(state_,
                                "EMPLOYEE.EMP_NO,EMPLOYEE.EMP_NAME,EMPLOYEE.PAY_GROUP,EMPLOYEE.HIRED_DATE,"
                                "EMPLOYEE.LAST_PAYMENT_DATE,EMPLOYEE.EE_VOLNTRY_FUND,EMPLOYEE.ER_VOLNTRY_FUND"),
        this);
    // The boxes' close-up: the chosen employee's months.
    connect(boxes_, &shell::EmployeeBoxes::chosen, this, [this] { BitBtnFirstClick(this); });
    // The code box takes employee numbers as the payroll keeps them.
    connect(wwDBLookupComboNo, &QComboBox::editTextChanged, this, [this](const QString& t) {
        // Text is rewritten only when it differs, so the `editTextChanged` raised by `setEditText`
        // finds the text already upper-case and goes no further.
        if (t != t.toUpper()) wwDBLookupComboNo->setEditText(t.toUpper());
    });
    wwDBLookupComboNo->installEventFilter(this);
    wwDBLookupComboName->installEventFilter(this);

    // `ApplyWriteRule` runs after `FormCreate` so it sees the dialog fully built.
    FormCreate();
    // The rates are shared by every user: a view-only user sees them only.
    shell::ApplyWriteRule(*this, state_);
    if (state_.ViewOnly()) wwDBGrid1->SetReadOnly(true);
    resize(560, 560);
}

TFormVol::~TFormVol()
{
}

void TFormVol::FormCreate()
{
    // The range is worked out once per dialog; every later `SetRange` reuses these two periods.
    rangeStart_ = computation::VoluntaryRangeStart(state_);
    rangeEnd_ = computation::VoluntaryRangeEnd(state_);
    wwTableVol.SetIndexName("EMP_NO");
    wwTableVol.Open();
    wwTableGroup.SetIndexName("PRIMARY");
    wwTableGroup.SetReadOnly(true);
    // The filter is installed before filtering is switched on and before the first `Rebuild`, so
    // the first list already applies it.
    wwTableEmp.SetOnFilterRecord([this](db::Dataset& row) { return wwTableEmpFilterRecord(row); });
    wwTableEmp.SetFiltered(true);
    boxes_->Rebuild(false);
    wwTableVol.SetRange({db::Value::Text(""), db::Value::Text(rangeStart_)},
                        {db::Value::Text(""), db::Value::Text(rangeEnd_)});
    wwDBGrid1->SetDataset(&wwTableVol);
    wwDBGrid1->SetColumns({{"PERIOD", "Period", 10, true},
                           {"EE_VOL", "Vol 'Ee", 10, false, 2},
                           {"ER_VOL", "Vol ' Er", 10, false, 2}});
}

void TFormVol::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show selects an employee; later shows keep whoever is current.
    if (shown_) return;
    shown_ = true;
    BitBtnFirstClick(this);  // FormShow
}

bool TFormVol::wwTableEmpFilterRecord(db::Dataset& row)
{
    // The pay-group windows apply first. With the box unchecked, every admitted row passes; with
    // it checked, either standing voluntary rate must be non-zero.
    if (!windows_.Admits(row)) return false;
    if (!CheckBox1->isChecked()) return true;
    return !row.FieldByName("ER_VOLNTRY_FUND").AsCurrency().isZero() ||
           !row.FieldByName("EE_VOLNTRY_FUND").AsCurrency().isZero();
}

void TFormVol::BitBtnFirstClick(QObject* sender)
{
    try {
        wwTableVol.CheckBrowseMode();
        if (sender) {
            const QString name = sender->objectName();
            // Navigation buttons are the "BitBtn" names other than BitBtn1, BitBtn2 and BitBtn3;
            // for example, BitBtnNext gives `Move("BitBtnNext")`. The dialog as sender with no
            // code yet picks the current employee, and any other sender leaves the list where it
            // is.
            if (name.startsWith("BitBtn") && name != "BitBtn1" && name != "BitBtn2" && name != "BitBtn3")
                boxes_->Move(name);
            else if (sender == this && boxes_->Code().empty())
                boxes_->PutCurrent();
        }
        ShowEmployeeRows();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormVol::ShowEmployeeRows()
{
    const db::Value emp = db::Value::Text(CurrentEmployee());
    // Both ends share the employee code, so only that employee's periods between the two range
    // bounds are shown.
    wwTableVol.SetRange({emp, db::Value::Text(rangeStart_)}, {emp, db::Value::Text(rangeEnd_)});
    wwTableVol.First();
    wwDBGrid1->gridModel().Reload();
}

void TFormVol::BitBtn1Click()
{
    try {
        wwTableVol.CheckBrowseMode();
        computation::SeedVoluntaryRows(conn_, state_, CurrentEmployee());
        ShowEmployeeRows();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormVol::BitBtn3Click()
{
    // Nothing is touched when the user declines. On yes, a pending grid edit is cancelled rather
    // than posted, since the rows are about to be deleted.
    if (!ui::CurrentDialogs().Confirm("Delete record ?")) return;
    try {
        wwTableVol.Cancel();
        computation::DeleteVoluntaryRows(conn_, state_, CurrentEmployee());
        ShowEmployeeRows();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormVol::CheckBox1Click()
{
    try {
        wwTableVol.CheckBrowseMode();
        // The list is rebuilt in its current ordering, then the first entry is taken, since the
        // previous employee may no longer pass the filter.
        boxes_->Rebuild(boxes_->ByName());
        boxes_->Move("BitBtnFirst");
        ShowEmployeeRows();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

bool TFormVol::eventFilter(QObject* watched, QEvent* event)
{
    // Reacts only to focus entering either box; the event is never consumed, since the base
    // filter's answer is returned.
    if (event->type() == QEvent::FocusIn && (watched == wwDBLookupComboNo || watched == wwDBLookupComboName)) {
        try {
            boxes_->Enter(watched == wwDBLookupComboName);  // wwDBLookupComboNoEnter, wwDBLookupComboNameEnter
        } catch (const std::exception& e) {
            ShowError(e);
        }
    }
    return QDialog::eventFilter(watched, event);
}
