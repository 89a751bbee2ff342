#include "shell/service_rows.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/core/text.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/row_stream.h"
#include "platform/db/shared_read.h"
#include "platform/run/reporter.h"
#include "platform/run/threads.h"
#include "shell/sql_helpers.h"

namespace shell {

namespace {

// a / b rounded once, half away from zero, straight to two decimals: going
// through four decimals first could turn 0.00499... into 0.01.
core::Currency QuotientToCents(core::Currency a, int64_t b) { return core::Currency::FromCents(a.divRounded(b * 100).raw()); }

// A missing date counts as day 0, as an empty date column always read.
int32_t SerialOrZero(core::Date d) { return d.isNull() ? 0 : d.serial(); }

}  // namespace

core::Currency ServiceAge(core::Date birth, int startYear)
{
    const core::Date b = birth.isNull() ? core::Date::FromSerial(0) : birth;
    return core::Currency::FromWhole(startYear - b.year()) + QuotientToCents(core::Currency::FromWhole(b.month()), 12);
}

int ServiceDays(core::Date hired, core::Date terminated, int startYear)
{
    const int32_t from = SerialOrZero(hired);
    const int days = terminated.isNull() ? core::Date::FromYmd(startYear, 12, 31).serial() - from + 1
                                         : terminated.serial() - from;
    return days > 0 ? days : 0;
}

core::Currency ServiceMonths(int days) { return core::Currency::FromWhole(int64_t{days} * 12).divRounded(365); }

core::Currency ServiceYears(core::Currency months) { return QuotientToCents(months, 12); }

namespace {

// The service columns a progression gives, each with the progression's column
// it comes from. OCCUPATION is given too, but only when it is not empty.
constexpr std::pair<const char*, const char*> kProgressionColumns[] = {
    {"OLD_SALARY", "OLD_SALARY"},       {"INCREMENT_SALARY", "INCREMENT_AMT"}, {"NEW_SALARY", "NEW_SALARY"},
    {"EFFECTIVE_DATE", "PROGRESSION_DATE"}, {"PAYMENT_DATE", "PAY_EFFECTIVE_DATE"}, {"COST_CENTRE", "COST_CENTRE"},
    {"DEPARTMENT", "DEPARTMENT"},       {"COMPANY", "COMPANY"},             {"CATEGORY", "CATEGORY"},
    {"SECTION", "SECTION"},
};
// The columns every service row gets, its key first (USERID is the user's).
constexpr const char* kRowColumns[] = {"EMP_NO", "OCCUPATION", "AGE", "LEN_OF_SVS_MTH", "LEN_OF_SVS_YRS"};

struct Progression {
    std::string occupation;
    std::vector<db::Value> values;  // in the order of kProgressionColumns
    std::vector<std::string> badDates;  // what its dates told, once each
};

// Each employee's latest progression effective on or before yearEnd (the last
// such row in key order; one keyed in for next year already is passed over),
// read in one pass over EMP_PROS in its key order, as one statement (on the
// server one stream of rows). A date that does not read as a date counts as
// none; its message is kept with the progression, to be told only for an
// employee of the year. Each employee number is handed to `take` once every
// row of it is read, with its progression (none when every row of it was
// dated after yearEnd), in ascending order, byte-wise; `take` may move the
// progression away, and stops the read by returning false. Its callers hand
// employees out (or look them up) by that order, where a number out of order
// would give an employee the wrong progression: the read fails instead.
void ReadLatestProgressions(db::Connection& c, core::Date yearEnd,
                            const std::function<bool(const std::string&, Progression*)>& take)
{
    // The columns read: the employee, the occupation, the progression's in
    // the order of kProgressionColumns, each read as its column's type, then
    // the ID and the row id.
    constexpr int kSources = 2;
    std::string sql = "SELECT EMP_CODE, OCCUPATION";
    std::vector<db::FieldType> types;
    int payEffective = -1;
    for (const auto& [to, from] : kProgressionColumns) {
        if (core::IEquals(from, "PAY_EFFECTIVE_DATE")) payEffective = kSources + static_cast<int>(types.size());
        types.push_back(c.Column("EMP_PROS", from).type);
        sql += std::string(", ") + from;
    }
    const int idColumn = kSources + static_cast<int>(types.size()), rowidColumn = idColumn + 1;
    // In the order of the table's EMP_CODE index, which the engine reads
    // through as it sends the rows. Rows of one key come in the order the
    // file stored them, but on the server as they lie in the table; the
    // key's last is the one stored last (the highest row id), as a read of
    // the table in its index's order has it.
    sql += ", ID, rowid FROM EMP_PROS ORDER BY EMP_CODE, PAY_EFFECTIVE_DATE, ID";
    db::RowStream rows(c);
    rows.SetSql(sql);
    rows.SetEveryRow(true);
    rows.Open();
    std::vector<std::string> told;
    const auto dateOrNone = [&](int i) { return DateOrNone(rows, i, told); };
    std::string key;
    Progression latest;
    // The key and row id of the latest's row, to tell a row of the same key.
    db::Value latestDate, latestId;
    int64_t latestRow = 0;
    bool any = false, found = false;
    while (rows.Next()) {
        const std::string_view code = rows.Text(0);
        if (!any || code != key) {
            if (any && !take(key, found ? &latest : nullptr)) return;
            if (any && code <= key) throw db::Error("EMP_PROS did not come in the order of its key");
            key = code;
            any = true;
            found = false;
        }
        told.clear();
        const core::Date effective = dateOrNone(payEffective);
        if (!effective.isNull() && effective > yearEnd) continue;
        const int64_t row = rows.Integer(rowidColumn);
        db::Value date = rows.Stored(payEffective), id = rows.Stored(idColumn);
        if (found && row < latestRow && id == latestId && date == latestDate) continue;
        latest.occupation = rows.Text(1);
        latest.values.clear();
        for (size_t k = 0; k < types.size(); ++k) {
            const int i = kSources + static_cast<int>(k);
            if (rows.IsNull(i)) latest.values.push_back(db::Value::Null());
            else if (types[k] == db::FieldType::Date) latest.values.push_back(db::Value::OfDate(dateOrNone(i)));
            else if (types[k] == db::FieldType::Currency) latest.values.push_back(db::Value::Money(rows.Money(i)));
            else latest.values.push_back(db::Value::Text(rows.Text(i)));
        }
        latest.badDates = told;
        latestDate = std::move(date);
        latestId = std::move(id);
        latestRow = row;
        found = true;
    }
    if (any) take(key, found ? &latest : nullptr);
}

// The latest progressions by employee number, kept in the order they are read
// (the key's, which compares byte-wise on both engines). The year's employees
// come in that order as a rule, so an employee is looked for next to the one
// found before him, and searched for only when he is not there: no table of
// every number to build and jump about in. An element never moves once it
// is added.
class ProgressionsByEmployee {
public:
    // The next employee's, after every one added so far (as
    // ReadLatestProgressions hands them out).
    void Add(std::string empNo, Progression p) { byNumber_.emplace_back(std::move(empNo), std::move(p)); }

    const Progression* Find(const std::string& empNo)
    {
        const size_t n = byNumber_.size();
        // Where the last look-up ended: his, or the next one's when he has none.
        if (next_ < n && byNumber_[next_].first == empNo) return &byNumber_[next_++].second;
        if ((next_ == n || empNo < byNumber_[next_].first) && (next_ == 0 || byNumber_[next_ - 1].first < empNo))
            return nullptr;
        const auto at = std::lower_bound(byNumber_.begin(), byNumber_.end(), empNo,
                                         [](const auto& e, const std::string& key) { return e.first < key; });
        next_ = static_cast<size_t>(at - byNumber_.begin());
        if (at == byNumber_.end() || at->first != empNo) return nullptr;
        ++next_;
        return &at->second;
    }

private:
    std::deque<std::pair<std::string, Progression>> byNumber_;
    size_t next_ = 0;
};

// Every employee's latest progression, read as above.
ProgressionsByEmployee LatestProgressions(db::Connection& c, core::Date yearEnd)
{
    ProgressionsByEmployee latest;
    ReadLatestProgressions(c, yearEnd, [&latest](const std::string& empNo, Progression* p) {
        if (p) latest.Add(empNo, std::move(*p));
        return true;
    });
    return latest;
}

// The latest progressions read on a connection and thread of their own while
// the caller works through the year's employees: an employee's is handed out
// once every row of his is read. The rows come in the order of their key,
// employee number first, which compares byte-wise on both engines; so every
// number up to the last one read is done with.
class ProgressionFeed {
public:
    // Reads them on `c`, on the reader's own thread; a failure is kept for
    // the caller, and the read ends early once the caller stops.
    void Read(db::Connection& c, core::Date yearEnd)
    {
        // Handed out a batch of employees at a time: the caller, who keeps
        // up with the read, is woken once a batch rather than per employee.
        std::vector<std::pair<std::string, Progression>> batch;
        std::string last;
        bool stopped = false;
        const auto handOut = [&] {
            std::lock_guard<std::mutex> hold(m_);
            for (auto& [empNo, p] : batch) latest_.Add(std::move(empNo), std::move(p));
            batch.clear();
            through_ = last;
            any_ = true;
            stopped = stop_;
            if (waiting_) ready_.notify_one();
        };
        try {
            bool any = false;
            ReadLatestProgressions(c, yearEnd, [&](const std::string& empNo, Progression* p) {
                any = true;
                last = empNo;
                if (p) batch.emplace_back(empNo, std::move(*p));
                if (batch.size() == kBatch) handOut();
                return !stopped;
            });
            if (any) handOut();
        } catch (...) {
            std::lock_guard<std::mutex> hold(m_);
            failed_ = std::current_exception();
        }
        std::lock_guard<std::mutex> hold(m_);
        done_ = true;
        ready_.notify_one();
    }

    // The employee's latest progression, or none, once every row of his is
    // read (waiting for it); the read's failure passes on. The progression
    // stays where it is for as long as the feed lives.
    const Progression* WaitFor(const std::string& empNo)
    {
        std::unique_lock<std::mutex> hold(m_);
        waiting_ = true;
        ready_.wait(hold, [&] { return done_ || (any_ && empNo <= through_); });
        waiting_ = false;
        if (failed_) std::rethrow_exception(failed_);
        return latest_.Find(empNo);
    }

    // The caller needs no more: the read ends with the employee under way.
    void Stop()
    {
        std::lock_guard<std::mutex> hold(m_);
        stop_ = true;
    }

private:
    static constexpr size_t kBatch = 128;

    std::mutex m_;
    std::condition_variable ready_;
    ProgressionsByEmployee latest_;
    std::string through_;  // every employee number up to it is read
    bool any_ = false;
    bool waiting_ = false;
    bool stop_ = false;
    bool done_ = false;
    std::exception_ptr failed_;
};

// One service row as it is written: kRowColumns' values, then, when the
// employee has a progression, kProgressionColumns' values.
struct ServiceRow {
    std::vector<db::Value> values;
    bool progression = false;
};

// Every column a service row is written with: kRowColumns, then the
// progression's.
std::vector<const char*> WrittenColumns()
{
    std::vector<const char*> all(std::begin(kRowColumns), std::end(kRowColumns));
    for (const auto& [to, from] : kProgressionColumns) all.push_back(to);
    return all;
}

// The user's service rows as they are stored, by employee: the values of
// WrittenColumns() in their order.
using StoredRows = std::unordered_map<std::string, std::vector<db::Value>>;

StoredRows ReadStoredRows(db::Connection& c, std::string_view userId)
{
    const std::vector<const char*> columns = WrittenColumns();
    std::string sql = "SELECT ";
    for (size_t i = 0; i < columns.size(); ++i) sql += std::string(i ? ", " : "") + columns[i];
    sql += " FROM EMPSERV WHERE USERID = :USERID";
    db::Query q(c);
    ApplyTablePassword(q);
    q.SetUniDirectional(true);
    q.SetSql(sql);
    q.ParamByName("USERID").SetAsString(userId);
    StoredRows stored;
    for (q.Open(); !q.Eof(); q.Next()) {
        std::vector<db::Value> values(columns.size());
        for (size_t i = 0; i < columns.size(); ++i) values[i] = q.Fields(static_cast<int>(i)).AsValue();
        std::string empNo = q.Fields(0).AsString();
        stored.emplace(std::move(empNo), std::move(values));
    }
    return stored;
}

// How many service rows the user has.
int64_t UserRowCount(db::Connection& c, std::string_view userId)
{
    db::Query count(c);
    ApplyTablePassword(count);
    count.SetSql("SELECT COUNT(*) FROM EMPSERV WHERE USERID = :USERID");
    count.ParamByName("USERID").SetAsString(userId);
    count.Open();
    return count.Fields(0).AsInteger();
}

// Rows of one write statement: a few thousand values, well inside both
// engines' limits on parameters.
constexpr size_t kWriteBatch = 256;

// What a row of the user that is there already does to an INSERT of his rows.
enum class OnConflict {
    Keep,    // the row is left as it is
    Update,  // the row is updated with the columns given, but the key
};

// INSERT of `rows` service rows of the user with the columns given.
std::string UpsertSql(size_t rows, const std::vector<const char*>& columns, OnConflict onConflict)
{
    std::string sql = "INSERT INTO EMPSERV (USERID";
    for (const char* c : columns) sql += std::string(", ") + c;
    sql += ") VALUES ";
    size_t n = 0;
    for (size_t r = 0; r < rows; ++r) {
        sql += r ? ", (:USERID" : "(:USERID";
        for (size_t i = 0; i < columns.size(); ++i) sql += ", :V" + std::to_string(n++);
        sql += ")";
    }
    sql += " ON CONFLICT (EMP_NO, USERID) DO ";
    if (onConflict == OnConflict::Keep) return sql + "NOTHING";
    sql += "UPDATE SET ";
    for (size_t i = 1; i < columns.size(); ++i)
        sql += std::string(i > 1 ? ", " : "") + columns[i] + " = excluded." + columns[i];
    return sql;
}

// Writes the rows (their values in stored form) in batches of one statement
// each, in their order; returns how many rows were written.
int64_t Upsert(db::Connection& c, std::string_view userId, const std::vector<const ServiceRow*>& rows,
               const std::vector<const char*>& columns, OnConflict onConflict)
{
    std::unique_ptr<db::Query> q;
    size_t prepared = 0;
    int64_t written = 0;
    for (size_t done = 0; done < rows.size();) {
        const size_t n = std::min(kWriteBatch, rows.size() - done);
        if (!q || prepared != n) {
            q = std::make_unique<db::Query>(c);
            ApplyTablePassword(*q);
            q->SetSql(UpsertSql(n, columns, onConflict));
            prepared = n;
        }
        // The parameters in the order of their first use: the user, then each row's values.
        std::vector<db::Param>& params = q->Params();
        params[0].SetValue(db::Value::Text(userId));
        size_t p = 1;
        for (size_t r = done; r < done + n; ++r)
            for (size_t i = 0; i < columns.size(); ++i) params[p++].SetValue(rows[r]->values[i]);
        written += q->ExecSQL();
        done += n;
    }
    return written;
}

// The columns of EMPSERV a row is written to, in the order of
// WrittenColumns().
std::vector<const db::Connection::ColumnInfo*> WrittenColumnInfo(db::Connection& c)
{
    std::vector<const db::Connection::ColumnInfo*> info;
    for (const char* name : WrittenColumns()) info.push_back(&c.Column("EMPSERV", name));
    return info;
}

// Puts the row's values into the form their columns store, so that they
// compare with the stored rows value for value.
void ToStoredForm(const std::vector<const db::Connection::ColumnInfo*>& info, ServiceRow& r)
{
    for (size_t i = 0; i < r.values.size(); ++i) r.values[i] = db::ToStorage(r.values[i], info[i]->type, info[i]->width);
}

// Whether the stored row holds the first `columns` values of `row` already.
bool Holds(const std::vector<db::Value>& stored, const ServiceRow& row, size_t columns)
{
    for (size_t i = 1; i < columns; ++i)
        if (!(stored[i] == row.values[i])) return false;
    return true;
}

// The user's rows (in stored form) by what their write needs.
struct SortedRows {
    std::vector<const ServiceRow*> appended;         // new: appended with every column
    std::vector<const ServiceRow*> withProgression;  // changed, the employee with a progression
    std::vector<const ServiceRow*> without;          // changed, without one
    std::vector<const ServiceRow*> unchanged;        // stored with these figures already
    bool whole = false;  // every row worked out is sorted in

    // Sorts the row in; true when it is new. A new one gets every column (no
    // progression: none, as an append leaves them).
    bool Add(ServiceRow& r, const StoredRows& stored)
    {
        const size_t all = std::size(kRowColumns) + std::size(kProgressionColumns);
        const auto found = stored.find(r.values[0].s);
        if (found == stored.end()) {
            r.values.resize(all);
            appended.push_back(&r);
            return true;
        }
        if (Holds(found->second, r, r.progression ? all : std::size(kRowColumns))) unchanged.push_back(&r);
        else (r.progression ? withProgression : without).push_back(&r);
        return false;
    }
};

// Appends new rows of the user with every column given, one at a time in
// their order; the writer begins with the first.
class Appender {
public:
    Appender(db::Connection& c, std::string_view userId) : c_(c), user_(db::Value::Text(userId)) {}

    void Add(const ServiceRow& r)
    {
        if (!insert_) {
            std::vector<std::string> names{"USERID"};
            for (const char* column : WrittenColumns()) names.push_back(column);
            insert_.emplace(c_, "EMPSERV", std::move(names));
        }
        *insert_ << user_;
        for (const db::Value& v : r.values) *insert_ << v;
        insert_->Row();
    }
    // Writes what is held; how many rows were appended.
    int64_t Finish()
    {
        if (!insert_) return 0;
        insert_->Finish();
        return insert_->Rows();
    }

private:
    db::Connection& c_;
    const db::Value user_;
    std::optional<db::BulkInsert> insert_;
};

// Writes the service rows that differ from the stored ones, in one
// transaction: `appendNew` sorts every row into its SortedRows and appends
// the new ones in the employees' order (it returns how many); the others are
// updated in place, their progression figures only when the employee has a
// progression; a row that holds its figures already is not written. The new
// rows are the user's own, which no other user writes: they are appended
// before the write lock is taken (see
// db::Connection::BeginTransactionLockingLater), and the lock is held only for
// the check and the updates after them. A row another sign-in of the same
// user appended meanwhile holds the same figures and is left as it is; one
// deleted meanwhile is appended again (when the user's rows changed
// meanwhile, every row is written). `appendNew` marks the rows whole once
// every row is sorted in, before it passes on a failure of its appends: only
// then can the write be tried again. Returns how many rows were appended or
// changed.
int64_t WriteServiceRows(db::Connection& c, std::string_view userId, const StoredRows& stored,
                         const std::function<int64_t(SortedRows&)>& appendNew)
{
    const std::vector<const char*> all = WrittenColumns();
    const std::vector<const char*> base(all.begin(), all.begin() + std::size(kRowColumns));
    SortedRows sorted;
    // The rows there already that changed, updated; with `everyRow` (the
    // user's rows changed since they were read) the unchanged ones too, one
    // that is missing appended.
    const auto update = [&](bool everyRow) {
        std::vector<const ServiceRow*> p = sorted.withProgression, w = sorted.without;
        if (everyRow)
            for (const ServiceRow* r : sorted.unchanged) (r->progression ? p : w).push_back(r);
        return Upsert(c, userId, p, all, OnConflict::Update) + Upsert(c, userId, w, base, OnConflict::Update);
    };
    try {
        int64_t appendedRows = 0;
        return db::TransactAppendingFirst(
            c, [&] { appendedRows = appendNew(sorted); },
            [&] {
                // As many rows of the user as were read, with those appended
                // (as good as always): none was deleted meanwhile, so the
                // unchanged ones are there. With no unchanged row (a first
                // sign-in) every row is written either way, and the count,
                // a scan of every user's rows under the lock, is not made.
                const bool asRead =
                    sorted.unchanged.empty() ||
                    UserRowCount(c, userId) == static_cast<int64_t>(stored.size() + sorted.appended.size());
                return appendedRows + update(!asRead);
            });
    } catch (const db::Error& e) {
        // Another sign-in of the user appended one of them after all: nothing
        // was kept, and every row is written again under the lock, that one
        // left as it is.
        if (e.isLost() || e.isBusy() || !sorted.whole || sorted.appended.empty()) throw;
        return db::Transact(c, [&] {
            return Upsert(c, userId, sorted.appended, all, OnConflict::Keep) + update(true);
        });
    }
}

// The employees of the start year: hired by its 31 December and not last
// paid before its 1 January.
void OpenYearsEmployees(db::Query& employees, int startYear)
{
    const core::Date start = core::Date::FromYmd(startYear, 1, 1), end = core::Date::FromYmd(startYear, 12, 31);
    employees.SqlAdd("SELECT EMPLOYEE.occupation_code,EMPLOYEE.EMP_NO,EMPLOYEE.TERMINATION_DATE,DOB,NTL_DATE,IS_SOCSO_OLD,PR_APPROVE_DATE,");
    employees.SqlAdd("EMPLOYEE.PAY_GROUP,EMPLOYEE.HIRED_DATE,EMPLOYEE.LAST_PAYMENT_DATE,FUND_LEVY");
    employees.SqlAdd("FROM EMPLOYEE ");
    employees.SqlAdd("where (EMPLOYEE.HIRED_DATE <= :ENDDATE) ");
    employees.SqlAdd("AND ( (EMPLOYEE.LAST_PAYMENT_DATE >= :STARTDATE and EMPLOYEE.LAST_PAYMENT_DATE <= :ENDDATE) OR "
                     "(EMPLOYEE.LAST_PAYMENT_DATE IS NULL) OR (EMPLOYEE.LAST_PAYMENT_DATE >= :STARTDATE) ) ");
    employees.ParamByName("STARTDATE").SetAsDate(start);
    employees.ParamByName("ENDDATE").SetAsDate(end);
    // The filter runs inside the layer's navigation, where a row has no key to
    // name yet: what it meets is told from the rebuild, which reads both dates
    // of each employee it keeps.
    employees.SetOnFilterRecord([start, end](db::Dataset& row) {
        std::vector<std::string> toldByTheRebuild;
        return EmployedInYearOrNone(row, start, end, toldByTheRebuild);
    });
    employees.SetFiltered(true);
    ApplyTablePassword(employees);
    try {
        employees.Open();
    } catch (const db::Error& e) {
        throw db::Error(std::string(e.what()) + "\n" + employees.SqlText(), e);
    }
}

// The year's employees' columns a service row is worked out from, each
// looked up once, not by name at each employee.
struct EmployeeFields {
    explicit EmployeeFields(db::Dataset& employees)
        : empNo(employees.FieldByName("EMP_NO")), occupationCode(employees.FieldByName("OCCUPATION_CODE")),
          dob(employees.FieldByName("DOB")), lastPaid(employees.FieldByName("LAST_PAYMENT_DATE")),
          hired(employees.FieldByName("HIRED_DATE")), terminated(employees.FieldByName("TERMINATION_DATE"))
    {
    }
    db::Field& empNo;
    db::Field& occupationCode;
    db::Field& dob;
    db::Field& lastPaid;
    db::Field& hired;
    db::Field& terminated;
};

// The service row of the employee the fields stand on, with his latest
// progression `p` (or none). A stored date that does not read as a date (a
// day of 30 February the payroll let through) must not keep the user from
// signing in: it counts as no date here and its message is kept for him.
ServiceRow MakeServiceRow(const EmployeeFields& f, const std::string& empNo, const Progression* p, int startYear,
                          std::vector<std::string>& badDates)
{
    std::string occupation = f.occupationCode.AsString();
    const core::Currency age = ServiceAge(DateOrNone(f.dob, badDates), startYear);
    // Read for its message alone: the query's filter read it without one.
    (void)DateOrNone(f.lastPaid, badDates);
    const int days = ServiceDays(DateOrNone(f.hired, badDates), DateOrNone(f.terminated, badDates), startYear);
    const core::Currency months = ServiceMonths(days);
    if (p) {
        for (const std::string& m : p->badDates)
            if (std::find(badDates.begin(), badDates.end(), m) == badDates.end()) badDates.push_back(m);
        if (!p->occupation.empty()) occupation = p->occupation;
    }
    ServiceRow row;
    row.values = {db::Value::Text(empNo), db::Value::Text(occupation), db::Value::Money(age),
                  db::Value::Money(months), db::Value::Money(ServiceYears(months))};
    if (p) {
        row.progression = true;
        row.values.insert(row.values.end(), p->values.begin(), p->values.end());
    }
    return row;
}

// The service rows of the employees of `employees` (from its first row on),
// each with the progression `progressionOf` gives, worked out with the
// progress stepped per employee and handed to `made` as they are; with the
// progress stopped, those of the employees done so far. The rows stay in
// `rows`, where none moves.
void MakeServiceRows(db::Query& employees, int startYear, run::Reporter& reporter, ServiceRowsResult& result,
                     const std::function<const Progression*(const std::string&)>& progressionOf,
                     std::deque<ServiceRow>& rows, const std::function<void(ServiceRow&)>& made)
{
    const run::ProgressScope progress(reporter, result.employees, "Initialing login....");
    const EmployeeFields fields(employees);
    for (; !employees.Eof(); employees.Next()) {
        if (!reporter.StepProgress()) {
            result.cancelled = true;
            break;
        }
        const std::string empNo = fields.empNo.AsString();
        made(rows.emplace_back(MakeServiceRow(fields, empNo, progressionOf(empNo), startYear, result.badDates)));
    }
}

// The rebuild on the server, outside a transaction: the year's employees and
// the user's stored rows are read on the connection, and the progressions on
// `readers`' one reader on a thread of its own, all in one committed state;
// then, still reading the progressions, each new row is appended as it is
// worked out, so that the server stores the rows while the rest is read.
// The append is the write's first part, as WriteServiceRows writes it.
void RebuildAppendingAsMade(db::Connection& c, db::SharedRead& readers, std::string_view userId, int startYear,
                            run::Reporter& reporter, ServiceRowsResult& result)
{
    ProgressionFeed feed;
    run::Tasks reading;
    // On every way out the read stops before it is waited for.
    struct StopFeed {
        ProgressionFeed& feed;
        ~StopFeed() { feed.Stop(); }
    } const stop{feed};
    const auto read = [&] {
        feed.Read(readers[0], core::Date::FromYmd(startYear, 12, 31));
        readers.Release(0);
    };

    db::Query employees(c);
    StoredRows stored;
    {
        // Joined before the reader can end its read: the state it lends is
        // the server's only for as long as its read lasts.
        const db::SharedRead::SourceJoined joined(readers);
        // Without a thread of its own it is read here first, whole.
        if (!reading.Start(read)) reading.Join();
        OpenYearsEmployees(employees, startYear);
        stored = ReadStoredRows(c, userId);
        employees.First();
        result.employees = static_cast<int>(employees.RecordCount());
    }
    const std::vector<const db::Connection::ColumnInfo*> info = WrittenColumnInfo(c);
    std::deque<ServiceRow> rows;
    result.changed = static_cast<int>(WriteServiceRows(c, userId, stored, [&](SortedRows& sorted) {
        Appender append(c, userId);
        // A failed append is passed on once every row is sorted in, for the
        // write to be tried again with all of them.
        std::exception_ptr failed;
        MakeServiceRows(
            employees, startYear, reporter, result, [&feed](const std::string& empNo) { return feed.WaitFor(empNo); },
            rows, [&](ServiceRow& row) {
                ToStoredForm(info, row);
                if (!sorted.Add(row, stored) || failed) return;
                try {
                    append.Add(row);
                } catch (const db::Error&) {
                    failed = std::current_exception();
                }
            });
        feed.Stop();
        sorted.whole = true;
        if (failed) std::rethrow_exception(failed);
        return append.Finish();
    }));
    result.written = static_cast<int>(rows.size());
}

// The rebuild as one reader: everything read and worked out first, then the
// rows written.
void RebuildReadingFirst(db::Connection& c, std::string_view userId, int startYear, run::Reporter& reporter,
                         ServiceRowsResult& result)
{
    std::deque<ServiceRow> rows;
    StoredRows stored;
    {
        // One committed state and no write lock: other users' saves go on
        // meanwhile, and the lock is taken only for the few statements that
        // write the rows.
        db::ReadSnapshotScope snapshot(c);
        db::Query employees(c);
        OpenYearsEmployees(employees, startYear);
        stored = ReadStoredRows(c, userId);
        ProgressionsByEmployee latest = LatestProgressions(c, core::Date::FromYmd(startYear, 12, 31));
        employees.First();
        result.employees = static_cast<int>(employees.RecordCount());
        MakeServiceRows(
            employees, startYear, reporter, result,
            [&latest](const std::string& empNo) { return latest.Find(empNo); },
            rows, [](ServiceRow&) {});
    }
    const std::vector<const db::Connection::ColumnInfo*> info = WrittenColumnInfo(c);
    result.changed = static_cast<int>(WriteServiceRows(c, userId, stored, [&](SortedRows& sorted) {
        Appender append(c, userId);
        for (ServiceRow& row : rows) {
            ToStoredForm(info, row);
            sorted.Add(row, stored);
        }
        sorted.whole = true;
        for (const ServiceRow* row : sorted.appended) append.Add(*row);
        return append.Finish();
    }));
    result.written = static_cast<int>(rows.size());
}

}  // namespace

ServiceRowsResult RebuildUserServiceTable(db::Connection& c, std::string_view userId, int startYear)
{
    run::QuietReporter quiet;
    return RebuildUserServiceTable(c, userId, startYear, quiet);
}

ServiceRowsResult RebuildUserServiceTable(db::Connection& c, std::string_view userId, int startYear,
                                          run::Reporter& reporter)
{
    ServiceRowsResult result;
    // On the server the new rows are appended while the rest is still read;
    // the file takes its write lock as the append begins, so there every
    // row is worked out first. So it is too when the server will not have
    // one more session (its limit of connections reached): the sign-in
    // needs none but its own.
    std::unique_ptr<db::SharedRead> readers;
    if (c.IsServer() && db::SharedRead::Possible(c)) readers = db::SharedRead::Open(c, 1);
    if (readers) RebuildAppendingAsMade(c, *readers, userId, startYear, reporter, result);
    else RebuildReadingFirst(c, userId, startYear, reporter, result);
    if (!result.badDates.empty()) {
        std::string text = kBadDatesHeading;
        for (const std::string& m : result.badDates) text += "\n" + m;
        reporter.Warning(text);
    }
    return result;
}

QString ServiceRowsCancelledMessage(const ServiceRowsResult& result)
{
    return QStringLiteral("Refreshing the employee service records was cancelled after %1 of %2 employees.\n"
                          "The other employees keep the age, service and salary figures of an earlier sign-in.")
        .arg(result.written)
        .arg(result.employees);
}

}  // namespace shell
