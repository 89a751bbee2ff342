// The CPF recalculation's rows in the company database: the run's set-up read
// once, each employee's rows read once, and the difference the engine made
// written back (or taken back) row by row.
//
// Nothing here opens or ends a transaction: the run decides how the writes of
// its employees are grouped. Reads are finished before anything is written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "computation/cpf_engine.h"
#include "platform/db/query.h"

namespace db {
class Connection;
class Dataset;
}

namespace computation::cpf {

// The year's set-up the engine holds in memory. Whether the bonus months run
// is decided here: the company has the next year and the basis year's
// parameters say the bonus is paid then.
struct RunSetup {
    YearSetup setup;
    bool bonusMonths = false;
};
RunSetup ReadSetup(db::Connection& c, const PeriodContext& context);

// The rows of one rate table ("CPF", "CPFNEW" or "CPFNEW2") as stored, in key
// order (byte-wise); none when the company has no such table.
std::vector<RateRow> ReadRateTable(db::Connection& c, const char* table);

// The columns of the run's employee list the engine needs, from its current row.
EmployeeInfo ReadEmployeeInfo(db::Dataset& row);

// One row the run changed: its image before and after (none: no row).
struct RowChange {
    enum Kind { Ytd, Bonus, Header, Memo } kind = Ytd;
    std::string empNo, period;
    char cycle = 0;
    struct Image {
        std::vector<Currency> money;
        std::string text;
        uint32_t nulls = 0;  // money columns stored as NULL (read as 0), kept so
        bool operator==(const Image&) const = default;
    };
    std::optional<Image> before, after;
};

// The versions of an employee's rows of each written table (YTDEMPL,
// EMPBONUS, P_HTRX) in the run's periods as read, in ascending order: on the
// database server the id of the transaction that wrote each row (xmin). A row
// written, added or removed since changes them, as every version written
// after the read is of a transaction the read did not see, unlike every
// version it read. Empty on the file, which tells whether anybody wrote.
using RowVersions = std::array<std::vector<uint32_t>, 3>;

// What one employee's recalculation changed, in the order it was written.
struct EmployeeChange {
    std::string empNo;
    std::vector<RowChange> rows;
    RowVersions versions;  // of the rows he was worked out from
    bool empty() const { return rows.empty(); }
};

class EmployeeStore {
public:
    EmployeeStore(db::Connection& c, const PeriodContext& context, bool bonusMonths);
    ~EmployeeStore();
    EmployeeStore(const EmployeeStore&) = delete;
    EmployeeStore& operator=(const EmployeeStore&) = delete;

    struct Loaded {
        EmployeeRows rows;
        std::optional<std::string> memo;  // his line(s) in MEMO
        // The money columns stored as NULL, row by row as read.
        std::vector<uint32_t> ytdNulls, bonusNulls, headerNulls;
        RowVersions versions;
    };
    // The rows of a batch of employees, given in EMP_NO order.
    std::vector<Loaded> Read(const std::vector<const EmployeeInfo*>& batch);

    // The rows that differ between what was read and what the engine left,
    // and the employee's new MEMO text (none: no warning).
    static EmployeeChange Diff(const std::string& empNo, const Loaded& before, const EmployeeRows& after,
                               const std::optional<std::string>& memo);

    // Whether every row the change replaces still stands as it was read.
    bool Stands(const EmployeeChange& change);
    // The same of each of the changes, the rows they replace read over the
    // changes' range of numbers at once, a statement per table, not one per row.
    std::vector<bool> StandsAll(const std::vector<const EmployeeChange*>& changes);
    // Writes the change. The updates of rows that stand are held and
    // written many to a statement: Flush writes what is
    // held (before the transaction commits), DropHeld forgets it.
    void Apply(const EmployeeChange& change);
    void Flush();
    void DropHeld();
    // Puts back the rows as they were before the change, each only where it
    // still stands as the change left it; returns the rows another user has
    // changed since, which are left alone.
    int Undo(const EmployeeChange& change);

    // The first and last periods the run reads and walks.
    const std::string& FirstPeriod() const { return first_; }
    const std::string& LastWalked() const { return lastWalked_; }

private:
    struct Statements;
    struct WriteStatement;
    // The statement of the operation ('s', 'u', 'i', 'd') for the row's table, made once.
    WriteStatement& Statement(const RowChange& r, char op);
    static void BindKey(WriteStatement& w, const RowChange& r);
    void Write(const RowChange& r, const std::optional<RowChange::Image>& image);
    std::optional<RowChange::Image> Current(const RowChange& r);

    // Writes the held updates of one table; `all`: also those short of a batch.
    void WriteHeld(RowChange::Kind kind, bool all);
    // The same on the database server: any number of rows in one statement
    // for each set of columns they change.
    void WriteHeldArrays(RowChange::Kind kind, const std::vector<const RowChange*>& rows);
    // StandsAll's check of one written table on the server, by the rows' versions.
    void StandByVersions(RowChange::Kind kind, const std::vector<const EmployeeChange*>& changes,
                         const std::string& lo, const std::string& hi, std::vector<bool>& stands);

    db::Connection& conn_;
    std::string first_, lastWalked_, lastRead_;
    bool versioned_;  // the engine gives rows' versions (the server)
    std::unique_ptr<Statements> st_;
    std::vector<const RowChange*> held_[3];  // by kind: Ytd, Bonus, Header
};

}  // namespace computation::cpf
