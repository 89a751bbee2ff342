// The employee data checks a generator dialog runs before it starts a
// submission run. Each check lists the user's employees that would go into
// the files with data the files cannot do without (national code, FIN,
// gender, address) in an editable grid; the user fixes them on the spot, and
// while any row still fails the check says so and the run does not start.
// Fixes are stored as they are made, so they stay when a later check stops
// the run.
//
// How the Generate button uses this, in order:
//
//   const bool codesOk = TFormCodeSetup::CheckBeforeSubmission(state);
//   if (!submission::RunPreGenerationChecks(state, this, codesOk)) return;   // stopped: Tag 99
//   submission::MarkForeignAddresses(shell::CompanyConnection(), state);      // throws db::Error
//   ... create the run form and start the writer
//
// The employees a check covers are those the writers write: the user's
// service rows (EMPSERV on his ID) with his fixed filter, the current
// selection (left out with a sub-company chosen, as the IR8A build does) and
// the hide-wage clause, paid on or after 1 January of the basis year.
#pragma once

#include <cstdint>

#include "shell/signin_state.h"

class QWidget;
class TFormCodeSetupNAT;

namespace db {
class Connection;
}

namespace submission {

enum class FixupCheck { NationalCode, FinNumber, Gender, Address };

// The checks in the order they run.
inline constexpr FixupCheck kFixupChecks[] = {FixupCheck::NationalCode, FixupCheck::FinNumber, FixupCheck::Gender,
                                              FixupCheck::Address};

// The message a check shows when rows are left.
const char* FixupMessage(FixupCheck check);

// Sets the form up for the check: caption, instruction, editors, statement and
// its parameters, grid columns. Opens the query; throws db::Error when it fails.
void SetUpFixupForm(TFormCodeSetupNAT& form, FixupCheck check, const shell::TSignInState& state);

// How many employees still fail the check, counted afresh from EMPLOYEE.
int64_t CountFailing(FixupCheck check, const shell::TSignInState& state);

// One check whole: creates the grid form (parent only places it), shows it
// modally when employees fail, then counts again. True when none is left;
// otherwise shows the check's message and returns false. A check that cannot
// run shows the engine's message and returns false too: it must not let the
// run pass.
bool RunFixupCheck(FixupCheck check, const shell::TSignInState& state, QWidget* parent = nullptr);

// The checks in order after the nationality code set-up (run by the caller,
// its outcome in nationalityCodesOk). The national code check runs even when
// the set-up failed, so the user sees both at once; from there the first check
// that leaves rows ends the checks. True when the run may start.
bool RunPreGenerationChecks(const shell::TSignInState& state, QWidget* parent = nullptr,
                            bool nationalityCodesOk = true);

// Marks as foreign (IS_EA_OLD = "F") the address of each of the user's
// employees paid on or after 1 January of the basis year whose postal code is
// missing or not 6 characters long; the writers then write it as a foreign
// address. A corrected postal code is never unmarked here. Returns the number
// of employees newly marked; throws db::Error when the statement fails.
int64_t MarkForeignAddresses(db::Connection& conn, const shell::TSignInState& state);

}  // namespace submission
