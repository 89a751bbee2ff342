// The record of who has had which mail of a basis year (table MAILSENT): a
// row per employee, year and kind of mail, written by one statement of its
// own as soon as the mail server took his mail. A mail run killed at any
// point has recorded everyone mailed before it, so the next run can mail only
// the rest. The table is the program's own (the payroll system knows nothing
// of it) and is made the first time a run needs it.
#pragma once

#include <set>
#include <string>

namespace db {
class Connection;
}

namespace mailout {

// "F": the mail with the forms; "P": the password mail.
enum class MailedKind : char { Forms = 'F', Password = 'P' };

// Makes the table when the company database has none yet.
void EnsureMailedTable(db::Connection& conn);

// The employees recorded as mailed this kind of mail for the year.
std::set<std::string> MailedBefore(db::Connection& conn, const std::string& year, MailedKind kind);

// Records the employee as mailed now, to `address`, by the user; a row of an
// earlier mail of the same kind and year is replaced.
void RecordMailed(db::Connection& conn, const std::string& year, MailedKind kind, const std::string& empNo,
                  const std::string& userId, const std::string& address);

}  // namespace mailout
