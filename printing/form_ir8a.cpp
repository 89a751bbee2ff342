/*
 * Lays out and fills the Form IR8A and its customised EA variant, one page for each row of a query
 * that joins an employee's work rows with his particulars and service record. The constructor lays
 * out every report once. OpenForSelection or OpenForEmployee then rebuilds and opens
 * wwQueryEmployee, and each value cell is a closure that reads the current row through S, M, D or
 * Irdx() when the band prints, so one layout serves every employee. The LayOut steps share a Pen
 * and pass the running vertical position from one section to the next. The customised form is the
 * same layout, renamed and drawn closer together beneath an address block. PrintIr8aForm serves
 * the preview of a selection, and Ir8aPdfForm renders one employee at a time, always with the IR8E
 * heading.
 */
#include "printing/form_ir8a.h"

#include <algorithm>
#include <cstdlib>

#include "platform/report/format.h"
#include "platform/run/reporter.h"
#include "printing/ir8a_cells.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "platform/ui/qt_text.h"

namespace printing {

using core::Currency;
using report::Align;
using report::Element;
using report::FontSpec;

namespace {

using ui::Q;

// The select list that every statement starts with. It has no FROM of its own: StatementHead
// follows it with AddWorkRowScope, which supplies the rest. NATIONALITY and OCCUPATION_CODE are
// aliases, and the cells ask for them by those names (ppDBText45 and ppDBText8). "TYPE" is quoted
// here and in every clause below that names it.
constexpr const char* kSelectList[] = {
    "SELECT EMPLOYEE.EMP_NO, EMPLOYEE.EMP_NAME, EMPLOYEE.ADDR1, EMPLOYEE.ADDR2, EMPLOYEE.ADDR3,",
    " EMPLOYEE.POSTAL_CODE, EMPLOYEE.SECTION_CODE, EMPLOYEE.COMPANY_CODE, EMPLOYEE.PAY_GROUP,",
    " EMPLOYEE.INCOME_TAX_AC_NO, EMPLOYEE.PR_APPROVE_DATE, EMPLOYEE.EMP_PASS_AC_NO, EMPLOYEE.FUND_AC_NO,",
    " EMPLOYEE.PASSPORT_NO, EMPLOYEE.NEW_IC, EMPLOYEE.TERMINATION_DATE, EMPLOYEE.LAST_PAYMENT_DATE,",
    " EMPLOYEE.HIRED_DATE, EMPLOYEE.DOB, EMPLOYEE.MARITAL_STATUS, EMPLOYEE.SEX, EMPLOYEE.CATEGORY_CODE,",
    " EMPLOYEE.COST_CENTRE_CODE, EMPLOYEE.DEPARTMENT_CODE, EMPLOYEE.NATIONAL_CODE AS NATIONALITY,",
    " EMPSERV.OCCUPATION AS OCCUPATION_CODE, EMPSERV.LEN_OF_SVS_YRS, EMPSERV.LEN_OF_SVS_MTH,",
    " IR8AR.BONUS, IR8AR.GROSSWAGE, IR8AR.ENTERAMT, IR8AR.TRANSAMT, IR8AR.OTHERAMT, IR8AR.FUNDAMT,",
    " IR8AR.ISSINDA, IR8AR.ISCDAC, IR8AR.ISMOSQ, IR8AR.MOSQ, IR8AR.ISEUCF, IR8AR.ISCOMC, IR8AR.OTHER_FUND,",
    " IR8AR.NSPAMT, IR8AR.GRATUITYAMT, IR8AR.GRATUITY1, IR8AR.GRATUITY2, IR8AR.GRATUITY3, IR8AR.GRATUITY4,",
    " IR8AR.GRATUITY5, IR8AR.RETIREAMT, IR8AR.PENSIONAMT, IR8AR.COMMISSIONAMT, IR8AR.TOTAL,",
    " IR8AR.VALUEINKIND, IR8AR.PAIDCPF, IR8AR.DIRECTORFEE, IR8AR.VARIANCE, IR8AR.CPFEE, IR8AR.FOOD,",
    " IR8AR.PAYMENT_IN_LIEU, IR8AR.PROFIT_BEFORE_2003, IR8AR.LEAVEPAY, IR8AR.VOLEMPEE, IR8AR.VOLEMPER,",
    " IR8AR.PROFIT, IR8AR.\"TYPE\", IR8AR.BATCH_IND",
};

// The customised EA form's names of the Form IR8A's cells.
const std::map<QString, QString> kCustomNames = {
    {"ppDBText14", "ppDBText216"}, {"ppDBText20", "ppDBText220"}, {"ppDBText21", "ppDBText221"},
    {"ppDBText22", "ppDBText222"}, {"ppDBText26", "ppDBText243"}, {"ppDBText88", "ppDBText244"},
    {"ppDBText90", "ppDBText246"}, {"ppDBText89", "ppDBText245"}, {"ppDBText91", "ppDBText247"},
    {"ppDBText92", "ppDBText248"}, {"ppDBText27", "ppDBText226"}, {"ppDBText32", "ppDBText231"},
    {"ppDBText34", "ppDBText233"}, {"ppDBText35", "ppDBText234"}, {"ppDBText5", "ppDBText238"},
    {"ppDBText23", "ppDBText223"}, {"ppDBText24", "ppDBText224"}, {"ppDBText25", "ppDBText225"},
    {"ppDBText33", "ppDBText232"}, {"ppDBText46", "ppDBText235"}, {"ppDBText143", "ppDBText257"},
    {"ppDBText29", "ppDBText228"}, {"ppDBText30", "ppDBText229"}, {"ppDBText31", "ppDBText230"},
    {"ppLabelGROSS", "plbl245"},   {"ppLabel40", "plbl185"},      {"ppDBText43", "ppDBText242"},
    {"plbl3", "plbl281"},          {"ppLabel309", "plbl282"},     {"ppLabel22", "plbl167"},
    {"ppDBTextINS", "ppDBText256"}, {"ppLabel2", "plbl154"},      {"ppLabel1", "plbl224"},
    {"ppLabelEMPNO", "plbl253"},   {"ppLabel85", "plbl241"},      {"ppLabel3", "plbl153"},
    {"ppLabel188", "plbl289"},     {"ppLabel12", "plbl160"},      {"ppDBText19", "ppDBText240"},
    {"ppDBText7", "ppDBText211"},  {"ppDBText45", "ppDBText258"}, {"ppDBText8", "ppDBText212"},
    {"ppDBText4", "ppDBText209"},  {"ppDBText10", "ppDBText213"}, {"ppDBText11", "ppDBText214"},
    {"ppDBText15", "ppDBText217"}, {"ppDBText16", "ppDBText219"}, {"ppDBText17", "ppDBText218"},
    {"ppDBText28", "ppDBText227"}, {"ppDBText142", "ppDBText252"}, {"ppDBText144", "ppDBText253"},
    {"ppDBText145", "ppDBText254"}, {"pdbtxtRETRENCH_APPROVED", "ppDBText255"},
    {"ppDBText141", "ppDBText251"}, {"ppLabel306", "plbl271"},    {"ppDBText18", "ppDBText239"},
    {"ppLabelCPFBORNE", "plbl252"}, {"ppDBTextCPFBORNE", "ppDBText241"}, {"ppLabel64", "plbl203"},
    {"ppLabel80", "plbl211"},      {"ppLabel81", "plbl212"},      {"ppLabel82", "plbl213"},
    {"ppLabel83", "plbl214"},      {"ppLabel89", "plbl218"},      {"ppSystemVariable1", "ppSystemVariable10"},
    // The choices struck out by the same rules as on the Form IR8A.
    {"ppLabelNRIC", "plbl246"},    {"ppLabelFIN", "plbl247"},     {"ppLabelMOSQ1", "plbl254"},
    {"ppLabelCOMC", "plbl207"},    {"ppLabelSINDA", "plbl232"},   {"ppLabelCDAC", "plbl233"},
    {"ppLabelECF", "plbl234"},     {"ppLabelOFund", "plbl235"},   {"ppLabelMTH", "plbl179"},
    {"ppLabelONETIME", "plbl180"}, {"ppLabelCPFIND", "plbl200"},  {"ppLabel62", "plbl201"},
};

// Order keys indexed by the dialog's sort choice, from 0 (employee number) to 7 (section, then
// name). OpenForSelection maps any index outside 0..7 to 0. The last two have no leading blank
// because the prefix built before them already ends in one, or in a comma.
constexpr const char* kSortKeys[] = {
    " employee.emp_no",
    " employee.emp_name",
    " employee.department_code,employee.emp_name",
    " employee.category_code,employee.emp_name",
    " employee.new_ic",
    " employee.INCOME_TAX_AC_NO",
    "employee.cost_centre_code,employee.emp_name",
    "employee.section_code,employee.emp_name",
};

}  // namespace

// Lays out every report once, when the form is made. ppReport1 and ppReportCustomization share
// LayOutForm and differ only in the custom flag. Whatever the layout reads from choices_ at this
// point (the IR8E heading, the department box, the fund kind) stays fixed for the form's life.
// Only what the closures read is looked up again at print time.
TFormIR8A::TFormIR8A(db::Connection& conn, const shell::TSignInState& state, const PrintChoices& choices,
                     run::Reporter& reporter)
    : Ir8aWorkRowForm(conn, state, choices, reporter)
{
    printerName_ = shell::DefaultPrinterName();
    for (report::Report* r : {&ppReport1, &ppReport2, &ppReport3}) r->PrinterName = Q(printerName_);
    LayOutForm(ppReport1, false);
    LayOutForm(ppReportCustomization, true);
    LayOutFormE();
    LayOutMedisave();
    LayOutRemuneration();
}

// Picks the report to preview from the dialog's kind. The landscape IR8A always uses ppReport4.
// FORM E uses ppReport4 over several companies and ppReport2 for one. Medisave uses ppReport3.
// Every other kind uses the customised EA form or the plain Form IR8A, by the check box.
report::Report& TFormIR8A::Chosen()
{
    switch (choices_.reportKind) {
    case kind::Ir8aLandscape:
        return ppReport4;
    case kind::FormE:
        return state_.MultiCompany ? ppReport4 : ppReport2;
    case kind::Medisave:
        return ppReport3;
    default:
        return choices_.customisedEA.checked ? ppReportCustomization : ppReport1;
    }
}

// Rebuilds the query's SQL from nothing: it closes first, so a query left open by an earlier call
// is reset, then clears and writes the select list and the scope. For one employee it adds a
// :EMP_NO condition whose parameter the caller must bind before Open.
void TFormIR8A::StatementHead(db::Query& q, bool oneEmployee)
{
    q.Close();
    q.SqlClear();
    for (const char* line : kSelectList) q.SqlAdd(line);
    // A selection takes the user's and query filters; the one employee of the record does not.
    AddWorkRowScope(q, state_, !oneEmployee);
    // OpenForEmployee binds EMP_NO after it has added its own order clause.
    if (oneEmployee) q.SqlAdd("AND (EMPLOYEE.EMP_NO =:EMP_NO)");
}

// Opens the dialog's whole selection for the preview. An employee with both a current-year and a
// supplementary row comes out as two consecutive rows, and so as two consecutive forms.
void TFormIR8A::OpenForSelection()
{
    db::Query& q = wwQueryEmployee;
    StatementHead(q, false);
    AddSelectionClauses(q, choices_);
    // FORM E lists rows of every type, so the two type filters apply only to the other kinds. When
    // both boxes are on, supplementaryOnly wins, because it is tested first.
    const bool formE = choices_.reportKind == kind::FormE;
    if (!formE) {
        if (choices_.supplementaryOnly.On())
            q.SqlAdd(" AND ( IR8AR.\"TYPE\" = 'L'  )");
        else if (choices_.currentYearOnly.On())
            q.SqlAdd(" AND ( IR8AR.\"TYPE\" = 'C'  )");
    }
    std::string order = "order by ";
    // FORM E puts its listing's grouping columns ahead of the chosen key. For example, FORM E for
    // one company with sortIndex 1 gives 'order by  IR8AR."TYPE" , employee.emp_name,
    // EMPLOYEE.EMP_NO, IR8AR."TYPE"'. For other kinds the chosen key comes straight after 'order
    // by '.
    if (formE) order += state_.MultiCompany ? " EMPLOYEE.COMPANY_CODE,EMPLOYEE.DEPARTMENT_CODE," : " IR8AR.\"TYPE\" ,";
    // A negative or too large sort index falls back to index 0, the employee number, so kSortKeys
    // is never read out of range.
    const int sort = choices_.sortIndex >= 0 && choices_.sortIndex < 8 ? choices_.sortIndex : 0;
    // An employee's rows together (the listing's employee group), his
    // current-year page before his supplementary one.
    q.SqlAdd(order + kSortKeys[sort] + ", EMPLOYEE.EMP_NO, IR8AR.\"TYPE\"");
    shell::ApplyTablePassword(q);
    q.Open();
    // The remuneration listing of FORM E goes by company and department
    // with their headings; the checking kind's never breaks.
    byCompany_ = formE && state_.MultiCompany;
    // Every report is passed, not only the one Chosen will pick, so that any of them can be shown
    // from this same open query.
    Opened({&ppReport1, &ppReportCustomization, &ppReport2, &ppReport3, &ppReport4});
}

// Opens one employee's rows for the PDF run, ordered by TYPE, so a 'C' row comes before an 'L'
// row. There are no selection clauses or type filters, and StatementHead(true) leaves out the
// user's and query filters. Returns false when the employee has no row.
bool TFormIR8A::OpenForEmployee(const std::string& empNo)
{
    db::Query& q = wwQueryEmployee;
    StatementHead(q, true);
    q.SqlAdd("order by IR8AR.\"TYPE\"");
    q.ParamByName("EMP_NO").SetAsString(empNo);
    shell::ApplyTablePassword(q);
    q.Open();
    Opened({&ppReport1, &ppReportCustomization, &ppReport2, &ppReport3, &ppReport4});
    return hasRows_;
}

// The run's employee list comes from the shared work-row helper, so no query of this form needs to
// be open to get it.
std::vector<std::string> TFormIR8A::RunEmployees() { return WorkRowRunEmployees(conn_, state_, choices_); }

// Prints the text NA in place of a zero amount, as the deductions heading asks for items that do
// not apply. For example, Currency() gives "NA", and 1234.5 with "#,##0.00" gives "1,234.50".
QString TFormIR8A::Na(const char* picture, Currency amount) const
{
    if (amount == Currency()) return "NA";
    return report::FormatNumber(QString(picture), amount);
}

// EmployeeTaxReference chooses the shown reference from NRIC, tax account, employment pass and
// passport number. This method only turns its result into report text.
QString TFormIR8A::TaxReference() const
{
    return Q(EmployeeTaxReference(S("NEW_IC"), S("INCOME_TAX_AC_NO"), S("EMP_PASS_AC_NO"), S("PASSPORT_NO")));
}

// Looks up the text for a code of a category (DEP, NAT and OCU are used below) through CodeText.
QString TFormIR8A::Code(const std::string& category, const std::string& code) const
{
    return Q(CodeText(category, code));
}

// Traced: caddr3 "WEST" with postal "100" gives "WEST POSTAL CODE (100)" with the caption and
// "WEST (100)" without it. An empty caddr3 with the caption gives "POSTAL CODE (100)" with no
// leading blank. An empty postal code gives the line alone.
QString EmployerAddressLine3(const std::string& caddr3, const std::string& postal, bool postalCaption)
{
    if (postal.empty()) return Q(caddr3);
    if (!postalCaption) return Q(caddr3) + " (" + Q(postal) + ")";
    // A blank between the address and the caption, so that they do not run together.
    return Q(caddr3) + (caddr3.empty() ? "" : " ") + "POSTAL CODE (" + Q(postal) + ")";
}

// What every section of the form draws with: the band, its width, the
// form's fonts and the cell makers.
struct TFormIR8A::Pen {
    // The form whose members the closures read; the Pen itself lives only during LayOutForm.
    TFormIR8A& form;
    report::Band& d;
    // The band's printable width in millimetres. The amount column and the full-width boxes are
    // placed from it.
    double W;
    // custom is the customised EA layout, and ir8e is the IR8E heading box. ir8eHides is IR8E on
    // the plain form only; that form drops the signature line and the footer notes.
    bool custom, ir8e, ir8eHides;
    const FontSpec small{"Arial", 7};
    const FontSpec normal{"Arial", 8};
    const FontSpec bold{"Arial", 8, true};
    const FontSpec heading{"Arial", 14, true};

    // The default font repeats normal because a default argument cannot name a non-static member.
    Element& label(const QString& name, double x, double y, double w, const QString& text,
                   const FontSpec& f = FontSpec{"Arial", 8})
    {
        return d.AddLabel(name, {x, y, w, 4}, text, f);
    }
    // Value cells default to the monospaced Courier New 9, so figures line up. The getter runs at
    // print time, against the query's current row.
    Element& text(const QString& name, double x, double y, double w, std::function<QString()> get,
                  Align a = Align::Left, const FontSpec& f = FontSpec{"Courier New", 9})
    {
        return d.AddText(name, {x, y, w, 4}, std::move(get), f, a);
    }
    // Every amount sits in one right-aligned column, 34 wide from W-36 to W-2, so the amounts of
    // all sections line up under one another.
    Element& amount(const QString& name, double y, std::function<QString()> get)
    {
        return text(name, W - 36, y, 34, std::move(get), Align::Right);
    }
    // Captures a pointer to the form, not to the Pen, because the closure is kept in the band long
    // after LayOutForm returns.
    std::function<QString()> na(const char* col, const char* pic) const
    {
        const TFormIR8A* f = &form;
        return [f, col, pic] { return f->Na(pic, f->M(col)); };
    }
    // "NA" on a supplementary row as well as when zero.
    std::function<QString()> naSupp(const char* col, const char* pic) const
    {
        const TFormIR8A* f = &form;
        // For example, a supplementary row with a transport allowance of 200 still shows NA.
        return [f, col, pic] { return f->Supplementary() ? QString("NA") : f->Na(pic, f->M(col)); };
    }
};

// The height of a line of the income and deduction items.
constexpr double kLineStep = 4.6;

// Lays out one full-page form in the Detail band. Each section takes the y where the one before
// ended and returns where the next starts, so a section that grows or moves shifts everything
// below it. On the customised form the whole form is then renamed and squeezed to fit under the
// address block.
void TFormIR8A::LayOutForm(report::Report& r, bool custom)
{
    r.DocumentName = "IR8A Report";
    r.Page.paper = report::PageSetup::PaperByName("A4");
    r.Page.landscape = false;
    r.Page.margins = QMarginsF(8, 6, 8, 6);

    report::Band& d = r.Detail;
    d.fixedHeight = true;
    d.printCount = 1;
    // Without a work row there is no form to fill: no blank page.
    d.beforePrint = [this] { return hasRows_; };
    // The band is just under the printable height, so each row's form takes one page.
    d.height = r.Page.PrintableMm().height() - 1;
    const double W = r.Page.PrintableMm().width();

    // Read once, here: a change to the heading box after construction does not reach the title
    // texts or the footer chosen below.
    const bool ir8e = choices_.ir8eHeading.checked;
    // The IR8E variant hides the return's own lines on the Form IR8A; the
    // customised form keeps them and only changes its title lines and note.
    Pen p{*this, d, W, custom, ir8e, ir8e && !custom};

    // The address block is drawn first at the band's top and returns its height, 22. The form's
    // own cells are still placed from y 0 and are moved down by top afterwards.
    const double top = custom ? LayOutAddressBlock(p) : 0;
    // The first cell of the form proper, so that the renaming and squeezing below leave the
    // address block's cells alone.
    const size_t firstOfForm = d.elements.size();
    double y = LayOutTitle(p);
    y = LayOutParticulars(p, y);
    y = LayOutIncome(p, y);
    y = LayOutOtherIncome(p, y);
    y = LayOutLumpSum(p, y);
    y = LayOutBenefitsAndTotal(p, y);
    y = LayOutTaxBorne(p, y);
    y = LayOutDeductions(p, y);
    y = LayOutDeclaration(p, y);

    // A form's captions and values are never cut short at their box (a
    // name or an address shortened without a sign); only the free-text
    // remarks keep to the line the form gives them.
    static const QStringList kClipped = {"ppDBText142", "ppDBText144", "LUMPSUM_DESC1", "LUMPSUM_DESC2"};
    for (Element& e : d.elements)
        if (e.kind == Element::Kind::Text && !e.wordWrap && !kClipped.contains(e.name)) e.autoSize = true;

    if (!custom) return;
    // The customised form carries its own copies of the cells, and makes
    // room for the address block by drawing the form's lines closer.
    const double k = std::min(1.0, (d.height - top) / y);
    for (size_t i = firstOfForm; i < d.elements.size(); ++i) {
        Element& e = d.elements[i];
        // Cells named in kCustomNames take the customised form's names; any other cell keeps its
        // Form IR8A name.
        auto renamed = kCustomNames.find(e.name);
        if (renamed != kCustomNames.end()) e.name = renamed->second;
        const bool box = e.kind == Element::Kind::Rect || e.kind == Element::Kind::Fill;
        // Every y becomes top + y·k; for example, y 100 with k 0.9 and top 22 lands at 112. Text
        // keeps its height so its font still fits, while rectangles and fills shrink their height
        // along with the lines around them.
        e.rect = QRectF(e.rect.x(), top + e.rect.y() * k, e.rect.width(), box ? e.rect.height() * k : e.rect.height());
    }
}

// The customised form's address block above the form: its height.
double TFormIR8A::LayOutAddressBlock(Pen& p)
{
    report::Band& d = p.d;
    const double W = p.W;
    const FontSpec& normal = p.normal;
    const FontSpec caption{"Arial", 8, true};
    d.AddLabel("ppLabelCompanyName", {0, 0, 24, 4}, "Company Name :", caption);
    d.AddText("ppLabel189", {32, 0, 84, 4}, [this] { return Q(company_); }, normal);
    d.AddLabel("ppLabelEmployeeName", {0, 4, 32, 4}, "Employee Name(No) :", caption);
    // Name and number on one line, for example "NAME (E01)".
    d.AddText("ppDBText203", {32, 4, 78, 4}, [this] { return Q(S("EMP_NAME")) + " (" + Q(S("EMP_NO")) + ")"; },
              normal);
    // The department cells are laid out only when the box is checked at construction. A later
    // change adds or removes nothing.
    if (choices_.department.checked) {
        d.AddLabel("ppLabelDepartment", {110, 0, 22, 4}, "Department :", caption);
        d.AddText("pdbtxtDEPARTMENT_CODE", {132, 0, W - 132, 4},
                  [this] { return Code("DEP", S("DEPARTMENT_CODE")); }, normal);
    }
    d.AddLabel("ppLabelAddress", {0, 8, 16, 4}, "Address :", caption);
    d.AddText("HeaderADDR1", {32, 8, W - 32, 4}, [this] { return Q(S("ADDR1")); }, normal);
    // The third address line with its postal code in brackets, used by both lines below.
    auto addr3 = [this] {
        const std::string postal = S("POSTAL_CODE");
        return Q(S("ADDR3")) + (postal.empty() ? QString() : " (" + Q(postal) + ")");
    };
    // The address lines close up. With ADDR2 empty, the second line shows ADDR3 and the third
    // stays blank; otherwise the lines show ADDR2 and then ADDR3.
    d.AddText("pdbtxtADDR1", {32, 12, W - 32, 4}, [this, addr3] {
        return S("ADDR2").empty() ? addr3() : Q(S("ADDR2"));
    }, normal);
    d.AddText("pdbtxtADDR2", {32, 16, W - 32, 4}, [this, addr3] {
        return S("ADDR2").empty() ? QString() : addr3();
    }, normal);
    d.AddLine("ppLineAddressBlock", {0, 20.5, W, 0});
    // 22 leaves 1.5 mm below the rule at 20.5 before the form's first line.
    return 22;
}

// The top line, the title and the lines under it: where the particulars start.
double TFormIR8A::LayOutTitle(Pen& p)
{
    report::Band& d = p.d;
    const double W = p.W;
    const FontSpec& small = p.small;
    const FontSpec& normal = p.normal;
    const FontSpec& bold = p.bold;
    const FontSpec& heading = p.heading;
    const std::string& assessment = state_.AssessmentYear;
    const bool ir8e = p.ir8e;
    const bool custom = p.custom;
    // Top line and title.
    p.text("ppLabel2", 0, 0, 60, [ir8e] { return QString(ir8e ? "FORM IR8E" : "FORM IR8A"); }, Align::Left, heading)
        .rect.setHeight(7);
    // The year at the top right: the basis year on a supplementary row, otherwise the assessment
    // year.
    p.text("ppLabel1", W - 40, 0, 38, [this] { return Q(Supplementary() ? state_.BasisYear : state_.AssessmentYear); },
         Align::Right, heading)
        .rect.setHeight(7);
    // Read at print time, so the employee-number box takes effect without laying out again. When
    // the box is off the cell prints blank.
    p.text("ppLabelEMPNO", 62, 1, 60, [this] {
        return choices_.employeeNumber.checked ? "Employee No : " + Q(S("EMP_NO")) : QString();
    }, Align::Left, normal);
    p.text("ppLabel85", 62, 5, 40, [this] { return QString(Supplementary() ? "Supplimentary" : ""); }, Align::Left, bold);
    d.AddFill("ppShape3", {0, 9, W, 5});
    // A supplementary row reports the year before the basis year, so a basis year N prints "31 Dec
    // N-1". atoi gives 0 for a year that is not a number, and the line then ends in -1.
    d.AddText("ppLabel3", {1, 9.5, W - 2, 4}, [this] {
        const std::string y = Supplementary() ? std::to_string(std::atoi(state_.BasisYear.c_str()) - 1) : state_.BasisYear;
        return "Return of Employee's Remuneration for the year ended 31 Dec " + Q(y);
    }, FontSpec{"Arial", 9, true}).color = report::kWhite;

    double y = 15;
    // There are three variants. The customised form with IR8E keeps the three-line layout but says
    // the income need not be reported. Any form without IR8E shows the usual instructions. Only
    // the plain IR8E form puts its notice in one wrapped label, 8 high.
    if (custom && ir8e) {
        p.label("ppLabel4", 0, y, W, "Fill in this form and give it to your employee/pensioner by 1 Mar " + Q(assessment) +
                                       " for his submission together with his Income Tax Return", bold);
        p.label("ppLabel66", 0, y + 4, W, "The income and deductions printed on this statement are NOT REQUIRED to be reported in your tax form.", small);
        p.label("ppLabel67", 0, y + 7.5, W, "It will be automatically included in your Income Tax Notice of Assessment.  This statement is for your retention", small);
    } else if (!ir8e || custom) {
        p.label("ppLabel4", 0, y, W, "Fill in this form and give it to your employee/pensioner by 1 Mar " + Q(assessment) +
                                       " for his submission together with his Income Tax Return", bold);
        p.label("ppLabel66", 0, y + 4, W, "This Form will take about 10 minutes to complete. Please get ready the employee's personal particulars and details of his/her", small);
        p.label("ppLabel67", 0, y + 7.5, W, "employment income. Kindly read the explanatory notes when completing this form.", small);
    } else {
        d.AddLabel("ppLabelIR8E", {0, y, W, 8}, "The income and deductions printed on this statement are NOT REQUIRED to be reported in your tax form.  It will be automatically included in your Income Tax Notice of Assessment.  This statement is for your retention.", small).wordWrap = true;
    }
    // All three variants take the same 12 mm, so the sections below do not move with the heading.
    y += 12;
    return y;
}

// The tax references, the employee's particulars and the employment dates.
double TFormIR8A::LayOutParticulars(Pen& p, double y)
{
    report::Band& d = p.d;
    const double W = p.W;
    const FontSpec& small = p.small;
    const FontSpec& normal = p.normal;
    // Tax references and particulars.
    d.AddRect("ppShapeParticulars", {0, y, W, 35});  // the third address line inside
    p.label("ppLabel7", 1, y + 1, 60, "Employer's Tax Ref.No./ UEN");
    p.text("ppDBText19", 62, y + 1, 60, [this] { return Q(coReg_); });
    p.label("ppLabel10", 1, y + 6, 45, "Employee's Tax Ref. No : * ");
    // Struck out unless the condition holds when printed: an NRIC holder keeps *NRIC and has FIN
    // struck, and anyone else the reverse.
    p.label("ppLabelNRIC", 46, y + 6, 12, "*NRIC").onPrint = StruckUnless([this] { return NricHolder(S("NEW_IC")); });
    p.label("ppLabel11", 58, y + 6, 3, "/");
    p.label("ppLabelFIN", 61, y + 6, 50, "FIN(Foreign Identification No.)").onPrint =
        StruckUnless([this] { return !NricHolder(S("NEW_IC")); });
    p.text("ppLabel12", 112, y + 6, 70, [this] { return TaxReference(); });
    p.label("ppLabel13", 1, y + 11, 70, "Full Name of Employee as per NRIC/FIN");
    p.label("ppLabel14", 84, y + 11, 22, "Date of Birth");
    p.label("ppLabel15", 107, y + 11, 15, "Sex");
    p.label("ppLabel16", 124, y + 11, 25, "Nationality");
    p.text("EMP_NAME", 1, y + 15, 80, [this] { return Q(S("EMP_NAME")); });
    p.text("DOB", 84, y + 15, 22, [this] { return report::FormatDate(u"dd/mm/yyyy", D("DOB")); });
    // Any SEX other than "M", blank included, prints Female.
    p.text("ppDBText7", 107, y + 15, 16, [this] { return QString(S("SEX") == "M" ? "Male" : "Female"); });
    p.text("ppDBText45", 124, y + 15, W - 125, [this] { return Code("NAT", S("NATIONALITY")); }, Align::Left, normal);
    p.label("ppLabel17", 1, y + 20, 40, "Residential Address");
    p.label("ppLabel18", 140, y + 20, 30, "Designation");
    p.text("ADDR1", 1, y + 24, 135, [this] { return Q(S("ADDR1")); });
    p.text("ADDR2", 1, y + 27.5, 135, [this] { return Q(S("ADDR2")); });
    p.text("ppDBText8", 140, y + 24, W - 141, [this] { return Code("OCU", S("OCCUPATION_CODE")); }, Align::Left, normal);
    // The third address line sits under the second, at y+31, still inside the 35 high box drawn
    // above.
    y += 31;
    p.text("ppDBText4", 1, y, 135, [this] {
        QString s = Q(S("ADDR3"));
        const std::string postal = S("POSTAL_CODE");
        if (!postal.empty())
            s += choices_.postalCode.checked ? "  Postal Code (" + Q(postal) + ")" : "  (" + Q(postal) + ")";
        return s;
    });
    y += 5;

    // Employment dates.
    p.label("ppLabel19", 1, y, 110, "If employment commenced and/or ceased during the year, state :");
    p.label("ppLabel20", 1, y + 3.5, 110, "(See paragraph 7 of the Explanatory Notes)", small);
    p.label("ppLabel21", 112, y, 32, "Date of Commencement", small);
    p.label("ppLabel23", 146, y, W - 146, "Date of *Cessation/Overseas Posting", small);
    p.text("ppDBText10", 112, y + 4, 32, [this] { return CommencementText(); });
    p.text("ppDBText11", 146, y + 4, 34, [this] { return CessationText(); });
    y += 9;
    return y;
}

// Income items a) to c).
double TFormIR8A::LayOutIncome(Pen& p, double y)
{
    report::Band& d = p.d;
    const double W = p.W;
    const FontSpec& small = p.small;
    const FontSpec& normal = p.normal;
    const FontSpec& bold = p.bold;
    const std::string& basis = state_.BasisYear;
    const bool custom = p.custom;
    // Income.
    d.AddFill("ppShapeIncome", {0, y, W, 4.5});
    d.AddLabel("ppLabel24", {1, y + 0.3, 40, 4}, "INCOME", bold).color = report::kWhite;
    d.AddLabel("ppLabel25", {W - 10, y + 0.3, 8, 4}, "$", bold).color = report::kWhite;
    y += 5.5;
    p.label("ppLabelA", 1, y, 5, "a)");
    p.label("ppLabel26", 7, y, 100, "Gross Salary, Fees, Leave Pay, Wages and Overtime Pay : ");
    p.text("ppLabel22", 110, y, 45, [this] { return LessNspText(); }, Align::Left, normal);
    // Gross wage uses the "#,##0.00" picture; most other amounts use "##,##0.00".
    p.amount("ppLabelGROSS", y, [this] { return Na("#,##0.00", M("GROSSWAGE")); });
    y += kLineStep;
    p.label("ppLabelB", 1, y, 5, "b)");
    p.label("ppLabel27", 7, y, 15, "Bonus");
    // The plain form names the basis year in the caption. The customised form prints a year for
    // each row in the cell that follows.
    if (!custom) {
        p.label("ppLabel28", 22, y, 120, "(non-contractual bonus paid in " + Q(basis) + " and/or contractual bonus)", small);
    } else {
        // The year the bonus was declared: last year's for the supplementary
        // row, else the director's approval or the year's declaration.
        p.label("ppLabel28", 22, y, 44, "(non-contractual bonus declared on ", small);
        p.text("ppDBText215", 66, y, 9, [this] {
            // Blank when there is no bonus, so no year is printed beside an NA amount.
            if (M("BONUS") == Currency()) return QString();
            core::Date when = Supplementary()               ? bonusDeclared1997_
                              : !Irdx().directorApproval.isNull() ? Irdx().directorApproval
                                                                  : bonusDeclared1998_;
            return report::FormatDate(u"yyyy", when);
        }, Align::Left, small);
        p.text("plbl171", 75, y, 90, [this] {
            if (!Supplementary()) return QString(" and/or contractual bonus)");
            // A basis year N gives "... rendered in  N-1)", with two blanks before the year.
            return " and/or contractual bonus for servises rendered in  " +
                   QString::number(std::atoi(state_.BasisYear.c_str()) - 1) + ")";
        }, Align::Left, small);
    }
    p.amount("ppDBText14", y, p.na("BONUS", "##,##0.00"));
    y += kLineStep;
    p.label("ppLabelC", 1, y, 5, "c)");
    p.label("ppLabel29", 7, y, 25, "Director's fees");
    p.label("ppLabel30", 32, y, 65, "approved at the company's AGM / EGM on", small);
    p.text("ppDBText15", 98, y, 30, [this] {
        // Left blank on supplementary rows and when there is no fee. The date comes from the
        // stored paraDirectorApproval_, not from the row.
        if (Supplementary() || M("DIRECTORFEE") == Currency()) return QString();
        return report::FormatDate(u"dd/mm/yyyy", paraDirectorApproval_);
    });
    p.amount("ppDBText20", y, p.na("DIRECTORFEE", "##,##0.00"));
    y += kLineStep;
    return y;
}

// Income item d), the others: 1 to 3, allowances, commission and pension.
double TFormIR8A::LayOutOtherIncome(Pen& p, double y)
{
    const FontSpec& normal = p.normal;
    const bool custom = p.custom;
    p.label("ppLabelD", 1, y, 5, "d)");
    p.label("ppLabel31", 7, y, 20, "Others : ");
    if (custom) {
        // The employee's CPF borne by the employer (never on the Form IR8A).
        p.text("ppLabelCPFBORNE", 30, y, 80, [this] {
            // Both the caption and the amount are blank when VOLEMPER is zero, so the line shows
            // nothing at all, not NA.
            return M("VOLEMPER") == Currency() ? QString() : QString("Employees Portion of CPF borne by Employer");
        }, Align::Left, normal);
        p.amount("ppDBTextCPFBORNE", y, [this] {
            return M("VOLEMPER") == Currency() ? QString() : report::FormatNumber(u"##,##0.00", M("VOLEMPER"));
        });
    }
    y += kLineStep;
    // Room for an allowance in the millions beside each caption.
    p.label("ppLabel32", 7, y, 40, "1. Allowances : (i) Transport$");
    p.text("ppDBText23", 47, y, 22, p.naSupp("TRANSAMT", "#,##0.00"), Align::Right);
    p.label("ppLabel33", 71, y, 27, " (ii) Entertainment$");
    p.text("ppDBText24", 98, y, 22, p.naSupp("ENTERAMT", "#,##0.00"), Align::Right);
    p.label("ppLabel34", 122, y, 18, "(iii) Others$");
    p.text("ppDBText25", 140, y, 22, p.naSupp("OTHERAMT", "#,##0.00"), Align::Right);
    // Sums the three allowances and passes the sum through Na alone, so it shows NA only when the
    // sum is zero, whatever the row's type. For example, 100 + 50 + 0 prints 150.00.
    p.amount("ppLabel40", y, [this] { return Na("##,##0.00", M("OTHERAMT") + M("ENTERAMT") + M("TRANSAMT")); });
    y += kLineStep;
    p.label("ppLabel35", 7, y, 48, "2. Gross Commission for the period ");
    // false for the cell before "to" and true for the one after it.
    p.text("ppDBText16", 55, y, 14, [this] { return CommissionPeriodText(false); });
    p.label("ppLabel36", 70, y, 5, "to");
    p.text("ppDBText17", 75, y, 14, [this] { return CommissionPeriodText(true); });
    p.label("ppLabel37", 90, y, 2, "*");
    // Makes one predicate for each choice code, so each label's StruckUnless asks
    // CommissionChoicePlain about its own code, "M" or "O".
    auto commPlain = [this](const char* code) { return [this, code] { return CommissionChoicePlain(code); }; };
    p.label("ppLabelMTH", 92, y, 12, "Monthly").onPrint = StruckUnless(commPlain("M"));
    p.label("ppLabel38", 104, y, 2, "/");
    p.label("ppLabelONETIME", 106, y, 40, " other than monthly payment ").onPrint = StruckUnless(commPlain("O"));
    p.amount("ppDBText21", y, p.na("COMMISSIONAMT", "##,##0.00"));
    y += kLineStep;
    p.label("ppLabel39", 7, y, 30, "3. Pension $ ");
    p.amount("ppDBText22", y, p.na("PENSIONAMT", "##,##0.00"));
    return y + kLineStep;
}

// Income item d) 4: the lump sum payment, its parts, approval, reason and basis.
double TFormIR8A::LayOutLumpSum(Pen& p, double y)
{
    const double W = p.W;
    const FontSpec& small = p.small;
    const FontSpec& normal = p.normal;
    p.label("ppLabel41", 7, y, 120, "4.Lump sum payment (See paragraph 12d (II) of the Explanatory Notes)");
    // The parts below map to GRATUITY columns out of order: 1 gratuity, 3 notice pay, 4 ex-gratia,
    // 5 others and 2 compensation for loss of office. The approval lines depend on GRATUITY2
    // alone.
    p.amount("ppDBText26", y, p.na("GRATUITYAMT", "##,##0.00"));
    y += kLineStep;
    p.label("ppLabel42", 10, y, 20, "Gratuity $", small);
    p.text("ppDBText88", 30, y, 22, p.na("GRATUITY1", "##,##0.00"), Align::Right, normal);
    p.label("ppLabel43", 54, y, 20, "Notice Pay $", small);
    p.text("ppDBText89", 74, y, 22, p.na("GRATUITY3", "##,##0.00"), Align::Right, normal);
    p.label("ppLabel44", 98, y, 28, "Ex-gratia payment $", small);
    p.text("ppDBText91", 126, y, 22, p.na("GRATUITY4", "##,##0.00"), Align::Right, normal);
    y += 3.8;
    p.label("ppLabel45", 10, y, 40, "Others (please state nature) $", small);
    p.text("ppDBText92", 50, y, 22, p.na("GRATUITY5", "##,##0.00"), Align::Right, normal);
    p.label("ppLabel46", 74, y, 42, "Compensation for loss of office $", small);
    p.text("ppDBText90", 116, y, 22, p.na("GRATUITY2", "##,##0.00"), Align::Right, normal);
    y += 3.8;
    p.label("ppLabel47", 10, y, 50, "Approval obtained from IRAS : Yes/No.........", small);
    p.text("ppDBText145", 60, y, 10, [this] {
        // The approval shows only beside a compensation amount. Any value other than "Y" or "N"
        // prints blank.
        if (M("GRATUITY2") == Currency()) return QString();
        const std::string& a = Irdx().retrenchApproved;
        return QString(a == "Y" ? "Yes" : a == "N" ? "No" : "");
    }, Align::Left, normal);
    p.label("ppLabel48", 74, y, 40, "Date of approval ...................", small);
    p.text("pdbtxtRETRENCH_APPROVED", 114, y, 25, [this] {
        return M("GRATUITY2") == Currency() ? QString() : report::FormatDate(u"DD/MM/YYYY", Irdx().retrenchDate);
    }, Align::Left, normal);
    y += 3.8;
    p.label("ppLabel49", 10, y, 28, "Reason for payment: ", small);
    p.text("ppDBText144", 38, y, 120, [this] {
        const std::string& t = Irdx().gratuityRemark;
        // A stored "NA" prints blank rather than as the letters, the same as on a supplementary
        // row.
        return Supplementary() || t == "NA" ? QString() : Q(t);
    }, Align::Left, normal);
    y += 3.8;
    p.label("ppLabel50", 10, y, 28, "Length of service : ", small);
    p.text("ppDBText141", 38, y, 14, [this] {
        // Years of service print only when some gratuity is paid and the hide box is off. "0.##"
        // drops trailing zeros, so 12.5 prints "12.5" and 3 prints "3".
        if (!AnyGratuity() || choices_.noServiceYears.checked) return QString();
        return report::FormatNumber(u"0.##", wwQueryEmployee.FieldByName("LEN_OF_SVS_YRS").AsFloat());
    }, Align::Right, normal);
    // Beside the years: "YR(S)" with a gratuity and "NA" without one; both are blank when the hide
    // box is checked.
    p.text("ppLabel306", 52, y, 14, [this] {
        if (choices_.noServiceYears.checked) return QString();
        return QString(AnyGratuity() ? " YR(S) " : "NA ");
    }, Align::Left, small);
    p.label("ppLabel51", 70, y, 45, "Basis of arriving at the payment: ", small);
    p.text("LUMPSUM_DESC1", 115, y, W - 116, [this] { return Q(Irdx().lumpSum1); }, Align::Left, small);
    y += 3.8;
    p.label("ppLabel52", 10, y, 70, "(Give details separately if space is insufficient)", small);
    p.text("LUMPSUM_DESC2", 80, y, W - 81, [this] { return Q(Irdx().lumpSum2); }, Align::Left, small);
    return y + kLineStep;
}

// Income item d) 5 to 9, the retirement benefits, funds and benefits in
// kind, and the total of d).
double TFormIR8A::LayOutBenefitsAndTotal(Pen& p, double y)
{
    const double W = p.W;
    const FontSpec& small = p.small;
    p.label("ppLabel53", 7, y, 150, "5. Retirement benefits including gratuities/pension/commutation of pension/lump sum payments, etc from", small);
    p.amount("ppDBText27", y, p.na("RETIREAMT", "##,##0.00"));
    y += 3.8;
    p.label("ppLabel54", 10, y, 52, "Pension/Provident Fund : Name of Fund ", small);
    p.text("ppDBText28", 62, y, 50, [this] { return Supplementary() ? QString() : Q(Irdx().fundDesc); }, Align::Left, small);
    y += 3.8;
    p.label("ppLabel55", 10, y, 50, " (Amount accrued up to 31 Dec 1992  $  ", small);
    // The accrued amounts come from Irdx(), not from the row, and print NA on supplementary rows
    // as well as when zero.
    p.text("ppDBText29", 60, y, 22, [this] { return Supplementary() ? QString("NA") : Na("#,##0.00", Irdx().accrued1); }, Align::Right, small);
    p.label("ppLabel56", 82, y, 3, ")", small);
    p.label("ppLabel57", 86, y, 40, " Amount accrued from 1993 :    ", small);
    p.text("ppDBText30", 126, y, 22, [this] { return Supplementary() ? QString("NA") : Na("#,##0.00", Irdx().accrued2); }, Align::Right, small);
    y += kLineStep;
    p.label("ppLabel58", 7, y, 150, "6. Contributions made by employer to any Pension/Provident  Fund constituted outside Singapore ", small);
    // The employer's overseas fund contribution also comes from Irdx(), with the same NA rule as
    // the accrued amounts.
    p.amount("ppDBText31", y, [this] { return Supplementary() ? QString("NA") : Na("##,##0.00", Irdx().fundPaidEmployer); });
    y += 3.8;
    p.label("ppLabel59", 10, y, 150, " (see paragraph 12d (III)  of the Explanatory Notes. Give details separately if tax concession is applicable) : ", small);
    y += 3.8;
    p.text("ppDBText142", 10, y, 150, [this] {
        const std::string& t = Irdx().remark;
        return Supplementary() || t == "NA" ? QString() : Q(t);
    }, Align::Left, small);
    y += kLineStep;
    p.label("ppLabel60", 7, y, 100, "7. Excess/Voluntary contribution to CPF by employer");
    p.amount("ppDBText32", y, p.na("VARIANCE", "##,##0.00"));
    y += 3.8;
    p.label("ppLabel61", 10, y, 150, "(less amount refunded/to be refunded)  (See paragraph 12d (IV) of the Explanatory Notes and complete Form IR8S)", small);
    y += kLineStep;
    p.label("ppLabel63", 7, y, 150, "8. Gains and profits from Employee Stock Option (ESOP)/ Other forms of Employee Share Ownership (ESOW) Plans", small);
    p.amount("ppDBText33", y, p.naSupp("PROFIT", "##,##0.00"));
    y += 3.8;
    p.label("ppLabel65", 10, y, 150, "(See paragraph 12d (V) of the Explanatory Notes and complete Appendix 8B)", small);
    y += kLineStep;
    p.label("ppLabel69", 7, y, 40, "9. Value of Benefits-in-kind");
    p.label("ppLabel70", 47, y, 110, "(See paragraphs 13 to 17 of the Explanatory Notes and complete Appendix 8A) : ", small);
    p.amount("ppDBText34", y, p.na("VALUEINKIND", "##,##0.00"));
    y += kLineStep;
    p.label("ppLabel71", 100, y, 50, "TOTAL ( items d1 to d9)", p.bold);
    // The rule over the total spans the amount column exactly (W-36, 34 wide) and sits half a
    // millimetre above the figure.
    p.d.AddLine("ppLineTotal", {W - 36, y - 0.5, 34, 0});
    p.amount("ppDBText35", y, p.na("TOTAL", "##,##0.00"));
    y += kLineStep + 1;
    return y;
}

// Income item e): the employee's income tax borne by the employer.
double TFormIR8A::LayOutTaxBorne(Pen& p, double y)
{
    const FontSpec& small = p.small;
    p.label("ppLabelE", 1, y, 5, "e)");
    p.label("ppLabel72", 7, y, 70, "Employee's Income Tax borne by employer ?");
    // Irdx().incomeTax decides first: "F" prints YES, "P" or "H" blank, and "N" NO. Any other
    // value falls back to the parameter, where "T" gives YES and anything else NO.
    p.text("ppDBText18", 80, y, 10, [this] {
        const std::string& t = Irdx().incomeTax;
        if (t == "F") return QString("YES");
        if (t == "P" || t == "H") return QString();
        if (t == "N") return QString("NO");
        return QString(paraIncomeTax_ == "T" ? "YES" : "NO");
    });
    y += 3.8;
    p.label("ppLabel73", 7, y, 150, "If yes and fully borne by employer, DO NOT enter any amount in (i) and (ii) ", small);
    y += 3.8;
    // Takes a pointer to a member of Additional, so one closure maker serves both amounts. Its
    // "0.00" picture has no thousands separator, unlike most amounts.
    auto borne = [this](Currency Additional::*amt) {
        return [this, amt] {
            const Currency a = Irdx().*amt;
            return Supplementary() || a == Currency() ? QString("NA") : report::FormatNumber(u"0.00", a);
        };
    };
    p.label("ppLabel74", 7, y, 150, "(i) If tax is partially borne by employer, state the amount of employment income for which tax is borne by employer", small);
    p.amount("plbl3", y, borne(&Additional::incBorneEr));
    y += 3.8;
    p.label("ppLabel75", 7, y, 150, "(ii) If a fixed amount of tax is borne by employee, state the amount borne by employee", small);
    p.amount("ppLabel309", y, borne(&Additional::incBorneEe));
    y += kLineStep + 1;
    return y;
}

// The deductions: CPF or the designated fund, donations, mosque fund, life insurance.
double TFormIR8A::LayOutDeductions(Pen& p, double y)
{
    report::Band& d = p.d;
    const double W = p.W;
    const FontSpec& small = p.small;
    const FontSpec& bold = p.bold;
    // Deductions.
    d.AddFill("ppShapeDeductions", {0, y, W, 4.5});
    d.AddLabel("ppLabel76", {1, y + 0.3, 140, 4}, "DEDUCTIONS (Enter 'NA' for items that are not applicable)", bold).color =
        report::kWhite;
    y += 5.5;
    p.label("ppLabel77", 1, y, 62, "EMPLOYEE'S COMPULSORY  contribution to *  ");
    // Captured by value when laying out. With 0, CPF stays unstruck only while CPFEE is non-zero;
    // with 1, the designated fund stays unstruck. With any other value both are struck through.
    const int fundKind = choices_.fundKind;
    p.label("ppLabelCPFIND", 63, y, 8, "CPF").onPrint =
        StruckUnless([this, fundKind] { return fundKind == 0 && M("CPFEE") != Currency(); });
    p.label("ppLabel78", 71, y, 2, "/");
    p.label("ppLabel62", 73, y, 50, "Designated Pension/Provident Fund").onPrint =
        StruckUnless([fundKind] { return fundKind == 1; });
    p.amount("ppDBText5", y, p.na("CPFEE", "##,##0.00"));
    y += 3.8;
    p.label("ppLabel79", 7, y, 40, "( less amount refunded/", small);
    p.label("ppLabel84", 47, y, 20, "to be refunded)", small);
    p.label("ppLabel86", 70, y, 22, "Name of Fund :", small);
    p.text("ppLabel64", 92, y, 70, [fundKind] {
        return QString(fundKind == 0 ? "CENTRAL PROVIDENT FUND" : "Designated Pension/Provident Fund");
    }, Align::Left, small);
    y += 3.8;
    p.label("ppLabel87", 7, y, 180, "Please apply the CPF rates published by the CPF Board. Do not include excess or voluntary CPF contributions, voluntary", small);
    p.label("ppLabel88", 7, y + 3, 180, "Medisave contributions, Minimum Sum top-ups and SRS contributions in this item.", small);
    y += 7;
    p.label("ppLabel90", 1, y, 18, "Donations");
    p.label("ppLabel94", 19, y, 38, "deducted through salaries for ", small);
    p.label("ppLabel95", 57, y, 2, "*", small);
    // Each donation choice stays unstruck only when its flag column holds exactly "X".
    p.label("ppLabelMOSQ1", 59, y, 30, " Yayasan Mendaki Fund ", small).onPrint = StruckUnless([this] { return S("ISMOSQ") == "X"; });
    p.label("ppLabel96", 89, y, 2, "/", small);
    p.label("ppLabelCOMC", 91, y, 36, "Community Chest of Singapore", small).onPrint = StruckUnless([this] { return S("ISCOMC") == "X"; });
    y += 3.8;
    p.label("ppLabel97", 19, y, 2, "/", small);
    p.label("ppLabelSINDA", 21, y, 9, "SINDA", small).onPrint = StruckUnless([this] { return S("ISSINDA") == "X"; });
    p.label("ppLabel98", 30, y, 2, "/", small);
    p.label("ppLabelCDAC", 32, y, 8, "CDAC", small).onPrint = StruckUnless([this] { return S("ISCDAC") == "X"; });
    p.label("ppLabel99", 40, y, 2, "/", small);
    p.label("ppLabelECF", 42, y, 7, "ECF", small).onPrint = StruckUnless([this] { return S("ISEUCF") == "X"; });
    p.label("ppLabelOFund", 49, y, 40, "/Other tax exempt donations", small).onPrint =
        StruckUnless([this] { return OtherDonationsApply(M("OTHER_FUND")); });
    p.amount("ppDBText46", y, p.naSupp("FUNDAMT", "##,##0.00"));
    y += kLineStep;
    p.label("ppLabel100", 1, y, 22, "Contributions");
    p.label("ppLabel101", 23, y, 90, "deducted through salaries for Mosque Building Fund ", small);
    // The mosque fund uses "0.00", so a large amount shows no thousands separator.
    p.amount("ppDBText43", y, [this] { return Na("0.00", M("MOSQ")); });
    y += kLineStep;
    p.label("ppLabel102", 1, y, 90, "Life insurance premiums deducted through salaries ");
    // Always NA: no column feeds the life insurance line.
    p.amount("ppDBTextINS", y, [] { return QString("NA"); });
    y += kLineStep + 1;
    return y;
}

// The employer's declaration and the footer.
double TFormIR8A::LayOutDeclaration(Pen& p, double y)
{
    report::Band& d = p.d;
    const double W = p.W;
    const FontSpec& small = p.small;
    const FontSpec& normal = p.normal;
    const FontSpec& bold = p.bold;
    const std::string& assessment = state_.AssessmentYear;
    const bool ir8e = p.ir8e;
    const bool ir8eHides = p.ir8eHides;
    const bool custom = p.custom;
    // Declaration.
    d.AddRect("ppShapeDeclaration", {0, y, W, 30});
    p.label("ppLabel103", 1, y + 1, 120, "DECLARATION (See paragraph 4 of the Explanatory Notes)", bold);
    p.label("ppLabel104", 1, y + 6, 40, "Name of Employer");
    p.text("ppLabel80", 42, y + 6, W - 43, [this] { return Q(company_); });
    p.label("ppLabel105", 1, y + 10.5, 40, "Address of Employer");
    p.text("ppLabel81", 42, y + 10.5, W - 43, [this] { return Q(caddr1_); }, Align::Left, normal);
    p.text("ppLabel82", 42, y + 14, W - 43, [this] { return Q(caddr2_); }, Align::Left, normal);
    p.text("ppLabel83", 42, y + 17.5, W - 43, [this] {
        return EmployerAddressLine3(caddr3_, cpostal_, choices_.postalCode.checked);
    }, Align::Left, normal);
    p.label("ppLabel106", 1, y + 22, 70, "Name of authorised person making the declaration ", small);
    p.text("AUTHORISED_PERSON", 1, y + 25.5, 70, [this] { return Q(authorised_); }, Align::Left, normal);
    p.label("ppLabel107", 75, y + 22, 30, "Designation", small);
    p.text("DESIGNATION", 75, y + 25.5, 45, [this] { return Q(designation_); }, Align::Left, normal);
    p.label("ppLabel108", 122, y + 22, 20, "Tel.No.", small);
    p.text("ppLabel89", 122, y + 25.5, 25, [this] { return Q(ctel_); }, Align::Left, normal);
    // The plain IR8E form drops the signature line here and the footer notes below; the date and
    // the "(A)" mark still print.
    if (!ir8eHides) {
        p.label("ppLabel305", 150, y + 22, 20, "Signature", small);
        d.AddLine("ppLine6", {150, y + 29, 22, 0});
    }
    p.label("ppLabel109", 174, y + 22, 10, "Date", small);
    // The print date the user signed in with; the day it prints when none.
    p.text("ppSystemVariable1", 174, y + 25.5, W - 175, [this] {
        return report::FormatDate(u"DD/MM/YYYY", state_.PrintDate.isNull() ? core::Date::Today() : state_.PrintDate);
    }, Align::Left, normal);
    y += 31;

    // Footer.
    if (!ir8eHides) {
        p.label("ppLabel91", 0, y, 30, "IR8A(1/" + Q(assessment) + ")", small);
        p.label("ppLabel92", 40, y, 120, "There are penalties for failing to give a return or furnishing an incorrect or late return.", small);
        p.label("ppLabel93", 0, y + 3.5, 40, "  * Delete if not applicable", small);
        // On the customised form the computer-generated note follows the IR8E box and is shown
        // only without it. On the plain form it follows the remove-statement box.
        const bool note = custom ? !ir8e : !choices_.removeStatement.checked;
        if (note)
            p.label("ppLabel68", 40, y + 3.5, 120, "This is a computer generated document, no signature is required.", small);
    }
    // Prints "(A)" after the form number for rows whose BATCH_IND is "A" or "R". It is laid out
    // even when the footer label before it is not.
    p.text("ppLabel188", 30, y, 8, [this] {
        const std::string b = S("BATCH_IND");
        return QString(b == "A" || b == "R" ? "(A)" : "");
    }, Align::Left, small);
    y += 7;
    return y;
}

// Opens the dialog's selection and hands the chosen report to the preview. It returns nothing at
// all, not an empty preview, when the selection has no rows.
std::optional<PrintedReport> PrintIr8aForm(FormContext& ctx)
{
    // Shared ownership, because the page source keeps the form alongside its report after this
    // function has returned.
    auto form = std::make_shared<TFormIR8A>(ctx.conn, ctx.state, ctx.choices, ctx.reporter);
    form->OpenForSelection();
    if (!form->HasRows()) return std::nullopt;  // nothing selected: nothing to print
    PrintedReport out;
    // A whole company's forms are laid out as the preview asks for them: the
    // form and its statement go with the pages until the last is laid out.
    out.pages = report::PageSource::LaidOutOnDemand(form->Chosen(), form);
    out.printerName = form->PrinterName();
    out.previewCaption = TFormIR8A::kPreviewCaption;
    return out;
}

namespace {

// The stored PDFs are always the IR8E variant, whatever the heading box of
// the dialog says: the employee keeps them as his statement, not as a return.
PrintChoices WithIr8eHeading(PrintChoices c)
{
    c.ir8eHeading.checked = true;
    return c;
}

// One TFormIR8A serves the whole PDF run. Employees lists the employees once, and Render then
// reopens the query for each employee and closes it once that employee's document is built.
class Ir8aPdfForm : public PdfForm {
public:
    explicit Ir8aPdfForm(FormContext& ctx)
        : choices_(WithIr8eHeading(ctx.choices)), form_(ctx.conn, ctx.state, choices_, ctx.reporter)
    {
    }
    std::string Tag() const override { return "IR8A"; }
    EIrasFormType Type() const override { return EIrasFormType::IR8A; }
    std::vector<std::string> Employees() override { return form_.RunEmployees(); }
    std::optional<RenderedForm> Render(const std::string& empNo) override
    {
        // An employee with no row in scope gives no document.
        if (!form_.OpenForEmployee(empNo)) return std::nullopt;
        RenderedForm out;
        // The number is read back from the row, not copied from the argument.
        out.empNo = form_.wwQueryEmployee.FieldByName("EMP_NO").AsString();
        out.doc = form_.BuildForm();
        form_.wwQueryEmployee.Close();
        return out;
    }

private:
    const PrintChoices choices_;  // before the form, which keeps a reference to them
    TFormIR8A form_;
};

}  // namespace

std::unique_ptr<PdfForm> MakeIr8aPdfForm(FormContext& ctx) { return std::make_unique<Ir8aPdfForm>(ctx); }

// The form and listings entries both point to PrintIr8aForm. Which report is shown then depends on
// the kind in the choices, through Chosen.
void RegisterIr8aForms()
{
    ReportForms& f = RegisteredReportForms();
    f.Ir8aForm = PrintIr8aForm;
    f.Ir8aListings = PrintIr8aForm;
    f.Ir8aPdfs = MakeIr8aPdfForm;
}

}  // namespace printing
