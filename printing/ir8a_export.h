// The IR8A data export: the signed-in user's IR8A work rows of one batch
// (with the rows marked "R", original rows that took an adjustment), each
// with the employee's identity, address and employment columns, written to
// a spreadsheet file and opened in the desktop's spreadsheet program.
//
//   Ir8aExportOptions o{file, "O"};
//   Ir8aExportOutcome out = ExportIr8aData(conn, state, o, &opener, reporter);
//
// The rows are ordered by record type and then employee name; the export
// has no employee range and no selection. The success message is told only
// when the file was written; the file is opened only then, and an opener
// that fails is told as well.
#pragma once

#include <string>
#include <vector>

#include "platform/run/file_opener.h"
#include "platform/run/reporter.h"

namespace db {
class Connection;
}
namespace shell {
struct TSignInState;
}

namespace printing {

struct Ir8aExportOptions {
    std::string fileName;     // the dialog's "File Location"
    std::string batch = "O";  // ExportBatchInd: "O" original or "A" amended
    int maxRowsPerSheet = 65535;
};

struct Ir8aExportOutcome {
    run::Result result = run::Result::Completed;
    std::string fileName;  // the file written (a ".xls" name is written as ".xlsx")
    int rows = 0;
    bool opened = false;
    std::string message;  // the final message, as told
};

// The spreadsheet's header row, in column order.
const std::vector<std::string>& Ir8aExportColumns();

// The file the export writes for the name the user gave: the workbook is an
// .xlsx file, so a name ending ".xls" gets its "x".
std::string Ir8aExportFileName(const std::string& given);

// The written file goes to the opener (none: it is only written).
Ir8aExportOutcome ExportIr8aData(db::Connection& conn, const shell::TSignInState& state,
                                 const Ir8aExportOptions& options, run::FileOpener* opener, run::Reporter& reporter);

}  // namespace printing
