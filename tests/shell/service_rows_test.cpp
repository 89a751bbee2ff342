// The user's service rows rebuilt at sign-in, on the demo company with a few
// employees added whose figures are known, and the rebuild cancelled with Esc.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "../platform/test_db.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/run_reporter.h"
#include "shell/data_root.h"
#include "shell/form_msg.h"
#include "shell/service_rows.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/child_process.h"
#include "tests/support/demo_company.h"
#include "tests/support/one_session_login.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/scripted_dialogs.h"

namespace {

TFormMsg* FormMsg = nullptr;  // the shared progress dialog of the rebuild

using core::Currency;
using core::Date;

Date Ymd(int y, int m, int d) { return Date::FromYmd(y, m, d); }

class ServiceRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_demo::CopyCompany(dir.path());
        testing_db::Connect(c, dir.path(), false);
        c.Execute("DELETE FROM EMPSERV WHERE USERID = 'CLERK1'");
    }

    void AddEmployee(const std::string& no, Date dob, Date hired, Date terminated, Date lastPaid,
                     const std::string& occupation = "ENG")
    {
        db::Table emp(c, "EMPLOYEE");
        emp.Open();
        emp.Append();
        emp.FieldByName("EMP_NO").SetAsString(no);
        emp.FieldByName("EMP_NAME").SetAsString("TEST " + no);
        emp.FieldByName("DOB").SetAsDate(dob);
        emp.FieldByName("HIRED_DATE").SetAsDate(hired);
        emp.FieldByName("TERMINATION_DATE").SetAsDate(terminated);
        emp.FieldByName("LAST_PAYMENT_DATE").SetAsDate(lastPaid);
        emp.FieldByName("OCCUPATION_CODE").SetAsString(occupation);
        emp.Post();
    }

    void AddProgression(const std::string& no, Date effective, int id, int64_t oldPay, int64_t newPay,
                        const std::string& occupation, const std::string& dept)
    {
        db::Table pros(c, "EMP_PROS");
        pros.Open();
        pros.Append();
        pros.FieldByName("EMP_CODE").SetAsString(no);
        pros.FieldByName("PAY_EFFECTIVE_DATE").SetAsDate(effective);
        pros.FieldByName("ID").SetAsInteger(id);
        pros.FieldByName("PROGRESSION_DATE").SetAsDate(effective.addDays(-14));
        pros.FieldByName("OCCUPATION").SetAsString(occupation);
        pros.FieldByName("OLD_SALARY").SetAsCurrency(Currency::FromWhole(oldPay));
        pros.FieldByName("INCREMENT_AMT").SetAsCurrency(Currency::FromWhole(newPay - oldPay));
        pros.FieldByName("NEW_SALARY").SetAsCurrency(Currency::FromWhole(newPay));
        pros.FieldByName("DEPARTMENT").SetAsString(dept);
        pros.Post();
    }

    // The service row of the employee and user, or an inactive table when there is none.
    bool Row(db::Table& serv, const std::string& no, const std::string& user = "CLERK1")
    {
        serv.SetIndexName("PRIMARY");
        serv.Open();
        return serv.FindKey({db::Value::Text(no), db::Value::Text(user)});
    }

    std::string Text(const std::string& sql)
    {
        db::Query q(c);
        q.SetSql(sql);
        q.Open();
        return q.Eof() ? std::string() : q.Fields(0).AsString();
    }
    int64_t Count(const std::string& sql) { return std::stoll(Text(sql)); }

    testing_db::TempDb dir;
    db::Connection c;
};

// A reporter that lets another user do something while the rebuild works
// through the employees (at its second one).
struct Meanwhile : testing_run::RecordingReporter {
    std::function<void()> meanwhile;
    bool StepProgress() override
    {
        if (steps == 1) meanwhile();
        return RecordingReporter::StepProgress();
    }
};

struct Figures {
    const char* no;
    Date dob, hired, terminated;
    const char* age;
    const char* months;
    const char* years;
};

TEST_F(ServiceRows, AgeAndServiceOfEachEmployeeOfTheYear)
{
    const Figures cases[] = {
        {"T01", Ymd(1980, 3, 15), Ymd(2013, 1, 1), Date(), "33.25", "12", "1"},
        {"T02", Ymd(1980, 12, 2), Ymd(2013, 1, 1), Ymd(2013, 12, 31), "34", "11.9671", "1"},
        {"T03", Date(), Ymd(2013, 7, 1), Date(), "115", "6.0493", "0.5"},  // no birth date: 30 December 1899
        {"T04", Ymd(1990, 6, 30), Ymd(2013, 5, 1), Ymd(2013, 4, 1), "23.5", "0", "0"},  // left before joining
    };
    for (const Figures& f : cases) AddEmployee(f.no, f.dob, f.hired, f.terminated, f.terminated);

    const shell::ServiceRowsResult r = shell::RebuildUserServiceTable(c, "CLERK1", 2013);
    EXPECT_FALSE(r.cancelled);

    db::Table serv(c, "EMPSERV");
    for (const Figures& f : cases) {
        SCOPED_TRACE(f.no);
        ASSERT_TRUE(Row(serv, f.no));
        EXPECT_EQ(serv.FieldByName("AGE").AsCurrency().toPlainString(), f.age);
        EXPECT_EQ(serv.FieldByName("LEN_OF_SVS_MTH").AsCurrency().toPlainString(), f.months);
        EXPECT_EQ(serv.FieldByName("LEN_OF_SVS_YRS").AsCurrency().toPlainString(), f.years);
        EXPECT_EQ(serv.FieldByName("OCCUPATION").AsString(), "ENG");  // no progression: the employee's own
        serv.Close();
    }
}

TEST_F(ServiceRows, TheYearsEmployeesGetOneRowEachWithTheirLatestProgression)
{
    AddEmployee("T10", Ymd(1985, 1, 1), Ymd(2012, 1, 2), Date(), Date(), "SE");
    AddProgression("T10", Ymd(2013, 7, 1), 9001, 3000, 3200, "SE", "SLS");
    AddProgression("T10", Ymd(2013, 7, 1), 9003, 3000, 3300, "", "SLS");     // same day, higher ID: this one
    AddProgression("T10", Ymd(2013, 7, 1), 9002, 3000, 3250, "SLM", "SLS");
    AddProgression("T10", Ymd(2014, 1, 1), 9004, 3300, 3400, "SLM", "MKT");  // next year: passed over
    // A progression with no effective date sorts before every dated one, whatever its ID, on both engines.
    AddEmployee("T11", Ymd(1990, 5, 1), Ymd(2012, 3, 1), Date(), Date(), "TEC");
    AddProgression("T11", Ymd(2013, 3, 1), 9102, 2000, 2100, "", "OPS");
    c.Execute("INSERT INTO EMP_PROS (EMP_CODE, PAY_EFFECTIVE_DATE, ID, OLD_SALARY, INCREMENT_AMT, NEW_SALARY, DEPARTMENT) "
              "VALUES ('T11', NULL, 9105, 1900, 100, 2000, 'OPS')");
    // Two rows of one key: the one stored last counts, wherever the server
    // keeps it (the other one was keyed with another ID and moved onto this
    // key afterwards, which puts it behind in the server's table).
    AddEmployee("T12", Ymd(1988, 2, 1), Ymd(2012, 6, 1), Date(), Date(), "TEC");
    AddProgression("T12", Ymd(2013, 5, 1), 9201, 2500, 2600, "", "OPS");
    AddProgression("T12", Ymd(2013, 5, 1), 9202, 2500, 2700, "", "QA");
    c.Execute("UPDATE EMP_PROS SET ID = 9202 WHERE EMP_CODE = 'T12' AND ID = 9201");

    const shell::ServiceRowsResult r = shell::RebuildUserServiceTable(c, "CLERK1", 2013);
    const int64_t year = Count(
        "SELECT COUNT(*) FROM EMPLOYEE WHERE HIRED_DATE <= '2013-12-31' AND "
        "(LAST_PAYMENT_DATE IS NULL OR LAST_PAYMENT_DATE >= '2013-01-01')");
    EXPECT_EQ(r.employees, year);
    EXPECT_EQ(r.written, year);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMPSERV WHERE USERID = 'CLERK1'"), year);

    db::Table serv(c, "EMPSERV");
    ASSERT_TRUE(Row(serv, "T10"));
    EXPECT_EQ(serv.FieldByName("NEW_SALARY").AsCurrency(), Currency::FromWhole(3300));
    EXPECT_EQ(serv.FieldByName("INCREMENT_SALARY").AsCurrency(), Currency::FromWhole(300));
    EXPECT_EQ(serv.FieldByName("OLD_SALARY").AsCurrency(), Currency::FromWhole(3000));
    EXPECT_EQ(serv.FieldByName("PAYMENT_DATE").AsDate(), Ymd(2013, 7, 1));
    EXPECT_EQ(serv.FieldByName("EFFECTIVE_DATE").AsDate(), Ymd(2013, 6, 17));
    EXPECT_EQ(serv.FieldByName("DEPARTMENT").AsString(), "SLS");
    EXPECT_EQ(serv.FieldByName("OCCUPATION").AsString(), "SE");  // empty on the progression: the employee's own
    serv.Close();
    ASSERT_TRUE(Row(serv, "T11"));
    EXPECT_EQ(serv.FieldByName("NEW_SALARY").AsCurrency(), Currency::FromWhole(2100));
    EXPECT_EQ(serv.FieldByName("PAYMENT_DATE").AsDate(), Ymd(2013, 3, 1));
    serv.Close();
    ASSERT_TRUE(Row(serv, "T12"));
    EXPECT_EQ(serv.FieldByName("NEW_SALARY").AsCurrency(), Currency::FromWhole(2700));
    EXPECT_EQ(serv.FieldByName("DEPARTMENT").AsString(), "QA");
    serv.Close();

    // Demo staff: finance staff keep their 2013 pay though their 2014 increment is keyed in;
    // the leaver of 2012 and the joiner of 2014 get no row.
    const std::string fin = Text("SELECT EMP_NO FROM EMPLOYEE WHERE EMP_NAME = 'WONG MEI LING'");
    ASSERT_TRUE(Row(serv, fin));
    EXPECT_EQ(serv.FieldByName("NEW_SALARY").AsCurrency(), Currency::FromWhole(9800));
    EXPECT_EQ(serv.FieldByName("PAYMENT_DATE").AsDate().year(), 2013);
    serv.Close();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMPSERV S JOIN EMPLOYEE E ON E.EMP_NO = S.EMP_NO "
                    "WHERE E.EMP_NAME IN ('YEO SOOK CHING', 'FARAH NADIAH BINTE KAMAL')"),
              0);
}

TEST_F(ServiceRows, ARebuildUpdatesInPlaceAndLeavesOtherRowsAlone)
{
    AddEmployee("T20", Ymd(1980, 3, 1), Ymd(2013, 1, 1), Date(), Date());
    // Rows of an earlier sign-in: his own (stale figures, a salary with no progression
    // behind it), one of an employee who has since left the year, and another user's.
    c.Execute("INSERT INTO EMPSERV (EMP_NO, USERID, AGE, NEW_SALARY) VALUES ('T20', 'CLERK1', 1, 4321)");
    c.Execute("INSERT INTO EMPSERV (EMP_NO, USERID, AGE) VALUES ('GONE', 'CLERK1', 50)");
    c.Execute("INSERT INTO EMPSERV (EMP_NO, USERID, AGE) VALUES ('T20', 'OTHER', 7)");

    const shell::ServiceRowsResult first = shell::RebuildUserServiceTable(c, "CLERK1", 2013);
    const shell::ServiceRowsResult second = shell::RebuildUserServiceTable(c, "CLERK1", 2013);
    EXPECT_EQ(second.written, first.written);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMPSERV WHERE USERID = 'CLERK1'"), first.written + 1);

    db::Table serv(c, "EMPSERV");
    ASSERT_TRUE(Row(serv, "T20"));
    EXPECT_EQ(serv.FieldByName("AGE").AsCurrency().toPlainString(), "33.25");
    EXPECT_EQ(serv.FieldByName("NEW_SALARY").AsCurrency(), Currency::FromWhole(4321));
    EXPECT_TRUE(serv.Locate("EMP_NO;USERID", {db::Value::Text("GONE"), db::Value::Text("CLERK1")}));
    EXPECT_EQ(serv.FieldByName("AGE").AsCurrency().toPlainString(), "50");
    EXPECT_TRUE(serv.FindKey({db::Value::Text("T20"), db::Value::Text("OTHER")}));
    EXPECT_EQ(serv.FieldByName("AGE").AsCurrency().toPlainString(), "7");
}

TEST_F(ServiceRows, EscConfirmedStopsAfterTheCurrentEmployeeAndKeepsItsRows)
{
    testing_ui::App();
    ui::ScriptedDialogs boxes;
    ui::ScopedDialogs installed(boxes);
    boxes.Reply(ui::Answer::Yes);
    FormMsg = new TFormMsg();
    FormMsg->progress().SetPumpInterval(std::chrono::milliseconds(0));
    // Esc arrives while the second employee is being written; the next step hears it.
    QObject::connect(FormMsg->ProgressBar1, &QProgressBar::valueChanged, [](int v) {
        if (v == 2) QCoreApplication::postEvent(FormMsg, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });

    ui::QtReporter reporter(nullptr, FormMsg);
    const shell::ServiceRowsResult r = shell::RebuildUserServiceTable(c, "CLERK1", 2013, reporter);
    EXPECT_FALSE(FormMsg->isVisible());
    delete FormMsg;
    FormMsg = nullptr;

    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.written, 2);
    EXPECT_GT(r.employees, 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMPSERV WHERE USERID = 'CLERK1'"), 2);
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].text, "Terminate processing ?");
    const QString told = shell::ServiceRowsCancelledMessage(r);
    EXPECT_TRUE(told.contains(QString("after 2 of %1 employees").arg(r.employees))) << told.toStdString();
}

// Dates the payroll stored that are no dates (30 February on the file; on the
// server, whose date columns hold no such day, "infinity"): an employee's
// hire or last payment date (read by the year's filter), another's birth
// date, and a third one's progression date. Nobody is locked out: the rebuild
// writes every row, reads each bad date as none, and tells each once, as the
// layer words it. Without a birth date the age counts from 30 December 1899:
// 2013 - 1899 = 114, and the month, 12/12, makes 115.00.
TEST_F(ServiceRows, AStoredDateThatIsNoDateIsReadAsNoneAndToldOnce)
{
    const std::string bad = testing_db::OnServer() ? "infinity" : "02/30/2013";
    // On the file the text passes the query's "hired by" test; on the server
    // "infinity" passes its "last paid since".
    const char* yearColumn = testing_db::OnServer() ? "LAST_PAYMENT_DATE" : "HIRED_DATE";
    AddEmployee("T30", Ymd(1980, 3, 1), Ymd(2013, 1, 1), Date(), Date());
    AddEmployee("T31", Ymd(1980, 3, 1), Ymd(2013, 1, 1), Date(), Date());
    AddEmployee("T32", Ymd(1980, 3, 1), Ymd(2013, 1, 1), Date(), Date());
    AddProgression("T32", Ymd(2013, 4, 1), 1, 3000, 3300, "MGR", "OPS");
    c.Execute(std::string("UPDATE EMPLOYEE SET ") + yearColumn + " = :D WHERE EMP_NO = 'T30'", {{"D", db::Value::Text(bad)}});
    c.Execute("UPDATE EMPLOYEE SET DOB = :D WHERE EMP_NO = 'T31'", {{"D", db::Value::Text(bad)}});
    c.Execute("UPDATE EMP_PROS SET PROGRESSION_DATE = :D WHERE EMP_CODE = 'T32'", {{"D", db::Value::Text(bad)}});

    testing_run::RecordingReporter reporter;
    const shell::ServiceRowsResult r = shell::RebuildUserServiceTable(c, "CLERK1", 2013, reporter);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.written, r.employees);
    const std::string value = "'" + bad + "' is not a valid date";
    // EMP_PROS has no key: its row is named by its row id.
    const std::string prosRow = "row id " + Text("SELECT rowid + 0 FROM EMP_PROS WHERE EMP_CODE = 'T32'") + ":";
    const std::vector<std::vector<std::string>> expected = {
        {"Table EMPLOYEE", std::string("column ") + yearColumn, "EMP_NO 'T30'", value},
        {"Table EMPLOYEE", "column DOB", "EMP_NO 'T31'", value},
        {"Table EMP_PROS", "column PROGRESSION_DATE", prosRow, value},
    };
    ASSERT_EQ(r.badDates.size(), expected.size());
    for (const std::vector<std::string>& parts : expected) {
        const auto named = [&](const std::string& m) {
            for (const std::string& part : parts)
                if (m.find(part) == std::string::npos) return false;
            return true;
        };
        EXPECT_EQ(std::count_if(r.badDates.begin(), r.badDates.end(), named), 1) << parts[1];
    }
    ASSERT_EQ(reporter.told.size(), 1u);
    EXPECT_EQ(reporter.told[0].severity, run::Severity::Warning);
    std::string text = shell::kBadDatesHeading;
    for (const std::string& m : r.badDates) text += "\n" + m;
    EXPECT_EQ(reporter.told[0].text, text);

    for (const char* no : {"T30", "T31", "T32"})
        EXPECT_EQ(Count(std::string("SELECT COUNT(*) FROM EMPSERV WHERE USERID = 'CLERK1' AND EMP_NO = '") + no + "'"), 1)
            << no;
    EXPECT_EQ(Text("SELECT AGE FROM EMPSERV WHERE USERID = 'CLERK1' AND EMP_NO = 'T31'"), "115");
    db::Table serv(c, "EMPSERV");
    ASSERT_TRUE(Row(serv, "T32"));
    EXPECT_TRUE(serv.FieldByName("EFFECTIVE_DATE").AsDate().isNull());
    EXPECT_EQ(serv.FieldByName("PAYMENT_DATE").AsDate(), Ymd(2013, 4, 1));
    EXPECT_EQ(serv.FieldByName("NEW_SALARY").AsCurrency(), Currency::FromWhole(3300));
}

// Another user saves while the rebuild works through the employees: the
// rebuild holds no write lock then, so his save goes through at once (his
// connection gives up the moment it would have to wait) and is kept; nothing
// of the rebuild shows until its closing write, which writes every row of
// the state it read (the birth date it read, not the one saved meanwhile).
TEST_F(ServiceRows, AnotherUsersSaveDuringTheRebuildNeverWaitsForIt)
{
    AddEmployee("T40", Ymd(1980, 3, 15), Ymd(2013, 1, 1), Date(), Date());
    AddProgression("T40", Ymd(2013, 7, 1), 1, 3000, 3300, "MGR", "OPS");
    db::Connection other;
    testing_db::Connect(other, dir.path(), false);
    bool waited = false;
    other.SetWaitHandler([&](int ms) {
        waited = waited || ms >= 0;
        return false;
    });

    Meanwhile reporter;
    std::string saveError;
    int64_t seenWhileWorking = -1;
    reporter.meanwhile = [&] {
        try {
            db::TransactionScope tx(other);
            other.Execute("UPDATE EMPLOYEE SET DOB = :D WHERE EMP_NO = 'T40'", {{"D", db::Value::OfDate(Ymd(1990, 3, 15))}});
            tx.Commit();
        } catch (const db::Error& e) {
            saveError = e.what();
        }
        db::Query q(other);
        q.SetSql("SELECT COUNT(*) FROM EMPSERV WHERE USERID = 'CLERK1'");
        q.Open();
        seenWhileWorking = q.Fields(0).AsInteger();
    };

    const shell::ServiceRowsResult r = shell::RebuildUserServiceTable(c, "CLERK1", 2013, reporter);
    EXPECT_EQ(saveError, "");
    EXPECT_FALSE(waited);
    EXPECT_EQ(seenWhileWorking, 0);
    EXPECT_EQ(r.written, r.employees);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMPSERV WHERE USERID = 'CLERK1'"), r.employees);
    db::Query saved(c);
    saved.SetSql("SELECT DOB FROM EMPLOYEE WHERE EMP_NO = 'T40'");
    saved.Open();
    EXPECT_EQ(saved.Fields(0).AsDate(), Ymd(1990, 3, 15));
    db::Table serv(c, "EMPSERV");
    ASSERT_TRUE(Row(serv, "T40"));
    EXPECT_EQ(serv.FieldByName("AGE").AsCurrency().toPlainString(), "33.25");
    EXPECT_EQ(serv.FieldByName("NEW_SALARY").AsCurrency(), Currency::FromWhole(3300));
    EXPECT_EQ(serv.FieldByName("OCCUPATION").AsString(), "MGR");
}

// The user's rows, every column the rebuild writes and one the payroll keeps,
// one line per row in the employees' order.
std::vector<std::string> Dump(db::Connection& c)
{
    db::Query q(c);
    q.SetSql("SELECT EMP_NO, OCCUPATION, AGE, LEN_OF_SVS_MTH, LEN_OF_SVS_YRS, OLD_SALARY, INCREMENT_SALARY, "
             "NEW_SALARY, EFFECTIVE_DATE, PAYMENT_DATE, COST_CENTRE, DEPARTMENT, COMPANY, CATEGORY, SECTION, "
             "EMP_STATUS FROM EMPSERV WHERE USERID = 'CLERK1' ORDER BY EMP_NO");
    std::vector<std::string> rows;
    for (q.Open(); !q.Eof(); q.Next()) {
        std::string line;
        for (int i = 0; i < q.FieldCount(); ++i) line += (q.Fields(i).IsNull() ? "-" : q.Fields(i).AsString()) + "|";
        rows.push_back(line);
    }
    return rows;
}

// The rebuild killed (SIGKILL, another process on its own connection) while
// it works through the employees, while another user's write holds the lock
// it needs (its rows appended already on the server, about to be on the
// file), and after its commit: the user has none of his rows or every one of
// them, never some, and the killed process left nothing in its temporary
// folder. 700 employees more than the demo's, so that the rows appended
// reach the server in several batches.
TEST_F(ServiceRows, AKilledRebuildLeavesNoRowsOrEveryRow)
{
    {
        db::TransactionScope tx(c);
        db::BulkInsert emp(c, "EMPLOYEE", {"EMP_NO", "EMP_NAME", "DOB", "HIRED_DATE", "OCCUPATION_CODE"});
        for (int i = 0; i < 700; ++i)
            emp.Add({db::Value::Text("K" + std::to_string(1000 + i)), db::Value::Text("KILL TEST " + std::to_string(i)),
                     db::Value::OfDate(Ymd(1970 + i % 30, 1 + i % 12, 1 + i % 28)),
                     db::Value::OfDate(Ymd(2000 + i % 13, 1 + i % 12, 1)), db::Value::Text("ENG")});
        emp.Finish();
        tx.Commit();
    }
    const shell::ServiceRowsResult full = shell::RebuildUserServiceTable(c, "CLERK1", 2013);
    ASSERT_GE(full.written, 700);
    const std::vector<std::string> every = Dump(c);
    const auto clear = [&] { c.Execute("DELETE FROM EMPSERV WHERE USERID = 'CLERK1'"); };
    clear();

    struct StepTold : testing_run::RecordingReporter {
        std::function<void()> at;
        bool StepProgress() override
        {
            if (steps == 300 && at) at();
            return RecordingReporter::StepProgress();
        }
    };
    enum class Point { Working, Appending, Committed };
    const std::pair<Point, const char*> points[] = {
        {Point::Working, "while it works through the employees"},
        {Point::Appending, "appending, another user's write in the way"},
        {Point::Committed, "after its commit"},
    };
    for (const auto& [point, where] : points) {
        SCOPED_TRACE(where);
        testing_db::TempDir temp;
        {
            test_support::ChildProcess child([&](const test_support::ChildProcess::Side& side) {
                ::setenv("TMPDIR", temp.path().c_str(), 1);
                db::Connection own;
                testing_db::Connect(own, dir.path(), false);
                side.Tell('r');  // connected: the other user may write now
                side.Await();
                const auto tell = [&] {
                    side.Tell('k');
                    side.Await();
                };
                own.SetWaitHandler([&](int) {
                    tell();
                    return false;
                });
                StepTold reporter;
                if (point == Point::Working) reporter.at = tell;
                const shell::ServiceRowsResult r = shell::RebuildUserServiceTable(own, "CLERK1", 2013, reporter);
                if (point == Point::Committed) tell();
                return r.written == full.written ? 0 : 1;
            });
            ASSERT_EQ(child.Hear(), 'r');
            // Another user's write, held while the rebuild appends.
            std::optional<db::TransactionScope> other;
            if (point == Point::Appending) {
                other.emplace(c);
                c.Execute("UPDATE EMPLOYEE SET EMP_NAME = EMP_NAME WHERE EMP_NO = 'K1000'");
            }
            child.Tell('g');
            ASSERT_EQ(child.Hear(), 'k');
            child.Kill();
        }
        EXPECT_EQ(Dump(c), point == Point::Committed ? every : std::vector<std::string>{});
        EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
        clear();
    }
}

// Each employee gets the latest of his progressions however his rows lie
// among the others: 300 employees more, keyed in in an order that jumps about
// their numbers, each with none to three progressions (one of every fifth
// dated next year, passed over), the latest keyed in first; with an employee
// whose number sorts before every progression's and one after all of them.
// Employee i's latest salary is 1000 + 10 i + (his progressions - 1).
TEST_F(ServiceRows, EachEmployeeGetsHisLatestProgressionWhateverTheOrderOfTheRows)
{
    const auto no = [](int i) { return "P" + std::to_string(1000 + i); };
    const auto latest = [](int i) { return i % 4 == 0 ? 0 : 1000 + 10 * i + i % 4 - 1; };
    {
        db::TransactionScope tx(c);
        db::BulkInsert emp(c, "EMPLOYEE", {"EMP_NO", "EMP_NAME", "DOB", "HIRED_DATE", "OCCUPATION_CODE"});
        db::BulkInsert pros(c, "EMP_PROS", {"EMP_CODE", "PAY_EFFECTIVE_DATE", "ID", "NEW_SALARY", "DEPARTMENT"});
        const auto employee = [&](const std::string& code) {
            emp.Add({db::Value::Text(code), db::Value::Text("ORDER TEST " + code), db::Value::OfDate(Ymd(1980, 1, 1)),
                     db::Value::OfDate(Ymd(2010, 1, 1)), db::Value::Text("ENG")});
        };
        for (int k = 0; k < 300; ++k) {
            const int i = k * 7 % 300;
            employee(no(i));
            if (i % 5 == 0)
                pros.Add({db::Value::Text(no(i)), db::Value::OfDate(Ymd(2014, 1, 1)), db::Value::Int(9),
                          db::Value::Money(Currency::FromWhole(99999)), db::Value::Text("NEXT")});
            for (int j = i % 4 - 1; j >= 0; --j)
                pros.Add({db::Value::Text(no(i)), db::Value::OfDate(Ymd(2011 + j, 7, 1)), db::Value::Int(j),
                          db::Value::Money(Currency::FromWhole(1000 + 10 * i + j)), db::Value::Text("D" + std::to_string(j))});
        }
        employee("A000");
        pros.Add({db::Value::Text("A000"), db::Value::OfDate(Ymd(2013, 1, 1)), db::Value::Int(1),
                  db::Value::Money(Currency::FromWhole(777)), db::Value::Text("FIRST")});
        employee("ZZ999");
        emp.Finish();
        pros.Finish();
        tx.Commit();
    }

    const shell::ServiceRowsResult r = shell::RebuildUserServiceTable(c, "CLERK1", 2013);
    EXPECT_EQ(r.written, r.employees);

    std::map<std::string, std::string> salaries;  // by employee, "-" for none
    db::Query q(c);
    q.SetSql("SELECT EMP_NO, NEW_SALARY, DEPARTMENT FROM EMPSERV WHERE USERID = 'CLERK1'");
    for (q.Open(); !q.Eof(); q.Next())
        salaries[q.Fields(0).AsString()] =
            q.Fields(1).IsNull() ? "-" : q.Fields(1).AsCurrency().toPlainString() + " " + q.Fields(2).AsString();
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(no(i));
        EXPECT_EQ(salaries[no(i)], latest(i) ? std::to_string(latest(i)) + " D" + std::to_string(i % 4 - 1) : "-");
    }
    EXPECT_EQ(salaries["A000"], "777 FIRST");
    EXPECT_EQ(salaries["ZZ999"], "-");
}

// A sign-in on the server that cannot have a session more than its own (the
// server's limit of connections for its login reached) reads everything on
// its own connection first, as on the file, and writes the same rows.
TEST_F(ServiceRows, ASignInWithNoSecondSessionToBeHadStillWritesEveryRow)
{
    if (!testing_db::OnServer()) GTEST_SKIP() << "a server's limit of connections";
    AddEmployee("T80", Ymd(1980, 3, 15), Ymd(2013, 1, 1), Date(), Date(), "SE");
    AddProgression("T80", Ymd(2013, 7, 1), 1, 3000, 3300, "MGR", "OPS");
    AddProgression("T80", Ymd(2014, 1, 1), 2, 3300, 3500, "MGR", "NXT");
    const shell::ServiceRowsResult full = shell::RebuildUserServiceTable(c, "CLERK1", 2013);
    const std::vector<std::string> every = Dump(c);
    c.Execute("DELETE FROM EMPSERV WHERE USERID = 'CLERK1'");

    const testing_db::OneSessionLogin login(c, dir.path());
    {
        db::Connection one;
        login.Connect(one);
        EXPECT_THROW(one.ConnectSibling(), db::Error);
        const shell::ServiceRowsResult r = shell::RebuildUserServiceTable(one, "CLERK1", 2013);
        EXPECT_EQ(r.written, full.written);
        EXPECT_EQ(r.changed, full.written);
    }
    EXPECT_EQ(Dump(c), every);
    db::Table serv(c, "EMPSERV");
    ASSERT_TRUE(Row(serv, "T80"));
    EXPECT_EQ(serv.FieldByName("AGE").AsCurrency().toPlainString(), "33.25");
    EXPECT_EQ(serv.FieldByName("NEW_SALARY").AsCurrency(), Currency::FromWhole(3300));
    EXPECT_EQ(serv.FieldByName("DEPARTMENT").AsString(), "OPS");
    EXPECT_EQ(serv.FieldByName("OCCUPATION").AsString(), "MGR");
}

// Rows left stale in every way the rebuild meets them (a figure changed, a
// progression's figure changed, a column emptied, a row deleted) end as a
// rebuild from no rows leaves them, the payroll's own column kept, and only
// those rows are written; a rebuild after it writes none.
TEST_F(ServiceRows, ARebuildOverStaleRowsEndsAsOneFromNoneAndWritesOnlyThose)
{
    AddEmployee("T50", Ymd(1980, 3, 15), Ymd(2013, 1, 1), Date(), Date(), "SE");
    AddProgression("T50", Ymd(2013, 7, 1), 1, 3000, 3300, "MGR", "OPS");
    AddEmployee("T51", Ymd(1981, 4, 1), Ymd(2012, 1, 1), Date(), Date(), "ENG");
    AddEmployee("T52", Ymd(1982, 5, 1), Ymd(2011, 1, 1), Date(), Date(), "ENG");
    AddEmployee("T53", Ymd(1983, 6, 1), Ymd(2010, 1, 1), Date(), Date(), "ENG");
    const shell::ServiceRowsResult fresh = shell::RebuildUserServiceTable(c, "CLERK1", 2013);
    EXPECT_EQ(fresh.changed, fresh.written);
    c.Execute("UPDATE EMPSERV SET EMP_STATUS = 'KEPT' WHERE USERID = 'CLERK1' AND EMP_NO = 'T52'");
    const std::vector<std::string> expected = Dump(c);
    ASSERT_GT(expected.size(), 4u);

    c.Execute("UPDATE EMPSERV SET NEW_SALARY = 1, DEPARTMENT = 'X' WHERE USERID = 'CLERK1' AND EMP_NO = 'T50'");
    c.Execute("UPDATE EMPSERV SET AGE = 99 WHERE USERID = 'CLERK1' AND EMP_NO = 'T51'");
    c.Execute("UPDATE EMPSERV SET OCCUPATION = NULL WHERE USERID = 'CLERK1' AND EMP_NO = 'T52'");
    c.Execute("DELETE FROM EMPSERV WHERE USERID = 'CLERK1' AND EMP_NO = 'T53'");
    const shell::ServiceRowsResult stale = shell::RebuildUserServiceTable(c, "CLERK1", 2013);
    EXPECT_EQ(stale.written, fresh.written);
    EXPECT_EQ(stale.changed, 4);
    EXPECT_EQ(Dump(c), expected);

    const shell::ServiceRowsResult again = shell::RebuildUserServiceTable(c, "CLERK1", 2013);
    EXPECT_EQ(again.changed, 0);
    EXPECT_EQ(Dump(c), expected);
}

// A row whose figures hold already is not written, but one another process
// deletes while the rebuild reads is appended again at its closing write.
TEST_F(ServiceRows, ARowDeletedDuringTheRebuildIsAppendedAgain)
{
    AddEmployee("T60", Ymd(1980, 3, 15), Ymd(2013, 1, 1), Date(), Date());
    shell::RebuildUserServiceTable(c, "CLERK1", 2013);
    const std::vector<std::string> expected = Dump(c);
    db::Connection other;
    testing_db::Connect(other, dir.path(), false);
    Meanwhile reporter;
    reporter.meanwhile = [&] { other.Execute("DELETE FROM EMPSERV WHERE USERID = 'CLERK1' AND EMP_NO = 'T60'"); };

    const shell::ServiceRowsResult r = shell::RebuildUserServiceTable(c, "CLERK1", 2013, reporter);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM EMPSERV WHERE USERID = 'CLERK1' AND EMP_NO = 'T60'"), 1);
    EXPECT_EQ(Dump(c), expected);
    EXPECT_EQ(r.written, r.employees);
}

// Another sign-in of the same user appends one of the rows this one is about
// to append, while the rebuild reads; with or without another row deleted
// meanwhile (which leaves the user as many rows as were read), its row is
// left as it is, the rebuild's other rows are appended and the deleted one
// comes back.
TEST_F(ServiceRows, ARowAppendedDuringTheRebuildIsLeftAsItIs)
{
    for (const bool alsoDelete : {false, true}) {
        SCOPED_TRACE(alsoDelete ? "one deleted too" : "appended only");
        c.Execute("DELETE FROM EMPLOYEE WHERE EMP_NO IN ('T70', 'T71')");
        c.Execute("DELETE FROM EMPSERV WHERE USERID = 'CLERK1'");
        AddEmployee("T70", Ymd(1980, 3, 15), Ymd(2013, 1, 1), Date(), Date());
        AddEmployee("T71", Ymd(1981, 3, 15), Ymd(2013, 1, 1), Date(), Date());
        shell::RebuildUserServiceTable(c, "CLERK1", 2013);
        const std::vector<std::string> expected = Dump(c);
        c.Execute("DELETE FROM EMPSERV WHERE USERID = 'CLERK1' AND EMP_NO IN ('T70', 'T71')");
        db::Connection other;
        testing_db::Connect(other, dir.path(), false);
        Meanwhile reporter;
        const std::string gone = Text("SELECT MIN(EMP_NO) FROM EMPSERV WHERE USERID = 'CLERK1'");
        reporter.meanwhile = [&] {
            db::TransactionScope tx(other);
            other.Execute("INSERT INTO EMPSERV (EMP_NO, USERID, AGE) VALUES ('T70', 'CLERK1', 1)");
            if (alsoDelete) other.Execute("DELETE FROM EMPSERV WHERE USERID = 'CLERK1' AND EMP_NO = :E", {{"E", db::Value::Text(gone)}});
            tx.Commit();
        };

        const shell::ServiceRowsResult r = shell::RebuildUserServiceTable(c, "CLERK1", 2013, reporter);
        EXPECT_EQ(r.written, r.employees);
        EXPECT_EQ(Text("SELECT AGE FROM EMPSERV WHERE USERID = 'CLERK1' AND EMP_NO = 'T70'"), "1");
        std::vector<std::string> rows = Dump(c);
        ASSERT_EQ(rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].rfind("T70|", 0) != 0) {
                EXPECT_EQ(rows[i], expected[i]);
            }
    }
}

TEST(ServiceRowsFailure, AnEmployeeQueryThatCannotOpenReportsItsStatement)
{
    testing_db::TempDb dir;
    db::Connection c;
    testing_db::Connect(c, dir.path(), true);  // a database without the company's tables
    try {
        shell::RebuildUserServiceTable(c, "CLERK1", 2013);
        ADD_FAILURE() << "no error";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("where (EMPLOYEE.HIRED_DATE <= :ENDDATE)"), std::string::npos) << e.what();
    }
}

TEST(ServiceFigures, AgeTakesTheBirthMonthInTwelfthsToTwoDecimals)
{
    const char* fractions[] = {"0.08", "0.17", "0.25", "0.33", "0.42", "0.5", "0.58", "0.67", "0.75", "0.83", "0.92", "1"};
    for (int m = 1; m <= 12; ++m) {
        const Currency age = shell::ServiceAge(Ymd(2000, m, 28), 2013);
        EXPECT_EQ((age - Currency::FromWhole(13)).toPlainString(), fractions[m - 1]) << m;
    }
}

TEST(ServiceFigures, ServiceRoundsOnceFromTheExactQuotient)
{
    EXPECT_EQ(shell::ServiceDays(Ymd(2013, 1, 1), Date(), 2013), 365);
    EXPECT_EQ(shell::ServiceDays(Ymd(2013, 1, 1), Ymd(2013, 12, 31), 2013), 364);
    EXPECT_EQ(shell::ServiceDays(Ymd(2013, 7, 1), Date(), 2013), 184);
    EXPECT_EQ(shell::ServiceDays(Ymd(2013, 5, 1), Ymd(2013, 5, 1), 2013), 0);
    EXPECT_EQ(shell::ServiceDays(Ymd(2014, 3, 1), Date(), 2013), 0);
    EXPECT_EQ(shell::ServiceMonths(1).toPlainString(), "0.0329");
    // 0.0599 / 12 is 0.00499...: rounding through four decimals first would give 0.01.
    EXPECT_EQ(shell::ServiceYears(Currency::FromRaw(599)).toPlainString(), "0");
    EXPECT_EQ(shell::ServiceYears(Currency::FromRaw(600)).toPlainString(), "0.01");
}

}  // namespace
