// Reading the first worksheet of a spreadsheet file as cell texts: an .xlsx
// workbook (a zip archive of XML parts, read with libzip and Qt's XML stream
// reader) or an .xls workbook (BIFF, read with freexl). Nothing of the file
// is trusted: sizes are bounded, references checked, and a file that is not
// a workbook is an error naming it. freexl itself reads out of bounds on
// some damaged files, so an .xls is read in a child process that hands the
// cells back through a pipe: a child that crashes, hangs or answers nonsense
// is an error like any other, never the end of the program.
#pragma once

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sheet {

class SheetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The cells of one sheet, by row and column from 1 (A is column 1).
class SheetCells {
public:
    // The cell's text; empty for an empty or missing cell. Numbers read as
    // their plain decimal text ("365", "1.5"), booleans as "TRUE"/"FALSE".
    const std::string& Text(int row, int column) const;
    // The last row that holds a cell (0 for an empty sheet).
    int LastRow() const { return rows_.empty() ? 0 : rows_.rbegin()->first; }
    void Set(int row, int column, std::string text);
    // Calls f(row, column, text) for every non-empty cell, row by row.
    template <class F>
    void ForEach(F&& f) const
    {
        for (const auto& [row, texts] : rows_)
            for (size_t c = 0; c < texts.size(); ++c)
                if (!texts[c].empty()) f(row, int(c) + 1, texts[c]);
    }
    bool operator==(const SheetCells&) const = default;

private:
    std::map<int, std::vector<std::string>> rows_;
};

// Columns from A to this one are kept; the others are skipped while reading.
inline constexpr int kMaxColumns = 26;
// Larger files or parts are not benefit sheets and are refused.
inline constexpr size_t kMaxFileBytes = 64u << 20;
inline constexpr size_t kMaxPartBytes = 128u << 20;
inline constexpr int kMaxRows = 1048576;
// How long the child reading an .xls may take before it is stopped.
inline constexpr std::chrono::milliseconds kXlsTimeLimit{30000};

// Reads the first sheet of the file, .xlsx or .xls by its content.
SheetCells ReadFirstSheet(const std::string& path, int maxColumns = kMaxColumns);
// The same from the bytes of an .xlsx file.
SheetCells ReadXlsx(std::string_view bytes, int maxColumns = kMaxColumns);
// The same from an .xls file on disk (freexl reads files only), read by a
// child process that is stopped after timeLimit.
SheetCells ReadXls(const std::string& path, int maxColumns = kMaxColumns,
                   std::chrono::milliseconds timeLimit = kXlsTimeLimit);

// "B12" -> row 12, column 2; false when it is not a cell reference.
bool ParseCellRef(std::string_view ref, int& row, int& column);

// The child's side and its answer, for the tests and the fuzz targets.
namespace detail {
// freexl in this very process: what the child runs.
SheetCells ReadXlsInThisProcess(const std::string& path, int maxColumns);
// The answer the child writes to its pipe: "XLS1", then a record per cell
// ('C', row, column, length, text) or one error record ('E', length, text),
// then 'Z' and the count of cell records; numbers are 4 bytes, low first.
std::string EncodeXlsAnswer(const SheetCells& cells);
std::string EncodeXlsError(const std::string& message);
// The cells of an answer; a SheetError for the child's own error or for an
// answer that is cut short, out of bounds or has bytes past its end.
SheetCells DecodeXlsAnswer(std::string_view answer, int maxColumns);
}  // namespace detail

}  // namespace sheet
