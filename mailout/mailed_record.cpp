#include "mailout/mailed_record.h"

#include <QTime>

#include "platform/core/date.h"
#include "platform/db/connection.h"
#include "platform/db/ddl.h"
#include "platform/db/query.h"
#include "shell/tables/catalogue.h"

namespace mailout {

namespace {

constexpr const char* kTable = "MAILSENT";

std::string KindText(MailedKind kind) { return std::string(1, static_cast<char>(kind)); }

}  // namespace

void EnsureMailedTable(db::Connection& conn)
{
    if (conn.TableExists(kTable)) return;
    db::CreateTable(conn, tables::TableCatalogue().get(kTable));
    conn.ForgetSchema();
}

std::set<std::string> MailedBefore(db::Connection& conn, const std::string& year, MailedKind kind)
{
    std::set<std::string> out;
    if (!conn.TableExists(kTable)) return out;
    db::Query q(conn);
    q.SetSql("SELECT EMP_NO FROM MAILSENT WHERE \"YEAR\" = :YEAR AND KIND = :KIND");
    q.ParamByName("YEAR").SetAsString(year);
    q.ParamByName("KIND").SetAsString(KindText(kind));
    for (q.Open(); !q.Eof(); q.Next()) out.insert(q.Fields(0).AsString());
    return out;
}

void RecordMailed(db::Connection& conn, const std::string& year, MailedKind kind, const std::string& empNo,
                  const std::string& userId, const std::string& address)
{
    const std::vector<std::pair<std::string, db::Value>> key{
        {"EMP", db::Value::Text(empNo)}, {"YEAR", db::Value::Text(year)}, {"KIND", db::Value::Text(KindText(kind))}};
    auto row = key;
    row.emplace_back("USERID", db::Value::Text(userId));
    row.emplace_back("EMAIL", db::Value::Text(address));
    row.emplace_back("SDATE", db::Value::OfDate(core::Date::Today()));
    row.emplace_back("STIME", db::Value::Text(QTime::currentTime().toString("HH:mm:ss").toStdString()));
    db::TransactionScope tx(conn);
    conn.Execute("DELETE FROM MAILSENT WHERE EMP_NO = :EMP AND \"YEAR\" = :YEAR AND KIND = :KIND", key);
    conn.Execute("INSERT INTO MAILSENT (EMP_NO, \"YEAR\", KIND, USERID, EMAIL, SENT_DATE, SENT_TIME) "
                 "VALUES (:EMP, :YEAR, :KIND, :USERID, :EMAIL, :SDATE, :STIME)",
                 row);
    tx.Commit();
}

}  // namespace mailout
