#include "shell/service_rows.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/core/text.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/run/reporter.h"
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
// read in one pass over EMP_PROS in its key order (on the server each window
// of rows asked for as the one before it comes). A date that does not read
// as a date counts as none; its message is kept with the progression, to be
// told only for an employee of the year.
std::unordered_map<std::string, Progression> LatestProgressions(db::Connection& c, core::Date yearEnd)
{
    db::Table t(c, "EMP_PROS");
    t.SetIndexName("EMP_CODE");
    t.SetReadOnly(true);
    t.SetReadAhead(true);
    ApplyTablePassword(t);
    t.Open();  // on the first row
    // Each column looked up once, not by name at each of the year's rows.
    db::Field& empCode = t.FieldByName("EMP_CODE");
    db::Field& occupation = t.FieldByName("OCCUPATION");
    db::Field& payEffective = t.FieldByName("PAY_EFFECTIVE_DATE");
    std::vector<db::Field*> sources;
    for (const auto& [to, from] : kProgressionColumns) sources.push_back(&t.FieldByName(from));
    std::unordered_map<std::string, Progression> latest;
    std::vector<std::string> told;
    for (; !t.Eof(); t.Next()) {
        told.clear();
        const core::Date effective = shell::DateOrNone(payEffective, told);
        if (!effective.isNull() && effective > yearEnd) continue;
        Progression& p = latest[empCode.AsString()];
        p.occupation = occupation.AsString();
        p.values.clear();
        for (db::Field* source : sources) {
            const bool noDate = source->DataType() == db::FieldType::Date && shell::DateOrNone(*source, told).isNull();
            p.values.push_back(noDate ? db::Value::Null() : source->AsValue());
        }
        p.badDates = told;
    }
    return latest;
}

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

// Puts each row's values into the form their columns store, so that they
// compare with the stored rows value for value.
void ToStoredForm(db::Connection& c, std::vector<ServiceRow>& rows)
{
    std::vector<const db::Connection::ColumnInfo*> info;
    for (const char* name : WrittenColumns()) {
        const db::Connection::ColumnInfo* found = nullptr;
        for (const db::Connection::ColumnInfo& col : c.Columns("EMPSERV"))
            if (core::IEquals(col.name, name)) found = &col;
        if (!found) throw db::Error(std::string("Field '") + name + "' not found in table EMPSERV");
        info.push_back(found);
    }
    for (ServiceRow& r : rows)
        for (size_t i = 0; i < r.values.size(); ++i)
            r.values[i] = db::ToStorage(r.values[i], info[i]->type, info[i]->width);
}

// Whether the stored row holds the first `columns` values of `row` already.
bool Holds(const std::vector<db::Value>& stored, const ServiceRow& row, size_t columns)
{
    for (size_t i = 1; i < columns; ++i)
        if (!(stored[i] == row.values[i])) return false;
    return true;
}

// Appends new rows of the user with every column given, in their order.
int64_t Append(db::Connection& c, std::string_view userId, const std::vector<const ServiceRow*>& rows,
               const std::vector<const char*>& columns)
{
    if (rows.empty()) return 0;
    std::vector<std::string> names{"USERID"};
    names.insert(names.end(), columns.begin(), columns.end());
    db::BulkInsert insert(c, "EMPSERV", std::move(names));
    const db::Value user = db::Value::Text(userId);
    for (const ServiceRow* r : rows) {
        insert << user;
        for (size_t i = 0; i < columns.size(); ++i) insert << r->values[i];
        insert.Row();
    }
    insert.Finish();
    return insert.Rows();
}

// Writes the service rows that differ from the stored ones, in one
// transaction: the new ones appended in the employees' order with every
// column (no progression: none, as an append leaves them), the others
// updated in place, their progression figures only when the employee has a
// progression; a row that holds its figures already is not written. The
// new rows are the user's own, which no other user writes: they are
// appended before the write lock is taken (see
// db::Connection::BeginTransactionLockingLater), and the lock is held only
// for the check and the updates after them. A row another sign-in of the
// same user appended meanwhile holds the same figures and is left as it is;
// one deleted meanwhile is appended again (when the user's rows changed
// meanwhile, every row is written). Returns how many rows were appended or
// changed.
int64_t WriteServiceRows(db::Connection& c, std::string_view userId, std::vector<ServiceRow>& rows,
                         const StoredRows& stored)
{
    const std::vector<const char*> all = WrittenColumns();
    const std::vector<const char*> base(all.begin(), all.begin() + std::size(kRowColumns));

    ToStoredForm(c, rows);
    std::vector<const ServiceRow*> appended, withProgression, without, unchanged;
    for (ServiceRow& r : rows) {
        const auto found = stored.find(r.values[0].s);
        if (found == stored.end()) {
            r.values.resize(all.size());
            appended.push_back(&r);
        } else if (Holds(found->second, r, r.progression ? all.size() : base.size())) {
            unchanged.push_back(&r);
        } else {
            (r.progression ? withProgression : without).push_back(&r);
        }
    }
    // The rows there already that changed, updated; with `everyRow` (the
    // user's rows changed since they were read) the unchanged ones too, one
    // that is missing appended.
    const auto update = [&](bool everyRow) {
        std::vector<const ServiceRow*> p = withProgression, w = without;
        if (everyRow)
            for (const ServiceRow* r : unchanged) (r->progression ? p : w).push_back(r);
        return Upsert(c, userId, p, all, OnConflict::Update) + Upsert(c, userId, w, base, OnConflict::Update);
    };
    try {
        int64_t appendedRows = 0;
        return db::TransactAppendingFirst(
            c, [&] { appendedRows = Append(c, userId, appended, all); },
            [&] {
                // As many rows of the user as were read, with those appended
                // (as good as always): none was deleted meanwhile, so the
                // unchanged ones are there.
                const bool asRead =
                    UserRowCount(c, userId) == static_cast<int64_t>(stored.size() + appended.size());
                return appendedRows + update(!asRead);
            });
    } catch (const db::Error& e) {
        // Another sign-in of the user appended one of them after all: nothing
        // was kept, and every row is written again under the lock, that one
        // left as it is.
        if (e.isLost() || e.isBusy() || appended.empty()) throw;
        return db::Transact(c, [&] { return Upsert(c, userId, appended, all, OnConflict::Keep) + update(true); });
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

// The service rows of the employees of `employees` (from its first row on),
// worked out with the progress stepped per employee; with the progress
// stopped, those of the employees done so far.
std::vector<ServiceRow> ReadServiceRows(db::Connection& c, db::Query& employees, int startYear,
                                        run::Reporter& reporter, ServiceRowsResult& result)
{
    const std::unordered_map<std::string, Progression> latest =
        LatestProgressions(c, core::Date::FromYmd(startYear, 12, 31));
    std::vector<ServiceRow> rows;
    employees.First();
    result.employees = static_cast<int>(employees.RecordCount());
    rows.reserve(static_cast<size_t>(result.employees));
    const run::ProgressScope progress(reporter, result.employees, "Initialing login....");
    db::Field& empNoField = employees.FieldByName("EMP_NO");
    db::Field& occupationCode = employees.FieldByName("OCCUPATION_CODE");
    db::Field& dob = employees.FieldByName("DOB");
    db::Field& lastPaid = employees.FieldByName("LAST_PAYMENT_DATE");
    db::Field& hired = employees.FieldByName("HIRED_DATE");
    db::Field& terminated = employees.FieldByName("TERMINATION_DATE");
    for (; !employees.Eof(); employees.Next()) {
        if (!reporter.StepProgress()) {
            result.cancelled = true;
            break;
        }
        // A stored date that does not read as a date (a day of 30 February the
        // payroll let through) must not keep the user from signing in: it
        // counts as no date here and its message is kept for him.
        const std::string empNo = empNoField.AsString();
        std::string occupation = occupationCode.AsString();
        const core::Currency age = ServiceAge(DateOrNone(dob, result.badDates), startYear);
        // Read for its message alone: the query's filter read it without one.
        (void)DateOrNone(lastPaid, result.badDates);
        const int days = ServiceDays(DateOrNone(hired, result.badDates), DateOrNone(terminated, result.badDates),
                                     startYear);
        const core::Currency months = ServiceMonths(days);
        const auto found = latest.find(empNo);
        const Progression* p = found == latest.end() ? nullptr : &found->second;
        if (p) {
            for (const std::string& m : p->badDates)
                if (std::find(result.badDates.begin(), result.badDates.end(), m) == result.badDates.end())
                    result.badDates.push_back(m);
            if (!p->occupation.empty()) occupation = p->occupation;
        }
        ServiceRow& row = rows.emplace_back();
        row.values = {db::Value::Text(empNo), db::Value::Text(occupation), db::Value::Money(age),
                      db::Value::Money(months), db::Value::Money(ServiceYears(months))};
        if (p) {
            row.progression = true;
            row.values.insert(row.values.end(), p->values.begin(), p->values.end());
        }
    }
    return rows;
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
    std::vector<ServiceRow> rows;
    StoredRows stored;
    {
        // Everything is read and worked out first, in one committed state and
        // without the write lock: other users' saves go on meanwhile, and the
        // lock is taken only for the few statements that write the rows.
        db::ReadSnapshotScope snapshot(c);
        db::Query employees(c);
        OpenYearsEmployees(employees, startYear);
        stored = ReadStoredRows(c, userId);
        rows = ReadServiceRows(c, employees, startYear, reporter, result);
    }
    // A cancelled rebuild writes the rows of the employees done so far.
    result.changed = static_cast<int>(WriteServiceRows(c, userId, rows, stored));
    result.written = static_cast<int>(rows.size());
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
