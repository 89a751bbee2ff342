// The demo data root for tests: written once and only read. A test that
// changes data works on a copy of it: of one company (CopyCompany), or of the
// whole root with its company list (CopyRoot), in a place of its own that the
// test removes at its end (a testing_db::TempDb).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "../platform/test_db.h"
#include "demo/demo_data.h"
#include "platform/db/query.h"
#include "shell/data_root.h"
#include "shell/tables/catalogue.h"

namespace testing_demo {

// Read only: tests copy it. Under ctest it is written once for all test
// programs, before the first of them (the fixtures test-demo and test-server
// of tests/CMakeLists.txt); a test program started by hand without it writes
// its own.
inline const std::string& DemoRoot()
{
    static const std::string shared = [] {
        if (testing_db::OnServer()) return testing_db::ServerState("demo");
#ifdef YEAREND_TEST_DEMO_ROOT
        if (std::filesystem::exists(std::filesystem::path(YEAREND_TEST_DEMO_ROOT) / db::kFolderDatabase))
            return std::string(YEAREND_TEST_DEMO_ROOT);
#endif
        return std::string();
    }();
    if (!shared.empty()) return shared;
    static const testing_db::TempDb root;
    static const bool written = (demo::WriteDataRoot(root.path()), true);
    (void)written;
    return root.path();
}

namespace detail {

// Every row of the tables both databases have, in the order they were written.
inline void CopyRows(db::Connection& src, db::Connection& dst, const std::vector<const db::TableDef*>& tables)
{
    db::TransactionScope tx(dst);
    for (const db::TableDef* t : tables) {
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

inline std::vector<const db::TableDef*> CompanyTables()
{
    std::vector<const db::TableDef*> out;
    for (const auto& t : tables::TableCatalogue().tables())
        if (t->name != "MCOMPANY") out.push_back(t.get());
    return out;
}

// Copies a folder of the shared root file by file. Tests that only read the
// shared root open its databases at the same time, and each such reader makes
// and removes the engine's -wal and -shm files beside the database: those are
// not copied (no test writes the shared root, so the database file holds every
// row), and a file that is gone by the time it is copied is passed over.
inline void CopyFolder(const std::filesystem::path& from, const std::filesystem::path& to)
{
    namespace fs = std::filesystem;
    fs::create_directories(to);
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        // Lexically: fs::relative looks the file up, and a -shm file may be gone by then.
        const fs::path target = to / entry.path().lexically_relative(from);
        const std::string name = entry.path().filename().string();
        const auto endsWith = [&name](const std::string& tail) {
            return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
        };
        std::error_code ec;
        if (entry.is_directory(ec)) {
            fs::create_directories(target);
        } else if (!endsWith("-wal") && !endsWith("-shm") && !endsWith("-journal")) {
            fs::copy_file(entry.path(), target, ec);
            if (ec && fs::exists(entry.path()))
                throw fs::filesystem_error("cannot copy", entry.path(), target, ec);
        }
    }
}

}  // namespace detail

// A private copy of a demo company's database at `path` (an empty folder, or a
// new schema on the test server).
inline void CopyCompany(const std::string& path, const std::string& code = "DEMO")
{
    const std::string from = shell::CompanyFolder(DemoRoot(), code);
    if (!testing_db::OnServer()) {
        detail::CopyFolder(from, path);
        return;
    }
    db::Connection src, dst;
    testing_db::Connect(src, from, false);
    testing_db::Connect(dst, path, true);
    shell::CreateCompanyTables(dst);
    detail::CopyRows(src, dst, detail::CompanyTables());
}

// A private copy of the whole demo root at `path` (an empty folder, or a new
// schema on the test server): its company list and every listed company, for
// tests that start where the program starts, from the list.
inline void CopyRoot(const std::string& path)
{
    if (!testing_db::OnServer()) {
        detail::CopyFolder(DemoRoot(), path);
        return;
    }
    db::Connection src, dst;
    testing_db::Connect(src, DemoRoot(), false);
    testing_db::Connect(dst, path, true);
    shell::CreateCompanyList(dst);
    detail::CopyRows(src, dst, {&tables::TableCatalogue().get("MCOMPANY")});
    db::Query list(src);
    list.SetSql("SELECT COMPANY_CODE FROM MCOMPANY ORDER BY COMPANY_CODE");
    list.Open();
    std::vector<std::string> codes;
    for (; !list.Eof(); list.Next()) codes.push_back(list.Fields(0).AsString());
    list.Close();
    for (const std::string& code : codes) CopyCompany(shell::CompanyFolder(path, code), code);
}

}  // namespace testing_demo
