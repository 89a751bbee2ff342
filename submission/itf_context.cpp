/*
 * Holds the pieces every ITF writer shares. ItfEmployeeWalk steps through the run's employees from
 * whichever source the context carries (a given list, an open dataset, or plain numbers looked up
 * in EMPLOYEE.ADT) and hands out each one's fields. WorkRowsWithFigures and CurrentYearWorkRow
 * read the signed-in user's current IR8AR rows. The rest are common rules and plumbing: the payee
 * ID choice, the employer header, zero-filled fields, the additional-record query, error logging,
 * failure reporting, and the progress step that also records a user's stop in the run flags.
 */
#include "submission/itf_context.h"

#include <QDate>
#include <QString>

#include "computation/data_module4.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/text_helpers.h"
#include "submission/ir8a_records.h"
#include "submission/record_lookups.h"

namespace submission {

namespace {

using db::Value;

// A column the dataset lacks reads as empty text or a null date instead of failing, so datasets of
// any shape can fill an ItfEmployee.
std::string Column(db::Dataset& ds, const char* name)
{
    const db::Field* f = ds.FindField(name);
    return f ? f->AsString() : std::string();
}

core::Date DateColumn(db::Dataset& ds, const char* name)
{
    const db::Field* f = ds.FindField(name);
    return f ? f->AsDate() : core::Date();
}

void ReadEmployee(db::Dataset& ds, ItfEmployee& e)
{
    e.empNo = Column(ds, "EMP_NO");
    e.name = Column(ds, "EMP_NAME");
    e.newIc = Column(ds, "NEW_IC");
    e.incomeTaxAcNo = Column(ds, "INCOME_TAX_AC_NO");
    e.empPassAcNo = Column(ds, "EMP_PASS_AC_NO");
    e.passportNo = Column(ds, "PASSPORT_NO");
    e.nationalCode = Column(ds, "NATIONAL_CODE");
    e.sex = Column(ds, "SEX");
    e.fundLevy = Column(ds, "FUND_LEVY");
    e.dob = DateColumn(ds, "DOB");
    e.prApproveDate = DateColumn(ds, "PR_APPROVE_DATE");
}

bool Blank(std::string_view s) { return shell::TrimBothStr(s).empty(); }

}  // namespace

// ---------------------------------------------------------------- employees

ItfEmployeeWalk::ItfEmployeeWalk(const ItfContext& ctx) : ctx_(ctx)
{
    // The table is needed only for the plain-numbers source; it is keyed on EMP_NO so that
    // Employee can find each number.
    if (!ctx_.employees.listed && !ctx_.employees.query) {
        table_ = std::make_unique<db::Table>(ctx_.conn, "EMPLOYEE.ADT");
        table_->SetIndexFieldNames("EMP_NO");
        shell::ApplyTablePassword(*table_);
        table_->Open();
    }
}

ItfEmployeeWalk::~ItfEmployeeWalk() = default;

// Counting a query source opens it if needed; Next later goes to its first row itself.
int ItfEmployeeWalk::Count()
{
    if (const auto* listed = ctx_.employees.listed) return static_cast<int>(listed->size());
    if (db::Dataset* q = ctx_.employees.query) {
        if (!q->Active()) q->Open();
        return static_cast<int>(q->RecordCount());
    }
    return static_cast<int>(ctx_.employees.numbers.size());
}

bool ItfEmployeeWalk::Next()
{
    // Each step drops the cached employee, so Employee reads the new one.
    read_ = false;
    if (const auto* listed = ctx_.employees.listed) {
        if (index_ >= listed->size()) return false;
        number_ = (*listed)[index_++]->facts.empNo;
        return true;
    }
    if (db::Dataset* q = ctx_.employees.query) {
        // The first call opens the query if needed and goes to its first row; each later call
        // moves one row on.
        if (!started_) {
            if (!q->Active()) q->Open();
            q->First();
            numberField_ = q->FindField("EMP_NO");
            started_ = true;
        } else {
            q->Next();
        }
        if (q->Eof()) return false;
        // A dataset without EMP_NO walks its rows with empty numbers.
        if (numberField_) number_.assign(numberField_->AsText());
        else number_.clear();
        return true;
    }
    if (index_ >= ctx_.employees.numbers.size()) return false;
    number_ = ctx_.employees.numbers[index_++];
    return true;
}

// The list entry of the last step; null without a list or before the first Next.
const ItfListedEmployee* ItfEmployeeWalk::Listed() const
{
    const auto* listed = ctx_.employees.listed;
    return listed && index_ > 0 ? (*listed)[index_ - 1] : nullptr;
}

// Must follow a Next that returned true, since the list and table cases read that step's entry or
// number; repeat calls within one step return the cached copy.
const ItfEmployee& ItfEmployeeWalk::Employee()
{
    if (read_) return employee_;
    employee_ = ItfEmployee();
    if (const auto* listed = ctx_.employees.listed) {
        const ItfListedEmployee& l = *(*listed)[index_ - 1];
        const EmployeeFacts& f = l.facts;
        employee_ = {f.empNo, f.name, f.newIc, f.incomeTaxAcNo, f.empPassAcNo, f.passportNo, f.nationalCode, f.sex,
                     f.fundLevy, f.dob, l.prApproveDate};
    } else if (db::Dataset* q = ctx_.employees.query) {
        ReadEmployee(*q, employee_);
    } else {
        // A number not found in the table gives an employee with only empNo set; when it is found,
        // empNo is still the walked number.
        if (table_->FindKey({Value::Text(number_)})) ReadEmployee(*table_, employee_);
        employee_.empNo = number_;
    }
    read_ = true;
    return employee_;
}

// ---------------------------------------------------------------- work rows

WorkRowsWithFigures::WorkRowsWithFigures(const ItfContext& ctx, WorkRowFigures figures)
{
    db::Query q(ctx.conn);
    shell::ApplyTablePassword(q);
    // Only TYPE 'C' rows of the signed-in user count; Ir8s needs any of the three amounts to be
    // non-zero, and the other choice a non-zero value in kind.
    q.SetSql(std::string("SELECT EMPCODE FROM IR8AR WHERE USERID = :USERID AND TYPE = 'C' AND ") +
             (figures == WorkRowFigures::Ir8s ? "(PAYMENT_IN_LIEU <> 0 OR VARIANCE <> 0 OR VOLEMPEE <> 0)"
                                              : "VALUEINKIND <> 0"));
    q.ParamByName("USERID").SetAsString(ctx.state.LoginUserId);
    q.SetUniDirectional(true);
    for (q.Open(); !q.Eof(); q.Next()) employees_.emplace(q.Fields(0).AsText());
}

bool WorkRowsWithFigures::Contains(std::string_view empNo) const { return employees_.find(empNo) != employees_.end(); }

// The returned dataset is the shared ir8ar table, placed on the row keyed by user, employee and C;
// the next lookup moves it.
db::Dataset* CurrentYearWorkRow(const ItfContext& ctx, std::string_view empNo)
{
    db::Table& t = ctx.dm4.ir8ar;
    if (t.FindKey({db::Value::Text(ctx.state.LoginUserId), db::Value::Text(empNo), db::Value::Text("C")})) return &t;
    return nullptr;
}

// ---------------------------------------------------------------- shared rules

ItfPayeeId ChooseItfPayee(const ItfEmployee& e)
{
    ItfPayeeId id;
    // Upper-cased as the IR8A file reads it: a lower-case NRIC is still one.
    const std::string ic = UpperCaseAscii(shell::TrimBothStr(e.newIc));
    // The type follows the first ID present: an NRIC starting with S or T gives 1, otherwise the
    // tax reference gives 2, the employment pass 4 and the passport 6. The number is the field as
    // stored with only its slashes removed, so a passport "K12/345" gives "K12345"; with none
    // present the number stays empty.
    if (!ic.empty() && (ic[0] == 'S' || ic[0] == 'T')) id = {'1', e.newIc};
    else if (!Blank(e.incomeTaxAcNo)) id = {'2', e.incomeTaxAcNo};
    else if (!Blank(e.empPassAcNo)) id = {'4', e.empPassAcNo};
    else if (!Blank(e.passportNo)) id = {'6', e.passportNo};
    id.number = shell::DeleteCharsInSet(id.number, "/");
    return id;
}

ItfYearParameters ReadItfYearParameters(const ItfContext& ctx)
{
    return ReadYearParameterRows(ctx.dm4.ir8apara, ctx.dm4.paypara1, ctx.yearText);
}

// A date set in the context wins over the clock, so a run can be given a fixed file date.
core::Date ItfHeaderDate(const ItfContext& ctx)
{
    if (!ctx.today.isNull()) return ctx.today;
    return core::Date::Today();
}

// Reads the year's parameters again on each call; the payer ID type is checked only when the
// choice asks for it, the authorised person always.
void AddEmployerHeader(RecordLine& line, const ItfContext& ctx, const ItfHeaderChoice& choice)
{
    const ItfYearParameters p = ReadItfYearParameters(ctx);
    line.Add("0");
    line.Add(TextField(p.companyType, 1), "Company type");
    line.Add(TextField(ctx.state.BasisYear, 4), "Basis year");
    if (choice.checkPayerIdType && Blank(p.payerIdType)) LogItfError(ctx, "Organization ID TYPE cannot be blank !");
    line.Add(TextField(p.payerIdType, 1), "Payer ID type");
    line.Add(PayerIdField(ctx.lookups.GetCompanyRegistration()), kPayerIdLabel);
    if (Blank(p.authorisedPerson))
        LogItfError(ctx, "Authorised person cannot be blank ! Please specify authorised person in Parameter Setup. ");
    line.Add(TextField(p.authorisedPerson, 30), "Authorised person");
    line.Add(TextField(p.designation, 30), "Designation");
    line.Add(TextField(ctx.lookups.GetCompanyName(), 60), "Company name");
    line.Add(TextField(p.telNo, 20), "Telephone");
    line.Add(TextField(p.emailAddr, 60), "Email");
    // The batch indicator and form name come from the caller's choice, the rest from the
    // parameters and lookups.
    line.Add(std::string(1, choice.batch));
    line.Add(DateField(ItfHeaderDate(ctx), DateNeed::Required), "Date of the file");
    line.Add(BlankField(30));
    line.Add(TextField(choice.formName, 10), "File type");
}

// For example, "42" at width 5 gives "00042" with no fault, while "123456" at width 5 is marked
// TooWide and keeps the full text in found.
Encoded ZeroFilledField(std::string_view text, int width)
{
    Encoded e{PadLeftCut(text, width, '0'), FieldFault::None, {}};
    if (static_cast<int>(text.size()) > width) {
        e.fault = FieldFault::TooWide;
        e.found = std::string(text);
    }
    return e;
}

// The query is closed first, so a false result leaves it closed; a true one leaves it open on the
// employee's row for the caller.
bool ReopenItfAdditionalRecord(const ItfContext& ctx, const std::string& empNo)
{
    db::Query& q = ctx.dm4.irdx8a;
    q.Close();
    // Most employees have none: those are known from one read of the year's.
    if (!ctx.lookups.HasAdditionalRecord(empNo)) return false;
    q.ParamByName("EMPCODE").SetAsString(empNo);
    q.ParamByName("YEAR").SetAsString(ctx.yearText);
    q.Open();
    return !q.Eof();
}

void LogItfError(const ItfContext& ctx, const std::string& message) { ctx.log.LogGenError(message); }

// The result is marked failed and not kept, the error is logged under no file name, and the
// message is shown; an error while logging is dropped so that the message is still shown.
void ReportFailedFile(const ItfContext& ctx, ItfFileResult& result, const std::string& what, const std::exception& e)
{
    result.failed = true;
    result.kept = false;
    result.error = e.what();
    // The flag first: a log that cannot be written still keeps the run from passing for a good one.
    ctx.flags.GenErrorLogged = true;
    try {
        const ErrorLogFile none(ctx.log, "");  // the message names the file itself
        ctx.log.LogGenError("The " + what + " file " + result.path + " was not written: " + result.error);
    } catch (const std::exception&) {
    }
    ctx.reporter.Error(result.error);
}

void ShowItfStatus(const ItfContext& ctx, const std::string& text) { ctx.reporter.ProgressMessage(text); }

void StartItfLoop(const ItfContext& ctx)
{
    // Each loop sets the stop question and resets the progress before its first step.
    ctx.reporter.SetStopQuestion(kItfCancelQuestion, /*warning=*/true);
    ctx.reporter.ResetProgress();
}

}  // namespace submission

namespace submission {

// Returns false once the run has been stopped, and also when StepProgress reports a stop, which
// then marks the run stopped for every later loop.
bool ItfEmployeeStep(const ItfContext& ctx, const std::string& status)
{
    // A run the user stopped asks nothing more: every later loop ends at once.
    if (ctx.flags.GenStopped) return false;
    ShowItfStatus(ctx, status);
    if (ctx.reporter.StepProgress()) return true;
    ctx.flags.GenStopped = true;
    return false;
}

bool ItfEmployeeStep(const ItfContext& ctx, std::string_view what, std::string_view empNo)
{
    // One buffer per thread is reused for each step's status text.
    thread_local std::string status;
    status.assign(what).append(empNo);
    return ItfEmployeeStep(ctx, status);
}

}  // namespace submission
