// The dialect step over any statement text: it ends (libFuzzer's timeout
// catches a loop), throws nothing but db::Error, and what it gives keeps the
// parameter names it promises.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/core/text.h"
#include "platform/db/dialect.h"
#include "platform/db/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view sql(reinterpret_cast<const char*>(data), size);
    // Columns whose name holds "DATE" are date columns of every table.
    auto dates = [](std::string_view, std::string_view col) {
        return core::Upper(col).find("DATE") != std::string::npos;
    };
    for (int withCatalogue = 0; withCatalogue < 2; ++withCatalogue) {
        try {
            const db::TranslatedSql t = withCatalogue ? db::TranslateSql(sql, dates) : db::TranslateSql(sql);
            for (const std::string& name : t.paramNames) {
                FUZZ_CHECK(!name.empty());
                FUZZ_CHECK(name == core::Upper(name));
                FUZZ_CHECK(t.sql.find(":" + name) != std::string::npos);
            }
        } catch (const db::Error&) {
            // refused: an unterminated literal, TOP without a whole number, an impossible date
        }
    }
    return 0;
}
