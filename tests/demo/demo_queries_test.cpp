// The demo company's saved queries: each passes the checks the query
// generator applies and selects some, not all, of the administrator's staff.
#include <gtest/gtest.h>

#include "../platform/test_db.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "shell/form_query.h"
#include "shell/service_rows.h"
#include "shell/sql_helpers.h"
#include "tests/support/demo_company.h"

TEST(DemoQueries, EverySavedQueryIsSoundAndSelectsPartOfTheStaff)
{
    // The company is copied into a temporary folder, so rebuilding the service table and running
    // queries touch only the copy.
    testing_db::TempDir dir;
    const std::string folder = dir.path() + "/DEMO";
    testing_demo::CopyCompany(folder);
    db::Connection c;
    testing_db::Connect(c, folder, false);
    shell::TSignInState state;
    state.LoginUserId = "ADMIN";
    // Runs once before any count, so every count below, the baseline included, works against the
    // same rebuilt rows.
    shell::RebuildUserServiceTable(c, "ADMIN", 2013);

    // Counts the staff through the same employee SQL the shell builds, with the user and query
    // filters both off, and then appends the given clause; a blank clause adds no condition, so
    // count(" ") gives the whole staff.
    auto count = [&](const std::string& clause) {
        db::Query q(c);
        shell::SetUserEmployeeSql(q, "COUNT(*)", state, {.userFilter = false, .queryFilter = false});
        q.SqlAdd(clause);
        q.Open();
        return q.Fields(0).AsInteger();
    };
    const int64_t all = count(" ");
    ASSERT_GT(all, 0);

    db::Query heads(c);
    heads.SetSql("SELECT CODE FROM QUERYHD ORDER BY CODE");
    heads.Open();
    std::vector<std::string> codes;
    for (; !heads.Eof(); heads.Next()) codes.push_back(heads.Fields(0).AsString());
    heads.Close();
    EXPECT_GE(codes.size(), 5u);
    for (const std::string& code : codes) {
        SCOPED_TRACE(code);
        // An empty string means the query's lines pass; any other text is the complaint, reported
        // under the query code.
        EXPECT_EQ(shell::CheckQueryLines(c, code), "");
        db::Table lines(c, "QUERY");
        const std::string clause = shell::BuildQueryClause(lines, code, state);
        // A clause of a single space would add no condition and count everyone, so each saved
        // query must produce a real condition.
        EXPECT_NE(clause, " ");
        const int64_t n = count(clause);
        EXPECT_GT(n, 0);
        EXPECT_LT(n, all);
    }
}
