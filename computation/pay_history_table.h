// P_HIST1: each user's pay-history work rows, the rows the pay-history report
// prints. One row per user, employee, half (ID) and pay item (ALW_CODE):
//   - landscape: ID "1", the range's twelve months in YTD01..YTD12 and their
//     total in DEC;
//   - portrait: ID "1" holds the first six months of the range in
//     YTD01..YTD06 with their month labels in DESC01..DESC06, ID "2" the next
//     six; DESC07 is "Y-T-D" and YTD07 the half's total on "1", the total of
//     the range so far on "2".
// A user's rows are replaced as a whole, in one transaction, by the build of
// the pay history; other users' rows are never touched. Item keys sort
// byte-wise on both engines, so ALW_CODE fixes the order the items print in.
#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/currency.h"
#include "platform/db/connection.h"
#include "platform/run/threads.h"

namespace computation {

inline constexpr const char* kPayHistoryTable = "P_HIST1";
inline constexpr const char* kPayHistoryLandscapeId = "1";

struct PayHistoryRow {
    std::string userId;
    std::string empCode;
    std::string id = "1";  // "1" or "2": the half of the portrait layout
    std::string alwCode;   // the item's sort key
    std::string alwDesc;   // the item's printed description
    // JAN..DEC: only DEC is written (the landscape row's total).
    std::array<core::Currency, 12> month{};
    // DESC01..DESC12: month labels of the portrait layout (DESC07 "Y-T-D").
    std::array<std::string, 12> desc{};
    // YTD01..YTD12: the values by position.
    std::array<core::Currency, 12> ytd{};

    core::Currency Total() const { return month[11]; }  // DEC
    bool operator==(const PayHistoryRow&) const = default;
};

// Column names of position k (1..12): "JAN".."DEC", "DESC01".., "YTD01"...
std::string PayHistoryMonthColumn(int k);
std::string PayHistoryDescColumn(int k);
std::string PayHistoryYtdColumn(int k);

// Creates P_HIST1 (from the table catalogue) in a company database that lacks
// it: the payroll system's own databases may not have it.
void EnsurePayHistoryTable(db::Connection& conn);

// The user's rows in report order (employee, ID, ALW_CODE, byte-wise), for
// the employees from `firstEmp` to `lastEmp` (byte-wise; an empty bound is
// open). A column never written reads as zero or empty text.
std::vector<PayHistoryRow> ReadPayHistoryRows(db::Connection& conn, const std::string& userId,
                                              const std::string& firstEmp = {}, const std::string& lastEmp = {});
// The user's rows of the employees named, each named once (a report's batch
// of them): each employee's rows together, in ID and ALW_CODE order.
std::vector<PayHistoryRow> ReadPayHistoryRowsOf(db::Connection& conn, const std::string& userId,
                                                const std::vector<std::string>& employees);

// Replaces every row of the user by `rows` in one transaction (each row is
// stored under `userId`, whatever its own userId says). Other users' rows
// stay. Throws db::Error; nothing is changed then. The columns no layout
// writes (JAN..NOV, DESC08..DESC12) are left empty.
void ReplacePayHistoryRows(db::Connection& conn, const std::string& userId, const std::vector<PayHistoryRow>& rows);
// The same, the rows handed over one at a time: `rowAt` fills row i of
// `count` (it may be asked again from 0 when the write is tried again).
// `beforeCommit`, when given, runs inside the transaction once every row is
// written.
void ReplacePayHistoryRows(db::Connection& conn, const std::string& userId, size_t count,
                           const std::function<void(size_t, PayHistoryRow&)>& rowAt,
                           const std::function<void()>& beforeCommit = {});

// The user's rows replaced while they are still being made, so that the
// write goes on beside the work that makes them. A thread of its own (or,
// when none can be had, the caller's at Commit, every row held till then), on a
// connection of its own to the database of `like`, takes the rows as they are
// handed over and writes them as ReplacePayHistoryRows does: the user's old
// rows deleted and the new inserted in one transaction, committed by Commit
// alone. Until then no one else sees any of it; a writer dropped without
// Commit (the work stopped or failed), or a process killed meanwhile, leaves
// the user's old rows. The transaction begins when the first rows are handed
// over, not before: another user's save waits for it only from then on (on
// the embedded engine, which lets one user write at a time). Where the
// database server will give it no session (its limit of connections
// reached), the rows are held as without a thread and Commit writes them on
// `like` itself, whose read must be over by then.
class PayHistoryWriter {
public:
    // `waiting` is a connection's wait handler, called on the caller's thread:
    // while the writer waits for another user's write and the caller waits for
    // the writer (in Add or Commit), many times a second with the time waited,
    // and with -1 once that wait is over. False stops the wait; the write then
    // fails as busy. Without it the connection's busy timeout applies.
    PayHistoryWriter(db::Connection& like, std::string userId, db::Connection::WaitHandler waiting = {});
    // Without Commit: the transaction is rolled back and the old rows stay.
    ~PayHistoryWriter();
    PayHistoryWriter(const PayHistoryWriter&) = delete;
    PayHistoryWriter& operator=(const PayHistoryWriter&) = delete;

    // Hands over rows, in key order after the rows before them (each stored
    // under the writer's user). Waits while many rows are still to be
    // written. False once the write has failed: Commit then says why.
    bool Add(std::vector<PayHistoryRow>&& rows);
    // Writes what is left and commits. Throws db::Error when the write
    // failed; nothing of it is kept then.
    void Commit();
    // The rows handed over so far.
    size_t Rows() const { return handed_; }

    // Tests: runs on the writer's thread inside its transaction once every row is in.
    void SetBeforeCommit(std::function<void()> hook) { beforeCommit_ = std::move(hook); }

private:
    void Work();
    // The user's rows replaced on `c` by those handed over: true once committed,
    // false when the write was given up first.
    bool Write(db::Connection& c);
    // Waits on the caller's thread until `ready`, telling `waiting_` of the writer's waits.
    void WaitFor(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready);
    void Abandon();

    db::Connection& like_;
    db::Connection conn_;
    std::string userId_;
    db::Connection::WaitHandler waiting_;
    std::function<void()> beforeCommit_;
    size_t handed_ = 0;

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::vector<PayHistoryRow>> queue_;
    size_t queued_ = 0;          // rows in queue_
    bool closed_ = false;        // no more rows: commit
    bool abandoned_ = false;     // roll back
    bool done_ = false;          // the thread's work is over
    bool committed_ = false;
    int waitedMs_ = -1;          // how long the writer has waited for another user; -1: not waiting
    bool stopWaiting_ = false;   // the caller's handler said no
    std::string error_;
    db::Error::Kind errorKind_ = db::Error::Kind::Other;
    bool onThread_ = true;  // false: no thread was had, Commit writes
    bool onLike_ = false;  // the server had no session for the writer: Commit writes on `like_`
    run::Tasks writing_;
};

}  // namespace computation
