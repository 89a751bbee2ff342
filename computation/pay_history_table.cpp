#include "computation/pay_history_table.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>
#include <utility>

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

// The columns a row can carry: the month columns JAN..NOV and the labels
// DESC08..DESC12 are never written, so they stay empty (and cost nothing).
std::vector<std::string> WrittenColumns()
{
    std::vector<std::string> names{"USERID", "EMPCODE", "ID", "ALW_CODE", "ALW_DESC"};
    for (int k = 1; k <= kWrittenLabels; ++k) names.push_back("DESC" + Two(k));
    for (int k = 1; k <= 12; ++k) names.push_back("YTD" + Two(k));
    names.push_back(kMonthNames[11]);
    return names;
}

void DeleteUsersRows(db::Connection& conn, const std::string& userId)
{
    db::Query del(conn);
    // Where the table holds this user's rows alone, the embedded engine
    // empties it at once instead of row by row; the write transaction
    // holds its write lock, so no other user adds rows meanwhile.
    del.SqlAdd(OnlyUserOfTable(conn, userId) ? "DELETE FROM P_HIST1" : "DELETE FROM P_HIST1 WHERE USERID = :USERID");
    shell::ApplyTablePassword(del);
    if (db::Param* p = del.FindParam("USERID")) p->SetAsString(userId);
    del.ExecSQL();
}

// One row into WrittenColumns().
void InsertRow(db::BulkInsert& insert, const std::string& userId, const PayHistoryRow& r)
{
    insert.Text(userId).Text(r.empCode).Text(r.id).Text(r.alwCode).Text(r.alwDesc);
    for (int k = 0; k < kWrittenLabels; ++k) insert.Text(r.desc[k]);
    for (int k = 0; k < 12; ++k) insert.Money(r.ytd[k]);
    insert.Money(r.month[11]);
    insert.Row();
}

// Rows handed to a PayHistoryWriter and not yet written, at most: the work
// that makes them waits beyond this, so that a slow write never holds every
// row in memory at once, and goes on once half of them are written (not at
// each employee written, which would wake it as often).
constexpr size_t kMostQueued = 32768;
constexpr size_t kGoOnQueued = kMostQueued / 2;

constexpr const char* kStoppedWaiting = "The write of the pay-history rows was stopped while it waited for another user.";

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

namespace {

// Every column of the user's rows, for a statement that goes on with its own WHERE.
std::string SelectRows()
{
    std::string columns = "SELECT USERID, EMPCODE, ID, ALW_CODE, ALW_DESC";
    for (int k = 1; k <= 12; ++k)
        columns += ", " + db::QuoteIdent(PayHistoryMonthColumn(k)) + ", " + PayHistoryDescColumn(k) + ", " +
                   PayHistoryYtdColumn(k);
    return columns + " FROM P_HIST1 WHERE USERID = :USERID";
}

// The rows of a statement of SelectRows() opened forward-only (on its first row).
std::vector<PayHistoryRow> TakeRows(db::Query& q)
{
    std::vector<PayHistoryRow> rows;
    db::Field &user = q.FieldByName("USERID"), &emp = q.FieldByName("EMPCODE"), &id = q.FieldByName("ID");
    db::Field &code = q.FieldByName("ALW_CODE"), &desc = q.FieldByName("ALW_DESC");
    std::array<db::Field*, 12> months{}, descs{}, ytds{};
    for (int k = 1; k <= 12; ++k) {
        months[k - 1] = &q.FieldByName(PayHistoryMonthColumn(k));
        descs[k - 1] = &q.FieldByName(PayHistoryDescColumn(k));
        ytds[k - 1] = &q.FieldByName(PayHistoryYtdColumn(k));
    }
    for (; !q.Eof(); q.Next()) {
        PayHistoryRow& r = rows.emplace_back();
        r.userId = user.AsString();
        r.empCode = emp.AsString();
        r.id = id.AsString();
        r.alwCode = code.AsString();
        r.alwDesc = desc.AsString();
        for (int k = 0; k < 12; ++k) {
            r.month[k] = months[k]->AsCurrency();
            r.desc[k] = descs[k]->AsString();
            r.ytd[k] = ytds[k]->AsCurrency();
        }
    }
    q.Close();
    return rows;
}

}  // namespace

std::vector<PayHistoryRow> ReadPayHistoryRows(db::Connection& conn, const std::string& userId,
                                              const std::string& firstEmp, const std::string& lastEmp)
{
    db::Query q(conn);
    q.SqlAdd(SelectRows());
    if (!firstEmp.empty()) q.SqlAdd("AND EMPCODE >= :EMP1");
    if (!lastEmp.empty()) q.SqlAdd("AND EMPCODE <= :EMP2");
    q.SqlAdd("ORDER BY EMPCODE, ID, ALW_CODE");
    shell::ApplyTablePassword(q);
    q.ParamByName("USERID").SetAsString(userId);
    if (!firstEmp.empty()) q.ParamByName("EMP1").SetAsString(firstEmp);
    if (!lastEmp.empty()) q.ParamByName("EMP2").SetAsString(lastEmp);
    q.SetUniDirectional(true);
    q.Open();
    return TakeRows(q);
}

std::vector<PayHistoryRow> ReadPayHistoryRowsOf(db::Connection& conn, const std::string& userId,
                                                const std::vector<std::string>& employees)
{
    if (employees.empty()) return {};
    // Batches of one size share one statement: a short one names its last
    // employee again.
    constexpr size_t kNamed = 64;
    std::vector<PayHistoryRow> out;
    for (size_t from = 0; from < employees.size(); from += kNamed) {
        db::Query q(conn);
        q.SqlAdd(SelectRows());
        std::string in = "AND EMPCODE IN (";
        for (size_t i = 0; i < kNamed; ++i) in += (i ? ", :E" : ":E") + std::to_string(i);
        q.SqlAdd(in + ")");
        q.SqlAdd("ORDER BY EMPCODE, ID, ALW_CODE");
        shell::ApplyTablePassword(q);
        q.ParamByName("USERID").SetAsString(userId);
        for (size_t i = 0; i < kNamed; ++i)
            q.ParamByName("E" + std::to_string(i)).SetAsString(employees[std::min(from + i, employees.size() - 1)]);
        q.SetUniDirectional(true);
        q.Open();
        std::vector<PayHistoryRow> rows = TakeRows(q);
        if (out.empty()) out = std::move(rows);
        else out.insert(out.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    return out;
}

void ReplacePayHistoryRows(db::Connection& conn, const std::string& userId, const std::vector<PayHistoryRow>& rows)
{
    ReplacePayHistoryRows(conn, userId, rows.size(), [&](size_t i, PayHistoryRow& r) { r = rows[i]; });
}

void ReplacePayHistoryRows(db::Connection& conn, const std::string& userId, size_t count,
                           const std::function<void(size_t, PayHistoryRow&)>& rowAt,
                           const std::function<void()>& beforeCommit)
{
    // Hundreds of thousands of rows go out and in: the engine keeps the
    // table's pages in memory meanwhile.
    db::LargeRunScope large(conn);
    db::Transact(conn, [&] {
        DeleteUsersRows(conn, userId);
        db::BulkInsert insert(conn, kPayHistoryTable, WrittenColumns());
        PayHistoryRow r;
        for (size_t i = 0; i < count; ++i) {
            rowAt(i, r);
            InsertRow(insert, userId, r);
        }
        insert.Finish();
        if (beforeCommit) beforeCommit();
    });
}

PayHistoryWriter::PayHistoryWriter(db::Connection& like, std::string userId, db::Connection::WaitHandler waiting)
    : like_(like), userId_(std::move(userId)), waiting_(std::move(waiting))
{
    conn_.TakeSettingsOf(like);
    onThread_ = writing_.Start([this] { Work(); });
}

PayHistoryWriter::~PayHistoryWriter()
{
    if (writing_.Pending()) Abandon();
}

void PayHistoryWriter::Abandon()
{
    {
        std::lock_guard<std::mutex> g(m_);
        abandoned_ = true;
    }
    cv_.notify_all();
    writing_.Drop();
}

void PayHistoryWriter::Work()
{
    bool committed = false;
    std::string error;
    db::Error::Kind kind = db::Error::Kind::Other;
    try {
        std::unique_lock<std::mutex> lock(m_);
        // The write lock is taken once there is something to write.
        cv_.wait(lock, [this] { return !queue_.empty() || closed_ || abandoned_; });
        if (!abandoned_ && onLike_) {
            lock.unlock();
            // On the caller's connection, whose own handler hears of the waits.
            committed = Write(like_);
        } else if (!abandoned_) {
            lock.unlock();
            try {
                conn_.Connect();
            } catch (const db::Error&) {
                if (!like_.IsServer()) throw;
                // The server will give it no session (its limit of connections
                // reached): the rows are held, and Commit writes them on the
                // caller's connection once its read is over.
                std::lock_guard<std::mutex> g(m_);
                onLike_ = true;
                onThread_ = false;
                cv_.notify_all();
                return;
            }
            // Another user's write is waited for as long as it lasts, unless the
            // caller says stop or the write is given up. Written on the
            // caller's thread, the caller's handler hears of the waits itself.
            conn_.SetWaitHandler([this](int waited) {
                if (!onThread_) {
                    if (!waiting_ || waiting_(waited)) return true;
                    std::lock_guard<std::mutex> g(m_);
                    if (error_.empty()) {
                        error_ = kStoppedWaiting;
                        errorKind_ = db::Error::Kind::Busy;
                    }
                    return false;
                }
                std::lock_guard<std::mutex> g(m_);
                waitedMs_ = waited;
                return !abandoned_;
            });
            committed = Write(conn_);
        }
    } catch (const db::Error& e) {
        error = e.what();
        kind = e.kind();
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!onLike_) {
        try {
            conn_.Disconnect();
        } catch (...) {
        }
    }
    {
        std::lock_guard<std::mutex> g(m_);
        committed_ = committed;
        if (error_.empty()) {
            error_ = error;
            errorKind_ = kind;
        }
        done_ = true;
    }
    cv_.notify_all();
}

bool PayHistoryWriter::Write(db::Connection& c)
{
    db::LargeRunScope large(c);
    db::TransactionScope tx(c);
    DeleteUsersRows(c, userId_);
    db::BulkInsert insert(c, kPayHistoryTable, WrittenColumns());
    bool complete = false;
    for (;;) {
        std::vector<PayHistoryRow> batch;
        bool room = false;  // the caller may go on
        {
            std::unique_lock<std::mutex> l(m_);
            cv_.wait(l, [this] { return !queue_.empty() || closed_ || abandoned_; });
            if (abandoned_) break;
            if (queue_.empty()) {
                complete = true;
                break;
            }
            batch = std::move(queue_.front());
            queue_.pop_front();
            room = queued_ > kGoOnQueued && queued_ - batch.size() <= kGoOnQueued;
            queued_ -= batch.size();
        }
        if (room) cv_.notify_all();
        for (const PayHistoryRow& r : batch) InsertRow(insert, userId_, r);
    }
    if (!complete) return false;
    insert.Finish();
    if (beforeCommit_) beforeCommit_();
    tx.Commit();
    return true;
}

void PayHistoryWriter::WaitFor(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready)
{
    if (!waiting_) {
        cv_.wait(lock, ready);
        return;
    }
    bool told = false;  // the handler has heard of a wait that is not over
    const auto tell = [&](int waited) {
        lock.unlock();
        const bool goOn = waiting_(waited);
        lock.lock();
        return goOn;
    };
    while (!ready()) {
        // Woken when the writer moves on; looks at its waits a few times a second.
        cv_.wait_for(lock, std::chrono::milliseconds(50));
        if (ready()) break;
        if (abandoned_) continue;  // given up: only the writer's end is awaited
        if (waitedMs_ >= 0) {
            told = true;
            if (!tell(waitedMs_) && !abandoned_) {
                // The user stops the run: the write is given up as busy.
                abandoned_ = true;
                error_ = kStoppedWaiting;
                errorKind_ = db::Error::Kind::Busy;
                cv_.notify_all();
            }
        } else if (told) {
            told = false;
            tell(-1);
        }
    }
    if (told) tell(-1);
}

bool PayHistoryWriter::Add(std::vector<PayHistoryRow>&& rows)
{
    std::unique_lock<std::mutex> lock(m_);
    if (done_ || abandoned_) return false;
    handed_ += rows.size();
    queued_ += rows.size();
    queue_.push_back(std::move(rows));
    cv_.notify_all();
    if (queued_ > kMostQueued && onThread_)
        WaitFor(lock, [this] { return done_ || abandoned_ || onLike_ || queued_ <= kGoOnQueued; });
    return !done_ && !abandoned_;
}

void PayHistoryWriter::Commit()
{
    {
        std::unique_lock<std::mutex> lock(m_);
        closed_ = true;
        cv_.notify_all();
        if (onThread_) WaitFor(lock, [this] { return done_ || onLike_; });
    }
    writing_.Join();
    // The server gave the writer no session: written here, on the caller's.
    if (onLike_) Work();
    if (!committed_)
        throw db::Error(error_.empty() ? "The pay-history rows were not written." : error_, errorKind_);
}

}  // namespace computation
