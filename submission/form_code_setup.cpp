#include "submission/form_code_setup.h"

#include <QComboBox>
#include <QCompleter>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "platform/ui/lookup_delegate.h"
#include "platform/ui/modal.h"
#include "shell/write_rule.h"
#include "shell/sql_helpers.h"
#include "platform/ui/qt_text.h"

namespace {

using db::Value;

using ui::Q;

std::string Trimmed(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

constexpr int kCodeColumn = 0, kSearchColumn = 3;  // of the lookup list: code, nationality, country, search line
constexpr int kIrasCodeGridColumn = 2;

const char* const kNotDefined = "Nationlity code not defined. Please setup the IRAS code!";
const char* const kStillMissing = "Please setup the IRAS code to continue the IRAS submission!";

}  // namespace

// ---------------------------------------------------------------- the IRASCODE editor

namespace submission {

// The lookup combo of the IRASCODE column: a drop-down table of the authority's
// list (code, nationality, country); typing offers every line that contains the
// text, so a user who knows only the country finds its code.

}  // namespace submission

// ---------------------------------------------------------------- the form

TFormCodeSetup::TFormCodeSetup(db::Connection& conn, const shell::TSignInState& state, QWidget* parent)
    : QDialog(parent),
      wwTableCode(conn),
      AdsQuery1(conn),
      adstblNATCODE(conn, "IR8ACODE"),
      AdsTable_IRAS_NAT_2007(conn),
      state_(state),
      conn_(conn),
      natByCode_(conn, "IRAS_NAT_2007")
{
    setObjectName("FormCodeSetup");
    setWindowTitle("Nationality Code Setup");

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setText("Please map the IRAS Nationality code to their respective Zemrawage8.0 Nationality code\n\n"
                    "TIP: You can search the code by typing into the dropdown box.");
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setWordWrap(true);

    wwDBGrid1 = new ui::DataGrid(this);
    wwDBGrid1->setObjectName("wwDBGrid1");
    lookupList_ = new QStandardItemModel(0, 4, this);
    wdblkpcmbdlgN1CLAIM = new ui::LookupComboDelegate(
        {"wdblkpcmbdlgN1CLAIM", &LookupList(), kCodeColumn, kSearchColumn, {5, 30, 40},
         [this](const QString& text) { return ResolveIrasCode(text); }},
        wwDBGrid1);
    lookupList_->setHorizontalHeaderLabels({"CODE", "NATIONALITY", "COUNTRY", ""});

    BitBtn1 = new QPushButton("Close", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(wwDBGrid1, 1);
    layout->addLayout(buttons);

    FormCreate();
    if (!shell::MayStart(state_, shell::Writer::NationalityCodeEdit)) wwDBGrid1->SetReadOnly(true);

    wwDBGrid1->SetDataset(&wwTableCode);
    wwDBGrid1->SetColumns({
        {"CODE", "CODE", 11, true},
        {"DESC", "DESC", 39, true},
        {"N1CLAIM", "IRASCODE", 14},
        // The name of the mapped code, so that a wrong pick shows at a glance.
        {"NATIONALITY", "IRAS NATIONALITY", 30, true},
    });
    wwDBGrid1->setItemDelegateForColumn(kIrasCodeGridColumn, wdblkpcmbdlgN1CLAIM);
    wwDBGrid1->SetSearchField("CODE");
    wwDBGrid1->horizontalHeader()->setStretchLastSection(true);
    // Enter goes down the one column the user fills, as in the checks' other grids.
    wwDBGrid1->SetEnterMovesToNextCell(true);

    const int charWidth = wwDBGrid1->fontMetrics().averageCharWidth();
    resize(std::max(sizeHint().width(), (11 + 39 + 14 + 30) * charWidth + 4 * 8 + 60), 520);
}

TFormCodeSetup::~TFormCodeSetup()
{
    wwDBGrid1->SetDataset(nullptr);
}

void TFormCodeSetup::FormCreate()
{
    shell::ApplyTablePassword(wwTableCode);
    wwTableCode.SqlClear();
    wwTableCode.SqlAdd("SELECT CODE,CATEGORY,N1CLAIM,\"DESC\"  FROM CODE where CATEGORY='NAT'  ");
    wwTableCode.SqlAdd("ORDER BY CODE");
    wwTableCode.SetRequestLive(true);
    wwTableCode.AddCalculatedField("NATIONALITY", db::FieldType::Text, 30);
    wwTableCode.OnCalcFields = [this](db::Dataset& ds) { CalcNationality(ds); };
    wwTableCode.BeforePost = [this](db::Dataset& ds) { wwTableCodeBeforePost(ds); };
    PrepareAdsQuery1();

    ui::Dialogs& dialogs = ui::CurrentDialogs();
    std::optional<db::TransactionScope> tx;
    // Whatever was derived before a failure stays posted.
    auto keep = [&] {
        if (tx) tx->Commit();
        tx.reset();
    };
    std::vector<std::string> unlisted;
    try {
        // The list first: the grid's nationality column and the check read it.
        AdsTable_IRAS_NAT_2007.SqlClear();
        AdsTable_IRAS_NAT_2007.SqlAdd("SELECT * FROM IRAS_NAT_2007 ORDER BY COUNTRY");
        shell::ApplyTablePassword(AdsTable_IRAS_NAT_2007);
        if (!AdsTable_IRAS_NAT_2007.Active()) AdsTable_IRAS_NAT_2007.Open();
        ReadList();
        wwTableCode.Open();

        adstblNATCODE.Close();
        adstblNATCODE.SetIndexName("NATIONAL_CODE");
        shell::ApplyTablePassword(adstblNATCODE);
        adstblNATCODE.Open();

        tx.emplace(conn_);  // nested inside a transaction the caller may hold
        // A view-only user sees the codes as stored, without the proposals.
        const bool proposes = shell::MayStart(state_, shell::Writer::NationalityCodeEdit);
        for (wwTableCode.First(); proposes && !wwTableCode.Eof(); wwTableCode.Next()) {
            // A code already mapped is the user's choice: never replaced by a proposal.
            if (!wwTableCode.FieldByName("N1CLAIM").IsNull()) continue;
            const std::string code = wwTableCode.FieldByName("CODE").AsString();
            if (!adstblNATCODE.FindKey({Value::Text(code)})) continue;
            const std::string proposal = Trimmed(adstblNATCODE.FieldByName("CODE").AsString());
            if (proposal.empty()) continue;
            if (!nationalityOf_.count(proposal)) {
                unlisted.push_back(code + " (" + proposal + ")");
                continue;
            }
            wwTableCode.Edit();
            wwTableCode.FieldByName("N1CLAIM").SetAsString(proposal);
            wwTableCode.PostOrCancel();
        }
        keep();
    } catch (const std::exception& e) {
        try {
            keep();
        } catch (const std::exception&) {
            // The commit failed as well: nothing derived stays, and the first message says why.
        }
        dialogs.Error(Q(e.what()));
    }
    if (wwTableCode.Active()) {
        // The user lands on the first code that still needs him.
        wwTableCode.First();
        while (!wwTableCode.Eof() && nationalityOf_.count(Trimmed(wwTableCode.FieldByName("N1CLAIM").AsString())))
            wwTableCode.Next();
        if (wwTableCode.Eof()) wwTableCode.First();
    }

    if (!unlisted.empty()) {
        std::string names;
        for (const std::string& u : unlisted) names += (names.empty() ? "" : ", ") + u;
        dialogs.Warning(Q("The proposed IRAS code of nationality code " + names +
                          " is not in the IRAS nationality list. Please map it from the list."));
    }
}

void TFormCodeSetup::ReadList()
{
    list_.clear();
    nationalityOf_.clear();
    lookupList_->removeRows(0, lookupList_->rowCount());
    for (AdsTable_IRAS_NAT_2007.First(); !AdsTable_IRAS_NAT_2007.Eof(); AdsTable_IRAS_NAT_2007.Next()) {
        Listed l{Trimmed(AdsTable_IRAS_NAT_2007.FieldByName("IRAS_NAT_CODE").AsString()),
                 AdsTable_IRAS_NAT_2007.FieldByName("NATIONALITY").AsString(),
                 AdsTable_IRAS_NAT_2007.FieldByName("COUNTRY").AsString()};
        if (l.code.empty()) continue;
        nationalityOf_.emplace(l.code, l.nationality);
        QList<QStandardItem*> row;
        for (const std::string& text : {l.code, l.nationality, l.country, l.code + "  " + l.nationality + " (" + l.country + ")"}) {
            auto* item = new QStandardItem(Q(text));
            item->setEditable(false);
            row.append(item);
        }
        lookupList_->appendRow(row);
        list_.push_back(std::move(l));
    }
    AdsTable_IRAS_NAT_2007.First();
}

void TFormCodeSetup::PrepareAdsQuery1()
{
    // The codes that would stop a submission: carried by an employee the writer
    // would write (the user's service rows, his filter and selection, employed in
    // the basis year) and either unmapped or mapped to a code the list lacks.
    AdsQuery1.Close();
    AdsQuery1.SqlClear();
    shell::ApplyTablePassword(AdsQuery1);
    AdsQuery1.SqlAdd("SELECT CODE,CATEGORY,N1CLAIM,\"DESC\"  FROM CODE where CATEGORY='NAT'  ");
    AdsQuery1.SqlAdd("AND (N1CLAIM IS NULL OR N1CLAIM NOT IN (");
    AdsQuery1.SqlAdd("  SELECT IRAS_NAT_CODE FROM IRAS_NAT_2007 WHERE IRAS_NAT_CODE IS NOT NULL))");
    AdsQuery1.SqlAdd("AND CODE IN (");
    AdsQuery1.SqlAdd(shell::UserEmployeeSubquery(state_, {}, "EMPLOYEE.NATIONAL_CODE"));
    AdsQuery1.SqlAdd("  AND (EMPLOYEE.LAST_PAYMENT_DATE IS NULL OR EMPLOYEE.LAST_PAYMENT_DATE >= :YEARSTART)");
    AdsQuery1.SqlAdd("  AND (EMPLOYEE.HIRED_DATE IS NULL OR EMPLOYEE.HIRED_DATE <= :YEAREND)");
    AdsQuery1.SqlAdd(")");
    AdsQuery1.SqlAdd("ORDER BY CODE");
    AdsQuery1.ParamByName("YEARSTART").SetAsDate(state_.BasisYearStart);
    AdsQuery1.ParamByName("YEAREND").SetAsDate(state_.BasisYearEnd);
}

int64_t TFormCodeSetup::OpenAdsQuery1()
{
    AdsQuery1.Close();
    AdsQuery1.Open();
    return AdsQuery1.RecordCount();
}

bool TFormCodeSetup::CheckBeforeSubmission(db::Connection& conn, const shell::TSignInState& state)
{
    ui::Dialogs& dialogs = ui::CurrentDialogs();
    TFormCodeSetup form(conn, state);
    auto allMapped = [&]() -> std::optional<bool> {
        try {
            return form.OpenAdsQuery1() == 0;
        } catch (const std::exception& e) {
            dialogs.Error(Q(e.what()));
            return std::nullopt;
        }
    };
    std::optional<bool> ok = allMapped();
    if (!ok) return false;
    if (*ok) return true;
    dialogs.Information(kNotDefined);
    ui::ShowModal(form);
    ok = allMapped();
    if (!ok) return false;
    if (*ok) return true;
    dialogs.Information(kStillMissing);
    return false;
}

void TFormCodeSetup::wwTableCodeBeforePost(db::Dataset& ds)
{
    db::Field& claim = ds.FieldByName("N1CLAIM");
    const std::string typed = claim.AsString();
    const std::string code = Trimmed(typed);
    if (code.empty()) {
        // Clearing a mapping is allowed; the pre-check stops on it again.
        claim.Clear();
        return;
    }
    if (!natByCode_.Active()) {
        natByCode_.SetIndexFieldNames("IRAS_NAT_CODE");
        natByCode_.SetReadOnly(true);
        shell::ApplyTablePassword(natByCode_);
        natByCode_.Open();
    }
    // The lookup cuts a key to the column's width, so "3320" would find "332":
    // only the very code counts.
    if (!natByCode_.FindKey({Value::Text(code)}) || natByCode_.FieldByName("IRAS_NAT_CODE").AsString() != code)
        throw db::Error("IRAS code " + code + " of nationality code " + ds.FieldByName("CODE").AsString() +
                        " is not in the IRAS nationality list. Please pick a code from the list!");
    if (code != typed) claim.SetAsString(code);
}

std::string TFormCodeSetup::ResolveIrasCode(const QString& typed) const
{
    const QString text = typed.trimmed();
    const std::string whole = text.toStdString();
    if (whole.empty() || nationalityOf_.count(whole)) return whole;
    // A line picked from the search: the code stands first.
    const std::string first = text.section(' ', 0, 0).toStdString();
    if (nationalityOf_.count(first)) return first;
    std::string found;
    for (const Listed& l : list_) {
        if (text.compare(Q(l.nationality), Qt::CaseInsensitive) != 0 &&
            text.compare(Q(l.country), Qt::CaseInsensitive) != 0)
            continue;
        // Two codes under one name: the user has to pick.
        if (!found.empty() && found != l.code) return whole;
        found = l.code;
    }
    return found.empty() ? whole : found;
}

void TFormCodeSetup::CalcNationality(db::Dataset& ds)
{
    const std::string code = Trimmed(ds.FieldByName("N1CLAIM").AsString());
    auto it = nationalityOf_.find(code);
    ds.FieldByName("NATIONALITY").SetAsString(it == nationalityOf_.end() ? std::string() : it->second);
}

bool TFormCodeSetup::GTForm1GTOnCloseQuery()
{
    const auto st = wwTableCode.GetState();
    if (st != db::Dataset::State::Edit && st != db::Dataset::State::Insert) return true;
    try {
        wwTableCode.Post();
        return true;
    } catch (const std::exception& e) {
        // The row goes back to what is stored, so that a second close is not refused again.
        wwTableCode.Cancel();
        ui::CurrentDialogs().Error(Q(e.what()));
        return false;
    }
}

void TFormCodeSetup::reject()
{
    // Every way out (the button, the title bar, Esc) comes through here.
    if (GTForm1GTOnCloseQuery()) QDialog::reject();
}
