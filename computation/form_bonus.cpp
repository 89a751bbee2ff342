/*
 * Lets the user view and correct one employee's YTDEMPL rows of the basis year in a grid. The
 * constructor decides the write right once, then makes both the table and the grid read-only
 * without it, with BeforePost refusing any post as a second guard. FormShow fills the employee
 * list from the user's scope and opens the table on a range that shows nothing. Each pick in the
 * combo then re-ranges the table to that employee's twelve periods and reloads the grid.
 */
#include "computation/form_bonus.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

#include "platform/db/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "platform/ui/lookup_delegate.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

namespace {

// The menu item the right is kept under (PASSTBL.MENU).
constexpr const char* kRightItem = "ModifyBonusRecord1";

// Every handler reports its exception here, through the current dialog service, so no exception
// leaves a Qt slot.
void ShowError(const std::exception& e) { ui::CurrentDialogs().Error(QString::fromStdString(e.what())); }

}  // namespace

// AdsQuery1 is bound to the YTDEMPL table by name; AdsQueryEmp gets its statement only later, in
// FormShow.
TFormBonus1::TFormBonus1(db::Connection& conn, const shell::TSignInState& state, QWidget* parent)
    : QDialog(parent), AdsQueryEmp(conn), AdsQuery1(conn, "YTDEMPL"), conn_(conn), state_(state)
{
    setObjectName("FormBonus1");
    setWindowTitle("Bonus Record");
    list_ = new QStandardItemModel(this);
    auto* label = new QLabel("Employee#", this);
    wwDBLookupComboDlg1 = new QComboBox(this);
    wwDBLookupComboDlg1->setObjectName("wwDBLookupComboDlg1");
    wwDBLookupComboDlg1->setToolTip("Lookup");
    ui::SetUpLookupBox(*wwDBLookupComboDlg1, list_, 0, {12, 40});
    wwDBLookupComboDlg1->setMinimumContentsLength(12);
    label->setBuddy(wwDBLookupComboDlg1);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    wwDBGrid2 = new ui::DataGrid(PageControl1);
    wwDBGrid2->setObjectName("wwDBGrid2");
    PageControl1->addTab(wwDBGrid2, "IR8A Bonus Record");
    BitBtn1 = new QPushButton("Close", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setAutoDefault(false);

    auto* header = new QHBoxLayout;
    header->addWidget(label);
    header->addWidget(wwDBLookupComboDlg1);
    header->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(bottom);
    // activated fires only on a user's pick, so clearing the selection in FormShow does not
    // re-range the table.
    connect(wwDBLookupComboDlg1, &QComboBox::activated, this, [this] { wwDBLookupComboDlg1CloseUp(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

    // Decided once, at construction: a ViewDataFlag of "T" denies changes whatever rights the user
    // holds; otherwise the user needs the "W" right on the Bonus item named by kRightItem.
    canModify_ = state_.ViewDataFlag != "T" &&
                 shell::HasUserRight(conn_, "Bonus", kRightItem, "W", state_.LoginUserId);
    // Ranges apply to the keys of the index in use, so PRIMARY must be chosen before the table is
    // opened and ranged.
    AdsQuery1.SetIndexName("PRIMARY");
    shell::ApplyTablePassword(AdsQuery1);
    AdsQuery1.SetReadOnly(!canModify_);
    // The grid is read-only without the right; the rows refuse a post all the same.
    AdsQuery1.BeforePost = [this](db::Dataset&) {
        // Throwing aborts the post and leaves the row in edit; BitBtn1Click then shows the
        // message.
        if (!canModify_) throw db::Error("You do not have the right to change the bonus records.");
    };
    wwDBGrid2->SetDataset(&AdsQuery1);
    // PERIOD and CYCLE, which key the row, are marked read-only; the money columns show two
    // decimals.
    wwDBGrid2->SetColumns({{"PERIOD", "PERIOD", 8, true},
                           {"CYCLE", "CYCLE", 10, true},
                           {"BONUSP", "BONUSP", 10, false, 2},
                           {"BONUSPEE", "BONUSPEE", 10, false, 2},
                           {"BONUSPER", "BONUSPER", 10, false, 2},
                           {"NSPRATE", "Voluntary Er", 10, false, 2},
                           {"NSPDAILY", "Voluntary Ee", 10, false, 2},
                           {"ACTUAL_AW_PAID", "Earned Additional Wages", 20, false, 2}});
    // Matches the table's read-only state, so the grid offers no editing to a user without the
    // right.
    wwDBGrid2->SetReadOnly(!canModify_);
    resize(820, 460);
}

TFormBonus1::~TFormBonus1()
{
}

void TFormBonus1::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt sends a show event each time the dialog appears; shown_ limits FormShow to the first one,
    // so showing the dialog again keeps the chosen employee.
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TFormBonus1::FormShow()
{
    try {
        AdsQueryEmp.Close();
        AdsQueryEmp.SqlClear();
        // The statement is built from the signed-in user's employee scope and then ordered by
        // number, so the list reads in number order.
        shell::SetUserEmployeeSql(AdsQueryEmp, "EMPLOYEE.EMP_NO,EMPLOYEE.EMP_NAME", state_);
        AdsQueryEmp.SqlAdd("order by EMPLOYEE.EMP_NO");
        ui::FillLookupList(*list_, AdsQueryEmp, {"EMP_NO", "EMP_NAME"});
        list_->setHorizontalHeaderLabels({"EMP_NO", "EMP_NAME"});
        // No employee is preselected, and the combo's current text stays blank until the user
        // picks one.
        wwDBLookupComboDlg1->setCurrentIndex(-1);
        // Nothing shows until an employee is chosen.
        AdsQuery1.Open();
        // Set right after opening, so the grid never loads the whole table; both bounds carry
        // empty employee and period values.
        AdsQuery1.SetRange({db::Value::Text(""), db::Value::Text("")}, {db::Value::Text(""), db::Value::Text("")});
        // The grid model reads the dataset again to show the new range.
        wwDBGrid2->gridModel().Reload();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormBonus1::wwDBLookupComboDlg1CloseUp()
{
    try {
        // Only an employee of the user's list; a number typed past it shows nothing.
        const QString typed = wwDBLookupComboDlg1->currentText().trimmed();
        // The typed text must match an EMP_NO in column 0 of the list exactly; anything else
        // becomes an empty employee value.
        const bool listed = !typed.isEmpty() && !list_->findItems(typed, Qt::MatchExactly, 0).isEmpty();
        const db::Value emp = db::Value::Text(listed ? typed.toStdString() : std::string());
        // Opened here as well, in case FormShow failed before its open.
        if (!AdsQuery1.Active()) AdsQuery1.Open();
        // With basis year B the range runs from (employee, B01) to (employee, B12), the twelve
        // monthly periods; every CYCLE of those periods falls inside, since CYCLE is the key's
        // third part.
        AdsQuery1.SetRange({emp, db::Value::Text(state_.BasisYear + "01")},
                           {emp, db::Value::Text(state_.BasisYear + "12")});
        wwDBGrid2->gridModel().Reload();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormBonus1::BitBtn1Click()
{
    try {
        // Only a row in edit is posted. If BeforePost refuses it, the message shows and the return
        // keeps the dialog open.
        if (AdsQuery1.Active() && AdsQuery1.GetState() == db::Dataset::State::Edit) AdsQuery1.Post();
    } catch (const std::exception& e) {
        ShowError(e);
        return;
    }
    // Reached only when nothing was pending or the post succeeded.
    reject();
}
