// Reading the first worksheet of a spreadsheet file as cell texts: an .xlsx
// workbook (a zip archive of XML parts, read with libzip and Qt's XML stream
// reader) or an .xls workbook (BIFF, read with freexl). Nothing of the file
// is trusted: sizes are bounded, references checked, and a file that is not
// a workbook is an error naming it. A workbook is read in a child process,
// a small program of its own (yearend-sheet-reader) started afresh, with
// limits on its memory and time, that hands the cells back through a pipe:
// freexl reads out of bounds on some damaged files, and a hostile workbook
// may be built to use up memory or time. A child that crashes, runs past its
// limits or answers nonsense is an error like any other, never the end of the
// program.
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
// How long the child reading a workbook may take before it is stopped, and
// how much memory it may have.
inline constexpr std::chrono::milliseconds kXlsTimeLimit{30000};
inline constexpr size_t kReaderMemoryBytes = size_t(1) << 30;

// What is read of the sheet: the columns from A to maxColumns, and, when
// untilEmptyAFrom is set, the rows down to the first one from that row on
// whose column A is empty (that row and those below are not read).
struct Bounds {
    int maxColumns = kMaxColumns;
    int untilEmptyAFrom = 0;
};
// What the child may use.
struct ReaderLimits {
    std::chrono::milliseconds time = kXlsTimeLimit;
    size_t memoryBytes = kReaderMemoryBytes;
};

// Reads the first sheet of the file, .xlsx or .xls by its content, in the child.
SheetCells ReadFirstSheet(const std::string& path, int maxColumns = kMaxColumns);
SheetCells ReadFirstSheet(const std::string& path, Bounds bounds, ReaderLimits limits = {});
// The same from the bytes of an .xlsx file, in this process (the child's
// parser; tests and fuzz targets).
SheetCells ReadXlsx(std::string_view bytes, int maxColumns = kMaxColumns);
SheetCells ReadXlsx(std::string_view bytes, Bounds bounds);
// An .xls file on disk read by the child, stopped after timeLimit.
SheetCells ReadXls(const std::string& path, int maxColumns = kMaxColumns,
                   std::chrono::milliseconds timeLimit = kXlsTimeLimit);

// The child program: beside the running program, else where the build made it.
inline constexpr const char* kReaderProgramName = "yearend-sheet-reader";
std::string ReaderProgram();
// The child's status when it ran out of the memory it may have.
inline constexpr int kChildOutOfMemory = 124;

// "B12" -> row 12, column 2; false when it is not a cell reference.
bool ParseCellRef(std::string_view ref, int& row, int& column);

// The child's side and its answer, for the tests and the fuzz targets.
namespace detail {
// Built with the address checker (the fuzz and sanitizer builds), the reader's
// address space holds the checker's shadow memory, and a crash in freexl is
// reported by the checker, which then aborts.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressChecked = true;
#else
inline constexpr bool kAddressChecked = false;
#endif
#else
inline constexpr bool kAddressChecked = false;
#endif
// freexl in this very process: what the child runs.
SheetCells ReadXlsInThisProcess(const std::string& path, int maxColumns, int untilEmptyAFrom = 0);
// The child's whole work on an open workbook: its answer (cells or error).
std::string ChildAnswer(int file, Bounds bounds);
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
