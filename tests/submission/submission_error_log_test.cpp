// The error log of the tax-file writers on a company database of its own:
// each user's messages kept apart, in order, and the run's flags.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "../platform/test_db.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "shell/data_root.h"
#include "submission/error_log.h"

using namespace submission;
using Msgs = std::vector<std::string>;

namespace {

class SubmissionErrorLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_db::Connect(c, dir.path(), true);
        shell::CreateCompanyTables(c);
    }

    testing_db::TempDb dir;
    db::Connection c;
    WriterFlags flagsA, flagsB;
};

}  // namespace

TEST_F(SubmissionErrorLog, UsersKeepTheirOwnRowsInOrder)
{
    ErrorLog a(c, "CLERK1", flagsA), b(c, "CLERK2", flagsB);
    a.LogGenError("Undefined Company Type!");
    b.LogGenError("Employee E9 Name cannot be blank !");
    a.LogGenError("Employee No E1 Sex cannot be blank !");
    a.LogGenError("Employee E1 DOB cannot be blank!");

    EXPECT_EQ(a.Messages(), (Msgs{"Undefined Company Type!", "Employee No E1 Sex cannot be blank !",
                                  "Employee E1 DOB cannot be blank!"}));
    EXPECT_EQ(b.Messages(), (Msgs{"Employee E9 Name cannot be blank !"}));
    EXPECT_TRUE(flagsA.GenErrorLogged);
    EXPECT_TRUE(flagsB.GenErrorLogged);

    // A new run of one user clears his rows only.
    a.ClearUserRows();
    EXPECT_TRUE(a.Messages().empty());
    EXPECT_FALSE(a.HasEntries());
    EXPECT_EQ(b.Messages(), (Msgs{"Employee E9 Name cannot be blank !"}));
    EXPECT_TRUE(b.HasEntries());

    // A user whose ID is a prefix of another's is another user.
    WriterFlags flagsC;
    ErrorLog prefix(c, "CLERK", flagsC);
    EXPECT_FALSE(prefix.HasEntries());
    prefix.ClearUserRows();
    EXPECT_TRUE(b.HasEntries());
}

TEST_F(SubmissionErrorLog, FlagsOfARun)
{
    flagsA = WriterFlags{true, true, true, true};
    flagsA.ResetForRun();
    EXPECT_FALSE(flagsA.GenStopped);
    EXPECT_FALSE(flagsA.GenErrorLogged);
    EXPECT_TRUE(flagsA.IR8SWritten);  // cleared by the run before its file, not here
    EXPECT_TRUE(flagsA.Appendix8ANeeded);

    ErrorLog a(c, "CLERK1", flagsA);
    a.ClearUserRows();
    EXPECT_FALSE(flagsA.GenErrorLogged);
    a.LogGenError("Invalid blank commission indicator!");
    EXPECT_TRUE(flagsA.GenErrorLogged);
}

TEST_F(SubmissionErrorLog, LongMessagesAreCutToTheColumn)
{
    ErrorLog a(c, "CLERK1", flagsA);
    std::string m = std::string(254, 'X') + "\xC3\xA9" + "TAIL";  // a two-byte character across the 255th byte
    a.LogGenError(m);
    a.LogGenError(std::string(300, 'Y'));
    EXPECT_EQ(a.Messages(), (Msgs{std::string(254, 'X'), std::string(255, 'Y')}));
}

TEST_F(SubmissionErrorLog, RecordLinesLogThroughTheSink)
{
    ErrorLog a(c, "CLERK1", flagsA);
    RecordLine header(a.Sink(), "");
    header.Add("0").Add(PayerIdField("1234567890123"), kPayerIdLabel);
    RecordLine detail(a.Sink(), "Employee E1");
    detail.Add(DateField(core::Date(), DateNeed::Required), "DOB");
    EXPECT_EQ(a.Messages(),
              (Msgs{" Yayer id : 1234567890123 exceeds the Max length 12 chars", "Employee E1 DOB cannot be blank!"}));
    EXPECT_TRUE(flagsA.GenErrorLogged);
}

TEST_F(SubmissionErrorLog, FailuresAreThrownAndStillMarkTheRun)
{
    EXPECT_THROW(ErrorLog(c, "", flagsA), std::invalid_argument);

    ErrorLog a(c, "CLERK1", flagsA);
    c.Execute("DROP TABLE ERRORLOG");
    EXPECT_THROW(a.LogGenError("Undefined Company Type!"), db::Error);
    EXPECT_TRUE(flagsA.GenErrorLogged);
}

// Hold mode: a run that logs while a read of its connection is unfinished
// writes nothing then; its messages and the removal of its user's old rows
// come in one transaction once the read is done, while another connection
// has written meanwhile.
TEST_F(SubmissionErrorLog, HeldMessagesAreWrittenTogetherOnceTheRunsReadIsDone)
{
    ErrorLog a(c, "CLERK1", flagsA), b(c, "CLERK2", flagsB);
    a.LogGenError("last run's message");
    b.LogGenError("CLERK2's message");
    db::Connection other;
    testing_db::Connect(other, dir.path(), false);

    a.Hold();
    db::Query walk(c);
    walk.SetSql("SELECT MSG FROM ERRORLOG");
    walk.Open();  // a read under way
    other.Execute("INSERT INTO ERRORLOG (USERID, MSG) VALUES ('CLERK2', 'written meanwhile')");
    a.LogGenError("Employee E1 DOB cannot be blank!");
    a.LogGenError("Employee No E1 Sex cannot be blank !");
    EXPECT_TRUE(flagsA.GenErrorLogged);
    EXPECT_EQ(a.Messages(), (Msgs{"Employee E1 DOB cannot be blank!", "Employee No E1 Sex cannot be blank !"}));
    walk.Close();

    ErrorLog reader(c, "CLERK1", flagsB);
    EXPECT_EQ(reader.Messages(), Msgs{"last run's message"});  // nothing written while held
    a.Flush();
    EXPECT_FALSE(a.Holding());
    EXPECT_EQ(reader.Messages(), (Msgs{"Employee E1 DOB cannot be blank!", "Employee No E1 Sex cannot be blank !"}));
    EXPECT_EQ(b.Messages(), (Msgs{"CLERK2's message", "written meanwhile"}));
}

TEST_F(SubmissionErrorLog, AFlushThatFailsKeepsTheMessagesAndTheOldRows)
{
    ErrorLog a(c, "CLERK1", flagsA);
    a.LogGenError("last run's message");
    a.Hold();
    a.LogGenError("this run's message");
    testing_db::RefuseInserts(c, "ERRORLOG", "the log is full");
    EXPECT_THROW(a.Flush(), db::Error);
    EXPECT_TRUE(a.Holding());
    EXPECT_EQ(a.Held(), Msgs{"this run's message"});
    ErrorLog reader(c, "CLERK1", flagsB);
    EXPECT_EQ(reader.Messages(), Msgs{"last run's message"});

    // Dropped (a stopped run): the old rows go all the same, nothing new is written.
    a.DropHeld();
    EXPECT_FALSE(a.Holding());
    EXPECT_TRUE(reader.Messages().empty());
}

// While a file is written its messages start with the file's name (without the
// folder), also in hold mode; the name before comes back after it; messages of
// no file stay as they are. The name counts toward the column's 255.
TEST_F(SubmissionErrorLog, MessagesNameTheFileTheyWereMetIn)
{
    ErrorLog a(c, "CLERK1", flagsA);
    {
        const ErrorLogFile ir8a(a, "/home/u/ZEMRAWARE/QV5/IRAS/DEMO_IR8A.txt");
        a.LogGenError("Employee E1 DOB cannot be blank!");
        a.LogGenError(std::string(300, 'X'));
        {
            const ErrorLogFile none(a, "");
            a.LogGenError("The IR8S file /x/IR8S.txt was not written: disk full");
        }
        a.LogGenError("Employee E2 DOB cannot be blank!");
    }
    a.LogGenError("Undefined Company Type!");
    const std::string prefix = "DEMO_IR8A.txt: ";
    EXPECT_EQ(a.Messages(), (Msgs{prefix + "Employee E1 DOB cannot be blank!",
                                  prefix + std::string(255 - prefix.size(), 'X'),
                                  "The IR8S file /x/IR8S.txt was not written: disk full",
                                  prefix + "Employee E2 DOB cannot be blank!", "Undefined Company Type!"}));

    // Held messages are named as they are logged.
    a.Hold();
    {
        const ErrorLogFile ir8s(a, "DEMO_IR8S.txt");
        a.LogGenError("Employee E1 DOB cannot be blank!");
    }
    a.LogGenError("after the files");
    a.Flush();
    EXPECT_EQ(a.Messages(), (Msgs{"DEMO_IR8S.txt: Employee E1 DOB cannot be blank!", "after the files"}));
}
