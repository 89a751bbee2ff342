#include "computation/payroll_year.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/run/reporter.h"
#include "shell/sql_helpers.h"

namespace computation {

using core::Currency;

void PayrollYear::Clear()
{
    codes.Clear();
    for (auto* rows : {&AllwRows, &Allw2Rows, &OtRows}) rows->Clear();
    BonusPRows.Clear();
    ShiftRows.Clear();
    HtrxRows.Clear();
    HtrxConvertRows.Clear();
    YtdRows.Clear();
    mosqMonths.clear();
    excessCpfYear.reset();
}

namespace {

int32_t PeriodNumber(std::string_view period)
{
    int32_t n = 0;
    std::from_chars(period.data(), period.data() + period.size(), n);
    return n;
}

// The key of one of an employee's pay headers: period and one-character cycle.
uint32_t HeaderKey(uint32_t period, unsigned char cycle) { return (period << 8) | cycle; }

// A pay line kept for grouping; ranks are filled once every text is known.
struct Line {
    uint32_t emp, period, code;
    Currency amount;
};

struct BonusLine {
    uint32_t emp, period;
    Currency bonusP, bonusPee, bonusPer;
};

// One read of the year: a method per payroll table, then the grouping.
class PayrollReader {
public:
    PayrollReader(db::Connection& conn, const PayrollPeriods& p, PayrollYear& year, run::Reporter& reporter)
        : conn_(conn), p_(p), y_(year), reporter_(reporter), q_(conn)
    {
        shell::ApplyTablePassword(q_);
        yearEnd_ = std::to_string(p_.basisYear) + "12";
        bonusEnd_ = std::to_string(p_.basisYear + 1) + "12";
        yearForExcessCpf_ =
            p_.firstPeriod == std::to_string(p_.basisYear) + "01" && p_.lastPeriod == yearEnd_;
    }

    void ReadHeaders();
    void ReadPayItems();
    void ReadOtLines();
    void ReadShiftLines();
    void ReadCpfRecords();
    void Group();

private:
    // A table whose rows of the periods are most of it is read as it is
    // stored, rather than a fetch of each row through its PERIOD index.
    void Stream(const std::string& select, const char* table, const std::string& from, const std::string& to);
    // Whether a line belongs to one of the company's pay headers.
    bool IsOursLine(uint32_t emp, uint32_t period, std::string_view cycle) const;
    void GroupHeaderSums(const std::vector<uint32_t>& empRank);
    void GroupPayItems(const std::vector<uint32_t>& empRank, const std::vector<uint32_t>& periodRank,
                       const std::vector<uint32_t>& codeRank);
    void GroupBonus(const std::vector<uint32_t>& empRank, const std::vector<uint32_t>& periodRank);
    void GroupOtAndShift(const std::vector<uint32_t>& empRank, const std::vector<uint32_t>& codeRank);

    db::Connection& conn_;
    const PayrollPeriods& p_;
    PayrollYear& y_;
    run::Reporter& reporter_;
    db::Query q_;
    std::string yearEnd_, bonusEnd_;
    std::string headersTo_;  // the last period of the headers read
    bool yearForExcessCpf_ = false;

    TextIds emps_, periods_;
    std::vector<std::vector<uint32_t>> ours_;  // the company's header keys, by employee
    std::vector<HtrxSums> htrx_, convert_;
    std::vector<char> hasHtrx_, hasConvert_;
    std::vector<Line> items_, ot_, shift_;
    std::vector<YtdSums> ytd_;
    std::vector<char> hasYtd_;
    std::vector<BonusLine> bonusLines_;
    // Bonus records past the headers read, with their cycle: theirs are looked up.
    std::vector<std::pair<BonusLine, std::string>> laterBonus_;
    std::vector<std::vector<TDataModule2::PeriodSums>> cpfYear_;  // by employee
};

void PayrollReader::Stream(const std::string& select, const char* table, const std::string& from,
                           const std::string& to)
{
    const std::string source = conn_.MostRowsBetween(table, "PERIOD", from, to) ? conn_.FromScan(table) : table;
    q_.Close();
    q_.SetSql(select + " FROM " + source + " WHERE PERIOD >= :PERIOD1 AND PERIOD <= :PERIOD2");
    q_.ParamByName("PERIOD1").SetAsString(from);
    q_.ParamByName("PERIOD2").SetAsString(to);
    q_.SetUniDirectional(true);
    q_.Open();
}

bool PayrollReader::IsOursLine(uint32_t emp, uint32_t period, std::string_view cycle) const
{
    if (cycle.size() != 1 || emp >= ours_.size()) return false;
    // An employee has a few headers a year: a walk over his beats a search over everyone's.
    const std::vector<uint32_t>& keys = ours_[emp];
    return std::find(keys.begin(), keys.end(), HeaderKey(period, static_cast<unsigned char>(cycle[0]))) != keys.end();
}

// P_HTRX. One company rule for every payroll read: a line counts when its pay
// header is the company's. Pay headers: the company's keys, the year's sums
// (wwQueryHTRX) and the converted history's OT and shift (wwQueryHTRXConvert).
void PayrollReader::ReadHeaders()
{
    std::string from = std::min(p_.firstPeriod, p_.otStartPeriod);
    std::string to = std::max(p_.lastPeriod, yearEnd_);
    if (p_.converted) to = std::max(to, p_.convertPeriod);
    // The next year's bonus records count by their headers of that year; they
    // are few, so those headers are looked up one by one (ReadCpfRecords)
    // rather than the next year's headers read with these.
    headersTo_ = to;
    Stream("SELECT PERIOD, CYCLE, EMPCODE, COMPANY, BASIC, TOTAL_NPL, CPFEMPEE, RESTAMT, ANLV_BAL, SHIFTAMT, OTAMT",
           "P_HTRX", from, to);
    db::Query& q = q_;
    db::Field &period = q.Fields(0), &cycle = q.Fields(1), &emp = q.Fields(2), &company = q.Fields(3),
              &basic = q.Fields(4), &npl = q.Fields(5), &ee = q.Fields(6), &rest = q.Fields(7), &leave = q.Fields(8),
              &shiftAmt = q.Fields(9), &otAmt = q.Fields(10);
    for (; !q.Eof(); q.Next()) {
        const std::string_view e = emp.AsText(), p = period.AsText(), c = cycle.AsText();
        if (e.empty()) continue;  // no employee has an empty number
        const uint32_t id = emps_.Id(e);
        if (id >= htrx_.size()) {
            ours_.resize(id + 1);
            htrx_.resize(id + 1);
            convert_.resize(id + 1);
            hasHtrx_.resize(id + 1, 0);
            hasConvert_.resize(id + 1, 0);
        }
        const bool isOurs = company.AsText() == p_.company;
        if (isOurs && c.size() == 1) ours_[id].push_back(HeaderKey(periods_.Id(p), static_cast<unsigned char>(c[0])));
        if (isOurs && p >= p_.firstPeriod && p <= p_.lastPeriod) {
            HtrxSums& h = htrx_[id];
            hasHtrx_[id] = 1;
            h.basic += basic.AsCurrency();
            h.totalNpl += npl.AsCurrency();
            h.cpfEmpee += ee.AsCurrency();
            h.restAmt += rest.AsCurrency();
            h.mso += leave.AsCurrency();
            h.shiftAmt += shiftAmt.AsCurrency();
            h.otAmt += otAmt.AsCurrency();
        }
        if (isOurs && p_.converted && p >= p_.firstPeriod && p <= p_.convertPeriod) {
            hasConvert_[id] = 1;
            convert_[id].shiftAmt += shiftAmt.AsCurrency();
            convert_[id].otAmt += otAmt.AsCurrency();
        }
    }
}

// P_DTRXAW. Pay items of the year, the company's lines: wwQueryAllw (per code)
// and wwQueryAllw2 kind "0" (per period and code, for the first-pass bonus).
void PayrollReader::ReadPayItems()
{
    reporter_.ProgressMessage("Opening file wwQueryHTRX in progress,please wait !");
    Stream("SELECT PERIOD, CYCLE, EMPCODE, ALLW_DED_CODE, AMOUNT", "P_DTRXAW", p_.firstPeriod, p_.lastPeriod);
    db::Query& q = q_;
    for (db::Field &period = q.Fields(0), &cycle = q.Fields(1), &emp = q.Fields(2), &code = q.Fields(3),
                   &amount = q.Fields(4);
         !q.Eof(); q.Next()) {
        if (emp.AsText().empty()) continue;
        const uint32_t id = emps_.Id(emp.AsText()), p = periods_.Id(period.AsText());
        if (IsOursLine(id, p, cycle.AsText()))
            items_.push_back(Line{id, p, y_.codes.Id(code.AsText()), amount.AsCurrency()});
    }
}

// P_DTRXOT. OT lines from the OT start period, the company's only.
void PayrollReader::ReadOtLines()
{
    reporter_.ProgressMessage("Opening file wwQueryOT in progress,please wait !");
    Stream("SELECT PERIOD, CYCLE, EMPCODE, OTTYPE, OTAMT", "P_DTRXOT", p_.otStartPeriod, yearEnd_);
    db::Query& q = q_;
    for (db::Field &period = q.Fields(0), &cycle = q.Fields(1), &emp = q.Fields(2), &type = q.Fields(3),
                   &amount = q.Fields(4);
         !q.Eof(); q.Next()) {
        if (emp.AsText().empty()) continue;
        const uint32_t id = emps_.Id(emp.AsText());
        if (IsOursLine(id, periods_.Id(period.AsText()), cycle.AsText()))
            ot_.push_back(Line{id, 0, y_.codes.Id(type.AsText()), amount.AsCurrency()});
    }
}

// P_DTRXSF. Shift lines from the OT start period, the company's only.
void PayrollReader::ReadShiftLines()
{
    reporter_.ProgressMessage("Opening file wwQueryShift in progress,please wait !");
    Stream("SELECT PERIOD, CYCLE, EMPCODE, SHIFT_STATUS, SHIFTAMT", "P_DTRXSF", p_.otStartPeriod, yearEnd_);
    db::Query& q = q_;
    for (db::Field &period = q.Fields(0), &cycle = q.Fields(1), &emp = q.Fields(2), &status = q.Fields(3),
                   &amount = q.Fields(4);
         !q.Eof(); q.Next()) {
        // A line of no shift kind finds no parameter row.
        if (emp.AsText().empty() || status.IsNull()) continue;
        const uint32_t id = emps_.Id(emp.AsText());
        if (IsOursLine(id, periods_.Id(period.AsText()), cycle.AsText()))
            shift_.push_back(Line{id, static_cast<uint32_t>(status.AsInteger()), 0, amount.AsCurrency()});
    }
}

// YTDEMPL. CPF records of the year (wwQueryYTDEMPL), and in the same read the
// BONUSP columns over the year and the next (wwQueryAllw2 kind "1" of the
// second pass): the company's records. The excess-CPF figures take their year
// from this read too (every record of the basis year, whatever the company,
// summed per period), so that the run reads YTDEMPL once. A run over other
// periods leaves them to read their own.
void PayrollReader::ReadCpfRecords()
{
    reporter_.ProgressMessage("Opening file wwQueryYTDEMPL in progress,please wait !");
    db::Query& q = q_;
    // Of the next year only the records with bonus come back: the rest add to nothing.
    q.Close();
    q.SetSql("SELECT PERIOD, CYCLE, EMPCODE, NSPDAILY, NSPRATE, CPFOWWAGE, CPFAWWAGE, BONUSP, BONUSPEE, BONUSPER, "
             "ACTUAL_AW_PAID, EMPLOYEECPF, EMPLOYERCPF "
             "FROM YTDEMPL WHERE PERIOD >= :PERIOD1 AND PERIOD <= :PERIOD2 AND (PERIOD <= :LASTPERIOD OR "
             "BONUSP <> 0 OR BONUSPEE <> 0 OR BONUSPER <> 0)");
    q.ParamByName("PERIOD1").SetAsString(p_.firstPeriod);
    q.ParamByName("PERIOD2").SetAsString(bonusEnd_);
    q.ParamByName("LASTPERIOD").SetAsString(p_.lastPeriod);
    q.SetUniDirectional(true);
    q.Open();
    for (db::Field &period = q.Fields(0), &cycle = q.Fields(1), &emp = q.Fields(2); !q.Eof(); q.Next()) {
        if (emp.AsText().empty()) continue;
        const uint32_t id = emps_.Id(emp.AsText());
        const std::string_view p = period.AsText();
        const uint32_t pid = periods_.Id(p);
        const Currency bonusP = q.Fields(7).AsCurrency(), bonusPee = q.Fields(8).AsCurrency(),
                       bonusPer = q.Fields(9).AsCurrency();
        const bool bonus = !bonusP.isZero() || !bonusPee.isZero() || !bonusPer.isZero();
        if (p > headersTo_) {
            if (bonus) laterBonus_.emplace_back(BonusLine{id, pid, bonusP, bonusPee, bonusPer}, cycle.AsText());
            continue;  // past the last period as well
        }
        const bool isOurs = IsOursLine(id, pid, cycle.AsText());
        if (bonus && isOurs) bonusLines_.push_back(BonusLine{id, pid, bonusP, bonusPee, bonusPer});
        if (p > p_.lastPeriod) continue;
        if (yearForExcessCpf_) {
            if (id >= cpfYear_.size()) cpfYear_.resize(id + 1);
            std::vector<TDataModule2::PeriodSums>& mine = cpfYear_[id];
            if (mine.empty()) mine.reserve(12);
            // An employee's records mostly come period by period: the latest period is tried first.
            auto at = std::find_if(mine.rbegin(), mine.rend(), [p](const auto& s) { return s.period == p; });
            TDataModule2::PeriodSums& c =
                at != mine.rend() ? *at : mine.emplace_back(TDataModule2::PeriodSums{std::string(p), {}, {}, {}, {}, {}});
            c.ow += q.Fields(5).AsCurrency();
            c.aw += q.Fields(6).AsCurrency();
            c.paid += q.Fields(10).AsCurrency();
            c.ee += q.Fields(11).AsCurrency();
            c.er += q.Fields(12).AsCurrency();
        }
        if (!isOurs) continue;
        if (id >= ytd_.size()) {
            ytd_.resize(id + 1);
            hasYtd_.resize(id + 1, 0);
        }
        hasYtd_[id] = 1;
        ytd_[id].volEmpee += q.Fields(3).AsCurrency();
        ytd_[id].volEmper += q.Fields(4).AsCurrency();
        ytd_[id].cpfOwWage += q.Fields(5).AsCurrency();
        ytd_[id].cpfAwWage += q.Fields(6).AsCurrency();
    }
    q.Close();
    if (laterBonus_.empty()) return;

    // The later bonus records' headers, one look-up each on the header's key.
    q.SetSql("SELECT COMPANY FROM P_HTRX WHERE PERIOD = :PERIOD AND CYCLE = :CYCLE AND EMPCODE = :EMPCODE");
    q.SetUniDirectional(true);
    for (const auto& [line, cycle] : laterBonus_) {
        if (cycle.size() != 1) continue;
        q.Close();
        q.ParamByName("PERIOD").SetAsString(periods_.Text(line.period));
        q.ParamByName("CYCLE").SetAsString(cycle);
        q.ParamByName("EMPCODE").SetAsString(emps_.Text(line.emp));
        q.Open();
        if (!q.Eof() && q.Fields(0).AsText() == p_.company) bonusLines_.push_back(line);
    }
    q.Close();
    laterBonus_.clear();
}

// Per employee in number order, as the queries return them.
void PayrollReader::Group()
{
    const std::vector<uint32_t> empRank = emps_.Ranks(), periodRank = periods_.Ranks(), codeRank = y_.codes.Ranks();
    GroupHeaderSums(empRank);
    GroupPayItems(empRank, periodRank, codeRank);
    GroupBonus(empRank, periodRank);
    GroupOtAndShift(empRank, codeRank);
}

void PayrollReader::GroupHeaderSums(const std::vector<uint32_t>& empRank)
{
    std::vector<uint32_t> byNumber(emps_.size());
    for (uint32_t id = 0; id < byNumber.size(); ++id) byNumber[empRank[id]] = id;
    for (uint32_t id : byNumber) {
        const std::string& no = emps_.Text(id);
        if (id < hasHtrx_.size() && hasHtrx_[id]) {
            htrx_[id].company = p_.company;
            htrx_[id].empCode = no;
            y_.HtrxRows.Add(no, htrx_[id]);
        }
        if (id < hasConvert_.size() && hasConvert_[id]) {
            convert_[id].empCode = no;
            y_.HtrxConvertRows.Add(no, convert_[id]);
        }
        if (id < hasYtd_.size() && hasYtd_[id]) y_.YtdRows.Add(no, ytd_[id]);
    }
    y_.excessCpfYear.reset();
    if (yearForExcessCpf_) {
        TDataModule2::YearRows year;
        year.reserve(cpfYear_.size());
        for (uint32_t id = 0; id < cpfYear_.size(); ++id) {
            std::vector<TDataModule2::PeriodSums>& mine = cpfYear_[id];
            if (mine.empty()) continue;
            // In period order, text compared byte-wise as the database orders it.
            std::sort(mine.begin(), mine.end(), [](const auto& a, const auto& b) { return a.period < b.period; });
            year.emplace(emps_.Text(id), std::move(mine));
        }
        y_.excessCpfYear = std::move(year);
    }
}

void PayrollReader::GroupPayItems(const std::vector<uint32_t>& empRank, const std::vector<uint32_t>& periodRank,
                                  const std::vector<uint32_t>& codeRank)
{
    std::vector<Line>& items = items_;
    std::stable_sort(items.begin(), items.end(), [&](const Line& a, const Line& b) {
        if (a.emp != b.emp) return empRank[a.emp] < empRank[b.emp];
        if (a.period != b.period) return periodRank[a.period] < periodRank[b.period];
        return codeRank[a.code] < codeRank[b.code];
    });
    std::vector<std::pair<uint32_t, Currency>> perCode;  // one employee's company lines per code
    uint32_t mosq = UINT32_MAX;
    for (uint32_t code = 0; code < y_.codes.size(); ++code)
        if (y_.codes.Text(code) == kMosqCategory) mosq = code;
    for (size_t i = 0; i < items.size();) {
        const uint32_t emp = items[i].emp;
        perCode.clear();
        for (; i < items.size() && items[i].emp == emp;) {
            const uint32_t period = items[i].period, code = items[i].code;
            Currency sum;
            for (; i < items.size() && items[i].emp == emp && items[i].period == period && items[i].code == code; ++i)
                sum += items[i].amount;
            y_.Allw2Rows.Add(emps_.Text(emp), PayItemSum{PeriodNumber(periods_.Text(period)), code, sum});
            if (code == mosq) y_.mosqMonths.push_back(MosqMonth{emps_.Text(emp), periods_.Text(period), sum});
            perCode.emplace_back(code, sum);
        }
        std::stable_sort(perCode.begin(), perCode.end(),
                         [&](const auto& a, const auto& b) { return codeRank[a.first] < codeRank[b.first]; });
        for (size_t k = 0; k < perCode.size();) {
            const uint32_t code = perCode[k].first;
            Currency sum;
            for (; k < perCode.size() && perCode[k].first == code; ++k) sum += perCode[k].second;
            y_.AllwRows.Add(emps_.Text(emp), PayItemSum{0, code, sum});
        }
    }
}

void PayrollReader::GroupBonus(const std::vector<uint32_t>& empRank, const std::vector<uint32_t>& periodRank)
{
    std::vector<BonusLine>& lines = bonusLines_;
    std::stable_sort(lines.begin(), lines.end(), [&](const BonusLine& a, const BonusLine& b) {
        if (a.emp != b.emp) return empRank[a.emp] < empRank[b.emp];
        return periodRank[a.period] < periodRank[b.period];
    });
    for (size_t i = 0; i < lines.size();) {
        const BonusLine& first = lines[i];
        BonusPSum sum{PeriodNumber(periods_.Text(first.period)), {}, {}, {}};
        for (; i < lines.size() && lines[i].emp == first.emp && lines[i].period == first.period; ++i) {
            sum.bonusP += lines[i].bonusP;
            sum.bonusPee += lines[i].bonusPee;
            sum.bonusPer += lines[i].bonusPer;
        }
        y_.BonusPRows.Add(emps_.Text(first.emp), sum);
    }
}

void PayrollReader::GroupOtAndShift(const std::vector<uint32_t>& empRank, const std::vector<uint32_t>& codeRank)
{
    auto byEmpThen = [&](auto second) {
        return [&, second](const Line& a, const Line& b) {
            if (a.emp != b.emp) return empRank[a.emp] < empRank[b.emp];
            return second(a) < second(b);
        };
    };
    std::stable_sort(ot_.begin(), ot_.end(), byEmpThen([&](const Line& l) { return codeRank[l.code]; }));
    for (size_t i = 0; i < ot_.size();) {
        const Line& first = ot_[i];
        Currency sum;
        for (; i < ot_.size() && ot_[i].emp == first.emp && ot_[i].code == first.code; ++i) sum += ot_[i].amount;
        y_.OtRows.Add(emps_.Text(first.emp), PayItemSum{0, first.code, sum});
    }
    std::stable_sort(shift_.begin(), shift_.end(),
                     byEmpThen([](const Line& l) { return static_cast<int32_t>(l.period); }));
    for (size_t i = 0; i < shift_.size();) {
        const Line& first = shift_[i];
        Currency sum;
        for (; i < shift_.size() && shift_[i].emp == first.emp && shift_[i].period == first.period; ++i)
            sum += shift_[i].amount;
        y_.ShiftRows.Add(emps_.Text(first.emp), ShiftSum{static_cast<int32_t>(first.period), sum});
    }
}

}  // namespace

void ReadPayrollYear(db::Connection& conn, const PayrollPeriods& periods, PayrollYear& year, run::Reporter& reporter)
{
    year.Clear();
    // The year's payroll is most of what the company file holds.
    db::LargeRunScope large(conn);
    PayrollReader reader(conn, periods, year, reporter);
    reader.ReadHeaders();
    reader.ReadPayItems();
    reader.ReadOtLines();
    reader.ReadShiftLines();
    reader.ReadCpfRecords();
    reader.Group();
}

}  // namespace computation
