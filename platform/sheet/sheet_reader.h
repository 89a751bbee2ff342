// Reading the first worksheet of a spreadsheet file as cell texts: an .xlsx
// workbook (a zip archive of XML parts, read with libzip and Qt's XML stream
// reader) or an .xls workbook (BIFF, read with freexl). Nothing of the file
// is trusted: sizes are bounded, references checked, and a file that is not
// a workbook is an error naming it.
#pragma once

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

private:
    std::map<int, std::vector<std::string>> rows_;
};

// Columns from A to this one are kept; the others are skipped while reading.
inline constexpr int kMaxColumns = 26;
// Larger files or parts are not benefit sheets and are refused.
inline constexpr size_t kMaxFileBytes = 64u << 20;
inline constexpr size_t kMaxPartBytes = 128u << 20;
inline constexpr int kMaxRows = 1048576;

// Reads the first sheet of the file, .xlsx or .xls by its content.
SheetCells ReadFirstSheet(const std::string& path, int maxColumns = kMaxColumns);
// The same from the bytes of an .xlsx file.
SheetCells ReadXlsx(std::string_view bytes, int maxColumns = kMaxColumns);
// The same from an .xls file on disk (freexl reads files only).
SheetCells ReadXls(const std::string& path, int maxColumns = kMaxColumns);

// "B12" -> row 12, column 2; false when it is not a cell reference.
bool ParseCellRef(std::string_view ref, int& row, int& column);

}  // namespace sheet
