// One program run's connections and sign-in state. main() owns it and hands
// it by reference to the company form, the main menu and, through them, to
// every form and run; no window is the session. The payroll system's global
// names for these (the company form's AdsConnection1 and AdsConnection2, the
// main form's state fields) are references into it.
#pragma once

#include <string>

#include "platform/db/connection.h"
#include "shell/signin_state.h"

namespace shell {

struct Session {
    db::Connection CompanyList;  // the data root's company list (AdsConnection2)
    db::Connection Company;      // the chosen company (AdsConnection1): every dataset of the forms and runs
    TSignInState State;
};

}  // namespace shell
