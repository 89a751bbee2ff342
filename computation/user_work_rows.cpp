/*
 * Removes the signed-in user's IR8AR work rows, either on an explicit Remove call or when the
 * owner is destroyed. In the destructor, a std::exception thrown by the removal goes to the
 * failure sink instead of escaping.
 */
#include "computation/user_work_rows.h"

#include <exception>
#include <utility>

#include "platform/db/query.h"
#include "shell/signin_state.h"
#include "shell/sql_helpers.h"

namespace computation {

UserWorkRows::UserWorkRows(db::Connection& conn, const shell::TSignInState& state, FailureSink onFailure)
    : conn_(conn), state_(state), onFailure_(std::move(onFailure))
{
}

UserWorkRows::~UserWorkRows()
{
    try {
        Remove();
    } catch (const std::exception& e) {
        try {
            if (onFailure_) onFailure_(e.what());
        } catch (...) {
            // telling failed too: nothing more to do on the way out
        }
    }
}

void UserWorkRows::Remove()
{
    db::Query del(conn_);
    del.SqlAdd("DELETE FROM Ir8ar");
    del.SqlAdd("WHERE USERID=:USERID");
    shell::ApplyTablePassword(del);
    // The user id is read at removal time, so the rows removed are those of whoever is then signed
    // in.
    del.ParamByName("USERID").SetAsString(state_.LoginUserId);
    del.ExecSQL();
}

}  // namespace computation
