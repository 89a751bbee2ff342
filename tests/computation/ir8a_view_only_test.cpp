// The IR8A build behind a view-only user's preview: it works out the same
// figures as a writer's build, and writes nothing but his own work rows.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "computation/data_module3.h"
#include "platform/db/query.h"
#include "shell/service_rows.h"
#include "shell/signin_state.h"
#include "tests/support/db_dump.h"
#include "tests/support/demo_company.h"
#include "tests/support/recording_reporter.h"

namespace {

shell::TSignInState SignedIn(const char* user, bool viewOnly)
{
    shell::TSignInState s;
    s.LoginUserId = user;
    s.ActiveCompanyCode = s.CompanyCode = "DEMO";
    s.MultiCompany = true;
    s.HideWageMode = "N";
    s.ViewDataFlag = viewOnly ? "T" : "N";
    return s;
}

// The user's work rows, each by employee and type, the user's own column left out.
std::map<std::string, std::string> WorkRowsOf(db::Connection& c, const std::string& user)
{
    std::map<std::string, std::string> out;
    db::Query q(c);
    q.SetSql("SELECT * FROM IR8AR WHERE USERID = :USERID");
    q.ParamByName("USERID").SetAsString(user);
    for (q.Open(); !q.Eof(); q.Next()) {
        std::string row;
        for (int i = 0; i < q.FieldCount(); ++i)
            if (q.Fields(i).FieldName() != "USERID") row += q.Fields(i).FieldName() + "=" + q.Fields(i).AsString() + ";";
        out[q.FieldByName("EMPCODE").AsString() + "/" + q.FieldByName("TYPE").AsString()] = row;
    }
    return out;
}

}  // namespace

// The shared rows the build refreshes are made stale first (the mosque-fund
// rows gone but the one corrected by hand, the linked employees' hire dates
// empty), so that a view-only build that read them as stored, or wrote them,
// shows. Both users see every employee, so their rows compare one to one.
TEST(Ir8aViewOnly, AViewOnlyUsersBuildFiguresAsAWritersAndWritesOnlyHisOwnRows)
{
    testing_db::TempDb dir;
    testing_demo::CopyCompany(dir.path() + "/DEMO");
    db::Connection conn;
    testing_db::Connect(conn, dir.path() + "/DEMO", false);
    conn.Execute("DELETE FROM CONTR_FUND WHERE ADJUST IS NULL");
    conn.Execute("UPDATE EMPMERGE SET HIRED_DATE = NULL");

    shell::TSignInState viewer = SignedIn("VIEWER", true);
    shell::TSignInState admin = SignedIn("ADMIN", false);
    for (const shell::TSignInState* s : {&viewer, &admin})
        shell::RebuildUserServiceTable(conn, s->LoginUserId, s->BasisYearNo);

    // Every table but those where each user keeps his own rows.
    const auto shared = [&] { return testing_db::DumpTables(conn, testing_db::UsersOwnTables()); };
    const testing_db::TableRows before = shared();
    testing_run::RecordingReporter viewerTold;
    {
        computation::TDataModule3 dm(conn, viewer, viewerTold);
        ASSERT_EQ(dm.GenerateIR8A({}).result, run::Result::Completed) << ::testing::PrintToString(viewerTold.Texts());
    }
    EXPECT_EQ(testing_db::ChangedTables(before, shared()), std::vector<std::string>{});

    testing_run::RecordingReporter adminTold;
    {
        computation::TDataModule3 dm(conn, admin, adminTold);
        ASSERT_EQ(dm.GenerateIR8A({}).result, run::Result::Completed) << ::testing::PrintToString(adminTold.Texts());
    }
    // The writer's build did refresh what the view-only one left alone.
    EXPECT_EQ(testing_db::ChangedTables(before, shared()),
              (std::vector<std::string>{"CONTR_FUND", "EMPMERGE", "IRDX8A"}));

    const std::map<std::string, std::string> viewerRows = WorkRowsOf(conn, "VIEWER");
    ASSERT_FALSE(viewerRows.empty());
    EXPECT_EQ(viewerRows, WorkRowsOf(conn, "ADMIN"));
    EXPECT_EQ(viewerTold.Texts(), adminTold.Texts());
}
