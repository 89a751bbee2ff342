/*
 * Builds the two phrases a run's final message ends with: the employer, as the active company's
 * name with its code in brackets, and whose employees the run covered, by query and signed-in
 * user.
 */
#include "shell/signin_state.h"

namespace shell {

std::string RunEmployer(const TSignInState& s)
{
    // The active code wins over the company chosen on the list; name N with code C gives "N (C)",
    // name alone gives N, and code alone gives C.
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
