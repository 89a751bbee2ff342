#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <optional>

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/row_stream.h"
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

namespace {
// A payroll-like table with an index on its period and one on period and code.
struct RangeReads : ::testing::Test {
    testing_db::TempDb dir;
    db::Connection c;
    void SetUp() override
    {
        testing_db::Connect(c, dir.path());
        db::TableDef t;
        t.name = "PAYLINE";
        t.text("PERIOD", 6).text("EMPCODE", 12).text("CODE", 8).money("AMOUNT");
        t.key("PERIOD;EMPCODE;CODE").index("PERIOD", "PERIOD").index("CODE", "PERIOD;CODE");
        db::CreateTable(c, t);
        Add("2013", 10);
        Add("2012", 2);
    }
    void Add(const std::string& year, int months)
    {
        for (int m = 1; m <= months; ++m) {
            const std::string period = year + (m < 10 ? "0" : "") + std::to_string(m);
            for (const char* code : {"BASIC", "MOSQ"})
                c.Execute("INSERT INTO PAYLINE VALUES (:P, 'E1', :C, 10)", {{"P", Value::Text(period)}, {"C", Value::Text(code)}});
        }
    }
    // The sum of the year's MOSQ lines read from `from`.
    std::string MosqOf2013(const std::string& from)
    {
        db::Query q(c);
        q.SetSql("SELECT SUM(L.AMOUNT) AS S, COUNT(*) AS N FROM " + from +
                 " WHERE L.PERIOD >= '201301' AND L.PERIOD <= '201312' AND L.CODE = 'MOSQ'");
        q.Open();
        return q.Fields(0).AsCurrency().toString2() + "/" + std::to_string(q.Fields(1).AsInteger());
    }
    std::string Plan(const std::string& from)
    {
        db::Query q(c);
        q.SetSql("EXPLAIN QUERY PLAN SELECT L.AMOUNT FROM " + from + " WHERE L.PERIOD >= '201301' AND L.CODE = 'MOSQ'");
        std::string plan;
        for (q.Open(); !q.Eof(); q.Next()) plan += q.FieldByName("detail").AsString() + "\n";
        return plan;
    }
};
}  // namespace

TEST_F(RangeReads, HintedReadsGiveTheSameRowsAndTheEmbeddedEngineTakesTheHint)
{
    const std::string plain = MosqOf2013("PAYLINE L");
    EXPECT_EQ(plain, "100.00/10");
    EXPECT_EQ(MosqOf2013(c.FromScan("PAYLINE", "L")), plain);
    EXPECT_EQ(MosqOf2013(c.FromUsingIndex("PAYLINE", "CODE", "L")), plain);
    // An index the database does not have leaves the choice to the planner.
    EXPECT_EQ(MosqOf2013(c.FromUsingIndex("PAYLINE", "NOSUCH", "L")), plain);
    if (c.IsServer()) {
        EXPECT_EQ(c.FromScan("PAYLINE", "L"), c.FromUsingIndex("PAYLINE", "CODE", "L"));
        return;
    }
    EXPECT_NE(Plan(c.FromScan("PAYLINE", "L")).find("SCAN"), std::string::npos);
    EXPECT_EQ(Plan(c.FromScan("PAYLINE", "L")).find("INDEX"), std::string::npos);
    EXPECT_NE(Plan(c.FromUsingIndex("PAYLINE", "CODE", "L")).find("PAYLINE__CODE"), std::string::npos);
}

TEST_F(RangeReads, MostRowsBetweenCountsWhatLiesOutsideTheRange)
{
    // 20 of the 24 rows are of 2013; the server's planner decides for itself.
    const bool embedded = !c.IsServer();
    EXPECT_EQ(c.MostRowsBetween("PAYLINE", "PERIOD", "201301", "201312"), embedded);
    EXPECT_FALSE(c.MostRowsBetween("PAYLINE", "PERIOD", "201201", "201212"));
    EXPECT_FALSE(c.MostRowsBetween("PAYLINE", "PERIOD", "201401", "201412"));
    // Two earlier years make the year the smaller part.
    Add("2011", 12);
    EXPECT_FALSE(c.MostRowsBetween("PAYLINE", "PERIOD", "201301", "201312"));
    EXPECT_EQ(c.MostRowsBetween("PAYLINE", "PERIOD", "201101", "201312"), embedded);
    c.Execute("DELETE FROM PAYLINE");
    EXPECT_FALSE(c.MostRowsBetween("PAYLINE", "PERIOD", "201301", "201312"));
}

// A run in a large-run scope calls steps that open scopes of their own: the
// end of an inner scope must leave the run's memory map in place.
TEST_F(Q, AnInnerLargeRunScopeLeavesTheOuterOnesLargeRunOn)
{
    auto mapped = [&] {
        if (c.IsServer()) return c.LargeRun();  // the server has no map; the flag is all there is
        db::Query q(c);
        q.SetSql("PRAGMA mmap_size");
        q.Open();
        return q.Fields(0).AsInteger() > 0;
    };
    EXPECT_FALSE(mapped());
    {
        db::LargeRunScope outer(c);
        EXPECT_TRUE(mapped());
        { db::LargeRunScope inner(c); }
        EXPECT_TRUE(c.LargeRun());
        EXPECT_TRUE(mapped());
    }
    EXPECT_FALSE(c.LargeRun());
    EXPECT_FALSE(mapped());
}

TEST_F(Q, AQueryOpenedAgainOnTheSameSqlKeepsItsFieldsAndTakesTheNewParameters)
{
    for (bool forwardOnly : {false, true}) {
        db::Query q(c);
        q.SetUniDirectional(forwardOnly);
        const char* sql = "SELECT EMPCODE, GROSS FROM IR8AR WHERE USERID = :USERID ORDER BY EMPCODE";
        q.SetSql(sql);
        q.ParamByName("USERID").SetAsString("ANN");
        q.Open();
        db::Field& emp = q.FieldByName("EMPCODE");
        db::Field& gross = q.FieldByName("gross");
        std::string seen;
        for (; !q.Eof(); q.Next()) seen += emp.AsString() + "=" + gross.AsCurrency().toString2() + " ";
        EXPECT_EQ(seen, "1=100.00 2=200.00 ");
        // A run sets the same text again for the next employee.
        q.Close();
        q.SetSql(sql);
        q.ParamByName("USERID").SetAsString("BOB");
        q.Open();
        EXPECT_EQ(&q.FieldByName("EMPCODE"), &emp);
        EXPECT_EQ(&q.FieldByName("GROSS"), &gross);
        EXPECT_EQ(emp.AsString() + "=" + gross.AsCurrency().toString2(), "1=300.00");
        // A parameter keeps its value across a reopen.
        q.Close();
        q.Open();
        EXPECT_EQ(gross.AsCurrency().toString2(), "300.00");
        // Other columns make other fields.
        q.Close();
        q.SetSql("SELECT GROSS, EMPCODE, USERID FROM IR8AR WHERE USERID = :USERID");
        q.Open();
        EXPECT_EQ(q.FieldCount(), 3);
        EXPECT_EQ(q.Fields(0).FieldName(), "GROSS");
        EXPECT_EQ(q.FieldByName("USERID").AsString(), "BOB");
    }
}

TEST_F(Q, PreparedStatementsAreReusedOnlyOnTheirOwnConnection)
{
    const db::TranslatedSql sql{"SELECT EMPCODE FROM IR8AR", {}};
    db::StatementLease first = c.Acquire(sql);
    const db::engine::Statement* prepared = &*first;
    first.Release();
    db::StatementLease again = c.Acquire(sql);
    EXPECT_EQ(&*again, prepared);
    again.Release();

    // A second company with the same table and other rows: the same SQL on
    // its connection reads its own rows, while the first's statement waits
    // in the first's cache.
    testing_db::TempDb otherDir;
    db::Connection other;
    testing_db::Connect(other, otherDir.path());
    db::TableDef t;
    t.name = "IR8AR";
    t.text("USERID", 8).text("EMPCODE", 12).money("GROSS").date("PAYDATE").key("USERID;EMPCODE");
    db::CreateTable(other, t);
    other.Execute("INSERT INTO IR8AR VALUES ('ZOE', '7', 700, NULL)");
    db::StatementLease theirs = other.Acquire(sql);
    EXPECT_NE(&*theirs, prepared);
    theirs.Release();

    auto codes = [](db::Connection& conn) {
        db::Query q(conn);
        q.SetUniDirectional(true);
        q.SetSql("SELECT EMPCODE, USERID FROM IR8AR WHERE GROSS >= :MIN ORDER BY EMPCODE, USERID");
        q.ParamByName("MIN").SetAsInteger(0);
        std::string s;
        for (q.Open(); !q.Eof(); q.Next()) s += q.Fields(1).AsString() + q.Fields(0).AsString() + " ";
        return s;
    };
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(codes(c), "ANN1 BOB1 ANN2 ");
        EXPECT_EQ(codes(other), "ZOE7 ");
    }

    // A statement lent out when its connection closes is not taken back: the
    // connection opened again prepares its own.
    db::StatementLease held = c.Acquire(sql);
    c.Disconnect();
    testing_db::Connect(c, dir.path());
    held.Release();
    EXPECT_EQ(codes(c), "ANN1 BOB1 ANN2 ");
}

TEST_F(Q, AForwardOnlyQueryReadsAColumnWhenItIsAskedFor)
{
    c.Execute("DELETE FROM IR8AR");
    c.Execute("INSERT INTO IR8AR VALUES ('A', '1', 10, '2013-01-31'), ('A', '2', 20, '2013-01-31'), "
              "('A', '3', 30, NULL), ('A', '4', 40, '2013-02-01'), ('A', '5', 50, '2012-12-31')");
    db::Query q(c);
    q.SetUniDirectional(true);
    q.SetSql("SELECT EMPCODE, GROSS, PAYDATE FROM IR8AR ORDER BY EMPCODE");
    q.Open();
    db::Field& emp = q.FieldByName("EMPCODE");
    db::Field& gross = q.FieldByName("GROSS");
    db::Field& paid = q.FieldByName("PAYDATE");
    // A date read twice, and the same date on the next row, read as stored.
    std::string dates;
    for (int i = 0; i < 4; ++i, q.Next())
        dates += paid.AsDate().toIso() + "|" + paid.AsString() + "|" + paid.AsDate().toIso() + " ";
    EXPECT_EQ(dates, "2013-01-31|31/01/2013|2013-01-31 2013-01-31|31/01/2013|2013-01-31 || "
                     "2013-02-01|01/02/2013|2013-02-01 ");
    // A write of the connection in the middle of the rows: the record keeps
    // its columns, those never asked for too, and the rest follows.
    ASSERT_FALSE(q.Eof());
    c.Execute("UPDATE IR8AR SET GROSS = 0");
    EXPECT_EQ(emp.AsString(), "5");
    EXPECT_EQ(gross.AsCurrency().toString2(), "50.00");
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(paid.AsDate().toIso(), "2012-12-31");

    // The end of the rows: the last record keeps what was asked for on the
    // rows before; a column never asked for is gone with the statement.
    q.Close();
    q.Open();
    for (; !q.Eof(); q.Next()) (void)emp.AsString();
    EXPECT_EQ(emp.AsString(), "5");
    try {
        (void)gross.AsCurrency();
        ADD_FAILURE() << "a column of a passed record was read";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("GROSS"), std::string::npos) << e.what();
    }
}

TEST_F(Q, FieldsAreFoundByNameWhereverTheNameLies)
{
    db::Query q(c);
    q.SetSql("SELECT EMPCODE, PAYDATE, GROSS FROM IR8AR WHERE USERID = 'BOB'");
    q.Open();
    // One buffer holding one name, then another of the same length.
    std::string name = "EMPCODE";
    for (int round = 0; round < 2; ++round) {
        name = "EMPCODE";
        EXPECT_EQ(q.FindField(name), &q.Fields(0));
        name = "PAYDATE";
        EXPECT_EQ(q.FindField(name), &q.Fields(1));
        name = "gross  ";
        EXPECT_EQ(q.FindField(name), &q.Fields(2));
        name = "NOTHING";
        EXPECT_EQ(q.FindField(name), nullptr);
    }
    // Other columns after a reopen: a name found before finds the new field.
    q.Close();
    q.SetSql("SELECT GROSS, EMPCODE FROM IR8AR WHERE USERID = 'BOB'");
    q.Open();
    name = "EMPCODE";
    EXPECT_EQ(q.FindField(name), &q.Fields(1));
    EXPECT_EQ(q.FindField("PAYDATE"), nullptr);
}

TEST_F(Q, ARecordShownFromTheReadRowsKeepsItsValuesThroughMovesEditsAndClose)
{
    db::Query q(c);
    q.SetRequestLive(true);
    q.SetSql("SELECT EMPCODE, GROSS FROM IR8AR WHERE USERID = 'ANN' ORDER BY EMPCODE");
    q.Open();
    db::Field& emp = q.FieldByName("EMPCODE");
    db::Field& gross = q.FieldByName("GROSS");
    auto here = [&] { return emp.AsString() + "=" + gross.AsCurrency().toString2(); };
    q.Last();
    EXPECT_EQ(here(), "2=200.00");
    q.First();
    EXPECT_EQ(here(), "1=100.00");
    q.Edit();
    gross.SetAsInteger(150);
    EXPECT_EQ(here(), "1=150.00");
    q.Cancel();
    EXPECT_EQ(here(), "1=100.00");
    q.Edit();
    gross.SetAsInteger(175);
    q.Post();
    q.Next();
    q.Prior();
    EXPECT_EQ(here(), "1=175.00");
    q.Delete();
    EXPECT_EQ(here(), "2=200.00");
    q.Close();
    EXPECT_EQ(here(), "2=200.00");
}

namespace {
// 300 numbered rows; the value of row 150 is the least 64-bit number, whose
// absolute value neither engine can give.
void PutNumbers(db::Connection& c)
{
    db::TableDef t;
    t.name = "NUMS";
    t.integer("ID").integer("V").key("ID");
    db::CreateTable(c, t);
    std::string sql = "INSERT INTO NUMS VALUES ";
    for (int id = 1; id <= 300; ++id)
        sql += (id > 1 ? ", (" : "(") + std::to_string(id) + ", " +
               (id == 150 ? std::string("-9223372036854775807 - 1") : std::to_string(id * 7)) + ")";
    c.Execute(sql);
}
}  // namespace

// Rows that come as they are read (on the server, one at a time) are all read
// in their order when other reads run on the same connection in between, and
// a failure after the first rows fails the read, also when its rows were
// taken in while another statement ran.
TEST_F(Q, AStreamsRowsComeInTurnWhileOtherReadsRunOnItsConnectionAndALateFailureFailsIt)
{
    PutNumbers(c);
    db::RowStream a(c), b(c);
    a.SetSql("SELECT ID, V FROM NUMS ORDER BY ID");
    b.SetSql("SELECT ID FROM NUMS WHERE ID > 200 ORDER BY ID DESC");
    a.Open();
    std::vector<int64_t> ids;
    auto readA = [&](int n) {
        for (int k = 0; k < n && a.Next(); ++k) {
            ids.push_back(a.Integer(0));
            EXPECT_EQ(a.Integer(1), ids.back() == 150 ? INT64_MIN : ids.back() * 7) << ids.back();
        }
    };
    readA(10);
    b.Open();  // a's rows are still on their way
    ASSERT_TRUE(b.Next());
    EXPECT_EQ(b.Integer(0), 300);
    readA(5);
    db::Query count(c);
    count.SetSql("SELECT COUNT(*) FROM NUMS");
    count.Open();
    EXPECT_EQ(count.Fields(0).AsInteger(), 300);
    int64_t last = 300, bRows = 1;
    while (b.Next()) {
        EXPECT_EQ(b.Integer(0), --last);
        ++bRows;
    }
    EXPECT_EQ(bRows, 100);
    readA(1000);
    ASSERT_EQ(ids.size(), 300u);
    for (size_t k = 0; k < ids.size(); ++k) EXPECT_EQ(ids[k], static_cast<int64_t>(k + 1));

    for (const bool otherReadBetween : {false, true}) {
        SCOPED_TRACE(otherReadBetween ? "another read after the first rows" : "read straight through");
        db::RowStream f(c);
        f.SetSql("SELECT ID, ABS(V) FROM NUMS ORDER BY ID");
        f.Open();
        int64_t read = 0;
        ASSERT_TRUE(f.Next());
        ++read;
        if (otherReadBetween) {
            count.Close();
            count.Open();
            EXPECT_EQ(count.Fields(0).AsInteger(), 300);
        }
        EXPECT_THROW(
            while (f.Next()) {
                ++read;
                EXPECT_EQ(f.Integer(1), read * 7);
            },
            db::Error);
        EXPECT_EQ(read, 149);
    }

    // In a read snapshot (on the server the rows come in pieces, or as one
    // stream where every row is to be read) the failure fails the read; the
    // connection reads again after the snapshot.
    for (const bool everyRow : {false, true}) {
        SCOPED_TRACE(everyRow ? "every row to be read" : "rows as they are asked for");
        db::ReadSnapshotScope snapshot(c);
        db::RowStream f(c);
        f.SetSql("SELECT ID, ABS(V) FROM NUMS WHERE ID > 0 ORDER BY ID");
        f.SetEveryRow(everyRow);
        int64_t read = 0;
        EXPECT_THROW(
            for (f.Open(); f.Next();) {
                ++read;
                EXPECT_EQ(f.Integer(1), read * 7);
            },
            db::Error);
        EXPECT_LE(read, 149);
    }
    count.Close();
    count.Open();
    EXPECT_EQ(count.Fields(0).AsInteger(), 300);
}

// A statement run again and again over ranges of very different sizes (on
// the server a run after a small one takes its rows whole, a run after a
// large one streams them, and inside a transaction a first or large run comes
// through a cursor in pieces of a few thousand rows) gives every row of each
// run in order, also when another read runs on the connection in the middle
// of its rows (before or after its first piece) and when the run before it
// was left after a few rows; the transaction goes on after each, seeing its
// own rows.
TEST_F(Q, AReadRunAgainGivesEveryRowOfEachRunWhateverTheRunBeforeIt)
{
    db::TableDef t;
    t.name = "MANY";
    t.integer("ID").integer("V").key("ID");
    db::CreateTable(c, t);
    constexpr int kRows = 20000;  // more than the server's runs taken whole, several pieces
    for (int from = 1; from <= kRows; from += 1000) {
        std::string sql = "INSERT INTO MANY VALUES ";
        for (int id = from; id < from + 1000; ++id)
            sql += (id > from ? ", (" : "(") + std::to_string(id) + ", " + std::to_string(id * 3) + ")";
        c.Execute(sql);
    }
    struct Run {
        int from, to;
        int readOnly;      // rows read before the run is left; -1: all
        int otherReadAt;   // another read after this many rows; 0: none
    };
    // Each run's way on the server, in a transaction (outside it a cursor's
    // run streams): a first run and a run after a large one through a cursor,
    // a run after a small one whole.
    const Run runs[] = {
        {1, kRows + 5, -1, 2}, {1, kRows, -1, 5000}, {1, kRows, 4100, 0}, {1, 10, -1, 0},
        {1, kRows, 5, 0},      {19990, kRows, -1, 0}, {2, 2, -1, 0},      {1, kRows, -1, 0},
        {1, 8192, -1, 0},      {100, 110, -1, 2},     {1, kRows, -1, 0},  {7, 9, 2, 0},
        {1, 3, -1, 2},
    };
    // Each again with every row to be read (on the server one stream of rows
    // a run: a run left early takes the rest in, another read takes them in
    // and holds them).
    enum class Where { Outside, ReadSnapshot, OwnWrite };
    for (const bool everyRow : {false, true})
    for (const Where where : {Where::Outside, Where::ReadSnapshot, Where::OwnWrite}) {
        SCOPED_TRACE(everyRow ? "every row to be read" : "rows as they are asked for");
        SCOPED_TRACE(where == Where::Outside ? "outside a transaction"
                                             : where == Where::ReadSnapshot ? "in a read snapshot"
                                                                            : "in a transaction that added a row");
        std::optional<db::ReadSnapshotScope> snapshot;
        std::optional<db::TransactionScope> tx;
        int top = kRows;  // the last ID the connection sees
        if (where == Where::ReadSnapshot) snapshot.emplace(c);
        if (where == Where::OwnWrite) {
            tx.emplace(c);
            c.Execute("INSERT INTO MANY VALUES (" + std::to_string(kRows + 1) + ", " + std::to_string((kRows + 1) * 3) + ")");
            top = kRows + 1;
        }
        db::RowStream q(c);
        q.SetEveryRow(everyRow);
        db::Query count(c);
        count.SetSql("SELECT COUNT(*) FROM MANY WHERE V > :V");
        // A statement of its own in each place, whose first run is the first.
        const std::string sql = "SELECT ID, V FROM MANY M" + std::to_string(static_cast<int>(where) + 3 * everyRow) +
                                " WHERE ID >= :A AND ID <= :B ORDER BY ID";
        for (const Run& r : runs) {
            SCOPED_TRACE(std::to_string(r.from) + ".." + std::to_string(r.to));
            q.SetSql(sql);
            q.SetParam("A", Value::Int(r.from));
            q.SetParam("B", Value::Int(r.to));
            q.Open();
            int expected = r.from, read = 0;
            while ((r.readOnly < 0 || read < r.readOnly) && q.Next()) {
                ASSERT_EQ(q.Integer(0), expected);
                ASSERT_EQ(q.Integer(1), expected * 3);
                ++expected;
                ++read;
                if (read == r.otherReadAt) {
                    count.Close();
                    count.ParamByName("V").SetAsInteger(kRows * 3 - 30);
                    count.Open();
                    EXPECT_EQ(count.Fields(0).AsInteger(), 10 + top - kRows);
                }
            }
            EXPECT_EQ(read, r.readOnly < 0 ? std::min(r.to, top) - r.from + 1 : r.readOnly);
            q.Close();
        }
        count.Close();
        if (tx) tx->Commit();
        if (where == Where::OwnWrite) c.Execute("DELETE FROM MANY WHERE ID > " + std::to_string(kRows));
    }
    db::Query after(c);
    after.SetSql("SELECT COUNT(*), MAX(V) FROM MANY");
    after.Open();
    EXPECT_EQ(after.Fields(0).AsInteger(), kRows);
    EXPECT_EQ(after.Fields(1).AsInteger(), kRows * 3);
}

// A read of every row run again after a run of thousands of rows comes as a
// stream again: its first row is in the reader's hands while the server is
// still sending the rest. Taken whole, as a lookup run again is, the reader
// would wait for the last row before it got the first, and a reader that
// works through the rows as they come (the sign-in's progressions beside its
// write) would stand idle meanwhile.
TEST_F(Q, AReadOfEveryRowRunAgainAfterALargeRunStillStreams)
{
    db::TableDef t;
    t.name = "WIDE";
    t.integer("ID").text("T", 600).key("ID");
    db::CreateTable(c, t);
    // Some 6 MB: more than the connection's buffers hold, so that the server
    // is still sending while the first rows are read.
    constexpr int kRows = 12000;
    const std::string filler(500, 'x');
    {
        db::TransactionScope tx(c);
        db::BulkInsert insert(c, "WIDE", {"ID", "T"});
        for (int id = 1; id <= kRows; ++id) insert.Add({Value::Int(id), Value::Text(std::to_string(id) + filler)});
        insert.Finish();
        tx.Commit();
    }
    int64_t backend = 0;
    std::optional<db::Connection> other;
    if (c.IsServer()) {
        db::Query pid(c);
        pid.SetSql("SELECT pg_backend_pid()");
        pid.Open();
        backend = pid.Fields(0).AsInteger();
        pid.Close();
        other.emplace();
        other->TakeSettingsOf(c);
        other->Connect();
    }
    db::RowStream q(c);
    q.SetSql("SELECT ID, T FROM WIDE ORDER BY ID");
    q.SetEveryRow(true);
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        q.Open();
        ASSERT_TRUE(q.Next());
        EXPECT_EQ(q.Integer(0), 1);
        if (other) {
            db::Query state(*other);
            state.SetSql("SELECT state FROM pg_stat_activity WHERE pid = :PID");
            state.ParamByName("PID").SetAsInteger(backend);
            state.Open();
            EXPECT_EQ(state.Fields(0).AsString(), "active");
        }
        int64_t read = 1;
        while (q.Next()) {
            ++read;
            ASSERT_EQ(q.Integer(0), read);
            ASSERT_EQ(q.Text(1), std::to_string(read) + filler);
        }
        EXPECT_EQ(read, kRows);
    }
}

// A scan whose every row is read (on the server a stream of COPY's rows, its
// values written into the statement) reads each text, amount, date and NULL
// as a read of the rows as they are asked for does, the texts byte for byte
// (tabs, line ends, backslashes, quotes, a text that looks like NULL); a
// value with quotes and backslashes finds its row, and the statement's own
// quoted texts stay as written.
TEST_F(Q, AScanOfEveryRowReadsEachValueAsStoredAndFindsItsRowsByValuesOfAnyText)
{
    db::TableDef t;
    t.name = "ODD";
    t.text("CODE", 20).memo("NOTE").money("AMT").date("PAID").key("CODE");
    db::CreateTable(c, t);
    struct Row {
        const char* code;
        std::optional<std::string> note;
        const char* amount;  // NULL where empty
        const char* paid;
    } rows[] = {
        {"A1", std::string("plain"), "1234.5678", "2013-02-28"},
        {"A2", std::string("tab\there\nnew line\r\\back\\slash"), "-0.0001", nullptr},
        {"A3", std::nullopt, "-12345678901.25", "2013-12-31"},
        {"A4", std::string("\\N"), nullptr, nullptr},
        {"A5", std::string(""), "0", "2014-01-01"},
        {"O'Brien\\", std::string("it's \"$1\" -- /* not a comment */ ; \b\f\v end"), "99999999999.9999", "2013-06-30"},
    };
    db::Query put(c);
    put.SetSql("INSERT INTO ODD (CODE, NOTE, AMT, PAID) VALUES (:C, :N, :A, :P)");
    for (const Row& r : rows) {
        put.ParamByName("C").SetAsString(r.code);
        if (r.note) put.ParamByName("N").SetAsString(*r.note);
        else put.ParamByName("N").Clear();
        if (r.amount) put.ParamByName("A").SetAsCurrency(core::Currency::Parse(r.amount).value());
        else put.ParamByName("A").Clear();
        if (r.paid) put.ParamByName("P").SetAsDate(core::Date::ParseIso(r.paid).value());
        else put.ParamByName("P").Clear();
        put.ExecSQL();
    }
    for (const bool inSnapshot : {false, true}) {
        SCOPED_TRACE(inSnapshot ? "in a read snapshot" : "outside a transaction");
        std::optional<db::ReadSnapshotScope> snapshot;
        if (inSnapshot) snapshot.emplace(c);
        db::RowStream q(c);
        q.SetSql("SELECT CODE, NOTE, AMT, PAID, 'x''y' FROM ODD WHERE CODE >= :FROM AND CODE <> :NOT ORDER BY CODE");
        q.SetEveryRow(true);
        q.SetText("FROM", "A2");
        q.SetText("NOT", "A5");
        const size_t expected[] = {1, 2, 3, 5};
        size_t k = 0;
        for (q.Open(); q.Next(); ++k) {
            ASSERT_LT(k, std::size(expected));
            const Row& r = rows[expected[k]];
            SCOPED_TRACE(r.code);
            EXPECT_EQ(q.Text(0), r.code);
            EXPECT_EQ(q.IsNull(1), !r.note);
            EXPECT_EQ(q.Text(1), r.note.value_or(""));
            EXPECT_EQ(q.IsNull(2), !r.amount);
            EXPECT_EQ(q.Money(2), r.amount ? core::Currency::Parse(r.amount).value() : core::Currency());
            EXPECT_EQ(q.Date(3), r.paid ? core::Date::ParseIso(r.paid).value() : core::Date());
            EXPECT_EQ(q.Text(4), "x'y");
        }
        EXPECT_EQ(k, std::size(expected));

        q.SetSql("SELECT NOTE, AMT FROM ODD WHERE CODE = :CODE");
        q.SetEveryRow(true);
        q.SetText("CODE", rows[5].code);
        q.Open();
        ASSERT_TRUE(q.Next());
        EXPECT_EQ(q.Text(0), *rows[5].note);
        EXPECT_EQ(q.Money(1), core::Currency::Parse("99999999999.9999").value());
        EXPECT_FALSE(q.Next());
    }
}

// Amounts of up to fifteen digits, with up to four decimals, read back as the
// nearest double of their decimals, to the bit (on the server they come as
// text and are converted by the program; a conversion that rounds twice, as
// digits times 0.0001 would, is off in the last bit for many of them).
TEST_F(Q, AmountsReadBackAsTheNearestDoubleOfTheirDecimals)
{
    std::vector<std::string> texts = {"0.3", "2.675", "0.0001", "-0.0001", "99999999999.9999", "-12345678901.2345",
                                      "1234.5", "100", "0.1", "7"};
    uint64_t seed = 88172645463325252ull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    while (texts.size() < 1500) {
        const int decimals = static_cast<int>(next() % 5);
        const int whole = 1 + static_cast<int>(next() % 11);  // 15 digits at most with the decimals
        std::string t = next() % 3 == 0 ? "-" : "";
        t += static_cast<char>('1' + next() % 9);
        for (int k = 1; k < whole; ++k) t += static_cast<char>('0' + next() % 10);
        if (decimals > 0) t += '.';
        for (int k = 0; k < decimals; ++k) t += static_cast<char>('0' + next() % 10);
        texts.push_back(t);
    }
    std::vector<double> expected;
    {
        db::TransactionScope tx(c);
        db::Query ins(c);
        ins.SetSql("INSERT INTO IR8AR (USERID, EMPCODE, GROSS) VALUES ('NUM', :E, :G)");
        for (size_t k = 0; k < texts.size(); ++k) {
            double d = 0;
            std::from_chars(texts[k].data(), texts[k].data() + texts[k].size(), d);
            expected.push_back(d);
            ins.ParamByName("E").SetAsString(std::to_string(100000 + k));
            ins.ParamByName("G").SetAsFloat(d);
            ins.ExecSQL();
        }
        tx.Commit();
    }
    db::Query q(c);
    q.SetSql("SELECT EMPCODE, GROSS FROM IR8AR WHERE USERID = 'NUM' ORDER BY EMPCODE");
    size_t k = 0;
    for (q.Open(); !q.Eof(); q.Next(), ++k) {
        ASSERT_LT(k, texts.size());
        const double d = q.Fields(1).AsFloat();
        EXPECT_EQ(std::bit_cast<uint64_t>(d), std::bit_cast<uint64_t>(expected[k])) << texts[k] << " read as " << d;
    }
    EXPECT_EQ(k, texts.size());
}
