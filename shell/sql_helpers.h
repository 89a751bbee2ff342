// Talking to the company database and building the employee conditions that
// every employee query appends: running one statement, per-customer switches,
// saved query lines turned into a WHERE fragment, the exclusion and hidden-wage
// conditions, code lists picked in a grid, the user's employee column list, and
// the report printer.
//
// An employee condition starts with a blank and "and" (" and (...)"), or is a
// single blank when there is nothing to add; callers append it as a line of a
// statement that already has its WHERE part.
//
// Nothing typed by a user or read from the query tables reaches the SQL text
// unchecked: field names must be employee or service-row columns, operators,
// relations and brackets come from short fixed lists, numbers must be numbers
// and text goes through db::QuoteLiteral. A line that fails is not skipped
// quietly: the whole condition is refused with a db::Error that says which
// line and why, so a restricted user never ends up seeing more than his scope.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/date.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/db/row_stream.h"
#include "platform/db/table.h"
#include "shell/data_root.h"  // TablePassword()
#include "shell/signin_state.h"

namespace shell {

// ---- Statements ---------------------------------------------------------

enum class SqlMode { Open = 0, Execute = 1 };

// Replaces the query's SQL by the one text and opens or executes it. Any error
// is shown in an error box with the engine's message; the query is left closed
// and the result is false.
bool ExecSqlText(db::Query& query, std::string_view sql, SqlMode mode);
// The same, with the values of the given parameters copied into the query's
// parameters of the same names first (a name the statement lacks is an error).
bool ExecSqlTextParams(db::Query& query, std::string_view sql, SqlMode mode, const std::vector<db::Param>& params);

// Hands the table password to a table or statement on encrypted tables, unless
// the connection goes through a data dictionary (which carries its own).
void ApplyTablePassword(db::Dataset& ds);

// PARAMETER_VALUE of the CUSTOM row of the module and parameter; empty when
// there is no such row.
std::string GetCustomParameter(db::Connection& c, std::string_view module, std::string_view parameter);

// ---- Employee conditions --------------------------------------------------

// Codes that stand for the December pay period's terminations, hires and
// confirmations rather than for saved lines.
bool IsPayPeriodCode(std::string_view code);

// The employee condition of the code's saved lines in `lines` (QUERY, PQUERY or
// CQUERY; opened on CODE;ID when closed): " and (" + conditions + ")", or " "
// when no line names a field. "TERM", "HIRE" and "CONF" give the range of the
// December pay period of the basis year (state.BasisYear), read from PGRP_HDR
// and PGRP_TRX on the same connection. Throws db::Error when a line fails the
// checks described at the top.
std::string BuildQueryClause(db::Table& lines, std::string_view code, const TSignInState& state);

// The negation of an employee condition: " and NOT (" + the condition without
// its leading "and" + ")". Every character of the condition is kept, so its
// brackets stay balanced; " and ( X )" gives " and NOT (( X ))". A condition
// that is empty or only blanks gives an empty text.
std::string MakeNotClause(std::string_view condition);

// "T": and Employee."hide_wage" <> 'T' (no leading blank); "Q": the user's
// exclusion condition (state.UserExclusionSql); anything else: empty.
std::string HideWageClause(std::string_view mode, const TSignInState& state);

// Appends to the query's SQL the line prefix + " " + column + " in (" and one
// line per selected row (in selection order) with its key quoted, the last one
// closing the list. The dataset is left on the last selected row. Kinds: "PRO",
// "MED", "DEP", "CST", "SEC", "COM", "LEA", "LV1", "EMP_NO", "EMP_NAME"; the
// prefix is "AND", "OR", "WHERE" or empty. No selected row gives an empty list
// ("in (NULL)"), which selects nothing.
void BuildCodeListClause(db::Dataset& ds, const std::vector<db::Bookmark>& selected, db::Query& query,
                         std::string_view kind, std::string_view prefix);

// Appends the user's employee column list (EMPLOYEE joined with his EMPSERV
// rows) to the query's SQL; the caller empties it before and adds his
// conditions after.
void SetUserEmployeeSql(db::Query& query, std::string_view userId);

// Which of the user's employee conditions a statement over his employees
// takes, in this order after the join on his service rows. The hide-wage
// clause is on unless the site says why not: a user whose wages are hidden
// sees none of those employees' amounts, in any form, list, report, export
// or mail.
struct EmployeeScope {
    bool userFilter = true;   // state.UserFilterSql
    bool queryFilter = true;  // state.QueryFilterSql
    bool hideWage = true;     // HideWageClause(state.HideWageMode)
    // Further tables of the FROM list ("P_HTRX", "\"IR8AR.adt\" IR8AR"); the
    // caller joins them in its own conditions.
    std::string_view moreTables = {};
};

// The FROM list and the conditions of the user's employees: "FROM
// EMPLOYEE,EMPSERV" (and the further tables), the join on his EMPSERV rows
// with his ID quoted in, then the conditions the scope names, one a line.
// The caller adds its own conditions (each starting with AND) after.
void AddUserEmployeeScope(db::Query& query, const TSignInState& state, EmployeeScope scope = {});

// The same lines as a list, for a statement kept as lines.
std::vector<std::string> UserEmployeeScopeLines(const TSignInState& state, EmployeeScope scope = {});

// The same as a statement for "EMP_NO IN (...)": "SELECT " + columns + " FROM
// ..." without the brackets; the caller may add conditions before closing.
std::string UserEmployeeSubquery(const TSignInState& state, EmployeeScope scope = {},
                                 std::string_view columns = "EMPLOYEE.EMP_NO");

// The user's employees with the given column list: appends "SELECT " +
// columns, the join of EMPLOYEE with the user's EMPSERV rows, then the
// conditions the scope names, one a line. Every list of employees shown to a
// user is built here, so that none reaches past his scope. The caller adds
// its own conditions, GROUP BY and ORDER BY after.
void SetUserEmployeeSql(db::Query& query, std::string_view columns, const TSignInState& state,
                        EmployeeScope scope = {});
// The same with the payroll's full employee column list (that of the
// overload on a user ID) in place of a caller's columns.
void SetUserEmployeeSql(db::Query& query, const TSignInState& state, EmployeeScope scope);

// Whether an employee row belongs to the window: false when LAST_PAYMENT_DATE
// is set and before the start, or HIRED_DATE is after the end; an empty hire
// date passes. The row filter of every employee query.
bool EmployedInYear(db::Dataset& row, core::Date windowStart, core::Date windowEnd);
// The same on the two dates as read.
bool EmployedInYear(core::Date lastPaid, core::Date hired, core::Date windowStart, core::Date windowEnd);
// A stored date read where one bad value must not lock users out (the sign-in's
// service rows, the menu's employee count): one that does not read as a date
// (30 February) counts as none, and the layer's message, naming the table,
// column, row and value, is added to `bad` once. Runs that compute with the
// date read it as it is and stop on it.
core::Date DateOrNone(db::Dataset& row, const char* column, std::vector<std::string>& bad);
// The same on a field of the row, looked up once by a caller reading many rows.
core::Date DateOrNone(db::Field& field, std::vector<std::string>& bad);
// The same on column `column` of a streamed read's current row.
core::Date DateOrNone(db::RowStream& row, int column, std::vector<std::string>& bad);
// EmployedInYear with both dates read so.
bool EmployedInYearOrNone(db::Dataset& row, core::Date windowStart, core::Date windowEnd, std::vector<std::string>& bad);
// The same over the basis year of the sign-in state.
bool EmployedInYear(db::Dataset& row, const TSignInState& state);

// ---- Rights -------------------------------------------------------------

// A right of a form item ("W" write, "D" delete) on the company connection `c`:
// the built-in IDs hold every right; otherwise the user's PASSTBL row for the
// item decides, and without a row the user holds it (as the sign-in's program
// right does). The module and kind are not kept apart in PASSTBL.
bool HasUserRight(db::Connection& c, std::string_view module, std::string_view item, std::string_view kind,
                  std::string_view userId);

// ---- Printer ------------------------------------------------------------

// The report engine's name for the system's default printer: "Default".
std::string DefaultPrinterName();
// "Default" for an index below 0 (or past the printer list), else the name of
// that entry of the installed printers.
std::string ReportPrinterName(const TSignInState& state);
// The paper of the report printer: "A4" (paper code 9), "Letter" (code 1), else,
// or when the printer cannot be read, "Letter 8 1/2 x 11 in".
std::string ReportPaperName(const TSignInState& state);
// The name for a paper code (the Windows paper numbering the report layouts use).
std::string PaperNameForCode(int paperCode);

}  // namespace shell
