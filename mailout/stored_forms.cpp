/*
 * Reads an employee's stored PDFs of the basis year from E_IRAS, reads a file whole, builds the
 * mail-out's employee selection and joins names for a message. StoredFormReader prepares its
 * statement with the basis year bound once; each Read binds the employee, collects the type and
 * bytes of every non-null REPORT and closes the query. ReadStoredForms makes a reader for a single
 * call.
 */
#include "mailout/stored_forms.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

namespace mailout {

std::vector<StoredForm> ReadStoredForms(db::Connection& conn, const shell::TSignInState& state, const std::string& empNo)
{
    // Each call prepares a fresh statement; a run over many employees keeps one StoredFormReader
    // instead.
    return StoredFormReader(conn, state).Read(empNo);
}

StoredFormReader::StoredFormReader(db::Connection& conn, const shell::TSignInState& state)
    : q_(std::make_unique<db::Query>(conn))
{
    q_->SqlAdd("SELECT [TYPE], REPORT FROM E_IRAS WHERE EMPNO = :EMPNO AND [YEAR] = :YEAR");
    q_->SqlAdd("ORDER BY EMPNO, [YEAR], [TYPE]");
    shell::ApplyTablePassword(*q_);
    q_->ParamByName("YEAR").SetAsString(state.BasisYear);
}

StoredFormReader::~StoredFormReader() = default;

std::vector<StoredForm> StoredFormReader::Read(const std::string& empNo)
{
    db::Query& q = *q_;
    q.ParamByName("EMPNO").SetAsString(empNo);
    q.Open();
    std::vector<StoredForm> out;
    for (; !q.Eof(); q.Next()) {
        // Rows with a null REPORT are skipped.
        if (q.FieldByName("REPORT").IsNull()) continue;
        // atoi gives 0 for a TYPE text that does not start with a number.
        out.push_back({std::atoi(q.FieldByName("TYPE").AsString().c_str()), q.FieldByName("REPORT").AsBytes()});
    }
    // No read is left open between employees: it would hold its snapshot.
    q.Close();
    return out;
}

std::string ReadFileBytes(const std::string& path)
{
    // O_NOFOLLOW makes the open fail when the path's last component is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("Cannot read " + path + ": " + std::strerror(errno));
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // EINTR retries the read; any other error closes the descriptor and throws.
            if (errno == EINTR) continue;
            ::close(fd);
            throw std::runtime_error("Cannot read " + path);
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

void SelectMailEmployees(db::Query& q, const shell::TSignInState& state, std::string_view columns)
{
    shell::SetUserEmployeeSql(q, columns, state, {.userFilter = false, .queryFilter = false});
}

std::string Names(const std::vector<std::string>& names, std::size_t most)
{
    std::string s;
    // With names A to E and most 3 this gives "A, B, C and 2 more".
    for (std::size_t i = 0; i < names.size() && i < most; ++i) s += (i ? ", " : "") + names[i];
    if (names.size() > most) s += " and " + std::to_string(names.size() - most) + " more";
    return s;
}

}  // namespace mailout
