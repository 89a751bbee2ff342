// The year's payroll of one company as the IR8A build reads it: each payroll
// table of the periods read once and summed per employee in memory.
//
// The payroll queries of the build join every pay line to its pay header to
// keep the company's lines, then group them. Run as statements that costs a
// header look-up per line and a sort per query; the reader instead reads each
// table once, in the order the engine finds cheapest, keeps the keys of the
// company's headers, and sums per employee here. The sums are those of the
// queries: a line counts for the company when a header of the same period,
// cycle and employee is the company's (NULL never matches).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "computation/data_module2.h"
#include "computation/employee_rows.h"
#include "computation/mosque_fund.h"
#include "computation/text_ids.h"
#include "platform/core/currency.h"

namespace db {
class Connection;
}
namespace run {
class Reporter;
}

namespace computation {

// Year sums of one employee's pay headers (wwQueryHTRX), the ones the build reads.
struct HtrxSums {
    std::string company, empCode;
    core::Currency basic, totalNpl, cpfEmpee, restAmt, mso, shiftAmt, otAmt;
};

// Year sums of one employee's CPF records (wwQueryYTDEMPL).
struct YtdSums {
    core::Currency volEmpee, volEmper, cpfOwWage, cpfAwWage;
};

// A pay item (or OT type) sum. `code` indexes the run's code table; `period`
// is YYYYMM as a number, 0 where the query sums the whole range.
struct PayItemSum {
    int32_t period = 0;
    uint32_t code = 0;
    core::Currency amount;
};

struct ShiftSum {
    int64_t status = 0;
    core::Currency amount;
};

// BONUSP columns of one employee and period (wwQueryAllw2, kind "1").
struct BonusPSum {
    int32_t period = 0;
    core::Currency bonusP, bonusPee, bonusPer;
};

// What the reader reads: the company's lines of these periods.
struct PayrollPeriods {
    std::string company;                // COMPANY of the pay headers; the main company's carry none
    int basisYear = 0;
    std::string firstPeriod, lastPeriod;  // of the pay items, headers and CPF records
    std::string otStartPeriod;           // OT and shift lines from here to December
    bool converted = false;              // history converted up to convertPeriod
    std::string convertPeriod;

    bool operator==(const PayrollPeriods&) const = default;
};

// The grouped payroll rows of the run, per employee in number order.
struct PayrollYear {
    TextIds codes;                          // pay codes and OT types
    EmployeeRows<PayItemSum> AllwRows;      // wwQueryAllw: pay items of the year (period 0)
    EmployeeRows<PayItemSum> Allw2Rows;     // wwQueryAllw2 kind "0": pay items per period
    EmployeeRows<BonusPSum> BonusPRows;     // wwQueryAllw2 kind "1": BONUSP per period, this year and next
    EmployeeRows<PayItemSum> OtRows;        // wwQueryOT (code = OTTYPE)
    EmployeeRows<ShiftSum> ShiftRows;       // wwQueryShift
    EmployeeRows<HtrxSums> HtrxRows;        // wwQueryHTRX (one row per employee)
    EmployeeRows<HtrxSums> HtrxConvertRows; // wwQueryHTRXConvert (SHIFTAMT and OTAMT only)
    EmployeeRows<YtdSums> YtdRows;          // wwQueryYTDEMPL
    // The company's MOSQ deductions per employee and month, in employee then
    // period order (as the mosque-fund regeneration reads them): from the pay
    // items of the periods.
    std::vector<MosqMonth> mosqMonths;
    // The excess-CPF figures' year (every record of the basis year, whatever
    // the company, summed per period), when the periods are the basis year's.
    std::optional<TDataModule2::YearRows> excessCpfYear;

    void Clear();
};

// Reads the payroll of the periods into `year`, telling the progress which
// part it reads. db::Error passes to the caller. Outside a transaction the
// tables are read side by side on connections of one committed state
// (db::SharedRead); inside one,
// on `conn`, so that its own uncommitted rows count.
struct PayrollReadOptions {
    std::function<void(int)> afterReadersBegin{};  // db::SharedRead's hook, for tests
    // On the server, a year with fewer pay headers (by the server's own
    // count) is read on two sessions rather than three.
    int64_t rowsForThirdSession = 150000;
};
// What the reads keep of their large row blocks for the next build's, in
// bytes (for benchmarks; the grouped rows' are core::KeptMappings').
std::size_t KeptReadBytes();

void ReadPayrollYear(db::Connection& conn, const PayrollPeriods& periods, PayrollYear& year, run::Reporter& reporter,
                     const PayrollReadOptions& options = {});

// The same read begun ahead: it starts on readers of its own and runs while
// the caller does other work; Finish waits for it and fills `year`, telling
// the progress (and passes on what failed, the beginning included). Dropped
// unfinished, it stops its readers and waits for them.
class PayrollYearRead {
public:
    PayrollYearRead(db::Connection& conn, const PayrollPeriods& periods, const PayrollReadOptions& options = {});
    ~PayrollYearRead();
    PayrollYearRead(const PayrollYearRead&) = delete;
    PayrollYearRead& operator=(const PayrollYearRead&) = delete;
    const PayrollPeriods& Periods() const;
    void Finish(PayrollYear& year, run::Reporter& reporter);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace computation
