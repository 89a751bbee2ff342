#include "shell/service_rows.h"

#include <algorithm>
#include <memory>
#include <optional>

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

// A stored date the service rows need. One that does not read as a date (a
// day of 30 February the payroll let through) must not keep the user from
// signing in: it counts as no date here and its message is kept for him.
// Without a list to keep it in, it is an error as anywhere else.
core::Date DateOrNone(db::Dataset& row, const char* column, std::vector<std::string>* badDates)
{
    return badDates ? shell::DateOrNone(row, column, *badDates) : row.FieldByName(column).AsDate();
}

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

void CopyProgressionToService(db::Dataset& progression, db::Dataset& service, std::vector<std::string>* badDates)
{
    static constexpr std::pair<const char*, const char*> kColumns[] = {
        {"OCCUPATION", "OCCUPATION"},       {"OLD_SALARY", "OLD_SALARY"},
        {"INCREMENT_SALARY", "INCREMENT_AMT"}, {"NEW_SALARY", "NEW_SALARY"},
        {"EFFECTIVE_DATE", "PROGRESSION_DATE"}, {"PAYMENT_DATE", "PAY_EFFECTIVE_DATE"},
        {"COST_CENTRE", "COST_CENTRE"},     {"DEPARTMENT", "DEPARTMENT"},
        {"COMPANY", "COMPANY"},             {"CATEGORY", "CATEGORY"},
        {"SECTION", "SECTION"},
    };
    for (const auto& [to, from] : kColumns) {
        db::Field& source = progression.FieldByName(from);
        if (source.DataType() == db::FieldType::Date && DateOrNone(progression, from, badDates).isNull()) {
            service.FieldByName(to).SetValue(db::Value::Null());
            continue;
        }
        service.FieldByName(to).SetValue(source.AsValue());
    }
}

bool FindLatestProgression(db::Table& progressions, db::Dataset& service, std::string_view empNo, core::Date yearEnd,
                           std::vector<std::string>* badDates)
{
    const db::Value key = db::Value::Text(empNo);
    progressions.SetRange({key}, {key});
    bool found = false;
    if (!progressions.IsEmpty()) {
        // In key order the last rows are the latest; a progression keyed in for
        // next year already is passed over.
        progressions.Last();
        for (;;) {
            const core::Date effective = DateOrNone(progressions, "PAY_EFFECTIVE_DATE", badDates);
            if (effective.isNull() || effective <= yearEnd) {
                found = true;
                break;
            }
            progressions.Prior();
            if (progressions.Bof()) break;  // stayed on the first row, looked at already
        }
    }
    if (found) CopyProgressionToService(progressions, service, badDates);
    return found;
}

ServiceRowsResult UpdateServiceRows(db::Table& service, db::Query& employees, std::string_view userId, int startYear,
                                    run::Reporter& reporter)
{
    db::Connection& c = service.connection();
    const core::Date yearEnd = core::Date::FromYmd(startYear, 12, 31);

    db::Table progressions(c, "EMP_PROS");
    progressions.SetIndexName("EMP_CODE");
    progressions.SetReadOnly(true);
    ApplyTablePassword(progressions);
    progressions.Open();

    // All rows of the run in one transaction: one commit instead of one per row,
    // and other users see the user's rows change at once.
    // (A level of its own inside a transaction the caller may hold; the
    // employee list is read to its end before the write lock is taken.)
    db::TransactionScope transaction(c);

    ServiceRowsResult result;
    employees.First();
    result.employees = static_cast<int>(employees.RecordCount());
    {
        const run::ProgressScope progress(reporter, result.employees, "Initialing login....");
        const db::Value user = db::Value::Text(userId);
        while (!employees.Eof()) {
            if (!reporter.StepProgress()) {
                result.cancelled = true;
                break;
            }
            const std::string empNo = employees.FieldByName("EMP_NO").AsString();
            const std::string occupationCode = employees.FieldByName("OCCUPATION_CODE").AsString();
            if (service.FindKey({db::Value::Text(empNo), user})) service.Edit();
            else service.Append();

            service.FieldByName("OCCUPATION").SetAsString(occupationCode);
            service.FieldByName("AGE").SetAsCurrency(
                ServiceAge(DateOrNone(employees, "DOB", &result.badDates), startYear));
            service.FieldByName("USERID").SetAsString(userId);
            service.FieldByName("EMP_NO").SetAsString(empNo);
            // Read for its message alone: the query's filter read it without one.
            (void)DateOrNone(employees, "LAST_PAYMENT_DATE", &result.badDates);
            const int days = ServiceDays(DateOrNone(employees, "HIRED_DATE", &result.badDates),
                                         DateOrNone(employees, "TERMINATION_DATE", &result.badDates), startYear);
            const core::Currency months = ServiceMonths(days);
            service.FieldByName("LEN_OF_SVS_MTH").SetAsCurrency(months);
            service.FieldByName("LEN_OF_SVS_YRS").SetAsCurrency(ServiceYears(months));
            FindLatestProgression(progressions, service, empNo, yearEnd, &result.badDates);
            if (service.FieldByName("OCCUPATION").AsString().empty())
                service.FieldByName("OCCUPATION").SetAsString(occupationCode);
            service.Post();
            ++result.written;
            employees.Next();
        }
    }
    // A cancelled run keeps what it wrote, as the employees done so far are done.
    transaction.Commit();
    return result;
}

ServiceRowsResult RebuildUserServiceTable(db::Connection& c, std::string_view userId, int startYear)
{
    run::QuietReporter quiet;
    return RebuildUserServiceTable(c, userId, startYear, quiet);
}

ServiceRowsResult RebuildUserServiceTable(db::Connection& c, std::string_view userId, int startYear,
                                          run::Reporter& reporter)
{
    const core::Date start = core::Date::FromYmd(startYear, 1, 1), end = core::Date::FromYmd(startYear, 12, 31);

    db::Query employees(c);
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

    db::Table service(c, "EMPSERV");
    service.SetIndexName("PRIMARY");
    ApplyTablePassword(service);
    service.Open();
    ServiceRowsResult result = UpdateServiceRows(service, employees, userId, startYear, reporter);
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
