#include "computation/data_module2.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "computation/cpf_rows.h"
#include "platform/db/connection.h"
#include "platform/db/value.h"
#include "shell/number_helpers.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

namespace computation {

using core::Currency;
using core::Date;

namespace {

using shell::Digits;
using shell::Dollars;

// The YEAR key of the rate rows that serve a period.
int64_t RateYear(std::string_view p, int64_t basisYear)
{
    if (p <= "201102") return 2011;
    if (p >= "201103" && p <= "201108") return 2012;
    if (p >= "201109" && p <= "201112") return 2013;
    if (p >= "201209" && p <= "201312") return 2014;
    if (p >= "201201" && p <= "201208") return 2013;
    if (p >= "201401" && p <= "201412") return 2015;
    return basisYear;
}

int RateTableIndex(std::string_view period)  // CPF, CPFNEW, CPFNEW2
{
    if (period >= "201009") return 2;
    if (period >= "200707") return 1;
    return 0;
}

constexpr const char* kRateTables[3] = {"CPF", "CPFNEW", "CPFNEW2"};

std::string VolKey(std::string_view emp, std::string_view period)
{
    std::string k(emp);
    k += '\n';
    k += period;
    return k;
}

}  // namespace

// ---- Ceilings -----------------------------------------------------------------

Currency CpfLimit(std::string_view kind, std::string_view period, Date terminationDate, Date lastPaymentDate)
{
    const std::string_view year = period.substr(0, std::min<size_t>(4, period.size()));
    // The pre-2006 eras share one order of tests for every kind.
    auto byEra = [&](int64_t upTo2003, int64_t y2004, int64_t y2005, int64_t later) {
        if (period <= "200312") return Dollars(upTo2003);
        if (year == "2004") return Dollars(y2004);
        if (year == "2005") return Dollars(y2005);
        return Dollars(later);
    };
    if (kind == "OWLIMIT") {
        if (period >= "201109") return Dollars(5000);
        return byEra(6000, 5500, 5000, 4500);
    }
    if (kind == "OWAW") {
        if (period >= "201201") return Dollars(85000);
        if (period >= "201109" && period <= "201112") {
            // The ceiling changed in September 2011: those last paid before it keep the old one.
            if (terminationDate.isNull() || lastPaymentDate.isNull()) return Dollars(79333);
            const std::string lastMonth = lastPaymentDate.toCompact().substr(0, 6);
            return lastMonth >= "201109" ? Dollars(79333) : Dollars(76500);
        }
        return byEra(100000, 93500, 85000, 76500);
    }
    if (kind == "OW") return byEra(72000, 66000, 60000, 54000);
    if (kind == "PERCENT") return byEra(40, 33, 30, 30);
    throw std::invalid_argument("Invalid Parameter : " + std::string(kind));
}

Currency TDataModule2::CpfLimit(std::string_view kind, std::string_view period) const
{
    Date term, last;
    if (wwQuery1.Active() && !wwQuery1.Eof()) {
        auto& q = const_cast<db::Query&>(wwQuery1);
        term = q.FieldByName("TERMINATION_DATE").AsDate();
        last = q.FieldByName("LAST_PAYMENT_DATE").AsDate();
    }
    return computation::CpfLimit(kind, period, term, last);
}

// ---- Creation -----------------------------------------------------------------

TDataModule2::TDataModule2(db::Connection& conn, const shell::TSignInState& state, bool openQuery1,
                           run::Reporter* reporter)
    : wwQuery1(conn), conn_(conn), state_(state)
{
    Create(nullptr, openQuery1, reporter);
}

TDataModule2::TDataModule2(db::Connection& conn, const shell::TSignInState& state, YearRows yearRows,
                           size_t serviceRows)
    : wwQuery1(conn), conn_(conn), state_(state)
{
    Create(&yearRows, false, nullptr, serviceRows);
}

TDataModule2::TDataModule2(db::Connection& conn, const shell::TSignInState& state, YearRows yearRows,
                           std::vector<Employee> employees)
    : wwQuery1(conn), conn_(conn), state_(state)
{
    Create(&yearRows, false, nullptr, std::nullopt, &employees);
}

void TDataModule2::Create(YearRows* handed, bool openQuery1, run::Reporter* reporter, std::optional<size_t> serviceRows,
                          std::vector<Employee>* employees)
{
    shell::ApplyTablePassword(wwQuery1);
    BuildQuery1();
    run::QuietReporter quiet;
    run::Reporter& r = reporter ? *reporter : quiet;
    run::ProgressScope progress(r, 5, "Opening file wwQueryYTDEMPL in progress,please wait !");
    // The figures are worked out from several statements and wwQuery1 sums
    // the year again: all of one committed state, or its rows and its
    // figures could each show a different side of another user's save.
    db::ReadSnapshotScope snapshot(conn_);
    ReadRateTables();
    ReadVoluntaryRates();
    if (employees) {
        employees_ = std::move(*employees);
    } else {
        // A count of EMPSERV reads the whole table: taken once a run.
        ReadEmployees(serviceRows ? *serviceRows : ServiceRowsOf(conn_, state_.LoginUserId));
    }
    if (handed) TakeYearRows(*handed);
    else ReadYearRows();
    figures_.reserve(employees_.size());
    if (reporter) {
        // One step per employee from here, where the work grows with the staff.
        r.CloseProgress();
        r.ShowProgress(static_cast<int>(employees_.size()), "Working out the excess CPF, please wait !");
    }
    // As in wwQuery1, an employee without a YTDEMPL row in the year has no figures.
    for (const Employee& e : employees_) {
        if (reporter && !r.StepProgress()) {
            stopped_ = true;
            figures_.clear();
            break;
        }
        if (!e.periods.empty()) figures_.emplace(e.empNo, Compute(e));
    }
    employees_.clear();
    employees_.shrink_to_fit();
    if (openQuery1 && !stopped_) {
        r.ProgressMessage("Opening file wwQuery1 in progress,please wait !");
        wwQuery1.Open();
    }
}

TDataModule2::~TDataModule2() = default;

void TDataModule2::BuildQuery1()
{
    db::Query& q = wwQuery1;
    q.Close();
    q.SqlClear();
    q.SqlAdd("SELECT EMPLOYEE.EMP_NO,EMPLOYEE.EMP_NAME,SUM(YTDEMPL.CPFOWWAGE) AS  CPFOWWAGE,");
    q.SqlAdd("EMPLOYEE.FUND_AC_NO,EMPLOYEE.PR_APPROVE_DATE,TERMINATION_DATE, LAST_PAYMENT_DATE,");
    q.SqlAdd("SUM(YTDEMPL.CPFAWWAGE) AS CPFAWWAGE ,SUM(YTDEMPL.EMPLOYEECPF) AS SUMOFEMPLOYEECPF,");
    q.SqlAdd("SUM(YTDEMPL.EMPLOYERCPF) AS SUMOFEMPLOYERCPF,");
    q.SqlAdd("SUM(YTDEMPL.ACTUAL_AW_PAID) AS PAID");
    shell::AddUserEmployeeScope(q, state_, {.moreTables = "\"YTDEMPL.ADT\" YTDEMPL"});
    q.SqlAdd("AND YTDEMPL.EMPCODE = EMPLOYEE.EMP_NO");
    q.SqlAdd("AND YTDEMPL.PERIOD >= :period1 AND YTDEMPL.PERIOD <= :period2");
    q.SqlAdd("GROUP BY");
    q.SqlAdd("EMPLOYEE.EMP_NO,EMPLOYEE.EMP_NAME,TERMINATION_DATE,");
    q.SqlAdd("EMPLOYEE.PR_APPROVE_DATE, LAST_PAYMENT_DATE,");
    q.SqlAdd("EMPLOYEE.FUND_AC_NO");
    q.SqlAdd("ORDER BY EMPLOYEE.EMP_NO");
    q.ParamByName("period1").SetAsString(state_.BasisYear + "01");
    q.ParamByName("period2").SetAsString(state_.BasisYear + "12");

    for (const char* name : {"OWAW", "CPFMAX", "variance", "empeeVariance", "EmperVariance", "BONUS", "CEMPLOYEECPF",
                             "CEMPLOYERCPF"})
        q.AddCalculatedField(name, db::FieldType::Currency);
    q.OnCalcFields = [this](db::Dataset& ds) { wwQuery1CalcFields(ds); };
}

void TDataModule2::ReadRateTables()
{
    for (int t = 0; t < 3; ++t) rates_[t] = cpf::ReadRateTable(conn_, kRateTables[t]);
}

void TDataModule2::ReadVoluntaryRates()
{
    vol_.clear();
    db::Query q(conn_);
    q.SetSql("SELECT EMP_NO, PERIOD, EE_VOL, ER_VOL FROM EMPVOL WHERE PERIOD >= :P1 AND PERIOD <= :P2 "
             "ORDER BY EMP_NO, PERIOD");
    q.ParamByName("P1").SetAsString(state_.BasisYear + "01");
    q.ParamByName("P2").SetAsString(state_.BasisYear + "12");
    q.SetUniDirectional(true);
    q.Open();
    db::Field &emp = q.FieldByName("EMP_NO"), &period = q.FieldByName("PERIOD"), &ee = q.FieldByName("EE_VOL"),
              &er = q.FieldByName("ER_VOL");
    // EMPVOL keeps percentages; they become fractions here and nowhere else.
    for (; !q.Eof(); q.Next())
        vol_.try_emplace(VolKey(emp.AsText(), period.AsText()),
                         VolRates{ee.AsCurrency().divRounded(100), er.AsCurrency().divRounded(100)});
}

size_t TDataModule2::ServiceRowsOf(db::Connection& conn, const std::string& userId)
{
    db::Query q(conn);
    q.SetSql("SELECT COUNT(*) FROM EMPSERV WHERE USERID = :USERID");
    q.ParamByName("USERID").SetAsString(userId);
    q.Open();
    return q.Eof() ? 0 : static_cast<size_t>(std::max<int64_t>(q.Fields(0).AsInteger(), 0));
}

std::vector<std::string> TDataModule2::EmployeeConditions(const shell::TSignInState& state)
{
    return shell::UserEmployeeScopeLines(state);  // as ReadEmployees' AddUserEmployeeScope
}

void TDataModule2::ReadEmployees(size_t serviceRows)
{
    employees_.clear();
    employees_.reserve(serviceRows);
    // The employees of wwQuery1, before the year's rows are joined to them.
    db::Query q(conn_);
    q.SqlAdd("SELECT EMPLOYEE.EMP_NO, EMPLOYEE.DOB, EMPLOYEE.FUND_LEVY, EMPLOYEE.PR_APPROVE_DATE,");
    q.SqlAdd("EMPLOYEE.TERMINATION_DATE, EMPLOYEE.LAST_PAYMENT_DATE");
    shell::AddUserEmployeeScope(q, state_);
    q.SqlAdd("ORDER BY EMPLOYEE.EMP_NO");
    q.SetUniDirectional(true);
    q.Open();
    db::Field &emp = q.FieldByName("EMP_NO"), &dob = q.FieldByName("DOB"), &levy = q.FieldByName("FUND_LEVY"),
              &pr = q.FieldByName("PR_APPROVE_DATE"), &term = q.FieldByName("TERMINATION_DATE"),
              &last = q.FieldByName("LAST_PAYMENT_DATE");
    for (; !q.Eof(); q.Next()) {
        Employee e;
        e.empNo = emp.AsString();
        e.fundLevy = levy.AsString();
        e.dob = dob.AsDate();
        e.prApproveDate = pr.AsDate();
        e.terminationDate = term.AsDate();
        e.lastPaymentDate = last.AsDate();
        employees_.push_back(std::move(e));
    }
}

void TDataModule2::ReadYearRows()
{
    // The cycles are summed along YTDEMPL's own key order, which also gives
    // each employee's periods in order; the employees are joined here, by
    // number. Joined in SQL, the sums needed an employee look-up per period
    // and a sort of their own.
    std::unordered_map<std::string_view, Employee*> byNo;
    byNo.reserve(employees_.size());
    for (Employee& e : employees_) byNo.emplace(e.empNo, &e);

    db::Query q(conn_);
    q.SqlAdd("SELECT EMPCODE, PERIOD, SUM(CPFOWWAGE) AS CPFOWWAGE, SUM(CPFAWWAGE) AS CPFAWWAGE,");
    q.SqlAdd("SUM(ACTUAL_AW_PAID) AS PAID, SUM(EMPLOYEECPF) AS EMPLOYEECPF, SUM(EMPLOYERCPF) AS EMPLOYERCPF");
    q.SqlAdd("FROM \"YTDEMPL.ADT\" WHERE PERIOD >= :period1 AND PERIOD <= :period2");
    q.SqlAdd("GROUP BY EMPCODE, PERIOD ORDER BY EMPCODE, PERIOD");
    shell::ApplyTablePassword(q);
    q.ParamByName("period1").SetAsString(state_.BasisYear + "01");
    q.ParamByName("period2").SetAsString(state_.BasisYear + "12");
    q.SetUniDirectional(true);
    q.Open();
    db::Field &code = q.FieldByName("EMPCODE"), &period = q.FieldByName("PERIOD"), &ow = q.FieldByName("CPFOWWAGE"),
              &aw = q.FieldByName("CPFAWWAGE"), &paid = q.FieldByName("PAID"), &ee = q.FieldByName("EMPLOYEECPF"),
              &er = q.FieldByName("EMPLOYERCPF");
    std::string lastCode;  // empty: no employee has an empty number
    Employee* cur = nullptr;
    for (; !q.Eof(); q.Next()) {
        if (code.AsText() != lastCode) {
            lastCode.assign(code.AsText());
            auto it = byNo.find(lastCode);
            cur = it == byNo.end() ? nullptr : it->second;
        }
        if (!cur) continue;  // another user's employee, or one outside the selection
        cur->periods.push_back(PeriodSums{period.AsString(), ow.AsCurrency(), aw.AsCurrency(), paid.AsCurrency(),
                                          ee.AsCurrency(), er.AsCurrency()});
    }
}

void TDataModule2::TakeYearRows(YearRows& rows)
{
    for (Employee& e : employees_)
        if (auto it = rows.find(e.empNo); it != rows.end()) e.periods = std::move(it->second);
    rows.clear();
}

// ---- The figures of one employee --------------------------------------------------

namespace {

// The working state of one employee's recomputation.
struct Walk {
    Walk(const TDataModule2::Employee& e, const std::vector<cpf::RateRow>* r,
         const std::unordered_map<std::string, TDataModule2::VolRates>* v, int64_t year)
        : emp(e), rates(r), vol(v), basisYear(year) {}

    const TDataModule2::Employee& emp;
    const std::vector<cpf::RateRow>* rates;
    const std::unordered_map<std::string, TDataModule2::VolRates>* vol;
    int64_t basisYear = 0;

    // The band and its rates (voluntary rates added in band 5) and terms,
    // kept from period to period as SelectCpfBand leaves them.
    cpf::WageBand band;
    Currency recomputedEe, recomputedEr, recomputedTotal;
    Currency periodEe, periodEr, varianceEe, varianceEr;
    Currency periodAwAdjust, awRunningTotal;
    Currency empeeVariance, emperVariance;

    void SelectCpfBand(const cpf::RateRow& r, Currency wage, const std::string& period)
    {
        // A wage exactly on the first bound changes neither band nor rates: it keeps
        // those of the employee's latest period (a PR's period then computes in
        // band 4 on them). Each employee's walk starts with no rates.
        const std::optional<cpf::WageBand> chosen = cpf::SelectExcessReportBand(r, wage);
        if (!chosen) return;
        if (chosen->band == 5) {
            // The full rates come without terms: the graduated band's stay.
            band.band = 5;
            band.er = chosen->er;
            band.ee = chosen->ee;
            auto v = vol->find(VolKey(emp.empNo, period));
            if (v != vol->end()) {
                band.ee += v->second.ee;
                band.er += v->second.er;
            }
        } else if (chosen->band == 0) {
            band.band = 0;
            band.er = band.ee = Currency();
        } else {
            band = *chosen;
        }
    }

    // (employee share, negative; employer share) of a wage in the current band.
    std::pair<Currency, Currency> ComputeBandCpf(Currency wage) const
    {
        const cpf::Shares s = cpf::BandShares(band, wage);
        return {s.ee, s.er};
    }

    void ComputePeriodCpf(const TDataModule2::PeriodSums& p, bool varianceMode)
    {
        const Currency age = cpf::TCountPayTrxObject::AgeAtPeriod(p.period, emp.dob);
        const Currency prYears = cpf::TCountPayTrxObject::AgeAtPeriod(p.period, emp.prApproveDate);
        const std::string& fc = emp.fundLevy;
        std::string cat;
        if (fc == "CLASS1") cat = "S";
        else if (fc == "COW" || fc == "CSM" || fc == "NPE" || fc == "PEN") cat = fc;
        else if (fc == "PR_ER") cat = cpf::PrCategory(prYears, true);
        else if (fc == "PR") {
            band.band = 4;
            cat = cpf::PrCategory(prYears, false);
        } else {
            periodAwAdjust = Currency();  // no CPF for this class
            return;
        }
        const std::vector<cpf::RateRow>& rows = rates[RateTableIndex(p.period)];
        const cpf::RateRow* r = cpf::FindRateRow(rows, RateYear(p.period, basisYear), cat, age, false);
        if (!r) return;
        const Currency cappedOw = std::min(p.ow, CpfLimit("OWLIMIT", p.period));
        const Currency periodWage = cappedOw + p.paid;
        SelectCpfBand(*r, periodWage, p.period);
        // A period without a share of the AW difference carries no CPF on it: in a
        // graduated band the MINUS terms would make CPF of a zero amount.
        if (varianceMode && !periodAwAdjust.isZero()) {
            std::tie(varianceEe, varianceEr) = ComputeBandCpf(periodAwAdjust);
            empeeVariance -= varianceEe;
            emperVariance += varianceEr;
        }
        std::tie(periodEe, periodEr) = ComputeBandCpf(periodWage);
        recomputedTotal += periodEe.abs() + periodEr;
        recomputedEe += periodEe;
        recomputedEr += periodEr;
    }

    void RecomputeEmployeeCpf(Currency variance, Currency cpfMax)
    {
        bool firstExcess = true;
        for (const TDataModule2::PeriodSums& p : emp.periods) {
            band.band = 0;
            bool varianceMode;
            if (variance > Currency()) {
                // AW allowed but not contributed: spread the shortfall over the periods in turn.
                periodAwAdjust = p.aw - p.paid;
                if (awRunningTotal + periodAwAdjust > variance) periodAwAdjust = variance - awRunningTotal;
                awRunningTotal += periodAwAdjust;
                varianceMode = true;
            } else {
                periodAwAdjust = p.paid;
                if (awRunningTotal + periodAwAdjust <= cpfMax) {
                    awRunningTotal += periodAwAdjust;
                    varianceMode = false;
                } else {
                    // Only the part of the first period above the ceiling is excess; later periods are all excess.
                    periodAwAdjust = firstExcess ? awRunningTotal + p.paid - cpfMax : p.paid;
                    firstExcess = false;
                    awRunningTotal += p.paid;
                    varianceMode = true;
                }
            }
            ComputePeriodCpf(p, varianceMode);
            if (varianceMode) periodAwAdjust = Currency();
        }
        const Currency a = variance.abs();
        if (a >= Dollars(1) && a <= Dollars(3)) {
            empeeVariance = emperVariance = Currency();
        } else if (variance > Currency()) {
            // Short-paid CPF comes out negative, excess positive.
            empeeVariance = -empeeVariance;
            emperVariance = -emperVariance;
        }
    }
};

}  // namespace

ExcessCpf TDataModule2::Compute(const Employee& e)
{
    ExcessCpf out;
    const std::string yearEnd = state_.BasisYear + "12";
    out.owaw = computation::CpfLimit("OWAW", yearEnd, e.terminationDate, e.lastPaymentDate);

    Currency ow, aw, paid, eeSum, erSum;
    for (const PeriodSums& p : e.periods) {
        ow += p.ow;
        aw += p.aw;
        paid += p.paid;
        eeSum += p.ee;
        erSum += p.er;
    }
    if (ow + aw < out.owaw) return out;  // under the annual ceiling

    // The year's ordinary wages with each month capped at that month's ceiling.
    Currency capped;
    for (const PeriodSums& p : e.periods) capped += std::min(p.ow, computation::CpfLimit("OWLIMIT", p.period));
    const Currency cpfMax = out.owaw - capped;
    out.cpfMax = cpfMax;
    const Currency awVariance = aw > cpfMax ? cpfMax - paid : aw - paid;
    out.variance = awVariance;

    ++recomputeCount_;
    Walk w{e, rates_, &vol_, Digits(state_.BasisYear)};
    w.RecomputeEmployeeCpf(awVariance, cpfMax);
    out.empeeVariance = w.empeeVariance;
    out.emperVariance = w.emperVariance;

    const Currency total = w.recomputedTotal - out.empeeVariance - out.emperVariance;
    if (total == eeSum.abs() + erSum) {
        // What was paid is what the ceiling allows.
        out.variance = out.empeeVariance = out.emperVariance = Currency();
        return out;
    }
    if (!(out.empeeVariance > Currency())) return out;
    const Currency eeDiff = w.recomputedEe - eeSum;
    const Currency erDiff = w.recomputedEr - erSum;
    const Currency oldEe = out.empeeVariance;
    out.empeeVariance = oldEe + eeDiff;
    if (eeDiff.abs() > oldEe) out.empeeVariance = out.empeeVariance.abs();
    out.emperVariance -= erDiff;
    out.variance = out.empeeVariance.abs() + out.emperVariance;
    return out;
}

// ---- Reading the result ----------------------------------------------------------

const ExcessCpf* TDataModule2::Figures(std::string_view empNo) const
{
    auto it = figures_.find(std::string(empNo));
    return it == figures_.end() ? nullptr : &it->second;
}

void TDataModule2::wwQuery1CalcFields(db::Dataset& ds)
{
    for (const char* zero : {"BONUS", "CEMPLOYEECPF", "CEMPLOYERCPF", "variance", "empeeVariance", "EmperVariance"})
        ds.FieldByName(zero).SetAsCurrency(Currency());
    const ExcessCpf* f = Figures(ds.FieldByName("EMP_NO").AsText());
    if (!f) {
        // A row added after the figures were read: the ceiling only.
        ds.FieldByName("OWAW").SetAsCurrency(computation::CpfLimit("OWAW", state_.BasisYear + "12",
                                                                   ds.FieldByName("TERMINATION_DATE").AsDate(),
                                                                   ds.FieldByName("LAST_PAYMENT_DATE").AsDate()));
        return;
    }
    ds.FieldByName("OWAW").SetAsCurrency(f->owaw);
    if (f->cpfMax) ds.FieldByName("CPFMAX").SetAsCurrency(*f->cpfMax);
    ds.FieldByName("variance").SetAsCurrency(f->variance);
    ds.FieldByName("empeeVariance").SetAsCurrency(f->empeeVariance);
    ds.FieldByName("EmperVariance").SetAsCurrency(f->emperVariance);
}

}  // namespace computation
