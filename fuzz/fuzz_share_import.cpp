// The share-option import file: any bytes give lines or a problem naming a
// line, never undefined behaviour; what a line holds fits what the rows keep,
// and its gains are computed or refused as out of range.
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "fuzz_check.h"
#include "shell/share_gains.h"
#include "shell/share_import_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const shell::ShareImportFile file = shell::ParseShareImportText(text);
    int previous = 1;
    for (const shell::ShareImportLine& line : file.lines) {
        FUZZ_CHECK(line.lineNo > previous);
        previous = line.lineNo;
        if (!line.knownSection) continue;
        FUZZ_CHECK(std::fabs(line.shares) < 1e8);
        FUZZ_CHECK(line.PlanType().size() <= 4 * 4);
        try {
            const auto gains = shell::SectionGains(line.Section(), {line.price, line.atGrant, line.atExercise, line.shares},
                                                   shell::GainRule::Import);
            FUZZ_CHECK(gains.has_value());
            // Cut to cents.
            FUZZ_CHECK(gains->grossNotQualifying.raw() % 100 == 0);
        } catch (const std::range_error&) {
        }
    }
    // Splitting never reads past the line, whatever it holds.
    shell::ShareImportSlots slots;
    if (shell::SplitShareImportLine(text, slots)) {
        size_t total = 0;
        for (const auto& s : slots) total += s.size();
        FUZZ_CHECK(total <= size);
    }
    return 0;
}
