/*
 * The dialog edits the basis year's IR8APARA row, a reference row read by its own query, and the
 * other-allowance rows of ALLOWNCE. Each widget is tied to one field by a Binding record: user
 * actions write through ControlChanged or WriteDateEdit, and LoadControls copies the rows back
 * into the widgets with loading_ set. The first show runs FormShow, which opens the datasets,
 * creates missing rows, fills defaults and period lists, normalises the allowance marks, and only
 * then installs the INCLUDE2 warning. done runs FormCloseQuery, which validates, saves or cancels,
 * and may end the program. A view-only user gets locked widgets and no writes.
 */
#include "shell/form_param.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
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

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/ui/dialogs.h"
#include "shell/text_helpers.h"
#include "platform/ui/qt_text.h"
#include "shell/year_parameters.h"

using db::Value;

namespace {

// Tax line of the other allowances (transport, entertainment, others).
constexpr int64_t kOtherAllowanceTaxLine = 6;

// A combo entry: the stored code and the text shown for it.
struct Choice {
    const char* code;
    const char* caption;
};
// The codes here must match kValidCompanyTypes, which FormCloseQuery checks.
const Choice kCompanyTypes[] = {
    {"1", "Mindef"}, {"4", "Govt Dept"}, {"5", "Statutory Boards"}, {"6", "Private Sector"}, {"9", "Others"},
};
// "C", "M" and "G" are no longer offered but a row that holds one still passes.
const Choice kPayerIds[] = {
    {"7", "UEN -- business (ROB)"}, {"8", "UEN -- local company (ROC)"}, {"A", "ASGD"}, {"I", "ITR"},
    {"U", "UEN - others"},
};
// The empty code stands for "Not applicable"; choosing it clears COMM_PAYMENT, because
// ControlChanged clears a field on an empty value.
const Choice kCommPayments[] = {
    {"M", "Monthly"}, {"O", "One-time"}, {"B", "Both"}, {"", "Not applicable"},
};
// Close is refused unless COMPANY_TYPE is exactly one of these codes.
const char* const kValidCompanyTypes[] = {"1", "4", "5", "6", "9"};
const char* const kValidPayerIds[] = {"7", "8", "A", "I", "C", "M", "G", "U"};

// The array size is taken from the argument. The comparison is exact and case-sensitive, so "a"
// does not match "A".
template <size_t N>
bool OneOf(const std::string& v, const char* const (&set)[N])
{
    return std::any_of(std::begin(set), std::end(set), [&](const char* s) { return v == s; });
}

using ui::Q;

// Captions are kept as the program has always written them; Qt breaks a label's
// line on "\n" alone.
QString Caption(const char* text) { return QString::fromUtf8(text).replace("\r\n", "\n"); }

// An inactive dataset never counts as editing, so it raises no save question at close.
bool Editing(const db::Dataset& ds)
{
    return ds.Active() && (ds.GetState() == db::Dataset::State::Edit || ds.GetState() == db::Dataset::State::Insert);
}

// A null date and a date with serial 0 both count as "no date".
bool ZeroDate(core::Date d) { return d.isNull() || d.serial() == 0; }

// Pads a month to two digits: 4 gives "04", 12 gives "12". Period codes are built as basis year +
// these two digits.
std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Only ASCII a-z are changed; every other byte is kept as it is.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Each combo sizes to its entries. Three combos in BuildForm override this so they keep a width
// while empty.
QComboBox* ChoiceList(QWidget* parent, const char* name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return c;
}

template <size_t N>
void FillChoices(QComboBox* c, const Choice (&choices)[N])
{
    for (const Choice& ch : choices) c->addItem(QString::fromUtf8(ch.caption), QString::fromUtf8(ch.code));
}

// Dates are typed as text in DD/MM/YYYY form. WriteDateEdit parses the text and writes it once
// editing finishes.
QLineEdit* DateEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText("DD/MM/YYYY");
    e->setMaxLength(10);
    // Wide enough for a ten-character date plus a spare digit and padding; at most 20 pixels wider
    // than that.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance("00/00/00000") + 12);
    e->setMaximumWidth(e->minimumWidth() + 20);
    return e;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text = {})
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& text = {})
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    return c;
}

}  // namespace

// One widget-to-field tie. ControlChanged and WriteDateEdit find it by a linear search on widget.
struct TFormParam::Binding {
    QWidget* widget;
    db::Dataset* ds;
    std::string field;
    Kind kind;
};

// All three queries and the table share the company connection handed in. state_ is read later by
// the filter and by every step.
TFormParam::TFormParam(db::Connection& conn, shell::TSignInState& state, QWidget* parent)
    : QDialog(parent),
      wwTablePara(conn, "IR8APARA"),
      wwQueryRef(conn),
      wwQueryAllow(conn),
      wwQueryNSP(conn),
      state_(state)
{
    setObjectName("FormParam");
    setWindowTitle("IRAS Parameter Setup");

    wwTablePara.SetIndexName("PRIMARY");
    // The reference row is read by this literal. EnsureReferenceRow creates it when missing. The
    // query is live so DBCheckBox3 can write its INCLUDE2.
    wwQueryRef.SetSql("SELECT * FROM IR8APARA  where \"year\"='9998'");
    wwQueryRef.SetRequestLive(true);
    wwQueryAllow.SetSql("SELECT * FROM ALLOWNCE WHERE \"YEAR\"=:YEAR");
    wwQueryAllow.SetRequestLive(true);
    // Only rows on the other-allowance tax line and in the basis year pass. The year is checked
    // again against the state, beyond the YEAR parameter.
    wwQueryAllow.SetOnFilterRecord([this](db::Dataset& ds) {
        return ds.FieldByName("IS_TAX").AsInteger() == kOtherAllowanceTaxLine &&
               ds.FieldByName("YEAR").AsString() == state_.BasisYear;
    });
    wwQueryAllow.SetFiltered(true);
    // Not filtered and not live: it lists every allowance of the year for the two NSP code lists.
    wwQueryNSP.SetSql("SELECT * FROM ALLOWNCE WHERE \"YEAR\"=:YEAR");

    // The default end of the program quits the application's event loop with code 0.
    // FormCloseQuery calls it when the user declines to fill item 5.
    OnTerminateApplication = [] { QCoreApplication::exit(0); };

    // Builds widgets and bindings only. No dataset is opened until the first show.
    BuildForm();
}

TFormParam::~TFormParam() = default;

// ---------------------------------------------------------------- layout

void TFormParam::BuildForm()
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    TabSheet1 = new QWidget(PageControl1);
    TabSheet1->setObjectName("TabSheet1");
    PageControl1->addTab(TabSheet1, "Main");

    // Company information.
    GroupBox1 = new QGroupBox("Company Infomation", TabSheet1);
    GroupBox1->setObjectName("GroupBox1");
    Label1 = MakeLabel(GroupBox1, "Label1", "Type of  Organisation");
    wwDBComboBox1 = ChoiceList(GroupBox1, "wwDBComboBox1");
    FillChoices(wwDBComboBox1, kCompanyTypes);
    Label2 = MakeLabel(GroupBox1, "Label2", "1.  Gross Commission paid");
    wwDBComboBox4 = ChoiceList(GroupBox1, "wwDBComboBox4");
    FillChoices(wwDBComboBox4, kCommPayments);
    Label3 = MakeLabel(GroupBox1, "Label3", "Payer's ID Type");
    wwDBComboBox2 = ChoiceList(GroupBox1, "wwDBComboBox2");
    FillChoices(wwDBComboBox2, kPayerIds);

    PanelCommPeriod = new QWidget(GroupBox1);
    PanelCommPeriod->setObjectName("PanelCommPeriod");
    Label4 = MakeLabel(PanelCommPeriod, "Label4", "Gross Commission Period  From");
    wwDBComboBox5 = ChoiceList(PanelCommPeriod, "wwDBComboBox5");
    Label5 = MakeLabel(PanelCommPeriod, "Label5", "To");
    wwDBComboBox6 = ChoiceList(PanelCommPeriod, "wwDBComboBox6");
    PanelBonusPeriod = new QWidget(GroupBox1);
    PanelBonusPeriod->setObjectName("PanelBonusPeriod");
    Label6 = MakeLabel(PanelBonusPeriod, "Label6", "Bonus Period  From");
    wwDBComboBox7 = ChoiceList(PanelBonusPeriod, "wwDBComboBox7");
    Label7 = MakeLabel(PanelBonusPeriod, "Label7", "To");
    wwDBComboBox8 = ChoiceList(PanelBonusPeriod, "wwDBComboBox8");
    // Both period panels get the same row: label, combo, label, combo, then stretch.
    for (auto [panel, l1, c1, l2, c2] : {std::tuple{PanelCommPeriod, Label4, wwDBComboBox5, Label5, wwDBComboBox6},
                                        std::tuple{PanelBonusPeriod, Label6, wwDBComboBox7, Label7, wwDBComboBox8}}) {
        auto* h = new QHBoxLayout(panel);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(l1);
        h->addWidget(c1);
        h->addWidget(l2);
        h->addWidget(c2);
        h->addStretch();
    }

    Label8 = MakeLabel(GroupBox1, "Label8");
    wwDBDateTimePicker1 = DateEdit(GroupBox1, "wwDBDateTimePicker1");
    Label9 = MakeLabel(GroupBox1, "Label9", "Director fee approval Date ");
    wwDBDateTimePicker2 = DateEdit(GroupBox1, "wwDBDateTimePicker2");

    // grid1_ is kept so PlaceItem2 can move item 2 between rows later.
    grid1_ = new QGridLayout(GroupBox1);
    grid1_->addWidget(Label1, 0, 0);
    grid1_->addWidget(wwDBComboBox1, 0, 1, Qt::AlignLeft);
    grid1_->addWidget(Label2, 1, 0);
    grid1_->addWidget(wwDBComboBox4, 1, 1, Qt::AlignLeft);
    grid1_->addWidget(Label3, 2, 0);
    grid1_->addWidget(wwDBComboBox2, 2, 1, Qt::AlignLeft);
    // Row 3 is where item 2 sits while the commission and bonus period panels are hidden. It then
    // takes their place.
    compactRow_ = 3;
    grid1_->addWidget(PanelCommPeriod, 3, 0, 1, 2);
    grid1_->addWidget(PanelBonusPeriod, 4, 0, 1, 2);
    // Row 5 is item 2's place below the two panels when they are shown.
    item2Row_ = 5;
    grid1_->addWidget(Label9, 6, 0);
    grid1_->addWidget(wwDBDateTimePicker2, 6, 1, Qt::AlignLeft);
    grid1_->setColumnStretch(1, 1);
    // Initial placement only. The ShowHiddenItems(false) call at the end of BuildForm settles the
    // final row.
    PlaceItem2(false);

    // Bonus of the preceding year paid in the basis year (supplementary IR8A).
    GroupBox2 = new QGroupBox("IR8A Supplimentary Form (If Applicable)", TabSheet1);
    GroupBox2->setObjectName("GroupBox2");
    DBCheckBox4 = MakeCheck(GroupBox2, "DBCheckBox4");
    Label10 = MakeLabel(GroupBox2, "Label10");
    wwDBComboBox3 = ChoiceList(GroupBox2, "wwDBComboBox3");
    Label11 = MakeLabel(GroupBox2, "Label11", "Bonus declared on");
    wwDBDateTimePicker3 = DateEdit(GroupBox2, "wwDBDateTimePicker3");
    DBCheckBox5 = MakeCheck(GroupBox2, "DBCheckBox5");
    auto* g2 = new QGridLayout(GroupBox2);
    g2->addWidget(DBCheckBox4, 0, 0, 1, 2);
    g2->addWidget(Label10, 1, 0);
    g2->addWidget(wwDBComboBox3, 1, 1, Qt::AlignLeft);
    g2->addWidget(Label11, 2, 0);
    g2->addWidget(wwDBDateTimePicker3, 2, 1, Qt::AlignLeft);
    g2->addWidget(DBCheckBox5, 3, 0, 1, 2);
    g2->setColumnStretch(1, 1);

    // Bonus of the basis year paid in the following year (pay item BONUSP).
    GroupBox3 = new QGroupBox("BONUSP setting Parameter", TabSheet1);
    GroupBox3->setObjectName("GroupBox3");
    DBCheckBox1 = MakeCheck(GroupBox3, "DBCheckBox1");
    DBCheckBox2 = MakeCheck(GroupBox3, "DBCheckBox2");
    DBCheckBox3 = MakeCheck(GroupBox3, "DBCheckBox3");
    auto* v3 = new QVBoxLayout(GroupBox3);
    v3->addWidget(DBCheckBox1);
    v3->addWidget(DBCheckBox2);
    v3->addWidget(DBCheckBox3);

    GroupBox4 = new QGroupBox("Other Parameters ", TabSheet1);
    GroupBox4->setObjectName("GroupBox4");
    DBCheckBox6 = MakeCheck(GroupBox4, "DBCheckBox6");
    Label12 = MakeLabel(GroupBox4, "Label12", " up to Period");
    wwDBComboBox9 = ChoiceList(GroupBox4, "wwDBComboBox9");
    Label13 = MakeLabel(GroupBox4, "Label13", "NSP Code 1");
    wwDBLookupCombo1 = ChoiceList(GroupBox4, "wwDBLookupCombo1");
    Label14 = MakeLabel(GroupBox4, "Label14", "NSP Code 2");
    wwDBLookupCombo2 = ChoiceList(GroupBox4, "wwDBLookupCombo2");
    // Room for a full pay code even while none is chosen.
    for (QComboBox* c : {wwDBLookupCombo1, wwDBLookupCombo2, wwDBComboBox3}) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(8);
    }
    Label15 = MakeLabel(GroupBox4, "Label15", Caption("ERIS START-UPs Date\r\n(Share Option only)"));
    wwDBDateTimePicker4 = DateEdit(GroupBox4, "wwDBDateTimePicker4");
    auto* g4 = new QGridLayout(GroupBox4);
    g4->addWidget(DBCheckBox6, 0, 0, 1, 2);
    g4->addWidget(Label12, 1, 0);
    g4->addWidget(wwDBComboBox9, 1, 1, Qt::AlignLeft);
    g4->addWidget(Label13, 2, 0);
    g4->addWidget(wwDBLookupCombo1, 2, 1, Qt::AlignLeft);
    g4->addWidget(Label14, 3, 0);
    g4->addWidget(wwDBLookupCombo2, 3, 1, Qt::AlignLeft);
    g4->addWidget(Label15, 4, 0);
    g4->addWidget(wwDBDateTimePicker4, 4, 1, Qt::AlignLeft);
    g4->setColumnStretch(1, 1);

    GroupBox5 = new QGroupBox(TabSheet1);
    GroupBox5->setObjectName("GroupBox5");
    DBCheckBox7 = MakeCheck(GroupBox5, "DBCheckBox7", "  Employee's Income Tax Borne By employer?");
    Label16 = MakeLabel(GroupBox5, "Label16", Caption("5.  Authorised person\r\n     making the declaration *"));
    DBEdit1 = new QLineEdit(GroupBox5);
    DBEdit1->setObjectName("DBEdit1");
    DBEdit1->setMaxLength(40);
    Label17 = MakeLabel(GroupBox5, "Label17", "Designation *");
    DBEdit2 = new QLineEdit(GroupBox5);
    DBEdit2->setObjectName("DBEdit2");
    DBEdit2->setMaxLength(40);
    Label18 = MakeLabel(GroupBox5, "Label18", "Email address of contact person*");
    DBEdit3 = new QLineEdit(GroupBox5);
    DBEdit3->setObjectName("DBEdit3");
    DBEdit3->setMaxLength(50);
    for (QLineEdit* e : {DBEdit1, DBEdit2, DBEdit3})
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(32, 'n')));
    auto* g5 = new QGridLayout(GroupBox5);
    g5->addWidget(DBCheckBox7, 0, 0, 1, 2);
    g5->addWidget(Label16, 1, 0);
    g5->addWidget(DBEdit1, 1, 1);
    g5->addWidget(Label17, 2, 0);
    g5->addWidget(DBEdit2, 2, 1);
    g5->addWidget(Label18, 3, 0);
    g5->addWidget(DBEdit3, 3, 1);
    g5->setColumnStretch(1, 1);

    BitBtn1 = new QPushButton("Close", TabSheet1);
    BitBtn1->setObjectName("BitBtn1");
    // Enter in an edit must not close the form.
    BitBtn1->setAutoDefault(false);
    BitBtn1->setDefault(false);

    auto* left = new QVBoxLayout;
    left->addWidget(GroupBox1);
    left->addWidget(GroupBox2);
    left->addWidget(GroupBox3);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(GroupBox4);
    right->addWidget(GroupBox5);
    right->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    right->addLayout(buttons);
    auto* page = new QHBoxLayout(TabSheet1);
    page->addLayout(left, 1);
    page->addLayout(right, 1);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(PageControl1);

    // The widgets write through to their rows as the user changes them.
    Bind(wwDBComboBox1, wwTablePara, "COMPANY_TYPE", Kind::List);
    // Kind picks the signal that writes the field (see Bind) and how LoadControls shows the value.
    Bind(wwDBComboBox4, wwTablePara, "COMM_PAYMENT", Kind::List);
    Bind(wwDBComboBox2, wwTablePara, "PAYER_ID", Kind::List);
    Bind(wwDBComboBox5, wwTablePara, "COMM_PERIOD1", Kind::List);
    Bind(wwDBComboBox6, wwTablePara, "COMM_PERIOD2", Kind::List);
    Bind(wwDBComboBox7, wwTablePara, "BONUS_FROM", Kind::List);
    Bind(wwDBComboBox8, wwTablePara, "BONUS_TO", Kind::List);
    Bind(wwDBDateTimePicker1, wwTablePara, "1998_BONUS_DECLARED", Kind::Date);
    Bind(wwDBDateTimePicker2, wwTablePara, "DIRECTOR_APPROVAL", Kind::Date);
    Bind(DBCheckBox4, wwTablePara, "PAID_1997_1998", Kind::Flag);
    Bind(wwDBComboBox3, wwTablePara, "BONUS_PERIOD", Kind::List);
    Bind(wwDBDateTimePicker3, wwTablePara, "1997_BONUS_DECLARED", Kind::Date);
    Bind(DBCheckBox5, wwTablePara, "INCLUDE1", Kind::Flag);
    Bind(DBCheckBox1, wwTablePara, "BONUS_PAID_1999", Kind::Flag);
    Bind(DBCheckBox2, wwTablePara, "INCLUDE2", Kind::Flag);
    // This box writes the reference row's INCLUDE2, not the basis year row's. FormCloseQuery posts
    // that edit without asking.
    Bind(DBCheckBox3, wwQueryRef, "INCLUDE2", Kind::Flag);
    Bind(DBCheckBox6, wwTablePara, "IS_CONVERTED", Kind::Flag);
    Bind(wwDBComboBox9, wwTablePara, "CONVERTPERIOD", Kind::List);
    Bind(wwDBLookupCombo1, wwTablePara, "NSP1", Kind::List);
    Bind(wwDBLookupCombo2, wwTablePara, "NSP2", Kind::List);
    Bind(wwDBDateTimePicker4, wwTablePara, "ERIS_DATE", Kind::Date);
    Bind(DBCheckBox7, wwTablePara, "INCOME_TAX", Kind::Flag);
    Bind(DBEdit1, wwTablePara, "AUTHORISED_PERSON", Kind::Text);
    Bind(DBEdit2, wwTablePara, "DESIGNATION", Kind::Text);
    Bind(DBEdit3, wwTablePara, "EMAIL_ADDR", Kind::Text);

    // Handlers run after the widget has written its field.
    connect(wwDBComboBox3, &QComboBox::activated, this, [this] { Guarded([this] { wwDBComboBox3CloseUp(); }); });
    // Connected after Bind's own connection, so ControlChanged has already set PAID_1997_1998 or
    // BONUS_PAID_1999 when the handler runs.
    connect(DBCheckBox4, &QCheckBox::clicked, this, [this] { Guarded([this] { DBCheckBox4Click(); }); });
    connect(DBCheckBox1, &QCheckBox::clicked, this, [this] { Guarded([this] { DBCheckBox1Click(); }); });
    // A dialog's close() goes through reject() and so through done(), which runs the close checks.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });

    // The rows that F10 reveals start hidden.
    ShowHiddenItems(false);
}

// The widgets are removed before being added again, so the grid never holds them twice. With
// compact true item 2 goes to row 3, otherwise to row 5.
void TFormParam::PlaceItem2(bool compact)
{
    grid1_->removeWidget(Label8);
    grid1_->removeWidget(wwDBDateTimePicker1);
    const int row = compact ? compactRow_ : item2Row_;
    grid1_->addWidget(Label8, row, 0);
    grid1_->addWidget(wwDBDateTimePicker1, row, 1, Qt::AlignLeft);
}

// Hides or shows the commission and bonus period panels, the cut-off period row, and the two
// INCLUDE2 boxes together.
void TFormParam::ShowHiddenItems(bool on)
{
    PanelCommPeriod->setVisible(on);
    PanelBonusPeriod->setVisible(on);
    Label12->setVisible(on);
    wwDBComboBox9->setVisible(on);
    DBCheckBox2->setVisible(on);
    DBCheckBox3->setVisible(on);
    // With the commission row hidden, item 2 takes its place.
    PlaceItem2(!on);
}

// Called on each FormShow, because the captions name the basis year, the year before it
// (BasisYearNo - 1) and the assessment year.
void TFormParam::SetCaptions()
{
    const QString y = Q(state_.BasisYear);
    const QString prev = QString::number(state_.BasisYearNo - 1);
    const QString ay = Q(state_.AssessmentYear);
    DBCheckBox4->setText("3.  Do you have " + prev + "  Bonus that are paid in " + y +
                         " ( Y/N) ? (Exclude BONUSP)");
    Label10->setText("For " + prev + " Bonus  paid in " + y + " up to");
    DBCheckBox5->setText("Do you wish to include " + prev +
                         " bonus's CPF contribution  in  the supplimentary form ?");
    DBCheckBox1->setText("4.  Do you have " + y + " Bonus that are paid in " + ay + " ( Y/N) ? (For BONUSP Only)");
    DBCheckBox2->setText("Do you wish to include " + ay + " Bonus' CPF contribution in Current Year Tax assessment?");
    DBCheckBox6->setText("Is your Database converted from other payroll software  in " + y + " ?");
    Label8->setText("2. " + y + " Non-Contractual Bonus declared date on");
    DBCheckBox3->setText("Do you wish to include " + y + " Bonus' CPF contribution in Current Year Tax assessment?");
}

// ---------------------------------------------------------------- data binding

void TFormParam::Bind(QWidget* w, db::Dataset& ds, std::string field, Kind kind)
{
    // A widget is bound once. A second binding of the same widget would never be found, since the
    // searches stop at the first match.
    bindings_.push_back(std::make_unique<Binding>(Binding{w, &ds, std::move(field), kind}));
    // clicked, activated and textEdited fire on user action only, so the programmatic fills in
    // LoadControls do not write back.
    switch (kind) {
    case Kind::Flag:
        connect(static_cast<QCheckBox*>(w), &QCheckBox::clicked, this, [this, w] { ControlChanged(w); });
        break;
    case Kind::List:
        connect(static_cast<QComboBox*>(w), &QComboBox::activated, this, [this, w] { ControlChanged(w); });
        break;
    case Kind::Text:
        connect(static_cast<QLineEdit*>(w), &QLineEdit::textEdited, this, [this, w] { ControlChanged(w); });
        break;
    // A date is written when the user presses Enter or leaves the edit, not on each keystroke,
    // because half-typed text is not a date.
    case Kind::Date: {
        auto* e = static_cast<QLineEdit*>(w);
        connect(e, &QLineEdit::editingFinished, this, [this, e] { Guarded([this, e] { WriteDateEdit(e); }); });
        break;
    }
    }
}

// Writes one widget's current value into its bound field, leaving the dataset in edit state.
// Nothing is posted here; that waits for close or a later Post.
void TFormParam::ControlChanged(QWidget* w)
{
    // loading_ is set while widgets are filled from rows, so a fill is never taken for a user
    // change. A view-only user writes nothing.
    if (loading_ || state_.ViewOnly()) return;
    Guarded([&] {
        auto it = std::find_if(bindings_.begin(), bindings_.end(), [w](const auto& b) { return b->widget == w; });
        if (it == bindings_.end()) return;
        const Binding& b = **it;
        // A dataset that is not open, such as before the first show, takes no writes.
        if (!b.ds->Active()) return;
        std::string value;
        switch (b.kind) {
        // Flags are stored as "T" and "F".
        case Kind::Flag: value = static_cast<QCheckBox*>(w)->isChecked() ? "T" : "F"; break;
        case Kind::List: value = static_cast<QComboBox*>(w)->currentData().toString().toStdString(); break;
        case Kind::Text: value = static_cast<QLineEdit*>(w)->text().toStdString(); break;
        // Date bindings are written by WriteDateEdit instead.
        case Kind::Date: return;
        }
        db::Field& f = b.ds->FieldByName(b.field);
        // An unchanged value leaves the dataset out of edit state, so no save question is raised
        // for it.
        if (f.AsString() == value) return;
        b.ds->Edit();
        // An empty value makes the field null, not an empty string; the blank NSP entry and "Not
        // applicable" both reach this path.
        if (value.empty())
            f.Clear();
        else
            f.SetAsString(value);
    });
}

// Parses the edit's text and writes it to the bound date field. Blank text clears the field; text
// that is not a date is replaced by the stored date.
void TFormParam::WriteDateEdit(QLineEdit* e)
{
    if (loading_ || state_.ViewOnly()) return;
    auto it = std::find_if(bindings_.begin(), bindings_.end(), [e](const auto& b) { return b->widget == e; });
    if (it == bindings_.end() || !(*it)->ds->Active()) return;
    db::Dataset& ds = *(*it)->ds;
    db::Field& f = ds.FieldByName((*it)->field);
    // Surrounding blanks are ignored, and an edit of only blanks counts as empty.
    const std::string text = shell::TrimBothStr(e->text().toStdString());
    core::Date value;
    if (!text.empty()) {
        std::optional<core::Date> d = core::Date::ParseDisplay(text);
        if (!d || d->isNull()) {
            // Not a date: show the stored one again rather than guess.
            loading_ = true;
            e->setText(Q(f.AsDate().toDisplay()));
            loading_ = false;
            return;
        }
        value = *d;
    }
    // An unchanged date causes no edit. A blank edit over a null field is also left alone.
    if (f.AsDate() == value) return;
    ds.Edit();
    if (value.isNull())
        f.Clear();
    else
        f.SetAsDate(value);
    // Shows the date in display form again, so the text always matches what was stored.
    loading_ = true;
    e->setText(Q(value.toDisplay()));
    loading_ = false;
}

// Called at close so a date that was typed but never confirmed by Enter or leaving the edit is
// written before the checks read it.
void TFormParam::FlushDateEdits()
{
    for (const auto& b : bindings_)
        if (b->kind == Kind::Date) WriteDateEdit(static_cast<QLineEdit*>(b->widget));
}

// Copies every bound field into its widget. Widgets of a dataset with no row, or one not yet open,
// are blanked or unchecked.
void TFormParam::LoadControls()
{
    loading_ = true;
    for (const auto& b : bindings_) {
        db::Dataset& ds = *b->ds;
        // An inserted row counts as a row even while the dataset still reports empty.
        const bool hasRow = ds.Active() && (!ds.IsEmpty() || ds.GetState() == db::Dataset::State::Insert);
        switch (b->kind) {
        case Kind::Flag:
            // Only "T" checks the box. A null, "F" or any other value leaves it unchecked.
            static_cast<QCheckBox*>(b->widget)->setChecked(hasRow && ds.FieldByName(b->field).AsString() == "T");
            break;
        case Kind::List: {
            auto* c = static_cast<QComboBox*>(b->widget);
            const QString v = hasRow ? Q(ds.FieldByName(b->field).AsString()) : QString();
            int i = c->findData(v);
            if (i < 0 && !v.isEmpty()) {
                // A stored value the list does not offer is shown as it is, not lost.
                c->addItem(v, v);
                i = c->count() - 1;
            }
            // With an empty value that the list does not hold, i stays -1 and the combo shows no
            // entry.
            c->setCurrentIndex(i);
            break;
        }
        case Kind::Text:
            static_cast<QLineEdit*>(b->widget)->setText(hasRow ? Q(ds.FieldByName(b->field).AsString()) : QString());
            break;
        case Kind::Date:
            static_cast<QLineEdit*>(b->widget)
                ->setText(hasRow ? Q(ds.FieldByName(b->field).AsDate().toDisplay()) : QString());
            break;
        }
    }
    loading_ = false;
}

// Database errors of a widget's change are shown, never thrown through Qt's event
// handling; the widgets then show the rows as they are.
void TFormParam::Guarded(const std::function<void()>& fn)
{
    // Only db::Error is handled here. Any other exception goes on to Qt.
    try {
        fn();
    } catch (const db::Error& e) {
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
        // After a failed write the widgets are reloaded, so they show the field values rather than
        // the rejected input.
        LoadControls();
    }
}

// ---------------------------------------------------------------- show

void TFormParam::showEvent(QShowEvent* event)
{
    // The base class runs first; FormShow then works on a window that is already visible.
    QDialog::showEvent(event);
    if (shown_) return;  // one show per instance; a restored window is not a new show
    shown_ = true;
    // Any failure of FormShow, including the view-only "not defined" error, is shown and ends the
    // dialog.
    try {
        FormShow();
    } catch (const std::exception& e) {
        // Marks the show as failed, so done skips the close checks when the queued reject arrives.
        showFailed_ = true;
        ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
        // Closed from the dialog's own event loop: exec() has not started it yet.
        QMetaObject::invokeMethod(this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
    }
}

// Prepares the rows and widgets for the basis year. The steps run in order: reference row,
// captions, datasets, NSP lists, year row, defaults, period lists, allowance marks, warning,
// widgets.
void TFormParam::FormShow()
{
    // Also set here, so a FormShow called without showEvent still makes done run the close checks.
    shown_ = true;
    const std::string& y = state_.BasisYear;

    // The parameters go into every user's files: a view-only user sees them
    // as they are and writes nothing, not even the defaults.
    const bool viewOnly = state_.ViewOnly();
    // Reopened on each show so a reference row made by another user is seen.
    wwQueryRef.Close();
    wwQueryRef.Open();
    // Only a user who may write creates the reference row.
    if (wwQueryRef.IsEmpty() && !viewOnly) EnsureReferenceRow();

    ShowHiddenItems(false);
    // The income-tax box is shown only when the reference row's INCOME_TAX is "T". F10 shows it
    // regardless.
    DBCheckBox7->setVisible(wwQueryRef.FieldByName("INCOME_TAX").AsString() == "T");
    SetCaptions();

    // Showing the form writes defaults; the INCLUDE2 warning is for the user's own posts.
    wwTablePara.BeforePost = nullptr;
    wwTablePara.Close();
    wwTablePara.Open();
    wwQueryAllow.Close();
    // Both allowance queries take the basis year as the YEAR parameter.
    wwQueryAllow.ParamByName("YEAR").SetAsString(y);
    wwQueryAllow.Open();
    wwQueryNSP.Close();
    wwQueryNSP.ParamByName("YEAR").SetAsString(y);
    wwQueryNSP.Open();
    // The NSP lists are filled before LoadControls, so a stored code is found among them and not
    // appended as an unknown entry.
    FillNspLookups();

    std::string companyType, payerId;
    // Looks up the previous year's row (BasisYearNo - 1 as text) on the PRIMARY index and reads
    // its company type and payer ID.
    if (wwTablePara.FindKey({Value::Text(std::to_string(state_.BasisYearNo - 1))})) {
        companyType = wwTablePara.FieldByName("COMPANY_TYPE").AsString();
        payerId = wwTablePara.FieldByName("PAYER_ID").AsString();
    }
    // FindKey leaves the table on the basis year row when found, and every binding on wwTablePara
    // then refers to that row.
    if (!wwTablePara.FindKey({Value::Text(y)})) {
        // A view-only user cannot create the year row, so the show fails and the dialog closes
        // (see showEvent).
        if (viewOnly) throw db::Error("IRAS Parameter not defined!. Please update the setup.");
        EnsureYearRow(companyType, payerId);
    }
    if (viewOnly) {
        FillPeriodLists();
        LoadControls();
        for (const auto& b : bindings_) {
            // Line edits become read-only rather than disabled. Every bound widget gets the
            // view-only tooltip.
            if (auto* e = qobject_cast<QLineEdit*>(b->widget)) e->setReadOnly(true);
            else b->widget->setEnabled(false);
            b->widget->setToolTip(shell::kViewOnlyTip);
        }
        return;
    }

    // Defaults are written before the period lists are built and before the widgets are loaded, so
    // the widgets show the filled values.
    FillDefaults();

    FillPeriodLists();
    // A stored cut-off is the user's; only an empty one gets December.
    if (wwTablePara.FieldByName("CONVERTPERIOD").AsString().empty()) {
        // Posted at once, before the INCLUDE2 warning is installed, so this default raises no box.
        // At close the field is cleared again unless IS_CONVERTED is "T".
        wwTablePara.Edit();
        wwTablePara.FieldByName("CONVERTPERIOD").SetAsString(y + "12");
        wwTablePara.Post();
    }

    // Runs over the filtered rows only: the basis year's other-allowance lines.
    NormaliseOtherAllowanceMarks();

    // From here on, every post of the year row warns when INCLUDE2 is "T". The warning does not
    // stop the post.
    wwTablePara.BeforePost = [this](db::Dataset& ds) { wwTableParaBeforePost(ds); };
    LoadControls();
}

void TFormParam::EnsureReferenceRow()
{
    try {
        // The new row gets the reference year and INCLUDE2 set to "T".
        wwQueryRef.Append();
        wwQueryRef.FieldByName("YEAR").SetAsString(shell::ReferenceParaYear);
        wwQueryRef.FieldByName("INCLUDE2").SetAsString("T");
        wwQueryRef.Post();
    } catch (const db::Error&) {
        // Another user may have made it a moment ago: take his.
        wwQueryRef.Cancel();
        wwQueryRef.Close();
        wwQueryRef.Open();
        // If the row is still missing after the reopen, the original error goes on to showEvent.
        if (wwQueryRef.IsEmpty()) throw;
    }
}

void TFormParam::EnsureYearRow(const std::string&, const std::string&)
{
    shell::EnsureYearParameterRow(wwTablePara, state_);
}

// Writes the shared year-parameter defaults into the basis year row.
void TFormParam::FillDefaults() { shell::FillYearParameterDefaults(wwTablePara, state_); }

void TFormParam::FillPeriodLists()
{
    // Every period combo is rebuilt with the twelve periods of the basis year. For basis year Y
    // the entries are Y01 to Y12, with the period code as each entry's data.
    for (QComboBox* c : {wwDBComboBox5, wwDBComboBox6, wwDBComboBox7, wwDBComboBox8, wwDBComboBox9, wwDBComboBox3}) {
        c->clear();
        for (int m = 1; m <= 12; ++m) {
            const QString p = Q(state_.BasisYear + TwoDigits(m));
            c->addItem(p, p);
        }
    }
}

// Each NSP combo gets a two-column model of the year's allowance codes and descriptions, shown in
// a table popup.
void TFormParam::FillNspLookups()
{
    for (QComboBox* c : {wwDBLookupCombo1, wwDBLookupCombo2}) {
        auto* model = new QStandardItemModel(0, 2, c);
        model->setHorizontalHeaderLabels({"Code", "Description"});
        // A blank first row, so that a code can be taken off again.
        auto addRow = [model](const QString& code, const QString& desc) {
            auto* item = new QStandardItem(code);
            // The code is kept in Qt::UserRole, the role that findData and currentData use by
            // default, so bindings read and match the code.
            item->setData(code, Qt::UserRole);
            model->appendRow({item, new QStandardItem(desc)});
        };
        // Choosing the blank first entry writes an empty code, which ControlChanged turns into a
        // null field.
        addRow({}, {});
        for (wwQueryNSP.First(); !wwQueryNSP.Eof(); wwQueryNSP.Next())
            addRow(Q(wwQueryNSP.FieldByName("ALLOW_CODE").AsString()), Q(wwQueryNSP.FieldByName("DESC").AsString()));
        auto* view = new QTableView(c);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->verticalHeader()->hide();
        view->horizontalHeader()->setStretchLastSection(true);
        view->setShowGrid(false);
        // The combo shows column 0, the code. The description appears only in the popup.
        c->setModel(model);
        c->setView(view);
        view->resizeColumnsToContents();
        // Widens the popup so both columns fit.
        view->setMinimumWidth(view->horizontalHeader()->length() + 24);
    }
}

// Makes every listed allowance's IS_VOL one of "T", "E" or "O". Changed rows are posted inside one
// transaction.
void TFormParam::NormaliseOtherAllowanceMarks()
{
    db::Query& q = wwQueryAllow;
    // The transaction is opened at the first row that needs a change. When nothing changes, no
    // transaction is opened.
    std::optional<db::TransactionScope> tx;
    for (q.First(); !q.Eof(); q.Next()) {
        const std::string vol = q.FieldByName("IS_VOL").AsString();
        std::string mark = vol;
        // An "F" is replaced by a mark from the upper-cased code: "tran" gives "T", "ENTE" gives
        // "E", any other code gives "O".
        if (vol == "F") {
            const std::string code = Upper(q.FieldByName("ALLOW_CODE").AsString());
            mark = code == "TRAN" ? "T" : code == "ENTE" ? "E" : "O";
        } else if (vol != "T" && vol != "E" && vol != "O") {
            mark = "O";
        }
        // Rows already carrying a valid mark are left untouched.
        if (mark == vol) continue;
        if (!tx) tx.emplace(q.connection());
        q.Edit();
        q.FieldByName("IS_VOL").SetAsString(mark);
        q.PostOrCancel();
    }
    // Committed only when at least one row was changed.
    if (tx) tx->Commit();
}

// ---------------------------------------------------------------- handlers

void TFormParam::wwDBComboBox3CloseUp()
{
    // Sets BONUS_FROM to the month after the chosen supplementary bonus period, only while
    // PAID_1997_1998 is "T".
    if (state_.ViewOnly()) return;
    if (!wwTablePara.Active() || wwTablePara.FieldByName("PAID_1997_1998").AsString() != "T") return;
    // The entries are January to December of the basis year, in order.
    const int entry = wwDBComboBox3->currentIndex();
    // December (entry 11) is skipped because it would give month 13. For example, entry 2 (March)
    // gives BONUS_FROM = basis year + "04".
    if (entry < 0 || entry >= 11) return;
    // The change stays in edit state until it is posted at close.
    wwTablePara.Edit();
    wwTablePara.FieldByName("BONUS_FROM").SetAsString(state_.BasisYear + TwoDigits(entry + 2));
    // Reloaded so the bonus period combos show the new BONUS_FROM.
    LoadControls();
}

void TFormParam::DBCheckBox4Click()
{
    if (!wwTablePara.Active() || state_.ViewOnly()) return;
    wwTablePara.Edit();
    // Unticking also clears INCLUDE1. Ticking leaves INCLUDE1 as it was.
    if (!DBCheckBox4->isChecked()) wwTablePara.FieldByName("INCLUDE1").SetAsString("F");
    LoadControls();
}

void TFormParam::DBCheckBox1Click()
{
    if (!wwTablePara.Active() || state_.ViewOnly()) return;
    wwTablePara.Edit();
    // INCLUDE2 is reset to "F" on every click of this box, whether it ends ticked or not.
    wwTablePara.FieldByName("INCLUDE2").SetAsString("F");
    LoadControls();
}

// Informs the user only; the post goes ahead whatever is answered.
void TFormParam::wwTableParaBeforePost(db::Dataset& ds)
{
    if (ds.FieldByName("INCLUDE2").AsString() == "T")
        ui::CurrentDialogs().Information("IRAS recommended to exclude the BONUS'CPF for Bonus paid in year " +
                                         Q(state_.AssessmentYear) + "!");
}

void TFormParam::GTForm1GTOnKeyDown(int key)
{
    if (key != Qt::Key_F10) return;
    // Reveals the hidden rows and moves item 2 below the period panels.
    ShowHiddenItems(true);
    DBCheckBox7->setVisible(true);
    // The revealed rows need room the window did not have.
    layout()->invalidate();
    layout()->activate();
    // The window only grows, to at least its new size hint, and never shrinks.
    resize(size().expandedTo(sizeHint()));
}

void TFormParam::keyPressEvent(QKeyEvent* event)
{
    // F10 is consumed here. Every other key goes to QDialog, where Esc rejects and so passes
    // through done's checks.
    if (event->key() == Qt::Key_F10) {
        GTForm1GTOnKeyDown(event->key());
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------- close

bool TFormParam::FormCloseQuery()
{
    // A view-only user's pending edits are cancelled, and the dialog always closes.
    if (state_.ViewOnly()) {
        // Nothing of his is saved, and no check stops him leaving.
        for (db::Dataset* ds : std::initializer_list<db::Dataset*>{&wwTablePara, &wwQueryAllow, &wwQueryRef})
            if (ds->Active()) ds->Cancel();
        return true;
    }
    ui::Dialogs& dlg = ui::CurrentDialogs();
    // Becomes false only when the user chooses to go back and fill item 5.
    bool canClose = true;
    // When item 5 is kept open, the save question is skipped and the pending edits stay for the
    // user's return.
    bool item5Kept = false;
    db::Table& t = wwTablePara;
    if (t.Active()) {
        // Pending date text is written before any check reads the fields.
        FlushDateEdits();
        auto text = [&](const char* name) { return t.FieldByName(name).AsString(); };

        if (!OneOf(text("COMPANY_TYPE"), kValidCompanyTypes)) {
            dlg.Error("Invalid Type of Organisation!");
            // Returning here leaves the row's pending edits unsaved and unasked, and the dialog
            // stays open.
            return false;
        }
        if (!OneOf(text("PAYER_ID"), kValidPayerIds)) {
            dlg.Error("Invalid Payer ID!");
            return false;
        }
        // A missing date or one outside the basis year only informs the user; the close goes on.
        const core::Date approval = t.FieldByName("DIRECTOR_APPROVAL").AsDate();
        if (ZeroDate(approval) || approval.year() != state_.BasisYearNo)
            dlg.Information("DIRECTOR APPROVAL date must within basis year !");
        // When the database is not converted, any cut-off period is cleared. That edit goes
        // through the save question below, and FormShow writes the December default again next
        // time.
        if (text("IS_CONVERTED") != "T") {
            if (!text("CONVERTPERIOD").empty()) {
                t.Edit();
                t.FieldByName("CONVERTPERIOD").Clear();
            }
        } else if (text("CONVERTPERIOD").empty()) {
            // A converted database needs a cut-off period before the dialog can close.
            dlg.Error("Please enter cut off period for converted database !");
            return false;
        }
        const core::Date declared = t.FieldByName("1998_BONUS_DECLARED").AsDate();
        // Checked only when a date is set; a wrong year only informs the user.
        if (!ZeroDate(declared) && declared.year() != state_.BasisYearNo)
            dlg.Information("Bonus Date must be within year " + Q(state_.BasisYear));
        // Answering no sets INCOME_TAX back to "F" and posts it at once, before the save question.
        if (text("INCOME_TAX") == "T" && !dlg.Confirm("Are you sure the employees Income Tax Borne By employer ?")) {
            t.Edit();
            t.FieldByName("INCOME_TAX").SetAsString("F");
            t.Post();
        }
        auto blank = [](QLineEdit* e) { return shell::TrimRightStr(e->text().toStdString()).empty(); };
        // Item 5 counts as blank when any of its three edits is empty after trailing blanks are
        // trimmed.
        if (blank(DBEdit1) || blank(DBEdit2) || blank(DBEdit3)) {
            if (dlg.Confirm("Please ensured Item 5 are filled before proceed! Do you want to proceed?")) {
                DBEdit1->setFocus();
                canClose = false;
                item5Kept = true;
            } else {
                // No declarant, no program: the close goes on and the program ends
                // once this handler has saved what it saves.
                terminateRequested_ = true;
            }
        }
    }
    // Both the year row and the allowance rows are saved, or both are cancelled, on one answer.
    if (!item5Kept && (Editing(wwTablePara) || Editing(wwQueryAllow))) {
        if (dlg.Confirm("Save Record ? ")) {
            if (Editing(wwTablePara)) wwTablePara.Post();
            if (Editing(wwQueryAllow)) wwQueryAllow.Post();
        } else {
            if (Editing(wwTablePara)) wwTablePara.Cancel();
            if (Editing(wwQueryAllow)) wwQueryAllow.Cancel();
        }
    }
    // The reference row's pending change is posted without a question.
    if (Editing(wwQueryRef)) wwQueryRef.Post();
    // Ended last: once the event loops are told to quit, no box could be answered.
    if (terminateRequested_ && OnTerminateApplication) OnTerminateApplication();
    // When the program is to end, this is still true, so the dialog closes as the loops quit.
    return canClose;
}

// Runs the close checks before every close of a successful show, whether by the Close button, Esc
// or the window frame.
void TFormParam::done(int r)
{
    // A dialog that was never shown, or whose show failed, closes without checks.
    if (shown_ && !showFailed_) {
        bool ok = false;
        try {
            ok = FormCloseQuery();
        } catch (const db::Error& e) {
            // A database error during the checks is shown and keeps the dialog open, since ok
            // stays false.
            ui::CurrentDialogs().Error(QString::fromStdString(e.what()));
        }
        // The widgets are reloaded in every case, so values the checks changed, such as
        // CONVERTPERIOD or INCOME_TAX, appear if the dialog stays open.
        LoadControls();
        if (!ok) return;
    }
    QDialog::done(r);
}
