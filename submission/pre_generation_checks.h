// The employee data checks a generator dialog runs before it starts a
// submission run. Each check lists the user's employees that would go into
// the files with data the files cannot do without (national code, FIN,
// gender, address) in an editable grid; the user fixes them on the spot, and
// while any row still fails the check says so and the run does not start.
// Fixes are stored as they are made, so they stay when a later check stops
// the run.
//
// The Income Tax Format run starts with them (IncomeTaxFormatRun::CheckBeforeRun):
//
//   submission::GridFixups fixups(state, this);         // the grids (form_code_setup_nat.h)
//   if (!submission::RunPreGenerationChecks(conn, state, fixups, reporter)) return;   // stopped: Tag 99
//   submission::MarkForeignAddresses(conn, state);        // throws db::Error
//   ... create the run form and start the writer
//
// The employees a check covers are those the writers write: the user's
// service rows (EMPSERV on his ID) with his fixed filter, the current
// selection (left out with a sub-company chosen, as the IR8A build does) and
// the hide-wage clause, paid on or after 1 January of the basis year.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/run/reporter.h"
#include "shell/signin_state.h"

namespace db {
class Connection;
class Query;
}

namespace submission {

enum class FixupCheck { NationalCode, FinNumber, Gender, Address };

// The checks in the order they run.
inline constexpr FixupCheck kFixupChecks[] = {FixupCheck::NationalCode, FixupCheck::FinNumber, FixupCheck::Gender,
                                              FixupCheck::Address};

// The message a check shows when rows are left; the caption and the
// instruction of its grid (none for the national code: the grid keeps its own).
const char* FixupMessage(FixupCheck check);
const char* FixupCaption(FixupCheck check);
const char* FixupLabel(FixupCheck check);

// The check's statement, the employees that fail it in number order (their
// grid's rows), in the query's lines; BindFixupParams binds DATE1 and USERID.
std::vector<std::string> FixupStatement(FixupCheck check, const shell::TSignInState& state);
void SetFixupLines(db::Query& q, const std::vector<std::string>& lines);
void BindFixupParams(db::Query& q, const shell::TSignInState& state);

// How many employees still fail the check, counted afresh from EMPLOYEE.
int64_t CountFailing(db::Connection& conn, FixupCheck check, const shell::TSignInState& state);

// How the user fixes what the checks find. The generator dialog shows its
// grid forms (form_code_setup_nat.h); tests fix rows themselves.
class PreGenerationFixups {
public:
    virtual ~PreGenerationFixups() = default;
    // The nationality code set-up: true when every nationality the user's
    // employees carry has the authority's code (it has told the user if not).
    virtual bool NationalityCodes() = 0;
    // Shows the employees failing the check for the user to fix; returns when
    // he is done. Throws db::Error when they cannot be read.
    virtual void Fix(FixupCheck check) = 0;
};

// One check whole: the failing employees handed to the user when there are
// any, then counted again. True when none is left; otherwise the check's
// message is told and false returned. A check that cannot run tells the
// engine's message and returns false too: it must not let the run pass.
bool RunFixupCheck(db::Connection& conn, FixupCheck check, const shell::TSignInState& state,
                   PreGenerationFixups& fixups, run::Reporter& reporter);

// The nationality code set-up, then the checks in order. The national code
// check runs even when the set-up failed, so the user sees both at once; from
// there the first check that leaves rows ends the checks. True when the run
// may start.
bool RunPreGenerationChecks(db::Connection& conn, const shell::TSignInState& state, PreGenerationFixups& fixups,
                            run::Reporter& reporter);

// Marks as foreign (IS_EA_OLD = "F") the address of each of the user's
// employees paid on or after 1 January of the basis year whose postal code is
// missing or not 6 characters long; the writers then write it as a foreign
// address. A corrected postal code is never unmarked here. Returns the number
// of employees newly marked; throws db::Error when the statement fails.
int64_t MarkForeignAddresses(db::Connection& conn, const shell::TSignInState& state);

}  // namespace submission
