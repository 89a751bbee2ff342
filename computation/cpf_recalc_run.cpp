/*
 * Drives a CpfRecalculation through one whole run and turns its end into an outcome and a message;
 * it also clears the basis year's bonus records. RecalculateCpf checks that the user may start,
 * reads the set-up and the employees, and works out every employee batch by batch with one
 * progress step each. It then writes all changes through WriteAll, or drops them if the user
 * stopped. Every exit goes through `finish`, so the outcome's result, its message and the
 * reporter's last message always agree.
 */
#include "computation/cpf_recalc_run.h"

#include <exception>

#include "computation/cpf_recalc.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "shell/write_rule.h"

namespace computation {

namespace {

// The unit follows the count, with the plural for zero too: 1 gives "1 employee was", 0 or 3 give
// "0 employees were" or "3 employees were".
std::string Count(size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The run's employees as a condition on EMPCODE: the user's list with his
// filter, the selection in force and no employee whose wages are hidden from
// him, as the recalculation reads it.
std::string RunEmployees(const shell::TSignInState& s)
{
    return "EMPCODE IN (" + shell::UserEmployeeSubquery(s, {.hideWage = true}) + ")";
}

}  // namespace

CpfRecalcOutcome RecalculateCpf(db::Connection& conn, const shell::TSignInState& state, CpfRecalcOptions options,
                                run::Reporter& reporter)
{
    CpfRecalcOutcome out;
    out.employer = shell::RunEmployer(state);
    out.selection = shell::RunSelection(state);
    const std::string who = out.employer + ", " + out.selection;
    const run::RunWarnings warned(reporter);
    // Appends the warnings the reporter repeats at the end, tells the message at the given
    // severity and returns a copy of `out` as filled so far.
    auto finish = [&](run::Result result, std::string message, run::Severity severity) {
        out.result = result;
        out.message = std::move(message) + warned.Repeated();
        reporter.Tell(severity, out.message);
        return out;
    };

    // Refused before the set-up or any employee is read.
    if (!shell::MayStart(state, shell::Writer::RunCpfRecalculation))
        return finish(run::Result::Refused, shell::ViewOnlyRefusal(shell::Writer::RunCpfRecalculation), run::Severity::Warning);

    // The braces fill cpf::Switches by position, so their order must match that struct's fields.
    CpfRecalculation work(conn, state, {options.recalculateWages, options.clearVoluntary, options.excludeBonusP});
    size_t done = 0;
    try {
        // Check creates the store that FirstPeriod and LastPeriod read from, so it must come
        // before them; when it refuses, nothing has been read or written.
        if (std::string refused = work.Check(); !refused.empty()) return finish(run::Result::Refused, refused, run::Severity::Warning);
        out.firstPeriod = work.FirstPeriod();
        out.lastPeriod = work.LastPeriod();
        work.ReadEmployees();
        out.employees = work.EmployeeCount();

        // The bar's total is the employee count, one step per employee worked out.
        run::ProgressScope progress(reporter, static_cast<int>(out.employees),
                                    "Process payroll Period : " + out.firstPeriod + " to " + out.lastPeriod);
        // Worked out in memory without the write lock, so other users' saves
        // go on meanwhile; nothing is written until every employee is done.
        bool stopped = false;
        // The engine keeps more of the company in memory for the reads and the
        // one large write that follow.
        db::LargeRunScope large(conn);
        while (!stopped) {
            const size_t n = work.ComputeBatch();
            if (n == 0) break;
            // A stop inside a batch ends the stepping, yet `done` still grows by the whole batch:
            // stopped at the 10th of 256, the message counts 256 recalculated.
            for (size_t i = done; i < done + n && !stopped; ++i) {
                if (work.Paid(i)) reporter.ProgressMessage("Employee Code [" + work.EmployeeNo(i) + " ]  ok!");
                stopped = !reporter.StepProgress();
            }
            done += n;
        }
        if (stopped) {
            // Only ComputeBatch ran, so no batch was committed: UndoAll opens no transaction here
            // and just forgets the pending changes and the totals.
            work.UndoAll();  // nothing was written: what was worked out is dropped
            return finish(run::Result::Stopped,
                          "CPF recalculation stopped: nothing was kept.\r\n" + who + ": " +
                              Count(done, "employee was", "employees were") + " recalculated of " +
                              std::to_string(out.employees) + " and taken back.",
                          run::Severity::Information);
        }
        // One transaction: killed or failed before its commit, the company
        // keeps its records as they were. No question is asked while it holds
        // the lock; a wait for another user's save may be stopped before.
        run::WaitForOtherUsers waiting(conn, reporter);
        // Counts only the employees whose records change, not the whole list.
        const size_t total = work.Unwritten();
        reporter.ProgressMessage(std::string(kSavingRecords) + "0 of " + std::to_string(total) + " employees");
        try {
            out.recomputed = work.WriteAll([&](size_t saved, size_t all) {
                // With kSavingStep at 50 and 120 employees to save, the messages come at 50, 100
                // and 120.
                if (saved % kSavingStep == 0 || saved == all)
                    reporter.ProgressMessage(std::string(kSavingRecords) + std::to_string(saved) + " of " +
                                             std::to_string(all) + " employees");
            });
        } catch (const db::Error& e) {
            // Only a busy error after the user stopped the wait counts as a stop; any other error
            // goes to the outer catch and becomes Failed.
            if (!(e.isBusy() && waiting.Stopped())) throw;
            return finish(run::Result::Stopped,
                          "CPF recalculation stopped while waiting for another user: nothing was kept.\r\n" + who +
                              ": " + Count(done, "employee was", "employees were") + " recalculated of " +
                              std::to_string(out.employees) + ", none written.",
                          run::Severity::Information);
        }
        reporter.ProgressMessage(kEndOfProcess);
    } catch (const std::exception& e) {
        // The one transaction that writes rolled back: nothing of the run is kept.
        return finish(run::Result::Failed,
                      std::string("CPF recalculation failed: ") + e.what() + "\r\nNothing was kept: " + who + ".",
                      run::Severity::Error);
    }

    // Read after WriteAll, because employees worked out again under the lock replace their earlier
    // results in these totals.
    out.withPay = work.EmployeesWithPay();
    out.changed = work.EmployeesChanged();
    out.rowsWritten = work.RowsWritten();
    for (const CpfRecalculation::Warning& w : work.Warnings()) out.warnings.push_back(w.text);
    // Each set-up notice goes to the reporter under the same key, with a count of 1.
    for (const std::string& n : work.Notices()) reporter.Notice("cpf-setup", run::Severity::Warning, n, 1);
    reporter.ShowHeld();
    return finish(run::Result::Completed,
                  "CPF recalculated: " + who + ", periods " + out.firstPeriod + " to " + out.lastPeriod + ".\r\n" +
                      Count(out.employees, "employee", "employees") + ", " + std::to_string(out.withPay) +
                      " with pay, " + std::to_string(out.changed) + " with records changed (" +
                      Count(out.rowsWritten, "row", "rows") + " written).\r\n" +
                      Count(out.warnings.size(), "warning", "warnings") + " in the error checking report." +
                      (out.recomputed > 0 ? "\r\n" + Count(out.recomputed, "employee was", "employees were") +
                                                " changed by another user during the run and worked out again "
                                                "from the records as that user left them."
                                          : std::string()),
                  run::Severity::Information);
}

ClearBonusOutcome ClearBasisYearBonus(db::Connection& conn, const shell::TSignInState& state, run::Reporter& reporter)
{
    ClearBonusOutcome out;
    // The count and the delete share this condition and the binding, so the number the user
    // confirms is taken over the same rows the delete removes.
    const std::string where = " FROM EMPBONUS WHERE PERIOD >= :P1 AND PERIOD <= :P2 AND " + RunEmployees(state);
    auto bind = [&](db::Query& q) {
        shell::ApplyTablePassword(q);
        // Periods are compared as strings, from the basis year followed by "01" up to the same
        // year followed by "12".
        q.ParamByName("P1").SetAsString(state.BasisYear + "01");
        q.ParamByName("P2").SetAsString(state.BasisYear + "12");
    };
    int64_t count = 0;
    {
        db::Query q(conn);
        q.SetSql("SELECT COUNT(*)" + where);
        bind(q);
        q.Open();
        count = q.Fields(0).AsInteger();
    }
    const std::string records = std::to_string(count) + (count == 1 ? " bonus record" : " bonus records");
    // On No, nothing is deleted and `deleted` stays 0.
    if (!reporter.Confirm(std::string(kClearBonusQuestion) + "\r\n\r\n" + records + " of " + state.BasisYear + " (" +
                          shell::RunSelection(state) + ") will be deleted.")) {
        out.result = run::Result::Refused;
        return out;
    }
    {
        db::TransactionScope tx(conn);
        db::Query q(conn);
        q.SetSql("DELETE" + where);
        bind(q);
        // The reported number is what the delete removed, which can differ from the count the user
        // confirmed.
        out.deleted = q.ExecSQL();
        tx.Commit();
    }
    reporter.Information(std::to_string(out.deleted) + (out.deleted == 1 ? " bonus record" : " bonus records") + " of " +
                         state.BasisYear + " deleted: " + shell::RunEmployer(state) + ", " + shell::RunSelection(state) + ".");
    return out;
}

}  // namespace computation
