#include "shell/signin_state.h"

#include "platform/db/error.h"

namespace shell {

namespace {
db::Connection* g_company = nullptr;
}

db::Connection& CompanyConnection()
{
    if (!g_company) throw db::Error("No company is connected");
    return *g_company;
}

void SetCompanyConnection(db::Connection* c) { g_company = c; }

}  // namespace shell
