// The employee list of both submission writers: each of the signed-in user's
// employees once who has a work row of his, with his filter and the selection
// in force, in employee-number order. The two formats read the same list.
#pragma once

namespace db {
class Query;
}
namespace shell {
struct TSignInState;
}

namespace submission {

// Replaces the query's statement with the list's and binds USERID.
void SetWriterEmployeeSql(db::Query& q, const shell::TSignInState& state);

}  // namespace submission
