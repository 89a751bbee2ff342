// The employee list of both submission writers: each of the signed-in user's
// employees once who has a work row of his, with his filter and the selection
// in force, in employee-number order. The two formats read the same list.
#pragma once

#include <cstdint>
#include <string>

namespace db {
class Connection;
class Query;
}
namespace shell {
struct TSignInState;
}

namespace submission {

// Replaces the query's statement with the list's and binds USERID. The list
// takes the scope of the IR8A build: for a sub-company the company's pay
// decides in place of the selection in force, so the selection is left out.
void SetWriterEmployeeSql(db::Query& q, const shell::TSignInState& state);

// How many employees the user's IR8A work rows are of.
int64_t WorkRowEmployees(db::Connection& conn, const shell::TSignInState& state);

// A build that made work rows but a list without any of their employees would
// write a file of a header and a trailer only: the run fails instead, with
// this message naming how many employees the build made rows for.
std::string EmptyListMessage(int64_t workRowEmployees);

}  // namespace submission
