#include "computation/data_module3.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "computation/data_module2.h"
#include "computation/mosque_fund.h"
#include "platform/core/text.h"
#include "platform/db/connection.h"
#include "platform/db/dialect.h"
#include "platform/db/error.h"
#include "platform/db/row_stream.h"
#include "shell/number_helpers.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/text_helpers.h"
#include "shell/write_rule.h"

namespace computation {

using core::Currency;
using core::Date;
using db::Value;

namespace {

// Repeated per-employee messages of one kind: the first few are shown as they
// come, the rest are held and shown in one box at the end of the run, so a run
// over thousands of employees stays usable.
constexpr int kFewMessages = 3;

constexpr const char* kOpeningFile = "Opening file in progress,please wait !";

// A failure whose message the user has already seen.
class ShownFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString Q(const std::string& s) { return QString::fromStdString(s); }

int32_t PeriodNumber(std::string_view period)
{
    int32_t n = 0;
    std::from_chars(period.data(), period.data() + period.size(), n);
    return n;
}

// The community funds deducted through salaries, each with its own flag
// column ("IS" + code). They count by their code only, whatever their tax line.
constexpr std::string_view kFundCodes[] = {"CDAC", "EUCF", "SINDA", "MOSQ", "COMC"};

bool IsFundCode(std::string_view code)
{
    return std::find(std::begin(kFundCodes), std::end(kFundCodes), code) != std::end(kFundCodes);
}

// Benefit columns of the Appendix 8A record that pay items fill again at every build.
constexpr const char* kPayItemBenefitColumns[] = {
    "INTEREST_PAYMENT",   "LIFE_INSURANCE", "FREE_HOLIDAY", "CAR_BENEFIT",  "EDUCATIOANL_EXPENSE",
    "NON_MONETORY_AWARD", "CLUD_FEE",       "ASSET_GAIN",   "VEHICLE_COST", "OTHER_BENEFIT",
    "AV/RENT_EMPLOYEE"};

// Columns of a new work row that start at 0 rather than empty.
constexpr const char* kZeroOnNewRow[] = {
    "GROSSWAGE", "COMMISSIONAMT", "ENTERAMT", "TRANSAMT", "OTHERAMT", "NSPAMT", "GRATUITYAMT",
    "RETIREAMT", "PENSIONAMT", "VALUEINKIND", "DIRECTORFEE", "VARIANCE", "CPFEE", "PROFIT",
    "PROFIT_BEFORE_2003", "PROFIT_AFTER_2003", "MOSQ", "TOTAL", "FUNDAMT"};

// The amounts whose all being 0 makes a work row empty.
constexpr const char* kRowAmounts[] = {
    "DIRECTORFEE", "TOTAL", "TRANSAMT", "ENTERAMT", "OTHERAMT", "COMMISSIONAMT", "GROSSWAGE", "BONUS",
    "PROFIT_BEFORE_2003", "PROFIT_AFTER_2003", "GRATUITY1", "GRATUITY2", "GRATUITY3", "GRATUITY4", "GRATUITY5",
    "VALUEINKIND", "CPFEE", "GRATUITYAMT"};

// The join of a pay detail table to its pay header, restricted to the company's headers.
// An empty company code is stored as NULL, so the code is compared with NULL read as empty.
void AddHeaderJoin(db::Query& q, const char* detail)
{
    const std::string d = detail;
    q.SqlAdd("AND P_HTRX.EMPCODE = " + d + ".EMPCODE AND P_HTRX.CYCLE = " + d + ".CYCLE AND P_HTRX.PERIOD = " + d +
             ".PERIOD");
    q.SqlAdd("AND COALESCE(P_HTRX.COMPANY,'') = :COMPANY");
}

// First and last day of service inside the basis year.
struct ServiceSpan {
    Date first, last;
};

ServiceSpan SpanInYear(Date hired, Date terminated, int year)
{
    const Date jan1 = Date::FromYmd(year, 1, 1);
    const Date dec31 = Date::FromYmd(year, 12, 31);
    return {hired && hired > jan1 ? hired : jan1, terminated && terminated < dec31 ? terminated : dec31};
}

bool InBasisYear(Date hired, Date terminated, Date lastPaid, int year)
{
    const Date jan1 = Date::FromYmd(year, 1, 1);
    const Date dec31 = Date::FromYmd(year, 12, 31);
    if (lastPaid && lastPaid < jan1) return false;
    if (hired && hired > dec31) return false;
    if (terminated && terminated < jan1) return false;
    return true;
}

}  // namespace

// ============================================================ creation

TDataModule3::TDataModule3(db::Connection& conn, shell::TSignInState& state, run::Reporter& reporter)
    : wwTableIR8AR(conn, "IR8AR.ADT"),
      wwTableIR8ADX(conn, "IRDX8A.ADT"),
      wwTableIR8Apara(conn, "IR8APARA.ADT"),
      wwTablePara(conn, "PAYPARA1.adt"),
      wwTableEmpMerge(conn, "EMPMERGE"),
      adsqryTblRefPara(conn),
      wwQueryEmployee(conn),
      wwQueryHTRX(conn),
      wwTableIR8AR_ADJUSTMENT(conn),
      conn_(conn),
      state_(state),
      reporter_(reporter),
      records_(wwTableIR8ADX)
{
    try {
        DataModule3Create();
    } catch (const std::exception& e) {
        // The module still comes into existence; its run reports the failure to the caller.
        creationFailed_ = true;
        reporter_.Error(e.what());
    }
}

TDataModule3::~TDataModule3() { DataModule3Destroy(); }

void TDataModule3::DataModule3Create()
{
    AmendedCount = 0;
    IR8ACount = 0;
    ExcludeIR21 = true;
    MergeAndAdjust = true;
    NoFundRounding = false;
    ZeroSubmission = false;

    adsqryTblRefPara.SetSql("SELECT * FROM IR8APARA WHERE YEAR = :YEAR");
    adsqryTblRefPara.ParamByName("YEAR").SetAsString(kReferenceParaYear);
    adsqryTblRefPara.Open();
    refInclude2_ = adsqryTblRefPara.IsEmpty() ? std::string() : adsqryTblRefPara.FieldByName("INCLUDE2").AsString();

    DaysInYear = shell::LeapYear(state_.BasisYearNo) ? 366 : 365;

    for (db::Table* t : {&wwTableIR8AR, &wwTableIR8ADX, &wwTableIR8Apara, &wwTablePara}) {
        shell::ApplyTablePassword(*t);
        t->SetIndexName("PRIMARY");
    }
    wwTableEmpMerge.SetIndexName("EMP_NO1");
    for (db::Table* t : {&wwTableIR8AR, &wwTableIR8ADX, &wwTableIR8Apara, &wwTablePara, &wwTableEmpMerge}) t->Open();
    for (db::Query* q : {&wwQueryEmployee, &wwQueryHTRX, &wwTableIR8AR_ADJUSTMENT})
        shell::ApplyTablePassword(*q);

    // The work rows have the columns of IR8AR as the company database holds them.
    std::vector<RowLayout::Column> columns;
    for (int i = 0; i < wwTableIR8AR.FieldCount(); ++i) {
        const db::Field& f = wwTableIR8AR.Fields(i);
        columns.push_back({f.FieldName(), f.DataType(), f.Size()});
    }
    auto layout = std::make_shared<const RowLayout>(std::move(columns), "IR8AR");
    rows_.Define(layout, wwTableIR8AR.FieldByName("EMPCODE").Size(), wwTableIR8AR.FieldByName("TYPE").Size());
    CurrentRow = WorkRow(layout);
    cols_ = WorkColumns(*layout);

    if (!wwTablePara.FindKey({Value::Text(state_.BasisYear)}))
        reporter_.Information("Unable to locate Company Year Database!");
    if (!wwTableIR8Apara.FindKey({Value::Text(state_.BasisYear)}))
        throw std::runtime_error("Unable to locate IR8Apara Year Database!. Please setup the IRAS Parameter.");

    RoundDownDollar = true;
    NoGlobalAllowance = false;
    MedisaveReport = false;
    FirstPeriod = state_.BasisYear + "01";
    LastPeriod = state_.BasisYear + "12";
    PrevYearText = std::to_string(state_.BasisYearNo - 1);
    TaxLineField = "IS_TAX";

    CompanyCode = state_.SubCompanyCode;
}

void TDataModule3::DataModule3Destroy()
{
    for (db::Dataset* d : std::initializer_list<db::Dataset*>{
             &wwTableIR8AR, &wwTableIR8ADX, &wwTableIR8Apara, &wwTablePara, &wwTableEmpMerge, &adsqryTblRefPara,
             &wwQueryEmployee, &wwQueryHTRX, &wwTableIR8AR_ADJUSTMENT}) {
        try {
            if (d->Active()) {
                d->Cancel();
                d->Close();
            }
        } catch (...) {
            // Closing never stops the caller from freeing the module.
        }
    }
}

TDataModule3::WorkColumns::WorkColumns(const RowLayout& layout)
{
    auto ref = [&](const char* name) { return layout.Ref(name); };
    userId = ref("USERID");
    batchInd = ref("BATCH_IND");
    empCode = ref("EMPCODE");
    type = ref("TYPE");
    paidCpf = ref("PAIDCPF");
    bonus = ref("BONUS");
    cpfEe = ref("CPFEE");
    total = ref("TOTAL");
    grossWage = ref("GROSSWAGE");
    directorFee = ref("DIRECTORFEE");
    commissionAmt = ref("COMMISSIONAMT");
    pensionAmt = ref("PENSIONAMT");
    gratuityAmt = ref("GRATUITYAMT");
    retireAmt = ref("RETIREAMT");
    transAmt = ref("TRANSAMT");
    enterAmt = ref("ENTERAMT");
    otherAmt = ref("OTHERAMT");
    nspAmt = ref("NSPAMT");
    fundAmt = ref("FUNDAMT");
    otherFund = ref("OTHER_FUND");
    mosq = ref("MOSQ");
    profit = ref("PROFIT");
    profitBefore2003 = ref("PROFIT_BEFORE_2003");
    profitAfter2003 = ref("PROFIT_AFTER_2003");
    valueInKind = ref("VALUEINKIND");
    variance = ref("VARIANCE");
    volEmpee = ref("VOLEMPEE");
    volEmper = ref("VOLEMPER");
    paymentInLieu = ref("PAYMENT_IN_LIEU");
    leavePay = ref("LEAVEPAY");
    food = ref("FOOD");
    static constexpr const char* kGratuity[] = {"GRATUITY1", "GRATUITY2", "GRATUITY3", "GRATUITY4", "GRATUITY5"};
    for (size_t k = 0; k < std::size(kGratuity); ++k) gratuity[k] = ref(kGratuity[k]);
    for (const char* col : kZeroOnNewRow) zeroOnNewRow.push_back(ref(col));
    for (const char* col : {"GRATUITY1", "GRATUITY2", "GRATUITY3", "GRATUITY4", "GRATUITY5", "GRATUITYAMT",
                            "DIRECTORFEE", "COMMISSIONAMT", "PENSIONAMT", "TRANSAMT", "ENTERAMT", "OTHERAMT",
                            "RETIREAMT"})
        rounded.push_back(ref(col));
    for (const char* col : kRowAmounts) rowAmounts.push_back(ref(col));
}

// How every new work row starts.
void TDataModule3::StartNewRow(WorkRow& r, std::string_view empNo, std::string_view type) const
{
    r.Clear();
    r.SetText(cols_.userId, state_.LoginUserId);
    for (const ColumnRef& col : cols_.zeroOnNewRow) r.SetMoney(col, Currency());
    r.SetText(cols_.batchInd, kOriginalBatch);
    r.SetText(cols_.empCode, empNo);
    r.SetText(cols_.type, type);
}

// AddBonusAndCpf of the first pass: the employee's "C" row cannot exist yet
// (the run starts without rows and each employee comes once), so it starts
// as a new row.
void TDataModule3::NewCurrentRow(Currency bonus)
{
    StartNewRow(CurrentRow, CurEmpNo, kCurrentYearRow);
    CurrentRow.AddMoney(cols_.bonus, bonus);
    CurrentRow.AddMoney(cols_.cpfEe, Currency());
}

void TDataModule3::PostCurrentRow()
{
    // The table's key would refuse a second row of one employee and type.
    if (!rows_.Add(CurEmpNo, kCurrentYearRow, CurrentRow))
        throw db::Error("Cannot add the record to IR8AR: employee " + CurEmpNo + " has a work row of type " +
                        kCurrentYearRow + " already");
}

WorkRow& TDataModule3::FindOrAppendRow(std::string_view empNo, std::string_view type)
{
    if (WorkRow* r = rows_.Find(empNo, type)) return *r;
    WorkRow row(rows_.Layout());
    StartNewRow(row, empNo, type);
    return *rows_.Add(empNo, type, std::move(row));
}

WorkRow& TDataModule3::FindOrAppendRow(std::string_view type) { return FindOrAppendRow(CurEmpNo, type); }

bool TDataModule3::EmployedInBasisYear(const EmployeeRow& e, int basisYear)
{
    return InBasisYear(e.hiredDate, e.terminationDate, e.lastPaymentDate, basisYear);
}

// ============================================================ payroll queries

bool TDataModule3::HasIR8AAdjustment(const std::string& batch, const std::string& empNo)
{
    // One statement per batch and run: IR8A_ADJ has no index to look an employee up by.
    auto it = adjustedByBatch_.find(batch);
    if (it == adjustedByBatch_.end()) {
        std::unordered_set<std::string> emps;
        db::Query& q = wwTableIR8AR_ADJUSTMENT;
        q.Close();
        q.SetSql("SELECT EMPCODE FROM IR8A_ADJ WHERE IRYEAR = :IRYEAR AND BATCH_IND = :BATCH");
        q.ParamByName("IRYEAR").SetAsString(state_.BasisYear);
        q.ParamByName("BATCH").SetAsString(batch);
        q.SetUniDirectional(true);
        for (q.Open(); !q.Eof(); q.Next())
            if (!q.Fields(0).AsText().empty()) emps.insert(q.Fields(0).AsString());
        q.Close();
        it = adjustedByBatch_.emplace(batch, std::move(emps)).first;
    }
    return it->second.count(empNo) > 0;
}

Currency TDataModule3::RoundAmount(Currency amount) const
{
    return RoundDownDollar ? amount.truncated(0) : amount;
}

// ============================================================ the run

void TDataModule3::ApplyOptions(const BuildOptions& o)
{
    ExcludeIR21 = o.ExcludeIR21;
    MergeAndAdjust = o.MergeAndAdjust;
    ZeroSubmission = o.ZeroSubmission;
    NoFundRounding = o.NoFundRounding;
    AutoResidence = o.AutoResidence;
    MedisaveReport = o.MedisaveReport;
    RoundDownDollar = o.RoundDownDollar;
    NoGlobalAllowance = o.NoGlobalAllowance;
    BatchFilter = o.BatchFilter;
    BatchInd = o.BatchInd;
    DialogRange = o.DialogRange;
    FirstPeriod = o.FirstPeriod.empty() ? state_.BasisYear + "01" : o.FirstPeriod;
    LastPeriod = o.LastPeriod.empty() ? state_.BasisYear + "12" : o.LastPeriod;
    EmployeeLimit = o.EmployeeLimit;
}

bool TDataModule3::MoreEmployeesThan(const BuildOptions& options, int limit)
{
    ApplyOptions(options);
    YearText = state_.BasisYear;
    ReadRunEmployees();
    return EmployeesReadOverLimit(limit);
}

void TDataModule3::ReadRunEmployees()
{
    ReadIr21();
    adjustedByBatch_.clear();
    BuildEmployeeQuery();
    ReadEmployees();
}

bool TDataModule3::EmployeesReadOverLimit(int limit)
{
    // The employees the first pass leaves out are left out here the same way.
    std::vector<const std::string*> candidates;
    for (const EmployeeRow& e : employees_) {
        const std::string& no = e.empNo;
        if (BatchFilter == "O" && HasIR8AAdjustment("A", no)) continue;
        if (BatchFilter == "A" && !HasIR8AAdjustment("A", no)) continue;
        if (ExcludeIR21 && ir21_.count(no)) continue;
        candidates.push_back(&no);
    }
    if (static_cast<int64_t>(candidates.size()) <= limit) return false;

    // Only those paid by this employer in the periods count: the build drops
    // the row of anyone else, whose amounts stay zero. Read only when the
    // selection alone is over the limit (a sub-company's staff among all).
    std::unordered_set<std::string> paid;
    db::Query h(conn_);
    shell::ApplyTablePassword(h);
    // The company column is in no index: where the periods are most of the
    // headers they are read as stored, not each fetched through the key.
    db::LargeRunScope large(conn_);
    const std::string headers = conn_.MostRowsBetween("P_HTRX", "PERIOD", FirstPeriod, LastPeriod)
                                    ? conn_.FromScan("P_HTRX")
                                    : std::string("P_HTRX");
    h.SetSql("SELECT DISTINCT EMPCODE FROM " + headers +
             " WHERE PERIOD >= :PERIOD1 AND PERIOD <= :PERIOD2 AND COALESCE(COMPANY,'') = :COMPANY");
    h.ParamByName("PERIOD1").SetAsString(FirstPeriod);
    h.ParamByName("PERIOD2").SetAsString(LastPeriod);
    h.ParamByName("COMPANY").SetAsString(CompanyCode);
    h.SetUniDirectional(true);
    for (h.Open(); !h.Eof(); h.Next()) paid.insert(h.Fields(0).AsString());
    h.Close();
    const auto n = std::count_if(candidates.begin(), candidates.end(),
                                 [&](const std::string* no) { return paid.count(*no) > 0; });
    return n > limit;
}

BuildOutcome TDataModule3::GenerateIR8A(BuildOptions options)
{
    ApplyOptions(options);
    IR8ACount = 0;
    AmendedCount = 0;
    IR21Count = 0;
    employees_.clear();
    overEmployeeLimit_ = false;
    written_.Clear();

    BuildResult result = creationFailed_ ? BuildResult::Failed : BuildResult::Completed;
    {
        // A write that must wait for another user's says so in the progress;
        // the user may stop the run there.
        run::WaitForOtherUsers waiting(conn_, reporter_);
        if (!creationFailed_) {
            try {
                // Most of the company file is read: one large run for all the steps.
                db::LargeRunScope large(conn_);
                if (!RunSteps()) result = overEmployeeLimit_ ? BuildResult::Failed : BuildResult::Stopped;
            } catch (const ShownFailure&) {
                result = BuildResult::Failed;
            } catch (const db::Error& e) {
                result = e.isBusy() && waiting.Stopped() ? BuildResult::Stopped : BuildResult::Failed;
                if (result == BuildResult::Failed) reporter_.Error(e.what());
            } catch (const std::exception& e) {
                result = BuildResult::Failed;
                reporter_.Error(e.what());
            }
        }
        if (keepWritten_ && result == BuildResult::Completed) written_ = rows_.Take();
        else rows_.Clear();
        diagnostic_.clear();
        mergeHireDates_.clear();

        // Refused for the limit: nothing was read beyond the employees, and
        // the user's rows stay as the caller found them.
        if (result != BuildResult::Completed && !overEmployeeLimit_) {
            // Nothing of the run was written. No caller may print or write
            // from an earlier build either: the user's rows go, once another
            // user's write allows (unless the user stops that wait as well).
            try {
                db::Query del(conn_);
                shell::ApplyTablePassword(del);
                del.SetSql("DELETE FROM IR8AR WHERE USERID = :USERID");
                del.ParamByName("USERID").SetAsString(state_.LoginUserId);
                del.ExecSQL();
            } catch (const db::Error& e) {
                if (!(e.isBusy() && waiting.Stopped())) reporter_.Error(e.what());
            } catch (const std::exception& e) {
                reporter_.Error(e.what());
            }
        }
    }
    reporter_.CloseProgress();
    reporter_.ShowHeld();
    if (result == BuildResult::Completed && state_.LoginUserId == kPrivilegedUserId) ShowLookupDialog1();
    BuildOutcome out;
    out.result = result;
    out.employees = static_cast<int>(employees_.size());
    out.IR8ACount = IR8ACount;
    out.AmendedCount = AmendedCount;
    out.IR21Count = IR21Count;
    out.overEmployeeLimit = overEmployeeLimit_;
    lastOutcome_ = out;
    return out;
}

bool TDataModule3::RunSteps()
{
    // What the build reads comes first, and it computes its rows in memory:
    // all without the write lock, so that other users' writes go on meanwhile.
    // Its writes follow in one short transaction.

    YearText = state_.BasisYear;
    NextYearText.clear();
    // The year's payroll is read on readers of its own while the employees
    // and the look-ups are read here; it is waited for at its step below.
    std::optional<PayrollYearRead> payrollRead;
    if (const std::optional<PayrollPeriods> ahead = PayrollPeriodsAhead()) payrollRead.emplace(conn_, *ahead);
    // The employees first: a run over more of them than its limit is refused
    // by this pass, before anything else is shown.
    ReadRunEmployees();
    if (EmployeeLimit > 0 && EmployeesReadOverLimit(EmployeeLimit)) {
        overEmployeeLimit_ = true;
        return false;
    }

    // 2, 3. The year's headers and pay items, and the look-up tables.
    reporter_.ShowProgress(5, kOpeningFile);
    ReadYearParameters();
    ReadLookups();
    // 10. What the Appendix 8A step reads besides the payroll: here, while
    // the payroll's readers are still at work.
    ReadAppendix8ASources();

    // 4. OT and shift details start after the month the history was converted in.
    const PayrollPeriods periods = PayrollPeriodsOf(para_.isConverted, para_.convertPeriod);
    OTStartPeriod = periods.otStartPeriod;

    // 2, 5, 7, 8, 9: the payroll sums of the run.
    if (!payrollRead || !(payrollRead->Periods() == periods)) payrollRead.emplace(conn_, periods);
    payrollRead->Finish(payroll_, reporter_);
    payrollRead.reset();
    codeAllowances_.clear();  // the run's pay codes are numbered afresh
    RegenerateMosqFund();
    // The employees were read first (above); the progress still tells the steps in their order.
    reporter_.ProgressMessage("Opening file wwQueryEmployee in progress,please wait !");

    // 10. The Appendix 8A step's excess CPF, from the payroll's sums.
    MakeExcessCpf();

    // 1. The user's diagnostic trail starts afresh; another user's report keeps its lines.
    // 6. So do his work rows.
    rows_.Clear();
    diagnostic_.clear();
    mergeHireDates_.clear();
    records_.Reset(state_.BasisYear, kOriginalBatch, irdx8aOwners_);
    WriteDiagnosticLegend();

    // 11. First pass.
    IR21Count = 0;
    if (!FirstPass()) return false;
    // 12. Second and third pass.
    if (!SecondPass()) return false;
    if (!ThirdPass()) return false;
    // 13.
    if (MergeAndAdjust) MergeLinkedEmployees();
    if (MergeAndAdjust) ApplyIR8AAdjustments();
    // Last, so that adjusted rows come out negated as well.
    if (MergeAndAdjust && ZeroSubmission) NegateIR8AAmounts();

    WriteRows();
    return true;
}

bool TDataModule3::WritesSharedRows() const { return shell::MayStart(state_, shell::Writer::IR8ABuildSharedRows); }

void TDataModule3::WriteRows()
{
    // One level of transaction (nested in one the caller holds): everything
    // or nothing. A write that must wait for another user's says so in the
    // progress (see GenerateIR8A); a stale read snapshot starts it again.
    reporter_.ProgressMessage("Clearing Temp Record,please wait !");
    db::Transact(conn_, [this] {
        {
            db::Query del(conn_);
            del.SetSql("DELETE FROM IRASDIAGNOSTIC WHERE USERID = :USERID");
            del.ParamByName("USERID").SetAsString(state_.LoginUserId);
            del.ExecSQL();
        }
        for (const std::string& line : diagnostic_) {
            if (!insertDiagnostic_) {
                insertDiagnostic_ = std::make_unique<db::Query>(conn_);
                insertDiagnostic_->SetSql("INSERT INTO IRASDIAGNOSTIC (CONTENT, USERID) VALUES (:CONTENT, :USERID)");
            }
            db::Query& q = *insertDiagnostic_;
            // An empty line is stored as an empty text, so the report prints it as a blank line.
            q.ParamByName("CONTENT").SetValue(Value::Text(line));
            q.ParamByName("USERID").SetAsString(state_.LoginUserId);
            q.ExecSQL();
        }

        {
            db::Query del(conn_);
            shell::ApplyTablePassword(del);
            del.SetSql("DELETE FROM IR8AR WHERE USERID = :USERID");
            del.ParamByName("USERID").SetAsString(state_.LoginUserId);
            del.ExecSQL();
        }
        // In the order the rows were made; the engine's bulk path (one
        // prepared insert, or a copy to the server) keeps the lock short.
        const RowLayout& layout = *rows_.Layout();
        std::vector<std::string> names;
        for (size_t i = 0; i < layout.size(); ++i) names.push_back(layout[i].name);
        db::BulkInsert insert(conn_, "IR8AR", names);
        rows_.ForEachMade([&](const WorkRow& r) { r.InsertInto(insert); });
        insert.Finish();

        // The figures every user shares: a view-only user's build worked on
        // them in memory and leaves them as stored.
        if (!WritesSharedRows()) return;
        records_.Write(conn_);

        for (const auto& [emp, hired] : mergeHireDates_)
            if (wwTableEmpMerge.FindKey({Value::Text(emp)})) {
                wwTableEmpMerge.Edit();
                wwTableEmpMerge.FieldByName("HIRED_DATE").SetAsDate(hired);
                wwTableEmpMerge.Post();
            }
    });
}

PayrollPeriods TDataModule3::PayrollPeriodsOf(const std::string& isConverted, const std::string& convertPeriod) const
{
    PayrollPeriods periods;
    periods.company = CompanyCode;
    periods.basisYear = state_.BasisYearNo;
    periods.firstPeriod = FirstPeriod;
    periods.lastPeriod = LastPeriod;
    if (isConverted == "T") {
        const int m = PeriodNumber(shell::SubStr(convertPeriod, 5, 2)) + 1;
        periods.otStartPeriod = state_.BasisYear + (m <= 9 ? "0" : "") + std::to_string(m);
    } else {
        periods.otStartPeriod = state_.BasisYear + "01";
    }
    periods.converted = isConverted == "T";
    periods.convertPeriod = convertPeriod;
    return periods;
}

std::optional<PayrollPeriods> TDataModule3::PayrollPeriodsAhead()
{
    // Without the year's parameters the run stops at its step as it always has.
    if (!wwTableIR8Apara.FindKey({Value::Text(state_.BasisYear)})) return std::nullopt;
    return PayrollPeriodsOf(wwTableIR8Apara.FieldByName("IS_CONVERTED").AsString(),
                            wwTableIR8Apara.FieldByName("CONVERTPERIOD").AsString());
}

void TDataModule3::BuildEmployeeQuery()
{
    db::Query& q = wwQueryEmployee;
    q.Close();
    q.SqlClear();
    q.SqlAdd("select NATIONAL_CODE as NATIONALITY, COMPANY_CODE,EMP_NAME,DOB,PR_APPROVE_DATE,FUND_LEVY,SOCSO_CLASS,"
             "EMPLOYEE.NEW_IC,EMPLOYEE.FUND_CLASS,EMPLOYEE.EMP_NO,");
    q.SqlAdd("EMPLOYEE.PAY_GROUP,EMPLOYEE.HIRED_DATE,EMPLOYEE.LAST_PAYMENT_DATE,EMPLOYEE.TERMINATION_DATE,"
             "EMPLOYEE.INCOME_TAX_AC_NO ");
    // With a company chosen the company's pay history decides; the selection is left out.
    shell::AddUserEmployeeScope(q, state_, RunEmployeeScope());
    if (DialogRange) q.SqlAdd("and employee.emp_no >= :empno1 and employee.emp_no <= :empno2  ");
    q.SqlAdd("order by employee.emp_no");
}

void TDataModule3::ReadEmployees()
{
    employees_.clear();
    serviceRows_ = TDataModule2::ServiceRowsOf(conn_, state_.LoginUserId);
    employees_.reserve(serviceRows_);
    curEmp_ = nullptr;
    // wwQueryEmployee's statement, read as a stream: a query's fields cost
    // more than the rest of the employee's first-pass work.
    db::RowStream q(conn_);
    q.SetSql(wwQueryEmployee.SqlText());
    if (DialogRange) {
        q.SetText("empno1", DialogRange->first);
        q.SetText("empno2", DialogRange->last);
    }
    q.Open();
    const int nat = q.ColumnIndex("NATIONALITY"), company = q.ColumnIndex("COMPANY_CODE"),
              name = q.ColumnIndex("EMP_NAME"), dob = q.ColumnIndex("DOB"), pr = q.ColumnIndex("PR_APPROVE_DATE"),
              levy = q.ColumnIndex("FUND_LEVY"), socso = q.ColumnIndex("SOCSO_CLASS"), ic = q.ColumnIndex("NEW_IC"),
              fundClass = q.ColumnIndex("FUND_CLASS"), emp = q.ColumnIndex("EMP_NO"),
              group = q.ColumnIndex("PAY_GROUP"), hired = q.ColumnIndex("HIRED_DATE"),
              lastPaid = q.ColumnIndex("LAST_PAYMENT_DATE"), term = q.ColumnIndex("TERMINATION_DATE"),
              tax = q.ColumnIndex("INCOME_TAX_AC_NO");
    EmployeeRow e;
    while (q.Next()) {
        e.hiredDate = q.Date(hired);
        e.lastPaymentDate = q.Date(lastPaid);
        e.terminationDate = q.Date(term);
        // Beyond the last-payment test the build has always had, an employee
        // hired after the year or terminated before it gets no work row either.
        if (!EmployedInBasisYear(e, state_.BasisYearNo)) continue;
        e.nationality = q.Text(nat);
        e.companyCode = q.Text(company);
        e.empName = q.Text(name);
        e.dob = q.Date(dob);
        e.prApproveDate = q.Date(pr);
        e.fundLevy = q.Text(levy);
        e.socsoClass = q.Text(socso);
        e.newIc = q.Text(ic);
        e.fundClass = q.Text(fundClass);
        e.empNo = q.Text(emp);
        e.payGroup = q.Text(group);
        e.incomeTaxAcNo = q.Text(tax);
        employees_.push_back(e);
    }
}

bool TDataModule3::FirstPass()
{
    // The bar's maximum applies as the dialog shows, so it is shown afresh with the employee count.
    reporter_.CloseProgress();
    reporter_.ShowProgress(static_cast<int>(employees_.size()), "Printing in progress");
    for (const EmployeeRow& e : employees_) {
        if (!reporter_.StepProgress()) return false;
        curEmp_ = &e;
        CurEmpNo = e.empNo;
        reporter_.ProgressMessage("Process IR8A Record for Employee : " + CurEmpNo);

        if (BatchFilter == "O" && HasIR8AAdjustment("A", CurEmpNo)) continue;
        if (BatchFilter == "A" && !HasIR8AAdjustment("A", CurEmpNo)) continue;

        if (ExcludeIR21 && ir21_.count(CurEmpNo)) {
            ++IR21Count;
            continue;
        }

        // The link's hire date is the earlier number's, written with the rows.
        if (mergeFrom_.count(CurEmpNo)) mergeHireDates_.emplace_back(CurEmpNo, e.hiredDate);

        NewCurrentRow(SumFirstPassBonus());

        std::span<const HtrxSums> htrx = payroll_.HtrxRows.Of(CurEmpNo);
        curHtrx_ = htrx.empty() ? nullptr : &htrx.front();
        ClassifyPayItems();
    }
    curHtrx_ = nullptr;
    return true;
}

// ============================================================ work rows

void TDataModule3::AddBonusAndCpf(std::string_view type, Currency bonus, Currency cpf)
{
    WorkRow& r = FindOrAppendRow(type);
    r.AddMoney(cols_.bonus, bonus);
    r.AddMoney(cols_.cpfEe, cpf);
}

void TDataModule3::AddToIR8AField(const ColumnRef& column, std::string_view type, Currency amount)
{
    WorkRow& r = FindOrAppendRow(type);
    r.AddMoney(column, amount);
    r.AddMoney(cols_.total, amount);
}

bool TDataModule3::FindIrdx8a() { return records_.Find(CurEmpNo); }

void TDataModule3::FindOrAppendIrdx8a() { records_.FindOrAppend(CurEmpNo); }

// ============================================================ classification

void TDataModule3::AddToTaxLineTotal(int64_t taxLine, Currency amount)
{
    switch (taxLine) {
    case 1: totals_.line1 += amount; break;
    case 2: totals_.line2 += amount; break;
    case 3: totals_.line3 += amount; break;
    case 4: totals_.line4 += amount; break;
    case 5: totals_.line5 += amount; break;
    case 6:
    case 61: totals_.line61 += amount; break;
    case 62: totals_.line62 += amount; break;
    case 63: totals_.line63 += amount; break;
    case 7: totals_.line7 += amount; break;
    // Line 8 is no line of the form: OT, shift and rest-day pay on it is refused as a pay item is.
    case 8: Report(MessageKind::TaxLine8, Q("Invalid Taxline=8. Employee#" + CurEmpNo)); break;
    default: break;
    }
}

void TDataModule3::ClassifyPayItems()
{
    AppendixRecords& dx = records_;

    // 1. The "C" row is edited in memory and written once at the end.
    totals_ = LineTotals{};
    AddOtShiftAndRestDay();

    // 6. Benefit columns that pay items feed start again from 0.
    if (FindIrdx8a())
        for (const char* col : kPayItemBenefitColumns) dx.SetMoney(col, Currency());

    // 7. Pay items.
    for (const PayItemSum& r : payroll_.AllwRows.Of(CurEmpNo))
        if (const Allowance* allowance = AllowanceOf(r.code))
            ClassifyPayItem(payroll_.codes.Text(r.code), *allowance, r.amount);

    // 8. Contributions to funds outside Singapore, in whole dollars. A record is
    // only created for an employee who has such items.
    if (!totals_.line9.isZero()) {
        FindOrAppendIrdx8a();
        dx.SetMoney("FUND_PAID_EMPLOYER", totals_.line9.truncated(0));
    }

    AssembleOtherIncome();
    AssembleCpfAndTotal();
}

// Steps 2 to 5 of the classification.
void TDataModule3::AddOtShiftAndRestDay()
{
    // 2. OT and shift of the converted history, by the year's first parameter rows.
    if (para_.isConverted == "T") {
        std::span<const HtrxSums> conv = payroll_.HtrxConvertRows.Of(CurEmpNo);
        if (!conv.empty()) {
            if (firstOtTaxLine_) AddToTaxLineTotal(*firstOtTaxLine_, conv.front().otAmt);
            if (firstShiftTaxLine_) AddToTaxLineTotal(*firstShiftTaxLine_, conv.front().shiftAmt);
        }
    }
    // 3. OT by the tax line of its type; 4. shift by its kind; 5. rest day by the company's line.
    for (const PayItemSum& r : payroll_.OtRows.Of(CurEmpNo))
        if (auto it = otTaxLines_.find(payroll_.codes.Text(r.code)); it != otTaxLines_.end())
            AddToTaxLineTotal(it->second, r.amount);
    for (const ShiftSum& r : payroll_.ShiftRows.Of(CurEmpNo))
        if (auto it = shiftTaxLines_.find(r.status); it != shiftTaxLines_.end()) AddToTaxLineTotal(it->second, r.amount);
    if (curHtrx_) AddToTaxLineTotal(restDayTaxLine_, curHtrx_->restAmt);
}

// Step 7 of the classification for one pay item of the year: its amount to
// the tax line its set-up names.
void TDataModule3::ClassifyPayItem(const std::string& code, const Allowance& allowance, Currency item)
{
    WorkRow& c = CurrentRow;
    AppendixRecords& dx = records_;
    const std::string& line = allowance.taxLine;
    if (line == "21") {
        totals_.line21 += item;  // every line-21 code counts, as every other line's do
        return;
    }
    AddFundsOfPayItem(code, line, item);

    if (line == "1") totals_.line1 += item;
    else if (line == "3") c.AddMoney(cols_.directorFee, item);
    else if (line == "4") c.AddMoney(cols_.commissionAmt, item);
    else if (line == "5") c.AddMoney(cols_.pensionAmt, item);
    else if (line == "61") totals_.line61 += item;
    else if (line == "62") totals_.line62 += item;
    else if (line == "6") totals_.line63 += item;
    else if (!line.empty() && line[0] == '7') {
        if (item < Currency())
            Report(MessageKind::NegativeLumpSum,
                   Q("Employee#" + CurEmpNo + " PAYITEM " + code + " Invalid negative amount!"));
        if (line == "71") {
            c.AddMoney(cols_.gratuity[0], item);
            c.AddMoney(cols_.gratuityAmt, item);
        } else if (line == "72") {
            c.AddMoney(cols_.gratuity[1], item);  // compensation for loss of office stays out of the lump-sum total
        } else if (line == "73" || line == "74" || line == "75") {
            c.AddMoney(cols_.gratuity[line[1] - '1'], item);
            c.AddMoney(cols_.gratuityAmt, item);
        }
    } else if (line == "9") totals_.line9 += item;
    else if (line == "8") Report(MessageKind::TaxLine8, Q("Invalid Taxline=8. Employee#" + CurEmpNo));
    else if (line == "11") c.AddMoney(cols_.profit, item);
    else if (line == "10") totals_.line10 += item;
    else if (line == "12") {
        // Benefit in kind: into the Appendix 8A column the pay code names. Only
        // an amount column of the record will do; the set-up offers no other.
        const db::Field* target = allowance.bfield.empty() ? nullptr : dx.FindField(allowance.bfield);
        if (!target || (target->DataType() != db::FieldType::Currency && target->DataType() != db::FieldType::Float)) {
            const QString msg = Q("Undefined Benefit Code for allw/ded " + code);
            reporter_.Error(msg.toStdString());
            throw ShownFailure(msg.toStdString());  // the row being built is never written
        }
        FindOrAppendIrdx8a();
        const std::string& b = allowance.bfield;
        dx.SetMoney(b, core::IEquals(b, "DRIVER") ? item.abs() : dx.Money(b) + item.abs());
    }
}

// NSP pay, other funds and the community funds deducted through salaries.
void TDataModule3::AddFundsOfPayItem(const std::string& code, const std::string& line, Currency item)
{
    WorkRow& c = CurrentRow;
    if ((!para_.nsp1.empty() && code == para_.nsp1) || (!para_.nsp2.empty() && code == para_.nsp2)) {
        totals_.nspSeen = true;
        c.AddMoney(cols_.nspAmt, item);
    }
    const bool fund = IsFundCode(code);
    // A fund code counts by its code only, so its amount is never taken twice.
    if (line == "99" && !fund) {
        c.AddMoney(cols_.fundAmt, -item);
        c.AddMoney(cols_.otherFund, -item);
    }
    if (code == "MOSQ") {
        auto it = contrFund_.find(CurEmpNo);
        if (it == contrFund_.end()) {
            Report(MessageKind::MissingMosq,
                   Q("Employee # " + CurEmpNo +
                     " Unable to locate MENDAKI/MOSQ Fund. Please generate MENDAKI/MOSQ Fund in MOSQ Setup."));
        } else if (NoFundRounding) {
            c.AddMoney(cols_.fundAmt, it->second.code2);
            c.AddMoney(cols_.mosq, it->second.code1);
        } else {
            c.AddMoney(cols_.fundAmt, shell::CeilValue(it->second.code2));
            c.AddMoney(cols_.mosq, shell::CeilValue(it->second.code1));
        }
    } else if (fund) {
        c.AddMoney(cols_.fundAmt, NoFundRounding ? -item : shell::CeilValue(-item));
    }
    if (fund && !item.isZero()) c.SetText("IS" + code, "X");
}

// Steps 9 to 13 of the classification: the totals by tax line to their columns, and the gross wage.
void TDataModule3::AssembleOtherIncome()
{
    WorkRow& c = CurrentRow;
    const EmployeeRow& emp = *curEmp_;

    // 9.
    if (!totals_.nspSeen) c.SetMoney(cols_.nspAmt, Currency());

    // 10.
    if (emp.companyCode == CompanyCode) AddShareOptionGains();

    // 11. OT, shift and rest-day totals to their columns; line 3 is a director's fee as its pay items are.
    c.AddMoney(cols_.bonus, totals_.line2);
    c.AddMoney(cols_.commissionAmt, totals_.line4);
    c.AddMoney(cols_.pensionAmt, totals_.line5);
    c.AddMoney(cols_.transAmt, totals_.line61);
    c.AddMoney(cols_.enterAmt, totals_.line62);
    c.AddMoney(cols_.directorFee, totals_.line3);
    c.AddMoney(cols_.otherAmt, RoundAmount(GlobalAllowanceAmount()));
    if (totals_.line63 > Currency()) c.AddMoney(cols_.otherAmt, totals_.line63);
    else totals_.line1 += totals_.line63;
    c.AddMoney(cols_.gratuityAmt, totals_.line7);

    // 12.
    for (const ColumnRef& col : cols_.rounded) c.SetMoney(col, RoundAmount(c.Money(col)));

    // 13.
    if (curHtrx_) {
        c.SetText(cols_.paidCpf, curHtrx_->cpfEmpee.isZero() ? "F" : "T");
        c.SetMoney(cols_.grossWage, RoundAmount(curHtrx_->basic + curHtrx_->totalNpl + totals_.line1));
    }

}

// Steps 14 to 17 of the classification: CPF, voluntary and excess CPF, the total of other income; the row is done.
void TDataModule3::AssembleCpfAndTotal()
{
    WorkRow& c = CurrentRow;
    const EmployeeRow& emp = *curEmp_;

    // 14. Refunds count as 0 for an employee the Appendix 8A step does not reach.
    VoluntaryEeCpf = Currency();
    EeRefundTotal = Currency();
    ErRefundTotal = Currency();
    if (emp.companyCode == CompanyCode) AddAppendix8AValues();

    // 15.
    const WorkColumns& k = cols_;
    if (curHtrx_) c.SetMoney(k.cpfEe, curHtrx_->cpfEmpee.abs() - VoluntaryEeCpf - EeRefundTotal.abs());

    auto totalOfOtherIncome = [&] {
        return RoundAmount(c.Money(k.commissionAmt)) + RoundAmount(c.Money(k.pensionAmt)) +
               RoundAmount(c.Money(k.gratuityAmt)) + RoundAmount(c.Money(k.retireAmt)) +
               RoundAmount(c.Money(k.enterAmt)) + RoundAmount(c.Money(k.transAmt)) +
               RoundAmount(c.Money(k.otherAmt)) + c.Money(k.valueInKind) + RoundAmount(c.Money(k.profit)) +
               RoundAmount(c.Money(k.variance));
    };

    if (!MedisaveReport) {
        // 16.
        if (curHtrx_) {
            const Currency ee = curHtrx_->cpfEmpee.abs();
            c.SetMoney(k.cpfEe, VoluntaryEeCpf.isZero() ? ee - EeRefundTotal.abs() : ee - VoluntaryEeCpf);
        }
        if (!VoluntaryEeCpf.isZero()) c.SetMoney(k.volEmpee, VoluntaryEeCpf);
        if (!c.Money(k.volEmper).isZero()) c.SetMoney(k.paymentInLieu, c.Money(k.volEmper));
        c.AddMoney(k.volEmper, totals_.line10);
        const Currency variance = c.Money(k.volEmper) - ErRefundTotal.abs();
        c.SetMoney(k.variance, variance < Currency() ? Currency() : variance);
        for (const ColumnRef* col : {&k.transAmt, &k.enterAmt, &k.otherAmt, &k.commissionAmt}) {
            const Currency v = c.Money(*col);
            if (v < Currency()) {
                c.AddMoney(k.grossWage, v);
                c.SetMoney(*col, Currency());
            }
        }
        c.SetMoney(k.total, c.Money(k.total) + totalOfOtherIncome());
        PostCurrentRow();
        if (!totals_.line21.isZero()) AddToIR8AField(k.bonus, kLastYearRow, totals_.line21);
    } else {
        // 17.
        const Currency mso = curHtrx_ ? curHtrx_->mso : Currency();
        const Currency variance = RoundAmount(c.Money(k.volEmper)) + RoundAmount(mso).abs();
        c.SetMoney(k.variance, variance);
        c.SetMoney(k.volEmper, variance.abs());
        c.SetMoney(k.leavePay, totals_.line10);
        c.SetMoney(k.food, ErRefundTotal);
        c.SetMoney(k.total, c.Money(k.total) + totalOfOtherIncome());
        PostCurrentRow();
    }
}

// ============================================================ global allowance

Currency TDataModule3::GlobalAllowanceAmount() const
{
    if (NoGlobalAllowance) return Currency();
    if (para_.allw <= Currency()) return Currency();
    const EmployeeRow& e = *curEmp_;
    // The allowance is his employer's: another company's employee gets it in that company's build.
    if (e.companyCode != CompanyCode) return Currency();
    if (para_.groupId == "N" && e.socsoClass != "0") return Currency();
    if (!EmployedInBasisYear(e, state_.BasisYearNo)) return Currency();
    if (para_.method == "H") return ProrateByServiceMonths(para_.allw, e.hiredDate, e.terminationDate, state_.BasisYearNo);
    if (para_.method == "O")
        return ProrateByCalendarDays(para_.allw, e.hiredDate, e.terminationDate, state_.BasisYearNo, DaysInYear);
    return Currency();
}

Currency TDataModule3::ProrateByCalendarDays(Currency allw, Date hired, Date terminated, int basisYear, int daysInYear)
{
    if (allw <= Currency() || !InBasisYear(hired, terminated, Date(), basisYear)) return Currency();
    const ServiceSpan s = SpanInYear(hired, terminated, basisYear);
    const int days = shell::DayCountInclusive(s.first, s.last);
    if (days >= daysInYear) return allw;
    return std::min(allw.mulDiv(days, daysInYear, 2), allw);
}

Currency TDataModule3::ProrateByServiceMonths(Currency allw, Date hired, Date terminated, int basisYear)
{
    if (allw <= Currency() || !InBasisYear(hired, terminated, Date(), basisYear)) return Currency();
    const ServiceSpan s = SpanInYear(hired, terminated, basisYear);
    if (s.first == Date::FromYmd(basisYear, 1, 1) && s.last == Date::FromYmd(basisYear, 12, 31)) return allw;
    const Currency monthly = allw.divRounded(12);
    Currency amount;
    for (int m = 1; m <= 12; ++m) {
        const Date monthFirst = Date::FromYmd(basisYear, m, 1);
        const Date monthLast = Date::FromYmd(basisYear, m, shell::DaysOfMonth(basisYear, m));
        const int days = shell::DayCountInclusive(std::max(s.first, monthFirst), std::min(s.last, monthLast));
        const int inMonth = shell::DaysOfMonth(basisYear, m);
        if (days >= inMonth) amount += monthly;
        else if (days > 0) amount += monthly.mulDiv(days, inMonth);
    }
    return std::min(amount.rounded(2), allw);
}

// ============================================================ messages and the look-up grid

void TDataModule3::Report(MessageKind kind, const QString& text)
{
    static constexpr const char* kKinds[] = {"build.mosq", "build.lumpsum", "build.taxline8", "build.merge",
                                             "build.residence"};
    static_assert(std::size(kKinds) == static_cast<size_t>(MessageKind::Count));
    const run::Severity severity = kind == MessageKind::MissingMosq ? run::Severity::Error : run::Severity::Information;
    reporter_.Notice(kKinds[static_cast<int>(kind)], severity, text.toStdString(), kFewMessages);
}

void TDataModule3::ShowLookupDialog1()
{
    // The payroll sums of the run for the built-in user, to check a build
    // against the history: his own employees only, those the run built.
    std::unordered_set<std::string> own;
    for (const EmployeeRow& e : employees_) own.insert(e.empNo);
    struct Unfilter {
        db::Query& q;
        ~Unfilter()
        {
            q.SetFiltered(false);
            q.SetOnFilterRecord({});
        }
    } unfilter{wwQueryHTRX};
    try {
        wwQueryHTRX.Close();
        wwQueryHTRX.SqlClear();
        wwQueryHTRX.SqlAdd("SELECT P_HTRX.COMPANY, P_HTRX.EMPCODE, SUM(BASIC) AS BASIC, SUM(SHIFTAMT) AS SHIFTAMT,");
        wwQueryHTRX.SqlAdd("SUM(GROSS_WAGE) AS GROSS_WAGE, SUM(CPFEMPER) AS CPFEMPER, SUM(SDF) AS SDF, SUM(FWL) AS FWL,");
        wwQueryHTRX.SqlAdd("SUM(TOTAL_NPL) AS TOTAL_NPL, SUM(CPFEMPEE) AS CPFEMPEE, SUM(CPF_WAGE) AS CPF_WAGE,");
        wwQueryHTRX.SqlAdd("SUM(OTAMT) AS OTAMT, SUM(ANLV_BAL) AS MSO, SUM(RESTAMT) AS RESTAMT");
        wwQueryHTRX.SqlAdd("FROM P_HTRX WHERE P_HTRX.PERIOD >= :PERIOD1 AND P_HTRX.PERIOD <= :PERIOD2");
        wwQueryHTRX.SqlAdd("AND COALESCE(P_HTRX.COMPANY,'') = :COMPANY");
        wwQueryHTRX.SqlAdd("GROUP BY P_HTRX.COMPANY, P_HTRX.EMPCODE");
        wwQueryHTRX.ParamByName("COMPANY").SetAsString(CompanyCode);
        wwQueryHTRX.ParamByName("PERIOD1").SetAsString(FirstPeriod);
        wwQueryHTRX.ParamByName("PERIOD2").SetAsString(LastPeriod);
        wwQueryHTRX.SetOnFilterRecord(
            [&own](db::Dataset& ds) { return own.count(ds.FieldByName("EMPCODE").AsString()) > 0; });
        wwQueryHTRX.SetFiltered(true);
        wwQueryHTRX.Open();
        reporter_.ShowDataset("wwQueryHTRX", wwQueryHTRX,
                              {{"EMPCODE", "EMPCODE", 12}, {"COMPANY", "COMPANY", 8}, {"BASIC", "BASIC", 12},
                               {"TOTAL_NPL", "TOTAL_NPL", 12}, {"CPFEMPEE", "CPFEMPEE", 12}, {"CPFEMPER", "CPFEMPER", 12},
                               {"OTAMT", "OTAMT", 12}, {"RESTAMT", "RESTAMT", 12}});
        wwQueryHTRX.Close();
    } catch (const std::exception& e) {
        reporter_.Error(e.what());
    }
}

// ============================================================ Appendix 8A values

namespace {

// IRDX8A amounts that make up the value of benefits in kind, each rounded on its own.
constexpr const char* kValueInKindColumns[] = {
    "VALUESELF",        "VALUE8TO20YEAROLD",   "VALUE3TO7YEAROLD",   "VALUEL3YEAROLD",     "2%BASE_SALARY",
    "COST_OF_HOME",     "INTEREST_PAYMENT",    "INTEREST_PAYMENT1",  "LIFE_INSURANCE",     "LIFE_INSURANCE1",
    "FREE_HOLIDAY",     "FREE_HOLIDAY1",       "EDUCATIOANL_EXPENSE", "EDUCATIOANL_EXPENSE1", "NON_MONETORY_AWARD",
    "NON_MONETORY_AWARD1", "CLUD_FEE",         "CLUD_FEE1",          "ASSET_GAIN",         "ASSET_GAIN1",
    "VEHICLE_COST",     "VEHICLE_COST1",       "CAR_BENEFIT",        "CAR_BENEFIT1",       "OTHER_BENEFIT",
    "OTHER_BENEFIT1"};

}  // namespace

void TDataModule3::AddShareOptionGains()
{
    auto it = shareGains_.find(CurEmpNo);
    if (it == shareGains_.end()) return;
    WorkRow& c = CurrentRow;
    c.AddMoney(cols_.profit, it->second.from2003);
    c.AddMoney(cols_.profitAfter2003, it->second.from2003);
    if (!it->second.before2003.isZero() && FindIrdx8a() && records_.Text("ID_NOS") == "E")
        c.AddMoney(cols_.profitBefore2003, it->second.before2003);
}

void TDataModule3::AddAppendix8AValues()
{
    WorkRow& c = CurrentRow;
    AppendixRecords& dx = records_;

    // 1. Voluntary CPF of the year's CPF records.
    if (std::span<const YtdSums> ytd = payroll_.YtdRows.Of(CurEmpNo); !ytd.empty()) {
        VoluntaryEeCpf = ytd.front().volEmpee.abs();
        c.SetMoney(cols_.volEmpee, VoluntaryEeCpf);
        c.SetMoney(cols_.volEmper, ytd.front().volEmper.abs());
    }

    // 2. The employee's Appendix 8A record.
    std::string idType;
    const bool hasRecord = FindIrdx8a();
    if (hasRecord) {
        idType = dx.Text("ID_TYPE");
        Currency inKind;
        for (const char* col : kValueInKindColumns) inKind += RoundAmount(dx.Money(col));
        c.SetMoney(cols_.valueInKind, inKind);
        // "T": the voluntary contribution was adjusted by hand on the record.
        if (idType == "T") {
            VoluntaryEeCpf = dx.Money("OTHER_CPFEE");
            c.SetMoney(cols_.volEmpee, VoluntaryEeCpf);
            c.SetMoney(cols_.volEmper, dx.Money("OTHER_CPFER"));
        }
        c.SetMoney(cols_.total, RoundAmount(dx.Money("FUND_PAID_EMPLOYER")) + RoundAmount(dx.Money("ACCRUED_2")));
        c.AddMoney(cols_.directorFee, RoundAmount(dx.Money("DIRECTOR_FEE")));
    }

    // 3. CPF refunds of the year.
    if (auto it = refunds_.find(CurEmpNo); it != refunds_.end()) {
        EeRefundTotal = it->second.ee;
        ErRefundTotal = it->second.er;
    } else {
        EeRefundTotal = Currency();
        ErRefundTotal = Currency();
    }

    // 4. CPF paid above the ceilings, unless the record's own figures stand.
    if (idType != "T" && excessCpf_) {
        const ExcessCpf* f = excessCpf_->Figures(CurEmpNo);
        if (f && (!f->empeeVariance.isZero() || !f->emperVariance.isZero())) {
            c.SetMoney(cols_.variance, RoundAmount(f->emperVariance));
            c.SetMoney(cols_.volEmper, c.Money(cols_.variance));
            if (f->empeeVariance > Currency()) {
                VoluntaryEeCpf = RoundAmount(f->empeeVariance.abs());
                c.SetMoney(cols_.volEmpee, VoluntaryEeCpf);
            }
        }
    }

    // 5. Benefit lines, furniture and utilities.
    if (hasRecord) c.AddMoney(cols_.valueInKind, RoundAmount(BenefitItemsTotal()));
}

// ============================================================ later passes

Currency TDataModule3::SumFirstPassBonus()
{
    // Bonus pay items of the year; with previous-year bonus declared, those up
    // to its last period belong to the "L" row of the second pass instead.
    const bool splitYear = para_.paid1997 == "T";
    Currency sum;
    for (const PayItemSum& r : payroll_.Allw2Rows.Of(CurEmpNo)) {
        const Allowance* a = AllowanceOf(r.code);
        if (!a || a->taxLine != "2" || payroll_.codes.Text(r.code).compare(0, 6, "BONUSP") == 0) continue;
        if (splitYear && !(std::to_string(r.period) > para_.bonusPeriod)) continue;
        sum += r.amount;
    }
    return sum;
}

void TDataModule3::ReadNextYearCommission()
{
    // One grouped statement for the run: the company's next-year lines per employee and code,
    // of the preceding-year codes only (few or none), so the header join stays small.
    nextYearCommission_.Clear();
    std::vector<std::string> codes;
    for (const auto& [code, a] : allowances_)
        if (a.taxLine == "41") codes.push_back(code);
    if (codes.empty()) return;
    std::string in;
    for (size_t i = 0; i < codes.size(); ++i) in += (i ? ", :C" : ":C") + std::to_string(i);
    db::Query q(conn_);
    shell::ApplyTablePassword(q);
    q.SqlAdd("SELECT P_DTRXAW.EMPCODE, P_DTRXAW.ALLW_DED_CODE, SUM(P_DTRXAW.AMOUNT) AS AMOUNT");
    q.SqlAdd("FROM P_DTRXAW, P_HTRX WHERE P_DTRXAW.PERIOD >= :PERIOD1 AND P_DTRXAW.PERIOD <= :PERIOD2");
    q.SqlAdd("AND P_DTRXAW.ALLW_DED_CODE IN (" + in + ")");
    AddHeaderJoin(q, "P_DTRXAW");
    q.SqlAdd("GROUP BY P_DTRXAW.EMPCODE, P_DTRXAW.ALLW_DED_CODE ORDER BY P_DTRXAW.EMPCODE, P_DTRXAW.ALLW_DED_CODE");
    q.ParamByName("PERIOD1").SetAsString(NextYearText + "01");
    q.ParamByName("PERIOD2").SetAsString(NextYearText + "12");
    q.ParamByName("COMPANY").SetAsString(CompanyCode);
    for (size_t i = 0; i < codes.size(); ++i) q.ParamByName("C" + std::to_string(i)).SetAsString(codes[i]);
    q.SetUniDirectional(true);
    for (q.Open(); !q.Eof(); q.Next()) {
        const std::string_view code = q.Fields(1).AsText();
        const Allowance* a = FindAllowance(code);
        if (!a || a->taxLine != "41") continue;
        nextYearCommission_.Add(q.Fields(0).AsText(), PayItemSum{0, payroll_.codes.Id(code), q.Fields(2).AsCurrency()});
    }
    q.Close();
}

bool TDataModule3::SecondPass()
{
    // 1. The BONUSP sums per employee and period over the basis year and the next
    // (payroll_.BonusPRows) come with the run's one read of the CPF records.
    YearText = state_.BasisYear;
    NextYearText = std::to_string(state_.BasisYearNo + 1);
    ReadNextYearCommission();

    const bool splitYear = para_.paid1997 == "T";
    const bool nextYearBonus = para_.bonusPaid1999 == "T";
    const int32_t bonusPeriod = PeriodNumber(para_.bonusPeriod);
    const int32_t nextFirst = PeriodNumber(NextYearText + "01"), nextLast = PeriodNumber(NextYearText + "12");

    // 2.
    reporter_.CloseProgress();
    reporter_.ShowProgress(static_cast<int>(employees_.size()), "Printing in progress");
    for (const EmployeeRow& e : employees_) {
        if (!reporter_.StepProgress()) return false;
        // 3. An IR21 employee has no bonus or residence figures, whatever the option.
        if (ir21_.count(e.empNo)) continue;
        // An employee the batch leaves out of this build gets no row from the later passes either.
        if (BatchFilter == "O" && HasIR8AAdjustment("A", e.empNo)) continue;
        if (BatchFilter == "A" && !HasIR8AAdjustment("A", e.empNo)) continue;
        curEmp_ = &e;
        CurEmpNo = e.empNo;

        // 4, 5.
        Currency lastBonus, curBonus, lastCpf, curCpf, employerCpf;
        for (const BonusPSum& r : payroll_.BonusPRows.Of(CurEmpNo)) {
            if (!r.bonusPer.isZero()) {
                if (refInclude2_.empty()) {
                    const QString msg = "Please define the BONUSP's CPF Contribution option in the IRAS Parameter!";
                    reporter_.Error(msg.toStdString());
                    // The run's transaction takes back whatever it has written.
                    throw ShownFailure(msg.toStdString());
                }
                if (refInclude2_ == "F") employerCpf += r.bonusPer.abs();
            }
            // The text comparison of two six-digit periods is their numeric one.
            if (splitYear && r.period <= bonusPeriod) {
                lastBonus += r.bonusP;
                lastCpf += r.bonusPee.abs();
                continue;
            }
            if (nextYearBonus && r.period >= nextFirst && r.period <= nextLast) {
                curBonus += r.bonusP;
                curCpf += r.bonusPee.abs();
            }
        }
        // 6.
        if (!employerCpf.isZero()) AddBonusAndCpf(kCurrentYearRow, Currency(), -employerCpf);
        // 7.
        if (splitYear) {
            if (para_.include1 == "F") {
                lastCpf = Currency();
            } else if (FindIrdx8a()) {
                const Currency supp = records_.Money("SUPP_EE");
                if (!supp.isZero()) lastCpf = supp.abs();
            }
            if (!lastBonus.isZero()) AddBonusAndCpf(kLastYearRow, lastBonus, lastCpf);
            if (!lastCpf.isZero()) AddBonusAndCpf(kCurrentYearRow, Currency(), -lastCpf);
        }
        // 8.
        if (nextYearBonus) {
            if (para_.include2 == "F") curCpf = Currency();
            if (!curBonus.isZero()) AddBonusAndCpf(kCurrentYearRow, curBonus, curCpf);
        }
        // 9. Only an employee with an Appendix 8A record can have a residence value; every
        // other row's bonus is rounded by the third pass alike, so his row is not visited here.
        if (e.companyCode == CompanyCode && irdx8aOwners_.count(CurEmpNo))
            if (WorkRow* c = rows_.Find(CurEmpNo, kCurrentYearRow)) {
                c->SetMoney("BONUS", RoundAmount(c->Money("BONUS")));
                ComputeResidenceValue(*c);
            }
        // 10.
        for (const PayItemSum& r : nextYearCommission_.Of(CurEmpNo))
            AddToIR8AField(cols_.commissionAmt, kCurrentYearRow, r.amount);
    }
    curEmp_ = nullptr;
    return true;
}

bool TDataModule3::ThirdPass()
{
    // Most rows need nothing: find the ones that do, then round only those.
    std::vector<WorkRow*> rows;
    rows_.ForEachInKeyOrder([&](WorkRow& r) {
        const Currency bonus = r.Money(cols_.bonus);
        if (RoundAmount(bonus) != bonus || r.Money(cols_.cpfEe) < Currency()) rows.push_back(&r);
    });
    reporter_.CloseProgress();
    reporter_.ShowProgress(static_cast<int>(rows.size()), "Printing in progress");
    for (WorkRow* r : rows) {
        if (!reporter_.StepProgress()) return false;
        r->SetMoney("BONUS", RoundAmount(r->Money("BONUS")));
        if (r->Money("CPFEE") < Currency()) r->SetMoney("CPFEE", Currency());
    }
    return true;
}

// ============================================================ linked employees, adjustments, zero submission

namespace {

// Columns the build never writes; the merge and the negation leave them as found.
bool IsUnbuiltColumn(std::string_view name)
{
    return core::IEquals(name, "OVOLEMPEE") || core::IEquals(name, "OVOLEMPER");
}

}  // namespace

void TDataModule3::MergeLinkedAmounts(WorkRow& into, const WorkRow& linked)
{
    const RowLayout& layout = into.Layout();
    for (size_t i = 0; i < layout.size(); ++i) {
        const std::string& name = layout[i].name;
        if (core::IEquals(name, "EMPCODE") || core::IEquals(name, "USERID") || core::IEquals(name, "TYPE") ||
            IsUnbuiltColumn(name))
            continue;
        const db::FieldType type = layout[i].type;
        if (RowLayout::IsText(type)) {
            // The earlier number's batch and fund flags win where it has them.
            if (!linked.TextAt(i).empty()) into.SetTextAt(i, linked.TextAt(i));
        } else if (type == db::FieldType::Currency || type == db::FieldType::Integer || type == db::FieldType::Float) {
            into.SetMoneyAt(i, into.MoneyAt(i) + linked.MoneyAt(i));
        }
    }
}

void TDataModule3::MergeLinkedEmployees()
{
    auto findCurrent = [&](const std::string& emp) { return rows_.Find(emp, kCurrentYearRow); };

    // The links in the order of the earlier number.
    std::vector<std::pair<std::string, std::string>> links;
    db::Table& m = wwTableEmpMerge;
    m.CheckBrowseMode();
    for (m.First(); !m.Eof(); m.Next())
        links.emplace_back(m.FieldByName("EMP_NO1").AsString(), m.FieldByName("EMP_NO2").AsString());

    // Where each number's row went in this merge, so a link to a number that
    // was already folded on follows it rather than splitting the person again.
    std::unordered_map<std::string, std::string> foldedInto;
    for (const auto& [from, to] : links) {
        WorkRow* linked = from.empty() ? nullptr : findCurrent(from);
        if (!linked) continue;
        if (from == to || to.empty()) {
            // Folding a row into itself would only double it: it keeps its number.
            Report(MessageKind::MergeProblem, Q("Merging Error Empcode : " + from));
            continue;
        }
        std::string target = to;
        WorkRow* found = findCurrent(target);
        for (size_t hops = 0; !found && hops < foldedInto.size(); ++hops) {
            auto it = foldedInto.find(target);
            if (it == foldedInto.end()) break;
            target = it->second;
            if (target == from) break;  // a ring of links: this row already holds the others
            found = findCurrent(target);
        }
        if (target == from) continue;

        if (found) {
            MergeLinkedAmounts(*found, *linked);
            rows_.Remove(from, kCurrentYearRow);
            foldedInto[from] = target;
            continue;
        }
        // The linked-to number has no row in this build: the person's amounts
        // are reported under it rather than lost.
        rows_.Rename(from, kCurrentYearRow, to);
        foldedInto[from] = to;
        Report(MessageKind::MergeProblem,
               Q("Unable to locate Empcode " + to + ". The IR8A of " + from + " is moved to " + to + "."));
    }

    // Rows with no amount go; the rest are the records of the run.
    std::vector<std::pair<std::string, std::string>> empty;
    rows_.ForEachInKeyOrder([&](WorkRow& r) {
        for (const ColumnRef& col : cols_.rowAmounts)
            if (!r.Money(col).isZero()) return;
        empty.emplace_back(r.Text(cols_.empCode), r.Text(cols_.type));
    });
    for (const auto& [emp, type] : empty) rows_.Remove(emp, type);
    IR8ACount = static_cast<int>(rows_.size());
}

void TDataModule3::NegateIR8AAmounts()
{
    // Fund deductions keep their sign in a zero submission; an empty amount stays empty.
    const RowLayout& layout = *rows_.Layout();
    std::vector<size_t> columns;
    for (size_t i = 0; i < layout.size(); ++i) {
        const std::string& name = layout[i].name;
        const db::FieldType t = layout[i].type;
        const bool number = t == db::FieldType::Currency || t == db::FieldType::Float || t == db::FieldType::Integer;
        if (number && !IsUnbuiltColumn(name) && !core::IEquals(name, "FUNDAMT") && !core::IEquals(name, "MOSQ"))
            columns.push_back(i);
    }
    rows_.ForEachInKeyOrder([&](WorkRow& r) {
        for (size_t i : columns)
            if (r.IsSet(i)) r.SetMoneyAt(i, -r.MoneyAt(i));
    });
}

void TDataModule3::ApplyIR8AAdjustments()
{
    AmendedCount = 0;

    // Only the employees this run is about: an adjustment of anyone else
    // belongs to another selection's run, and one of another company's
    // employee to that company's.
    std::unordered_set<std::string> ofRun;
    ofRun.reserve(employees_.size());
    for (const EmployeeRow& e : employees_)
        if (!(ExcludeIR21 && ir21_.count(e.empNo)) && e.companyCode == CompanyCode) ofRun.insert(e.empNo);

    struct Adjustment {
        std::string emp, type, batch;
        std::unordered_map<std::string, Currency> amounts;
    };
    static constexpr const char* kAmounts[] = {
        "GROSSWAGE", "DIRECTORFEE", "BONUS", "ENTERAMT", "TRANSAMT", "OTHERAMT", "FUNDAMT", "MOSQ",
        "COMMISSIONAMT", "VALUEINKIND", "VARIANCE", "PENSIONAMT", "GRATUITY1", "GRATUITY2", "GRATUITY3",
        "GRATUITY4", "GRATUITY5", "PROFIT", "PROFIT_BEFORE_2003", "PROFIT_AFTER_2003", "CPFEE"};
    std::vector<Adjustment> adjustments;
    {
        db::Query& q = wwTableIR8AR_ADJUSTMENT;
        q.Close();
        q.SetSql("SELECT * FROM IR8A_ADJ WHERE IRYEAR = :IRYEAR ORDER BY rowid");
        q.ParamByName("IRYEAR").SetAsString(state_.BasisYear);
        q.SetUniDirectional(true);
        for (q.Open(); !q.Eof(); q.Next()) {
            Adjustment a{q.FieldByName("EMPCODE").AsString(), q.FieldByName("TYPE").AsString(),
                         q.FieldByName("BATCH_IND").AsString(), {}};
            if (!ofRun.count(a.emp)) continue;
            for (const char* col : kAmounts) a.amounts[col] = q.FieldByName(col).AsCurrency();
            adjustments.push_back(std::move(a));
        }
        q.Close();
        q.SetUniDirectional(false);
    }

    for (const Adjustment& a : adjustments) {
        if ((BatchInd == "O" && a.batch == "A") || (BatchInd == "A" && a.batch == "O")) {
            // The other batch's employee has no IR8A in this one.
            rows_.RemoveEmployee(a.emp);
            continue;
        }
        // A row of no IR8A kind has no form to go on.
        if (a.type != kCurrentYearRow && a.type != kLastYearRow) continue;

        auto amount = [&](const char* col) { return a.amounts.at(col); };
        auto rounded = [&](const char* col) { return RoundAmount(amount(col)); };
        const bool found = rows_.Find(a.emp, a.type) != nullptr;
        WorkRow& t = FindOrAppendRow(a.emp, a.type);
        if (found) {
            ++AmendedCount;
            t.SetText("BATCH_IND", BatchInd == "O" ? "R" : a.batch);
        } else {
            t.SetText("BATCH_IND", a.batch);
        }
        for (const char* col : {"GROSSWAGE", "BONUS", "ENTERAMT", "TRANSAMT", "OTHERAMT", "FUNDAMT"})
            t.SetMoney(col, rounded(col));
        t.SetMoney("MOSQ", amount("MOSQ"));
        for (const char* col : {"COMMISSIONAMT", "VALUEINKIND", "VARIANCE", "PENSIONAMT", "DIRECTORFEE", "GRATUITY1",
                                "GRATUITY2", "GRATUITY3", "GRATUITY4", "GRATUITY5"})
            t.SetMoney(col, rounded(col));
        // Compensation for loss of office stays out of the lump-sum total.
        const Currency lumpSum = rounded("GRATUITY1") + rounded("GRATUITY3") + rounded("GRATUITY4") + rounded("GRATUITY5");
        t.SetMoney("GRATUITYAMT", lumpSum);
        t.SetMoney("PROFIT", rounded("PROFIT"));
        if (found) t.SetMoney("PROFIT_BEFORE_2003", rounded("PROFIT_BEFORE_2003"));
        t.SetMoney("CPFEE", rounded("CPFEE"));
        Currency total = rounded("COMMISSIONAMT") + rounded("PENSIONAMT") + rounded("ENTERAMT") + rounded("TRANSAMT") +
                         rounded("OTHERAMT") + rounded("VALUEINKIND") + rounded("PROFIT") + rounded("VARIANCE") +
                         lumpSum;
        t.SetMoney("PROFIT_AFTER_2003", rounded("PROFIT"));
        // The employee's first record of the year, whatever its batch.
        if (records_.FindAnyBatch(a.emp))
            total = records_.Money("FUND_PAID_EMPLOYER") + total + records_.Money("ACCRUED_2");
        t.SetMoney("TOTAL", total);
    }
}

}  // namespace computation
