#include "shell/data_root.h"

#include "platform/db/ddl.h"
#include "platform/db/error.h"
#include "shell/tables/catalogue.h"

namespace shell {

bool IsValidCompanyCode(std::string_view code)
{
    if (code.empty() || code.size() > 8) return false;
    for (char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

std::string CompanyFolder(const std::string& root, std::string_view code)
{
    if (!IsValidCompanyCode(code)) throw db::Error("Invalid company code '" + std::string(code) + "'");
    // On a database server the same path names the company's schema.
    return db::SubPath(root, "COMPANY/" + std::string(code));
}

void CreateCompanyList(db::Connection& c)
{
    const db::TableDef& t = tables::TableCatalogue().get("MCOMPANY");
    if (!c.TableExists(t.name)) db::CreateTable(c, t);
}

void CreateCompanyTables(db::Connection& c)
{
    // The company list lives in the data root, not in a company database.
    db::CreateSchema(c, tables::TableCatalogue(), [](const db::TableDef& t) { return t.name != "MCOMPANY"; });
}

const core::SecretSettings& Secrets()
{
    static const core::SecretSettings s = core::SecretSettings::Load(
        core::ProgramFolder() + "/" + kSecretsFile,
        {{"DictionaryPassword", "GLAVONDRIKE"}, {"TablePassword", "KOLVA7319"}, {"SupervisorPassword", "4721jtqk55"},
         {"ServerPassword", ""}});
    return s;
}

std::string DictionaryPassword() { return Secrets().Get("DictionaryPassword"); }
std::string TablePassword() { return Secrets().Get("TablePassword"); }
std::string ServerPassword() { return Secrets().Get("ServerPassword"); }
std::string SupervisorPassword() { return Secrets().Get("SupervisorPassword"); }

}  // namespace shell
