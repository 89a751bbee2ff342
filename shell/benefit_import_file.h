// The benefit import files, read and checked before anything is stored; no
// database, no widgets.
//
// Comma files, one employee a line, the employee number first, no heading:
// - the short file of 25 columns: at every comma a new column begins and
//   double quotes stay part of the text; columns past the 25th are not read;
// - the detailed file of 58 columns: double quotes are dropped, at every
//   comma a new column begins; a line of more columns is read up to the 58th
//   and marked, so that it is told once.
// Every other column goes into the named column of the employee's record,
// converted as that column converts a text: an empty text clears it, an
// amount may carry thousands separators, a date is "DD/MM/YYYY".
//
// The spreadsheet: the first sheet, row 1 headings, from row 2 down to the
// first row whose column A is empty: A employee number, B benefit code,
// C days, D units.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/currency.h"
#include "platform/core/date.h"

namespace sheet {
class SheetCells;
}

namespace shell {

inline constexpr int kShortBenefitColumns = 25;
inline constexpr int kDetailBenefitColumns = 58;
// Far larger than a company's benefit file; a larger file is not one of these.
inline constexpr size_t kMaxBenefitFileBytes = 32u << 20;

enum class BenefitValueKind { Money, Integer, Number, Date, Text };

// Where a column of a comma file goes.
struct BenefitColumn {
    int column;         // from 1
    const char* field;  // IRDX8A column
    BenefitValueKind kind;
};
// The columns each file writes, in the order they are applied (the detailed
// file's address, occupation dates and column 58 have rules of their own and
// are not listed).
const std::vector<BenefitColumn>& ShortFileColumns();
const std::vector<BenefitColumn>& DetailFileColumns();

// One value ready for the record: nothing (clears the column) or the value.
struct BenefitValue {
    const char* field = "";
    BenefitValueKind kind = BenefitValueKind::Text;
    bool empty = true;
    core::Currency money;
    int64_t integer = 0;
    double number = 0;
    core::Date date;
    std::string text;
};

// A line of a comma file with its columns converted.
struct BenefitLine {
    int lineNo = 0;                     // in the file, from 1
    std::string empNo;                  // column 1, blanks trimmed
    std::vector<std::string> columns;   // as split; columns[0] is the employee number
    std::vector<BenefitValue> values;   // in the order applied
    // Detailed file: the address columns 3 to 6 (when column 3 is not empty)
    // and the occupation dates (when given).
    std::optional<std::vector<BenefitValue>> address;
    std::optional<core::Date> occupiedFrom, occupiedTo;
    bool extraColumns = false;          // more columns than the file has
    std::vector<std::string> problems;  // what does not convert, naming the line and column
    const std::string& Column(int c) const;  // "" past the end
};

struct BenefitFile {
    std::vector<BenefitLine> lines;  // every line that is not empty
};

// Splits a line of the short file: at most 25 columns are kept.
std::vector<std::string> SplitShortLine(std::string_view line);
// Splits a line of the detailed file: quotes dropped, at most 58 columns kept;
// `extra` tells whether the line had more.
std::vector<std::string> SplitDetailLine(std::string_view line, bool& extra);

// Reads the text of a file. A line ends with LF or CR LF; a line that is not
// UTF-8 is read as Latin-1.
BenefitFile ParseShortBenefitText(std::string_view content);
BenefitFile ParseDetailBenefitText(std::string_view content);
// Reads a regular file of at most kMaxBenefitFileBytes. Throws
// std::runtime_error naming the file when it cannot be read.
std::string ReadBenefitFileText(const std::string& path);

// A spreadsheet cell as an amount's text: "$" and "," removed, blanks
// trimmed, "0" when nothing is left.
std::string CellAmountText(std::string_view cell);

struct SheetBenefitRow {
    int row = 0;  // in the sheet, from 2
    std::string empNo, code;
    core::Currency day, unit;
    std::vector<std::string> problems;
};
// The rows of the first sheet, from row 2 to the first empty column A.
std::vector<SheetBenefitRow> ParseBenefitSheet(const sheet::SheetCells& cells);

}  // namespace shell
