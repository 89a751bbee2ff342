/*
 * Reads the user's current-year IR8A work row of one employee as an ordered list of column and
 * amount pairs, and copies such a list into an IR8A_ADJ row. ReadWorkFigures produces the
 * WorkFigures that CopyWorkFigures consumes. FillNewAdjustment sets only a new row's key and list
 * columns; the amounts come from CopyWorkFigures.
 */
#include "shell/ir8a_adjustment.h"

#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

namespace shell {

namespace {

// The work row's columns in the order "&Query" copies them.
const char* const kCopied[] = {"GROSSWAGE",     "BONUS",      "ENTERAMT",  "TRANSAMT",    "OTHERAMT",
                               "FUNDAMT",       "MOSQ",       "COMMISSIONAMT", "VALUEINKIND", "VARIANCE",
                               "PENSIONAMT",    "DIRECTORFEE", "GRATUITY1", "GRATUITY2",   "GRATUITY3",
                               "GRATUITY4",     "GRATUITY5",  "PROFIT",    "PROFIT_BEFORE_2003",
                               "PROFIT_AFTER_2003", "CPFEE",  "TOTAL"};

}  // namespace

std::optional<WorkFigures> ReadWorkFigures(db::Connection& conn, const TSignInState& state, const std::string& empNo)
{
    db::Query q(conn);
    ApplyTablePassword(q);
    std::string columns;
    // The SELECT lists kCopied in its own order, comma-separated.
    for (const char* c : kCopied) columns += std::string(columns.empty() ? "" : ", ") + c;
    q.SetSql("SELECT " + columns + " FROM IR8AR WHERE USERID = :USERID AND EMPCODE = :EMP AND TYPE = :TYPE");
    q.ParamByName("USERID").SetAsString(state.LoginUserId);
    q.ParamByName("EMP").SetAsString(empNo);
    q.ParamByName("TYPE").SetAsString(kAdjustCurrentYear);
    q.Open();
    if (q.Eof()) return std::nullopt;
    WorkFigures out;
    // Field i pairs with kCopied[i] only because the SELECT was built from kCopied in order;
    // adding or reordering a column must keep the two aligned.
    for (int i = 0; i < q.FieldCount(); ++i) out.amounts.emplace_back(kCopied[i], q.Fields(i).AsCurrency());
    return out;
}

void CopyWorkFigures(db::Dataset& adjustment, const WorkFigures& figures)
{
    core::Currency profit;
    for (const auto& [column, amount] : figures.amounts) {
        adjustment.FieldByName(column).SetAsCurrency(amount);
        // The PROFIT amount is remembered so that, after the loop, it overwrites whatever
        // PROFIT_AFTER_2003 was copied; with no PROFIT entry it stays at its default value.
        if (column == "PROFIT") profit = amount;
        // GRATUITY5 is the last gratuity in kCopied, so GRATUITY1 to GRATUITY5 are already set
        // here; GRATUITY2 is left out of the sum, e.g. 100, 40, 50, 20, 30 give 200.
        if (column == "GRATUITY5") {
            auto g = [&](const char* c) { return adjustment.FieldByName(c).AsCurrency(); };
            adjustment.FieldByName("GRATUITYAMT")
                .SetAsCurrency(g("GRATUITY1") + g("GRATUITY3") + g("GRATUITY4") + g("GRATUITY5"));
        }
    }
    // The build keeps the whole share option profit under S(10)B.
    adjustment.FieldByName("PROFIT_AFTER_2003").SetAsCurrency(profit);
}

void FillNewAdjustment(db::Dataset& adjustment, const TSignInState& state, const std::string& empNo)
{
    adjustment.FieldByName("EMPCODE").SetAsString(empNo);
    adjustment.FieldByName("IRYEAR").SetAsString(state.BasisYear);
    adjustment.FieldByName("TYPE").SetAsString(kAdjustCurrentYear);
    adjustment.FieldByName("BATCH_IND").SetAsString(kAdjustAmendment);
}

}  // namespace shell
