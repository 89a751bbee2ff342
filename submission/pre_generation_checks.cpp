#include "submission/pre_generation_checks.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "shell/sql_helpers.h"

namespace submission {

namespace {

// The employees the writers write, as a condition on the outer EMPLOYEE: the
// inner statement is the usual join with the service rows, so the filter
// fragments (built by the checked clause builders, qualified with their
// tables) read exactly as in every other employee query; and the outer
// statement stays on one table, so the grid can post to it.
std::vector<std::string> ScopeLines(const shell::TSignInState& state)
{
    // With a sub-company chosen the IR8A build leaves the selection out; so do we.
    const shell::EmployeeScope scope{.queryFilter = state.SubCompanyCode.empty(), .hideWage = true};
    return {"AND EMP_NO IN (" + shell::UserEmployeeSubquery(state, scope), ")"};
}

const char* const kPaidSince = "WHERE (LAST_PAYMENT_DATE IS NULL OR LAST_PAYMENT_DATE >= :DATE1) ";

struct CheckText {
    const char* select;     // select list and FROM
    const char* condition;  // the check's own condition, one line
    const char* caption;
    const char* label;
    const char* message;
};

const CheckText& TextOf(FixupCheck check)
{
    static const CheckText kNational{
        "SELECT EMP_NO,EMP_NAME,NATIONAL_CODE,POSTAL_CODE,IS_EA_OLD,ADDR1,ADDR2,ADDR3,NEW_IC,INCOME_TAX_AC_NO "
        "FROM EMPLOYEE",
        // A code that is no nationality code at all has no tax authority code
        // either: the nationality set-up cannot catch it, so it is listed here.
        "and ((NATIONAL_CODE='SPR') or (NATIONAL_CODE is null) "
        "or (NATIONAL_CODE NOT IN (SELECT CODE FROM CODE WHERE CATEGORY='NAT' AND CODE IS NOT NULL))) ",
        nullptr, nullptr, "Please setup the National code to continue the IRAS submission!"};
    // The NRIC of a citizen or PR starts with S or T; anyone else needs the
    // tax number, also when no NRIC is stored at all.
    static const CheckText kFin{
        "SELECT EMP_NO,EMP_NAME,NEW_IC,INCOME_TAX_AC_NO AS FIN_NO,NATIONAL_CODE FROM EMPLOYEE ",
        "AND (INCOME_TAX_AC_NO IS NULL AND (NEW_IC IS NULL OR UPPER(SUBSTRING(NEW_IC,1,1)) NOT IN ('S','T'))) ",
        "Update Fin Number Dialog", "Please fill the Employment FIN# Number.",
        "Please setup the Fin Number are updated to continue the IRAS submission!"};
    static const CheckText kGender{"SELECT EMP_NO, EMP_NAME, NEW_IC, SEX, NATIONAL_CODE FROM EMPLOYEE",
                                   "AND SEX IS NULL", "Update Gender Dialog", "Please fill the gender.",
                                   "Please fill in gender to continue the IRAS submission!"};
    static const CheckText kAddress{
        "SELECT EMP_NO, EMP_NAME, NEW_IC, ADDR1, ADDR2, ADDR3, POSTAL_CODE, NATIONAL_CODE FROM EMPLOYEE",
        "AND ((ADDR1 IS NULL AND ADDR2 IS NULL AND ADDR3 IS NULL) OR (POSTAL_CODE IS NULL))",
        "Update Address Dialog", "Please fill the Address and Postal Code.",
        "Please fill in Address to continue the IRAS submission!"};
    switch (check) {
    case FixupCheck::NationalCode: return kNational;
    case FixupCheck::FinNumber: return kFin;
    case FixupCheck::Gender: return kGender;
    case FixupCheck::Address: return kAddress;
    }
    throw std::logic_error("unknown fix-up check");
}

std::vector<std::string> WhereLines(FixupCheck check, const shell::TSignInState& state)
{
    std::vector<std::string> lines = {kPaidSince, TextOf(check).condition};
    for (std::string& l : ScopeLines(state)) lines.push_back(std::move(l));
    return lines;
}

}  // namespace

void BindFixupParams(db::Query& q, const shell::TSignInState& state)
{
    q.ParamByName("DATE1").SetAsDate(state.BasisYearStart);
}

void SetFixupLines(db::Query& q, const std::vector<std::string>& lines)
{
    q.Close();
    q.SqlClear();
    for (const std::string& l : lines) q.SqlAdd(l);
}

std::vector<std::string> FixupStatement(FixupCheck check, const shell::TSignInState& state)
{
    std::vector<std::string> lines = {TextOf(check).select};
    for (std::string& l : WhereLines(check, state)) lines.push_back(std::move(l));
    lines.push_back("ORDER BY EMP_NO");
    return lines;
}

namespace {

std::vector<std::string> FixupCountStatement(FixupCheck check, const shell::TSignInState& state)
{
    std::vector<std::string> lines = {"SELECT COUNT(*) FROM EMPLOYEE"};
    for (std::string& l : WhereLines(check, state)) lines.push_back(std::move(l));
    return lines;
}

}  // namespace

const char* FixupMessage(FixupCheck check) { return TextOf(check).message; }
const char* FixupCaption(FixupCheck check) { return TextOf(check).caption; }
const char* FixupLabel(FixupCheck check) { return TextOf(check).label; }

int64_t CountFailing(db::Connection& conn, FixupCheck check, const shell::TSignInState& state)
{
    // Counted afresh: a row fixed in the grid still sits in the grid's result.
    db::Query q(conn);
    shell::ApplyTablePassword(q);
    SetFixupLines(q, FixupCountStatement(check, state));
    BindFixupParams(q, state);
    q.Open();
    return q.Fields(0).AsInteger();
}

bool RunFixupCheck(db::Connection& conn, FixupCheck check, const shell::TSignInState& state,
                   PreGenerationFixups& fixups, run::Reporter& reporter)
{
    int64_t left = 0;
    try {
        if (CountFailing(conn, check, state) > 0) fixups.Fix(check);
        left = CountFailing(conn, check, state);
    } catch (const db::Error& e) {
        reporter.Error(e.what());
        return false;
    }
    if (left == 0) return true;
    reporter.Information(FixupMessage(check));
    return false;
}

bool RunPreGenerationChecks(db::Connection& conn, const shell::TSignInState& state, PreGenerationFixups& fixups,
                            run::Reporter& reporter)
{
    const bool codesOk = fixups.NationalityCodes();
    // The national code check runs whatever the set-up said; the marker is
    // first looked at after it.
    bool ok = RunFixupCheck(conn, FixupCheck::NationalCode, state, fixups, reporter) && codesOk;
    for (FixupCheck check : kFixupChecks) {
        if (!ok) return false;
        if (check == FixupCheck::NationalCode) continue;
        ok = RunFixupCheck(conn, check, state, fixups, reporter);
    }
    return ok;
}

int64_t MarkForeignAddresses(db::Connection& conn, const shell::TSignInState& state)
{
    db::Query q(conn);
    shell::ApplyTablePassword(q);
    std::vector<std::string> lines = {
        "UPDATE EMPLOYEE SET IS_EA_OLD='F' ",
        kPaidSince,
        "AND ( LENGTH(POSTAL_CODE)<>6 OR POSTAL_CODE IS NULL) ",
        // Rows already marked are left alone, so the count says what changed.
        "AND (IS_EA_OLD IS NULL OR IS_EA_OLD <> 'F')",
    };
    for (std::string& l : ScopeLines(state)) lines.push_back(std::move(l));
    SetFixupLines(q, lines);
    BindFixupParams(q, state);
    return q.ExecSQL();
}

}  // namespace submission
