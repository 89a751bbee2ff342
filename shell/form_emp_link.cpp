/*
 * Keeps the EMPMERGE table of employee links, each joining a first employee number to a second one
 * with a hire date, and gives a dialog to view and edit those links. Every row posted by hand or
 * by generation goes through the same BeforePost check, which refuses an unknown number, a second
 * link of the same first number, and a cycle of links. Generation empties the table, reads each
 * tax number that more than one employee holds, picks at most one link per number and appends it,
 * all inside one transaction. The dialog shows the table with two calculated name columns filled
 * from a cached lookup, and hides or disables every writing command from a view-only user.
 */
#include "shell/form_emp_link.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <deque>
#include <optional>
#include <set>
#include <vector>

#include "platform/core/date.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "shell/sql_helpers.h"
#include "shell/write_rule.h"

namespace shell {

namespace {

using db::Value;

// A new EMPLOYEE table is opened for each call and searched by its primary index; true only when a
// row with exactly this number exists.
bool IsEmployee(db::Connection& c, const std::string& empNo)
{
    db::Table t(c, "EMPLOYEE");
    t.SetIndexName("PRIMARY");
    ApplyTablePassword(t);
    t.Open();
    return t.FindKey({Value::Text(empNo)});
}

// The text year counts only when all of it is a positive whole number. "2013" gives 2013, while
// "", "2013 " or "0" fall back to BasisYearNo, because from_chars stops at the space and the end
// check then fails.
int BasisYearOf(const TSignInState& state)
{
    int y = 0;
    const std::string& s = state.BasisYear;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), y);
    return ec == std::errc() && end == s.data() + s.size() && y > 0 ? y : state.BasisYearNo;
}

// One holder of a shared tax number.
struct Holder {
    // One EMPLOYEE row. The dates may be null, and LinkOf skips a holder with no hire date.
    std::string taxNo, empNo, company;
    core::Date hired, terminated;
};

// Every holder of a tax number that more than one employee holds, grouped by
// number. One statement for the whole company: the column has no index, so a
// statement per number would read the whole table once per number.
std::vector<Holder> ReadSharedHolders(db::Connection& c)
{
    // The subquery keeps only non-blank numbers held by two or more rows. The outer ORDER BY puts
    // the holders of one number next to each other, which is what the grouping loop in
    // GenerateEmployeeLinks relies on.
    db::Query q(c);
    ApplyTablePassword(q);
    q.SqlAdd("select emp_no, hired_date, termination_date, company_code, income_tax_ac_no from employee");
    q.SqlAdd("where income_tax_ac_no in (");
    q.SqlAdd("  select income_tax_ac_no from employee");
    // A blank number is nobody's number: it must not tie strangers together.
    q.SqlAdd("  where (income_tax_ac_no is not null) and (trim(income_tax_ac_no) <> '')");
    q.SqlAdd("  group by income_tax_ac_no ");
    q.SqlAdd("  having (count(income_tax_ac_no) > 1))");
    q.SqlAdd("order by income_tax_ac_no, emp_no");
    q.Open();
    std::vector<Holder> out;
    for (; !q.Eof(); q.Next())
        out.push_back(Holder{q.FieldByName("income_tax_ac_no").AsString(), q.FieldByName("emp_no").AsString(),
                             q.FieldByName("company_code").AsString(), q.FieldByName("hired_date").AsDate(),
                             q.FieldByName("termination_date").AsDate()});
    return out;
}

// Latest hire first; on the same day the higher number, so the choice never
// depends on the engine's order of equal rows.
bool HiredLater(const Holder* a, const Holder* b)
{
    // Orders A before B when A was hired later, so min_element picks the latest hire and sort puts
    // the latest hire first. For example, hires on 2012-05-01 and 2010-03-01 put the 2012 holder
    // first; with "E001" and "E002" hired on the same day, "E002" comes first.
    if (a->hired != b->hired) return a->hired > b->hired;
    return a->empNo > b->empNo;
}

// A row to write: from goes to EMP_NO1, to goes to EMP_NO2, hired goes to HIRED_DATE.
struct Link {
    std::string from, to;
    core::Date hired;
};

// The one link of a tax number: the holder who left during the year and was
// hired last (L), and the most recently hired other holder (J).
std::optional<Link> LinkOf(const std::vector<const Holder*>& holders, core::Date yearStart, core::Date yearEnd,
                           bool multiCompany)
{
    // Leavers are holders terminated within the basis year. Candidates are holders hired by its
    // end, and a leaver can be a candidate too.
    std::vector<const Holder*> leavers, candidates;
    for (const Holder* h : holders) {
        if (h->hired.isNull()) continue;
        if (!h->terminated.isNull() && h->terminated >= yearStart && h->terminated <= yearEnd) leavers.push_back(h);
        if (h->hired <= yearEnd) candidates.push_back(h);
    }
    if (leavers.empty()) return std::nullopt;
    const Holder& l = **std::min_element(leavers.begin(), leavers.end(), HiredLater);
    // Example for 2013: A was hired in 2005 and left on 2013-06-30; B was hired on 2013-07-01 and
    // is still employed. Then l = A, the sorted candidates are B then A, and j = B, giving the
    // link A→B dated 2013-07-01 because B has no termination.
    std::sort(candidates.begin(), candidates.end(), HiredLater);
    auto j = std::find_if(candidates.begin(), candidates.end(), [&](const Holder* h) { return h->empNo != l.empNo; });
    if (j == candidates.end()) return std::nullopt;
    const Holder& other = **j;
    // Each company reports its own employees.
    if (multiCompany && other.company != l.company) return std::nullopt;
    // The chosen other holder left before the year began, so this number gives no link at all; no
    // older candidate is tried.
    if (!other.terminated.isNull() && other.terminated < yearStart) return std::nullopt;
    const core::Date earlier = std::min(l.hired, other.hired);
    // When both left on different days, the earlier leaver links to the later one and the earlier
    // of the two hire dates is used. For example, A leaves 2013-03-31 and B leaves 2013-11-30,
    // giving A→B with A's 2005 hire. Equal termination days fall through to l→other.
    if (!l.terminated.isNull() && !other.terminated.isNull()) {
        if (l.terminated < other.terminated) return Link{l.empNo, other.empNo, earlier};
        if (other.terminated < l.terminated) return Link{other.empNo, l.empNo, earlier};
    }
    return Link{l.empNo, other.empNo, other.hired};
}

// Shown when no tax number is shared, after the emptied table has been committed.
const char* const kNoSharedNumber =
    "There is no redundant NRIC / FIN number found in the database. You need not to link anything.";

}  // namespace

// An empty result means the link may be posted. An empty first number passes without any check.
// self is the bookmark of the row being edited, so that row's stored copy is skipped in both the
// duplicate and the cycle search.
std::string CheckEmployeeLink(db::Connection& c, const std::string& empNo1, const std::string& empNo2,
                              db::Bookmark self)
{
    if (empNo1.empty()) return {};
    if (empNo1 == empNo2) return "Duplicated From & To EmployeeNo#!";
    if (!IsEmployee(c, empNo1)) return "Employee No# " + empNo1 + " is not an employee!";
    // A first number linked to nothing would drop its pay from the merged IR8A.
    if (empNo2.empty()) return "Employee No# " + empNo1 + " must be linked to an employee!";
    if (!IsEmployee(c, empNo2)) return "Employee No# " + empNo2 + " is not an employee!";

    db::Table links(c, "EMPMERGE");
    links.SetIndexName("EMP_NO1");
    links.Open();
    // The merge folds a number once: a second link of the same number would
    // fold its pay into one of them and lose the other.
    links.SetRange({Value::Text(empNo1)}, {Value::Text(empNo1)});
    for (links.First(); !links.Eof(); links.Next())
        if (links.GetBookmark() != self)
            return "Employee No# " + empNo1 + " is already linked to " + links.FieldByName("EMP_NO2").AsString() + "!";

    // Following the links on from the second number must not come back to the first.
    std::set<std::string> seen{empNo2};
    // A breadth-first walk over EMP_NO1→EMP_NO2 rows, starting at the second number. seen stops
    // the walk from circling forever in cycles already stored. For example, with B→C and C→A
    // stored, adding A→B visits B, then C, then reaches A and is refused.
    std::deque<std::string> next{empNo2};
    while (!next.empty()) {
        const std::string at = next.front();
        next.pop_front();
        links.SetRange({Value::Text(at)}, {Value::Text(at)});
        for (links.First(); !links.Eof(); links.Next()) {
            if (links.GetBookmark() == self) continue;
            const std::string to = links.FieldByName("EMP_NO2").AsString();
            if (to == empNo1) return "Linking " + empNo1 + " to " + empNo2 + " would make a circular link!";
            if (!to.empty() && seen.insert(to).second) next.push_back(to);
        }
    }
    return {};
}

// An edited row passes its own bookmark and an appended row passes a default one. A non-empty
// reason is thrown as db::Error, which stops the post.
void InstallEmployeeLinkRule(db::Table& links)
{
    links.BeforePost = [](db::Dataset& ds) {
        const db::Bookmark self = ds.GetState() == db::Dataset::State::Edit ? ds.GetBookmark() : db::Bookmark{};
        const std::string why = CheckEmployeeLink(ds.connection(), ds.FieldByName("EMP_NO1").AsString(),
                                                  ds.FieldByName("EMP_NO2").AsString(), self);
        if (!why.empty()) throw db::Error(why);
    };
}

int64_t CountEmployeeLinks(db::Connection& c)
{
    db::Query q(c);
    q.SetSql("select count(*) from EMPMERGE");
    q.Open();
    return q.Fields(0).AsInteger();
}

// Removes every link, hand-made ones included, with no confirmation here; callers ask first.
void ClearEmployeeLinks(db::Connection& c) { c.Execute("delete from EMPMERGE"); }

// Returns how many links the table holds when the run ends. Each path that shows an error still
// returns that count.
int64_t GenerateEmployeeLinks(db::Connection& c, const TSignInState& state)
{
    ui::Dialogs& dialogs = ui::CurrentDialogs();
    const int year = BasisYearOf(state);
    const core::Date yearStart = core::Date::FromYmd(year, 1, 1), yearEnd = core::Date::FromYmd(year, 12, 31);

    // One transaction for the run, committed before any box is shown so that no
    // other user waits on a message left open. A failure keeps the links added
    // before it.
    // A level of its own inside a transaction the caller may hold.
    std::optional<db::TransactionScope> tx(std::in_place, c);
    // The scope sits in an optional so that keep() commits it once and drops it; any later keep()
    // does nothing, and the catch below relies on this.
    auto keep = [&] {
        if (tx) tx->Commit();
        tx.reset();
    };
    try {
        ClearEmployeeLinks(c);
        std::vector<Holder> holders;
        try {
            holders = ReadSharedHolders(c);
        } catch (const std::exception& e) {
            // The read failed after the clear: committing here keeps the table emptied before the
            // error box is shown.
            keep();
            dialogs.Error(QString::fromStdString(std::string("SQL Error : ") + e.what()));
            return CountEmployeeLinks(c);
        }
        if (holders.empty()) {
            keep();
            dialogs.Information(QString::fromLatin1(kNoSharedNumber));
            return 0;
        }

        db::Table links(c, "EMPMERGE");
        links.SetIndexName("EMP_NO1");
        // Generated rows pass the same BeforePost check as typed ones.
        InstallEmployeeLinkRule(links);
        links.Open();
        // Cuts the ordered holders into runs of one tax number. For example, numbers [X, X, Y, Y,
        // Y] give the groups 0–1 and 2–4, and i jumps to k after each run.
        for (size_t i = 0; i < holders.size();) {
            std::vector<const Holder*> group;
            size_t k = i;
            for (; k < holders.size() && holders[k].taxNo == holders[i].taxNo; ++k) group.push_back(&holders[k]);
            i = k;
            const std::optional<Link> link = LinkOf(group, yearStart, yearEnd, state.MultiCompany);
            if (!link) continue;
            links.Append();
            links.FieldByName("EMP_NO1").SetAsString(link->from);
            links.FieldByName("EMP_NO2").SetAsString(link->to);
            links.FieldByName("HIRED_DATE").SetAsDate(link->hired);
            links.PostOrCancel();
        }
        keep();
    } catch (const std::exception& e) {
        // Commits the links appended before the failure, then reports it.
        try {
            keep();
        } catch (const std::exception&) {
            // The commit failed too: nothing of the run stays.
        }
        dialogs.Error(QString::fromStdString(e.what()));
        return CountEmployeeLinks(c);
    }
    const int64_t n = CountEmployeeLinks(c);
    dialogs.Information(QStringLiteral("Link process done.\r\nNumber of record(s) linked: ") + QString::number(n));
    return n;
}

}  // namespace shell

// ---------------------------------------------------------------- the form

namespace {

// An employee number box: typed, or picked from every employee with name, hire
// date and last payment date beside the number.
void SetUpEmployeeBox(QComboBox& box, QStandardItemModel* employees)
{
    // Typed text is never added to the list. With no model the box stays a plain typed box, as the
    // form's boxes are before FormShow.
    box.setEditable(true);
    box.setInsertPolicy(QComboBox::NoInsert);
    box.setMinimumContentsLength(12);
    if (!employees) return;
    auto* view = new QTableView(&box);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setWordWrap(false);
    box.setView(view);
    box.setModel(employees);
    box.setModelColumn(0);
    // Column widths are counted in average character widths (12, 34, 15, 15). The popup is made
    // wide enough for all four columns plus the scroll bar and 4 pixels.
    const int w = view->fontMetrics().averageCharWidth();
    const int widths[] = {12, 34, 15, 15};
    int total = 0;
    for (int i = 0; i < 4; ++i) {
        view->setColumnWidth(i, widths[i] * w);
        total += widths[i] * w;
    }
    view->setMinimumWidth(total + view->verticalScrollBar()->sizeHint().width() + 4);
    box.setCurrentIndex(-1);
}

// The number cells of the grid edit through the same box.
class EmployeeNoDelegate : public QStyledItemDelegate {
public:
    EmployeeNoDelegate(TFormEmpLink& form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}

    // A fresh box is built for each edit, and the model is shared through the form. createEditor
    // is const, so the signals are emitted through a non-const pointer.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        SetUpEmployeeBox(*box, &form_.EmployeeList());
        // A number picked from the list is taken at once, as a typed one is on Enter.
        auto* self = const_cast<EmployeeNoDelegate*>(this);
        QObject::connect(box, &QComboBox::activated, self, [self, box] {
            emit self->commitData(box);
            emit self->closeEditor(box);
        });
        return box;
    }
    // A value not in the list leaves no row selected but keeps its text in the box.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        const QString v = index.data(Qt::EditRole).toString();
        const int i = box->findText(v, Qt::MatchExactly);
        box->setCurrentIndex(i);
        if (i < 0) box->setEditText(v);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // Whatever the box shows, picked or typed, is stored trimmed.
        model->setData(index, static_cast<QComboBox*>(editor)->currentText().trimmed(), Qt::EditRole);
    }

private:
    TFormEmpLink& form_;
};

}  // namespace

// Builds the widgets and layout, wires the buttons, applies the write rule and opens the table,
// then sets the size. FormCreate runs after ApplyWriteRule and the view-only changes.
TFormEmpLink::TFormEmpLink(db::Connection& conn, shell::TSignInState& state, QWidget* parent)
    : QDialog(parent),
      wwTable1(conn),
      state_(state),
      conn_(conn),
      employees_(conn_, "EMPLOYEE")
{
    setObjectName("FormEmpLink");
    setWindowTitle("Linked Employee data record");

    wwDBGrid1 = new ui::DataGrid(this);
    wwDBGrid1->setObjectName("wwDBGrid1");

    LabelEmpNo1 = new QLabel("Employee No ", this);
    ComboEmpNo1 = new QComboBox(this);
    ComboEmpNo1->setObjectName("ComboEmpNo1");
    LabelEmpNo2 = new QLabel("Linked  to Employee ", this);
    ComboEmpNo2 = new QComboBox(this);
    ComboEmpNo2->setObjectName("ComboEmpNo2");
    LabelHiredDate = new QLabel("Hired Date", this);
    EditHiredDate = new QLineEdit(this);
    EditHiredDate->setObjectName("EditHiredDate");
    EditHiredDate->setPlaceholderText("DD/MM/YYYY");
    EditHiredDate->setMaxLength(10);
    EditHiredDate->setMinimumWidth(EditHiredDate->fontMetrics().averageCharWidth() * 13);
    BitBtnAdd = new QPushButton("&Add", this);
    BitBtnAdd->setObjectName("BitBtnAdd");
    BitBtnAdd->setAutoDefault(false);
    for (QComboBox* box : {ComboEmpNo1, ComboEmpNo2}) SetUpEmployeeBox(*box, nullptr);
    LabelEmpNo1->setBuddy(ComboEmpNo1);
    LabelEmpNo2->setBuddy(ComboEmpNo2);
    LabelHiredDate->setBuddy(EditHiredDate);

    BitBtn3 = new QPushButton("Generate", this);
    BitBtn3->setObjectName("BitBtn3");
    BitBtn2 = new QPushButton("Clear All", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn1 = new QPushButton("Close", this);
    BitBtn1->setObjectName("BitBtn1");
    Button1 = new QPushButton("Button1", this);
    Button1->setObjectName("Button1");
    Button1->hide();
    for (QPushButton* b : {BitBtn3, BitBtn2, BitBtn1}) b->setAutoDefault(false);

    auto* entryBox = new QGroupBox("New link", this);
    auto* entry = new QHBoxLayout(entryBox);
    entry->addWidget(LabelEmpNo1);
    entry->addWidget(ComboEmpNo1, 1);
    entry->addSpacing(8);
    entry->addWidget(LabelEmpNo2);
    entry->addWidget(ComboEmpNo2, 1);
    entry->addSpacing(8);
    entry->addWidget(LabelHiredDate);
    entry->addWidget(EditHiredDate);
    entry->addWidget(BitBtnAdd);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn3);
    buttons->addWidget(BitBtn2);
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(BitBtn1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wwDBGrid1, 1);
    layout->addWidget(entryBox);
    layout->addLayout(buttons);

    // A database error must not run through the event loop: it is shown and the form stays.
    auto guarded = [](auto handler) {
        return [handler] {
            try {
                handler();
            } catch (const std::exception& e) {
                ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
            }
        };
    };
    connect(BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(BitBtnAdd, &QPushButton::clicked, this, guarded([this] { BitBtnAddClick(); }));
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
    connect(wwDBGrid1, &ui::DataGrid::keyDown, this, [this](QKeyEvent* e) { wwDBGrid1KeyDown(e); });

    // The links are shared by every user: a view-only user sees them only.
    // Adding, generating and clearing are on the list of writing commands;
    // the editors are only shown as he cannot use them.
    shell::ApplyWriteRule(*this, state_);
    // The entry editors stay visible but disabled, and the grid becomes read-only.
    if (state_.ViewOnly()) {
        for (QWidget* w : std::initializer_list<QWidget*>{ComboEmpNo1, ComboEmpNo2, EditHiredDate}) {
            w->setEnabled(false);
            w->setToolTip(shell::kViewOnlyTip);
        }
        wwDBGrid1->SetReadOnly(true);
    }

    FormCreate();
    // At least 900 pixels wide, or the layout's wider size hint; always 440 pixels high.
    designSize_ = QSize(std::max(sizeHint().width(), 900), 440);
    resize(designSize_);
}

TFormEmpLink::~TFormEmpLink()
{
    // The grid is a child widget, so the QDialog base deletes it only after members such as
    // wwTable1 have been destroyed. It is detached from the table first.
    wwDBGrid1->SetDataset(nullptr);
}

// The calculated fields and the link rule must be set before Open. One delegate serves grid
// columns 0 and 2, which ApplyColumns makes EMP_NO1 and EMP_NO2.
void TFormEmpLink::FormCreate()
{
    employees_.SetIndexName("PRIMARY");
    shell::ApplyTablePassword(employees_);

    wwTable1.SetTableName("EMPMERGE");
    wwTable1.SetIndexName("EMP_NO1");
    wwTable1.AddCalculatedField("NAME1", db::FieldType::Text, 40);
    wwTable1.AddCalculatedField("NAME2", db::FieldType::Text, 40);
    wwTable1.OnCalcFields = [this](db::Dataset& ds) { wwTable1CalcFields(ds); };
    shell::InstallEmployeeLinkRule(wwTable1);
    wwTable1.Open();

    wwDBGrid1->SetDataset(&wwTable1);
    ApplyColumns();
    auto* numbers = new EmployeeNoDelegate(*this, wwDBGrid1);
    wwDBGrid1->setItemDelegateForColumn(0, numbers);
    wwDBGrid1->setItemDelegateForColumn(2, numbers);
}

void TFormEmpLink::ApplyColumns()
{
    wwDBGrid1->SetColumns({
        {"EMP_NO1", "Employee No ", 16},
        {"NAME1", "Name", 34, true},
        {"EMP_NO2", "Linked  to Employee ", 24},
        {"NAME2", "Name", 34, true},
        {"HIRED_DATE", "Hired Date", 13},
    });
}

void TFormEmpLink::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFormEmpLink::FormShow()
{
    // The number boxes get their list once the form is seen; the silent run
    // before the parameter form never reads it.
    if (ComboEmpNo1->model() == employeeList_) return;
    for (QComboBox* box : {ComboEmpNo1, ComboEmpNo2}) SetUpEmployeeBox(*box, &EmployeeList());
}

QStandardItemModel& TFormEmpLink::EmployeeList()
{
    // Built once and owned by the form. After a failed read, the rows read so far are kept and
    // never read again.
    if (employeeList_) return *employeeList_;
    employeeList_ = new QStandardItemModel(0, 4, this);
    employeeList_->setHorizontalHeaderLabels({"Code", "Name", "Hired Date", "Last Payment"});
    try {
        db::Query q(conn_);
        shell::ApplyTablePassword(q);
        q.SetSql("select emp_no, emp_name, hired_date, last_payment_date from employee order by emp_no");
        q.Open();
        for (; !q.Eof(); q.Next()) {
            QList<QStandardItem*> row;
            for (int i = 0; i < 4; ++i) {
                auto* item = new QStandardItem(QString::fromStdString(q.Fields(i).AsString()));
                item->setEditable(false);
                row.append(item);
            }
            employeeList_->appendRow(row);
        }
    } catch (const std::exception& e) {
        // Numbers can still be typed; the list is only a help.
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
    }
    return *employeeList_;
}

// Misses are cached as empty names, so an unknown number is looked up once. The cache lasts as
// long as the form, so a name changed elsewhere meanwhile is not seen.
std::string TFormEmpLink::EmployeeName(const std::string& empNo)
{
    if (empNo.empty()) return {};
    auto it = names_.find(empNo);
    if (it != names_.end()) return it->second;
    if (!employees_.Active()) employees_.Open();
    std::string name = employees_.FindKey({db::Value::Text(empNo)}) ? employees_.FieldByName("EMP_NAME").AsString()
                                                                     : std::string();
    names_.emplace(empNo, name);
    return name;
}

void TFormEmpLink::wwTable1CalcFields(db::Dataset& ds)
{
    ds.FieldByName("NAME1").SetAsString(EmployeeName(ds.FieldByName("EMP_NO1").AsString()));
    ds.FieldByName("NAME2").SetAsString(EmployeeName(ds.FieldByName("EMP_NO2").AsString()));
}

// The grid model is reloaded after the reopen so that it shows the new rows.
void TFormEmpLink::RefreshLinks()
{
    // Reopened rather than refreshed: a table's refresh drops its calculated fields.
    wwTable1.Close();
    wwTable1.Open();
    wwDBGrid1->gridModel().Reload();
}

// A pending grid edit is dropped before the count, so it is not posted into the table that
// generation empties.
void TFormEmpLink::BitBtn3Click()
{
    if (state_.ViewOnly()) return;
    wwTable1.Cancel();
    const int64_t n = shell::CountEmployeeLinks(conn_);
    // Generation starts from an empty table: hand-made links go too, so say how many.
    if (n > 0 &&
        !ui::CurrentDialogs().Confirm(QStringLiteral("Generating the links deletes the %1 linked employee record(s) "
                                                     "now kept, hand-made links included. Continue ?")
                                          .arg(n)))
        return;
    shell::GenerateEmployeeLinks(conn_, state_);
    RefreshLinks();
}

void TFormEmpLink::BitBtn2Click()
{
    if (state_.ViewOnly()) return;
    wwTable1.Cancel();
    const int64_t n = shell::CountEmployeeLinks(conn_);
    if (n > 0 &&
        !ui::CurrentDialogs().Confirm(QStringLiteral("Delete all %1 linked employee record(s) ?").arg(n)))
        return;
    shell::ClearEmployeeLinks(conn_);
    RefreshLinks();
}

// The hidden button generates links only into an empty table; any existing link leaves everything
// as it is.
void TFormEmpLink::Button1Click()
{
    if (state_.ViewOnly()) return;  // the links wait for a user who may write them
    if (!wwTable1.Active()) wwTable1.Open();
    if (!wwTable1.IsEmpty()) return;
    shell::GenerateEmployeeLinks(conn_, state_);
    RefreshLinks();
}

// The form is never shown, so FormShow does not run and the employee list is not read. The events
// are processed before and after the run.
void TFormEmpLink::GenerateWhenEmpty(db::Connection& conn, shell::TSignInState& state)
{
    TFormEmpLink form(conn, state);
    QCoreApplication::processEvents();
    form.Button1Click();
    QCoreApplication::processEvents();
}

// Text typed into either number box counts as pending, just as a grid row in edit or insert does.
bool TFormEmpLink::RowPending() const
{
    const auto st = wwTable1.GetState();
    return st == db::Dataset::State::Edit || st == db::Dataset::State::Insert ||
           !ComboEmpNo1->currentText().trimmed().isEmpty() || !ComboEmpNo2->currentText().trimmed().isEmpty();
}

void TFormEmpLink::ClearEntry()
{
    for (QComboBox* box : {ComboEmpNo1, ComboEmpNo2}) {
        box->setCurrentIndex(-1);
        box->clearEditText();
    }
    EditHiredDate->clear();
}

// Returns false only when something was meant to be saved and was not; true when nothing was typed
// or the link was posted. A missing hire date is taken from the first number's EMPLOYEE row, and
// stays null when that row is not found.
bool TFormEmpLink::BitBtnAddClick()
{
    if (state_.ViewOnly()) return true;
    const std::string no1 = ComboEmpNo1->currentText().trimmed().toStdString();
    const std::string no2 = ComboEmpNo2->currentText().trimmed().toStdString();
    const std::string dateText = EditHiredDate->text().trimmed().toStdString();
    if (no1.empty() && no2.empty() && dateText.empty()) return true;
    ui::Dialogs& dialogs = ui::CurrentDialogs();
    if (no1.empty()) {
        // A link without its first number merges nothing but would still
        // change the hire date reported for the second.
        dialogs.Error("Choose the Employee No# to link!");
        return false;
    }
    core::Date hired;
    if (!dateText.empty()) {
        auto d = core::Date::ParseDisplay(dateText);
        if (!d) {
            dialogs.Error(QString::fromStdString("Invalid Hired Date " + dateText + " (DD/MM/YYYY)!"));
            return false;
        }
        hired = *d;
    }
    try {
        wwTable1.CheckBrowseMode();
        if (hired.isNull()) {
            // The IR8A build writes this date too: the first number's hire date.
            if (!employees_.Active()) employees_.Open();
            if (employees_.FindKey({db::Value::Text(no1)})) hired = employees_.FieldByName("HIRED_DATE").AsDate();
        }
        wwTable1.Append();
        wwTable1.FieldByName("EMP_NO1").SetAsString(no1);
        wwTable1.FieldByName("EMP_NO2").SetAsString(no2);
        wwTable1.FieldByName("HIRED_DATE").SetAsDate(hired);
        // Post runs CheckEmployeeLink, so a refused link lands in the catch, where the appended
        // row is cancelled and the typed entry is kept.
        wwTable1.Post();
    } catch (const std::exception& e) {
        wwTable1.Cancel();
        dialogs.Error(QString::fromStdString(e.what()));
        return false;
    }
    ClearEntry();
    return true;
}

// Only F4 is handled here: after a confirmation it deletes the current link, unless the user is
// view-only or the table is empty.
void TFormEmpLink::wwDBGrid1KeyDown(QKeyEvent* event)
{
    if (event->key() != Qt::Key_F4) return;
    event->accept();
    if (state_.ViewOnly()) return;
    if (wwTable1.IsEmpty()) return;
    if (!ui::CurrentDialogs().Confirm("Delete record ?")) return;
    try {
        wwTable1.Delete();
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
    }
}

// True lets the form close. A view-only user's changes are discarded. A declined save discards
// both the grid edit and the typed entry. An accepted save posts the grid row, or else adds the
// typed entry, and either failure keeps the form open.
bool TFormEmpLink::FormCloseQuery()
{
    if (state_.ViewOnly()) {
        wwTable1.Cancel();
        return true;
    }
    if (!RowPending()) return true;
    if (!ui::CurrentDialogs().Confirm("save record ?")) {
        wwTable1.Cancel();
        ClearEntry();
        return true;
    }
    const auto st = wwTable1.GetState();
    if (st == db::Dataset::State::Edit || st == db::Dataset::State::Insert) {
        try {
            wwTable1.Post();
        } catch (const std::exception& e) {
            ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
            return false;
        }
        return true;
    }
    return BitBtnAddClick();
}

void TFormEmpLink::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Esc goes through close() so that closeEvent can still keep the form open.
void TFormEmpLink::keyPressEvent(QKeyEvent* event)
{
    // Esc closes the form as Close does, with its question about a typed link.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
