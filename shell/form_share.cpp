/*
 * Edits one employee's APPD8B rows for the basis year, one page and plan section at a time.
 * wwQuery1 lists the user's employees, filtered to those employed in the year, and EmployeeBoxes
 * drives the two lookup boxes over it. wwTable1 is ranged on employee, year, page and the tab's
 * section, and shown in a single grid that moves between the first four tabs; the fifth tab edits
 * the remark fields of the ranged row. page_ mirrors the spin box and is reset quietly whenever
 * the employee changes. ReloadRows is the one place the range is set again. Pending edits are
 * posted before any move and are asked about on close.
 */
#include "shell/form_share.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

#include "platform/db/error.h"
#include "platform/ui/cell_delegates.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "platform/ui/run_reporter.h"
#include "shell/employee_boxes.h"
#include "shell/share_gains.h"
#include "shell/share_options.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/write_rule.h"
#include "platform/ui/buttons.h"

namespace {

// Every handler below reports failures this way instead of letting an exception escape into Qt's
// event loop.
void ShowError(const std::exception& e) { ui::CurrentDialogs().Error(QString::fromStdString(e.what())); }

using ui::Button;

// Indexed by tab position, so the order must match the tabs built in BuildForm.
const char* const kSectionOfTab[] = {"A_ESOP", "B_EESOP", "C_CSOP", "D_ERIS", "REM"};

}  // namespace

TFormShare::TFormShare(db::Connection& conn, const shell::TSignInState& state, QWidget* parent)
    : QDialog(parent), wwQuery1(conn), wwTable1(conn, "APPD8B"), conn_(conn), state_(state)
{
    setObjectName("FormShare");
    setWindowTitle("Stock Option Data Entry");
    BuildForm();
    // ReloadRows ranges on this index with four key values, so it has to be chosen before the
    // first range.
    wwTable1.SetIndexName("PRIMARY");
    shell::ApplyTablePassword(wwTable1);
    // Every post of a grid or remark row passes through the gain computation first.
    wwTable1.BeforePost = [this](db::Dataset& ds) { wwTable1BeforePost(ds); };
    // The filter runs per record, so only employees who pass EmployedInYear reach the boxes and
    // Recalculate.
    wwQuery1.SetOnFilterRecord([this](db::Dataset& row) { return wwQuery1FilterRecord(row); });
    wwQuery1.SetFiltered(true);
    wwDBGrid1->SetDataset(&wwTable1);
    SetGridColumns();
    // The share rows are shared by every user: a view-only user sees them only.
    shell::ApplyWriteRule(*this, state_);
    // The grid and the remark editors are made read-only here as well, because both edit wwTable1
    // directly.
    if (state_.ViewOnly()) {
        wwDBGrid1->SetReadOnly(true);
        for (QLineEdit* e : {DBEdit1, DBEdit2}) e->setReadOnly(true);
    }
    resize(1000, 520);
}

TFormShare::~TFormShare()
{
}

void TFormShare::BuildForm()
{
    const shell::EmployeeHeader head =
        shell::MakeEmployeeHeader(this, "Employee Code", "wwDBLookupCombo1", "Employee Name", "wwDBLookupCombo2");
    wwDBLookupCombo1 = head.codeBox;
    wwDBLookupCombo2 = head.nameBox;
    CheckBox1 = new QCheckBox("Populate RCB No", this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setChecked(true);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    const char* captions[] = {"Employee Stock Option", "Enterprise Real Employee Stock Option", "Company Stock Option",
                              "Start-UPs Option", "Remark"};
    QWidget** sheets[] = {&TabSheet1, &TabSheet2, &TabSheet3, &TabSheet4, &TabSheet5};
    // Each sheet gets its own QVBoxLayout here, which is what lets later code call
    // layout()->addWidget and static_cast the fifth sheet's layout.
    for (int i = 0; i < 5; ++i) {
        *sheets[i] = new QWidget(PageControl1);
        (*sheets[i])->setObjectName(QString("TabSheet%1").arg(i + 1));
        new QVBoxLayout(*sheets[i]);
        PageControl1->addTab(*sheets[i], captions[i]);
    }
    wwDBGrid1 = new ui::DataGrid(TabSheet1);
    wwDBGrid1->setObjectName("wwDBGrid1");
    TabSheet1->layout()->addWidget(wwDBGrid1);
    // Column 2 is SHARE_TYPE in SetGridColumns, so the plan type is picked from ESOP or ESOW, with
    // no blank entry.
    wwDBGrid1->setItemDelegateForColumn(
        2, new ui::ChoiceDelegate({{"ESOP", "ESOP"}, {"ESOW", "ESOW"}}, /*blankFirst=*/false, wwDBGrid1));

    auto* remarks = new QGridLayout;
    DBEdit1 = new QLineEdit(TabSheet5);
    DBEdit1->setObjectName("DBEdit1");
    DBEdit2 = new QLineEdit(TabSheet5);
    DBEdit2->setObjectName("DBEdit2");
    for (QLineEdit* e : {DBEdit1, DBEdit2}) e->setMaxLength(100);
    remarks->addWidget(new QLabel("Remark 1", TabSheet5), 0, 0);
    remarks->addWidget(DBEdit1, 0, 1);
    remarks->addWidget(new QLabel("Remark 2", TabSheet5), 1, 0);
    remarks->addWidget(DBEdit2, 1, 1);
    auto* sheet5 = static_cast<QVBoxLayout*>(TabSheet5->layout());
    sheet5->addLayout(remarks);
    sheet5->addStretch(1);

    BitBtn3 = Button(this, "BitBtn3", "&New");
    BitBtn5 = Button(this, "BitBtn5", "&Delete");
    BitBtn4 = Button(this, "BitBtn4", "&Save");
    BitBtnReCal = Button(this, "BitBtnReCal", "&Recalculate");
    const shell::NavigationButtons nav = shell::MakeNavigationButtons(this);
    BitBtnFirst = nav.first;
    BitBtnPrev = nav.prev;
    BitBtnNext = nav.next;
    BitBtnLast = nav.last;
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName("SpinEdit1");
    // Pages above kShareLastFiledPage stay reachable in the box but are refused in
    // SpinEdit1Change.
    SpinEdit1->setRange(1, shell::kShareLastPageNo);
    SpinEdit1->setValue(1);
    SpinEdit1->setKeyboardTracking(false);  // a typed number counts once the user is done with it
    auto* labelPage = new QLabel("Next Page No", this);
    labelPage->setBuddy(SpinEdit1);
    BitBtn1 = Button(this, "BitBtn1", "Close");

    QHBoxLayout* header = head.row;
    header->addSpacing(16);
    header->addWidget(CheckBox1);
    auto* bottom = new QHBoxLayout;
    for (QPushButton* b : {BitBtn3, BitBtn5, BitBtn4, BitBtnReCal}) bottom->addWidget(b);
    bottom->addStretch(1);
    nav.AddTo(*bottom);
    bottom->addSpacing(12);
    bottom->addWidget(labelPage);
    bottom->addWidget(SpinEdit1);
    bottom->addSpacing(12);
    bottom->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(bottom);

    // The boxes read the user's employee list with the listed columns and position wwQuery1 on the
    // chosen employee.
    boxes_ = new shell::EmployeeBoxes(
        wwQuery1, *wwDBLookupCombo1, *wwDBLookupCombo2,
        shell::UserEmployeeList(state_,
                                "EMPLOYEE.LAST_PAYMENT_DATE,EMPLOYEE.EMP_NO,EMPLOYEE.EMP_NAME,"
                                "EMPLOYEE.HIRED_DATE,EMPLOYEE.TERMINATION_DATE,EMPLOYEE.PAY_GROUP,"
                                "EMPLOYEE.DEPARTMENT_CODE"),
        this);
    // A newly chosen employee starts on page 1; the spin box is set without its signal, so the
    // rows are reloaded only once.
    connect(boxes_, &shell::EmployeeBoxes::chosen, this, [this] {
        SetPageQuietly(1);
        ReloadRows();
    });
    connect(boxes_, &shell::EmployeeBoxes::unknownCode, this,
            [] { ui::CurrentDialogs().Information(shell::kInvalidEmployee); });
    // Focus entering either box goes through eventFilter to EnterBox, which posts edits before the
    // employee can change.
    wwDBLookupCombo1->installEventFilter(this);
    wwDBLookupCombo2->installEventFilter(this);

    // One handler serves all four buttons; the button itself is passed, and its object name picks
    // the move.
    for (QPushButton* b : {BitBtnFirst, BitBtnPrev, BitBtnNext, BitBtnLast})
        connect(b, &QPushButton::clicked, this, [this, b] { BitBtnFirstClick(b); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtnReCal, &QPushButton::clicked, this, [this] { BitBtnReCalClick(); });
    // reject() ends in done(), so Close also goes through the pending-edit question.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this](int v) { SpinEdit1Change(v); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    // textEdited fires only for typing, not for the setText calls in ShowRemarks.
    connect(DBEdit1, &QLineEdit::textEdited, this, [this](const QString& t) { EditRemark("REMARK1", t); });
    connect(DBEdit2, &QLineEdit::textEdited, this, [this](const QString& t) { EditRemark("REMARK2", t); });
}

void TFormShare::SetGridColumns()
{
    const int tab = PageControl1->currentIndex();
    std::vector<ui::GridColumn> cols = {
        {"RCB_NO", "RCB No", 15},
        {"COMPY_NAME", "Company name", 30},
        {"SHARE_TYPE", "Plan Type", 4},
        {"DATE_SOG", "ESOP/ESOW~Granted Date", 15},
        {"DATE_ESO", "Date of ~Exercise of ~Stock Option", 15},
        // Prices per share keep all the decimals money has (2.125, 1.333).
        {"PRICE_SO", "Exercise ~Price of ~Stock Option", 15, false, 4},
        {"MKT_VAL_SOG", "Mkt Value ~at Time of Stock ~Option Grant $", 15, false, 4},
        {"MKT_VAL_ESO", "Mkt Value ~at Time of ~Exercise of Stock Option $", 15, false, 4},
        {"NUM_SHARE_ACQ", "Number of ~Shares Acquired", 15, false, 5},
    };
    // Tabs 1 to 3 add their scheme column before the two gross columns. Tab 0 ends up with 11
    // columns and tabs 1 to 3 with 12; for example, tab 2 shows CSOP after NUM_SHARE_ACQ.
    if (tab == 1) cols.push_back({"EESOP", "EESOP Scheme $", 30, true, 2});
    if (tab == 2) cols.push_back({"CSOP", "CSOP Scheme $", 30, true, 2});
    if (tab == 3) cols.push_back({"ERIS", "ERIS(Start Up)$", 30, true, 2});
    cols.push_back({"GROSS_NQTE", "Gross Amt Not ~Qualifying for ~Tax Exemption $", 15, true, 2});
    cols.push_back({"GROSS_SOG", "Gross Amt ~of Stock ~Option Gain $", 15, true, 2});
    wwDBGrid1->SetColumns(std::move(cols));
}

std::string TFormShare::CurrentEmployee() const { return boxes_->Code(); }

int TFormShare::PageNo() const { return page_; }

std::string TFormShare::Section() const
{
    const int tab = PageControl1->currentIndex();
    // A tab index of −1 or past 4 falls back to the first section; tab 4 gives "REM".
    return kSectionOfTab[tab < 0 || tab > 4 ? 0 : tab];
}

void TFormShare::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Later shows, such as after the dialog is hidden and reopened, keep the employee, page and
    // tab as they were.
    if (shown_) return;
    shown_ = true;
    GTForm1GTOnShow();
}

void TFormShare::GTForm1GTOnShow()
{
    try {
        boxes_->Rebuild(false);
        wwQuery1.First();
        boxes_->PutCurrent();
        // At first show the index is usually already 0, so currentChanged does not fire, which is
        // why ReloadRows is called directly.
        PageControl1->setCurrentIndex(0);
        ReloadRows();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

bool TFormShare::wwQuery1FilterRecord(db::Dataset& row) { return shell::EmployedInYear(row, state_); }

void TFormShare::SetPageQuietly(int page)
{
    // Without blocking, setValue would run SpinEdit1Change and reload a second time; the previous
    // blocked state is restored, not forced off.
    const bool blocked = SpinEdit1->blockSignals(true);
    SpinEdit1->setValue(page);
    SpinEdit1->blockSignals(blocked);
    page_ = page;
}

void TFormShare::PostPending()
{
    if (wwTable1.Active()) wwTable1.CheckBrowseMode();
}

void TFormShare::ReloadRows()
{
    try {
        // The table opens lazily on the first reload, and a row still in edit is settled before
        // its range moves away.
        if (!wwTable1.Active()) wwTable1.Open();
        wwTable1.CheckBrowseMode();
        // Lower and upper keys are the same, so only rows matching all four values show, for
        // example the employee, the basis year, page 2 and "C_CSOP".
        const std::vector<db::Value> key = {db::Value::Text(CurrentEmployee()), db::Value::Text(state_.BasisYear),
                                            db::Value::Int(page_), db::Value::Text(Section())};
        wwTable1.SetRange(key, key);
        wwTable1.First();
        // The grid model caches rows, so it is reloaded after every range change.
        wwDBGrid1->gridModel().Reload();
        ShowRemarks();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormShare::ShowRemarks()
{
    loadingRemarks_ = true;
    // The remark boxes fill only on the Remark tab and only when the page has rows; otherwise they
    // are cleared and disabled, so nothing can be typed with no row to hold it.
    const bool rem = Section() == shell::kShareRemarkSection && wwTable1.Active() && !wwTable1.IsEmpty();
    DBEdit1->setText(rem ? QString::fromStdString(wwTable1.FieldByName("REMARK1").AsString()) : QString());
    DBEdit2->setText(rem ? QString::fromStdString(wwTable1.FieldByName("REMARK2").AsString()) : QString());
    DBEdit1->setEnabled(rem);
    DBEdit2->setEnabled(rem);
    loadingRemarks_ = false;
}

void TFormShare::EditRemark(const char* field, const QString& text)
{
    // Skipped while ShowRemarks fills the boxes, for view-only users and when there is no row to
    // write to.
    if (loadingRemarks_ || state_.ViewOnly() || !wwTable1.Active() || wwTable1.IsEmpty()) return;
    try {
        // Only Browse starts an edit; later keystrokes find the row already in Edit. The row is
        // posted later by Save, by a move or on close.
        if (wwTable1.GetState() == db::Dataset::State::Browse) wwTable1.Edit();
        wwTable1.FieldByName(field).SetAsString(text.toStdString());
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormShare::PageControl1Change()
{
    const int tab = PageControl1->currentIndex();
    // Tabs 0 to 3 carry the grid. On the Remark tab the grid stays on its old sheet, and only the
    // remark boxes apply.
    if (tab >= 0 && tab < 4) {
        // The one grid goes with the tab in view.
        QWidget* sheet = PageControl1->widget(tab);
        if (wwDBGrid1->parentWidget() != sheet) {
            // Qt hides a widget when it is reparented, so show() is needed even if the grid was
            // visible.
            wwDBGrid1->setParent(sheet);
            sheet->layout()->addWidget(wwDBGrid1);
            wwDBGrid1->show();
        }
        SetGridColumns();
    }
    // The section changed with the tab, so the range must follow even on the Remark tab.
    ReloadRows();
}

void TFormShare::SpinEdit1Change(int value)
{
    // A refused value is replaced by the old page_ silently, so the refusal does not re-enter this
    // handler.
    if (value > shell::kShareLastFiledPage) {
        // A page past the files' last would never be filed: the page stays as it was.
        SetPageQuietly(page_);
        ui::CurrentDialogs().Warning(shell::kSharePageRefused);
        return;
    }
    // Pages above the warning limit are accepted after the notice.
    if (value > shell::kShareWarnAbovePage) ui::CurrentDialogs().Information(shell::kShareEFilingWarning);
    page_ = value;
    // The rows shown are always those of the page the box names, so that
    // "&New" and "&Delete" act on the page in view.
    ReloadRows();
}

void TFormShare::EnterBox(bool nameBox)
{
    try {
        // A row in edit is posted before the employee may change, and the page is set back to 1
        // for whoever the boxes choose.
        PostPending();
        SetPageQuietly(1);
        boxes_->Enter(nameBox);
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormShare::BitBtnFirstClick(QObject* sender)
{
    // The sender is the clicked navigation button.
    if (!sender) return;
    try {
        PostPending();
        boxes_->Move(sender->objectName());
        SetPageQuietly(1);
        ReloadRows();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormShare::BitBtn3Click()
{
    try {
        const std::string emp = CurrentEmployee();
        if (emp.empty()) {
            ui::CurrentDialogs().Information(shell::kInvalidEmployeeNew);
            return;
        }
        PostPending();
        {
            // Signals are blocked so the tab switch does not reload on its own. PageControl1Change
            // is then called directly, so the grid moves and columns reset even when tab 0 was
            // already showing.
            const bool blocked = PageControl1->blockSignals(true);
            PageControl1->setCurrentIndex(0);
            PageControl1->blockSignals(blocked);
            PageControl1Change();
        }
        // The new page takes page_ and a company chosen by ShareRowCompany from the Populate RCB
        // No box.
        shell::NewSharePage(conn_, state_, emp, page_,
                            shell::ShareRowCompany(conn_, state_, CheckBox1->isChecked()));
        ReloadRows();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormShare::BitBtn5Click()
{
    // Nothing is touched if the user declines.
    if (!ui::CurrentDialogs().Confirm(shell::kDeleteSharePage)) return;
    try {
        // Unsaved edits of the row are dropped, not posted, since the page they belong to is being
        // deleted.
        if (wwTable1.Active()) wwTable1.Cancel();
        shell::DeleteSharePage(conn_, state_, CurrentEmployee(), page_);
        ReloadRows();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormShare::BitBtn4Click()
{
    try {
        PostPending();
        // Refresh runs after the post, so the grid shows the gains BeforePost wrote.
        wwDBGrid1->gridModel().Refresh();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormShare::BitBtnReCalClick()
{
    try {
        PostPending();
        std::vector<std::string> employees;
        if (!wwQuery1.Active()) wwQuery1.Open();
        const std::string shown = CurrentEmployee();
        // The employee list is the filtered wwQuery1; the loop leaves it at Eof, so the query is
        // put back on the employee shown, if one was.
        for (wwQuery1.First(); !wwQuery1.Eof(); wwQuery1.Next()) employees.push_back(wwQuery1.FieldByName("EMP_NO").AsString());
        if (!shown.empty()) wwQuery1.Locate("EMP_NO", {db::Value::Text(shown)});
        ui::QtReporter reporter(this);
        shell::RecalculateShareGains(conn_, state_, employees, reporter);
        // If the tab changes, currentChanged reloads as well; the explicit ReloadRows covers the
        // case where tab 0 was already in view.
        PageControl1->setCurrentIndex(0);
        ReloadRows();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TFormShare::wwTable1BeforePost(db::Dataset& ds)
{
    const std::string section = Section();
    std::optional<shell::ShareGains> gains;
    try {
        // The section of the tab in view decides which gains are computed from the row's figures;
        // a range_error is rethrown as db::Error with the same text.
        gains = shell::SectionGains(section, shell::FiguresOf(ds), shell::GainRule::Entry);
    } catch (const std::range_error& e) {
        throw db::Error(e.what());
    }
    if (!gains) return;  // the remarks tab computes nothing
    shell::WriteGains(ds, *gains);
    // A row that acquired shares must name its plan type.
    if (ds.FieldByName("NUM_SHARE_ACQ").AsFloat() != 0 && ds.FieldByName("SHARE_TYPE").AsString().empty())
        throw db::Error(shell::kBlankShareType);
    // A negative gross gain is only reported; the row still posts.
    if (gains->grossGain < core::Currency()) ui::CurrentDialogs().Information(shell::kNegativeGain);
}

void TFormShare::keyPressEvent(QKeyEvent* event)
{
    // Esc closes the form as Close does (an open cell editor takes its own Esc
    // first); done() asks about a row still in edit.
    QDialog::keyPressEvent(event);
}

bool TFormShare::eventFilter(QObject* watched, QEvent* event)
{
    // The code box enters with false and the name box with true; the event still goes on to the
    // base filter.
    if (event->type() == QEvent::FocusIn) {
        if (watched == wwDBLookupCombo1) EnterBox(false);
        else if (watched == wwDBLookupCombo2) EnterBox(true);
    }
    return QDialog::eventFilter(watched, event);
}

void TFormShare::done(int r)
{
    // FormClose: a row being edited is saved or given up first.
    const auto st = wwTable1.GetState();
    // Confirm posts the row; declining cancels it. A failed post keeps the dialog open.
    if (st == db::Dataset::State::Edit || st == db::Dataset::State::Insert) {
        if (ui::CurrentDialogs().Confirm(shell::kSaveShareRecord)) {
            try {
                wwTable1.Post();
            } catch (const std::exception& e) {
                ShowError(e);
                return;  // the row stays in edit; the form stays open
            }
        } else {
            wwTable1.Cancel();
        }
    }
    // Both datasets are closed before the base class ends the dialog.
    wwQuery1.Close();
    wwTable1.Close();
    QDialog::done(r);
}
