// The table cursor: index order, key lookups, ranges, moves across pages,
// edits, events, filters, calculated fields, bookmarks and master/detail.
#include <gtest/gtest.h>

#include <functional>

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "test_db.h"

using db::Value;
using V = std::vector<Value>;

namespace {

Value T(const char* s) { return Value::Text(s); }

struct Cursor : ::testing::Test {
    testing_db::TempDb dir;
    db::Connection c;
    void SetUp() override
    {
        testing_db::Connect(c, dir.path());
        db::TableDef ytd;
        ytd.name = "YTD";
        ytd.text("EMPCODE", 12).text("PERIOD", 6).text("CYCLE", 1).money("WAGE").key("EMPCODE;PERIOD;CYCLE");
        ytd.index("BYPERIOD", "PERIOD;EMPCODE");
        db::CreateTable(c, ytd);
        db::TableDef emp;
        emp.name = "EMP";
        emp.autoinc("ID").text("EMP_NO", 12).text("NAME", 30).money("SALARY").key("EMP_NO");
        db::CreateTable(c, emp);
        db::TransactionScope tx(c);
        // 3 employees x 12 periods x 2 cycles = 72 rows: several pages.
        for (const char* e : {"E002", "E001", "E003"})
            for (int m = 1; m <= 12; ++m)
                for (const char* cy : {"M", "E"}) {
                    char period[8];
                    std::snprintf(period, sizeof period, "2013%02d", m);
                    c.Execute("INSERT INTO YTD VALUES (:E, :P, :C, :W)",
                              {{"E", T(e)}, {"P", T(period)}, {"C", T(cy)}, {"W", Value::Real(m * 100.0)}});
                }
        // A row with an empty cycle (stored as NULL) sorts before the others of its period.
        c.Execute("INSERT INTO YTD VALUES ('E002', '201306', '', 1)");
        tx.Commit();
    }
    std::string Key(db::Table& t)
    {
        return t.FieldByName("EMPCODE").AsString() + "/" + t.FieldByName("PERIOD").AsString() + "/" +
               t.FieldByName("CYCLE").AsString();
    }
};

}  // namespace

TEST_F(Cursor, WalksTheIndexOrderBothWaysAcrossPages)
{
    db::Table t(c, "YTD");
    t.SetIndexName("PRIMARY");
    t.Open();
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(Key(t), "E001/201301/E");
    std::vector<std::string> forward;
    for (; !t.Eof(); t.Next()) forward.push_back(Key(t));
    ASSERT_EQ(forward.size(), 73u);
    EXPECT_EQ(forward.back(), "E003/201312/M");
    EXPECT_EQ(Key(t), "E003/201312/M");  // Next past the end stays on the last record
    // The NULL cycle sorts first within its period.
    auto it = std::find(forward.begin(), forward.end(), "E002/201306/");
    ASSERT_NE(it, forward.end());
    EXPECT_EQ(*(it + 1), "E002/201306/E");

    std::vector<std::string> backward;
    for (t.Last(); !t.Bof(); t.Prior()) backward.push_back(Key(t));
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward);
    EXPECT_EQ(t.RecordCount(), 73);
}

// On an index whose keys repeat, rows of one key come in the order they were
// written, both ways and across the cursor's windows: the row after the last
// one read is found by the key and the row together.
TEST_F(Cursor, RowsOfOneKeyComeInTheOrderTheyWereWrittenBothWays)
{
    std::vector<std::string> expected;
    for (int m = 1; m <= 12; ++m) {
        char period[8];
        std::snprintf(period, sizeof period, "2013%02d", m);
        for (const char* e : {"E001", "E002", "E003"}) {
            // Each employee's month was written M, then E; E002's row without
            // a cycle for June came last of all.
            expected.push_back(std::string(e) + "/" + period + "/M");
            expected.push_back(std::string(e) + "/" + period + "/E");
            if (m == 6 && std::string(e) == "E002") expected.push_back("E002/201306/");
        }
    }
    db::Table t(c, "YTD");
    t.SetIndexName("BYPERIOD");
    t.Open();
    std::vector<std::string> forward;
    for (; !t.Eof(); t.Next()) forward.push_back(Key(t));
    EXPECT_EQ(forward, expected);
    std::vector<std::string> backward;
    for (t.Last(); !t.Bof(); t.Prior()) backward.push_back(Key(t));
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, expected);
}

// Progression-like rows for the cursors that read ahead: 2,016 of them (32 +
// 64 + ... + 1,024, so that the last window is exactly full), in no key
// order: keys repeat, some with no date or ID, which sort first.
struct AheadCursor : Cursor {
    void SetUp() override
    {
        Cursor::SetUp();
        db::TableDef def;
        def.name = "PROS";
        def.text("EMP_CODE", 12).date("EFFECTIVE").integer("ID").money("PAY").index("EMP_CODE", "EMP_CODE;EFFECTIVE;ID");
        db::CreateTable(c, def);
        db::TransactionScope tx(c);
        db::BulkInsert rows(c, "PROS", {"EMP_CODE", "EFFECTIVE", "ID", "PAY"});
        for (int i = 0; i < kRows; ++i) {
            const int emp = (i * 37) % 500;
            rows << Value::Text("E" + std::to_string(1000 + emp))
                 << (i % 9 == 0 ? Value::Null() : Value::OfDate(core::Date::FromYmd(2013, 1 + i % 12, 1)))
                 << (i % 11 == 0 ? Value::Null() : Value::Int(i % 3)) << Value::Int(i);
            rows.Row();
        }
        rows.Finish();
        tx.Commit();
    }
    static void Open(db::Table& t, bool ahead)
    {
        t.SetIndexName("EMP_CODE");
        t.SetReadOnly(true);
        t.SetReadAhead(ahead);
        t.Open();
    }
    static std::string Row(db::Table& t)
    {
        return t.FieldByName("EMP_CODE").AsString() + "/" + t.FieldByName("EFFECTIVE").AsString() + "/" +
               t.FieldByName("ID").AsString() + "/" + t.FieldByName("PAY").AsString();
    }
    // Every row through a cursor in a read snapshot; `meanwhile` after each.
    std::vector<std::string> Read(bool ahead, const std::function<void(db::Table&, int)>& meanwhile = {})
    {
        db::ReadSnapshotScope snapshot(c);
        db::Table t(c, "PROS");
        Open(t, ahead);
        std::vector<std::string> out;
        for (t.First(); !t.Eof(); t.Next()) {
            out.push_back(Row(t));
            if (meanwhile) meanwhile(t, static_cast<int>(out.size()));
        }
        return out;
    }
    static constexpr int kRows = 2016;
};

// A cursor that reads ahead (each window asked for as the one before it
// comes) gives the rows a plain one gives, in the same order, also when the
// connection serves other statements while a window is on its way, when the
// last window is exactly full, and when it is closed with one on its way.
TEST_F(AheadCursor, GivesTheRowsAPlainCursorGives)
{
    const std::vector<std::string> plain = Read(false);
    ASSERT_EQ(plain.size(), static_cast<size_t>(kRows));
    EXPECT_EQ(Read(true), plain);
    // Other statements on the same connection at a window's first row, its
    // last, and in between, while the next one is on its way.
    int counted = 0;
    EXPECT_EQ(Read(true,
                   [&](db::Table& t, int n) {
                       if (n % 32 == 0 || n % 32 == 1 || n % 100 == 50) {
                           counted += t.RecordCount() == kRows;
                           db::Query q(c);
                           q.SetSql("SELECT COUNT(*) FROM PROS WHERE EMP_CODE = :E");
                           q.ParamByName("E").SetAsString(t.FieldByName("EMP_CODE").AsString());
                           q.Open();
                           EXPECT_GT(q.Fields(0).AsInteger(), 0);
                       }
                   }),
              plain);
    EXPECT_GT(counted, 100);

    // Closed with a window on its way: the connection serves the next
    // statement, and the cursor reads from the start again.
    db::ReadSnapshotScope snapshot(c);
    db::Table t(c, "PROS");
    Open(t, true);
    for (int i = 0; i < 100; ++i) t.Next();
    t.Close();
    db::Query q(c);
    q.SetSql("SELECT COUNT(*) FROM PROS");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), kRows);
    q.Close();
    t.Open();
    std::vector<std::string> again;
    for (; !t.Eof(); t.Next()) again.push_back(Row(t));
    EXPECT_EQ(again, plain);
}

// The server ends the reading session while a window is on its way: the
// rows before come as they are, then the read fails naming the table and
// the lost connection; it neither hangs nor gives rows of another state.
TEST_F(AheadCursor, ALostConnectionFailsTheReadAfterTheRowsBeforeIt)
{
    if (!testing_db::OnServer()) GTEST_SKIP() << "a company file has no connection to lose";
    const std::vector<std::string> plain = Read(false);
    testing_db::SessionEnder ender(c);

    std::vector<std::string> read;
    try {
        db::ReadSnapshotScope snapshot(c);
        db::Table t(c, "PROS");
        Open(t, true);
        for (t.First(); !t.Eof(); t.Next()) {
            read.push_back(Row(t));
            if (read.size() == 40) ender.End();
        }
        ADD_FAILURE() << "the read went on to its end";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isLost()) << e.what();
        EXPECT_NE(std::string(e.what()).find("Error reading table PROS: "), std::string::npos) << e.what();
    }
    ASSERT_GE(read.size(), 40u);
    EXPECT_LT(read.size(), plain.size());
    EXPECT_TRUE(std::equal(read.begin(), read.end(), plain.begin()));
}

TEST_F(Cursor, FindKeyFindNearestAndRanges)
{
    db::Table t(c, "YTD.ADT");
    t.SetIndexFieldNames("EMPCODE;PERIOD;CYCLE");
    t.Open();
    ASSERT_TRUE(t.FindKey({T("E002"), T("201306"), T("M")}));
    EXPECT_EQ(t.FieldByName("WAGE").AsCurrency().toString2(), "600.00");
    ASSERT_TRUE(t.FindKey({T("E002"), T("201306"), T("")}));  // empty key value finds the NULL
    EXPECT_EQ(Key(t), "E002/201306/");
    t.Next();
    EXPECT_EQ(Key(t), "E002/201306/E");
    ASSERT_TRUE(t.FindKey({T("E003")}));  // partial key: the first of the employee
    EXPECT_EQ(Key(t), "E003/201301/E");
    EXPECT_FALSE(t.FindKey({T("E009")}));
    EXPECT_EQ(Key(t), "E003/201301/E");  // a failed lookup stays put

    t.FindNearest({T("E002"), T("201307")});
    EXPECT_EQ(Key(t), "E002/201307/E");
    t.FindNearest({T("E00")});
    EXPECT_EQ(Key(t), "E001/201301/E");

    t.SetRange({T("E002"), T("201306")}, {T("E002"), T("201306")});
    EXPECT_EQ(t.RecordCount(), 3);
    std::string seen;
    for (; !t.Eof(); t.Next()) seen += Key(t) + " ";
    EXPECT_EQ(seen, "E002/201306/ E002/201306/E E002/201306/M ");
    t.SetRange({T("E001"), T("201311")}, {T("E002"), T("201301")});
    EXPECT_EQ(t.RecordCount(), 6);
    t.Last();
    EXPECT_EQ(Key(t), "E002/201301/M");
    EXPECT_FALSE(t.FindKey({T("E003")}));  // outside the range
    t.CancelRange();
    EXPECT_EQ(t.RecordCount(), 73);
    EXPECT_THROW(t.FindKey({T("a"), T("b"), T("c"), T("d")}), db::Error);
}

TEST_F(Cursor, LocateFiltersAndCalculatedFields)
{
    c.Execute("INSERT INTO EMP (EMP_NO, NAME, SALARY) VALUES ('100', 'Tan Ah Kow', 3000), ('101', 'LIM MEI LING', 4500),"
              " ('102', 'Lim Boon Heng', 2500)");
    db::Table t(c, "EMP");
    t.SetIndexName("PRIMARY");
    t.AddCalculatedField("ANNUAL", db::FieldType::Currency);
    t.OnCalcFields = [](db::Dataset& d) {
        d.FieldByName("ANNUAL").SetAsCurrency(d.FieldByName("SALARY").AsCurrency() * 12);
    };
    t.Open();
    EXPECT_EQ(t.FieldByName("ANNUAL").AsCurrency().toString2(), "36000.00");
    EXPECT_TRUE(t.FieldByName("ANNUAL").Calculated());

    EXPECT_FALSE(t.Locate("NAME", {T("lim mei ling")}));
    EXPECT_TRUE(t.Locate("NAME", {T("lim mei ling")}, {.caseInsensitive = true}));
    EXPECT_EQ(t.FieldByName("EMP_NO").AsString(), "101");
    EXPECT_TRUE(t.Locate("name", {T("LIM B")}, {.caseInsensitive = true, .partialKey = true}));
    EXPECT_EQ(t.FieldByName("EMP_NO").AsString(), "102");
    EXPECT_EQ(t.FieldByName("ANNUAL").AsCurrency().toString2(), "30000.00");

    t.SetOnFilterRecord([](db::Dataset& d) { return d.FieldByName("ANNUAL").AsCurrency() > core::Currency::FromWhole(35000); });
    t.SetFiltered(true);
    EXPECT_EQ(t.RecordCount(), 2);
    std::string seen;
    for (t.First(); !t.Eof(); t.Next()) seen += t.FieldByName("EMP_NO").AsString() + " ";
    EXPECT_EQ(seen, "100 101 ");
    EXPECT_FALSE(t.FindKey({T("102")}));  // filtered out
    EXPECT_FALSE(t.Locate("EMP_NO", {T("102")}));
    t.SetFiltered(false);
    EXPECT_TRUE(t.FindKey({T("102")}));

    // A refresh keeps the calculated fields and the record.
    c.Execute("UPDATE EMP SET SALARY = 2600 WHERE EMP_NO = '102'");
    t.Refresh();
    EXPECT_EQ(t.FieldByName("EMP_NO").AsString(), "102");
    EXPECT_EQ(t.FieldByName("ANNUAL").AsCurrency().toString2(), "31200.00");
}

TEST_F(Cursor, EditingWithEventsAutoIncAndBookmarks)
{
    db::Table t(c, "EMP");
    t.SetIndexName("PRIMARY");
    std::vector<std::string> events;
    t.OnNewRecord = [&](db::Dataset& d) { events.push_back("new"); d.FieldByName("SALARY").SetAsCurrency(core::Currency::FromWhole(1500)); };
    t.BeforePost = [&](db::Dataset& d) {
        events.push_back("beforepost");
        if (d.FieldByName("NAME").AsString().empty()) throw db::Error("Name is required");
    };
    t.AfterPost = [&](db::Dataset&) { events.push_back("afterpost"); };
    t.AfterCancel = [&](db::Dataset&) { events.push_back("cancel"); };
    t.AfterDelete = [&](db::Dataset&) { events.push_back("delete"); };
    t.Open();
    EXPECT_TRUE(t.IsEmpty());
    t.Append();
    t.FieldByName("EMP_NO").SetAsString("200");
    EXPECT_THROW(t.Post(), db::Error);  // refused: the record stays in insert
    EXPECT_EQ(t.GetState(), db::Dataset::State::Insert);
    t.FieldByName("NAME").SetAsString("Siti binte Ahmad");
    t.Post();
    EXPECT_EQ(t.FieldByName("SALARY").AsCurrency().toString2(), "1500.00");
    int64_t firstId = t.FieldByName("ID").AsInteger();
    EXPECT_GT(firstId, 0);
    for (const char* no : {"100", "300"}) {
        t.Append();
        t.FieldByName("EMP_NO").SetAsString(no);
        t.FieldByName("NAME").SetAsString("X");
        t.Post();
    }
    EXPECT_EQ(t.FieldByName("EMP_NO").AsString(), "300");  // on the posted record
    EXPECT_GT(t.FieldByName("ID").AsInteger(), firstId);

    ASSERT_TRUE(t.FindKey({T("200")}));
    db::Bookmark b = t.GetBookmark();
    t.Edit();
    t.FieldByName("NAME").SetAsString("Changed");
    t.Cancel();
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "Siti binte Ahmad");
    t.Edit();
    t.FieldByName("EMP_NO").SetAsString("400");  // a key change moves the record in the order
    t.Post();
    t.Next();
    EXPECT_TRUE(t.Eof());
    t.First();
    t.GotoBookmark(b);
    EXPECT_EQ(t.FieldByName("EMP_NO").AsString(), "400");

    ASSERT_TRUE(t.FindKey({T("300")}));
    t.Delete();
    EXPECT_EQ(t.FieldByName("EMP_NO").AsString(), "400");  // the record that followed
    t.Delete();
    EXPECT_EQ(t.FieldByName("EMP_NO").AsString(), "100");  // none followed: the one before
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_THROW(t.FieldByName("NAME").SetAsString("x"), db::Error);  // not in edit
    EXPECT_EQ(events, (std::vector<std::string>{"new", "beforepost", "beforepost", "afterpost", "new", "beforepost",
                                                "afterpost", "new", "beforepost", "afterpost", "cancel",
                                                "beforepost", "afterpost", "delete", "delete"}));
}

TEST_F(Cursor, DetailFollowsMaster)
{
    c.Execute("INSERT INTO EMP (EMP_NO, NAME) VALUES ('E001', 'A'), ('E002', 'B'), ('E009', 'C')");
    db::Table master(c, "EMP");
    master.SetIndexName("PRIMARY");
    db::Table detail(c, "YTD");
    detail.SetIndexName("PRIMARY");
    detail.SetMasterSource(&master, "EMP_NO", "EMPCODE");
    master.Open();
    detail.Open();
    master.First();
    EXPECT_EQ(detail.RecordCount(), 24);
    master.Next();
    EXPECT_EQ(detail.RecordCount(), 25);
    EXPECT_EQ(detail.FieldByName("EMPCODE").AsString(), "E002");
    master.Next();
    EXPECT_TRUE(detail.IsEmpty());

    // The same link on a query takes the master field as its parameter.
    db::Query q(c);
    q.SetSql("SELECT COUNT(*) AS N FROM YTD WHERE EMPCODE = :EMPCODE");
    q.SetMasterSource(&master, "EMP_NO", "EMPCODE");
    q.ParamByName("EMPCODE").SetAsString("E001");
    q.Open();
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 24);
    master.First();
    master.Next();
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 25);
}
