/*
 * Lays out and prints Form IR8S as one A4 page per employee: his CPF wages and contributions month
 * by month, excess contributions, refunds of excess CPF and the employer's declaration. The
 * constructor reads the company and IR8A parameter rows, then builds a single detail band whose
 * cells fetch their text through callbacks only when the page prints. Statement builds the
 * employee query, ReadEmployees fills rows_, and RowPipeline steps through rows_ using the pos_
 * index it shares with the form. Of loads one employee's figures into data_, so all the cells of a
 * page reuse one load. The order is: construct, then OpenForSelection or OpenForEmployee, then
 * Build.
 */
#include "printing/form_ir8s.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "platform/report/format.h"
#include "platform/run/reporter.h"
#include "platform/ui/qt_text.h"
#include "printing/ir8a_cells.h"
#include "printing/ir8a_work_row_form.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

namespace printing {

using core::Currency;
using core::Date;
using report::Align;
using report::Element;
using report::FontSpec;
using ui::Q;

namespace {

// The payroll writes a zero date (30 December 1899) where it means "none".
bool Set(Date d) { return !d.isNull() && d.serial() != 0; }

// An unset or zero date prints as empty text, so a blank payroll date leaves its cell blank.
QString DateText(Date d) { return Set(d) ? report::FormatDate(u"dd/mm/yyyy", d) : QString(); }

// Thousands separators and two decimals, for example 85000 prints as 85,000.00.
QString Money(Currency c) { return report::FormatNumber(u"#,##0.00", c); }

// Builds the YYYYMM period key that the tables use: month 3 gives the year followed by "03", and
// month 11 gives the year followed by "11".
std::string Period(const std::string& year, int month)
{
    return year + (month < 10 ? "0" : "") + std::to_string(month);
}

// Walks the statement's accepted rows.
class RowPipeline : public report::Pipeline {
public:
    // pos_ is a reference to the form's own index, so the band's beforePrint and the cells read
    // the same row that the pipeline has reached. count_ is called on each Eof check, so the
    // pipeline follows rows_ after it is reloaded.
    RowPipeline(size_t& pos, std::function<size_t()> count) : pos_(pos), count_(std::move(count)) {}
    void First() override { pos_ = 0; }
    bool Eof() const override { return pos_ >= count_(); }
    void Next() override { ++pos_; }

private:
    size_t& pos_;
    std::function<size_t()> count_;
};

}  // namespace

// wwQueryEmployee is bound to the connection here, but it holds no SQL until Statement runs.
TFormIR8SRB::TFormIR8SRB(db::Connection& conn, const shell::TSignInState& state, const PrintChoices& choices,
                         run::Reporter& reporter, bool pdfRun)
    : conn_(conn), state_(state), choices_(choices), reporter_(reporter), pdfRun_(pdfRun), wwQueryEmployee(conn)
{
    // The printer name and ReportYear must be set before LayOut, because LayOut copies the printer
    // name into the report and the cells read ReportYear.
    printerName_ = shell::DefaultPrinterName();
    ReportYear = state_.BasisYear;
    ReadParameters();
    LayOut();
}

// Apart from the three queries, the steps only post progress texts. The company row and the IR8A
// parameter row are read once, and every page uses them.
void TFormIR8SRB::ReadParameters()
{
    // Each query gets the table password before it opens.
    auto open = [](db::Query& q) {
        shell::ApplyTablePassword(q);
        q.Open();
    };
    // The preparation's steps, each said in the progress window as it comes;
    // the closing of the window belongs to the run that follows.
    auto step = [this](const char* text) { reporter_.ShowProgress(10, text); };
    for (const char* text : {"Opening EmpMerge Table...", "Opening TableEMPBONUS Table...",
                             "Opening wwTableIR8S Table...", "Opening wwTablePara Table...",
                             "Opening wwTableIR8Apara Table..."})
        step(text);
    {
        db::Query q(conn_);
        q.SetSql("SELECT CO_REG, COMPANY, CTEL_NO FROM PAYPARA1 WHERE \"YEAR\" = :YEAR");
        q.ParamByName("YEAR").SetAsString(state_.BasisYear);
        open(q);
        // With no company row for the basis year, the registration, company name and phone keep
        // their earlier values, and printing still goes on.
        if (q.Eof()) {
            reporter_.Information("Unable to locate Company Year Database!");
        } else {
            coReg_ = q.FieldByName("CO_REG").AsString();
            company_ = q.FieldByName("COMPANY").AsString();
            ctel_ = q.FieldByName("CTEL_NO").AsString();
        }
    }
    {
        db::Query q(conn_);
        q.SetSql("SELECT AUTHORISED_PERSON, DESIGNATION, PAID_1997_1998, BONUS_PERIOD, BONUS_PAID_1999"
                 " FROM IR8APARA WHERE \"YEAR\" = :YEAR");
        q.ParamByName("YEAR").SetAsString(state_.BasisYear);
        open(q);
        // The three flags read here (PAID_1997_1998, BONUS_PERIOD, BONUS_PAID_1999) decide the
        // sign that BonusAdjustment gives each bonus. If the row is absent they keep their earlier
        // values.
        if (q.Eof()) {
            reporter_.Information("Unable to locate IR8Apara Year Database!");
        } else {
            authorised_ = q.FieldByName("AUTHORISED_PERSON").AsString();
            designation_ = q.FieldByName("DESIGNATION").AsString();
            paid19971998_ = q.FieldByName("PAID_1997_1998").AsString();
            bonusPeriod_ = q.FieldByName("BONUS_PERIOD").AsString();
            bonusPaid1999_ = q.FieldByName("BONUS_PAID_1999").AsString();
        }
    }
    for (const char* text : {"Opening wwTableir8a Table...", "Opening IR8A Table...", "Opening Refund Table..."})
        step(text);
    // A multi-company user signed in to a sub-company gets that company's registration and name in
    // place of the main ones. The phone number stays the one from PAYPARA1.
    if (state_.MultiCompany && !state_.SubCompanyCode.empty()) {
        step("Opening Company Table...");
        db::Query q(conn_);
        q.SetSql("SELECT CO_REG, COMPANY FROM PAYPARA2 WHERE CODE = :CODE");
        q.ParamByName("CODE").SetAsString(state_.SubCompanyCode);
        open(q);
        if (q.Eof()) {
            reporter_.Information("Company Name not found !");
        } else {
            coReg_ = q.FieldByName("CO_REG").AsString();
            company_ = q.FieldByName("COMPANY").AsString();
        }
    }
    step("Opening APDX8A Table...");
    step("Opening YTDEMPL Table...");
}

// Only builds the statement; it does not open it. In the one-employee form the caller still has to
// set EMP_NO before ReadEmployees opens the query.
void TFormIR8SRB::Statement(bool oneEmployee)
{
    db::Query& q = wwQueryEmployee;
    q.Close();
    q.SqlClear();
    q.SqlAdd("SELECT EMPLOYEE.EMP_NO, EMPLOYEE.EMP_NAME, EMPLOYEE.NEW_IC, EMPLOYEE.INCOME_TAX_AC_NO,");
    q.SqlAdd(" EMPLOYEE.EMP_PASS_AC_NO, EMPLOYEE.PASSPORT_NO, EMPLOYEE.DOB, EMPLOYEE.HIRED_DATE,");
    q.SqlAdd(" EMPLOYEE.TERMINATION_DATE, EMPLOYEE.PR_APPROVE_DATE");
    // The build's scope: for a sub-company its pay decides in place of the selection.
    shell::AddUserEmployeeScope(q, state_, {.userFilter = true, .queryFilter = state_.SubCompanyCode.empty()});
    // A single employee ignores the dialog's range and sort order.
    if (oneEmployee) {
        q.SqlAdd("AND EMPLOYEE.EMP_NO = :EMP_NO");
    } else {
        // The range is inclusive and compared as strings, so both ends must be written in the same
        // way that EMP_NO is stored.
        q.SqlAdd("AND EMPLOYEE.EMP_NO >= :EMPNO1 AND EMPLOYEE.EMP_NO <= :EMPNO2");
        q.ParamByName("EMPNO1").SetAsString(choices_.range.first);
        q.ParamByName("EMPNO2").SetAsString(choices_.range.last);
    }
    // Employees with CPF months of the year: the IR8S editor's or the payroll's.
    q.SqlAdd("AND (EXISTS (SELECT 1 FROM YTDEMPL WHERE YTDEMPL.EMPCODE = EMPLOYEE.EMP_NO");
    q.SqlAdd("  AND YTDEMPL.PERIOD >= :PERIOD1 AND YTDEMPL.PERIOD <= :PERIOD2)");
    q.SqlAdd(" OR EXISTS (SELECT 1 FROM IR8S WHERE IR8S.EMPCODE = EMPLOYEE.EMP_NO");
    q.SqlAdd("  AND IR8S.PERIOD >= :PERIOD3 AND IR8S.PERIOD <= :PERIOD4))");
    // The same January-to-December bounds appear twice because each EXISTS clause has its own
    // parameter names.
    q.ParamByName("PERIOD1").SetAsString(ReportYear + "01");
    q.ParamByName("PERIOD2").SetAsString(ReportYear + "12");
    q.ParamByName("PERIOD3").SetAsString(ReportYear + "01");
    q.ParamByName("PERIOD4").SetAsString(ReportYear + "12");
    AddCodeListClause(q, "EMP_NO", choices_.employees);
    AddCodeListClause(q, "DEP", choices_.departments);
    AddCodeListClause(q, "CST", choices_.costCentres);
    // EMP_NO is added after the chosen sort key to break ties, so employees with equal sort keys
    // keep a stable order.
    q.SqlAdd(std::string(SortOrderLine(oneEmployee ? 0 : choices_.sortIndex, 6)) + ", EMPLOYEE.EMP_NO");
    shell::ApplyTablePassword(q);
}

// Opens the statement, copies every row and closes it again, so the query is free for the next
// Statement.
std::vector<TFormIR8SRB::Employee> TFormIR8SRB::ReadEmployees(bool applyFilter)
{
    db::Query& q = wwQueryEmployee;
    q.Open();
    std::vector<Employee> out;
    for (; !q.Eof(); q.Next()) {
        Employee e;
        e.empNo = q.FieldByName("EMP_NO").AsString();
        e.name = q.FieldByName("EMP_NAME").AsString();
        e.newIc = q.FieldByName("NEW_IC").AsString();
        e.taxNo = q.FieldByName("INCOME_TAX_AC_NO").AsString();
        e.passNo = q.FieldByName("EMP_PASS_AC_NO").AsString();
        e.passportNo = q.FieldByName("PASSPORT_NO").AsString();
        e.dob = q.FieldByName("DOB").AsDate();
        e.hired = q.FieldByName("HIRED_DATE").AsDate();
        e.terminated = q.FieldByName("TERMINATION_DATE").AsDate();
        e.prApproved = q.FieldByName("PR_APPROVE_DATE").AsDate();
        out.push_back(std::move(e));
    }
    q.Close();
    // The "presealed" choice keeps only employees that Accepted passes. Each check goes through Of
    // and runs its seven queries, so afterwards data_ holds the last employee checked.
    if (applyFilter && choices_.presealed.On()) std::erase_if(out, [this](const Employee& e) { return !Accepted(e); });
    return out;
}

// "Print CPF wages  exceeds 85,000 or Voluntary Contribution ?": an overseas
// employee contribution, CPF wages of the year of 85,000.00 or more, or an
// excess contribution or payment in lieu on his work row.
bool TFormIR8SRB::Accepted(const Employee& e)
{
    // Only the payroll's monthly sums (ytd) count toward the wage threshold. IR8S editor rows and
    // bonus adjustments are ignored here.
    const Data& d = Of(e.empNo);
    if (d.overseaContEe > 0) return true;
    Currency wages;
    // Adds the ordinary-wage and additional-wage columns of each month. For example, 80,000.00
    // ordinary plus 5,000.00 additional reaches 85,000.00 and is accepted.
    for (const auto& [period, m] : d.ytd) wages += m[0] + m[3];
    if (wages >= *Currency::Parse("85000")) return true;
    // An employee without an IR8A work row is accepted only through the first two tests.
    return d.hasWorkRow && (d.variance + d.paymentInLieu) > Currency();
}

// Used for printing the dialog's selection, with the presealed filter applied.
void TFormIR8SRB::OpenForSelection()
{
    Statement(false);
    rows_ = ReadEmployees(true);
}

// Returns false when the employee is outside the user's scope or has no CPF months in the year. No
// presealed filter applies here.
bool TFormIR8SRB::OpenForEmployee(const std::string& empNo)
{
    Statement(true);
    wwQueryEmployee.ParamByName("EMP_NO").SetAsString(empNo);
    rows_ = ReadEmployees(false);
    return !rows_.empty();
}

// Returns the employee numbers for a PDF run, sorted by number whatever the dialog's sort order,
// with no presealed filter.
std::vector<std::string> TFormIR8SRB::RunEmployees()
{
    Statement(false);
    std::vector<std::string> out;
    for (const Employee& e : ReadEmployees(false)) out.push_back(e.empNo);
    std::sort(out.begin(), out.end());
    return out;
}

// Caches one employee at a time. Asking again for the employee in data_ costs no queries, but an
// empty number is never served from the cache.
const TFormIR8SRB::Data& TFormIR8SRB::Of(const std::string& empNo)
{
    if (data_.empNo == empNo && !empNo.empty()) return data_;
    Data d;
    d.empNo = empNo;
    auto open = [this, &empNo](db::Query& q) {
        // Every query below uses the EMPCODE parameter, and the check lets a query without it open
        // anyway.
        if (q.FindParam("EMPCODE")) q.ParamByName("EMPCODE").SetAsString(empNo);
        shell::ApplyTablePassword(q);
        q.Open();
    };
    // Reads the six amount columns in the order of kIr8sColumns, so Month's indexes match the
    // layout's columns.
    auto month = [](db::Query& q) {
        Month m;
        for (size_t c = 0; c < kIr8sColumns.size(); ++c) m[c] = q.FieldByName(kIr8sColumns[c]).AsCurrency();
        return m;
    };
    {
        db::Query q(conn_);
        q.SetSql("SELECT PERIOD, CPFOWWAGE, OWCPFEMPER, OWCPFEMPEE, CPFAWWAGE, AWCPFEMPER, AWCPFEMPEE FROM IR8S"
                 " WHERE EMPCODE = :EMPCODE AND PERIOD >= :PERIOD1 AND PERIOD <= :PERIOD2 ORDER BY PERIOD");
        q.ParamByName("PERIOD1").SetAsString(ReportYear + "01");
        q.ParamByName("PERIOD2").SetAsString(ReportYear + "12");
        open(q);
        // The IR8S editor's rows are kept per period as entered. If any exist, MonthValue uses
        // them in place of the payroll.
        for (; !q.Eof(); q.Next()) d.ir8s[q.FieldByName("PERIOD").AsString()] = month(q);
    }
    {
        // The month's sums over all its pay cycles.
        db::Query q(conn_);
        q.SetSql("SELECT PERIOD, SUM(CPFOWWAGE) AS CPFOWWAGE, SUM(OWCPFEMPER) AS OWCPFEMPER,"
                 " SUM(OWCPFEMPEE) AS OWCPFEMPEE, SUM(CPFAWWAGE) AS CPFAWWAGE, SUM(AWCPFEMPER) AS AWCPFEMPER,"
                 " SUM(AWCPFEMPEE) AS AWCPFEMPEE FROM YTDEMPL"
                 " WHERE EMPCODE = :EMPCODE AND PERIOD >= :PERIOD1 AND PERIOD <= :PERIOD2"
                 " GROUP BY PERIOD ORDER BY PERIOD");
        q.ParamByName("PERIOD1").SetAsString(ReportYear + "01");
        q.ParamByName("PERIOD2").SetAsString(ReportYear + "12");
        open(q);
        // Several pay cycles in one month come out as one summed row per period.
        for (; !q.Eof(); q.Next()) d.ytd[q.FieldByName("PERIOD").AsString()] = month(q);
    }
    {
        db::Query q(conn_);
        q.SetSql("SELECT PERIOD, BONUS, BONUSP FROM EMPBONUS WHERE EMPCODE = :EMPCODE"
                 " AND PERIOD >= :PERIOD1 AND PERIOD <= :PERIOD2 ORDER BY PERIOD, CYCLE");
        q.ParamByName("PERIOD1").SetAsString(ReportYear + "01");
        // The bonuses run from January of the report year to December of the assessment year,
        // sorted by period and then cycle. BonusAdjustment depends on that order when it stops
        // early.
        q.ParamByName("PERIOD2").SetAsString(state_.AssessmentYear + "12");
        open(q);
        for (; !q.Eof(); q.Next())
            d.bonuses.push_back({q.FieldByName("PERIOD").AsString(), q.FieldByName("BONUSP").AsString(),
                                 q.FieldByName("BONUS").AsCurrency()});
    }
    {
        db::Query q(conn_);
        q.SetSql("SELECT ADD_WAGES, ADD_FROM_DATE, ADD_TO_DATE, ADD_PAY_DATE, ER_REFUND, ER_INT, REFUND_ER_DATE,"
                 " EE_REFUND, EE_INT, REFUND_EE_DATE FROM IRREFUND WHERE EMPCODE = :EMPCODE AND YEAR1 = :YEAR1"
                 " ORDER BY RECNO");
        q.ParamByName("YEAR1").SetAsString(state_.BasisYear);
        open(q);
        for (; !q.Eof(); q.Next()) {
            Refund r;
            r.addWages = q.FieldByName("ADD_WAGES").AsCurrency();
            r.from = q.FieldByName("ADD_FROM_DATE").AsDate();
            r.to = q.FieldByName("ADD_TO_DATE").AsDate();
            r.paid = q.FieldByName("ADD_PAY_DATE").AsDate();
            r.erRefund = q.FieldByName("ER_REFUND").AsCurrency();
            r.erInt = q.FieldByName("ER_INT").AsCurrency();
            r.erDate = q.FieldByName("REFUND_ER_DATE").AsDate();
            r.eeRefund = q.FieldByName("EE_REFUND").AsCurrency();
            r.eeInt = q.FieldByName("EE_INT").AsCurrency();
            r.eeDate = q.FieldByName("REFUND_EE_DATE").AsDate();
            d.refunds.push_back(r);
        }
    }
    {
        db::Query q(conn_);
        q.SetSql("SELECT REMARK, IS_CAPPING, PR_CONT_STATUS, RENOUNCEMENT_SPR, OVERSEA_CONT_EE FROM IRDX8A"
                 " WHERE EMPCODE = :EMPCODE AND \"YEAR\" = :YEAR ORDER BY REC_ID");
        q.ParamByName("YEAR").SetAsString(state_.BasisYear);
        open(q);
        // Only the first IRDX8A row in REC_ID order is used. Without one, hasIrdx stays false and
        // the remark, capping and status fields stay at their defaults.
        if (!q.Eof()) {
            d.hasIrdx = true;
            d.remark = q.FieldByName("REMARK").AsString();
            d.isCapping = q.FieldByName("IS_CAPPING").AsString();
            d.prContStatus = q.FieldByName("PR_CONT_STATUS").AsString();
            d.renounced = q.FieldByName("RENOUNCEMENT_SPR").AsDate();
            d.overseaContEe = q.FieldByName("OVERSEA_CONT_EE").AsFloat();
        }
    }
    {
        db::Query q(conn_);
        q.SetSql("SELECT PAYMENT_IN_LIEU, VOLEMPEE, VARIANCE FROM IR8AR"
                 " WHERE USERID = :USERID AND EMPCODE = :EMPCODE AND \"TYPE\" = 'C'");
        q.ParamByName("USERID").SetAsString(state_.LoginUserId);
        open(q);
        if (!q.Eof()) {
            d.hasWorkRow = true;
            d.paymentInLieu = q.FieldByName("PAYMENT_IN_LIEU").AsCurrency();
            d.volEmpee = q.FieldByName("VOLEMPEE").AsCurrency();
            d.variance = q.FieldByName("VARIANCE").AsCurrency();
        }
    }
    {
        db::Query q(conn_);
        q.SetSql("SELECT HIRED_DATE FROM EMPMERGE WHERE EMP_NO2 = :EMPCODE");
        open(q);
        // The hire date of the row that links this number as EMP_NO2. Without such a row,
        // mergedHired stays empty.
        if (!q.Eof()) d.mergedHired = q.FieldByName("HIRED_DATE").AsDate();
    }
    // data_ is replaced only after every query has succeeded. If one throws, the cache still holds
    // the previous employee.
    data_ = std::move(d);
    return data_;
}

// Gives the change to one month's additional wages from bonuses, taken from Cur()'s bonus rows.
// Periods are fixed-width YYYYMM strings, so string comparison follows calendar order.
Currency TFormIR8SRB::BonusAdjustment(const std::string& period)
{
    Currency result;
    // December also collects the bonuses of every later period, up to December of the assessment
    // year.
    const bool december = period.size() >= 6 && period.substr(4, 2) == "12";
    const std::string last = state_.AssessmentYear + "12";
    for (const BonusRow& b : Cur().bonuses) {
        if (b.period < period) continue;
        // The rows are sorted, so the first one past the last period ends the walk.
        if (b.period > last) break;
        // In any month but December, the first bonus of a later period ends the walk. For example,
        // for month 03, the 03 bonuses count and the first 04 bonus stops the loop.
        if (!december && b.period != period) break;
        // In a traced December, a basis-year bonus of 1,000 with BONUSP "T" gives −1,000. A
        // next-year bonus of 2,000 with BONUS_PAID_1999 "T" gives +2,000. The net is +1,000. A
        // bonus that matches none of the branches is left out.
        const bool basisYear = b.period.substr(0, 4) == state_.BasisYear;
        if (basisYear && b.bonusp == "T")
            result -= b.bonus;
        else if (basisYear && paid19971998_ == "T" && b.period <= bonusPeriod_)
            result -= b.bonus;
        else if (bonusPaid1999_ == "T")
            result += b.bonus;
    }
    return result;
}

// Gives one month's amount for one column index: the IR8S editor's figure, or else the payroll's
// sum. Only the additional-wages column gets the bonus adjustment.
Currency TFormIR8SRB::MonthValue(const std::string& period, int column)
{
    const Data& d = Cur();
    // The IR8S editor's rows rule whenever he has any of the year.
    if (!d.ir8s.empty()) {
        auto it = d.ir8s.find(period);
        // When editor rows exist, a month that has none prints as zero; it does not fall back to
        // the payroll.
        return it == d.ir8s.end() ? Currency() : it->second[column];
    }
    auto it = d.ytd.find(period);
    if (it == d.ytd.end()) return Currency();
    Currency v = it->second[column];
    if (column == kIr8sAdditionalWages) v += BonusAdjustment(period);
    return v;
}

// Maps a column name to its position in kIr8sColumns and throws for any other name. The layout
// passes only entries of that list.
static int ColumnIndex(const char* column)
{
    for (size_t c = 0; c < kIr8sColumns.size(); ++c)
        if (std::string_view(kIr8sColumns[c]) == column) return static_cast<int>(c);
    throw std::invalid_argument(std::string("No IR8S column ") + column);
}

// The payroll keeps the employee's share (and a reversal) negative; the form
// states contributions and ordinary wages as amounts paid. Only additional
// wages keep their sign: a bonus taken off may leave a month below zero.
static Currency AsPrinted(Currency v, int column) { return column == kIr8sAdditionalWages ? v : v.abs(); }

// One month cell: the value for the named column, with the sign rule of AsPrinted, formatted as
// money.
QString TFormIR8SRB::MonthCellText(const std::string& period, const char* column)
{
    const int c = ColumnIndex(column);
    return Money(AsPrinted(MonthValue(period, c), c));
}

QString TFormIR8SRB::YearTotalCellText(const char* column)
{
    const int c = ColumnIndex(column);
    // The sign is taken of the year's sum, not of each month, so a reversal
    // still lowers the total.
    Currency sum;
    // For example, employee-share months of −500 and +100 sum to −400, which prints as 400.00.
    // Taking the sign of each month first would have printed 600.00.
    for (int m = 1; m <= 12; ++m) sum += MonthValue(Period(ReportYear, m), c);
    return Money(AsPrinted(sum, c));
}

// Empty unless some printed page had more than three refunds. beforePrint fills refundOverflow_,
// and it is never cleared here, so it collects every page built by this form.
std::string TFormIR8SRB::RefundOverflowWarning() const
{
    if (refundOverflow_.empty()) return {};
    std::string s = "Section C of Form IR8S holds three refunds of excess CPF; these employees have more, and "
                    "only their first three are printed: ";
    bool first = true;
    for (const auto& [emp, n] : refundOverflow_) {
        // Each entry reads like "employee number (4 refunds)", separated by commas.
        s += (first ? "" : ", ") + emp + " (" + std::to_string(n) + " refunds)";
        first = false;
    }
    return s + ". Give the others to the employee separately.";
}

// What every section lays out with: the page's one band, its width, the
// form's fonts and its cells (4 mm high).
struct TFormIR8SRB::Pen {
    report::Band& d;
    // W is the printable width in millimetres. Sections lay out across it, and the right-hand
    // cells take whatever width is left.
    const double W;
    const FontSpec tiny{"Arial", 6};
    const FontSpec small{"Arial", 7};
    const FontSpec smallBold{"Arial", 7, true};
    const FontSpec normal{"Arial", 8};
    const FontSpec bold{"Arial", 8, true};
    const FontSpec value{"Arial", 8};
    const FontSpec title{"Arial", 14, true};

    Element& label(const QString& name, double x, double y, double w, const QString& text, const FontSpec& f,
                   Align a = Align::Left)
    {
        // Every label and cell is 4 mm high unless its caller changes rect afterwards.
        return d.AddLabel(name, {x, y, w, 4}, text, f, a);
    }
    Element& text(const QString& name, double x, double y, double w, std::function<QString()> get,
                  Align a = Align::Left, const FontSpec& f = FontSpec{"Arial", 8})
    {
        // get runs when the page prints, so the same element shows each employee's own value.
        return d.AddText(name, {x, y, w, 4}, std::move(get), f, a);
    }
    // A section's heading: white on a black bar across the page.
    void heading(const QString& bar, const QString& name, double y, const QString& text)
    {
        // The bar is 5 mm high and the white text starts 0.5 mm inside it.
        d.AddFill(bar, {0, y, W, 5});
        label(name, 1, y + 0.5, W - 2, text, bold).color = report::kWhite;
    }
};

// Builds the page once. Each section draws from its top y and returns where the next section
// begins, so moving one section moves everything below it.
void TFormIR8SRB::LayOut()
{
    report::Report& r = ppReport1;
    r.DocumentName = "IR8S";
    r.TextFileName = "IR8S";
    r.PrinterName = Q(printerName_);
    r.Page.paper = report::PageSetup::PaperByName("A4");
    r.Page.landscape = false;
    r.Page.margins = QMarginsF(5.08, 2.54, 2.54, 2.54);
    // The pipeline captures this and counts rows_, so it must not outlive the form. The form owns
    // it through pipeline_.
    pipeline_ = std::make_unique<RowPipeline>(pos_, [this] { return rows_.size(); });
    r.Data = pipeline_.get();

    report::Band& d = r.Detail;
    d.fixedHeight = true;
    d.printCount = 1;
    // The band is almost the whole printable height, with 1 mm spare, so each employee row fills
    // exactly one page.
    d.height = r.Page.PrintableMm().height() - 1;
    d.beforePrint = [this] {
        // Past the end of rows_, the band prints nothing.
        if (pos_ >= rows_.size()) return false;
        // CurrentEmpNo is set before any value is read for the page.
        CurrentEmpNo = Row().empNo;
        const Data& data = Cur();
        // Section C has room for three refunds. Larger counts are recorded for
        // RefundOverflowWarning.
        if (data.refunds.size() > 3) refundOverflow_[CurrentEmpNo] = static_cast<int>(data.refunds.size());
        return true;
    };

    // The printable width of A4 portrait is 210 − 5.08 − 2.54 = 202.38 mm.
    Pen p{d, r.Page.PrintableMm().width()};
    double y = LayOutTitle(p);
    y = LayOutEmployee(p, y);
    y = LayOutEmployment(p, y);
    y = LayOutMonths(p, y);
    y = LayOutExcess(p, y);
    y = LayOutRefunds(p, y);
    y = LayOutDeclaration(p, y);
    LayOutNotes(p, y);
}

// The year of assessment, the title, the year's lines and the instruction:
// where the employee's particulars start.
double TFormIR8SRB::LayOutTitle(Pen& p)
{
    const double W = p.W;
    const std::string basis = state_.BasisYear, assessment = state_.AssessmentYear;
    // The assessment year (top left) and the centred title share the top line, 7 mm high. The
    // section returns a fixed 32 mm as the start of the employee block.
    p.label("ppLabel95", 0, 0, 30, Q(assessment), p.title).rect.setHeight(7);
    p.label("ppLabelTitle", 0, 0, W, "FORM IR8S", p.title, Align::Center).rect.setHeight(7);
    p.d.AddRect("ppShapeYear", {20, 8, W - 40, 10});
    p.label("ppLabel96", 21, 9, W - 42,
            Q("DETAILS OF EMPLOYER'S / EMPLOYEE'S CONTRIBUTION TO CPF FOR THE YEAR ENDED 31 DEC " + basis), p.bold,
            Align::Center);
    // PDF runs and printed runs differ only in this instruction's wording.
    p.label("ppLabel98", 21, 13.5, W - 42,
            Q(pdfRun_ ? "Fill in this form, if applicable and give to your employee BY 1 MAR " + assessment +
                            " for the submission with his Income Tax Return"
                      : "Fill in this form, if applicable and give it to your employee by 1 Mar " + assessment +
                            " for his submission together with his Income Tax Return"),
            p.small, Align::Center);
    p.label("ppLabel99", 0, 20, W,
            "This Form will take about 10 minutes to complete. Please get ready the employee's personal particulars, "
            "details of his/her",
            p.smallBold);
    p.label("ppLabel100", 0, 23.5, W,
            "employment income and CPF contributions in respect of Singapore employement. Please read the "
            "explanatory notes when ",
            p.smallBold);
    p.label("ppLabel101", 0, 27, W, "completing this form.", p.smallBold);
    return 32;
}

// The employee's name, date of birth and tax reference, the NRIC or FIN not
// his struck through: where the employment's line starts.
double TFormIR8SRB::LayOutEmployee(Pen& p, double y)
{
    const double W = p.W;
    p.d.AddLine("ppLineId1", {0, y, W, 0});
    p.label("ppLabel104", 0, y + 1, 100, "FULL NAME OF EMPLOYEE AS  PER NRIC/FIN", p.small);
    p.text("EMP_NAME", 0, y + 5, 104, [this] { return Q(Row().name); }, Align::Left, p.value);
    p.label("ppLabel105", 106, y + 1, 24, "DATE OF BIRTH", p.small);
    p.text("DOB", 106, y + 5, 24, [this] { return DateText(Row().dob); }, Align::Left, p.value);
    p.label("ppLabel106", 132, y + 1, 17, "TAX REF. NO.", p.small);
    Element& nric = p.label("ppLabelNRIC", 149, y + 1, 9, "*NRIC ", p.small);
    // Only one of "*NRIC" and "FIN" stays readable on each page: NricHolder on the employee's
    // NEW_IC strikes out the other.
    nric.onPrint = [this](Element& e) { e.font.strikeOut = !NricHolder(Row().newIc); };
    p.label("ppLabelSlash", 158, y + 1, 2, "/", p.small);
    Element& fin = p.label("ppLabelFIN", 160, y + 1, W - 160, "FIN (Foreign Identification no.)", p.small);
    fin.onPrint = [this](Element& e) { e.font.strikeOut = NricHolder(Row().newIc); };
    p.text("ppDBText16", 132, y + 5, W - 132, [this] {
        const Employee& e = Row();
        // The tax reference is the one that EmployeeTaxReference picks from the IC, tax, pass and
        // passport numbers.
        return Q(EmployeeTaxReference(e.newIc, e.taxNo, e.passNo, e.passportNo));
    }, Align::Left, p.value);
    return y + 10;
}

// The employer's reference, the dates the employment began and ended in the
// year, and those of his permanent residence: where Section A starts.
double TFormIR8SRB::LayOutEmployment(Pen& p, double y)
{
    const double W = p.W;
    p.d.AddLine("ppLineId2", {0, y, W, 0});
    p.label("ppLabel107", 0, y + 1, 36, "EMPLOYER'S TAX  REF. NO.", p.small);
    p.label("ppLabel108", 36, y + 1, 12, " / UEN", p.small);
    p.text("ppLabel112", 0, y + 5, 48, [this] { return Q(coReg_); }, Align::Left, p.value);
    p.label("ppLabel109", 50, y + 1, 80, "If employment commenced and/or ceased during the year, state:", p.small);
    p.label("ppLabel110", 50, y + 5, 36, "DATE OF COMMENCEMENT", p.small);
    p.text("ppLabel208", 50, y + 9, 36, [this] {
        const Employee& e = Row();
        const Data& data = Cur();
        // A linked employee number's first hire date, by the same basis-year
        // rule as his own; without a date on the link, his own.
        Date hired = e.hired;
        // A linked hire date replaces his own only when the link has a set date.
        if (data.mergedHired && Set(*data.mergedHired)) hired = *data.mergedHired;
        // The commencement date prints only when its year equals the basis year. A hire in an
        // earlier year leaves the cell blank.
        return Set(hired) && std::to_string(hired.year()) == state_.BasisYear ? DateText(hired) : QString();
    }, Align::Left, p.value);
    p.label("ppLabel111", 90, y + 5, 30, "DATE OF CESSATION", p.small);
    p.text("ppLabel211", 90, y + 9, 30, [this] {
        const Date t = Row().terminated;
        // The cessation date prints only for a termination within the basis year.
        return Set(t) && std::to_string(t.year()) == state_.BasisYear ? DateText(t) : QString();
    }, Align::Left, p.value);
    const double sprX = 132, renX = 166;
    p.label("ppLabel113", sprX, y + 1, 32, "DATE OF S'PORE PR", p.tiny);
    p.label("ppLabel114", sprX, y + 3.5, 32, "STATUS GRANTED(IF", p.tiny);
    p.label("ppLabel115", sprX, y + 6, 32, "GRANTED ON / AFTER", p.tiny);
    p.label("ppLabel116", sprX, y + 8.5, 32, "1 Jan 2010)", p.tiny);
    p.text("ppLabel210", sprX, y + 11.5, 32, [this] {
        const Date pr = Row().prApproved;
        // The PR approval date prints only when set and not earlier than the date in this test.
        return Set(pr) && pr >= Date::FromYmd(2002, 12, 31) ? DateText(pr) : QString();
    }, Align::Left, p.value);
    p.label("ppLabel117", renX, y + 1, W - renX, "DATE OF", p.tiny);
    p.label("ppLabel118", renX, y + 3.5, W - renX, "RENOUNCEMENT OF", p.tiny);
    p.label("ppLabel119", renX, y + 6, W - renX, "S'PORE PR", p.tiny);
    // The renouncement date comes from the IRDX8A row and is blank when that row or its date is
    // absent.
    p.text("ppLabel209", renX, y + 11.5, W - renX, [this] { return DateText(Cur().renounced); }, Align::Left,
           p.value);
    return y + 17;
}

// Section A: the twelve months' wages and contributions in six columns, the
// year's totals, and whether the CPF Board approved full contributions:
// where Section B starts.
double TFormIR8SRB::LayOutMonths(Pen& p, double y)
{
    const double W = p.W;
    p.heading("ppShapeA", "ppLabel120", y,
              "SECTION A :     Details of monthly wages and contributions (See paragraph 4 of the Explanatory Notes)");
    y += 6;
    // Six equal columns share what the 12 mm month column leaves. For a 202.38 mm width, each
    // column is (202.38 − 12) / 6 ≈ 31.73 mm.
    const double mthW = 12, colW = (W - mthW) / 6;
    auto colX = [&](int c) { return mthW + colW * c; };
    p.label("ppLabelMTH", 0, y + 4, mthW, "MTH", p.smallBold, Align::Center);
    p.label("ppLabelOW", colX(0), y + 4, colW, "ORDINARY WAGES", p.smallBold, Align::Center);
    p.label("ppLabelOWCPF", colX(1), y, colW * 2, "CPF CONTRIBUTION", p.smallBold, Align::Center);
    p.label("ppLabelOWER", colX(1), y + 4, colW, "EMPLOYER", p.small, Align::Center);
    p.label("ppLabelOWEE", colX(2), y + 4, colW, "EMPLOYEE", p.small, Align::Center);
    p.label("ppLabelAW", colX(3), y + 4, colW, "#ADDITIONAL WAGES", p.smallBold, Align::Center);
    p.label("ppLabelAWCPF", colX(4), y, colW * 2, "CPF CONTRIBUTION", p.smallBold, Align::Center);
    p.label("ppLabelAWER", colX(4), y + 4, colW, "EMPLOYER", p.small, Align::Center);
    p.label("ppLabelAWEE", colX(5), y + 4, colW, "EMPLOYEE", p.small, Align::Center);
    y += 9;
    static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    const double rowH = 4.6;
    // The frame holds the 9 mm heading plus thirteen 4.6 mm rows (twelve months and the total).
    p.d.AddRect("ppShapeMonths", {0, y - 9, W, 9 + rowH * 13 + 0.5});
    // The rules between the two contribution columns start under their common heading.
    for (int c = 0; c < 6; ++c) {
        const double top = c == 2 || c == 5 ? y - 5 : y - 9;
        p.d.AddLine(QString("ppLineCol%1").arg(c), {colX(c), top, 0, y + rowH * 13 + 0.5 - top});
    }
    p.d.AddLine("ppLineOwCpf", {colX(1), y - 5, colW * 2, 0});
    p.d.AddLine("ppLineAwCpf", {colX(4), y - 5, colW * 2, 0});
    for (int m = 1; m <= 12; ++m) {
        const double ry = y + rowH * (m - 1);
        p.d.AddLine(QString("ppLineRow%1").arg(m), {0, ry, W, 0});
        p.label(QString("ppLabelMonth%1").arg(m), 0, ry + 0.3, mthW, kMonths[m - 1], p.small, Align::Center);
        for (int c = 0; c < 6; ++c) {
            // The cell names run ppLabel5 to ppLabel76, column by column. For example, column 2 in
            // month 3 is 5 + 24 + 2 = ppLabel31.
            const int n = 5 + 12 * c + (m - 1);
            const char* column = kIr8sColumns[c];
            // The cell captures m and column by value, because the callback runs long after the
            // loop has ended.
            p.text(QString("ppLabel%1").arg(n), colX(c), ry + 0.3, colW - 1.5,
                   [this, m, column] { return MonthCellText(Period(ReportYear, m), column); }, Align::Right, p.value);
        }
    }
    const double totalY = y + rowH * 12;
    p.d.AddLine("ppLineTotal", {0, totalY, W, 0});
    p.label("ppLabelTOTAL", 0, totalY + 0.3, mthW, "TOTAL", p.smallBold, Align::Center);
    for (int c = 0; c < 6; ++c) {
        const char* column = kIr8sColumns[c];
        // The totals are named ppLabel77 to ppLabel82 and printed in bold.
        p.text(QString("ppLabel%1").arg(77 + c), colX(c), totalY + 0.3, colW - 1.5,
               [this, column] { return YearTotalCellText(column); }, Align::Right, FontSpec{"Arial", 8, true});
    }
    y += rowH * 13 + 1.5;
    p.label("ppLabel121", 0, y, 150,
            "Has approval been given by CPF Board to make full contributions ( for SPR status granted on / after 1 "
            "Jan 2011):",
            p.small)
        .rect.setWidth(160);
    p.label("ppLabelYes", 163, y, 6, "Yes", p.small);
    auto sprYes = [this] {
        const Data& data = Cur();
        // "Yes" is crossed only when IS_CAPPING and PR_CONT_STATUS are both "T".
        return data.isCapping == "T" && data.prContStatus == "T";
    };
    p.d.AddCheckBox("myCheckBoxSPRYES", {170, y, 3.5, 3.5}, sprYes).mark = report::CheckMark::Cross;
    p.label("ppLabelNo", 180, y, 6, "No", p.small);
    // "No" is crossed only when the status is "F". Any other value, or no IRDX8A row, leaves both
    // boxes empty.
    p.d.AddCheckBox("myCheckBoxSPRNO", {186, y, 3.5, 3.5}, [this] { return Cur().prContStatus == "F"; }).mark =
        report::CheckMark::Cross;
    return y + 6;
}

// Section B: the excess or voluntary contributions, and the line that sends
// a refund to Section C: where Section C starts.
double TFormIR8SRB::LayOutExcess(Pen& p, double y)
{
    p.heading("ppShapeB", "ppLabel122", y, "SECTION B:     Excess/Voluntary contribution to CPF");
    y += 6;
    p.label("ppLabel123", 0, y, 40, "Employer's Contribution :", p.normal);
    p.label("ppLabel124", 42, y, 4, "$", p.normal);
    p.text("ppDBText23", 46, y, 30, [this] {
        const Data& data = Cur();
        // Without a work row, the amount stays blank instead of printing 0.00.
        return data.hasWorkRow ? Money(data.paymentInLieu) : QString();
    }, Align::Right, p.value);
    p.label("ppLabel125", 100, y, 40, "Employee's Contribution :", p.normal);
    p.label("ppLabel126", 142, y, 4, "$", p.normal);
    p.text("ppDBText24", 146, y, 30, [this] {
        const Data& data = Cur();
        return data.hasWorkRow ? Money(data.volEmpee) : QString();
    }, Align::Right, p.value);
    y += 5;
    p.label("ppLabel127", 0, y, p.W,
            "Please complete Section C if you or your employee has claimed / will claim a refund of the excess CPF "
            "contribution from the CPF Board  ",
            p.small);
    return y + 5;
}

// Section C: the table of three refunds of excess CPF (the wages refunded,
// the employer's and the employee's refund with interest and date): where
// the remarks start.
double TFormIR8SRB::LayOutRefunds(Pen& p, double y)
{
    const double W = p.W;
    p.heading("ppShapeC", "ppLabel171", y,
              Q("   SECTION C :       Details of Refund claimed/to be claimed on excess CPF contributions made in " +
                state_.BasisYear));
    y += 6;
    // AMOUNT, PERIOD, DATE PAID | ER contribution, interest, date | EE contribution, interest, date.
    const double cx[] = {0, 22, 66, 84, 106, 124, 142, 164, 182, W};
    auto cw = [&](int i) { return cx[i + 1] - cx[i]; };
    p.label("ppLabel128", cx[0], y, cx[3], "* ORDINARY / ADDITIONAL WAGES", p.smallBold, Align::Center);
    p.label("ppLabel129", cx[3], y, W - cx[3], "AMOUNT OF REFUND", p.smallBold, Align::Center);
    y += 3.5;
    p.label("ppLabel130", cx[0], y + 3, cw(0), "AMOUNT", p.tiny, Align::Center);
    p.label("ppLabel131", cx[1], y + 3, cw(1), "PERIOD", p.tiny, Align::Center);
    p.label("ppLabel132", cx[2], y + 3, cw(2), "DATE PAID", p.tiny, Align::Center);
    p.label("ppLabel133", cx[3], y, cx[6] - cx[3], "EMPLOYER", p.tiny, Align::Center);
    p.label("ppLabel134", cx[6], y, W - cx[6], "EMPLOYEE", p.tiny, Align::Center);
    p.label("ppLabel135", cx[3], y + 3, cw(3), "CONTRIBUTION", p.tiny, Align::Center);
    p.label("ppLabel136", cx[4], y + 3, cw(4), "INTEREST ", p.tiny, Align::Center);
    p.label("ppLabel137", cx[5], y + 3, cw(5), "@ DATE", p.tiny, Align::Center);
    p.label("ppLabel138", cx[6], y + 3, cw(6), "CONTRIBUTION ", p.tiny, Align::Center);
    p.label("ppLabel139", cx[7], y + 3, cw(7), "INTEREST ", p.tiny, Align::Center);
    p.label("ppLabel140", cx[8], y + 3, cw(8), "@ DATE", p.tiny, Align::Center);
    y += 6;
    for (int i : {0, 3, 4, 6, 7})
        p.label(QString("ppLabelDollar%1").arg(i), cx[i], y, cw(i), "$", p.tiny, Align::Center);
    y += 3.5;
    // The frame starts 13 mm above the first refund row, which covers the two heading lines and
    // the "$" line (3.5 + 6 + 3.5).
    const double tableTop = y - 13;
    for (int n = 1; n <= 3; ++n) {
        const double ry = y + 4.5 * (n - 1);
        const size_t i = static_cast<size_t>(n - 1);
        // Gives null for the rows beyond the employee's refunds. Such a row then prints 0.00 in
        // its money cells and leaves its dates blank.
        auto refund = [this, i]() -> const Refund* {
            const Data& data = Cur();
            return i < data.refunds.size() ? &data.refunds[i] : nullptr;
        };
        // Builds one cell's callback from a pointer to a Refund member, so the nine cells share
        // one lookup.
        auto money = [refund](Currency Refund::*field) {
            return [refund, field] {
                const Refund* r = refund();
                return Money(r ? r->*field : Currency());
            };
        };
        auto date = [refund](Date Refund::*field) {
            return [refund, field] {
                const Refund* r = refund();
                return r ? DateText(r->*field) : QString();
            };
        };
        const QString s = QString::number(n);
        p.d.AddLine("ppLineRefund" + s, {0, ry, W, 0});
        p.text("QRLabelAmt" + s, cx[0], ry + 0.3, cw(0) - 1, money(&Refund::addWages), Align::Right, p.small);
        p.text("QRLabelPeriodFm" + s, cx[1] + 0.5, ry + 0.3, cw(1) - 1, [refund] {
            const Refund* r = refund();
            if (!r) return QString();
            QString t = DateText(r->from);
            // The period is the start date alone, or "start to end" when the end date is set.
            if (Set(r->to)) t += " to " + DateText(r->to);
            return t;
        }, Align::Left, p.small);
        p.text("QRLabelPaid" + s, cx[2] + 0.5, ry + 0.3, cw(2) - 1, date(&Refund::paid), Align::Left, p.small);
        p.text("QRLabelContER" + s, cx[3], ry + 0.3, cw(3) - 1, money(&Refund::erRefund), Align::Right, p.small);
        p.text("QRLabelErInt" + s, cx[4], ry + 0.3, cw(4) - 1, money(&Refund::erInt), Align::Right, p.small);
        p.text("QRLabelErDate" + s, cx[5] + 0.5, ry + 0.3, cw(5) - 1, date(&Refund::erDate), Align::Left, p.small);
        p.text("QRLabelEeCon" + s, cx[6], ry + 0.3, cw(6) - 1, money(&Refund::eeRefund), Align::Right, p.small);
        p.text("QRLabelEeInt" + s, cx[7], ry + 0.3, cw(7) - 1, money(&Refund::eeInt), Align::Right, p.small);
        p.text("QRLabelEeDate" + s, cx[8] + 0.5, ry + 0.3, cw(8) - 1, date(&Refund::eeDate), Align::Left, p.small);
    }
    y += 4.5 * 3;
    p.d.AddRect("ppShapeRefunds", {0, tableTop, W, y - tableTop});
    for (int i = 1; i < 9; ++i)
        p.d.AddLine(QString("ppLineRefundCol%1").arg(i), {cx[i], i == 3 || i == 6 ? tableTop : tableTop + 3.5, 0,
                                                           y - (i == 3 || i == 6 ? tableTop : tableTop + 3.5)});
    return y + 3;
}

// The remarks and the employer's declaration: each value as wide as its
// column allows (forty capitals of a name or a designation fit). Returns
// where the notes start.
double TFormIR8SRB::LayOutDeclaration(Pen& p, double y)
{
    const double W = p.W;
    p.label("ppLabel141", 0, y, 16, "Remarks : ", p.bold);
    Element& remark = p.text("ppLabel102", 16, y, W - 16, [this] { return Q(Cur().remark); }, Align::Left, p.small);
    remark.wordWrap = true;
    remark.rect.setHeight(7);
    y += 10;
    // The left declaration column is 108 mm wide. The right one takes the rest of the width after
    // a 4 mm gap, about 90.38 mm on A4.
    const double left = 108, right = W - left - 4;
    auto declaration = [&](const QString& name, const QString& captionName, double x, double w, double at,
                           std::function<QString()> get, const QString& caption) {
        p.text(name, x, at, w, std::move(get), Align::Left, p.value);
        // Each value sits on a rule 4.5 mm below its top, with its caption in tiny type under the
        // rule.
        p.d.AddLine(name + "Line", {x, at + 4.5, w, 0});
        p.label(captionName, x, at + 5, w, caption, p.tiny);
    };
    declaration("ppLabel1", "ppLabel142", 0, left, y, [this] { return Q(authorised_); },
                "Name of authorised person making the declaration");
    declaration("ppLabel83", "ppLabel143", left + 4, right, y, [this] {
        // The declaration date is the sign-in's print date, or today when none is set.
        return report::FormatDate(u"dd/mm/yyyy", state_.PrintDate.isNull() ? Date::Today() : state_.PrintDate);
    }, "Signature / Date");
    y += 10;
    declaration("ppLabel2", "ppLabel144", 0, left, y, [this] { return Q(company_); }, "Name of Employer");
    declaration("ppLabel3", "ppLabel145", left + 4, right, y, [this] { return Q(ctel_); }, "Tel No.");
    y += 10;
    declaration("ppLabel4", "ppLabel146", 0, left, y, [this] { return Q(designation_); }, "Designation");
    return y + 11;
}

// The notes to the marks of the form, the penalty line and the form's number.
void TFormIR8SRB::LayOutNotes(Pen& p, double y)
{
    const double W = p.W;
    const std::string basis = state_.BasisYear, assessment = state_.AssessmentYear;
    p.label("ppLabel147", 0, y, W, "* Delete whichever is not applicable.", p.tiny);
    p.d.AddRect("ppShapeCrossBox", {0, y + 3.3, 2.5, 2.5});
    p.label("ppLabel148", 3.5, y + 3, W - 4, "Please cross box if applicable   ", p.tiny);
    p.label("ppLabel149", 0, y + 6, W,
            "@ Please indicate the date refund was received. If the refund has not been received, please indicate "
            "the date the claim was made or expected to be made as the date of ",
            p.tiny);
    p.label("ppLabel150", 3, y + 9, W - 3, "completion of this form.", p.tiny);
    p.label("plbl2", 0, y + 12, W,
            Q("^  Interest from the refund of employee's contribution is assessable under S10(1)(d) of the Income "
              "Tax Act(for example, if the date of refund is in the year " +
              basis + ",interest will"),
            p.tiny);
    p.label("plbl3", 0, y + 15, W, Q("  be taxable in the Year of Assessment " + assessment + ")"), p.tiny);
    p.label("ppLabel151", 0, y + 19, W - 30,
            "There are penalties for failing to give a return or furnishing an incorrect or late return ",
            p.smallBold);
    // The form number, IR8S(1/assessment year), sits at the bottom right of the notes.
    p.label("ppLabel92", W - 30, y + 19, 30, Q("IR8S(1/" + assessment + ")"), p.small, Align::Right);
}

namespace {

class Ir8sPdfForm : public PdfForm {
public:
    // true selects the PDF run's instruction wording. The constructor's ReadParameters has already
    // left the progress window open.
    explicit Ir8sPdfForm(FormContext& ctx) : form_(ctx.conn, ctx.state, ctx.choices, ctx.reporter, true)
    {
        // Its preparation said, the run's own progress starts afresh (no "Preparing").
        ctx.reporter.ResetProgress();
        ctx.reporter.CloseProgress();
    }
    std::string PreparingText() const override { return {}; }
    std::string Tag() const override { return "IR8S"; }
    EIrasFormType Type() const override { return EIrasFormType::IR8S; }
    std::vector<std::string> Employees() override { return form_.RunEmployees(); }
    // Each employee is opened alone and built into his own one-page document. A number that
    // Statement no longer finds gives nothing.
    std::optional<RenderedForm> Render(const std::string& empNo) override
    {
        if (!form_.OpenForEmployee(empNo)) return std::nullopt;
        RenderedForm out;
        out.empNo = empNo;
        out.doc = form_.Build();
        return out;
    }
    // Refund overflows collect over every Render of this form, so the warning covers the whole
    // run.
    std::vector<std::string> Warnings() const override
    {
        const std::string w = form_.RefundOverflowWarning();
        return w.empty() ? std::vector<std::string>{} : std::vector<std::string>{w};
    }

private:
    TFormIR8SRB form_;
};

}  // namespace

// Prints the dialog's selection as one document of IR8S pages, one per accepted employee.
std::optional<PrintedReport> PrintIr8sForm(FormContext& ctx)
{
    PrintedReport out;
    std::string warning;
    {
        // The window the preparation opened closes on every way out.
        struct Closed {
            run::Reporter& r;
            ~Closed() { r.CloseProgress(); }
        } closed{ctx.reporter};
        TFormIR8SRB form(ctx.conn, ctx.state, ctx.choices, ctx.reporter, false);
        ctx.reporter.ShowProgress(10, "Opening wwQueryEmployee Query...");
        form.OpenForSelection();
        if (!form.HasRows()) return std::nullopt;  // nothing selected: nothing to print
        ctx.reporter.ShowProgress(10, "Preparing Report....");
        out.pages = form.Build();
        out.printerName = form.PrinterName();
        warning = form.RefundOverflowWarning();
    }
    out.previewCaption = TFormIR8SRB::kPreviewCaption;
    if (!warning.empty()) ctx.reporter.Warning(warning);
    return out;
}

std::unique_ptr<PdfForm> MakeIr8sPdfForm(FormContext& ctx) { return std::make_unique<Ir8sPdfForm>(ctx); }

// Puts the printed form and the PDF form maker into the report registry.
void RegisterIr8sForms()
{
    ReportForms& f = RegisteredReportForms();
    f.Ir8sForm = PrintIr8sForm;
    f.Ir8sPdfs = MakeIr8sPdfForm;
}

}  // namespace printing
