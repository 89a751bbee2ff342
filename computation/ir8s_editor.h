// What the IR8S editor does to the data, without its window: the twelve
// month rows of an employee filled from his year-to-date CPF records (his
// linked earlier number's included, the additional wages corrected by his
// bonus rows under the year's bonus flags), the three blank refund rows, the
// period checks of a month row and the checks of a refund row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "platform/run/reporter.h"

namespace db {
class Connection;
class Dataset;
}  // namespace db
namespace shell {
struct TSignInState;
}

namespace computation {

// The number the employee's earlier payroll ran under: EMP_NO1 of the
// EMPMERGE row that names him as EMP_NO2, else his own number.
std::string LinkedEmployeeNo(db::Connection& conn, std::string_view empNo);

// One IR8S month as "New" writes it.
struct IR8SMonth {
    std::string period;     // BasisYear + "MM"
    bool payroll = false;   // the month has year-to-date records; otherwise it is written empty
    core::Currency cpfOwWage, owCpfEmper, owCpfEmpee;
    core::Currency cpfAwWage, awCpfEmper, awCpfEmpee;
};

// The twelve months of the basis year from YTDEMPL of the employee and his
// linked number (pay cycles summed, amounts rounded to cents), each month's
// additional wages corrected by AdjustIR8SBonus.
std::vector<IR8SMonth> IR8SMonthsFromYtd(db::Connection& conn, const shell::TSignInState& state,
                                         std::string_view empNo);

// The correction of a month's additional wages by the employee's EMPBONUS
// rows: a bonus of the basis year, declared under PAID_1997_1998 = "T" and
// not after BONUS_PERIOD, is taken off; any other bonus row is added when
// BONUS_PAID_1999 = "T". December also takes the rows of the following year
// up to December of the assessment year. Without the year's IR8APARA row the
// wages stay as they are.
core::Currency AdjustIR8SBonus(db::Connection& conn, const shell::TSignInState& state, std::string_view empNo,
                               std::string_view period, core::Currency cpfAwWage);

struct NewIR8SOutcome {
    run::Result result = run::Result::Completed;  // Refused: the employee is not one of the user's
    int monthsWritten = 0;  // 0 when he had his January row already
    int refundRowsWritten = 0;  // 3, or 0 when he had refund rows for the year
};

// "New": when the employee has no IR8S row for January of the basis year, the
// twelve months (a month someone else wrote meanwhile is left as it is); when
// he has no refund row for editorYear, three blank ones. Computes first and
// writes in one short transaction, which checks again what is there.
NewIR8SOutcome NewIR8SRows(db::Connection& conn, const shell::TSignInState& state, std::string_view empNo,
                           std::string_view editorYear);

// A month row's period: within the editing year.
bool IR8SPeriodInYear(std::string_view period, std::string_view year);

// One refund row as the checks read it; an empty date is no date.
struct RefundRow {
    core::Currency addWages;
    core::Date fromDate, toDate, payDate;
    core::Currency eeInt, eeRefund, erInt, erRefund;
    core::Date refundEeDate, refundErDate;

    static RefundRow From(db::Dataset& row);
};

// The messages the refund checks show for a row, in their order; the row is
// posted whatever they say.
std::vector<std::string> RefundWarnings(const RefundRow& row, std::string_view editorYear);

}  // namespace computation
