/*
 * Keeps the MAILSENT table. EnsureMailedTable creates it from the table catalogue when it is
 * missing. MailedBefore lists the employees recorded for a year and kind. MailedRecorder prepares
 * one upsert with its year, kind and user bound once; Record binds the employee, address and
 * current local date and time, then runs it. A second Record for the same employee, year and kind
 * updates that row through ON CONFLICT.
 */
#include "mailout/mailed_record.h"

#include <cstdio>
#include <ctime>

#include "platform/core/date.h"
#include "platform/db/connection.h"
#include "platform/db/ddl.h"
#include "platform/db/query.h"
#include "shell/tables/catalogue.h"

namespace mailout {

namespace {

constexpr const char* kTable = "MAILSENT";

// The kind's char value becomes a one-character string, "F" or "P".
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
    // Without the table nobody is recorded, so the result is an empty set and the table is not
    // created here.
    if (!conn.TableExists(kTable)) return out;
    db::Query q(conn);
    q.SetSql("SELECT EMP_NO FROM MAILSENT WHERE \"YEAR\" = :YEAR AND KIND = :KIND");
    q.ParamByName("YEAR").SetAsString(year);
    q.ParamByName("KIND").SetAsString(KindText(kind));
    // A set, so repeated numbers collapse and the order is that of the employee numbers as
    // strings.
    for (q.Open(); !q.Eof(); q.Next()) out.insert(q.Fields(0).AsString());
    return out;
}

MailedRecorder::MailedRecorder(db::Connection& conn, const std::string& year, MailedKind kind, const std::string& userId)
    : q_(std::make_unique<db::Query>(conn))
{
    // One statement, a transaction by itself: the mail-out writes it between
    // two mails (each is recorded before the next goes), so it is kept short.
    q_->SetSql("INSERT INTO MAILSENT (EMP_NO, \"YEAR\", KIND, USERID, EMAIL, SENT_DATE, SENT_TIME) "
               "VALUES (:EMP, :YEAR, :KIND, :USERID, :EMAIL, :SDATE, :STIME) "
               "ON CONFLICT (EMP_NO, \"YEAR\", KIND) DO UPDATE SET USERID = excluded.USERID, "
               "EMAIL = excluded.EMAIL, SENT_DATE = excluded.SENT_DATE, SENT_TIME = excluded.SENT_TIME");
    q_->ParamByName("YEAR").SetAsString(year);
    q_->ParamByName("KIND").SetAsString(KindText(kind));
    q_->ParamByName("USERID").SetAsString(userId);
}

MailedRecorder::~MailedRecorder() = default;

void MailedRecorder::Record(const std::string& empNo, const std::string& address)
{
    // One clock reading for the date and the time, so that they never fall on two days.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r gives years since 1900 and months from 0, hence the +1900 and +1 below.
    localtime_r(&now, &local);
    char time[16];
    // "%02d" pads each part, so 9:05:03 becomes "09:05:03".
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    q_->ParamByName("EMP").SetAsString(empNo);
    q_->ParamByName("EMAIL").SetAsString(address);
    q_->ParamByName("SDATE").SetAsDate(core::Date::FromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
    q_->ParamByName("STIME").SetAsString(time);
    q_->ExecSQL();
}

}  // namespace mailout
