/*
 * A reusable employee grid for the pre-generation fix-ups. SetUpFixupForm gives AdsQueryEmp its
 * statement, parameters, post check, columns and editors for one FixupCheck. The form itself loads
 * the category NAT codes into the lookup list behind the national code editor. GenderBox shows the
 * stored letters as words. Closing posts a pending edit or cancels it. GridFixups connects the
 * check runner to these grids: NationalityCodes runs the full code set-up pre-check, and Fix shows
 * a grid only when it has rows. GridFixupsAfterCodes returns an outcome already known instead of
 * running that pre-check again.
 */
#include "submission/form_code_setup_nat.h"

#include <QComboBox>
#include <QCompleter>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/db/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "platform/ui/lookup_delegate.h"
#include "platform/ui/modal.h"
#include "platform/ui/run_reporter.h"
#include "shell/write_rule.h"
#include "shell/sql_helpers.h"
#include "submission/form_code_setup.h"
#include "platform/ui/qt_text.h"

namespace {

using ui::Q;

// Column 2 holds the "code  description" line that typing searches.
constexpr int kCodeColumn = 0, kSearchColumn = 2;  // of the lookup list: code, description, search line

}  // namespace

namespace submission {

// The national code's lookup combo: a drop-down table of the nationality
// codes with their descriptions; typing offers every line that contains the
// text, so a user who knows only "MALAYSIAN" finds MY.

// The gender drop-down: the user picks a word, the row stores its letter.
class GenderBox : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // "F" shows as FEMALE and "M" as MALE; any other value shows as stored.
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        const QString item = TFormCodeSetupNAT::GenderItem(value.toString());
        return item.isEmpty() ? QStyledItemDelegate::displayText(value, locale) : item;
    }

    // activated fires only on a user pick, and it commits and closes the editor at once. The
    // signals are emitted through a non-const pointer because they are non-const members.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->setObjectName("wwCbGender");
        box->addItems({"FEMALE", "MALE"});
        auto* self = const_cast<GenderBox*>(this);
        QObject::connect(box, &QComboBox::activated, self, [self, box] {
            emit self->commitData(box);
            emit self->closeEditor(box);
        });
        return box;
    }

    // Stored "M" selects MALE. An unknown value gives -1, which leaves the combo without a
    // selection.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        box->setCurrentIndex(box->findText(TFormCodeSetupNAT::GenderItem(index.data(Qt::EditRole).toString())));
    }

    // With nothing selected the cell keeps its stored value.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const QString code = TFormCodeSetupNAT::GenderCode(static_cast<QComboBox*>(editor)->currentText());
        if (!code.isEmpty()) model->setData(index, code, Qt::EditRole);
    }
};

}  // namespace submission

TFormCodeSetupNAT::TFormCodeSetupNAT(db::Connection& conn, QWidget* parent)
    : QDialog(parent),
      AdsQueryEmp(conn),
      wwTableCode(conn),
      codeByKey_(conn, "CODE")
{
    setObjectName("FormCodeSetupNAT");
    setWindowTitle("Nationality Code Setup");

    wwDBGrid1 = new ui::DataGrid(this);
    wwDBGrid1->setObjectName("wwDBGrid1");
    wwDBGrid1->horizontalHeader()->setStretchLastSection(true);
    // Enter moves on to the next cell the user fills, as the payroll grids do
    // (while a cell is edited its editor has the keys); rows are never added
    // or removed here.
    wwDBGrid1->SetEnterMovesToNextCell(true);

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setText("Please map the IRAS Nationality code to their respective Zemrawage8.0 Nationality code\n\n"
                    "TIP: You can search the code by typing into the dropdown box.");
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setWordWrap(true);

    // The three columns are code, description and the search line.
    lookupList_ = new QStandardItemModel(0, 3, this);
    wwDBLookupComboDlg2 = new ui::LookupComboDelegate(
        {"wwDBLookupComboDlg2", &LookupList(), kCodeColumn, kSearchColumn, {8, 60},
         [this](const QString& text) { return ResolveNationalCode(text); }},
        wwDBGrid1);
    // Created for every form but attached only by SetUpFixupForm for the Gender check.
    wwCbGender = new submission::GenderBox(wwDBGrid1);
    lookupList_->setHorizontalHeaderLabels({"CODE", "DESC", ""});

    BitBtn1 = new QPushButton("Close", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wwDBGrid1, 1);
    layout->addWidget(Label1);
    layout->addLayout(buttons);

    // AdsQueryEmp has no statement here; SetUpFixupForm sets it and opens it before the form is
    // shown.
    FormCreate();
    wwDBGrid1->SetDataset(&AdsQueryEmp);
}

// Members are destroyed before the QDialog base deletes the grid child, so the grid is detached
// first and does not keep pointing at a destroyed query.
TFormCodeSetupNAT::~TFormCodeSetupNAT() { wwDBGrid1->SetDataset(nullptr); }

void TFormCodeSetupNAT::FormCreate()
{
    wwTableCode.Close();
    wwTableCode.SqlClear();
    wwTableCode.SqlAdd("SELECT CODE,CATEGORY,N1CLAIM,\"DESC\" FROM CODE WHERE CATEGORY='NAT'");
    wwTableCode.SqlAdd("ORDER BY CODE");
    shell::ApplyTablePassword(wwTableCode);
    // The query is live so that grid edits post back to the employees.
    shell::ApplyTablePassword(AdsQueryEmp);
    AdsQueryEmp.SetRequestLive(true);
    try {
        wwTableCode.Open();
        ReadCodes();
    } catch (const db::Error& e) {
        // The grid still opens: a code can be typed, and the check says whether it is one.
        ui::CurrentDialogs().Error(Q(e.what()));
    }
}

void TFormCodeSetupNAT::ReadCodes()
{
    lookupList_->removeRows(0, lookupList_->rowCount());
    for (wwTableCode.First(); !wwTableCode.Eof(); wwTableCode.Next()) {
        const std::string code = wwTableCode.FieldByName("CODE").AsString();
        const std::string desc = wwTableCode.FieldByName("DESC").AsString();
        // Rows without a code are skipped, so the lookup offers no blank line.
        if (code.empty()) continue;
        QList<QStandardItem*> row;
        for (const std::string& text : {code, desc, code + "  " + desc}) {
            auto* item = new QStandardItem(Q(text));
            item->setEditable(false);
            row.append(item);
        }
        lookupList_->appendRow(row);
    }
    wwTableCode.First();
}

void TFormCodeSetupNAT::SetColumns(std::vector<ui::GridColumn> columns)
{
    // Delegates are cleared first, so an editor from an earlier layout does not stay on a column
    // index that now holds another field.
    for (int i = 0; i < wwDBGrid1->model()->columnCount(); ++i) wwDBGrid1->setItemDelegateForColumn(i, nullptr);
    wwDBGrid1->SetColumns(std::move(columns));
}

void TFormCodeSetupNAT::AttachEditor(const std::string& field, QStyledItemDelegate* editor)
{
    const auto& columns = wwDBGrid1->gridModel().columns();
    // Every column bound to the field gets the editor; no match attaches nothing.
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].field == field) wwDBGrid1->setItemDelegateForColumn(static_cast<int>(i), editor);
}

void TFormCodeSetupNAT::CheckNationalCode(db::Dataset& ds)
{
    db::Field& field = ds.FieldByName("NATIONAL_CODE");
    const std::string typed = field.AsString();
    // An empty code passes as typed. A padded one such as " MY " is checked as "MY" and written
    // back trimmed.
    const std::string code = QString::fromStdString(typed).trimmed().toStdString();
    if (code.empty()) return;
    if (!codeByKey_.Active()) {
        // The key is category then code, and the lookup below searches category "NAT".
        codeByKey_.SetIndexFieldNames("CATEGORY;CODE");
        codeByKey_.SetReadOnly(true);
        shell::ApplyTablePassword(codeByKey_);
        codeByKey_.Open();
    }
    // A key lookup cuts the value to the column's width: only the very code counts.
    if (!codeByKey_.FindKey({db::Value::Text("NAT"), db::Value::Text(code)}) ||
        codeByKey_.FieldByName("CODE").AsString() != code)
        throw db::Error("National code " + code + " of employee " + ds.FieldByName("EMP_NO").AsString() +
                        " is not a nationality code. Please pick a code from the list!");
    if (code != typed) field.SetAsString(code);
}

std::string TFormCodeSetupNAT::ResolveNationalCode(const QString& typed) const
{
    const QString text = typed.trimmed();
    // Returns the list's own spelling of a code in any case, for example "my" gives "MY", or an
    // empty string.
    auto listed = [this](const QString& code) -> QString {
        for (int r = 0; r < lookupList_->rowCount(); ++r) {
            const QString c = lookupList_->item(r, kCodeColumn)->text();
            if (c.compare(code, Qt::CaseInsensitive) == 0) return c;
        }
        return {};
    };
    // Empty input resolves to an empty string, which the post check lets through.
    if (text.isEmpty()) return {};
    if (QString c = listed(text); !c.isEmpty()) return c.toStdString();
    // A line picked from the search: the code stands first.
    if (QString c = listed(text.section(' ', 0, 0)); !c.isEmpty()) return c.toStdString();
    QString found;
    for (int r = 0; r < lookupList_->rowCount(); ++r) {
        // Otherwise the text must equal a description exactly, in any case, and name only one
        // code.
        if (lookupList_->item(r, 1)->text().compare(text, Qt::CaseInsensitive) != 0) continue;
        // Two codes under one description: the user has to pick.
        if (!found.isEmpty()) return text.toStdString();
        found = lookupList_->item(r, kCodeColumn)->text();
    }
    return (found.isEmpty() ? text : found).toStdString();
}

QString TFormCodeSetupNAT::GenderCode(const QString& item)
{
    // Matching is exact and case-sensitive; any other word gives an empty code.
    if (item == "FEMALE") return "F";
    if (item == "MALE") return "M";
    return {};
}

QString TFormCodeSetupNAT::GenderItem(const QString& code)
{
    if (code == "F") return "FEMALE";
    if (code == "M") return "MALE";
    return {};
}

// With no pending edit the form closes. Answering no cancels the row and closes. A refused post is
// cancelled and shown, and the form stays open.
bool TFormCodeSetupNAT::FormCloseQuery()
{
    const auto st = AdsQueryEmp.GetState();
    if (st != db::Dataset::State::Edit && st != db::Dataset::State::Insert) return true;
    ui::Dialogs& dialogs = ui::CurrentDialogs();
    if (!dialogs.Confirm("Save changes ?")) {
        AdsQueryEmp.Cancel();
        return true;
    }
    try {
        AdsQueryEmp.Post();
        return true;
    } catch (const db::Error& e) {
        // The row goes back to what is stored, so that a second close is not refused again.
        AdsQueryEmp.Cancel();
        dialogs.Error(Q(e.what()));
        return false;
    }
}

void TFormCodeSetupNAT::reject()
{
    // Every way out (the button, the title bar, Esc) comes through here.
    if (FormCloseQuery()) QDialog::reject();
}

namespace submission {

// The order matters: statement, parameters and post check come before Open, and columns come after
// it. The current cell and the width are set last, from the columns just set.
void SetUpFixupForm(TFormCodeSetupNAT& form, FixupCheck check, const shell::TSignInState& state)
{
    if (const char* caption = FixupCaption(check)) form.setWindowTitle(caption);
    if (const char* label = FixupLabel(check)) form.Label1->setText(label);

    db::Query& q = form.AdsQueryEmp;
    SetFixupLines(q, FixupStatement(check, state));
    BindFixupParams(q, state);
    // Only the national code check validates posts; every other check clears a post check left by
    // an earlier set-up. The lambda refers to the form, which owns the query and so outlives it.
    if (check == FixupCheck::NationalCode) q.BeforePost = [&form](db::Dataset& ds) { form.CheckNationalCode(ds); };
    else q.BeforePost = nullptr;
    q.Open();
    if (!shell::MayStart(state, shell::Writer::FixupGridEdit)) form.wwDBGrid1->SetReadOnly(true);

    using C = ui::GridColumn;
    const C no{"EMP_NO", "EMP_NO", 12, true}, name{"EMP_NAME", "EMP_NAME", 40, true}, ic{"NEW_IC", "NEW_IC", 16, true};
    switch (check) {
    case FixupCheck::NationalCode:
        form.SetColumns({no, name, C{"NATIONAL_CODE", "NATIONAL_CODE", 9}});
        form.AttachEditor("NATIONAL_CODE", form.wwDBLookupComboDlg2);
        break;
    case FixupCheck::FinNumber: form.SetColumns({no, name, ic, C{"FIN_NO", "FIN_NO", 16}}); break;
    case FixupCheck::Gender:
        form.SetColumns({no, name, ic, C{"SEX", "GENDER", 16}});
        form.AttachEditor("SEX", form.wwCbGender);
        break;
    case FixupCheck::Address:
        // Wide enough to read a block and street before fixing it.
        form.SetColumns({no, name, ic, C{"ADDR1", "ADDR1", 24}, C{"ADDR2", "ADDR2", 24}, C{"ADDR3", "ADDR3", 24},
                         C{"POSTAL_CODE", "POSTAL_CODE", 16}});
        break;
    }
    // The cursor starts on the first cell the user has to fill.
    ui::DatasetModel& model = form.wwDBGrid1->gridModel();
    // The cursor goes to the first editable column of row 0; with no rows the index is invalid.
    for (int i = 0; i < model.columnCount(); ++i)
        if (!model.columns()[i].readOnly) {
            form.wwDBGrid1->setCurrentIndex(model.index(0, i));
            break;
        }
    // Wide enough for every column without scrolling sideways.
    const auto& columns = form.wwDBGrid1->gridModel().columns();
    int width = 80;
    // For example, the NationalCode layout at an average of 7 pixels a character gives 80 + 96 +
    // 292 + 75 = 543.
    for (const C& c : columns) width += c.width * form.wwDBGrid1->fontMetrics().averageCharWidth() + 12;
    form.resize(std::max(form.sizeHint().width(), width), 420);
}

GridFixups::GridFixups(db::Connection& conn, const shell::TSignInState& state, QWidget* parent)
    : conn_(conn), state_(state), parent_(parent)
{
}

// This may show TFormCodeSetup modally and counts the unmapped codes again afterwards.
bool GridFixups::NationalityCodes() { return TFormCodeSetup::CheckBeforeSubmission(conn_, state_); }

void GridFixups::Fix(FixupCheck check)
{
    TFormCodeSetupNAT form(conn_, parent_);
    SetUpFixupForm(form, check, state_);
    // When no employee needs the fix, the grid is not shown.
    if (!form.AdsQueryEmp.IsEmpty()) ui::ShowModal(form);
}

namespace {

// The grids with the outcome of the nationality set-up already known.
class GridFixupsAfterCodes : public GridFixups {
public:
    GridFixupsAfterCodes(db::Connection& conn, const shell::TSignInState& state, QWidget* parent, bool codesOk)
        : GridFixups(conn, state, parent), codesOk_(codesOk)
    {
    }
    // Returns the outcome passed in, so the runner does not show the code set-up a second time.
    bool NationalityCodes() override { return codesOk_; }

private:
    bool codesOk_;
};

}  // namespace

// Runs one check with the live grids and a Qt reporter on the given parent.
bool RunFixupCheck(db::Connection& conn, FixupCheck check, const shell::TSignInState& state, QWidget* parent)
{
    GridFixups fixups(conn, state, parent);
    ui::QtReporter reporter(parent);
    return RunFixupCheck(conn, check, state, fixups, reporter);
}

bool RunPreGenerationChecks(db::Connection& conn, const shell::TSignInState& state, QWidget* parent,
                            bool nationalityCodesOk)
{
    // The nationality outcome comes from the caller's own earlier pre-check.
    GridFixupsAfterCodes fixups(conn, state, parent, nationalityCodesOk);
    ui::QtReporter reporter(parent);
    return RunPreGenerationChecks(conn, state, fixups, reporter);
}

}  // namespace submission
