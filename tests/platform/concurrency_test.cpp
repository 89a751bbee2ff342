// Two users writing one company file at the same time lose nothing.
#include <gtest/gtest.h>

#include <thread>

#include "platform/db/query.h"
#include "platform/db/table.h"
#include "test_db.h"

TEST(Concurrency, TwoConnectionsWriteTheSameFileWithoutLoss)
{
    testing_db::TempDb dir;
    {
        db::Connection setup;
        testing_db::Connect(setup, dir.path());
        db::TableDef t;
        t.name = "ERRORLOG";
        t.text("USERID", 8).integer("N").text("MSG", 60);
        db::CreateTable(setup, t);
    }
    constexpr int kRows = 300;
    auto user = [&](const char* id) {
        db::Connection c;
        testing_db::Connect(c, dir.path(), false);
        db::Table t(c, "ERRORLOG");
        t.Open();
        for (int i = 0; i < kRows; ++i) {
            if (i % 3 == 0) {
                // Some rows one by one, some in small transactions, as runs and forms do.
                db::TransactionScope tx(c);
                c.Execute("INSERT INTO ERRORLOG VALUES (:U, :N, 'batch')", {{"U", db::Value::Text(id)}, {"N", db::Value::Int(i)}});
                tx.Commit();
            } else {
                t.Append();
                t.FieldByName("USERID").SetAsString(id);
                t.FieldByName("N").SetAsInteger(i);
                t.Post();
            }
        }
    };
    std::thread a(user, "ANN"), b(user, "BOB");
    a.join();
    b.join();

    db::Connection c;
    testing_db::Connect(c, dir.path(), false);
    db::Query q(c);
    q.SetSql("SELECT USERID, COUNT(*) AS N, COUNT(DISTINCT N) AS D FROM ERRORLOG GROUP BY USERID ORDER BY USERID");
    q.Open();
    for (const char* id : {"ANN", "BOB"}) {
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(q.FieldByName("USERID").AsString(), id);
        EXPECT_EQ(q.FieldByName("N").AsInteger(), kRows);
        EXPECT_EQ(q.FieldByName("D").AsInteger(), kRows);
        q.Next();
    }
}
