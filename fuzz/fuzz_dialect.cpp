// The dialect step over any statement text, for both engines: it ends
// (libFuzzer's timeout catches a loop), throws nothing but db::Error, and what
// it gives keeps the parameter markers it promises.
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
    for (db::Dialect dialect : {db::Dialect::Embedded, db::Dialect::Server}) {
        for (int withCatalogue = 0; withCatalogue < 2; ++withCatalogue) {
            try {
                const db::TranslatedSql t = db::TranslateSql(sql, withCatalogue ? db::DateColumnTest(dates) : nullptr, dialect);
                for (size_t k = 0; k < t.paramNames.size(); ++k) {
                    const std::string& name = t.paramNames[k];
                    FUZZ_CHECK(!name.empty());
                    FUZZ_CHECK(name == core::Upper(name));
                    const std::string marker = dialect == db::Dialect::Server ? "$" + std::to_string(k + 1) : ":" + name;
                    FUZZ_CHECK(t.sql.find(marker) != std::string::npos);
                }
            } catch (const db::Error&) {
                // refused: an unterminated literal, TOP without a whole number, an impossible date
            }
        }
    }
    return 0;
}
