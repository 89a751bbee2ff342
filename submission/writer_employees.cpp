#include "submission/writer_employees.h"

#include <string>

#include "platform/db/query.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"
#include "submission/list_cuts.h"

namespace submission {

void SetWriterEmployeeSql(db::Query& q, const shell::TSignInState& state)
{
    // The columns the writers take of an employee (EmployeeFacts and the PR
    // approval date), and no other: every column selected is read out of
    // each row.
    static const char* const kColumns[] = {
        "EMP_NO",        "ADDR1",           "ADDR2",          "ADDR3",       "IS_EA_OLD",
        "FUND_LEVY",     "NATIONAL_CODE",   "POSTAL_CODE",    "CATEGORY",    "INCOME_TAX_AC_NO",
        "PR_APPROVE_DATE", "EMP_PASS_AC_NO", "PASSPORT_NO",   "NEW_IC",      "BANK_ID",
        "TERMINATION_DATE", "HIRED_DATE",   "EMP_NAME",       "DOB",
    };
    // One row per employee without DISTINCT: EMPLOYEE and EMPSERV are keyed
    // by the number (and the user), and the work rows only say who is in.
    std::string select = "SELECT ";
    for (const char* c : kColumns) select += std::string("EMPLOYEE.\"") + c + "\", ";
    select += "EMPSERV.\"OCCUPATION\" AS OCCUPATION, EMPLOYEE.\"SEX\"";
    q.Close();
    q.SqlClear();
    q.SqlAdd(select);
    // As the build: with a sub-company chosen its pay decides, not the selection.
    shell::AddUserEmployeeScope(q, state, {.queryFilter = state.SubCompanyCode.empty()});
    q.SqlAdd("AND EMPLOYEE.EMP_NO IN (" + std::string(kListWorkRowNumbers) + ")");
    q.SqlAdd("order by employee.emp_no");
    q.ParamByName("USERID").SetAsString(state.LoginUserId);
}

int64_t WorkRowEmployees(db::Connection& conn, const shell::TSignInState& state)
{
    db::Query q(conn);
    shell::ApplyTablePassword(q);
    q.SetSql("SELECT COUNT(DISTINCT EMPCODE) FROM \"IR8AR.adt\" WHERE USERID = :USERID");
    q.ParamByName("USERID").SetAsString(state.LoginUserId);
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

std::string EmptyListMessage(int64_t workRowEmployees)
{
    return "The IR8A build made work rows for " + std::to_string(workRowEmployees) +
           (workRowEmployees == 1 ? " employee" : " employees") +
           ", but none of them is in the employee list of the files: no submission file was written.";
}

}  // namespace submission
