// The share-option import file: comma-separated text, the first line a
// heading, then one Appendix 8B row a line in 15 fields:
//   1 section ("A_ESOP", "B_EESOP", "C_CSOP", "D_ERIS"; "REM" fills the
//     remarks row), 2 employee number, 3 (not read), 4 plan type ("ESOP" or
//     "ESOW"), 5 (not read), 6 date of grant, 7 date of exercise (both
//     "DD/MM/YYYY"), 8 exercise price, 9 market value at grant, 10 market
//     value at exercise, 11 shares acquired, 12 and 13 the gross amounts
//     (computed again when stored), 14 and 15 remarks.
// A field holds no comma and is not quoted or trimmed. The whole file is read
// and checked here before anything is stored; no database, no widgets.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/currency.h"
#include "platform/core/date.h"

namespace shell {

inline constexpr int kShareImportFields = 15;
// Far more than a company's share plans fill; a larger file is not one of these.
inline constexpr size_t kMaxShareImportBytes = 32u << 20;

using ShareImportSlots = std::array<std::string, kShareImportFields>;

// Splits a line into the slots: at each "," the text gathered so far goes to
// the next slot; the text after the last "," goes to slot 15 whatever the
// number of commas, so a short line leaves the slots between empty. False
// (slots undefined) for a line of more than 15 fields.
bool SplitShareImportLine(std::string_view line, ShareImportSlots& slots);

// One line after the heading, read and checked.
struct ShareImportLine {
    int lineNo = 0;  // in the file; the heading is line 1
    ShareImportSlots fields;
    // Whether field 1 names a section ("REM" included). A line that does not
    // is never stored, and its other fields are not read.
    bool knownSection = false;
    std::optional<core::Date> granted, exercised;  // empty field: no date
    core::Currency price, atGrant, atExercise;     // empty field: 0
    double shares = 0;
    const std::string& Section() const { return fields[0]; }
    const std::string& EmpNo() const { return fields[1]; }
    const std::string& PlanType() const { return fields[3]; }
    const std::string& Remark1() const { return fields[13]; }
    const std::string& Remark2() const { return fields[14]; }
};

struct ShareImportFile {
    std::vector<ShareImportLine> lines;  // every line after the heading except empty ones
    // The first problem, naming its line; nothing is to be stored when set.
    std::string error;
};

// Reads the file's text. A line ends with LF or CR LF; a line that is not
// UTF-8 is read as Latin-1. Checks each line of a known section: dates, numbers
// and the widths of what is stored.
ShareImportFile ParseShareImportText(std::string_view content);

// Reads a regular file of at most kMaxShareImportBytes and parses it. Throws
// std::runtime_error naming the file when it cannot be read.
ShareImportFile ReadShareImportFile(const std::string& path);

}  // namespace shell
