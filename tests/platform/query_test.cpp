#include <gtest/gtest.h>

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "test_db.h"

using db::Value;

namespace {
struct Q : ::testing::Test {
    testing_db::TempDb dir;
    db::Connection c;
    void SetUp() override
    {
        testing_db::Connect(c, dir.path());
        db::TableDef t;
        t.name = "IR8AR";
        t.text("USERID", 8).text("EMPCODE", 12).money("GROSS").date("PAYDATE").key("USERID;EMPCODE");
        db::CreateTable(c, t);
        c.Execute("INSERT INTO IR8AR VALUES ('ANN', '1', 100, NULL), ('ANN', '2', 200, NULL), ('BOB', '1', 300, NULL)");
    }
};
}  // namespace

TEST_F(Q, NavigatesCountsAndStreams)
{
    db::Query q(c);
    q.SetSql("SELECT EMPCODE, GROSS FROM IR8AR WHERE USERID = :USERID ORDER BY EMPCODE");
    q.ParamByName("USERID").SetAsString("ANN");
    q.Open();
    EXPECT_EQ(q.FieldByName("GROSS").DataType(), db::FieldType::Currency);
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName("EMPCODE").AsString(), "1");  // counting does not move the cursor
    q.Last();
    EXPECT_EQ(q.FieldByName("EMPCODE").AsString(), "2");
    q.Prior();
    EXPECT_EQ(q.FieldByName("EMPCODE").AsString(), "1");
    q.Prior();
    EXPECT_TRUE(q.Bof());
    EXPECT_EQ(q.FieldByName("EMPCODE").AsString(), "1");
    EXPECT_THROW(q.FieldByName("NOPE"), db::Error);

    db::Query s(c);
    s.SetUniDirectional(true);
    s.SetSql("SELECT GROSS FROM IR8AR ORDER BY GROSS");
    s.Open();
    EXPECT_EQ(s.RecordCount(), 3);
    core::Currency total;
    for (; !s.Eof(); s.Next()) total += s.Fields(0).AsCurrency();
    EXPECT_EQ(total.toString2(), "600.00");
    EXPECT_THROW(s.Prior(), db::Error);
}

TEST_F(Q, ExecutesWritesAndCountsRows)
{
    db::Query q(c);
    q.SqlAdd("DELETE FROM Ir8ar");
    q.SqlAdd("WHERE USERID=:USERID");
    q.ParamByName("userid").SetAsString("ANN");
    EXPECT_EQ(q.ExecSQL(), 2);
    q.SetSql("UPDATE IR8AR SET PAYDATE = '12/31/2013' WHERE USERID = 'BOB'");
    EXPECT_EQ(q.ExecSQL(), 1);
    q.SetSql("SELECT PAYDATE FROM IR8AR");
    q.Open();
    EXPECT_EQ(q.FieldByName("PAYDATE").AsDate().toIso(), "2013-12-31");
}

TEST_F(Q, LiveResultsCanBeEdited)
{
    db::Query q(c);
    q.SetRequestLive(true);
    q.SetSql("SELECT EMPCODE, GROSS, GROSS * 2 AS DOUBLED FROM IR8AR WHERE USERID = 'ANN' ORDER BY EMPCODE");
    q.Open();
    ASSERT_TRUE(q.CanModify());
    q.Edit();
    q.FieldByName("GROSS").SetAsCurrency(core::Currency::FromRaw(1234567));
    q.Post();
    EXPECT_EQ(q.FieldByName("GROSS").AsCurrency().toString2(), "123.46");
    q.Next();
    q.Delete();
    EXPECT_EQ(q.RecordCount(), 1);
    q.Append();
    q.FieldByName("EMPCODE").SetAsString("9   ");
    q.Post();
    EXPECT_EQ(q.FieldByName("EMPCODE").AsString(), "9");

    db::Query check(c);
    check.SetSql("SELECT COUNT(*) AS N, SUM(GROSS) AS S FROM IR8AR WHERE EMPCODE IN ('1','9') AND (USERID = 'ANN' OR USERID IS NULL)");
    check.Open();
    EXPECT_EQ(check.FieldByName("N").AsInteger(), 2);
    EXPECT_EQ(check.FieldByName("S").AsCurrency().raw(), 1234567);

    db::Query join(c);
    join.SetRequestLive(true);
    join.SetSql("SELECT A.EMPCODE FROM IR8AR A, IR8AR B WHERE A.EMPCODE = B.EMPCODE");
    join.Open();
    EXPECT_FALSE(join.CanModify());
    EXPECT_THROW((join.Edit(), join.FieldByName("EMPCODE").SetAsString("x"), join.Post()), db::Error);
}
