// The benefit imports of the employee record form ("&Import"): the short
// comma file, the detailed comma file and the spreadsheet of benefit lines
// (shell/benefit_import_file.h), each written through the record's own rules
// (shell/emp_record.h) for the user's employees of the basis year.
//
// Options in, an outcome out, the user through the reporter. The whole file
// is read and checked first: a line that does not convert is reported with
// its number and nothing is written. Then one transaction writes every line
// of a listed employee (a missing record is made as "&New" makes one); a
// line the record's checks refuse fails the import the same way. Lines of
// employees who are not in the user's list write nothing and are counted. A
// stopped or failed import keeps nothing and says so; the final message
// names the employer, the selection, the file and the counts.
#pragma once

#include <string>
#include <vector>

#include "platform/run/reporter.h"

namespace db {
class Connection;
}

namespace shell {

struct TSignInState;

enum class BenefitImportKind {
    Short,     // "Benefit In Kind -1": the comma file of 25 columns
    Detailed,  // "Benefit In Kind -2  [Detailed]": the comma file of 58 columns
    Sheet,     // "Fitting && Furniture": the spreadsheet of benefit lines
};

struct BenefitImportOptions {
    BenefitImportKind kind = BenefitImportKind::Short;
    std::string fileName;
};

struct BenefitImportOutcome {
    run::Result result = run::Result::Completed;
    std::string employer;
    std::string selection;
    std::string file;
    size_t lines = 0;          // lines (rows) read
    size_t employees = 0;      // lines written into a listed employee's record
    size_t recordsMade = 0;    // records made for them
    size_t notListed = 0;      // lines of employees not in the user's list: nothing written
    size_t linesUpdated = 0;   // spreadsheet: benefit lines written ("Total records processed")
    size_t noSuchLine = 0;     // spreadsheet: rows whose code the employee has no line for
    size_t extraColumns = 0;   // detailed file: lines with more than 58 columns (the rest ignored)
    std::vector<std::string> problems;  // lines refused, each naming its line
    std::string message;       // the final message told
};

BenefitImportOutcome ImportBenefits(db::Connection& conn, const TSignInState& state, BenefitImportOptions options,
                                    run::Reporter& reporter);

inline constexpr const char* kBenefitImportProgress = "Update Value In Kind record :";
inline constexpr const char* kSheetTotal = "Total records processed : ";

}  // namespace shell
