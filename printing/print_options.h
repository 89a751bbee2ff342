// What the year-end print dialog hands its runs: the report kind, the output
// the user asked for, the employee range and selections, and every option,
// copied from the dialog as one value. Report forms and runs read this copy,
// never the dialog's controls, so a run works the same without a window.
#pragma once

#include <string>
#include <vector>

#include "computation/data_module3.h"

namespace db {
class Query;
}

namespace printing {

// The dialog's ReportKind values, set by the menu command that opens it.
namespace kind {
inline constexpr int IR8A = 1;
inline constexpr int IR8S = 2;
inline constexpr int Appendix8A = 3;
inline constexpr int Ir8aChecking = 4;
inline constexpr int GrandTotal = 5;
inline constexpr int Medisave = 50;
inline constexpr int FormE = 99;
inline constexpr int Ir8aLandscape = 100;
inline constexpr int EIR8S = 101;
inline constexpr int EAppendix8A = 102;
inline constexpr int EAppendix8B = 103;
inline constexpr int EIR8A = 555;
}  // namespace kind

// The run a report kind selects; a kind no row names prints Appendix 8A.
enum class RunStep {
    Ir8aPrint,        // 1, 4, 50, 99, 100
    Ir8sPrint,        // 2
    Appendix8APrint,  // 3 and every unlisted kind
    GrandTotal,       // 5
    EIr8a,            // 555
    EIr8s,            // 101
    EAppendix8A,      // 102
    EAppendix8B,      // 103
    ResidenceValue,   // the "Residence Value Report" button
};
RunStep StepOfKind(int reportKind);
// The E- kinds store one PDF per employee; the others print or preview.
bool IsPdfStep(RunStep step);

// Which output button started the run (OutputKind): "&Print" prints and then
// previews, "Pre&view" previews, "&Generate" stores PDFs.
enum class Output { Preview, Print, Generate };
// "P", "V" or "G".
char OutputKindChar(Output output);

// A check box as a report form sees it: some forms act only on a box the
// user could see.
struct Choice {
    bool checked = false;
    bool visible = true;
    bool On() const { return checked && visible; }
};

// The "order by" line of a sort list's item index (see PrintChoices::sortIndex);
// an index outside the list takes `fallback`'s line.
const char* SortOrderLine(int sortIndex, int fallback = 0);

struct PrintChoices {
    int reportKind = 0;
    Output output = Output::Preview;

    // The employee range, compared as text; both empty when the user has no employee.
    computation::EmployeeRange range;
    // The sort list's item index: 0 "Emp No", 1 "Employee Name", 2 "Department ",
    // 3 "Category", 4 "Nric No", 5 "Income Tax Ref No", 6 "Cost Centre", 7 "Section".
    int sortIndex = 0;
    // The rows marked in the three selection grids, in marking order; none
    // marked means no restriction.
    std::vector<std::string> employees, departments, costCentres;

    // Print options.
    Choice presealed;        // "Print on presealed envelop form ?" (CheckBox1)
    Choice currentYearOnly;  // "Print Current Year IR8A Forms Only ?"
    Choice supplementaryOnly;
    Choice ir8eHeading{true, false};
    Choice employeeNumber{false, false};
    Choice noServiceYears;
    Choice postalCode{false, false};
    Choice department{false, false};
    Choice customisedEA{false, false};
    Choice dosMode{false, false};
    // The installation's correction of the presealed stationery's feed, in
    // mm right and down, and what was wrong with the setting when it was
    // not taken (told when the stationery prints).
    double presealedOffsetX = 0, presealedOffsetY = 0;
    std::string presealedOffsetProblem;

    // Build options.
    bool noFundRounding = false;
    bool autoResidence = true;
    bool zeroSubmission = false;
    bool roundDownDollar = true;
    Choice removeStatement{false, false};
    bool excludeIR21 = true;
    std::string batch = "O";  // "O" original, "A" amended
    int fundKind = 0;         // 0 "CPF ", 1 "Designated Pension/Provident Fund"
    bool exportToExcel = false;
    std::string exportFile;
};

// The build options a run step copies from the choices; what a step does not
// copy keeps the build's default.
computation::BuildOptions BuildOptionsFor(RunStep step, const PrintChoices& choices);

// Whether the range is one the runs accept: the upper end must not sort
// before the lower one, byte by byte ("E10" to "E9" is a range, "E9" to
// "E10" is not, and neither is "E1" to nothing).
bool RangeIsValid(const computation::EmployeeRange& range);
inline constexpr const char* kInvalidRange = "Invalid Employee No# range !";

// The marked rows of a selection grid as a condition of a report's employee
// statement: one line prefix + " " + column + " in (:<kind>0, :<kind>1, ...)"
// with every code bound, never written into the text. Kinds: "EMP_NO"
// (EMPLOYEE.EMP_NO), "DEP" (DEPARTMENT_CODE), "CST" (COST_CENTRE_CODE); no
// codes append nothing (no restriction). Throws std::invalid_argument for
// another kind.
void AddCodeListClause(db::Query& query, const std::string& kind, const std::vector<std::string>& codes,
                       const std::string& prefix = "AND");

}  // namespace printing
