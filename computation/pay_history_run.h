// The pay-history run (the data module TDM_Report): the signed-in user's
// P_HIST1 rows built afresh for a range of at most twelve periods and a range
// of his employees, for the report to print.
//
// A plain object: options in, an outcome out, the user through a reporter.
// The run reads the payroll history of the selection once, set-based and in
// employee order (pay headers, their detail lines, the CPF wage split, the
// bonuses), and builds each employee's rows as it goes. The rows go to a
// writer on a second connection (PayHistoryWriter) while the read goes on; it
// replaces the user's rows in one transaction, committed once every employee
// is built: a run the user stops (Esc, then Yes to "Terminate processing ?")
// or that fails keeps the rows of his last run, and no report is made from
// half of them. Other users' rows are never touched. The read is one
// connection's and the write another's, so the read never waits for the
// write; on the embedded engine other users' saves wait for the write from
// its first rows to its commit.
// The periods, the employee range and the user are bound parameters.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "computation/pay_history_builder.h"
#include "platform/run/reporter.h"

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

namespace computation {

struct PayHistoryOptions {
    std::string fromPeriod, toPeriod;  // "YYYYMM"
    std::string firstEmp, lastEmp;     // employee numbers, compared byte-wise
    PayHistoryLayout layout = PayHistoryLayout::Landscape;
};

// What the checks before a run found: the message and the box to go back to.
struct PayHistoryCheck {
    enum class Field { None, FromPeriod, ToPeriod, FirstEmployee };
    Field focus = Field::None;
    std::string message;  // empty: the values pass
    bool Passed() const { return message.empty(); }
};

inline constexpr const char* kPayHistorySpanMessage = "Sorry,Period Selected cannot greater than 12 month !";
inline constexpr const char* kPayHistoryEmployeeRangeMessage = "Invalid Employee code Range !";
inline constexpr const char* kPayHistoryPeriodRangeMessage = "Invalid Period Range ! ";

// The dialog's checks, in order: each period is "YYYYMM" with a month from
// 01 to 12; the range spans at most twelve months; the first employee does
// not sort after the last; the first period does not sort after the last.
PayHistoryCheck CheckPayHistoryParams(const PayHistoryOptions& options);

struct PayHistoryOutcome {
    run::Result result = run::Result::Failed;
    int employees = 0;  // selected
    int built = 0;      // built before the run ended
    int rows = 0;       // P_HIST1 rows written
    int span = 0;       // months of the range
    std::string message;  // the final message: what was done, or why not
};

class PayHistoryCursors;

class TDM_Report {
public:
    TDM_Report(db::Connection& conn, const shell::TSignInState& state, run::Reporter& reporter);

    // Deletes and rebuilds the user's rows for the options (the name the
    // dialog calls). Tells failures through the reporter, not the final
    // message (the caller decides how the run ends for the user).
    PayHistoryOutcome PreparePayHistory(const PayHistoryOptions& options);

    // Tests: runs inside the write transaction once the new rows are in, on
    // the writer's thread.
    void SetBeforeCommit(std::function<void()> hook) { beforeCommit_ = std::move(hook); }
    // Tests: runs on the run's thread once the list of employees is read,
    // before their pay rows are.
    void SetAfterEmployeeList(std::function<void()> hook) { afterEmployeeList_ = std::move(hook); }

private:
    // Reads the descriptions and the selection, opens the statements of the
    // range, then builds and hands over the rows.
    run::Result ProcessPayHistory(const PayHistoryOptions& options, PayHistoryOutcome& out);
    // Each employee's rows built from the statements as the list reaches him
    // and handed to a writer on a connection of its own; `endRead` ends the
    // read before the writer commits.
    run::Result BuildAndWriteRows(const PayHistoryOptions& options, const std::vector<std::string>& employees,
                                  PayHistoryCursors& cursors, PayHistoryBuilder builder, PayHistoryOutcome& out,
                                  const std::function<void()>& endRead);

    db::Connection& conn_;
    const shell::TSignInState& state_;
    run::Reporter& reporter_;
    std::function<void()> beforeCommit_;
    std::function<void()> afterEmployeeList_;
};

}  // namespace computation
