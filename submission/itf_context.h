// What the IR8S, Appendix 8A and Appendix 8B writers of the Income Tax Format
// run are given, and the pieces the three share: the employee walk, the payee
// ID rule, the step at each employee (where a stop is heard), the employer
// fields of their headers and the way a file that fails is dropped.
//
// The run owns everything the context points at; a writer reads the run's
// employees in the run's order and writes its file under a temporary name;
// the file takes its name only when it is complete and has details, and in a
// run only when the whole run commits.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/core/currency.h"
#include "platform/core/date.h"
#include "platform/core/text.h"
#include "platform/run/reporter.h"
#include "submission/error_log.h"
#include "submission/field_encoding.h"
#include "submission/ir8a_records.h"
#include "submission/year_parameters.h"

namespace db {
class Connection;
class Dataset;
class Field;
class Query;
class Table;
}
namespace shell {
struct TSignInState;
}
namespace computation {
class TDataModule4;
}

namespace submission {

class OutputBatch;
class RecordLookups;

// One employee of the run's list as the run read it once: the columns the
// files take of him and his work rows of the basis year (TYPE "C") and of the
// year before (TYPE "L", the Supplement's), when he has them: each where the
// run keeps the work rows it read, which outlive the list.
struct ItfListedEmployee {
    EmployeeFacts facts;
    core::Date prApproveDate;
    const WorkRow* current = nullptr;
    const WorkRow* supplement = nullptr;
};

// The run's employees, in the run's order: the list the run read, else an
// employee query (walked from its first row, columns read by name), else
// employee numbers looked up one by one in EMPLOYEE.
using ItfList = std::vector<const ItfListedEmployee*>;
struct ItfEmployees {
    const ItfList* listed = nullptr;
    db::Dataset* query = nullptr;
    std::vector<std::string> numbers;
};

struct ItfContext {
    ItfContext(const shell::TSignInState& state, db::Connection& conn, computation::TDataModule4& dm4,
               RecordLookups& lookups, ErrorLog& log, WriterFlags& flags, run::Reporter& reporter,
               std::string yearText)
        : state(state),
          conn(conn),
          dm4(dm4),
          lookups(lookups),
          log(log),
          flags(flags),
          reporter(reporter),
          yearText(std::move(yearText))
    {
    }

    const shell::TSignInState& state;
    db::Connection& conn;
    computation::TDataModule4& dm4;
    RecordLookups& lookups;  // the run's; the IR8S writer resets and reads its month totals
    ErrorLog& log;
    WriterFlags& flags;
    // The progress (the run shows it, a writer resets it at its loop and steps
    // it once per employee, where the user's stop is heard) and a failed file's error.
    run::Reporter& reporter;
    std::string yearText;     // the build's YearText ("YYYY")
    ItfEmployees employees;
    std::string batch = "O";  // the dialog's batch: "O" Original, "A" Amendment
    core::Date today;         // the headers' date; no date = the day of the run
    // Whether the employee has pay headers in the year (the build's wwQueryHTRX);
    // without it the writer asks P_HTRX itself, once per run.
    std::function<bool(std::string_view empNo)> hasPayHistory;
    // Whether the user's work rows carry benefits in kind (the Appendix 8A
    // file is wanted), when the run asked already: the answer, or the
    // failure of the asking thrown here. Without it the writer asks.
    std::function<bool()> anyBenefitsInKind;
    // The Appendix 8B values as written, line by line, for the hidden trace;
    // nothing: no trace.
    std::function<void(const std::string&)> trace;
    // The run's files, which appear together when the run commits; nothing:
    // each file is renamed onto its name as soon as it is complete.
    OutputBatch* files = nullptr;
};

// What a writer hands back to the run.
struct ItfFileResult {
    std::string path;
    int count = 0;            // detail records written
    bool kept = false;        // the file is on disk: complete, with at least one detail
    bool failed = false;      // it could not be written: removed, logged and shown
    std::string error;        // why, when failed
    std::string countLabel;   // the dialog's count caption; empty when the writer leaves it alone
};

inline constexpr const char* kItfCancelQuestion = "Cancel the process..........";

// ---- Shared by the three writers -------------------------------------------

// The columns of one employee the three files read.
struct ItfEmployee {
    std::string empNo, name, newIc, incomeTaxAcNo, empPassAcNo, passportNo, nationalCode, sex, fundLevy;
    core::Date dob, prApproveDate;
};

// Walks the run's employees once. Rows come in the run's order; a number of
// the list without an EMPLOYEE row gives a row with only its number. A writer
// decides on the number and reads the employee's columns only when it writes
// him.
class ItfEmployeeWalk {
public:
    explicit ItfEmployeeWalk(const ItfContext& ctx);
    ~ItfEmployeeWalk();
    ItfEmployeeWalk(const ItfEmployeeWalk&) = delete;
    ItfEmployeeWalk& operator=(const ItfEmployeeWalk&) = delete;

    int Count();
    // Moves to the next employee, or false at the end.
    bool Next();
    // The current employee's number, and all his columns (read on the first ask).
    const std::string& Number() const { return number_; }
    const ItfEmployee& Employee();
    // The current employee as the run read him, with his work rows; nothing
    // when the walk is over a query or a list of numbers.
    const ItfListedEmployee* Listed() const;

private:
    const ItfContext& ctx_;
    std::unique_ptr<db::Table> table_;  // list mode: EMPLOYEE on its key
    const db::Field* numberField_ = nullptr;  // query mode: EMP_NO, when the query has it
    bool started_ = false;
    bool read_ = false;  // employee_ holds the current employee
    std::size_t index_ = 0;
    std::string number_;
    ItfEmployee employee_;
};

// The employees whose current-year work row (IR8AR, TYPE "C", the signed-in
// user's) holds a figure a writer asks about, found in one statement: the
// IR8S's (payment in lieu, excess CPF, voluntary CPF) or the Appendix 8A's
// (benefits in kind). A writer reads the row itself, by key, only for an
// employee who may have something to write, instead of stepping every row.
// The statement finds every row with such a figure other than zero; the
// writer still decides on the row as read.
enum class WorkRowFigures { Ir8s, BenefitsInKind };
class WorkRowsWithFigures {
public:
    WorkRowsWithFigures(const ItfContext& ctx, WorkRowFigures figures);
    bool Contains(std::string_view empNo) const;

private:
    core::TextSet employees_;
};

// The employee's current-year work row, read by key on the module's ir8ar,
// which stands on it until the next call; nothing when he has none.
db::Dataset* CurrentYearWorkRow(const ItfContext& ctx, std::string_view empNo);

// The payee ID: NRIC starting "S" or "T" gives "1", else the tax reference
// "2", the pass "4", the passport "6", else a blank type and no number. The
// number has every "/" removed.
struct ItfPayeeId {
    char type = ' ';
    std::string number;
};
ItfPayeeId ChooseItfPayee(const ItfEmployee& e);

// The employer fields of the IR8S and Appendix 8A headers, positions 1 to 268:
// record type, company type, year, payer ID type and number, authorised person
// (logged when empty), designation, company name, telephone, e-mail, batch,
// date, 30 blanks and the form name in 10.
struct ItfHeaderChoice {
    bool checkPayerIdType = true;  // IR8S logs an empty payer ID type; Appendix 8A does not
    char batch = 'O';
    std::string formName;
};
void AddEmployerHeader(RecordLine& line, const ItfContext& ctx, const ItfHeaderChoice& choice);

// The IR8APARA row of the basis year, read by key (empty values without one).
ItfYearParameters ReadItfYearParameters(const ItfContext& ctx);

core::Date ItfHeaderDate(const ItfContext& ctx);

// A field of decimal digits right-justified with "0"; too wide: its first
// width characters, reported.
Encoded ZeroFilledField(std::string_view text, int width);

// Reopens the module's irdx8a on the employee's additional record of the
// year; true when he has one (its first row is then current), else the query
// is left closed.
bool ReopenItfAdditionalRecord(const ItfContext& ctx, const std::string& empNo);

// Logs a validation message, sets GenErrorLogged.
void LogItfError(const ItfContext& ctx, const std::string& message);

// A file that could not be written: shows why, logs it, and fills the result.
void ReportFailedFile(const ItfContext& ctx, ItfFileResult& result, const std::string& what,
                      const std::exception& e);

void ShowItfStatus(const ItfContext& ctx, const std::string& text);
// A file's employee loop begins: the bar starts again (every loop walks the
// run's employees, so its maximum stays) and a stop request asks "Cancel the
// process..........".
void StartItfLoop(const ItfContext& ctx);
// The step each writer takes at every employee of its loop: the status text
// and the reporter's step, where Cancel or Esc is heard and "Cancel the
// process.........." asked. False once the user confirmed stopping (GenStopped
// is then set, so the run stops after this file): the loop ends.
bool ItfEmployeeStep(const ItfContext& ctx, const std::string& status);
// The same with the status text `what` followed by the employee's number,
// made in one buffer that every step reuses.
bool ItfEmployeeStep(const ItfContext& ctx, std::string_view what, std::string_view empNo);

}  // namespace submission
