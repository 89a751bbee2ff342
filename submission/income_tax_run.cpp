#include "submission/income_tax_run.h"

#include <QDate>
#include <QString>

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "computation/data_module3.h"
#include "computation/data_module4.h"
#include "platform/db/connection.h"
#include "platform/ui/dialogs.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "submission/field_encoding.h"
#include "submission/ir8a_records.h"
#include "submission/itf_appendix8a.h"
#include "submission/itf_appendix8b.h"
#include "submission/itf_ir8s.h"
#include "submission/output_file.h"
#include "submission/record_lookups.h"

namespace submission {

namespace {

using computation::BuildResult;
using db::Value;

Value Text(std::string_view s) { return Value::Text(s); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kAskCancel = "Cancel the process..........";
constexpr const char* kTooManyEmployees =
    "The maximum number of employees in one submission is 9999: no file has been written.";

core::Date Today()
{
    const QDate d = QDate::currentDate();
    return core::Date::FromYmd(d.year(), d.month(), d.day());
}

// The employee query of the run: each employee of the user's scope once who
// has a work row of the user, in number order.
void SetEmployeeSql(db::Query& q, const shell::TSignInState& state)
{
    static const char* const kColumns[] = {
        "EMP_NO",    "ADDR1",          "ADDR2",        "ADDR3",         "ADDRO1",
        "ADDRO2",    "ADDRO3",         "OPOSTAL_CODE", "IS_EA_OLD",     "FUND_LEVY",
        "NATIONAL_CODE", "POSTAL_CODE", "PAY_GROUP",   "OCCUPATION_CODE", "CATEGORY",
        "INCOME_TAX_AC_NO", "PR_APPROVE_DATE", "EMP_PASS_AC_NO", "FUND_AC_NO", "PASSPORT_NO",
        "NEW_IC",    "BANK_ID",        "TERMINATION_DATE", "LAST_PAYMENT_DATE", "HIRED_DATE",
        "EMP_NAME",  "DOB",            "MARITAL_STATUS",
    };
    std::string select = "SELECT DISTINCT ";
    for (const char* c : kColumns) select += std::string("EMPLOYEE.\"") + c + "\", ";
    select += "EMPSERV.\"OCCUPATION\" AS OCCUPATION, EMPLOYEE.\"SEX\", EMPLOYEE.\"category_code\", "
              "EMPLOYEE.\"department_code\"";
    q.Close();
    q.SqlClear();
    q.SqlAdd(select);
    q.SqlAdd("FROM \"EMPLOYEE.adt\" EMPLOYEE,");
    q.SqlAdd("\"EMPSERV.adt\" EMPSERV,");
    q.SqlAdd("\"IR8AR.adt\" IR8AR");
    q.SqlAdd("WHERE ( EMPLOYEE.EMP_NO = EMPSERV.EMP_NO ) AND");
    q.SqlAdd("(EMPLOYEE.EMP_NO = IR8AR.EMPCODE) AND");
    q.SqlAdd("(EMPSERV.USERID=:USERID) AND");
    q.SqlAdd("(IR8AR.USERID=:USERID)");
    // Both fragments were made by the sign-in's clause builders, which let no
    // unchecked text through; the user ID itself is bound.
    q.SqlAdd(state.QueryFilterSql);
    q.SqlAdd(state.UserFilterSql);
    q.SqlAdd("order by employee.emp_no");
    q.ParamByName("USERID").SetAsString(state.LoginUserId);
}

}  // namespace

std::array<std::string, 5> Appendix8BFileNames(std::string_view editIR8AB)
{
    return Appendix8BRangeFileNames(editIR8AB);
}

FileStamp FileStamp::Of(const std::string& path)
{
    FileStamp s;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeSec = st.st_mtim.tv_sec;
    s.mtimeNsec = st.st_mtim.tv_nsec;
    return s;
}

bool FileStamp::SameAs(const FileStamp& o) const
{
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtimeSec == o.mtimeSec && mtimeNsec == o.mtimeNsec;
}

// Every name a run of these options may write, each once, with what was there
// before the run.
RunFileStamps StampRunFiles(const IncomeTaxFormatOptions& o)
{
    std::vector<std::string> names = {o.Edit1, o.edt8S, o.edt8a, o.edtSUPP};
    if (!o.EditIR8AB.empty())
        for (const std::string& n : Appendix8BFileNames(o.EditIR8AB)) names.push_back(n);
    RunFileStamps out;
    for (const std::string& n : names) {
        if (n.empty()) continue;
        bool seen = false;
        for (const auto& [name, stamp] : out) seen = seen || name == n;
        if (!seen) out.emplace_back(n, FileStamp::Of(n));
    }
    return out;
}

// The files the run wrote: there now, and not the file that was there before.
std::vector<std::string> FilesWrittenSince(const RunFileStamps& before)
{
    std::vector<std::string> out;
    for (const auto& [name, then] : before) {
        const FileStamp now = FileStamp::Of(name);
        if (now.exists && !now.SameAs(then)) out.push_back(name);
    }
    return out;
}


// ---------------------------------------------------------------- creation

IncomeTaxFormatRun::IncomeTaxFormatRun(db::Connection& conn, shell::TSignInState& state, WriterFlags& flags,
                                       IncomeTaxFormatOptions options, run::Reporter& reporter)
    : AdsTableCode(conn, "code.adt"),
      wwTableCodeNAT(conn, "CODE.ADT"),
      conn_(conn),
      state_(state),
      flags_(flags),
      options_(std::move(options)),
      reporter_(reporter),
      log_(conn, state.LoginUserId, flags)
{
    flags_.ResetForRun();
    for (db::Table* t : {&AdsTableCode, &wwTableCodeNAT}) {
        t->Close();
        t->SetIndexFieldNames("CATEGORY;CODE");
        t->Open();
    }
    dm4_ = std::make_unique<computation::TDataModule4>(conn, state);
    dm3_ = std::make_unique<computation::TDataModule3>(conn, state, reporter_);
    yearText_ = state.BasisYear;
    dm3_->YearText = yearText_;

    ui::Dialogs& boxes = ui::CurrentDialogs();
    if (!dm4_->paypara1.FindKey({Text(yearText_)})) boxes.Information("DataBase Year not defined !");
    if (!dm4_->ir8apara.FindKey({Text(yearText_)})) boxes.Information("IR8A Year not defined !");
    // IRAS_ADDR is left alone: nothing reads it, and blanking it touched every user's rows.
    log_.ClearUserRows();
    lookups_ = std::make_unique<RecordLookups>(*dm4_, AdsTableCode, wwTableCodeNAT, state_, yearText_, log_);
    build_ = [](computation::TDataModule3& dm, const computation::BuildOptions& o) {
        return dm.GenerateIR8A(o).result;
    };
    payrollFromBuild_ = true;
}

IncomeTaxFormatRun::~IncomeTaxFormatRun() = default;

std::string IncomeTaxFormatRun::FinalText() const
{
    return flags_.GenCancelled ? "User cancels the process...." : "All files have been generated successfully.";
}

// ---------------------------------------------------------------- the run

RunOutcome IncomeTaxFormatRun::GenerateTextFiles()
{
    const RunFileStamps before = StampRunFiles(options_);
    OutputBatch files;
    files_ = &files;
    struct Forget {
        OutputBatch*& files;
        ~Forget() { files = nullptr; }
    } forget{files_};
    RunOutcome outcome;
    try {
        outcome = Steps();
    } catch (const std::exception& e) {
        // The open file went with the stack; the batch drops what was written.
        ui::CurrentDialogs().Error(Q(e.what()));
        LogFailure(e.what());
        outcome = RunOutcome::Failed;
    }
    try {
        // A run with a logged message keeps nothing: the names it wrote go
        // too, so no earlier file under them passes for this run's. A file of
        // an earlier run under a name this run did not write stays.
        if (flags_.GenErrorLogged) files.Withdraw();
        else files.Commit();
    } catch (const std::exception& e) {
        ui::CurrentDialogs().Error(Q(e.what()));
        LogFailure(e.what());
        outcome = RunOutcome::Failed;
        for (const std::string& path : FilesWrittenSince(before)) RemoveOutputFile(path);
    }
    if (flags_.GenErrorLogged && outcome == RunOutcome::Completed) outcome = RunOutcome::ErrorsLogged;
    return outcome;
}

void IncomeTaxFormatRun::LogFailure(const std::string& what)
{
    flags_.GenErrorLogged = true;
    try {
        log_.LogGenError("The submission files were not written: " + what);
    } catch (const std::exception&) {
        // The flag alone still keeps the files from being taken for a result.
    }
}

RunOutcome IncomeTaxFormatRun::Steps()
{
    view_->ClearTrace();
    PrepareEmployeeQuery();
    view_->ShowStatus("Prepare for writing........please wait");

    computation::BuildOptions build;
    build.FirstPeriod = yearText_ + "01";
    build.LastPeriod = yearText_ + "12";
    build.ExcludeIR21 = options_.chkIR21;
    build.AutoResidence = options_.CheckBoxResident;
    build.ZeroSubmission = options_.chkZero;
    build.RoundDownDollar = true;
    build.BatchFilter = options_.wwDBComboBoxBATCH;
    build.BatchInd = options_.wwDBComboBoxBATCH;
    const BuildResult built = build_(*dm3_, build);
    amendedCount_ = dm3_->AmendedCount;
    if (built == BuildResult::Stopped) return RunOutcome::BuildCancelled;
    if (built != BuildResult::Completed) {
        // The build has shown its own error; the log keeps the run from passing for a good one.
        LogFailure("the IR8A build did not complete.");
        return RunOutcome::Failed;
    }

    db::Query& employee = dm4_->employee;
    employee.Close();
    employee.Open();
    if (employee.RecordCount() > kMaxEmployees) {
        ui::CurrentDialogs().Error(kTooManyEmployees);
        flags_.GenErrorLogged = true;
        log_.LogGenError(kTooManyEmployees);
        return RunOutcome::Refused;
    }

    const YearParameters params = ReadYearParameters();
    IR8ARecords records(params, *lookups_, wwTableCodeNAT, dm4_->CodeSetup, log_.Sink());

    WriteIr8aFile(records);

    if (WriteItfFiles(params.today) == RunOutcome::Failed) return RunOutcome::Failed;

    if (options_.CheckBoxIr8a) WriteSupplementFile(records);

    view_->ShowStatus(FinalText());
    return RunOutcome::Completed;
}

RunOutcome IncomeTaxFormatRun::WriteItfFiles(core::Date today)
{
    ItfContext ctx(state_, conn_, *dm4_, *lookups_, log_, flags_, yearText_);
    // The writers walk the run's employee query from its first row themselves.
    ctx.employees.query = &dm4_->employee;
    ctx.batch = options_.wwDBComboBoxBATCH;
    ctx.today = today;
    // The build's pay headers of the year, as it left them; a build step that
    // did not read the payroll leaves the writer to ask P_HTRX itself.
    if (payrollFromBuild_)
        ctx.hasPayHistory = [this](std::string_view no) { return !dm3_->HtrxRows.Of(no).empty(); };
    ctx.view = view_;
    ctx.files = files_;

    const ItfFileResult ir8s = WriteIR8SFile(ctx, options_.edt8S);
    if (ir8s.failed) return RunOutcome::Failed;
    labels_.LabelCountIR8S = ir8s.countLabel;

    const ItfFileResult a8a = WriteAppendix8AFile(ctx, options_.edt8a);
    if (a8a.failed) return RunOutcome::Failed;
    if (!a8a.countLabel.empty()) labels_.LabelCountAP8A = a8a.countLabel;

    // A failed range is logged and removed by the writer; the next range and
    // the Supplement still go, as the log keeps the run from passing for a good one.
    const Appendix8BResults b = WriteAppendix8BFiles(ctx, options_.EditIR8AB);
    if (!b.countLabel.empty()) labels_.LabelCountIR8AB = b.countLabel;
    return RunOutcome::Completed;
}

void IncomeTaxFormatRun::PrepareEmployeeQuery()
{
    SetEmployeeSql(dm4_->employee, state_);
    shell::ApplyTablePassword(dm4_->employee);
}

YearParameters IncomeTaxFormatRun::ReadYearParameters()
{
    YearParameters p;
    p.basisYear = state_.BasisYear;
    p.prevYearText = dm3_->PrevYearText.empty() ? std::to_string(state_.BasisYearNo - 1) : dm3_->PrevYearText;
    db::Table& para = dm4_->ir8apara;
    // A year without its row gives empty parameters, never another year's.
    if (para.FindKey({Text(yearText_)})) {
        auto s = [&para](const char* c) { return para.FieldByName(c).AsString(); };
        p.companyType = s("COMPANY_TYPE");
        p.payerIdType = s("PAYER_ID");
        p.authorisedPerson = s("AUTHORISED_PERSON");
        p.designation = s("DESIGNATION");
        p.emailAddr = s("EMAIL_ADDR");
        p.incomeTax = s("INCOME_TAX");
        p.commPeriod1 = s("COMM_PERIOD1");
        p.commPeriod2 = s("COMM_PERIOD2");
        p.commPayment = s("COMM_PAYMENT");
        p.bonusDeclared1997 = para.FieldByName("1997_BONUS_DECLARED").AsDate();
        p.bonusDeclared1998 = para.FieldByName("1998_BONUS_DECLARED").AsDate();
        p.directorApproval = para.FieldByName("DIRECTOR_APPROVAL").AsDate();
    }
    if (dm4_->paypara1.FindKey({Text(yearText_)})) p.telNo = dm4_->paypara1.FieldByName("CTEL_NO").AsString();
    p.coReg = lookups_->GetCompanyRegistration();
    p.companyName = lookups_->GetCompanyName();
    p.batch = options_.wwDBComboBoxBATCH;
    p.today = options_.Today.isNull() ? Today() : options_.Today;
    p.zeroSubmission = options_.chkZero;
    return p;
}

bool IncomeTaxFormatRun::CancelAsked()
{
    if (!flags_.GenCancelled) return false;
    if (ui::CurrentDialogs().Confirm(kAskCancel, {}, ui::Icon::Warning)) return true;
    flags_.GenCancelled = false;
    return false;
}

namespace {

const AdditionalRecord& Find(const std::unordered_map<std::string, AdditionalRecord>& records, const std::string& emp)
{
    static const AdditionalRecord kNone;
    const auto it = records.find(emp);
    return it == records.end() ? kNone : it->second;
}

}  // namespace

void IncomeTaxFormatRun::WriteIr8aFile(IR8ARecords& records)
{
    OutputFile file(options_.Edit1, files_);
    view_->ShowStatus("Ready for writing.........." + options_.Edit1);
    file.Write(records.Header());

    // The year's additional records in one statement rather than a query per
    // employee; a zero submission reads none, so every value is empty.
    const auto additional = options_.chkZero ? std::unordered_map<std::string, AdditionalRecord>()
                                             : ReadAdditionalRecords(conn_, state_.BasisYear);
    db::Query& employee = dm4_->employee;
    db::Table& ir8ar = dm4_->ir8ar;
    RecordTotals totals;
    view_->StartProgress(static_cast<int>(employee.RecordCount()));
    for (employee.First(); !employee.Eof(); employee.Next()) {
        view_->StepProgress();
        view_->ProcessEvents();
        const EmployeeFacts e = ReadEmployeeFacts(employee);
        view_->ShowStatus("IR8A Process Employee " + e.empNo);
        if (CancelAsked()) break;
        if (!ir8ar.FindKey({Text(state_.LoginUserId), Text(e.empNo), Text(computation::kCurrentYearRow)})) {
            ui::CurrentDialogs().Information(Q("Employee " + e.empNo + " Unable to locate IR8AR record."));
            continue;
        }
        file.Write(records.Detail(e, ReadWorkRow(ir8ar), Find(additional, e.empNo), totals));
    }
    file.Write(records.Trailer(totals));
    file.Commit();
    view_->ShowStatus("File(IR8A) have been generated.");
    labels_.LabelIR8A = "Total IR8A Employee Count : " + std::to_string(totals.details);
}

void IncomeTaxFormatRun::WriteSupplementFile(IR8ARecords& records)
{
    OutputFile file(options_.edtSUPP, files_);
    view_->ShowStatus("Ready for writing.......... " + options_.edtSUPP);
    file.Write(records.SupplementHeader());

    // Read for the basis year also in a zero submission.
    const auto additional = ReadAdditionalRecords(conn_, state_.BasisYear);
    db::Query& employee = dm4_->employee;
    db::Table& ir8ar = dm4_->ir8ar;
    RecordTotals totals;
    view_->StartProgress(static_cast<int>(employee.RecordCount()));
    for (employee.First(); !employee.Eof(); employee.Next()) {
        view_->StepProgress();
        view_->ProcessEvents();
        const EmployeeFacts e = ReadEmployeeFacts(employee);
        view_->ShowStatus("IR8A Process Employee " + e.empNo);
        if (CancelAsked()) break;
        if (!ir8ar.FindKey({Text(state_.LoginUserId), Text(e.empNo), Text(computation::kLastYearRow)})) continue;
        file.Write(records.SupplementDetail(e, ReadWorkRow(ir8ar), Find(additional, e.empNo), totals));
    }
    file.Write(records.Trailer(totals));
    view_->ShowStatus("File(IR8A) Supplement have been generated.");
    labels_.LabelIR8ASUP = "Total IR8A Supplement Employee Count : " + std::to_string(totals.details);
    if (totals.details == 0) file.Discard();
    else file.Commit();
}




}  // namespace submission
