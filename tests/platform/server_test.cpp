// The database server: where its password comes from, and the clear messages
// for a server that cannot be reached, a wrong password or a missing database.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "test_db.h"

namespace {

// Runs Connect and hands back the db::Error's message, or "connected" when Connect returns
// normally; any other exception type passes through to the test.
std::string What(db::Connection& c)
{
    try {
        c.Connect();
    } catch (const db::Error& e) {
        return e.what();
    }
    return "connected";
}

// A login role that must give its password (pg_hba of the test server).
class ServerLogin : public ::testing::Test {
protected:
    // Skips on a local build. The role name carries this process's id so that test runs side by
    // side do not collide. PGPASSFILE points into an empty folder, so libpq finds no password
    // unless a test writes that file.
    void SetUp() override
    {
        if (!testing_db::OnServer()) GTEST_SKIP() << "the database server's own behaviour";
        testing_db::Connect(admin, root.path(), true);
        role = "clerk" + std::to_string(::getpid());
        admin.ExecuteScript("CREATE ROLE " + role + " LOGIN PASSWORD 'right-horse-battery' IN ROLE password_login");
        admin.ExecuteScript("GRANT USAGE, CREATE ON SCHEMA " + db::QuoteIdent(Schema()) + " TO " + role);
        admin.Execute("CREATE TABLE NOTE (TXT VARCHAR(10))");
        admin.ExecuteScript("GRANT SELECT ON NOTE TO " + role);
        ::setenv("PGPASSFILE", (files.path() + "/pgpass").c_str(), 1);
    }
    // PGPASSFILE is unset even when the test was skipped. DROP OWNED BY comes first because a role
    // that still holds grants cannot be dropped.
    void TearDown() override
    {
        ::unsetenv("PGPASSFILE");
        if (!testing_db::OnServer()) return;
        admin.ExecuteScript("DROP OWNED BY " + role + "; DROP ROLE " + role);
    }
    // Takes what follows the first '#'. For example, "pgsql:service=payroll#yearend" gives
    // "yearend". With no '#', npos + 1 wraps to 0 and the whole path is returned.
    std::string Schema() const { return root.path().substr(root.path().find('#') + 1); }
    std::string ClerkPath() const
    {
        // Uses the same server settings as root, but logs in as the clerk role.
        return db::kServerPrefix + testing_db::ServerInfo() + " user=" + role + "#" + Schema();
    }

    testing_db::TempDb root;
    testing_db::TempDir files;
    db::Connection admin;
    std::string role;
};

}  // namespace

TEST_F(ServerLogin, PasswordComesFromTheSettingsOrLibpqsOwnFileAndIsNeverShown)
{
    {
        // There is no password from the settings and no pgpass file, so the login fails. The
        // message still names the schema being reached.
        db::Connection none;
        none.SetConnectPath(ClerkPath());
        const std::string msg = What(none);
        EXPECT_NE(msg.find("Cannot connect to the database server"), std::string::npos) << msg;
        EXPECT_NE(msg.find(Schema()), std::string::npos) << msg;
        EXPECT_FALSE(none.IsConnected());
    }
    {
        db::Connection wrong;
        wrong.SetConnectPath(ClerkPath());
        wrong.SetServerPassword("wrong-staple");
        const std::string msg = What(wrong);
        EXPECT_NE(msg.find("password authentication failed"), std::string::npos) << msg;
        // The rejected password must not be echoed in the error text.
        EXPECT_EQ(msg.find("wrong-staple"), std::string::npos) << msg;
        EXPECT_FALSE(wrong.IsConnected());
    }
    {
        db::Connection right;
        right.SetConnectPath(ClerkPath());
        right.SetServerPassword("right-horse-battery");
        EXPECT_EQ(What(right), "connected");
        db::Query q(right);
        q.SetSql("SELECT COUNT(*) FROM NOTE");
        q.Open();
        EXPECT_EQ(q.Fields(0).AsInteger(), 0);
    }
    {
        // libpq's own password file, readable by its owner only.
        const std::string pgpass = files.path() + "/pgpass";
        // Each libpq password file line is host:port:database:user:password, where '*' matches
        // anything. libpq ignores the file if group or others can read it, hence 0600.
        std::ofstream(pgpass) << "*:*:*:" << role << ":right-horse-battery\n";
        ::chmod(pgpass.c_str(), 0600);
        db::Connection fromFile;
        fromFile.SetConnectPath(ClerkPath());
        EXPECT_EQ(What(fromFile), "connected");
    }
}

// A password written into the connect path itself is refused rather than used, and the refusal
// does not repeat it.
TEST_F(ServerLogin, APasswordInTheServerSettingIsRefusedUnshown)
{
    db::Connection c;
    c.SetConnectPath(db::kServerPrefix + testing_db::ServerInfo() + " user=" + role +
                     " password=right-horse-battery#" + Schema());
    const std::string msg = What(c);
    EXPECT_NE(msg.find("holds a password"), std::string::npos) << msg;
    EXPECT_EQ(msg.find("right-horse-battery"), std::string::npos) << msg;
    EXPECT_FALSE(c.IsConnected());
}

TEST(Server, UnreachableServerOrMissingDatabaseIsAClearMessageAndWritesNothing)
{
    if (!testing_db::OnServer()) GTEST_SKIP() << "the database server's own behaviour";
    db::Connection far;
    // The host is a socket folder that does not exist. The message carries both the server
    // settings and the schema path, so the user can see what was tried.
    far.SetConnectPath(std::string(db::kServerPrefix) + "host=/nonexistent-yearend port=5432 dbname=payroll#yearend/COMPANY/ACME");
    std::string msg = What(far);
    EXPECT_NE(msg.find("Cannot connect to the database server"), std::string::npos) << msg;
    EXPECT_NE(msg.find("host=/nonexistent-yearend"), std::string::npos) << msg;
    EXPECT_NE(msg.find("yearend/COMPANY/ACME"), std::string::npos) << msg;

    testing_db::TempDb root;
    db::Connection missing;
    // The company under a real root was never made. Connecting must report it missing, not create
    // it, as DatabaseExists confirms afterwards.
    missing.SetConnectPath(db::SubPath(root.path(), "COMPANY/NOPE"));
    msg = What(missing);
    EXPECT_NE(msg.find("COMPANY/NOPE"), std::string::npos) << msg;
    EXPECT_NE(msg.find("does not exist"), std::string::npos) << msg;
    EXPECT_FALSE(missing.IsConnected());
    EXPECT_FALSE(missing.DatabaseExists()) << "nothing was created";
}

TEST(ServerPaths, ADataRootOnTheServerHoldsItsCompaniesAsSchemas)
{
    // A bare name becomes a service= setting. The schema defaults to yearend when none is given,
    // and a trailing '/' after an explicit schema is dropped.
    EXPECT_EQ(db::ServerRoot("payroll"), "pgsql:service=payroll#yearend");
    EXPECT_EQ(db::ServerRoot("host=db1 dbname=pay"), "pgsql:host=db1 dbname=pay#yearend");
    EXPECT_EQ(db::ServerRoot("host=db1 dbname=pay#acct2/"), "pgsql:host=db1 dbname=pay#acct2");
    // The sub-path goes after '#', with yearend added if the root names no schema. A plain folder
    // root is joined with '/'.
    EXPECT_EQ(db::SubPath("pgsql:service=payroll", "COMPANY/ACME"), "pgsql:service=payroll#yearend/COMPANY/ACME");
    EXPECT_EQ(db::SubPath("pgsql:host=/run/pg#yearend/", "COMPANY/ACME"), "pgsql:host=/run/pg#yearend/COMPANY/ACME");
    EXPECT_EQ(db::SubPath("/data/root", "COMPANY/ACME"), "/data/root/COMPANY/ACME");

    db::Connection dictionary;
    // A path ending in the .ADD file reads as a data dictionary on the server. Describe names only
    // the schema, not that file.
    dictionary.SetConnectPath("pgsql:service=payroll#yearend/COMPANY/ACME/ACME.ADD");
    EXPECT_TRUE(dictionary.IsServer());
    EXPECT_TRUE(dictionary.UsesDataDictionary());
    EXPECT_EQ(dictionary.Describe(), "schema yearend/COMPANY/ACME on the database server");
}
