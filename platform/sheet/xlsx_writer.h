// Writes the rows of a dataset to a spreadsheet file (.xlsx): a header row
// of column titles, then one row per record, each value as the cell type of
// its field (text, number, money with two decimals, date). Column widths fit
// the longest text of the column. When a sheet is full the rows go on in the
// next one ("Sheet2", ...), each with its own header row.
//
//   sheet::WriteOutcome out = sheet::WriteDataset(path, query, titles);
//   if (!out.ok) ... out.error says why; no file is left behind
//
// The file is created readable by its owner only: it holds salaries.
#pragma once

#include <string>
#include <vector>

namespace db {
class Dataset;
}

namespace sheet {

struct WriteOptions {
    std::string fontName = "Arial";
    double fontSize = 10;
    // Rows per sheet, the header row included.
    int maxRowsPerSheet = 65535;
};

struct WriteOutcome {
    bool ok = false;
    int rows = 0;    // records written (header rows not counted)
    int sheets = 0;
    std::string error;  // why nothing was written
};

// Writes every record of the open dataset from its first; titles give the
// header row, one per field in field order. A file that exists is replaced.
WriteOutcome WriteDataset(const std::string& path, db::Dataset& rows, const std::vector<std::string>& titles,
                          const WriteOptions& options = {});

}  // namespace sheet
