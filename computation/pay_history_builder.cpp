/*
 * Turns one employee's pay headers and bonuses into P_HIST1 rows held in a map keyed by (ID,
 * ALW_CODE), so the rows come out sorted by ID and then by byte-wise item code, whatever order the
 * items were added in. BuildEmployeePayHistory resets the per-employee state. For each pay header,
 * StartPayRow fixes the slot and half that every PutPayItem of that header uses. Bonuses take
 * another path: each one is added to the month buffer by AccumulatePayItem and written by a
 * Write*ItemRow. FinishRows sets the totals last. BuildHalfYearTotals later completes the portrait
 * halves over the vector that is returned.
 */
#include "computation/pay_history_builder.h"

#include <algorithm>
#include <iterator>
#include <tuple>
#include <utility>

namespace computation {

namespace {

using core::Currency;

// Month labels go by position within a half: a portrait row labels its first slot JAN, whatever
// the real month of P1 is.
const char* const kFirstHalf[6] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN"};
const char* const kSecondHalf[6] = {"JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr const char* kYearToDate = "Y-T-D";
constexpr size_t kDescWidth = 30;  // ALW_DESC, in characters

// Reads n decimal digits from `from` and checks nothing, so callers must pass digits there, such
// as text that IsPayPeriod accepted. For example, Digits("202311", 4, 2) gives 11.
int Digits(const std::string& s, size_t from, size_t n)
{
    int v = 0;
    for (size_t i = from; i < from + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
}

// The first `width` characters of a UTF-8 text, as the column keeps it.
std::string CutToWidth(const std::string& s, size_t width)
{
    // Counts only lead bytes and skips continuation bytes (10xxxxxx). It cuts just before the lead
    // byte of character width+1, so a multibyte character is never split. For example, "ÉCOLE" cut
    // to 3 returns its first four bytes, "ÉCO". A text of width characters or fewer comes back
    // whole.
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (chars++ == width) return s.substr(0, i);
    }
    return s;
}

// Sums the first n months: 6 for a portrait half, 12 for a landscape row.
Currency SumOf(const std::array<Currency, 12>& v, int n)
{
    Currency sum;
    for (int i = 0; i < n; ++i) sum += v[i];
    return sum;
}

}  // namespace

// For example, "202311" gives 202311, 202312, then 202401 through 202410. The month rolls over
// before it is formatted, and a one-digit month gets a leading zero, so every period compares as
// six-digit text.
PayHistoryPeriods BuildPeriodList(const std::string& fromPeriod)
{
    PayHistoryPeriods p;
    int year = Digits(fromPeriod, 0, 4);
    int month = Digits(fromPeriod, 4, 2);
    for (int k = 0; k < 12; ++k) {
        if (month > 12) {
            month = 1;
            ++year;
        }
        p[k] = std::to_string(year) + (month < 10 ? "0" : "") + std::to_string(month);
        ++month;
    }
    return p;
}

// Accepts six ASCII digits with a month from 01 to 12; the year is not limited. Passing this check
// is what makes Digits and PeriodSpan safe to call on the text.
bool IsPayPeriod(const std::string& period)
{
    if (period.size() != 6) return false;
    for (char c : period)
        if (c < '0' || c > '9') return false;
    const int month = Digits(period, 4, 2);
    return month >= 1 && month <= 12;
}

// Counts both ends: 202311 to 202402 is (24288 + 2) - (24276 + 11) + 1 = 4.
int PeriodSpan(const std::string& fromPeriod, const std::string& toPeriod)
{
    return (Digits(toPeriod, 0, 4) * 12 + Digits(toPeriod, 4, 2)) -
           (Digits(fromPeriod, 0, 4) * 12 + Digits(fromPeriod, 4, 2)) + 1;
}

const char* FamilyKeyPrefix(PayHistoryFamily f)
{
    // The prefix decides where a family's rows sort. zzz3 and zzz4 come after zzz24 through zzz27
    // but before zzzz25. The ~ prefixes come after every z key, because ~ is above z byte-wise.
    switch (f) {
    case PayHistoryFamily::NoPayDays: return "zzz3";
    case PayHistoryFamily::NoPayHours: return "zzz4";
    case PayHistoryFamily::Absences: return "~AS";
    case PayHistoryFamily::Overtime: return "~OT";
    case PayHistoryFamily::Shifts: return "~SF";
    case PayHistoryFamily::RestDays: return "~RD";
    }
    return "";
}

PayHistoryBuilder::PayHistoryBuilder(PayHistorySetting setting) : s_(std::move(setting)) {}

// A linear scan that needs an exact text match; it returns 1..12, or 0 for none.
int PayHistoryBuilder::SlotOf(const std::string& period) const
{
    for (int k = 0; k < 12; ++k)
        if (s_.periods[k] == period) return k + 1;
    return 0;
}

// Only the bonus path calls this. It adds one rounded value into the month buffer that the
// Write*ItemRow methods read. In bonus mode, a period outside P1..P12 that falls in the basis or
// assessment year lands in slot 12. Any other period outside the range is dropped.
void PayHistoryBuilder::AccumulatePayItem(const std::string& period, Currency value)
{
    int slot = SlotOf(period);
    // A bonus of the two years outside the range is kept for the range's last month.
    if (slot == 0 && bonusMode_) {
        const std::string year = period.substr(0, 4);
        if (year == s_.basisYear || year == s_.assessmentYear) slot = 12;
    }
    if (slot > 0) totals_[slot - 1] += value.rounded(4);
}

// Reports whether the buffer holds anything nonzero, so a bonus that rounds to zero gets no row.
bool PayHistoryBuilder::AnyTotal() const
{
    for (const Currency& c : totals_)
        if (!c.isZero()) return true;
    return false;
}

// Looks up a string_view pair through the transparent KeyLess, so a hit copies no text. The
// employee number, key and cut description are set only when the row is created, so the first
// description seen for a key is the one kept.
PayHistoryRow& PayHistoryBuilder::FindOrInsert(std::string_view id, std::string_view code, std::string_view desc)
{
    auto it = rows_.find(std::pair<std::string_view, std::string_view>(id, code));
    if (it == rows_.end()) {
        it = rows_.emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(std::string(id), std::string(code)),
                                std::forward_as_tuple());
        it->second.empCode = empNo_;
        it->second.id = std::string(id);
        it->second.alwCode = std::string(code);
        it->second.alwDesc = CutToWidth(std::string(desc), kDescWidth);
    }
    return it->second;
}

void PayHistoryBuilder::StartPayRow(const std::string& period)
{
    // Every PutPayItem of this header uses these values; slot 0 makes them all write nothing.
    // Comparing the half as text works because all periods are six digits.
    slot_ = SlotOf(period);
    // The half by the period against P6, as text.
    half_ = period > s_.periods[5] ? "2" : "1";
}

// A landscape row keeps month k in ytd[k-1]. A portrait row keeps slot k at its position within
// the half: slot 8 goes to row "2", position 2, labelled AUG.
void PayHistoryBuilder::PutPayItem(std::string_view code, std::string_view desc, Currency value)
{
    if (slot_ == 0) return;
    const Currency v = value.rounded(4);
    if (v.isZero()) return;
    if (s_.layout == PayHistoryLayout::Landscape) {
        FindOrInsert(kPayHistoryLandscapeId, code, desc).ytd[slot_ - 1] += v;
        return;
    }
    PayHistoryRow& row = FindOrInsert(half_, code, desc);
    const int pos = slot_ <= 6 ? slot_ : slot_ - 6;
    row.ytd[pos - 1] += v;
    row.desc[pos - 1] = slot_ <= 6 ? kFirstHalf[pos - 1] : kSecondHalf[pos - 1];
}

// A landscape row's twelve-month total goes into month[11]. A portrait row only sums its own six
// months here; BuildHalfYearTotals later adds the first half into row "2".
void PayHistoryBuilder::FinishRows()
{
    for (auto& [key, row] : rows_) {
        if (s_.layout == PayHistoryLayout::Landscape) {
            row.month[11] = SumOf(row.ytd, 12);
        } else {
            row.desc[6] = kYearToDate;
            row.ytd[6] = SumOf(row.ytd, 6);
        }
    }
}

// Bonus path: adds the month buffer into the item's one landscape row. The total is recomputed on
// every call, and again by FinishRows.
void PayHistoryBuilder::WriteLandscapeItemRow(const std::string& period)
{
    PayHistoryRow& row = FindOrInsert(kPayHistoryLandscapeId, itemCode_, itemDesc_);
    if (const int k = SlotOf(period); k > 0) row.ytd[k - 1] += totals_[k - 1];
    else if (bonusMode_) row.ytd[11] += totals_[11];  // outside the range: the last month
    row.month[11] = SumOf(row.ytd, 12);
}

// WriteBonusItemRow calls this for slots 1..11 only.
void PayHistoryBuilder::WritePortraitItemRow(const std::string& period)
{
    // The half by the period against P6, as text.
    const std::string id = period > s_.periods[5] ? "2" : "1";
    PayHistoryRow& row = FindOrInsert(id, itemCode_, itemDesc_);
    if (const int k = SlotOf(period); k > 0) {
        const int pos = k <= 6 ? k : k - 6;
        row.ytd[pos - 1] += totals_[k - 1];
        row.desc[pos - 1] = k <= 6 ? kFirstHalf[pos - 1] : kSecondHalf[pos - 1];
    }
    row.desc[6] = kYearToDate;
    row.ytd[6] = SumOf(row.ytd, 6);
}

// Slot 12 and bonuses from outside the range share one place. AccumulatePayItem put both into
// totals_[11], which is added at position 6 of row "2" with the label DEC.
void PayHistoryBuilder::WriteBonusItemRow(const std::string& period)
{
    const int k = SlotOf(period);
    if (k >= 1 && k <= 11) {
        WritePortraitItemRow(period);
        return;
    }
    // P12, or a period outside the range: the last month, position 6 of row "2".
    PayHistoryRow& row = FindOrInsert("2", itemCode_, itemDesc_);
    row.ytd[5] += totals_[11];
    row.desc[5] = kSecondHalf[5];
    row.desc[6] = kYearToDate;
    row.ytd[6] = SumOf(row.ytd, 6);
}

// Three key forms change. A found code starting with '-' becomes '_' plus at most the next seven
// characters, so "-LOAN" becomes "_LOAN". A code starting with '$' or '@$' keeps its key and puts
// that prefix in front of the description. A code with no description for the basis year is still
// written, described as "<code> Code Not found".
void PayHistoryBuilder::WriteAllowanceItems(const PayHistoryPayRow& row)
{
    for (const PayHistoryLine& line : row.allowances) {
        if (slot_ == 0 || line.value.rounded(4).isZero()) continue;  // writes nothing
        std::string key = line.type;
        std::string desc;
        const auto found = s_.allowanceDesc.find(key);
        if (found != s_.allowanceDesc.end()) {
            desc = found->second;
            if (!key.empty() && key[0] == '-') key = "_" + key.substr(1, 7);
            else if (!key.empty() && key[0] == '$') desc = "$" + desc;
            else if (key.size() >= 2 && key[0] == '@' && key[1] == '$') desc = key.substr(0, 2) + desc;
        } else {
            desc = key + " Code Not found";
        }
        PutPayItem(key, desc, line.value);
    }
}

void PayHistoryBuilder::WriteDetailLineItems(PayHistoryFamily family, const PayHistoryPayRow& row)
{
    // f indexes both the header's line arrays and types_, so the enum order must match the order
    // of the line arrays.
    const int f = static_cast<int>(family);
    std::vector<std::string>& types = types_[f];
    for (const PayHistoryLine& line : row.lines[f]) {
        // The row of the line's type: the same type adds into one row in every
        // month and cycle, another type has a row of its own. A type is
        // numbered where it first shows, whether or not its value counts.
        auto it = std::find(types.begin(), types.end(), line.type);
        if (it == types.end()) it = types.insert(types.end(), line.type);
        if (slot_ == 0 || line.value.rounded(4).isZero()) continue;
        // For example, the second overtime type seen gets the key "~OT2", described by the type's
        // text.
        PutPayItem(FamilyKeyPrefix(family) + std::to_string(it - types.begin() + 1), line.type, line.value);
    }
}

// Makes three passes over the same bonuses, one per column, with keys prefix+25, 26 and 27 and
// descriptions "BONUSP …" followed by the year. Each bonus of the year is accumulated and written
// on its own, with the buffer cleared around it. Two bonuses of one row therefore add up in the
// row's ytd, not in the buffer.
void PayHistoryBuilder::WriteBonusItems(const std::vector<PayHistoryBonus>& bonuses, const std::string& year,
                                        const char* keyPrefix)
{
    const std::string prefix = keyPrefix;
    struct Pass {
        const char* code;
        const char* desc;
        Currency PayHistoryBonus::*column;
    } passes[] = {{"25", "BONUSP ", &PayHistoryBonus::bonus},
                  {"26", "BONUSP CPF EMPLOYEE ", &PayHistoryBonus::employeeCpf},
                  {"27", "BONUSP CPF EMPLOYER ", &PayHistoryBonus::employerCpf}};
    for (const Pass& pass : passes) {
        ClearMonthTotals();
        for (const PayHistoryBonus& b : bonuses) {
            // Skips bonuses of the other year, which the other call handles; the reader supplies
            // both years together.
            if (b.period.compare(0, 4, year) != 0) continue;
            itemCode_ = prefix + pass.code;
            itemDesc_ = pass.desc + year;
            AccumulatePayItem(b.period, b.*pass.column);
            if (AnyTotal()) {
                if (s_.layout == PayHistoryLayout::Landscape) WriteLandscapeItemRow(b.period);
                else WriteBonusItemRow(b.period);
            }
            ClearMonthTotals();
        }
    }
}

std::vector<PayHistoryRow> PayHistoryBuilder::BuildEmployeePayHistory(const EmployeePayHistory& emp)
{
    // Every per-employee member is reset here, so one builder serves all the employees of a run in
    // turn.
    rows_.clear();
    for (auto& t : types_) t.clear();
    empNo_ = emp.empNo;
    bonusMode_ = false;
    ClearMonthTotals();

    for (const PayHistoryPayRow& r : emp.pay) {
        // An empty company code takes every header; otherwise only that company's headers are
        // used.
        if (!s_.subCompanyCode.empty() && r.company != s_.subCompanyCode) continue;
        StartPayRow(r.period);
        PutPayItem(" 1", "Total Basic Salary", r.basic);
        PutPayItem(" 2", "Total No Pay Leave", r.totalNpl);
        PutPayItem(" 4", "Total OT", r.otAmt);
        PutPayItem(" 5", "Tot. Shift Prem.", r.shiftAmt);
        PutPayItem(" 6", "Total RestDay", r.restAmt);
        WriteAllowanceItems(r);
        PutPayItem("z00", "Gross Wages", r.grossWage);
        PutPayItem("z01", "CPF Wages", r.cpfWage);
        PutPayItem("z02", "Employee CPF", r.cpfEmpee);
        PutPayItem("zzz", "Net Pay", r.nettWage);
        PutPayItem("zzz1", "Employer CPF", r.cpfEmper);
        PutPayItem("zzz2", "Total CPF", r.totalCpf);
        // The CPF wage split exists only for headers that have YTDEMPL rows; other headers get no
        // zzz201..zzz204 rows.
        if (r.hasYtd) {
            PutPayItem("zzz201", "CPF Ordinary Wages", r.cpfOwWage);
            PutPayItem("zzz202", "CPF Additional Wages", r.cpfAwWage);
            PutPayItem("zzz203", "Actual Additional Wages", r.actualAwPaid);
            PutPayItem("zzz204", "MediSave", r.anlvBal);
        }
        PutPayItem("zzz21", "FWL", r.fwl);
        PutPayItem("zzz22", "SDF", r.sdf);
        PutPayItem("zzz23", "Sick leave taken ", r.sickLvCur);
        PutPayItem("zzz24", "Annual leave taken ", r.anLvCur);
        for (int f = 0; f < kPayHistoryFamilies; ++f) WriteDetailLineItems(static_cast<PayHistoryFamily>(f), r);
    }

    // Only bonuses go through AccumulatePayItem and WriteLandscapeItemRow, where bonusMode_ sends
    // periods outside the range to the last month. It is cleared again before the next employee.
    bonusMode_ = true;
    WriteBonusItems(emp.bonuses, s_.basisYear, "zzz");
    WriteBonusItems(emp.bonuses, s_.assessmentYear, "zzzz");
    bonusMode_ = false;
    FinishRows();

    std::vector<PayHistoryRow> out;
    out.reserve(rows_.size());
    // Rows are moved out in map order, so the vector is in (ID, ALW_CODE) order. The moved-from
    // map is then cleared.
    for (auto& [key, row] : rows_) out.push_back(std::move(row));
    rows_.clear();
    return out;
}

void BuildHalfYearTotals(std::vector<PayHistoryRow>& rows, int span)
{
    // The builder's rows of one employee come in key order: every row "1",
    // then every row "2", each by item code; one walk pairs them.
    const auto firstEnd = std::partition_point(rows.begin(), rows.end(), [](const PayHistoryRow& r) { return r.id == "1"; });
    // Rows [0, firstCount) are the first halves and [firstCount, oldCount) the builder's second
    // halves. Both runs are sorted by item code, so j only moves forward.
    const size_t firstCount = static_cast<size_t>(firstEnd - rows.begin());
    const size_t oldCount = rows.size();
    // Missing second halves are collected separately, because inserting into rows during the walk
    // would move the rows that `first`, `second` and j point into.
    std::vector<PayHistoryRow> made;  // second halves that were missing
    made.reserve(span > 6 ? firstCount : 0);
    size_t j = firstCount;
    for (size_t i = 0; i < firstCount; ++i) {
        PayHistoryRow& first = rows[i];
        first.desc[0] = kFirstHalf[0];
        for (int pos = 2; pos <= 6; ++pos)
            if (span >= pos) first.desc[pos - 1] = kFirstHalf[pos - 1];
        first.desc[6] = kYearToDate;
        first.ytd[6] = SumOf(first.ytd, 6);
        // Carries the rounded first-half total into row "2", so YTD07 there shows the range so
        // far. For example, 600 in the first half plus 50 in JUL gives 650.
        const Currency half = first.ytd[6].rounded(4);
        while (j < oldCount && rows[j].alwCode < first.alwCode) ++j;
        PayHistoryRow* second = j < oldCount && rows[j].alwCode == first.alwCode ? &rows[j] : nullptr;
        if (span <= 6) {
            // No second half in the range; a bonus the builder put after it
            // still totals the whole range.
            if (second) second->ytd[6] = SumOf(second->ytd, 6) + half;
            continue;
        }
        if (!second) {
            PayHistoryRow& r = made.emplace_back();
            r.userId = first.userId;
            r.empCode = first.empCode;
            r.id = "2";
            r.alwCode = first.alwCode;
            r.alwDesc = first.alwDesc;
            second = &r;
        }
        for (int slot = 7; slot <= 12; ++slot)
            if (span >= slot) second->desc[slot - 7] = kSecondHalf[slot - 7];
        second->desc[6] = kYearToDate;
        second->ytd[6] = SumOf(second->ytd, 6) + half;
    }
    if (made.empty()) return;
    // The second halves made join those the builder wrote, by item code.
    rows.insert(rows.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    // The made rows follow the first halves' code order, so one merge with the builder's second
    // halves restores key order. No code appears twice, because a row is made only when it is
    // missing.
    std::inplace_merge(rows.begin() + static_cast<std::ptrdiff_t>(firstCount),
                       rows.begin() + static_cast<std::ptrdiff_t>(oldCount), rows.end(),
                       [](const PayHistoryRow& a, const PayHistoryRow& b) { return a.alwCode < b.alwCode; });
}

}  // namespace computation
