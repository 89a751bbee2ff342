#pragma once
// What the mail-out's runs share: an employee's stored forms of the basis year, a private
// file read back whole, and a list of names for a final message.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db { class Connection; class Query; }
namespace shell { struct TSignInState; }

namespace mailout {

struct StoredForm {
    int type = 0;
    std::string pdf;
};

// The employee's stored forms of the basis year, in the store's key order (empty ones left out).
std::vector<StoredForm> ReadStoredForms(db::Connection& conn, const shell::TSignInState& state, const std::string& empNo);

// The same for one employee after another: a run keeps one reader, whose
// statement is made once. Each read ends before Read returns.
class StoredFormReader {
public:
    StoredFormReader(db::Connection& conn, const shell::TSignInState& state);
    ~StoredFormReader();
    std::vector<StoredForm> Read(const std::string& empNo);

private:
    std::unique_ptr<db::Query> q_;
};

// The employees the mail-out reaches, as "SELECT " + columns and the scope's
// lines: the user's own (his service rows) and none whose wages are hidden
// from him, without his fixed filter or the menu's selection, which the mail
// list does not take (it narrows by a saved query of its own). The caller
// adds its conditions, each starting with AND.
void SelectMailEmployees(db::Query& q, const shell::TSignInState& state, std::string_view columns);

// The whole file; never through a link. Throws with the path when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// "A, B, C and 4 more"
std::string Names(const std::vector<std::string>& names, std::size_t most = 50);

}  // namespace mailout
