// The per-employee PDF store E_IRAS: one row per employee, basis year and
// form (EMPNO;YEAR;TYPE), holding the rendered PDF unencrypted; the mail-out
// reads it and encrypts each file with the employee's own password.
//
// A later render of the same employee, year and form replaces the PDF in
// place and keeps the row's USERID (the user who stored it first); a new row
// takes the signed-in user's ID. Rows are keyed by employee, not by user: two
// users storing the same employee's form leave the later PDF.
//
// Writers call the store inside their own write transaction, after the run's
// PDFs are all rendered, so a stopped or failed run stores nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

namespace printing {

// The form of a stored PDF (E_IRAS.TYPE, written as its digit).
enum class EIrasFormType { IR8A = 1, IR8S = 2, Appendix8A = 3, PayHistory = 4, Appendix8B = 5 };

// "1" to "5".
std::string TypeText(EIrasFormType type);

enum class StoreResult {
    Appended,  // the employee had no PDF of this year and form
    Replaced,  // his earlier PDF was replaced; the row keeps its USERID
};

// The store step StoreEIrasPdf on a connection in a write transaction (the
// caller's). An empty employee number is refused (std::invalid_argument):
// such a row could never be mailed, and the menu deletes it.
StoreResult StoreEIrasPdf(db::Connection& conn, const shell::TSignInState& state, std::string_view empNo,
                          EIrasFormType type, std::string_view pdf);

// The same from a rendered file, which is removed once its bytes are stored.
// A file that does not exist stores nothing (nothing is returned) and the run
// goes on, as when the report wrote no file for an employee.
std::optional<StoreResult> StoreEIrasPdfFile(db::Connection& conn, const shell::TSignInState& state,
                                             std::string_view empNo, EIrasFormType type, const std::string& path);

// A run's rendered files stored in one go, in the caller's write transaction:
// each as StoreEIrasPdf stores it, the statements made once for all of them.
// A file that cannot be read fails the whole store (std::runtime_error naming
// the employee). The files stay: they are the run's, and go with its folder.
struct PdfFileToStore {
    std::string empNo, path;
};
struct StoredCounts {
    int appended = 0, replaced = 0;
};
StoredCounts StoreEIrasPdfFiles(db::Connection& conn, const shell::TSignInState& state, EIrasFormType type,
                                const std::vector<PdfFileToStore>& files);

}  // namespace printing
