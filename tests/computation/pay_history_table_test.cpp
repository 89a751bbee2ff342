// The pay-history work table: made where a company lacks it, read back in
// report order (keys byte-wise on both engines), and a user's rows replaced
// as a whole without touching another user's.
#include <gtest/gtest.h>

#include "computation/pay_history_table.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "tests/support/company_fixture.h"

namespace {

using computation::PayHistoryRow;
using core::Currency;

PayHistoryRow Row(const std::string& emp, const std::string& id, const std::string& code, int64_t cents = 0)
{
    PayHistoryRow r;
    r.empCode = emp;
    r.id = id;
    r.alwCode = code;
    r.alwDesc = "Item " + code;
    r.ytd[0] = Currency::FromCents(cents);
    r.month[11] = Currency::FromCents(cents);
    return r;
}

class PayHistoryTable : public CompanyTest {};

TEST_F(PayHistoryTable, MadeWhereTheCompanyLacksItAndLeftAloneWhereItIsThere)
{
    // A payroll database of its own, without the table.
    testing_db::TempDb bare;
    db::Connection payroll;
    testing_db::Connect(payroll, bare.path());
    ASSERT_FALSE(payroll.TableExists("P_HIST1"));
    computation::EnsurePayHistoryTable(payroll);
    ASSERT_TRUE(payroll.TableExists("P_HIST1"));
    computation::ReplacePayHistoryRows(payroll, "U1", {Row("E1", "1", " 1", 100)});
    EXPECT_EQ(computation::ReadPayHistoryRows(payroll, "U1").size(), 1u);

    computation::ReplacePayHistoryRows(conn, "U1", {Row("E1", "1", " 1", 100)});
    computation::EnsurePayHistoryTable(conn);  // a second call keeps the rows
    EXPECT_EQ(Count("SELECT COUNT(*) FROM P_HIST1"), 1);
    // The key is unique: the same user, employee, half and item cannot come twice.
    EXPECT_THROW(conn.Execute("INSERT INTO P_HIST1 (USERID, EMPCODE, ID, ALW_CODE) VALUES ('U1', 'E1', '1', ' 1')"),
                 db::Error);
}

TEST_F(PayHistoryTable, ReadsOneUsersRowsInReportOrderWithItemKeysByteWise)
{
    // The catalogue's keys in shuffled order; byte order puts the fixed items
    // first, then the pay codes ("$", "-", digits, "@", upper case, "_", lower
    // case), the "z" items, and the "~" families last.
    const std::vector<std::string> expected = {" 1",     " 2",     " 6",    "$MEAL",  "-ADV",    "100",
                                               "@$TIPS", "TRAN",   "_LOAN", "z00",    "z02",     "zzz",
                                               "zzz1",   "zzz2",   "zzz201", "zzz204", "zzz21",  "zzz27",
                                               "zzz31",  "zzz310", "zzz32",  "zzz41",  "zzzz25", "~AS1",
                                               "~OT1",   "~RD1",   "~SF1",   "~ZZ1"};
    std::vector<PayHistoryRow> rows;
    for (size_t i = 0; i < expected.size(); ++i) rows.push_back(Row("E1", "1", expected[(i * 11) % expected.size()]));
    rows.push_back(Row("E1", "2", " 1", 700));
    rows.push_back(Row("E0", "1", "zzz", 5));
    rows.push_back(Row("E2", "1", " 1", 9));
    computation::ReplacePayHistoryRows(conn, "U1", rows);

    const std::vector<PayHistoryRow> got = computation::ReadPayHistoryRows(conn, "U1", "E1", "E1");
    ASSERT_EQ(got.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(got[i].alwCode, expected[i]) << i;
        EXPECT_EQ(got[i].id, "1");
        EXPECT_EQ(got[i].userId, "U1");
    }
    EXPECT_EQ(got.back().id, "2");
    EXPECT_EQ(got.back().ytd[0], Currency::FromCents(700));
    EXPECT_EQ(got.back().Total(), Currency::FromCents(700));

    // Open bounds: every employee of the user, employee first.
    const std::vector<PayHistoryRow> all = computation::ReadPayHistoryRows(conn, "U1");
    ASSERT_EQ(all.size(), rows.size());
    EXPECT_EQ(all.front().empCode, "E0");
    EXPECT_EQ(all.back().empCode, "E2");
}

TEST_F(PayHistoryTable, ColumnsNeverWrittenReadAsZeroAndEmpty)
{
    conn.Execute("INSERT INTO P_HIST1 (USERID, EMPCODE, ID, ALW_CODE, ALW_DESC, DESC07, YTD07) "
                 "VALUES ('U1', 'E1', '1', ' 1', 'Total Basic Salary', 'Y-T-D', 12.5)");
    const std::vector<PayHistoryRow> got = computation::ReadPayHistoryRows(conn, "U1");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].alwDesc, "Total Basic Salary");
    EXPECT_EQ(got[0].desc[6], "Y-T-D");
    EXPECT_EQ(got[0].ytd[6], Currency::FromCents(1250));
    EXPECT_TRUE(got[0].ytd[0].isZero());
    EXPECT_TRUE(got[0].Total().isZero());
    EXPECT_EQ(got[0].desc[0], "");
}

TEST_F(PayHistoryTable, ReplacingTakesTheUsersOldRowsAndNoOneElses)
{
    computation::ReplacePayHistoryRows(conn, "U1", {Row("E1", "1", " 1", 100), Row("E1", "1", "z00", 200)});
    computation::ReplacePayHistoryRows(conn, "U2", {Row("E1", "1", " 1", 999)});
    computation::ReplacePayHistoryRows(conn, "U1", {Row("E2", "1", "zzz", 300)});

    const auto mine = computation::ReadPayHistoryRows(conn, "U1");
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].empCode, "E2");
    const auto theirs = computation::ReadPayHistoryRows(conn, "U2");
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(theirs[0].ytd[0], Currency::FromCents(999));

    // A replacement that fails (two rows of one key) changes nothing.
    EXPECT_THROW(computation::ReplacePayHistoryRows(conn, "U1", {Row("E3", "1", " 1"), Row("E3", "1", " 1")}),
                 db::Error);
    const auto after = computation::ReadPayHistoryRows(conn, "U1");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].empCode, "E2");
    EXPECT_EQ(computation::ReadPayHistoryRows(conn, "U2").size(), 1u);
}

// The user alone in the table, or others' rows sorting before his, after
// his, or under no user at all: each replacement leaves exactly the others'
// rows, and one that fails while he is alone keeps his old rows.
TEST_F(PayHistoryTable, ReplacingWhenAloneOrBesideOthersKeepsTheirRowsOnly)
{
    computation::ReplacePayHistoryRows(conn, "U1", {Row("E1", "1", " 1", 100), Row("E2", "1", " 1", 200)});
    EXPECT_THROW(computation::ReplacePayHistoryRows(conn, "U1", {Row("E3", "1", " 1"), Row("E3", "1", " 1")}),
                 db::Error);
    ASSERT_EQ(computation::ReadPayHistoryRows(conn, "U1").size(), 2u);
    computation::ReplacePayHistoryRows(conn, "U1", {Row("E3", "1", " 1", 300)});
    ASSERT_EQ(computation::ReadPayHistoryRows(conn, "U1").size(), 1u);

    struct Other {
        const char* user;  // "" is stored as no user
        const char* emp;
    };
    for (const Other& other : {Other{"A0", "E7"}, Other{"Z9", "E8"}, Other{"", "E9"}}) {
        SCOPED_TRACE(other.user);
        conn.Execute("INSERT INTO P_HIST1 (USERID, EMPCODE, ID, ALW_CODE) VALUES (:U, :E, '1', 'K')",
                     {{"U", db::Value::Text(other.user)}, {"E", db::Value::Text(other.emp)}});
        computation::ReplacePayHistoryRows(conn, "U1", {Row("E4", "1", " 1", 400)});
        const auto mine = computation::ReadPayHistoryRows(conn, "U1");
        ASSERT_EQ(mine.size(), 1u);
        EXPECT_EQ(mine[0].empCode, "E4");
        db::Query q(conn);
        q.SetSql("SELECT COUNT(*) FROM P_HIST1 WHERE EMPCODE = :E");
        q.ParamByName("E").SetAsString(other.emp);
        q.Open();
        EXPECT_EQ(q.Fields(0).AsInteger(), 1);
        conn.Execute("DELETE FROM P_HIST1 WHERE EMPCODE = :E", {{"E", db::Value::Text(other.emp)}});
    }
}

TEST_F(PayHistoryTable, DescriptionsAreCutToTheColumnWidth)
{
    PayHistoryRow r = Row("E1", "1", "$MEAL");
    r.alwDesc = "$" + std::string(30, 'M');
    computation::ReplacePayHistoryRows(conn, "U1", {r});
    EXPECT_EQ(computation::ReadPayHistoryRows(conn, "U1").at(0).alwDesc, "$" + std::string(29, 'M'));
}

}  // namespace
