/*
 * Edits each employee's split of a fund total between CODE1_AMT ("MOSQ") and CODE2_AMT ("MENDAKI")
 * in CONTR_FUND, with an ADJUST flag per row, and rebuilds the rows through
 * computation::GenerateMosqFund. FormCreate caches the names of employees having MOSQ as either
 * fund code, for the calculated EMP_NAME. It also hooks the table: AfterEdit snapshots both
 * amounts, and BeforePost checks them, rebalances the unchanged one and normalises ADJUST. F4 and
 * a right click both end in DeleteCurrentRow, which checks the write rule and asks before
 * deleting.
 */
#include "computation/form_mosq.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <unordered_map>

#include "computation/mosque_fund.h"
#include "platform/core/text.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "shell/signin_state.h"
#include "shell/write_rule.h"

namespace {

// The grid cells take five digits and two decimals.
void CheckAmount(const db::Field& f)
{
    // Both bounds are exclusive: 99999.99 passes and 100000 fails. 12.345 fails because rounding
    // it to two decimals changes it.
    const core::Currency v = f.AsCurrency();
    const core::Currency limit = core::Currency::FromWhole(100000);
    if (v >= limit || v <= -limit || v.rounded(2) != v)
        throw db::Error(f.FieldName() + " takes up to five digits and two decimals");
}

}  // namespace

TFormMOSQ::TFormMOSQ(db::Connection& conn, const shell::TSignInState& state, QWidget* parent)
    : QDialog(parent), conn_(conn), state_(state)
{
    setObjectName("FormMOSQ");
    setWindowTitle("FUND CONTRIBUTION - ADJUST MOSQ");

    // The index orders rows by year, then employee, then category, which is the order the
    // navigation buttons move through. EMP_NAME is calculated, filled from names_ rather than
    // stored.
    tableMosq_ = std::make_unique<db::Table>(conn_, "CONTR_FUND.ADT");
    tableMosq_->SetIndexFieldNames("YEAR;EMP_NO;CATEGORY");
    tableMosq_->AddCalculatedField("EMP_NAME", db::FieldType::Text, 40);
    queryEmp_ = std::make_unique<db::Query>(conn_);
    queryEmp_->SqlAdd("SELECT EMP_NO,EMP_NAME FROM EMPLOYEE");
    queryEmp_->SqlAdd("WHERE RFUND_CODE1='MOSQ'");
    queryEmp_->SqlAdd("OR RFUND_CODE2='MOSQ'");
    queryEmp_->SqlAdd("ORDER BY EMP_NO");

    wwDBGrid1 = new ui::DataGrid(this);
    wwDBGrid1->setObjectName("wwDBGrid1");
    LabelHint = new QLabel("<F4>/<Right Click> - Delete  code ", this);
    BitBtnFirst = new QPushButton("|<", this);
    BitBtnPrev = new QPushButton("<", this);
    BitBtnNext = new QPushButton(">", this);
    BitBtnLast = new QPushButton(">|", this);
    btn1 = new QPushButton("Generate", this);
    BitBtnClose = new QPushButton("Close", this);
    // These object names are what BitBtnFirstClick compares against, so renaming a button breaks
    // its navigation.
    for (auto [b, name] : {std::pair{BitBtnFirst, "BitBtnFirst"}, {BitBtnPrev, "BitBtnPrev"},
                           {BitBtnNext, "BitBtnNext"}, {BitBtnLast, "BitBtnLast"}, {btn1, "btn1"},
                           {BitBtnClose, "BitBtnClose"}}) {
        b->setObjectName(name);
        b->setAutoDefault(false);
    }
    BitBtnFirst->setToolTip("First");
    BitBtnPrev->setToolTip("Previous");
    BitBtnNext->setToolTip("Next");
    BitBtnLast->setToolTip("Last");

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(LabelHint);
    bottom->addStretch(1);
    for (QPushButton* b : {BitBtnFirst, BitBtnPrev, BitBtnNext, BitBtnLast}) {
        b->setFixedWidth(36);
        bottom->addWidget(b);
    }
    bottom->addSpacing(12);
    bottom->addWidget(btn1);
    bottom->addWidget(BitBtnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wwDBGrid1, 1);
    layout->addLayout(bottom);

    // Each button passes itself as the sender.
    for (QPushButton* b : {BitBtnFirst, BitBtnPrev, BitBtnNext, BitBtnLast})
        connect(b, &QPushButton::clicked, this, [this, b] { BitBtnFirstClick(b); });
    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(wwDBGrid1, &ui::DataGrid::keyDown, this, [this](QKeyEvent* e) { wwDBGrid1KeyDown(e); });
    // Mouse presses reach the grid's viewport, not the grid itself, so the filter goes there.
    wwDBGrid1->viewport()->installEventFilter(this);

    // The split is shared by every user: a view-only user sees it only
    // (generating, editing and deleting are on the list of writing commands).
    shell::ApplyWriteRule(*this, state_);
    // Without the MosqEdit right the grid stays read-only, though its rows still show.
    if (!shell::MayStart(state_, shell::Writer::MosqEdit)) wwDBGrid1->SetReadOnly(true);

    FormCreate();
    resize(820, 460);
}

TFormMOSQ::~TFormMOSQ()
{
}

void TFormMOSQ::FormCreate()
{
    // The names are looked up per grid row, so they are read once into memory.
    if (!queryEmp_->Active()) queryEmp_->Open();
    // Employees without MOSQ as a fund code are not cached, and their rows keep an empty EMP_NAME.
    names_.clear();
    for (queryEmp_->First(); !queryEmp_->Eof(); queryEmp_->Next())
        names_.emplace(queryEmp_->Fields(0).AsString(), queryEmp_->Fields(1).AsString());
    queryEmp_->First();
    tableMosq_->OnCalcFields = [this](db::Dataset& ds) { AdsTableMOSQCalcFields(ds); };
    tableMosq_->AfterEdit = [this](db::Dataset& ds) {
        editCode1_ = ds.FieldByName("CODE1_AMT").AsCurrency();
        editCode2_ = ds.FieldByName("CODE2_AMT").AsCurrency();
    };
    tableMosq_->BeforePost = [this](db::Dataset& ds) {
        CheckAmount(ds.FieldByName("CODE1_AMT"));
        CheckAmount(ds.FieldByName("CODE2_AMT"));
        // Each amount keeps the other at the rest of the total; only the one the user typed counts.
        const bool code1Changed = ds.FieldByName("CODE1_AMT").AsCurrency() != editCode1_;
        const bool code2Changed = ds.FieldByName("CODE2_AMT").AsCurrency() != editCode2_;
        // The changed amount decides the other as the total's remainder. With total 50.00 and
        // 30.00/20.00, typing 35.00 as CODE1 gives CODE2 15.00. If both or neither changed, the
        // typed pair is posted as it stands.
        if (code1Changed && !code2Changed) AdsTableMOSQCODE1_AMTValidate(ds);
        else if (code2Changed && !code1Changed) AdsTableMOSQCODE2_AMTValidate(ds);
        db::Field& adjust = ds.FieldByName("ADJUST");
        // "t" or "T" becomes "T"; anything else, empty included, becomes "F".
        adjust.SetAsString(core::Upper(adjust.AsString()) == "T" ? "T" : "F");
    };
    // A new row's snapshot is zero, so any amount typed on it counts as changed.
    tableMosq_->OnNewRecord = [this](db::Dataset&) { editCode1_ = editCode2_ = core::Currency(); };
    if (!tableMosq_->Active()) tableMosq_->Open();

    wwDBGrid1->SetDataset(tableMosq_.get());
    // Widths leave room for the bold titles.
    wwDBGrid1->SetColumns({{"EMP_NO", "EMPLOYEE CODE", 19, true},
                           {"EMP_NAME", "EMP_NAME", 36, true},
                           {"CODE1_AMT", "MOSQ", 11, false, 2},
                           {"CODE2_AMT", "MENDAKI", 11, false, 2},
                           {"TOTAL_AMT", "TOTAL", 11, true, 2},
                           {.field = "ADJUST", .caption = "Overwrite?", .width = 12, .checkedValue = "T",
                            .uncheckedValue = "F"}});
    wwDBGrid1->SetBoldTitles(true);
}

void TFormMOSQ::AdsTableMOSQCODE1_AMTValidate(db::Dataset& ds)
{
    ds.FieldByName("CODE2_AMT")
        .SetAsCurrency(ds.FieldByName("TOTAL_AMT").AsCurrency() - ds.FieldByName("CODE1_AMT").AsCurrency());
}

void TFormMOSQ::AdsTableMOSQCODE2_AMTValidate(db::Dataset& ds)
{
    ds.FieldByName("CODE1_AMT")
        .SetAsCurrency(ds.FieldByName("TOTAL_AMT").AsCurrency() - ds.FieldByName("CODE2_AMT").AsCurrency());
}

void TFormMOSQ::AdsTableMOSQCalcFields(db::Dataset& ds)
{
    auto it = names_.find(ds.FieldByName("EMP_NO").AsString());
    if (it != names_.end()) ds.FieldByName("EMP_NAME").SetAsString(it->second);
}

void TFormMOSQ::ReloadGrid()
{
    // Closing and reopening re-reads the rows that the generation wrote; the model reload then
    // redraws the grid.
    tableMosq_->Close();
    tableMosq_->Open();
    wwDBGrid1->gridModel().Reload();
}

void TFormMOSQ::GenerateMosqFund()
{
    // Without the right it returns silently, with no box, unlike a refused delete.
    if (!shell::MayStart(state_, shell::Writer::MosqGenerate)) return;
    // Takes the table out of edit so that no row is pending while the generation writes.
    tableMosq_->CheckBrowseMode();
    try {
        computation::GenerateMosqFund(conn_, state_);
    } catch (...) {
        ReloadGrid();  // the rebuilt rows are written also when a marked row fails the check
        throw;
    }
    ReloadGrid();
}

void TFormMOSQ::btn1Click()
{
    try {
        GenerateMosqFund();
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
    }
}

void TFormMOSQ::BitBtnFirstClick(QObject* sender)
{
    if (!sender) return;
    try {
        // Leaving edit can fail the amount checks; the move is then skipped and the message shown.
        tableMosq_->CheckBrowseMode();
        const QString name = sender->objectName();
        if (name == "BitBtnFirst") tableMosq_->First();
        else if (name == "BitBtnLast") tableMosq_->Last();
        else if (name == "BitBtnNext") tableMosq_->Next();
        else if (name == "BitBtnPrev") tableMosq_->Prior();
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
    }
}

void TFormMOSQ::DeleteCurrentRow()
{
    // An empty table gives nothing to delete and no prompt.
    if (tableMosq_->IsEmpty()) return;
    if (!shell::MayStart(state_, shell::Writer::MosqDelete)) {
        ui::CurrentDialogs().Warning(QString::fromStdString(shell::ViewOnlyRefusal(shell::Writer::MosqDelete)));
        return;
    }
    if (!ui::CurrentDialogs().Confirm("Are you sure to delete record ?", {}, ui::Icon::Warning)) return;
    try {
        tableMosq_->Delete();
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
    }
}

void TFormMOSQ::wwDBGrid1KeyDown(QKeyEvent* event)
{
    // Keys other than F4 are left unaccepted for the grid to handle.
    if (event->key() != Qt::Key_F4) return;
    event->accept();
    DeleteCurrentRow();
}

void TFormMOSQ::wwDBGrid1MouseDown(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) return;
    // The row under the mouse becomes current first, as a click on it would make it.
    const QModelIndex at = wwDBGrid1->indexAt(event->position().toPoint());
    if (at.isValid()) wwDBGrid1->gridModel().MoveTo(at.row());
    DeleteCurrentRow();
}

bool TFormMOSQ::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == wwDBGrid1->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::RightButton) {
            wwDBGrid1MouseDown(me);
            // Returning true keeps the grid from also handling the right press; all other presses
            // pass through.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
