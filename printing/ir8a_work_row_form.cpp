/*
 * Holds what every IR8A work-row form shares. AddWorkRowScope and AddSelectionClauses add the
 * user's work-row scope and the dialog's selection to a statement, and WorkRowRunEmployees uses
 * both to list the run's employees. Ir8aWorkRowForm's constructor reads, once, the year's company
 * and IR8A parameters, the code descriptions, merged employees' hire dates and the Appendix 8A
 * records into members and maps; a derived form then opens wwQueryEmployee and calls Opened. The
 * S, M and D readers and every text helper read the statement's current row, so they need it open
 * and positioned.
 */
#include "printing/ir8a_work_row_form.h"

#include "computation/data_module3.h"
#include "platform/report/format.h"
#include "platform/run/reporter.h"
#include "platform/ui/qt_text.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

namespace printing {

using core::Currency;
using ui::Q;

namespace {

// A null date is never in the year; the year number is compared as text with the basis year, so
// 2003 matches only "2003".
bool InYear(core::Date d, const std::string& year) { return !d.isNull() && std::to_string(d.year()) == year; }

}  // namespace

std::function<void(report::Element&)> StruckUnless(std::function<bool()> plain)
{
    // The test runs each time the element is drawn, so the strike follows the current row; a false
    // answer strikes the text out.
    return [plain = std::move(plain)](report::Element& e) { e.font.strikeOut = !plain(); };
}

void AddWorkRowScope(db::Query& q, const shell::TSignInState& state, bool withFilters)
{
    // The build's scope: for a sub-company its pay decides in place of the selection.
    shell::AddUserEmployeeScope(q, state,
                                {.userFilter = withFilters,
                                 .queryFilter = withFilters && state.SubCompanyCode.empty(),
                                 .moreTables = "\"IR8AR.adt\" IR8AR"});
    // Only the signed-in user's work rows, joined to their employees by number; the USERID
    // parameter is taken here.
    q.SqlAdd("AND ( IR8AR.EMPCODE = EMPLOYEE.EMP_NO ) AND (IR8AR.USERID=:USERID)");
    q.ParamByName("USERID").SetAsString(state.LoginUserId);
}

void AddSelectionClauses(db::Query& q, const PrintChoices& choices)
{
    // Both ends of the range are inclusive and are passed as text.
    q.SqlAdd("AND (EMPLOYEE.EMP_NO >=:EMPNO1 AND EMPLOYEE.EMP_NO <=:EMPNO2)");
    q.ParamByName("EMPNO1").SetAsString(choices.range.first);
    q.ParamByName("EMPNO2").SetAsString(choices.range.last);
    AddCodeListClause(q, "EMP_NO", choices.employees);
    AddCodeListClause(q, "DEP", choices.departments);
    AddCodeListClause(q, "CST", choices.costCentres);
}

std::vector<std::string> WorkRowRunEmployees(db::Connection& conn, const shell::TSignInState& state,
                                             const PrintChoices& choices)
{
    db::Query q(conn);
    // DISTINCT because an employee can have more than one work row in scope, such as a
    // current-year and a supplementary row; the list is ordered by number.
    q.SqlAdd("SELECT DISTINCT EMPLOYEE.EMP_NO");
    AddWorkRowScope(q, state, true);
    AddSelectionClauses(q, choices);
    q.SqlAdd("ORDER BY EMPLOYEE.EMP_NO");
    shell::ApplyTablePassword(q);
    std::vector<std::string> out;
    for (q.Open(); !q.Eof(); q.Next()) out.push_back(q.FieldByName("EMP_NO").AsString());
    return out;
}

Ir8aWorkRowForm::Ir8aWorkRowForm(db::Connection& conn, const shell::TSignInState& state, const PrintChoices& choices,
                                 run::Reporter& reporter)
    : wwQueryEmployee(conn), conn_(conn), state_(state), choices_(choices), reporter_(reporter)
{
    ReadParameters();
}

void Ir8aWorkRowForm::ReadParameters()
{
    auto open = [](db::Query& q) {
        shell::ApplyTablePassword(q);
        q.Open();
    };
    auto takeCompany = [this](db::Query& q) {
        company_ = q.FieldByName("COMPANY").AsString();
        coReg_ = q.FieldByName("CO_REG").AsString();
        caddr1_ = q.FieldByName("CADDR1").AsString();
        caddr2_ = q.FieldByName("CADDR2").AsString();
        caddr3_ = q.FieldByName("CADDR3").AsString();
        cpostal_ = q.FieldByName("CPOSTAL_CODE").AsString();
    };
    {
        db::Query q(conn_);
        q.SqlAdd("SELECT COMPANY, CO_REG, CADDR1, CADDR2, CADDR3, CPOSTAL_CODE, CTEL_NO FROM PAYPARA1 WHERE \"YEAR\" = :YEAR");
        q.ParamByName("YEAR").SetAsString(state_.BasisYear);
        open(q);
        // A missing year row is only told; the company fields stay empty and the run goes on.
        if (q.Eof()) {
            reporter_.Information("Company Year not found!");
        } else {
            takeCompany(q);
            ctel_ = q.FieldByName("CTEL_NO").AsString();
        }
    }
    {
        db::Query q(conn_);
        q.SqlAdd("SELECT COMM_PAYMENT, COMM_PERIOD1, COMM_PERIOD2, AUTHORISED_PERSON, DESIGNATION, INCOME_TAX, \"DESC\",");
        q.SqlAdd(" DIRECTOR_APPROVAL, \"1997_BONUS_DECLARED\", \"1998_BONUS_DECLARED\" FROM IR8APARA WHERE \"YEAR\" = :YEAR");
        q.ParamByName("YEAR").SetAsString(state_.BasisYear);
        open(q);
        if (q.Eof()) {
            reporter_.Information("IRPARA Year not found!");
        } else {
            commPayment_ = q.FieldByName("COMM_PAYMENT").AsString();
            commPeriod1_ = q.FieldByName("COMM_PERIOD1").AsString();
            commPeriod2_ = q.FieldByName("COMM_PERIOD2").AsString();
            authorised_ = q.FieldByName("AUTHORISED_PERSON").AsString();
            designation_ = q.FieldByName("DESIGNATION").AsString();
            paraIncomeTax_ = q.FieldByName("INCOME_TAX").AsString();
            paraDesc_ = q.FieldByName("DESC").AsString();
            paraDirectorApproval_ = q.FieldByName("DIRECTOR_APPROVAL").AsDate();
            bonusDeclared1997_ = q.FieldByName("1997_BONUS_DECLARED").AsDate();
            bonusDeclared1998_ = q.FieldByName("1998_BONUS_DECLARED").AsDate();
        }
    }
    {
        db::Query q(conn_);
        q.SqlAdd("SELECT CATEGORY, CODE, \"DESC\" FROM CODE WHERE CATEGORY IN ('NAT', 'OCU', 'DEP', 'COM')");
        open(q);
        // Keyed by category and code; a later row with the same pair replaces the earlier one.
        for (; !q.Eof(); q.Next())
            codes_[{q.FieldByName("CATEGORY").AsString(), q.FieldByName("CODE").AsString()}] =
                q.FieldByName("DESC").AsString();
    }
    {
        db::Query q(conn_);
        q.SqlAdd("SELECT EMP_NO2, HIRED_DATE FROM EMPMERGE");
        open(q);
        // Keyed by the merged number EMP_NO2; its hire date replaces HIRED_DATE in
        // CommencementText.
        for (; !q.Eof(); q.Next()) mergedHired_[q.FieldByName("EMP_NO2").AsString()] = q.FieldByName("HIRED_DATE").AsDate();
    }
    {
        db::Query q(conn_);
        q.SqlAdd("SELECT EMPCODE, REC_ID, INCOME_TAX, DIRECTOR_APPROVAL, FUND_DESC, REMARK, GRATUITY_REMARK,");
        q.SqlAdd(" LUMPSUM_DESC1, LUMPSUM_DESC2, RETRENCH_APPROVED, RETRENCH_APPR_DATE, ACCRUED_1, ACCRUED_2,");
        q.SqlAdd(" FUND_PAID_EMPLOYER, INC_BORNE_ER, INC_BORNE_EE, OVERSEA_CONT_EE, TAX_REMARK, VOL_EE");
        q.SqlAdd("FROM IRDX8A WHERE \"YEAR\" = :YEAR ORDER BY EMPCODE, REC_ID");
        q.ParamByName("YEAR").SetAsString(state_.BasisYear);
        open(q);
        for (; !q.Eof(); q.Next()) {
            const std::string emp = q.FieldByName("EMPCODE").AsString();
            const std::string rec = q.FieldByName("REC_ID").AsString();
            // Keeps the run's batch record and, as a fallback, the original record of an employee
            // with nothing stored yet. A batch record is always stored, so when an employee has
            // both, the batch's wins: if it comes first the original is skipped, and if the
            // original comes first the batch's overwrites it.
            if (rec != choices_.batch && (rec != computation::kOriginalBatch || irdx_.count(emp))) continue;
            Additional a;
            a.incomeTax = q.FieldByName("INCOME_TAX").AsString();
            a.directorApproval = q.FieldByName("DIRECTOR_APPROVAL").AsDate();
            a.fundDesc = q.FieldByName("FUND_DESC").AsString();
            a.remark = q.FieldByName("REMARK").AsString();
            a.gratuityRemark = q.FieldByName("GRATUITY_REMARK").AsString();
            a.lumpSum1 = q.FieldByName("LUMPSUM_DESC1").AsString();
            a.lumpSum2 = q.FieldByName("LUMPSUM_DESC2").AsString();
            a.retrenchApproved = q.FieldByName("RETRENCH_APPROVED").AsString();
            a.retrenchDate = q.FieldByName("RETRENCH_APPR_DATE").AsDate();
            a.accrued1 = q.FieldByName("ACCRUED_1").AsCurrency();
            a.accrued2 = q.FieldByName("ACCRUED_2").AsCurrency();
            a.fundPaidEmployer = q.FieldByName("FUND_PAID_EMPLOYER").AsCurrency();
            a.incBorneEr = q.FieldByName("INC_BORNE_ER").AsCurrency();
            a.incBorneEe = q.FieldByName("INC_BORNE_EE").AsCurrency();
            a.overseaContEe = q.FieldByName("OVERSEA_CONT_EE").AsFloat();
            a.taxRemark = q.FieldByName("TAX_REMARK").AsString();
            a.volEe = q.FieldByName("VOL_EE").AsCurrency();
            irdx_[emp] = a;
        }
    }
    // A sub-company's run prints the sub-company's particulars (the telephone
    // stays the company's); without its row, the company's stay.
    if (state_.MultiCompany && !state_.SubCompanyCode.empty()) {
        db::Query q(conn_);
        q.SqlAdd("SELECT COMPANY, CO_REG, CADDR1, CADDR2, CADDR3, CPOSTAL_CODE FROM PAYPARA2 WHERE CODE = :CODE");
        q.ParamByName("CODE").SetAsString(state_.SubCompanyCode);
        open(q);
        if (q.Eof()) {
            reporter_.Information("Company Name not found !");
        } else {
            takeCompany(q);
        }
    }
}

std::string Ir8aWorkRowForm::S(const char* column) const
{
    // const_cast because FieldByName is not const; S, M and D only read a field of the current
    // row.
    return const_cast<db::Query&>(wwQueryEmployee).FieldByName(column).AsString();
}
core::Currency Ir8aWorkRowForm::M(const char* column) const
{
    return const_cast<db::Query&>(wwQueryEmployee).FieldByName(column).AsCurrency();
}
core::Date Ir8aWorkRowForm::D(const char* column) const
{
    return const_cast<db::Query&>(wwQueryEmployee).FieldByName(column).AsDate();
}
bool Ir8aWorkRowForm::Supplementary() const { return S("TYPE") == computation::kLastYearRow; }

const Ir8aWorkRowForm::Additional& Ir8aWorkRowForm::Irdx() const
{
    // An employee without a kept record gets noIrdx_, a member, so the reference stays valid as
    // long as the form lives.
    auto it = irdx_.find(S("EMP_NO"));
    return it == irdx_.end() ? noIrdx_ : it->second;
}

std::string Ir8aWorkRowForm::CodeText(const std::string& category, const std::string& code) const
{
    auto it = codes_.find({category, code});
    // An unknown code prints as the code itself.
    return it == codes_.end() ? code : it->second;
}

QString Ir8aWorkRowForm::CommencementText() const
{
    auto m = mergedHired_.find(S("EMP_NO"));
    // A merged employee's hire date wins even when it is null, and then nothing prints.
    const core::Date hired = m != mergedHired_.end() ? m->second : D("HIRED_DATE");
    return InYear(hired, state_.BasisYear) ? report::FormatDate(u"dd/mm/yyyy", hired) : QString();
}

QString Ir8aWorkRowForm::CessationText() const
{
    const core::Date term = D("TERMINATION_DATE");
    // The termination date prints when it is set and either it or the last payment falls in the
    // basis year: terminated 31/12/2002 and last paid in January 2003, with basis year 2003,
    // prints 31/12/2002.
    const bool inYear = InYear(D("LAST_PAYMENT_DATE"), state_.BasisYear) || InYear(term, state_.BasisYear);
    return inYear && !term.isNull() ? report::FormatDate(u"dd/mm/yyyy", term) : QString();
}

QString Ir8aWorkRowForm::LessNspText() const
{
    Currency n = M("NSPAMT");
    // There is no note on a supplementary row or without NSP; a negative stored amount is shown by
    // its size, and this pattern has no thousands separator, unlike the DOS print's.
    if (Supplementary() || n == Currency()) return QString();
    if (n < Currency()) n = -n;
    return "(Less NSP " + report::FormatNumber(u"####0.00", n) + ")";
}

QString Ir8aWorkRowForm::CommissionPeriodText(bool end) const
{
    return M("COMMISSIONAMT") == Currency() ? QString() : Q(end ? commPeriod2_ : commPeriod1_);
}

bool Ir8aWorkRowForm::CommissionChoicePlain(const char* code) const
{
    // Plain when there is no commission, on a supplementary row, or when the year's payment code
    // is this choice, so only the other choice on a commissioned current-year row is struck out.
    return M("COMMISSIONAMT") == Currency() || Supplementary() || commPayment_ == code;
}

bool Ir8aWorkRowForm::AnyGratuity() const
{
    // Any nonzero gratuity counts, a negative one included.
    for (const char* g : {"GRATUITY1", "GRATUITY2", "GRATUITY3", "GRATUITY4", "GRATUITY5"})
        if (M(g) != Currency()) return true;
    return false;
}

void Ir8aWorkRowForm::Opened(std::initializer_list<report::Report*> reports)
{
    // Call after the statement is opened: hasRows_ is taken from it now, and a new pipeline
    // replaces the last one, so each report given is pointed at the new one.
    hasRows_ = !wwQueryEmployee.Eof();
    pipeline_ = std::make_unique<report::DatasetPipeline>(wwQueryEmployee);
    for (report::Report* r : reports) r->Data = pipeline_.get();
}

}  // namespace printing
