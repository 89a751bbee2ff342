/*
 * Turns the print dialog's choices into what a run needs: the "order by" line, the run step a
 * report kind selects, the output letter, the build options, bound code-list conditions and the
 * range check. Every function is a pure mapping from its arguments, except AddCodeListClause,
 * which appends to the query it is given.
 */
#include "printing/print_options.h"

#include <iterator>
#include <stdexcept>

#include "platform/db/query.h"

namespace printing {

namespace {

// Indexed by PrintChoices::sortIndex, so the order must match the sort list: 0 is emp_no and 7 is
// section.
constexpr const char* kSortLines[] = {
    "order by employee.emp_no",
    "order by employee.emp_name",
    "order by employee.department_code,employee.emp_name",
    "order by employee.category_code,employee.emp_name",
    "order by employee.new_ic",
    "order by employee.INCOME_TAX_AC_NO",
    "order by employee.cost_centre_code,employee.emp_name",
    "order by employee.section_code,employee.emp_name",
};

}  // namespace

const char* SortOrderLine(int sortIndex, int fallback)
{
    constexpr int kCount = static_cast<int>(std::size(kSortLines));
    // An index of -1 or 8 takes fallback's line, which by default is entry 0, "order by
    // employee.emp_no".
    return kSortLines[sortIndex >= 0 && sortIndex < kCount ? sortIndex : fallback];
}

// kind::Appendix8A (3) has no case and reaches the default, as does any unknown kind such as 7.
RunStep StepOfKind(int reportKind)
{
    switch (reportKind) {
    case kind::IR8A:
    case kind::Ir8aChecking:
    case kind::Medisave:
    case kind::FormE:
    case kind::Ir8aLandscape:
        return RunStep::Ir8aPrint;
    case kind::IR8S:
        return RunStep::Ir8sPrint;
    case kind::GrandTotal:
        return RunStep::GrandTotal;
    case kind::EIR8A:
        return RunStep::EIr8a;
    case kind::EIR8S:
        return RunStep::EIr8s;
    case kind::EAppendix8A:
        return RunStep::EAppendix8A;
    case kind::EAppendix8B:
        return RunStep::EAppendix8B;
    default:
        return RunStep::Appendix8APrint;
    }
}

bool IsPdfStep(RunStep step)
{
    return step == RunStep::EIr8a || step == RunStep::EIr8s || step == RunStep::EAppendix8A ||
           step == RunStep::EAppendix8B;
}

char OutputKindChar(Output output)
{
    switch (output) {
    case Output::Print:
        return 'P';
    case Output::Generate:
        return 'G';
    case Output::Preview:
        break;
    }
    // Preview leaves the switch, so it returns 'V', as does any value the switch does not name.
    return 'V';
}

// Kind 50 sets MedisaveReport and kind 99 sets NoGlobalAllowance, but only on the Ir8aPrint and
// EIr8a steps; on other steps both keep the build's default.
computation::BuildOptions BuildOptionsFor(RunStep step, const PrintChoices& c)
{
    computation::BuildOptions o;
    o.DialogRange = c.range;
    // The report kind's own build flags belong to the IR8A print kinds.
    if (step == RunStep::Ir8aPrint || step == RunStep::EIr8a) {
        o.MedisaveReport = c.reportKind == kind::Medisave;
        o.NoGlobalAllowance = c.reportKind == kind::FormE;
    }
    o.ExcludeIR21 = c.excludeIR21;
    o.AutoResidence = c.autoResidence;
    o.NoFundRounding = c.noFundRounding;
    o.ZeroSubmission = c.zeroSubmission;
    // Every kind builds the work rows the same way, so that a form printed
    // and its PDF agree with the IR8A the employee gets.
    o.RoundDownDollar = c.roundDownDollar;
    // The residence value report's build takes no batch.
    if (step != RunStep::ResidenceValue) {
        o.BatchInd = c.batch;
        o.BatchFilter = c.batch;
    }
    return o;
}

// For example, kind "DEP" with codes {"A","B"} and the default prefix adds "AND DEPARTMENT_CODE in
// (:DEP0, :DEP1)", binding "A" and "B". The kind is checked before the empty-codes return, so an
// unknown kind throws even when there are no codes.
void AddCodeListClause(db::Query& q, const std::string& kind, const std::vector<std::string>& codes,
                       const std::string& prefix)
{
    const char* column = kind == "EMP_NO" ? "EMPLOYEE.EMP_NO"
                         : kind == "DEP"  ? "DEPARTMENT_CODE"
                         : kind == "CST"  ? "COST_CENTRE_CODE"
                                          : nullptr;
    if (!column) throw std::invalid_argument("No code list of the kind " + kind);
    if (codes.empty()) return;
    std::string line = prefix + " " + column + " in (";
    for (size_t i = 0; i < codes.size(); ++i) line += (i ? ", :" : ":") + kind + std::to_string(i);
    q.SqlAdd(line + ")");
    for (size_t i = 0; i < codes.size(); ++i) q.ParamByName(kind + std::to_string(i)).SetAsString(codes[i]);
}

// Two empty ends pass, while a filled first end with an empty last end fails, because "" sorts
// before any text.
bool RangeIsValid(const computation::EmployeeRange& range)
{
    // Byte-wise, as the database compares employee numbers.
    return !(range.last < range.first);
}

}  // namespace printing
