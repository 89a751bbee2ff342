// Spreadsheet files as the benefit import reads them: any bytes, as an .xlsx
// workbook, as the answer of the .xls reader's child process and (with
// FUZZ_SHEET_XLS set) as an .xls workbook read by that child through freexl,
// give cells or a SheetError, never undefined behaviour; the cells kept lie
// within the columns asked for. The child is a process of its own: a fault of
// freexl there ends the child and is the parent's SheetError, and what the
// child covers does not guide the fuzzer (the parent's side does).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/sheet/sheet_reader.h"
#include "shell/benefit_import_file.h"

namespace {

void CheckCells(const sheet::SheetCells& cells)
{
    FUZZ_CHECK(cells.LastRow() >= 0 && cells.LastRow() <= sheet::kMaxRows);
    FUZZ_CHECK(cells.Text(cells.LastRow() + 1, 1).empty());
    FUZZ_CHECK(cells.Text(1, 5).empty());  // only A to D were kept
    for (const shell::SheetBenefitRow& row : shell::ParseBenefitSheet(cells)) {
        FUZZ_CHECK(row.row >= 2 && row.row <= cells.LastRow());
        FUZZ_CHECK(!row.empNo.empty());
    }
}

// freexl reads files only: the input goes to one private file of this process.
const std::string& XlsPath()
{
    static const std::string path = [] {
        char name[] = "/tmp/fuzz-sheet-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        CheckCells(sheet::ReadXlsx(bytes, 4));
    } catch (const sheet::SheetError&) {
    }
    try {
        CheckCells(sheet::detail::DecodeXlsAnswer(bytes, 4));
    } catch (const sheet::SheetError&) {
    }
    static const bool xls = std::getenv("FUZZ_SHEET_XLS") != nullptr;
    if (!xls) return 0;
    FILE* f = std::fopen(XlsPath().c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    try {
        CheckCells(sheet::ReadXls(XlsPath(), 4));
    } catch (const sheet::SheetError&) {
    }
    return 0;
}
