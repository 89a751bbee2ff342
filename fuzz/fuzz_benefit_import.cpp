// The benefit import comma files, short and detailed: any bytes give lines
// whose columns stay within the file's, whose numbers grow, and whose values
// are those of their columns; nothing reads past the line.
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "shell/benefit_import_file.h"

namespace {

void CheckFile(const shell::BenefitFile& file, size_t maxColumns, size_t size)
{
    int previous = 0;
    for (const shell::BenefitLine& line : file.lines) {
        FUZZ_CHECK(line.lineNo > previous);
        previous = line.lineNo;
        FUZZ_CHECK(!line.columns.empty() && line.columns.size() <= maxColumns);
        size_t total = 0;
        for (const auto& c : line.columns) total += c.size();
        // Latin-1 read as UTF-8 may double a byte, never more.
        FUZZ_CHECK(total <= 2 * size);
        for (const shell::BenefitValue& v : line.values) {
            if (v.empty) continue;
            if (v.kind == shell::BenefitValueKind::Integer) FUZZ_CHECK(v.integer >= -99999 && v.integer <= 99999);
            if (v.kind == shell::BenefitValueKind::Date) FUZZ_CHECK(v.date.isNull() || (v.date.year() >= 1 && v.date.year() <= 9999));
        }
        if (line.address) FUZZ_CHECK(line.address->size() == 4);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckFile(shell::ParseShortBenefitText(text), shell::kShortBenefitColumns, size);
    CheckFile(shell::ParseDetailBenefitText(text), shell::kDetailBenefitColumns, size);
    bool extra = false;
    FUZZ_CHECK(shell::SplitDetailLine(text, extra).size() <= size_t(shell::kDetailBenefitColumns));
    const std::string amount = shell::CellAmountText(text);
    FUZZ_CHECK(!amount.empty() && amount.size() <= (size ? size : 1));
    return 0;
}
