/*
 * Maintains the allowance and deduction codes (ALLOWNCE) of the sign-in basis year through a grid
 * and a detail panel. Typing in the panel goes through ControlChanged into the live dataset, and
 * LoadPanel fills the panel back from the current row on each scroll or return to Browse; loading_
 * keeps those two from feeding each other. The dataset events do the side writes: BeforePost or
 * BeforeDelete begins the form's own transaction, checks the row and takes a TRNNO number, and
 * AfterPost or AfterDelete writes RTABLE report columns and GLBODY ledger lines, then commits. Any
 * failure rolls that transaction back and reopens the list. Messages gathered during a post appear
 * only after its commit.
 */
#include "shell/form_allow_code.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <optional>

#include "platform/core/text.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/ui/cell_delegates.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "platform/ui/modal.h"
#include "shell/sql_helpers.h"
#include "platform/ui/qt_text.h"

using db::Value;

namespace shell {

// Built once on first call and shared by the grid's cell editor and the panel combo, in this
// order; the last entry stores an empty text, so a blank IS_TAX is shown as "Undefined item".
const std::vector<ListChoice>& TaxLineChoices()
{
    static const std::vector<ListChoice> list{
        {"1. Gross Salary", "1"},
        {"2. Bonus", "2"},
        {"3. Director fees", "3"},
        {"4. Commission", "4"},
        {"41.Commission - Preceeding Year Income", "41"},
        {"5. Pension", "5"},
        {"61. Allowance - Transport", "61"},
        {"62. Allowance - Entertainment", "62"},
        {"63. Allowance - Other", "6"},  // the build reads other allowances as line 6
        {"9.  Oversea Contribution by Employer", "9"},
        {"71. Gratuity", "71"},
        {"72. Compensation for Loss Office", "72"},
        {"73. Notice Pay$  (By Employer)", "73"},
        {"74. Ex-gratia payment$", "74"},
        {"75. Gratuity - Other payment", "75"},
        {"12. Benefit In Kinds", "12"},
        {"0. Not Taxable", "0"},
        {"99. Other Fund Contribution", "99"},
        {"Undefined item", ""},
    };
    return list;
}

// The panel combo puts a blank item before these (FillList with blankFirst true), so an empty
// BFIELD still finds a matching item.
const std::vector<ListChoice>& BenefitChoices()
{
    // Stored values are IRDX8A column names, spelled as the columns are named.
    static const std::vector<ListChoice> list{
        {"Interest Payment", "INTEREST_PAYMENT"},
        {"Life Insurance", "LIFE_INSURANCE"},
        {"Free Holiday", "FREE_HOLIDAY"},
        {"Driver Benefit", "DRIVER"},
        {"Rent Paid By Employee", "AV/RENT_EMPLOYEE"},
        {"Education Expenses", "EDUCATIOANL_EXPENSE"},
        {"Non monetory  Award", "NON_MONETORY_AWARD"},
        {"Club Fees", "CLUD_FEE"},
        {"Asset Gains", "ASSET_GAIN"},
        {"Vehicle Costs", "VEHICLE_COST"},
        {"CAR_BENEFIT", "CAR_BENEFIT"},
        {"OTHER_BENEFIT", "OTHER_BENEFIT"},
    };
    return list;
}

// Linear search by stored value; when nothing matches, the stored text itself is returned, e.g.
// "7" with the tax list gives "7".
QString CaptionOf(const std::vector<ListChoice>& list, std::string_view stored)
{
    for (const ListChoice& c : list)
        if (stored == c.stored) return QString::fromUtf8(c.caption);
    return QString::fromStdString(std::string(stored));
}

// An exact, case-sensitive match against five codes; wwTableAllowanceBeforeDelete refuses to
// delete any of them.
bool IsFundDeductionCode(std::string_view code)
{
    for (const char* fund : {"COMC", "CDAC", "MOSQ", "SINDA", "EUCF"})
        if (code == fund) return true;
    return false;
}

}  // namespace shell

namespace {

// The item passed to HasUserRight with "W" to decide whether this user may change codes.
constexpr const char* kRightItem = "AllowanceDeductionTable1";
// Every RTABLE read, write and delete here is filtered on this DATABASE1 value, so catalogue rows
// of other forms that share a number are never touched.
constexpr const char* kReportDatabase = "ALLW";  // the report columns this form owns in RTABLE

using ui::Q;

// Trailing blanks are trimmed first, so "  " becomes NULL and "AB  " becomes "AB".
Value TextOrNull(const std::string& s)
{
    std::string_view t = core::RTrimBlanks(s);
    return t.empty() ? Value::Null() : Value::Text(t);
}

// True only in Edit or Insert on an open dataset; it decides whether Save, Cancel and the closing
// question apply.
bool Editing(const db::Dataset& ds)
{
    return ds.Active() && (ds.GetState() == db::Dataset::State::Edit || ds.GetState() == db::Dataset::State::Insert);
}

// Reads the first column of the first row; a result with no row gives 0.
int64_t ScalarInt(db::Connection& c, const std::string& sql, const std::vector<std::pair<std::string, Value>>& params)
{
    db::Query q(c);
    q.SetSql(sql);
    for (const auto& [name, v] : params) q.ParamByName(name).SetValue(v);
    q.Open();
    const int64_t n = q.Eof() ? 0 : q.Fields(0).AsInteger();
    q.Close();
    return n;
}

// Takes the next report column number. Runs inside the post's transaction,
// which holds the write lock, so the read and the write cannot interleave with
// another user's.
int TakeReportColumnNo(db::Connection& c)
{
    // TRNNO is a counter table; its row count tells whether the counter exists yet.
    const int64_t rows = ScalarInt(c, "SELECT COUNT(*) FROM TRNNO", {});
    int64_t last = ScalarInt(c, "SELECT MAX(TRNNO) FROM TRNNO", {});
    // Example: no counter, ALLOWNCE's highest TRNNO 14 and RTABLE's highest ALLW number 17 insert
    // and return 18; with a counter holding 17 the counter is set to 18 and 18 is returned.
    if (rows == 0) {
        // No counter yet: start after the highest number in use.
        last = std::max(ScalarInt(c, "SELECT MAX(TRNNO) FROM ALLOWNCE", {}),
                        ScalarInt(c, "SELECT MAX(NO) FROM RTABLE WHERE DATABASE1 = :DB", {{"DB", Value::Text(kReportDatabase)}}));
        c.Execute("INSERT INTO TRNNO (TRNNO) VALUES (:N)", {{"N", Value::Int(last + 1)}});
    } else {
        // No WHERE clause: every row of TRNNO takes the new value.
        c.Execute("UPDATE TRNNO SET TRNNO = :N", {{"N", Value::Int(last + 1)}});
    }
    // The value returned is the one just stored, so the next call continues after it.
    return static_cast<int>(last + 1);
}

// Whether the payroll transactions hold the code in a period of the range.
bool CodeInTransactions(db::Connection& c, const std::string& code, const std::string& from, const std::string& to)
{
    // GROUP BY gives at most one row for the code, and Eof then means the code has no pay item in
    // the range; the periods are compared as text, e.g. "202401" to "202412".
    db::Query QueryTrxAllw(c);
    shell::ApplyTablePassword(QueryTrxAllw);
    QueryTrxAllw.SqlAdd("SELECT ALLW_DED_CODE FROM P_DTRXAW");
    QueryTrxAllw.SqlAdd("WHERE PERIOD >= :period1 AND PERIOD <= :period2 AND ALLW_DED_CODE = :ALLW");
    QueryTrxAllw.SqlAdd("GROUP BY ALLW_DED_CODE");
    QueryTrxAllw.ParamByName("period1").SetAsString(from);
    QueryTrxAllw.ParamByName("period2").SetAsString(to);
    QueryTrxAllw.ParamByName("ALLW").SetAsString(code);
    QueryTrxAllw.Open();
    const bool found = !QueryTrxAllw.Eof() && QueryTrxAllw.FieldByName("ALLW_DED_CODE").AsString() == code;
    QueryTrxAllw.Close();
    return found;
}

// A debit/credit side and a line; used for a GLBODY row and for a GLHEADER match.
struct LedgerLine {
    std::string debitCredit, line;
};

// The first GLBODY line of a code, in the order of its ALLOW_DED_CODE;DEBIT_CREDIT index.
std::optional<LedgerLine> FirstLedgerLine(db::Connection& c, const std::string& code)
{
    // Empty when the code has no GLBODY row; LedgerStep changes or deletes only this first row and
    // leaves any others as they are.
    db::Query q(c);
    q.SetSql("SELECT DEBIT_CREDIT, LINE FROM GLBODY WHERE ALLOW_DED_CODE = :CODE ORDER BY DEBIT_CREDIT, LINE");
    q.ParamByName("CODE").SetAsString(code);
    q.Open();
    std::optional<LedgerLine> r;
    if (!q.Eof()) r = LedgerLine{q.Fields(0).AsString(), q.Fields(1).AsString()};
    q.Close();
    return r;
}

// The WHERE part that finds one GLBODY row by its unique key (an empty text is NULL).
constexpr const char* kLedgerKey =
    "WHERE ALLOW_DED_CODE = :OLDCODE"
    " AND (DEBIT_CREDIT = :OLDDC OR (DEBIT_CREDIT IS NULL AND :OLDDC IS NULL))"
    " AND (LINE = :OLDLINE OR (LINE IS NULL AND :OLDLINE IS NULL))";

// A list column's choices for the grid's cell editor.
std::vector<ui::Choice> CellChoices(const std::vector<shell::ListChoice>& list)
{
    // Converts to the ui::Choice form the ChoiceDelegate takes, caption first, stored value
    // second.
    std::vector<ui::Choice> out;
    for (const auto& ch : list) out.push_back({QString::fromUtf8(ch.caption), QString::fromUtf8(ch.stored)});
    return out;
}

void FillList(QComboBox* c, const std::vector<shell::ListChoice>& list, bool blankFirst)
{
    // The blank item carries empty data, so choosing it stores an empty text.
    if (blankFirst) c->addItem(QString(), QString());
    for (const auto& ch : list) c->addItem(QString::fromUtf8(ch.caption), QString::fromUtf8(ch.stored));
}

// findData gives -1 for a value not in the list, and setCurrentIndex(-1) clears the selection.
void ShowStored(QComboBox* c, const std::string& stored)
{
    const int i = c->findData(Q(stored));
    c->setCurrentIndex(i);
    // A value the list does not offer is still shown as it is stored.
    c->setPlaceholderText(i < 0 ? Q(stored) : QString());
}

}  // namespace

// year_ is the first four characters of BasisYear, e.g. "202406" gives "2024"; ALLOWNCE rows are
// read and written under it.
TFormAllowCode::TFormAllowCode(db::Connection& conn, shell::TSignInState& state, QWidget* parent)
    : QDialog(parent), wwTableAllowance(conn), state_(state), conn_(conn)
{
    year_ = state_.BasisYear.substr(0, 4);
    BuildForm();

    // Hooks are set before the grid gets the dataset and before FormCreate opens it, so every
    // event from the first open reaches the form.
    wwTableAllowance.OnNewRecord = [this](db::Dataset& d) { wwTableAllowanceNewRecord(d); };
    wwTableAllowance.AfterInsert = [this](db::Dataset& d) { wwTableAllowanceAfterInsert(d); };
    wwTableAllowance.BeforeEdit = [this](db::Dataset& d) { wwTableAllowanceBeforeEdit(d); };
    wwTableAllowance.BeforePost = [this](db::Dataset& d) { wwTableAllowanceBeforePost(d); };
    wwTableAllowance.AfterPost = [this](db::Dataset& d) { wwTableAllowanceAfterPost(d); };
    wwTableAllowance.AfterCancel = [this](db::Dataset& d) { wwTableAllowanceAfterCancel(d); };
    wwTableAllowance.BeforeDelete = [this](db::Dataset& d) { wwTableAllowanceBeforeDelete(d); };
    wwTableAllowance.AfterDelete = [this](db::Dataset& d) { wwTableAllowanceAfterDelete(d); };
    wwTableAllowance.AfterScroll = [this](db::Dataset& d) { wwTableAllowanceAfterScroll(d); };
    wwDBGrid1->SetDataset(&wwTableAllowance);
    // Returning to Browse (after a post, cancel or reopen) refills the panel from the current row.
    observer_ = wwTableAllowance.AddObserver([this](db::Dataset& d) {
        if (d.GetState() == db::Dataset::State::Browse) LoadPanel();
    });

    // Runs last because it needs the built widgets and the hooks in place.
    FormCreate();
}

TFormAllowCode::~TFormAllowCode()
{
    // A destructor must not throw, so a failing cancel is ignored.
    try {
        if (Editing(wwTableAllowance)) wwTableAllowance.Cancel();
    } catch (const std::exception&) {
    }
    // Drops any transaction level still held, e.g. after a post that failed between BeforePost and
    // AfterPost.
    RollbackOwnTransaction();
    // The observer and two hooks are removed so events raised while the member dataset is torn
    // down after this body do not reach LoadPanel.
    wwTableAllowance.RemoveObserver(observer_);
    wwTableAllowance.AfterScroll = nullptr;
    wwTableAllowance.AfterCancel = nullptr;
}

// ---------------------------------------------------------------- layout

void TFormAllowCode::BuildForm()
{
    setObjectName("FormAllowCode");
    setWindowTitle("Allowance / Deduction Code Maintenance");
    auto* main = new QVBoxLayout(this);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(0, 0, 0, 0);
    LabelSearch = new QLabel("Search Code :", Panel1);
    wwIncrementalSearch1 = new QLineEdit(Panel1);
    wwIncrementalSearch1->setObjectName("wwIncrementalSearch1");
    // Eight characters, the same as DBEditCode; wwKeyCombo1Change switches to 30 when searching by
    // description.
    wwIncrementalSearch1->setMaxLength(8);
    // Wide enough for fourteen "W" characters of the current font.
    wwIncrementalSearch1->setMinimumWidth(wwIncrementalSearch1->fontMetrics().horizontalAdvance(QString(14, 'W')));
    LabelSorted = new QLabel("Sorted by", Panel1);
    wwKeyCombo1 = new QComboBox(Panel1);
    wwKeyCombo1->setObjectName("wwKeyCombo1");
    // The item data is the column name; wwKeyCombo1Change and OpenCodes read it back.
    wwKeyCombo1->addItem("Code", "ALLOW_CODE");
    wwKeyCombo1->addItem("Description", "DESC");
    LabelFixedCol = new QLabel("Fixed Col", Panel1);
    SpinEdit1 = new QSpinBox(Panel1);
    SpinEdit1->setObjectName("SpinEdit1");
    // At most five fixed columns; SpinEdit1Change clamps further to the grid's column count.
    SpinEdit1->setRange(0, 5);
    top->addWidget(LabelSearch);
    top->addWidget(wwIncrementalSearch1);
    top->addSpacing(16);
    top->addWidget(LabelSorted);
    top->addWidget(wwKeyCombo1);
    top->addStretch(1);
    top->addWidget(LabelFixedCol);
    top->addWidget(SpinEdit1);
    main->addWidget(Panel1);

    wwDBGrid1 = new ui::DataGrid(this);
    wwDBGrid1->setObjectName("wwDBGrid1");
    wwDBGrid1->SetColumns({
        {"ALLOW_CODE", "Code", 16, true},
        {"DESC", "Description", 34},
        {"IS_TAX", "TAX", 32},  // wide enough for the longer tax line captions
        {"BFIELD", "Benefit In Kind", 30},
    });
    // Indexes 2 and 3 are IS_TAX and BFIELD in SetColumns order; SpinEdit1Change copies the
    // delegates to the fixed-column view by the same indexes, so reordering columns means changing
    // both places.
    wwDBGrid1->setItemDelegateForColumn(2, new ui::ChoiceDelegate(CellChoices(shell::TaxLineChoices()), false, wwDBGrid1));
    wwDBGrid1->setItemDelegateForColumn(3, new ui::ChoiceDelegate(CellChoices(shell::BenefitChoices()), true, wwDBGrid1));
    // Two title lines.
    wwDBGrid1->horizontalHeader()->setMinimumHeight(2 * wwDBGrid1->fontMetrics().height() + 8);
    wwDBGrid1->horizontalHeader()->setStretchLastSection(true);
    // Room for fifteen rows of the default height.
    wwDBGrid1->setMinimumHeight(15 * wwDBGrid1->verticalHeader()->defaultSectionSize());
    int gridWidth = 0;
    // Adds up the four column widths so the grid opens without a horizontal scroll bar.
    for (int i = 0; i < 4; ++i) gridWidth += wwDBGrid1->columnWidth(i);
    wwDBGrid1->setMinimumWidth(gridWidth + wwDBGrid1->verticalScrollBar()->sizeHint().width() + 8);
    // The viewport filter catches right presses and double clicks for eventFilter; the grid filter
    // catches Resize to re-place the fixed columns.
    wwDBGrid1->viewport()->installEventFilter(this);
    wwDBGrid1->installEventFilter(this);
    main->addWidget(wwDBGrid1, 1);

    GroupDetail = new QGroupBox("Code", this);
    GroupDetail->setObjectName("GroupDetail");
    auto* g = new QGridLayout(GroupDetail);
    DBEditCode = new QLineEdit(GroupDetail);
    DBEditCode->setObjectName("DBEditCode");
    DBEditCode->setMaxLength(8);
    DBEditDesc = new QLineEdit(GroupDetail);
    DBEditDesc->setObjectName("DBEditDesc");
    DBEditDesc->setMaxLength(30);
    wwDBComboBox2 = new QComboBox(GroupDetail);
    wwDBComboBox2->setObjectName("wwDBComboBox2");
    // The tax list has no blank item, so an empty IS_TAX matches "Undefined item" instead.
    FillList(wwDBComboBox2, shell::TaxLineChoices(), false);
    wwDBComboBoxBenefit = new QComboBox(GroupDetail);
    wwDBComboBoxBenefit->setObjectName("wwDBComboBoxBenefit");
    FillList(wwDBComboBoxBenefit, shell::BenefitChoices(), true);
    wwDBLookupComboGL = new QComboBox(GroupDetail);
    wwDBLookupComboGL->setObjectName("wwDBLookupComboGL");
    // Typed accounts are never added to the list; wwDBLookupComboGLChange checks them against
    // GLCODE.
    wwDBLookupComboGL->setEditable(true);
    wwDBLookupComboGL->setInsertPolicy(QComboBox::NoInsert);
    wwDBLookupComboGL->lineEdit()->setMaxLength(30);
    LabelGLDesc = new QLabel(GroupDetail);
    LabelGLDesc->setObjectName("LabelGLDesc");
    BtnSave = new QPushButton("Save", GroupDetail);
    BtnSave->setObjectName("BtnSave");
    BtnCancel = new QPushButton("Cancel", GroupDetail);
    BtnCancel->setObjectName("BtnCancel");
    g->addWidget(new QLabel("Code", GroupDetail), 0, 0);
    g->addWidget(DBEditCode, 0, 1);
    g->addWidget(new QLabel("Description", GroupDetail), 0, 2);
    g->addWidget(DBEditDesc, 0, 3);
    g->addWidget(new QLabel("Tax line", GroupDetail), 1, 0);
    g->addWidget(wwDBComboBox2, 1, 1);
    g->addWidget(new QLabel("Benefit In Kind", GroupDetail), 1, 2);
    g->addWidget(wwDBComboBoxBenefit, 1, 3);
    g->addWidget(new QLabel("GL Account#", GroupDetail), 2, 0);
    g->addWidget(wwDBLookupComboGL, 2, 1);
    g->addWidget(LabelGLDesc, 2, 2, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnSave);
    buttons->addWidget(BtnCancel);
    g->addLayout(buttons, 3, 0, 1, 4);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    main->addWidget(GroupDetail);

    Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    auto* bottom = new QHBoxLayout(Panel2);
    bottom->setContentsMargins(0, 0, 0, 0);
    // Shown only to users who may change codes (FormCreate).
    LabelKeys = new QLabel("   <F4>/<Right Click>  - Delete  code   <Insert>/<Double Click> - Add Code      ", Panel2);
    LabelKeys->setTextFormat(Qt::PlainText);
    BitBtn1 = new QPushButton("Close", Panel2);
    BitBtn1->setObjectName("BitBtn1");
    bottom->addWidget(LabelKeys);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    main->addWidget(Panel2);

    // Enter moves on like Tab, so no button may take it as a click.
    for (QPushButton* b : {BtnSave, BtnCancel, BitBtn1}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    connect(wwKeyCombo1, &QComboBox::currentIndexChanged, this, [this] { wwKeyCombo1Change(); });
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this](int n) { SpinEdit1Change(n); });
    ui::ConnectIncrementalSearch(*wwIncrementalSearch1, *wwDBGrid1);
    connect(wwDBGrid1, &ui::DataGrid::keyDown, this, [this](QKeyEvent* e) { wwDBGrid1KeyDown(e); });
    // Each panel control writes to its field through ControlChanged; while LoadPanel fills the
    // controls, loading_ makes these signals do nothing.
    connect(DBEditCode, &QLineEdit::textChanged, this, [this](const QString& t) { ControlChanged("ALLOW_CODE", t); });
    connect(DBEditDesc, &QLineEdit::textChanged, this, [this](const QString& t) { ControlChanged("DESC", t); });
    connect(wwDBComboBox2, &QComboBox::currentIndexChanged, this, [this](int i) {
        // ShowStored may set index -1 for a value outside the list, and that must not write
        // anything.
        if (i >= 0) ControlChanged("IS_TAX", wwDBComboBox2->itemData(i).toString());
    });
    connect(wwDBComboBoxBenefit, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0) ControlChanged("BFIELD", wwDBComboBoxBenefit->itemData(i).toString());
    });
    // activated covers a pick from the list and editingFinished covers typed text; when both fire,
    // the second returns early because the field already holds the account.
    connect(wwDBLookupComboGL, &QComboBox::activated, this, [this] { wwDBLookupComboGLChange(); });
    connect(wwDBLookupComboGL->lineEdit(), &QLineEdit::editingFinished, this, [this] { wwDBLookupComboGLChange(); });
    connect(BtnSave, &QPushButton::clicked, this, [this] { PostCode(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { CancelCode(); });
    // Close goes through reject and so through done, which asks about unsaved changes.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { reject(); });
}

// ---------------------------------------------------------------- opening

void TFormAllowCode::FormCreate()
{
    auto& dialogs = ui::CurrentDialogs();
    {
        // Only warns when the company parameters of the basis year are missing; the form still
        // opens.
        db::Query para(conn_);
        shell::ApplyTablePassword(para);
        para.SetSql("SELECT \"YEAR\" FROM PAYPARA1 WHERE \"YEAR\" = :YEAR");
        para.ParamByName("YEAR").SetAsString(state_.BasisYear);
        para.Open();
        const bool found = !para.Eof();
        para.Close();
        if (!found) dialogs.Information("Company Setup undefined !");
    }

    // A view-only user, or one refused the right, gets the list read-only; the
    // query is then not even opened live, so nothing can be written through it.
    canModify_ = state_.ViewDataFlag != "T" && shell::HasUserRight(conn_, "Allowance", kRightItem, "W", state_.LoginUserId);
    OpenCodes();
    canModify_ = canModify_ && wwTableAllowance.CanModify();

    wwDBGrid1->SetReadOnly(!canModify_);
    if (canModify_) {
        // A double-click adds a code (or opens a list column's editor), so it never starts a plain edit.
        wwDBGrid1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
    }
    LabelKeys->setVisible(canModify_);
    // The GL list is filled before LoadPanel so the panel's account combo can show the row's
    // account.
    FillGLAccounts();
    LoadPanel();
}

void TFormAllowCode::FormShow()
{
    wwDBGrid1->setFocus();
    // Each showing starts sorted by code; when the combo already shows Code no change signal
    // fires, so the search field is set here directly.
    const int i = wwKeyCombo1->findData("ALLOW_CODE");
    if (wwKeyCombo1->currentIndex() != i) wwKeyCombo1->setCurrentIndex(i);
    else wwDBGrid1->SetSearchField(orderField_);
}

void TFormAllowCode::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Shows from the window system, such as a restore, are skipped; a program show resets closed_
    // so done runs its close checks again.
    if (!event->spontaneous()) {
        closed_ = false;
        FormShow();
    }
}

void TFormAllowCode::OpenCodes(const std::string& locateCode)
{
    // Closed and rebuilt each time, so a change of order or a post always reads fresh rows.
    wwTableAllowance.Close();
    wwTableAllowance.SqlClear();
    wwTableAllowance.SqlAdd("SELECT * FROM ALLOWNCE WHERE \"YEAR\" = :YEAR");
    // The order column comes from the picker's fixed list, never from typed text.
    wwTableAllowance.SqlAdd(orderField_ == "DESC" ? "ORDER BY \"DESC\", ALLOW_CODE" : "ORDER BY ALLOW_CODE");
    wwTableAllowance.ParamByName("YEAR").SetAsString(year_);
    // Read-only users get a query that is not live, so nothing can be written through the grid.
    wwTableAllowance.SetRequestLive(canModify_);
    wwTableAllowance.Open();
    // Reads every row now: a result left half-read would keep an old snapshot of
    // the database open, and a later write of this user would be refused.
    wwTableAllowance.RecordCount();
    // Without a code the list stays on its first row; Locate finds the reopened row of an edited
    // or new code.
    if (!locateCode.empty()) wwTableAllowance.Locate("ALLOW_CODE", {Value::Text(locateCode)});
    // The grid model is reloaded because the dataset underneath was closed and reopened.
    wwDBGrid1->gridModel().Reload();
    LoadPanel();
}

// ---------------------------------------------------------------- panel

void TFormAllowCode::LoadPanel()
{
    // Setting the controls below fires their change signals, and ControlChanged ignores them while
    // loading_ is set.
    if (loading_) return;
    loading_ = true;
    const bool active = wwTableAllowance.Active();
    const bool inserting = active && wwTableAllowance.GetState() == db::Dataset::State::Insert;
    // A row being inserted counts as a row even when the table is empty; with no row every control
    // is cleared.
    const bool hasRow = active && (inserting || !wwTableAllowance.IsEmpty());
    auto text = [&](const char* f) { return hasRow ? wwTableAllowance.FieldByName(f).AsString() : std::string(); };

    DBEditCode->setText(Q(text("ALLOW_CODE")));
    DBEditDesc->setText(Q(text("DESC")));
    ShowStored(wwDBComboBox2, text("IS_TAX"));
    ShowStored(wwDBComboBoxBenefit, text("BFIELD"));
    wwDBLookupComboGL->setEditText(Q(text("GLCODE")));
    ShowGLDescription(text("GLCODE"));

    // The code is the row's key: typed only while the row is new.
    DBEditCode->setReadOnly(!(canModify_ && inserting));
    // Description, lists and account are editable whenever there is a row; the first change puts
    // the dataset into Edit.
    DBEditDesc->setReadOnly(!(canModify_ && hasRow));
    for (QWidget* w : {static_cast<QWidget*>(wwDBComboBox2), static_cast<QWidget*>(wwDBComboBoxBenefit),
                       static_cast<QWidget*>(wwDBLookupComboGL)})
        w->setEnabled(canModify_ && hasRow);
    GroupDetail->setTitle(inserting ? "New code" : "Code");
    loading_ = false;
    // Called after loading_ is cleared so the buttons follow the state that was just shown.
    UpdateButtons();
}

void TFormAllowCode::UpdateButtons()
{
    // Save and Cancel are hidden for read-only users and enabled only while a change is pending.
    const bool editing = Editing(wwTableAllowance);
    BtnSave->setEnabled(canModify_ && editing);
    BtnCancel->setEnabled(canModify_ && editing);
    BtnSave->setVisible(canModify_);
    BtnCancel->setVisible(canModify_);
}

void TFormAllowCode::ControlChanged(const char* field, const QString& value)
{
    // Filling the panel, a read-only user or a closed dataset writes nothing.
    if (loading_ || !canModify_ || !wwTableAllowance.Active()) return;
    try {
        db::Field& f = wwTableAllowance.FieldByName(field);
        if (wwTableAllowance.GetState() == db::Dataset::State::Browse) {
            if (wwTableAllowance.IsEmpty()) return;
            // Compared after trimming trailing blanks, so typing "ABC " over a stored "ABC" does
            // not start an edit.
            if (f.AsString() == core::RTrimBlanks(value.toStdString())) return;  // nothing changed
            wwTableAllowance.Edit();
        }
        f.SetAsString(value.toStdString());
    } catch (const std::exception& e) {
        // Errors from Edit or the field are shown here, not passed on, since this runs from a
        // control signal.
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
    }
    UpdateButtons();
}

void TFormAllowCode::FillGLAccounts()
{
    // The caller's loading_ is saved and restored so a refill inside a guarded step keeps the
    // guard.
    const bool was = loading_;
    loading_ = true;
    const QString keep = wwDBLookupComboGL->currentText();
    wwDBLookupComboGL->clear();
    // The empty first item lets the user clear the account.
    wwDBLookupComboGL->addItem(QString());
    db::Query q(conn_);
    q.SetSql("SELECT GLCODE, \"DESC\" FROM GLCODE ORDER BY GLCODE");
    q.Open();
    for (; !q.Eof(); q.Next()) {
        wwDBLookupComboGL->addItem(Q(q.Fields(0).AsString()));
        // The account description rides along as the item's tooltip.
        wwDBLookupComboGL->setItemData(wwDBLookupComboGL->count() - 1, Q(q.Fields(1).AsString()), Qt::ToolTipRole);
    }
    q.Close();
    // clear() loses the typed text, so it is put back.
    wwDBLookupComboGL->setEditText(keep);
    loading_ = was;
}

void TFormAllowCode::ShowGLDescription(const std::string& account)
{
    // An empty or unknown account leaves the label blank.
    QString desc;
    if (!account.empty()) {
        db::Query q(conn_);
        q.SetSql("SELECT \"DESC\" FROM GLCODE WHERE GLCODE = :GL");
        q.ParamByName("GL").SetAsString(account);
        q.Open();
        if (!q.Eof()) desc = Q(q.Fields(0).AsString());
        q.Close();
    }
    LabelGLDesc->setText(desc);
}

void TFormAllowCode::wwDBLookupComboGLChange()
{
    if (loading_ || !canModify_ || !wwTableAllowance.Active()) return;
    // Trimmed text is compared with the stored account, so surrounding spaces alone never start an
    // edit.
    const QString account = wwDBLookupComboGL->currentText().trimmed();
    const bool hasRow = wwTableAllowance.GetState() == db::Dataset::State::Insert || !wwTableAllowance.IsEmpty();
    if (!hasRow) return;
    const std::string stored = wwTableAllowance.FieldByName("GLCODE").AsString();
    if (account.toStdString() == stored) return;
    // An unknown account is refused and the combo shows the stored one again; loading_ keeps that
    // reset from writing. An empty account is allowed and clears GLCODE, and LedgerStep then
    // removes the ledger line.
    if (!account.isEmpty() && wwDBLookupComboGL->findText(account, Qt::MatchExactly) < 0 &&
        !wwDBLookupComboGLNotInList(account)) {
        loading_ = true;
        wwDBLookupComboGL->setEditText(Q(stored));
        loading_ = false;
        return;
    }
    ControlChanged("GLCODE", account);
    ShowGLDescription(account.toStdString());
}

bool TFormAllowCode::wwDBLookupComboGLNotInList(const QString& account)
{
    // Someone may have just added the account: look again before refusing it.
    FillGLAccounts();
    // Returns true when the refreshed list now has the account, so the caller stores it.
    if (wwDBLookupComboGL->findText(account, Qt::MatchExactly) >= 0) return true;
    ui::CurrentDialogs().Warning("GL Account# not defined !");
    return false;
}

// ---------------------------------------------------------------- grid

void TFormAllowCode::wwDBGrid1KeyDown(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Enter moves on as Tab does.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(wwDBGrid1, &tab);
        event->accept();
        return;
    }
    case Qt::Key_Insert:
        // For read-only users Insert and F4 are left unaccepted and do nothing here.
        if (!canModify_) return;
        AddCode();
        event->accept();
        return;
    case Qt::Key_F4:
        if (!canModify_) return;
        DeleteCode();
        event->accept();
        return;
    default:
        return;
    }
}

void TFormAllowCode::wwDBGrid1DblClick(int column)
{
    if (!canModify_) return;
    const auto& cols = wwDBGrid1->gridModel().columns();
    // Of the four columns only IS_TAX starts with "IS"; a double click on any other column, or
    // outside the columns (-1), adds a code.
    const std::string field = column >= 0 && column < static_cast<int>(cols.size()) ? cols[column].field : std::string();
    if (field.rfind("IS", 0) == 0) {
        // A list column: the double-click picks from its list.
        const QModelIndex at = wwDBGrid1->model()->index(wwDBGrid1->currentIndex().row(), column);
        if (at.isValid()) wwDBGrid1->edit(at);
        return;
    }
    AddCode();
}

void TFormAllowCode::wwDBGrid1MouseDown(Qt::MouseButton button, int row)
{
    // Only the right button deletes, and only for users who may change codes.
    if (!canModify_ || button != Qt::RightButton) return;
    // The row under the mouse is the one asked about.
    if (row >= 0 && !wwDBGrid1->gridModel().MoveTo(row)) return;
    // A press below the last row (row -1) skips the move and asks about the current row.
    DeleteCode();
}

bool TFormAllowCode::eventFilter(QObject* watched, QEvent* event)
{
    // Both the grid and the fixed-column overlay handle the mouse the same way; view is the one
    // clicked, so rowAt and columnAt use its own coordinates.
    if (watched == wwDBGrid1->viewport() || (frozen_ && watched == frozen_->viewport())) {
        auto* view = watched == wwDBGrid1->viewport() ? static_cast<QTableView*>(wwDBGrid1) : frozen_;
        if (event->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::RightButton) {
                wwDBGrid1MouseDown(m->button(), view->rowAt(m->position().toPoint().y()));
                // Returning true swallows the press so the view does not act on it too.
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::LeftButton) {
                wwDBGrid1DblClick(view->columnAt(m->position().toPoint().x()));
                return true;
            }
        }
    } else if (watched == wwDBGrid1 && event->type() == QEvent::Resize) {
        // The overlay sits on the grid's left edge and must follow its size.
        UpdateFrozenGeometry();
    }
    return QDialog::eventFilter(watched, event);
}

void TFormAllowCode::wwKeyCombo1Change()
{
    const std::string field = wwKeyCombo1->currentData().toString().toStdString();
    // Any other item data, such as that of no selection, changes nothing.
    if (field != "ALLOW_CODE" && field != "DESC") return;
    const bool byCode = field == "ALLOW_CODE";
    LabelSearch->setText(byCode ? "Search Code :" : "Search Desc :");
    wwIncrementalSearch1->setMaxLength(byCode ? 8 : 30);
    // The search label, length and field follow the combo even when the order stays the same.
    wwDBGrid1->SetSearchField(field);
    if (field == orderField_) return;
    try {
        // The dataset must leave Edit or Insert before it is reopened; if it cannot, the form's
        // own transaction is dropped and the old order stays.
        wwTableAllowance.CheckBrowseMode();
    } catch (const std::exception& e) {
        RollbackOwnTransaction();
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
        return;
    }
    orderField_ = field;
    // The current code is kept so the reopened list stays on the same row.
    const std::string here = wwTableAllowance.IsEmpty() ? std::string()
                                                        : wwTableAllowance.FieldByName("ALLOW_CODE").AsString();
    OpenCodes(here);
}

void TFormAllowCode::SpinEdit1Change(int fixedColumns)
{
    const int columns = wwDBGrid1->model()->columnCount();
    // Example: 5 asked with 4 columns gives 4; 0 hides the overlay without destroying it.
    fixedColumns_ = std::clamp(fixedColumns, 0, columns);
    if (fixedColumns_ == 0) {
        if (frozen_) frozen_->hide();
        return;
    }
    if (!frozen_) {
        // The fixed columns are a second view over the same rows, laid over the
        // grid's left edge; it shares the grid's current row and scrolls with it.
        frozen_ = new QTableView(wwDBGrid1);
        frozen_->setObjectName("FixedColumns");
        // The overlay shares the grid's model and selection model, so both show the same current
        // row.
        frozen_->setModel(wwDBGrid1->model());
        frozen_->setSelectionModel(wwDBGrid1->selectionModel());
        // Same delegates as the grid so the list columns show the same captions.
        frozen_->setItemDelegateForColumn(2, wwDBGrid1->itemDelegateForColumn(2));
        frozen_->setItemDelegateForColumn(3, wwDBGrid1->itemDelegateForColumn(3));
        frozen_->setFocusPolicy(Qt::NoFocus);
        frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        frozen_->setSelectionBehavior(QAbstractItemView::SelectRows);
        frozen_->setSelectionMode(QAbstractItemView::SingleSelection);
        frozen_->verticalHeader()->hide();
        frozen_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        frozen_->verticalHeader()->setDefaultSectionSize(wwDBGrid1->verticalHeader()->defaultSectionSize());
        frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        frozen_->horizontalHeader()->setFont(wwDBGrid1->horizontalHeader()->font());
        frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen_->setWordWrap(false);
        frozen_->setFrameShape(QFrame::NoFrame);
        frozen_->viewport()->installEventFilter(this);
        // The two vertical scroll bars drive each other, so the overlay and the grid scroll
        // together.
        connect(frozen_->verticalScrollBar(), &QScrollBar::valueChanged, wwDBGrid1->verticalScrollBar(),
                &QScrollBar::setValue);
        connect(wwDBGrid1->verticalScrollBar(), &QScrollBar::valueChanged, frozen_->verticalScrollBar(),
                &QScrollBar::setValue);
        connect(wwDBGrid1->horizontalHeader(), &QHeaderView::sectionResized, this,
                [this](int, int, int) { UpdateFrozenGeometry(); });
    }
    // The overlay shows only the first fixedColumns_ columns; the grid under it still holds them
    // all.
    for (int c = 0; c < columns; ++c) frozen_->setColumnHidden(c, c >= fixedColumns_);
    UpdateFrozenGeometry();
    frozen_->show();
    frozen_->raise();
}

void TFormAllowCode::UpdateFrozenGeometry()
{
    // Nothing to place while no overlay is shown.
    if (!frozen_ || fixedColumns_ == 0) return;
    int width = 0;
    // Example: first two columns 120 and 240 pixels wide and two fixed give an overlay 360 pixels
    // wide, capped at the viewport width.
    for (int c = 0; c < fixedColumns_; ++c) {
        frozen_->setColumnWidth(c, wwDBGrid1->columnWidth(c));
        width += wwDBGrid1->columnWidth(c);
    }
    frozen_->horizontalHeader()->setFixedHeight(wwDBGrid1->horizontalHeader()->height());
    const int frame = wwDBGrid1->frameWidth();
    // Offset by the grid's frame and tall enough for the header plus the viewport.
    frozen_->setGeometry(frame, frame, std::min(width, wwDBGrid1->viewport()->width()),
                         wwDBGrid1->viewport()->height() + wwDBGrid1->horizontalHeader()->height());
    frozen_->verticalScrollBar()->setValue(wwDBGrid1->verticalScrollBar()->value());
}

void TFormAllowCode::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter anywhere moves to the next control, as Tab does.
        focusNextChild();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------- actions

bool TFormAllowCode::AddCode()
{
    if (!canModify_ || !wwTableAllowance.Active()) return false;
    try {
        // A pending edit is settled first; Append then fires OnNewRecord and AfterInsert, which
        // set YEAR, IS_FUND and the new-code flag.
        wwTableAllowance.CheckBrowseMode();
        wwTableAllowance.Append();
    } catch (const std::exception& e) {
        RollbackOwnTransaction();
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
        return false;
    }
    LoadPanel();
    DBEditCode->setFocus();
    return true;
}

bool TFormAllowCode::PostCode()
{
    // Nothing pending counts as success, which FormCloseQuery relies on.
    if (!Editing(wwTableAllowance)) return true;
    const bool inserting = wwTableAllowance.GetState() == db::Dataset::State::Insert;
    try {
        wwTableAllowance.Post();
    } catch (const std::exception& e) {
        // A refusal keeps the row as typed; nothing of it reached the database.
        RollbackOwnTransaction();
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
        LoadPanel();
        return false;
    }
    // A new code shows in its place in the order, not at the end.
    if (inserting) OpenCodes(wwTableAllowance.FieldByName("ALLOW_CODE").AsString());
    return true;
}

void TFormAllowCode::CancelCode()
{
    if (Editing(wwTableAllowance)) wwTableAllowance.Cancel();
    LoadPanel();
}

bool TFormAllowCode::DeleteCode()
{
    if (!canModify_ || !wwTableAllowance.Active()) return false;
    if (wwTableAllowance.GetState() == db::Dataset::State::Insert) {
        // A row never posted is simply dropped.
        CancelCode();
        return true;
    }
    if (wwTableAllowance.IsEmpty()) return false;
    if (!ui::CurrentDialogs().Confirm("Are you sure to delete record ?", {}, ui::Icon::Warning)) return false;
    try {
        // A pending edit is dropped so the stored row is what gets deleted.
        if (wwTableAllowance.GetState() == db::Dataset::State::Edit) wwTableAllowance.Cancel();
        // Delete fires BeforeDelete and AfterDelete, which do the checks and the RTABLE clean-up.
        reportColumnNo_ = static_cast<int>(wwTableAllowance.FieldByName("TRNNO").AsInteger());
        wwTableAllowance.Delete();
    } catch (const std::exception& e) {
        RollbackOwnTransaction();
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- dataset events

void TFormAllowCode::wwTableAllowanceNewRecord(db::Dataset& ds)
{
    // Every new code belongs to the form's year and starts with IS_FUND "N".
    ds.FieldByName("YEAR").SetAsString(year_);
    ds.FieldByName("IS_FUND").SetAsString("N");
}

void TFormAllowCode::wwTableAllowanceAfterInsert(db::Dataset&)
{
    // BeforePost and AfterPost do the new-code work only while this flag holds.
    newCodeFlag_ = true;
    // The report column number is taken when the code is posted, inside the
    // post's transaction; a cancelled code never touches the counter.
    reportColumnNo_ = 0;
}

void TFormAllowCode::wwTableAllowanceBeforeEdit(db::Dataset& ds)
{
    // Remembered so BeforePost can put the code back if it was changed during the edit.
    editingCode_ = ds.FieldByName("ALLOW_CODE").AsString();
}

// True while a level started by BeginOwnTransaction is held.
bool TFormAllowCode::OwnTransactionActive() const { return ownTx_.has_value(); }

void TFormAllowCode::BeginOwnTransaction()
{
    // A level of its own, inside a transaction the caller may hold.
    if (!ownTx_) ownTx_.emplace(conn_);
}

// Drops the held transaction object without calling Commit.
void TFormAllowCode::RollbackOwnTransaction() { ownTx_.reset(); }

// ownTx_ is empty afterwards in every case; a failing commit is passed on to the caller.
void TFormAllowCode::CommitOwnTransaction()
{
    if (!ownTx_) return;
    try {
        ownTx_->Commit();
    } catch (...) {
        ownTx_.reset();
        throw;
    }
    ownTx_.reset();
}

void TFormAllowCode::RecoverAfterFailedWrite(const std::string& locateCode)
{
    // Messages of the failed post are thrown away with its work.
    pendingMessages_.clear();
    newCodeFlag_ = false;
    RollbackOwnTransaction();
    try {
        // Reopening shows the rows as the database holds them and goes back to the code.
        OpenCodes(locateCode);
    } catch (const std::exception&) {
        // The error that brought us here is the one the user sees.
    }
}

void TFormAllowCode::ShowPendingMessages()
{
    // Moved out before any dialog opens, so the list is empty while the messages show.
    auto messages = std::move(pendingMessages_);
    pendingMessages_.clear();
    for (const QString& m : messages) ui::CurrentDialogs().Information(m);
}

void TFormAllowCode::wwTableAllowanceBeforePost(db::Dataset& ds)
{
    // Kept for AfterPost, by when the dataset is already back in Browse.
    postingInsert_ = ds.GetState() == db::Dataset::State::Insert;
    db::Field& code = ds.FieldByName("ALLOW_CODE");
    if (!postingInsert_) {
        // The code names the row's report column, ledger line and pay items: it never changes.
        if (code.AsString() != editingCode_) code.SetAsString(editingCode_);
    } else if (code.AsString().empty()) {
        // An empty code is refused before any transaction starts.
        throw db::Error("Allowance Code is empty !");
    }
    // The level begun here stays open through the dataset's own write and ends in AfterPost.
    BeginOwnTransaction();
    try {
        if (postingInsert_ && newCodeFlag_) {
            db::Query AdsQuery1(conn_);
            AdsQuery1.SqlAdd("SELECT COUNT(*) AS COUNT1 FROM ALLOWNCE");
            AdsQuery1.SqlAdd("WHERE \"YEAR\" = :YEAR AND ALLOW_CODE = :ALLOW_CODE");
            AdsQuery1.ParamByName("YEAR").SetAsString(year_);
            AdsQuery1.ParamByName("ALLOW_CODE").SetAsString(code.AsString());
            AdsQuery1.Open();
            const int64_t count = AdsQuery1.FieldByName("COUNT1").AsInteger();
            AdsQuery1.Close();
            // Counts the same code in the same year; any match refuses the post before the counter
            // moves.
            if (count > 0) throw db::Error("Duplicate Allowance Code found !");
            reportColumnNo_ = TakeReportColumnNo(conn_);
            // The row carries its report column number; AfterPost creates the RTABLE entry with
            // it.
            ds.FieldByName("TRNNO").SetAsInteger(reportColumnNo_);
        }
    } catch (...) {
        // Dropping the level and rethrowing makes the dataset refuse the post.
        RollbackOwnTransaction();
        throw;
    }
}

void TFormAllowCode::wwTableAllowanceAfterPost(db::Dataset& ds)
{
    // Read before the writes, so RecoverAfterFailedWrite can find the row again.
    const std::string code = ds.FieldByName("ALLOW_CODE").AsString();
    const std::string desc = ds.FieldByName("DESC").AsString();
    try {
        if (postingInsert_ && newCodeFlag_) {
            // A new code gets its own report column: heading from the description, field from the
            // code, under the number taken in BeforePost.
            conn_.Execute("INSERT INTO RTABLE (NO, HEADING, CODE, DATABASE1, FIELD, WIDTH, TYPE1, HIDE_WAGE)"
                          " VALUES (:NO, :HEADING, 'AMOUNT', :DB, :FIELD, 12, 'N', 'T')",
                          {{"NO", Value::Int(reportColumnNo_)},
                           {"HEADING", TextOrNull(desc)},
                           {"DB", Value::Text(kReportDatabase)},
                           {"FIELD", TextOrNull(code)}});
        } else if (!ds.FieldByName("TRNNO").IsNull()) {
            // Only this form's report columns: other catalogue rows may share the number.
            conn_.Execute("UPDATE RTABLE SET HEADING = :HEADING WHERE NO = :NO AND DATABASE1 = :DB",
                          {{"HEADING", TextOrNull(desc)},
                           {"NO", Value::Int(ds.FieldByName("TRNNO").AsInteger())},
                           {"DB", Value::Text(kReportDatabase)}});
        }
        // Ledger work runs inside the same transaction, so a failure there also undoes the RTABLE
        // change.
        LedgerStep(ds);
        // Cleared before the commit, so a later edit of the same row is not treated as new.
        newCodeFlag_ = false;
        CommitOwnTransaction();
    } catch (...) {
        postingInsert_ = false;
        // The row may already be written by the dataset, so the list is reopened to match the
        // database.
        RecoverAfterFailedWrite(code);
        throw;
    }
    postingInsert_ = false;
    // Shown only after the commit succeeded.
    ShowPendingMessages();
}

void TFormAllowCode::LedgerStep(db::Dataset& ds)
{
    const std::string gl = ds.FieldByName("GLCODE").AsString();
    // Ledger lines are kept under the upper-cased code, which is how they are looked up.
    const std::string code = core::Upper(ds.FieldByName("ALLOW_CODE").AsString());
    const std::optional<LedgerLine> current = FirstLedgerLine(conn_, code);
    auto keyParams = [&](std::vector<std::pair<std::string, Value>> p) {
        p.emplace_back("OLDCODE", Value::Text(code));
        p.emplace_back("OLDDC", TextOrNull(current->debitCredit));
        p.emplace_back("OLDLINE", TextOrNull(current->line));
        return p;
    };

    // An empty account removes the code's first ledger line, if any; keyParams is only called
    // where current holds a row.
    if (gl.empty()) {
        if (current) conn_.Execute(std::string("DELETE FROM GLBODY ") + kLedgerKey, keyParams({}));
        return;
    }
    // An unknown account is only noted; the ledger line is still written if a header matches.
    if (ScalarInt(conn_, "SELECT COUNT(*) FROM GLCODE WHERE GLCODE = :GL", {{"GL", Value::Text(gl)}}) == 0)
        pendingMessages_.push_back("GL Account# not defined !");

    std::optional<LedgerLine> header;
    // Credit is tried before debit, and the first match wins: an account with CST headers on both
    // sides gets the credit line.
    for (const char* side : {"C", "D"}) {
        db::Query q(conn_);
        q.SetSql("SELECT LINE FROM GLHEADER WHERE CATEGORY = :CAT AND DEBIT_CREDIT = :DC AND GLCODE = :GL");
        q.ParamByName("CAT").SetAsString("CST");
        q.ParamByName("DC").SetAsString(side);
        q.ParamByName("GL").SetAsString(core::Upper(gl));
        q.Open();
        if (!q.Eof()) header = LedgerLine{side, q.Fields(0).AsString()};
        q.Close();
        if (header) break;
    }
    // With no matching header nothing is written, and any existing ledger line of the code stays
    // as it was.
    if (!header) {
        pendingMessages_.push_back("GL Header not defined yet !");
        return;
    }
    const std::vector<std::pair<std::string, Value>> values{
        {"DC", Value::Text(header->debitCredit)}, {"LINE", TextOrNull(header->line)}, {"CODE", Value::Text(code)}};
    // The existing first line is moved to the header's side and line; otherwise a new one is
    // added.
    if (current) {
        conn_.Execute(std::string("UPDATE GLBODY SET DEBIT_CREDIT = :DC, LINE = :LINE, ALLOW_DED_CODE = :CODE ") +
                          kLedgerKey,
                      keyParams(values));
    } else {
        conn_.Execute("INSERT INTO GLBODY (DEBIT_CREDIT, LINE, ALLOW_DED_CODE) VALUES (:DC, :LINE, :CODE)", values);
    }
}

void TFormAllowCode::wwTableAllowanceAfterCancel(db::Dataset&)
{
    // A cancelled insert must not leave the new-code work armed for a later post.
    newCodeFlag_ = false;
    postingInsert_ = false;
    // A post that failed after its transaction began leaves it to us.
    RollbackOwnTransaction();
    LoadPanel();
}

void TFormAllowCode::wwTableAllowanceBeforeDelete(db::Dataset& ds)
{
    const std::string code = ds.FieldByName("ALLOW_CODE").AsString();
    // Fund deduction codes can never be deleted; throwing stops the dataset's delete.
    if (shell::IsFundDeductionCode(code)) throw db::Error("Sorry,delete reserved code not allowed !");
    // Codes starting with "&" or "%" need a second confirmation; a "no" throws and stops the
    // delete.
    if (!code.empty() && (code[0] == '&' || code[0] == '%') &&
        !ui::CurrentDialogs().Confirm("You try to delete reserved code  ?", {}, ui::Icon::Warning))
        throw db::Error("Press any key to continue !");

    // Taken from the stored row for AfterDelete's report column clean-up.
    reportColumnNo_ = static_cast<int>(ds.FieldByName("TRNNO").AsInteger());
    BeginOwnTransaction();
    try {
        // Reset first so an earlier delete's answer does not carry over.
        keepReportColumn_ = false;
        if (!code.empty()) {
            // Checked under the write lock, so no pay item of the year can slip in meanwhile.
            if (CodeInTransactions(conn_, code, year_ + "01", year_ + "12"))
                throw db::Error("Sorry !,Allowance code existed in Transaction");
            // Pay items of any other period keep the code's report column.
            keepReportColumn_ = CodeInTransactions(conn_, code, "000000", "999999");
        }
    } catch (...) {
        RollbackOwnTransaction();
        throw;
    }
}

void TFormAllowCode::wwTableAllowanceAfterDelete(db::Dataset&)
{
    try {
        // The column stays while another year's row of the code still reports in it.
        if (!keepReportColumn_ && reportColumnNo_ != 0 &&
            ScalarInt(conn_, "SELECT COUNT(*) FROM ALLOWNCE WHERE TRNNO = :NO", {{"NO", Value::Int(reportColumnNo_)}}) == 0)
            conn_.Execute("DELETE FROM RTABLE WHERE NO = :NO AND DATABASE1 = :DB",
                          {{"NO", Value::Int(reportColumnNo_)}, {"DB", Value::Text(kReportDatabase)}});
        CommitOwnTransaction();
    } catch (...) {
        // The list is reopened as the database holds it, without locating a code.
        RecoverAfterFailedWrite({});
        throw;
    }
    // Refills the panel for the row that became current.
    LoadPanel();
}

void TFormAllowCode::wwTableAllowanceAfterScroll(db::Dataset&) { LoadPanel(); }

// ---------------------------------------------------------------- closing

bool TFormAllowCode::FormCloseQuery()
{
    if (Editing(wwTableAllowance)) {
        if (ui::CurrentDialogs().Confirm("Code Table Changed, Save ?")) {
            // A refused save falls back to cancel, so closing is never blocked and the function
            // always answers true.
            if (!PostCode()) CancelCode();
        } else {
            CancelCode();
        }
    }
    return true;
}

void TFormAllowCode::done(int r)
{
    // Runs the close checks once per showing even if done is called again; showEvent clears
    // closed_.
    if (!closed_) {
        closed_ = true;
        FormCloseQuery();
        RollbackOwnTransaction();
    }
    QDialog::done(r);
}

void RunTaxLineSetup(db::Connection& conn, shell::TSignInState& state, QWidget* parent)
{
    // The form lives on the stack, so it is destroyed, with its transaction and dataset, once the
    // modal run returns.
    TFormAllowCode form(conn, state, parent);
    ui::ShowModal(form);
}
