/*
 * Shows the user's employees still employed at the start of the basis year and paid under one of a
 * fixed list of FUND_LEVY codes, with CATEGORY as the only editable column. FormCreate first reads
 * the year's classes from FW_LEVY into classes_ (for the lookup list) and classCodes_ (for the
 * check), then opens adsqryEMP on the grid. Every post of a row passes CATEGORY to
 * wwDBLookupCombo1NotInList, whose throw stops the post. The query is live unless the user is
 * view-only.
 */
#include "computation/form_levy_setup.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <exception>

#include "platform/core/text.h"
#include "platform/db/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "platform/ui/lookup_delegate.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

TFormLEvySetup::TFormLEvySetup(db::Connection& conn, const shell::TSignInState& state, QWidget* parent)
    : QDialog(parent), adsqryEMP(conn), wwTablelEVY(conn), state_(state)
{
    setObjectName("FormLEvySetup");
    setWindowTitle("Employee Fund Class");
    classes_ = new QStandardItemModel(this);
    wwDBGrid1 = new ui::DataGrid(this);
    wwDBGrid1->setObjectName("wwDBGrid1");
    BitBtnClose = new QPushButton("Close", this);
    BitBtnClose->setObjectName("BitBtnClose");
    BitBtnClose->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(BitBtnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wwDBGrid1, 1);
    layout->addLayout(bottom);
    connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
    // A failing open or statement in FormCreate is shown in an error box, and the dialog is still
    // laid out and shown with whatever did open.
    try {
        FormCreate();
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
    }
    resize(760, 520);
}

TFormLEvySetup::~TFormLEvySetup()
{
}

void TFormLEvySetup::FormCreate()
{
    wwTablelEVY.SetSql("SELECT DISTINCT CLASS,[DESC],CATEGORY FROM FW_LEVY WHERE [YEAR]=:YEAR ORDER BY CLASS");
    wwTablelEVY.ParamByName("YEAR").SetAsString(state_.BasisYear);
    wwTablelEVY.Open();
    classes_->setRowCount(0);
    classes_->setColumnCount(3);
    // Each class row gives three model columns: code, description, and "code description" as the
    // lookup's search text, e.g. "A1" and "Basic" give "A1 Basic". classCodes_ is a set, so a
    // class listed twice is kept once.
    for (wwTablelEVY.First(); !wwTablelEVY.Eof(); wwTablelEVY.Next()) {
        const std::string code = wwTablelEVY.FieldByName("CLASS").AsString();
        const std::string desc = wwTablelEVY.FieldByName("DESC").AsString();
        classCodes_.insert(code);
        classes_->appendRow({new QStandardItem(QString::fromStdString(code)),
                             new QStandardItem(QString::fromStdString(desc)),
                             new QStandardItem(QString::fromStdString(code + " " + desc))});
    }
    wwTablelEVY.First();
    classes_->setHorizontalHeaderLabels({"CLASS", "DESC", ""});

    adsqryEMP.SqlAdd("SELECT EMP_NO,EMP_NAME,HIRED_DATE,TERMINATION_DATE,FUND_LEVY,CATEGORY FROM EMPLOYEE ");
    // DATE1 is the basis year's start, so anyone terminated before it is left out; a NULL
    // termination date counts as still employed.
    adsqryEMP.SqlAdd("WHERE (TERMINATION_DATE >=:DATE1 OR TERMINATION_DATE IS NULL)");
    adsqryEMP.SqlAdd("AND FUND_LEVY IN ('CLASS1','PR','PR_ER','VOL1','VOL2','VOL3','VOL4','VOL5','COW','CSM','NPE',"
                     "'PENSION') ");
    // Only the user's employees; the subquery keeps the statement on one table, so it stays live.
    adsqryEMP.SqlAdd("AND EMP_NO IN (");
    // Fills the IN ( ... ) with the user's own employee numbers, applying his user filter but not
    // the query filter.
    shell::SetUserEmployeeSql(adsqryEMP, "EMPLOYEE.EMP_NO", state_, {.userFilter = true, .queryFilter = false});
    adsqryEMP.SqlAdd(")");
    adsqryEMP.SqlAdd("ORDER BY EMP_NO");
    adsqryEMP.ParamByName("DATE1").SetAsDate(state_.BasisYearStart);
    // The class is shared by every user: a view-only user's grid only shows it.
    adsqryEMP.SetRequestLive(!state_.ViewOnly());
    // Runs on every post of the row, not only when CATEGORY changed; an empty category passes.
    adsqryEMP.BeforePost = [this](db::Dataset& ds) {
        wwDBLookupCombo1NotInList(ds.FieldByName("CATEGORY").AsString());
    };
    adsqryEMP.Open();

    wwDBGrid1->SetDataset(&adsqryEMP);
    wwDBGrid1->SetColumns({{"EMP_NO", "EMPNO", 12, true},
                           {"EMP_NAME", "NAME", 43, true},
                           {"FUND_LEVY", "Paid CPF~Levy Fund", 10, true},
                           {"CATEGORY", "Actual  CPF~Levy Fund", 11, false}});
    ui::LookupSettings lookup;
    lookup.objectName = "wwDBLookupCombo1";
    lookup.list = classes_;
    lookup.codeColumn = 0;
    lookup.searchColumn = 2;
    lookup.widths = {8, 35};
    // Turns the typed text into a class code. Trimmed text equal to a code ignoring case, or
    // exactly equal to a search text, gives that code, so "a1" and "A1 Basic" both give "A1".
    lookup.resolve = [this](const QString& typed) {
        const std::string t = typed.trimmed().toStdString();
        for (int r = 0; r < classes_->rowCount(); ++r) {
            const std::string code = classes_->item(r, 0)->text().toStdString();
            if (core::IEquals(t, code) || t == classes_->item(r, 2)->text().toStdString()) return code;
        }
        return t;  // refused by the row's check
    };
    // Column 3 is CATEGORY, the only column not set read-only.
    wwDBGrid1->setItemDelegateForColumn(3, new ui::LookupComboDelegate(std::move(lookup), wwDBGrid1));
    if (state_.ViewOnly()) wwDBGrid1->SetReadOnly(true);
}

void TFormLEvySetup::wwDBLookupCombo1NotInList(const std::string& typed) const
{
    // The set lookup is exact and case-sensitive.
    if (typed.empty() || classCodes_.count(typed)) return;
    throw db::Error("Invalid Class Code !");
}
