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

std::string RunEmployer(const TSignInState& s)
{
    const std::string& code = s.ActiveCompanyCode.empty() ? s.CompanyCode : s.ActiveCompanyCode;
    if (s.ActiveCompanyName.empty()) return code;
    return code.empty() ? s.ActiveCompanyName : s.ActiveCompanyName + " (" + code + ")";
}

std::string RunSelection(const TSignInState& s)
{
    std::string who = s.ActiveQueryCode.empty()
                          ? std::string("all employees")
                          : "the employees of query " + s.ActiveQueryCode +
                                (s.ActiveQueryDesc.empty() ? std::string() : " \"" + s.ActiveQueryDesc + "\"");
    return who + " of user " + s.LoginUserId;
}

}  // namespace shell
