// Whatever the payroll system or its users stored: names in any script, amounts
// and dates that do not fit, text where a date belongs, files that are no
// database. Odd values are written with bound parameters, past the cursors'
// own conversions, as another program would write them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/db/engine.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/row_stream.h"
#include "platform/db/table.h"
#include "test_db.h"

using db::Value;
using testing_db::TempDir;

namespace {

db::TableDef PeopleDef()
{
    db::TableDef t;
    t.name = "PEOPLE";
    t.text("EMP_NO", 12).text("EMP_NAME", 40).money("SALARY").date("HIRED_DATE").integer("GRADE").number("RATE");
    t.key("EMP_NO");
    return t;
}

struct Stored : ::testing::Test {
    testing_db::TempDb dir;
    db::Connection c;
    void SetUp() override
    {
        testing_db::Connect(c, dir.path());
        db::CreateTable(c, PeopleDef());
    }
    // One row with one column set to a value as another program stores it.
    void Put(const std::string& empNo, const std::string& column, const Value& v)
    {
        c.Execute("INSERT INTO PEOPLE (EMP_NO, " + column + ") VALUES (:NO, :V)", {{"NO", Value::Text(empNo)}, {"V", v}});
    }
    // The same where the engine may refuse it: the server's typed columns hold
    // no amount beyond their precision, no text where a number or a date
    // belongs. A refused value leaves no row; returns whether it was stored.
    bool PutOdd(const std::string& empNo, const std::string& column, const Value& v, bool serverHolds)
    {
        if (!testing_db::OnServer() || serverHolds) {
            Put(empNo, column, v);
            return true;
        }
        EXPECT_THROW(Put(empNo, column, v), db::Error) << column << " of " << empNo;
        db::Query q(c);
        q.SetSql("SELECT COUNT(*) FROM PEOPLE WHERE EMP_NO = :NO");
        q.ParamByName("NO").SetAsString(empNo);
        q.Open();
        EXPECT_EQ(q.Fields(0).AsInteger(), 0) << empNo;
        return false;
    }
    // The message of reading the column of the row through a table cursor,
    // a query and a forward-only query (which reads the value from the engine
    // only when it is asked for); each must fail with a db::Error.
    std::vector<std::string> ReadErrors(const std::string& empNo, const std::string& column,
                                        void (*read)(const db::Field&))
    {
        std::vector<std::string> out;
        db::Table t(c, "PEOPLE");
        t.SetIndexName("PRIMARY");
        t.Open();
        EXPECT_TRUE(t.FindKey({Value::Text(empNo)}));
        db::Query q(c);
        q.SetSql("SELECT EMP_NO, " + column + " FROM PEOPLE WHERE EMP_NO = :NO");
        q.ParamByName("NO").SetAsString(empNo);
        q.Open();
        db::Query stream(c);
        stream.SetUniDirectional(true);
        stream.SetSql(q.SqlText());
        stream.ParamByName("NO").SetAsString(empNo);
        stream.Open();
        for (db::Dataset* ds : {static_cast<db::Dataset*>(&t), static_cast<db::Dataset*>(&q),
                                static_cast<db::Dataset*>(&stream)}) {
            try {
                read(ds->FieldByName(column));
                ADD_FAILURE() << column << " of " << empNo << " was read";
            } catch (const db::Error& e) {
                out.push_back(e.what());
            }
        }
        return out;
    }
};

void ExpectNames(const std::string& msg, std::initializer_list<const char*> parts)
{
    for (const char* p : parts) EXPECT_NE(msg.find(p), std::string::npos) << "\"" << p << "\" missing in: " << msg;
}

}  // namespace

TEST_F(Stored, TextIsCutToTheWidthInCharactersNeverInsideOne)
{
    struct Case {
        std::string in, stored;
    } cases[] = {
        // 14 characters, 42 bytes: fits a 40-wide column whole.
        {"欧阳陈大文小明张伟李娜王芳刘强", "欧阳陈大文小明张伟李娜王芳刘强"},
        // 40 characters, 48 bytes.
        {"Zoë Ångström-Müller née Françoise Dûpont", "Zoë Ångström-Müller née Françoise Dûpont"},
        // 45 characters: cut after the 40th.
        {"陈大文陈大文陈大文陈大文陈大文陈大文陈大文陈大文陈大文陈大文陈大文陈大文陈大文陈大文陈大文",
         "陈大文陈大文陈大文陈大文陈大文陈大文陈大文陈大文陈大文陈大文陈大文陈大文陈大文陈"},
        {"Ünïcödé, then blanks at the cut          X", "Ünïcödé, then blanks at the cut"},
    };
    db::Table t(c, "PEOPLE");
    t.SetIndexName("PRIMARY");
    t.Open();
    int n = 0;
    for (const Case& k : cases) {
        const std::string no = "P" + std::to_string(++n);
        t.Append();
        t.FieldByName("EMP_NO").SetAsString(no);
        t.FieldByName("EMP_NAME").SetAsString(k.in);
        t.Post();
        db::Query q(c);
        q.SetSql("SELECT EMP_NAME, length(EMP_NAME) AS CHARS FROM PEOPLE WHERE EMP_NO = :NO");
        q.ParamByName("NO").SetAsString(no);
        q.Open();
        EXPECT_EQ(q.FieldByName("EMP_NAME").AsString(), k.stored) << k.in;
        EXPECT_EQ(q.FieldByName("CHARS").AsInteger(), static_cast<int64_t>(core::Utf8Length(k.stored))) << k.in;
    }
}

TEST_F(Stored, PrefixSearchCountsCharacters)
{
    Put("P1", "EMP_NAME", Value::Text("Zoë Ångström"));
    Put("P2", "EMP_NAME", Value::Text("Zoe Angstrom"));
    Put("P3", "EMP_NAME", Value::Text("陈大文"));
    struct Case {
        const char* prefix;
        bool caseInsensitive;
        const char* found;  // EMP_NO, or "" for no match
    } cases[] = {
        {"Zoë Å", false, "P1"}, {"Zoe A", false, "P2"}, {"zoë å", false, ""},
        {"ZOë Å", true, "P1"},  {"陈大", false, "P3"},  {"陈小", false, ""},
    };
    db::Table t(c, "PEOPLE");
    t.SetIndexName("PRIMARY");
    t.Open();
    for (const Case& k : cases) {
        db::LocateOptions opt;
        opt.partialKey = true;
        opt.caseInsensitive = k.caseInsensitive;
        t.First();
        bool hit = t.Locate("EMP_NAME", {Value::Text(k.prefix)}, opt);
        EXPECT_EQ(hit, *k.found != 0) << k.prefix;
        if (hit) { EXPECT_EQ(t.FieldByName("EMP_NO").AsString(), k.found) << k.prefix; }
    }
}

TEST_F(Stored, AmountsThatDoNotFitAreErrorsNamingTheRow)
{
    // 1e400 is stored as infinity; 1e20 dollars are 1e24 ten-thousandths,
    // beyond the 9.2e18 a 64-bit count holds.
    struct Odd {
        const char* no;
        const char* column;
        Value v;
        bool serverHolds;
        void (*read)(const db::Field&);
    };
    auto money = [](const db::Field& f) { f.AsCurrency(); };
    auto number = [](const db::Field& f) { f.AsFloat(); };
    const Odd odd[] = {
        {"INF", "SALARY", Value::Real(std::numeric_limits<double>::infinity()), false, money},
        {"BIG", "SALARY", Value::Real(1e20), false, money},
        {"NEG", "SALARY", Value::Real(-1e300), false, money},
        {"TEXT", "SALARY", Value::Text("99999999999999999999"), false, money},
        // Nor is infinity a floating point figure.
        {"FINF", "RATE", Value::Real(std::numeric_limits<double>::infinity()), true, number},
        {"FTXT", "RATE", Value::Text("1e400"), false, number},
        // Whole numbers and day counts past their range do not wrap either.
        {"G", "GRADE", Value::Real(1e20), false, [](const db::Field& f) { f.AsInteger(); }},
        {"D1", "HIRED_DATE", Value::Real(2147483648.0), false, [](const db::Field& f) { f.AsDate(); }},
        // would wrap to 1 January 2013
        {"D2", "HIRED_DATE", Value::Int(4294967296 + 41275), false, [](const db::Field& f) { f.AsDate(); }},
    };
    for (const Odd& k : odd) {
        if (!PutOdd(k.no, k.column, k.v, k.serverHolds)) continue;
        for (const std::string& msg : ReadErrors(k.no, k.column, k.read))
            ExpectNames(msg, {"PEOPLE", k.column, "EMP_NO", k.no});
    }
}

// A stream reads each stored value as a query's field reads it, the odd ones
// too, and a value that does not read fails with the same message.
TEST_F(Stored, AStreamReadsEveryValueAsAFieldDoes)
{
    Put("A", "EMP_NAME", Value::Text("Ann  "));
    Put("B", "SALARY", Value::Real(1234.56789));
    Put("C", "SALARY", Value::Int(7));
    Put("D", "GRADE", Value::Int(-3));
    Put("E", "HIRED_DATE", Value::Text("2013-02-28"));
    Put("F", "EMP_NAME", Value::Text(""));
    Put("G", "SALARY", Value::Text("12.5"));
    PutOdd("H", "SALARY", Value::Real(1e20), false);
    PutOdd("I", "GRADE", Value::Text("x9"), false);
    Put("J", "EMP_NAME", Value::Int(42));
    PutOdd("K", "HIRED_DATE", Value::Real(2147483648.0), false);
    // Whole amounts at either edge of what an amount holds, and one past it.
    Put("L", "SALARY", Value::Int(INT64_MAX / 10000));
    Put("M", "SALARY", Value::Int(INT64_MIN / 10000));
    Put("N", "SALARY", Value::Int(INT64_MIN / 10000 - 1));
    const std::string sql = "SELECT EMP_NO, EMP_NAME, SALARY, HIRED_DATE, GRADE FROM PEOPLE ORDER BY EMP_NO";
    db::Query q(c);
    q.SetSql(sql);
    q.Open();
    db::RowStream s(c);
    s.SetSql(sql);
    s.Open();
    EXPECT_EQ(s.ColumnIndex("hired_date"), 3);
    EXPECT_EQ(s.ColumnIndex("HIRED"), -1);
    auto result = [](auto read) -> std::string {
        try {
            return "= " + read();
        } catch (const db::Error& e) {
            return std::string("! ") + e.what();
        }
    };
    int rows = 0, errors = 0;
    for (; !q.Eof(); q.Next(), ++rows) {
        ASSERT_TRUE(s.Next());
        const std::string key(q.Fields(0).AsText());
        for (int i = 0; i < 5; ++i) {
            const db::Field& f = q.Fields(i);
            EXPECT_EQ(s.IsNull(i), f.IsNull()) << key << " " << i;
            EXPECT_EQ(result([&] { return std::string(s.Text(i)); }), result([&] { return std::string(f.AsText()); }))
                << key << " " << i;
            const std::string money = result([&] { return s.Money(i).toPlainString(); });
            EXPECT_EQ(money, result([&] { return f.AsCurrency().toPlainString(); })) << key << " " << i;
            EXPECT_EQ(result([&] { return std::to_string(s.Integer(i)); }),
                      result([&] { return std::to_string(f.AsInteger()); }))
                << key << " " << i;
            EXPECT_EQ(result([&] { return s.Date(i).toDisplay(); }), result([&] { return f.AsDate().toDisplay(); }))
                << key << " " << i;
            if (money[0] == '!') {
                ++errors;
                ExpectNames(money, {"PEOPLE", f.FieldName().c_str(), ("EMP_NO '" + key + "'").c_str()});
            }
        }
    }
    EXPECT_FALSE(s.Next());
    EXPECT_FALSE(s.Active());
    EXPECT_GE(rows, 6);
    EXPECT_GT(errors, 0);  // the amount of 1e20 at least, on the file
}

TEST_F(Stored, AnInvalidStoredDateNamesTableColumnAndKey)
{
    if (!PutOdd("E0042", "HIRED_DATE", Value::Text("02/30/2013"), false)) return;
    for (auto read : {+[](const db::Field& f) { f.AsDate(); }, +[](const db::Field& f) { f.AsString(); }}) {
        for (const std::string& msg : ReadErrors("E0042", "HIRED_DATE", read))
            ExpectNames(msg, {"Table PEOPLE", "column HIRED_DATE", "EMP_NO 'E0042'", "'02/30/2013' is not a valid date"});
    }
}

TEST_F(Stored, UsDatesInStatementsAreDatesOnlyForDateColumns)
{
    Put("T1", "EMP_NAME", Value::Text("01/31/2013"));
    c.Execute("UPDATE PEOPLE SET HIRED_DATE = '2013-01-31' WHERE EMP_NO = 'T1'");
    auto count = [&](const std::string& where) {
        db::Query q(c);
        q.SetSql("SELECT COUNT(*) AS N FROM PEOPLE WHERE " + where);
        q.Open();
        return q.FieldByName("N").AsInteger();
    };
    EXPECT_EQ(count("EMP_NAME = '01/31/2013'"), 1);
    EXPECT_EQ(count("HIRED_DATE = '01/31/2013'"), 1);
    EXPECT_EQ(count("PEOPLE.HIRED_DATE BETWEEN '01/01/2013' AND '12/31/2013'"), 1);
    EXPECT_THROW(count("HIRED_DATE = '02/30/2013'"), db::Error);
    EXPECT_THROW(c.Execute("DELETE FROM PEOPLE WHERE HIRED_DATE < '13/01/2013'"), db::Error);
    EXPECT_EQ(count("1=1"), 1);
}

TEST(StoredFiles, AnEmptyCompanyFileIsNotADatabaseAndIsLeftAlone)
{
    if (testing_db::OnServer()) GTEST_SKIP() << "files of the embedded engine";
    TempDir dir;
    const std::string file = dir.path() + "/tables.db";
    std::ofstream(file).close();
    db::Connection c;
    c.SetConnectPath(dir.path());
    try {
        c.Connect();
        FAIL() << "an empty file was opened";
    } catch (const db::Error& e) {
        ExpectNames(e.what(), {"tables.db", "not a database"});
    }
    EXPECT_FALSE(c.IsConnected());
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    EXPECT_FALSE(std::filesystem::exists(file + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(file + "-shm"));
}

// The memory map a large run reads a file through is unmapped once the run
// has let go of it (off the reading thread), as is that of a connection
// closed in the middle of one: none is left behind, and the rows read
// through it are the file's.
TEST(StoredFiles, AFilesMapsAreUnmappedOnceLetGoOf)
{
    if (testing_db::OnServer()) GTEST_SKIP() << "files of the embedded engine";
    testing_db::TempDb dir;
    std::string file;
    {
        // More than a megabyte of rows, in the file itself once its last
        // connection has closed (the maps of smaller files go at once).
        db::Connection w;
        testing_db::Connect(w, dir.path());
        db::CreateTable(w, PeopleDef());
        db::TransactionScope tx(w);
        for (int i = 0; i < 4000; ++i)
            w.Execute("INSERT INTO PEOPLE (EMP_NO, EMP_NAME) VALUES (:NO, :NAME)",
                      {{"NO", Value::Text("E" + std::to_string(10000 + i))}, {"NAME", Value::Text(std::string(300, 'N'))}});
        tx.Commit();
        file = std::filesystem::canonical(w.DatabaseFile()).string();
    }
    ASSERT_GT(std::filesystem::file_size(file), std::size_t{1} << 20);
    auto maps = [&file] {
        std::ifstream in("/proc/self/maps");
        int n = 0;
        for (std::string line; std::getline(in, line);)
            if (line.size() > file.size() && line.compare(line.size() - file.size(), file.size(), file) == 0) ++n;
        return n;
    };
    auto readAll = [](db::Connection& c) {
        db::RowStream s(c);
        s.SetSql("SELECT EMP_NO, EMP_NAME FROM PEOPLE ORDER BY EMP_NO");
        s.Open();
        int rows = 0;
        while (s.Next()) rows += s.Text(0) == "E" + std::to_string(10000 + rows) && s.Text(1).size() == 300;
        return rows;
    };
    db::Connection r;
    testing_db::Connect(r, dir.path(), false);
    {
        db::LargeRunScope large(r);
        EXPECT_EQ(readAll(r), 4000);
        EXPECT_EQ(maps(), 1);
    }
    db::engine::WaitForOffThreadWork();
    EXPECT_EQ(maps(), 0);
    {
        db::Connection closed;
        testing_db::Connect(closed, dir.path(), false);
        closed.SetLargeRun(true);
        EXPECT_EQ(readAll(closed), 4000);
        EXPECT_EQ(maps(), 1);
    }
    db::engine::WaitForOffThreadWork();
    EXPECT_EQ(maps(), 0);
}

// A commit that leaves the write-ahead log past the engine's mark has the log
// copied into the file off the committing thread: once that is done the file
// holds the rows while its connection is still open, and each further large
// commit starts the log over rather than adding to it; a large run's commit
// copies it before it returns. The last close leaves the file whole and on
// its own.
TEST(StoredFiles, ALargeCommitsLogIsCopiedIntoTheFileAndStartedOver)
{
    if (testing_db::OnServer()) GTEST_SKIP() << "files of the embedded engine";
    testing_db::TempDb dir;
    constexpr int kRows = 1200;  // a page each: past the mark of 1,000 pages
    const std::string note(3500, 'n');
    std::string file;
    std::vector<std::uintmax_t> logs;
    {
        db::Connection w;
        testing_db::Connect(w, dir.path());
        db::TableDef notes;
        notes.name = "NOTES";
        notes.text("K", 12).text("NOTE", 4000);
        notes.key("K");
        db::CreateTable(w, notes);
        file = w.DatabaseFile();
        // kRows rows keyed `prefix`-i, in one commit.
        const auto commitRows = [&](const std::string& prefix) {
            db::TransactionScope tx(w);
            for (int i = 0; i < kRows; ++i)
                w.Execute("INSERT INTO NOTES (K, NOTE) VALUES (:K, :NOTE)",
                          {{"K", Value::Text(prefix + "-" + std::to_string(i))}, {"NOTE", Value::Text(note)}});
            tx.Commit();
        };
        for (int round = 0; round < 3; ++round) {
            commitRows(std::to_string(round));
            db::engine::WaitForOffThreadWork();
            logs.push_back(std::filesystem::file_size(file + "-wal"));
            EXPECT_GT(std::filesystem::file_size(file), static_cast<std::uintmax_t>((round + 1) * kRows) * note.size()) << round;
        }
        // A large run reads on at once: its commit has copied the log into
        // the file by the time it returns, with nothing waited for.
        db::LargeRunScope large(w);
        commitRows("L");
        EXPECT_GT(std::filesystem::file_size(file), static_cast<std::uintmax_t>(4 * kRows) * note.size());
    }
    ASSERT_GT(logs[0], std::uintmax_t{kRows} * note.size());
    EXPECT_LT(logs[2], logs[0] + logs[0] / 10);  // one commit's pages, not three commits'
    EXPECT_FALSE(std::filesystem::exists(file + "-wal"));
    db::Connection r;
    testing_db::Connect(r, dir.path(), false);
    db::Query q(r);
    q.SetSql("SELECT COUNT(*), MIN(LENGTH(NOTE)) FROM NOTES");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 4 * kRows);
    EXPECT_EQ(q.Fields(1).AsInteger(), static_cast<int64_t>(note.size()));
}

// Locks on a file belong to the process: a second connection that looked at
// the file's header through a descriptor of its own and closed it took away
// the first connection's shared lock, and another user's last connection
// could then remove the write-ahead log under it. Another process asks who
// holds the shared lock bytes, before and after a second connection opens.
TEST(StoredFiles, ASecondConnectionOfTheProcessLeavesTheFirstOnesLocks)
{
    if (testing_db::OnServer()) GTEST_SKIP() << "files of the embedded engine";
    testing_db::TempDb dir;
    db::Connection first;
    testing_db::Connect(first, dir.path());
    db::CreateTable(first, PeopleDef());
    first.Execute("INSERT INTO PEOPLE (EMP_NO) VALUES ('E1')");
    const std::string file = first.DatabaseFile();
    auto heldElsewhere = [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(file.c_str(), O_RDWR);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fl.l_start = 0x40000002;  // the engine's shared lock bytes
            fl.l_len = 510;
            const bool held = fd >= 0 && ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
            ::_exit(held ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    ASSERT_TRUE(heldElsewhere());
    db::Connection second;
    testing_db::Connect(second, dir.path(), false);
    EXPECT_TRUE(heldElsewhere());
    second.Disconnect();
    EXPECT_TRUE(heldElsewhere());
}
