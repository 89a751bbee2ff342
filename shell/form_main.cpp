/*
 * Holds the program's main menu and the lookup dialog it uses to pick or browse rows. The menu
 * form owns the session's sign-in state as other forms see it: the basis year set at creation, the
 * user's filters, and the active query and company, which the forms it opens read and change. Its
 * buttons either open a popup menu or run a command. Some commands are built in; others are taken
 * from the registered menu commands, and their items are enabled only when a command is
 * registered. Most commands run inside Guarded, which shows a thrown standard exception in an
 * error box. Each programmatic show reapplies the write rule and refreshes the title, the company
 * row and the employee count in the status bar.
 */
#include "shell/form_main.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QHeaderView>
#include <QStatusBar>
#include <QVBoxLayout>

#include "platform/db/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"
#include "shell/form_ac_query.h"
#include "shell/form_allow_code.h"
#include "shell/form_check_iras.h"
#include "shell/form_emp_link.h"
#include "shell/form_emp_rec.h"
#include "shell/form_global.h"
#include "shell/form_import_share.h"
#include "shell/form_login.h"
#include "shell/form_param.h"
#include "shell/form_query.h"
#include "shell/form_share.h"
#include "shell/menu_commands.h"
#include "shell/sql_helpers.h"
#include "shell/write_rule.h"
#include "platform/ui/qt_text.h"

namespace {

using ui::Q;

// Closes a dataset without letting a failure of the close hide the error being reported.
void CloseQuietly(db::Dataset& ds)
{
    try {
        ds.Close();
    } catch (const std::exception&) {
    }
}

}  // namespace

// ---------------------------------------------------------------- lookup dialog

TLookupDialog::TLookupDialog(QWidget* parent) : QDialog(parent)
{
    Grid = new ui::DataGrid(this);
    Grid->setObjectName("Grid");
    Grid->SetReadOnly(true);
    Grid->SetBoldTitles(true);
    ButtonOk = new QPushButton("OK", this);
    ButtonOk->setObjectName("ButtonOk");
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton("Cancel", this);
    ButtonCancel->setObjectName("ButtonCancel");
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click accepts only while OK is visible, so a browse-only dialog never ends as
    // Accepted.
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] {
        if (ButtonOk->isVisible()) accept();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Grid, 1);
    layout->addLayout(buttons);
    resize(460, 320);
}

void TLookupDialog::SetLookup(db::Dataset* ds, std::vector<ui::GridColumn> columns)
{
    // Columns of one dataset never meet the fields of another.
    Grid->SetDataset(nullptr);
    Grid->SetColumns(std::move(columns));
    Grid->SetDataset(ds);
}

void TLookupDialog::SetBrowseOnly(bool on)
{
    // Browse-only hides OK and renames Cancel to Close, so Execute then reports no pick.
    ButtonOk->setVisible(!on);
    ButtonCancel->setText(on ? "Close" : "Cancel");
}

bool TLookupDialog::Execute()
{
    db::Dataset* ds = LookupDataset();
    // The grid starts on the first row, whatever row an earlier use left current.
    if (ds && ds->Active()) ds->First();
    // Wide enough to show every column whole, within the screen.
    const QMargins m = layout()->contentsMargins();
    // For a header 600 wide, frames of 1, a scroll bar hint of 16 and margins of 11 on each side,
    // wanted is 600 + 2 + 16 + 22 + 8 = 648.
    const int wanted = Grid->horizontalHeader()->length() + 2 * Grid->frameWidth() +
                       Grid->verticalScrollBar()->sizeHint().width() + m.left() + m.right() + 8;
    int widest = wanted;
    // The cap is nine tenths of the screen's available width, for example 1728 on a screen 1920
    // wide. With no screen known, the cap is the wanted width itself.
    if (const QScreen* screen = this->screen()) widest = screen->availableGeometry().width() * 9 / 10;
    // The dialog only ever widens: one already wide enough keeps its size, and the height is never
    // changed.
    if (width() < wanted) resize(std::min(wanted, widest), height());
    // A pick needs Accepted and a current row on an open dataset. An empty dataset sits at Eof, so
    // it always yields false.
    return ui::ShowModal(*this) == QDialog::Accepted && ds && ds->Active() && !ds->Eof();
}

// ---------------------------------------------------------------- main form

TFormMain::TFormMain(shell::Session& session, QWidget* parent)
    : QDialog(parent),
      TableCoSetup(session.Company, "PAYPARA1"),
      TableEmp(session.Company, "EMPLOYEE"),
      wwTableGroup(session.Company, "PGRP_HDR"),
      wwTableGrpTrx(session.Company, "PGRP_TRX"),
      wwQueryTable2(session.Company, "QUERY"),
      wwTableQuery(session.Company, "QUERYHD"),
      adstblCUSTOM(session.Company, "CUSTOM"),
      TableTrxPros(session.Company, "EMP_PROS"),
      wwTablePara(session.Company),
      adsqrySetting(session.Company),
      wwQueryEmp(session.Company),
      AdsQueryEmp(session.Company),
      AdsQueryDelEmptyE_IRASRec(session.Company),
      AdsQueryClearEIRAS(session.Company),
      session_(session),
      state_(session.State)
{
    setObjectName("FormMain");
    setWindowTitle("Year End Program");

    TableCoSetup.SetIndexName("PRIMARY");
    TableEmp.SetIndexName("PRIMARY");
    wwTableGroup.SetIndexName("PRIMARY");
    wwTableGroup.SetReadOnly(true);
    wwTableGrpTrx.SetIndexName("PRIMARY");
    wwQueryTable2.SetIndexName("PRIMARY");
    wwTableQuery.SetIndexName("PRIMARY");
    // EMP_PROS is ordered by these three fields rather than by a named index.
    TableTrxPros.SetIndexFieldNames("EMP_CODE;PAY_EFFECTIVE_DATE;ID");
    // These three datasets get the table password after every open, while wwQueryEmp gets it
    // before each open.
    for (db::Dataset* ds : {static_cast<db::Dataset*>(&TableCoSetup), static_cast<db::Dataset*>(&TableEmp),
                            static_cast<db::Dataset*>(&TableTrxPros)})
        ds->AfterOpen = [](db::Dataset& d) { shell::ApplyTablePassword(d); };
    wwQueryEmp.BeforeOpen = [](db::Dataset& d) { shell::ApplyTablePassword(d); };
    // IR8APARA is opened only briefly in FormShow, to check that the basis year has a row.
    wwTablePara.SetSql("SELECT * FROM IR8APARA ");
    adsqrySetting.SqlAdd("select PARAMETER_VALUE from  CUSTOM");
    adsqrySetting.SqlAdd("where MODULE=:MODULE AND parameter=:PARAMETER");
    // The employee query's rows are filtered in the program, not in the SQL, by employment in the
    // basis year; the count in ShowEmployeeCount depends on it.
    wwQueryEmp.SetOnFilterRecord([this](db::Dataset& row) { return EmployedInYear(row); });
    wwQueryEmp.SetFiltered(true);

    // The widgets must exist first: FormCreate writes the period box and changes a menu item.
    BuildForm();
    FormCreate();
}

TFormMain::~TFormMain()
{
}

namespace {

constexpr const char* kMenuButtonFocusStyle =
    "QPushButton:focus { border: 3px solid palette(highlight); border-radius: 4px; background-color: palette(button); }";

QPushButton* SpeedButton(QWidget* parent, const char* name, const QString& caption, int height)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setMinimumHeight(height);
    // Expanding in both directions lets the grid share the spare space among the buttons.
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    b->setAutoDefault(false);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    return b;
}

QAction* Item(QMenu* menu, const char* name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    // Each command is enabled once its form exists.
    a->setEnabled(false);
    return a;
}

}  // namespace

void TFormMain::BuildForm()
{
    EditPeriod = new QLineEdit(this);
    EditPeriod->setObjectName("EditPeriod");
    EditPeriod->hide();
    // Both boxes stay hidden. The period box is filled in FormCreate, and the cycle box always
    // holds E.
    EditCycle = new QLineEdit("E", this);
    EditCycle->setObjectName("EditCycle");
    EditCycle->hide();

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);

    // The five numbered steps get the taller height and the other functions the lower one.
    const int tall = 46, low = 34;
    SpeedButtonTaxLine = SpeedButton(content, "SpeedButtonTaxLine", "1.) Tax Line Setup", tall);
    SpeedButtonSettings = SpeedButton(content, "SpeedButtonSettings", "2.) IRAS Settings", tall);
    SpeedButtonRecalcCpf = SpeedButton(content, "SpeedButtonRecalcCpf", "3.) Recalculate CPF *", tall);
    SpeedButtonIR8A = SpeedButton(content, "SpeedButtonIR8A", "4.) IR8A Report", tall);
    SpeedButtonSubmission = SpeedButton(content, "SpeedButtonSubmission", "5.) e-Submission", tall);
    SpeedButtonAppendix8A = SpeedButton(content, "SpeedButtonAppendix8A", "Appendix 8A", low);
    SpeedButtonIR8S = SpeedButton(content, "SpeedButtonIR8S", "IR8S Report", low);
    SpeedButtonModifyIR8S = SpeedButton(content, "SpeedButtonModifyIR8S", "Modify IR8S ", low);
    SpeedButtonMosq = SpeedButton(content, "SpeedButtonMosq", "MOSQ Setup", low);
    SpeedButtonExcessCpf = SpeedButton(content, "SpeedButtonExcessCpf", "CPF Excess/Short", low);
    SpeedButtonBenefits = SpeedButton(content, "SpeedButtonBenefits", "Benefits In Kind", low);
    SpeedButton8 = SpeedButton(content, "SpeedButton8", "Shares Option", low);
    SpeedButtonGlobal = SpeedButton(content, "SpeedButtonGlobal", "Global Allowance", low);
    SpeedButtonVoluntary = SpeedButton(content, "SpeedButtonVoluntary", "Voluntary CPF Setup", low);
    SpeedButtonReports = SpeedButton(content, "SpeedButtonReports", "Reports", low);
    SpeedButtonQuery = SpeedButton(content, "SpeedButtonQuery", "&Query", low);
    // The style's own focus rectangle is a faint dotted line on a bold caption:
    // the button with the focus gets a frame that can be seen from a distance.
    content->setStyleSheet(kMenuButtonFocusStyle);

    // The buttons that run a command directly wait for their command.
    for (QPushButton* b : {SpeedButtonAppendix8A, SpeedButtonIR8S, SpeedButtonModifyIR8S})
        b->setEnabled(false);

    PopupSettings = new QMenu(this);
    PopupSettings->setObjectName("PopupSettings");
    Parameters1 = Item(PopupSettings, "Parameters1", "Parameters");
    LinkedEmployeeSetup1 = Item(PopupSettings, "LinkedEmployeeSetup1", "Linked Employee Setup");

    PopupIR8A = new QMenu(this);
    PopupIR8A->setObjectName("PopupIR8A");
    IR8AReport1 = Item(PopupIR8A, "IR8AReport1", "&IR8A Report");
    IR8ACheckingReport1 = Item(PopupIR8A, "IR8ACheckingReport1", "IR8A &Checking Report");
    GrandTotalIR8ACheckingReport1 = Item(PopupIR8A, "GrandTotalIR8ACheckingReport1", "Grand Total IR8A Checking Report ");
    FORME1 = Item(PopupIR8A, "FORME1", "FORM E");
    FORME1->setVisible(false);
    EmployeeMedisaveReport1 = Item(PopupIR8A, "EmployeeMedisaveReport1", "Employee Medisave Report");
    EmployeeMedisaveReport1->setVisible(false);
    IR8ACheckingReportLandscape1 =
        Item(PopupIR8A, "IR8ACheckingReportLandscape1", "IR8A Checking Report Landscape format");
    EIRAS1 = PopupIR8A->addMenu("E- IRAS (For Email / Web Report)");
    EIRAS1->setObjectName("EIRAS1");
    EIR8AReport1 = Item(EIRAS1, "EIR8AReport1", "E - IR8A Report");
    EIR8SReport1 = Item(EIRAS1, "EIR8SReport1", "E - IR8S Report");
    EAppendix8A1 = Item(EIRAS1, "EAppendix8A1", "E - Appendix 8A");
    EAppendix8B1 = Item(EIRAS1, "EAppendix8B1", "E - Appendix 8B");
    EPayHistory1 = Item(EIRAS1, "EPayHistory1", "E - Pay History");
    MailEIRAS1 = Item(EIRAS1, "MailEIRAS1", "Mail E - IRAS");
    ClearAllEIRASRecords1 = Item(EIRAS1, "ClearAllEIRASRecords1", "Clear All E-IRAS Records");

    PopupSubmission = new QMenu(this);
    PopupSubmission->setObjectName("PopupSubmission");
    IncomeTaxFormat1 = Item(PopupSubmission, "IncomeTaxFormat1", "Income Tax Format");
    CrimsonLogicFormat1 = Item(PopupSubmission, "CrimsonLogicFormat1", "Crimson Logic Format");
    IRASFileChecker1 = Item(PopupSubmission, "IRASFileChecker1", "IRAS File Checker");
    // The file checker needs no registered command, so it is enabled at once.
    IRASFileChecker1->setEnabled(true);
    // Guarded turns a standard exception thrown by the form into an error box, so it does not
    // leave the slot.
    connect(IRASFileChecker1, &QAction::triggered, this, [this] { Guarded([this] { IRASFileChecker1Click(); }); });
    connect(SpeedButton8, &QPushButton::clicked, this, [this] { Guarded([this] { Appendix8BCommand(SpeedButton8); }); });
    connect(SpeedButtonBenefits, &QPushButton::clicked, this, [this] { Guarded([this] { BenefitsInKindClick(); }); });
    connect(SpeedButtonGlobal, &QPushButton::clicked, this, [this] { Guarded([this] { GlobalAllowanceClick(); }); });

    PopupVoluntary = new QMenu(this);
    PopupVoluntary->setObjectName("PopupVoluntary");
    Singaporean1 = Item(PopupVoluntary, "Singaporean1", "Singaporean");
    PR1 = Item(PopupVoluntary, "PR1", "PR");

    PopupReports = new QMenu(this);
    PopupReports->setObjectName("PopupReports");
    VoluntaryReport1 = Item(PopupReports, "VoluntaryReport1", "&Voluntary Report");
    PayHistory1 = Item(PopupReports, "PayHistory1", "&Pay History Report By Employee");
    STOCKRPT = Item(PopupReports, "STOCKRPT", "Appendix 8B Report");
    ModifyBonusRecord1 = Item(PopupReports, "ModifyBonusRecord1", "Modify Bonus Record");
    ModifyBonusRecord1->setVisible(false);

    PopupQuery = new QMenu(this);
    PopupQuery->setObjectName("PopupQuery");
    QueryExpert1 = Item(PopupQuery, "QueryExpert1", "Query Expert");
    QuerySelection1 = Item(PopupQuery, "QuerySelection1", "Query Selection");
    AdhocQuery1 = Item(PopupQuery, "AdhocQuery1", "Adhoc Query");
    SelectCompany1 = Item(PopupQuery, "SelectCompany1", "Select Company");
    SelectCompany1->setVisible(false);
    QuickSearchByNRIC1 = Item(PopupQuery, "QuickSearchByNRIC1", "Quick Search By NRIC");
    // The query items are built in and always enabled. SelectCompany1 stays hidden until FormShow
    // finds a multi-company sign-in.
    for (QAction* a : {QueryExpert1, QuerySelection1, AdhocQuery1, SelectCompany1, QuickSearchByNRIC1})
        a->setEnabled(true);
    connect(QueryExpert1, &QAction::triggered, this, [this] { QueryExpert1Click(); });
    connect(AdhocQuery1, &QAction::triggered, this, [this] { AdhocQuery1Click(); });
    connect(QuerySelection1, &QAction::triggered, this, [this] { QueryClick(); });
    connect(SelectCompany1, &QAction::triggered, this, [this] { SelectCompany1Click(); });
    connect(QuickSearchByNRIC1, &QAction::triggered, this, [this] { QuickSearchByNRIC1Click(); });
    connect(Parameters1, &QAction::triggered, this, [this] { Guarded([this] { Parameters1Click(); }); });
    connect(LinkedEmployeeSetup1, &QAction::triggered, this, [this] { Guarded([this] { LinkedEmployeeSetup1Click(); }); });
    for (QAction* a : {Parameters1, LinkedEmployeeSetup1}) a->setEnabled(true);
    // The registry is read here only to enable the items; each click reads it again and runs the
    // command registered at that moment.
    const shell::MenuCommands& later = shell::RegisteredMenuCommands();
    connect(SpeedButtonRecalcCpf, &QPushButton::clicked, this,
            [this] { RunRegistered(shell::RegisteredMenuCommands().RecalculateCpf); });
    SpeedButtonRecalcCpf->setEnabled(bool(later.RecalculateCpf));
    connect(SpeedButtonMosq, &QPushButton::clicked, this, [this] { RunRegistered(shell::RegisteredMenuCommands().MosqSetup); });
    SpeedButtonMosq->setEnabled(bool(later.MosqSetup));
    connect(SpeedButtonExcessCpf, &QPushButton::clicked, this, [this] { Guarded([this] { SpeedButtonExcessCpfClick(); }); });
    SpeedButtonExcessCpf->setEnabled(bool(later.ExcessCpf));
    connect(SpeedButtonTaxLine, &QPushButton::clicked, this, [this] { Guarded([this] { RunTaxLineSetup(session_.Company, state_, this); }); });
    connect(IncomeTaxFormat1, &QAction::triggered, this,
            [this] { RunRegistered(shell::RegisteredMenuCommands().IncomeTaxFormat); });
    IncomeTaxFormat1->setEnabled(bool(later.IncomeTaxFormat));
    connect(SpeedButtonModifyIR8S, &QPushButton::clicked, this,
            [this] { RunRegistered(shell::RegisteredMenuCommands().ModifyIR8S); });
    SpeedButtonModifyIR8S->setEnabled(bool(later.ModifyIR8S));
    // Each pair ties a menu item to a member of the registry. The lambda captures the member
    // pointer and fetches the command when clicked.
    const std::pair<QAction*, shell::MenuCommands::Command shell::MenuCommands::*> items[] = {
        {Singaporean1, &shell::MenuCommands::VoluntarySetup},
        {PR1, &shell::MenuCommands::FundClassSetup},
        {VoluntaryReport1, &shell::MenuCommands::VoluntaryReport},
        {ModifyBonusRecord1, &shell::MenuCommands::BonusRecord},
        {STOCKRPT, &shell::MenuCommands::Appendix8BReport},
        {PayHistory1, &shell::MenuCommands::PayHistory},
        {MailEIRAS1, &shell::MenuCommands::MailEIras},
        {CrimsonLogicFormat1, &shell::MenuCommands::CrimsonLogicFormat}};
    for (const auto& item : items) {
        const auto member = item.second;
        connect(item.first, &QAction::triggered, this,
                [this, member] { RunRegistered(shell::RegisteredMenuCommands().*member); });
        // An item whose member holds no command stays disabled, and UpdateMenuButtons gives it its
        // tooltip.
        item.first->setEnabled(bool(later.*member));
    }

    // The print dialog's report kinds. "&IR8A Report" is there whenever the
    // dialog is: it offers the Residence Value Report too.
    const std::pair<QAction*, int> printItems[] = {
        {IR8AReport1, 1},      {IR8ACheckingReport1, 4}, {GrandTotalIR8ACheckingReport1, 5},
        {FORME1, 99},          {EmployeeMedisaveReport1, 50}, {IR8ACheckingReportLandscape1, 100},
        {EIR8AReport1, 555},   {EIR8SReport1, 101},      {EAppendix8A1, 102},
        {EAppendix8B1, 103}};
    // Kind 1 needs only the print dialog. Any other kind also needs PrintKindAvailable to accept
    // it, unless no such check is registered, in which case every kind passes.
    auto kindReady = [&later](int kind) {
        return bool(later.PrintDialog) &&
               (kind == 1 || !later.PrintKindAvailable || later.PrintKindAvailable(kind));
    };
    for (const auto& [item, kind] : printItems) {
        const int k = kind;
        connect(item, &QAction::triggered, this, [this, k] { PrintDialogClick(k); });
        item->setEnabled(kindReady(k));
    }
    // The Appendix 8A and IR8S buttons open the same print dialog, with kinds 3 and 2.
    const std::pair<QPushButton*, int> printButtons[] = {{SpeedButtonAppendix8A, 3}, {SpeedButtonIR8S, 2}};
    for (const auto& [button, kind] : printButtons) {
        const int k = kind;
        connect(button, &QPushButton::clicked, this, [this, k] { PrintDialogClick(k); });
        button->setEnabled(kindReady(k));
    }
    connect(ClearAllEIRASRecords1, &QAction::triggered, this, [this] { Guarded([this] { ClearAllEIRASRecords1Click(); }); });
    ClearAllEIRASRecords1->setEnabled(true);
    connect(EPayHistory1, &QAction::triggered, this, [this] { EPayHistory1Click(); });
    EPayHistory1->setEnabled(bool(later.EPayHistory));

    // Each popup button is paired with its menu. The click handler and UpdateMenuButtons both walk
    // this list.
    popups_ = {{SpeedButtonSettings, PopupSettings},   {SpeedButtonIR8A, PopupIR8A},
               {SpeedButtonSubmission, PopupSubmission}, {SpeedButtonVoluntary, PopupVoluntary},
               {SpeedButtonReports, PopupReports},     {SpeedButtonQuery, PopupQuery}};
    for (auto [button, menu] : popups_)
        connect(button, &QPushButton::clicked, this, [this, button = button, menu = menu] { PopupFromButton(button, menu); });
    for (QMenu* menu : findChildren<QMenu*>()) {
        menu->setToolTipsVisible(true);
        // Any change to an item, including its enabling or disabling by the write rule, refreshes
        // the buttons and tooltips.
        for (QAction* a : menu->actions()) connect(a, &QAction::changed, this, [this] { UpdateMenuButtons(); });
    }
    // A button that runs a command directly and has none yet.
    for (QPushButton* b : {SpeedButtonTaxLine, SpeedButtonRecalcCpf, SpeedButtonAppendix8A, SpeedButtonIR8S,
                           SpeedButtonModifyIR8S, SpeedButtonMosq, SpeedButtonExcessCpf, SpeedButtonBenefits,
                           SpeedButton8, SpeedButtonGlobal})
        if (!b->isEnabled()) b->setToolTip(kNotBuiltTip);
    UpdateMenuButtons();

    LabelCompulsory = new QLabel("* Compulsory", content);
    LabelCompulsory->setObjectName("LabelCompulsory");
    QFont lf = LabelCompulsory->font();
    lf.setItalic(true);
    LabelCompulsory->setFont(lf);

    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(10, 10, 10, 6);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    // The numbered road on the left, the other functions in two columns on the right.
    QPushButton* road[] = {SpeedButtonTaxLine, SpeedButtonSettings, SpeedButtonRecalcCpf, SpeedButtonIR8A,
                           SpeedButtonSubmission};
    // The five numbered steps fill rows 0 to 4 of column 0.
    for (int i = 0; i < 5; ++i) grid->addWidget(road[i], i, 0);
    QPushButton* others[] = {SpeedButtonAppendix8A, SpeedButtonIR8S,     SpeedButtonModifyIR8S, SpeedButtonMosq,
                             SpeedButtonExcessCpf,  SpeedButtonBenefits, SpeedButton8,          SpeedButtonGlobal,
                             SpeedButtonVoluntary,  SpeedButtonReports};
    // Two per row: i = 0 lands in row 0, column 1; i = 1 in row 0, column 2; i = 9 in row 4,
    // column 2.
    for (int i = 0; i < 10; ++i) grid->addWidget(others[i], i / 2, 1 + i % 2);
    // Query spans both right columns of row 5, beside the compulsory note in column 0.
    grid->addWidget(SpeedButtonQuery, 5, 1, 1, 2);
    grid->addWidget(LabelCompulsory, 5, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->setColumnStretch(0, 5);
    grid->setColumnStretch(1, 4);
    grid->setColumnStretch(2, 4);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    // The third panel gets stretch 1 and takes the rest of the bar.
    const int widths[] = {150, 120, 50};
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(StatusBar1);
        panel->setObjectName(QString("Panel%1").arg(i));
        panel->setMinimumWidth(widths[i]);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        StatusBar1->addWidget(panel, i == 2 ? 1 : 0);
        panels_.push_back(panel);
    }
    // Panel 0 shows the user, 1 the employee count and 2 the query; SetPanelText and PanelText
    // address them by these indexes.
    panels_[0]->setText("User ID :");
    panels_[1]->setText("Emp Size :  ");
    panels_[2]->setText("Query :");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll, 1);
    layout->addWidget(StatusBar1);
    resize(493, 412);

    // Dialog 1 serves picks such as queries and companies; dialog 2 only browses.
    wwLookupDialog1 = new TLookupDialog(this);
    wwLookupDialog1->setObjectName("wwLookupDialog1");
    wwLookupDialog2 = new TLookupDialog(this);
    wwLookupDialog2->setObjectName("wwLookupDialog2");
    wwLookupDialog2->SetBrowseOnly(true);
}

namespace {

// Whether the menu offers a command that works (its submenus' included).
bool OffersCommand(const QMenu& menu)
{
    for (const QAction* a : menu.actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        // A submenu counts through its own items, so one with only disabled or hidden items does
        // not make its parent count; hidden items are never counted.
        if (a->menu() ? OffersCommand(*a->menu()) : a->isEnabled()) return true;
    }
    return false;
}

// Whether the write rule holds an item of the menu (its submenus' included).
bool HoldsWriteCommand(const QMenu& menu)
{
    for (const QAction* a : menu.actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        // Walks the menu like OffersCommand, but asks the write rule instead of the enabled state.
        if (a->menu() ? HoldsWriteCommand(*a->menu()) : shell::HeldByWriteRule(*a)) return true;
    }
    return false;
}

// The tooltip of a disabled item: why it is.
QString DisabledTip(const QObject& item)
{
    return shell::HeldByWriteRule(item) ? QString(shell::kViewOnlyTip) : QString(TFormMain::kNotBuiltTip);
}

}  // namespace

void TFormMain::UpdateMenuButtons()
{
    if (updatingButtons_) return;  // the tooltips set here change the items again
    updatingButtons_ = true;
    for (QMenu* menu : findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && !a->menu()) a->setToolTip(a->isEnabled() ? QString() : DisabledTip(*a));
    for (auto [button, menu] : popups_) {
        // A popup button is enabled only while its menu offers a working command. Otherwise its
        // tooltip names the reason, and the write rule takes precedence over a missing command.
        const bool offers = OffersCommand(*menu);
        button->setEnabled(offers);
        button->setToolTip(offers                     ? QString()
                           : HoldsWriteCommand(*menu) ? QString(shell::kViewOnlyTip)
                                                      : QString(kNotBuiltTip));
    }
    updatingButtons_ = false;
}

// at() throws std::out_of_range for any panel other than 0, 1 or 2.
QString TFormMain::PanelText(int panel) const { return panels_.at(panel)->text(); }

void TFormMain::SetPanelText(int panel, const QString& text) { panels_.at(panel)->setText(text); }

// Only standard exceptions are caught; anything else goes on to the caller.
void TFormMain::Guarded(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));
    }
}

bool TFormMain::LocateCompanyYear()
{
    if (!TableCoSetup.Active()) TableCoSetup.Open();
    // True when PAYPARA1 has a row keyed by the basis year.
    return TableCoSetup.FindKey({db::Value::Text(state_.BasisYear)});
}

void TFormMain::FormCreate()
{
    EmployeeMedisaveReport1->setVisible(true);
    // The basis year is set to 2013 and the assessment year to 2014. The period box gets 201312,
    // and the year runs from 1 January to 31 December 2013.
    state_.BasisYear = "2013";
    state_.BasisYearNo = 2013;
    state_.AssessmentYear = "2014";
    EditPeriod->setText(Q(state_.BasisYear + "12"));
    state_.BasisYearStart = core::Date::FromYmd(state_.BasisYearNo, 1, 1);
    state_.BasisYearEnd = core::Date::FromYmd(state_.BasisYearNo, 12, 31);
    // A missing company row is only reported, not thrown, so the tables below are still opened.
    Guarded([this] {
        if (LocateCompanyYear())
            state_.ActiveCompanyName = TableCoSetup.FieldByName("COMPANY").AsString();
        else
            ui::CurrentDialogs().Information(Q("Unable to Locate Company Year " + state_.BasisYear));
        for (db::Table* t : {&TableEmp, &wwTableGrpTrx, &wwTableGroup, &wwQueryTable2, &wwTableQuery, &TableTrxPros})
            if (!t->Active()) t->Open();
    });
}

void TFormMain::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window coming back from the task bar is not a new sign-in.
    if (!event->spontaneous()) FormShow();
}

void TFormMain::FormShow()
{
    // The menu serves one sign-in after another: the rule follows the user.
    shell::ApplyWriteRule(*this, state_);
    UpdateMenuButtons();
    // Select Company is shown only for a multi-company sign-in.
    SelectCompany1->setVisible(state_.MultiCompany);
    Guarded([this] {
        if (LocateCompanyYear())
            state_.ActiveCompanyName = TableCoSetup.FieldByName("COMPANY").AsString();
        else
            ui::CurrentDialogs().Information(Q("Unable to Locate Company Year " + state_.BasisYear));
    });
    Guarded([this] {
        // Closed and opened again, so the check reads the table as it stands now. It is closed
        // after the check, so nothing is held open between shows.
        wwTablePara.Close();
        wwTablePara.Open();
        const bool found = wwTablePara.Locate("YEAR", {db::Value::Text(state_.BasisYear)});
        wwTablePara.Close();
        if (!found) ui::CurrentDialogs().Information("IRAS Parameter not defined!. Please update the setup.");
    });
    // The company of whichever PAYPARA1 row is current (the basis year's when there is one).
    std::string company;
    Guarded([&] {
        if (TableCoSetup.Active() && !TableCoSetup.IsEmpty()) company = TableCoSetup.FieldByName("COMPANY").AsString();
    });
    // For example: "2014 YEAR END PROGRAM FOR YEAR 2013 ASSESSMENT [name]", with an empty pair of
    // brackets when no row is current.
    setWindowTitle(Q(state_.AssessmentYear + " YEAR END PROGRAM " + "FOR YEAR " + state_.BasisYear + " ASSESSMENT" + " [" + company +
                     "]"));
    ui::WidenForTitle(*this);
    // Each show puts the displayed query code back to ALL.
    state_.ActiveQueryCode = "ALL";
    SetPanelText(0, Q("User ID :" + state_.LoginUserId));
    SetPanelText(2, Q("Query: " + state_.ActiveQueryCode));
    if (TableCoSetup.Active() && !TableCoSetup.IsEmpty()) state_.ActiveCompanyName = company;
    ShowEmployeeCount();
}

bool TFormMain::EmployedInYear(db::Dataset& row) const
{
    // Only counted here: a date that is no date was told at the sign-in and
    // counts as none, so that it does not keep the menu from its count.
    std::vector<std::string> told;
    // The list of dates reported is local and discarded after each row.
    return shell::EmployedInYearOrNone(row, state_.BasisYearStart, state_.BasisYearEnd, told);
}

void TFormMain::ShowEmployeeCount()
{
    Guarded([this] {
        wwQueryEmp.Close();
        wwQueryEmp.SqlClear();
        // The sub-company and the period are bound, never spliced in.
        if (!state_.SubCompanyCode.empty()) {
            wwQueryEmp.SqlAdd("SELECT  EMPLOYEE.EMP_NO,EMPLOYEE.TERMINATION_DATE,");
            wwQueryEmp.SqlAdd("EMPLOYEE.PAY_GROUP,EMPLOYEE.HIRED_DATE,EMPLOYEE.LAST_PAYMENT_DATE");
            // With a sub-company, only employees with pay rows in P_HTRX for it from January of
            // the basis year on are counted, for example PERIOD 201301 for 2013. The GROUP BY
            // gives one row per employee.
            shell::AddUserEmployeeScope(wwQueryEmp, state_, {.queryFilter = false, .hideWage = true, .moreTables = "P_HTRX"});
            wwQueryEmp.SqlAdd("AND   EMPLOYEE.EMP_NO=P_HTRX.EMPCODE AND P_HTRX.PERIOD >=:PERIOD  ");
            wwQueryEmp.SqlAdd("and P_HTRX.COMPANY=:COMPANY");
            wwQueryEmp.SqlAdd("GROUP BY EMPLOYEE.EMP_NO,EMPLOYEE.TERMINATION_DATE,");
            wwQueryEmp.SqlAdd("EMPLOYEE.PAY_GROUP,EMPLOYEE.HIRED_DATE,EMPLOYEE.LAST_PAYMENT_DATE");
            wwQueryEmp.ParamByName("PERIOD").SetAsString(state_.BasisYear + "01");
            wwQueryEmp.ParamByName("COMPANY").SetAsString(state_.SubCompanyCode);
        } else {
            // Without a sub-company, the user's standard employee query supplies the rows.
            shell::SetUserEmployeeSql(wwQueryEmp,
                                      "EMPLOYEE.EMP_NO,EMPLOYEE.TERMINATION_DATE,EMPLOYEE.PAY_GROUP,"
                                      "EMPLOYEE.HIRED_DATE,EMPLOYEE.LAST_PAYMENT_DATE",
                                      state_, {.hideWage = true});
        }
        try {
            wwQueryEmp.Open();
            int count = 0;
            // Rows are counted by walking them, because the year filter runs in the program and a
            // SQL count would ignore it.
            for (wwQueryEmp.First(); !wwQueryEmp.Eof(); wwQueryEmp.Next()) ++count;
            SetPanelText(1, QString("Emp Size : %1").arg(count));
        } catch (...) {
            // The query is closed before the error reaches Guarded, so a failed count leaves
            // nothing open.
            CloseQuietly(wwQueryEmp);
            throw;
        }
        wwQueryEmp.Close();
    });
}

void TFormMain::CalcPopupPos()
{
    // The stored origin is in screen coordinates, 32 pixels above the form's top-left corner.
    const QPoint p = mapToGlobal(QPoint(0, -32));
    state_.PopupOrigin = {p.x(), p.y()};
}

void TFormMain::PopupFromButton(QPushButton* button, QMenu* menu)
{
    CalcPopupPos();
    // Right below the button, so its caption stays in sight while the menu is open.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void TFormMain::QueryClick()
{
    Guarded([this] {
        if (!wwTableQuery.Active()) wwTableQuery.Open();
        if (!wwQueryTable2.Active()) wwQueryTable2.Open();
        wwLookupDialog1->setWindowTitle("Query Selection");
        wwLookupDialog1->SetLookup(&wwTableQuery, {{"CODE", "CODE", 8}, {"DESCRIPTION", "DESCRIPTION", 30}});
        if (!wwLookupDialog1->Execute()) return;
        // Read right after the pick, while the table still sits on the chosen row.
        const std::string code = wwTableQuery.FieldByName("CODE").AsString();
        const std::string desc = wwTableQuery.FieldByName("DESCRIPTION").AsString();
        // A refused condition leaves the selection as it was.
        state_.QueryFilterSql = shell::BuildQueryClause(wwQueryTable2, code, state_);
        // "(AR)" marks that the user's own fixed filter applies as well.
        SetPanelText(2, Q("Query : " + code + (state_.UserFilterSql.empty() ? "" : " (AR)")));
        state_.ActiveQueryCode = code;
        state_.ActiveQueryDesc = desc;
        ShowEmployeeCount();
    });
}

void TFormMain::SelectCompany1Click()
{
    // Only a multi-company sign-in may switch company.
    if (!state_.MultiCompany) return;
    Guarded([this] {
        // The lookup dialog and its table serve the saved queries again afterwards, whatever happens here.
        struct Restore {
            TFormMain* f;
            ~Restore()
            {
                // Detached before the table is reopened, so the grid never reads the table while
                // it changes.
                f->wwLookupDialog1->SetLookup(nullptr, {});
                CloseQuietly(f->wwTableQuery);
                f->wwTableQuery.SetTableName("QUERYHD");
                f->wwTableQuery.SetIndexName("PRIMARY");
                try {
                    f->wwTableQuery.Open();
                    f->wwLookupDialog1->SetLookup(&f->wwTableQuery,
                                                  {{"CODE", "CODE", 8}, {"DESCRIPTION", "DESCRIPTION", 30}});
                } catch (const std::exception&) {
                    // opened again by the next Query Selection
                    f->wwLookupDialog1->SetLookup(nullptr, {});
                }
            }
        } restore{this};

        // The dialog's columns are the saved queries' until it is pointed at the companies.
        wwLookupDialog1->SetLookup(nullptr, {});
        wwTableQuery.Close();
        // The saved-query table is borrowed to list the companies.
        wwTableQuery.SetTableName("PAYPARA2");
        wwTableQuery.SetIndexName("PRIMARY");
        wwTableQuery.Open();
        shell::ApplyTablePassword(wwTableQuery);
        wwLookupDialog1->setWindowTitle("Select Company");
        wwLookupDialog1->SetLookup(&wwTableQuery, {{"CODE", "CODE", 8}, {"COMPANY", "Company", 40}});
        if (wwLookupDialog1->Execute()) {
            state_.SubCompanyCode = wwTableQuery.FieldByName("CODE").AsString();
            // The chosen sub-company also becomes the active company.
            state_.ActiveCompanyCode = state_.SubCompanyCode;
            state_.ActiveCompanyName = wwTableQuery.FieldByName("COMPANY").AsString();
            setWindowTitle(Q(state_.ActiveCompanyName));
            ui::WidenForTitle(*this);
        } else {
            state_.SubCompanyCode.clear();
            // Back to the company opened: a code left at the sub-company would
            // name files whose headers are the company's own.
            if (!state_.CompanyCode.empty()) state_.ActiveCompanyCode = state_.CompanyCode;
            if (LocateCompanyYear()) state_.ActiveCompanyName = TableCoSetup.FieldByName("COMPANY").AsString();
            setWindowTitle(Q(state_.ActiveCompanyName));
            ui::WidenForTitle(*this);
        }
    });
    // Refreshed whether a company was picked, dropped or the switch failed.
    ShowEmployeeCount();
}

void TFormMain::QuickSearchByNRIC1Click()
{
    Guarded([this] {
        AdsQueryEmp.Close();
        AdsQueryEmp.SqlClear();
        shell::SetUserEmployeeSql(
            AdsQueryEmp, "NEW_IC,EMPLOYEE.EMP_NO,EMPLOYEE.EMP_NAME,PAY_GROUP,HIRED_DATE,TERMINATION_DATE,LAST_PAYMENT_DATE",
            state_);
        AdsQueryEmp.SqlAdd("order by EMPLOYEE.NEW_IC");
        AdsQueryEmp.Open();
        wwLookupDialog2->setWindowTitle("Quick Search By NRIC");
        wwLookupDialog2->SetLookup(&AdsQueryEmp, {{"NEW_IC", "NRIC", 12},
                                                  {"EMP_NO", "Emp No", 10},
                                                  {"EMP_NAME", "Name", 30},
                                                  {"PAY_GROUP", "Pay Group", 8},
                                                  {"HIRED_DATE", "Hired", 10},
                                                  {"TERMINATION_DATE", "Terminated", 10},
                                                  {"LAST_PAYMENT_DATE", "Last Paid", 10}});
        // Browsing only: the row the user stops on changes nothing.
        struct Detach {
            TFormMain* f;
            ~Detach()
            {
                f->wwLookupDialog2->SetLookup(nullptr, {});
                CloseQuietly(f->AdsQueryEmp);
            }
        } detach{this};
        // The result is ignored; the dialog only browses.
        wwLookupDialog2->Execute();
    });
}

void TFormMain::QueryExpert1Click()
{
    Guarded([this] {
        TFormQuery form(session_.Company, state_, this);
        ui::ShowModal(form);
        // The panel changes only when the expert form used a query. The count is refreshed in any
        // case.
        if (form.QueryUsed()) SetPanelText(2, Q("Query: " + state_.ActiveQueryCode));
    });
    ShowEmployeeCount();
}

void TFormMain::AdhocQuery1Click()
{
    Guarded([this] {
        TFormACQuery form(session_.Company, state_, this);
        ui::ShowModal(form);
        // Only an applied query updates the panel and the count.
        if (form.Tag() != TFormACQuery::kApplied) return;
        SetPanelText(2, Q("Query : " + state_.ActiveQueryCode));
        ShowEmployeeCount();
    });
}

bool TFormMain::Parameters1Click()
{
    if (ParametersCommand) {  // a test stands in for the forms
        ParametersCommand();
        return true;
    }
    // The wait cursor covers creating the links when none exist yet, and it is restored on both
    // the normal and the throwing path.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        TFormEmpLink::GenerateWhenEmpty(session_.Company, state_);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // Pending events run so that the restored cursor and any repaint take effect before the modal
    // form opens.
    QCoreApplication::processEvents();
    TFormParam form(session_.Company, state_, this);
    ui::ShowModal(form);
    // False when the parameter form asked for the program to end.
    return !form.TerminateRequested();
}

void TFormMain::LinkedEmployeeSetup1Click()
{
    TFormEmpLink form(session_.Company, state_, this);
    ui::ShowModal(form);
}

void TFormMain::SpeedButtonExcessCpfClick()
{
    const auto& command = shell::RegisteredMenuCommands().ExcessCpf;
    if (!command) return;
    // Disabled while the command runs, so a second click cannot start it twice. The guard enables
    // the button again even when the command throws.
    SpeedButtonExcessCpf->setEnabled(false);
    struct Enable {
        QPushButton* b;
        ~Enable() { b->setEnabled(true); }
    } enable{SpeedButtonExcessCpf};
    command(session_, this);
}

void TFormMain::RunRegistered(const std::function<void(shell::Session&, QWidget*)>& command)
{
    // With no registered command, the click does nothing.
    if (command) Guarded([&] { command(session_, this); });
}

void TFormMain::PrintDialogClick(int reportKind)
{
    const auto& command = shell::RegisteredMenuCommands().PrintDialog;
    if (!command) return;
    // The E-IRAS dialogs leave no stored form without an employee number,
    // also when the dialog ended with an error.
    const bool storesPdfs = reportKind == 555 || reportKind == 101 || reportKind == 102 || reportKind == 103;
    struct CleanUp {
        TFormMain* menu;
        bool on;
        ~CleanUp()
        {
            // Runs after the command, whether it returned or threw, inside its own Guarded, so a
            // failing delete shows an error instead of throwing from a destructor.
            if (on) menu->Guarded([this] { menu->DeleteEmptyEIrasRows(); });
        }
    } cleanUp{this, storesPdfs};
    Guarded([&] { command(session_, this, reportKind); });
}

void TFormMain::EPayHistory1Click()
{
    const auto& command = shell::RegisteredMenuCommands().EPayHistory;
    if (!command) return;
    // Like the other E-IRAS dialogs: no stored form is left without an
    // employee number, also when the dialog ended with an error.
    struct CleanUp {
        TFormMain* menu;
        // The same clean-up as for the print dialog, run unconditionally because this dialog is
        // always an E-IRAS one.
        ~CleanUp() { menu->Guarded([this] { menu->DeleteEmptyEIrasRows(); }); }
    } cleanUp{this};
    Guarded([&] { command(session_, this); });
}

int TFormMain::DeleteEmptyEIrasRows()
{
    db::Query& q = AdsQueryDelEmptyE_IRASRec;
    q.Close();
    q.SqlClear();
    q.SqlAdd("delete from e_iras");
    // Removes every stored form whose employee number is null or empty, and returns how many went.
    q.SqlAdd("where (empno is null) or (empno='')");
    shell::ApplyTablePassword(q);
    return static_cast<int>(q.ExecSQL());
}

int TFormMain::ClearAllEIRASRecords1Click()
{
    // The basis year's stored forms of the user's own employees (his service
    // rows and his fixed filter), counted first so the question says how many.
    const auto scoped = [this](db::Query& q, const char* verb) {
        q.Close();
        q.SqlClear();
        // The same condition is built for the count and for the delete, so the number in the
        // question is of the rows that get deleted.
        q.SqlAdd(std::string(verb) + " E_IRAS WHERE [YEAR]=:YEAR");
        q.SqlAdd("AND EMPNO IN (" + shell::UserEmployeeSubquery(state_, {.queryFilter = false}) + ")");
        shell::ApplyTablePassword(q);
        q.ParamByName("YEAR").SetAsString(state_.BasisYear);
    };
    db::Query& q = AdsQueryClearEIRAS;
    scoped(q, "SELECT COUNT(*) FROM");
    q.Open();
    const int64_t count = q.Fields(0).AsInteger();
    q.Close();
    // For example, "3 stored forms of 2013 for your employees." or, for one, "1 stored form of
    // 2013 …".
    const QString what = QString("%1 stored form%2 of %3 for your employees.")
                             .arg(count)
                             .arg(count == 1 ? "" : "s")
                             .arg(Q(state_.BasisYear));
    ui::Box box;
    box.icon = ui::Icon::Question;
    box.buttons = ui::Buttons::OkCancel;
    box.caption = "Clear confirmation..";
    box.text = "You are about to clear all records in E-IRAS database. Are you sure ?\n\n" + what;
    // Cancel deletes nothing and returns 0.
    if (ui::CurrentDialogs().Show(box) != ui::Answer::Ok) return 0;
    scoped(q, "DELETE FROM");
    const int64_t deleted = q.ExecSQL();
    q.Close();
    q.SqlClear();
    ui::CurrentDialogs().Information(QString("Success\n\n%1 stored form%2 of %3 removed.")
                                         .arg(deleted)
                                         .arg(deleted == 1 ? "" : "s")
                                         .arg(Q(state_.BasisYear)));
    return static_cast<int>(deleted);
}

void TFormMain::GTForm1GTOnKeyDown(int key)
{
    // F9 reveals the bonus record and FORM E items for the rest of this form's life; nothing hides
    // them again.
    if (key == Qt::Key_F9) {
        ModifyBonusRecord1->setVisible(true);
        FORME1->setVisible(true);
    }
    // F10 opens the share import, which checks the write right itself.
    if (key == Qt::Key_F10) Guarded([this] { ImportShareOption(); });
}

void TFormMain::Appendix8BCommand(QObject* caller)
{
    // One handler serves the report item and the share option button, told apart by name.
    if (!caller) return;
    // Any other caller name does nothing.
    if (caller->objectName() == "SpeedButton8") {
        TFormShare form(session_.Company, state_, this);
        ui::ShowModal(form);
    }
    if (caller->objectName() == "STOCKRPT") RunRegistered(shell::RegisteredMenuCommands().Appendix8BReport);
}

void TFormMain::BenefitsInKindClick()
{
    TFormEmpRec form(session_.Company, state_, this);
    ui::ShowModal(form);
}

void TFormMain::GlobalAllowanceClick()
{
    TFormGlobal form(session_.Company, state_, this);
    ui::ShowModal(form);
}

void TFormMain::IRASFileChecker1Click()
{
    TFormCheckIRAS form(this);
    ui::ShowModal(form);
}

void TFormMain::ImportShareOption()
{
    // The import writes data, so a view-only user gets the refusal text instead of the form.
    if (!shell::MayStart(state_, shell::Writer::MenuShareImport)) {
        ui::CurrentDialogs().Warning(QString::fromStdString(shell::ViewOnlyRefusal(shell::Writer::MenuShareImport)));
        return;
    }
    TFormImportShare form(session_.Company, state_, this);
    ui::ShowModal(form);
}

void TFormMain::keyPressEvent(QKeyEvent* event)
{
    // F9 and F10 are consumed here and never reach the dialog.
    if (event->key() == Qt::Key_F9 || event->key() == Qt::Key_F10) {
        GTForm1GTOnKeyDown(event->key());
        event->accept();
        return;
    }
    // The menu is left through its window's close box, not by a stray Esc.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormMain::CloseDatasets()
{
    // Each close is quiet, so one failing dataset does not leave the others open.
    for (db::Dataset* ds : std::initializer_list<db::Dataset*>{
             &TableCoSetup, &TableEmp, &wwTableGroup, &wwTableGrpTrx, &wwQueryTable2, &wwTableQuery, &adstblCUSTOM,
             &TableTrxPros, &wwTablePara, &adsqrySetting, &wwQueryEmp, &AdsQueryEmp, &AdsQueryDelEmptyE_IRASRec,
             &AdsQueryClearEIRAS})
        CloseQuietly(*ds);
}
