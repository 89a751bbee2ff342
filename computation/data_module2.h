// CPF ceilings and excess CPF: for every employee of the signed-in user, how
// far the additional wages on which CPF was paid in the basis year differ
// from those allowed under the annual CPF wage ceiling, and the employee's and
// employer's CPF on that difference.
//
// The figures of all employees are worked out once, when the module is
// created: the user's employees, one grouped read of the year's YTDEMPL rows
// (per employee and period; or the sums a caller that has read the year hands
// in), the rate tables and the voluntary rates held in memory. wwQuery1's
// calculated fields only look the result up, so scrolling or a Locate over
// twenty thousand rows never repeats the walk. Nothing here writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "computation/cpf_bands.h"
#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "platform/db/query.h"
#include "platform/run/reporter.h"

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

namespace computation {

// The statutory ceilings by kind and period ("YYYYMM", compared as text), in
// dollars: "OWLIMIT" (monthly ordinary wages), "OWAW" (ordinary plus
// additional wages of a year), "OW" (ordinary wages of a year) and "PERCENT".
// The employee's dates matter only for "OWAW" from September to December
// 2011. Any other kind throws std::invalid_argument("Invalid Parameter : " + kind).
// Every caller that needs a ceiling asks here.
core::Currency CpfLimit(std::string_view kind, std::string_view period, core::Date terminationDate = {},
                        core::Date lastPaymentDate = {});

// The excess-CPF figures of one employee.
struct ExcessCpf {
    core::Currency owaw;                 // the year's annual ceiling
    std::optional<core::Currency> cpfMax;  // AW ceiling; only for employees at or above the annual ceiling
    core::Currency variance;             // AW difference (or, after the final adjustment, the CPF difference)
    core::Currency empeeVariance;        // employee CPF on the difference: positive excess, negative short
    core::Currency emperVariance;        // employer CPF on the difference
};

class TDataModule2 {
public:
    // ---- Rows held in memory, exposed for tests and the report -----------------
    struct PeriodSums {
        std::string period;
        core::Currency ow, aw, paid, ee, er;  // ee as stored (negative)
    };
    // The basis year's YTDEMPL rows summed over their cycles: per EMPCODE
    // (exactly as stored), CPFOWWAGE, CPFAWWAGE, ACTUAL_AW_PAID, EMPLOYEECPF
    // and EMPLOYERCPF of each period, in period order.
    using YearRows = std::unordered_map<std::string, std::vector<PeriodSums>>;
    // An employee of the user as the figures need him.
    struct Employee {
        std::string empNo, fundLevy;
        core::Date dob, prApproveDate, terminationDate, lastPaymentDate;
        std::vector<PeriodSums> periods;  // in period order
    };
    // How many service rows the user has: at most as many employees as a list
    // of his employees holds, room to make for it at once (grown row by row,
    // the list is moved into fresh memory at each step).
    static size_t ServiceRowsOf(db::Connection& conn, const std::string& userId);
    // The conditions of the module's list of the user's employees (the
    // statement's lines after its columns), for a caller that would hand its own.
    static std::vector<std::string> EmployeeConditions(const shell::TSignInState& state);

    // Reads the year's figures and opens wwQuery1 (unless the caller reads
    // only Figures()). db::Error from the database passes to the caller. With
    // a reporter the work shows its progress, one step per employee, and the
    // user may stop it: Stopped() then, with no figures and wwQuery1 closed.
    TDataModule2(db::Connection& conn, const shell::TSignInState& state, bool openQuery1 = true,
                 run::Reporter* reporter = nullptr);
    // The same figures from the year's sums of a caller that has read YTDEMPL
    // already (the IR8A build); YTDEMPL is not read again and wwQuery1 stays
    // closed. `serviceRows`: the user's, as the caller counted them (ServiceRowsOf).
    TDataModule2(db::Connection& conn, const shell::TSignInState& state, YearRows yearRows, size_t serviceRows);
    // The same where the caller has read the user's employees as well, from
    // the statement the module reads them with (the IR8A build, when its
    // employees' conditions are the module's): EMPLOYEE is not read again
    // either. `employees`, in EMP_NO order, may leave out any employee whose
    // figures the caller will not ask for; their periods are filled here.
    TDataModule2(db::Connection& conn, const shell::TSignInState& state, YearRows yearRows,
                 std::vector<Employee> employees);
    ~TDataModule2();
    TDataModule2(const TDataModule2&) = delete;
    TDataModule2& operator=(const TDataModule2&) = delete;

    // One row per employee of the user with YTDEMPL rows in the basis year,
    // ordered by EMP_NO; calculated currency fields OWAW, CPFMAX, variance,
    // empeeVariance, EmperVariance (and BONUS, CEMPLOYEECPF, CEMPLOYERCPF,
    // which nothing sets and read 0).
    db::Query wwQuery1;

    // The ceiling with the dates of wwQuery1's current row (none when it has no row).
    core::Currency CpfLimit(std::string_view kind, std::string_view period) const;

    // The figures of an employee (EMP_NO exactly as stored); nothing when he
    // has no YTDEMPL row in the year or is not the user's.
    const ExcessCpf* Figures(std::string_view empNo) const;

    // How many per-employee recomputations of the year's CPF ran; they all
    // run while the module is created.
    int64_t RecomputeCount() const { return recomputeCount_; }
    // The user stopped the work while the module was created.
    bool Stopped() const { return stopped_; }

    struct VolRates {
        core::Currency ee, er;  // fractions
    };

private:
    void Create(YearRows* handed, bool openQuery1, run::Reporter* reporter, std::optional<size_t> serviceRows = {},
                std::vector<Employee>* employees = nullptr);
    void ReadRateTables();
    void ReadVoluntaryRates();
    void ReadEmployees(size_t serviceRows);
    void ReadYearRows();
    void TakeYearRows(YearRows& rows);
    void BuildQuery1();
    void wwQuery1CalcFields(db::Dataset& ds);

    ExcessCpf Compute(const Employee& e);

    db::Connection& conn_;
    const shell::TSignInState& state_;
    std::vector<cpf::RateRow> rates_[3];  // CPF, CPFNEW, CPFNEW2, each in key order, as stored
    std::unordered_map<std::string, VolRates> vol_;  // EMP_NO + '\n' + PERIOD
    std::vector<Employee> employees_;  // the user's, in EMP_NO order, while the module is created
    std::unordered_map<std::string, ExcessCpf> figures_;
    int64_t recomputeCount_ = 0;
    bool stopped_ = false;
};

}  // namespace computation
