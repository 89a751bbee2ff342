// Two users writing one company file at the same time lose nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <optional>
#include <thread>

#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/db/row_stream.h"
#include "platform/db/shared_read.h"
#include "platform/db/table.h"
#include "test_db.h"
#include "tests/support/child_process.h"

TEST(Concurrency, TwoConnectionsWriteTheSameFileWithoutLoss)
{
    testing_db::TempDb dir;
    {
        db::Connection setup;
        testing_db::Connect(setup, dir.path());
        db::TableDef t;
        t.name = "ERRORLOG";
        t.text("USERID", 8).integer("N").text("MSG", 60);
        db::CreateTable(setup, t);
    }
    constexpr int kRows = 300;
    auto user = [&](const char* id) {
        db::Connection c;
        testing_db::Connect(c, dir.path(), false);
        db::Table t(c, "ERRORLOG");
        t.Open();
        for (int i = 0; i < kRows; ++i) {
            if (i % 3 == 0) {
                // Some rows one by one, some in small transactions, as runs and forms do.
                db::TransactionScope tx(c);
                c.Execute("INSERT INTO ERRORLOG VALUES (:U, :N, 'batch')", {{"U", db::Value::Text(id)}, {"N", db::Value::Int(i)}});
                tx.Commit();
            } else {
                t.Append();
                t.FieldByName("USERID").SetAsString(id);
                t.FieldByName("N").SetAsInteger(i);
                t.Post();
            }
        }
    };
    std::thread a(user, "ANN"), b(user, "BOB");
    a.join();
    b.join();

    db::Connection c;
    testing_db::Connect(c, dir.path(), false);
    db::Query q(c);
    q.SetSql("SELECT USERID, COUNT(*) AS N, COUNT(DISTINCT N) AS D FROM ERRORLOG GROUP BY USERID ORDER BY USERID");
    q.Open();
    for (const char* id : {"ANN", "BOB"}) {
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(q.FieldByName("USERID").AsString(), id);
        EXPECT_EQ(q.FieldByName("N").AsInteger(), kRows);
        EXPECT_EQ(q.FieldByName("D").AsInteger(), kRows);
        q.Next();
    }
}

// ---- Two users at once: a read left open, another user's commit, then a write.
//
// A file connection whose query is still in the middle of its rows holds an
// old snapshot; once another user has committed, a write on it could never
// succeed. The layer reads such a query to its end before any write begins.

namespace {

struct TwoUsers : ::testing::Test {
    testing_db::TempDb dir;
    db::Connection ann, bob;
    static constexpr int kRows = 40;

    void SetUp() override
    {
        testing_db::Connect(ann, dir.path());
        db::TableDef t;
        t.name = "CODES";
        t.text("CODE", 8).integer("N").text("NOTE", 20);
        t.key("CODE");
        db::CreateTable(ann, t);
        db::TransactionScope tx(ann);
        for (int i = 0; i < kRows; ++i)
            ann.Execute("INSERT INTO CODES (CODE, N) VALUES (:C, :N)",
                        {{"C", db::Value::Text("C" + std::to_string(100 + i))}, {"N", db::Value::Int(i)}});
        tx.Commit();
        testing_db::Connect(bob, dir.path(), false);
        // No waiting in these tests: a lock error would show at once.
        ann.SetBusyTimeoutMs(200);
        bob.SetBusyTimeoutMs(200);
    }

    int64_t Count(db::Connection& c, const std::string& where)
    {
        db::Query q(c);
        q.SetSql("SELECT COUNT(*) FROM CODES WHERE " + where);
        q.Open();
        return q.Fields(0).AsInteger();
    }

    void BobCommitsSomething() { bob.Execute("INSERT INTO CODES (CODE, N) VALUES ('BOB', 999)"); }
};

}  // namespace

TEST_F(TwoUsers, AHalfReadQueryDoesNotStopTheNextWriteAfterAnotherUsersCommit)
{
    // The three ways a write starts: a transaction, a statement on its own, a
    // cursor's post; each after a query that was left half read.
    enum class Write { Transaction, Statement, TablePost };
    for (Write how : {Write::Transaction, Write::Statement, Write::TablePost}) {
        for (bool forwardOnly : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(how)) + (forwardOnly ? " forward-only" : " cached"));
            bob.Execute("DELETE FROM CODES WHERE CODE IN ('BOB', 'ANN')");
            db::Query list(ann);
            list.SetSql("SELECT CODE, N FROM CODES WHERE CODE LIKE 'C%' ORDER BY CODE");
            list.SetUniDirectional(forwardOnly);
            list.Open();
            list.Next();  // on the second row; the statement is still running
            ASSERT_EQ(list.FieldByName("CODE").AsString(), "C101");

            BobCommitsSomething();

            switch (how) {
            case Write::Transaction: {
                db::TransactionScope tx(ann);
                ann.Execute("INSERT INTO CODES (CODE, N) VALUES ('ANN', 1)");
                tx.Commit();
                break;
            }
            case Write::Statement: ann.Execute("INSERT INTO CODES (CODE, N) VALUES ('ANN', 1)"); break;
            case Write::TablePost: {
                db::Table t(ann, "CODES");
                t.Open();
                t.Append();
                t.FieldByName("CODE").SetAsString("ANN");
                t.PostOrCancel();
                break;
            }
            }
            // The list goes on where it was, to its last row, as it was read.
            EXPECT_EQ(list.FieldByName("CODE").AsString(), "C101");
            int seen = 2;
            for (list.Next(); !list.Eof(); list.Next()) ++seen;
            EXPECT_EQ(seen, kRows);
            EXPECT_EQ(Count(bob, "CODE IN ('ANN', 'BOB')"), 2);
        }
    }
}

TEST_F(TwoUsers, ALiveQueryPostsItsEditAfterAnotherUsersCommit)
{
    db::Query live(ann);
    live.SetSql("SELECT * FROM CODES ORDER BY CODE");
    live.SetRequestLive(true);
    live.Open();
    live.Next();
    live.Next();
    BobCommitsSomething();
    live.Edit();
    live.FieldByName("NOTE").SetAsString("edited");
    live.PostOrCancel();
    EXPECT_EQ(Count(bob, "CODE = 'C102' AND NOTE = 'edited'"), 1);
    // Moving back and on still works from the rows read.
    live.Prior();
    EXPECT_EQ(live.FieldByName("CODE").AsString(), "C101");
    live.Last();
    EXPECT_EQ(live.FieldByName("CODE").AsString(), "C139");
}

TEST_F(TwoUsers, TransactionsNestAndEachLevelKeepsOrUndoesItsOwnWrites)
{
    auto has = [&](const char* code) { return Count(ann, std::string("CODE = '") + code + "'") == 1; };
    {
        db::TransactionScope outer(ann);
        ann.Execute("INSERT INTO CODES (CODE) VALUES ('OUT')");
        {
            db::TransactionScope inner(ann);
            EXPECT_EQ(ann.TransactionDepth(), 2);
            ann.Execute("INSERT INTO CODES (CODE) VALUES ('IN1')");
        }  // not committed: only its own row goes
        EXPECT_TRUE(has("OUT"));
        EXPECT_FALSE(has("IN1"));
        db::Transact(ann, [&] { ann.Execute("INSERT INTO CODES (CODE) VALUES ('IN2')"); });
        EXPECT_THROW(db::Transact(ann,
                                  [&] {
                                      ann.Execute("INSERT INTO CODES (CODE) VALUES ('IN3')");
                                      throw db::Error("refused");
                                  }),
                     db::Error);
        EXPECT_TRUE(has("IN2"));
        EXPECT_FALSE(has("IN3"));
        // Nothing is visible to the other user before the outermost commit.
        EXPECT_EQ(Count(bob, "CODE IN ('OUT', 'IN2')"), 0);
        outer.Commit();
    }
    EXPECT_EQ(ann.TransactionDepth(), 0);
    EXPECT_EQ(Count(bob, "CODE IN ('OUT', 'IN2')"), 2);
    EXPECT_EQ(Count(bob, "CODE IN ('IN1', 'IN3')"), 0);
    {
        // An outer level that is not committed takes its committed inner levels with it.
        db::TransactionScope outer(ann);
        db::Transact(ann, [&] { ann.Execute("INSERT INTO CODES (CODE) VALUES ('GONE')"); });
    }
    EXPECT_EQ(Count(bob, "CODE = 'GONE'"), 0);
}

TEST_F(TwoUsers, AWriterWaitsForAnotherUsersWriteAsLongAsItTakesAndMayStop)
{
    // Bob holds the write lock for longer than the busy timeout.
    bob.BeginTransaction();
    bob.Execute("UPDATE CODES SET NOTE = 'bob' WHERE CODE = 'C100'");
    // He lets go once Ann has waited well past the busy timeout.
    std::promise<void> waitedLong;
    std::thread release([&] {
        waitedLong.get_future().wait();
        bob.Commit();
    });
    int asked = 0, longest = 0;
    ann.SetWaitHandler([&](int waited) {
        ++asked;
        if (waited >= 300 && longest < 300) waitedLong.set_value();
        longest = std::max(longest, waited);
        return true;
    });
    db::Transact(ann, [&] { ann.Execute("UPDATE CODES SET N = N + 1 WHERE CODE = 'C100'"); });
    release.join();
    EXPECT_GT(asked, 0);
    EXPECT_GE(longest, 300);  // past the 200 ms busy timeout, without an error
    EXPECT_EQ(Count(bob, "CODE = 'C100' AND NOTE = 'bob' AND N = 1"), 1);

    // A handler that says stop ends the wait with a busy error; nothing is written.
    bob.BeginTransaction();
    bob.Execute("UPDATE CODES SET NOTE = 'again' WHERE CODE = 'C100'");
    ann.SetWaitHandler([](int waited) { return waited < 50; });
    try {
        ann.Execute("UPDATE CODES SET N = 77 WHERE CODE = 'C101'");
        FAIL() << "written";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isBusy()) << e.what();
    }
    bob.Commit();
    EXPECT_EQ(Count(bob, "N = 77"), 0);
}

// Ann appends rows of her own before she takes the write lock: on the server
// Bob's save meanwhile goes through at once (he gives up the moment he would
// wait), and he sees none of her rows; the file takes the lock at the start,
// so there he is told it is busy. Once she holds the lock he waits on both
// engines; her rows are there after her commit, and a failure after the
// lock keeps none of them.
TEST_F(TwoUsers, RowsAppendedBeforeTheWriteLockHoldNoOneUpOnTheServerAndShowOnlyWithTheCommit)
{
    bob.SetWaitHandler([](int) { return false; });
    const auto bobSaves = [&](const char* code) {
        try {
            bob.Execute("UPDATE CODES SET NOTE = 'bob' WHERE CODE = :C", {{"C", db::Value::Text(code)}});
            return true;
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.isBusy()) << e.what();
            return false;
        }
    };
    const auto append = [&] {
        db::BulkInsert insert(ann, "CODES", {"CODE", "N"});
        for (int i = 0; i < 3; ++i) insert.Add({db::Value::Text("ANN" + std::to_string(i)), db::Value::Int(i)});
        insert.Finish();
    };
    bool savedWhileAppending = false, savedWhileLocked = true;
    int64_t seenWhileAppending = -1;
    const int64_t n = db::TransactAppendingFirst(
        ann,
        [&] {
            append();
            savedWhileAppending = bobSaves("C100");
            seenWhileAppending = Count(bob, "CODE LIKE 'ANN%'");
        },
        [&] {
            savedWhileLocked = bobSaves("C101");
            return Count(ann, "CODE LIKE 'ANN%'");
        });
    EXPECT_EQ(savedWhileAppending, testing_db::OnServer());
    EXPECT_EQ(seenWhileAppending, 0);
    EXPECT_FALSE(savedWhileLocked);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(Count(bob, "CODE LIKE 'ANN%'"), 3);
    EXPECT_EQ(Count(bob, "NOTE = 'bob'"), testing_db::OnServer() ? 1 : 0);

    ann.Execute("DELETE FROM CODES WHERE CODE LIKE 'ANN%'");
    EXPECT_THROW(db::TransactAppendingFirst(ann, append, [] { throw db::Error("a failure under the lock"); }),
                 db::Error);
    EXPECT_FALSE(ann.InTransaction());
    EXPECT_EQ(Count(bob, "CODE LIKE 'ANN%'"), 0);
    EXPECT_TRUE(bobSaves("C102"));
}

// A read snapshot: Ann's reads see one state of the company while Bob saves
// beside them (he never waits: his busy timeout is short). Her statements
// before and after his commit see the state before it; once it ends she sees
// his save. Nothing is written in it: a transaction, a statement that writes
// and a bulk insert each fail, and her later reads still see the same state,
// as they do after a statement the server must prepare a second time.
// The file's change counter moves with Bob's commits only, never with Ann's own.
TEST_F(TwoUsers, AReadSnapshotSeesOneStateAndHoldsNoOneUp)
{
    {
        db::ReadSnapshotScope snapshot(ann);
        EXPECT_TRUE(ann.InReadSnapshot());
        EXPECT_EQ(Count(ann, "1 = 1"), kRows);
        BobCommitsSomething();
        bob.Execute("UPDATE CODES SET N = -1 WHERE CODE = 'C100'");
        EXPECT_EQ(Count(bob, "1 = 1"), kRows + 1);
        EXPECT_EQ(Count(ann, "1 = 1"), kRows);
        EXPECT_EQ(Count(ann, "N = -1"), 0);
        EXPECT_THROW(ann.BeginTransaction(), db::Error);
        EXPECT_THROW(ann.Execute("UPDATE CODES SET N = -5 WHERE CODE = 'C101'"), db::Error);
        EXPECT_THROW(db::BulkInsert(ann, "CODES", {"CODE", "N"}), db::Error);
        EXPECT_FALSE(ann.InTransaction());
        // A parameter whose type the statement does not tell (prepared again
        // with its value's type) leaves the snapshot as it was too.
        db::Query untyped(ann);
        untyped.SetSql("SELECT COUNT(*) FROM CODES WHERE :X IS NOT NULL");
        untyped.ParamByName("X").SetAsString("x");
        untyped.Open();
        EXPECT_EQ(untyped.Fields(0).AsInteger(), kRows);
        EXPECT_EQ(Count(ann, "N = -1 OR N = -5 OR CODE = 'BOB'"), 0);
        // A scope inside it changes nothing.
        {
            db::ReadSnapshotScope inner(ann);
            EXPECT_EQ(Count(ann, "1 = 1"), kRows);
        }
        EXPECT_TRUE(ann.InReadSnapshot());
        EXPECT_EQ(Count(ann, "N = -1"), 0);
    }
    EXPECT_FALSE(ann.InReadSnapshot());
    EXPECT_EQ(Count(ann, "1 = 1"), kRows + 1);
    EXPECT_EQ(Count(ann, "N = -1"), 1);
    EXPECT_EQ(Count(ann, "N = -5"), 0);
    // Writes go on as before once it has ended.
    ann.Execute("UPDATE CODES SET N = -5 WHERE CODE = 'C101'");
    EXPECT_EQ(Count(bob, "N = -5"), 1);

    if (testing_db::OnServer()) {
        EXPECT_FALSE(ann.OthersChangeCounter().has_value());
        return;
    }
    const std::optional<int64_t> before = ann.OthersChangeCounter();
    ASSERT_TRUE(before.has_value());
    ann.Execute("UPDATE CODES SET N = 5 WHERE CODE = 'C101'");
    EXPECT_EQ(ann.OthersChangeCounter(), before);
    bob.Execute("UPDATE CODES SET N = 6 WHERE CODE = 'C102'");
    EXPECT_NE(ann.OthersChangeCounter(), before);
}

// Readers side by side on connections of one state: Bob commits while they
// begin, after the first has begun. On the file his commit waits for the
// write lock Ann holds until every reader has begun; on the server the others
// take the first one's snapshot. All three see the state before his commit,
// and it is there once they end.
TEST_F(TwoUsers, ReadersOfOneStateAllSeeTheStateBeforeACommitMadeWhileTheyBegin)
{
    const bool file = !testing_db::OnServer();
    std::promise<void> bobWaits;
    std::atomic<bool> told{false};
    auto tell = [&] {
        if (!told.exchange(true)) bobWaits.set_value();
    };
    std::thread bobSaves;
    auto afterBegin = [&](int reader) {
        if (reader != 0) return;
        if (!file) {
            BobCommitsSomething();
            return;
        }
        // He goes on as soon as he waits for the lock, or has committed.
        bob.SetWaitHandler([&](int waited) {
            if (waited >= 0) tell();
            return true;
        });
        bobSaves = std::thread([&] {
            BobCommitsSomething();
            tell();
        });
        bobWaits.get_future().wait();
    };
    {
        db::SharedRead readers(ann, 3, afterBegin);
        ASSERT_EQ(readers.size(), 3);
        for (int i = 0; i < readers.size(); ++i) {
            EXPECT_EQ(Count(readers[i], "1 = 1"), kRows) << "reader " << i;
            EXPECT_EQ(Count(readers[i], "CODE = 'BOB'"), 0) << "reader " << i;
        }
    }
    if (bobSaves.joinable()) bobSaves.join();
    EXPECT_EQ(Count(ann, "CODE = 'BOB'"), 1);
    EXPECT_FALSE(ann.InTransaction());

    // Inside a transaction of her own, her uncommitted rows would be missed.
    db::TransactionScope tx(ann);
    EXPECT_FALSE(db::SharedRead::Possible(ann));
    EXPECT_THROW(db::SharedRead(ann, 2), db::Error);
}

// Reads side by side: each on a reader of its own, all of the state in which
// they began, while the caller's thread does its own work beside them (here
// Bob commits, which none of the readers sees, not even the one read on the
// caller's thread after it). The threaded reads and `meanwhile` wait for one
// another, so they can only end if they run at once.
TEST_F(TwoUsers, ReadSideBySideRunsEachReadOnAReaderOfOneStateBesideTheCallersWork)
{
    for (const bool allOnThreads : {false, true}) {
        SCOPED_TRACE(allOnThreads ? "all on threads" : "first on the caller's thread");
        const int onCaller = allOnThreads ? 0 : 1;
        constexpr int kReads = 3;
        const std::thread::id caller = std::this_thread::get_id();
        std::mutex m;
        std::set<db::Connection*> readers;
        std::vector<std::thread::id> ranOn(kReads);
        std::vector<int64_t> seen(kReads, -1);
        std::vector<bool> large(kReads, false);
        std::latch threadedReadsBegan(kReads - onCaller), bobCommitted(1);
        std::vector<std::function<void(db::Connection&)>> reads;
        for (int k = 0; k < kReads; ++k)
            reads.push_back([&, k](db::Connection& c) {
                if (k >= onCaller) {
                    threadedReadsBegan.count_down();
                    bobCommitted.wait();
                }
                const int64_t n = Count(c, "1 = 1");
                std::lock_guard lock(m);
                readers.insert(&c);
                ranOn[static_cast<size_t>(k)] = std::this_thread::get_id();
                seen[static_cast<size_t>(k)] = n;
                large[static_cast<size_t>(k)] = c.LargeRun();
            });
        std::thread::id meanwhileOn;
        const int64_t before = Count(ann, "1 = 1");
        db::ReadSideBySide(
            ann, reads,
            [&] {
                meanwhileOn = std::this_thread::get_id();
                threadedReadsBegan.wait();
                bob.Execute("INSERT INTO CODES (CODE, N) VALUES (:C, 1)",
                            {{"C", db::Value::Text(allOnThreads ? "BOB2" : "BOB1")}});
                bobCommitted.count_down();
            },
            {.afterBegin = {}, .largeRun = allOnThreads, .onCaller = onCaller});
        EXPECT_EQ(meanwhileOn, caller);
        EXPECT_EQ(readers.size(), static_cast<size_t>(kReads));
        EXPECT_EQ(readers.count(&ann), 0u);
        for (int k = 0; k < kReads; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(seen[static_cast<size_t>(k)], before);
            EXPECT_EQ(ranOn[static_cast<size_t>(k)] == caller, k < onCaller);
            EXPECT_EQ(large[static_cast<size_t>(k)], allOnThreads);
        }
        EXPECT_EQ(Count(ann, "1 = 1"), before + 1);
        EXPECT_FALSE(ann.LargeRun());
    }
}

// A read that fails: the others still end and every thread is joined before
// the first failure (in the order of the reads) passes on; no reader is left
// to hold a writer up.
TEST_F(TwoUsers, ReadSideBySidePassesOnTheFirstFailureOnceAllReadsHaveEnded)
{
    std::latch failing(2);
    std::atomic<bool> siblingEnded{false}, meanwhileRan{false};
    std::vector<std::function<void(db::Connection&)>> reads{
        [&](db::Connection& c) {
            // Ends only once both failures are on their way.
            failing.wait();
            EXPECT_EQ(Count(c, "1 = 1"), kRows);
            siblingEnded = true;
        },
        [&](db::Connection&) {
            failing.count_down();
            throw std::runtime_error("second read");
        },
        [&](db::Connection&) {
            failing.count_down();
            throw std::logic_error("third read");
        },
    };
    try {
        db::ReadSideBySide(ann, reads, [&] { meanwhileRan = true; });
        ADD_FAILURE() << "the failure was not passed on";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "second read");
    }
    EXPECT_TRUE(siblingEnded);
    EXPECT_TRUE(meanwhileRan);
    // Nothing of the readers holds a writer up.
    BobCommitsSomething();
    EXPECT_EQ(Count(ann, "CODE = 'BOB'"), 1);

    // A failure of the caller's own work passes on as well, once the reads have ended.
    std::atomic<int> ended{0};
    std::vector<std::function<void(db::Connection&)>> fine(2, [&](db::Connection& c) {
        Count(c, "1 = 1");
        ++ended;
    });
    EXPECT_THROW(db::ReadSideBySide(ann, fine, [] { throw std::runtime_error("meanwhile"); }), std::runtime_error);
    EXPECT_EQ(ended, 2);
}

// A stream half read when its connection writes reads the rest first and
// serves it: the write goes through after another user's commit, and the
// stream's rows are those of the state it began in.
TEST_F(TwoUsers, AHalfReadStreamKeepsItsRowsWhenItsConnectionWrites)
{
    db::RowStream s(ann);
    s.SetSql("SELECT CODE, N FROM CODES WHERE N >= :FROM ORDER BY CODE");
    s.SetParam("from", db::Value::Int(0));
    s.Open();
    int n = 0;
    for (; n < 10; ++n) {
        ASSERT_TRUE(s.Next());
        EXPECT_EQ(s.Text(0), "C" + std::to_string(100 + n));
    }
    BobCommitsSomething();
    ann.Execute("UPDATE CODES SET N = -5 WHERE CODE = 'C139'");
    EXPECT_EQ(s.Integer(1), 9);  // the current row stays
    for (; s.Next(); ++n) {
        EXPECT_EQ(s.Text(0), "C" + std::to_string(100 + n));
        EXPECT_EQ(s.Integer(1), n);
    }
    EXPECT_EQ(n, kRows);
    EXPECT_FALSE(s.Active());
    EXPECT_EQ(Count(ann, "N = -5"), 1);
}

// What holds wherever each read runs, on a thread of its own or, none to be
// had, on the caller's (the test programs run again with threads refused):
// every read runs once on a reader of the state before the caller's work,
// the first failure in the order of the reads passes on, and nothing of
// the readers holds a writer up afterwards.
TEST_F(TwoUsers, ReadSideBySideReadsOneStateAndPassesOnTheFirstFailureWhereverEachReadRuns)
{
    const int64_t before = Count(ann, "1 = 1");
    std::vector<int64_t> seen(4, -1);
    std::vector<std::function<void(db::Connection&)>> reads;
    for (size_t k = 0; k < seen.size(); ++k)
        reads.push_back([&, k](db::Connection& c) {
            seen[k] = Count(c, "1 = 1");
            if (k == 2) throw std::runtime_error("third read");
            if (k == 3) throw std::logic_error("fourth read");
        });
    for (const int onCaller : {0, 1}) {
        SCOPED_TRACE(onCaller);
        std::fill(seen.begin(), seen.end(), -1);
        try {
            db::ReadSideBySide(
                ann, reads,
                [&] {
                    bob.Execute("INSERT INTO CODES (CODE, N) VALUES (:C, 1)",
                                {{"C", db::Value::Text("BOB" + std::to_string(onCaller))}});
                },
                {.afterBegin = {}, .largeRun = false, .onCaller = onCaller});
            ADD_FAILURE() << "the failure was not passed on";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "third read");
        }
        // The state before this round's commit, after the last round's.
        for (size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], before + onCaller) << "read " << k;
    }
    EXPECT_EQ(Count(ann, "CODE LIKE 'BOB%'"), 2);
}

// A run's readers kept for its next readers: these take them (reading the
// state as of their own beginning, not the last one) and open only what is
// missing; another connection's readers are no business of the keep, a keep
// within a keep leaves the readers to the outer one, and once the keep ends
// readers close again as they end.
TEST_F(TwoUsers, AKeepHandsARunsReadersToItsNextReadersEachReadingTheStateOfItsOwnBeginning)
{
    auto countAll = [this](std::vector<int64_t>& seen) {
        std::vector<std::function<void(db::Connection&)>> reads;
        for (size_t k = 0; k < seen.size(); ++k)
            reads.push_back([&seen, k, this](db::Connection& c) { seen[k] = Count(c, "1 = 1"); });
        return reads;
    };
    const int64_t before = Count(ann, "1 = 1");
    {
        db::ReaderKeep keep(ann);
        std::vector<int64_t> first(3, -1);
        db::ReadSideBySide(ann, countAll(first));
        EXPECT_EQ(keep.Kept(), 3);
        EXPECT_EQ(first, std::vector<int64_t>(3, before));

        BobCommitsSomething();
        {
            db::ReaderKeep inner(ann);
            std::vector<int64_t> second(4, -1);
            int keptAsTheyBegan = -1;
            db::ReadSideBySide(ann, countAll(second), {},
                               {.afterBegin = [&](int i) { if (i == 0) keptAsTheyBegan = keep.Kept(); }});
            EXPECT_EQ(keptAsTheyBegan, 0);  // the three taken, one more opened
            EXPECT_EQ(second, std::vector<int64_t>(4, before + 1));
            EXPECT_EQ(inner.Kept(), 0);
        }
        EXPECT_EQ(keep.Kept(), 4);

        // Bob's readers are his own.
        std::vector<int64_t> bobs(2, -1);
        db::ReadSideBySide(bob, countAll(bobs));
        EXPECT_EQ(bobs, std::vector<int64_t>(2, before + 1));
        EXPECT_EQ(keep.Kept(), 4);
    }
    // The keep's readers closed with it: a later keep starts empty.
    db::ReaderKeep later(ann);
    EXPECT_EQ(later.Kept(), 0);
    {
        db::SharedRead one(ann, 1);
    }
    EXPECT_EQ(later.Kept(), 1);
    // Nothing kept holds a writer up.
    bob.Execute("INSERT INTO CODES (CODE, N) VALUES ('BOB2', 1)");
    EXPECT_EQ(Count(ann, "CODE LIKE 'BOB%'"), 2);
}

namespace {
// What one read of a side-by-side run saw: the rows of CODES, and the reader
// it read on (the server's process; on the file the reader's own serial).
struct Seen {
    int64_t rows = -1, backend = 0;
};

int64_t One(db::Connection& c, const std::string& sql)
{
    db::Query q(c);
    q.SetSql(sql);
    q.Open();
    return q.Fields(0).AsInteger();
}

// `n` reads side by side on readers of `source`; `also` runs in each read
// after it has counted.
std::vector<Seen> ReadAll(db::Connection& source, int n, const std::function<void(db::Connection&)>& also = {},
                          const db::SideBySideOptions& options = {})
{
    std::vector<Seen> seen(static_cast<size_t>(n));
    std::vector<std::function<void(db::Connection&)>> reads;
    for (size_t k = 0; k < seen.size(); ++k)
        reads.push_back([&seen, &also, k](db::Connection& c) {
            seen[k].rows = One(c, "SELECT COUNT(*) FROM CODES");
            seen[k].backend = c.IsServer() ? One(c, "SELECT pg_backend_pid()") : static_cast<int64_t>(c.Serial());
            if (also) also(c);
        });
    db::ReadSideBySide(source, reads, {}, options);
    return seen;
}

std::set<int64_t> Backends(const std::vector<Seen>& seen)
{
    std::set<int64_t> b;
    for (const Seen& s : seen) b.insert(s.backend);
    return b;
}

bool Shared(const std::set<int64_t>& a, const std::set<int64_t>& b)
{
    return std::any_of(a.begin(), a.end(), [&b](int64_t x) { return b.count(x) > 0; });
}

// Whether a process of the test server (which runs on this machine) still runs.
bool Running(int64_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] != 'Z';
}

// Waits until the server processes have ended, at most ten seconds; whether they have.
bool Ended(const std::set<int64_t>& pids)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::any_of(pids.begin(), pids.end(), Running)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}
}  // namespace

// A run's readers stay for the next run (at most four on the server, six
// on the file, the latest), which reads the state of its own beginning on
// them; one the server ended while it was idle is left for a new one.
TEST_F(TwoUsers, TheLatestReadersStayForTheNextRunAndSeeItsState)
{
    const bool server = testing_db::OnServer();
    const std::vector<Seen> first = ReadAll(ann, 2);
    EXPECT_EQ(db::StandingReaderCount(ann), 2);
    BobCommitsSomething();
    const std::vector<Seen> second = ReadAll(ann, 2);
    for (const Seen& s : second) EXPECT_EQ(s.rows, kRows + 1);
    EXPECT_EQ(Backends(second), Backends(first));

    // One reader more than are kept: the latest stay.
    const int most = server ? 4 : 6;
    const std::vector<Seen> more = ReadAll(ann, most + 1);
    EXPECT_EQ(Backends(more).size(), static_cast<size_t>(most + 1));
    EXPECT_EQ(db::StandingReaderCount(ann), most);
    if (!server) return;

    // The server ends one of them while it is idle (as it does after a
    // while): the next run reads on a new one in its place.
    const std::set<int64_t> kept = Backends(ReadAll(ann, 3));
    const int64_t ended = *kept.begin();
    bob.Execute("SELECT pg_terminate_backend(" + std::to_string(ended) + ")");
    ASSERT_TRUE(Ended({ended}));
    const std::vector<Seen> after = ReadAll(ann, 3);
    for (const Seen& s : after) EXPECT_EQ(s.rows, kRows + 1);
    const std::set<int64_t> now = Backends(after);
    EXPECT_EQ(now.count(ended), 0u);
    std::vector<int64_t> still;
    std::set_intersection(now.begin(), now.end(), kept.begin(), kept.end(), std::back_inserter(still));
    EXPECT_EQ(still.size(), 2u);
}

// A reader takes the table layouts the program's connections have read
// rather than reading them again (on the server the first read costs a new
// session more than most of its reads), and still sees a table another
// program has changed since: a column added then reads with its type.
TEST_F(TwoUsers, ReadersTakeTheLayoutsTheProgramReadAndSeeAColumnAddedSince)
{
    EXPECT_EQ(One(ann, "SELECT COUNT(*) FROM CODES WHERE N >= 0"), kRows);
    db::CloseStandingReaders(ann);
    const uint64_t before = db::ServerLayoutReads();
    for (const Seen& s : ReadAll(ann, 3)) EXPECT_EQ(s.rows, kRows);
    EXPECT_EQ(db::ServerLayoutReads(), before);

    // Another program's change: nothing of this one's is told of it.
    bob.ExecuteScript("ALTER TABLE CODES ADD COLUMN PAID_ON DATE");
    bob.Execute("UPDATE CODES SET PAID_ON = '2013-12-31' WHERE CODE = 'C100'");
    db::CloseStandingReaders(ann);
    std::mutex m;
    std::vector<std::pair<db::FieldType, std::string>> read;
    ReadAll(ann, 2, [&](db::Connection& c) {
        db::Query q(c);
        q.SetSql("SELECT CODE, PAID_ON FROM CODES WHERE CODE = 'C100'");
        q.Open();
        std::lock_guard<std::mutex> hold(m);
        read.emplace_back(q.Fields(1).DataType(), q.Fields(1).AsDate().toIso());
    });
    ASSERT_EQ(read.size(), 2u);
    for (const auto& [type, date] : read) {
        EXPECT_EQ(type, db::FieldType::Date);
        EXPECT_EQ(date, "2013-12-31");
    }
    db::Query own(ann);
    own.SetSql("SELECT PAID_ON FROM CODES WHERE CODE = 'C100'");
    own.Open();
    EXPECT_EQ(own.Fields(0).DataType(), db::FieldType::Date);
    db::CloseStandingReaders(ann);
}

// A table opened on an index takes the index's columns from those the
// program's connections have read (on the server each look-up was a round
// trip, one for every table a run opened), and still finds an index another
// program has made since; an index of no such name is still an error.
TEST_F(TwoUsers, TablesOpenOnTheIndexesTheProgramReadAndOnOnesMadeSince)
{
    auto firstCode = [](db::Connection& c, const char* index) {
        db::Table t(c, "CODES");
        t.SetIndexName(index);
        t.Open();
        return t.FieldByName("CODE").AsString();
    };
    EXPECT_EQ(firstCode(ann, "PRIMARY"), "C100");
    const uint64_t before = db::ServerIndexReads();
    EXPECT_EQ(firstCode(ann, "PRIMARY"), "C100");
    EXPECT_EQ(firstCode(bob, "PRIMARY"), "C100");
    EXPECT_EQ(db::ServerIndexReads(), before);

    // Another program's change: the numbers turned round and an index on them.
    bob.ExecuteScript("UPDATE CODES SET N = 100 - N; CREATE INDEX CODES__BYN ON CODES (N)");
    EXPECT_EQ(Count(ann, "N = 61"), 1);
    EXPECT_EQ(firstCode(ann, "BYN"), "C139");
    EXPECT_EQ(firstCode(bob, "BYN"), "C139");
    EXPECT_EQ(firstCode(ann, "PRIMARY"), "C100");
    EXPECT_THROW(firstCode(ann, "NOPE"), db::Error);
}

// A kept reader serves only the connection whose run left it (another
// connection to the same database, as another user's, opens its own), and
// closes as that signs its user out, disconnects (to sign in again or open
// another company) or connects again.
TEST_F(TwoUsers, AKeptReaderServesOnlyItsOwnConnectionAndClosesWithIt)
{
    const bool server = testing_db::OnServer();
    const std::pair<const char*, std::function<void()>> ends[] = {
        {"the user signs out", [this] { db::CloseStandingReaders(ann); }},
        {"the connection disconnects", [this] { ann.Disconnect(); }},
        {"the connection connects again",
         [this] {
             ann.Disconnect();
             ann.Connect();
         }},
    };
    for (const auto& [what, end] : ends) {
        SCOPED_TRACE(what);
        const std::set<int64_t> kept = Backends(ReadAll(ann, 2));
        ASSERT_EQ(db::StandingReaderCount(ann), 2);
        // (Three at most are kept in all on the server: one of Bob's beside Ann's two.)
        EXPECT_FALSE(Shared(Backends(ReadAll(bob, 1)), kept));
        EXPECT_EQ(db::StandingReaderCount(ann), 2);
        end();
        EXPECT_EQ(db::StandingReaderCount(ann), 0);
        if (server) {
            EXPECT_TRUE(Ended(kept));
        }
        ann.Connect();
        const std::vector<Seen> next = ReadAll(ann, 2);
        EXPECT_FALSE(Shared(Backends(next), kept));
        for (const Seen& s : next) EXPECT_EQ(s.rows, kRows);
        db::CloseStandingReaders(ann);
        db::CloseStandingReaders(bob);
    }
}

// A kept reader comes to the next run as it was when it opened, whatever its
// last run left on it: a setting, the schema it reads, a temporary table, a
// lock held past the transaction. It reads in that state still, with the
// program's own settings (no statement shared among worker processes, as on
// the main connection), and the server ends it after a minute idle.
TEST_F(TwoUsers, OnTheServerAKeptReaderCarriesNothingOfItsLastRun)
{
    if (!testing_db::OnServer()) return;  // the file's: below
    db::Query asOpened(bob);
    asOpened.SetSql("SELECT current_setting('work_mem'), current_schema(), "
                    "current_setting('max_parallel_workers_per_gather')");
    asOpened.Open();
    const std::string workMem = asOpened.Fields(0).AsString(), schema = asOpened.Fields(1).AsString();
    EXPECT_EQ(asOpened.Fields(2).AsString(), "0");
    asOpened.Close();

    const std::set<int64_t> first = Backends(ReadAll(ann, 2, [](db::Connection& c) {
        c.ExecuteScript("SET work_mem = '7MB'; SET max_parallel_workers_per_gather = 2; SELECT set_config('yearend.left', 'yes', false); COMMIT; "
                         "CREATE TEMP TABLE LEFT_BEHIND (X INT); SELECT pg_advisory_lock(4242); SET search_path = public");
    }));
    struct State {
        std::string workMem, left, schema, idleEnd, workers;
        int64_t temporary = -1, locks = -1;
    };
    std::vector<State> states(2);
    std::atomic<size_t> at{0};
    const std::set<int64_t> second = Backends(ReadAll(ann, 2, [&states, &at](db::Connection& c) {
        State& st = states[at++];
        db::Query q(c);
        q.SetSql("SELECT current_setting('work_mem'), COALESCE(current_setting('yearend.left', true), ''), "
                 "current_schema(), current_setting('idle_session_timeout'), "
                 "(SELECT COUNT(*) FROM pg_class WHERE relpersistence = 't' AND relname = 'left_behind'), "
                 "(SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND pid = pg_backend_pid()), "
                 "current_setting('max_parallel_workers_per_gather')");
        q.Open();
        st = State{q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString(), q.Fields(3).AsString(),
                   q.Fields(6).AsString(), q.Fields(4).AsInteger(), q.Fields(5).AsInteger()};
    }));
    EXPECT_EQ(second, first);  // the same readers, kept
    for (const State& st : states) {
        EXPECT_EQ(st.workMem, workMem);
        EXPECT_EQ(st.left, "");
        EXPECT_EQ(st.schema, schema);
        EXPECT_EQ(st.idleEnd, "1min");
        EXPECT_EQ(st.workers, "0");
        EXPECT_EQ(st.temporary, 0);
        EXPECT_EQ(st.locks, 0);
    }
}

// A process forked from one whose readers are kept (a second user's process
// in the tests) shares their connections to the server: it neither reads on
// them nor ends them, and its own runs read on readers of its own. The
// first process goes on reading on them.
TEST_F(TwoUsers, AProcessForkedFromOneWithKeptReadersNeitherUsesNorEndsThem)
{
    const std::set<int64_t> kept = Backends(ReadAll(ann, 2));
    ASSERT_EQ(db::StandingReaderCount(ann), 2);
    const std::string path = dir.path();
    test_support::ChildProcess child([&](const test_support::ChildProcess::Side&) {
        // Its copy of `ann` is not to be used: only what it keeps is asked.
        if (db::StandingReaderCount(ann) != 0) return 1;
        db::CloseStandingReaders(ann);
        db::Connection own;
        testing_db::Connect(own, path, false);
        for (int run = 0; run < 2; ++run)
            for (const Seen& s : ReadAll(own, 2))
                if (s.rows != kRows || (s.backend && kept.count(s.backend))) return 2;
        return 0;
    });
    EXPECT_EQ(child.Wait(), 0);
    const std::vector<Seen> after = ReadAll(ann, 2);
    for (const Seen& s : after) EXPECT_EQ(s.rows, kRows);
    EXPECT_EQ(Backends(after), kept);
}

// A reader kept on the file holds no read of it: a checkpoint after the run
// takes the whole write-ahead log in. The next run on the kept readers sees
// the table's layout as it is then, with a column another user added.
TEST_F(TwoUsers, AKeptReaderHoldsNoCheckpointBackAndSeesAColumnAddedMeanwhile)
{
    const bool server = testing_db::OnServer();
    auto hasLater = [](db::Connection& c) {
        const std::vector<db::Connection::ColumnInfo>& cols = c.Columns("CODES");
        return std::any_of(cols.begin(), cols.end(), [](const auto& col) { return col.name == "LATER"; });
    };
    std::atomic<int> sawLater{0};
    const std::set<int64_t> kept = Backends(ReadAll(ann, 2, [&](db::Connection& c) { sawLater += hasLater(c); }));
    ASSERT_EQ(db::StandingReaderCount(ann), 2);
    bob.Execute("ALTER TABLE CODES ADD COLUMN LATER INTEGER");
    bob.Execute("UPDATE CODES SET LATER = N");
    if (!server) {
        db::Query checkpoint(bob);
        checkpoint.SetSql("PRAGMA wal_checkpoint(TRUNCATE)");
        checkpoint.Open();
        EXPECT_EQ(checkpoint.Fields(0).AsInteger(), 0);  // not kept from finishing by a reader
        checkpoint.Close();
        EXPECT_EQ(std::filesystem::file_size(bob.DatabaseFile() + "-wal"), 0u);
    }
    std::atomic<int64_t> sum{0};
    const std::vector<Seen> next = ReadAll(ann, 2, [&](db::Connection& c) {
        sawLater += hasLater(c);
        sum += One(c, "SELECT SUM(LATER) FROM CODES");
    });
    EXPECT_EQ(Backends(next), kept);
    EXPECT_EQ(sum, 2 * (kRows * (kRows - 1) / 2));
    // (A kept server reader's layouts are those it read first.)
    if (!server) {
        EXPECT_EQ(sawLater, 2);
    }
}

// A kept reader the server ends after the run has found it connected, as the
// run's readers begin, gives way to a new one: the run reads as it would
// have.
TEST_F(TwoUsers, OnTheServerAKeptReaderEndedAsTheRunBeginsGivesWayToANewOne)
{
    const bool server = testing_db::OnServer();
    const std::set<int64_t> kept = Backends(ReadAll(ann, 3));
    BobCommitsSomething();
    db::SideBySideOptions options;
    std::set<int64_t> ended;
    options.afterBegin = [&](int i) {
        if (i != 0 || !server) return;
        // The first reader has begun; the others have not.
        db::Query q(bob);
        q.SetSql("SELECT pid, pg_terminate_backend(pid) FROM pg_stat_activity WHERE state = 'idle' AND pid IN (" +
                 std::to_string(*kept.begin()) + ", " + std::to_string(*std::next(kept.begin())) + ", " +
                 std::to_string(*kept.rbegin()) + ")");
        for (q.Open(); !q.Eof(); q.Next()) ended.insert(q.Fields(0).AsInteger());
        q.Close();
        ASSERT_TRUE(Ended(ended));
    };
    const std::vector<Seen> seen = ReadAll(ann, 3, {}, options);
    for (const Seen& s : seen) EXPECT_EQ(s.rows, kRows + 1);
    if (!server) return;
    EXPECT_EQ(ended.size(), 2u);
    EXPECT_FALSE(Shared(Backends(seen), ended));
    EXPECT_EQ(Backends(seen).size(), 3u);
}

// A reader that scans keeps a small page cache on the file while it reads,
// and has the engine's own again before a keep hands it to another read.
TEST_F(TwoUsers, AScanningReaderHasTheEnginesPageCacheAgainWhenKept)
{
    auto cacheSize = [](db::Connection& c) {
        db::Query q(c);
        q.SetSql("PRAGMA cache_size");
        q.Open();
        return q.Fields(0).AsInteger();
    };
    db::ReaderKeep keep(ann);
    {
        db::SharedRead readers(ann, 1);
        readers.ForScans(0);
        EXPECT_EQ(Count(readers[0], "1 = 1"), kRows);
        if (!testing_db::OnServer()) {
            EXPECT_EQ(cacheSize(readers[0]), -256);
        }
    }
    ASSERT_EQ(keep.Kept(), 1);
    db::SharedRead again(ann, 1);
    EXPECT_EQ(keep.Kept(), 0);
    EXPECT_EQ(Count(again[0], "1 = 1"), kRows);
    if (!testing_db::OnServer()) {
        EXPECT_EQ(cacheSize(again[0]), -2000);
    }
}
