// Spreadsheet files as the benefit import reads them. Any bytes give cells or
// a SheetError, never undefined behaviour, and the cells kept lie within the
// columns and rows asked for:
//  - the .xlsx parser in this process, bounded as the benefit import bounds it
//    (columns A to D, down to the first empty column A) and unbounded;
//  - the bytes as an answer of the reader program;
//  - the whole path the benefit import takes: the bytes written to a file and
//    read by ReadFirstSheet, that is by the reader program started afresh
//    (an .xlsx parsed there, an .xls read there through freexl), its answer
//    decoded here. For an .xlsx the program's cells or error must be those of
//    the parser run here: a reader that crashes, fails or answers otherwise
//    on such a file is a finding. A fault of freexl on a damaged .xls ends
//    only the reader and is a SheetError here, as it is in the program; the
//    reader's own address checker reports it on this target's error output.
// The reader runs in a process of its own, so what it covers does not guide
// the fuzzer (this side does). FUZZ_SHEET_NO_CHILD set leaves the reader
// program out, for a fast run over the parser alone.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/sheet/sheet_reader.h"
#include "shell/benefit_import_file.h"

namespace {

// What the benefit import asks of a sheet.
constexpr sheet::Bounds kBenefitBounds{4, 2};

void CheckCells(const sheet::SheetCells& cells, int maxColumns)
{
    FUZZ_CHECK(cells.LastRow() >= 0 && cells.LastRow() <= sheet::kMaxRows);
    FUZZ_CHECK(cells.Text(cells.LastRow() + 1, 1).empty());
    cells.ForEach([&](int row, int column, const std::string&) {
        FUZZ_CHECK(row >= 1 && column >= 1 && column <= maxColumns);
    });
    for (const shell::SheetBenefitRow& row : shell::ParseBenefitSheet(cells)) {
        FUZZ_CHECK(row.row >= 2 && row.row <= cells.LastRow());
        FUZZ_CHECK(!row.empNo.empty());
    }
}

// Bounded as the benefit import reads: below the heading, every row kept up
// to the last has column A filled.
void CheckBenefitBounds(const sheet::SheetCells& cells)
{
    CheckCells(cells, kBenefitBounds.maxColumns);
    for (int row = kBenefitBounds.untilEmptyAFrom; row <= cells.LastRow(); ++row) FUZZ_CHECK(!cells.Text(row, 1).empty());
}

// The reader program reads files only: the input goes to one private file of this process.
const std::string& InputPath()
{
    static const std::string path = [] {
        char name[] = "/tmp/fuzz-sheet-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        std::atexit([] { ::unlink(InputPath().c_str()); });
        return std::string(name);
    }();
    return path;
}

bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::optional<sheet::SheetCells> here;
    std::string hereError;
    try {
        here = sheet::ReadXlsx(bytes, kBenefitBounds);
        CheckBenefitBounds(*here);
    } catch (const sheet::SheetError& e) {
        hereError = e.what();
    }
    try {
        CheckCells(sheet::ReadXlsx(bytes, 4), 4);
    } catch (const sheet::SheetError&) {
    }
    try {
        CheckCells(sheet::detail::DecodeXlsAnswer(bytes, 4), 4);
    } catch (const sheet::SheetError&) {
    }

    static const bool child = std::getenv("FUZZ_SHEET_NO_CHILD") == nullptr;
    if (!child) return 0;
    FILE* f = std::fopen(InputPath().c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
    // The reader takes a file that starts with "PK" for an .xlsx.
    const bool xlsx = size >= 2 && data[0] == 'P' && data[1] == 'K';
    try {
        const sheet::SheetCells cells = sheet::ReadFirstSheet(InputPath(), kBenefitBounds);
        CheckBenefitBounds(cells);
        if (xlsx) FUZZ_CHECK(here && cells == *here);
    } catch (const sheet::SheetError& e) {
        if (xlsx && (here || !EndsWith(e.what(), ": " + hereError))) {
            std::fprintf(stderr, "the reader program: %s\nthis process: %s\n", e.what(),
                         here ? "cells" : hereError.c_str());
            FUZZ_CHECK(!"the reader program read an .xlsx otherwise than this process");
        }
    }
    return 0;
}
