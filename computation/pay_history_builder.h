// The pay-history builder: one employee's payroll history over the chosen
// range of periods turned into his P_HIST1 rows (computation/pay_history_table.h).
//
// For every pay header (P_HTRX summed per company, employee, period and pay
// cycle) each pay item's value goes into the month slot of its period: slot k
// belongs to the k-th of the twelve report periods P1..P12 that begin with the
// first chosen period. The item's row sums all cycles and companies of a
// period into its month. Items, in the order of their keys:
//   " 1".." 6" basic, no-pay leave, overtime, shift and rest-day amounts;
//   each allowance or deduction code (a leading "-" keyed "_");
//   "z00".."zzz24" wages, CPF, net pay, the CPF wage split of YTDEMPL, levies
//   and leave taken;
//   "zzz3"/"zzz4"/"~AS"/"~OT"/"~SF"/"~RD" + n: the detail lines (no-pay days
//   and hours, absences, overtime hours, shifts, rest days), one row per type
//   of line, n counting the types in the order the employee's history first
//   shows them: two overtime rates never add into one row, and a second pay
//   cycle's lines add into the rows of their own types;
//   "zzz25".."zzzz27" the bonuses of the basis year and of the year of
//   assessment, whatever the range; a bonus of a period outside the range is
//   shown in the range's last month rather than dropped.
// Portrait rows are split into halves (ID "1": P1..P6, ID "2": P7..P12) with
// the month labels by position and the half's total in YTD07; landscape rows
// hold the twelve months and their total in DEC.
//
// Plain computation over values the run has read; it knows no database.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "computation/pay_history_table.h"
#include "platform/core/currency.h"

namespace computation {

enum class PayHistoryLayout { Portrait = 0, Landscape = 1 };

// The twelve report periods from the first one (YYYYMM) on, rolling from
// month 12 into month 1 of the next year.
using PayHistoryPeriods = std::array<std::string, 12>;
PayHistoryPeriods BuildPeriodList(const std::string& fromPeriod);

// Whether a text is a period "YYYYMM" with a month from 01 to 12.
bool IsPayPeriod(const std::string& period);
// The months from the first to the last period, both counted: (y2 x 12 + m2)
// - (y1 x 12 + m1) + 1; negative when the last comes first. Both must pass
// IsPayPeriod.
int PeriodSpan(const std::string& fromPeriod, const std::string& toPeriod);

// The detail line families, in the order the builder writes them.
enum class PayHistoryFamily { NoPayDays, NoPayHours, Absences, Overtime, Shifts, RestDays };
inline constexpr int kPayHistoryFamilies = 6;
// The key prefix of a family ("zzz3", "zzz4", "~AS", "~OT", "~SF", "~RD").
const char* FamilyKeyPrefix(PayHistoryFamily f);

struct PayHistoryLine {
    std::string type;  // the line's printed type or description
    core::Currency value;
};

// One pay header of the employee: P_HTRX summed per company, period and cycle,
// with its detail lines and, when YTDEMPL has rows of the period and cycle,
// their CPF wage sums.
struct PayHistoryPayRow {
    std::string period, cycle, company;
    core::Currency basic, totalNpl, otAmt, shiftAmt, restAmt;
    core::Currency grossWage, cpfWage, cpfEmpee, nettWage, cpfEmper, totalCpf;
    core::Currency anlvBal, fwl, sdf, sickLvCur, anLvCur;
    bool hasYtd = false;
    core::Currency cpfOwWage, cpfAwWage, actualAwPaid;
    std::vector<PayHistoryLine> allowances;  // type = ALLW_DED_CODE
    std::array<std::vector<PayHistoryLine>, kPayHistoryFamilies> lines;
};

// EMPBONUS summed per period.
struct PayHistoryBonus {
    std::string period;
    core::Currency bonus, employeeCpf, employerCpf;
};

struct EmployeePayHistory {
    std::string empNo;
    std::vector<PayHistoryPayRow> pay;       // in period and cycle order
    std::vector<PayHistoryBonus> bonuses;    // of the basis year and the year of assessment, in period order
};

struct PayHistorySetting {
    PayHistoryPeriods periods;
    PayHistoryLayout layout = PayHistoryLayout::Landscape;
    std::string basisYear = "2013";
    std::string assessmentYear = "2014";
    std::string subCompanyCode;  // not empty: pay headers of other companies add nothing
    // ALLOWNCE descriptions of the basis year, by code.
    std::map<std::string, std::string> allowanceDesc;
};

class PayHistoryBuilder {
public:
    explicit PayHistoryBuilder(PayHistorySetting setting);

    // The employee's rows in key order (ID, ALW_CODE); their userId is empty.
    std::vector<PayHistoryRow> BuildEmployeePayHistory(const EmployeePayHistory& emp);

    const PayHistorySetting& Setting() const { return s_; }

private:
    using Key = std::pair<std::string, std::string>;  // ID, ALW_CODE
    // Keys compared byte-wise, looked up without a copy of their texts.
    struct KeyLess {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const
        {
            const int id = std::string_view(a.first).compare(std::string_view(b.first));
            return id != 0 ? id < 0 : std::string_view(a.second) < std::string_view(b.second);
        }
    };

    void ClearMonthTotals() { totals_.fill(core::Currency()); }
    // Slot 1..12 of a period among P1..P12; 0 for none.
    int SlotOf(const std::string& period) const;
    void AccumulatePayItem(const std::string& period, core::Currency value);
    bool AnyTotal() const;
    PayHistoryRow& FindOrInsert(std::string_view id, std::string_view code, std::string_view desc);
    // The pay row whose items are added next: its period's slot and half.
    void StartPayRow(const std::string& period);
    // A pay item of the pay row begun: a value that rounds to zero, or a
    // period outside the range, writes nothing.
    void PutPayItem(std::string_view code, std::string_view desc, core::Currency value);
    // The totals (and the portrait's "Y-T-D" label) of every row, once all is added.
    void FinishRows();
    void WriteLandscapeItemRow(const std::string& period);
    void WritePortraitItemRow(const std::string& period);
    void WriteBonusItemRow(const std::string& period);
    void WriteAllowanceItems(const PayHistoryPayRow& row);
    void WriteDetailLineItems(PayHistoryFamily family, const PayHistoryPayRow& row);
    void WriteBonusItems(const std::vector<PayHistoryBonus>& bonuses, const std::string& year, const char* keyPrefix);

    PayHistorySetting s_;
    std::array<core::Currency, 12> totals_{};  // MonthTotals
    std::string empNo_;
    std::string itemCode_, itemDesc_;  // the current item's key and description
    std::map<Key, PayHistoryRow, KeyLess> rows_;
    int slot_ = 0;          // of the pay row begun
    const char* half_ = "1";  // of the pay row begun (portrait)
    // The types of each detail family in the order the employee's history shows them.
    std::array<std::vector<std::string>, kPayHistoryFamilies> types_;
    bool bonusMode_ = false;
};

// The half-year pass of the portrait layout over one employee's rows as the
// builder gives them (in key order; span S of the run, 1 to 12): every row
// "1" gets its labels up to S ("JAN" always), "Y-T-D" and its half's total in
// YTD07; when S > 6 its row "2" (made when missing) gets the labels of slots
// 7..S and the total of the range so far. The rows stay in key order.
void BuildHalfYearTotals(std::vector<PayHistoryRow>& employeeRows, int span);

}  // namespace computation
