#pragma once
// What the mail-out's runs share: an employee's stored forms of the basis year, a private
// file read back whole, and a list of names for a final message.

#include <cstddef>
#include <string>
#include <vector>

namespace db { class Connection; }
namespace shell { struct TSignInState; }

namespace mailout {

struct StoredForm {
    int type = 0;
    std::string pdf;
};

// The employee's stored forms of the basis year, in the store's key order (empty ones left out).
std::vector<StoredForm> ReadStoredForms(db::Connection& conn, const shell::TSignInState& state, const std::string& empNo);

// The whole file; never through a link. Throws with the path when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// "A, B, C and 4 more"
std::string Names(const std::vector<std::string>& names, std::size_t most = 50);

}  // namespace mailout
