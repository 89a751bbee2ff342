/*
 * Runs the year-end print dialog. BuildForm lays out the MAIN tab, with the sort order, the
 * employee range, print options, build options and counts, plus three multi-select grids for
 * employees, departments and cost centres. FormCreate then opens the employee data module, the
 * company's residence option and the code lists. ShowPrintDialog calls SetUpForKind before the
 * modal show, and on show FormShow refills the range and hides more options per ReportKind. Each
 * run button reads the widgets into PrintChoices, checks the range and saves the residence option,
 * then hands the work to RunPrintStep or the residence report while a BusyGuard holds the buttons.
 */
#include "printing/qr_form_menu.h"
#include "printing/report_forms.h"
#include "printing/form_irblk.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"
#include "platform/ui/run_reporter.h"
#include "shell/data_module_emp.h"
#include "shell/session.h"
#include "shell/sql_helpers.h"
#include "shell/write_rule.h"
#include "shell/user_files.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/buttons.h"

namespace {

using ui::Q;
// Converts through QString::toStdString, so the text is UTF-8 encoded.
std::string S(const QString& s) { return s.toStdString(); }

// Only a box meant to start hidden gets setVisible(false). That explicit hide is what isHidden,
// and so ChoiceOf, reports later, even before the dialog is first shown.
QCheckBox* Box(QWidget* parent, const char* name, const QString& caption, bool checked = false, bool visible = true)
{
    auto* b = new QCheckBox(caption, parent);
    b->setObjectName(name);
    b->setChecked(checked);
    if (!visible) b->setVisible(false);
    return b;
}

QLabel* Label(QWidget* parent, const char* name, const QString& caption)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    return l;
}

using ui::Button;

// Every call below passes the same widget twice. The pair goes into PrintChoices as "ticked" plus
// "offered to the user".
printing::Choice ChoiceOf(const QWidget* w, const QCheckBox* b)
{
    // The box's own visible flag: a box inside a hidden group keeps it.
    return {b->isChecked(), !w->isHidden()};
}

}  // namespace

// Marks the dialog busy for one run: every run button disabled and the
// hourglass shown, given back on every way out.
class TQrFormMenu::BusyGuard {
public:
    // The Close button is left enabled, so the dialog can still be dismissed. busy_ is set first,
    // so the click handlers return at once if they are re-entered during the run.
    explicit BusyGuard(TQrFormMenu& d) : d_(d)
    {
        d_.busy_ = true;
        for (QPushButton* b : {d_.Preview, d_.Button1, d_.btnPDF, d_.btn1}) b->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Runs on a normal return and also after an exception caught in the click handlers. It pops
    // the wait cursor and re-enables all four run buttons, whatever their state was before the
    // run.
    ~BusyGuard()
    {
        QApplication::restoreOverrideCursor();
        for (QPushButton* b : {d_.Preview, d_.Button1, d_.btnPDF, d_.btn1}) b->setEnabled(true);
        d_.busy_ = false;
    }
    // A copy would pop the override cursor and clear busy_ a second time.
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    TQrFormMenu& d_;
};

// output_ starts at windowOutput_, so run pages go to this dialog's own output. BuildForm must
// come before FormCreate, because FormCreate ticks CheckBoxResident and binds the code grids.
TQrFormMenu::TQrFormMenu(db::Connection& conn, shell::TSignInState& state, QWidget* parent)
    : QDialog(parent),
      AdsQuerySerachDep(conn),
      AdsQuerySearchCost(conn),
      conn_(conn),
      state_(state),
      workRows_(conn, state, [](const std::string& m) { ui::CurrentDialogs().Error(QString::fromUtf8(m)); }),
      windowOutput_(this),
      output_(&windowOutput_)
{
    setObjectName("QrFormMenu");
    setWindowTitle("IR8A Form Dialog");
    BuildForm();
    FormCreate();
}

TQrFormMenu::~TQrFormMenu()
{
    // FormDestroy. The user's work rows go with workRows_, after the
    // employee lists below are closed; another user's stay. The residence
    // option was saved when a run started: nothing is written here.
    residence.reset();
    // The grids are detached before emp_ is destroyed, because wwDBGrid1 reads emp_->AdsQueryEmp.
    // A grid left bound to a destroyed query would dangle.
    wwDBGrid1->SetDataset(nullptr);
    wwDBGridDEP->SetDataset(nullptr);
    wwDBGridCST->SetDataset(nullptr);
    emp_.reset();
}

void TQrFormMenu::BuildForm()
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    TabMain = new QWidget(PageControl1);
    TabMain->setObjectName("TabMain");
    PageControl1->addTab(TabMain, "MAIN");

    // Sort and range.
    wwDBComboBox1 = new QComboBox(TabMain);
    wwDBComboBox1->setObjectName("wwDBComboBox1");
    wwDBComboBox1->addItems({"Emp No", "Employee Name", "Department ", "Category", "Nric No", "Income Tax Ref No",
                             "Cost Centre", "Section"});
    // Item data is the 1-based position as text: "Emp No" gets "1" and "Section" gets "8". Choices
    // and RebuildEmployeeLookups read currentIndex, not this data.
    for (int i = 0; i < wwDBComboBox1->count(); ++i) wwDBComboBox1->setItemData(i, QString::number(i + 1));
    // Each combo gets its own model. FillRangeLists reaches both models through combo->model() and
    // fills them with the same rows.
    rangeModel_ = new QStandardItemModel(0, 2, this);
    auto* rangeModel2 = new QStandardItemModel(0, 2, this);
    wwDBLookupComboEmp1 = printing::MakeLookupCombo(TabMain, "wwDBLookupComboEmp1", rangeModel_);
    wwDBLookupComboEmp2 = printing::MakeLookupCombo(TabMain, "wwDBLookupComboEmp2", rangeModel2);

    // Print options.
    GroupBox2 = new QGroupBox(TabMain);
    GroupBox2->setObjectName("GroupBox2");
    // Boxes created hidden here are shown only by SetUpForKind, FormShow, the click handlers or
    // F10. The caption of CheckBox1 is replaced with the presealed text for several kinds.
    CheckBox1 = Box(GroupBox2, "CheckBox1", "Print CPF wages  exceeds 85,000 or Voluntary Contribution ?", false, false);
    chkIR8A = Box(GroupBox2, "chkIR8A", "Print Current Year IR8A Forms Only ?");
    CheckBoxSuppOnly = Box(GroupBox2, "CheckBoxSuppOnly", "Print Supplimentary Forms Only (if applicable)  ?");
    CheckBoxIR8E = Box(GroupBox2, "CheckBoxIR8E", "To print  IR8E Heading  ?", true, false);
    CheckBoxEmp = Box(GroupBox2, "CheckBoxEmp", "Print Employee Number on IR8A Form ?", false, false);
    chkYRS = Box(GroupBox2, "chkYRS", "Do not Print the Service Years?");
    CheckBoxPostal = Box(GroupBox2, "CheckBoxPostal", "Print (POSTAL CODE )  ?", false, false);
    chkDept = Box(GroupBox2, "chkDept", "Print Department?", false, false);
    chkCustomEA = Box(GroupBox2, "chkCustomEA", "Print Customised EA Form?", false, false);
    CheckBoxDos = Box(GroupBox2, "CheckBoxDos", "Print in DOS mode ?", false, false);
    auto* g2 = new QVBoxLayout(GroupBox2);
    for (QCheckBox* b : {CheckBox1, chkIR8A, CheckBoxSuppOnly, CheckBoxIR8E, CheckBoxEmp, chkYRS, CheckBoxPostal,
                         chkDept, chkCustomEA, CheckBoxDos})
        g2->addWidget(b);

    // Build options.
    GroupBox3 = new QGroupBox(TabMain);
    GroupBox3->setObjectName("GroupBox3");
    CheckBoxRound = Box(GroupBox3, "CheckBoxRound", "Do not round the CDAC/SINDA/MOSQ/EUCF Fund?");
    CheckBoxResident = Box(GroupBox3, "CheckBoxResident", "Auto Compute Residence Value");
    chkZero = Box(GroupBox3, "chkZero", "Global update IRAS submission to zero values?");
    // "Round down" and "exclude IR21" start ticked; the other build options start clear.
    chkRound = Box(GroupBox3, "chkRound", "Shows round down to the nearest dollar in the IR8A Report? ", true);
    chkStatement = Box(GroupBox3, "chkStatement", "Remove the \"Signature not required\" statement?", false, false);
    chkIR21 = Box(GroupBox3, "chkIR21", "Excludes Foreign Worker with IR21 submission?", true);
    cbbBATCH = new QComboBox(GroupBox3);
    cbbBATCH->setObjectName("cbbBATCH");
    // The item data "O" or "A" is what Choices copies into batch.
    cbbBATCH->addItem("Original record", "O");
    cbbBATCH->addItem("Amended record", "A");
    LabelFundName = Label(GroupBox3, "LabelFundName", "Name of CPF Fund");
    LabelFundName->setVisible(false);
    wwDBComboBoxCPF = new QComboBox(GroupBox3);
    wwDBComboBoxCPF->setObjectName("wwDBComboBoxCPF");
    // Choices maps index 1 to fundKind 1 and any other index to 0; this item data is not read.
    wwDBComboBoxCPF->addItem("CPF ", "0");
    wwDBComboBoxCPF->addItem("Designated Pension/Provident Fund", "1");
    wwDBComboBoxCPF->setVisible(false);
    chk1 = Box(GroupBox3, "chk1", "Export IRAS data to excel?");
    LabelIRAS = Label(GroupBox3, "LabelIRAS", "File Location");
    // The export writes an .xlsx workbook.
    edtIRAS = new QLineEdit(Q(shell::UserFilesRoot() + "/TEMP/IRAS.xlsx"), GroupBox3);
    edtIRAS->setObjectName("edtIRAS");
    SpeedButton2 = Button(GroupBox3, "SpeedButton2", "...");
    // The label, edit and "..." button stay hidden until chk1Click shows them.
    for (QWidget* w : {static_cast<QWidget*>(LabelIRAS), static_cast<QWidget*>(edtIRAS),
                       static_cast<QWidget*>(SpeedButton2)})
        w->setVisible(false);
    auto* g3 = new QGridLayout(GroupBox3);
    int row = 0;
    for (QCheckBox* b : {CheckBoxRound, CheckBoxResident, chkZero, chkRound, chkStatement, chkIR21})
        g3->addWidget(b, row++, 0, 1, 3);
    g3->addWidget(Label(GroupBox3, "LabelBatch", "Batch Indicator?"), row, 0);
    g3->addWidget(cbbBATCH, row++, 1, 1, 2);
    g3->addWidget(LabelFundName, row, 0);
    g3->addWidget(wwDBComboBoxCPF, row++, 1, 1, 2);
    g3->addWidget(chk1, row++, 0, 1, 3);
    g3->addWidget(LabelIRAS, row, 0);
    g3->addWidget(edtIRAS, row, 1);
    g3->addWidget(SpeedButton2, row++, 2);

    // Counts.
    GroupBox1 = new QGroupBox(TabMain);
    GroupBox1->setObjectName("GroupBox1");
    lblORIGINAL = Label(GroupBox1, "lblORIGINAL", "Total  IR8A [original]  Employee Count      ");
    lblLBL_IR8A = Label(GroupBox1, "lblLBL_IR8A", "0");
    LabelEmp = Label(GroupBox1, "LabelEmp", "Total  IR8A  (amendment)  Employee Count    ");
    lblLBL_IR8A_A = Label(GroupBox1, "lblLBL_IR8A_A", "0");
    Label1 = Label(GroupBox1, "Label1", "Total   IR21 Employee Count                       ");
    lblLBL_IR8IR21 = Label(GroupBox1, "lblLBL_IR8IR21", "0");
    auto* g1 = new QGridLayout(GroupBox1);
    g1->addWidget(lblORIGINAL, 0, 0);
    g1->addWidget(lblLBL_IR8A, 0, 1, Qt::AlignRight);
    g1->addWidget(LabelEmp, 1, 0);
    g1->addWidget(lblLBL_IR8A_A, 1, 1, Qt::AlignRight);
    g1->addWidget(Label1, 2, 0);
    g1->addWidget(lblLBL_IR8IR21, 2, 1, Qt::AlignRight);

    auto* main = new QGridLayout(TabMain);
    main->addWidget(Label(TabMain, "LabelSort", "Sorted  By"), 0, 0);
    main->addWidget(wwDBComboBox1, 0, 1);
    main->addWidget(Label(TabMain, "LabelEmployee", "Employee"), 1, 0);
    main->addWidget(wwDBLookupComboEmp1, 1, 1);
    main->addWidget(Label(TabMain, "LabelTo", "To"), 1, 2);
    main->addWidget(wwDBLookupComboEmp2, 1, 3);
    main->addWidget(GroupBox2, 2, 0, 1, 4);
    main->addWidget(GroupBox3, 3, 0, 1, 4);
    main->addWidget(GroupBox1, 4, 0, 1, 4);
    // The empty stretch row keeps the groups packed at the top when the dialog grows.
    main->setRowStretch(5, 1);

    // Selection pages.
    auto gridPage = [this](const char* title, const char* name, QLineEdit** search) {
        auto* page = new QWidget(PageControl1);
        auto* grid = new ui::DataGrid(page);
        grid->setObjectName(name);
        grid->SetReadOnly(true);
        grid->SetMultiSelect(true);
        auto* v = new QVBoxLayout(page);
        if (search) {
            *search = new QLineEdit(page);
            (*search)->setObjectName("EditSearch");
            (*search)->setPlaceholderText("Search");
            v->addWidget(*search);
        }
        v->addWidget(grid);
        PageControl1->addTab(page, title);
        return grid;
    };
    wwDBGrid1 = gridPage("EMPLOYEE", "wwDBGrid1", &EditSearch);
    wwDBGridDEP = gridPage("DEPARTMENT", "wwDBGridDEP", nullptr);
    wwDBGridCST = gridPage("COST CENTRE", "wwDBGridCST", nullptr);

    // Buttons.
    Preview = Button(this, "Preview", "&Print");
    Button1 = Button(this, "Button1", "Pre&view");
    btnPDF = Button(this, "btnPDF", "&Generate");
    // btnPDF and btn1 stay hidden until SetUpForKind shows them: btnPDF for the PDF kinds, btn1
    // for IR8A.
    btnPDF->setVisible(false);
    btn1 = Button(this, "btn1", "Residence Value Report");
    btn1->setVisible(false);
    BitBtn1 = Button(this, "BitBtn1", "&Close");
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    for (QPushButton* b : {Preview, Button1, btnPDF, btn1, BitBtn1}) bar->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(bar);
    resize(620, 700);

    connect(Preview, &QPushButton::clicked, this, [this] { Button1Click(printing::Output::Print); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(printing::Output::Preview); });
    connect(btnPDF, &QPushButton::clicked, this, [this] { Button1Click(printing::Output::Generate); });
    connect(btn1, &QPushButton::clicked, this, &TQrFormMenu::btn1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    // Re-sorting rebuilds both the range lists and the employee grid. Index 0 orders by number;
    // any other index orders by name.
    connect(wwDBComboBox1, &QComboBox::activated, this, [this] { RebuildEmployeeLookups(); });
    // CheckBox1Click depends only on CheckBox1 and ReportKind, so clicking any of these boxes
    // recomputes whether chkStatement is shown.
    for (QCheckBox* b : {CheckBox1, chkZero, chkRound, chkStatement, chkIR21, chkYRS})
        connect(b, &QCheckBox::clicked, this, &TQrFormMenu::CheckBox1Click);
    for (QCheckBox* b : {CheckBoxRound, CheckBoxEmp, CheckBoxPostal, chkDept})
        connect(b, &QCheckBox::clicked, this, &TQrFormMenu::CheckBoxDosClick);
    connect(CheckBox1, &QCheckBox::clicked, this, &TQrFormMenu::OfferTextMode);
    connect(chk1, &QCheckBox::clicked, this, &TQrFormMenu::chk1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TQrFormMenu::SpeedButton2Click);
}

void TQrFormMenu::FormCreate()
{
    // The reporter lives only for the data module's construction.
    ui::QtReporter reporter(this);
    emp_ = std::make_unique<TDataModuleEmp>(conn_, state_, reporter);

    // The company's residence option: a table without a row gets one, an
    // empty option becomes "T" (not for a view-only user: the box shows "T").
    db::Connection& c = conn_;
    // Only the first PAYPARA row is read.
    db::Query read(c);
    read.SetSql("SELECT COMPUTE_RESIDENCE FROM PAYPARA");
    read.Open();
    const bool noRow = read.Eof();
    const std::string value = noRow ? std::string() : read.Fields(0).AsString();
    read.Close();
    const bool mayWrite = shell::MayStart(state_, shell::Writer::PrintResidenceSetting);
    // With no row, a writing user inserts "T". With an empty value, the update sets "T" on every
    // row. A view-only user changes nothing, but still sees the box ticked, because an empty value
    // counts as "T". A stored "F" leaves the box clear.
    if (noRow && mayWrite)
        c.Execute("INSERT INTO PAYPARA (COMPUTE_RESIDENCE) VALUES ('T')");
    else if (value.empty() && mayWrite)
        c.Execute("UPDATE PAYPARA SET COMPUTE_RESIDENCE = 'T'");
    residenceSaved_ = value.empty() || value == "T";
    CheckBoxResident->setChecked(residenceSaved_);

    // Both code lists use the same SQL with a different category ("DEP", "CST"). A query already
    // open is left as it is.
    for (auto [q, category] : {std::pair{&AdsQuerySerachDep, "DEP"}, std::pair{&AdsQuerySearchCost, "CST"}}) {
        q->SqlClear();
        q->SqlAdd("select CODE,CODE.\"DESC\"  from CODE");
        q->SqlAdd(" where category = :CATEGORY");
        q->SqlAdd("order by code");
        q->ParamByName("CATEGORY").SetAsString(category);
        if (!q->Active()) q->Open();
    }
    wwDBGridDEP->SetDataset(&AdsQuerySerachDep);
    wwDBGridDEP->SetColumns({{"CODE", "CODE", 10, true}, {"DESC", "DESCRIPTION", 40, true}});
    wwDBGridCST->SetDataset(&AdsQuerySearchCost);
    wwDBGridCST->SetColumns({{"CODE", "CODE", 10, true}, {"DESC", "DESCRIPTION", 40, true}});

    // Created last; the destructor releases it first.
    residence = std::make_unique<printing::ResidenceValueReport>(conn_, state_);
}

void TQrFormMenu::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example restoring a minimised
    // window. Only a show from the program reruns FormShow, so the range is not reset on restore.
    if (!event->spontaneous()) FormShow();
}

void TQrFormMenu::FormShow()
{
    RebuildEmployeeLookups();
    // The default range is the whole list.
    db::Query& list = emp_->Query1;
    std::string first, last;
    // Walks the whole list in its current order. With E001 to E099 sorted by number, the range
    // becomes E001 to E099. Sorted by name, it runs from the first to the last name. An empty list
    // leaves both ends empty.
    for (list.First(); !list.Eof(); list.Next()) {
        if (first.empty()) first = list.FieldByName("EMP_NO").AsString();
        last = list.FieldByName("EMP_NO").AsString();
    }
    list.First();
    wwDBLookupComboEmp1->setEditText(Q(first));
    wwDBLookupComboEmp2->setEditText(Q(last));

    // This switch runs after SetUpForKind, because that is called before the modal show. For IR8S
    // it shows CheckBox1, hides the build options group and shortens the dialog to 495 pixels.
    switch (ReportKind) {
    case printing::kind::IR8S:
        CheckBox1->setVisible(true);
        for (QWidget* w : std::initializer_list<QWidget*>{chkIR8A, CheckBoxSuppOnly, GroupBox3, CheckBoxEmp, chkYRS,
                                                          CheckBoxPostal})
            w->setVisible(false);
        resize(width(), 495);
        break;
    case printing::kind::Appendix8A:
        for (QWidget* w : std::initializer_list<QWidget*>{CheckBox1, chkIR8A, CheckBoxSuppOnly, CheckBoxEmp, chkYRS,
                                                          CheckBoxPostal, GroupBox2})
            w->setVisible(false);
        GroupBox3->setVisible(true);
        break;
    case printing::kind::Ir8aChecking:
    case printing::kind::GrandTotal:
    case printing::kind::Medisave:
    case printing::kind::FormE:
    case printing::kind::Ir8aLandscape:
        GroupBox2->setVisible(false);
        resize(width(), 495);
        break;
    default:
        break;
    }
    // A kind whose report is not built yet runs nothing; the residence report stays.
    const bool available = printing::KindAvailable(ReportKind);
    for (QPushButton* b : {Preview, Button1, btnPDF}) b->setEnabled(available);
    // Enter outside the buttons previews (or generates where nothing previews); it never prints.
    if (!Button1->isHidden())
        Button1->setDefault(true);
    else if (!btnPDF->isHidden())
        btnPDF->setDefault(true);
    PageControl1->setCurrentWidget(TabMain);
}

void TQrFormMenu::RebuildEmployeeLookups()
{
    // The typed range is kept, because clearing the models in FillRangeLists can change the edit
    // text. It is put back afterwards.
    const QString text1 = wwDBLookupComboEmp1->currentText();
    const QString text2 = wwDBLookupComboEmp2->currentText();
    const shell::TSignInState& st = state_;

    db::Query& q = emp_->Query1;
    q.Close();
    q.SqlClear();
    q.SqlAdd("SELECT EMPLOYEE.EMP_NO,EMPLOYEE.EMP_NAME,EMPLOYEE.PAY_GROUP,EMPLOYEE.HIRED_DATE,"
             "EMPLOYEE.LAST_PAYMENT_DATE,EMPLOYEE.TERMINATION_DATE");
    // The range list applies the query filter only when no sub-company is set. Its GROUP BY
    // collapses the duplicate rows the scope join can produce.
    shell::AddUserEmployeeScope(q, st, {.queryFilter = st.SubCompanyCode.empty()});
    q.SqlAdd("GROUP BY EMPLOYEE.EMP_NO,EMPLOYEE.EMP_NAME,EMPLOYEE.PAY_GROUP,EMPLOYEE.HIRED_DATE,"
             "EMPLOYEE.LAST_PAYMENT_DATE,EMPLOYEE.TERMINATION_DATE");
    q.SqlAdd(wwDBComboBox1->currentIndex() <= 0 ? "ORDER BY EMPLOYEE.EMP_NO" : "ORDER BY EMPLOYEE.EMP_NAME");
    q.Open();
    FillRangeLists();
    wwDBLookupComboEmp1->setEditText(text1);
    wwDBLookupComboEmp2->setEditText(text2);

    db::Query& g = emp_->AdsQueryEmp;
    // The grid is detached before its query closes, so it never reads a closed dataset. Its query
    // always sorts by number and uses the default scope options.
    wwDBGrid1->SetDataset(nullptr);
    g.Close();
    g.SqlClear();
    g.SqlAdd("SELECT EMPLOYEE.EMP_NO,EMPLOYEE.EMP_NAME,EMPLOYEE.PAY_GROUP,EMPLOYEE.HIRED_DATE,"
             "EMPLOYEE.LAST_PAYMENT_DATE,EMPLOYEE.TERMINATION_DATE ");
    shell::AddUserEmployeeScope(g, st);
    g.SqlAdd("ORDER BY EMPLOYEE.EMP_NO");
    g.Open();
    wwDBGrid1->SetDataset(&g);
    wwDBGrid1->SetColumns({{"EMP_NO", "EMP NO", 12, true}, {"EMP_NAME", "EMPLOYEE NAME", 40, true}});
    wwDBGrid1->SetSearchField("EMP_NO");
    // This runs on every sort change and every show. The "connected" property makes sure the
    // incremental search is wired only once.
    if (EditSearch->property("connected").isNull()) {
        ui::ConnectIncrementalSearch(*EditSearch, *wwDBGrid1);
        EditSearch->setProperty("connected", true);
    }
}

// Both combos receive identical rows, number then name. Query1 is rewound afterwards, so later
// readers start at the first employee.
void TQrFormMenu::FillRangeLists()
{
    db::Query& q = emp_->Query1;
    for (QComboBox* combo : {wwDBLookupComboEmp1, wwDBLookupComboEmp2}) {
        auto* model = static_cast<QStandardItemModel*>(combo->model());
        model->removeRows(0, model->rowCount());
    }
    for (q.First(); !q.Eof(); q.Next()) {
        const QString no = Q(q.FieldByName("EMP_NO").AsString());
        const QString name = Q(q.FieldByName("EMP_NAME").AsString());
        for (QComboBox* combo : {wwDBLookupComboEmp1, wwDBLookupComboEmp2}) {
            auto* model = static_cast<QStandardItemModel*>(combo->model());
            model->appendRow({new QStandardItem(no), new QStandardItem(name)});
        }
    }
    q.First();
}

// Moves the dataset cursor to each selected row and reads the field there, so the cursor ends on
// the last selected row. A missing or closed dataset, or no selection, gives an empty list.
std::vector<std::string> TQrFormMenu::MarkedCodes(ui::DataGrid* grid, const char* field) const
{
    std::vector<std::string> codes;
    db::Dataset* ds = grid->dataset();
    if (!ds || !ds->Active()) return codes;
    for (int i = 0; i < grid->SelectedCount(); ++i) {
        grid->GotoSelected(i);
        codes.push_back(ds->FieldByName(field).AsString());
    }
    return codes;
}

printing::PrintChoices TQrFormMenu::Choices() const
{
    printing::PrintChoices c;
    c.reportKind = ReportKind;
    // Both ends are trimmed. RangeIsValid checks them before any run.
    c.range = {S(wwDBLookupComboEmp1->currentText().trimmed()), S(wwDBLookupComboEmp2->currentText().trimmed())};
    // A choice outside the list sorts by employee number.
    const int sort = wwDBComboBox1->currentIndex();
    // An empty combo gives -1, which falls back to 0 (employee number), as does any index past 7.
    c.sortIndex = sort >= 0 && sort <= 7 ? sort : 0;
    c.employees = MarkedCodes(wwDBGrid1, "EMP_NO");
    c.departments = MarkedCodes(wwDBGridDEP, "CODE");
    c.costCentres = MarkedCodes(wwDBGridCST, "CODE");
    c.presealed = ChoiceOf(CheckBox1, CheckBox1);
    c.currentYearOnly = ChoiceOf(chkIR8A, chkIR8A);
    c.supplementaryOnly = ChoiceOf(CheckBoxSuppOnly, CheckBoxSuppOnly);
    c.ir8eHeading = ChoiceOf(CheckBoxIR8E, CheckBoxIR8E);
    c.employeeNumber = ChoiceOf(CheckBoxEmp, CheckBoxEmp);
    c.noServiceYears = ChoiceOf(chkYRS, chkYRS);
    c.postalCode = ChoiceOf(CheckBoxPostal, CheckBoxPostal);
    c.department = ChoiceOf(chkDept, chkDept);
    c.customisedEA = ChoiceOf(chkCustomEA, chkCustomEA);
    c.dosMode = ChoiceOf(CheckBoxDos, CheckBoxDos);
    // The stationery offsets are read only when presealed printing is ticked. A problem reading
    // them is reported through presealedOffsetProblem.
    if (c.presealed.checked) {
        const QPointF offset = printing::PresealedOffsetSetting(PresealedSettingsFile, &c.presealedOffsetProblem);
        c.presealedOffsetX = offset.x();
        c.presealedOffsetY = offset.y();
    }
    // Build options are read with isChecked alone, regardless of visibility. The print options and
    // removeStatement also carry whether they were shown.
    c.noFundRounding = CheckBoxRound->isChecked();
    c.autoResidence = CheckBoxResident->isChecked();
    c.zeroSubmission = chkZero->isChecked();
    c.roundDownDollar = chkRound->isChecked();
    c.removeStatement = ChoiceOf(chkStatement, chkStatement);
    c.excludeIR21 = chkIR21->isChecked();
    c.batch = S(cbbBATCH->currentData().toString());
    c.fundKind = wwDBComboBoxCPF->currentIndex() == 1 ? 1 : 0;
    c.exportToExcel = chk1->isChecked();
    c.exportFile = S(edtIRAS->text());
    return c;
}

// The original count is the IR8A total minus the amended count. For example, 120 IR8A forms with 5
// amended shows 115 and 5.
void TQrFormMenu::ShowCounts(const computation::BuildOutcome& build)
{
    lblLBL_IR8A->setText(QString::number(build.IR8ACount - build.AmendedCount));
    lblLBL_IR8A_A->setText(QString::number(build.AmendedCount));
    lblLBL_IR8IR21->setText(QString::number(build.IR21Count));
}

// Writes only when the box differs from the last saved value and the user may write. For example,
// saved "T" and unticked writes "F"; residenceSaved_ then stops a second run from writing it
// again.
void TQrFormMenu::SaveResidenceSetting()
{
    const bool checked = CheckBoxResident->isChecked();
    if (checked == residenceSaved_ || !shell::MayStart(state_, shell::Writer::PrintResidenceSetting)) return;
    db::Query upd(conn_);
    upd.SetSql("UPDATE PAYPARA SET COMPUTE_RESIDENCE = :V");
    upd.ParamByName("V").SetAsString(checked ? "T" : "F");
    upd.ExecSQL();
    residenceSaved_ = checked;
}

// The range is checked before the guard, so a bad range never disables the buttons. When no Opener
// is set, exports go to the desktop opener. Counts refresh only after a completed build. Errors
// are shown in a box and the guard still restores the buttons.
void TQrFormMenu::Button1Click(printing::Output output)
{
    if (busy_) return;  // one run at a time: the progress steps let clicks through
    printing::PrintChoices choices = Choices();
    choices.output = output;
    if (!printing::RangeIsValid(choices.range)) {
        ui::CurrentDialogs().Error(printing::kInvalidRange);
        return;
    }
    // OutputKind is set before the run starts.
    OutputKind = printing::OutputKindChar(output);
    BusyGuard guard(*this);
    ui::QtReporter reporter(this);
    try {
        SaveResidenceSetting();
        lastRun_ = printing::RunPrintStep(conn_, state_, choices, *output_, reporter, PdfOptions,
                                           Opener ? Opener : &desktopOpener_);
        if (lastRun_->built && lastRun_->build.result == run::Result::Completed) ShowCounts(lastRun_->build);
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(QString::fromUtf8(e.what()));
    }
}

// Runs the residence value report with the same guard, range check and residence save as
// Button1Click. Its options are copied from the build options BuildOptionsFor gives the
// ResidenceValue step.
void TQrFormMenu::btn1Click()
{
    if (busy_) return;
    const printing::PrintChoices choices = Choices();
    if (!printing::RangeIsValid(choices.range)) {
        ui::CurrentDialogs().Error(printing::kInvalidRange);
        return;
    }
    BusyGuard guard(*this);
    const computation::BuildOptions b = printing::BuildOptionsFor(printing::RunStep::ResidenceValue, choices);
    printing::ResidenceRunOptions options;
    options.ExcludeIR21 = b.ExcludeIR21;
    options.AutoResidence = b.AutoResidence;
    options.NoFundRounding = b.NoFundRounding;
    options.ZeroSubmission = b.ZeroSubmission;
    options.RoundDownDollar = b.RoundDownDollar;
    options.DialogRange = b.DialogRange;
    ui::QtReporter reporter(this);
    try {
        SaveResidenceSetting();
        printing::RunResidenceValueReport(conn_, state_, options, *residence, reporter, this);
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(QString::fromUtf8(e.what()));
    }
}

// chkStatement is offered only for IR8A with CheckBox1 (presealed printing) ticked.
void TQrFormMenu::CheckBox1Click()
{
    chkStatement->setVisible(CheckBox1->isChecked() && ReportKind == printing::kind::IR8A);
}

// A hidden CheckBoxDos keeps its tick, but ChoiceOf then reports it as not shown.
void TQrFormMenu::OfferTextMode()
{
    // The text mode is a way of printing on the stationery: offered with it.
    CheckBoxDos->setVisible(ReportKind == printing::kind::IR8A && CheckBox1->isChecked());
}

// Only shows Button1 (Preview), and only when CheckBox1 is ticked; nothing here hides it.
void TQrFormMenu::CheckBoxDosClick()
{
    if (CheckBox1->isChecked()) Button1->setVisible(true);
}

// The label, path and "..." button show and hide together with the tick.
void TQrFormMenu::chk1Click()
{
    const bool on = chk1->isChecked();
    LabelIRAS->setVisible(on);
    edtIRAS->setVisible(on);
    SpeedButton2->setVisible(on);
}

void TQrFormMenu::SpeedButton2Click()
{
    // A cancelled dialog returns an empty name, which keeps the current path.
    const QString file = QFileDialog::getSaveFileName(this, QString(), edtIRAS->text(), "XLSX (*.xlsx *.XLSX)");
    if (!file.isEmpty()) edtIRAS->setText(file);
}

// F10 reveals the department and customised-EA boxes, and no key hides them again. Other keys go
// to QDialog, where Enter presses the default button and Esc rejects.
void TQrFormMenu::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10) {
        chkCustomEA->setVisible(true);
        chkDept->setVisible(true);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

namespace printing {

// Editable with NoInsert, so typed text is never added to the model. The popup is a two-column
// table of number and name. The edit shows column 0, which is the text Choices reads.
QComboBox* MakeLookupCombo(QWidget* parent, const char* name, QStandardItemModel* model)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setModel(model);
    auto* view = new QTableView(c);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setShowGrid(false);
    c->setView(view);
    view->setColumnWidth(0, 110);
    view->setColumnWidth(1, 300);
    view->setMinimumWidth(420);
    c->setMinimumWidth(140);
    return c;
}

// Sets ReportKind and the title, then shows or hides options per kind. FormShow hides more on top
// of this when the dialog appears.
void SetUpForKind(TQrFormMenu& d, int reportKind)
{
    d.ReportKind = static_cast<int16_t>(reportKind);
    const QString presealed = "Print on presealed envelop form ?";
    auto show = [](std::initializer_list<QWidget*> ws, bool on) {
        for (QWidget* w : ws) w->setVisible(on);
    };
    switch (reportKind) {
    case kind::IR8A:
        d.setWindowTitle("IR8A Form Print Dialog");
        d.CheckBox1->setText(presealed);
        show({d.CheckBox1, d.CheckBoxPostal, d.CheckBoxIR8E, d.btn1, d.CheckBoxEmp, d.LabelFundName,
              d.wwDBComboBoxCPF},
             true);
        show({d.CheckBoxDos}, false);
        // For IR8A, Preview is shown only while the DOS-mode box is clear.
        d.Button1->setVisible(!d.CheckBoxDos->isChecked());
        break;
    case kind::IR8S:
        d.setWindowTitle("IR8S Form Print Dialog");
        show({d.chkIR8A, d.CheckBoxSuppOnly}, false);
        break;
    case kind::Appendix8A:
        d.setWindowTitle("Appendix 8A Form Print Dialog");
        show({d.CheckBoxPostal}, true);
        show({d.chkIR8A, d.CheckBoxSuppOnly}, false);
        break;
    case kind::Ir8aChecking:
        d.setWindowTitle("IR8A Checking Report Print Dialog");
        show({d.CheckBoxPostal, d.chkIR8A, d.CheckBoxSuppOnly}, true);
        show({d.CheckBox1}, false);
        // This report exports nothing: a box that could be ticked would promise a file.
        d.chk1->setChecked(false);
        // Hides the path fields that belonged to the box just cleared.
        d.chk1Click();
        d.chk1->setEnabled(false);
        d.chk1->setToolTip(QString(kExportElsewhere));
        break;
    case kind::GrandTotal:
        d.setWindowTitle("Grand Total IR8A Checking Report Print Dialog");
        show({d.wwDBComboBox1, d.CheckBoxPostal, d.chkIR8A, d.CheckBoxSuppOnly, d.CheckBox1}, false);
        break;
    case kind::Medisave:
    case kind::FormE:
    case kind::Ir8aLandscape:
        d.setWindowTitle(reportKind == kind::Ir8aLandscape ? "IR8A Checking Report Print Dialog"
                                                           : "IR8A Form Print Dialog");
        d.CheckBox1->setText(presealed);
        show({d.CheckBox1, d.CheckBoxPostal, d.CheckBoxIR8E, d.CheckBoxEmp, d.chkIR8A, d.CheckBoxSuppOnly,
              d.CheckBoxDos},
             false);
        show({d.Button1}, true);
        break;
    // PDF kinds swap Print and Preview for Generate, so FormShow makes btnPDF the default.
    case kind::EIR8A:
        d.setWindowTitle("IR8A Form Print Dialog");
        d.CheckBox1->setText(presealed);
        show({d.CheckBox1, d.CheckBoxPostal, d.CheckBoxIR8E, d.CheckBoxEmp, d.LabelFundName, d.wwDBComboBoxCPF,
              d.btnPDF},
             true);
        show({d.CheckBoxDos, d.Preview, d.Button1}, false);
        break;
    case kind::EIR8S:
        d.setWindowTitle("IR8S Form Print Dialog");
        show({d.btnPDF}, true);
        show({d.chkIR8A, d.CheckBoxSuppOnly, d.Preview, d.Button1}, false);
        break;
    case kind::EAppendix8A:
    case kind::EAppendix8B:
        d.setWindowTitle(reportKind == kind::EAppendix8A ? "Appendix 8A Form Print Dialog"
                                                         : "Appendix 8B Form Print Dialog");
        show({d.CheckBoxPostal, d.btnPDF}, true);
        show({d.chkIR8A, d.CheckBoxSuppOnly, d.Preview, d.Button1}, false);
        break;
    default:
        break;
    }
}

// The dialog lives on the stack with the session's company connection and sign-in state. It is
// destroyed when the modal call returns.
void ShowPrintDialog(shell::Session& session, int reportKind, QWidget* parent)
{
    TQrFormMenu dialog(session.Company, session.State, parent);
    SetUpForKind(dialog, reportKind);
    ui::ShowModal(dialog);
}

}  // namespace printing
