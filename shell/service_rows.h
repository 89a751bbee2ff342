// Each user's service rows (EMPSERV, one per employee and user ID): which
// employees he sees at all, with their age, length of service and latest salary
// progression. Refreshed at every sign-in for the employees of the start year.
//
// The year's employees, their latest progressions and the user's rows are read
// in one committed state without the write lock, one pass each, and the rows
// are worked out and compared with the stored ones in memory; the closing
// write of the rows that changed is one transaction of a few set-based
// statements, which appends the user's new rows before it takes the write
// lock and holds it for the rest. On the server, where that append takes no
// lock, the progressions are read on a connection of their own meanwhile (when
// the server will have one more session; else all is read first), and
// each new row is appended as soon as the employee's progressions are read,
// so that the server stores the rows while it still sends the rest. So the
// run grows with the number of employees, and other users' saves wait on it
// for the updates alone (at a first sign-in or one with nothing changed,
// hardly at all).
#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/currency.h"
#include "platform/core/date.h"

namespace db {
class Connection;
}
namespace run {
class Reporter;
}

namespace shell {

struct ServiceRowsResult {
    int employees = 0;  // employees of the start year
    int written = 0;    // employees whose service rows are brought up to date
    int changed = 0;    // of those, the rows appended or updated (the others held their figures)
    bool cancelled = false;
    // Stored dates that do not read as dates, read as no date for the service
    // rows: each once, as the layer words it (table, column, row and value).
    std::vector<std::string> badDates;
};

// Rebuilds the user's service rows for the employees hired by 31 December of the
// start year and not last paid before its 1 January, with the progress through
// the reporter ("Initialing login...."). A stop confirmed there (Esc, Yes) ends
// the rebuild after the current employee: the rows of the employees done so
// far are written and the result says so. Rows are only updated or appended, never deleted; other
// users' rows are not touched. A stored date that does not read as a date
// (30 February) locks no one out: it is read as no date for the service rows
// and told once through the reporter (kBadDatesHeading, then the layer's
// message naming table, column, row and value); the runs that compute with it
// still stop on it and name the row. Throws db::Error when the employee query
// cannot be opened (the message is the engine's text followed by the
// statement) or a write fails (nothing is kept).
ServiceRowsResult RebuildUserServiceTable(db::Connection& c, std::string_view userId, int startYear,
                                          run::Reporter& reporter);
// The same without a window (batch use, benchmarks): nothing is shown and nothing stops it.
ServiceRowsResult RebuildUserServiceTable(db::Connection& c, std::string_view userId, int startYear);

inline constexpr const char* kBadDatesHeading =
    "These stored dates are not valid dates; the employee service records read them as no date, and runs that "
    "need them stop until they are corrected in the payroll:";

// What the user is told when the rebuild was cancelled, before the menu opens.
QString ServiceRowsCancelledMessage(const ServiceRowsResult& result);

// The figures of one service row, in the fixed-point steps they are kept in.
// Age: years since the year of birth plus the month of birth in twelfths, to
// two decimals (no birth date counts as 30 December 1899).
core::Currency ServiceAge(core::Date birth, int startYear);
// Days of service: to the termination date without the day itself, else to 31
// December of the start year inclusive; never below 0.
int ServiceDays(core::Date hired, core::Date terminated, int startYear);
// Months of service to four decimals, and years to two.
core::Currency ServiceMonths(int days);
core::Currency ServiceYears(core::Currency months);

}  // namespace shell
