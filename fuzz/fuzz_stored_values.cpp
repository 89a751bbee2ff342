// Stored values as another program may leave them, read as each column type
// and written back through the storage rules: a value reads or raises
// db::Error, nothing else; text is cut to its width in whole characters.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/core/text.h"
#include "platform/db/error.h"
#include "platform/db/value.h"

namespace {

// Every stored value below is read and stored as each of these ten column types.
constexpr db::FieldType kTypes[] = {db::FieldType::Text,     db::FieldType::Memo,     db::FieldType::Integer,
                                    db::FieldType::AutoInc,  db::FieldType::Float,    db::FieldType::Currency,
                                    db::FieldType::Date,     db::FieldType::DateTime, db::FieldType::Logical,
                                    db::FieldType::Blob};

// Checks only the lead byte's pattern, the sequence length and the 10xxxxxx continuation bits.
bool ValidUtf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: for example 0xC3 gives 0xC3 >> 5 == 6, so n is 2. A
        // stray continuation byte or a byte from 0xF8 up gives 0.
        size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        // A sequence cut short by the end of the text is refused.
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Swallows db::Error only. Any other exception escapes and the fuzzer reports it, and a failing
// FUZZ_CHECK inside aborts in any case.
template <class F>
void Reads(F&& f)
{
    try {
        f();
    } catch (const db::Error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // At least the kind byte and the width byte are needed.
    if (size < 2) return 0;
    // First byte: the kind of stored value; second: a column width; the rest: the value.
    const int kind = data[0] % 5;
    // The width lies from 0 to 63; 0 is treated as no limit by the check below.
    const int width = data[1] % 64;
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    db::Value v;
    int64_t i = 0;
    double d = 0;
    // With fewer than eight value bytes, both numbers stay 0.
    if (rest.size() >= 8) {
        std::memcpy(&i, rest.data(), 8);
        std::memcpy(&d, rest.data(), 8);
    }
    switch (kind) {
    case 0: v = db::Value::Null(); break;
    case 1: v = db::Value::Int(i); break;
    case 2: v = db::Value::Real(d); break;
    case 3: v = db::Value::Text(rest); break;
    default: v = db::Value::Blob(rest); break;
    }

    for (db::FieldType t : kTypes) {
        Reads([&] { (void)v.asString(t); });
        Reads([&] {
            db::Value stored = db::ToStorage(v, t, width);
            if (t == db::FieldType::Text && stored.kind == db::Value::Kind::Text) {
                // The stored text may not hold more characters, counted as UTF-8, than the width
                // allows.
                FUZZ_CHECK(width == 0 || core::Utf8Length(stored.s) <= static_cast<size_t>(width));
                // Valid UTF-8 input must stay valid after the cut, so a multi-byte character is
                // never split.
                if (ValidUtf8(v.s) && (v.kind == db::Value::Kind::Text || v.kind == db::Value::Kind::Blob))
                    FUZZ_CHECK(ValidUtf8(stored.s));
                // Stored text carries no trailing space.
                FUZZ_CHECK(stored.s.empty() || stored.s.back() != ' ');
            }
            // A real stored in a float column must also read as currency.
            if (t == db::FieldType::Float && stored.kind == db::Value::Kind::Real) (void)stored.asCurrency();
        });
    }
    Reads([&] { (void)v.asInteger(); });
    Reads([&] { (void)v.asFloat(); });
    Reads([&] {
        const core::Currency c = v.asCurrency();
        (void)c.toPlainString();
    });
    Reads([&] {
        const core::Date dt = v.asDate();
        FUZZ_CHECK(dt.isNull() || (dt.year() >= 1 && dt.year() <= 9999));
        (void)dt.toIso();
    });
    (void)v.asBoolean();
    return 0;
}
