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
#include <functional>
#include <string>
#include <vector>

#include "platform/core/currency.h"

namespace db {
class Connection;
}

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

}  // namespace computation
