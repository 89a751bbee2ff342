// What the stored data and the program's SQL rely on, checked on a real file.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/text.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "test_db.h"

using db::Value;
using testing_db::TempDb;
using testing_db::TempDir;

namespace {

// Builds the STAFF definition that the fixture creates and that the table-switching test copies
// under another name. It has text, memo, money, number, date, logical, integer and blob columns.
// NAME is only 10 wide, so longer values get cut. The last column's name starts with a digit and
// contains '%', so SQL must quote it. EMP_NO is the key, which the duplicate-key tests rely on.
db::TableDef StaffDef()
{
    db::TableDef t;
    t.name = "STAFF";
    t.text("EMP_NO", 12).text("NAME", 10).memo("NOTES").money("SALARY").number("RATE", 10, 4).date("HIRED_DATE")
        .logical("ACTIVE").integer("GRADE").blob("REPORT").text("2%BASE_SALARY", 5);
    t.key("EMP_NO");
    return t;
}

// Each test gets a fresh temporary database holding an empty STAFF table. dir is declared before
// c, so the connection is built after the folder exists and destroyed before the folder goes.
struct Db : ::testing::Test {
    TempDb dir;
    db::Connection c;
    void SetUp() override
    {
        testing_db::Connect(c, dir.path());
        db::CreateTable(c, StaffDef());
    }
    // The condition is appended to the SQL as raw text, not bound as a parameter. Passing "1=1"
    // counts every row.
    int64_t Count(const std::string& where)
    {
        db::Query q(c);
        q.SetSql("SELECT COUNT(*) AS N FROM STAFF WHERE " + where);
        q.Open();
        return q.FieldByName("N").AsInteger();
    }
};

}  // namespace

TEST_F(Db, TextIsStoredTrimmedCutAndEmptyAsNull)
{
    // The table is found by a lower-case name with the .ADT suffix, and the field is found by a
    // lower-case name, so both lookups ignore case.
    db::Table t(c, "staff.ADT");
    t.Open();
    t.Append();
    // Trailing blanks are dropped: "1001   " reads back as "1001".
    t.FieldByName("emp_no").SetAsString("1001   ");
    t.FieldByName("NAME").SetAsString("ABCDEFGHIJKLMN");  // wider than the column
    t.FieldByName("NOTES").SetAsString("");
    t.Post();
    EXPECT_EQ(t.FieldByName("EMP_NO").AsString(), "1001");
    // NAME holds 10 characters, so the first 10 of the 14 given are kept.
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "ABCDEFGHIJ");
    // An empty string is stored as NULL, yet AsString reads that NULL back as an empty string.
    EXPECT_TRUE(t.FieldByName("NOTES").IsNull());
    EXPECT_EQ(t.FieldByName("NOTES").AsString(), "");

    // Plain SQL writes are kept in the same shape.
    c.Execute("INSERT INTO STAFF (EMP_NO, NAME, NOTES) VALUES ('1002  ', '', '')");
    c.Execute("UPDATE STAFF SET NAME = 'X   ' WHERE EMP_NO = '1001'");
    // The insert's '1002  ' is trimmed, so EMP_NO = '1002' matches it. Its '' values became NULL,
    // and the update's 'X   ' is matched by NAME = 'X'.
    EXPECT_EQ(Count("NAME IS NULL AND NOTES IS NULL AND EMP_NO = '1002'"), 1);
    EXPECT_EQ(Count("NAME = 'X'"), 1);
}

TEST_F(Db, TypedValuesRoundTrip)
{
    db::Table t(c, "STAFF");
    // Opening on the PRIMARY index is what lets FindKey below search by EMP_NO.
    t.SetIndexName("PRIMARY");
    t.Open();
    t.Append();
    t.FieldByName("EMP_NO").SetAsString("1");
    // The raw value carries four decimals, so 12345678 is 1234.5678. toString2 rounds it to
    // 1234.57.
    t.FieldByName("SALARY").SetAsCurrency(core::Currency::FromRaw(12345678));  // 1234.5678
    t.FieldByName("RATE").SetAsFloat(0.175);
    t.FieldByName("HIRED_DATE").SetAsDate(core::Date::FromYmd(2013, 3, 1));
    t.FieldByName("ACTIVE").SetAsBoolean(true);
    t.FieldByName("GRADE").SetAsString("7");
    t.Post();
    t.Append();
    t.FieldByName("EMP_NO").SetAsString("2");
    // As a double, 0.1 + 0.2 is slightly above 0.3. Stored as money it becomes raw 3000, that is
    // 0.3000.
    t.FieldByName("SALARY").SetAsFloat(0.1 + 0.2);
    t.Post();

    ASSERT_TRUE(t.FindKey({Value::Text("1")}));
    EXPECT_EQ(t.FieldByName("SALARY").AsCurrency().raw(), 12345678);
    EXPECT_EQ(t.FieldByName("SALARY").AsCurrency().toString2(), "1234.57");
    EXPECT_DOUBLE_EQ(t.FieldByName("RATE").AsFloat(), 0.175);
    EXPECT_EQ(t.FieldByName("HIRED_DATE").AsDate().toIso(), "2013-03-01");
    EXPECT_EQ(t.FieldByName("HIRED_DATE").AsString(), "01/03/2013");
    EXPECT_TRUE(t.FieldByName("ACTIVE").AsBoolean());
    EXPECT_EQ(t.FieldByName("GRADE").AsInteger(), 7);
    ASSERT_TRUE(t.FindKey({Value::Text("2")}));
    EXPECT_EQ(t.FieldByName("SALARY").AsCurrency().raw(), 3000);
    // Columns never set on this record read as a null date and as false.
    EXPECT_TRUE(t.FieldByName("HIRED_DATE").AsDate().isNull());  // no date
    EXPECT_FALSE(t.FieldByName("ACTIVE").AsBoolean());

    // Sums of money come back as exact four-decimal amounts.
    db::Query q(c);
    q.SetSql("SELECT SUM(SALARY) AS TOTAL FROM STAFF");
    q.Open();
    // The sum is 12345678 + 3000 = 12348678 in raw four-decimal units, with no floating-point
    // drift.
    EXPECT_EQ(q.FieldByName("total").AsCurrency().raw(), 12348678);

    // A bad conversion names the value.
    t.Edit();
    // "seven" is not an integer, so setting it throws. Cancel then leaves the record unchanged.
    EXPECT_THROW(t.FieldByName("GRADE").SetAsString("seven"), db::Error);
    t.Cancel();
}

TEST_F(Db, DatesCompareWithBothLiteralFormsAndWithParameters)
{
    // A falls in 2012, B in 2013 and C has no date. A NULL satisfies no comparison, so each range
    // test below counts exactly one row.
    c.Execute("INSERT INTO STAFF (EMP_NO, HIRED_DATE) VALUES ('A', '2012-12-31'), ('B', '2013-01-01'), ('C', NULL)");
    EXPECT_EQ(Count("HIRED_DATE >= '2013-01-01'"), 1);
    // A US mm/dd/yyyy literal must compare the same as the ISO form.
    EXPECT_EQ(Count("HIRED_DATE >= '01/01/2013'"), 1);
    EXPECT_EQ(Count("HIRED_DATE <= '12/31/2012'"), 1);
    EXPECT_EQ(Count("HIRED_DATE IS NULL"), 1);
    EXPECT_EQ(Count("EXTRACT(YEAR FROM HIRED_DATE) = 2013"), 1);
    EXPECT_EQ(Count("EXTRACT(MONTH FROM HIRED_DATE) = 12"), 1);
    db::Query q(c);
    // The placeholder is written :D but bound through "d". Bound as a date, only A's 2012-12-31 is
    // earlier than 2013-01-01.
    q.SetSql("SELECT EMP_NO FROM STAFF WHERE HIRED_DATE < :D");
    q.ParamByName("d").SetAsDate(core::Date::FromYmd(2013, 1, 1));
    q.Open();
    EXPECT_EQ(q.FieldByName("EMP_NO").AsString(), "A");
    EXPECT_EQ(q.RecordCount(), 1);
}

TEST_F(Db, TextOrdersByteWiseAndIdentifiersIgnoreCase)
{
    c.Execute("INSERT INTO staff (emp_no) VALUES ('b'), ('B'), ('a'), ('A1'), ('10'), ('9')");
    db::Query q(c);
    // Bracketed column names and a quoted table name with the .adt suffix are both accepted.
    q.SetSql("SELECT [Emp_No] FROM \"STAFF.adt\" ORDER BY EMP_NO");
    q.Open();
    std::string order;
    for (; !q.Eof(); q.Next()) order += q.FieldByName("EMP_NO").AsString() + " ";
    // Comparison is by byte value: digits, then upper case, then lower case. '10' sorts before '9'
    // because the values are compared as text, not numbers.
    EXPECT_EQ(order, "10 9 A1 B a b ");
    // Only 'a' matches; 'A1' does not, because the match is case-sensitive.
    EXPECT_EQ(Count("EMP_NO LIKE 'a%'"), 1);  // LIKE is byte-wise too
    // The rows of length 2 are '10' and 'A1'. REPLACE turns them into 'X0' and 'AX', so one row
    // matches.
    EXPECT_EQ(Count("LENGTH(EMP_NO) = 2 AND REPLACE(EMP_NO, '1', 'X') = 'AX'"), 1);
    // The quoted odd column name resolves, and all six inserted rows leave it NULL.
    EXPECT_EQ(Count("\"2%BASE_SALARY\" IS NULL"), 6);
}

TEST_F(Db, ParametersBindEveryOccurrence)
{
    c.Execute("INSERT INTO STAFF (EMP_NO, NAME) VALUES ('1', 'X'), ('2', 'Y'), ('X', 'Q')");
    db::Query q(c);
    q.SqlAdd("SELECT EMP_NO FROM STAFF");
    // :key and :KEY are one parameter, so setting "Key" binds both. That matches row '1' (NAME X)
    // and row 'X' (EMP_NO X). Byte order puts '1' first.
    q.SqlAdd("WHERE NAME = :key OR EMP_NO = :KEY");
    q.SqlAdd("ORDER BY EMP_NO");
    q.ParamByName("Key").SetAsString("X");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName("EMP_NO").AsString(), "1");
    q.Close();
    EXPECT_THROW(q.ParamByName("NOPE"), db::Error);

    db::Query missing(c);
    missing.SetSql("SELECT * FROM STAFF WHERE EMP_NO = :E");
    // A parameter left unbound makes Open throw, and the query is not left active.
    EXPECT_THROW(missing.Open(), db::Error);
    EXPECT_FALSE(missing.Active());
}

TEST_F(Db, ErrorsCarryTheEngineMessageAndLoseNothing)
{
    c.Execute("INSERT INTO STAFF (EMP_NO) VALUES ('1')");
    db::Query bad(c);
    bad.SetSql("SELECT NOSUCHCOLUMN FROM STAFF");
    try {
        bad.Open();
        FAIL() << "no error";
    } catch (const db::Error& e) {
        // Each engine words it its own way; both name the column.
        EXPECT_NE(core::Upper(e.what()).find("NOSUCHCOLUMN"), std::string::npos) << e.what();
    }

    // A failed run inside a transaction leaves what was there before, and nothing of its own.
    try {
        // The duplicate insert throws before Commit is reached, so the scope ends uncommitted. The
        // checks after the catch expect no open transaction and only the original row.
        db::TransactionScope tx(c);
        c.Execute("INSERT INTO STAFF (EMP_NO) VALUES ('2')");
        c.Execute("INSERT INTO STAFF (EMP_NO) VALUES ('1')");  // duplicate key
        tx.Commit();
        FAIL() << "no error";
    } catch (const db::Error& e) {
        EXPECT_NE(core::Upper(e.what()).find("UNIQUE"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(c.InTransaction());
    EXPECT_EQ(Count("1=1"), 1);

    // A duplicate posted through a cursor is refused and the record stays in edit.
    db::Table t(c, "STAFF");
    t.Open();
    t.Append();
    t.FieldByName("EMP_NO").SetAsString("1");
    // A refused Post keeps the dataset in Insert state, so the values can still be corrected.
    // Cancel discards them.
    EXPECT_THROW(t.Post(), db::Error);
    EXPECT_EQ(t.GetState(), db::Dataset::State::Insert);
    t.Cancel();

    // A key on a column that does not exist.
    db::Table k(c, "STAFF");
    // Index fields are separated by ';'. The error must name the one that does not exist.
    k.SetIndexFieldNames("EMP_NO;NO_SUCH_FIELD");
    try {
        k.Open();
        FAIL() << "no error";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("NO_SUCH_FIELD"), std::string::npos);
    }
    EXPECT_THROW(db::Table(c, "NOTABLE").Open(), db::Error);
}

TEST(DbFiles, MissingOrForeignFilesAreClearErrors)
{
    if (testing_db::OnServer()) GTEST_SKIP() << "files of the embedded engine";
    TempDir dir;
    db::Connection missing;
    // The path points into an empty folder, and the error is expected to contain that path.
    missing.SetConnectPath(dir.path() + "/nowhere");
    try {
        missing.Connect();
        FAIL() << "connected";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("nowhere"), std::string::npos);
    }
    EXPECT_FALSE(missing.IsConnected());

    // The file has the .ADD name but holds plain text. UsesDataDictionary answers from the path
    // alone, before any connect, and the connect is then refused with a "not a database" message.
    std::ofstream(dir.path() + "/ACME.ADD") << "this is not a database, just some text that is long enough....";
    db::Connection notDb;
    notDb.SetConnectPath(dir.path() + "/ACME.ADD");
    EXPECT_TRUE(notDb.UsesDataDictionary());
    try {
        notDb.Connect();
        FAIL() << "connected";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("not a database"), std::string::npos) << e.what();
    }
}

TEST_F(Db, LockedDatabaseReportsBusyAndKeepsData)
{
    db::Connection other;
    testing_db::Connect(other, dir.path(), false);
    // With a 50 ms busy wait, the blocked insert fails quickly instead of waiting for the other
    // connection.
    other.SetBusyTimeoutMs(50);
    // While c holds this write transaction, the other connection's insert is refused as busy. Once
    // c commits, the same insert goes through and the count is 2.
    c.BeginTransaction();
    c.Execute("INSERT INTO STAFF (EMP_NO) VALUES ('1')");
    try {
        other.Execute("INSERT INTO STAFF (EMP_NO) VALUES ('2')");
        FAIL() << "no error";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isBusy()) << e.what();
        EXPECT_NE(std::string(e.what()).find("locked"), std::string::npos) << e.what();
    }
    c.Commit();
    other.Execute("INSERT INTO STAFF (EMP_NO) VALUES ('2')");
    EXPECT_EQ(Count("1=1"), 2);
}

TEST_F(Db, BlobsLoadFromAndSaveToFiles)
{
    // The explicit length keeps the bytes after the embedded NUL, where a plain char* constructor
    // would stop.
    std::string pdf = std::string("%PDF-1.4\n\0\x01\xff binary", 20);
    std::ofstream(dir.folder() + "/in.pdf", std::ios::binary).write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
    db::Table t(c, "STAFF");
    t.Open();
    t.Append();
    t.FieldByName("EMP_NO").SetAsString("1");
    t.FieldByName("REPORT").LoadFromFile(dir.folder() + "/in.pdf");
    t.Post();
    t.Close();
    // Closing and reopening makes SaveToFile read the blob back from the stored record.
    t.Open();
    t.FieldByName("REPORT").SaveToFile(dir.folder() + "/out.pdf");
    std::ifstream in(dir.folder() + "/out.pdf", std::ios::binary);
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, pdf);
}

TEST_F(Db, SchemaQuestionsAndTableSwitching)
{
    // Both name lookups ignore case and the .adt suffix.
    EXPECT_TRUE(c.ColumnExists("staff.adt", "salary"));
    EXPECT_FALSE(c.ColumnExists("STAFF", "IR21"));
    EXPECT_FALSE(c.TableExists("CPFNEW2"));
    db::TableDef other = StaffDef();
    other.name = "STAFF2";
    db::CreateTable(c, other);
    c.Execute("INSERT INTO STAFF2 (EMP_NO) VALUES ('9')");
    db::Table t(c, "STAFF");
    t.Open();
    EXPECT_TRUE(t.IsEmpty());
    t.Close();
    t.SetTableName("STAFF2.ADT");
    t.Open();
    EXPECT_EQ(t.FieldByName("EMP_NO").AsString(), "9");
    // Changing the table name while the table is open throws.
    EXPECT_THROW(t.SetTableName("STAFF"), db::Error);  // only while closed
}
