// The Income Tax Format run as a whole: the error log and what a run with
// messages leaves behind, failures, the employee limit, the zero submission,
// the Appendix 8B names, and one run over the real IR8A build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "computation/data_module3.h"
#include "tests/support/ir8a_fixture.h"
#include "tests/support/itf_fixture.h"
#include "platform/db/query.h"
#include "shell/signin_state.h"
#include "tests/support/child_process.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using namespace itf_test;

std::string At(const std::string& line, int from, int width) { return line.substr(from - 1, width); }

void Touch(const std::string& path) { std::ofstream(path) << "left by an earlier run"; }

class ItfRun : public ItfFixture {
protected:
    submission::IncomeTaxFormatOptions WithSupplement() const
    {
        auto o = Options();
        o.writeSupplement = true;
        return o;
    }
    std::vector<std::string> LogRows(const std::string& user)
    {
        db::Query q(conn);
        q.SetSql("SELECT MSG FROM ERRORLOG WHERE USERID = :U ORDER BY rowid");
        q.ParamByName("U").SetAsString(user);
        std::vector<std::string> out;
        for (q.Open(); !q.Eof(); q.Next()) out.push_back(q.Fields(0).AsString());
        return out;
    }
};

TEST_F(ItfRun, ADirtyCompanyGetsItsMessagesInTheLogAndNoFileIsLeft)
{
    Exec("UPDATE IR8APARA SET AUTHORISED_PERSON = NULL");
    Exec("UPDATE EMPLOYEE SET SEX = NULL WHERE EMP_NO = 'E02'");
    Exec("UPDATE EMPLOYEE SET POSTAL_CODE = '5601' WHERE EMP_NO = 'E01'");
    // A file of the same name from an earlier run must not pass for this run's.
    Touch(Options().ir8aFile);

    const RunResult r = Run(WithSupplement());
    EXPECT_EQ(r.outcome, run::Result::ErrorsLogged);
    // Each line names the file it was met in: the same fault is met in every file.
    const std::string ir8a = "HTL_IRAS_IR8A_2014.TXT: ", ir8s = "HTL_IRAS_IR8S_2014.TXT: ",
                      a8a = "HTL_IRAS_APP8A_2014.TXT: ", supp = "HTL_IRAS_SUPP_2014.TXT: ";
    const std::string noPerson = "Authorised person cannot be blank ! Please specify authorised person in Parameter Setup.";
    const std::vector<std::string> expected{
        // Stored text is right-trimmed: the messages' trailing blank does not survive the table.
        ir8a + noPerson,
        ir8a + "Employee No E01 Postal code must be 6 digits lengths!",
        ir8a + "Employee No E02 Sex cannot be blank !",
        // The IR8S and Appendix 8A headers check the authorised person too,
        // whether or not their files end up kept.
        ir8s + noPerson,
        a8a + noPerson,
        // The Supplement's header, then its detail.
        supp + noPerson,
        supp + "Employee No E01 Postal code must be 6 digits lengths!",
    };
    EXPECT_EQ(r.log, expected);
    EXPECT_EQ(LogRows(kUser), expected);
    EXPECT_TRUE(r.errorLogged);
    EXPECT_TRUE(FilesLeft().empty());
}

TEST_F(ItfRun, EachRunStartsTheUsersLogAfreshAndLeavesOtherUsersDataAlone)
{
    Insert(conn, "ERRORLOG", {{"USERID", T(kUser)}, {"MSG", T("from the last run")}});
    Insert(conn, "ERRORLOG", {{"USERID", T("U2")}, {"MSG", T("another user's message")}});
    Insert(conn, "IRAS_ADDR", {{"POSTAL_CODE", T("123456")}});

    EXPECT_EQ(Run(Options()).outcome, run::Result::Completed);
    EXPECT_EQ(LogRows(kUser), std::vector<std::string>{});
    EXPECT_EQ(LogRows("U2"), std::vector<std::string>{"another user's message"});
    EXPECT_EQ(db::Query(conn).FieldCount(), 0);  // (a query is only a handle until opened)
    db::Query q(conn);
    q.SetSql("SELECT POSTAL_CODE FROM IRAS_ADDR");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), "123456");
}

TEST_F(ItfRun, AnAmountTooWideIsCutLoggedAndTheFilesAreNotKept)
{
    Exec("UPDATE IR8AR SET GROSSWAGE = 1234567890 WHERE EMPCODE = 'E01' AND TYPE = 'C' AND USERID = 'U1'");
    const RunResult r = Run(Options());
    EXPECT_EQ(r.outcome, run::Result::ErrorsLogged);
    EXPECT_EQ(r.log, (std::vector<std::string>{
                         "HTL_IRAS_IR8A_2014.TXT: Employee E01 Amount : 1234579090 exceeds the Max length 9 chars",
                         "HTL_IRAS_IR8A_2014.TXT: Employee E01 Salary : 1234567890 exceeds the Max length 9 chars"}));
    EXPECT_TRUE(FilesLeft().empty());
}

TEST_F(ItfRun, ANameInAnyScriptIsUpperCasedOrEachCharacterItCannotCarryIsLogged)
{
    // Accented Latin letters are written upper-cased, in the file's code page.
    // An address line wraps at 29 characters, not bytes: 29 characters, 32 bytes.
    Exec("UPDATE EMPLOYEE SET EMP_NAME = 'Jos\xC3\xA9 M\xC3\xBCller', "
         "ADDR1 = 'Rue de l''\xC3\x89glise Th\xC3\xA9r\xC3\xA8se 12345', ADDR2 = NULL, ADDR3 = NULL WHERE EMP_NO = 'E02'");
    ASSERT_EQ(Run(Options()).outcome, run::Result::Completed);
    const std::string file = ReadFile(Options().ir8aFile);
    EXPECT_NE(file.find("JOS\xC9 M\xDCLLER  "), std::string::npos);
    EXPECT_NE(file.find("RUE DE L'\xC9GLISE TH\xC9R\xC8SE 12345 "), std::string::npos);

    // A Chinese name has no letters in it: each character is logged, the files are not kept.
    Exec("UPDATE EMPLOYEE SET EMP_NAME = '\xE9\x99\x88\xE5\xA4\xA7\xE6\x96\x87' WHERE EMP_NO = 'E01'");
    const RunResult r = Run(Options());
    EXPECT_EQ(r.outcome, run::Result::ErrorsLogged);
    for (const char* ch : {"\xE9\x99\x88 (U+9648)", "\xE5\xA4\xA7 (U+5927)", "\xE6\x96\x87 (U+6587)"}) {
        const std::string msg = std::string("HTL_IRAS_IR8A_2014.TXT: Employee E01 Name : the character ") + ch +
                                " cannot be written in the submission file";
        EXPECT_NE(std::find(r.log.begin(), r.log.end(), msg), r.log.end()) << msg;
    }
    EXPECT_TRUE(FilesLeft().empty());
}

// A file holds 9,999 employees. Those the employer paid in the year are
// counted before the build, which would run long for nothing; the run's own
// employee list is counted again after it, for rows the build made from
// other figures.
TEST_F(ItfRun, MoreThan9999EmployeesAreRefusedBeforeAnyFileIsWritten)
{
    {
        db::TransactionScope tx(conn);
        for (int i = 0; i < 10000; ++i) {
            const std::string no = "X" + std::to_string(10000 + i);
            const std::vector<std::pair<std::string, db::Value>> p{{"N", db::Value::Text(no)}};
            conn.Execute("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, NEW_IC, SEX, DOB, NATIONAL_CODE) "
                         "VALUES (:N, 'Temp', 'S1234567D', 'M', '1990-01-01', 'SG')", p);
            conn.Execute("INSERT INTO EMPSERV (EMP_NO, USERID, OCCUPATION) VALUES (:N, 'U1', 'CLK')", p);
            conn.Execute("INSERT INTO IR8AR (USERID, EMPCODE, TYPE) VALUES ('U1', :N, 'C')", p);
            conn.Execute("INSERT INTO P_HTRX (PERIOD, CYCLE, EMPCODE, BASIC) VALUES ('201306', 'E', :N, 1000)", p);
        }
        tx.Commit();
    }
    Touch(Options().ir8aFile);
    const std::string message =
        "The maximum number of employees in one submission is 9999: no file has been written.";
    struct Step {
        const char* what;
        const char* sql;  // applied before the run
        bool refused;
        bool built;
    } steps[] = {
        {"10,000 paid in the year: refused before the build", "", true, false},
        {"9,994 paid, but 10,005 with work rows: refused after the build",
         "DELETE FROM P_HTRX WHERE EMPCODE IN ('X10000','X10001','X10002','X10003','X10004','X10005')", true, true},
        {"9,999 with work rows: written",
         "DELETE FROM IR8AR WHERE EMPCODE IN ('X10000','X10001','X10002','X10003','X10004','X10005')", false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (*step.sql) Exec(step.sql);
        ui::ScriptedDialogs asked;
        ui::ScopedDialogs scoped(asked);
        asked.Reply(ui::Answer::Ok);
        bool built = false;
        submission::IncomeTaxFormatRun run(conn, state, WithSupplement(), reporter);
        run.SetBuildStep([&](computation::TDataModule3&, const computation::BuildOptions&) {
            built = true;
            return computation::BuildResult::Completed;
        });
        const submission::IncomeTaxFormatOutcome out = run.GenerateTextFiles();
        EXPECT_EQ(built, step.built);
        if (step.refused) {
            EXPECT_EQ(out.outcome, run::Result::Refused);
            EXPECT_EQ(asked.texts(), std::vector<QString>{QString::fromStdString(message)});
            EXPECT_EQ(asked.asked().front().icon, ui::Icon::Error);
            EXPECT_EQ(run.ErrorListing(), std::vector<std::string>{message});
            EXPECT_EQ(out.message.rfind(message, 0), 0u);
            // Nothing written: the earlier run's file is not this run's to remove.
            EXPECT_EQ(FilesLeft().size(), 1u);
        } else {
            EXPECT_NE(out.outcome, run::Result::Refused);
        }
    }
}

TEST_F(ItfRun, AFileThatCannotBeCreatedFailsTheRunWhichLogsItAndKeepsNoFile)
{
    auto o = WithSupplement();
    o.supplementFile = dir.folder() + "/no such folder/SUPP.TXT";
    const RunResult r = Run(o);
    EXPECT_EQ(r.outcome, run::Result::Failed);
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_EQ(r.log[0].rfind("The submission files were not written: Cannot create the file ", 0), 0u) << r.log[0];
    // The IR8A file was complete, but the run failed: it goes with the rest.
    EXPECT_TRUE(FilesLeft().empty());
    ASSERT_EQ(boxes.asked().size(), 2u);  // E05's box, then the failure
    EXPECT_EQ(boxes.asked()[1].icon, ui::Icon::Error);
}

TEST_F(ItfRun, AnErrorInTheMiddleOfAFileLeavesNeitherThePartialNorTheTemporaryFile)
{
    struct FailingView : testing_run::RecordingReporter {
        using RecordingReporter::RecordingReporter;
        bool StepProgress() override
        {
            if (++steps == 2) throw std::runtime_error("the disk is full");
            return true;
        }
    } view{reporter};
    const RunResult r = Run(Options(), &view);
    EXPECT_EQ(r.outcome, run::Result::Failed);
    EXPECT_EQ(r.log, std::vector<std::string>{"The submission files were not written: the disk is full"});
    EXPECT_EQ(boxes.texts(), std::vector<QString>{"the disk is full"});
    EXPECT_TRUE(FilesLeft().empty());
}

// The IR8A records made in batches on helper threads: the same file, and each
// employee's messages (the occupation's included) and the window's notes in
// the list's order, whichever batch made them; a stop in the middle of a
// batch keeps nothing.
TEST_F(ItfRun, RecordsMadeOnSeveralThreadsGiveTheSameFileAndTheMessagesInTheListsOrder)
{
    auto runWith = [&](int threads, int perBatch, testing_run::RecordingReporter* view = nullptr) {
        configure = [threads, perBatch](submission::IncomeTaxFormatRun& r) { r.SetRecordBatches(threads, perBatch); };
        return Run(Options(), view);
    };
    const std::string ir8a = Options().ir8aFile;
    testing_run::RecordingReporter alone(reporter);
    ASSERT_EQ(runWith(1, 1024, &alone).outcome, run::Result::Completed);
    const std::string file = ReadFile(ir8a);
    // Batches of one to three records on two or three threads; E05, who has
    // no IR8A record, goes with the batch of E04.
    for (const auto& [threads, perBatch] : {std::pair{3, 1}, std::pair{3, 2}, std::pair{2, 3}}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(perBatch) + " records a batch");
        testing_run::RecordingReporter view(reporter);
        ASSERT_EQ(runWith(threads, perBatch, &view).outcome, run::Result::Completed);
        EXPECT_EQ(ReadFile(ir8a), file);
        EXPECT_EQ(view.Texts(), alone.Texts());
    }

    Exec("UPDATE EMPLOYEE SET SEX = NULL WHERE EMP_NO IN ('E01', 'E03')");
    Exec("UPDATE EMPSERV SET OCCUPATION = 'ZZZ' WHERE EMP_NO = 'E04' AND USERID = 'U1'");
    const RunResult one = runWith(1, 1024);
    ASSERT_EQ(one.outcome, run::Result::ErrorsLogged);
    std::vector<std::string> ir8aLines;
    for (const std::string& m : one.log)
        if (m.rfind("HTL_IRAS_IR8A_2014.TXT: ", 0) == 0) ir8aLines.push_back(m);
    EXPECT_EQ(ir8aLines, (std::vector<std::string>{
                             "HTL_IRAS_IR8A_2014.TXT: Employee No E01 Sex cannot be blank !",
                             "HTL_IRAS_IR8A_2014.TXT: Employee No E03 Sex cannot be blank !",
                             "HTL_IRAS_IR8A_2014.TXT: Employee E04 Occupation description cannot be blank!"}));
    for (const auto& [threads, perBatch] : {std::pair{3, 1}, std::pair{2, 3}}) {
        const RunResult many = runWith(threads, perBatch);
        EXPECT_EQ(many.outcome, run::Result::ErrorsLogged);
        EXPECT_EQ(many.log, one.log) << threads << " threads, " << perBatch << " records a batch";
    }

    // Stopped at E03, the first of the batch E03 to E05, made ahead: nothing
    // is kept and nothing after E01 is logged.
    Touch(ir8a);
    testing_run::RecordingReporter stopper(reporter);
    stopper.StopAtStep(3);
    boxes.Reply(ui::Answer::Yes);
    const RunResult stopped = runWith(3, 2, &stopper);
    EXPECT_EQ(stopped.outcome, run::Result::Stopped);
    EXPECT_EQ(stopped.log, std::vector<std::string>{"HTL_IRAS_IR8A_2014.TXT: Employee No E01 Sex cannot be blank !"});
    EXPECT_EQ(ReadFile(ir8a), "left by an earlier run");
}

TEST_F(ItfRun, ABuildThatDoesNotCompleteWritesNoFileAndOnlyAFailedOneIsLogged)
{
    struct Case {
        computation::BuildResult build;
        run::Result outcome;
        std::vector<std::string> log;
    } cases[] = {
        {computation::BuildResult::Stopped, run::Result::Stopped, {}},
        {computation::BuildResult::Failed, run::Result::Failed,
         {"The submission files were not written: the IR8A build did not complete."}},
    };
    for (const Case& c : cases) {
        Touch(Options().ir8aFile);
        submission::IncomeTaxFormatRun run(conn, state, Options(), reporter);
        run.SetBuildStep([&](computation::TDataModule3&, const computation::BuildOptions&) { return c.build; });
        const submission::IncomeTaxFormatOutcome out = run.GenerateTextFiles();
        EXPECT_EQ(out.outcome, c.outcome);
        EXPECT_EQ(run.ErrorListing(), c.log);
        // What the user is told says nothing was kept, whoever stopped it.
        EXPECT_NE(out.message.find("no submission file was kept"), std::string::npos) << out.message;
        if (c.outcome == run::Result::Stopped) { EXPECT_EQ(run.FinalText(), "User cancels the process...."); }
        // Neither wrote a file, so the earlier run's file stays.
        EXPECT_EQ(FilesLeft().size(), 1u);
    }
}

// The additional records are read while the list is read: a read that fails
// there still fails the run, once, and keeps nothing.
TEST_F(ItfRun, AnAdditionalRecordsReadThatFailsBesideTheListsFailsTheRunAndKeepsNothing)
{
    Touch(Options().ir8aFile);
    Exec("ALTER TABLE IRDX8A RENAME TO IRDX8A_GONE");
    const RunResult r = Run(Options());
    EXPECT_EQ(r.outcome, run::Result::Failed);
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_EQ(r.log[0].rfind("The submission files were not written: ", 0), 0u) << r.log[0];
    // The earlier run's file stays: this run wrote none.
    EXPECT_EQ(FilesLeft().size(), 1u);
}

TEST_F(ItfRun, AZeroSubmissionReadsNoAdditionalRecordAndTakesTheTaxBorneFlagFromTheParameters)
{
    Exec("UPDATE IR8APARA SET INCOME_TAX = 'T'");
    Exec("UPDATE IR8AR SET GRATUITY2 = 0 WHERE EMPCODE = 'E03'");
    auto o = Options();
    o.zeroSubmission = true;
    ASSERT_EQ(Run(o).outcome, run::Result::Completed);
    const std::vector<std::string> l = Records(ReadFile(o.ir8aFile));
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(At(l[1], 305, 5), "00000");   // E01 insurance
    EXPECT_EQ(At(l[1], 384, 1), "F");       // E01 income tax borne, from IR8APARA
    EXPECT_EQ(At(l[3], 384, 1), "F");       // E03's own "P" is not read
    EXPECT_EQ(At(l[3], 387, 9), "N        ");  // no approval, no approval date
    EXPECT_EQ(At(l[3], 494, 22), std::string(22, '0'));  // accrued benefits
    EXPECT_EQ(At(l[3], 629, 60), std::string(60, ' '));  // retirement fund name
    EXPECT_EQ(At(l[4], 355, 9), "000000000");  // E04 exempt income
    EXPECT_EQ(At(l[4], 383, 1), " ");          // section 45
    EXPECT_EQ(At(l[4], 398, 1), " ");          // exempt indicator
}

// The Supplement reads the additional records also in a zero submission,
// whose IR8A file reads none: its file is the one a plain run writes.
TEST_F(ItfRun, AZeroSubmissionsSupplementStillCarriesTheAdditionalRecords)
{
    // E03's gratuity would ask for a benefit-in-kind record a zero submission does not read.
    Exec("UPDATE IR8AR SET GRATUITY2 = 0 WHERE EMPCODE = 'E03'");
    auto o = WithSupplement();
    ASSERT_EQ(Run(o).outcome, run::Result::Completed);
    const std::string plain = ReadFile(o.supplementFile);
    o.zeroSubmission = true;
    ASSERT_EQ(Run(o).outcome, run::Result::Completed);
    const std::vector<std::string> l = Records(ReadFile(o.supplementFile));
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(At(l[1], 383, 1), "N");  // E01's section 45, from his additional record
    EXPECT_EQ(ReadFile(o.supplementFile), plain);
}

// A run in a process of its own, on its own connection, that stops at the

// Any work row of the user with a value in kind asks for the Appendix 8A
// file, also one of a type the run does not write (a last-year row without
// the Supplement): wanted, it gets no detail and is not kept. Another user's
// row never counts.
TEST_F(ItfRun, AnyOfTheUsersWorkRowsWithAValueInKindAsksForTheAppendix8AFile)
{
    struct Case {
        const char* benefitOn;  // the only row with a value in kind
        const char* caption;
    };
    const Case cases[] = {
        {"USERID = 'U1' AND EMPCODE = 'E05' AND TYPE = 'L'", "Total AP8A Employee Count : 0"},
        {"USERID = 'U1' AND EMPCODE = 'E01' AND TYPE = 'L'", "Total AP8A Employee Count : 0"},
        {"USERID = 'U2'", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.benefitOn);
        Exec("UPDATE IR8AR SET VALUEINKIND = 0");
        Exec(std::string("UPDATE IR8AR SET VALUEINKIND = 10 WHERE ") + c.benefitOn);
        const RunResult r = Run(Options());
        ASSERT_EQ(r.outcome, run::Result::Completed);
        EXPECT_EQ(r.counts.appendix8a, c.caption);
        EXPECT_FALSE(std::filesystem::exists(Options().appendix8aFile));
    }
}
// n-th employee (over all its files) until the parent lets it go on or kills it.
class PausedRun {
public:
    PausedRun(const std::string& path, const shell::TSignInState& state,
              const submission::IncomeTaxFormatOptions& options, int pauseAt)
        : child_([&, path, state, options, pauseAt](const test_support::ChildProcess::Side& side) {
              ui::QtReporter reporter(nullptr);
              struct View : testing_run::RecordingReporter {
                  using RecordingReporter::RecordingReporter;
                  const test_support::ChildProcess::Side* side = nullptr;
                  int pauseAt = 0;
                  bool StepProgress() override
                  {
                      if (++steps == pauseAt) {
                          side->Tell('p');
                          side->Await();
                      }
                      return true;
                  }
              } view{reporter};
              view.side = &side;
              view.pauseAt = pauseAt;
              db::Connection c;
              testing_db::Connect(c, path, false);
              shell::TSignInState st = state;
              submission::IncomeTaxFormatRun run(c, st, options, view);
              run.SetBuildStep(KeepWorkRows());
              return run.GenerateTextFiles().outcome == run::Result::Completed ? 0 : 1;
          })
    {
    }
    // True once the run stands at its employee.
    bool Paused() { return child_.Hear() == 'p'; }
    void Kill() { child_.Kill(); }
    int Finish()
    {
        child_.Tell('c');
        return child_.Wait();
    }

private:
    test_support::ChildProcess child_;
};

TEST_F(ItfRun, AKilledRunLeavesTheEarlierFilesWholeAndTheNextRunRemovesItsLeftoversButNotALiveRunsFiles)
{
    ASSERT_EQ(Run(Options()).outcome, run::Result::Completed);
    std::map<std::string, std::string> earlier;
    for (const std::string& n : FilesLeft()) earlier[n] = ReadFile(Out(n));
    ASSERT_GE(earlier.size(), 2u);  // at least the IR8A and IR8S files
    Exec("UPDATE EMPLOYEE SET EMP_NAME = 'RENAMED EMPLOYEE' WHERE EMP_NO = 'E01'");

    // A run, alive and stopped in its IR8A file, writing other names into the same folder.
    auto other = Options();
    for (std::string* name : {&other.ir8aFile, &other.ir8sFile, &other.appendix8aFile, &other.supplementFile, &other.appendix8bBase})
        *name = Out("B_" + std::filesystem::path(*name).filename().string());
    PausedRun alive(dir.path(), state, other, 2);
    ASSERT_TRUE(alive.Paused());
    // Another, killed in its IR8S file, after the IR8A file was complete.
    PausedRun killed(dir.path(), state, Options(), 7);
    ASSERT_TRUE(killed.Paused());
    killed.Kill();

    auto hidden = [this] {
        std::vector<std::string> out;
        for (const std::string& n : FilesLeft())
            if (n[0] == '.') out.push_back(n);
        return out;
    };
    // The earlier set as it was, not a new IR8A beside the earlier IR8S.
    for (const auto& [name, bytes] : earlier) EXPECT_EQ(ReadFile(Out(name)), bytes) << name;
    EXPECT_EQ(FilesLeft().size(), earlier.size() + hidden().size());
    const std::size_t leftByTheKilled = hidden().size() - 2;  // the live run's lock and its IR8A
    EXPECT_GE(leftByTheKilled, 3u);                            // its lock, its IR8A and its IR8S under way

    ASSERT_EQ(Run(Options()).outcome, run::Result::Completed);
    EXPECT_NE(ReadFile(Options().ir8aFile).find("RENAMED EMPLOYEE"), std::string::npos);
    const auto liveRunsOwn = hidden();
    EXPECT_EQ(liveRunsOwn.size(), 2u);
    for (const std::string& n : liveRunsOwn)
        EXPECT_TRUE(n.find("B_") != std::string::npos || n.find(".lock") != std::string::npos) << n;

    EXPECT_EQ(alive.Finish(), 0);
    EXPECT_TRUE(hidden().empty());
    const std::vector<std::string> all = FilesLeft();
    EXPECT_NE(std::find(all.begin(), all.end(), std::filesystem::path(other.ir8aFile).filename().string()), all.end());
    EXPECT_NE(ReadFile(other.ir8aFile).find("RENAMED EMPLOYEE"), std::string::npos);
}

TEST_F(ItfRun, AppendixEightBNamesAreNumberedPerGroupRange)
{
    struct Case {
        const char* given;
        std::array<const char*, 5> names;
    } cases[] = {
        // Only the file name's ".TXT" changes; nothing in the path is upper-cased.
        {"/out/abc_iras_app8b_2014.txt",
         {"/out/abc_iras_app8b_2014_1.TXT", "/out/abc_iras_app8b_2014_2.TXT", "/out/abc_iras_app8b_2014_3.TXT",
          "/out/abc_iras_app8b_2014_4.TXT", "/out/abc_iras_app8b_2014_5.TXT"}},
        // Without ".TXT" each range still has its own name; the folder keeps its case and its "_1".
        {"/Out_1/app8b", {"/Out_1/app8b_1.TXT", "/Out_1/app8b_2.TXT", "/Out_1/app8b_3.TXT", "/Out_1/app8b_4.TXT",
                          "/Out_1/app8b_5.TXT"}},
    };
    for (const Case& c : cases) {
        const auto names = submission::Appendix8BFileNames(c.given);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(names[k], c.names[k]) << c.given;
    }
}

// ---------------------------------------------------------------- over the real build

class ItfRealBuild : public ir8a_test::Ir8aFixture {
protected:
    // The fixture's employees made fit for the files: an NRIC, an address, an occupation.
    void SetUp() override
    {
        ir8a_test::Ir8aFixture::SetUp();
        Exec("UPDATE EMPLOYEE SET NEW_IC = 'S' || substr(EMP_NO, 2) || '000A', SEX = 'M', ADDR1 = '1 Main Road', "
             "POSTAL_CODE = '123456'");
        Exec("UPDATE EMPSERV SET OCCUPATION = 'CLK'");
        itf_test::Insert(conn, "CODE", {{"CATEGORY", T("NAT")}, {"CODE", T("SG")}, {"N1CLAIM", T("301")}});
        itf_test::Insert(conn, "CODE", {{"CATEGORY", T("OCU")}, {"CODE", T("CLK")}, {"DESC", T("Clerk")}});
        Exec("UPDATE IR8APARA SET COMM_PAYMENT = 'O', COMM_PERIOD1 = '201306', COMM_PERIOD2 = '201306' "
             "WHERE YEAR = '2013'");
        o.ir8aFile = outDir.path() + "/IR8A.TXT";
        o.ir8sFile = outDir.path() + "/IR8S.TXT";
        o.appendix8aFile = outDir.path() + "/APP8A.TXT";
        o.supplementFile = outDir.path() + "/SUPP.TXT";
        o.appendix8bBase = outDir.path() + "/APP8B.TXT";
        o.excludeIR21 = true;
        o.today = kRunDay;
    }
    // One run, build and files; every message of its error listing fails the test.
    run::Result Run()
    {
        run::Result outcome;
        std::vector<std::string> log;
        {
            submission::IncomeTaxFormatRun run(conn, state, o, reporter);
            outcome = run.GenerateTextFiles().outcome;
            log = run.ErrorListing();
        }
        for (const std::string& m : log) ADD_FAILURE() << m;
        return outcome;
    }
    // The detail line of an employee in a record file (empty when he has none).
    static std::string DetailOf(const std::string& path, const std::string& idNumber)
    {
        for (const std::string& line : Records(ReadFile(path)))
            if (line[0] == '1' && At(line, 3, static_cast<int>(idNumber.size())) == idNumber) return line;
        return {};
    }

    testing_db::TempDir outDir;
    submission::IncomeTaxFormatOptions o;
};

TEST_F(ItfRealBuild, TheRunBuildsTheWorkRowsAndWritesTheirFigures)
{
    // Work rows of an earlier build that the run must replace.
    ir8a_test::AddRow(conn, "IR8AR", {{"USERID", ir8a_test::Txt("U1")}, {"EMPCODE", ir8a_test::Txt("E013")},
                                      {"TYPE", ir8a_test::Txt("C")}, {"GROSSWAGE", ir8a_test::Money("1")}});
    ASSERT_EQ(Run(), run::Result::Completed);

    const std::vector<std::string> l = Records(ReadFile(o.ir8aFile));
    const std::vector<std::string> built = WorkEmployees("C");
    ASSERT_EQ(l.size(), built.size() + 2);
    for (std::size_t i = 0; i < built.size(); ++i) {
        const std::string& line = l[i + 1];
        EXPECT_EQ(line.size(), 1200u);
        EXPECT_EQ(At(line, 3, 12), "S" + built[i].substr(1) + "000A" + std::string(12 - built[i].size() - 4, ' '));
        // Salary and CPF as the build wrote them, cut to dollars.
        EXPECT_EQ(std::stoll(At(line, 310, 9)), submission::CurrencyToWhole(WorkMoney(built[i], "GROSSWAGE")))
            << built[i];
        EXPECT_EQ(std::stoll(At(line, 298, 7)), submission::CurrencyToWhole(WorkMoney(built[i], "CPFEE")))
            << built[i];
    }
    EXPECT_EQ(std::find(built.begin(), built.end(), "E013"), built.end());
    const auto e003 = std::find(built.begin(), built.end(), "E003") - built.begin();
    EXPECT_EQ(At(l[e003 + 1], 310, 9), "000048000");
    EXPECT_EQ(At(l[e003 + 1], 298, 7), "0009600");
}

// The build and every file take the employee's record "O", the one the record
// form keeps, though an "A" record of the year sorts first: exempt income 1500
// (not 2500) in the IR8A file; telephone 300 (not 700) as his benefits in kind
// on the IR8A and as the Appendix 8A's telephone and total.
TEST_F(ItfRealBuild, TheBuildAndEveryFileReadTheSameAdditionalRecord)
{
    for (auto [rec, exempt, tel] : {std::tuple{"A", "2500", "700"}, {"O", "1500", "300"}})
        ir8a_test::AddRow(conn, "IRDX8A", {{"EMPCODE", ir8a_test::Txt("E003")}, {"YEAR", ir8a_test::Txt("2013")},
                                           {"REC_ID", ir8a_test::Txt(rec)}, {"EXEMPT_INCOME", ir8a_test::Money(exempt)},
                                           {"TEL", ir8a_test::Money(tel)}});
    ASSERT_EQ(Run(), run::Result::Completed);
    EXPECT_EQ(WorkMoney("E003", "VALUEINKIND"), *core::Currency::Parse("300"));

    const std::string ir8a = DetailOf(o.ir8aFile, "S003000A");
    ASSERT_FALSE(ir8a.empty());
    EXPECT_EQ(At(ir8a, 355, 9), "000001500");
    EXPECT_EQ(At(ir8a, 382, 1), "Y");
    EXPECT_EQ(At(ir8a, 549, 11), "00000030000");
    const std::string a8a = DetailOf(o.appendix8aFile, "S003000A");
    ASSERT_FALSE(a8a.empty());
    EXPECT_EQ(At(a8a, 320, 7), "0030000");
    EXPECT_EQ(At(a8a, 551, 9), "000030000");
}

// With the module's build the employees are counted in the build's own
// employee pass. Of user U1's twelve employees, E009 and E010 left before
// 2013, E006 filed an IR21 and E005's amendment puts him in batch "A": eight
// count for the original batch. An employee's first EMPMISC row decides his
// IR21 mark; over the limit, only those paid in 2013 count. Refused, the run
// reads no payroll (no progress is shown), writes no file and no work row,
// and the earlier build's rows stay.
TEST_F(ItfRealBuild, TheBuildsOwnEmployeePassCountsForTheFileLimit)
{
    ir8a_test::AddRow(conn, "IR8AR", {{"USERID", ir8a_test::Txt("U1")}, {"EMPCODE", ir8a_test::Txt("E013")},
                                      {"TYPE", ir8a_test::Txt("C")}, {"GROSSWAGE", ir8a_test::Money("1")}});
    const std::string message =
        "The maximum number of employees in one submission is 9999: no file has been written.";
    struct Step {
        const char* what;
        const char* sql;  // applied before the run
        int limit;
        bool refused;
    } steps[] = {
        {"eight counted, seven allowed", "", 7, true},
        {"eight counted, eight allowed", "", 8, false},
        {"a later EMPMISC row marks E001: his first row decides",
         "INSERT INTO EMPMISC (EMP_NO, IR21) VALUES ('E001', 'T')", 7, true},
        {"E001 amended as well: seven counted",
         "INSERT INTO IR8A_ADJ (EMPCODE, IRYEAR, TYPE, BATCH_IND) VALUES ('E001', '2013', 'C', 'A')", 7, false},
        {"seven in the selection, six allowed, all paid in 2013", "", 6, true},
        {"E012 not paid in 2013: six counted", "DELETE FROM P_HTRX WHERE EMPCODE = 'E012' AND PERIOD LIKE '2013%'", 6,
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (*step.sql) Exec(step.sql);
        // The earlier run's rows as the refusal must leave them.
        const std::vector<std::string> before = WorkEmployees("C");
        testing_run::RecordingReporter told;
        submission::IncomeTaxFormatOutcome out;
        {
            submission::IncomeTaxFormatRun run(conn, state, o, told);
            run.SetEmployeeLimit(step.limit);
            out = run.GenerateTextFiles();
        }
        if (step.refused) {
            EXPECT_EQ(out.outcome, run::Result::Refused);
            EXPECT_EQ(told.Texts(), std::vector<std::string>{message});
            EXPECT_EQ(told.shown, 0);
            EXPECT_EQ(WorkEmployees("C"), before);
            EXPECT_TRUE(std::filesystem::is_empty(outDir.path()));
        } else {
            EXPECT_EQ(out.outcome, run::Result::Completed) << out.message;
            EXPECT_GT(told.shown, 0);
            EXPECT_TRUE(std::filesystem::exists(o.ir8aFile));
            for (const auto& f : std::filesystem::directory_iterator(outDir.path())) std::filesystem::remove(f);
        }
    }
}

// One user at work in a process of its own, on its own connection: IR8A
// builds and Income Tax Format runs, `rounds` of them, the last a run. Every
// box and logged message goes to `toldFile`, one a line. The process exits
// with the number of steps that did not complete.
int BusyUser(const std::string& dbPath, shell::TSignInState st, const submission::IncomeTaxFormatOptions& o,
             bool buildsBetween, const std::string& toldFile, const test_support::ChildProcess::Side& side)
{
    db::Connection c;
    testing_db::Connect(c, dbPath, false);
    ui::ScriptedDialogs boxes;
    ui::ScopedDialogs installed(boxes);
    ui::QtReporter reporter(nullptr);
    std::ofstream told(toldFile);
    side.Tell('r');
    if (side.Await() != 'g') return 100;
    int incomplete = 0;
    constexpr int rounds = 4;
    for (int i = 0; i < rounds; ++i) {
        try {
            if (buildsBetween && i % 2 == 0) {
                computation::TDataModule3 dm(c, st, reporter);
                if (dm.GenerateIR8A({}).result != computation::BuildResult::Completed) ++incomplete;
                continue;
            }
            submission::IncomeTaxFormatRun run(c, st, o, reporter);
            if (run.GenerateTextFiles().outcome != run::Result::Completed) ++incomplete;
            for (const std::string& m : run.ErrorListing()) told << "logged: " << m << "\n";
        } catch (const std::exception& e) {
            told << "thrown: " << e.what() << "\n";
            ++incomplete;
        }
    }
    for (const QString& t : boxes.texts()) told << "box: " << t.toStdString() << "\n";
    return incomplete;
}

TEST_F(ItfRealBuild, TwoProcessesBuildingAndGeneratingAtOnceLoseNoRowAndShowNoLockError)
{
    // A second user with the same employees.
    Exec("INSERT INTO EMPSERV (EMP_NO, USERID, OCCUPATION) SELECT EMP_NO, 'U2', OCCUPATION FROM EMPSERV "
         "WHERE USERID = 'U1'");
    auto workRows = [this](const char* user) {
        db::Query q(conn);
        q.SetSql("SELECT EMPCODE, TYPE, GROSSWAGE, CPFEE, VALUEINKIND FROM IR8AR WHERE USERID = :U "
                 "ORDER BY EMPCODE, TYPE");
        q.ParamByName("U").SetAsString(user);
        std::vector<std::string> rows;
        for (q.Open(); !q.Eof(); q.Next()) {
            std::string r;
            for (int k = 0; k < 5; ++k) r += q.Fields(k).AsString() + "|";
            rows.push_back(r);
        }
        return rows;
    };
    // What one run alone writes.
    ASSERT_EQ(Run(), run::Result::Completed);
    const std::vector<std::string> alone = workRows("U1");
    ASSERT_GE(alone.size(), 5u);
    const std::string ir8aAlone = ReadFile(o.ir8aFile);

    struct User {
        const char* id;
        bool buildsBetween;
        submission::IncomeTaxFormatOptions o;
        std::string told;
    };
    std::vector<User> users = {{"U1", false, o, {}}, {"U2", true, o, {}}};
    std::vector<std::unique_ptr<test_support::ChildProcess>> procs;
    for (User& u : users) {
        const std::string folder = outDir.path() + "/" + u.id;
        std::filesystem::create_directory(folder);
        for (std::string* name : {&u.o.ir8aFile, &u.o.ir8sFile, &u.o.appendix8aFile, &u.o.supplementFile, &u.o.appendix8bBase})
            *name = folder + "/" + std::filesystem::path(*name).filename().string();
        u.told = folder + ".told";
        shell::TSignInState st = state;
        st.LoginUserId = u.id;
        procs.push_back(std::make_unique<test_support::ChildProcess>(
            [&, st](const test_support::ChildProcess::Side& side) {
                return BusyUser(dir.path(), st, u.o, u.buildsBetween, u.told, side);
            }));
    }
    for (auto& p : procs) ASSERT_EQ(p->Hear(), 'r');
    for (auto& p : procs) p->Tell('g');  // both at once

    for (std::size_t k = 0; k < users.size(); ++k) {
        const User& u = users[k];
        SCOPED_TRACE(u.id);
        EXPECT_EQ(procs[k]->Wait(), 0) << "steps that did not complete";
        std::ifstream in(u.told);
        for (std::string line; std::getline(in, line);) {
            EXPECT_TRUE(line.rfind("logged: ", 0) == std::string::npos && line.rfind("thrown: ", 0) == std::string::npos)
                << line;
            std::string lower = line;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
            for (const char* word : {"lock", "busy", "serializ", "deadlock", "sql error"})
                EXPECT_EQ(lower.find(word), std::string::npos) << line;
        }
        EXPECT_EQ(workRows(u.id), alone);
        EXPECT_TRUE(std::filesystem::exists(u.o.ir8aFile) && ReadFile(u.o.ir8aFile) == ir8aAlone);
    }
}

}  // namespace
