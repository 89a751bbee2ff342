// The demo payroll: every employee's pay of 2013 and of January to June 2014,
// as the payroll system leaves it for the year-end program: pay headers and
// their pay items, overtime and shift lines, the year-to-date CPF record, the
// bonus record, and the CPF rate rows the contributions were worked out with.
//
// The CPF follows the 2013 rules: the rate row of the employee's category and
// age, the wage band by the month's total wages, the ordinary wage up to
// $5,000 a month, additional wages up to $85,000 less the year's ordinary
// wages subject to CPF, that ceiling worked out when each additional wage is
// paid on the year's ordinary wages as then estimated; the total rounded to the
// dollar, the employee's share cut to the dollar, the employer's share the
// rest. The rate row, the band, the contribution in it and the split of it
// over the additional wages are worked by the program's own CPF rules
// (computation/cpf_bands.h); the payroll's own steps (its wage classes, its
// estimate of the ceiling, the order its cycles are paid in) are its own.
// The demo's tests check its figures against the Board's worked by hand.
//
// Pay codes are the year's ALLOWNCE codes written before this writer; each
// kind of pay takes the code of its tax line.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "demo/demo_extras.h"
#include "computation/cpf_bands.h"
#include "computation/cpf_engine.h"
#include "computation/data_module2.h"
#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "platform/core/text.h"
#include "platform/db/connection.h"
#include "platform/db/dialect.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "shell/emp_record.h"
#include "shell/signin_state.h"

namespace demo {

namespace {

using core::Currency;
using core::Date;

// ---------------------------------------------------------------- arithmetic

Currency Dollars(int64_t d) { return Currency::FromWhole(d); }
Currency Cents(int64_t c) { return Currency::FromCents(c); }
Currency Pct(const char* text) { return *Currency::Parse(text); }

// amount x numerator / denominator, rounded to cents.
Currency Share(Currency amount, int64_t num, int64_t den) { return amount.mulDiv(num, den, 2); }
Currency RoundWhole(Currency c) { return c.rounded(0); }
// ---------------------------------------------------------------- CPF rate rows

using computation::cpf::RateRow;
using Band = RateRow::Band;
using BandRates = computation::cpf::WageBand;
using Cpf = computation::cpf::Shares;

// The statutory ceilings of a period: ordinary wages subject to CPF in a
// month, ordinary and additional wages subject to CPF in a year.
Currency OwCeiling(const std::string& period)
{
    return computation::cpf::TCountPayTrxObject::StatutoryCeiling("OWLIMIT", period);
}
Currency AnnualCeiling(const std::string& period) { return computation::CpfLimit("OWAW", period); }

// The rows of rate year 2014 serve the periods from September 2012 to December 2014.
constexpr int kRateYear = 2014;

const std::array<Currency, 5> kSalaryTo{Dollars(50), Dollars(500), Dollars(750), Dollars(1500), Dollars(1500)};

RateRow Row(const char* cat, int type, int from, int to, const Band& b1, const Band& b2, const Band& b3,
            const Band& b4, Currency er, Currency ee)
{
    RateRow r;
    r.year = kRateYear;
    r.cat = cat;
    r.ageType = std::to_string(type);
    r.ageFrom = Dollars(from);
    r.ageTo = Dollars(to);
    r.salaryTo = kSalaryTo;
    r.band = {b1, b2, b3, b4};
    r.s5Er = er;
    r.s5Ee = ee;
    return r;
}

// The graduated bands below $1,500 where the published rows give them (ages
// up to 55): band 1 employer only, band 2 the employee's share from $500,
// band 3 both shares rising in a straight line to the full rates at $1,500.
RateRow Published(const char* cat, int type, int from, int to, const Band& b1, const Band& b2, const Band& b3,
                  const char* er, const char* ee)
{
    return Row(cat, type, from, to, b1, b2, b3, Band{Pct(er), Pct(ee), {}, {}, {}, {}}, Pct(er), Pct(ee));
}

// Where no row is published: the employer's share rises from nothing at $50
// and the employee's from nothing at $500, both reaching the full rate at
// $1,500. The table holds rates to two decimals of a percent.
RateRow Phased(const char* cat, int type, int from, int to, const char* er, const char* ee, bool fullEmployer = false)
{
    const Currency erFull = Pct(er), eeFull = Pct(ee);
    const Currency erGrad = fullEmployer ? erFull : Share(erFull, 1500, 1450);
    const Currency minusEr = fullEmployer ? Currency() : Dollars(50);
    const Currency eeGrad = Share(eeFull, 3, 2);
    const Band b1{erGrad, {}, {}, {}, minusEr, {}};
    const Band b2{erGrad, eeGrad, {}, {}, minusEr, Dollars(500)};
    return Row(cat, type, from, to, b1, b2, b2, Band{erFull, eeFull, {}, {}, {}, {}}, erFull, eeFull);
}

std::vector<RateRow> AgeBands(const char* cat)
{
    // Ages 35 and below.
    const Band y1{Pct("16"), {}, {}, {}, {}, {}};
    const Band y2{Pct("16"), Pct("48"), {}, {}, {}, Dollars(500)};
    const Band y3{Pct("16"), Pct("24"), {}, Dollars(120), {}, Dollars(750)};
    // Above 35 to 50: 10.63% of (TW - 50) for the employer below $750.
    const Band m1{Pct("10.63"), {}, {}, {}, Dollars(50), {}};
    const Band m2{Pct("10.63"), Pct("48"), {}, {}, Dollars(50), Dollars(500)};
    const Band m3{Pct("22.08"), Pct("24"), Cents(7441), Dollars(120), Dollars(750), Dollars(750)};
    // Above 50 to 55.
    const Band o1{Pct("9.3"), {}, {}, {}, Dollars(50), {}};
    const Band o2{Pct("9.3"), Pct("44.4"), {}, {}, Dollars(50), Dollars(500)};
    const Band o3{Pct("19.32"), Pct("22.2"), Cents(6510), Dollars(111), Dollars(750), Dollars(750)};
    return {
        Published(cat, 1, 0, 35, y1, y2, y3, "16", "20"),
        Published(cat, 2, 35, 45, m1, m2, m3, "16", "20"),
        Published(cat, 3, 45, 50, m1, m2, m3, "16", "20"),
        Published(cat, 4, 50, 55, o1, o2, o3, "14", "18.5"),
        Phased(cat, 5, 55, 60, "10.5", "13"),
        Phased(cat, 6, 60, 65, "7", "7.5"),
        Phased(cat, 7, 65, 0, "6.5", "5"),
    };
}

// In key order (YEAR, CPF_CAT, CPF_AGE_TYPE), as the recalculation reads them.
const std::vector<RateRow>& RateRows()
{
    static const std::vector<RateRow> rows = [] {
        std::vector<RateRow> r = AgeBands("S");
        for (RateRow& row : AgeBands("PR3")) r.push_back(row);
        // PRs in their first two years: graduated shares, all ages alike.
        r.push_back(Phased("PR1", 1, 0, 0, "4", "5"));
        r.push_back(Phased("PR2", 1, 0, 0, "9", "15"));
        r.push_back(Phased("PR1_ER", 1, 0, 0, "16", "5", true));
        r.push_back(Phased("PR2_ER", 1, 0, 0, "16", "15", true));
        std::stable_sort(r.begin(), r.end(), [](const RateRow& a, const RateRow& b) {
            return std::tie(a.year, a.cat, a.ageType) < std::tie(b.year, b.cat, b.ageType);
        });
        return r;
    }();
    return rows;
}

// The month's band of a rate row; a wage on the first bound ($50) carries no CPF.
BandRates MonthBand(const RateRow& row, Currency wage)
{
    return computation::cpf::SelectBand(row, wage).value_or(BandRates{});
}

// ---------------------------------------------------------------- community funds

struct Step {
    int64_t upToCents;  // total wages up to this amount (the last step has no bound)
    int64_t cents;
};
// 2013 tables: MBMF and SINDA as published; CDAC and ECF plausible small amounts.
const std::vector<Step> kMbmf{{100000, 200}, {200000, 350}, {300000, 500}, {400000, 1250}, {-1, 1600}};
const std::vector<Step> kSinda{{60000, 100}, {150000, 300}, {250000, 500}, {-1, 700}};
const std::vector<Step> kCdac{{200000, 50}, {350000, 100}, {500000, 150}, {750000, 200}, {-1, 300}};
const std::vector<Step> kEcf{{100000, 200}, {150000, 400}, {250000, 600}, {400000, 900}, {700000, 1200},
                             {1000000, 1600}, {-1, 2000}};

Currency FundDeduction(const std::vector<Step>& table, Currency totalWages)
{
    for (const Step& s : table)
        if (s.upToCents < 0 || totalWages <= Cents(s.upToCents)) return Cents(s.cents);
    return {};
}

// ---------------------------------------------------------------- generator

// splitmix64, as the staff generator uses: the same numbers everywhere.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed) {}
    uint64_t Next()
    {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Between(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
    bool Percent(int p) { return Between(1, 100) <= p; }

private:
    uint64_t s_;
};

// The seed of an employee's rows: the demo company comes out the same from
// every build, so its basis stays as it has always been.
uint64_t Hash(std::string_view s) { return core::Fnv1a(s, 1469598103934665603ull); }

// ---------------------------------------------------------------- rows

// Appends rows through the layer's bulk insert: the large company writes millions.
// Values go in as the program stores them: text right-trimmed, empty text as NULL.
class Insert {
public:
    Insert(db::Connection& c, std::string_view table, std::initializer_list<const char*> columns)
        : ins_(c, table, std::vector<std::string>(columns.begin(), columns.end()))
    {
    }

    Insert& Text(std::string_view s)
    {
        ins_ << db::Value::Text(s);
        return *this;
    }
    Insert& Money(Currency v)
    {
        ins_ << db::Value::Money(v);
        return *this;
    }
    Insert& Int(int64_t v)
    {
        ins_ << db::Value::Int(v);
        return *this;
    }
    Insert& Real(double v)
    {
        ins_ << db::Value::Real(v);
        return *this;
    }
    Insert& On(Date d) { return d.isNull() ? Null() : Text(d.toIso()); }
    Insert& Null()
    {
        ins_ << db::Value::Null();
        return *this;
    }
    void Go() { ins_.Row(); }

private:
    db::BulkInsert ins_;
};

int64_t CountOf(db::Connection& c, const std::string& sql, const std::vector<std::pair<std::string, std::string>>& params = {})
{
    db::Query q(c);
    q.SetSql(sql);
    for (auto& [name, value] : params) q.ParamByName(name).SetAsString(value);
    q.Open();
    return q.Fields(0).AsInteger();
}

Date Day(int y, int m, int d) { return Date::FromYmd(y, m, d); }
Date MonthEnd(int y, int m) { return Day(y, m, Date::DaysInMonth(y, m)); }
std::string PeriodOf(int y, int m) { return std::to_string(y * 100 + m); }

struct Month {
    int y, m;
    std::string period;
};
std::vector<Month> DemoMonths()
{
    std::vector<Month> out;
    for (int y = 2013; y <= 2014; ++y)
        for (int m = 1; m <= (y == 2013 ? 12 : 6); ++m) out.push_back({y, m, PeriodOf(y, m)});
    return out;
}

// ---------------------------------------------------------------- pay codes

enum class Kind {
    Transport, Entertainment, Other, Phone, Commission, Aws, Bonus, DirectorFee, LeavePay, Gratuity, Nsp, Late,
    MedClaim, CarBenefit, EduSub, Mosq, Sinda, Cdac, Ecf, Comc, Yrf, Count
};

struct Code {
    std::string code;
    int taxLine = 0;
    char fund[2] = {'N', 'N'};  // CPF wage class of 2013 and 2014: "O", "A" or none
};

struct CodeChoice {
    Kind kind;
    std::vector<const char*> names;  // preferred codes, in order
    int taxLine;                     // otherwise a code of this tax line (-1: only the names)
};

const CodeChoice kChoices[] = {
    {Kind::Transport, {"TRANS", "TRANSPORT", "TPT"}, 61},
    {Kind::Entertainment, {"ENT", "ENTERTAIN"}, 62},
    {Kind::Other, {"MEAL", "OTHALW", "OTHERS"}, 6},
    {Kind::Phone, {"PHONE"}, -1},
    {Kind::Commission, {"COMM", "COMMISSN"}, 4},
    {Kind::Aws, {"AWS", "13TH"}, -1},
    {Kind::Bonus, {"BONUS", "PBONUS"}, 2},
    {Kind::DirectorFee, {"DIRFEE", "DIRFEES", "DFEE"}, 3},
    {Kind::LeavePay, {"LEAVEPAY", "LVPAY", "ENCASH", "LEAVE"}, -1},
    {Kind::Gratuity, {"GRAT", "GRATUITY"}, 71},
    {Kind::Nsp, {"NSP"}, -1},
    {Kind::Late, {"LATE"}, -1},
    {Kind::MedClaim, {"MEDCLAIM"}, -1},
    {Kind::CarBenefit, {"CARBEN", "CAR"}, -1},
    {Kind::EduSub, {"EDUSUB"}, -1},
    {Kind::Mosq, {"MOSQ"}, -1},
    {Kind::Sinda, {"SINDA"}, -1},
    {Kind::Cdac, {"CDAC"}, -1},
    {Kind::Ecf, {"EUCF", "ECF"}, -1},
    {Kind::Comc, {"COMC"}, -1},
    {Kind::Yrf, {"YRF"}, -1},
};

class PayCodes {
public:
    explicit PayCodes(db::Connection& c)
    {
        std::map<std::string, Code> codes;
        std::map<std::string, std::array<bool, 2>> seen;
        db::Query q(c);
        q.SetSql("SELECT ALLOW_CODE, YEAR, IS_TAX, IS_FUND, BFIELD FROM ALLOWNCE WHERE YEAR IN ('2013', '2014') "
                 "ORDER BY ALLOW_CODE, YEAR");
        for (q.Open(); !q.Eof(); q.Next()) {
            const std::string code = q.Fields(0).AsString();
            const int year = q.Fields(1).AsString() == "2013" ? 0 : 1;
            Code& k = codes[code];
            k.code = code;
            if (year == 0 || !seen[code][0]) k.taxLine = static_cast<int>(q.Fields(2).AsInteger());
            const std::string fund = q.Fields(3).AsString();
            k.fund[year] = fund == "O" || fund == "A" ? fund[0] : 'N';
            seen[code][year] = true;
            (year == 0 ? has2013_ : has2014_) = true;
            if (!q.Fields(4).AsString().empty()) withBenefitField_.insert(code);
        }
        // A code of one year only keeps its CPF class in the other.
        for (auto& [code, k] : codes) {
            if (!seen[code][0]) k.fund[0] = k.fund[1];
            if (!seen[code][1]) k.fund[1] = k.fund[0];
        }
        std::set<std::string> taken;
        for (const CodeChoice& ch : kChoices) {
            const Code* found = nullptr;
            for (const char* name : ch.names)
                if (auto it = codes.find(name); it != codes.end() && !taken.count(name)) {
                    found = &it->second;
                    break;
                }
            if (!found && ch.taxLine >= 0)
                for (auto& [name, k] : codes)
                    if (k.taxLine == ch.taxLine && !taken.count(name)) {
                        found = &k;
                        break;
                    }
            // A benefit in kind needs the benefit column it feeds.
            if (found && found->taxLine == 12 && !withBenefitField_.count(found->code)) found = nullptr;
            if (found) {
                taken.insert(found->code);
                chosen_[static_cast<size_t>(ch.kind)] = *found;
            }
        }
        // The AWS goes under the bonus code when there is no code of its own.
        if (!Has(Kind::Aws) && Has(Kind::Bonus)) chosen_[static_cast<size_t>(Kind::Aws)] = *Get(Kind::Bonus);
    }

    bool Has(Kind k) const { return chosen_[static_cast<size_t>(k)].has_value(); }
    const Code* Get(Kind k) const
    {
        const auto& c = chosen_[static_cast<size_t>(k)];
        return c ? &*c : nullptr;
    }
    bool CoversBothYears() const { return has2013_ && has2014_; }

private:
    std::array<std::optional<Code>, static_cast<size_t>(Kind::Count)> chosen_;
    std::set<std::string> withBenefitField_;
    bool has2013_ = false, has2014_ = false;
};

// ---------------------------------------------------------------- staff

// A payment outside the pay items every employee of a kind gets.
struct OneOffPay {
    int y, m;
    Kind kind;
    Currency amount;
};

struct Staff {
    std::string no, name, fundClass, fundCode, grade, dept, company, occupation, payType, sex, nat, reason;
    Date dob, hired, left, prApproved, fwlToPr;
    bool semiMonthly = false;
    Currency midAmount;
    double bonusFactor = 1;
    Currency volEr;  // employer voluntary CPF rate, percent
    std::vector<std::pair<Date, Currency>> salary;  // effective date, monthly salary
    std::vector<OneOffPay> oneOffs;

    char GradeLetter() const { return grade.empty() ? 'S' : grade[0]; }
    bool Employed(Date from, Date to) const { return hired <= to && (left.isNull() || left >= from); }
    Currency SalaryOn(Date d) const
    {
        Currency s;
        for (auto& [eff, amount] : salary)
            if (eff <= d) s = amount;
        if (s.isZero() && !salary.empty()) s = salary.front().second;
        return s;
    }
};

std::vector<Staff> ReadStaff(db::Connection& c)
{
    std::vector<Staff> staff;
    std::map<std::string, size_t> byNo;
    db::Query q(c);
    q.SetSql("SELECT EMP_NO, EMP_NAME, FUND_LEVY, CATEGORY, RFUND_CODE1, JOB_GRADE_CODE, DEPARTMENT_CODE, COMPANY_CODE, "
             "OCCUPATION_CODE, PAY_TYPE, SEX, NATIONAL_CODE, REASON_TERMINATE_CODE, DOB, HIRED_DATE, TERMINATION_DATE, "
             "PR_APPROVE_DATE, FWL_TO_PR_DATE, IS_SEMI_MTH, MID_MTH_AMT, BONUS_FACTOR, ER_VOLNTRY_FUND "
             "FROM EMPLOYEE ORDER BY EMP_NO");
    q.SetUniDirectional(true);
    for (q.Open(); !q.Eof(); q.Next()) {
        Staff s;
        s.no = q.Fields(0).AsString();
        s.name = q.Fields(1).AsString();
        const std::string category = q.Fields(3).AsString();
        s.fundClass = category.empty() ? q.Fields(2).AsString() : category;
        s.fundCode = q.Fields(4).AsString();
        s.grade = q.Fields(5).AsString();
        s.dept = q.Fields(6).AsString();
        s.company = q.Fields(7).AsString();
        s.occupation = q.Fields(8).AsString();
        s.payType = q.Fields(9).AsString();
        s.sex = q.Fields(10).AsString();
        s.nat = q.Fields(11).AsString();
        s.reason = q.Fields(12).AsString();
        s.dob = q.Fields(13).AsDate();
        s.hired = q.Fields(14).AsDate();
        s.left = q.Fields(15).AsDate();
        s.prApproved = q.Fields(16).AsDate();
        s.fwlToPr = q.Fields(17).AsDate();
        s.semiMonthly = q.Fields(18).AsString() == "T";
        s.midAmount = q.Fields(19).AsCurrency();
        s.bonusFactor = q.Fields(20).IsNull() ? 1 : q.Fields(20).AsFloat();
        s.volEr = q.Fields(21).AsCurrency();
        if (s.hired.isNull()) continue;
        byNo[s.no] = staff.size();
        staff.push_back(std::move(s));
    }
    db::Query p(c);
    p.SetSql("SELECT EMP_CODE, PAY_EFFECTIVE_DATE, NEW_SALARY FROM EMP_PROS ORDER BY EMP_CODE, PAY_EFFECTIVE_DATE, ID");
    p.SetUniDirectional(true);
    for (p.Open(); !p.Eof(); p.Next()) {
        auto it = byNo.find(p.Fields(0).AsString());
        if (it != byNo.end()) staff[it->second].salary.emplace_back(p.Fields(1).AsDate(), p.Fields(2).AsCurrency());
    }
    return staff;
}

// ---------------------------------------------------------------- one employee's pay

struct Item {
    const Code* code;
    Currency amount;
};
struct OtLine {
    const char *type, *desc;
    double hours;
    Currency amount;
};
struct ShiftLine {
    int status;
    const char* desc;
    int shifts;
    Currency amount;
};

struct Run {  // one pay cycle of one month
    size_t month = 0;
    char cycle = 'E';
    Date payday;
    Currency basic, npl, ot, shift;
    std::vector<Item> items;
    std::vector<OtLine> ots;
    std::vector<ShiftLine> shifts;
    Currency ow, aw, awSubject;       // CPF wages of the cycle
    Cpf cpf;                          // recorded CPF of the cycle (employer's includes the voluntary part)
    Currency vol;                     // employer voluntary CPF
    Currency sdf, fwl;
    Cpf owSplit, awSplit;             // the period's OW/AW split (on the period's first row)
};

const OtLine kOt15{"1.5", "OVERTIME 1.5 TIMES", 0, {}};
const OtLine kOt20{"2.0", "OVERTIME 2.0 TIMES", 0, {}};

class Payroll {
public:
    Payroll(db::Connection& c, const ExtraContext& ctx, const PayCodes& codes)
        : c_(c), ctx_(ctx), codes_(codes), months_(DemoMonths()),
          htrx_(c, "P_HTRX", {"PERIOD", "CYCLE", "EMPCODE", "PAYDAY", "COMPANY", "BASIC", "TOTAL_NPL", "OTAMT",
                              "SHIFTAMT", "RESTAMT", "TOTAL_ALLOWANCE", "TOTAL_DEDUCTION", "GROSS_WAGE", "CPF_WAGE",
                              "CPFEMPEE", "CPFEMPER", "TOTAL_CPF", "NETT_WAGE", "ANLV_BAL", "FWL", "SDF"}),
          aw_(c, "P_DTRXAW", {"PERIOD", "CYCLE", "EMPCODE", "ALLW_DED_CODE", "AMOUNT"}),
          ot_(c, "P_DTRXOT", {"PERIOD", "CYCLE", "EMPCODE", "OTTYPE", "OT_DESC", "OTHRS", "OTAMT"}),
          sf_(c, "P_DTRXSF", {"PERIOD", "CYCLE", "EMPCODE", "SHIFT_STATUS", "SHIFT_DESC", "SHIFT_NO", "SHIFTAMT"}),
          ytd_(c, "YTDEMPL", {"EMPCODE", "PERIOD", "CYCLE", "CPFOWWAGE", "CPFAWWAGE", "ACTUAL_AW_PAID", "EMPLOYEECPF",
                              "EMPLOYERCPF", "OWCPFEMPEE", "OWCPFEMPER", "AWCPFEMPEE", "AWCPFEMPER", "NSPRATE",
                              "NSPDAILY", "BONUSP", "BONUSPEE", "BONUSPER"}),
          vol_(c, "EMPVOL", {"EMP_NO", "PERIOD", "EE_VOL", "ER_VOL"})
    {
    }

    // Works out and writes one employee's pay; returns his runs.
    const std::vector<Run>& Add(const Staff& s)
    {
        runs_.clear();
        Rng rng(ctx_.seed ^ Hash(s.no));
        Plan(s, rng);
        if (runs_.empty()) return runs_;
        WageClasses();
        AdditionalWageCeiling(s);
        Contributions(s);
        std::sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) {
            return a.month != b.month ? a.month < b.month : a.payday < b.payday;
        });
        for (const Run& r : runs_) {
            EmitPay(s, r);
            EmitYearToDate(s, r);
        }
        return runs_;
    }
    const std::vector<Month>& Months() const { return months_; }
    const std::set<size_t>& MidMonthRuns() const { return midMonth_; }

private:
    const Code* CodeOf(Kind k) const { return codes_.Get(k); }
    void AddItem(Run& r, Kind k, Currency amount)
    {
        if (const Code* code = CodeOf(k); code && !amount.isZero()) r.items.push_back({code, amount});
    }
    // One line per code in a run: an amount of a code the run already pays goes onto its line.
    void AddToItem(Run& r, Kind k, Currency amount)
    {
        for (Item& it : r.items)
            if (it.code == CodeOf(k)) {
                it.amount += amount;
                return;
            }
        AddItem(r, k, amount);
    }
    int YearIndex(const Run& r) const { return months_[r.month].y == 2013 ? 0 : 1; }

    // The cycles of every month the employee is on the payroll, with their pay.
    void Plan(const Staff& s, Rng& rng)
    {
        const char g = s.GradeLetter();
        const bool partTime = s.payType == "DAILY" || s.occupation == "CLN";
        const bool director = s.occupation == "DIR";
        const bool md = s.occupation == "MD";
        const bool sales = s.dept == "SLS";
        const bool factory = s.dept == "PRD" || s.dept == "WHS" || s.dept == "ENG";
        const bool citizen = s.fundClass == "CLASS1";

        // Fixed monthly allowances of the employee.
        Currency transport, entertainment, other, phone, donation, ribbon;
        if (!partTime && !director) {
            if (g == 'M' && !md) transport = Dollars(800 + 200 * rng.Between(0, 2));
            else if (g == 'E' && rng.Percent(60)) transport = Dollars(200 + 100 * rng.Between(0, 2));
            else if (g == 'S' && rng.Percent(40)) transport = Dollars(100 + 50 * rng.Between(0, 1));
            if (g == 'M') entertainment = Dollars(300 + 100 * rng.Between(0, 5));
            else if (g == 'E' && sales) entertainment = Dollars(200);
            if ((g == 'S' || g == 'W') && rng.Percent(50)) other = Dollars(60 + 20 * rng.Between(0, 2));
            if ((g == 'M' || (g == 'E' && sales)) && rng.Percent(60)) phone = Dollars(rng.Percent(50) ? 50 : 80);
        }
        // Standing donations through the payroll.
        if ((citizen || s.fundClass == "PR" || s.fundClass == "PR_ER") && rng.Percent(4)) donation = Dollars(5);
        if (rng.Percent(2)) ribbon = Dollars(2);
        const bool expatriate = g == 'M' && s.fundClass == "EP";
        const bool overtime = !partTime && (g == 'W' || (g == 'S' && factory));
        const bool shiftWork = g == 'W' && s.dept == "PRD";
        const bool commission = sales && (g == 'E' || g == 'S');

        for (size_t i = 0; i < months_.size(); ++i) {
            const Month& mo = months_[i];
            const Date first = Day(mo.y, mo.m, 1), last = MonthEnd(mo.y, mo.m), mid = Day(mo.y, mo.m, 15);
            if (!s.Employed(first, last)) continue;
            const Date from = std::max(first, s.hired);
            const Date to = s.left.isNull() ? last : std::min(last, s.left);
            const int days = from.daysUntil(to) + 1, dim = Date::DaysInMonth(mo.y, mo.m);
            const Currency salary = s.SalaryOn(last);
            const Currency daily = Share(salary, 12, 260);
            const bool leaving = !s.left.isNull() && s.left <= last;

            Run e;
            e.month = i;
            e.cycle = 'E';
            e.payday = leaving ? s.left : last;
            e.basic = days == dim ? salary : Share(salary, days, dim);

            // A work permit holder draws an advance in the middle of the month.
            if (s.semiMonthly && !s.midAmount.isZero() && s.hired <= mid && (s.left.isNull() || s.left >= mid) &&
                e.basic > s.midAmount) {
                Run m;
                m.month = i;
                m.cycle = 'M';
                m.payday = mid;
                m.basic = s.midAmount;
                e.basic -= s.midAmount;
                midMonth_.insert(i);
                runs_.push_back(std::move(m));
            }

            if (!partTime && g != 'M' && rng.Percent(3)) e.npl = -daily * rng.Between(1, 3);
            AddItem(e, Kind::Transport, days == dim ? transport : Share(transport, days, dim));
            AddItem(e, Kind::Entertainment, days == dim ? entertainment : Share(entertainment, days, dim));
            AddItem(e, Kind::Other, days == dim ? other : Share(other, days, dim));
            AddItem(e, Kind::Phone, days == dim ? phone : Share(phone, days, dim));
            if (commission && rng.Percent(65)) AddItem(e, Kind::Commission, Dollars(50 * rng.Between(6, 50)));
            if (md) AddItem(e, Kind::CarBenefit, Dollars(1250));
            if (expatriate) AddItem(e, Kind::EduSub, Dollars(1500));
            if (!partTime && (g == 'S' || g == 'W') && rng.Percent(2))
                AddItem(e, Kind::Late, -Share(salary, 12 * rng.Between(1, 3), 52 * 44 * 2));
            if (s.fundClass != "WP" && rng.Percent(4)) AddItem(e, Kind::MedClaim, Dollars(rng.Between(20, 150)));
            AddItem(e, Kind::Comc, -donation);
            AddItem(e, Kind::Yrf, -ribbon);
            if (director && mo.m == 5) AddItem(e, Kind::DirectorFee, Dollars(24000));
            // National service call-ups of male citizens: the employer makes up the pay.
            if (citizen && s.sex == "M" && s.dob.year() > 1973 && rng.Percent(4))
                AddItem(e, Kind::Nsp, daily * rng.Between(3, 10));

            if (overtime) {
                const Currency hourly = Share(salary, 12, 52 * 44);
                if (rng.Percent(75)) {
                    OtLine l = kOt15;
                    l.hours = rng.Between(6, 40);
                    l.amount = Share(hourly * static_cast<int64_t>(l.hours) * 3, 1, 2);
                    e.ots.push_back(l);
                }
                if (rng.Percent(15)) {
                    OtLine l = kOt20;
                    l.hours = 8 * rng.Between(1, 2);
                    l.amount = hourly * static_cast<int64_t>(l.hours) * 2;
                    e.ots.push_back(l);
                }
                for (const OtLine& l : e.ots) e.ot += l.amount;
            }
            if (shiftWork && rng.Percent(60)) {
                const int n = rng.Between(4, 12);
                e.shifts.push_back({1, "NIGHT SHIFT", n, Dollars(8) * n});
                e.shift = Dollars(8) * n;
            }

            for (const OneOffPay& o : s.oneOffs)
                if (o.y == mo.y && o.m == mo.m) AddToItem(e, o.kind, o.amount);

            // Year-end: the AWS, pro rata for those who joined during the year.
            if (mo.y == 2013 && mo.m == 12 && !leaving && !director && !partTime && s.hired <= Day(2013, 9, 30)) {
                const int served = s.hired.year() < 2013 ? 12 : 13 - s.hired.month();
                AddItem(e, Kind::Aws, RoundWhole(Share(salary, served, 12)));
            }
            // Leavers: unused leave paid out, and a gratuity on retirement.
            if (leaving && !director) {
                AddItem(e, Kind::LeavePay, daily * rng.Between(2, 12));
                if (s.reason == "RET") {
                    const int years = std::min(10, s.left.year() - s.hired.year());
                    AddItem(e, Kind::Gratuity, RoundWhole(Share(salary, years, 2)));
                }
            }
            runs_.push_back(std::move(e));

            // The performance bonus for 2013, paid in a bonus run in February 2014.
            if (mo.y == 2014 && mo.m == 2 && (g == 'M' || g == 'E') && !director && s.hired <= Day(2013, 6, 30) &&
                (s.left.isNull() || s.left >= Day(2014, 2, 14))) {
                static const int kMgr[] = {75, 100, 125}, kExe[] = {50, 75, 100};
                const int pct = g == 'M' ? kMgr[rng.Between(0, 2)] : kExe[rng.Between(0, 2)];
                const double factor = g == 'M' ? std::max(1.0, s.bonusFactor) : 1.0;
                Run b;
                b.month = i;
                b.cycle = 'B';
                b.payday = Day(2014, 2, 14);
                AddItem(b, Kind::Bonus, RoundWhole(Share(salary, static_cast<int64_t>(pct * factor), 100)));
                if (!b.items.empty()) runs_.push_back(std::move(b));
            }
        }
    }

    void WageClasses()
    {
        for (Run& r : runs_) {
            r.ow = r.basic + r.npl + r.ot + r.shift;  // overtime and shift pay are ordinary wages
            for (const Item& it : r.items) {
                const char f = it.code->fund[YearIndex(r)];
                if (f == 'O') r.ow += it.amount;
                else if (f == 'A') r.aw += it.amount;
            }
        }
    }

    // CPF category of the month, empty when the employee pays no CPF.
    std::string Category(const Staff& s, const Month& mo) const
    {
        if (s.fundClass == "CLASS1") return "S";
        if (s.fundClass != "PR" && s.fundClass != "PR_ER") return {};
        // No CPF before permanent residence was granted.
        if (s.prApproved.isNull() || s.prApproved > MonthEnd(mo.y, mo.m)) return {};
        return computation::cpf::PrCategory(
            computation::cpf::TCountPayTrxObject::AgeAtPeriod(mo.period, s.prApproved), s.fundClass == "PR_ER");
    }

    // Additional wages carry CPF up to $85,000 less the year's ordinary wages
    // subject to CPF. Paying one before December, the payroll cannot know the
    // rest of the year, so it takes the estimate the CPF Board allows: the
    // ordinary wages to date and the month's for each month left (none in the
    // month the employee leaves), every month capped at $5,000. A raise or a fall
    // after the payment makes the estimate wrong; correcting that is the year
    // end's business, not the payroll's.
    void AdditionalWageCeiling(const Staff& s)
    {
        for (int y = 2013; y <= 2014; ++y) {
            Currency owToDate, subject;
            for (size_t i = 0; i < months_.size(); ++i) {
                const Month& mo = months_[i];
                if (mo.y != y || Category(s, mo).empty()) continue;
                std::vector<Run*> cycles;
                Currency ow;
                for (Run& r : runs_)
                    if (r.month == i) {
                        cycles.push_back(&r);
                        ow += r.ow;
                    }
                if (cycles.empty()) continue;
                const Currency capped = std::min(ow, OwCeiling(mo.period));
                owToDate += capped;
                const bool leaving = !s.left.isNull() && s.left <= MonthEnd(mo.y, mo.m);
                const Currency ceiling = AnnualCeiling(mo.period) - owToDate - capped * (leaving ? 0 : 12 - mo.m);
                // The month's cycles take what is left of the ceiling in the order they are paid.
                std::stable_sort(cycles.begin(), cycles.end(),
                                 [](const Run* a, const Run* b) { return a->payday < b->payday; });
                for (Run* r : cycles) {
                    if (r->aw <= Currency()) continue;
                    r->awSubject = std::min(r->aw, std::max(Currency(), ceiling - subject));
                    subject += r->awSubject;
                }
            }
        }
    }
    void Contributions(const Staff& s)
    {
        for (size_t i = 0; i < months_.size(); ++i) {
            std::vector<Run*> cycles;
            for (Run& r : runs_)
                if (r.month == i) cycles.push_back(&r);
            if (cycles.empty()) continue;
            Run* e = nullptr;
            for (Run* r : cycles)
                if (r->cycle == 'E') e = r;
            const Month& mo = months_[i];

            // Employer's levies: skills development on every employee, foreign worker levy on pass holders.
            Currency gross;
            for (Run* r : cycles) gross += r->basic + r->npl + r->ot + r->shift + Cash(*r);
            e->sdf = std::max(Dollars(2), Share(std::min(gross, Dollars(4500)), 25, 10000));
            const std::string cat = Category(s, mo);
            if (s.fundClass == "WP") e->fwl = Dollars(s.grade == "W2" ? 250 : 300);
            else if (s.fundClass == "SP" || (cat.empty() && (s.fundClass == "PR" || s.fundClass == "PR_ER")))
                e->fwl = Dollars(mo.y == 2013 && mo.m < 7 ? 300 : 315);

            // Community fund of the employee, on the month's total wages.
            const Kind fund = s.fundCode == "MOSQ"    ? Kind::Mosq
                              : s.fundCode == "SINDA" ? Kind::Sinda
                              : s.fundCode == "CDAC"  ? Kind::Cdac
                              : s.fundCode == "ECF" || s.fundCode == "EUCF" ? Kind::Ecf
                                                                            : Kind::Count;
            if (fund != Kind::Count) {
                const auto& table = fund == Kind::Mosq ? kMbmf : fund == Kind::Sinda ? kSinda : fund == Kind::Cdac ? kCdac : kEcf;
                AddItem(*e, fund, -FundDeduction(table, gross));
            }

            if (cat.empty()) continue;
            const RateRow* row = computation::cpf::FindRateRow(
                RateRows(), computation::cpf::RateYearOf(mo.period), cat,
                computation::cpf::TCountPayTrxObject::AgeAtPeriod(mo.period, s.dob), true);
            if (!row) continue;

            // The cycles in the order they are paid; each carries the month's CPF so far less what went before.
            std::sort(cycles.begin(), cycles.end(), [](const Run* a, const Run* b) { return a->payday < b->payday; });
            Currency ow, aw, awSubject;
            Cpf before;
            Currency volBefore;
            BandRates band;
            for (Run* r : cycles) {
                ow += r->ow;
                aw += r->aw;
                awSubject += r->awSubject;
                band = MonthBand(*row, ow + aw);
                const Currency tw = std::min(ow, OwCeiling(mo.period)) + awSubject;
                const Cpf month = computation::cpf::BandShares(band, tw);
                const Currency vol = s.volEr.isZero() ? Currency() : RoundWhole(tw.times(computation::cpf::RateFraction(s.volEr)));
                r->cpf.ee = month.ee - before.ee;
                r->cpf.er = month.er + vol - before.er;
                r->vol = vol - volBefore;
                before.ee = month.ee;
                before.er = month.er + vol;
                volBefore = vol;
            }
            // The period's split of its CPF into ordinary and additional wages, on its first row.
            const Cpf recorded = before;
            const Currency vol = computation::cpf::RateFraction(s.volEr);
            Cpf awPart = computation::cpf::PartShares(band, awSubject, {}, vol);
            Cpf owPart{recorded.ee - awPart.ee, recorded.er - awPart.er};
            if (ow > OwCeiling(mo.period) && band.band == 5)
                owPart = computation::cpf::FullRateShares(OwCeiling(mo.period), band.ee, band.er, {}, vol);
            if (!awSubject.isZero()) awPart = {recorded.ee - owPart.ee, recorded.er - owPart.er};
            else awPart = {};
            e->owSplit = owPart;
            e->awSplit = awPart;
        }
    }

    // Cash pay items of a cycle (deductions and benefits in kind excluded).
    static Currency Cash(const Run& r)
    {
        Currency sum;
        for (const Item& it : r.items)
            if (it.amount > Currency() && it.code->taxLine != 12) sum += it.amount;
        return sum;
    }

    void EmitPay(const Staff& s, const Run& r)
    {
        // Pay of the company's own staff carries no company code; a sub-company's carries its code.
        const std::string_view company = s.company == ctx_.code ? std::string_view() : std::string_view(s.company);
        const std::string& period = months_[r.month].period;
        const std::string_view cycle(&r.cycle, 1);
        Currency allowance, deduction;
        for (const Item& it : r.items) {
            if (it.code->taxLine == 12) continue;  // a benefit in kind is not paid out
            (it.amount < Currency() ? deduction : allowance) += it.amount;
        }
        const Currency gross = r.basic + r.npl + r.ot + r.shift + allowance;
        const bool cpf = !r.cpf.ee.isZero() || !r.cpf.er.isZero();
        htrx_.Text(period).Text(cycle).Text(s.no).On(r.payday).Text(company)
            .Money(r.basic).Money(r.npl).Money(r.ot).Money(r.shift).Money({})
            .Money(allowance).Money(deduction).Money(gross)
            .Money(cpf ? r.ow + r.aw : Currency()).Money(r.cpf.ee).Money(r.cpf.er)
            .Money(-r.cpf.ee + r.cpf.er).Money(gross + r.cpf.ee + deduction)
            .Money({}).Money(r.fwl).Money(r.sdf).Go();
        for (const Item& it : r.items) aw_.Text(period).Text(cycle).Text(s.no).Text(it.code->code).Money(it.amount).Go();
        for (const OtLine& l : r.ots)
            ot_.Text(period).Text(cycle).Text(s.no).Text(l.type).Text(l.desc).Real(l.hours).Money(l.amount).Go();
        for (const ShiftLine& l : r.shifts)
            sf_.Text(period).Text(cycle).Text(s.no).Int(l.status).Text(l.desc).Real(l.shifts).Money(l.amount).Go();
    }

    void EmitYearToDate(const Staff& s, const Run& r)
    {
        const std::string& period = months_[r.month].period;
        const std::string_view cycle(&r.cycle, 1);
        ytd_.Text(s.no).Text(period).Text(cycle).Money(r.ow).Money(r.aw).Money(r.awSubject)
            .Money(r.cpf.ee).Money(r.cpf.er)
            .Money(r.owSplit.ee).Money(r.owSplit.er).Money(r.awSplit.ee).Money(r.awSplit.er)
            .Money(r.vol).Money({}).Money({}).Money({}).Money({}).Go();
        // No bonus record (EMPBONUS): the CPF recalculation keeps one only for
        // a supplementary bonus (codes "BONUSP...") or, in a year whose
        // parameters declare the 1997/1998 bonus (PAID_1997_1998 "T"), for a
        // bonus code up to its BONUS_PERIOD. The demo pays its AWS and bonus
        // under plain codes in years without that declaration, so a record
        // written here would be gone after the first recalculation.
        if (!s.volEr.isZero() && r.cycle == 'E') vol_.Text(s.no).Text(period).Money({}).Money(s.volEr).Go();
    }
    db::Connection& c_;
    const ExtraContext& ctx_;
    const PayCodes& codes_;
    std::vector<Month> months_;
    std::vector<Run> runs_;
    std::set<size_t> midMonth_;
    Insert htrx_, aw_, ot_, sf_, ytd_, vol_;
};

// ---------------------------------------------------------------- set-up rows

void WriteRateRows(db::Connection& c)
{
    if (CountOf(c, "SELECT COUNT(*) FROM CPFNEW2") > 0) return;
    Insert ins(c, "CPFNEW2", {"YEAR", "CPF_CAT", "CPF_AGE_TYPE", "AGE_FROM", "AGE_TO", "SALARY_TO1", "SALARY_TO2",
                              "SALARY_TO3", "SALARY_TO4", "SALARY_TO5",
                              "S1_ER%", "S1_EE%", "S1_ADD_ER", "S1_ADD_EE", "S1_MINUS_ER", "S1_MINUS_EE",
                              "S2_ER%", "S2_EE%", "S2_ADD_ER", "S2_ADD_EE", "S2_MINUS_ER", "S2_MINUS_EE",
                              "S3_ER%", "S3_EE%", "S3_ADD_ER", "S3_ADD_EE", "S3_MINUS_ER", "S3_MINUS_EE",
                              "S4_ER%", "S4_EE%", "S4_ADD_ER", "S4_ADD_EE", "S4_MINUS_ER", "S4_MINUS_EE",
                              "S5_ER_OW", "S5_AW_EE", "S5_MAXWAGE_ER", "S5_MAXWAGE_EE"});
    for (const RateRow& r : RateRows()) {
        ins.Int(r.year).Text(r.cat).Text(r.ageType).Real(r.ageFrom.toDouble()).Real(r.ageTo.toDouble());
        for (const Currency& to : r.salaryTo) ins.Money(to);
        for (const Band& b : r.band)
            ins.Real(b.er.toDouble()).Real(b.ee.toDouble()).Money(b.addEr).Money(b.addEe).Money(b.minusEr).Money(b.minusEe);
        ins.Real(r.s5Er.toDouble()).Real(r.s5Ee.toDouble()).Money(r.maxWageEr).Money(r.maxWageEe).Go();
    }

    // A row of each older table, as the payroll keeps its history: the rates of
    // July 2007 (new layout) and the old layout before it. No 2013 period reads them.
    Insert older(c, "CPFNEW", {"YEAR", "CPF_CAT", "CPF_AGE_TYPE", "AGE_FROM", "AGE_TO", "SALARY_TO1", "SALARY_TO2",
                               "SALARY_TO3", "SALARY_TO4", "SALARY_TO5", "S5_ER_OW", "S5_AW_EE", "S5_MAXWAGE_ER",
                               "S5_MAXWAGE_EE"});
    older.Int(2011).Text("S").Text("1").Real(0).Real(50).Money(Dollars(50)).Money(Dollars(500)).Money(Dollars(750))
        .Money(Dollars(1500)).Money(Dollars(1500)).Real(14.5).Real(20).Money(Cents(65250)).Money(Dollars(900)).Go();
    Insert oldest(c, "CPF", {"YEAR", "CPF_CAT", "CPF_AGE_TYPE", "AGE_FROM", "AGE_TO", "SALARY_FROM1", "SALARY_TO1",
                             "SALARY_TO2", "SALARY_TO3", "SALARY_FROM4", "EMP_R%1", "EMP_E%1", "EMP_R%4", "EMP_E%4",
                             "MAX_CPF1_4", "MAX_CPF2_4"});
    oldest.Int(2011).Text("S").Text("1").Real(0).Real(50).Money(Dollars(50)).Money(Dollars(200)).Money(Dollars(363))
        .Money(Dollars(1200)).Money(Dollars(1200)).Real(33).Real(20).Real(33).Real(20).Money(Dollars(1485))
        .Money(Dollars(900)).Go();
}

// The rows of 2014 of a table kept by year, as the payroll carried them over
// from 2013; nothing when the table has rows of 2014 already.
void CarryYearForward(db::Connection& c, const char* table)
{
    const std::string t = db::QuoteIdent(table);
    if (CountOf(c, "SELECT COUNT(*) FROM " + t + " WHERE YEAR = '2014'") > 0) return;
    std::string cols, select;
    for (const auto& col : c.Columns(table)) {
        const std::string q = db::QuoteIdent(col.name);
        cols += (cols.empty() ? "" : ",") + q;
        select += (select.empty() ? "" : ",") + (core::IEquals(col.name, "YEAR") ? std::string("'2014'") : q);
    }
    c.Execute("INSERT INTO " + t + " (" + cols + ") SELECT " + select + " FROM " + t + " WHERE YEAR = '2013'");
}

void WritePayParameters(db::Connection& c)
{
    for (const char* year : {"2013", "2014"}) {
        if (CountOf(c, "SELECT COUNT(*) FROM PPARA_OT WHERE YEAR = :Y", {{"Y", year}}) == 0) {
            Insert ot(c, "PPARA_OT", {"YEAR", "OTTYPE", "OT_DESC", "IS_TAX", "IS_FUND"});
            for (const OtLine& l : {kOt15, kOt20}) ot.Text(year).Text(l.type).Text(l.desc).Int(1).Text("O").Go();
        }
        if (CountOf(c, "SELECT COUNT(*) FROM PPARA_SF WHERE YEAR = :Y", {{"Y", year}}) == 0) {
            Insert sf(c, "PPARA_SF", {"YEAR", "SHIFT_STATUS", "SHIFT_DESC", "IS_TAX", "IS_FUND"});
            sf.Text(year).Int(1).Text("NIGHT SHIFT").Int(1).Text("O").Go();
            sf.Text(year).Int(2).Text("AFTERNOON SHIFT").Int(1).Text("O").Go();
        }
    }
    // The payroll is open for 2014: its company year. (Its pay periods stay
    // unwritten: the demo's pay group lists the periods of 2012 and 2013 only.)
    CarryYearForward(c, "PAYPARA1");
}

void WriteCycles(db::Connection& c, const std::vector<Month>& months, const std::set<size_t>& midMonth, bool bonusRun)
{
    Insert cyc(c, "CYCLE", {"PERIOD", "CYCLE", "FLAG"});
    for (size_t i = 0; i < months.size(); ++i) {
        if (midMonth.count(i)) cyc.Text(months[i].period).Text("M").Null().Go();
        cyc.Text(months[i].period).Text("E").Null().Go();
        if (bonusRun && months[i].period == "201402") cyc.Text("201402").Text("B").Text("L").Go();
    }
}

// ---------------------------------------------------------------- year-end records of a few employees

struct Written {
    const Staff* staff;
    std::vector<Run> runs;
};

const Staff* First(const std::vector<Staff>& staff, auto pred)
{
    for (const Staff& s : staff)
        if (pred(s)) return &s;
    return nullptr;
}

bool InPayroll2013(const Staff& s) { return s.Employed(Day(2013, 1, 1), Day(2013, 12, 31)); }

void WriteBenefitCodes(db::Connection& c)
{
    if (CountOf(c, "SELECT COUNT(*) FROM IR8ATBL") > 0) return;
    struct Row {
        const char* code;
        int id;
        const char* desc;
        int rate;
    };
    const Row rows[] = {
        {"A-1", 1, "HARD AND SOFT FURNITURE", 50}, {"B-1", 1, "REFRIGERATOR", 10}, {"B-2", 2, "VIDEO RECORDER", 10},
        {"C-1", 1, "WASHING MACHINE", 15},         {"C-2", 2, "DRYER", 15},        {"C-3", 3, "DISH WASHER", 15},
        {"D-1", 1, "AIR CONDITIONER (CENTRAL)", 20}, {"D-2", 2, "AIR CONDITIONER (WINDOW)", 10},
        {"D-3", 3, "AIR CONDITIONER (SPLIT)", 10}, {"D-4", 4, "DEHUMIDIFIER", 5},  {"D-5", 5, "Air Purifier", 10},
        {"E-1", 1, "TELEVISION", 10},              {"E-2", 2, "RADIO", 5},         {"E-3", 3, "surveillance system", 10},
        {"E-4", 4, "HI-FI / STEREO", 10},          {"E-5", 5, "ELECTRIC GUITAR", 5}, {"F-1", 1, "COMPUTER", 10},
        {"F-2", 2, "ORGAN", 10},                   {"G-1", 1, "Swimming Pool", 100},
    };
    Insert ins(c, "IR8ATBL", {"CODE", "ID", "DESC", "RATE"});
    for (const Row& r : rows) ins.Text(r.code).Int(r.id).Text(r.desc).Money(Dollars(r.rate)).Go();
}

// Defaults of a new additional record, as the employee record form fills them.
void AdditionalRecord(db::Connection& c, const std::string& empNo,
                      const std::vector<std::pair<const char*, db::Value>>& values)
{
    std::vector<std::pair<const char*, db::Value>> all{
        {"EMPCODE", db::Value::Text(empNo)}, {"YEAR", db::Value::Text("2013")}, {"REC_ID", db::Value::Text("O")},
        {"RETRENCH_APPROVED", db::Value::Text("N")}, {"OTHER_CONTRIBUTE", db::Value::Text("F")},
        {"S45", db::Value::Text("N")}, {"RECORD_INDICATOR", db::Value::Text("F")}, {"ID_TYPE", db::Value::Text("F")},
        {"INCOME_TAX", db::Value::Text("N")}, {"NO_OF_EMP_SHARE", db::Value::Int(1)},
        {"GRATUITY_REMARK", db::Value::Text("NA")}, {"DETAIL_SHARE", db::Value::Text("NA")},
        {"REMARK", db::Value::Text("NA")}, {"RETIRE_NAME", db::Value::Text("NA")},
        {"BENEFIT_REMARK", db::Value::Text("NA")}, {"LUMPSUM_DESC1", db::Value::Text("NA")},
        {"LUMPSUM_DESC2", db::Value::Text("NA")}, {"TAX_REMARK", db::Value::Text("NA")}};
    for (auto& [col, v] : values) {
        bool replaced = false;
        for (auto& [c2, v2] : all)
            if (core::IEquals(c2, col)) v2 = v, replaced = true;
        if (!replaced) all.emplace_back(col, v);
    }
    std::string cols, marks;
    std::vector<std::pair<std::string, db::Value>> params;
    int n = 0;
    for (auto& [col, v] : all) {
        const std::string p = "P" + std::to_string(++n);
        cols += (cols.empty() ? "" : ",") + db::QuoteIdent(col);
        marks += (marks.empty() ? ":" : ",:") + p;
        params.emplace_back(p, v);
    }
    c.Execute("INSERT INTO IRDX8A (" + cols + ") VALUES (" + marks + ")", params);
}

void WriteYearEndRecords(db::Connection& c, const std::vector<Staff>& staff, const std::vector<Written>& written)
{
    auto runsOf = [&](const Staff* s) -> const std::vector<Run>* {
        for (const Written& w : written)
            if (w.staff == s) return &w.runs;
        return nullptr;
    };
    const std::string coName = [&] {
        db::Query q(c);
        q.SetSql("SELECT COMPANY, CO_REG FROM PAYPARA1 WHERE YEAR = '2013'");
        q.Open();
        return q.Eof() ? std::string() : q.Fields(0).AsString() + "|" + q.Fields(1).AsString();
    }();
    const std::string company = coName.substr(0, coName.find('|'));
    const std::string reg = coName.find('|') == std::string::npos ? std::string() : coName.substr(coName.find('|') + 1);
    using V = db::Value;

    // An expatriate manager in a rented, furnished flat, whose employer bears
    // part of his tax under his tax equalisation (the share borne is income too).
    if (const Staff* expat = First(staff, [](const Staff& s) {
            return s.GradeLetter() == 'M' && s.fundClass == "EP" && s.left.isNull() && s.hired < Day(2013, 1, 1);
        })) {
        WriteBenefitCodes(c);
        AdditionalRecord(c, expat->no,
                         {{"ADDR1", V::Text("18 Nassim Road")}, {"ADDR2", V::Text("#07-02 Nassim Park")},
                          {"ADDR3", V::Text("Singapore")}, {"POSTAL", V::Text("258386")},
                          {"OCCP_FROM", V::OfDate(Day(2013, 1, 1))}, {"OCCP_TO", V::OfDate(Day(2013, 12, 31))},
                          {"NO_OF_DAY", V::Money(Dollars(365))}, {"AV/RENT_EMPLOYER", V::Money(Dollars(66000))},
                          {"AVRENT_EMPLOYEE1", V::Money(Dollars(6000))}, {"PUBLICUTILITIES", V::Money(Dollars(2460))},
                          {"TEL", V::Money(Dollars(720))}, {"COST_OF_HOME", V::Money(Dollars(5800))},
                          {"HOME_PASSAGE_SELF", V::Money(Dollars(1))}, {"HOME_PASSAGE_WIFE", V::Money(Dollars(1))},
                          {"HOME_PASSAGE_CHILD", V::Money(Dollars(2))}, {"QHQ_STATUS", V::Text("N")},
                          {"INCOME_TAX", V::Text("P")}, {"INC_BORNE_ER", V::Money(Dollars(8400))}});
        Insert lines(c, "IR8AREC", {"EMPCODE", "YEAR", "REC_ID", "CODE", "UNIT", "DAY", "TOTAL"});
        const struct {
            const char* code;
            int units, rate;
        } furnished[] = {{"A-1", 1, 50}, {"B-1", 1, 10}, {"C-1", 1, 15}, {"D-3", 4, 10}, {"E-1", 2, 10}};
        for (auto& f : furnished)
            lines.Text(expat->no).Text("2013").Text("O").Text(f.code).Money(Dollars(f.units)).Money(Dollars(365))
                .Money(Dollars(f.units * f.rate * 12)).Go();
    }

    // Two S Pass engineers share a furnished company flat in Jurong West: each
    // record is made as the record form makes one (every benefit line), the
    // flat's rent and furniture counted half for each.
    {
        std::vector<const Staff*> pair;
        for (const Staff& s : staff)
            if (pair.size() < 2 && s.fundClass == "SP" && s.left.isNull() && s.hired < Day(2013, 1, 1)) pair.push_back(&s);
        if (pair.size() == 2) {
            WriteBenefitCodes(c);
            const shell::TSignInState year;  // basis year 2013
            for (const Staff* s : pair) {
                shell::AppendAppendix8ARow(c, year, s->no);
                c.Execute("UPDATE IRDX8A SET ADDR1 = 'Blk 662C Jurong West Street 64', ADDR2 = '#09-118', "
                          "ADDR3 = 'Singapore', POSTAL = '643662', OCCP_FROM = :F, OCCP_TO = :T, NO_OF_DAY = 365, "
                          "\"AV/RENT_EMPLOYER\" = 13200, NO_OF_EMP_SHARE = 2, PUBLICUTILITIES = 1080 "
                          "WHERE EMPCODE = :E AND YEAR = '2013'",
                          {{"F", V::OfDate(Day(2013, 1, 1))}, {"T", V::OfDate(Day(2013, 12, 31))}, {"E", V::Text(s->no)}});
                c.Execute("UPDATE IR8AREC SET UNIT = CASE CODE WHEN 'A-1' THEN 1 WHEN 'B-1' THEN 1 WHEN 'C-1' THEN 1 "
                          "WHEN 'D-3' THEN 2 ELSE 0 END WHERE EMPCODE = :E AND YEAR = '2013'",
                          {{"E", V::Text(s->no)}});
                shell::PostBenefitLines(c, year, s->no, 2);
            }
        }
    }

    // An engineer who joined from abroad in 2013 lived his first 73 days in a hotel
    // (3,000 x 73 / 365 = 600.00: the IR8A carries whole dollars, the appendix cents).
    if (const Staff* arrival = First(staff, [](const Staff& s) {
            return s.fundClass == "EP" && s.hired.year() == 2013 && s.left.isNull() && s.occupation != "MD" &&
                   s.occupation != "DIR";
        })) {
        AdditionalRecord(c, arrival->no,
                         {{"PERSONSELF", V::Int(1)}, {"DAYSELF", V::Int(73)},
                          {"VALUESELF", V::Money(shell::HotelValue(1, 73, shell::kHotelRateOver20, 365))}});
    }

    // The managing director: a club membership, and a share option exercised in June.
    if (const Staff* md = First(staff, [](const Staff& s) { return s.occupation == "MD" && InPayroll2013(s); })) {
        AdditionalRecord(c, md->no, {{"CLUD_FEE1", V::Money(Dollars(4200))}});
        Insert page(c, "APPD8B", {"EMP_NO", "YEAR", "GRPID", "TYPE", "RCB_NO", "COMPY_NAME", "SHARE_TYPE", "DATE_SOG",
                                  "DATE_ESO", "PRICE_SO", "MKT_VAL_SOG", "MKT_VAL_ESO", "NUM_SHARE_ACQ", "GROSS_NQTE",
                                  "GROSS_SOG"});
        // A full page: three rows of each section and the remark row; the first carries the exercise.
        for (const char* type : {"A_ESOP", "B_EESOP", "C_CSOP", "D_ERIS"})
            for (int i = 0; i < 3; ++i) {
                page.Text(md->no).Text("2013").Int(1).Text(type).Text(reg).Text(company);
                if (i == 0 && std::string_view(type) == "A_ESOP")
                    page.Text("ESOP").On(Day(2010, 5, 3)).On(Day(2013, 6, 14)).Money(Cents(120)).Money(Cents(120))
                        .Money(Cents(185)).Real(20000).Money(Dollars(13000)).Money(Dollars(13000)).Go();
                else
                    page.Null().Null().Null().Money({}).Money({}).Money({}).Real(0).Money({}).Money({}).Go();
            }
        page.Text(md->no).Text("2013").Int(1).Text("REM").Text(reg).Text(company).Null().Null().Null().Money({})
            .Money({}).Money({}).Real(0).Money({}).Money({}).Go();
    }

    // A director living abroad: tax withheld under section 45.
    if (const Staff* dir = First(staff, [](const Staff& s) { return s.occupation == "DIR" && InPayroll2013(s); }))
        AdditionalRecord(c, dir->no, {{"S45", V::Text("Y")}, {"DIRECTOR_APPROVAL", V::OfDate(Day(2013, 4, 26))}});

    // The employee with employer voluntary CPF had December's refunded in January.
    if (const Staff* vol = First(staff, [](const Staff& s) { return !s.volEr.isZero(); })) {
        if (const auto* runs = runsOf(vol)) {
            for (const Run& r : *runs) {
                if (r.cycle != 'E' || r.month != 11 || r.vol.isZero()) continue;
                Insert refund(c, "IRREFUND", {"EMPCODE", "YEAR1", "ADD_WAGES", "ADD_FROM_DATE", "ADD_TO_DATE",
                                              "ADD_PAY_DATE", "EE_INT", "EE_REFUND", "ER_INT", "ER_REFUND",
                                              "REFUND_ER_DATE"});
                refund.Text(vol->no).Text("2013").Money(r.aw).On(Day(2013, 12, 1)).On(Day(2013, 12, 31))
                    .On(Day(2013, 12, 31)).Money({}).Money({}).Money(Share(r.vol, 25, 1000)).Money(r.vol)
                    .On(Day(2014, 1, 20)).Go();
            }
        }
    }

    // A leaver whose IR8A went out in April: the leave pay left out then is sent as an amendment.
    if (const Staff* leaver = First(staff, [](const Staff& s) {
            return s.fundClass == "CLASS1" && !s.left.isNull() && s.left.year() == 2013 && s.left.month() <= 6 &&
                   s.hired.year() < 2013;
        })) {
        Insert adj(c, "IR8A_ADJ", {"EMPCODE", "IRYEAR", "TYPE", "BATCH_IND", "GROSSWAGE", "BONUS", "DIRECTORFEE",
                                   "TRANSAMT", "ENTERAMT", "OTHERAMT", "COMMISSIONAMT", "GRATUITY1", "GRATUITY2",
                                   "GRATUITY3", "GRATUITY4", "GRATUITY5", "GRATUITYAMT", "PENSIONAMT", "VARIANCE",
                                   "PROFIT", "PROFIT_BEFORE_2003", "PROFIT_AFTER_2003", "VALUEINKIND", "CPFEE",
                                   "FUNDAMT", "MOSQ", "TOTAL"});
        adj.Text(leaver->no).Text("2013").Text("C").Text("A").Money(Dollars(640));
        for (int i = 0; i < 21; ++i) adj.Money({});
        adj.Money(Dollars(640)).Go();
    }
}

// Links of one tax number held under two employee numbers, as the linked
// employee set-up generates them: the leaver of the year hired last folds into
// the other holder hired last, unless they work for different companies or the
// other left before the year.
void WriteLinks(db::Connection& c)
{
    if (CountOf(c, "SELECT COUNT(*) FROM EMPMERGE") > 0) return;
    struct Holder {
        std::string no, company;
        Date hired, left;
    };
    std::map<std::string, std::vector<Holder>> byNumber;
    {
        db::Query q(c);
        q.SetSql("SELECT INCOME_TAX_AC_NO, EMP_NO, COMPANY_CODE, HIRED_DATE, TERMINATION_DATE FROM EMPLOYEE "
                 "WHERE INCOME_TAX_AC_NO IN (SELECT INCOME_TAX_AC_NO FROM EMPLOYEE GROUP BY INCOME_TAX_AC_NO "
                 "HAVING COUNT(INCOME_TAX_AC_NO) > 1)");
        for (q.Open(); !q.Eof(); q.Next())
            byNumber[q.Fields(0).AsString()].push_back(
                {q.Fields(1).AsString(), q.Fields(2).AsString(), q.Fields(3).AsDate(), q.Fields(4).AsDate()});
    }
    const Date y0 = Day(2013, 1, 1), y1 = Day(2013, 12, 31);
    Insert link(c, "EMPMERGE", {"EMP_NO1", "EMP_NO2", "HIRED_DATE"});
    for (auto& [number, holders] : byNumber) {
        std::sort(holders.begin(), holders.end(), [](const Holder& a, const Holder& b) { return a.hired > b.hired; });
        const Holder* l = nullptr;
        for (const Holder& h : holders)
            if (!h.left.isNull() && h.left >= y0 && h.left <= y1 && !h.hired.isNull()) {
                l = &h;
                break;
            }
        if (!l) continue;
        const Holder* j = nullptr;
        for (const Holder& h : holders)
            if (h.no != l->no && !h.hired.isNull() && h.hired <= y1) {
                j = &h;
                break;
            }
        if (!j || j->company != l->company || (!j->left.isNull() && j->left < y0)) continue;
        if (!j->left.isNull() && l->left < j->left) link.Text(l->no).Text(j->no).On(std::min(l->hired, j->hired)).Go();
        else if (!j->left.isNull() && j->left < l->left) link.Text(j->no).Text(l->no).On(std::min(l->hired, j->hired)).Go();
        else link.Text(l->no).Text(j->no).On(j->hired).Go();
    }
}

// ---------------------------------------------------------------- the writer

void WritePayroll(db::Connection& c, const ExtraContext& ctx)
{
    // The pages of a large company's year stay in memory while it is written.
    c.SetLargeRun(true);

    // The tax-line set-up writes the codes of 2012 and 2013; the payroll of 2014 pays the same ones.
    CarryYearForward(c, "ALLOWNCE");
    const PayCodes codes(c);
    WriteRateRows(c);
    WritePayParameters(c);

    std::vector<Staff> staff = ReadStaff(c);
    if (!ctx.generated) {
        // Two June payments of the hand-made company whose CPF ceiling, worked out on
        // the estimate, proves wrong by the year end:
        //  - a sales executive's commission on the year's largest contract; promoted
        //    from July, he earned more than estimated, so part of it carried CPF
        //    above the actual ceiling (excess);
        //  - the engineering manager's project bonus; he resigned at the end of
        //    September, so the estimate counted three months he did not work and
        //    the bonus carried less CPF than allowed (short).
        struct Story {
            const char* name;
            OneOffPay pay;
        };
        const Story stories[] = {{"KOH WEI JIE", {2013, 6, Kind::Commission, Dollars(24000)}},
                                 {"DAVID PEREIRA", {2013, 6, Kind::Bonus, Dollars(28000)}}};
        for (const Story& st : stories)
            for (Staff& s : staff)
                if (s.name == st.name) s.oneOffs.push_back(st.pay);
    }
    // One employee of the hand-made company has his employer pay voluntary CPF.
    if (!ctx.generated) {
        auto v = std::find_if(staff.begin(), staff.end(), [](const Staff& s) {
            return s.fundClass == "CLASS1" && s.GradeLetter() == 'E' && s.left.isNull() && s.hired < Day(2013, 1, 1);
        });
        if (v != staff.end()) {
            v->volEr = Dollars(2);
            c.Execute("UPDATE EMPLOYEE SET ER_VOLNTRY_FUND = 2 WHERE EMP_NO = :NO", {{"NO", db::Value::Text(v->no)}});
        }
    }

    Payroll pay(c, ctx, codes);
    std::vector<Written> written;
    bool bonusRun = false;
    for (const Staff& s : staff) {
        const std::vector<Run>& runs = pay.Add(s);
        for (const Run& r : runs) bonusRun |= r.cycle == 'B';
        if (!ctx.generated && !runs.empty()) written.push_back({&s, runs});
    }
    WriteCycles(c, pay.Months(), pay.MidMonthRuns(), bonusRun);

    // Every employee has his miscellaneous row; foreign leavers already have theirs, with IR21 "T".
    c.Execute("INSERT INTO EMPMISC (EMP_NO, IR21) SELECT EMP_NO, 'F' FROM EMPLOYEE "
              "WHERE EMP_NO NOT IN (SELECT EMP_NO FROM EMPMISC WHERE EMP_NO IS NOT NULL)");

    if (!ctx.generated) {
        WriteYearEndRecords(c, staff, written);
        WriteLinks(c);
    }
    c.SetLargeRun(false);
}

RegisterExtra reg(50, "payroll", &WritePayroll);

}  // namespace

}  // namespace demo
