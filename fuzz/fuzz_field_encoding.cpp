// The submission field encodings over any stored text and amount: every field
// comes out at exactly its width, in single bytes with no lower-case ASCII
// letter, and every character written as "?" is reported.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "submission/field_encoding.h"

using namespace submission;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    // The width always lies from 1 to 80: a first byte of 200 gives 200 % 80 = 40, so a width of
    // 41.
    const int width = 1 + data[0] % 80;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::string> unwritable;
    const std::string file = ToFileCodePage(text, &unwritable);
    // No lower-case ASCII letter may survive the conversion to the file's code page.
    for (char c : file) FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
    // A "?" not in the input stands for a reported character.
    size_t questionsIn = 0, questionsOut = 0;
    for (char c : text) questionsIn += c == '?';
    for (char c : file) questionsOut += c == '?';
    // More question marks out than in means at least one character was replaced, so at least one
    // must be reported.
    if (questionsOut > questionsIn) FUZZ_CHECK(!unwritable.empty());

    const Encoded t = TextField(text, width);
    // Text, code and both padding helpers must cut or pad to exactly the width, whatever the
    // input's length.
    FUZZ_CHECK(t.text.size() == static_cast<size_t>(width));
    const Encoded code = CodeField(text, width);
    FUZZ_CHECK(code.text.size() == static_cast<size_t>(width));
    FUZZ_CHECK(PadLeftCut(text, width, '0').size() == static_cast<size_t>(width));
    FUZZ_CHECK(PadRightCut(text, width, ' ').size() == static_cast<size_t>(width));
    // These fields have fixed widths whatever the text is.
    FUZZ_CHECK(PayerIdField(text).text.size() == 12);
    FUZZ_CHECK(PeriodFirstDayField(text).text.size() == 8);
    FUZZ_CHECK(PeriodLastDayField(text).text.size() == 8);

    std::vector<std::string> log;
    RecordLine line([&](const std::string& m) { log.push_back(m); }, "Employee F1");
    line.Add(t, "Name").Add(code, "Code");
    // The logger must have received at least one message for each character that either field
    // reported.
    FUZZ_CHECK(log.size() >= t.unwritable.size() + code.unwritable.size());
    // The finished record holds the requested length plus two further bytes.
    FUZZ_CHECK(line.Finish(2 * width).size() == static_cast<size_t>(2 * width) + 2);

    if (text.size() >= 8) {
        int64_t raw;
        long double ld = 0;
        double d;
        // The same first eight bytes are read as a whole number and as a double, so one input
        // covers both amount types.
        std::memcpy(&raw, text.data(), 8);
        std::memcpy(&d, text.data(), 8);
        ld = d;
        for (AmountFormat f : {AmountFormat::Units, AmountFormat::Cents, AmountFormat::HundredThousandths}) {
            FUZZ_CHECK(AmountField(f, core::Currency::FromRaw(raw), width).text.size() == static_cast<size_t>(width));
            // Only a finite double is given to the long double overload.
            if (std::isfinite(d)) FUZZ_CHECK(AmountField(f, ld, width).text.size() == static_cast<size_t>(width));
        }
        FUZZ_CHECK(WholeAmountField(raw, width).text.size() == static_cast<size_t>(width));
        FUZZ_CHECK(CountField(raw, width).text.size() == static_cast<size_t>(width));
        (void)CurrencyToWhole(core::Currency::FromRaw(raw));
        // The cast to int32_t keeps only the low 32 bits of the number as the day serial, and a
        // required date must still come out as 8 characters.
        FUZZ_CHECK(DateField(core::Date::FromSerial(static_cast<int32_t>(raw)), DateNeed::Required).text.size() == 8);
    }
    return 0;
}
