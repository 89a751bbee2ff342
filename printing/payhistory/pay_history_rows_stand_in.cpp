/*
 * Reads the signed-in user's pay-history work rows from P_HIST1 into PayHistoryRow values, each
 * with its twelve month amounts, descriptions and year-to-date amounts, optionally bounded to a
 * range of employee codes. The rows come back sorted by employee code, then ID, then item code.
 */
#include "printing/payhistory/pay_history_rows_stand_in.h"

#include <algorithm>

#include "platform/db/query.h"
#include "shell/sql_helpers.h"

namespace printing::stand_in {

std::vector<PayHistoryRow> ReadPayHistoryRows(db::Connection& conn, const std::string& userId,
                                              const std::string& firstEmp, const std::string& lastEmp)
{
    static const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    db::Query q(conn);
    q.SqlAdd("SELECT * FROM P_HIST1 WHERE USERID = :U");
    // An empty bound adds no condition, so that side of the range is open; both empty reads every
    // row of the user.
    if (!firstEmp.empty()) q.SqlAdd("AND EMPCODE >= :E1");
    if (!lastEmp.empty()) q.SqlAdd("AND EMPCODE <= :E2");
    q.ParamByName("U").SetAsString(userId);
    if (!firstEmp.empty()) q.ParamByName("E1").SetAsString(firstEmp);
    if (!lastEmp.empty()) q.ParamByName("E2").SetAsString(lastEmp);
    // The table password has to be set before Open.
    shell::ApplyTablePassword(q);
    std::vector<PayHistoryRow> out;
    for (q.Open(); !q.Eof(); q.Next()) {
        PayHistoryRow r;
        r.userId = q.FieldByName("USERID").AsString();
        r.empCode = q.FieldByName("EMPCODE").AsString();
        r.id = q.FieldByName("ID").AsString();
        r.alwCode = q.FieldByName("ALW_CODE").AsString();
        r.alwDesc = q.FieldByName("ALW_DESC").AsString();
        for (int k = 0; k < 12; ++k) {
            // Two-digit suffix of the DESCnn and YTDnn columns: k = 0 gives "01", k = 9 gives
            // "10".
            const std::string nn = (k < 9 ? "0" : "") + std::to_string(k + 1);
            r.month[k] = q.FieldByName(kMonths[k]).AsCurrency();
            r.desc[k] = q.FieldByName("DESC" + nn).AsString();
            r.ytd[k] = q.FieldByName("YTD" + nn).AsCurrency();
        }
        out.push_back(std::move(r));
    }
    // Sorted here rather than in SQL, comparing text byte-wise on (empCode, id, alwCode), so the
    // order never depends on the table.
    std::sort(out.begin(), out.end(), [](const PayHistoryRow& a, const PayHistoryRow& b) {
        return std::tie(a.empCode, a.id, a.alwCode) < std::tie(b.empCode, b.id, b.alwCode);
    });
    return out;
}

}  // namespace printing::stand_in
