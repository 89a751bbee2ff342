/*
 * Recalculates one employee's CPF over the basis year, and with bonus months also January to June
 * of the next year. It works cycle by cycle and writes the figures back into his year-to-date and
 * bonus rows in memory. Each cycle resets the working fields, sums the wages, works out the
 * contribution twice (first for the category, then for the fund levy) and writes the split
 * columns. All steps share these member fields, so their order matters. Keep and Restore protect
 * the cycle's figures when a side calculation reuses them.
 */
#include "computation/cpf_engine.h"

#include <algorithm>
#include <stdexcept>

#include "computation/data_module2.h"
#include "shell/number_helpers.h"

namespace computation::cpf {

namespace {

using shell::Digits;
using shell::Dollars;
using shell::RoundWhole;
Currency Cut(Currency c) { return c.truncated(0); }

// The wage on which a (non-zero) rate gives the amount.
Currency WageFor(Currency amount, Currency rate) { return amount.mulDiv(Currency::kScale, rate.raw()); }

// Pads the month to two digits: (2013, 3) gives "201303". Periods then compare correctly as
// strings.
std::string Month(int year, int month)
{
    return std::to_string(year) + (month < 10 ? "0" : "") + std::to_string(month);
}

bool Between(std::string_view p, std::string_view from, std::string_view to) { return p >= from && p <= to; }

// The index into setup_.rateTables: "201009" or later gives 2, "200707" to "201008" gives 1, and
// anything earlier gives 0.
int RateTableFor(std::string_view period)  // CPF, CPFNEW, CPFNEW2
{
    if (period >= "201009") return 2;
    return period >= "200707" ? 1 : 0;
}

bool IsOneOf(std::string_view s, std::initializer_list<std::string_view> set)
{
    return std::find(set.begin(), set.end(), s) != set.end();
}

// Only these classes are checked for a missing date of birth before any computation.
bool ComputesCpf(std::string_view cls)
{
    return IsOneOf(cls, {"CLASS1", "COW", "CSM", "NPE", "PEN", "PR", "PR_ER"});
}

}  // namespace

// The names are in column order. The column must be below kYtdColumns; nothing checks it.
const char* YtdColumnName(int column)
{
    static constexpr const char* kNames[kYtdColumns] = {
        "CPFOWWAGE", "CPFAWWAGE", "ACTUAL_AW_PAID", "EMPLOYEECPF", "EMPLOYERCPF", "OWCPFEMPEE", "OWCPFEMPER",
        "AWCPFEMPEE", "AWCPFEMPER", "NSPRATE", "NSPDAILY", "BONUSP", "BONUSPEE", "BONUSPER"};
    return kNames[column];
}

// For example, 2013 gives a basis year of "2013" and an assessment year of "2014".
PeriodContext PeriodContext::ForBasisYear(int year)
{
    return PeriodContext{std::to_string(year), year, std::to_string(year + 1)};
}

TCountPayTrxObject::TCountPayTrxObject(const YearSetup& setup, const PeriodContext& context, const Switches& switches)
    : setup_(setup), context_(context), switches_(switches)
{
}

// ---- Shared rules ------------------------------------------------------------------

Currency TCountPayTrxObject::AgeAtPeriod(std::string_view period, Date date)
{
    // For a period of "201306" and a birth in August 1960, the months are 24162 - 23528 = 634,
    // which is about 52.83 years.
    const int py = Digits(period.substr(0, 4)), pm = Digits(period.size() > 4 ? period.substr(4, 2) : "");
    // An empty date counts as the zero date, December 1899, as it always has.
    const int dy = date.isNull() ? 1899 : date.year(), dm = date.isNull() ? 12 : date.month();
    const int64_t months = (static_cast<int64_t>(py) * 12 + pm) - (static_cast<int64_t>(dy) * 12 + dm);
    // Whole months in years, two decimals: the day of the month plays no part.
    return Currency::FromWhole(months).mulDiv(1, 12, 2);
}

Currency TCountPayTrxObject::StatutoryCeiling(std::string_view kind, std::string_view period, Date terminationDate,
                                              Date lastPaymentDate)
{
    // The 201109 test comes before the year tests. For other years, "200312" and earlier give
    // 7000, 2004 gives 6000, 2005 gives 5500, and the rest give 5000.
    if (kind == "OWLIMITGOV") {
        const std::string_view year = period.substr(0, std::min<size_t>(4, period.size()));
        if (period >= "201109") return Dollars(5500);
        if (period <= "200312") return Dollars(7000);
        if (year == "2004") return Dollars(6000);
        if (year == "2005") return Dollars(5500);
        return Dollars(5000);
    }
    return computation::CpfLimit(kind, period, terminationDate, lastPaymentDate);
}

// ---- The employee's rows ------------------------------------------------------------

PayHeader* TCountPayTrxObject::Header(std::string_view period, char cycle)
{
    // A linear search. Null means the employee was not paid in that cycle, and callers skip or
    // delete on that.
    for (PayHeader& h : rows_->headers)
        if (h.cycle == cycle && h.period == period) return &h;
    return nullptr;
}

YtdRow* TCountPayTrxObject::Ytd(std::string_view period, char cycle)
{
    for (YtdRow& y : rows_->ytd)
        if (y.cycle == cycle && y.period == period) return &y;
    return nullptr;
}

// Inserts after every row that does not sort later, keeping rows ordered by period and then cycle
// byte. The returned reference lasts only until the next insert into the vector.
YtdRow& TCountPayTrxObject::AppendYtd(const std::string& period, char cycle)
{
    auto& v = rows_->ytd;
    auto at = std::find_if(v.begin(), v.end(), [&](const YtdRow& y) {
        return y.period > period || (y.period == period && static_cast<unsigned char>(y.cycle) > static_cast<unsigned char>(cycle));
    });
    YtdRow row;
    row.period = period;
    row.cycle = cycle;
    return *v.insert(at, row);
}

void TCountPayTrxObject::DeleteYtd(std::string_view period, char cycle)
{
    auto& v = rows_->ytd;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const YtdRow& y) { return y.cycle == cycle && y.period == period; }),
            v.end());
}

BonusRow* TCountPayTrxObject::Bonus(std::string_view period, char cycle)
{
    for (BonusRow& b : rows_->bonus)
        if (b.cycle == cycle && b.period == period) return &b;
    return nullptr;
}

// Returns the current cycle's bonus row, or inserts one in period and cycle order. Like AppendYtd,
// a later insert can invalidate the reference.
BonusRow& TCountPayTrxObject::FindOrAppendBonus()
{
    if (BonusRow* b = Bonus(CurPeriod, CurCycle)) return *b;
    auto& v = rows_->bonus;
    auto at = std::find_if(v.begin(), v.end(), [&](const BonusRow& b) {
        return b.period > CurPeriod || (b.period == CurPeriod && static_cast<unsigned char>(b.cycle) > static_cast<unsigned char>(CurCycle));
    });
    BonusRow row;
    row.period = CurPeriod;
    row.cycle = CurCycle;
    return *v.insert(at, row);
}

// Removes every matching row, duplicates included.
void TCountPayTrxObject::DeleteBonus(std::string_view period, char cycle)
{
    auto& v = rows_->bonus;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const BonusRow& b) { return b.cycle == cycle && b.period == period; }),
            v.end());
}

void TCountPayTrxObject::Warn(std::string text)
{
    // The error checking report has one line per employee: the first warning of his run.
    auto& w = result_->warnings;
    if (w.empty()) w.push_back(std::move(text));
}

// Notices are kept once per exact text. The missing-year notice therefore appears once per
// employee, not once per cycle.
void TCountPayTrxObject::Tell(std::string text)
{
    auto& n = result_->notices;
    if (std::find(n.begin(), n.end(), text) == n.end()) n.push_back(std::move(text));
}

// ---- The walk ------------------------------------------------------------------------

EmployeeResult TCountPayTrxObject::ProcessEmployee(const EmployeeInfo& employee, EmployeeRows& rows)
{
    EmployeeResult result;
    // These pointers are valid only during this call; every step reads them.
    emp_ = &employee;
    rows_ = &rows;
    result_ = &result;
    deletedLogged_.clear();
    originalYtd_.clear();
    // Stores keys such as "201303E", so LogDeletedYtd can tell rows the employee already had from
    // rows this run appended.
    for (const YtdRow& y : rows.ytd) originalYtd_.push_back(y.period + y.cycle);

    const std::string first = context_.basisYear + "01";
    // With bonus months, the window runs to June of the assessment year; without them, to December
    // of the basis year.
    const std::string last = bonusMonths_ ? context_.assessmentYear + "06" : context_.basisYear + "12";
    const bool paid = std::any_of(rows.headers.begin(), rows.headers.end(),
                                  [&](const PayHeader& h) { return h.period >= first && h.period <= last; });
    // Without a date of birth there is no age band, without the approval date
    // no PR year: the rows stay as they are rather than take the oldest band.
    if (paid) {
        const bool cpfClass = ComputesCpf(employee.category) || ComputesCpf(employee.fundLevy);
        const bool prClass = IsOneOf(employee.category, {"PR", "PR_ER"}) || IsOneOf(employee.fundLevy, {"PR", "PR_ER"});
        if (cpfClass && employee.dob.isNull())
            Warn("Warning !,Employee : " + employee.empNo + " Date of birth not defined, CPF not computed !");
        if (prClass && employee.prApproveDate.isNull())
            Warn("Warning !,Employee : " + employee.empNo + " PR approval date not defined, CPF not computed !");
        // Either missing date skips the whole employee, leaving all of his rows unchanged.
        if (!result.warnings.empty()) {
            result.skipped = true;
            return result;
        }
    }

    // EngineYearNo picks the pay-code classes, and ViewYear the allowance classes and the December
    // test.
    EngineYearNo = context_.basisYearNo;
    ViewYear = context_.basisYear;
    for (int m = 1; m <= 12; ++m)
        for (char c : kBasisCycles) ProcessPayCycle(Month(context_.basisYearNo, m), c);
    if (bonusMonths_) {
        // The bonus months read the next year's pay codes and tests; the basis year stays the run's.
        EngineYearNo = context_.basisYearNo + 1;
        ViewYear = context_.assessmentYear;
        for (int m = 1; m <= 6; ++m)
            for (char c : kBonusMonthCycles) ProcessPayCycle(Month(context_.basisYearNo + 1, m), c);
    }
    // Puts the years back, so the next employee starts on the basis year.
    EngineYearNo = context_.basisYearNo;
    ViewYear = context_.basisYear;
    emp_ = nullptr;
    rows_ = nullptr;
    result_ = nullptr;
    return result;
}

void TCountPayTrxObject::ProcessPayCycle(const std::string& period, char cycle)
{
    // Every later step reads the current period and cycle from here.
    CurPeriod = period;
    CurCycle = cycle;
    PrepareEmployee();
    ProcessEmployeeCycle();
}

void TCountPayTrxObject::PrepareEmployee()
{
    // Every working value starts afresh for each employee and cycle, so the
    // order of the walk cannot change a figure.
    HTrx = nullptr;
    BasicPay = TotalWage = OrdinaryWage = AdditionalWage = {};
    BonusPAmount = BonusOrdinary = BonusAdditional = {};
    HasBonusP = false;
    CycleEeCpf = CycleErCpf = AwEeCpf = AwErCpf = OwEeCpf = OwErCpf = EarlierEeCpf = EarlierErCpf = {};
    AwForCpf = {};
    VolErRate = VolEeRate = {};
    BonusEeCpf = BonusErCpf = BonusPFirstEe = BonusPFirstEr = BonusPSecondEe = BonusPSecondEr = {};
    CpfBand = 0;
    Row = nullptr;
    ErRate = EeRate = ErAdd = EeAdd = ErMinus = EeMinus = MaxWageEr = MaxWageEe = {};
    PeriodCpfWage = PeriodOwOther = PeriodAwOther = OtherCyclesEeCpf = OtherCyclesErCpf = {};
    RecordedEeCpf = RecordedErCpf = ActualAwPaid = CycleAwPaid = YearOwWage = YearAwWage = {};
    BackdatedWage = BackdatedEeCpf = BackdatedErCpf = {};

    // PayPara is the company's parameters for the period's year. Code that reads its rest-day or
    // mid-month settings treats a missing entry as empty.
    auto year = setup_.companyYears.find(PeriodYear());
    PayPara = year == setup_.companyYears.end() ? nullptr : &year->second;
    if (!PayPara) Tell("Database Year not defined yet!  [Year] " + PeriodYear());

    // The pay group's dates for the period. Without them the calendar month is used: "201302" runs
    // from 1 to 28 February, with the 15th as mid.
    auto group = setup_.payGroupPeriods.find({emp_->payGroup, CurPeriod});
    payGroupMissing_ = group == setup_.payGroupPeriods.end();
    if (!payGroupMissing_) {
        PeriodStart = group->second.start;
        PeriodEnd = group->second.end;
        MidDate = group->second.mid;
    } else {
        // The calendar month, never another employee's dates.
        const int y = Digits(CurPeriod.substr(0, 4)), m = Digits(CurPeriod.substr(4, 2));
        PeriodStart = Date::FromYmd(y, m, 1);
        MidDate = Date::FromYmd(y, m, 15);
        PeriodEnd = Date::FromYmd(y, m, Date::DaysInMonth(y, m));
    }
    // The category wins over the fund levy when both are set.
    FundClass = emp_->category.empty() ? emp_->fundLevy : emp_->category;
    // The cycle's bonus row is dropped before recomputing, so a cycle without pay loses its bonus
    // row too.
    DeleteBonus(CurPeriod, CurCycle);
}

void TCountPayTrxObject::ProcessEmployeeCycle()
{
    HTrx = Header(CurPeriod, CurCycle);
    if (!HTrx) return;  // no pay in this cycle: his year-to-date rows stay as they are
    // Warned only for a cycle that has pay, and only kept if it is the employee's first warning.
    if (payGroupMissing_)
        Warn("Employee#" + emp_->empNo + " Warning , Pay Group " + emp_->payGroup + "not defined !");
    ++result_->cyclesComputed;

    // Wages start from basic pay as ordinary wage; AccumulateWages adds the rest by class.
    BasicPay = HTrx->basic;
    TotalWage = BasicPay;
    OrdinaryWage = BasicPay;
    AccumulateWages(*HTrx);

    // The first pass uses FundClass (category, or fund levy when there is none) and writes the
    // cycle's YTD and bonus columns.
    ComputeCpfContribution();
    WriteCycleYtd(*HTrx);

    VolErRate = VolEeRate = {};
    // The second pass uses the fund levy alone, and its rates and shares feed the period's OW/AW
    // split.
    FundClass = emp_->fundLevy;
    ComputeCpfContribution();
    WritePeriodCpfSplit();
}

// Only "O" and "A" count. Any other class, including the empty string for an unknown code, adds
// nothing.
void TCountPayTrxObject::AddByClass(std::string_view cls, Currency amount)
{
    if (cls == "O") {
        TotalWage += amount;
        OrdinaryWage += amount;
    } else if (cls == "A") {
        TotalWage += amount;
        AdditionalWage += amount;
    }
}

void TCountPayTrxObject::AccumulateWages(const PayHeader& h)
{
    // The run has made sure the basis year's parameters exist before any employee.
    const YearParameters& yp = setup_.yearParameters;
    const std::string engineYear = std::to_string(EngineYearNo);
    // Itemised pay is classed unless the history was converted at or after this period. For
    // example, convertPeriod "201206" with period "201203" falls back to the header totals.
    if (yp.isConverted != "T" || yp.convertPeriod < CurPeriod) {
        for (const OvertimeItem& it : h.overtime)
            if (auto c = setup_.overtimeClass.find({engineYear, it.type}); c != setup_.overtimeClass.end())
                AddByClass(c->second, it.amount);
        for (const ShiftItem& it : h.shifts)
            if (auto c = setup_.shiftClass.find({engineYear, it.status}); c != setup_.shiftClass.end())
                AddByClass(c->second, it.amount);
        // Rest days go by the year's rest-day fund class. Without PayPara the class is empty and
        // they add nothing.
        for (Currency amount : h.restDays) AddByClass(PayPara ? PayPara->restdayFund : "", amount);
    } else {
        // History converted from an older payroll keeps only the header totals.
        auto first = [](const std::map<std::string, std::string>& m, const std::string& y) {
            auto it = m.find(y);
            return it == m.end() ? std::string() : it->second;
        };
        AddByClass(first(setup_.firstShiftClass, PeriodYear()), h.shiftAmt);
        AddByClass(first(setup_.firstOvertimeClass, PeriodYear()), h.otAmt);
        AddByClass(PayPara ? PayPara->restdayFund : "", h.restAmt);
    }

    BonusPAmount = BonusOrdinary = BonusAdditional = {};
    HasBonusP = false;
    // The 1997/1998 rule applies only up to bonusPeriod, and only when the year parameters exist.
    const bool bonusRule = setup_.hasYearParameters && yp.paid19971998 == "T" && CurPeriod <= yp.bonusPeriod;
    const bool assessmentYear = PeriodYear() == context_.assessmentYear;
    for (const AllowanceItem& it : h.allowances) {
        auto c = setup_.allowanceClass.find({ViewYear, it.code});
        if (c == setup_.allowanceClass.end()) continue;
        const std::string& cls = c->second;
        if (cls != "O" && cls != "A") continue;
        const bool ordinary = cls == "O";
        // "BONU" also matches BONUSP codes, but the BONUSP test comes first. Under the rule, other
        // BONU codes fill the bonus by class. Outside it only BONUSP codes are sorted: into
        // BonusPAmount in the assessment year, otherwise into the bonus by class.
        const bool bonusP = it.code.compare(0, 6, "BONUSP") == 0;
        const bool bonu = it.code.compare(0, 4, "BONU") == 0;
        if (bonusP) HasBonusP = true;
        if (bonusRule) {
            if (bonusP) BonusPAmount += it.amount;
            else if (bonu) (ordinary ? BonusOrdinary : BonusAdditional) += it.amount;
        } else if (bonusP) {
            if (assessmentYear) BonusPAmount += it.amount;
            else (ordinary ? BonusOrdinary : BonusAdditional) += it.amount;
        }
        // Every "O" or "A" allowance counts in the wages, whether or not it was sorted as a bonus
        // above.
        AddByClass(cls, it.amount);
    }
    // The header's totalNpl counts as ordinary wage.
    OrdinaryWage += h.totalNpl;
    TotalWage += h.totalNpl;
}

void TCountPayTrxObject::WriteCycleYtd(PayHeader& h)
{
    // Without a YTD row for the cycle, only WriteBonusColumns runs, and it may append a row.
    if (YtdRow* y = Ytd(CurPeriod, CurCycle)) {
        YtdRow& r = *y;
        if (switches_.recalculateWages) {
            r[CPFOWWAGE] = OrdinaryWage.rounded(2);
            r[CPFAWWAGE] = AdditionalWage.rounded(2);
            r[EMPLOYERCPF] = h.cpfEmper;
            r[EMPLOYEECPF] = h.cpfEmpee;
            // The CPF wage is cleared when the header records no CPF on either side; otherwise it
            // is the recomputed OW plus AW.
            h.cpfWage = h.cpfEmpee.isZero() && h.cpfEmper.isZero() ? Currency() : (OrdinaryWage + AdditionalWage).rounded(2);
        }
        r[AWCPFEMPEE] = AwEeCpf.rounded(2);
        r[OWCPFEMPEE] = OwEeCpf.rounded(2);
        r[AWCPFEMPER] = AwErCpf.rounded(2);
        r[OWCPFEMPER] = OwErCpf.rounded(2);
        // NSP and BONUSP columns are cleared here and refilled by WriteBonusColumns.
        r[NSPRATE] = r[NSPDAILY] = {};
        r[BONUSPER] = r[BONUSPEE] = r[BONUSP] = {};
    }
    WriteBonusColumns();
}

void TCountPayTrxObject::WritePeriodCpfSplit()
{
    if (switches_.recalculateWages)
        if (YtdRow* c = Ytd(CurPeriod, CurCycle)) {
            (*c)[CPFOWWAGE] = OrdinaryWage.rounded(2);
            (*c)[CPFAWWAGE] = AdditionalWage.rounded(2);
        }
    // Sums every cycle of the period and clears the split columns on each, so only one row ends up
    // holding the split.
    Currency periodOw, periodEe, periodEr;
    for (YtdRow& y : rows_->ytd) {
        if (y.period != CurPeriod) continue;
        periodOw += y[CPFOWWAGE];
        periodEe += y[EMPLOYEECPF];
        periodEr += y[EMPLOYERCPF];
        y[AWCPFEMPEE] = y[OWCPFEMPEE] = y[AWCPFEMPER] = y[OWCPFEMPER] = {};
    }
    const Currency limit = StatutoryCeiling("OWLIMIT", CurPeriod);
    // Only OW above the ceiling is reworked at the ceiling. Otherwise OwEeCpf and OwErCpf keep
    // what ComputeCpfAmounts left.
    if (periodOw > limit) {
        // The OW part at the ceiling is worked with the rates as the last
        // computation left them: the voluntary rates are cleared by then, so
        // this is the compulsory part; what was recorded above it stays in the
        // voluntary difference (NSPRATE, NSPDAILY). A class without CPF has no
        // rates here and gets no part.
        const Shares ow = FullRateShares(limit, EeRate, ErRate, VolEeRate, VolErRate);
        OwEeCpf = ow.ee;
        OwErCpf = ow.er;
    }
    // The AW part is the period's recorded CPF less the OW part, but only when AW was actually
    // paid.
    if (!ActualAwPaid.isZero()) {
        AwEeCpf = periodEe - OwEeCpf;
        AwErCpf = periodEr - OwErCpf;
    } else {
        AwEeCpf = AwErCpf = {};
    }
    // An E row without E pay is deleted first, so the split cannot land on it.
    if (Ytd(CurPeriod, 'E') && !Header(CurPeriod, 'E')) LogDeletedYtd('E');
    // The first cycle found in the order E, B, S, M, C, D, 1 to 5 takes the split.
    for (char c : std::string_view("EBSMCD12345"))
        if (YtdRow* y = Ytd(CurPeriod, c)) {
            (*y)[AWCPFEMPEE] = AwEeCpf.rounded(2);
            (*y)[OWCPFEMPEE] = OwEeCpf.rounded(2);
            (*y)[AWCPFEMPER] = AwErCpf.rounded(2);
            (*y)[OWCPFEMPER] = OwErCpf.rounded(2);
            break;
        }
}

void TCountPayTrxObject::LogDeletedYtd(char cycle)
{
    // Logged once per row the employee had; a row the run itself made and took away is no news.
    const std::string key = CurPeriod + cycle;
    // The warning is only for rows the employee had, and only once. The row is deleted whether or
    // not it is logged.
    if (std::find(originalYtd_.begin(), originalYtd_.end(), key) != originalYtd_.end() &&
        std::find(deletedLogged_.begin(), deletedLogged_.end(), key) == deletedLogged_.end()) {
        deletedLogged_.push_back(key);
        Warn("Period : " + CurPeriod + ". YTDEMPL record of cycle " + std::string(1, cycle) +
             " without pay transaction deleted !,Employee : " + emp_->empNo + " !");
    }
    DeleteYtd(CurPeriod, cycle);
}

// ---- Contribution ----------------------------------------------------------------------

void TCountPayTrxObject::ComputeCpfContribution()
{
    // TotalWage is restored afterwards, because the amount steps overwrite it.
    const Currency keptTotal = TotalWage;
    CpfBand = 0;
    Age = AgeAtPeriod(CurPeriod, emp_->dob);
    // An empty approval date leaves PrYears at zero.
    PrYears = emp_->prApproveDate.isNull() ? Currency() : AgeAtPeriod(CurPeriod, emp_->prApproveDate);
    // CLASS1 uses the rate category "S"; the other classes use their own names.
    if (IsOneOf(FundClass, {"CLASS1", "COW", "CSM", "NPE", "PEN"})) {
        CpfCategory = FundClass == "CLASS1" ? "S" : FundClass;
        ComputeCpfForCategory(CpfCategory);
    } else if ((FundClass == "PR" || FundClass == "PR_ER") && !BeforePrStatus()) {
        // A PR class starts at band 4, and stays there if no band is selected later.
        CpfBand = 4;
        CpfCategory = PrCategory(PrYears, FundClass == "PR_ER");
        ComputeCpfForCategory(CpfCategory);
    } else if (!(BonusOrdinary + BonusAdditional).isZero()) {
        // A class without CPF, or a PR in a month before his residence was
        // granted (no CPF is payable then): the bonus is recorded with none.
        WriteBonusCpfRow({}, {}, BonusOrdinary + BonusAdditional);
    }
    TotalWage = keptTotal;
    // Runs after every computation and returns at once outside the assessment year or without
    // BONUSP.
    AssessmentYearBonusP();
}

void TCountPayTrxObject::ComputeCpfForCategory(const std::string& category)
{
    const int table = RateTableFor(CurPeriod);
    // A mid-month 'M' cycle only refreshes the period and year sums, unless the company deducts
    // CPF at mid-month. It is always computed when the employee's status is "M" (he left in the
    // first half).
    if (!(EmploymentStatusCode() == "M" && CurCycle == 'M')) {
        const std::string deductMid = PayPara ? PayPara->deductMidCpf : std::string();
        if (deductMid != "T" && CurCycle == 'M') {
            SumPeriodCycles();
            SumYearWages();
            return;
        }
    }
    CycleEeCpf = CycleErCpf = {};
    YearNumber = RateYearOf(CurPeriod);
    // Periods before July 2007 (the old rate table) lie outside any run of this program.
    Row = table == 0 ? nullptr : LocateRateRow(table, category, false);
    if (!Row) return;

    // The bonus steps overwrite all three wages, so they are saved around them.
    const Currency keptTotal = TotalWage, keptOrdinary = OrdinaryWage, keptAdditional = AdditionalWage;
    OrdinaryBonus();
    SupplementaryBonus();
    TotalWage = keptTotal;
    OrdinaryWage = keptOrdinary;
    AdditionalWage = keptAdditional;

    // An employee of category "NONE" paid a supplementary bonus in a bonus
    // month goes on like any other: stopping here would leave the month
    // without its ordinary-wage part, and its whole CPF, the salary's too,
    // would be split onto the bonus. What of it is voluntary is worked out
    // apart (the December difference of the bonus months).

    ComputeVoluntaryCpf(true);
    if (VolEeRate.isZero() && VolErRate.isZero()) {
        ComputeVoluntaryCpf(true);
        ComputeCpfAmounts(false, 'T');
    } else {
        ComputeCpfAmounts(false, 'T');
        ComputeVoluntaryCpf(true);
        VolErRate = VolEeRate = {};
        ComputeCpfAmounts(false, 'F');
    }
}

// The table number indexes the rate tables. YearNumber and Age must be set for the period first.
const RateRow* TCountPayTrxObject::LocateRateRow(int table, const std::string& category, bool exactYear) const
{
    return FindRateRow(setup_.rateTables[static_cast<size_t>(table)], YearNumber, category, Age, exactYear);
}

void TCountPayTrxObject::SelectWageBand(Currency wage)
{
    if (!Row) return;
    // A wage exactly on the first bound leaves the band and its terms as they were.
    if (const std::optional<WageBand> b = SelectBand(*Row, wage)) {
        CpfBand = b->band;
        ErRate = b->er;
        EeRate = b->ee;
        // Band 5 and band 0 take their rates only.
        if (b->band >= 1 && b->band <= 4) {
            ErAdd = b->addEr;
            EeAdd = b->addEe;
            ErMinus = b->minusEr;
            EeMinus = b->minusEe;
        }
    }
    // The maximum wages come from the row even when the band decides nothing.
    MaxWageEr = Row->maxWageEr;
    MaxWageEe = Row->maxWageEe;
}

// Packs the working band and its rates for the helpers in cpf_bands.
WageBand TCountPayTrxObject::Band() const { return {CpfBand, ErRate, EeRate, ErAdd, EeAdd, ErMinus, EeMinus}; }

void TCountPayTrxObject::ComputeCpfAmounts(bool bonusMode, char split)
{
    const Currency keptTotal = TotalWage;
    if (bonusMode) {
        // In bonus mode the AW counted is capped by actual AW paid. In the assessment year with
        // BONUSP, only BONUSP counts.
        if (ActualAwPaid.isZero()) AwForCpf = {};
        else if (HasBonusP && PeriodYear() == context_.assessmentYear) AwForCpf = std::min(ActualAwPaid, BonusPAmount);
        else AwForCpf = std::min(ActualAwPaid, BonusAdditional + BonusPAmount);
    } else {
        const Date term = emp_->terminationDate;
        // The cap applies in December or up to the month of leaving. For example, 3000 paid
        // against 2000 AW plus 500 elsewhere counts 2500; in any other month all 3000 count.
        const bool capped = CurPeriod == ViewYear + "12" ||
                            (!term.isNull() && CurPeriod <= term.toCompact().substr(0, 6));
        AwForCpf = capped ? std::min(ActualAwPaid, AdditionalWage + PeriodAwOther) : ActualAwPaid;
    }
    const Currency ceiling = MonthlyOwCeiling();
    // With no wage in the period, nothing is computed and the cycle's shares stand.
    if (TotalWage + PeriodOwOther + PeriodAwOther <= Currency()) return;
    if (bonusMode) {
        AdditionalWage = AwForCpf;
        OrdinaryWage = BonusOrdinary;
        TotalWage = AwForCpf;
    } else {
        // OW is capped before AW is added. For example, OW 6000 with a ceiling of 5000 and AW of
        // 1000 gives 6000.
        TotalWage = std::min(OrdinaryWage + PeriodOwOther, ceiling) + AwForCpf;
    }
    BandCpfNew(false);

    // Only from July 2007: the AW part is this cycle's actual AW paid in the month's band. The OW
    // part is the recorded CPF less the AW part.
    if (split == 'T' && CurPeriod >= "200707") {
        const Shares aw = PartShares(Band(), CycleAwPaid, VolEeRate, VolErRate);
        AwEeCpf = aw.ee;
        AwErCpf = aw.er;
        OwEeCpf = RecordedEeCpf - AwEeCpf;
        OwErCpf = RecordedErCpf - AwErCpf;
    }
    // AW paid beyond the AW counted sends the excess back over earlier periods, and their CPF
    // joins this cycle's shares.
    if (!bonusMode && ActualAwPaid > AdditionalWage + PeriodAwOther) {
        RecomputeEarlierPeriods();
        CycleEeCpf += EarlierEeCpf;
        CycleErCpf += EarlierErCpf;
    }
    TotalWage = keptTotal;
    // In bonus mode the bonus is added to wages that RecomputeEarlierPeriods never ran on, so
    // callers save and restore ordinary and additional wage themselves.
    if (bonusMode) {
        AdditionalWage += BonusAdditional;
        OrdinaryWage += BonusOrdinary;
    }
}

Currency TCountPayTrxObject::MonthlyOwCeiling() const
{
    // From September 2011 the statutory OW limit applies. Before that, the ceiling is the wage at
    // which the maximum employee share is reached: 1000 at 0.20 gives 5000, and a zero rate gives
    // 4500.
    if (CurPeriod >= "201109") return StatutoryCeiling("OWLIMIT", CurPeriod);
    if (CurPeriod >= "200707") return EeRate.isZero() ? Dollars(4500) : WageFor(MaxWageEe, EeRate);
    // Before July 2007, MaxWageEe is scaled by 100 before the division, with 6000 when the maximum
    // or the rate is zero.
    return MaxWageEe > Currency() && !EeRate.isZero() ? WageFor(MaxWageEe * 100, EeRate) : Dollars(6000);
}

// The contribution on TotalWage in the selected band: the total rounded to the
// dollar, the employee's share cut to the dollar, the employer's the rest.
void TCountPayTrxObject::BandCpfNew(bool earlier)
{
    Currency tw = TotalWage;
    if (!earlier) {
        SumBackdatedCpf();
        // The backdated wage comes off only when the total is below 5000. Its backdated shares are
        // still added below.
        if (tw < Dollars(5000)) tw -= BackdatedWage;
    }
    // A share whose rate is 0 stands where it stood.
    const Shares c = BandShares(Band(), tw, {CycleEeCpf, CycleErCpf});
    const Currency e = c.ee, r = c.er;
    if (earlier) {
        CycleEeCpf = e;
        CycleErCpf = r;
    } else {
        CycleEeCpf = e + BackdatedEeCpf;
        CycleErCpf = r + BackdatedErCpf;
    }
}

void TCountPayTrxObject::EarlierBandCpfNew()
{
    if (FundClass == "FIX" || FundClass == "MPF") {
        // FIX and MPF pay full rates on the whole wage; MPF's wage is capped at the monthly
        // ceiling.
        const Currency tw = FundClass == "MPF" ? std::min(TotalWage, MonthlyOwCeiling()) : TotalWage;
        const Shares c = FullRateShares(tw, EeRate, ErRate);
        CycleEeCpf = c.ee;
        CycleErCpf = c.er;
    } else if (CpfBand == 5) {
        CycleEeCpf = Cut(-BandFiveWage('E').times(EeRate));
        // The employer's side applies both rates to its own capped wage, plus the employee's
        // negative share.
        CycleErCpf = RoundWhole(BandFiveWage('R').times(EeRate + ErRate) + CycleEeCpf);
    } else {
        BandCpfNew(true);
    }
    // RecomputeEarlierPeriods zeroes the other-cycle sums first, so nothing comes off during its
    // walk.
    CycleEeCpf -= OtherCyclesEeCpf;
    CycleErCpf -= OtherCyclesErCpf;
}

Currency TCountPayTrxObject::BandFiveWage(char side) const
{
    const Currency owLimit = StatutoryCeiling("OWLIMIT", CurPeriod);
    // A cap is the wage at which a side's maximum is reached. Without a maximum or a rate, the OW
    // limit applies, and the government limit for the employer.
    const Currency eCap =
        Cut(MaxWageEe > Currency() && !EeRate.isZero() ? WageFor(MaxWageEe, EeRate) : owLimit);
    const Currency rCap = Cut(MaxWageEr > Currency() && !ErRate.isZero() ? WageFor(MaxWageEr, ErRate)
                                                                         : StatutoryCeiling("OWLIMITGOV", CurPeriod));
    Currency cap = side == 'E' ? eCap : rCap;
    // The cap is never below the OW limit. For example, a maximum of 900 at 0.20 gives 4500, which
    // is raised to 5000.
    if (cap < owLimit) cap = owLimit;
    // FIX, MPF and bands below 2 take the whole wage, uncapped.
    if (FundClass == "MPF" || FundClass == "FIX" || CpfBand < 2) return OrdinaryWage + PeriodOwOther + AwForCpf;
    return std::min(OrdinaryWage + PeriodOwOther, cap) + AwForCpf;
}

std::string TCountPayTrxObject::EmploymentStatusCode() const
{
    const Date term = emp_->terminationDate, last = emp_->lastPaymentDate, hired = emp_->hiredDate;
    auto within = [](Date d, Date from, Date to) { return !d.isNull() && from <= d && d <= to; };
    // Semi-monthly E cycle: the employee left in the first half but was last paid after mid-month
    // within the period.
    if (CurCycle == 'E' && emp_->isSemiMth == "T" && within(term, PeriodStart, MidDate) && !last.isNull() &&
        MidDate < last && last <= PeriodEnd)
        return "NT";
    // Left before the period: "T" only when the last payment was also before it.
    if (!term.isNull() && term < PeriodStart) return !last.isNull() && last < PeriodStart ? "T" : "NT";
    // The first match wins. Hired after mid-month in the M cycle, or after the period, gives "NA".
    // Hired and left both in the first half gives "M", not "C".
    if (!hired.isNull() && hired > MidDate && CurCycle == 'M') return "NA";
    if (!hired.isNull() && hired > PeriodEnd) return "NA";
    if (within(term, PeriodStart, MidDate)) return "M";
    if (within(hired, PeriodStart, PeriodEnd)) return "C";
    return "N";
}

void TCountPayTrxObject::SumPeriodCycles()
{
    // Sums every cycle of the period. The Other sums leave out the current cycle; the Recorded
    // sums and ActualAwPaid include it.
    PeriodCpfWage = PeriodOwOther = PeriodAwOther = OtherCyclesEeCpf = OtherCyclesErCpf = {};
    RecordedEeCpf = RecordedErCpf = ActualAwPaid = CycleAwPaid = {};
    for (const YtdRow& y : rows_->ytd) {
        if (y.period != CurPeriod) continue;
        PeriodCpfWage += y[CPFOWWAGE] + y[CPFAWWAGE];
        RecordedEeCpf += y[EMPLOYEECPF];
        RecordedErCpf += y[EMPLOYERCPF];
        ActualAwPaid += y[ACTUAL_AW_PAID];
        if (y.cycle != CurCycle) {
            PeriodOwOther += y[CPFOWWAGE];
            PeriodAwOther += y[CPFAWWAGE];
            OtherCyclesEeCpf += y[EMPLOYEECPF];
            OtherCyclesErCpf += y[EMPLOYERCPF];
        } else {
            // The current cycle's own AW paid, used for the AW part of the split.
            CycleAwPaid = y[ACTUAL_AW_PAID];
        }
    }
}

void TCountPayTrxObject::SumYearWages()
{
    YearOwWage = YearAwWage = {};
    const std::string year = PeriodYear();
    // Takes rows whose period starts with the period's year, across every cycle.
    for (const YtdRow& y : rows_->ytd)
        if (y.period.compare(0, 4, year) == 0) {
            YearOwWage += y[CPFOWWAGE];
            YearAwWage += y[CPFAWWAGE];
        }
}

void TCountPayTrxObject::SumBackdatedCpf()
{
    BackdatedWage = BackdatedEeCpf = BackdatedErCpf = {};
    // Backdated figures are keyed by period alone; without an entry, all three are zero.
    if (auto it = rows_->backdated.find(CurPeriod); it != rows_->backdated.end()) {
        BackdatedWage = it->second.wage;
        BackdatedEeCpf = it->second.ee;
        BackdatedErCpf = it->second.er;
    }
}

// AW paid this period beyond the AW counted in it: the excess goes back over
// the year's earlier periods that had AW not yet carrying CPF.
void TCountPayTrxObject::RecomputeEarlierPeriods()
{
    // The catch-up works on its own periods and rate rows; the cycle's own
    // figures and rates are as they were afterwards, only its sums are added.
    const Computation computation = Keep();
    // The fields the walk changes beyond those Keep saves. All are put back at the end.
    struct Kept {
        Currency otherEe, otherEr, ordinary, periodOwOther, age, total;
        std::string period, category;
    } kept{OtherCyclesEeCpf, OtherCyclesErCpf, OrdinaryWage, PeriodOwOther, Age, TotalWage, CurPeriod, CpfCategory};

    EarlierEeCpf = EarlierErCpf = {};
    OtherCyclesEeCpf = OtherCyclesErCpf = OrdinaryWage = PeriodOwOther = {};
    // The excess is ActualAwPaid less this cycle's AdditionalWage. For example, 3000 paid against
    // 1000 leaves 2000 to spread.
    Currency rest = ActualAwPaid - AdditionalWage;
    const std::string from = kept.period.substr(0, 4) + "01";
    // A copy: nothing here changes the rows, and the walk must not see itself.
    const std::vector<YtdRow> ytd = rows_->ytd;
    // The rows are in period order, from January of the year up to the current period. The walk
    // ends when the excess is used up.
    for (const YtdRow& y : ytd) {
        if (y.period < from) continue;
        if (y.period > kept.period || rest <= Currency()) break;
        // The room is the AW counted less the AW paid. With 2000 to spread and a period of 1500 AW
        // against 500 paid, 1000 goes there and 1000 remains.
        const Currency d = y[CPFAWWAGE] - y[ACTUAL_AW_PAID];
        // CurPeriod moves before the skip, so the age, PR years and rate year below are those of
        // the earlier period.
        CurPeriod = y.period;
        if (d <= Currency()) continue;
        Currency share = rest;
        if (rest > d) {
            share = d;
            rest -= d;
        } else {
            rest = {};
        }
        // A class in neither list keeps the category last set, at first the cycle's own.
        if (IsOneOf(FundClass, {"CLASS1", "COW", "CSM", "NPE", "MPF", "FIX", "VOL1", "VOL2", "VOL3", "VOL4", "VOL5", "PEN"}))
            CpfCategory = FundClass == "CLASS1" ? "S" : FundClass;
        else if (FundClass == "PR" || FundClass == "PR_ER") {
            PrYears = emp_->prApproveDate.isNull() ? Currency() : AgeAtPeriod(CurPeriod, emp_->prApproveDate);
            if (BeforePrStatus()) continue;  // the period's AW carried no CPF
            CpfCategory = PrCategory(PrYears, FundClass == "PR_ER");
        }
        Age = AgeAtPeriod(CurPeriod, emp_->dob);
        AwForCpf = share;
        TotalWage = share;
        // The rate year by period: "201105" gives 2012, "201210" gives 2014, and periods outside
        // these ranges use EngineYearNo.
        if (Between(CurPeriod, "201201", "201208")) YearNumber = 2013;
        else if (Between(CurPeriod, "201209", "201412")) YearNumber = 2014;
        else if (CurPeriod >= "201501") YearNumber = EngineYearNo;
        else if (Between(CurPeriod, "201109", "201112")) YearNumber = 2013;
        else if (Between(CurPeriod, "201103", "201108")) YearNumber = 2012;
        else YearNumber = EngineYearNo;
        const int table = RateTableFor(CurPeriod);
        // An exact year here, unlike the cycle's own nearest search, so a period without its own
        // rows adds nothing.
        Row = table == 0 ? nullptr : LocateRateRow(table, CpfCategory, true);
        if (!Row) continue;
        // The band is chosen for a wage of 5000, whatever the share.
        SelectWageBand(Dollars(5000));
        EarlierBandCpfNew();
        EarlierEeCpf += CycleEeCpf;
        EarlierErCpf += CycleErCpf;
    }

    OtherCyclesEeCpf = kept.otherEe;
    OtherCyclesErCpf = kept.otherEr;
    OrdinaryWage = kept.ordinary;
    PeriodOwOther = kept.periodOwOther;
    Age = kept.age;
    TotalWage = kept.total;
    CurPeriod = kept.period;
    CpfCategory = kept.category;
    Restore(computation);
    // PrYears is reworked for the current period, because the walk changed it.
    PrYears = emp_->prApproveDate.isNull() ? Currency() : AgeAtPeriod(CurPeriod, emp_->prApproveDate);
}

// ---- Voluntary CPF and bonus ------------------------------------------------------------

TCountPayTrxObject::Computation TCountPayTrxObject::Keep() const
{
    // Keep and Restore go in pairs around a side calculation, saving and restoring the rates,
    // band, row, rate year and shares.
    return {CycleEeCpf, CycleErCpf, AwForCpf, ErRate, EeRate, ErAdd, EeAdd, ErMinus, EeMinus, MaxWageEr, MaxWageEe,
            Row, CpfBand, YearNumber};
}

void TCountPayTrxObject::Restore(const Computation& k)
{
    CycleEeCpf = k.cycleEe;
    CycleErCpf = k.cycleEr;
    AwForCpf = k.awForCpf;
    ErRate = k.er;
    EeRate = k.ee;
    ErAdd = k.erAdd;
    EeAdd = k.eeAdd;
    ErMinus = k.erMinus;
    EeMinus = k.eeMinus;
    MaxWageEr = k.maxEr;
    MaxWageEe = k.maxEe;
    Row = k.row;
    CpfBand = k.band;
    YearNumber = k.yearNumber;
}

void TCountPayTrxObject::ComputeVoluntaryCpf(bool read)
{
    // The main rates are cleared as well. SelectWageBand sets them again, or leaves them zero when
    // the wage sits on the first bound.
    ErRate = EeRate = VolErRate = VolEeRate = {};
    if (read) {
        VolErRate = emp_->erVoluntary;
        VolEeRate = emp_->eeVoluntary;
        if (!VolErRate.isZero() || !VolEeRate.isZero()) {
            // A period's own voluntary rates override the employee's. A plain CLASS1 employee with
            // no employer rate is not warned when the period has none.
            if (auto v = rows_->voluntary.find(CurPeriod); v != rows_->voluntary.end()) {
                VolErRate = v->second.er;
                VolEeRate = v->second.ee;
            } else if (!(emp_->fundLevy == "CLASS1" && (emp_->category.empty() || emp_->category == "CLASS1") &&
                         VolErRate.isZero())) {
                Warn("Warning !,Employee : " + emp_->empNo + " Voluntary not defined !");
            }
        }
    }
    MaxWageEr = MaxWageEe = {};
    SumPeriodCycles();
    SumYearWages();
    // The band is that of the whole period. For example, other cycles' OW 2000 and AW 1000 plus
    // this cycle's 1500 give the band of 4500.
    SelectWageBand(PeriodOwOther + PeriodAwOther + TotalWage);
}

bool TCountPayTrxObject::NoCpfRecorded() const
{
    // True when the period's sums show no CPF on either side.
    return (OtherCyclesEeCpf + RecordedEeCpf).isZero() && (OtherCyclesErCpf + RecordedErCpf).isZero();
}

void TCountPayTrxObject::WarnNoCpfRecorded()
{
    // Warned only when the header has a CPF wage; a cycle without one expects none.
    if (!HTrx->cpfWage.isZero())
        Warn("Period : " + CurPeriod + ". Unable to locate CPF Contribution in YTDEMPL !,Employee : " + emp_->empNo +
             " !");
}

void TCountPayTrxObject::OrdinaryBonus()
{
    if ((BonusOrdinary + BonusAdditional).isZero()) return;
    ComputeVoluntaryCpf(true);
    ComputeCpfAmounts(true, 'F');
    // Whatever their signs, the bonus shares are stored with the employee's negative and the
    // employer's positive.
    BonusEeCpf = -CycleEeCpf.abs();
    BonusErCpf = CycleErCpf.abs();
    if (NoCpfRecorded()) {
        BonusEeCpf = BonusErCpf = {};
        WarnNoCpfRecorded();
    }
    WriteBonusCpfRow(BonusErCpf, BonusEeCpf, BonusOrdinary + BonusAdditional);
}

void TCountPayTrxObject::SupplementaryBonus()
{
    // Runs only when a BONUSP code was paid and some bonus exists.
    if ((BonusOrdinary + BonusAdditional + BonusPAmount).isZero() || !HasBonusP) return;
    AdditionalWage = BonusAdditional + BonusPAmount;
    ComputeVoluntaryCpf(true);
    ComputeCpfAmounts(true, 'F');
    AdditionalWage = BonusAdditional + BonusPAmount;
    // The employee's share of the supplementary bonus, held as a positive
    // amount; on a small wage, the rate row's own employee rate.
    BonusErCpf = TotalWage > Dollars(750) ? CycleEeCpf.abs() : Cut(AdditionalWage.times(RateFraction(Row->s5Ee)));
    if (NoCpfRecorded()) {
        BonusErCpf = {};
        WarnNoCpfRecorded();
    }
}

void TCountPayTrxObject::AssessmentYearBonusP()
{
    if (PeriodYear() != context_.assessmentYear || BonusPAmount.isZero()) return;
    // Worked out beside the cycle's own contribution, not over it: the
    // voluntary difference of the period compares against the cycle's CPF.
    const Computation kept = Keep();
    const Currency keptTotal = TotalWage;
    VolErRate = emp_->erVoluntary;
    VolEeRate = emp_->eeVoluntary;
    // Unlike ComputeVoluntaryCpf, a missing period entry raises no warning here.
    if (auto v = rows_->voluntary.find(CurPeriod); v != rows_->voluntary.end()) {
        VolErRate = v->second.er;
        VolEeRate = v->second.ee;
    }
    BonusPFirstEe = BonusPFirstEr = BonusPSecondEe = BonusPSecondEr = {};
    FundClass = emp_->fundLevy;
    std::string category;
    // "NONE" counts as a citizen, with category "S".
    const bool citizen = FundClass == "CLASS1" || FundClass == "NONE";
    if (citizen) category = "S";
    else if (IsOneOf(FundClass, {"COW", "CSM", "NPE", "PEN"})) category = FundClass;
    else if ((FundClass == "PR" || FundClass == "PR_ER") && !BeforePrStatus())
        category = PrCategory(PrYears, FundClass == "PR_ER");
    else return;

    // With a category or voluntary rates there are two computations: the first with the voluntary
    // rates, the second without for citizens and under the category. The second is recorded as
    // actual AW CPF.
    if (!emp_->category.empty() || !VolEeRate.isZero() || !VolErRate.isZero()) {
        ComputeBonusPCpf(category, BonusPFirstEe, true, BonusPFirstEr);
        if (citizen) VolErRate = VolEeRate = {};
        ComputeBonusPCpf(emp_->category.empty() ? category : emp_->category, BonusPSecondEe, false, BonusPSecondEr);
        WriteActualAwCpf(BonusPSecondEr, BonusPSecondEe);
    } else {
        if (citizen) VolErRate = VolEeRate = {};
        ComputeBonusPCpf(category, BonusPFirstEe, false, BonusPFirstEr);
        WriteActualAwCpf(BonusPFirstEr, BonusPFirstEe);
        // A single computation makes both results equal, so the December difference adds nothing.
        BonusPSecondEe = BonusPFirstEe;
        BonusPSecondEr = BonusPFirstEr;
    }
    TotalWage = keptTotal;
    Restore(kept);
}

void TCountPayTrxObject::ComputeBonusPCpf(std::string category, Currency& ee, bool read, Currency& er)
{
    // A PR before residence was granted returns without setting either output.
    if (category == "CLASS1") category = "S";
    else if (category == "PR" && BeforePrStatus()) return;
    else if (category == "PR") category = PrCategory(PrYears, false);
    YearNumber = EngineYearNo;
    // Periods from 2012 to 2014 use fixed rate years; others use EngineYearNo.
    if (Between(CurPeriod, "201201", "201208")) YearNumber = 2013;
    else if (Between(CurPeriod, "201209", "201412")) YearNumber = 2014;
    CycleEeCpf = CycleErCpf = {};
    const int table = RateTableFor(CurPeriod);
    Row = table == 0 ? nullptr : LocateRateRow(table, category, false);
    if (!Row) return;
    const Currency keptTotal = TotalWage, keptAdditional = AdditionalWage, keptOrdinary = OrdinaryWage;
    // Only with BONUSP. BonusAdditional becomes BonusPAmount and BonusOrdinary is cleared; both
    // stay so for the rest of the cycle.
    if (!(BonusPAmount + BonusAdditional + BonusOrdinary).isZero() && HasBonusP) {
        BonusAdditional = BonusPAmount;
        BonusOrdinary = {};
        ComputeVoluntaryCpf(read);
        ComputeCpfAmounts(true, 'F');
        ee = -CycleEeCpf.abs();
        er = CycleErCpf.abs();
    }
    TotalWage = keptTotal;
    AdditionalWage = keptAdditional;
    OrdinaryWage = keptOrdinary;
}

void TCountPayTrxObject::WriteBonusCpfRow(Currency er, Currency ee, Currency amount)
{
    BonusRow* b = Bonus(CurPeriod, CurCycle);
    // When there is nothing to record and a row exists, the row is deleted. When there is no row,
    // one is created even for zeros.
    if (b && amount.isZero() && ee.isZero() && er.isZero()) {
        DeleteBonus(CurPeriod, CurCycle);
        return;
    }
    BonusRow& row = b ? *b : FindOrAppendBonus();
    row.bonus = amount;
    // Only the period's first YTD row decides whether the shares are stored: its actual AW paid
    // must be positive.
    for (const YtdRow& y : rows_->ytd)
        if (y.period == CurPeriod) {
            if (y[ACTUAL_AW_PAID] > Currency()) {
                row.employeeCpf = ee;
                row.employerCpf = er;
            }
            break;
        }
    row.awCpfEmpee = row.awCpfEmper = {};
    // The AW columns are full rates on the bonus, worked only when the header recorded total CPF.
    if (HTrx && !HTrx->totalCpf.isZero()) {
        // Rates are fractions here; the employer's share is the total less the employee's.
        const Shares c = FullRateShares(amount, EeRate, ErRate);
        row.awCpfEmpee = c.ee;
        row.awCpfEmper = c.er;
    }
    // "T" marks a basis-year cycle with BONUSP and an ordinary or additional bonus;
    // WriteBonusColumns reads it.
    row.bonusp = !(BonusOrdinary + BonusAdditional).isZero() && PeriodYear() == context_.basisYear && HasBonusP ? "T" : "F";
}

void TCountPayTrxObject::WriteActualAwCpf(Currency er, Currency ee)
{
    // Creates the row if the cycle has none and overwrites only the two actual-AW columns.
    BonusRow& row = FindOrAppendBonus();
    row.actAwCpfEmpee = ee;
    row.actAwCpfEmper = er;
}

void TCountPayTrxObject::WriteBonusColumns()
{
    if (Ytd(CurPeriod, 'E') && !Header(CurPeriod, 'E')) LogDeletedYtd('E');
    // The differences go to the first cycle among E and 1 to 5 that has pay, or to E when none
    // does.
    char target = 'E';
    for (char c : std::string_view("E1234"))
        if (Header(CurPeriod, c)) {
            target = c;
            break;
        }
    // These now hold the period's recorded CPF over every cycle, the current one included.
    OtherCyclesEeCpf = OtherCyclesErCpf = {};
    for (const YtdRow& y : rows_->ytd)
        if (y.period == CurPeriod) {
            OtherCyclesEeCpf += y[EMPLOYEECPF];
            OtherCyclesErCpf += y[EMPLOYERCPF];
        }
    // A cycle flag of "L" on the period's B cycle marks a bonus run, whose recorded CPF becomes
    // the bonus shares.
    const bool bonusRun = CycleFlag(CurPeriod, 'B') == "L";
    if (CurPeriod >= context_.assessmentYear + "01" && CurCycle == 'B' && bonusRun)
        if (const YtdRow* b = Ytd(CurPeriod, 'B')) {
            BonusEeCpf = (*b)[EMPLOYEECPF];
            BonusErCpf = (*b)[EMPLOYERCPF];
        }

    {
        YtdRow* t = Ytd(CurPeriod, target);
        // The reference r is used before any further insert, so AppendYtd cannot invalidate it.
        if (!t) t = &AppendYtd(CurPeriod, target);
        YtdRow& r = *t;
        // The recorded CPF beyond the computed. For example, a recorded employer CPF of 500
        // against 480 computed gives NSPRATE 20.
        if (OtherCyclesErCpf > CycleErCpf.abs()) r[NSPRATE] = (OtherCyclesErCpf - CycleErCpf.abs()).rounded(2);
        if (OtherCyclesEeCpf.abs() > CycleEeCpf.abs()) r[NSPDAILY] = (OtherCyclesEeCpf - CycleEeCpf).rounded(2);
        if (PeriodYear() == ViewYear)
            if (const BonusRow* b = Bonus(CurPeriod, CurCycle); b && b->bonusp == "T") {
                // The voluntary part of a BONUSP bonus comes off: the employer's rounded up, the
                // employee's cut.
                if (!r[NSPRATE].isZero() && !VolErRate.isZero()) r[NSPRATE] -= shell::CeilValue(b->bonus.times(VolErRate));
                // The employee's voluntary part goes by the employee's rate.
                if (!r[NSPDAILY].isZero() && !VolEeRate.isZero()) r[NSPDAILY] -= Cut(b->bonus.times(VolEeRate));
            }
        // A difference of exactly one dollar either way is cleared.
        for (YtdColumn c : {NSPRATE, NSPDAILY})
            if (r[c].abs() == Dollars(1)) r[c] = {};
    }
    if (PeriodYear() == context_.assessmentYear)
        if (YtdRow* d = Ytd(context_.basisYear + "12", 'E')) {
            // The December E row of the basis year takes the gap between the first and second
            // BONUSP computations. For example, an employer first 300 and second 280 add 20.
            if (!BonusPFirstEr.isZero()) (*d)[NSPRATE] += BonusPFirstEr.abs() - BonusPSecondEr.abs();
            if (!BonusPFirstEe.isZero()) (*d)[NSPDAILY] += BonusPSecondEe.abs() - BonusPFirstEe.abs();
        }
    if (switches_.clearVoluntary)
        if (YtdRow* e = Ytd(CurPeriod, 'E')) (*e)[NSPRATE] = (*e)[NSPDAILY] = {};

    YtdRow* c = Ytd(CurPeriod, CurCycle);
    // The BONUSP columns are cleared first, so a cycle without a bonus keeps none.
    if (c) (*c)[BONUSPER] = (*c)[BONUSP] = (*c)[BONUSPEE] = {};
    if ((!BonusEeCpf.isZero() || !BonusAdditional.isZero()) && c) {
        (*c)[BONUSPEE] = ((*c)[CPFAWWAGE] + (*c)[CPFOWWAGE]).isZero() ? Currency() : BonusEeCpf;
        (*c)[BONUSP] = BonusAdditional + BonusOrdinary - BonusPAmount;
    }
    auto cpfWage = [&] { return !((*c)[CPFAWWAGE] + (*c)[CPFOWWAGE]).isZero(); };
    // The BONUSP share of the recorded employee CPF, in proportion to the period's CPF wage. For
    // example, a bonus of 1000, recorded -400 and a wage of 4000 give -100.
    auto share = [&] { return Cut(BonusPAmount.mulDiv(OtherCyclesEeCpf.raw(), PeriodCpfWage.raw())); };
    auto near = [&](Currency a, Currency b) { return (a - b).abs() <= Dollars(1); };
    // In the basis year only the employer column is filled; the function returns before the
    // assessment-year branch.
    if (HasBonusP && PeriodYear() == std::to_string(context_.basisYearNo)) {
        if (!switches_.excludeBonusP && c) {
            (*c)[BONUSPER] = {};
            if (cpfWage()) {
                if (CpfBand < 5) {
                    if (!BonusPAmount.isZero() && !PeriodCpfWage.isZero()) (*c)[BONUSPER] = share();
                } else {
                    (*c)[BONUSPER] = BonusErCpf;
                    // In a B cycle, a figure within a dollar of the recorded employee CPF takes
                    // the recorded amount.
                    if (CurCycle == 'B' && !BonusErCpf.isZero() && near((*c)[EMPLOYEECPF], BonusErCpf))
                        (*c)[BONUSPER] = (*c)[EMPLOYEECPF];
                }
            }
        }
        return;
    }
    // The assessment year fills the employee column. A bonus run takes the run's own CPF;
    // otherwise band 5 takes the first BONUSP computation.
    if (HasBonusP && (!BonusErCpf.isZero() || !BonusPAmount.isZero()) && PeriodYear() == context_.assessmentYear && c) {
        (*c)[BONUSPEE] = {};
        if (cpfWage()) {
            if (CpfBand < 5) {
                if (!PeriodCpfWage.isZero()) (*c)[BONUSPEE] = share();
            } else if (bonusRun) {
                (*c)[BONUSPEE] = BonusEeCpf;
            } else {
                (*c)[BONUSPEE] = BonusPFirstEe;
                if (CurCycle == 'B' && !BonusPFirstEe.isZero() && near((*c)[EMPLOYEECPF], BonusPFirstEe))
                    (*c)[BONUSPEE] = (*c)[EMPLOYEECPF];
            }
        }
        (*c)[BONUSP] = BonusPAmount;
    }
    // BONUSP without bonus CPF is still recorded as a bonus row, with no shares.
    if (HasBonusP && !BonusPAmount.isZero() && BonusEeCpf.isZero()) WriteBonusCpfRow({}, {}, BonusPAmount);
}

std::string TCountPayTrxObject::CycleFlag(std::string_view period, char cycle) const
{
    // Returns an empty string when the period and cycle have no flag.
    auto it = setup_.cycleFlags.find({std::string(period), std::string(1, cycle)});
    return it == setup_.cycleFlags.end() ? std::string() : it->second;
}

}  // namespace computation::cpf
