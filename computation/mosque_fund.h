// Mosque-fund contributions: each employee's monthly "MOSQ" payroll deduction
// split into the mosque fund share (CODE1_AMT) and the Mendaki share
// (CODE2_AMT), kept per employee and year in CONTR_FUND. Every IR8A build
// regenerates the rows; rows corrected by hand (ADJUST "T") are left alone.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/currency.h"

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

namespace computation {

inline constexpr const char* kMosqCategory = "MOSQ";

// One or more CONTR_FUND rows whose two shares do not add up to the total.
// what() is the text the user sees: "Employee# <no> Invalid MOSQ amount found!"
// (one line per employee when several are found in one run).
class MosqFundError : public std::runtime_error {
public:
    explicit MosqFundError(const std::string& msg, std::string firstEmpNo)
        : std::runtime_error(msg), firstEmpNo_(std::move(firstEmpNo)) {}
    const std::string& FirstEmpNo() const { return firstEmpNo_; }

private:
    std::string firstEmpNo_;
};

struct MosqSplit {
    core::Currency mosque;   // CODE1_AMT
    core::Currency mendaki;  // CODE2_AMT
};

// The split of one month's deduction by the threshold table of its period
// ("YYYYMM"; the table changed after 200902). The sign of the amount is
// ignored: deductions are booked negative.
MosqSplit SplitMosqAmount(std::string_view period, core::Currency amount);

struct MosqFundResult {
    int rowsWritten = 0;  // rows rebuilt from the payroll
    int rowsKept = 0;     // rows marked "T" that the payroll touched and that were left as they were
};

// Rebuilds the CONTR_FUND rows of state.BasisYear from the MOSQ deductions of
// the pay headers of state.SubCompanyCode (empty = headers with no company).
// Rows of the year not marked "T" are deleted first. All writes go in one
// transaction of their own, or join the caller's when one is open.
// Throws MosqFundError when a row the run touched (rebuilt or kept) has
// CODE1_AMT + CODE2_AMT <> TOTAL_AMT; the rebuilt rows stay written then, so
// the user can find and correct the row in the form. db::Error on a database
// failure (nothing of the run is kept then).
MosqFundResult GenerateMosqFund(db::Connection& conn, const shell::TSignInState& state);

// One employee's MOSQ deductions of one month ("YYYYMM"), summed over the
// pay cycles whose headers are the company's.
struct MosqMonth {
    std::string empNo;
    std::string period;
    core::Currency amount;
};

// The writing half of GenerateMosqFund, for a caller that has read the
// months already (the IR8A build reads every pay item of the year anyway):
// the months of each employee one after another, employees in number order.
MosqFundResult WriteMosqFund(db::Connection& conn, const shell::TSignInState& state,
                             const std::vector<MosqMonth>& months);

// The reading half: the MOSQ months of the year, as GenerateMosqFund reads them.
std::vector<MosqMonth> ReadMosqMonths(db::Connection& conn, const shell::TSignInState& state);

// The split of each employee that WriteMosqFund would leave in CONTR_FUND
// (rebuilt, or corrected by hand and kept), found without writing: the
// build of a user who may not write shared data works on it in memory.
// Throws MosqFundError as WriteMosqFund does.
std::map<std::string, MosqSplit> MosqFundAsRegenerated(db::Connection& conn, const shell::TSignInState& state,
                                                       const std::vector<MosqMonth>& months);

}  // namespace computation
