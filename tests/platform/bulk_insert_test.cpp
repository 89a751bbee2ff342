// Bulk writes: rows written in batches are stored as a cursor stores them,
// are there before the connection's next statement, and a write that fails
// part way leaves the rows the transaction found.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "test_db.h"

using db::Value;
using testing_db::TempDb;

namespace {

db::TableDef Def(const std::string& name)
{
    db::TableDef t;
    t.name = name;
    t.text("EMP_NO", 12).text("NAME", 10).memo("NOTES").money("SALARY").number("RATE", 10, 4).date("HIRED_DATE")
        .logical("ACTIVE").integer("GRADE").blob("REPORT");
    t.key("EMP_NO");
    return t;
}

const std::vector<std::string> kColumns{"EMP_NO", "NAME", "NOTES", "SALARY", "RATE", "HIRED_DATE", "ACTIVE", "GRADE",
                                        "REPORT"};

std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rnd(seed);
    std::string s(n, '\0');
    for (char& ch : s) ch = static_cast<char>(rnd() & 0xff);
    return s;
}

// Row i's values: the awkward ones by turns (quotes, backslashes, tabs, line
// ends, blanks to trim, text past the width, empty text, NULLs, a character
// past the width's cut, negative and four-decimal money, NUL bytes and large
// blobs), so that every kind lands in a full batch and in the rest.
std::vector<Value> RowValues(int i)
{
    static const char* const kNames[] = {"O'Brien",   "back\\slash", "tab\there", "two\nlines", "cr\r",
                                         "blank   ",  "ABCDEFGHIJKLMN", "",      "名前名前名前名前名前名前", "'';--"};
    static const char* const kNotes[] = {"", "it's \"quoted\"", "\\N", "x\ty\nz", "   "};
    const std::string emp = "E" + std::to_string(1000 + i);
    std::vector<Value> v;
    v.push_back(Value::Text(i % 11 == 3 ? emp + "   " : emp));
    v.push_back(i % 13 == 0 ? Value::Null() : Value::Text(kNames[i % 10]));
    v.push_back(Value::Text(kNotes[i % 5]));
    v.push_back(i % 7 == 0 ? Value::Null() : Value::Money(core::Currency::FromRaw((i % 2 ? -1 : 1) * (123456789LL + i))));
    v.push_back(Value::Real(0.175 * i));
    v.push_back(i % 4 == 0 ? Value::Null() : Value::OfDate(core::Date::FromYmd(2013, 1 + i % 12, 1 + i % 28)));
    v.push_back(Value::Bool(i % 3 == 0));
    v.push_back(i % 6 == 0 ? Value::Null() : Value::Int(i * 1000003LL));
    v.push_back(i % 9 == 0   ? Value::Blob("")
                : i % 25 == 1 ? Value::Blob(RandomBytes(1 << 20, static_cast<unsigned>(i)))
                              : Value::Blob(RandomBytes(64 + i, static_cast<unsigned>(i))));
    return v;
}

struct BulkInsert : ::testing::Test {
    TempDb dir;
    db::Connection c;
    void SetUp() override
    {
        testing_db::Connect(c, dir.path());
        db::CreateTable(c, Def("BULK"));
        db::CreateTable(c, Def("CURSOR"));
    }
    int64_t Count(const std::string& table)
    {
        db::Query q(c);
        q.SetSql("SELECT COUNT(*) AS N FROM " + table);
        q.Open();
        return q.FieldByName("N").AsInteger();
    }
    // Every row of the table in key order, each value as a field reads it.
    std::vector<std::vector<Value>> Rows(const std::string& table)
    {
        db::Query q(c);
        q.SetSql("SELECT * FROM " + table + " ORDER BY EMP_NO");
        std::vector<std::vector<Value>> rows;
        for (q.Open(); !q.Eof(); q.Next()) {
            std::vector<Value>& r = rows.emplace_back();
            for (const std::string& col : kColumns) r.push_back(q.FieldByName(col).AsValue());
        }
        return rows;
    }
};

}  // namespace

// Full batches, the rows short of one, and all three ways of handing a row
// over: each row reads back exactly as the same values set through a cursor.
TEST_F(BulkInsert, RowsReadBackAsACursorStoresThem)
{
    const int kRows = 64 * 2 + 37;
    {
        db::TransactionScope tx(c);
        db::BulkInsert bulk(c, "BULK", kColumns);
        for (int i = 0; i < kRows; ++i) {
            const std::vector<Value> v = RowValues(i);
            if (i % 3 == 0) {
                bulk.Add(v);
            } else if (i % 3 == 1) {
                for (const Value& x : v) bulk << x;
                bulk.Row();
            } else {
                // Text and money straight in, the rest as values.
                bulk.Text(v[0].s);
                v[1].isNull() ? bulk << Value::Null() : bulk.Text(v[1].s);
                bulk.Text(v[2].s);
                v[3].isNull() ? bulk << Value::Null() : bulk.Money(v[3].asCurrency());
                for (size_t k = 4; k < v.size(); ++k) bulk << v[k];
                bulk.Row();
            }
        }
        bulk.Finish();
        EXPECT_EQ(bulk.Rows(), kRows);
        tx.Commit();
    }
    {
        db::Table t(c, "CURSOR");
        t.Open();
        for (int i = 0; i < kRows; ++i) {
            const std::vector<Value> v = RowValues(i);
            t.Append();
            for (size_t k = 0; k < kColumns.size(); ++k) t.FieldByName(kColumns[k]).SetValue(v[k]);
            t.Post();
        }
    }
    const auto bulk = Rows("BULK"), cursor = Rows("CURSOR");
    ASSERT_EQ(bulk.size(), static_cast<size_t>(kRows));
    ASSERT_EQ(cursor.size(), bulk.size());
    for (size_t r = 0; r < bulk.size(); ++r)
        for (size_t k = 0; k < kColumns.size(); ++k)
            EXPECT_TRUE(bulk[r][k] == cursor[r][k]) << "row " << r << ", " << kColumns[k] << ": bulk '"
                                                    << bulk[r][k].asString(db::FieldType::Memo) << "', cursor '"
                                                    << cursor[r][k].asString(db::FieldType::Memo) << "'";

    // A few stored forms spelled out: trimmed, cut, empty as NULL, bytes whole.
    db::Table t(c, "BULK");
    t.SetIndexName("PRIMARY");
    t.Open();
    ASSERT_TRUE(t.FindKey({Value::Text("E1003")}));  // written with trailing blanks
    ASSERT_TRUE(t.FindKey({Value::Text("E1006")}));
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "ABCDEFGHIJ");
    ASSERT_TRUE(t.FindKey({Value::Text("E1005")}));
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "blank");
    EXPECT_TRUE(t.FieldByName("NOTES").IsNull());
    ASSERT_TRUE(t.FindKey({Value::Text("E1001")}));
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "back\\slash");
    EXPECT_EQ(t.FieldByName("NOTES").AsString(), "it's \"quoted\"");
    EXPECT_EQ(t.FieldByName("REPORT").AsBytes(), RandomBytes(1 << 20, 1));
    EXPECT_EQ(t.FieldByName("SALARY").AsCurrency().raw(), -123456790);
}

// Rows held back are written before the connection's next statement, also
// one that comes between two values of a row.
TEST_F(BulkInsert, HeldRowsAreWrittenBeforeTheNextStatement)
{
    db::TransactionScope tx(c);
    db::BulkInsert bulk(c, "BULK", {"EMP_NO", "NAME"});
    bulk.Add({Value::Text("A1"), Value::Text("first")});
    bulk.Add({Value::Text("A2"), Value::Text("second")});
    EXPECT_EQ(Count("BULK"), 2);
    bulk << Value::Text("A3");
    EXPECT_EQ(Count("BULK"), 2);
    bulk.Text("third").Row();
    bulk.Finish();
    EXPECT_EQ(Count("BULK"), 3);
    tx.Commit();
    const auto rows = Rows("BULK");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2][0].s, "A3");
    EXPECT_EQ(rows[2][1].s, "third");

    db::BulkInsert more(c, "BULK", {"EMP_NO", "NAME"});
    EXPECT_THROW(more.Row(), db::Error);                                             // no values
    EXPECT_THROW(more.Add({Value::Text("B1")}), db::Error);                          // too few
    EXPECT_THROW((more << Value::Text("B1") << Value::Text("x") << Value::Text("y")), db::Error);  // too many
}

// A row refused in the middle of a batch fails the write; the transaction
// that replaced the table's rows keeps the rows it found, as after a kill.
TEST_F(BulkInsert, ARowRefusedPartWayLeavesTheOldRows)
{
    {
        db::BulkInsert old(c, "BULK", kColumns);
        for (int i = 0; i < 10; ++i) old.Add(RowValues(i));
        old.Finish();
    }
    const auto before = Rows("BULK");
    ASSERT_EQ(before.size(), 10u);
    testing_db::RefuseWrites(c, "BULK", "INSERT", "NEW.EMP_NO = 'E1150'", "refused by the test");

    EXPECT_THROW(db::Transact(c, [&] {
                     c.Execute("DELETE FROM BULK");
                     db::BulkInsert bulk(c, "BULK", kColumns);
                     for (int i = 100; i < 300; ++i) bulk.Add(RowValues(i));
                     bulk.Finish();
                 }),
                 db::Error);
    EXPECT_EQ(Rows("BULK"), before);

    // The connection goes on: the next write is whole.
    db::Transact(c, [&] {
        db::BulkInsert bulk(c, "BULK", kColumns);
        for (int i = 10; i < 20; ++i) bulk.Add(RowValues(i));
    });
    EXPECT_EQ(Count("BULK"), 20);
}

// The table's triggers hold for every bulk row and for what the connection
// writes after: a plain insert right after the rows, in the same transaction
// and through a statement prepared before them, is still shaped; a trigger of
// another program still fires for the rows, also one under the shaping
// trigger's own name.
TEST_F(BulkInsert, TheTablesTriggersHoldForTheRowsAndForWhatFollows)
{
    auto plainInsert = [&](const std::string& emp) {
        db::Query q(c);
        q.SetSql("INSERT INTO BULK (EMP_NO, NAME) VALUES (:EMP, :NAME)");
        q.ParamByName("EMP").SetAsString(emp);
        q.ParamByName("NAME").SetAsString("padded   ");
        q.ExecSQL();
    };
    auto nameOf = [&](const std::string& emp) {
        db::Query q(c);
        q.SetSql("SELECT NAME FROM BULK WHERE EMP_NO = :EMP");
        q.ParamByName("EMP").SetAsString(emp);
        q.Open();
        return q.Eof() ? std::string("(none)") : q.Fields(0).AsString();
    };
    plainInsert("P0");
    db::Transact(c, [&] {
        db::BulkInsert bulk(c, "BULK", kColumns);
        for (int i = 0; i < 70; ++i) bulk.Add(RowValues(i));
        bulk.Finish();
        plainInsert("P1");
    });
    plainInsert("P2");
    EXPECT_EQ(Count("BULK"), 73);
    for (const char* emp : {"P0", "P1", "P2"}) EXPECT_EQ(nameOf(emp), "padded") << emp;

    const std::string refused = "refused by the test";
    if (c.IsServer()) {
        testing_db::RefuseWrites(c, "BULK", "INSERT", "NEW.NAME = 'stop'", refused);
    } else {
        c.ExecuteScript("DROP TRIGGER \"BULK__TRIM_INSERT\"; CREATE TRIGGER \"BULK__TRIM_INSERT\" AFTER INSERT ON "
                        "BULK WHEN NEW.NAME = 'stop' BEGIN SELECT RAISE(ABORT, " +
                        db::QuoteLiteral(refused) + "); END");
    }
    try {
        db::Transact(c, [&] {
            db::BulkInsert bulk(c, "BULK", kColumns);
            for (int i = 100; i < 170; ++i) {
                std::vector<Value> v = RowValues(i);
                if (i == 150) v[1] = Value::Text("stop");
                bulk.Add(v);
            }
            bulk.Finish();
        });
        ADD_FAILURE() << "the trigger did not refuse the row";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find(refused), std::string::npos) << e.what();
    }
    EXPECT_EQ(Count("BULK"), 73);
}

namespace {

// Row i of the large write: its notes long enough that a few hundred rows
// fill a batch the server takes while more are made.
std::vector<Value> LongRow(const std::string& prefix, int i)
{
    char key[16];
    std::snprintf(key, sizeof key, "%s%05d", prefix.c_str(), i);
    return {Value::Text(key), Value::Text(std::string(300, static_cast<char>('a' + i % 26)) + std::to_string(i))};
}

}  // namespace

// A large write in a transaction goes to the server while its rows are made:
// a read under way on the same connection goes on with the right rows, a
// second writer's rows between its own are written whole, a count between
// the rows sees those written so far, and a rollback (of an inner level,
// then of a whole transaction) keeps none of its rows, the connection
// serving the next statement.
TEST_F(BulkInsert, ALargeWriteMeetsReadsAndRollbacksOnItsConnection)
{
    const int kRead = 10000;
    db::CreateTable(c, Def("SIDE"));
    {
        db::BulkInsert seed(c, "CURSOR", {"EMP_NO", "NOTES"});
        for (int i = 0; i < kRead; ++i) seed.Add(LongRow("R", i));
        seed.Finish();
    }
    {
        db::TransactionScope tx(c);
        db::Query read(c);
        read.SetSql("SELECT EMP_NO FROM CURSOR ORDER BY EMP_NO");
        read.Open();
        db::BulkInsert bulk(c, "BULK", {"EMP_NO", "NOTES"});
        db::BulkInsert side(c, "SIDE", {"EMP_NO", "NOTES"});
        int i = 0;
        for (; !read.Eof(); read.Next(), ++i) {
            ASSERT_EQ(read.Fields(0).AsString(), LongRow("R", i)[0].s);
            bulk.Add(LongRow("W", i));
            if (i % 2) side.Add(LongRow("S", i));
            if (i == kRead / 2) {
                EXPECT_EQ(Count("BULK"), kRead / 2 + 1);
            }
        }
        EXPECT_EQ(i, kRead);
        {
            db::TransactionScope inner(c);
            db::BulkInsert dropped(c, "BULK", {"EMP_NO", "NOTES"});
            for (int k = 0; k < 1000; ++k) dropped.Add(LongRow("X", k));
        }
        EXPECT_EQ(Count("BULK"), kRead);
        bulk.Finish();
        side.Finish();
        tx.Commit();
    }
    EXPECT_EQ(Count("SIDE"), kRead / 2);
    {
        db::TransactionScope rolledBack(c);
        db::BulkInsert bulk(c, "BULK", {"EMP_NO", "NOTES"});
        for (int k = 0; k < 1000; ++k) bulk.Add(LongRow("Y", k));
    }
    EXPECT_EQ(Count("BULK"), kRead);
    db::Query q(c);
    q.SetSql("SELECT EMP_NO, NOTES FROM BULK ORDER BY EMP_NO");
    int i = 0;
    for (q.Open(); !q.Eof(); q.Next(), ++i) {
        const std::vector<Value> want = LongRow("W", i);
        ASSERT_EQ(q.Fields(0).AsString(), want[0].s);
        ASSERT_EQ(q.Fields(1).AsString(), want[1].s) << want[0].s;
    }
    EXPECT_EQ(i, kRead);
}

// The server's session ends while a large write's rows are on their way: the
// write fails as a lost connection, and nothing of its transaction is kept.
TEST_F(BulkInsert, ALostConnectionFailsALargeWriteAndKeepsNothing)
{
    if (!testing_db::OnServer()) GTEST_SKIP() << "a company file has no connection to lose";
    testing_db::SessionEnder ender(c);
    try {
        db::TransactionScope tx(c);
        db::BulkInsert bulk(c, "BULK", {"EMP_NO", "NOTES"});
        for (int i = 0; i < 4000; ++i) {
            bulk.Add(LongRow("W", i));
            if (i == 1000) ender.End();
        }
        bulk.Finish();
        tx.Commit();
        ADD_FAILURE() << "the write was kept";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isLost()) << e.what();
        EXPECT_NE(std::string(e.what()).find("connection to the database server was lost"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(Count("BULK"), 0);
}
