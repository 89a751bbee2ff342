#include "printing/eiras_store.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "platform/db/query.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

namespace printing {

std::string TypeText(EIrasFormType type) { return std::to_string(static_cast<int>(type)); }

StoreResult StoreEIrasPdf(db::Connection& conn, const shell::TSignInState& state, std::string_view empNo,
                          EIrasFormType type, std::string_view pdf)
{
    if (empNo.empty()) throw std::invalid_argument("A PDF cannot be stored without an employee number");
    if (!conn.InTransaction()) throw std::logic_error("StoreEIrasPdf needs the caller's write transaction");

    // The row of the key is replaced in place: an UPDATE keeps USERID, and
    // only when no row has the key is one appended. The write transaction
    // holds the database's write lock, so no other user appends the same key
    // between the two statements.
    db::Query update(conn);
    update.SqlAdd("UPDATE E_IRAS SET REPORT = :REPORT");
    update.SqlAdd("WHERE EMPNO = :EMPNO AND [YEAR] = :YEAR AND [TYPE] = :TYPE");
    shell::ApplyTablePassword(update);
    update.ParamByName("REPORT").SetAsBytes(pdf);
    update.ParamByName("EMPNO").SetAsString(empNo);
    update.ParamByName("YEAR").SetAsString(state.BasisYear);
    update.ParamByName("TYPE").SetAsString(TypeText(type));
    if (update.ExecSQL() > 0) return StoreResult::Replaced;

    db::Query insert(conn);
    insert.SqlAdd("INSERT INTO E_IRAS (EMPNO, [YEAR], [TYPE], USERID, REPORT)");
    insert.SqlAdd("VALUES (:EMPNO, :YEAR, :TYPE, :USERID, :REPORT)");
    shell::ApplyTablePassword(insert);
    insert.ParamByName("EMPNO").SetAsString(empNo);
    insert.ParamByName("YEAR").SetAsString(state.BasisYear);
    insert.ParamByName("TYPE").SetAsString(TypeText(type));
    insert.ParamByName("USERID").SetAsString(state.LoginUserId);
    insert.ParamByName("REPORT").SetAsBytes(pdf);
    insert.ExecSQL();
    return StoreResult::Appended;
}

std::optional<StoreResult> StoreEIrasPdfFile(db::Connection& conn, const shell::TSignInState& state,
                                             std::string_view empNo, EIrasFormType type, const std::string& path)
{
    // Opened without following a link: the file is the one the run wrote in
    // its own folder, never one a link put there.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            ::close(fd);
            throw std::runtime_error("Cannot read " + path);
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    const StoreResult r = StoreEIrasPdf(conn, state, empNo, type, bytes);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return r;
}

}  // namespace printing
