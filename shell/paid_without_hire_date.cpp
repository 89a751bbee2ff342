#include "shell/paid_without_hire_date.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "shell/sql_helpers.h"

namespace shell {

PaidWithoutHireDate FindPaidWithoutHireDate(db::Connection& c, int startYear, size_t firstFew)
{
    // Over the whole company, as the service rows are made: an employee left
    // out here has no service row through which a user's scope could reach him.
    // The pay headers are found by their EMPCODE;PERIOD index.
    db::Query q(c);
    q.SqlAdd("SELECT EMPLOYEE.EMP_NO FROM EMPLOYEE WHERE EMPLOYEE.HIRED_DATE IS NULL");
    q.SqlAdd("AND EXISTS (SELECT 1 FROM P_HTRX WHERE P_HTRX.EMPCODE = EMPLOYEE.EMP_NO");
    q.SqlAdd("AND P_HTRX.PERIOD >= :P1 AND P_HTRX.PERIOD <= :P2)");
    q.SqlAdd("ORDER BY EMPLOYEE.EMP_NO");
    q.ParamByName("P1").SetAsString(std::to_string(startYear) + "01");
    q.ParamByName("P2").SetAsString(std::to_string(startYear) + "12");
    ApplyTablePassword(q);
    q.Open();
    PaidWithoutHireDate out;
    for (; !q.Eof(); q.Next()) {
        if (out.first.size() < firstFew) out.first.push_back(q.Fields(0).AsString());
        ++out.count;
    }
    return out;
}

std::string PaidWithoutHireDateMessage(const PaidWithoutHireDate& found, int startYear)
{
    if (found.count == 0) return {};
    std::string numbers;
    for (const std::string& no : found.first) numbers += (numbers.empty() ? "" : ", ") + no;
    if (found.count > static_cast<int64_t>(found.first.size()))
        numbers += " and " + std::to_string(found.count - static_cast<int64_t>(found.first.size())) + " more";
    const std::string year = std::to_string(startYear);
    return (found.count == 1 ? "1 employee paid in " + year + " has no hire date: "
                             : std::to_string(found.count) + " employees paid in " + year + " have no hire date: ") +
           numbers + ".\n" +
           "Without one an employee is left out of every list and year-end run, and no return is made for him. "
           "Fill in the hire date in the payroll and sign in again.";
}

}  // namespace shell
