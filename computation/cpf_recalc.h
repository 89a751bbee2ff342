// The CPF recalculation over the signed-in user's employees.
//
// The run works batch by batch without the company's write lock
// (ComputeBatch): each batch's rows are read and recomputed in memory, so other
// users' saves go on meanwhile. WriteAll then writes every change in one
// transaction: a stop, an error or a killed process keeps the company as it
// was, and a completed write is the whole run. A row is only written where it
// still stands as the run read it; an employee another user changed meanwhile
// is read and recomputed again under the write lock, so nobody's save is
// overwritten with figures worked from what it replaced.
//
// RunBatch writes each batch at once in a transaction of its own, and UndoAll
// takes such batches back; they serve the checks of single batches.
//
// This is the work of the run without a user: RecalculateCpf (cpf_recalc_run.h)
// drives it with progress, questions and the final message.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "computation/cpf_engine.h"
#include "computation/cpf_rows.h"

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

namespace computation {

class CpfRecalculation {
public:
    CpfRecalculation(db::Connection& conn, const shell::TSignInState& state, cpf::Switches switches);
    ~CpfRecalculation();
    CpfRecalculation(const CpfRecalculation&) = delete;
    CpfRecalculation& operator=(const CpfRecalculation&) = delete;

    // Reads the year's set-up and checks that the run may go: the text to tell
    // the user when it may not (the company year or the year's parameters are
    // missing), empty when it may.
    std::string Check();
    // The run's employees: the user's list with his filter and the selection in force.
    void ReadEmployees();
    size_t EmployeeCount() const { return employees_.size(); }
    // The i-th employee of the run, and whether he had pay to recalculate (once done).
    const std::string& EmployeeNo(size_t i) const { return employees_[i].empNo; }
    bool Paid(size_t i) const { return i < paid_.size() && paid_[i]; }
    size_t Done() const { return done_; }
    bool BonusMonths() const { return setup_.bonusMonths; }
    const std::string& FirstPeriod() const;
    const std::string& LastPeriod() const;

    // Recalculates the next employees (at most `count`) in memory and keeps
    // their changes for WriteAll; returns how many were done (0 at the end).
    // Writes nothing and takes no write lock.
    size_t ComputeBatch(size_t count = 256);
    // Writes the changes of every employee computed so far in one transaction
    // (nested in one the caller may hold). `saved` is told after each employee
    // with changes, with how many of how many are written. Returns how many
    // employees were recomputed under the lock because another user had
    // changed their rows since they were read. On an error nothing is kept
    // and the error passes on.
    size_t WriteAll(const std::function<void(size_t saved, size_t total)>& saved = {});
    // The employees computed and not yet written.
    size_t Unwritten() const { return pending_.size(); }

    // Recalculates the next employees (at most `count`) and writes their
    // changes at once in one transaction; returns how many were done (0 at the
    // end). On an error nothing of the batch is kept and the error passes on.
    size_t RunBatch(size_t count = 64);

    // Takes back everything RunBatch wrote, newest first, each batch in a
    // transaction of its own, and forgets what was computed and not written.
    // Returns the rows left alone because another user changed them after the run.
    int UndoAll();

    struct Warning {
        std::string empNo, text;
    };
    // The warnings written to MEMO, employee by employee in number order.
    const std::vector<Warning>& Warnings() const { return warnings_; }
    // Messages about the set-up rather than an employee (once each).
    const std::vector<std::string>& Notices() const { return notices_; }
    size_t EmployeesWithPay() const { return withPay_; }
    size_t EmployeesChanged() const { return changed_; }
    size_t EmployeesSkipped() const { return skipped_; }
    size_t RowsWritten() const { return rowsWritten_; }

private:
    // One employee worked out: what it changes and what it tells.
    struct Result {
        size_t index = 0;  // in employees_
        cpf::EmployeeChange change;
        std::vector<std::string> warnings, notices;
        bool paid = false, skipped = false;
    };
    // Reads the batch's rows and works them out; writes nothing.
    std::vector<Result> Compute(const std::vector<size_t>& indexes);
    std::vector<size_t> NextBatch(size_t count) const;
    // Counts a result in (+1) or out (-1) of the run's totals.
    void Tally(const Result& r, int sign);
    // The warnings in employee order, from each employee's last result.
    void CollectWarnings();

    db::Connection& conn_;
    const shell::TSignInState& state_;
    cpf::Switches switches_;
    cpf::PeriodContext context_;
    cpf::RunSetup setup_;
    std::unique_ptr<cpf::EmployeeStore> store_;
    std::unique_ptr<cpf::TCountPayTrxObject> engine_;
    std::vector<cpf::EmployeeInfo> employees_;
    std::vector<std::vector<cpf::EmployeeChange>> batches_;  // what each batch RunBatch committed changed
    std::vector<Result> pending_;                      // computed, with changes, not yet written
    std::optional<int64_t> othersCounterAtStart_;      // Connection::OthersChangeCounter before the first read
    std::vector<std::vector<std::string>> warningsOf_;  // by employee, once computed
    size_t done_ = 0, withPay_ = 0, changed_ = 0, skipped_ = 0, rowsWritten_ = 0;
    std::vector<bool> paid_;
    std::vector<Warning> warnings_;
    std::vector<std::string> notices_;
};

}  // namespace computation
