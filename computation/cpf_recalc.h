// The CPF recalculation over the signed-in user's employees, batch by batch:
// each batch's rows are read, recomputed by the engine and written back in one
// transaction, so an error or a stop never leaves an employee half done; every
// change is remembered, so the whole run can be taken back.
//
// This is the work of the run without a user: RecalculateCpf (cpf_recalc_run.h)
// drives it with progress, questions and the final message.
#pragma once

#include <memory>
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

    // Recalculates the next employees (at most `count`) and writes their
    // changes in one transaction; returns how many were done (0 at the end).
    // On an error nothing of the batch is kept and the error passes on.
    size_t RunBatch(size_t count = 64);

    // Takes back everything the run wrote, newest first, each batch in a
    // transaction of its own. Returns the rows left alone because another user
    // changed them after the run.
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
    db::Connection& conn_;
    const shell::TSignInState& state_;
    cpf::Switches switches_;
    cpf::PeriodContext context_;
    cpf::RunSetup setup_;
    std::unique_ptr<cpf::EmployeeStore> store_;
    std::unique_ptr<cpf::TCountPayTrxObject> engine_;
    std::vector<cpf::EmployeeInfo> employees_;
    std::vector<std::vector<cpf::EmployeeChange>> batches_;  // what each committed batch changed
    size_t done_ = 0, withPay_ = 0, changed_ = 0, skipped_ = 0, rowsWritten_ = 0;
    std::vector<bool> paid_;
    std::vector<Warning> warnings_;
    std::vector<std::string> notices_;
};

}  // namespace computation
