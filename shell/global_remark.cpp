/*
 * Writes one remark text into a chosen IRDX8A column of every selected employee's original record
 * for the basis year. An employee with no record gets one first. When the column is DETAIL_SHARE,
 * the first two lines also go into the employee's page-1 Appendix 8B remark rows. All writes share
 * one transaction, so a stop from the reporter or any exception leaves the database unchanged and
 * zeroes the counts. The outcome carries the counts and a message that is also shown through the
 * reporter.
 */
#include "shell/global_remark.h"

#include <exception>
#include <set>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "shell/emp_record.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

namespace shell {

using db::Value;

// Maps the enum to a column name; GratuityRemark and any value not listed both give
// "GRATUITY_REMARK".
const char* RemarkColumnName(RemarkColumn c)
{
    switch (c) {
    case RemarkColumn::DetailShare: return "DETAIL_SHARE";
    case RemarkColumn::Remark: return "REMARK";
    case RemarkColumn::GratuityRemark: break;
    }
    return "GRATUITY_REMARK";
}

GlobalRemarkOutcome RunGlobalRemark(db::Connection& conn, const TSignInState& state, GlobalRemarkOptions options,
                                    run::Reporter& reporter)
{
    GlobalRemarkOutcome out;
    out.employer = RunEmployer(state);
    out.selection = RunSelection(state);
    // The question comes first, so a refusal returns before any query runs.
    if (!reporter.Confirm(kUpdateRecordQuestion)) {
        out.result = run::Result::Refused;
        return out;
    }
    const std::string column = RemarkColumnName(options.column);
    // The three lines are joined with single spaces, so lines "A", "" and "C" give "A  C".
    const std::string text = options.line1 + " " + options.line2 + " " + options.line3;
    try {
        // Who: the user's employees who had not left before the basis year.
        std::vector<std::string> employees;
        {
            db::Query q(conn);
            ApplyTablePassword(q);
            // Hidden wages too: the remark is text, not an amount, and is
            // meant for every one of the user's employees.
            SetUserEmployeeSql(q, "EMPLOYEE.EMP_NO", state, {.hideWage = false});
            // Employees whose termination date falls on the basis year's first day or later are
            // kept; someone who left the day before is skipped.
            q.SqlAdd("AND ((EMPLOYEE.TERMINATION_DATE IS NULL) OR EMPLOYEE.TERMINATION_DATE >= :DATE )");
            q.SqlAdd("ORDER BY EMPLOYEE.EMP_NO");
            q.ParamByName("DATE").SetAsDate(state.BasisYearStart);
            // USERID is bound only when the user's employee SQL contains that parameter.
            if (q.FindParam("USERID")) q.ParamByName("USERID").SetAsString(state.LoginUserId);
            for (q.Open(); !q.Eof(); q.Next()) employees.push_back(q.Fields(0).AsString());
        }
        // The set is read before the transaction, so records appended in the loop are counted only
        // through recordsMade.
        const std::set<std::string> withRecord = EmployeesWithRecord(conn, state);

        run::ProgressScope progress(reporter, static_cast<int>(employees.size()), "Update remark : " + column);
        db::TransactionScope tx(conn);
        for (const std::string& emp : employees) {
            reporter.ProgressMessage("Update remark : " + emp);
            // A missing record is appended first so the UPDATE below has a row to hit.
            if (!withRecord.count(emp)) {
                AppendAppendix8ARow(conn, state, emp);
                ++out.recordsMade;
            }
            const std::vector<std::pair<std::string, Value>> key = {
                {"EMP", Value::Text(emp)}, {"YEAR", Value::Text(state.BasisYear)}, {"REC", Value::Text(kOriginalRecord)}};
            auto params = key;
            params.emplace_back("TEXT", Value::Text(text));
            // The column is one of three fixed names, never the user's text.
            conn.Execute("UPDATE IRDX8A SET " + column +
                             " = :TEXT WHERE EMPCODE = :EMP AND \"YEAR\" = :YEAR AND REC_ID = :REC",
                         params);
            ++out.employees;
            // The APPD8B count adds what Execute returns, which the message reports as remark rows
            // written.
            if (options.column == RemarkColumn::DetailShare)
                out.shareRemarks += conn.Execute(
                    "UPDATE APPD8B SET REMARK1 = :R1, REMARK2 = :R2 WHERE EMP_NO = :EMP AND \"YEAR\" = :YEAR "
                    "AND GRPID = 1 AND TYPE = 'REM'",
                    {{"R1", Value::Text(options.line1)}, {"R2", Value::Text(options.line2)}, {"EMP", Value::Text(emp)},
                     {"YEAR", Value::Text(state.BasisYear)}});
            // A stop leaves the scope uncommitted, so the counts are zeroed to match what stays in
            // the database.
            if (!reporter.StepProgress()) {
                out.result = run::Result::Stopped;
                out.employees = out.recordsMade = out.shareRemarks = 0;
                out.message = "The global remark was stopped: nothing was written for the employees of " +
                              out.selection + " of " + out.employer + ".";
                reporter.Information(out.message);
                return out;  // rolled back
            }
        }
        tx.Commit();
    } catch (const std::exception& e) {
        out.result = run::Result::Failed;
        // Counts are zeroed because the uncommitted transaction wrote nothing.
        out.employees = out.recordsMade = out.shareRemarks = 0;
        out.message = std::string("The global remark failed and wrote nothing: ") + e.what();
        reporter.Error(out.message);
        return out;
    }
    // The summary names the column, the employees written and the records made.
    out.message = std::string(kGlobalRemarkCompleted) + "\n" + column + " written for " +
                  std::to_string(out.employees) + " employee(s) of " + out.selection + " of " + out.employer + "; " +
                  std::to_string(out.recordsMade) + " record(s) made";
    if (options.column == RemarkColumn::DetailShare)
        out.message += "; " + std::to_string(out.shareRemarks) + " Appendix 8B remark row(s) written";
    out.message += ".";
    reporter.Information(out.message);
    return out;
}

}  // namespace shell
