/*
 * Edits one employee's additional annual record for the basis year: an IRDX8A row keyed by
 * employee, RecordYear and the original-record id, its benefit-in-kind lines in IR8AREC shown in
 * the grid, and that employee's IR8A_ADJ adjustment rows. Bind and BindCheck create each edit
 * widget and record it in bindings_. LoadControls copies every bound field into its widget.
 * ControlEdited writes one edited widget back, applies the field's rule and reloads. The employee
 * is chosen through EmployeeBoxes over wwQuery1, and OpenEmployeeRecords narrows both tables to
 * that employee and reruns the adjustment query. Button handlers run inside Guarded, which shows
 * any error once and then reloads the controls, and every way of closing passes through done(),
 * which asks what to do with unposted edits.
 */
#include "shell/form_emp_rec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <tuple>

#include "platform/core/text.h"
#include "platform/db/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/grid.h"
#include "platform/ui/run_reporter.h"
#include "shell/benefit_import.h"
#include "shell/emp_record.h"
#include "shell/employee_boxes.h"
#include "shell/ir8a_adjustment.h"
#include "shell/menu_commands.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/text_helpers.h"
#include "shell/write_rule.h"
#include "platform/ui/buttons.h"
#include "platform/ui/qt_text.h"

namespace {

using core::Currency;
using db::Value;

using ui::Q;
// Captions are kept as the program has always written them, "&&" for an "&" a
// person sees: labels that name a box, tabs and group boxes read a single "&"
// as a mnemonic, as the payroll's forms did. Qt breaks a label's line on "\n".
QString Caption(const char* text) { return QString::fromUtf8(text).replace("\r\n", "\n"); }
// A drop-down item shows its text as set: no mnemonic there.
QString ItemCaption(const char* text) { return Caption(text).replace("&&", "&"); }

using ui::Button;

// Money columns of IR8A_ADJ with their captions, in the order the adjustment page lists them. Each
// pair becomes one Money box bound to AdsQueryADJ, registered in controls_ with an "ADJ." prefix.
const char* const kAdjustAmounts[][2] = {
    {"GROSSWAGE", "a) Gross Salary, Fees,  Leave Pay, Wages and Overtime Pay: "},
    {"BONUS", "b) Bonus (non-contractual  && contractual)"},
    {"DIRECTORFEE", "c) Director Fees"},
    {"TRANSAMT", "d) Allowances  : Transport"},
    {"ENTERAMT", "Entertainment"},
    {"OTHERAMT", "Others"},
    {"COMMISSIONAMT", "d1) Gross Commission"},
    {"GRATUITY1", "Gratuity"},
    {"GRATUITY2", "Compensation for loss of office "},
    {"GRATUITY3", "Notice Pay "},
    {"GRATUITY4", "Ex-gratia payment "},
    {"GRATUITY5", "Others (please state nature) "},
    {"PENSIONAMT", "2) Pension :"},
    {"VARIANCE", "g) Excess/Voluntary contribution to CPF by employer (less amount refunded/to be refunded)"},
    {"PROFIT", "h) Gains and profits from Employee Stock Option (ESOP)/ Other forms of Employee Share "},
    {"PROFIT_BEFORE_2003", "Share option profit for S(10)G "},
    {"PROFIT_AFTER_2003", "Share option profit for S(10)B "},
    {"VALUEINKIND", "i) Value of Benefits-in-kind "},
    {"CPFEE", "Employee's compulsory contribution to CPF / Designated Pension or Provident Fund"},
    {"FUNDAMT", "Donations deducted through salaries (Mendaki, Community Chest, SINDA, CDAC, ECF, Others)"},
    {"MOSQ", "Contributions to Mosque Building Fund deducted through salaries"},
};

}  // namespace

// Hooks and calculated fields are set up before BuildForm and FormCreate, and no dataset is opened
// here; the first open happens in FormShow, after FormCreate has filled codes_, which the
// calculated fields and LinesBeforePost read.
TFormEmpRec::TFormEmpRec(db::Connection& conn, shell::TSignInState& state, QWidget* parent)
    : QDialog(parent),
      wwQuery1(conn),
      wwTableIRDX8A(conn, "IRDX8A"),
      wwTableIR8AREC(conn, "IR8AREC"),
      AdsQueryADJ(conn),
      conn_(conn),
      state_(state)
{
    setObjectName("FormEmpRec");
    setWindowTitle("Additional Employee record");
    // RunBenefitImport asks for its files through this member; here it opens a file dialog titled
    // like the form, and an empty result means the user chose nothing.
    ChooseFile = [this](const QString& filter) {
        return QFileDialog::getOpenFileName(this, windowTitle(), QString(), filter);
    };
    // Both tables are read by their primary index, so the three-part key (employee, year, record
    // id) given to SetRange later narrows each table to a single employee's rows.
    wwTableIRDX8A.SetIndexName("PRIMARY");
    wwTableIR8AREC.SetIndexName("PRIMARY");
    for (db::Dataset* ds : std::initializer_list<db::Dataset*>{&wwQuery1, &wwTableIRDX8A, &wwTableIR8AREC, &AdsQueryADJ})
        shell::ApplyTablePassword(*ds);
    // DESCRIPTION and RATE are not stored in IR8AREC; each time a line is calculated they are
    // looked up in codes_ by the line's CODE.
    wwTableIR8AREC.AddCalculatedField("DESCRIPTION", db::FieldType::Text, 30);
    wwTableIR8AREC.AddCalculatedField("RATE", db::FieldType::Currency);
    // A CODE missing from codes_ shows an empty description and a zero rate; it raises no error.
    wwTableIR8AREC.OnCalcFields = [this](db::Dataset& ds) {
        const auto it = codes_.find(ds.FieldByName("CODE").AsString());
        ds.FieldByName("DESCRIPTION").SetAsString(it == codes_.end() ? std::string() : it->second.first);
        ds.FieldByName("RATE").SetAsCurrency(it == codes_.end() ? Currency() : it->second.second);
    };
    // Every post of a line recomputes its TOTAL, so a stored total always follows the rate, units,
    // days and sharing that were current when the line was last posted.
    wwTableIR8AREC.BeforePost = [this](db::Dataset& ds) { LinesBeforePost(ds); };
    // Only a record in Browse is put into edit, so an insert or edit already under way is left
    // alone. Once the record is in edit, UpdateButtons disables the employee boxes and navigation
    // until it is posted or cancelled.
    wwTableIR8AREC.BeforeEdit = [this](db::Dataset&) {
        // A line going into edit takes the record with it.
        if (wwTableIRDX8A.Active() && !wwTableIRDX8A.IsEmpty() &&
            wwTableIRDX8A.GetState() == db::Dataset::State::Browse)
            wwTableIRDX8A.Edit();
    };
    // Runs the record checks at each post of the record; see Irdx8aBeforePost.
    wwTableIRDX8A.BeforePost = [this](db::Dataset& ds) { Irdx8aBeforePost(ds); };
    // The two parameters are set in ReopenAdjustments, which closes and reopens this query
    // whenever the employee changes.
    AdsQueryADJ.SqlAdd("select * from IR8A_ADJ ");
    AdsQueryADJ.SqlAdd("WHERE EMPCODE=:EMPCODE AND IRYEAR=:IRYEAR");
    // Append, Edit, Post and Delete are used on this query below, so its rows must be writable in
    // place.
    AdsQueryADJ.SetRequestLive(true);
    AdsQueryADJ.BeforePost = [this](db::Dataset& ds) { AdjustmentBeforePost(ds); };
    // The filter keeps the list to employees who could still have income in the basis year.
    wwQuery1.SetOnFilterRecord([this](db::Dataset& row) {
        // Left out: whoever was last paid before the basis year.
        const core::Date paid = row.FieldByName("LAST_PAYMENT_DATE").AsDate();
        // A null date or a zero serial counts as never paid and is kept. Because the test is "not
        // earlier than", a last payment on BasisYearStart itself is kept, while one a day before
        // it is left out.
        return paid.isNull() || paid.serial() == 0 || !(paid < state_.BasisYearStart);
    });
    // The filter above only applies once Filtered is switched on.
    wwQuery1.SetFiltered(true);
    // BuildForm has to come first, because FormCreate writes the basis year into LabelBonus, which
    // BuildForm creates.
    BuildForm();
    FormCreate();
    // The record is shared by every user: a view-only user sees it only.
    shell::ApplyWriteRule(*this, state_);
    // For a view-only user the benefit-line grid is also set read-only here; ControlEdited
    // separately refuses edits made through the bound boxes.
    if (state_.ViewOnly()) wwDBGrid1->SetReadOnly(true);
    resize(980, 640);
}

// Nothing needs releasing by hand: every widget and boxes_ have the form as parent, and done()
// closes the datasets.
TFormEmpRec::~TFormEmpRec()
{
}

namespace {

// The editor of a benefit line's units or days tells the form each change as
// it is typed, so that the line's value can be shown before it is saved.
class LineValueDelegate : public QStyledItemDelegate {
public:
    using Typed = std::function<void(int row, int column, const QString& text)>;
    // The callback is stored once and copied into each editor's connection, so one delegate can
    // serve both the Unit and Day columns.
    LineValueDelegate(Typed typed, QObject* parent) : QStyledItemDelegate(parent), typed_(std::move(typed)) {}

    // Editors that are not QLineEdit are returned unchanged and report nothing. Because the row
    // and column are captured when the editor is made, each keystroke reports the cell that was
    // opened.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // textEdited fires only on user typing, never on text set by code, so opening the editor
        // with the stored value does not trigger a preview.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            QObject::connect(line, &QLineEdit::textEdited, line,
                             [typed = typed_, row = index.row(), column = index.column()](const QString& text) {
                                 typed(row, column, text);
                             });
        return editor;
    }

private:
    Typed typed_;
};

}  // namespace

// ---------------------------------------------------------------- layout

void TFormEmpRec::AddRow(QGridLayout* grid, int row, const QString& caption, QWidget* control, int column)
{
    auto* label = new QLabel(caption, grid->parentWidget());
    // Making the label the control's buddy means a "&" mnemonic in the caption moves focus to the
    // control.
    label->setBuddy(control);
    // Captions longer than 60 characters wrap; shorter ones stay on one line and widen their
    // column instead.
    label->setWordWrap(caption.size() > 60);
    grid->addWidget(label, row, column);
    // The control goes in the column to the right of its label. Passing column 1 or 2 lets a
    // second label and control pair share a row, as on the Kind and Adjustment pages.
    grid->addWidget(control, row, column + 1);
}

// Creates the edit widget for one field of ds and adds it to bindings_, the list that
// LoadControls, ControlEdited and UpdateButtons walk. controls_ lets Control() find the widget by
// field name.
QWidget* TFormEmpRec::Bind(QWidget* parent, db::Dataset& ds, const char* field, Kind kind, int width,
                           std::vector<Choice> choices)
{
    QWidget* w = nullptr;
    if (kind == Kind::List) {
        auto* c = new QComboBox(parent);
        // Each item's text is the caption and its data is the stored code. Loading and writing
        // both go by the data, so the choice {"T", "Yes"} stores "T".
        for (const Choice& ch : choices) c->addItem(ItemCaption(ch.caption), QString::fromUtf8(ch.code));
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // activated fires only when the user picks an item. setCurrentIndex calls made in
        // LoadControls therefore never write back.
        connect(c, &QComboBox::activated, this, [this, c] { ControlEdited(c); });
        w = c;
    } else {
        auto* e = new QLineEdit(parent);
        if (kind == Kind::Date) {
            e->setPlaceholderText("DD/MM/YYYY");
            // Ten characters is exactly DD/MM/YYYY.
            e->setMaxLength(10);
        } else if (kind == Kind::Text && width > 0) {
            e->setMaxLength(width);
        }
        // Numbers are right-aligned and dates left-aligned; text keeps the default alignment.
        if (kind != Kind::Text) e->setAlignment(kind == Kind::Date ? Qt::AlignLeft : Qt::AlignRight);
        // Width in characters. Text uses its field width, or 30 when none is given, capped at 50,
        // so REMARK (200) gets 50 and POSTAL gets 8. Dates get 11 and numbers 14.
        const int chars = kind == Kind::Text ? std::min(width > 0 ? width : 30, 50) : kind == Kind::Date ? 11 : 14;
        // Three quarters of that many 'M's plus 12 pixels. For example, with an 'M' 10 px wide, 14
        // characters give 14*10*3/4+12 = 117 px.
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(chars, 'M')) * 3 / 4 + 12);
        // editingFinished can come from Enter or from leaving the box. isModified limits the write
        // to text the user changed, and clearing the flag stops a later signal from writing the
        // same text again.
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            if (e->isModified()) ControlEdited(e);
            e->setModified(false);
        });
        w = e;
    }
    // Adjustment fields are registered as "ADJ." plus the field name, for example "ADJ.GROSSWAGE",
    // so they stay apart from record fields in controls_ and in object names.
    const std::string name = (&ds == &AdsQueryADJ ? "ADJ." : "") + std::string(field);
    w->setObjectName(Q(name));
    bindings_.push_back({w, &ds, field, kind, {}, {}});
    controls_[name] = w;
    return w;
}

// A check box is always bound to the record table. Ticking writes `on` and unticking writes `off`,
// for example "Y"/"N" for S45 and "T"/"F" for ID_TYPE.
QWidget* TFormEmpRec::BindCheck(QWidget* parent, const char* field, const QString& caption, const char* on,
                                const char* off)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(field);
    // clicked fires for user clicks but not for setChecked, so LoadControls can tick boxes without
    // causing a write.
    connect(c, &QCheckBox::clicked, this, [this, c] { ControlEdited(c); });
    bindings_.push_back({c, &wwTableIRDX8A, field, Kind::Check, on, off});
    controls_[field] = c;
    return c;
}

// Returns null when no control is bound under that name; adjustment fields must be asked for with
// their "ADJ." prefix.
QWidget* TFormEmpRec::Control(const std::string& column) const
{
    const auto it = controls_.find(column);
    return it == controls_.end() ? nullptr : it->second;
}

// Builds the header boxes, the seven tabs, the button row and the import menu, and connects their
// signals. EmployeeBoxes is created only after the header boxes and wwQuery1's filter exist,
// because it works on both.
void TFormEmpRec::BuildForm()
{
    const shell::EmployeeHeader head =
        shell::MakeEmployeeHeader(this, "Employee Code", "wwDBLookupCombo1", "Employee Name", "wwDBLookupCombo2");
    wwDBLookupCombo1 = head.codeBox;
    wwDBLookupCombo2 = head.nameBox;

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    // Each page's content goes inside a scroll area that resizes it, so a long page scrolls
    // instead of making the dialog taller.
    auto page = [this](QWidget* content, const char* name, const char* caption) {
        auto* scroll = new QScrollArea(PageControl1);
        scroll->setObjectName(name);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(content);
        PageControl1->addTab(scroll, Caption(caption));
        return scroll;
    };
    // The order in which tabs are added sets their indices. FormShow opens index 0, and
    // PageControl1Change compares against the tab that was left.
    TabSheetAdditional = page(BuildAdditionalPage(), "TabSheetAdditional", "Additional Record");
    TabSheetKind = page(BuildKindPage(), "TabSheetKind", "Value in Kind ");
    TabSheetHotel = page(BuildHotelPage(), "TabSheetHotel", "Value of Hotel Accomodation");
    TabSheetContinue = page(BuildMoneyPage({{"EDUCATIOANL_EXPENSE1", "e. Educational expenses including tutor provided"},
                                            {"NON_MONETORY_AWARD1", "f. Non-monetary awards for long service"},
                                            {"CLUD_FEE1", "g. Entrance/transfer fees and annual subscription to social or recreational clubs"},
                                            {"ASSET_GAIN1", "h. Gains from assets, e.g. vehicles, property, etc. sold to employees at a price lower than open market value"},
                                            {"VEHICLE_COST1", "i. Full cost of motor vehicles given to employee"},
                                            {"CAR_BENEFIT1", "j. Car benefit"},
                                            {"OTHER_BENEFIT1", "k. Other benefits which do not fall within the above items"}}),
                            "TabSheetContinue", "Continue");
    TabSheetRemark = page(BuildRemarkPage(), "TabSheetRemark", "Other Remark");
    TabSheetMisc = page(BuildMiscPage(), "TabSheetMisc", "Misc");
    TabSheetAdjust = page(BuildAdjustmentPage(), "TabSheetAdjust", "IR8A Adjustment");

    BitBtnNew = Button(this, "BitBtnNew", "&New");
    BitBtnEdit = Button(this, "BitBtnEdit", "&Edit");
    BitBtnDelete = Button(this, "BitBtnDelete", "&Delete");
    BitBtnSave = Button(this, "BitBtnSave", "&Save");
    BitBtnCancel = Button(this, "BitBtnCancel", "&Cancel");
    BitBtnImport = Button(this, "BitBtnImport", "&Import");
    BitBtnClose = Button(this, "BitBtnClose", "Close");
    // BitBtnFirstClick passes the clicked button's object name to boxes_->Move, so the names these
    // four buttons carry decide the direction of the move.
    const shell::NavigationButtons nav = shell::MakeNavigationButtons(this);
    BitBtnFirst = nav.first;
    BitBtnPrev = nav.prev;
    BitBtnNext = nav.next;
    BitBtnLast = nav.last;
    // The Import button drops this menu down below itself (see the connection further on). Each of
    // its three actions runs RunBenefitImport with its own kind.
    PopupImport = new QMenu(this);
    PopupImport->setObjectName("PopupImport");
    QAction* kind1 = PopupImport->addAction("Benefit In Kind -1");
    kind1->setObjectName("BenefitInKind1");
    QAction* kind2 = PopupImport->addAction("Benefit In Kind -2  [Detailed]");
    kind2->setObjectName("mniBenefitInKind1");
    QAction* fitting = PopupImport->addAction("Fitting && Furniture");
    fitting->setObjectName("FittingFurniture1");
    connect(kind1, &QAction::triggered, this, [this] { BenefitInKind1Click(); });
    connect(kind2, &QAction::triggered, this, [this] { mniBenefitInKind1Click(); });
    connect(fitting, &QAction::triggered, this, [this] { FittingFurniture1Click(); });

    QHBoxLayout* header = head.row;
    auto* bottom = new QHBoxLayout;
    for (QPushButton* b : {BitBtnNew, BitBtnEdit, BitBtnDelete, BitBtnSave, BitBtnCancel, BitBtnImport})
        bottom->addWidget(b);
    bottom->addStretch(1);
    nav.AddTo(*bottom);
    bottom->addSpacing(12);
    bottom->addWidget(BitBtnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(bottom);

    // The list is read from wwQuery1, whose filter needs LAST_PAYMENT_DATE, which is why that
    // column is among the ones requested.
    boxes_ = new shell::EmployeeBoxes(
        wwQuery1, *wwDBLookupCombo1, *wwDBLookupCombo2,
        shell::UserEmployeeList(state_,
                                "EMPLOYEE.EMP_NO,EMPLOYEE.EMP_NAME,EMPLOYEE.HIRED_DATE,"
                                "EMPLOYEE.TERMINATION_DATE,EMPLOYEE.LAST_PAYMENT_DATE,EMPLOYEE.PAY_GROUP,"
                                "EMPLOYEE.DEPARTMENT_CODE,EMPLOYEE.ADDR1,EMPLOYEE.ADDR2,EMPLOYEE.ADDR3,"
                                "EMPLOYEE.POSTAL_CODE"),
        this);
    // Choosing an employee in either box loads that employee's record, lines and adjustments, and
    // announces a code it cannot find.
    connect(boxes_, &shell::EmployeeBoxes::chosen, this, [this] { Guarded([this] { OpenEmployeeRecords(true); }); });
    connect(boxes_, &shell::EmployeeBoxes::unknownCode, this, [this] {
        ui::CurrentDialogs().Information(Q(shell::kUnableToLocate + wwDBLookupCombo1->currentText().trimmed().toStdString()));
    });
    // Focus changes in the two boxes are handled in eventFilter, which lets only one box be used
    // at a time.
    wwDBLookupCombo1->installEventFilter(this);
    wwDBLookupCombo2->installEventFilter(this);

    for (QPushButton* b : {BitBtnFirst, BitBtnPrev, BitBtnNext, BitBtnLast})
        connect(b, &QPushButton::clicked, this, [this, b] { BitBtnFirstClick(b); });
    connect(BitBtnNew, &QPushButton::clicked, this, [this] { BitBtnNewClick(); });
    connect(BitBtnEdit, &QPushButton::clicked, this, [this] { BitBtnEditClick(); });
    connect(BitBtnDelete, &QPushButton::clicked, this, [this] { BitBtnDeleteClick(); });
    connect(BitBtnSave, &QPushButton::clicked, this, [this] { BitBtnSaveClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { BitBtnCancelClick(); });
    connect(BitBtnImport, &QPushButton::clicked, this, [this] {
        PopupImport->popup(BitBtnImport->mapToGlobal(QPoint(0, BitBtnImport->height())));
    });
    // Close goes through reject() and so through done(), which asks about unposted edits before
    // the datasets are closed.
    connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::reject);
    // currentChanged reports only the new index. lastPage_ remembers the tab that was left, so
    // PageControl1Change can tell whether the adjustment page was left.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
        const int previous = lastPage_;
        lastPage_ = PageControl1->currentIndex();
        PageControl1Change(previous);
    });
}

// The IR8A group holds director, fund and remark fields; the IR8S group holds overseas-posting and
// CPF fields, some of which show only when UpdateVisibility allows.
QWidget* TFormEmpRec::BuildAdditionalPage()
{
    auto* page = new QWidget;
    auto* ir8a = new QGroupBox("IR8A", page);
    auto* g = new QGridLayout(ir8a);
    int r = 0;
    AddRow(g, r++, "Director's fees approved at the company 's AGM ", Bind(ir8a, wwTableIRDX8A, "DIRECTOR_FEE", Kind::Money));
    // The bonus label has no buddy and no text yet; FormCreate fills it with the basis year.
    LabelBonus = new QLabel(ir8a);
    LabelBonus->setObjectName("LabelBonus");
    g->addWidget(LabelBonus, r, 0);
    // The approval date sits in the bonus label's row, so the label reads as the caption for this
    // date.
    g->addWidget(Bind(ir8a, wwTableIRDX8A, "DIRECTOR_APPROVAL", Kind::Date), r++, 1);
    AddRow(g, r++, "Pension / Provident fund : ", Bind(ir8a, wwTableIRDX8A, "FUND_DESC", Kind::Text, 30));
    AddRow(g, r++, "Amount accrued up to 21-12-1992 $", Bind(ir8a, wwTableIRDX8A, "ACCRUED_1", Kind::Money));
    AddRow(g, r++, "Amount accrued from 1993 $", Bind(ir8a, wwTableIRDX8A, "ACCRUED_2", Kind::Money));
    AddRow(g, r++, "Contribution made by employer to any Pension/Provident Fund constituted outside Singapore ",
           Bind(ir8a, wwTableIRDX8A, "FUND_PAID_EMPLOYER", Kind::Money));
    AddRow(g, r++, "Pension / Provident fund : ", Bind(ir8a, wwTableIRDX8A, "REMARK", Kind::Text, 200));
    g->addWidget(BindCheck(ir8a, "S45", "Section 45  applicable indicator ? (applicable for foreign director's withholding tax)", "Y", "N"),
                 r++, 0, 1, 2);

    // The "NA" choice has empty data. ControlEdited clears the field for empty data, so NA stores
    // null rather than a code.
    const std::vector<Choice> tfSpace = {{"T", "Yes"}, {"F", "No"}, {"", "NA"}};
    auto* ir8s = new QGroupBox("IR8S Overseas Posting", page);
    auto* s = new QGridLayout(ir8s);
    r = 0;
    auto* period = new QWidget(ir8s);
    auto* ph = new QHBoxLayout(period);
    ph->setContentsMargins(0, 0, 0, 0);
    ph->addWidget(Bind(period, wwTableIRDX8A, "OVERSEA_FROM", Kind::Date));
    ph->addWidget(new QLabel("to", period));
    ph->addWidget(Bind(period, wwTableIRDX8A, "OVERSEA_TO", Kind::Date));
    ph->addStretch(1);
    AddRow(s, r++, "Period of overseas posting :", period);
    AddRow(s, r++, "Whether CPF contribution in respect of overseas posting are obligatory to contract of employment ?",
           Bind(ir8s, wwTableIRDX8A, "OVERSEA_CONTRIBUTE", Kind::List, 0, tfSpace));
    AddRow(s, r++, "Employee's Contribution ", Bind(ir8s, wwTableIRDX8A, "OVERSEA_CONT_EE", Kind::Float));
    AddRow(s, r++, "Whether approval has been obtained from CPF Board to make full contributions (SPR status granted on or after 31 Dec 2002) ?",
           Bind(ir8s, wwTableIRDX8A, "PR_CONT_STATUS", Kind::List, 0, tfSpace));
    AddRow(s, r++, "Whether CPF capping has been applied ?", Bind(ir8s, wwTableIRDX8A, "IS_CAPPING", Kind::List, 0, tfSpace));
    AddRow(s, r++, "Renouncement of SPR", Bind(ir8s, wwTableIRDX8A, "RENOUNCEMENT_SPR", Kind::Date));
    s->addWidget(BindCheck(ir8s, "ID_TYPE", "Adjust Voluntary Contribution ?", "T", "F"), r++, 0, 1, 2);
    // Each adjusted-CPF box and the label AddRow just placed at (r-1, 0) are kept in adjustedCpf_,
    // so UpdateVisibility shows or hides them as pairs.
    for (auto [field, caption] : {std::pair{"OTHER_CPFEE", "Adjusted Employee's Contribution : "},
                                  {"OTHER_CPFER", "Adjusted Employer's Contribution : "}}) {
        QWidget* e = Bind(ir8s, wwTableIRDX8A, field, Kind::Money);
        AddRow(s, r++, caption, e);
        adjustedCpf_.push_back(e);
        adjustedCpf_.push_back(s->itemAtPosition(r - 1, 0)->widget());
    }
    s->addWidget(BindCheck(ir8s, "RECORD_INDICATOR", "Adjust Employer Variance  ?", "T", "F"), r++, 0, 1, 2);
    QWidget* variance = Bind(ir8s, wwTableIRDX8A, "VARIANCE_ER", Kind::Money);
    AddRow(s, r++, "Variance Amount  ", variance);
    // The variance box and its label are shown only while RECORD_INDICATOR is "T".
    variance_ = {variance, s->itemAtPosition(r - 1, 0)->widget()};
    AddRow(s, r++, "Whether Voluntary CPF contribution are obligatory by contract of employment ?",
           Bind(ir8s, wwTableIRDX8A, "OTHER_CONTRIBUTE", Kind::List, 0, tfSpace));

    auto* v = new QVBoxLayout(page);
    v->addWidget(ir8a);
    v->addWidget(ir8s);
    v->addStretch(1);
    return page;
}

QWidget* TFormEmpRec::BuildKindPage()
{
    auto* page = new QWidget;
    auto* res = new QGroupBox("Value of Place of residence", page);
    auto* g = new QGridLayout(res);
    int r = 0;
    AddRow(g, r++, "Address", Bind(res, wwTableIRDX8A, "ADDR1", Kind::Text, 40));
    g->addWidget(Bind(res, wwTableIRDX8A, "ADDR2", Kind::Text, 40), r++, 1);
    g->addWidget(Bind(res, wwTableIRDX8A, "ADDR3", Kind::Text, 40), r++, 1);
    AddRow(g, r++, "Postal", Bind(res, wwTableIRDX8A, "POSTAL", Kind::Text, 8));
    // This box is not bound to a field. Ticking it runs CheckBoxAddressClick, and LoadControls
    // ticks it whenever ADDR1 is not empty.
    CheckBoxAddress = new QCheckBox("Address?", res);
    CheckBoxAddress->setObjectName("CheckBoxAddress");
    connect(CheckBoxAddress, &QCheckBox::clicked, this, [this] { CheckBoxAddressClick(); });
    g->addWidget(CheckBoxAddress, 0, 2);
    auto* period = new QWidget(res);
    auto* ph = new QHBoxLayout(period);
    ph->setContentsMargins(0, 0, 0, 0);
    ph->addWidget(Bind(period, wwTableIRDX8A, "OCCP_FROM", Kind::Date));
    ph->addWidget(new QLabel("to", period));
    ph->addWidget(Bind(period, wwTableIRDX8A, "OCCP_TO", Kind::Date));
    ph->addStretch(1);
    AddRow(g, r++, "Period of occupation", period);
    // The number of days is typed as an amount, not a whole number. ControlEdited parses it with
    // Currency::Parse, and ApplyFieldRule checks it against DaysInYear before spreading it to the
    // lines.
    AddRow(g, r++, "No of Days", Bind(res, wwTableIRDX8A, "NO_OF_DAY", Kind::Money));
    AddRow(g, r++, Caption("Annual value/\r\nRent paid by employer"), Bind(res, wwTableIRDX8A, "AV/RENT_EMPLOYER", Kind::Money));
    AddRow(g, r++, "Rent paid by employee  ", Bind(res, wwTableIRDX8A, "AVRENT_EMPLOYEE1", Kind::Money));
    AddRow(g, r++, "Residence $", Bind(res, wwTableIRDX8A, "RESIDENCE_VALUE", Kind::Money));
    AddRow(g, r++, "Number of employee sharing the Quarter", Bind(res, wwTableIRDX8A, "NO_OF_EMP_SHARE", Kind::Integer));

    auto* furn = new QGroupBox(Caption("Value of Furniture && fitting/Driver/Gardener "), page);
    auto* f = new QGridLayout(furn);
    wwDBGrid1 = new ui::DataGrid(furn);
    wwDBGrid1->setObjectName("wwDBGrid1");
    // The grid shows the range that ReopenLines sets on the line table: the current employee's
    // lines only.
    wwDBGrid1->SetDataset(&wwTableIR8AREC);
    wwDBGrid1->SetColumns({{"DESCRIPTION", "Description", 24, true},
                           {"UNIT", "Unit", 8, false, 2},
                           {"DAY", "Day", 8, false, 0},
                           {"TOTAL", "Total", 10, true, 2},
                           {"RATE", "RATE", 8, true, 2}});
    // One delegate, parented to the grid, serves both typed columns and reports each keystroke to
    // PreviewLineTotal.
    auto* typed = new LineValueDelegate(
        [this](int row, int column, const QString& text) { PreviewLineTotal(row, column, text); }, wwDBGrid1);
    // Columns 1 and 2 must match the positions of UNIT and DAY in SetColumns, because
    // PreviewLineTotal also reads column 1 as units and column 2 as days.
    wwDBGrid1->setItemDelegateForColumn(1, typed);  // Unit
    wwDBGrid1->setItemDelegateForColumn(2, typed);  // Day
    // RevertModelCache is the hint an editor closes with when the user presses Esc. The line edit
    // that PreviewLineTotal started is then cancelled, so the previewed total is dropped.
    connect(typed, &QAbstractItemDelegate::closeEditor, this, [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
        if (hint == QAbstractItemDelegate::RevertModelCache) LineEditGivenUp();
    });
    wwDBGrid1->setMinimumHeight(220);
    // The grid spans twelve rows of column 0, and the ten amount boxes sit beside it, with labels
    // in column 1 and boxes in column 2.
    f->addWidget(wwDBGrid1, 0, 0, 12, 1);
    r = 0;
    for (auto [field, caption] : std::vector<std::pair<const char*, const char*>>{
             {"PUBLICUTILITIES", "Public Utilities"}, {"TEL", "Telephone"}, {"PAGER", "Pager"},
             {"SUITCASE", "Suitcase"}, {"GOLFBAG", "Golf Bag"}, {"CAMERA", "Camera"}, {"SERVANT", "Servant"},
             {"DRIVER", "Driver\r\n ($35 per month Cap)"}, {"UPKEEP", "Gardener or\r\n upkeep of compound"},
             {"TOTAL_BENEFIT", "Other benefit\r\nin kind"}})
        AddRow(f, r++, Caption(caption), Bind(furn, wwTableIRDX8A, field, Kind::Money), 1);

    auto* v = new QVBoxLayout(page);
    v->addWidget(res);
    v->addWidget(furn, 1);
    return page;
}

QWidget* TFormEmpRec::BuildHotelPage()
{
    auto* page = new QWidget;
    auto* box = new QGroupBox("3. Value of Hotel Accomodation", page);
    auto* g = new QGridLayout(box);
    g->addWidget(new QLabel("No of Persons (A)", box), 0, 1);
    g->addWidget(new QLabel("Days provided (C)", box), 0, 2);
    g->addWidget(new QLabel("Value (D)", box), 0, 3);
    const char* rows[] = {"a. Self/Spouse/Child > 20 yrs Old", "b. Children ages :  8-20 years ",
                          "    Children ages :  3-7 years ", "    Children ages : < 3 years "};
    for (int i = 0; i < 4; ++i) {
        g->addWidget(new QLabel(rows[i], box), i + 1, 0);
        // kHotelRows gives the persons, days and value field names of each of the four rows,
        // matching the A, C and D headings above.
        g->addWidget(Bind(box, wwTableIRDX8A, shell::kHotelRows[i].persons, Kind::Integer), i + 1, 1);
        g->addWidget(Bind(box, wwTableIRDX8A, shell::kHotelRows[i].days, Kind::Integer), i + 1, 2);
        QWidget* value = Bind(box, wwTableIRDX8A, shell::kHotelRows[i].value, Kind::Money);
        // Value fields are listed in computed_. UpdateButtons makes them read-only, and
        // ApplyFieldRule fills them whenever persons or days change.
        computed_.insert(shell::kHotelRows[i].value);
        g->addWidget(value, i + 1, 3);
    }
    // Row 0 holds the headings and rows 1 to 4 hold the four hotel rows, so the next free row is
    // 5.
    int r = 5;
    AddRow(g, r++, "c. Plus 2% x(  Basic Salary per annum x C/365 days)", Bind(box, wwTableIRDX8A, "2%BASE_SALARY", Kind::Money));

    auto* home = new QGroupBox("4. Other benefits", page);
    auto* h = new QGridLayout(home);
    r = 0;
    AddRow(h, r++, "4. a. Cost of home leave passages and incidental : ", Bind(home, wwTableIRDX8A, "COST_OF_HOME", Kind::Money));
    for (auto [field, caption] : {std::pair{"HOME_PASSAGE_SELF", "No of passages for self"},
                                  {"HOME_PASSAGE_WIFE", "No of passages for spouse"},
                                  {"HOME_PASSAGE_CHILD", "No of passages for children"}}) {
        AddRow(h, r++, caption, Bind(home, wwTableIRDX8A, field, Kind::Money));
    }
    AddRow(h, r++, "Pioneer/export/OHQ Status",
           Bind(home, wwTableIRDX8A, "QHQ_STATUS", Kind::List, 0, {{"Y", "Yes"}, {"N", "No"}, {"", "NA"}}));
    AddRow(h, r++, "b. Interest payment made by the employer for the employee", Bind(home, wwTableIRDX8A, "INTEREST_PAYMENT1", Kind::Money));
    AddRow(h, r++, "c. Insurance premiums paid by the employer", Bind(home, wwTableIRDX8A, "LIFE_INSURANCE1", Kind::Money));
    AddRow(h, r++, "d. Free or subsidised holidays including air passage, etc.", Bind(home, wwTableIRDX8A, "FREE_HOLIDAY1", Kind::Money));

    auto* v = new QVBoxLayout(page);
    v->addWidget(box);
    v->addWidget(home);
    v->addStretch(1);
    return page;
}

// One Money box per field/caption pair. The stretch below the last row keeps the rows at the top,
// and column 0 takes any extra width.
QWidget* TFormEmpRec::BuildMoneyPage(const std::vector<std::pair<const char*, const char*>>& fields)
{
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    int r = 0;
    for (auto [field, caption] : fields) AddRow(g, r++, caption, Bind(page, wwTableIRDX8A, field, Kind::Money));
    g->setRowStretch(r, 1);
    g->setColumnStretch(0, 1);
    return page;
}

// Each width is the longest text its box accepts; Bind also sizes the box from it, up to 50
// characters.
QWidget* TFormEmpRec::BuildRemarkPage()
{
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    int r = 0;
    for (auto [field, caption, width] : {std::tuple{"GRATUITY_REMARK", "Details of gratuity / compensation for loss of office", 200},
                                         {"BENEFIT_REMARK", "Other benefits in kind (please state nature)", 50},
                                         {"LUMPSUM_DESC1", "Reason for the lump sum payment", 80},
                                         {"LUMPSUM_DESC2", "Basis of arriving at the payment", 80},
                                         {"TAX_REMARK", "Items for which tax is partially borne by employer", 80}})
        AddRow(g, r++, caption, Bind(page, wwTableIRDX8A, field, Kind::Text, width));
    g->setRowStretch(r, 1);
    g->setColumnStretch(1, 1);
    return page;
}

QWidget* TFormEmpRec::BuildMiscPage()
{
    auto* page = new QWidget;
    auto* cpf = new QGroupBox("Supplementary CPF", page);
    auto* c = new QGridLayout(cpf);
    int r = 0;
    for (auto [field, caption] : {std::pair{"SUPP_EE", "Supplementary  Employee CPF"}, {"SUPP_ER", "Adjusted  Employee CPF"},
                                  {"VOL_EE", "Supplementary Vol Ee  CPF"}, {"VOL_ER", "Supplementary Vol Er  CPF"}})
        AddRow(c, r++, caption, Bind(cpf, wwTableIRDX8A, field, Kind::Money));

    auto* iras = new QGroupBox("For IRAS e-Submission Only", page);
    auto* g = new QGridLayout(iras);
    r = 0;
    AddRow(g, r++, "Exempt / Remission indicator",
           Bind(iras, wwTableIRDX8A, "EXEMPT_IND", Kind::List, 0,
                {{"1", "Tax Remission on Overseas Cost of Living Allowance (OCLA)"},
                 {"2", "Tax Remission on Operation Headquarters (OHQ)"},
                 {"3", "Seaman"},
                 {"4", "Exemption"},
                 {"", "N/A"}}));
    AddRow(g, r++, "Exempt Income/ Income subject to Tax Remission", Bind(iras, wwTableIRDX8A, "EXEMPT_INCOME", Kind::Money));
    AddRow(g, r++, "Income tax borne by employer",
           Bind(iras, wwTableIRDX8A, "INCOME_TAX", Kind::List, 0,
                {{"F", "Tax Fully borne by Employer"},
                 {"P", "Tax Partially borne by Employer"},
                 {"H", "A fixed amount of income Tax borne by Employee"},
                 {"N", "Not Applicable"}}));
    // The employer-borne amount and its label show only while INCOME_TAX is "P", and the employee
    // fixed amount below shows only while it is "H".
    QWidget* er = Bind(iras, wwTableIRDX8A, "INC_BORNE_ER", Kind::Money);
    AddRow(g, r++, "Amount of employment income for which tax is borne by employer", er);
    borneEr_ = {er, g->itemAtPosition(r - 1, 0)->widget()};
    QWidget* ee = Bind(iras, wwTableIRDX8A, "INC_BORNE_EE", Kind::Money);
    AddRow(g, r++, "Fixed Amount of income tax liability for which tax borne by employee", ee);
    borneEe_ = {ee, g->itemAtPosition(r - 1, 0)->widget()};
    AddRow(g, r++, "Approval obtained from IRAS for compensation / retrenchment benefits",
           Bind(iras, wwTableIRDX8A, "RETRENCH_APPROVED", Kind::List, 0, {{"Y", "Yes"}, {"N", "No"}, {"", "NA"}}));
    AddRow(g, r++, "Date of approval", Bind(iras, wwTableIRDX8A, "RETRENCH_APPR_DATE", Kind::Date));
    // The last choice has an empty code and an empty caption, so picking it clears ID_NOS.
    AddRow(g, r++, "Gains from exercise of stock option?",
           Bind(iras, wwTableIRDX8A, "ID_NOS", Kind::List, 0,
                {{"E", "Exercise employment in Singapore"}, {"N", "Not exercise employment in Singapore"}, {"", ""}}));

    auto* v = new QVBoxLayout(page);
    v->addWidget(cpf);
    v->addWidget(iras);
    v->addStretch(1);
    return page;
}

QWidget* TFormEmpRec::BuildAdjustmentPage()
{
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    int r = 0;
    // A Kind::List binding always creates a QComboBox, so the cast holds. The two lists are
    // enabled only while a new adjustment row is being inserted.
    wwDBComboBoxType = static_cast<QComboBox*>(Bind(page, AdsQueryADJ, "TYPE", Kind::List, 0,
                                                    {{"C", "Current Year"}, {"L", "Last Year"}}));
    wwDBComboBoxBatch = static_cast<QComboBox*>(Bind(page, AdsQueryADJ, "BATCH_IND", Kind::List, 0,
                                                     {{"O", "Original"}, {"A", "Amendment"}}));
    // Both lists share row r: the second pair starts at column 2, and r moves on only after it.
    AddRow(g, r, "IRAS Year", wwDBComboBoxType);
    AddRow(g, r++, "Batch Indicator", wwDBComboBoxBatch, 2);
    for (const auto& a : kAdjustAmounts) AddRow(g, r++, Caption(a[1]), Bind(page, AdsQueryADJ, a[0], Kind::Money));
    auto* note = new QLabel(
        "Note: For an Original submission the amounts above replace the computed IR8A figures of the employee; "
        "for an Amendment they are the differences to the IR8A submitted before.",
        page);
    note->setWordWrap(true);
    g->addWidget(note, r++, 0, 1, 4);
    auto* nav = new QHBoxLayout;
    BitBtnAdjPrior = Button(page, "BitBtnAdjPrior", "Prior row");
    BitBtnAdjNext = Button(page, "BitBtnAdjNext", "Next row");
    LabelAdjustRow = new QLabel(page);
    LabelAdjustRow->setObjectName("LabelAdjustRow");
    BitBtnIRAS = Button(page, "BitBtnIRAS", "&Query");
    nav->addWidget(BitBtnAdjPrior);
    nav->addWidget(BitBtnAdjNext);
    nav->addWidget(LabelAdjustRow);
    nav->addStretch(1);
    nav->addWidget(BitBtnIRAS);
    g->addLayout(nav, r++, 0, 1, 4);
    g->setRowStretch(r, 1);
    g->setColumnStretch(1, 1);
    // Prior and Next first bring the query back to browse, then move one row and load its values
    // into the boxes.
    connect(BitBtnAdjPrior, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            AdsQueryADJ.CheckBrowseMode();
            AdsQueryADJ.Prior();
            LoadControls();
        });
    });
    connect(BitBtnAdjNext, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            AdsQueryADJ.CheckBrowseMode();
            AdsQueryADJ.Next();
            LoadControls();
        });
    });
    connect(BitBtnIRAS, &QPushButton::clicked, this, [this] { BitBtnIRASClick(); });
    // The Query button needs a registered BuildOneEmployee command. Without one it stays disabled,
    // and BitBtnIRASClick returns at once.
    if (!shell::RegisteredMenuCommands().BuildOneEmployee) {
        BitBtnIRAS->setEnabled(false);
        BitBtnIRAS->setToolTip("Not available in this version yet");
    }
    return page;
}

// ---------------------------------------------------------------- creation and show

void TFormEmpRec::FormCreate()
{
    // DaysInYear bounds every day count and divides the line totals. RecordYear is the year part
    // of every record and line key the form uses.
    DaysInYear = shell::DaysInYearOf(state_.BasisYearNo);
    RecordYear = state_.BasisYear;
    LabelBonus->setText(Q("Bonus  declared on                                       for services rendered in " +
                          RecordYear));
    try {
        // The benefit codes are maintained before the table is read, so codes_ holds the codes as
        // maintained.
        shell::MaintainBenefitCodes(conn_);
        db::Query codes(conn_);
        // emplace never overwrites an existing key. When a CODE appears twice, the row with the
        // lower ID is the one kept.
        codes.SetSql("SELECT CODE, \"DESC\", RATE FROM IR8ATBL ORDER BY CODE, ID");
        for (codes.Open(); !codes.Eof(); codes.Next())
            codes_.emplace(codes.Fields(0).AsString(),
                           std::pair{codes.Fields(1).AsString(), codes.Fields(2).AsCurrency()});
    } catch (const db::Error& e) {
        // Without the server the form has nothing to show: it does not open,
        // and whoever opened it says so once, rather than each part of the
        // form failing with its own box.
        if (e.isLost()) throw;
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
    }
}

void TFormEmpRec::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // shown_ makes FormShow run on the first show only; later re-shows keep the employee and tab
    // as they were.
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TFormEmpRec::FormShow()
{
    // The list is rebuilt, the first employee is put into the boxes and the first tab is shown,
    // then that employee's rows are opened. Guarded reports any failure and reloads the controls
    // afterwards.
    Guarded([this] {
        boxes_->Rebuild(false);
        wwQuery1.First();
        boxes_->PutCurrent();
        PageControl1->setCurrentIndex(0);
        OpenEmployeeRecords(true);
    });
}

std::string TFormEmpRec::CurrentEmployee() const { return boxes_->Code(); }

bool TFormEmpRec::OnAdjustmentPage() const { return PageControl1->currentWidget() == TabSheetAdjust; }

// An inactive dataset never counts as editing, so it is safe to ask before the first open.
bool TFormEmpRec::Editing(const db::Dataset& ds) const
{
    return ds.Active() && (ds.GetState() == db::Dataset::State::Edit || ds.GetState() == db::Dataset::State::Insert);
}

// Text typed into the code box wins over the box's current code; surrounding blanks are ignored.
// If there is no code, or Select finds no such employee, the method returns false and the open
// rows are left as they were.
bool TFormEmpRec::OpenEmployeeRecords(bool announce)
{
    const std::string typed = shell::TrimBothStr(wwDBLookupCombo1->currentText().toStdString());
    const std::string emp = typed.empty() ? CurrentEmployee() : typed;
    if (emp.empty() || !boxes_->Select(emp)) {
        if (announce && !emp.empty()) ui::CurrentDialogs().Information(Q(shell::kUnableToLocate + emp));
        return false;
    }
    // Edits still pending are cancelled, not posted. Callers that want to keep them, such as
    // BitBtnFirstClick, post before calling this.
    CancelPending();
    // The same key at both ends of SetRange selects only the rows that match all three parts.
    const std::vector<Value> key = {Value::Text(emp), Value::Text(RecordYear), Value::Text(shell::kOriginalRecord)};
    // The table is opened on first use only; after that, each call just moves the range.
    if (!wwTableIRDX8A.Active()) wwTableIRDX8A.Open();
    wwTableIRDX8A.SetRange(key, key);
    wwTableIRDX8A.First();
    ReopenLines();
    ReopenAdjustments();
    LoadControls();
    return true;
}

void TFormEmpRec::ReopenLines()
{
    const std::vector<Value> key = {Value::Text(CurrentEmployee()), Value::Text(RecordYear),
                                    Value::Text(shell::kOriginalRecord)};
    // CheckBrowseMode settles a line still in edit before the range moves away from it. The grid
    // model is then reloaded because the row set has changed.
    if (!wwTableIR8AREC.Active()) wwTableIR8AREC.Open();
    wwTableIR8AREC.CheckBrowseMode();
    wwTableIR8AREC.SetRange(key, key);
    wwTableIR8AREC.First();
    wwDBGrid1->gridModel().Reload();
}

void TFormEmpRec::ReopenAdjustments()
{
    // The query is closed and reopened with the current employee and year as parameters, so its
    // rows and position start again from the first row.
    AdsQueryADJ.Close();
    AdsQueryADJ.ParamByName("EMPCODE").SetAsString(CurrentEmployee());
    AdsQueryADJ.ParamByName("IRYEAR").SetAsString(state_.BasisYear);
    AdsQueryADJ.Open();
}

// Makes sure the current employee has a record row: one is appended when missing, the tables are
// reopened, and the row is put into edit. Returns false, with a message if asked, when no valid
// employee is chosen.
bool TFormEmpRec::EnsureAppendix8ARow(bool announce)
{
    const std::string emp = CurrentEmployee();
    if (emp.empty() || !boxes_->Select(emp)) {
        if (announce) ui::CurrentDialogs().Information(shell::kInvalidEmployeeNo);
        return false;
    }
    // The record table is brought to browse before a row may be added outside it, and
    // OpenEmployeeRecords below rereads the table so the new row appears.
    wwTableIRDX8A.CheckBrowseMode();
    if (!shell::HasAppendix8ARow(conn_, state_, emp)) shell::AppendAppendix8ARow(conn_, state_, emp);
    OpenEmployeeRecords(false);
    if (!wwTableIRDX8A.IsEmpty()) wwTableIRDX8A.Edit();
    return true;
}

void TFormEmpRec::SeedBenefitLines()
{
    // The lines are created outside the table, so the range is reopened to show them in the grid.
    shell::SeedBenefitLines(conn_, state_, CurrentEmployee());
    ReopenLines();
}

// ---------------------------------------------------------------- controls

void TFormEmpRec::LoadControls()
{
    // While loading_ is set, ControlEdited ignores every change signal, so filling the boxes
    // writes nothing back.
    loading_ = true;
    for (const Binding& b : bindings_) {
        db::Dataset& ds = *b.ds;
        // An insert still under way counts as a row even on an empty dataset, so a new row's
        // fields are shown.
        const bool hasRow = ds.Active() && (!ds.IsEmpty() || ds.GetState() == db::Dataset::State::Insert);
        db::Field* f = hasRow ? &ds.FieldByName(b.field) : nullptr;
        switch (b.kind) {
        case Kind::Check:
            // No row, a null field or any value other than `on` shows the box unticked.
            static_cast<QCheckBox*>(b.widget)->setChecked(f && f->AsString() == b.on);
            break;
        case Kind::List: {
            auto* c = static_cast<QComboBox*>(b.widget);
            const QString v = f ? Q(f->AsString()) : QString();
            // A stored code missing from the list is added as an item showing the code itself, for
            // example "X". With no row the index is -1 and the box is blank; a null field looks
            // for the empty code, which picks the "NA" item where the list has one.
            int i = c->findData(v);
            if (i < 0 && !v.isEmpty()) {
                c->addItem(v, v);  // a stored value the list does not offer is shown, not lost
                i = c->count() - 1;
            }
            c->setCurrentIndex(f ? i : -1);
            break;
        }
        default: {
            auto* e = static_cast<QLineEdit*>(b.widget);
            QString text;
            if (f && !f->IsNull()) {
                switch (b.kind) {
                case Kind::Money: text = Q(f->AsCurrency().toString2()); break;
                case Kind::Date: text = Q(f->AsDate().toDisplay()); break;
                case Kind::Integer: text = QString::number(f->AsInteger()); break;
                default: text = Q(f->AsString()); break;
                }
            }
            e->setText(text);
            // Clearing the modified flag means that editingFinished after a reload does not write
            // the loaded text back.
            e->setModified(false);
        }
        }
    }
    const bool hasRecord = wwTableIRDX8A.Active() && !wwTableIRDX8A.IsEmpty();
    CheckBoxAddress->setChecked(hasRecord && !wwTableIRDX8A.FieldByName("ADDR1").AsString().empty());
    loading_ = false;
    // Visibility and button states depend on the values just loaded, so they are worked out after
    // the boxes are filled.
    UpdateVisibility();
    UpdateButtons();
}

void TFormEmpRec::UpdateVisibility()
{
    // An insert on an empty table still counts as a record, so its fields decide what is shown.
    const bool hasRecord = wwTableIRDX8A.Active() && (!wwTableIRDX8A.IsEmpty() || Editing(wwTableIRDX8A));
    auto text = [&](const char* c) { return hasRecord ? wwTableIRDX8A.FieldByName(c).AsString() : std::string(); };
    auto money = [&](const char* c) { return hasRecord ? wwTableIRDX8A.FieldByName(c).AsCurrency() : Currency(); };
    // The adjusted boxes also show while either adjusted amount is not zero. For example, ID_TYPE
    // "F" with OTHER_CPFEE 12.50 still shows them, so a stored amount is never hidden.
    const bool adjusted = text("ID_TYPE") == "T" || !money("OTHER_CPFEE").isZero() || !money("OTHER_CPFER").isZero();
    for (QWidget* w : adjustedCpf_) w->setVisible(adjusted);
    for (QWidget* w : variance_) w->setVisible(text("RECORD_INDICATOR") == "T");
    const std::string tax = text("INCOME_TAX");
    for (QWidget* w : borneEr_) w->setVisible(tax == "P");
    for (QWidget* w : borneEe_) w->setVisible(tax == "H");
}

void TFormEmpRec::UpdateButtons()
{
    const bool adj = OnAdjustmentPage();
    // While the record or an adjustment row is in edit, the employee boxes and navigation are
    // disabled, so the employee cannot change underneath an unsaved edit.
    const bool editing = Editing(wwTableIRDX8A) || Editing(AdsQueryADJ);
    for (QWidget* w : std::initializer_list<QWidget*>{wwDBLookupCombo1, wwDBLookupCombo2, BitBtnFirst, BitBtnPrev,
                                                      BitBtnNext, BitBtnLast})
        w->setEnabled(!editing);
    // New applies to the page's own dataset: the adjustment query on the adjustment page and the
    // record elsewhere. It is enabled only when that dataset has no row, or a row with an empty
    // EMPCODE, and an employee is chosen.
    db::Dataset& shown = adj ? static_cast<db::Dataset&>(AdsQueryADJ) : wwTableIRDX8A;
    const bool empty = !shown.Active() || (shown.IsEmpty() && !Editing(shown)) ||
                       shown.FieldByName("EMPCODE").AsString().empty();
    BitBtnNew->setEnabled(empty && !CurrentEmployee().empty());
    // The two lists of an adjustment row are chosen when the row is made.
    const bool inserting = AdsQueryADJ.Active() && AdsQueryADJ.GetState() == db::Dataset::State::Insert;
    wwDBComboBoxType->setEnabled(inserting);
    wwDBComboBoxBatch->setEnabled(inserting);
    const bool hasAdj = AdsQueryADJ.Active() && !AdsQueryADJ.IsEmpty();
    BitBtnAdjPrior->setEnabled(hasAdj && !Editing(AdsQueryADJ) && !AdsQueryADJ.Bof());
    BitBtnAdjNext->setEnabled(hasAdj && !Editing(AdsQueryADJ) && !AdsQueryADJ.Eof());
    if (hasAdj) {
        // The position is counted by walking from the first row to the bookmark, with controls
        // disabled, then returning. For the third of five rows the loop counts twice and the label
        // reads "Row 3 of 5". While a row is in edit the walk is skipped and the label reads row
        // 1.
        const int64_t n = AdsQueryADJ.RecordCount();
        int64_t i = 1;
        if (!Editing(AdsQueryADJ)) {
            const db::Bookmark here = AdsQueryADJ.GetBookmark();
            AdsQueryADJ.DisableControls();
            for (AdsQueryADJ.First(); !AdsQueryADJ.Eof() && AdsQueryADJ.GetBookmark() != here; AdsQueryADJ.Next()) ++i;
            AdsQueryADJ.GotoBookmark(here);
            AdsQueryADJ.EnableControls();
        }
        LabelAdjustRow->setText(QString("Row %1 of %2").arg(i).arg(n));
    } else {
        // With no stored row the label reads "New row" while an append is under way and "No row"
        // otherwise.
        LabelAdjustRow->setText(Editing(AdsQueryADJ) ? "New row" : "No row");
    }
    // Adjustment rows are edited on their page only, the record on the others.
    for (const Binding& b : bindings_) {
        // The two lists of an adjustment row were already set above from the insert state and are
        // left as they are.
        if (b.ds == &AdsQueryADJ && (b.widget == wwDBComboBoxType || b.widget == wwDBComboBoxBatch)) continue;
        // Line edits become read-only rather than disabled, so their text can still be selected;
        // other widgets are disabled. Nothing can be changed without a row or for a view-only
        // user.
        const bool rowThere = b.ds->Active() && (!b.ds->IsEmpty() || Editing(*b.ds)) && !state_.ViewOnly();
        if (auto* e = qobject_cast<QLineEdit*>(b.widget))
            e->setReadOnly(!rowThere || computed_.count(b.field));  // hotel values follow persons and days
        else
            b.widget->setEnabled(rowThere);
    }
    // The address box needs only an employee; CheckBoxAddressClick creates the record when it is
    // missing.
    CheckBoxAddress->setEnabled(!CurrentEmployee().empty());
}

// Writes one edited widget into its field. Returns false when the edit was refused; the widgets
// then show the stored values again.
bool TFormEmpRec::ControlEdited(QWidget* control)
{
    if (loading_) return true;
    // For a view-only user the reload undoes whatever the user changed in the widget.
    if (state_.ViewOnly()) {
        LoadControls();
        return false;
    }
    const auto it = std::find_if(bindings_.begin(), bindings_.end(), [&](const Binding& b) { return b.widget == control; });
    if (it == bindings_.end()) return true;
    const Binding b = *it;
    bool accepted = true;
    try {
        db::Dataset& ds = *b.ds;
        if (!ds.Active() || (ds.IsEmpty() && !Editing(ds))) {
            LoadControls();  // nothing to write into: "&New" makes the record
            return false;
        }
        db::Field& f = ds.FieldByName(b.field);
        // The text before the change is what NO_OF_EMP_SHARE compares against, and the old value
        // is put back if the field's rule refuses the new one.
        const std::string before = f.AsString();
        const db::Value old = f.AsValue();
        std::string text;
        if (b.kind == Kind::Check)
            text = static_cast<QCheckBox*>(control)->isChecked() ? b.on : b.off;
        else if (b.kind == Kind::List)
            text = static_cast<QComboBox*>(control)->currentData().toString().toStdString();
        else
            text = shell::TrimBothStr(static_cast<QLineEdit*>(control)->text().toStdString());
        // A row in browse goes into edit before it is written.
        if (ds.GetState() == db::Dataset::State::Browse) ds.Edit();
        // Blank text or an empty list code stores null. A check box always has a code, so it never
        // clears its field this way.
        if (text.empty()) {
            f.Clear();
        } else {
            switch (b.kind) {
            case Kind::Money: {
                const auto v = Currency::Parse(text);
                if (!v) throw db::Error("'" + text + "' is not a valid amount");
                f.SetAsCurrency(*v);
                break;
            }
            case Kind::Integer: {
                char* end = nullptr;
                // The number must be whole, from 0 to 99999, with nothing after it. "3" passes,
                // while "3.5" stops at '.', "-1" is negative and "100000" is too large, so all
                // three fail.
                const long long v = std::strtoll(text.c_str(), &end, 10);
                if (*end || v < 0 || v > 99999) throw db::Error("'" + text + "' is not a valid number");
                f.SetAsInteger(v);
                break;
            }
            case Kind::Float: {
                // A float is parsed as a currency amount and then converted, so it accepts exactly
                // the forms Currency::Parse does.
                const auto v = Currency::Parse(text);
                if (!v) throw db::Error("'" + text + "' is not a valid number");
                f.SetAsFloat(v->toDouble());
                break;
            }
            case Kind::Date: {
                const auto d = core::Date::ParseDisplay(text);
                // A date that parses to null is refused just like one that does not parse at all.
                if (!d || d->isNull()) throw db::Error("'" + text + "' is not a valid date");
                f.SetAsDate(*d);
                break;
            }
            default: f.SetAsString(text); break;
            }
        }
        // Only record fields have rules. Adjustment and line fields are written as typed.
        if (&ds == &wwTableIRDX8A) {
            try {
                ApplyFieldRule(b.field, before);
            } catch (...) {
                f.SetValue(old);  // a refused value keeps the previous one
                throw;
            }
        }
    } catch (const std::exception& e) {
        accepted = false;
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
    }
    // The reload always runs, so the boxes show what the row now holds, for example an amount in
    // the format toString2 gives.
    LoadControls();
    return accepted;
}

// Rules that follow one record field: the number of days is checked and spread to the lines; the
// occupation dates set the number of days; a changed sharing count reposts the lines; hotel
// persons or days recompute that row's value.
void TFormEmpRec::ApplyFieldRule(const std::string& field, const std::string& before)
{
    db::Table& t = wwTableIRDX8A;
    if (field == "NO_OF_DAY") {
        shell::CheckNumberOfDays(t.FieldByName("NO_OF_DAY").AsCurrency(), DaysInYear);
        SpreadDays();
    } else if (field == "OCCP_FROM" || field == "OCCP_TO") {
        const auto days = shell::OccupationDays(t.FieldByName("OCCP_FROM").AsDate(), t.FieldByName("OCCP_TO").AsDate());
        // When OccupationDays gives no count, NO_OF_DAY and the lines are left as they were.
        if (days) {
            shell::CheckNumberOfDays(Currency::FromWhole(*days), DaysInYear);
            t.FieldByName("NO_OF_DAY").SetAsCurrency(Currency::FromWhole(*days));
            SpreadDays();
        }
    } else if (field == "NO_OF_EMP_SHARE") {
        // Comparing the text before and after means that retyping the same number does not repost
        // the lines.
        if (t.FieldByName("NO_OF_EMP_SHARE").AsString() != before) {
            shell::PostBenefitLines(conn_, state_, CurrentEmployee(), Sharing());
            ReopenLines();
        }
    } else {
        // Persons or days of any of the four hotel rows recompute that row's value, using the
        // row's own rate and DaysInYear.
        for (const shell::HotelRow& h : shell::kHotelRows)
            if (field == h.persons || field == h.days)
                t.FieldByName(h.value).SetAsCurrency(shell::HotelValue(
                    t.FieldByName(h.persons).AsInteger(), t.FieldByName(h.days).AsInteger(), h.rate, DaysInYear));
    }
}

void TFormEmpRec::SpreadDays()
{
    // The lines are posted with the record's current NO_OF_DAY, even before the record is saved,
    // and then shown again.
    shell::PostBenefitLines(conn_, state_, CurrentEmployee(), Sharing(),
                            wwTableIRDX8A.FieldByName("NO_OF_DAY").AsCurrency());
    ReopenLines();
}

// The number sharing the quarters as the record holds it now, saved or not; 0 when there is no
// record row.
int64_t TFormEmpRec::Sharing()
{
    if (!wwTableIRDX8A.Active() || (wwTableIRDX8A.IsEmpty() && !Editing(wwTableIRDX8A))) return 0;
    return wwTableIRDX8A.FieldByName("NO_OF_EMP_SHARE").AsInteger();
}

// ---------------------------------------------------------------- dataset events

void TFormEmpRec::LinesBeforePost(db::Dataset& ds)
{
    const auto it = codes_.find(ds.FieldByName("CODE").AsString());
    const Currency rate = it == codes_.end() ? Currency() : it->second.second;
    const Currency day = ds.FieldByName("DAY").AsCurrency();
    // CheckNumberOfDays is called only for a day count outside 0 to DaysInYear. With 365 days, a
    // count of 366 is checked and reported, while 200 passes without a call.
    if (day > Currency::FromWhole(DaysInYear) || day < Currency()) shell::CheckNumberOfDays(day, DaysInYear);
    // The total uses the record's current sharing count, which may not be saved yet.
    ds.FieldByName("TOTAL").SetAsCurrency(
        shell::BenefitLineTotal(rate, ds.FieldByName("UNIT").AsCurrency(), day, DaysInYear, Sharing()));
}

void TFormEmpRec::PreviewLineTotal(int row, int column, const QString& typed)
{
    ui::DatasetModel& grid = wwDBGrid1->gridModel();
    db::Dataset& ds = wwTableIR8AREC;
    // Typing is previewed only on the grid's current row. Text in any other row waits for its
    // post.
    if (!ds.Active() || grid.CurrentRow() != row) return;
    try {
        // Text that does not parse counts as zero while typing, so a half-typed value shows a zero
        // total rather than an error.
        const Currency value = Currency::Parse(typed.trimmed().toStdString()).value_or(Currency());
        const auto it = codes_.find(ds.FieldByName("CODE").AsString());
        const Currency rate = it == codes_.end() ? Currency() : it->second.second;
        // The typed value replaces one input and the stored value gives the other. Typing "2"
        // under Unit on a line with DAY 30 previews the total for 2 units and 30 days.
        const Currency unit = column == 1 ? value : ds.FieldByName("UNIT").AsCurrency();
        const Currency day = column == 2 ? value : ds.FieldByName("DAY").AsCurrency();
        // Putting the line into edit also puts the record into edit, through the line table's
        // BeforeEdit.
        if (ds.GetState() == db::Dataset::State::Browse) ds.Edit();
        // Shown to the cent while typed; the post cuts it to whole dollars.
        ds.FieldByName("TOTAL").SetAsCurrency(shell::BenefitLinePreview(rate, unit, day, DaysInYear));
        grid.ShowCurrentEdit();
    } catch (const std::exception&) {
        // A value that cannot be shown yet is shown when the line is posted.
    }
}

// Only an edit is cancelled here; a line being inserted is left as it is.
void TFormEmpRec::LineEditGivenUp()
{
    // Esc in the cell: the line keeps its stored value.
    if (wwTableIR8AREC.Active() && wwTableIR8AREC.GetState() == db::Dataset::State::Edit) wwTableIR8AREC.Cancel();
}

void TFormEmpRec::Irdx8aBeforePost(db::Dataset& ds)
{
    // With validate_ off the record posts without checks. With it on, each finding is shown as a
    // warning and the post still goes ahead.
    if (!validate_) return;
    for (const std::string& w : shell::CheckAppendix8ARow(ds, CurrentEmployee(), state_))
        ui::CurrentDialogs().Warning(Q(w));
}

void TFormEmpRec::AdjustmentBeforePost(db::Dataset& ds)
{
    // Type and batch are fixed when the row is made. They are copied from the two lists at the
    // insert's post, so a row posted without touching the lists still takes the choices they show.
    if (ds.GetState() != db::Dataset::State::Insert) return;
    ds.FieldByName("TYPE").SetAsString(wwDBComboBoxType->currentData().toString().toStdString());
    ds.FieldByName("BATCH_IND").SetAsString(wwDBComboBoxBatch->currentData().toString().toStdString());
}

// ---------------------------------------------------------------- buttons

void TFormEmpRec::Guarded(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
    }
    try {
        LoadControls();
    } catch (const std::exception&) {
    }
}

void TFormEmpRec::PostPending()
{
    // The order is adjustment, then record, then lines. If one post throws, the ones after it stay
    // in edit.
    if (Editing(AdsQueryADJ)) AdsQueryADJ.Post();
    if (Editing(wwTableIRDX8A)) wwTableIRDX8A.Post();
    if (Editing(wwTableIR8AREC)) wwTableIR8AREC.Post();
}

void TFormEmpRec::CancelPending()
{
    for (db::Dataset* ds : std::initializer_list<db::Dataset*>{&AdsQueryADJ, &wwTableIRDX8A, &wwTableIR8AREC})
        if (Editing(*ds)) ds->Cancel();
}

void TFormEmpRec::BitBtnNewClick()
{
    Guarded([this] {
        // On the adjustment page New adds a row only when the employee has none; otherwise it
        // returns without a message.
        if (OnAdjustmentPage()) {
            ReopenAdjustments();
            if (!AdsQueryADJ.IsEmpty()) return;
            if (CurrentEmployee().empty()) {
                ui::CurrentDialogs().Information(shell::kInvalidEmployeeNo);
                return;
            }
            AdsQueryADJ.Append();
            shell::FillNewAdjustment(AdsQueryADJ, state_, CurrentEmployee());
            return;
        }
        // Elsewhere New creates the record when it is missing and seeds the benefit lines when the
        // employee has none.
        if (!EnsureAppendix8ARow(true)) return;
        if (!shell::HasBenefitLines(conn_, state_, CurrentEmployee())) SeedBenefitLines();
    });
}

void TFormEmpRec::BitBtnEditClick()
{
    Guarded([this] {
        db::Dataset& ds = OnAdjustmentPage() ? static_cast<db::Dataset&>(AdsQueryADJ) : wwTableIRDX8A;
        if (ds.Active() && !ds.IsEmpty() && ds.GetState() == db::Dataset::State::Browse) ds.Edit();
    });
}

void TFormEmpRec::BitBtnDeleteClick()
{
    // The user confirms before anything is cancelled or deleted.
    if (!ui::CurrentDialogs().Confirm(shell::kDeleteRecord)) return;
    Guarded([this] {
        if (OnAdjustmentPage()) {
            if (AdsQueryADJ.GetState() == db::Dataset::State::Insert) AdsQueryADJ.Cancel();
            else if (Editing(AdsQueryADJ)) AdsQueryADJ.Cancel();
            if (!AdsQueryADJ.IsEmpty()) AdsQueryADJ.Delete();
            return;
        }
        // Deleting the record removes its lines and the record row together inside db::Transact.
        // The employee's adjustment rows are not touched.
        CancelPending();
        if (wwTableIRDX8A.IsEmpty()) return;
        const std::string emp = CurrentEmployee();
        db::Transact(conn_, [&] {
            conn_.Execute("DELETE FROM IR8AREC WHERE EMPCODE = :EMP AND \"YEAR\" = :YEAR AND REC_ID = :REC",
                          {{"EMP", Value::Text(emp)}, {"YEAR", Value::Text(RecordYear)},
                           {"REC", Value::Text(shell::kOriginalRecord)}});
            wwTableIRDX8A.Delete();
        });
        // Reopening shows the now-empty record and grid, and enables New again.
        OpenEmployeeRecords(false);
    });
}

void TFormEmpRec::BitBtnSaveClick()
{
    Guarded([this] {
        // The post comes first, so the recalculated totals use the saved sharing count and days.
        PostPending();
        RecalcBenefitTotals();
    });
}

// Each line is put into edit and posted, so LinesBeforePost recomputes its TOTAL with the rates
// now in codes_. If the progress is stopped, the remaining lines keep their old totals.
void TFormEmpRec::RecalcBenefitTotals()
{
    if (!wwTableIR8AREC.Active() || wwTableIR8AREC.IsEmpty()) return;
    ui::QtReporter reporter(this);
    run::ProgressScope progress(reporter, static_cast<int>(wwTableIR8AREC.RecordCount()),
                                "Recalculate benefit in kind : " + CurrentEmployee());
    // The record's state is read before the loop, because each line edit puts the record into edit
    // through the line table's BeforeEdit.
    const bool wasBrowsing = !Editing(wwTableIRDX8A);
    for (wwTableIR8AREC.First(); !wwTableIR8AREC.Eof(); wwTableIR8AREC.Next()) {
        wwTableIR8AREC.Edit();
        wwTableIR8AREC.Post();
        if (!reporter.StepProgress()) break;
    }
    wwTableIR8AREC.First();
    // The line edits put the record into edit; that edit changed nothing.
    if (wasBrowsing && Editing(wwTableIRDX8A)) wwTableIRDX8A.Cancel();
    wwDBGrid1->gridModel().Reload();
}

void TFormEmpRec::BitBtnCancelClick()
{
    Guarded([this] {
        // Reopening the lines drops any previewed total and shows the stored lines again.
        CancelPending();
        ReopenLines();
    });
}

void TFormEmpRec::BitBtnFirstClick(QObject* sender)
{
    if (!sender) return;
    Guarded([&] {
        // Moving to another employee posts pending edits first; OpenEmployeeRecords would
        // otherwise cancel them.
        PostPending();
        boxes_->Move(sender->objectName());
        OpenEmployeeRecords(true);
    });
}

void TFormEmpRec::CheckBoxAddressClick()
{
    // The tick is read before anything else runs, so it is the state the user clicked.
    const bool ticked = CheckBoxAddress->isChecked();
    Guarded([&] {
        if (!wwTableIRDX8A.Active() || wwTableIRDX8A.IsEmpty()) {
            if (!EnsureAppendix8ARow(true)) return;
        } else if (wwTableIRDX8A.GetState() == db::Dataset::State::Browse) {
            wwTableIRDX8A.Edit();
        }
        // The seven residence fields are saved first. If filling the address, checking the days or
        // spreading them fails, they get their values back and the error goes on to Guarded.
        std::vector<std::pair<std::string, Value>> before;
        for (const char* c : {"ADDR1", "ADDR2", "ADDR3", "POSTAL", "OCCP_FROM", "OCCP_TO", "NO_OF_DAY"})
            before.emplace_back(c, wwTableIRDX8A.FieldByName(c).AsValue());
        try {
            shell::FillResidenceAddress(conn_, state_, wwTableIRDX8A, ticked);
            if (ticked) {
                shell::CheckNumberOfDays(wwTableIRDX8A.FieldByName("NO_OF_DAY").AsCurrency(), DaysInYear);
                SpreadDays();
            }
        } catch (...) {
            for (auto& [c, v] : before) wwTableIRDX8A.FieldByName(c).SetValue(v);
            throw;
        }
    });
}

void TFormEmpRec::PageControl1Change(int previous)
{
    Guarded([&] {
        // Leaving the adjustment page reruns its query for the current employee. Guarded then
        // reloads, and UpdateButtons bases the buttons on the page now shown.
        if (PageControl1->widget(previous) == TabSheetAdjust) ReopenAdjustments();
    });
}

void TFormEmpRec::BitBtnIRASClick()
{
    const std::string emp = CurrentEmployee();
    if (emp.empty()) {
        ui::CurrentDialogs().Information(shell::kInvalidEmployeeNo);
        return;
    }
    const auto& build = shell::RegisteredMenuCommands().BuildOneEmployee;
    if (!build) return;
    std::optional<shell::WorkFigures> figures;
    try {
        // An adjustment row in edit is posted before the figures are built.
        if (Editing(AdsQueryADJ)) AdsQueryADJ.Post();
        figures = build(conn_, state_, emp, this);
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
        return;
    }
    // When no figures come back, nothing is changed and nothing is shown.
    if (!figures) return;
    Guarded([&] {
        ReopenAdjustments();
        // With no row, a new one is appended with the lists set to current year and amendment, and
        // AdjustmentBeforePost copies those into the row at the post. Otherwise the first row
        // after the reopen is edited.
        if (AdsQueryADJ.IsEmpty()) {
            AdsQueryADJ.Append();
            shell::FillNewAdjustment(AdsQueryADJ, state_, emp);
            wwDBComboBoxType->setCurrentIndex(wwDBComboBoxType->findData(shell::kAdjustCurrentYear));
            wwDBComboBoxBatch->setCurrentIndex(wwDBComboBoxBatch->findData(shell::kAdjustAmendment));
        } else {
            AdsQueryADJ.Edit();
        }
        const bool amendment = AdsQueryADJ.FieldByName("BATCH_IND").AsString() == shell::kAdjustAmendment;
        shell::CopyWorkFigures(AdsQueryADJ, *figures);
        AdsQueryADJ.Post();
        if (amendment) ui::CurrentDialogs().Warning(shell::kAmendmentHoldsDifferences);
    });
}

// ---------------------------------------------------------------- imports

void TFormEmpRec::RunBenefitImport(const std::string& kind)
{
    // Pending edits are posted before the import, and the records are reopened afterwards to show
    // what was imported.
    Guarded([&] {
        PostPending();
        ui::QtReporter reporter(this);
        auto run = [&](shell::BenefitImportKind k, const QString& name) {
            QString file = name;
            file.remove('"');
            shell::ImportBenefits(conn_, state_, {k, file.toStdString()}, reporter);
        };
        // "Fitting" asks for a spreadsheet and then, like the other kinds, for a CSV. Cancelling
        // the spreadsheet reports a total of 0. The CSV is read as Short for "BenInKind" and as
        // Detailed for the other two kinds.
        if (kind == "Fitting") {
            const QString sheet = ChooseFile("XLS (*.XLS *.xls *.XLSX *.xlsx)");
            if (sheet.isEmpty()) reporter.Information(std::string(shell::kSheetTotal) + "0");
            else run(shell::BenefitImportKind::Sheet, sheet);
        }
        const QString csv = ChooseFile("CSV (*.CSV *.csv)");
        if (!csv.isEmpty())
            run(kind == "BenInKind" ? shell::BenefitImportKind::Short : shell::BenefitImportKind::Detailed, csv);
        OpenEmployeeRecords(false);
    });
}
void TFormEmpRec::BenefitInKind1Click() { RunBenefitImport("BenInKind"); }
void TFormEmpRec::mniBenefitInKind1Click() { RunBenefitImport("BenInKind2"); }
void TFormEmpRec::FittingFurniture1Click() { RunBenefitImport("Fitting"); }

// ---------------------------------------------------------------- keys and closing

void TFormEmpRec::EnterBox(bool nameBox)
{
    // While the record or an adjustment row is in edit, entering a box does nothing.
    Guarded([&] {
        if (Editing(wwTableIRDX8A) || Editing(AdsQueryADJ)) return;
        boxes_->Enter(nameBox);
    });
}

bool TFormEmpRec::eventFilter(QObject* watched, QEvent* event)
{
    // One box at a time: entering one disables the other until it is left
    // (its own drop-down taking the focus does not count as leaving it).
    const bool codeBox = watched == wwDBLookupCombo1, nameBox = watched == wwDBLookupCombo2;
    // Entering one box disables the other unless a row is in edit. Leaving it enables the other
    // again, unless a row is in edit or focus only moved to the box's own drop-down. The event is
    // always passed on.
    if ((codeBox || nameBox) && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        QWidget* other = codeBox ? wwDBLookupCombo2 : wwDBLookupCombo1;
        const bool editing = Editing(wwTableIRDX8A) || Editing(AdsQueryADJ);
        if (event->type() == QEvent::FocusIn) {
            EnterBox(nameBox);
            if (!editing) other->setEnabled(false);
        } else if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            other->setEnabled(!editing);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormEmpRec::keyPressEvent(QKeyEvent* event)
{
    // Enter moves focus to the next control, except in the two employee boxes, the buttons and the
    // grid, which keep Enter for themselves.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QWidget* focus = focusWidget();
    if (enter && focus != wwDBLookupCombo1 && focus != wwDBLookupCombo2 && !qobject_cast<QPushButton*>(focus) &&
        !qobject_cast<ui::DataGrid*>(focus)) {
        focusNextChild();  // Enter goes to the next control, as Tab does
        event->accept();
        return;
    }
    // Esc closes the form as Close does (an open cell editor takes its own Esc
    // first); done() asks about typed values.
    QDialog::keyPressEvent(event);
}

// Close, Esc and any other way of ending the dialog come here.
void TFormEmpRec::done(int r)
{
    // Typed values are not lost by closing: the user says whether to keep them.
    if (Editing(wwTableIRDX8A) || Editing(AdsQueryADJ) || Editing(wwTableIR8AREC)) {
        // If saving fails, the error is shown and the form stays open with the row still in edit.
        // If the user declines, the edits are cancelled.
        if (ui::CurrentDialogs().Confirm(shell::kSaveRecord)) {
            try {
                PostPending();
            } catch (const std::exception& e) {
                ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
                LoadControls();
                return;  // the row stays in edit; the form stays open
            }
        } else {
            CancelPending();
        }
    }
    // All four datasets are closed before the dialog finishes, whichever answer was given.
    for (db::Dataset* ds : std::initializer_list<db::Dataset*>{&wwQuery1, &wwTableIRDX8A, &wwTableIR8AREC, &AdsQueryADJ})
        ds->Close();
    QDialog::done(r);
}
