/*
 * Builds the Adhoc Query dialog and the filter it produces. The user picks a kind of code from a
 * fixed table, the grid lists the codes of that kind, and the marked rows become an IN clause
 * stored, with a short description, as the signed-in state's active query. Changing the kind, and
 * each non-spontaneous show, re-runs the grid's query; Use Query reads every marked row, builds
 * the clause and description, and accepts the dialog. Marks are the grid's row selection: a
 * check-box column paints them, and an event filter turns a click on that column or Space into a
 * toggle of one row.
 */
#include "shell/form_ac_query.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "platform/db/dialect.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "shell/sql_helpers.h"
#include "platform/ui/qt_text.h"

namespace shell {

const std::vector<AdhocKind>& AdhocKinds()
{
    // Each row: the caption shown in the combo box, the kind that chooses the grid's query (or the
    // CODE category), and the column the clause tests. The order is the combo box's order, and
    // Kind() finds a row by that index. "Name" tests EMP_NO because the name list hands back
    // employee numbers.
    static const std::vector<AdhocKind> kinds = {
        {"Employee#", "EMP_NO", " EMPLOYEE.EMP_NO IN ("},
        {"Name", "EMP_NAME", " EMPLOYEE.emp_no IN ("},
        {"Classification", "CLS", " EMPLOYEE.CLASSIFICATION_CODE IN ("},
        {"Department", "DEP", " EMPSERV.DEPARTMENT IN ("},
        {"Company ", "COM", " EMPSERV.COMPANY IN ("},
        {"Cost Centre", "CST", " EMPSERV.COST_CENTRE IN ("},
        {"Category Code", "CAT", " EMPSERV.CATEGORY IN ("},
        {"Divison Code", "DIV", " EMPSERV.DIVISION IN ("},
        {"Location Code", "LOC", " EMPLOYEE.LOCATION_CODE IN ("},
        {"Occupation", "OCU", " EMPSERV.OCCUPATION IN ("},
        {"Job Grade", "JOB", " EMPLOYEE.JOB_GRADE_CODE IN ("},
        {"Section ", "SEC", " EMPSERV.SECTION IN ("},
        {"Division", "DIV", " EMPSERV.DIVISION IN ("},
        {"Leave Scheme", "LSC", " EMPLOYEE.LEAVE_SCHEME IN ("},
        {"Benefit Scheme", "BEN", " EMPLOYEE.BENEFIT_SCHEME IN ("},
        {"Fund_levy", "FUND", " EMPLOYEE.FUND_LEVY IN ("},
        {"Tenure of Service", "TEN", " EMPSERV.TENURE_SERV IN ("},
        {"Service Grade", "SVS", " EMPSERV.SERVICE_GRADE IN ("},
        {"Pay Type", "PAY_TYPE", " EMPLOYEE.PAY_TYPE IN ("},
    };
    return kinds;
}

std::string AdhocQueryClause(const AdhocKind& kind, const std::vector<std::string>& codes, bool exclude)
{
    // No codes give an empty clause, never an empty IN list.
    if (codes.empty()) return {};
    std::string list;
    for (size_t i = 0; i < codes.size(); ++i) {
        // Quoted through the one literal function: a code holding a quote stays one value.
        list += db::QuoteLiteral(codes[i]);
        if (i + 1 < codes.size()) list += ",";
    }
    // Starts with "and" so it can follow another condition. Example: Department, codes A and B,
    // excluded gives "and not  EMPSERV.DEPARTMENT IN (" then the two quoted literals joined by a
    // comma, then ")".
    return std::string(exclude ? "and not " : "and ") + kind.column + list + ")";
}

}  // namespace shell

namespace {

using ui::Q;

// The "Selected" column: a check box that shows whether the row is marked;
// a click on it (or Space there) marks or unmarks the row, as Ctrl+click does.
class MarkBoxDelegate : public QStyledItemDelegate {
public:
    MarkBoxDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), view_(view) {}
    // Draws the cell's background without its text, then a check box in its centre whose state
    // comes from the view's selection, not from the Selected field, which the query always
    // computes as false.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        base.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &base, painter);
        QStyleOptionButton box;
        // The smaller of 13 and the row height less 4: a row 24 high gives 13, a row 15 high gives
        // 11.
        const int side = std::min(option.rect.height() - 4, 13);
        box.rect = QRect(option.rect.center().x() - side / 2, option.rect.center().y() - side / 2, side, side);
        // No selection model counts as unmarked.
        const bool marked = view_->selectionModel() && view_->selectionModel()->isRowSelected(index.row(), {});
        box.state = QStyle::State_Enabled | (marked ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter);
    }

private:
    QAbstractItemView* view_;
};

}  // namespace

namespace shell {

std::string AdhocQueryDescription(const AdhocKind& kind, const std::vector<std::string>& codes, bool exclude)
{
    std::string caption = kind.caption;
    while (!caption.empty() && caption.back() == ' ') caption.pop_back();
    std::string list;
    const size_t shown = std::min<size_t>(codes.size(), 3);
    for (size_t i = 0; i < shown; ++i) list += (i ? ", " : "") + codes[i];
    // Five codes A to E give "A, B, C and 2 more".
    if (codes.size() > shown) list += " and " + std::to_string(codes.size() - shown) + " more";
    return caption + (exclude ? " not " : " ") + list;
}

}  // namespace shell

namespace {
// Every column list built for the grid has Code1, Code2, then Selected, so Selected is always at
// index 2.
constexpr int kSelectedColumn = 2;
}  // namespace

TFormACQuery::TFormACQuery(db::Connection& conn, shell::TSignInState& state, QWidget* parent)
    : QDialog(parent), AdsQuery1(conn), state_(state)
{
    setObjectName("FormACQuery");
    setWindowTitle("Adhoc Query");

    // Always false: the marks live in the grid's selection, and this field only gives the column
    // something to show.
    AdsQuery1.AddCalculatedField("Selected", db::FieldType::Logical);
    AdsQuery1.OnCalcFields = [](db::Dataset& d) { d.FieldByName("Selected").SetAsBoolean(false); };
    // The table password is applied each time the query opens.
    AdsQuery1.BeforeOpen = [](db::Dataset& d) { shell::ApplyTablePassword(d); };

    auto* labelField = new QLabel("Query Field", this);
    wwDBComboBoxField = new QComboBox(this);
    wwDBComboBoxField->setObjectName("wwDBComboBoxField");
    for (const shell::AdhocKind& k : shell::AdhocKinds()) wwDBComboBoxField->addItem(k.caption, QString(k.kind));
    labelField->setBuddy(wwDBComboBoxField);

    auto* labelSearch = new QLabel("Search", this);
    EditSearch = new QLineEdit(this);
    EditSearch->setObjectName("EditSearch");
    labelSearch->setBuddy(EditSearch);

    wwDBGrid1 = new ui::DataGrid(this);
    wwDBGrid1->setObjectName("wwDBGrid1");
    wwDBGrid1->SetReadOnly(true);
    wwDBGrid1->SetMultiSelect(true);
    wwDBGrid1->SetSearchField("Code1");
    wwDBGrid1->setItemDelegateForColumn(kSelectedColumn, new MarkBoxDelegate(wwDBGrid1));
    // Mouse events reach the viewport, key events the grid, so both are filtered.
    wwDBGrid1->viewport()->installEventFilter(this);
    wwDBGrid1->installEventFilter(this);
    // The boxes follow the marks however they change.
    connect(wwDBGrid1->selectionModel(), &QItemSelectionModel::selectionChanged, wwDBGrid1->viewport(),
            qOverload<>(&QWidget::update));
    ui::ConnectIncrementalSearch(*EditSearch, *wwDBGrid1);

    CheckBoxExclude = new QCheckBox("Apply Exclusion?", this);
    CheckBoxExclude->setObjectName("CheckBoxExclude");
    BitBtn1 = new QPushButton("Use Query", this);
    BitBtn1->setObjectName("BitBtn1");
    // Neither button is auto-default, so Enter, for example in the search box, presses neither.
    BitBtn1->setAutoDefault(false);
    BitBtn2 = new QPushButton("Close", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(labelField);
    top->addWidget(wwDBComboBoxField, 1);
    top->addSpacing(12);
    top->addWidget(labelSearch);
    top->addWidget(EditSearch, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CheckBoxExclude);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(wwDBGrid1, 1);
    layout->addLayout(buttons);
    resize(560, 420);

    connect(wwDBComboBoxField, &QComboBox::currentIndexChanged, this, [this] { wwDBComboBoxFieldChange(); });
    // Once on, the exclusion stays on while the dialog is open.
    connect(CheckBoxExclude, &QCheckBox::toggled, this, [this](bool on) {
        if (on) CheckBoxExclude->setEnabled(false);
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// Detaches the grid first: the query member is destroyed before the child grid, which would
// otherwise still point at it.
TFormACQuery::~TFormACQuery() { wwDBGrid1->SetDataset(nullptr); }

const shell::AdhocKind& TFormACQuery::Kind() const
{
    // With no item chosen (-1) the first kind is used.
    const int i = std::max(wwDBComboBoxField->currentIndex(), 0);
    return shell::AdhocKinds().at(i);
}

void TFormACQuery::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimized window; only
    // shows the program asks for reload the list, so marks survive the others.
    if (!event->spontaneous()) wwDBComboBoxFieldChange();
}

void TFormACQuery::wwDBComboBoxFieldChange()
{
    const std::string kind = Kind().kind;
    // The grid lets go of the query and its marks before the query closes, so old marks never land
    // on the rows of a new kind.
    wwDBGrid1->SetDataset(nullptr);
    wwDBGrid1->ClearMarks();
    try {
        AdsQuery1.Close();
        AdsQuery1.SqlClear();
        std::vector<ui::GridColumn> columns;
        if (kind == "EMP_NO" || kind == "EMP_NAME") {
            const bool byName = kind == "EMP_NAME";
            // Only the employees the user may see, though the condition would
            // narrow nothing beyond them: a list shows names.
            shell::SetUserEmployeeSql(AdsQuery1,
                                      byName ? "EMPLOYEE.EMP_NAME AS Code1,EMPLOYEE.EMP_NO AS Code2"
                                             : "EMPLOYEE.EMP_NO AS Code1,EMPLOYEE.EMP_NAME AS Code2",
                                      state_, {.userFilter = true, .queryFilter = false});
            // Employees never paid off, or paid last on or after 1 January of the basis year, as
            // set on the next lines.
            AdsQuery1.SqlAdd("AND (EMPLOYEE.LAST_PAYMENT_DATE IS NULL OR EMPLOYEE.LAST_PAYMENT_DATE >= :DATE)");
            AdsQuery1.SqlAdd(byName ? "ORDER BY EMPLOYEE.EMP_NAME" : "ORDER BY EMPLOYEE.EMP_NO");
            AdsQuery1.ParamByName("DATE").SetAsDate(core::Date::FromYmd(state_.BasisYearNo, 1, 1));
            if (byName) columns = {{"Code1", "EMP_NAME", 40}, {"Code2", "EMP_NO", 12}};
            else columns = {{"Code1", "EMP_NO", 12}, {"Code2", "EMP_NAME", 40}};
        } else if (kind == "FUND") {
            // FW_LEVY classes of the basis year onward, grouped so each class and description pair
            // shows once.
            AdsQuery1.SqlAdd("SELECT CLASS AS Code1, \"DESC\" AS Code2 FROM FW_LEVY WHERE YEAR >= :YEAR");
            AdsQuery1.SqlAdd("GROUP BY CLASS, \"DESC\" ORDER BY CLASS");
            AdsQuery1.ParamByName("YEAR").SetAsString(state_.BasisYear);
            columns = {{"Code1", "CODE", 12}, {"Code2", "DESC", 40}};
        } else if (kind == "PAY_TYPE") {
            // Pay types are the LIST rows of type PAYTYPE.
            AdsQuery1.SqlAdd("SELECT \"VALUE\" AS Code1, \"DESC\" AS Code2 FROM LIST WHERE TYPE = 'PAYTYPE'");
            AdsQuery1.SqlAdd("ORDER BY \"VALUE\"");
            columns = {{"Code1", "CODE", 12}, {"Code2", "VALUE", 40}};
        } else {
            // Every other kind is a CATEGORY of the CODE table: kind DEP lists the department
            // codes.
            AdsQuery1.SqlAdd("SELECT CODE AS Code1, \"DESC\" AS Code2 FROM CODE WHERE CATEGORY = :KIND ORDER BY CODE");
            AdsQuery1.ParamByName("KIND").SetAsString(kind);
            columns = {{"Code1", "CODE", 12}, {"Code2", "DESC", 40}};
        }
        columns.push_back({"Selected", "Selected", 10});
        AdsQuery1.Open();
        // Columns are set before the dataset is attached, so the grid shows the new query in its
        // new layout.
        wwDBGrid1->SetColumns(std::move(columns));
        wwDBGrid1->SetDataset(&AdsQuery1);
    } catch (const std::exception& e) {
        // On failure the grid stays detached with no rows, so Use Query finds nothing marked.
        ui::CurrentDialogs().Error(Q(e.what()));
    }
}

void TFormACQuery::BitBtn1Click()
{
    // Nothing marked or no open query: the dialog stays open and the state is untouched.
    if (wwDBGrid1->SelectedCount() == 0 || !AdsQuery1.Active()) return;
    const shell::AdhocKind& kind = Kind();
    // The name list carries the employee number in its second column.
    const char* field = std::string(kind.kind) == "EMP_NAME" ? "Code2" : "Code1";
    std::vector<std::string> codes;
    try {
        for (int i = 0; i < wwDBGrid1->SelectedCount(); ++i) {
            // Moves the query onto the i-th marked row so FieldByName reads that row.
            wwDBGrid1->GotoSelected(i);
            codes.push_back(AdsQuery1.FieldByName(field).AsString());
        }
        AdhocClause = shell::AdhocQueryClause(kind, codes, CheckBoxExclude->isChecked());
    } catch (const std::exception& e) {
        // A failure leaves the state as it was and the dialog open.
        ui::CurrentDialogs().Error(Q(e.what()));
        return;
    }
    wwDBGrid1->ClearMarks();
    // Together with the description and filter below, replaces whatever query was active before.
    state_.ActiveQueryCode = "AD-HOC";
    // The saved query's description would misname the selection in every message that follows.
    state_.ActiveQueryDesc = shell::AdhocQueryDescription(kind, codes, CheckBoxExclude->isChecked());
    state_.QueryFilterSql = AdhocClause;
    // Set only here, so it tells an applied query apart from Close.
    tag_ = kApplied;
    accept();
}

void TFormACQuery::ToggleMark(int row)
{
    // A row outside the model is ignored.
    if (row < 0 || row >= wwDBGrid1->model()->rowCount()) return;
    // Toggle with Rows flips only this row's mark and keeps the others, as Ctrl+click does in a
    // multi-select grid.
    wwDBGrid1->selectionModel()->select(wwDBGrid1->model()->index(row, 0),
                                        QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

bool TFormACQuery::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == wwDBGrid1->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* e = static_cast<QMouseEvent*>(event);
        const QModelIndex at = wwDBGrid1->indexAt(e->position().toPoint());
        // Eaten so the view does not change the selection itself, which would replace the other
        // marks. Only the press toggles, so the second click of a fast double-click is swallowed
        // and the pair toggles once.
        if (e->button() == Qt::LeftButton && at.isValid() && at.column() == kSelectedColumn) {
            if (event->type() == QEvent::MouseButtonPress) ToggleMark(at.row());
            return true;
        }
    }
    if (watched == wwDBGrid1 && event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        const QModelIndex cur = wwDBGrid1->currentIndex();
        // Only plain Space toggles; Space with a modifier goes on to the grid.
        if (e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier && cur.isValid()) {
            ToggleMark(cur.row());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
