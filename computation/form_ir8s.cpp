/*
 * Lets the user edit one employee's IR8S months of the basis year and his refund rows, in two
 * grids on tabs. The constructor builds the widgets first (BuildForm), then wires the tables
 * (FormCreate), which relies on the boxes and grids BuildForm made. The EmployeeBoxes over
 * wwQuery1 hold the chosen employee. Every change of employee, insert or delete ends in
 * ReopenEmployeeRows, which ranges both tables to that employee and year and reloads the grids.
 * BeforePost handlers check each post, and done asks what to do with pending edits before any
 * close.
 */
#include "computation/form_ir8s.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

#include "computation/ir8s_editor.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/write_rule.h"
#include "platform/ui/buttons.h"

namespace {

// Every handler reports its exception here, so no exception leaves a Qt slot.
void ShowError(const std::exception& e) { ui::CurrentDialogs().Error(QString::fromStdString(e.what())); }

using ui::Button;

}  // namespace

TFormIR8SS::TFormIR8SS(db::Connection& conn, const shell::TSignInState& state, QWidget* parent)
    : QDialog(parent),
      wwQuery1(conn),
      wwTableIR8S(conn, "IR8S"),
      wwTableRefund(conn, "IRREFUND"),
      wwTableGroup(conn, "PGRP_TRX"),
      conn_(conn),
      state_(state),
      windows_(wwTableGroup, state)
{
    setObjectName("FormIR8SS");
    setWindowTitle("IR8S FORM");
    // Must come before FormCreate, which uses boxes_, the grids and the tab pages made here.
    BuildForm();
    FormCreate();
    // The months and refunds are shared by every user: a view-only user sees them only.
    shell::ApplyWriteRule(*this, state_);
    // The grids are also made read-only, so a view-only user gets no cell editors on either tab.
    if (state_.ViewOnly())
        for (ui::DataGrid* g : {wwDBGrid3, wwDBGrid2}) g->SetReadOnly(true);
    resize(900, 520);
}

TFormIR8SS::~TFormIR8SS()
{
}

void TFormIR8SS::BuildForm()
{
    const shell::EmployeeHeader head =
        shell::MakeEmployeeHeader(this, "Employee Code ", "wwDBLookupCombo1", "Employee Name  ", "wwDBLookupCombo2");
    wwDBLookupCombo1 = head.codeBox;
    wwDBLookupCombo2 = head.nameBox;

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    TabSheetIR8S = new QWidget(PageControl1);
    TabSheetRefund = new QWidget(PageControl1);
    wwDBGrid3 = new ui::DataGrid(TabSheetIR8S);
    wwDBGrid3->setObjectName("wwDBGrid3");
    wwDBGrid2 = new ui::DataGrid(TabSheetRefund);
    wwDBGrid2->setObjectName("wwDBGrid2");
    (new QVBoxLayout(TabSheetIR8S))->addWidget(wwDBGrid3);
    (new QVBoxLayout(TabSheetRefund))->addWidget(wwDBGrid2);
    PageControl1->addTab(TabSheetIR8S, "IR8S DETAILS");
    PageControl1->addTab(TabSheetRefund, "REFUND INFO");

    BitBtnDelete = Button(this, "BitBtnDelete", "&Delete");
    BitBtnSave = Button(this, "BitBtnSave", "&Save");
    BitBtnCancel = Button(this, "BitBtnCancel", "&Cancel");
    BitBtnClose = Button(this, "BitBtnClose", "Close");
    const shell::NavigationButtons nav = shell::MakeNavigationButtons(this);
    BitBtnFirst = nav.first;
    BitBtnPrev = nav.prev;
    BitBtnNext = nav.next;
    BitBtnLast = nav.last;
    BitBtnInsert = Button(this, "BitBtnInsert", "&New");
    BitBtnInsert->setToolTip("Fill the months and refund rows the employee has not got");

    QHBoxLayout* header = head.row;
    auto* bottom = new QHBoxLayout;
    for (QPushButton* b : {BitBtnInsert, BitBtnDelete, BitBtnSave, BitBtnCancel}) bottom->addWidget(b);
    bottom->addStretch(1);
    nav.AddTo(*bottom);
    bottom->addSpacing(12);
    bottom->addWidget(BitBtnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(bottom);

    // All four navigation buttons share one handler; the sender's object name, set by
    // MakeNavigationButtons, tells boxes_ which way to move.
    for (QPushButton* b : {BitBtnFirst, BitBtnPrev, BitBtnNext, BitBtnLast})
        connect(b, &QPushButton::clicked, this, [this, b] { BitBtnFirstClick(b); });
    connect(BitBtnInsert, &QPushButton::clicked, this, [this] { BitBtnInsertClick(); });
    connect(BitBtnSave, &QPushButton::clicked, this, [this] { BitBtnSaveClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { BitBtnCancelClick(); });
    connect(BitBtnDelete, &QPushButton::clicked, this, [this] { BitBtnDeleteClick(); });
    // Close goes through reject and so through done, where pending edits are asked about.
    connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
    boxes_ = new shell::EmployeeBoxes(
        wwQuery1, *wwDBLookupCombo1, *wwDBLookupCombo2,
        shell::UserEmployeeList(state_,
                                "EMPLOYEE.LAST_PAYMENT_DATE,EMPLOYEE.EMP_NO,EMPLOYEE.EMP_NAME,"
                                "EMPLOYEE.HIRED_DATE,EMPLOYEE.TERMINATION_DATE,EMPLOYEE.PAY_GROUP,"
                                "EMPLOYEE.DEPARTMENT_CODE"),
        this);
    // wwDBLookupCombo1CloseUp and wwDBLookupCombo2CloseUp: the employee's rows.
    connect(boxes_, &shell::EmployeeBoxes::chosen, this, [this] {
        try {
            // Ranges both grids to the newly chosen employee; a failure is shown rather than
            // thrown out of the slot.
            ReopenEmployeeRows();
        } catch (const std::exception& e) {
            ShowError(e);
        }
    });
    connect(wwDBGrid3, &ui::DataGrid::keyDown, this, [this](QKeyEvent* e) { wwDBGrid3KeyDown(e); });
    // Focus entering either box reaches eventFilter, which runs the matching Enter handler.
    wwDBLookupCombo1->installEventFilter(this);
    wwDBLookupCombo2->installEventFilter(this);
}

void TFormIR8SS::FormCreate()
{
    // Captured once; new refund rows, the period check, the refund warnings and NewIR8SRows all
    // use this year, not a later state_.BasisYear.
    editorYear_ = state_.BasisYear;
    wwTableGroup.SetIndexName("PRIMARY");
    // PGRP_TRX is only read, through windows_, to find each pay group's window for the employee
    // filter.
    wwTableGroup.SetReadOnly(true);
    wwTableIR8S.SetIndexName("PRIMARY");
    wwTableRefund.SetIndexName("PRIMARY");
    shell::ApplyTablePassword(wwTableIR8S);
    shell::ApplyTablePassword(wwTableRefund);
    wwTableIR8S.BeforePost = [this](db::Dataset& ds) { wwTableIR8SBeforePost(ds); };
    wwTableRefund.BeforePost = [this](db::Dataset& ds) { wwTableRefundBeforePost(ds); };
    wwTableIR8S.OnNewRecord = [this](db::Dataset& ds) {
        // The employee comes from wwQuery1's current row while it is open and not past its end;
        // otherwise it comes from the code box.
        ds.FieldByName("EMPCODE").SetAsString(wwQuery1.Active() && !wwQuery1.Eof()
                                                  ? wwQuery1.FieldByName("EMP_NO").AsString()
                                                  : CurrentEmployee());
    };
    wwTableRefund.OnNewRecord = [this](db::Dataset& ds) {
        ds.FieldByName("EMPCODE").SetAsString(CurrentEmployee());
        ds.FieldByName("YEAR1").SetAsString(editorYear_);
    };
    // Filtering is turned on so the lookup lists only employees the filter admits.
    wwQuery1.SetOnFilterRecord([this](db::Dataset& row) { return wwQuery1FilterRecord(row); });
    wwQuery1.SetFiltered(true);
    boxes_->Rebuild(false);

    // An empty range until an employee is chosen.
    ReopenEmployeeRows();
    // The grids are bound after the first ranging, so they start on the empty range and not on the
    // whole table.
    wwDBGrid3->SetDataset(&wwTableIR8S);
    wwDBGrid3->SetColumns({{"PERIOD", "Period", 8, false},
                           {"CPFOWWAGE", "Ordinary~ Wages", 12, false, 2},
                           {"OWCPFEMPER", "Ordinary~ Er CPF", 12, false, 2},
                           {"OWCPFEMPEE", "Ordinary~ Ee CPF", 12, false, 2},
                           {"CPFAWWAGE", "Additional~Wages", 12, false, 2},
                           {"AWCPFEMPER", "Additional ~ Er CPF", 12, false, 2},
                           {"AWCPFEMPEE", "Additioanl~ Ee CPF", 12, false, 2}});
    wwDBGrid2->SetDataset(&wwTableRefund);
    wwDBGrid2->SetColumns({{"ADD_WAGES", "OW or AW~Wages", 11, false, 2},
                           {"ADD_FROM_DATE", "OW or AW~Wages~From Date", 11},
                           {"ADD_TO_DATE", "OW or AW~Wages~To Date", 11},
                           {"ADD_PAY_DATE", "OW or AW~Wages~Paid Date", 11},
                           {"EE_INT", "Employee's~Interest~Refund", 10, false, 2},
                           {"EE_REFUND", "Employee's~Refund", 10, false, 2},
                           {"ER_INT", "Employer's~Interest", 10, false, 2},
                           {"ER_REFUND", "Employer's~Refund", 10, false, 2},
                           {"REFUND_EE_DATE", "Employee~Refund~date", 11},
                           {"REFUND_ER_DATE", "Employer~Refund~Date", 11}});
    // The IR8S tab opens first, and BitBtnDeleteClick reads the current tab to pick its table.
    PageControl1->setCurrentWidget(TabSheetIR8S);
}

void TFormIR8SS::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (shown_) return;
    shown_ = true;
    // shown_ limits FormShow to the first show, so showing the form again keeps the chosen
    // employee.
    FormShow();
}

void TFormIR8SS::FormShow()
{
    try {
        // The lookup boxes take the first listed employee, and the ranges follow that choice.
        if (!wwQuery1.Active()) wwQuery1.Open();
        wwQuery1.First();
        boxes_->PutCurrent();
        ReopenEmployeeRows();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

std::string TFormIR8SS::CurrentEmployee() const { return boxes_->Code(); }

bool TFormIR8SS::wwQuery1FilterRecord(db::Dataset& row)
{
    // Rows outside their pay group's window, as windows_ decides, are dropped first.
    if (!windows_.Admits(row)) return false;
    // A leaver is listed only when he left within the year, whatever his last payment says.
    const core::Date left = row.FieldByName("TERMINATION_DATE").AsDate();
    // A null date, or one with serial 0, counts as no termination. A date before the start of the
    // employee's pay-group window drops him from the list.
    if (!left.isNull() && left.serial() != 0 && left < windows_.Of(row.FieldByName("PAY_GROUP").AsString()).start)
        return false;
    return true;
}

void TFormIR8SS::wwDBLookupCombo1Enter()
{
    try {
        // false marks the code box; wwDBLookupCombo2Enter passes true for the name box.
        boxes_->Enter(false);
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormIR8SS::wwDBLookupCombo2Enter()
{
    try {
        boxes_->Enter(true);
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormIR8SS::BitBtnFirstClick(QObject* sender)
{
    if (!sender) return;
    try {
        // Pending edits are posted before moving; a failed post throws, so the employee stays put
        // and keeps his unsaved row.
        wwTableIR8S.CheckBrowseMode();
        wwTableRefund.CheckBrowseMode();
        boxes_->Move(sender->objectName());
        ReopenEmployeeRows();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormIR8SS::ReopenEmployeeRows()
{
    // The key is empty when no employee is chosen, and both ranges then come from that empty
    // value.
    const db::Value emp = db::Value::Text(CurrentEmployee());
    // Opened on demand, since a range can only be set on an active table.
    if (!wwTableIR8S.Active()) wwTableIR8S.Open();
    if (!wwTableRefund.Active()) wwTableRefund.Open();
    // With basis year B, IR8S runs from (employee, B01) to (employee, B12); IRREFUND is ranged to
    // exactly (employee, B), its YEAR1.
    wwTableIR8S.SetRange({emp, db::Value::Text(state_.BasisYear + "01")},
                         {emp, db::Value::Text(state_.BasisYear + "12")});
    wwTableRefund.SetRange({emp, db::Value::Text(state_.BasisYear)}, {emp, db::Value::Text(state_.BasisYear)});
    ReloadGrids();
}

void TFormIR8SS::ReloadGrids()
{
    wwDBGrid3->gridModel().Reload();
    wwDBGrid2->gridModel().Reload();
}

void TFormIR8SS::BitBtnInsertClick()
{
    try {
        const std::string emp = CurrentEmployee();
        if (!wwQuery1.Active()) wwQuery1.Open();
        // Rows are written only for an employee the filtered list still holds; an empty or
        // filtered-out code does nothing.
        if (emp.empty() || !wwQuery1.Locate("EMP_NO", {db::Value::Text(emp)})) return;
        // Pending edits are posted first, because NewIR8SRows writes through the connection
        // outside these tables.
        wwTableIR8S.CheckBrowseMode();
        wwTableRefund.CheckBrowseMode();
        const computation::NewIR8SOutcome out = computation::NewIR8SRows(conn_, state_, emp, editorYear_);
        // Once months exist, the Period column is locked, so a month's period cannot be retyped
        // into a duplicate key.
        if (out.monthsWritten > 0) wwDBGrid3->gridModel().column(0).readOnly = true;
        // Reopening shows the rows NewIR8SRows just wrote.
        ReopenEmployeeRows();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormIR8SS::BitBtnSaveClick()
{
    try {
        // Posts whichever tab holds an edit; the BeforePost checks run here, and a failure leaves
        // the row in edit.
        wwTableIR8S.CheckBrowseMode();
        wwTableRefund.CheckBrowseMode();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormIR8SS::done(int r)
{
    // Closing (Close, Esc, the close box) loses no typed month: the user says whether to keep it.
    auto editing = [](const db::Dataset& ds) {
        return ds.Active() && (ds.GetState() == db::Dataset::State::Edit || ds.GetState() == db::Dataset::State::Insert);
    };
    // Every close path (Close, Esc, the close box) passes through done, so this check covers them
    // all.
    if (editing(wwTableIR8S) || editing(wwTableRefund)) {
        if (ui::CurrentDialogs().Confirm(kIR8SSaveChanges)) {
            try {
                wwTableIR8S.CheckBrowseMode();
                wwTableRefund.CheckBrowseMode();
            } catch (const std::exception& e) {
                ShowError(e);
                // QDialog::done is skipped, so the form stays open on the rejected row.
                return;  // the row stays in edit; the form stays open
            }
        } else {
            // Declining discards the edits in both tables before the form closes.
            wwTableIR8S.Cancel();
            wwTableRefund.Cancel();
        }
    }
    QDialog::done(r);
}

void TFormIR8SS::BitBtnCancelClick()
{
    wwTableIR8S.Cancel();
    wwTableRefund.Cancel();
    // The grids reload so their cells show the stored values again.
    ReloadGrids();
}

void TFormIR8SS::BitBtnDeleteClick()
{
    // The visible tab decides the table, and the statement removes all of the employee's rows of
    // the year, not just the current one.
    const bool refunds = PageControl1->currentWidget() == TabSheetRefund;
    if (!ui::CurrentDialogs().Confirm(refunds ? "Delete All Refund record ? " : "Delete All IR8S record ? "))
        return;
    try {
        // Pending edits are dropped first, so no row in edit is left over rows the statement
        // removes.
        wwTableIR8S.Cancel();
        wwTableRefund.Cancel();
        const db::Value emp = db::Value::Text(CurrentEmployee());
        if (refunds) {
            // Removes the employee's refund rows whose YEAR1 equals the basis year.
            conn_.Execute("DELETE FROM IRREFUND WHERE EMPCODE = :E AND YEAR1 = :Y",
                          {{"E", emp}, {"Y", db::Value::Text(state_.BasisYear)}});
        } else {
            // Removes the employee's IR8S months from B01 to B12 of basis year B, the same span
            // the grid shows.
            conn_.Execute("DELETE FROM IR8S WHERE EMPCODE = :E AND PERIOD >= :P1 AND PERIOD <= :P2",
                          {{"E", emp},
                           {"P1", db::Value::Text(state_.BasisYear + "01")},
                           {"P2", db::Value::Text(state_.BasisYear + "12")}});
        }
        // Reopens the ranges so the grids drop the deleted rows.
        ReopenEmployeeRows();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormIR8SS::wwDBGrid3KeyDown(QKeyEvent* event)
{
    if (event->key() != Qt::Key_F4) return;
    // F4 is accepted even when nothing is deleted, so the grid does not act on it too.
    event->accept();
    // Nothing happens on an empty range or for a view-only user.
    if (wwTableIR8S.IsEmpty() || state_.ViewOnly()) return;
    if (!ui::CurrentDialogs().Confirm("Delete record ?")) return;
    try {
        // Any edit is cancelled first, so Delete acts on a stored row.
        wwTableIR8S.Cancel();
        wwTableIR8S.Delete();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormIR8SS::wwTableIR8SBeforePost(db::Dataset& ds)
{
    const std::string period = ds.FieldByName("PERIOD").AsString();
    // A period whose first four characters are not the basis year refuses the post; with basis
    // year B, B07 passes this check.
    if (period.compare(0, 4, state_.BasisYear) != 0 || period.size() < 4) throw db::Error("Invalid Period !");
    // IR8SPeriodInYear then decides against editorYear_; throwing aborts the post and keeps the
    // row in edit.
    if (!computation::IR8SPeriodInYear(period, editorYear_)) throw db::Error("invalid Period !");
}

void TFormIR8SS::wwTableRefundBeforePost(db::Dataset& ds)
{
    // Each warning only informs the user; nothing here throws, so the post always goes on.
    for (const std::string& text : computation::RefundWarnings(computation::RefundRow::From(ds), editorYear_))
        ui::CurrentDialogs().Information(QString::fromStdString(text));
}

void TFormIR8SS::keyPressEvent(QKeyEvent* event)
{
    // Esc closes the form as Close does; an open cell editor takes its own Esc first.
    QDialog::keyPressEvent(event);
}

bool TFormIR8SS::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == wwDBLookupCombo1) wwDBLookupCombo1Enter();
        else if (watched == wwDBLookupCombo2) wwDBLookupCombo2Enter();
    }
    // The base result is returned, so the focus event still reaches the box.
    return QDialog::eventFilter(watched, event);
}
