/*
 * Builds the Appendix 8A benefits-in-kind report: one fixed-height detail page for each selected
 * employee who has a value in kind on a work row or a non-zero residence value. The constructor
 * reads the employer's details and lays out every band once. The cells get lambdas that read the
 * form's members only when a page prints. Before each page, PreparePage loads that employee's
 * IRDX8A record and IR8AREC lines and works out the item 2, item 3 and grand totals that the cells
 * show. Rows walks employees_, which OpenForSelection fills for the preview and OpenForEmployee
 * fills for each PDF, and Current() follows its position.
 */
#include "printing/form_appendix.h"

#include <memory>
#include <set>

#include "platform/core/date.h"
#include "platform/report/format.h"
#include "platform/report/page_source.h"
#include "platform/run/reporter.h"
#include "platform/ui/qt_text.h"
#include "printing/ir8a_work_row_form.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

namespace printing {

using core::Currency;
using report::Align;
using report::Element;
using report::FontSpec;
using ui::Q;

namespace {

// The ten other benefits of item 4 kept in two parts each (the second named with a "1").
constexpr const char* kPaired[] = {"INTEREST_PAYMENT", "LIFE_INSURANCE", "FREE_HOLIDAY", "EDUCATIOANL_EXPENSE",
                                   "NON_MONETORY_AWARD", "CLUD_FEE", "ASSET_GAIN", "VEHICLE_COST",
                                   "CAR_BENEFIT", "OTHER_BENEFIT"};
// Row h of item 2: the actual amounts, each with its box.
constexpr const char* kUtilities[] = {"PUBLICUTILITIES", "TEL", "PAGER", "SUITCASE", "GOLFBAG", "CAMERA", "SERVANT"};

// Shared by every amount cell, so the picture strings passed below decide how each amount prints.
QString Fmt(const char* picture, Currency c) { return report::FormatNumber(QString(picture), c); }

}  // namespace

// The report's rows: the accepted employees, one page each.
class TFormAppendix::Rows : public report::Pipeline {
public:
    // Holds a reference to employees_, so a later Accept that refills the vector is seen without
    // binding the pipeline again; First restarts at index 0.
    explicit Rows(const std::vector<Employee>& e) : e_(e) {}
    void First() override { i_ = 0; }
    // With no employees the pipeline is at its end at once and the report gets no detail page.
    bool Eof() const override { return i_ >= e_.size(); }
    void Next() override { ++i_; }
    // The index Current() reads; it is valid only while it is below the vector's size.
    size_t At() const { return i_; }

private:
    const std::vector<Employee>& e_;
    size_t i_ = 0;
};

// Construction already talks to the user: ReadParameters reports each missing parameter row
// through reporter_, before any employee is chosen.
TFormAppendix::TFormAppendix(db::Connection& conn, const shell::TSignInState& state, const PrintChoices& choices,
                             run::Reporter& reporter, bool pdf)
    : conn_(conn), state_(state), choices_(choices), reporter_(reporter), pdf_(pdf), record_(conn)
{
    // rows_ is bound to employees_ while the vector is still empty; it fills on the first Open
    // call.
    rows_ = std::make_unique<Rows>(employees_);
    ppReport1.Data = rows_.get();
    ReadParameters();
    // LayOut only builds cells; the company members read above are looked at by those cells when
    // pages print.
    LayOut();
}

TFormAppendix::~TFormAppendix() = default;

void TFormAppendix::ReadParameters()
{
    auto open = [](db::Query& q) {
        shell::ApplyTablePassword(q);
        q.Open();
    };
    auto takeAddress = [this](db::Query& q) {
        company_ = q.FieldByName("COMPANY").AsString();
        caddr1_ = q.FieldByName("CADDR1").AsString();
        caddr2_ = q.FieldByName("CADDR2").AsString();
        caddr3_ = q.FieldByName("CADDR3").AsString();
        cpostal_ = q.FieldByName("CPOSTAL_CODE").AsString();
    };
    // A sub-company's name and address are used only when the company runs several and a
    // sub-company code is set; with MultiCompany and an empty code, PAYPARA1 supplies them.
    const bool sub = state_.MultiCompany && !state_.SubCompanyCode.empty();
    if (sub) {
        db::Query q(conn_);
        q.SqlAdd("SELECT COMPANY, CADDR1, CADDR2, CADDR3, CPOSTAL_CODE FROM PAYPARA2 WHERE CODE = :CODE");
        q.ParamByName("CODE").SetAsString(state_.SubCompanyCode);
        open(q);
        // When the code has no PAYPARA2 row, the address stays empty: PAYPARA1 below does not fill
        // it in while sub is true.
        if (q.Eof()) reporter_.Information("Company Name not found !");
        else takeAddress(q);
    }
    {
        db::Query q(conn_);
        q.SqlAdd("SELECT COMPANY, CADDR1, CADDR2, CADDR3, CPOSTAL_CODE, CTEL_NO FROM PAYPARA1 WHERE \"YEAR\" = :YEAR");
        q.ParamByName("YEAR").SetAsString(state_.BasisYear);
        open(q);
        if (q.Eof()) {
            reporter_.Information("COMPANY Year NOT FOUND!");
        } else {
            if (!sub) takeAddress(q);
            ctel_ = q.FieldByName("CTEL_NO").AsString();  // the company's number, with a sub-company too
        }
    }
    {
        db::Query q(conn_);
        q.SqlAdd("SELECT AUTHORISED_PERSON, DESIGNATION FROM IR8APARA WHERE \"YEAR\" = :YEAR");
        q.ParamByName("YEAR").SetAsString(state_.BasisYear);
        open(q);
        if (q.Eof()) {
            reporter_.Information("IR8Apara Year NOT FOUND!");
        } else {
            authorised_ = q.FieldByName("AUTHORISED_PERSON").AsString();
            designation_ = q.FieldByName("DESIGNATION").AsString();
        }
    }
}

// Rebuilds q from scratch each time, so the same query object can be reused; the conditions below
// are appended with "and" to what AddWorkRowScope adds.
void TFormAppendix::AddScope(db::Query& q, bool oneEmployee, const std::string& empNo)
{
    q.Close();
    q.SqlClear();
    q.SqlAdd("select employee.cost_centre_code,employee.EMP_NO,employee.emp_name,employee.INCOME_TAX_AC_NO,"
             "employee.NEW_IC, SECTION_CODE, employee.EMP_PASS_AC_NO,employee.department_code,"
             "employee.category_code,IR8AR.ValueInKind");
    AddWorkRowScope(q, state_, true);
    // For one employee the chosen range is ignored; the selection keeps numbers from range.first
    // to range.last inclusive, then narrows by the employee, department and cost-centre lists.
    if (oneEmployee) {
        q.SqlAdd("and employee.emp_no = :empno1");
        q.ParamByName("empno1").SetAsString(empNo);
    } else {
        q.SqlAdd("and employee.emp_no >= :empno1 and employee.emp_no <= :empno2");
        q.ParamByName("empno1").SetAsString(choices_.range.first);
        q.ParamByName("empno2").SetAsString(choices_.range.last);
    }
    AddCodeListClause(q, "EMP_NO", choices_.employees);
    AddCodeListClause(q, "DEP", choices_.departments);
    AddCodeListClause(q, "CST", choices_.costCentres);
    // Outside the list: by cost centre and name. An employee's work rows together.
    q.SqlAdd(std::string(SortOrderLine(choices_.sortIndex, 6)) + ", employee.emp_no");
    shell::ApplyTablePassword(q);
}

// Looks only at the first IRDX8A row by REC_ID: false with no row or a zero value there, whatever
// later rows hold.
bool TFormAppendix::HasResidenceValue(const std::string& empNo)
{
    db::Query q(conn_);
    q.SqlAdd("SELECT RESIDENCE_VALUE FROM IRDX8A WHERE EMPCODE = :EMPCODE AND \"YEAR\" = :YEAR ORDER BY REC_ID");
    q.ParamByName("EMPCODE").SetAsString(empNo);
    q.ParamByName("YEAR").SetAsString(state_.BasisYear);
    shell::ApplyTablePassword(q);
    q.Open();
    return !q.Eof() && q.Fields(0).AsCurrency() != Currency();
}

// Works in two passes so one employee yields at most one page. The first walks the work rows in
// their sort order, keeping each employee's first row and noting any non-zero ValueInKind. The
// second keeps those with a value or a residence value. Returns the count kept; both lists are
// refilled, not appended to.
size_t TFormAppendix::Accept(db::Query& q)
{
    employees_.clear();
    employeeNos_.clear();
    std::set<std::string> seen;
    // An employee with a value in kind on a work row, or a residence value
    // in his record, gets one page, however many work rows he has.
    std::vector<Employee> candidates;
    std::set<std::string> withValue;
    for (q.Open(); !q.Eof(); q.Next()) {
        const std::string no = q.FieldByName("EMP_NO").AsString();
        // Noted before the duplicate check, so an employee whose first row has 0 and second row
        // 150 still counts, though his second row adds no candidate.
        if (q.FieldByName("ValueInKind").AsCurrency() != Currency()) withValue.insert(no);
        if (!seen.insert(no).second) continue;
        candidates.push_back({no, q.FieldByName("emp_name").AsString(), q.FieldByName("NEW_IC").AsString(),
                              q.FieldByName("INCOME_TAX_AC_NO").AsString(),
                              q.FieldByName("EMP_PASS_AC_NO").AsString()});
    }
    // Closed before the second pass, which opens a query of its own for each employee without a
    // value in kind.
    q.Close();
    for (Employee& e : candidates)
        if (withValue.count(e.empNo) || HasResidenceValue(e.empNo)) {
            employeeNos_.push_back(e.empNo);
            // Moved only after its number was copied, keeping employees_ and employeeNos_ in the
            // same order.
            employees_.push_back(std::move(e));
        }
    return employees_.size();
}

size_t TFormAppendix::OpenForSelection()
{
    db::Query q(conn_);
    AddScope(q, false, {});
    return Accept(q);
}

// True when the employee qualifies; employees_ then holds just him, as the scope matches one
// number.
bool TFormAppendix::OpenForEmployee(const std::string& empNo)
{
    db::Query q(conn_);
    AddScope(q, true, empNo);
    return Accept(q) > 0;
}

// The run's list is the one every per-employee run counts: the user's
// employees with work rows in the selection (those without benefits are
// skipped as they come), not every employee number in the range.
std::vector<std::string> TFormAppendix::RangeEmployees() { return WorkRowRunEmployees(conn_, state_, choices_); }

const std::vector<std::string>& TFormAppendix::Employees() const { return employeeNos_; }

// at() throws when the pipeline is past the end, so this holds only while a page is prepared or
// printed.
const TFormAppendix::Employee& TFormAppendix::Current() const { return employees_.at(rows_->At()); }

Currency TFormAppendix::M(const char* column) const
{
    return hasRecord_ ? record_.FieldByName(column).AsCurrency() : Currency();
}

std::string TFormAppendix::S(const char* column) const
{
    return hasRecord_ ? record_.FieldByName(column).AsString() : std::string();
}

int64_t TFormAppendix::I(const char* column) const
{
    return hasRecord_ ? record_.FieldByName(column).AsInteger() : 0;
}

// lines_ is walked in key order from first up to last inclusive. Row e's range E-1 to E-5 thus
// sums E-1, E-2, E-3, E-4 and E-5, though the table lists E-3 last; a key that sorts between the
// two bounds is added too.
Currency TFormAppendix::Ir8aRecSum(const std::string& first, const std::string& last) const
{
    Currency sum;
    for (auto it = lines_.lower_bound(first); it != lines_.end() && it->first <= last; ++it) sum += it->second.total;
    return sum;
}

QString TFormAppendix::SumIr8aRecRange(const std::string& first, const std::string& last) const
{
    return Fmt("#,##0.00", Ir8aRecSum(first, last));
}

// Empty for an absent code or zero units; the item's box in rows a to g is ticked exactly when
// this is not empty.
QString TFormAppendix::Ir8aRecUnitsText(const std::string& code) const
{
    auto it = lines_.find(code);
    if (it == lines_.end() || it->second.unit == Currency()) return {};
    return Fmt("0.00", it->second.unit);
}

// Runs as the detail band's beforePrint, once per employee page. It reloads record_ and lines_ for
// Current() and sets the three totals that the item 2, item 3 and grand total cells print. It
// always returns true, so no page is skipped.
bool TFormAppendix::PreparePage()
{
    CurrentEmpNo = Current().empNo;
    record_.Close();
    record_.SqlClear();
    record_.SqlAdd("SELECT * FROM IRDX8A WHERE EMPCODE=:EMPCODE AND \"YEAR\"=:YEAR ORDER BY REC_ID");
    record_.ParamByName("EMPCODE").SetAsString(CurrentEmpNo);
    record_.ParamByName("YEAR").SetAsString(state_.BasisYear);
    shell::ApplyTablePassword(record_);
    record_.Open();
    // hasRecord_ gates M, S and I, so an employee without an IRDX8A row prints zeros rather than
    // reading an empty query.
    hasRecord_ = !record_.Eof();

    lines_.clear();
    {
        db::Query q(conn_);
        q.SqlAdd("SELECT CODE, UNIT, TOTAL FROM IR8AREC WHERE EMPCODE=:EMPCODE AND \"YEAR\"=:YEAR AND REC_ID='O'");
        q.ParamByName("EMPCODE").SetAsString(CurrentEmpNo);
        q.ParamByName("YEAR").SetAsString(state_.BasisYear);
        shell::ApplyTablePassword(q);
        // A code on several rows keeps the last row's unit and total.
        for (q.Open(); !q.Eof(); q.Next())
            lines_[q.FieldByName("CODE").AsString()] = {q.FieldByName("UNIT").AsCurrency(),
                                                        q.FieldByName("TOTAL").AsCurrency()};
    }

    // Item 2 is the sum of its rows as they print: rows a to g with their
    // cents (cut with the others when rounding down), row h, and i to k.
    Currency lines;
    // Rows a to g are summed with their cents and rounded once: with rounding down, rows of 10.60
    // and 20.70 go in as RoundDownAmount(31.30), not as two amounts rounded apart. The utilities
    // and rows i to k are each rounded on their own.
    for (const BenefitRange& r : kBenefitRows) lines += Ir8aRecSum(r.first, r.last);
    FurnitureTotal = RoundDownAmount(lines);
    for (const char* c : kUtilities) FurnitureTotal += RoundDownAmount(M(c));
    for (const char* c : {"DRIVER", "UPKEEP", "TOTAL_BENEFIT"}) FurnitureTotal += RoundDownAmount(M(c));

    // Items 3a to 3e are added as stored, without rounding.
    HotelTotal = M("VALUESELF") + M("VALUE8TO20YEAROLD") + M("VALUE3TO7YEAROLD") + M("VALUEL3YEAROLD") +
                 M("2%BASE_SALARY");

    // The grand total is item 1, item 4a, item 2 and item 3, then each of the ten paired benefits.
    BenefitsTotal = RoundDownAmount(M("RESIDENCE_VALUE")) + RoundDownAmount(M("COST_OF_HOME")) + FurnitureTotal +
                    HotelTotal;
    // Each pair is summed before rounding, as rdPair prints it: INTEREST_PAYMENT with
    // INTEREST_PAYMENT1, and so on.
    for (const char* p : kPaired) BenefitsTotal += RoundDownAmount(M(p) + M((std::string(p) + "1").c_str()));
    return true;
}

// Chooses the reference printed as Tax Ref No: the NRIC when, trimmed, it starts with S or T; else
// the income tax account number when it is not blank; else the pass account number.
QString TFormAppendix::TaxReference() const
{
    const Employee& e = Current();
    const QString ic = Q(e.newIc).trimmed();
    // The test trims, but the number is returned as stored, spaces included.
    if (ic.startsWith('S') || ic.startsWith('T')) return Q(e.newIc);
    if (!Q(e.incomeTaxAcNo).trimmed().isEmpty()) return Q(e.incomeTaxAcNo);
    return Q(e.passAcNo);
}

// What every section of the form draws with: the band, its width, the
// form's fonts, the columns and the cell makers.
struct TFormAppendix::Pen {
    TFormAppendix& form;
    report::Band& d;
    double W;
    const FontSpec small{"Arial", 6.5};
    const FontSpec bold{"Arial", 7, true};
    const FontSpec value{"Arial", 7.5};
    // The value column, and the columns A, B and C of items 2 and 3.
    const double VX = W - 30, VW = 29;
    static constexpr double AX = 118, BX = 140, CX = 158;
    // The height of a line.
    static constexpr double step = 3.9;
    // Arial 7: an average letter's width.
    static constexpr double charMm = 1.35;

    Element& label(const QString& name, double x, double y, double w, const QString& text,
                   const FontSpec& f = FontSpec{"Arial", 7}, Align a = Align::Left)
    {
        // Every label and text cell is 3.6 mm high, within a 3.9 mm line step.
        return d.AddLabel(name, {x, y, w, 3.6}, text, f, a);
    }
    Element& text(const QString& name, double x, double y, double w, std::function<QString()> get,
                  Align a = Align::Left)
    {
        return d.AddText(name, {x, y, w, 3.6}, std::move(get), value, a);
    }
    Element& amount(const QString& name, double y, std::function<QString()> get)
    {
        return text(name, VX, y, VW, std::move(get), Align::Right);
    }
    void box(const QString& name, double x, double y, std::function<bool()> on)
    {
        // Nudged 0.4 mm down so the 2.6 mm box sits within the text line.
        d.AddCheckBox(name, {x, y + 0.4, 2.6, 2.6}, std::move(on));
    }
    std::function<QString()> money(const char* col, const char* pic) const
    {
        // The getter captures the form, not the Pen: the Pen is a local of LayOut and is gone when
        // pages print. col and pic are kept as pointers, so they must outlive the report; every
        // caller here passes literals.
        const TFormAppendix* f = &form;
        return [f, col, pic] { return Fmt(pic, f->M(col)); };
    }
    // The amount cut to whole dollars when the form rounds down.
    std::function<QString()> rd(const char* col) const
    {
        const TFormAppendix* f = &form;
        return [f, col] { return Fmt("0.00", f->RoundDownAmount(f->M(col))); };
    }
    // An item 4 benefit kept in two parts: their sum, cut like rd.
    std::function<QString()> rdPair(const char* col) const
    {
        const TFormAppendix* f = &form;
        // The second part's column is the name with "1" added, e.g. LIFE_INSURANCE and
        // LIFE_INSURANCE1.
        return [f, col] { return Fmt("0.00", f->RoundDownAmount(f->M(col) + f->M((std::string(col) + "1").c_str()))); };
    }
};

namespace {

// Rows a to g of item 2: the items with their boxes, their units in column A.
struct FurnitureItem {
    // The check box's element name; the single items of rows a and g have none and draw only the
    // caption.
    const char* box;  // nullptr: no box
    const char* caption;
    const char* code;
    const char* unitsLabel;
};
struct FurnitureRow {
    const char* caption;
    std::vector<FurnitureItem> items;
    const char* rate;
    const char* valueCell;
    // first and last bound, inclusive and in key order, the IR8AREC codes whose totals make the
    // row's value.
    const char* first;
    const char* last;
};
// Each row's units cells are named by unitsLabel and its value cell by valueCell; its caption and
// rate labels take names built from valueCell.
const FurnitureRow kFurnitureRows[] = {
    {"a. Furniture : Hard & Soft ", {{nullptr, "", "A-1", "ppLabel67"}}, "10.00", "ppDBText12", "A-1", "A-1"},
    {"b. ", {{"myCheckBox1", "Refrigerator", "B-1", "ppLabel68"}, {"myCheckBox2", "Video Recorder/DVD/VCD Player", "B-2", "ppLabel69"}},
     "10.00/20.00", "ppDBText13", "B-1", "B-2"},
    {"c. ", {{"myCheckBox3", "Washing Machine", "C-1", "ppLabel70"}, {"myCheckBox4", "Dryer", "C-2", "ppLabel71"},
             {"myCheckBox5", "Dish washer", "C-3", "ppLabel72"}},
     "15.00", "ppDBText14", "C-1", "C-3"},
    {"d. Air Conditional :", {{"myCheckBox8", "Unit, Central-", "D-1", "ppLabel73"}, {"myCheckBox7", "Dining", "D-2", "ppLabel74"},
                              {"myCheckBox6", "Sitting", "D-3", "ppLabel75"}, {"myCheckBox9", "Addtional", "D-4", "ppLabel76"},
                              {"myCheckBox29", "Air Purifier", "D-5", "ppLabel42"}},
     "10.00/15.00", "ppDBText15", "D-1", "D-5"},
    {"e. ", {{"myCheckBox14", "TV / Home Entertainment Theatre/Plasma TV/HD TV", "E-1", "ppLabel77"},
             {"myCheckBox13", "Radio", "E-2", "ppLabel78"}, {"myCheckBox11", "Hi-Fi Stereo", "E-4", "ppLabel79"},
             {"myCheckBox10", "Electric Guitar", "E-5", "ppLabel80"}, {"myCheckBox12", "Surveillance system", "E-3", "ppLabel81"}},
     "30.00", "ppDBText16", "E-1", "E-5"},
    {"f. ", {{"myCheckBox16", "Computer", "F-1", "ppLabel82"}, {"myCheckBox15", "Organ", "F-2", "ppLabel83"}},
     "40.00", "ppDBText17", "F-1", "F-2"},
    {"g. Swimming Pool (exclude swimming pool in condominiums)", {{nullptr, "", "G-1", "ppLabel84"}}, "100.00",
     "ppDBText18", "G-1", "G-1"},
};

}  // namespace

// Sets up an A4 portrait page, the header band, and one fixed-height detail band per employee.
// Each section takes the y at which it starts and returns the y below it, so the sections follow
// one another in this order.
void TFormAppendix::LayOut()
{
    report::Report& r = ppReport1;
    r.DocumentName = "APPENDIX8A";
    r.Page.paper = report::PageSetup::PaperByName("A4");
    r.Page.landscape = false;
    r.Page.margins = QMarginsF(6.35, 0, 6.35, 0);
    LayOutHeader();

    report::Band& d = r.Detail;
    d.height = 268.288;
    d.fixedHeight = true;
    d.printCount = 1;
    // Binds the per-page data load: every cell getter relies on it having run for the page being
    // printed.
    d.beforePrint = [this] { return PreparePage(); };

    // The Pen lives only through layout; W is the printable width, which sets VX and the
    // full-width rules.
    Pen p{*this, d, r.Page.PrintableMm().width()};
    double y = LayOutEmployee(p);
    y = LayOutResidence(p, y);
    y = LayOutFurniture(p, y);
    y = LayOutUtilitiesAndStaff(p, y);
    y = LayOutHotel(p, y);
    y = LayOutOthers(p, y);
    LayOutDeclaration(p, y);

    // Names, addresses and values are never cut at their box.
    for (Element& e : d.elements)
        if (e.kind == Element::Kind::Text && !e.wordWrap && e.align == Align::Left) e.autoSize = true;
}

// 365, or 366 for a leap basis year; it appears in the note under item 2 and in the hotel value
// formula.
QString TFormAppendix::DaysOfYear() const
{
    return core::Date::IsLeapYear(state_.BasisYearNo) ? "366" : "365";
}

// Title, year of assessment, the grey year line and the instruction.
void TFormAppendix::LayOutHeader()
{
    report::Report& r = ppReport1;
    const double W = r.Page.PrintableMm().width();
    const QString ay = Q(state_.AssessmentYear), by = Q(state_.BasisYear);
    report::Band& h = r.PageHeader;
    h.height = 19.579;
    h.fixedHeight = true;
    h.AddLabel("ppLabel145", {0, 3, 30, 6}, ay, FontSpec{"Arial", 12, true});
    h.AddLabel("ppLabel2", {0, 3, W, 6}, "APPENDIX 8A", FontSpec{"Arial", 14, true}, Align::Center);
    // The PDF version words the caption with a lower-case "benefits"; otherwise the two texts are
    // the same.
    h.AddBar("ppLabel1", {0, 10, W, 4.5},
             (pdf_ ? "Value of benefits-in-Kind for the Year Ended 31 Dec " : "Value of Benefits-in-Kind for the Year Ended 31 Dec ") + by,
             FontSpec{"Arial", 9, true}, Align::Center);
    // The deadline uses the assessment year; the bar above uses the basis year.
    h.AddLabel("ppLabeltitle", {0, 15, W, 4},
               "(Fill in this form if applicable and give it to your employee by 1 Mar " + ay +
                   " for his submission together with his Income Tax Return)",
               FontSpec{"Arial", 6.5}, Align::Center);
}

// The employee's name and tax reference: the line after them.
double TFormAppendix::LayOutEmployee(Pen& p)
{
    const double W = p.W, y = 0.5;
    p.label("ppLabel3", 0, y, 60, "Full Name of Employee as per FIN/NRIC", p.bold);
    p.text("ppDBText2", 62, y, 80, [this] { return Q(Current().name); });
    p.label("ppLabel4", 142, y, 18, "Tax Ref No : ", p.bold);
    // The tax reference is chosen at print time by TaxReference for the current employee.
    p.text("ppDBText1", 160, y, W - 160, [this] { return TaxReference(); });
    return y + p.step + 0.5;
}

// Item 1: the place of residence, its address, period and rent.
double TFormAppendix::LayOutResidence(Pen& p, double y)
{
    const double AX = p.AX, step = p.step;
    // Returns a getter for each date column; a null date, or no record, prints as an empty cell.
    auto date = [this](const char* column) {
        return [this, column] {
            const core::Date dt = hasRecord_ ? record_.FieldByName(column).AsDate() : core::Date();
            return dt.isNull() ? QString() : report::FormatDate(u"DD/MM/YYYY", dt);
        };
    };
    // A zero-height rectangle draws the rule above item 1; items 2 to 4 start the same way.
    p.d.AddRect("ppShape1", {0, y - 0.5, p.W, 0});
    p.label("ppLabel5", 0, y, p.VX, " 1. Value of the place of residence (Please see paragraph 14 of the Explanatory Notes): ", p.bold);
    p.amount("ppDBText39", y, p.rd("RESIDENCE_VALUE"));
    y += step;
    p.label("ppLabel6", 4, y, 16, "Address");
    p.text("ppDBText3", 22, y, 95, [this] { return Q(S("ADDR1")); });
    p.label("ppLabel7", AX, y, 30, "Period of occupation:");
    y += step;
    p.text("ppDBText4", 22, y, 95, [this] { return Q(S("ADDR2")); });
    p.label("ppLabel8", AX, y, 8, "From");
    p.text("ppDBText6", AX + 8, y, 20, date("OCCP_FROM"));
    p.label("ppLabel9", AX + 30, y, 6, "To");
    p.text("ppDBText7", AX + 36, y, 20, date("OCCP_TO"));
    y += step;
    p.text("ppDBText5", 22, y, 95, [this] {
        QString t = Q(S("ADDR3"));
        const std::string postal = S("POSTAL");
        // The postal code is appended after ADDR3: with the postal-code option as "  POSTAL CODE :
        // " plus the code, without it after one space; nothing is added when no code is stored.
        if (!postal.empty()) t += (choices_.postalCode.checked ? "  POSTAL CODE : " : " ") + Q(postal);
        return t;
    });
    p.label("ppLabel10", AX, y, 20, "No. of days");
    p.text("ppDBText8", AX + 20, y, 15, [this] { return Fmt("0", M("NO_OF_DAY")); });
    y += step;
    p.label("ppLabel11", 4, y, 80, "Annual value of Premises/Rent paid by employer : ");
    p.text("ppDBText9", 84, y, 30, p.money("AV/RENT_EMPLOYER", "##,##0.00"), Align::Right);
    p.label("ppLabel12", AX, y, 30, "Rent paid by employee:");
    p.text("ppDBText10", AX + 30, y, 25, [this] {
        // The two rent columns are added, then cut the way rd cuts a single amount.
        return Fmt("0.00", RoundDownAmount(M("AV/RENT_EMPLOYEE") + M("AVRENT_EMPLOYEE1")));
    }, Align::Right);
    y += step;
    p.label("ppLabel13", 4, y, 140, "Number of employee(s) sharing the premises (exclude family members who are not employees):");
    p.text("ppDBText11", 145, y, 15, [this] { return QString::number(I("NO_OF_EMP_SHARE")); });
    return y + step + 0.5;
}

// Item 2, its total and rows a to g: the items with their boxes, their
// units in column A, the rate in column B.
double TFormAppendix::LayOutFurniture(Pen& p, double y)
{
    const double AX = p.AX, BX = p.BX, step = p.step, charMm = p.charMm;
    p.d.AddRect("ppShape2", {0, y - 0.5, p.W, 0});
    p.label("ppLabel14", 0, y, p.VX, "2. Value of Furniture & Fittings/Driver/Gardener (Total of 2a to 2k)", p.bold);
    p.amount("ppDBText40", y, [this] { return Fmt("0.00", FurnitureTotal); });
    y += step;
    p.label("ppLabel15", 4, y, 100, "Item (Please Cross box if applicable)", p.small);
    p.label("ppLabel16", AX, y, 20, "A) No of Units", p.small);
    p.label("ppLabel17", BX, y - 1.5, 18, "B) Rate per ", p.small);
    p.label("ppLabel18", BX, y + 1.5, 18, "unit p.m.($)", p.small);
    p.label("ppLabel19", p.VX, y, p.VW, "#Value ($)", p.small, Align::Right);
    y += step + 1;

    for (const FurnitureRow& row : kFurnitureRows) {
        // A row without boxes has the line to itself up to column A: the swimming pool's caption is that long.
        const bool captionOnly = !row.items.front().box;
        p.label(QString("ppLabelRow") + row.valueCell, 4, y, captionOnly ? AX - 6 : 50, row.caption);
        // Boxes start after the caption's estimated width: "b. " has 3 characters, so x is 4 + 5 =
        // 9; "d. Air Conditional :" has 20, so x is 4 + 20 × 1.35 = 31.
        double x = 4 + (std::string(row.caption).size() > 4 ? std::string(row.caption).size() * charMm : 5);
        double lineY = y;
        for (const FurnitureItem& it : row.items) {
            if (!it.box) continue;
            const double w = std::string(it.caption).size() * charMm + 1;
            // Wraps when box and caption would pass AX − 2 = 116. In row e the TV item's 47
            // characters give w = 64.45 from x = 9; Radio and Hi-Fi Stereo still fit, leaving x =
            // 113.4; Electric Guitar (w = 21.25) would reach 138.65, so it starts a new line at x
            // = 9, 3.9 mm lower.
            if (x + 4 + w > AX - 2) {  // the next line of the row
                x = 9;
                lineY += step;
            }
            // Ticked when the item's code has non-zero units in lines_, read at print time.
            p.box(it.box, x, lineY, [this, code = std::string(it.code)] { return !Ir8aRecUnitsText(code).isEmpty(); });
            p.label(QString(it.box) + "Caption", x + 3.5, lineY, w, it.caption);
            x += 4 + w + 1;
        }
        // The units, left to right in column A.
        const double uw = 22.0 / static_cast<double>(row.items.size());
        double ux = AX;
        for (const FurnitureItem& it : row.items) {
            Element& u = p.text(it.unitsLabel, ux, y, uw, [this, code = std::string(it.code)] { return Ir8aRecUnitsText(code); });
            u.font = row.items.size() >= 4 ? FontSpec{"Arial", 5.5} : p.small;
            // Row a's units cell is laid out but not shown.
            if (std::string(it.unitsLabel) == "ppLabel67") u.visible = false;
            ux += uw;
        }
        p.label(QString("ppLabelRate") + row.valueCell, BX, y, 18, row.rate, p.small);
        p.amount(row.valueCell, y,
                 [this, f = std::string(row.first), l = std::string(row.last)] { return SumIr8aRecRange(f, l); });
        // The next row starts under this row's last wrapped line, not under its first.
        y = lineY + step;
    }
    return y;
}

// Item 2, rows h to k: the utilities and things at their actual amounts,
// the driver, the gardener and the others; the note on the values.
double TFormAppendix::LayOutUtilitiesAndStaff(Pen& p, double y)
{
    const double AX = p.AX, BX = p.BX, step = p.step, charMm = p.charMm;
    p.label("ppLabel20", 4, y, 10, "h. ");
    static const char* const kUtilityCaptions[] = {"Public Utilities", "Telephone", "Pager", "Suitcase",
                                                   "Golf Bag & Accessories", "Camera", "Servant"};
    // Uses the same wrapping as rows a to g; the seven boxes are named myCheckBox17 to
    // myCheckBox23 in kUtilities order.
    double x = 9, lineY = y;
    for (int i = 0; i < 7; ++i) {
        const double w = std::string(kUtilityCaptions[i]).size() * charMm + 1;
        if (x + 4 + w > AX - 2) {
            x = 9;
            lineY += step;
        }
        const char* col = kUtilities[i];
        // Ticked when the matching IRDX8A column is non-zero.
        p.box(QString("myCheckBox%1").arg(17 + i), x, lineY, [this, col] { return M(col) != Currency(); });
        p.label(QString("ppLabelH%1").arg(i), x + 3.5, lineY, w, kUtilityCaptions[i]);
        x += 4 + w + 1;
    }
    p.label("ppLabel21", BX, y, 20, "Actual amount", p.small);
    // Each utility is cut on its own before adding, matching how PreparePage adds them into
    // FurnitureTotal.
    p.amount("ppDBText19", y, [this] {
        Currency sum;
        for (const char* c : kUtilities) sum += RoundDownAmount(M(c));
        return Fmt("0.00", sum);
    });
    y = lineY + step;
    p.label("ppLabel22", 4, y, 30, " i. Driver");
    p.label("ppLabel23", 40, y, 75, "Actual wages  x (private/total mileage)", p.small);
    p.amount("ppDBText20", y, p.money("DRIVER", "##,##0.00"));
    y += step;
    p.label("ppLabel24", 4, y, 50, " j. Gardener or Upkeep of Compound");
    p.label("ppLabel25", 60, y, 60, "$35.00 p.m or the actual wages,", p.small);
    p.label("ppLabel26", BX - 8, y, 30, "whichever is lesser", p.small);
    p.amount("ppDBText21", y, p.money("UPKEEP", "##,##0.00"));
    y += step;
    p.label("ppLabel27", 4, y, 12, "k.Others");
    p.label("ppLabel28", 18, y, 80, " (See paragraph 15 of the Explanatory Notes) ", p.small);
    p.amount("ppDBText22", y, p.money("TOTAL_BENEFIT", "##,##0.00"));
    y += step;
    p.label("ppLabel93", 4, y, p.VX - 4,
            "# Value for (2a) to (2g) & (2k) = A (No. of units) X B (Rate p.m.) x 12 X No. of days/" + DaysOfYear() +
                " ( To be apportioned to the no of ",
            p.small);
    // A 3 mm step, tighter than a line, for the note's second line.
    y += 3;
    p.label("ppLabel94", 8, y, 80, "employees sharing the residence)", p.small);
    return y + step;
}

// Item 3: hotel accommodation for the employee and his family, and 2% of
// his basic salary.
double TFormAppendix::LayOutHotel(Pen& p, double y)
{
    const double AX = p.AX, BX = p.BX, CX = p.CX, VX = p.VX, VW = p.VW, step = p.step;
    const FontSpec& small = p.small;
    p.d.AddRect("ppShape3", {0, y - 0.5, p.W, 0});
    p.label("ppLabel30", 0, y, VX, "3. Value of Hotel Accommodation Provided (Total of 3a  to 3e) :", p.bold);
    p.amount("ppDBText41", y, [this] { return Fmt("0.00", HotelTotal); });
    y += step;
    p.label("ppLabel31", AX, y, 20, "A) No. of", small);
    p.label("ppLabel32", BX, y, 18, "B) Rate per", small);
    p.label("ppLabel33", CX, y, 22, "C) Period provided", small);
    p.label("ppLabel34", VX, y, VW, "Value $", small, Align::Right);
    y += 2.8;
    p.label("ppLabel35", AX, y, 20, "persons", small);
    p.label("ppLabel36", BX, y, 18, "person p.m.($)", small);
    p.label("ppLabel37", CX, y, 22, "(No. of days)", small);
    p.label("ppLabel101", VX, y, VW, "AxBx12xC/" + DaysOfYear(), small, Align::Right);
    y += step;
    p.label("ppLabel38", 4, y, 12, "a. Self");
    // Self is ticked from a non-zero PERSONSELF.
    p.box("myCheckBoxSELF", 18, y, [this] { return I("PERSONSELF") != 0; });
    p.label("ppLabel39", 21.5, y, 8, "Self");
    p.box("myCheckBox27", 31, y, [] { return false; });
    p.label("ppLabel40", 34.5, y, 12, "Spouse");
    p.box("myCheckBox28", 48, y, [] { return false; });
    p.label("ppLabel41", 51.5, y, 40, "Children > 20 years old ");
    // Makes a count getter. With blankZero a zero prints as an empty cell, which is used for the
    // days of rows b to d; row a and every persons cell show 0.
    auto count = [this](const char* col, bool blankZero) {
        return [this, col, blankZero] {
            const int64_t n = I(col);
            return blankZero && n == 0 ? QString() : QString::number(n);
        };
    };
    p.text("ppDBText23", AX, y, 15, count("PERSONSELF", false));
    p.label("ppLabel43", BX, y, 15, "250");
    p.text("ppDBText24", CX, y, 15, count("DAYSELF", false));
    p.amount("ppDBText31", y, p.money("VALUESELF", "0.00"));
    y += step;
    p.label("ppLabel44", 4, y, 60, "b. Children < 3 years old");
    p.text("ppDBText25", AX, y, 15, count("PERSONL3YEAROLD", false));
    p.label("ppLabel45", BX, y, 15, "25");
    p.text("ppDBText30", CX, y, 15, count("DAYL3YEAROLD", true));
    p.amount("ppDBText28", y, [this] { return Fmt("##0.00", M("VALUEL3YEAROLD").truncated(0)); });
    y += step;
    p.label("ppLabel46", 4, y, 60, "c. Children 3-7 years old");
    p.text("ppDBText26", AX, y, 15, count("PERSON3TO7YEAROLD", false));
    p.label("ppLabel47", BX, y, 15, "50");
    p.text("ppDBText29", CX, y, 15, count("DAY3TO7YEAROLD", true));
    p.amount("pdbtxtVALUE8TO20YEAROLD", y, p.money("VALUE3TO7YEAROLD", "##0.00"));
    y += step;
    p.label("ppLabel48", 4, y, 60, "d. Children 8-20 years old");
    p.text("ppDBText27", AX, y, 15, count("PERSON8TO20YEAROLD", false));
    p.label("ppLabel49", BX, y, 15, "100");
    p.text("ppDBText32", CX, y, 15, count("DAY8TO20YEAROLD", true));
    p.amount("pdbtxtVALUE8TO20YEAROLD1", y, p.money("VALUE8TO20YEAROLD", "##0.00"));
    y += step;
    p.label("ppLabel50", 4, y, 100, "E. Add 2% x (basic salary for period provided) ");
    p.amount("ppDBText33", y, p.money("2%BASE_SALARY", "0.00"));
    return y + step + 0.5;
}

// Item 4, the other benefits, and the total of items 1 to 4.
double TFormAppendix::LayOutOthers(Pen& p, double y)
{
    const double VX = p.VX, step = p.step;
    const FontSpec& small = p.small;
    p.d.AddRect("ppShape4", {0, y - 0.5, p.W, 0});
    p.label("ppLabel51", 0, y, 40, "4  Others", p.bold);
    y += step;
    p.label("ppLabel52", 4, y, 120, "a. Cost of home leave passages and incidental benefits   No of passages for self  ");
    p.text("ppDBText34", 112, y, 10, p.money("HOME_PASSAGE_SELF", "0.00"));
    p.label("ppLabel53", 124, y, 10, "Spouse:");
    p.text("ppDBText35", 134, y, 10, p.money("HOME_PASSAGE_WIFE", "0.00"));
    p.label("ppLabel54", 146, y, 12, "Children : ");
    p.text("ppDBText36", 158, y, 10, p.money("HOME_PASSAGE_CHILD", "0.00"));
    p.amount("ppDBText42", y, p.rd("COST_OF_HOME"));
    y += step;
    p.label("ppLabel55", 8, y, 60, "(See paragraph 16 of the Explanatory Notes)  ", small);
    y += 3;
    p.label("ppLabel56", 8, y, 120,
            "Pioneer/export/pioneer service/OHQ Status was awarded or granted extension prior to 1 Jan 2004:", small);
    // Y ticks YES and N ticks No; any other value, or no record, leaves both empty.
    p.box("myCheckBox24", 130, y, [this] { return S("QHQ_STATUS") == "Y"; });
    p.label("ppLabel57", 133.5, y, 8, "YES", small);
    p.box("myCheckBox25", 143, y, [this] { return S("QHQ_STATUS") == "N"; });
    p.label("ppLabel58", 146.5, y, 8, "No", small);
    y += step;
    p.label("ppLabel59", 4, y, VX - 6, "b. Interest payment made by the employer to a third party on behalf of an employee and/or interest", small);
    y += 2.8;
    p.label("ppLabel60", 8, y, VX - 10, "benefits arising from loans provided by employer interest free or at a rate below market rate to the", small);
    y += 2.8;
    p.label("ppLabel61", 8, y, VX - 10, "employee who has substantial shareholding or control or influence over the company :", small);
    p.amount("ppDBText43", y, p.rdPair("INTEREST_PAYMENT"));
    y += step;
    const std::pair<const char*, const char*> others[] = {
        {"c. Life insurance premiums paid by the employer :", "LIFE_INSURANCE"},
        {"d. Free or subsidised holidays including air passage, etc. :", "FREE_HOLIDAY"},
        {"e. Educational expenses including tutor provided : ", "EDUCATIOANL_EXPENSE"},
        {"f. Non monetory awards for long service (for awards exceeding $200 in value ) : ", "NON_MONETORY_AWARD"},
        {"g. Entrance/Transfer fees and annual subscription to social or recreational clubs : ", "CLUD_FEE"},
        {"h. Gains from assets, e.g vehicles, property , etc sold to employees at a price lower than open market value : ",
         "ASSET_GAIN"},
        {"i. Full cost of motor vehicle given to employee : ", "VEHICLE_COST"},
    };
    // Cells are numbered on: c to i take ppDBText44 to 50, j takes 51 and k takes 52, which leaves
    // 53 for the fixed-named total below.
    int cell = 44;
    for (const auto& [caption, col] : others) {
        p.label(QString("ppLabelOther%1").arg(cell), 4, y, VX - 6, caption);
        p.amount(QString("ppDBText%1").arg(cell++), y, p.rdPair(col));
        y += step;
    }
    p.label("ppLabel62", 4, y, 30, "j. Car benefits ");
    p.label("ppLabel63", 30, y, 80, "(See paragraph 17 of the Explanatory Notes)", small);
    p.amount(QString("ppDBText%1").arg(cell++), y, p.rdPair("CAR_BENEFIT"));
    y += step;
    p.label("ppLabel64", 4, y, 100, "k. Other non-monetary benefits which do not fall within the above items");
    p.text("ppDBText37", 104, y, VX - 106, [this] { return Q(S("BENEFIT_REMARK")); });
    p.amount(QString("ppDBText%1").arg(cell++), y, p.rdPair("OTHER_BENEFIT"));
    y += step + 0.5;

    p.d.AddFill("ppShape5", {0, y - 0.5, p.W, 4.4}, 0xffe0e0e0);
    p.label("ppLabel65", 0, y, VX,
            "    TOTAL VALUE OF BENEFITS-IN-KIND (ITEM 1 TO 4) TO BE REFLECTED IN ITEM d9 OF FORM IR8A", p.bold);
    p.amount("ppDBText53", y, [this] { return Fmt("0.00", BenefitsTotal); }).font = FontSpec{"Arial", 7.5, true};
    return y + step + 2;
}

// The employer's declaration: his name and address, who signs, and the
// form's footer.
void TFormAppendix::LayOutDeclaration(Pen& p, double y)
{
    const double W = p.W, step = p.step;
    const FontSpec& small = p.small;
    // Read once, when the form is laid out; the getter below keeps this copy.
    const bool postal = choices_.postalCode.checked;
    p.label("ppLabel130", 0, y, 32, "Name of Employer : ", p.bold);
    p.text("ppLabel133", 34, y, W - 34, [this] { return Q(company_); });
    y += step;
    p.label("ppLabel131", 0, y, 32, "Address of Employer : ", p.bold);
    p.text("ppLabel134", 34, y, W - 34, [this] { return Q(caddr1_); });
    y += step;
    p.text("ppLabel135", 34, y, W - 34, [this] { return Q(caddr2_); });
    y += step;
    p.text("ppLabel136", 34, y, W - 34, [this, postal] {
        QString t = Q(caddr3_);
        if (!cpostal_.empty()) t += (postal ? "POSTAL CODE (" : " (") + Q(cpostal_) + ")";
        return t;
    });
    y += step + 3;
    p.text("ppLabel139", 0, y, 70, [this] { return Q(authorised_); });
    p.text("ppLabel142", 75, y, 45, [this] { return Q(designation_); });
    p.text("ppLabel143", 122, y, 30, [this] { return Q(ctel_); });
    p.text("ppSystemVariable1", 156, y, W - 156, [this] {
        // Falls back to today when no print date is set, and is read at each page.
        return report::FormatDate(u"DD/MM/YYYY", state_.PrintDate.isNull() ? core::Date::Today() : state_.PrintDate);
    });
    y += step;
    // The signature rules reuse the x and width of the four cells above; their names come from x:
    // ppLineSign0, 75, 122 and 156.
    const std::pair<double, double> signLines[] = {{0, 70}, {75, 45}, {122, 30}, {156, W - 156}};
    for (const auto& [x, w] : signLines) p.d.AddLine(QString("ppLineSign%1").arg(int(x)), {x, y - 0.3, w, 0});
    p.label("ppLabel140", 0, y, 70, "Name of authorised person making the declaration", small);
    p.label("ppLabel141", 75, y, 45, "Designation", small);
    p.label("ppLabel144", 122, y, 30, "Tel No.", small);
    p.label("ppLabel146", 156, y, W - 156, "   Signature/Date    ", small);
    y += step + 1;
    const QString ay = Q(state_.AssessmentYear);
    p.label("ppLabel138", 0, y, 30, "IR8A(A/1/" + ay + ")", small);
    p.label("ppLabel147", 32, y, W - 32,
            "There are penalties for falling to give a return or furnishing an incorrect or late return.", small);
}

std::optional<PrintedReport> PrintAppendix8AForm(FormContext& ctx)
{
    auto form = std::make_shared<TFormAppendix>(ctx.conn, ctx.state, ctx.choices, ctx.reporter);
    // Set before any page is prepared or printed.
    form->RoundDown = ctx.choices.roundDownDollar;
    if (form->OpenForSelection() == 0) return std::nullopt;  // no employee with benefits: nothing to print
    PrintedReport out;
    // Laid out as the preview asks for the pages, as Form IR8A is: the form
    // goes with them until the last is laid out.
    out.pages = report::PageSource::LaidOutOnDemand(form->ppReport1, form);
    out.previewCaption = TFormAppendix::kPreviewCaption;
    return out;
}

namespace {

class Appendix8APdfForm : public PdfForm {
public:
    // One form serves every employee of the PDF run; it is made with pdf set, so the header uses
    // its PDF wording.
    explicit Appendix8APdfForm(FormContext& ctx) : form_(ctx.conn, ctx.state, ctx.choices, ctx.reporter, true)
    {
        form_.RoundDown = ctx.choices.roundDownDollar;
    }
    std::string Tag() const override { return "A8A"; }
    EIrasFormType Type() const override { return EIrasFormType::Appendix8A; }
    // The run's list comes from the work rows, so it can name employees for whom Render yields
    // nothing.
    std::vector<std::string> Employees() override { return form_.RangeEmployees(); }
    std::optional<RenderedForm> Render(const std::string& empNo) override
    {
        // An employee with no value in kind and no residence value gives no PDF.
        if (!form_.OpenForEmployee(empNo)) return std::nullopt;
        RenderedForm out;
        // front() is safe here: OpenForEmployee returned true, so exactly one employee was kept.
        out.empNo = form_.Employees().front();
        out.doc = form_.Build();
        return out;
    }

private:
    TFormAppendix form_;
};

}  // namespace

std::unique_ptr<PdfForm> MakeAppendix8APdfForm(FormContext& ctx) { return std::make_unique<Appendix8APdfForm>(ctx); }

// Hooks both the preview and the per-employee PDF builder into the report registry.
void RegisterAppendix8AForms()
{
    ReportForms& f = RegisteredReportForms();
    f.Appendix8AForm = PrintAppendix8AForm;
    f.Appendix8APdfs = MakeAppendix8APdfForm;
}

}  // namespace printing
