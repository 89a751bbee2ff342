// The record of who has had which mail of a basis year (table MAILSENT): a
// row per employee, year and kind of mail, written by one statement of its
// own as soon as the mail server took his mail. A mail run killed at any
// point has recorded everyone mailed before it, so the next run can mail only
// the rest. The table is the program's own (the payroll system knows nothing
// of it) and is made the first time a run needs it.
#pragma once

#include <memory>
#include <set>
#include <string>

namespace db {
class Connection;
class Query;
}

namespace mailout {

// "F": the mail with the forms; "P": the password mail.
enum class MailedKind : char { Forms = 'F', Password = 'P' };

// Makes the table when the company database has none yet.
void EnsureMailedTable(db::Connection& conn);

// The employees recorded as mailed this kind of mail for the year.
std::set<std::string> MailedBefore(db::Connection& conn, const std::string& year, MailedKind kind);

// A run's records of its mails of one kind and year, by one user, on one
// connection: the statement is made once for the run.
class MailedRecorder {
public:
    MailedRecorder(db::Connection& conn, const std::string& year, MailedKind kind, const std::string& userId);
    ~MailedRecorder();
    // Records the employee as mailed now, to `address`; a row of an earlier
    // mail of the same kind and year is replaced.
    void Record(const std::string& empNo, const std::string& address);

private:
    std::unique_ptr<db::Query> q_;
};

}  // namespace mailout
