#include "computation/pay_history_table.h"

#include "platform/db/connection.h"
#include "platform/db/ddl.h"
#include "platform/db/dialect.h"
#include "platform/db/query.h"
#include "platform/db/value.h"
#include "shell/sql_helpers.h"
#include "shell/tables/catalogue.h"

namespace computation {

namespace {

const char* const kMonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

constexpr int kWrittenLabels = 7;  // DESC01..DESC07

std::string Two(int k) { return (k < 10 ? "0" : "") + std::to_string(k); }

// Whether every row of P_HIST1 is the user's (or there is none), on the
// embedded engine, asked of the key's index: its first and last user, and
// rows without one. The server always deletes by user.
bool OnlyUserOfTable(db::Connection& conn, const std::string& userId)
{
    if (conn.IsServer()) return false;
    auto ask = [&](const char* sql) {
        db::Query q(conn);
        q.SetSql(sql);
        shell::ApplyTablePassword(q);
        q.Open();
        db::Value v = q.Fields(0).AsValue();
        q.Close();
        return v;
    };
    for (const char* sql : {"SELECT MIN(USERID) FROM P_HIST1", "SELECT MAX(USERID) FROM P_HIST1"}) {
        const db::Value user = ask(sql);
        if (!user.isNull() && user.asString(db::FieldType::Text) != userId) return false;
    }
    return ask("SELECT COUNT(*) FROM P_HIST1 WHERE USERID IS NULL").asInteger() == 0;
}

}  // namespace

std::string PayHistoryMonthColumn(int k) { return kMonthNames[k - 1]; }
std::string PayHistoryDescColumn(int k) { return "DESC" + Two(k); }
std::string PayHistoryYtdColumn(int k) { return "YTD" + Two(k); }

void EnsurePayHistoryTable(db::Connection& conn)
{
    if (conn.TableExists(kPayHistoryTable)) return;
    db::CreateTable(conn, tables::TableCatalogue().get(kPayHistoryTable));
    conn.ForgetSchema();
}

std::vector<PayHistoryRow> ReadPayHistoryRows(db::Connection& conn, const std::string& userId,
                                              const std::string& firstEmp, const std::string& lastEmp)
{
    db::Query q(conn);
    std::string columns = "SELECT USERID, EMPCODE, ID, ALW_CODE, ALW_DESC";
    for (int k = 1; k <= 12; ++k)
        columns += ", " + db::QuoteIdent(PayHistoryMonthColumn(k)) + ", " + PayHistoryDescColumn(k) + ", " +
                   PayHistoryYtdColumn(k);
    q.SqlAdd(columns);
    q.SqlAdd("FROM P_HIST1 WHERE USERID = :USERID");
    if (!firstEmp.empty()) q.SqlAdd("AND EMPCODE >= :EMP1");
    if (!lastEmp.empty()) q.SqlAdd("AND EMPCODE <= :EMP2");
    q.SqlAdd("ORDER BY EMPCODE, ID, ALW_CODE");
    shell::ApplyTablePassword(q);
    q.ParamByName("USERID").SetAsString(userId);
    if (!firstEmp.empty()) q.ParamByName("EMP1").SetAsString(firstEmp);
    if (!lastEmp.empty()) q.ParamByName("EMP2").SetAsString(lastEmp);
    q.Open();

    std::vector<PayHistoryRow> rows;
    for (q.First(); !q.Eof(); q.Next()) {
        PayHistoryRow r;
        r.userId = q.FieldByName("USERID").AsString();
        r.empCode = q.FieldByName("EMPCODE").AsString();
        r.id = q.FieldByName("ID").AsString();
        r.alwCode = q.FieldByName("ALW_CODE").AsString();
        r.alwDesc = q.FieldByName("ALW_DESC").AsString();
        for (int k = 1; k <= 12; ++k) {
            r.month[k - 1] = q.FieldByName(PayHistoryMonthColumn(k)).AsCurrency();
            r.desc[k - 1] = q.FieldByName(PayHistoryDescColumn(k)).AsString();
            r.ytd[k - 1] = q.FieldByName(PayHistoryYtdColumn(k)).AsCurrency();
        }
        rows.push_back(std::move(r));
    }
    q.Close();
    return rows;
}

void ReplacePayHistoryRows(db::Connection& conn, const std::string& userId, const std::vector<PayHistoryRow>& rows)
{
    ReplacePayHistoryRows(conn, userId, rows.size(), [&](size_t i, PayHistoryRow& r) { r = rows[i]; });
}

void ReplacePayHistoryRows(db::Connection& conn, const std::string& userId, size_t count,
                           const std::function<void(size_t, PayHistoryRow&)>& rowAt,
                           const std::function<void()>& beforeCommit)
{
    // The columns a row can carry: the month columns JAN..NOV and the labels
    // DESC08..DESC12 are never written, so they stay empty (and cost nothing).
    std::vector<std::string> names{"USERID", "EMPCODE", "ID", "ALW_CODE", "ALW_DESC"};
    for (int k = 1; k <= kWrittenLabels; ++k) names.push_back(PayHistoryDescColumn(k));
    for (int k = 1; k <= 12; ++k) names.push_back(PayHistoryYtdColumn(k));
    names.push_back(PayHistoryMonthColumn(12));
    // Hundreds of thousands of rows go out and in: the engine keeps the
    // table's pages in memory meanwhile.
    db::LargeRunScope large(conn);
    db::Transact(conn, [&] {
        db::Query del(conn);
        // Where the table holds this user's rows alone, the embedded engine
        // empties it at once instead of row by row; the write transaction
        // holds its write lock, so no other user adds rows meanwhile.
        del.SqlAdd(OnlyUserOfTable(conn, userId) ? "DELETE FROM P_HIST1" : "DELETE FROM P_HIST1 WHERE USERID = :USERID");
        shell::ApplyTablePassword(del);
        if (db::Param* p = del.FindParam("USERID")) p->SetAsString(userId);
        del.ExecSQL();

        db::BulkInsert insert(conn, kPayHistoryTable, names);
        PayHistoryRow r;
        for (size_t i = 0; i < count; ++i) {
            rowAt(i, r);
            insert.Text(userId).Text(r.empCode).Text(r.id).Text(r.alwCode).Text(r.alwDesc);
            for (int k = 0; k < kWrittenLabels; ++k) insert.Text(r.desc[k]);
            for (int k = 0; k < 12; ++k) insert.Money(r.ytd[k]);
            insert.Money(r.month[11]);
            insert.Row();
        }
        insert.Finish();
        if (beforeCommit) beforeCommit();
    });
}

}  // namespace computation
