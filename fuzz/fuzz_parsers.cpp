// The date and amount parsers and conversions: any text or number gives a
// value or "no value", never undefined behaviour, and what parses writes back
// to text that parses to the same value.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/core/currency.h"
#include "platform/core/date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto d = core::Date::ParseIso(text)) {
        FUZZ_CHECK(d->year() >= 1 && d->year() <= 9999);
        FUZZ_CHECK(core::Date::ParseIso(d->toIso()) == d);
    }
    if (auto d = core::Date::ParseUs(text)) {
        FUZZ_CHECK(d->toIso().size() == 10);
        FUZZ_CHECK(core::Date::ParseIso(d->toIso()) == d);
    }
    if (auto d = core::Date::ParseDisplay(text)) FUZZ_CHECK(core::Date::ParseDisplay(d->toDisplay()) == d);

    if (auto c = core::Currency::Parse(text)) {
        FUZZ_CHECK(core::Currency::Parse(c->toPlainString()) == c);
        (void)c->toString2();
        (void)c->rounded(2);
    }

    // The same bytes as a stored double and a stored whole number.
    if (size >= 8) {
        double d;
        int64_t i;
        std::memcpy(&d, data, 8);
        std::memcpy(&i, data, 8);
        if (auto c = core::Currency::TryFromDouble(d)) {
            FUZZ_CHECK(std::isfinite(d));
            FUZZ_CHECK(std::fabs(c->toDouble() - d) <= 1e-4 * std::max(1.0, std::fabs(d)));
        } else {
            bool threw = false;
            try {
                core::Currency::FromDouble(d);
            } catch (const std::range_error&) {
                threw = true;
            }
            FUZZ_CHECK(threw);
        }
        if (auto day = core::Date::FromStoredSerial(i)) {
            FUZZ_CHECK(day->year() >= 1 && day->year() <= 9999);
            FUZZ_CHECK(core::Date::ParseIso(day->toIso()) == day);
        }
    }
    return 0;
}
