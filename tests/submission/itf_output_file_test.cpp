// Submission files appear only whole: written under a temporary name beside
// the final one and renamed when complete.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "../platform/test_db.h"
#include "tests/support/itf_fixture.h"
#include "platform/run/threads.h"
#include "submission/output_file.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using submission::OutputBatch;
using submission::OutputFile;
using test_support::ChildProcess;

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(folder)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
}

TEST(ItfOutputFile, ReplacesTheOldFileOnlyWhenCommitted)
{
    testing_db::TempDir dir;
    const std::string path = dir.path() + "/IR8A.TXT";
    std::ofstream(path) << "old";
    {
        OutputFile f(path);
        f.Write("new\r\n");
        EXPECT_EQ(itf_test::ReadFile(path), "old");  // readers never see a half-written file
        EXPECT_EQ(fs::path(f.TemporaryPath()).parent_path(), fs::path(dir.path()));
        f.Commit();
    }
    EXPECT_EQ(itf_test::ReadFile(path), "new\r\n");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"IR8A.TXT"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // salaries: the owner's only
}

// Pieces smaller than a block are gathered into the file's blocks and larger
// ones go straight to the system: the bytes keep the order they were given
// in, across the first block (a quarter megabyte), the later ones (a
// megabyte) and pieces that fill a block or run over it.
TEST(ItfOutputFile, PiecesOfEverySizeComeOutInTheOrderGiven)
{
    testing_db::TempDir dir;
    const std::string path = dir.path() + "/IR8A.TXT";
    std::string expected;
    {
        OutputFile f(path);
        std::size_t n = 0;
        for (const std::size_t size : {5u, 40000u, 3u, 300000u, 31u, 1u, 70000u, 262144u, 2u, 900000u, 17u, 1048576u, 2500000u, 87696u, 9u}) {
            std::string piece(size, '\0');
            for (char& c : piece) c = static_cast<char>('a' + n++ % 26);
            f.Write(piece);
            expected += piece;
        }
        f.Commit();
    }
    const std::string written = itf_test::ReadFile(path);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

TEST(ItfOutputFile, AFileNotCommittedLeavesNothingAndDiscardAlsoRemovesTheOldOne)
{
    testing_db::TempDir dir;
    const std::string path = dir.path() + "/SUPP.TXT";
    std::ofstream(path) << "old";
    {
        OutputFile f(path);
        f.Write("partial");
    }
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"SUPP.TXT"});
    {
        OutputFile f(path);
        f.Write("no details");
        f.Discard();
    }
    EXPECT_TRUE(Names(dir.path()).empty());
}

TEST(ItfOutputFile, AFolderThatCannotTakeTheFileIsAnErrorNamingIt)
{
    testing_db::TempDir dir;
    const std::string path = dir.path() + "/missing/IR8A.TXT";
    try {
        OutputFile f(path);
        FAIL() << "created in a missing folder";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_THROW(OutputFile(""), std::runtime_error);
}

// The hidden names in a folder: the locks and temporary files of runs.
std::vector<std::string> Hidden(const std::string& folder)
{
    std::vector<std::string> n;
    for (const std::string& name : Names(folder))
        if (name[0] == '.') n.push_back(name);
    return n;
}

std::vector<std::string> Visible(const std::string& folder)
{
    std::vector<std::string> n;
    for (const std::string& name : Names(folder))
        if (name[0] != '.') n.push_back(name);
    return n;
}

// Writes `bytes` as the file of `name` in the batch.
void Stage(OutputBatch& batch, const std::string& path, const std::string& bytes)
{
    OutputFile f(path, &batch);
    f.Write(bytes);
    f.Commit();
}

class ItfOutputBatch : public ::testing::Test {
protected:
    // An earlier run's set: IR8A, IR8S and Appendix 8A; and a file no run writes.
    void SetUp() override
    {
        for (const char* n : {"IR8A.TXT", "IR8S.TXT", "APP8A.TXT"}) std::ofstream(At(n)) << "old " << n;
        std::ofstream(At("NOTES.TXT")) << "the user's";
    }
    std::string At(const std::string& name) const { return dir.path() + "/" + name; }
    std::string Read(const std::string& name) const { return itf_test::ReadFile(At(name)); }
    // The new set: IR8A and IR8S written, Appendix 8A not wanted this time.
    void StageNewSet(OutputBatch& b)
    {
        Stage(b, At("IR8A.TXT"), "new IR8A");
        Stage(b, At("IR8S.TXT"), "new IR8S");
        b.Drop(At("APP8A.TXT"));
    }
    void ExpectOldSet() const
    {
        EXPECT_EQ(Visible(dir.path()), (std::vector<std::string>{"APP8A.TXT", "IR8A.TXT", "IR8S.TXT", "NOTES.TXT"}));
        EXPECT_EQ(Read("IR8A.TXT"), "old IR8A.TXT");
        EXPECT_EQ(Read("IR8S.TXT"), "old IR8S.TXT");
    }
    void ExpectNewSet() const
    {
        EXPECT_EQ(Visible(dir.path()), (std::vector<std::string>{"IR8A.TXT", "IR8S.TXT", "NOTES.TXT"}));
        EXPECT_EQ(Read("IR8A.TXT"), "new IR8A");
        EXPECT_EQ(Read("IR8S.TXT"), "new IR8S");
    }
    testing_db::TempDir dir;
};

TEST_F(ItfOutputBatch, TheFilesOfARunAppearTogetherWhenItCommitsAndNotAtAllOtherwise)
{
    {
        OutputBatch b;
        StageNewSet(b);
        // Complete but not yet the run's result: readers still see the old set.
        ExpectOldSet();
        const auto hidden = Hidden(dir.path());
        ASSERT_EQ(hidden.size(), 3u);  // the run's lock and its two files
        for (const std::string& h : hidden) {
            struct stat st {};
            ASSERT_EQ(::stat(At(h).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << h;
        }
        EXPECT_EQ(b.KeptNames(), (std::vector<std::string>{At("IR8A.TXT"), At("IR8S.TXT")}));
    }
    // Ended without a commit: nothing changed, nothing left.
    ExpectOldSet();
    EXPECT_TRUE(Hidden(dir.path()).empty());

    {
        OutputBatch b;
        StageNewSet(b);
        b.Commit();
    }
    ExpectNewSet();
    EXPECT_TRUE(Hidden(dir.path()).empty());

    // A run that keeps nothing removes the names it wrote and those it dropped, nothing else.
    std::ofstream(At("APP8A.TXT")) << "old";
    {
        OutputBatch b;
        Stage(b, At("IR8A.TXT"), "rejected");
        b.Drop(At("APP8A.TXT"));
        b.Withdraw();
    }
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"IR8S.TXT", "NOTES.TXT"}));
}

// A kept file goes to the disk while the run writes on; the commit waits for
// every one of them before the first name changes. One that cannot be made
// durable fails the commit with nothing changed; the batch can then withdraw.
TEST_F(ItfOutputBatch, EveryFileIsOnDiskBeforeTheFirstRenameAndAFailedSyncChangesNothing)
{
    const std::string big(3 * 1024 * 1024 + 17, 'x');  // written back in steps while it is written
    {
        OutputBatch b;
        std::vector<std::string> events;
        b.SetSyncObserver([&](const std::string& p) { events.push_back("synced " + fs::path(p).filename().string()); });
        b.SetRenameObserver([&](const std::string& p) { events.push_back("renamed " + fs::path(p).filename().string()); });
        Stage(b, At("IR8A.TXT"), big);
        Stage(b, At("IR8S.TXT"), "new IR8S");
        b.Drop(At("APP8A.TXT"));
        EXPECT_TRUE(events.empty());  // nothing waits before the commit
        b.Commit();
        EXPECT_EQ(events, (std::vector<std::string>{"synced IR8A.TXT", "synced IR8S.TXT", "renamed IR8A.TXT",
                                                    "renamed IR8S.TXT"}));
    }
    EXPECT_EQ(Read("IR8A.TXT"), big);
    EXPECT_EQ(Read("IR8S.TXT"), "new IR8S");
    EXPECT_TRUE(Hidden(dir.path()).empty());

    SetUp();  // the earlier set again
    {
        OutputBatch b;
        b.SetSyncObserver([](const std::string& p) {
            if (fs::path(p).filename() == "IR8S.TXT") throw std::runtime_error("Cannot write the file " + p);
        });
        StageNewSet(b);
        EXPECT_THROW(b.Commit(), std::runtime_error);
        EXPECT_FALSE(b.Committed());
        ExpectOldSet();
        b.Withdraw();  // as a failed run does: its names go
    }
    EXPECT_EQ(Visible(dir.path()), std::vector<std::string>{"NOTES.TXT"});
    EXPECT_TRUE(Hidden(dir.path()).empty());
}

// Whether a descriptor of this process is open on the file whose inode `st` tells.
bool HeldOpen(const struct stat& st)
{
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        struct stat open {};
        if (::stat(e.path().c_str(), &open) == 0 && open.st_ino == st.st_ino && open.st_dev == st.st_dev) return true;
    }
    return false;
}

// The earlier files under the names a commit replaced or removed, and the
// run's lock file, are let go of after it (their space is given back as
// their last descriptor closes), not held for the rest of the program: on
// the tasks the batch was given, by the time they end; given none, at the
// commit.
TEST_F(ItfOutputBatch, TheEarlierFilesAreLetGoOfAfterTheCommit)
{
    for (const bool onTasks : {true, false}) {
        SCOPED_TRACE(onTasks ? "on tasks" : "at the commit");
        std::vector<struct stat> earlier;
        for (const char* n : {"IR8A.TXT", "IR8S.TXT", "APP8A.TXT"}) {
            struct stat st {};
            if (::stat(At(n).c_str(), &st) == 0) earlier.push_back(st);  // the new set has no APP8A.TXT
        }
        ASSERT_GE(earlier.size(), 2u);
        {
            run::Tasks letGo;
            {
                OutputBatch b;
                if (onTasks) b.LetGoOn(letGo);
                StageNewSet(b);
                int locks = 0;
                for (const std::string& n : Hidden(dir.path()))
                    if (n.rfind(".yearend-run-", 0) == 0) {
                        struct stat st {};
                        ASSERT_EQ(::stat(At(n).c_str(), &st), 0);
                        earlier.push_back(st);  // the run's lock
                        ++locks;
                    }
                ASSERT_EQ(locks, 1);
                b.Commit();
            }
            ExpectNewSet();
            if (!onTasks) {
                for (const struct stat& st : earlier) EXPECT_FALSE(HeldOpen(st)) << st.st_ino;
            }
        }
        for (const struct stat& st : earlier) EXPECT_FALSE(HeldOpen(st)) << st.st_ino;
    }
}

// Work handed to the commit (the run's log) is done once every name has
// changed and before the run's lock goes (the folder's sync goes on beside
// it), and the commit returns only after it; its failure reaches the caller
// once the commit has ended. A commit that cannot change a name does not do it.
TEST_F(ItfOutputBatch, WorkBesideTheCommitIsDoneOnceEveryNameHasChangedAndBeforeTheLockGoes)
{
    {
        OutputBatch b;
        StageNewSet(b);
        std::vector<std::string> hiddenMeanwhile;
        bool done = false;
        b.Commit([&] {
            ExpectNewSet();
            hiddenMeanwhile = Hidden(dir.path());
            done = true;
        });
        EXPECT_TRUE(done);
        ASSERT_EQ(hiddenMeanwhile.size(), 1u);
        EXPECT_EQ(hiddenMeanwhile[0].rfind(".yearend-run-", 0), 0u) << hiddenMeanwhile[0];
    }
    ExpectNewSet();
    EXPECT_TRUE(Hidden(dir.path()).empty());

    SetUp();
    {
        OutputBatch b;
        StageNewSet(b);
        EXPECT_THROW(b.Commit([] { throw std::runtime_error("the log"); }), std::runtime_error);
        EXPECT_TRUE(b.Committed());
    }
    ExpectNewSet();
    EXPECT_TRUE(Hidden(dir.path()).empty());

    // A name that cannot be replaced: a folder now stands under it.
    SetUp();
    {
        OutputBatch b;
        StageNewSet(b);
        fs::remove(At("IR8S.TXT"));
        fs::create_directory(At("IR8S.TXT"));
        std::ofstream(At("IR8S.TXT") + "/inside") << "x";
        bool done = false;
        EXPECT_THROW(b.Commit([&] { done = true; }), std::runtime_error);
        EXPECT_FALSE(done);
    }
    fs::remove_all(At("IR8S.TXT"));
    EXPECT_TRUE(Hidden(dir.path()).empty());
}

TEST_F(ItfOutputBatch, TheNextRunRemovesWhatAKilledRunLeftAndLeavesALiveRunAlone)
{
    // A run, alive, writing its own file into the same folder.
    ChildProcess alive([&](const ChildProcess::Side& side) {
        OutputBatch b;
        Stage(b, At("B_IR8A.TXT"), "B's IR8A");
        side.Tell('w');
        if (side.Await() != 'c') return 1;
        b.Commit();
        return 0;
    });
    ASSERT_EQ(alive.Hear(), 'w');
    // Another run, killed while it wrote in the same folder.
    ChildProcess killed([&](const ChildProcess::Side& side) {
        OutputBatch b;
        StageNewSet(b);
        side.Tell('w');
        side.Await();
        return 0;
    });
    ASSERT_EQ(killed.Hear(), 'w');
    killed.Kill();
    EXPECT_EQ(Hidden(dir.path()).size(), 5u);  // the killed run's lock and two files, the live run's lock and file
    ExpectOldSet();

    // Leftovers of a run of another account: not ours to remove, whatever state they are in.
    const bool root = ::geteuid() == 0;
    const std::string foreignTemp = At(".IR8A.TXT.yearend-0123456789abcdef-1.tmp");
    const std::string foreignLock = At(".yearend-run-fedcba9876543210.lock");
    if (root) {
        for (const std::string& p : {foreignTemp, foreignLock}) {
            std::ofstream(p) << "another account's";
            ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
        }
    }

    {
        OutputBatch next;
        Stage(next, At("IR8A.TXT"), "next IR8A");
        // The killed run's files went before this run wrote there.
        std::vector<std::string> hidden = Hidden(dir.path());
        EXPECT_EQ(hidden.size(), root ? 6u : 4u);  // the live run's two, this run's two, the other account's
        next.Commit();
    }
    EXPECT_EQ(Read("IR8A.TXT"), "next IR8A");
    EXPECT_EQ(Read("IR8S.TXT"), "old IR8S.TXT");  // the killed run's never took its name
    EXPECT_EQ(Hidden(dir.path()).size(), root ? 4u : 2u);

    // The live run finishes what it started.
    alive.Tell('c');
    EXPECT_EQ(alive.Wait(), 0);
    EXPECT_EQ(Read("B_IR8A.TXT"), "B's IR8A");
    const std::vector<std::string> left = Hidden(dir.path());
    if (root) {
        EXPECT_EQ(left, (std::vector<std::string>{fs::path(foreignTemp).filename().string(),
                                                  fs::path(foreignLock).filename().string()}));
    } else {
        EXPECT_TRUE(left.empty());
    }
}

TEST_F(ItfOutputBatch, AKillDuringTheCommitIsCarriedToItsEndAndAKillBeforeItLeavesTheEarlierSet)
{
    struct Case {
        const char* what;
        bool inCommit;  // killed after the first rename, else just before the commit
    } cases[] = {{"before the commit", false}, {"between two renames", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();  // the earlier set again
        ChildProcess run([&](const ChildProcess::Side& side) {
            OutputBatch b;
            StageNewSet(b);
            if (!c.inCommit) {
                side.Tell('k');
                side.Await();
            }
            b.SetRenameObserver([&](const std::string&) {
                side.Tell('k');
                side.Await();
            });
            b.Commit();
            return 0;
        });
        ASSERT_EQ(run.Hear(), 'k');
        run.Kill();
        if (c.inCommit) {
            // What the fault looked like: a new IR8A beside the IR8S of the earlier run.
            EXPECT_EQ(Read("IR8A.TXT"), "new IR8A");
            EXPECT_EQ(Read("IR8S.TXT"), "old IR8S.TXT");
        }

        EXPECT_GT(OutputBatch::CleanUpFolder(dir.path()), 0);
        if (c.inCommit) ExpectNewSet();
        else ExpectOldSet();
        EXPECT_TRUE(Hidden(dir.path()).empty());
        EXPECT_EQ(OutputBatch::CleanUpFolder(dir.path()), 0);  // nothing more to do
    }
}

}  // namespace
