/*
 * Edits saved employee queries: one head row per code in QUERYHD, its condition lines in QUERY,
 * and the field catalogue from RTABLE shown alongside. code_ is the state the methods share:
 * wwDBLookupCombo1Exit resolves the code box to a saved head, ShowQuery ranges the line table and
 * grid to code_, and LinesEnabled lets lines change only while the box still matches code_ and no
 * new head is being inserted. Each line is checked as it is posted by CheckQueryLine, and the
 * whole set by CheckQueryLines before BuildQueryClause turns it into SQL that ValidateQuery
 * test-runs. Closing through reject runs FormCloseQuery, which validates, asks through
 * TFormQueryOp whether to use the query, and then writes the clause, code and description into the
 * sign-in state.
 */
#include "shell/form_query.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <charconv>

#include "platform/core/text.h"
#include "platform/db/error.h"
#include "platform/ui/cell_delegates.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "platform/ui/modal.h"
#include "platform/ui/progress.h"
#include "shell/form_calendar.h"
#include "shell/form_main.h"
#include "shell/form_query_op.h"
#include "shell/form_query_rpt.h"
#include "shell/sql_helpers.h"
#include "shell/write_rule.h"
#include "platform/ui/qt_text.h"

namespace shell {

namespace {

// The operator codes a line may store. "%" is what the grid's "Like" choice writes, so the word
// "Like" itself is not among them.
constexpr std::array<std::string_view, 7> kOperators = {">", ">=", "<", "<=", "<>", "=", "%"};

// Reads any field as text; every check and picker below compares through it.
std::string Text(db::Dataset& ds, const char* field) { return ds.FieldByName(field).AsString(); }

// The field order no, heading, field, type follows the SELECT column list used by FindCatalogue
// and the pickers.
CatalogueField ReadCatalogueRow(db::Dataset& q)
{
    return {static_cast<int>(q.FieldByName("NO2").AsInteger()), Text(q, "HEADING"), Text(q, "FIELD"),
            Text(q, "TYPE1")};
}

// where must name the :KEY parameter, which is bound to key. Only EMPLOYEE and EMPSERV catalogue
// rows with a positive NO2 count; when several match, ORDER BY NO2 makes the lowest number win. No
// row gives nullopt.
std::optional<CatalogueField> FindCatalogue(db::Connection& c, const char* where, const db::Value& key)
{
    db::Query q(c);
    q.SqlAdd("SELECT NO2, HEADING, FIELD, TYPE1 FROM RTABLE");
    q.SqlAdd("WHERE (DATABASE1 = 'EMPLOYEE' OR DATABASE1 = 'EMPSERV') AND NO2 > 0 AND " + std::string(where));
    q.SqlAdd("ORDER BY NO2");
    q.ParamByName("KEY").SetValue(key);
    q.Open();
    std::optional<CatalogueField> found;
    if (!q.Eof()) found = ReadCatalogueRow(q);
    q.Close();
    return found;
}

bool OneOfOperators(std::string_view op)
{
    // An exact, case-sensitive match: "%" passes, "Like" or "like" does not.
    return std::find(kOperators.begin(), kOperators.end(), op) != kOperators.end();
}

}  // namespace

bool IsReservedQueryCode(std::string_view code)
{
    // Trailing blanks are cut and the case is raised, so "all  " and "Term" are reserved too.
    // ButtonLookupCodeClick leaves out the same five codes in its SQL.
    const std::string c = core::Upper(std::string(core::RTrimBlanks(code)));
    return c == "ALL" || c == "TERM" || c == "CONF" || c == "HIRE" || c == "ACTIVE";
}

std::optional<CatalogueField> FindCatalogueField(db::Connection& c, int no)
{
    // Looks a catalogue row up by its number, as TakeField does for a typed or picked number.
    return FindCatalogue(c, "NO2 = :KEY", db::Value::Int(no));
}

std::optional<CatalogueField> FindCatalogueField(db::Connection& c, std::string_view field)
{
    // Looks a catalogue row up by its column name, as CheckQueryLine does for a stored FIELD.
    return FindCatalogue(c, "FIELD = :KEY", db::Value::Text(field));
}

// Returns an empty string when the line is acceptable, else the first complaint, in the order
// field, operator, relation, opening bracket, closing bracket. Each test is skipped for an empty
// value, so a blank line passes here; CheckQueryLines is where an operator becomes required. A set
// FIELD costs one catalogue query per call.
std::string CheckQueryLine(db::Connection& c, db::Dataset& line)
{
    const std::string field = Text(line, "FIELD"), op = Text(line, "OP"), relation = Text(line, "RELATION");
    const std::string status = Text(line, "STATUS"), status2 = Text(line, "STATUS2");
    if (!field.empty() && !FindCatalogueField(c, field))
        return "The field \"" + field + "\" is not one of the query fields.";
    if (!op.empty() && !OneOfOperators(op))
        return "The operator \"" + op + "\" is not one of >, >=, <, <=, <>, = and Like.";
    if (!relation.empty() && relation != "AND" && relation != "OR")
        return "The relation \"" + relation + "\" is neither AND nor OR.";
    if (!status.empty() && status != "(") return "\"" + status + "\" stands where only an opening bracket may.";
    if (!status2.empty() && status2 != ")") return "\"" + status2 + "\" stands where only a closing bracket may.";
    return {};
}

std::string CheckQueryLines(db::Connection& c, std::string_view code)
{
    // Its own read-only table, so the form's line dataset and its cursor are left alone.
    db::Table lines(c, "QUERY");
    lines.SetIndexName("PRIMARY");
    lines.SetReadOnly(true);
    lines.Open();
    const std::string key(core::RTrimBlanks(code));
    // The same code as both ends of the range keeps only that query's lines, in primary-index
    // order.
    lines.SetRange({db::Value::Text(key)}, {db::Value::Text(key)});
    int n = 0, depth = 0;
    for (lines.First(); !lines.Eof(); lines.Next()) {
        // n counts skipped lines as well, so a message's line number is the line's position in the
        // grid.
        ++n;
        // A line without a field is left out of the condition, brackets and all.
        if (Text(lines, "FIELD").empty()) continue;
        const std::string where = "Query " + key + ", line " + std::to_string(n) + ": ";
        if (std::string why = CheckQueryLine(c, lines); !why.empty()) return where + why;
        if (Text(lines, "OP").empty()) return where + "no operator was chosen.";
        depth += Text(lines, "STATUS").empty() ? 0 : 1;
        depth -= Text(lines, "STATUS2").empty() ? 0 : 1;
        if (depth < 0) return where + "a bracket is closed that was never opened.";
    }
    // Example: two "(" and one ")" end at depth 1, reported as "1 bracket(s) are opened and never
    // closed".
    if (depth != 0) return "Query " + key + ": " + std::to_string(depth) + " bracket(s) are opened and never closed.";
    return {};
}

// Chooses how a line's value can be picked: a type of "D" always gets the calendar, whatever the
// field; otherwise the field name is looked up exactly in the table below, and an unlisted field
// returns a default-constructed picker.
ValuePicker ValuePickerFor(std::string_view type, std::string_view field)
{
    using K = ValuePicker::Kind;
    if (type == "D") return {K::Calendar, {}};
    struct ByField {
        std::string_view field;
        K kind;
        const char* category;
    };
    // category filters the list PickValue opens: for List it is LIST.TYPE, for Code it is
    // CODE.CATEGORY, and the other kinds need none.
    static constexpr ByField kPickers[] = {
        {"SOCSO_CLASS", K::List, "CASUAL"},   {"DAYRATE_FMLR_CODE", K::List, "REP"},
        {"NPLRATE_FMLR_CODE", K::List, "REP"}, {"SEX", K::List, "SEX"},
        {"PAY_TYPE", K::List, "PAYTYPE"},     {"SEX_TITLE", K::List, "TITLE"},
        {"MARITAL_STATUS", K::List, "MARITAL"}, {"RFUND_CODE1", K::List, "FUND"},
        {"RFUND_CODE2", K::List, "FUND"},     {"PAY_GROUP", K::PayGroup, ""},
        {"FUND_LEVY", K::FundLevy, ""},       {"BANK_ID", K::Bank, ""},
        {"EMP_NO", K::EmployeeByNo, ""},      {"SUPERVISOR_CODE", K::EmployeeByNo, ""},
        {"EMP_NAME", K::EmployeeByName, ""},
        {"BENEFIT_SCHEME", K::Code, "BEN"},   {"LEAVE_SCHEME", K::Code, "LSC"},
        {"CATEGORY", K::Code, "CAT"},         {"CATEGORY_CODE", K::Code, "CAT"},
        {"DEPARTMENT", K::Code, "DEP"},       {"DEPARTMENT_CODE", K::Code, "DEP"},
        {"LOCATION_CODE", K::Code, "LOC"},    {"BRANCH_CODE", K::Code, "BRH"},
        {"DIVISION_CODE", K::Code, "DIV"},    {"EDUCATION_C0DE", K::Code, "EDU"},
        {"JOB_GRADE_CODE", K::Code, "JOB"},   {"CLASSIFICATION_CODE", K::Code, "CLS"},
        {"RELIGION_CODE", K::Code, "REL"},    {"COST_CENTRE", K::Code, "CST"},
        {"OCCUPATION", K::Code, "OCU"},       {"OCCUPATION_CODE", K::Code, "OCU"},
        {"NATIONAL_CODE", K::Code, "NAT"},    {"RACE_CODE", K::Code, "RAC"},
        {"SECTION_CODE", K::Code, "SEC"},     {"COMPANY", K::Code, "COM"},
        {"COMPANY_CODE", K::Code, "COM"},
    };
    for (const ByField& p : kPickers)
        if (p.field == field) return {p.kind, p.category};
    return {};
}

}  // namespace shell

// ---------------------------------------------------------------- the form

namespace {

using shell::Text;
using ui::Q;

// Swallows a failure to close so the cleanup paths that call it go on to the next dataset.
void CloseQuietly(db::Dataset& ds)
{
    try {
        ds.Close();
    } catch (const std::exception&) {
    }
}

// True while a dataset holds changes that are not yet posted.
bool Pending(const db::Dataset& ds)
{
    return ds.GetState() == db::Dataset::State::Edit || ds.GetState() == db::Dataset::State::Insert;
}

// Column positions of the lines grid.
enum LineColumn { ColStatus, ColNo, ColDescription, ColOp, ColValue, ColStatus2, ColRelation };

// The relation cell: choosing AND or OR on the last line starts the next one.
class RelationDelegate : public ui::ChoiceDelegate {
public:
    // Offers blank, AND and OR; chosen is called with the edited cell once the edit is over.
    RelationDelegate(std::function<void(const QModelIndex&)> chosen, QObject* parent)
        : ui::ChoiceDelegate({{"", ""}, {"AND", "AND"}, {"OR", "OR"}}, false, parent), chosen_(std::move(chosen))
    {
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // The value is written first, so the callback reads the new RELATION.
        ui::ChoiceDelegate::setModelData(editor, model, index);
        // A persistent index follows its row if the model changes before the queued call runs.
        const QPersistentModelIndex cell(index);
        // After the editor is gone: the new line changes the rows under it.
        QMetaObject::invokeMethod(const_cast<RelationDelegate*>(this), [this, cell] { chosen_(cell); },
                                  Qt::QueuedConnection);
    }

private:
    // Called from the queued call, never while the editor still exists.
    std::function<void(const QModelIndex&)> chosen_;
};

// The field catalogue to choose from, by heading or by number.
class TFieldPicker : public TLookupDialog {
public:
    // Puts two sort buttons above the lookup's own list; the static_cast relies on the base
    // dialog's layout being a QVBoxLayout. The list starts sorted by heading.
    TFieldPicker(db::Connection& c, QWidget* parent) : TLookupDialog(parent), fields_(c)
    {
        setObjectName("FieldPicker");
        setWindowTitle("Fields");
        ButtonByNo = new QPushButton("Sort by No", this);
        ButtonByNo->setObjectName("ButtonByNo");
        ButtonByDesc = new QPushButton("Sort By Desc", this);
        ButtonByDesc->setObjectName("ButtonByDesc");
        // Not auto-default, so Enter in the list does not press a sort button.
        for (QPushButton* b : {ButtonByNo, ButtonByDesc}) b->setAutoDefault(false);
        auto* sort = new QHBoxLayout;
        sort->addWidget(ButtonByNo);
        sort->addWidget(ButtonByDesc);
        sort->addStretch(1);
        static_cast<QVBoxLayout*>(layout())->insertLayout(0, sort);
        connect(ButtonByNo, &QPushButton::clicked, this, [this] { Sort("NO2"); });
        connect(ButtonByDesc, &QPushButton::clicked, this, [this] { Sort("HEADING"); });
        Sort("HEADING");
    }
    // Detaches the list before fields_ goes, because the base dialog is destroyed after this
    // class's members.
    ~TFieldPicker() override { SetLookup(nullptr, {}); }

    // Re-runs the catalogue SQL with a new ORDER BY, either "NO2" or "HEADING". The list is
    // detached first so it never shows a closed dataset.
    void Sort(const char* order)
    {
        SetLookup(nullptr, {});
        fields_.Close();
        fields_.SqlClear();
        fields_.SqlAdd("SELECT NO2, HEADING, FIELD, TYPE1 FROM RTABLE");
        fields_.SqlAdd("WHERE (DATABASE1 = 'EMPLOYEE' OR DATABASE1 = 'EMPSERV') AND NO2 > 0");
        fields_.SqlAdd(std::string("ORDER BY ") + order);
        fields_.Open();
        fields_.RecordCount();  // read whole: a write may follow while the list is open
        SetLookup(&fields_, {{"NO2", "No", 5}, {"HEADING", "HEADING", 30}});
    }
    // Reads NO2 from the current row; ChooseLineField calls it only after Execute returned true.
    int ChosenNo() { return static_cast<int>(fields_.FieldByName("NO2").AsInteger()); }

    QPushButton* ButtonByNo;
    QPushButton* ButtonByDesc;

private:
    db::Query fields_;
};

}  // namespace

TFormQuery::TFormQuery(db::Connection& conn, shell::TSignInState& state, QWidget* parent)
    : QDialog(parent),
      wwTableHd(conn, "QUERYHD"),
      wwTableQuery(conn, "QUERY"),
      wwQueryField(conn),
      AdsQueryEmp(conn),
      AdsQueryList(conn),
      wwTableGrpTrx(conn, "PGRP_TRX"),
      conn_(conn),
      state_(state),
      windows_(wwTableGrpTrx, state)
{
    setObjectName("FormQuery");
    setWindowTitle("Query Generator");

    // All three tables are searched and ranged by their primary index; PGRP_TRX is only read, by
    // windows_.
    wwTableHd.SetIndexName("PRIMARY");
    wwTableQuery.SetIndexName("PRIMARY");
    wwTableGrpTrx.SetIndexName("PRIMARY");
    wwTableGrpTrx.SetReadOnly(true);
    // The catalogue grid's query, opened by FormShow.
    wwQueryField.SqlAdd("SELECT NO2, HEADING, FIELD, TYPE1 FROM RTABLE");
    wwQueryField.SqlAdd("WHERE (DATABASE1 = 'EMPLOYEE' OR DATABASE1 = 'EMPSERV') AND NO2 > 0");
    wwQueryField.SqlAdd("ORDER BY NO2");

    // Every new line takes the shown query's code, so it falls inside the range ShowQuery set.
    wwTableQuery.OnNewRecord = [this](db::Dataset& d) { d.FieldByName("CODE").SetAsString(code_); };
    // Each line is checked as it is stored: a refusal keeps it in edit.
    wwTableQuery.BeforePost = [this](db::Dataset& d) {
        // A refused line stays in edit with the complaint as the error text.
        if (std::string why = shell::CheckQueryLine(conn_, d); !why.empty()) throw db::Error(why);
    };
    // Preview rows are admitted one by one by windows_, which is built over PGRP_TRX and the
    // sign-in state.
    AdsQueryList.SetOnFilterRecord([this](db::Dataset& row) { return windows_.Admits(row); });
    AdsQueryList.SetFiltered(true);

    BuildForm();
}

// The grids are child widgets and outlive the member datasets, so they are detached before those
// are destroyed.
TFormQuery::~TFormQuery()
{
    wwDBGrid1->SetDataset(nullptr);
    wwDBGridField->SetDataset(nullptr);
}

// Creates the widgets, delegates, layouts and connections only; no dataset is opened until
// FormShow.
void TFormQuery::BuildForm()
{
    wwDBGridField = new ui::DataGrid(this);
    wwDBGridField->setObjectName("wwDBGridField");
    wwDBGridField->SetReadOnly(true);
    wwDBGridField->SetColumns({{"NO2", "No", 5}, {"HEADING", "HEADING", 30}});
    wwDBGridField->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    auto* labelCode = new QLabel("Query Name :", this);
    wwDBLookupCombo1 = new QLineEdit(this);
    wwDBLookupCombo1->setObjectName("wwDBLookupCombo1");
    // A query code is at most 8 characters and a description at most 30.
    wwDBLookupCombo1->setMaxLength(8);
    labelCode->setBuddy(wwDBLookupCombo1);
    ButtonLookupCode = new QToolButton(this);
    ButtonLookupCode->setObjectName("ButtonLookupCode");
    ButtonLookupCode->setArrowType(Qt::DownArrow);
    ButtonLookupCode->setFocusPolicy(Qt::NoFocus);
    auto* labelDesc = new QLabel("Description :", this);
    EditDescription = new QLineEdit(this);
    EditDescription->setObjectName("EditDescription");
    EditDescription->setMaxLength(30);
    labelDesc->setBuddy(EditDescription);

    wwDBGrid1 = new ui::DataGrid(this);
    wwDBGrid1->setObjectName("wwDBGrid1");
    wwDBGrid1->setToolTip("Click grid Title to select code\r\nDate Format  DD/MM/YYYY");
    wwDBGrid1->SetColumns({{"STATUS", "(", 2},
                           {"FIELDNO", "NO", 5},
                           {"DESCRIPTION", "DESCRIPTION", 24, true},
                           {"OP", "OP", 5},
                           {"VALUE", "VALUE", 20},
                           {"STATUS2", ")", 2},
                           {"RELATION", "REL", 5}});
    wwDBGrid1->horizontalHeader()->setSectionResizeMode(ColValue, QHeaderView::Stretch);
    // A double-click opens the value picker; typing edits a cell.
    wwDBGrid1->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // The bracket cells offer only a blank or the one bracket CheckQueryLine allows there.
    wwDBGrid1->setItemDelegateForColumn(ColStatus, new ui::ChoiceDelegate({{"", ""}, {"(", "("}}, false, wwDBGrid1));
    wwDBGrid1->setItemDelegateForColumn(ColStatus2, new ui::ChoiceDelegate({{"", ""}, {")", ")"}}, false, wwDBGrid1));
    // Labels are shown, values are stored: "Like" stores "%".
    wwDBGrid1->setItemDelegateForColumn(
        ColOp, new ui::ChoiceDelegate(
                   {{">", ">"}, {">=", ">="}, {"<", "<"}, {"<=", "<="}, {"<>", "<>"}, {"=", "="}, {"Like", "%"}}, false,
                   wwDBGrid1));
    wwDBGrid1->setItemDelegateForColumn(
        ColRelation, new RelationDelegate([this](const QModelIndex& cell) { OnRelationChosen(cell); }, wwDBGrid1));
    // The NO cell's button opens the field picker; typed text must be a whole number. Example: "
    // 12 " is trimmed to "12" and taken as field 12, while "12a" stops from_chars before the end
    // and only warns.
    wwDBGrid1->setItemDelegateForColumn(
        ColNo, new ui::ButtonEditDelegate(
                   "EditFieldNo", [this](const QModelIndex&) { ChooseLineField(); },
                   [this](const QModelIndex&, const QString& typed) {
                       int no = 0;
                       const std::string t = typed.trimmed().toStdString();
                       const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), no);
                       if (t.empty() || ec != std::errc() || end != t.data() + t.size()) {
                           ui::CurrentDialogs().Warning(typed + " is not a field number.");
                           return;
                       }
                       TakeField(no);
                   },
                   wwDBGrid1));
    // The value cell has a button only; no typed text is taken through this delegate.
    wwDBGrid1->setItemDelegateForColumn(
        ColValue, new ui::ButtonEditDelegate("EditValue", [this](const QModelIndex&) { ChooseLineValue(); }, {},
                                             wwDBGrid1));

    // Buttons are not auto-default, so Enter in the grid or the edits does not press New, Save or
    // any other.
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    BitBtnNew = button("BitBtnNew", "&New");
    BitBtnDelete = button("BitBtnDelete", "&Delete ");
    BitBtnSave = button("BitBtnSave", "&Save ");
    BitBtnCancel = button("BitBtnCancel", "&Cancel ");
    BitBtnPreview = button("BitBtnPreview", "Preview");
    BitBtnClose = button("BitBtnClose", "&Close");

    auto* head = new QGridLayout;
    head->addWidget(labelCode, 0, 0);
    auto* code = new QHBoxLayout;
    code->setSpacing(0);
    code->addWidget(wwDBLookupCombo1);
    code->addWidget(ButtonLookupCode);
    head->addLayout(code, 0, 1);
    head->addWidget(labelDesc, 0, 2);
    head->addWidget(EditDescription, 0, 3);
    head->setColumnStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {BitBtnNew, BitBtnDelete, BitBtnSave, BitBtnCancel, BitBtnPreview}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(BitBtnClose);
    auto* layout = new QVBoxLayout(this);
    // The catalogue grid gets two parts of spare height, the lines grid three.
    layout->addWidget(wwDBGridField, 2);
    layout->addLayout(head);
    layout->addWidget(wwDBGrid1, 3);
    layout->addLayout(buttons);
    resize(620, 520);

    // Clicking any header of the catalogue grid opens the field picker for the current line.
    connect(wwDBGridField->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] { ChooseLineField(); });
    // A double-click makes the catalogue's current row the current line's field, through
    // TakeField.
    connect(wwDBGridField, &QAbstractItemView::doubleClicked, this, [this] {
        if (!LinesEnabled() || !wwQueryField.Active() || wwQueryField.Eof()) return;
        TakeField(static_cast<int>(wwQueryField.FieldByName("NO2").AsInteger()));
    });
    // On the lines grid only the NO header opens the picker.
    connect(wwDBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column == ColNo) ChooseLineField();
    });
    // A double-click anywhere on a line opens its value picker.
    connect(wwDBGrid1, &QAbstractItemView::doubleClicked, this, [this] { ChooseLineValue(); });
    connect(wwDBGrid1, &ui::DataGrid::keyDown, this, [this](QKeyEvent* e) { wwDBGrid1KeyDown(e); });

    // Upper-cases as the user types; setText would leave the cursor at the end, so its position is
    // put back. UpdateControls then disables the lines while the box no longer matches code_.
    connect(wwDBLookupCombo1, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int at = wwDBLookupCombo1->cursorPosition();
            wwDBLookupCombo1->setText(upper);
            wwDBLookupCombo1->setCursorPosition(at);
        }
        UpdateControls();
    });
    // Leaving the box selects, creates or clears the query.
    connect(wwDBLookupCombo1, &QLineEdit::editingFinished, this, [this] { wwDBLookupCombo1Exit(); });
    connect(ButtonLookupCode, &QToolButton::clicked, this, [this] { ButtonLookupCodeClick(); });
    // F4 or Alt+Down on the picker opens its list, as on a drop-down.
    wwDBLookupCombo1->installEventFilter(this);
    // Leaving the description stores it on the head without posting.
    connect(EditDescription, &QLineEdit::editingFinished, this, [this] { EditDescriptionExit(); });

    connect(BitBtnNew, &QPushButton::clicked, this, [this] { BitBtnNewClick(); });
    connect(BitBtnDelete, &QPushButton::clicked, this, [this] { BitBtnDeleteClick(); });
    connect(BitBtnSave, &QPushButton::clicked, this, [this] { BitBtnSaveClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { BitBtnCancelClick(); });
    connect(BitBtnPreview, &QPushButton::clicked, this, [this] { BitBtnPreviewClick(); });
    connect(BitBtnClose, &QPushButton::clicked, this, [this] { BitBtnCloseClick(); });
}

bool TFormQuery::eventFilter(QObject* watched, QEvent* event)
{
    // F4 or Alt+Down works only while the lookup button is shown, that is not during a new head;
    // returning true keeps the key from the box.
    if (watched == wwDBLookupCombo1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (ButtonLookupCode->isVisible() &&
            (key->key() == Qt::Key_F4 || (key->key() == Qt::Key_Down && key->modifiers() & Qt::AltModifier))) {
            ButtonLookupCodeClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormQuery::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show the program makes runs FormShow; shows coming from the window system are
    // spontaneous and skipped.
    if (!event->spontaneous() && !opened_) FormShow();
}

void TFormQuery::FormShow()
{
    // Set first, so a failure below does not make the next show try again.
    opened_ = true;
    try {
        ui::ShowProgress(5, "Opening Table.Please wait...");
        // Closes the progress on every way out of the try block, throwing included.
        struct Close {
            ~Close() { ui::CloseProgress(); }
        } close;
        wwTableHd.Open();
        ui::StepProgress();
        wwQueryField.Open();
        wwQueryField.RecordCount();  // read whole: the form writes while the catalogue is shown
        wwDBGridField->SetDataset(&wwQueryField);
        ui::StepProgress();
        wwTableGrpTrx.Open();
        ui::StepProgress();
    } catch (const std::exception& e) {
        // The error is shown and the form stays open; whatever opened is kept.
        ui::CurrentDialogs().Error(Q(e.what()));
    }
    // No query is chosen yet.
    ShowQuery({});
}

// ---------------------------------------------------------------- state

bool TFormQuery::HeaderPending() const { return Pending(wwTableHd); }

// A line in edit or insert has not been posted yet.
bool TFormQuery::LinePending() const { return Pending(wwTableQuery); }

// Lines change only when a query is chosen, the box still shows its code and no new head is
// pending. Example: with code_ "PAY1" and "PAY2" typed but not yet left, the lines stay disabled
// until wwDBLookupCombo1Exit resolves the box.
bool TFormQuery::LinesEnabled() const
{
    return !code_.empty() && wwDBLookupCombo1->text().trimmed().toStdString() == code_ &&
           wwTableHd.GetState() != db::Dataset::State::Insert;
}

void TFormQuery::UpdateControls()
{
    wwDBGrid1->setEnabled(LinesEnabled());
    // Only one new head at a time: New is off while the head has changes.
    BitBtnNew->setEnabled(!HeaderPending());
    // The lookup button is hidden while a new code is being typed.
    ButtonLookupCode->setVisible(wwTableHd.GetState() != db::Dataset::State::Insert);
}

// Makes code_ the shown query: the grid is detached during the change, an unposted line is
// discarded, and the line table is ranged to the code or closed for an empty one. The controls are
// updated even after an error.
void TFormQuery::ShowQuery(const std::string& code)
{
    code_ = code;
    wwDBGrid1->SetDataset(nullptr);
    try {
        // Unposted line changes are dropped here, so callers that keep them post first.
        if (LinePending()) wwTableQuery.Cancel();
        if (!code_.empty()) {
            if (!wwTableQuery.Active()) wwTableQuery.Open();
            wwTableQuery.SetRange({db::Value::Text(code_)}, {db::Value::Text(code_)});
            wwTableQuery.First();
            wwDBGrid1->SetDataset(&wwTableQuery);
        } else {
            CloseQuietly(wwTableQuery);
        }
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));
    }
    UpdateControls();
}

void TFormQuery::CancelPending()
{
    try {
        // The line is undone before the head.
        if (LinePending()) wwTableQuery.Cancel();
        if (HeaderPending()) wwTableHd.Cancel();
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));
    }
}

// ---------------------------------------------------------------- the code and description

void TFormQuery::wwDBLookupCombo1Exit()
{
    // The code is trimmed and upper-cased, and the box shows the same text.
    const std::string typed = core::Upper(wwDBLookupCombo1->text().trimmed().toStdString());
    if (wwDBLookupCombo1->text() != Q(typed)) wwDBLookupCombo1->setText(Q(typed));
    ui::Dialogs& dialogs = ui::CurrentDialogs();
    try {
        // In a new head the code is stored at once; an empty code leaves the insert pending.
        if (wwTableHd.GetState() == db::Dataset::State::Insert) {
            // A new query: its code is stored at once.
            if (typed.empty()) return;
            if (shell::IsReservedQueryCode(typed)) {
                dialogs.Warning("reserved code!");
                return;
            }
            // A separate read-only table checks for a duplicate, so wwTableHd stays on its pending
            // insert.
            db::Table probe(conn_, "QUERYHD");
            probe.SetIndexName("PRIMARY");
            probe.SetReadOnly(true);
            probe.Open();
            if (probe.FindKey({db::Value::Text(typed)})) {
                dialogs.Warning("Duplicated Query!");
                return;
            }
            wwTableHd.FieldByName("CODE").SetAsString(typed);
            wwTableHd.FieldByName("DESCRIPTION").SetAsString(EditDescription->text().toStdString());
            // Posting ends the insert, so after ShowQuery the box matches code_ and the lines are
            // enabled.
            wwTableHd.Post();
            ShowQuery(typed);
            return;
        }
        // The same query as shown: nothing is reloaded and pending edits stay.
        if (typed == code_) {
            UpdateControls();
            return;
        }
        // Another query: a description typed for this one is kept, as moving off a row keeps it.
        wwTableHd.CheckBrowseMode();
        // A reserved code is never opened even when stored. FindKey moves the head cursor onto the
        // found query, which EditDescriptionExit relies on.
        if (!typed.empty() && !shell::IsReservedQueryCode(typed) && wwTableHd.FindKey({db::Value::Text(typed)})) {
            EditDescription->setText(Q(Text(wwTableHd, "DESCRIPTION")));
            ShowQuery(typed);
        } else {
            // A code that is no saved query shows no line, and none can be added.
            EditDescription->clear();
            ShowQuery({});
        }
    } catch (const std::exception& e) {
        // The error is shown and the controls are refreshed for whatever state is left.
        dialogs.Error(Q(e.what()));
        UpdateControls();
    }
}

void TFormQuery::ButtonLookupCodeClick()
{
    // Lists the saved heads, reserved codes left out, in code order.
    db::Query heads(conn_);
    heads.SqlAdd("SELECT CODE, DESCRIPTION FROM QUERYHD");
    heads.SqlAdd("WHERE CODE NOT IN ('ALL', 'TERM', 'CONF', 'HIRE', 'ACTIVE') ORDER BY CODE");
    TLookupDialog list(this);
    list.setObjectName("QueryList");
    list.setWindowTitle("Query Name");
    try {
        heads.Open();
        heads.RecordCount();  // read whole before anything is written
        list.SetLookup(&heads, {{"CODE", "CODE", 8}, {"DESCRIPTION", "DESCRIPTION", 30}});
        // On a choice, the code box gets the code and runs the same path as leaving the box.
        const bool chosen = list.Execute();
        // Read before Close, which loses the current row.
        const std::string code = chosen ? Text(heads, "CODE") : std::string();
        list.SetLookup(nullptr, {});
        heads.Close();
        if (!chosen) return;
        wwDBLookupCombo1->setText(Q(code));
        wwDBLookupCombo1Exit();
    } catch (const std::exception& e) {
        // Detached on failure too, before heads is destroyed.
        list.SetLookup(nullptr, {});
        ui::CurrentDialogs().Error(Q(e.what()));
    }
}

// During a new head the description is only set; the Post in wwDBLookupCombo1Exit stores it.
// Otherwise the head is put in edit only when its cursor is on the shown query and the text
// differs.
void TFormQuery::EditDescriptionExit()
{
    const std::string desc = EditDescription->text().toStdString();
    try {
        if (wwTableHd.GetState() == db::Dataset::State::Insert) {
            wwTableHd.FieldByName("DESCRIPTION").SetAsString(desc);
        } else if (!code_.empty() && wwTableHd.Active() && !wwTableHd.Eof() && Text(wwTableHd, "CODE") == code_ &&
                   Text(wwTableHd, "DESCRIPTION") != desc) {
            wwTableHd.Edit();  // saved with the query
            wwTableHd.FieldByName("DESCRIPTION").SetAsString(desc);
        }
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));
    }
    UpdateControls();
}

// ---------------------------------------------------------------- buttons

void TFormQuery::BitBtnNewClick()
{
    // Does nothing while a head has changes. A pending line is posted first, because ShowQuery
    // would discard it; then Append puts the head in insert, which disables the lines and hides
    // the lookup button.
    if (HeaderPending()) return;
    try {
        if (LinePending()) wwTableQuery.Post();
        ShowQuery({});
        wwDBLookupCombo1->clear();
        EditDescription->clear();
        wwTableHd.Append();
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));
    }
    UpdateControls();
    wwDBLookupCombo1->setFocus();
}

// Saves only after MayStart allows it and the box holds a code.
void TFormQuery::BitBtnSaveClick()
{
    // Every user keeps the company's saved queries, a view-only user too.
    if (!shell::MayStart(state_, shell::Writer::QuerySave)) return;
    if (wwDBLookupCombo1->text().trimmed().isEmpty()) {
        ui::CurrentDialogs().Warning("Empty Query Name not allowed !");
        return;
    }
    // The code may still be in the picker, which has not been left.
    if (wwTableHd.GetState() == db::Dataset::State::Insert ||
        wwDBLookupCombo1->text().trimmed().toStdString() != code_)
        wwDBLookupCombo1Exit();
    // A code that was reserved, duplicated or not found leaves code_ empty, and nothing is saved.
    if (code_.empty()) return;
    try {
        const std::string desc = EditDescription->text().toStdString();
        // The head goes into edit only when its description differs from the box.
        if (wwTableHd.GetState() == db::Dataset::State::Browse && Text(wwTableHd, "DESCRIPTION") != desc) wwTableHd.Edit();
        if (HeaderPending()) {
            wwTableHd.FieldByName("DESCRIPTION").SetAsString(desc);
            wwTableHd.Post();
        }
        if (LinePending()) wwTableQuery.Post();
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));
        UpdateControls();
        return;
    }
    UpdateControls();
    // The result is not used here; problems are reported to the user.
    ValidateQuery();
}

void TFormQuery::BitBtnCancelClick()
{
    // Discards both pending changes and shows no query.
    CancelPending();
    wwDBLookupCombo1->clear();
    EditDescription->clear();
    ShowQuery({});
}

void TFormQuery::BitBtnDeleteClick()
{
    if (!shell::MayStart(state_, shell::Writer::QueryDelete)) return;
    // Copied before ShowQuery clears code_.
    const std::string code = code_;
    try {
        if (LinePending()) wwTableQuery.Cancel();
        if (HeaderPending()) wwTableHd.Cancel();
        if (!code.empty()) {
            // The grid and line table let go before their rows are deleted.
            wwDBGrid1->SetDataset(nullptr);
            CloseQuietly(wwTableQuery);
            // Lines and head go together or not at all.
            db::TransactionScope tx(conn_);
            conn_.Execute("DELETE FROM QUERY WHERE CODE = :CODE", {{"CODE", db::Value::Text(code)}});
            conn_.Execute("DELETE FROM QUERYHD WHERE CODE = :CODE", {{"CODE", db::Value::Text(code)}});
            tx.Commit();
            // The head table is re-read so the deleted head is gone from it.
            wwTableHd.Refresh();
        }
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));
    }
    // The box is cleared even when no query was shown.
    wwDBLookupCombo1->clear();
    EditDescription->clear();
    ShowQuery({});
}

void TFormQuery::BitBtnPreviewClick()
{
    try {
        // The pending line is posted so the clause includes it; a refusal stops the preview.
        if (LinePending()) wwTableQuery.Post();
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));
        return;
    }
    // Takes the code from the box, not from code_.
    if (!ValidateQuery()) return;
    const std::string code = wwDBLookupCombo1->text().trimmed().toStdString();
    // The button stays off while the preview runs; Enable closes the list and turns it back on
    // when the function is left by any path.
    BitBtnPreview->setEnabled(false);
    struct Enable {
        TFormQuery* f;
        ~Enable()
        {
            CloseQuietly(f->AdsQueryList);
            f->BitBtnPreview->setEnabled(true);
        }
    } enable{this};
    try {
        db::Table lines(conn_, "QUERY");
        // Built from the stored lines, with the sign-in state passed in.
        const std::string clause = shell::BuildQueryClause(lines, code, state_);
        // The listing shows names: only those within the user's own scope.
        SetTestSql(AdsQueryList,
                   "EMPLOYEE.PAY_GROUP,EMPLOYEE.EMP_NO,EMPLOYEE.EMP_NAME,EMPLOYEE.HIRED_DATE,"
                   "EMPLOYEE.LAST_PAYMENT_DATE,EMPLOYEE.TERMINATION_DATE,EMPLOYEE.DEPARTMENT_CODE,"
                   "EMPLOYEE.CATEGORY_CODE",
                   clause, true);
        AdsQueryList.SqlAdd("ORDER BY EMPLOYEE.EMP_NAME");
        // windows_ is reset before each open that filters through it.
        windows_.Forget();
        AdsQueryList.Open();
        TFormQueryRpt report(AdsQueryList, Q(state_.ActiveCompanyName), "Query Listing : " + EditDescription->text());
        report.Preview(this);
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));
    }
}

void TFormQuery::BitBtnCloseClick()
{
    // Pending head and line changes are discarded before reject, so closing with this button never
    // asks to save the line; Esc or the window's close reach reject directly and do ask.
    CancelPending();
    reject();
}

// ---------------------------------------------------------------- the test

void TFormQuery::SetTestSql(db::Query& q, const std::string& columns, const std::string& clause, bool userFilter)
{
    // Closes and rebuilds the SQL: the employee select with the user filter on or off, then the
    // clause. queryFilter is off, so a query in use is not mixed into its own test.
    q.Close();
    q.SqlClear();
    shell::SetUserEmployeeSql(q, columns, state_, {.userFilter = userFilter, .queryFilter = false});
    q.SqlAdd(clause);
}

bool TFormQuery::ValidateQuery()
{
    // Validates the query named in the box, which may differ from the shown one.
    const std::string code = wwDBLookupCombo1->text().trimmed().toStdString();
    ui::Dialogs& dialogs = ui::CurrentDialogs();
    std::string clause;
    try {
        // An unposted line is discarded, not saved.
        if (LinePending()) wwTableQuery.Cancel();
        // Lines with neither a field nor a value are dropped.
        conn_.Execute("DELETE FROM QUERY WHERE CODE = :CODE AND \"VALUE\" IS NULL AND (FIELDNO IS NULL OR FIELDNO = 0)",
                      {{"CODE", db::Value::Text(code)}});
        // Only the shown query's grid is re-read after the delete.
        if (code == code_ && wwTableQuery.Active()) {
            wwTableQuery.Refresh();
            wwDBGrid1->gridModel().Reload();
        }
        if (std::string why = shell::CheckQueryLines(conn_, code); !why.empty()) {
            dialogs.Warning(Q(why));
            return false;
        }
        db::Table lines(conn_, "QUERY");
        clause = shell::BuildQueryClause(lines, code, state_);
    } catch (const std::exception& e) {
        dialogs.Error(Q(e.what()));
        return false;
    }
    // The test runs without the user filter. Opening and closing only proves the SQL runs; no rows
    // are looked at.
    SetTestSql(AdsQueryEmp,
               "EMPLOYEE.PAY_GROUP,EMPLOYEE.HIRED_DATE,EMPLOYEE.LAST_PAYMENT_DATE,employee.emp_no,employee.emp_name",
               clause, false);
    try {
        AdsQueryEmp.Open();
        AdsQueryEmp.Close();
    } catch (const std::exception&) {
        CloseQuietly(AdsQueryEmp);
        // The message carries the SQL that failed.
        dialogs.Error(Q("Invalid Query String Found ! " + AdsQueryEmp.SqlText()));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- lines

void TFormQuery::AppendLine()
{
    // Adds an empty line at the end and puts the cursor on its NO cell.
    if (!LinesEnabled()) return;
    try {
        // A line in edit is posted first; a refusal lands in the catch below.
        wwTableQuery.CheckBrowseMode();
        // Stored empty at once, so the grid shows it; the test drops it if it stays empty.
        wwTableQuery.Append();
        wwTableQuery.Post();
        wwDBGrid1->gridModel().Reload();
        // Last moves the dataset to the new line; CheckNow brings the model's current row in line
        // with it before it is used.
        wwTableQuery.Last();
        wwDBGrid1->gridModel().CheckNow();
        const int row = wwDBGrid1->gridModel().CurrentRow();
        if (row >= 0) wwDBGrid1->setCurrentIndex(wwDBGrid1->gridModel().index(row, ColNo));
        wwDBGrid1->setFocus();
    } catch (const std::exception& e) {
        // On failure the line table is closed and ShowQuery reopens it ranged to the same query.
        CloseQuietly(wwTableQuery);
        ui::CurrentDialogs().Error(Q(e.what()));
        ShowQuery(code_);
    }
}

// Deletes the current line after MayStart allows it and the user confirms; an unposted change to
// it is undone first.
void TFormQuery::DeleteLine()
{
    if (!LinesEnabled() || wwTableQuery.IsEmpty() || !shell::MayStart(state_, shell::Writer::QueryLineDelete)) return;
    if (!ui::CurrentDialogs().Confirm("Are you sure to delete this Line ?", {}, ui::Icon::Warning)) return;
    try {
        if (LinePending()) wwTableQuery.Cancel();
        wwTableQuery.Delete();
        wwDBGrid1->gridModel().Reload();
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));
    }
}

// Reads RELATION from the dataset's current row. A blank relation adds nothing.
void TFormQuery::OnRelationChosen(const QModelIndex& cell)
{
    if (!LinesEnabled() || !cell.isValid()) return;
    const std::string relation = Text(wwTableQuery, "RELATION");
    if (relation.empty()) return;
    // Only on the last line: a relation wants a line after it.
    auto& model = wwDBGrid1->gridModel();
    // All rows are fetched first, so rowCount is the true last row and not just the last one
    // fetched.
    model.FetchAll();
    if (cell.row() == model.rowCount() - 1) AppendLine();
}

void TFormQuery::wwDBGrid1KeyDown(QKeyEvent* event)
{
    // Keys not handled below are left unaccepted.
    const int column = wwDBGrid1->currentIndex().column();
    switch (event->key()) {
    // F4 deletes the current line with a confirmation.
    case Qt::Key_F4:
        event->accept();
        DeleteLine();
        return;
    // F2 opens the value picker only in the value column.
    case Qt::Key_F2:
        if (column != ColValue) return;
        event->accept();
        ChooseLineValue();
        return;
    case Qt::Key_Insert:
        event->accept();
        AppendLine();
        return;
    // Ctrl+Delete deletes the current line after its own confirmation; a plain Delete is left
    // alone.
    case Qt::Key_Delete:
        if (!(event->modifiers() & Qt::ControlModifier)) return;
        event->accept();
        if (!LinesEnabled() || wwTableQuery.IsEmpty() || !shell::MayStart(state_, shell::Writer::QueryLineDelete) ||
            !ui::CurrentDialogs().Confirm("Delete record?"))
            return;
        try {
            wwTableQuery.Delete();
            wwDBGrid1->gridModel().Reload();
        } catch (const std::exception& e) {
            ui::CurrentDialogs().Error(Q(e.what()));
        }
        return;
    // Down on the last row appends a line only when every row is fetched; otherwise it is left
    // unaccepted.
    case Qt::Key_Down: {
        // Moving past the last line starts a new one.
        auto& model = wwDBGrid1->gridModel();
        if (model.Complete() && wwDBGrid1->currentIndex().row() == model.rowCount() - 1) {
            event->accept();
            AppendLine();
        }
        return;
    }
    default:
        return;
    }
}

// Sets the current line's field from catalogue number no and posts it, so BeforePost checks it. An
// unknown number only warns.
bool TFormQuery::TakeField(int no)
{
    if (!LinesEnabled()) return false;
    ui::Dialogs& dialogs = ui::CurrentDialogs();
    try {
        const std::optional<shell::CatalogueField> f = shell::FindCatalogueField(conn_, no);
        if (!f) {
            dialogs.Warning(Q("There is no query field number " + std::to_string(no) + "."));
            return false;
        }
        // With no line yet, one is appended; the second test covers AppendLine failing, as it
        // reports its own errors.
        if (wwTableQuery.IsEmpty()) AppendLine();
        if (wwTableQuery.IsEmpty()) return false;
        wwTableQuery.Edit();
        wwTableQuery.FieldByName("FIELDNO").SetAsInteger(f->no);
        wwTableQuery.FieldByName("DESCRIPTION").SetAsString(f->heading);
        wwTableQuery.FieldByName("FIELD").SetAsString(f->field);
        wwTableQuery.FieldByName("TYPE").SetAsString(f->type);
        wwTableQuery.Post();
        return true;
    } catch (const std::exception& e) {
        try {
            // An error here must not hide the first one.
            if (LinePending()) wwTableQuery.Cancel();
        } catch (const std::exception&) {
        }
        dialogs.Error(Q(e.what()));
        return false;
    }
}

void TFormQuery::ChooseLineField()
{
    // Opens the catalogue picker and takes its chosen number.
    if (!LinesEnabled()) return;
    try {
        TFieldPicker picker(conn_, this);
        if (!picker.Execute()) return;
        const int no = picker.ChosenNo();
        TakeField(no);
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));
    }
}

void TFormQuery::ChooseLineValue()
{
    // The picker depends on the current line's TYPE and FIELD; a line without either gets a
    // default picker, which PickValue may answer with nothing.
    if (!LinesEnabled() || !wwTableQuery.Active() || wwTableQuery.IsEmpty()) return;
    try {
        const shell::ValuePicker picker =
            shell::ValuePickerFor(Text(wwTableQuery, "TYPE"), Text(wwTableQuery, "FIELD"));
        const std::optional<std::string> value = PickValue(picker);
        if (!value) return;
        // Left in edit: saved with the query, or asked about on closing.
        wwTableQuery.Edit();
        wwTableQuery.FieldByName("VALUE").SetAsString(*value);
        // The grid shows the value before it is posted.
        wwDBGrid1->gridModel().ShowCurrentEdit();
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));
    }
}

// Returns the chosen value as text, or nullopt when nothing can be or was chosen.
std::optional<std::string> TFormQuery::PickValue(const shell::ValuePicker& picker)
{
    using K = shell::ValuePicker::Kind;
    if (picker.kind == K::None) return std::nullopt;
    if (picker.kind == K::Calendar) {
        TFormCalendar calendar(this);
        ui::ShowModal(calendar);
        if (!calendar.Chosen()) return std::nullopt;
        // Dates are returned as dd/MM/yyyy, the form the grid's tooltip asks for.
        return calendar.Chosen()->toString("dd/MM/yyyy").toStdString();
    }
    if (picker.kind == K::EmployeeByNo || picker.kind == K::EmployeeByName)
        return PickEmployee(picker.kind == K::EmployeeByName);

    db::Query list(conn_);
    std::vector<ui::GridColumn> columns;
    // The column whose value is returned; each case below sets its own.
    const char* valueField = "VALUE";
    switch (picker.kind) {
    case K::List:
        list.SetSql("SELECT \"DESC\", \"VALUE\" FROM LIST WHERE TYPE = :CAT ORDER BY ID");
        list.ParamByName("CAT").SetAsString(picker.category);
        columns = {{"DESC", "DESC", 30}, {"VALUE", "VALUE", 10}};
        break;
    case K::PayGroup:
        // Pay groups and levy classes are listed for the sign-in basis year only.
        list.SetSql("SELECT PAY_GROUP FROM PGRP_HDR WHERE YEAR = :YEAR ORDER BY PAY_GROUP");
        list.ParamByName("YEAR").SetAsString(state_.BasisYear);
        columns = {{"PAY_GROUP", "PAY GROUP", 10}};
        valueField = "PAY_GROUP";
        break;
    case K::FundLevy:
        list.SetSql("SELECT CLASS, \"DESC\" FROM FW_LEVY WHERE YEAR = :YEAR ORDER BY CLASS");
        list.ParamByName("YEAR").SetAsString(state_.BasisYear);
        columns = {{"CLASS", "CLASS", 10}, {"DESC", "DESC", 30}};
        valueField = "CLASS";
        break;
    case K::Bank:
        list.SetSql("SELECT BANK_ID, BANK_BRANCH, BANK_NAME FROM PAY_BANK ORDER BY BANK_ID");
        columns = {{"BANK_ID", "BANK_ID", 4}, {"BANK_BRANCH", "BANK_BRANCH", 6}, {"BANK_NAME", "BANK_NAME", 40}};
        valueField = "BANK_ID";
        break;
    // Covers Code and any other kind not handled above.
    default:  // a code field
        list.SetSql("SELECT CODE, \"DESC\" FROM CODE WHERE CATEGORY = :CAT ORDER BY CODE");
        list.ParamByName("CAT").SetAsString(picker.category);
        columns = {{"CODE", "CODE", 8}, {"DESC", "DESCRIPTION", 30}};
        valueField = "CODE";
        break;
    }
    list.Open();
    list.RecordCount();  // read whole before the line is written
    TLookupDialog dialog(this);
    dialog.setObjectName("ValueList");
    dialog.setWindowTitle("Value");
    dialog.SetLookup(&list, std::move(columns));
    const bool chosen = dialog.Execute();
    std::optional<std::string> value;
    // Read before the list is detached.
    if (chosen) value = Text(list, valueField);
    dialog.SetLookup(nullptr, {});
    return value;
}

// Lists the employees the user may see, filtered by windows_, sorted by name or number.
std::optional<std::string> TFormQuery::PickEmployee(bool byName)
{
    // Only the employees the user may see, employed within their pay group's year.
    db::Query list(conn_);
    shell::SetUserEmployeeSql(list, "EMPLOYEE.EMP_NO,EMPLOYEE.EMP_NAME,EMPLOYEE.PAY_GROUP,EMPLOYEE.HIRED_DATE,"
                                    "EMPLOYEE.LAST_PAYMENT_DATE",
                              state_, {.userFilter = true, .queryFilter = false});
    list.SqlAdd(byName ? "ORDER BY EMPLOYEE.EMP_NAME" : "ORDER BY EMPLOYEE.EMP_NO");
    windows_.Forget();
    list.SetOnFilterRecord([this](db::Dataset& row) { return windows_.Admits(row); });
    list.SetFiltered(true);
    list.Open();
    list.RecordCount();
    // The sort key column comes first. Example: by name, the columns are NAME, EMPCODE, HIRE DATE,
    // LAST PAYMENT DATE.
    std::vector<ui::GridColumn> no = {{"EMP_NO", "EMPCODE", 12}}, name = {{"EMP_NAME", "NAME", 30}};
    std::vector<ui::GridColumn> columns = byName ? name : no;
    columns.insert(columns.end(), (byName ? no : name).begin(), (byName ? no : name).end());
    columns.push_back({"HIRED_DATE", "HIRE DATE", 10});
    columns.push_back({"LAST_PAYMENT_DATE", "LAST PAYMENT DATE", 10});
    TLookupDialog dialog(this);
    dialog.setObjectName("EmployeeList");
    dialog.setWindowTitle("Employee");
    dialog.SetLookup(&list, std::move(columns));
    const bool chosen = dialog.Execute();
    std::optional<std::string> value;
    // A name or a number, matching the field the line asks for.
    if (chosen) value = Text(list, byName ? "EMP_NAME" : "EMP_NO");
    dialog.SetLookup(nullptr, {});
    return value;
}

// ---------------------------------------------------------------- closing

bool TFormQuery::FormCloseQuery()
{
    // Returns false to keep the form open.
    ui::Dialogs& dialogs = ui::CurrentDialogs();
    if (LinePending()) {
        try {
            // The user chooses to save or drop a pending line; a refused save keeps the form open.
            if (dialogs.Confirm("Do you want Save Query ?")) wwTableQuery.Post();
            else wwTableQuery.Cancel();
        } catch (const std::exception& e) {
            dialogs.Error(Q(e.what()));
            return false;
        }
    }
    const std::string code = wwDBLookupCombo1->text().trimmed().toStdString();
    // An empty box asks nothing; a query that fails validation keeps the form open.
    if (!code.empty()) {
        if (!ValidateQuery()) return false;
        // TFormQueryOp asks whether to use the query now.
        TFormQueryOp op(this);
        ui::ShowModal(op);
        if (op.UseQuery()) {
            try {
                db::Table lines(conn_, "QUERY");
                // The clause becomes the filter the menu's employee lists use.
                state_.QueryFilterSql = shell::BuildQueryClause(lines, code, state_);
            } catch (const std::exception& e) {
                dialogs.Error(Q(e.what()));
                return false;
            }
            // " (AR)" marks a code used under a user filter. Example: "PAY1" with a user filter
            // set is shown as "PAY1 (AR)".
            state_.ActiveQueryCode = code + (state_.UserFilterSql.empty() ? "" : " (AR)");
            state_.ActiveQueryDesc = EditDescription->text().toStdString();
            used_ = true;
        }
    }
    // Detached and closed in every case where the form is allowed to close.
    CancelPending();
    wwDBGrid1->SetDataset(nullptr);
    wwDBGridField->SetDataset(nullptr);
    for (db::Dataset* ds : std::initializer_list<db::Dataset*>{&wwTableHd, &wwTableQuery, &wwQueryField, &AdsQueryEmp,
                                                               &AdsQueryList, &wwTableGrpTrx})
        CloseQuietly(*ds);
    return true;
}

void TFormQuery::reject()
{
    // FormCloseQuery shows dialogs during which a second reject can arrive; that call is ignored.
    if (closing_) return;
    closing_ = true;
    const bool close = FormCloseQuery();
    closing_ = false;
    // The dialog closes only when FormCloseQuery allows it.
    if (close) QDialog::reject();
}
