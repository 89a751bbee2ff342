#include "submission/writer_employees.h"

#include <string>

#include "computation/data_module3.h"
#include "platform/db/query.h"
#include "platform/db/dialect.h"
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
    // EMPLOYEE and EMPSERV are keyed by the number (and the user): one row
    // per employee. The user's work rows say who is in: the engine walks them
    // in their key's order (the number's) and finds each one's employee,
    // rather than first gathering their numbers into a list of its own (about
    // a tenth of its work a listed employee). Of an employee's rows his
    // current year's stands for him, or where he has none the first of his
    // rows; only rows of a type the build never writes (one sorting before
    // the current year's, or none) could bring him twice, and the list's
    // readers pass a repeated number over (EmployeeFactsStreamReader::Next).
    std::string select = "SELECT ";
    for (const char* c : kColumns) select += std::string("EMPLOYEE.\"") + c + "\", ";
    select += "EMPSERV.\"OCCUPATION\" AS OCCUPATION, EMPLOYEE.\"SEX\"";
    q.Close();
    q.SqlClear();
    q.SqlAdd(select);
    // As the build: with a sub-company chosen its pay decides, not the selection.
    shell::AddUserEmployeeScope(q, state,
                                {.queryFilter = state.SubCompanyCode.empty(), .moreTables = "\"IR8AR.adt\" IR8AR"});
    q.SqlAdd("AND IR8AR.USERID=:USERID AND IR8AR.EMPCODE = EMPLOYEE.EMP_NO");
    q.SqlAdd("AND (IR8AR.TYPE = " + db::QuoteLiteral(computation::kCurrentYearRow) +
             " OR NOT EXISTS (SELECT 1 FROM \"IR8AR.adt\" EARLIER WHERE EARLIER.USERID = IR8AR.USERID"
             " AND EARLIER.EMPCODE = IR8AR.EMPCODE AND EARLIER.TYPE < IR8AR.TYPE))");
    q.SqlAdd(std::string(kListOrder));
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
