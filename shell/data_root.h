// The data root on disk: the company list at the top, each company's database
// in COMPANY/<code>/. Also the program's secret settings.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/secret_settings.h"
#include "platform/db/connection.h"

namespace shell {

// A company code names a folder: letters, digits, "-" and "_" only, 1 to 8 characters.
bool IsValidCompanyCode(std::string_view code);
std::string CompanyFolder(const std::string& root, std::string_view code);  // throws on a bad code

// Creates the data root's company list (MCOMPANY) when missing.
void CreateCompanyList(db::Connection& rootConnection);
// Creates every table of the company database that is missing.
void CreateCompanyTables(db::Connection& companyConnection);

// The program's secret settings, beside the program ("secrets.ini"); the
// database passwords default to the values the payroll system was shipped with.
const core::SecretSettings& Secrets();
inline constexpr const char* kSecretsFile = "secrets.ini";
std::string DictionaryPassword();
std::string TablePassword();
// The database server's password; empty: libpq's own password file serves.
std::string ServerPassword();
// The built-in supervisor's sign-in password.
std::string SupervisorPassword();

}  // namespace shell
