// Byte-string helpers: the positions, cuts and fills the fixed-width files rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/text_helpers.h"

using namespace shell;

namespace {
// 300 distinct-looking characters, so that a wrong offset shows.
std::string Long300()
{
    std::string s;
    for (int i = 0; i < 300; ++i) s.push_back(static_cast<char>('A' + i % 26));
    return s;
}
}  // namespace

TEST(TextHelpers, SubStrCountsFromOneAndStopsAtTheEnd)
{
    struct Case {
        const char* s;
        int start, count;
        const char* expected;
    } cases[] = {
        {"201312", 1, 4, "2013"}, {"201312", 5, 2, "12"}, {"ABC", 4, 1, ""},  {"ABC", 3, 5, "C"},
        {"ABC", 0, 2, "AB"},      {"ABC", 1, 0, ""},      {"ABC", 3, 1, "C"}, {"", 0, 3, ""},
        {"", 1, 1, ""},           {"A B ", 2, 3, " B "},  // blanks are characters like any other
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubStr(c.s, c.start, c.count), c.expected) << c.s << " from " << c.start << " for " << c.count;
}

TEST(TextHelpers, EightBitArgumentsArriveModulo256)
{
    const std::string s = Long300();
    EXPECT_EQ(SubStr(s, 300, 3), s.substr(43, 3));  // start 300 is 44
    EXPECT_EQ(SubStr(s, 257, 2), s.substr(0, 2));   // start 257 is 1
    EXPECT_EQ(SubStr(s, 256, 3), s.substr(0, 3));   // start 256 is 0, which counts as 1
    EXPECT_EQ(SubStr(s, 1, 258), s.substr(0, 2));   // count 258 is 2
    EXPECT_EQ(SubStr(s, 1, 256), "");               // count 256 is 0
    EXPECT_EQ(SubStr(s, 1, 255), s.substr(0, 255)); // nothing longer than 255 can be taken
    EXPECT_EQ(TruncateStr(s, 259), s.substr(0, 3));
    EXPECT_EQ(LastChars("ABCDE", 258), "DE");
    EXPECT_EQ(CharString(300, '='), std::string(44, '='));
    // The 16-bit count of ReplicateStr wraps at 65536.
    EXPECT_EQ(ReplicateStr(65537, "AB"), "AB");
}

TEST(TextHelpers, TrimmingRemovesCode32Only)
{
    struct Case {
        const char* s;
        const char* left;
        const char* right;
        const char* both;
    } cases[] = {
        {"  A B  ", "A B  ", "  A B", "A B"},
        {" \tA ", "\tA ", " \tA", "\tA"},  // a tab is not a blank
        {"A\n", "A\n", "A\n", "A\n"},
        {"   ", "", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimLeftStr(c.s), c.left) << '[' << c.s << ']';
        EXPECT_EQ(TrimRightStr(c.s), c.right) << '[' << c.s << ']';
        EXPECT_EQ(TrimBothStr(c.s), c.both) << '[' << c.s << ']';
    }
}

TEST(TextHelpers, ReplaceAllNeverReturnsALongerText)
{
    struct Case {
        const char* s;
        const char* find;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"A-B", "-", "--", "A--"},    // grown text cut back to 3 characters
        {"A--B", "--", "-", "A-B"},   // a shrinking replacement gives a shorter text
        {"-", "-", "+", "-"},         // a one-character text is left alone
        {"", "", "X", ""},
        {"ABAB", "", "X", "ABAB"},    // empty find changes nothing
        {"AAAA", "AA", "A", "AA"},    // matches do not overlap
        {"ABA", "A", "AA", "AAB"},    // the replacement is not scanned again
        {"AB", "AB", "", ""},
        {"C:\\OUT\\IR8AB.TXT", ".TXT", "_1", "C:\\OUT\\IR8AB_1"},
        {"C:\\OUT\\IR8AB_1.TXT", "_1", "_2", "C:\\OUT\\IR8AB_2.TXT"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceAllStr(c.s, c.find, c.replacement), c.expected)
            << c.s << " / " << c.find << " -> " << c.replacement;
}

TEST(TextHelpers, PaddingFillsButNeverCuts)
{
    EXPECT_EQ(PadRightTo("ABCDEF", 4, ' '), "ABCDEF");
    EXPECT_EQ(PadRightTo("AB", 5, '*'), "AB***");
    EXPECT_EQ(PadRightTo("AB", 0, '*'), "AB");
    EXPECT_EQ(PadRightTo("AB", -3, '*'), "AB");
    EXPECT_EQ(PadLeftTo("7", 3, '0'), "007");
    EXPECT_EQ(PadLeftTo("12345", 3, '0'), "12345");
    EXPECT_EQ(PadLeftTo("", 2, '0'), "00");
    EXPECT_EQ(PadLeftWith("7", '0', 3), "007");
    EXPECT_EQ(PadLeftWith("ABCD", '0', 3), "ABCD");
    EXPECT_EQ(SpaceStr(3), "   ");
    EXPECT_EQ(SpaceStr(-1), "");
    EXPECT_EQ(CharsOfWidth('-', 4), "----");
}

TEST(TextHelpers, PaddingTakesWidthsBeyond255)
{
    // Submission records end in fillers of 930 and 1049 blanks.
    const std::string filler = PadRightTo("", 930, ' ');
    EXPECT_EQ(filler, std::string(930, ' '));
    EXPECT_EQ(PadLeftTo("", 1049, ' '), std::string(1049, ' '));
    EXPECT_EQ(PadRightTo("AB", 300, '.'), "AB" + std::string(298, '.'));
    EXPECT_EQ(PadLeftTo("AB", 300, '0'), std::string(298, '0') + "AB");
    EXPECT_EQ(SpaceStr(1049).size(), 1049u);
}

TEST(TextHelpers, RepetitionAndDeletion)
{
    EXPECT_EQ(ReplicateStr(0, "AB"), "");
    EXPECT_EQ(ReplicateStr(3, "AB"), "ABABAB");
    EXPECT_EQ(CharString(3, '='), "===");
    EXPECT_EQ(CharString(3, '\0'), "");
    EXPECT_EQ(CharString(0, '='), "");
    EXPECT_EQ(DeleteCharsInSet("S1234-567.A", "-."), "S1234567A");
    EXPECT_EQ(DeleteCharsInSet("ABC", ""), "ABC");
    EXPECT_EQ(LastChars("", 3), "");
    EXPECT_EQ(LastChars("ABCDE", 2), "DE");
    EXPECT_EQ(LastChars("ABCDE", 9), "ABCDE");
    EXPECT_EQ(TruncateStr("ABCDE", 2), "AB");
    EXPECT_EQ(TruncateStr("ABCDE", 9), "ABCDE");
}

TEST(TextHelpers, ANulByteEndsTheTextOfBufferBasedFunctions)
{
    const std::string s("AB\0CD", 5);
    EXPECT_EQ(SubStr(s, 1, 5), "AB");
    EXPECT_EQ(TrimBothStr(s), "AB");
    EXPECT_EQ(PadRightTo(s, 4, '*'), "AB**");
    // The plain-text functions keep every byte.
    EXPECT_EQ(ReplicateStr(2, s), s + s);
}

TEST(TextHelpers, BufferRoutinesWorkInPlaceWithinTheCapacity)
{
    char buf[8];

    std::strcpy(buf, "  AB  ");
    EXPECT_EQ(PSkipBlanks(buf), buf + 2);
    EXPECT_STREQ(PTrimRight(buf), "  AB");
    std::strcpy(buf, "   ");
    EXPECT_EQ(*PSkipBlanks(buf), '\0');

    // Positions come back inside the buffer.
    std::strcpy(buf, "201312");
    char* p = PSubStr(buf, 5, 2);
    EXPECT_EQ(p, buf + 4);
    EXPECT_STREQ(p, "12");
    std::strcpy(buf, "ABC");
    EXPECT_STREQ(PSubStr(buf, 4, 1), "");
    std::strcpy(buf, "ABCDE");
    EXPECT_EQ(PRightPart(buf, 2), buf + 3);
    EXPECT_EQ(PRightPart(buf, 9), buf);
    EXPECT_STREQ(PTruncate(buf, 65539), "ABC");  // 16-bit count: 65539 is 3

    // Fills stop at capacity - 1.
    std::strcpy(buf, "AB");
    EXPECT_STREQ(PPadRight(buf, sizeof buf, 20, '*'), "AB*****");
    std::strcpy(buf, "AB");
    EXPECT_STREQ(PPadLeft(buf, sizeof buf, 20, '0'), "00000AB");
    std::strcpy(buf, "AB");
    EXPECT_STREQ(PPadLeft(buf, sizeof buf, 4, '0'), "00AB");
    EXPECT_STREQ(PFillChars(buf, sizeof buf, 3, '='), "===");
    EXPECT_STREQ(PFillChars(buf, 4, 10, '='), "===");

    std::strcpy(buf, "A-B");
    EXPECT_STREQ(PReplaceAll(buf, "-", "--"), "A--");
}

TEST(TextHelpers, OnlyLettersAToZBecomeCapitalsWhateverTheirNeighbours)
{
    // Every byte value at every place of a line longer than two words, each
    // time beside other values, so that no byte leaks into the next one.
    constexpr std::size_t kSize = 19;
    for (int v = 0; v < 256; ++v) {
        std::string text(kSize, ' ');
        for (std::size_t j = 0; j < kSize; ++j) text[j] = static_cast<char>((v + 37 * static_cast<int>(j)) & 0xFF);
        std::string upper = text;
        UpperCaseLetters(upper.data(), upper.size());
        for (std::size_t j = 0; j < kSize; ++j) {
            const auto in = static_cast<unsigned char>(text[j]);
            const unsigned char expected = in >= 0x61 && in <= 0x7A ? in - 0x20 : in;
            EXPECT_EQ(static_cast<unsigned char>(upper[j]), expected) << "byte " << int(in) << " at " << j;
        }
    }
    std::string empty;
    UpperCaseLetters(empty.data(), 0);
    EXPECT_EQ(empty, "");
}
