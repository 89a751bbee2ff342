// Who owns the signed-in user's IR8A work rows (IR8AR). The build writes
// them and leaves them for the reports that read them afterwards; how long
// they stay is the owner's lifetime. The year-end print dialog holds one for
// as long as it exists (each of its report runs reads the rows of its last
// build), the employee record's one-employee build for as long as it reads
// its figures. When the owner goes, the user's rows go with it; another
// user's rows stay.
#pragma once

#include <functional>
#include <string>

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

namespace computation {

class UserWorkRows {
public:
    // Told when the rows could not be removed as the owner goes.
    using FailureSink = std::function<void(const std::string& message)>;

    // The state is read when the rows go (the user then signed in); the
    // connection and the state must outlive the owner.
    UserWorkRows(db::Connection& conn, const shell::TSignInState& state, FailureSink onFailure = {});
    ~UserWorkRows();
    UserWorkRows(const UserWorkRows&) = delete;
    UserWorkRows& operator=(const UserWorkRows&) = delete;

    // Removes the user's work rows now (throws db::Error).
    void Remove();

private:
    db::Connection& conn_;
    const shell::TSignInState& state_;
    FailureSink onFailure_;
};

}  // namespace computation
