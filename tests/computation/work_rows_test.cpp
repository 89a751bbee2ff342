// The IR8A build's rows in memory: work rows found by the key as the table
// keeps it, and the Appendix 8A changes written over what another user did
// meanwhile.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "computation/work_rows.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "shell/data_root.h"
#include "tests/platform/test_db.h"

namespace {

using computation::AppendixRecords;
using computation::RowLayout;
using computation::WorkRow;
using computation::WorkRows;
using core::Currency;
using db::FieldType;

// Dereferences what Currency::Parse returns without a check, so every literal handed to C in these
// tests is one Parse accepts, such as "12.34567" or "25.5".
Currency C(const char* amount) { return *Currency::Parse(amount); }

// The layout named "IR8AR" has four columns in this order: EMPCODE text of width 12, TYPE text of
// width 1, BONUS currency and BATCH_IND text; StoredValue indexes follow this order, so EMPCODE is
// 0 and BONUS is 2.
std::shared_ptr<const RowLayout> Layout()
{
    return std::make_shared<const RowLayout>(
        std::vector<RowLayout::Column>{{"EMPCODE", FieldType::Text, 12},
                                       {"TYPE", FieldType::Text, 1},
                                       {"BONUS", FieldType::Currency, 0},
                                       {"BATCH_IND", FieldType::Text, 1}},
        "IR8AR");
}

// BATCH_IND is left unset, and the EMPCODE written into the row does not depend on the key later
// given to Add, as the fourth Add below shows.
WorkRow Row(const std::shared_ptr<const RowLayout>& layout, const std::string& emp, const char* bonus)
{
    WorkRow r(layout);
    r.SetText("EMPCODE", emp);
    r.SetText("TYPE", "C");
    r.SetMoney("BONUS", C(bonus));
    return r;
}

TEST(WorkRows, AreFoundByTheKeyAsTheTableKeepsItAndWrittenInTheOrderMade)
{
    const auto layout = Layout();
    WorkRows rows;
    // The widths 12 and 1 match EMPCODE and TYPE in the layout; keys are cut to them, so
    // "E123456789012X" (14 characters) is kept as "E12345678901" (12).
    rows.Define(layout, 12, 1);
    ASSERT_TRUE(rows.Add("E9", "C", Row(layout, "E9", "1")));
    ASSERT_TRUE(rows.Add("E10", "C", Row(layout, "E10", "2")));
    ASSERT_TRUE(rows.Add("e1", "C", Row(layout, "e1", "3")));
    ASSERT_TRUE(rows.Add("E123456789012X", "L", Row(layout, "E123456789012", "4")));

    // Trailing blanks go and a number is cut to the column, as stored; case counts.
    ASSERT_NE(rows.Find("E9  ", "C"), nullptr);
    EXPECT_EQ(rows.Find("E9", "C")->Money("BONUS"), C("1"));
    // A 13-character code is cut to the same 12 characters, so it finds the row added under the
    // 14-character key.
    EXPECT_EQ(rows.Find("E123456789012", "L")->Money("BONUS"), C("4"));
    // Only "e1" in lower case was added, so the upper-case "E1" finds nothing.
    EXPECT_EQ(rows.Find("E1", "C"), nullptr);
    // The table's key refuses a second row; so do the rows.
    EXPECT_EQ(rows.Add("E9", "C", Row(layout, "E9", "5")), nullptr);

    // Byte order, as the database sorts text.
    using Key = std::pair<std::string, std::string>;
    // Bytewise, "E10" precedes "E12345678901" because '0' < '2', both precede "E9", and upper-case
    // 'E' sorts before lower-case 'e'.
    EXPECT_EQ(rows.Keys(), (std::vector<Key>{{"E10", "C"}, {"E12345678901", "L"}, {"E9", "C"}, {"e1", "C"}}));

    EXPECT_FALSE(rows.Rename("E9", "C", "E10"));  // taken
    EXPECT_TRUE(rows.Rename("E9", "C", "E11"));
    // Rename moves the key and also rewrites the row's EMPCODE text.
    EXPECT_EQ(rows.Find("E11", "C")->Text("EMPCODE"), "E11");
    // Returns how many rows of that employee went, whatever their TYPE; E10 had only its "C" row.
    EXPECT_EQ(rows.RemoveEmployee("E10"), 1);
    EXPECT_TRUE(rows.Remove("e1", "C"));
    EXPECT_FALSE(rows.Remove("e1", "C"));

    std::vector<std::string> written;
    rows.ForEachMade([&](const WorkRow& r) { written.push_back(r.Text("EMPCODE")); });
    // Rows come in the order Add made them, removed ones gone and the renamed E9 still first; the
    // row's EMPCODE keeps all 13 characters it was set with, unlike its key.
    EXPECT_EQ(written, (std::vector<std::string>{"E11", "E123456789012"}));
}

TEST(WorkRow, StoresWhatWasSetAsTheTableWouldAndRefusesTheWrongKind)
{
    WorkRow r(Layout());
    r.SetText("TYPE", "");
    r.SetMoney("BONUS", C("12.34567"));
    EXPECT_TRUE(r.StoredValue(0).isNull());  // never set
    EXPECT_TRUE(r.StoredValue(1).isNull());  // an empty text
    // Currency is kept to four decimals: 12.34567 is stored as 12.3457.
    EXPECT_EQ(r.StoredValue(2).asCurrency(), C("12.3457"));
    // Money into a text column, or text out of a currency column, throws instead of converting.
    EXPECT_THROW(r.SetMoney("TYPE", C("1")), db::Error);
    EXPECT_THROW(r.Text("BONUS"), db::Error);
    EXPECT_THROW(r.Money("NO_SUCH_COLUMN"), db::Error);

    // A column looked up once is the column of that name, whatever the case;
    // one the table lacks fails at its use, as the name does.
    const computation::ColumnRef bonus = r.Layout().Ref("bonus"), none = r.Layout().Ref("NO_SUCH_COLUMN");
    r.AddMoney(bonus, C("1"));
    // AddMoney adds to the stored amount: 12.3457 + 1 = 13.3457.
    EXPECT_EQ(r.Money("BONUS"), C("13.3457"));
    EXPECT_THROW(r.SetText(bonus, "x"), db::Error);
    try {
        r.AddMoney(none, C("1"));
        ADD_FAILURE() << "a column the table lacks was used";
    } catch (const db::Error& e) {
        // The message names the column as written and the layout name given in Layout.
        EXPECT_STREQ(e.what(), "Field 'NO_SUCH_COLUMN' not found in IR8AR");
    }
}

// Each test gets a fresh company database whose IRDX8A holds three 2013 records: E1 under REC_ID
// "O", E2 under "A" and E4 under "P".
class AppendixRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_db::Connect(conn, dir.path());
        shell::CreateCompanyTables(conn);
        conn.Execute("INSERT INTO IRDX8A (EMPCODE, \"YEAR\", REC_ID, REMARK, TEL) VALUES ('E1', '2013', 'O', 'MINE', 10)");
        conn.Execute("INSERT INTO IRDX8A (EMPCODE, \"YEAR\", REC_ID, FUND_PAID_EMPLOYER) VALUES ('E2', '2013', 'A', 70)");
        conn.Execute("INSERT INTO IRDX8A (EMPCODE, \"YEAR\", REC_ID, FUND_PAID_EMPLOYER) VALUES ('E4', '2013', 'P', 90)");
        // The table is opened on its PRIMARY index before records is reset, since records works
        // through it.
        table.SetIndexName("PRIMARY");
        table.Open();
        // Year 2013 and batch "O" decide what Find sees and the REC_ID new records get; the
        // removal test reads E5 back under REC_ID 'O'.
        records.Reset("2013", "O", {"E1"});
    }
    // Returns the first column of the first row only.
    db::Value Scalar(const std::string& sql)
    {
        db::Query q(conn);
        q.SetSql(sql);
        q.Open();
        return q.Fields(0).AsValue();
    }
    void Write()
    {
        // Write runs inside a transaction on the same connection and takes effect only with the
        // commit.
        db::TransactionScope tx(conn);
        records.Write(conn);
        tx.Commit();
    }

    testing_db::TempDb dir;
    db::Connection conn;
    // Members are built in declaration order: folder, connection, the table over it, then records
    // over the table, so each exists before the next uses it.
    db::Table table{conn, "IRDX8A"};
    AppendixRecords records{table};
};

TEST_F(AppendixRecordsTest, ChangesReadBackAndOnlyTheColumnsSetAreWritten)
{
    ASSERT_TRUE(records.Find("E1"));
    // The 10 comes from the seeded row.
    EXPECT_EQ(records.Money("TEL"), C("10"));
    records.SetMoney("TEL", C("25.5"));
    // PAGER was never stored for E1, yet it can be set and is written.
    records.SetMoney("PAGER", C("3"));
    EXPECT_FALSE(records.Find("E3"));
    // FindOrAppend makes an empty record for E3 and makes it current, so DRIVER lands on E3.
    records.FindOrAppend("E3");
    records.SetMoney("DRIVER", C("700"));
    // An unset amount on the new record reads as zero.
    EXPECT_EQ(records.Money("TEL"), Currency());
    ASSERT_TRUE(records.Find("E1"));
    EXPECT_EQ(records.Money("TEL"), C("25.5"));
    EXPECT_EQ(records.Text("REMARK"), "MINE");
    // Counts records, not columns: E1 with two columns set and E3 make 2.
    EXPECT_EQ(records.ChangedCount(), 2u);

    // Meanwhile another user edits E1's remark and adds E3's record himself.
    conn.Execute("UPDATE IRDX8A SET REMARK = 'HIS' WHERE EMPCODE = 'E1'");
    // The same key now exists in the table while the run still holds E3 as its own new record.
    conn.Execute("INSERT INTO IRDX8A (EMPCODE, \"YEAR\", REC_ID, REMARK) VALUES ('E3', '2013', 'O', 'HIS TOO')");
    Write();

    // The run never set REMARK, so the other user's value survives the write.
    EXPECT_EQ(Scalar("SELECT REMARK FROM IRDX8A WHERE EMPCODE = 'E1'").asString(FieldType::Text), "HIS");
    EXPECT_EQ(Scalar("SELECT TEL FROM IRDX8A WHERE EMPCODE = 'E1'").asCurrency(), C("25.5"));
    EXPECT_EQ(Scalar("SELECT PAGER FROM IRDX8A WHERE EMPCODE = 'E1'").asCurrency(), C("3"));
    // The run's E3 record lands on the row inserted meanwhile instead of adding a second one,
    // keeping his REMARK and adding the run's DRIVER.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM IRDX8A WHERE EMPCODE = 'E3'").asInteger(), 1);
    EXPECT_EQ(Scalar("SELECT REMARK FROM IRDX8A WHERE EMPCODE = 'E3'").asString(FieldType::Text), "HIS TOO");
    EXPECT_EQ(Scalar("SELECT DRIVER FROM IRDX8A WHERE EMPCODE = 'E3'").asCurrency(), C("700"));
}

TEST_F(AppendixRecordsTest, ARecordMadeByTheRunIsAddedAndOneRemovedMeanwhileStaysRemoved)
{
    ASSERT_TRUE(records.Find("E1"));
    records.SetMoney("TEL", C("1"));
    records.FindOrAppend("E5");
    records.SetMoney("FUND_PAID_EMPLOYER", C("40"));
    conn.Execute("DELETE FROM IRDX8A WHERE EMPCODE = 'E1'");
    Write();
    // A change to a record deleted meanwhile does not bring the row back.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM IRDX8A WHERE EMPCODE = 'E1'").asInteger(), 0);
    EXPECT_EQ(Scalar("SELECT FUND_PAID_EMPLOYER FROM IRDX8A WHERE EMPCODE = 'E5' AND REC_ID = 'O'").asCurrency(),
              C("40"));
}

TEST_F(AppendixRecordsTest, TheFirstRecordOfAnyBatchComesInKeyOrderWithTheRunsOwn)
{
    // E2 has only an amended record: it is read, never changed.
    ASSERT_TRUE(records.FindAnyBatch("E2"));
    // 70 is E2's stored batch "A" amount.
    EXPECT_EQ(records.Money("FUND_PAID_EMPLOYER"), C("70"));
    // A record of another batch can be read through FindAnyBatch but not changed.
    EXPECT_THROW(records.SetMoney("TEL", C("1")), db::Error);
    // E4's stored record of batch "P" sorts after the one the run made of batch "O".
    records.FindOrAppend("E4");
    records.SetMoney("FUND_PAID_EMPLOYER", C("12"));
    // Batch "O" sorts before "P", so the first record found for E4 is the run's new one with 12,
    // not the stored 90.
    ASSERT_TRUE(records.FindAnyBatch("E4"));
    EXPECT_EQ(records.Money("FUND_PAID_EMPLOYER"), C("12"));
    // E1's own record carries the run's change.
    ASSERT_TRUE(records.Find("E1"));
    records.SetMoney("FUND_PAID_EMPLOYER", C("5"));
    ASSERT_TRUE(records.FindAnyBatch("E1"));
    // FindAnyBatch sees the unwritten 5 on E1's own record, not the stored value.
    EXPECT_EQ(records.Money("FUND_PAID_EMPLOYER"), C("5"));
    // E9 has no record in any batch.
    EXPECT_FALSE(records.FindAnyBatch("E9"));
}

}  // namespace
