#include "printing/eiras_store.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/db/query.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

namespace printing {

std::string TypeText(EIrasFormType type) { return std::to_string(static_cast<int>(type)); }

namespace {

// The two statements of the store, made once and run for each PDF.
class Store {
public:
    Store(db::Connection& conn, const shell::TSignInState& state, EIrasFormType type) : update_(conn), insert_(conn)
    {
        if (!conn.InTransaction()) throw std::logic_error("StoreEIrasPdf needs the caller's write transaction");
        // The row of the key is replaced in place: an UPDATE keeps USERID, and
        // only when no row has the key is one appended. The write transaction
        // holds the database's write lock, so no other user appends the same
        // key between the two statements.
        update_.SqlAdd("UPDATE E_IRAS SET REPORT = :REPORT");
        update_.SqlAdd("WHERE EMPNO = :EMPNO AND [YEAR] = :YEAR AND [TYPE] = :TYPE");
        shell::ApplyTablePassword(update_);
        insert_.SqlAdd("INSERT INTO E_IRAS (EMPNO, [YEAR], [TYPE], USERID, REPORT)");
        insert_.SqlAdd("VALUES (:EMPNO, :YEAR, :TYPE, :USERID, :REPORT)");
        shell::ApplyTablePassword(insert_);
        const std::string typeText = TypeText(type);
        update_.ParamByName("YEAR").SetAsString(state.BasisYear);
        update_.ParamByName("TYPE").SetAsString(typeText);
        insert_.ParamByName("YEAR").SetAsString(state.BasisYear);
        insert_.ParamByName("TYPE").SetAsString(typeText);
        insert_.ParamByName("USERID").SetAsString(state.LoginUserId);
        updateEmp_ = &update_.ParamByName("EMPNO");
        updatePdf_ = &update_.ParamByName("REPORT");
        insertEmp_ = &insert_.ParamByName("EMPNO");
        insertPdf_ = &insert_.ParamByName("REPORT");
    }

    StoreResult Put(std::string_view empNo, std::string_view pdf)
    {
        if (empNo.empty()) throw std::invalid_argument("A PDF cannot be stored without an employee number");
        updateEmp_->SetAsString(empNo);
        updatePdf_->SetAsBytes(pdf);
        if (update_.ExecSQL() > 0) return StoreResult::Replaced;
        insertEmp_->SetAsString(empNo);
        insertPdf_->SetAsBytes(pdf);
        insert_.ExecSQL();
        return StoreResult::Appended;
    }

private:
    db::Query update_, insert_;
    db::Param *updateEmp_, *updatePdf_, *insertEmp_, *insertPdf_;
};

// The bytes of a file the run wrote into `bytes` (its buffer used again);
// false when there is no such file. Opened without following a link: the
// file is the one the run wrote in its own folder, never one a link put there.
bool ReadRunFile(const std::string& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bytes.clear();
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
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
    return true;
}

}  // namespace

StoreResult StoreEIrasPdf(db::Connection& conn, const shell::TSignInState& state, std::string_view empNo,
                          EIrasFormType type, std::string_view pdf)
{
    if (empNo.empty()) throw std::invalid_argument("A PDF cannot be stored without an employee number");
    return Store(conn, state, type).Put(empNo, pdf);
}

std::optional<StoreResult> StoreEIrasPdfFile(db::Connection& conn, const shell::TSignInState& state,
                                             std::string_view empNo, EIrasFormType type, const std::string& path)
{
    std::string bytes;
    if (!ReadRunFile(path, bytes)) return std::nullopt;
    const StoreResult r = StoreEIrasPdf(conn, state, empNo, type, bytes);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return r;
}

StoredCounts StoreEIrasPdfFiles(db::Connection& conn, const shell::TSignInState& state, EIrasFormType type,
                                const std::vector<PdfFileToStore>& files)
{
    StoredCounts counts;
    if (files.empty()) return counts;
    Store store(conn, state, type);
    std::string bytes;
    for (const PdfFileToStore& f : files) {
        if (!ReadRunFile(f.path, bytes)) throw std::runtime_error("The PDF file of " + f.empNo + " is missing");
        ++(store.Put(f.empNo, bytes) == StoreResult::Appended ? counts.appended : counts.replaced);
    }
    return counts;
}

}  // namespace printing
