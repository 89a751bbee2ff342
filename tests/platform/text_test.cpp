// The byte-string helpers the import files read their text with: lines split
// at LF with a CR before it dropped, and file text taken as UTF-8 when it is
// well-formed, as Latin-1 otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/text.h"

namespace {

TEST(Text, LinesSplitAtLineFeedsWithOrWithoutCarriageReturns)
{
    using L = std::vector<std::string_view>;
    const struct {
        std::string_view text;
        L lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},                        // a last line without LF
        {"a\n", {"a"}},                      // no empty line after the last LF
        {"a\r\nb\r\n", {"a", "b"}},          // CR LF
        {"a\nb", {"a", "b"}},                // LF, last line open
        {"a\r\n\r\nb", {"a", "", "b"}},      // an empty line in between counts
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"a\rb\n", {"a\rb"}},                // a CR inside a line stays
        {"a\r", {"a"}},                      // a last line ending in CR alone
        {"a\r\r\n", {"a\r"}},                // only the CR before the LF goes
    };
    for (const auto& c : cases) EXPECT_EQ(core::Lines(c.text), c.lines) << testing::PrintToString(std::string(c.text));
}

TEST(Text, FileTextIsUtf8WhenWellFormedElseLatin1)
{
    const struct {
        std::string bytes;
        bool utf8;
        std::string text;
    } cases[] = {
        {"TAN AH KOW", true, "TAN AH KOW"},
        {"Jos\xC3\xA9", true, "Jos\xC3\xA9"},                    // é in UTF-8
        {"\xE4\xB8\xAD", true, "\xE4\xB8\xAD"},                  // a CJK character
        {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},          // four bytes
        {"Jos\xE9", false, "Jos\xC3\xA9"},                       // é in Latin-1
        {"\xC3", false, "\xC3\x83"},                             // a sequence cut off at the end
        {"\xC0\xAF", false, "\xC3\x80\xC2\xAF"},                 // overlong
        {"\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xC2\x80"},     // a surrogate
        {"\xF4\x90\x80\x80", false, "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},  // past U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(core::IsUtf8(c.bytes), c.utf8);
        EXPECT_EQ(core::AsUtf8(c.bytes), c.text);
    }
}

TEST(Text, AsciiIsEveryByteBelow0x80WhereverTheOtherOneStands)
{
    EXPECT_TRUE(core::IsAscii(""));
    EXPECT_TRUE(core::IsAscii("BLK 443 JURONG WEST STREET 42 ~\x7f"));
    // One byte of 0x80 or more at the start, the end of a group of eight,
    // the start of the next, and in the few bytes after the last group.
    const std::string plain = "BLK 443 JURONG WEST STREET 42";  // 29 bytes
    for (std::size_t at : {0u, 7u, 8u, 15u, 24u, 27u, 28u}) {
        std::string text = plain;
        text[at] = '\x80';
        EXPECT_FALSE(core::IsAscii(text)) << at;
        text[at] = '\xff';
        EXPECT_FALSE(core::IsAscii(text)) << at;
    }
}

// The published 64-bit FNV-1a values: the code tables' and the numbered
// texts' slots are spread by it.
TEST(Text, Fnv1aGivesThePublishedValues)
{
    EXPECT_EQ(core::Fnv1a(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(core::Fnv1a("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(core::Fnv1a("foobar"), 0x85944171f73967e8ull);
}

}  // namespace
