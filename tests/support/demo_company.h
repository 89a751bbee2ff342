// The demo data root for tests: written once for the whole test program and
// removed at its end. Tests that change data work on a copy of a company.
#pragma once

#include <filesystem>
#include <string>

#include "../platform/test_db.h"
#include "demo/demo_data.h"
#include "platform/db/query.h"
#include "shell/data_root.h"
#include "shell/tables/catalogue.h"

namespace testing_demo {

// Read only: tests copy its companies. On the test server it is written once
// for all test programs (scripts/test-server demo), when it was.
inline const std::string& DemoRoot()
{
    static const std::string shared = testing_db::ServerState("demo");
    if (!shared.empty() && testing_db::OnServer()) return shared;
    static const testing_db::TempDb root;
    static const bool written = (demo::WriteDataRoot(root.path()), true);
    (void)written;
    return root.path();
}

// A private copy of a demo company's database at `path` (an empty folder, or a
// new schema on the test server).
inline void CopyCompany(const std::string& path, const std::string& code = "DEMO")
{
    const std::string from = shell::CompanyFolder(DemoRoot(), code);
    if (!testing_db::OnServer()) {
        std::filesystem::copy(from, path, std::filesystem::copy_options::recursive);
        return;
    }
    db::Connection src, dst;
    testing_db::Connect(src, from, false);
    testing_db::Connect(dst, path, true);
    shell::CreateCompanyTables(dst);
    db::TransactionScope tx(dst);
    for (const auto& t : tables::TableCatalogue().tables()) {
        if (!src.TableExists(t->name)) continue;
        std::vector<std::string> cols;
        for (const auto& c : src.Columns(t->name)) cols.push_back(c.name);
        db::BulkInsert rows(dst, t->name, cols);
        db::Query q(src);
        q.SetSql("SELECT * FROM " + db::QuoteIdent(t->name) + " ORDER BY rowid");
        q.SetUniDirectional(true);
        std::vector<db::Value> values(cols.size());
        for (q.Open(); !q.Eof(); q.Next()) {
            for (size_t i = 0; i < cols.size(); ++i) values[i] = q.Fields(static_cast<int>(i)).AsValue();
            rows.Add(values);
        }
    }
    tx.Commit();
}

}  // namespace testing_demo
