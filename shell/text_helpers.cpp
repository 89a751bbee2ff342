#include "shell/text_helpers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace shell {

namespace {

constexpr std::size_t Byte(int v) { return static_cast<std::size_t>(v) & 0xFFu; }
constexpr std::size_t Word(int v) { return static_cast<std::size_t>(v) & 0xFFFFu; }
constexpr std::size_t Width(int v) { return v > 0 ? static_cast<std::size_t>(v) : 0; }

// The padding core without the 16-bit reduction, so that the text layer can
// pad to any width.
char* PadRightBy(char* buf, std::size_t capacity, std::size_t width, char fill)
{
    if (capacity == 0) return buf;
    const std::size_t target = std::min(width, capacity - 1);
    const std::size_t len = std::strlen(buf);
    if (len < target) {
        std::memset(buf + len, fill, target - len);
        buf[target] = '\0';
    }
    return buf;
}

char* PadLeftBy(char* buf, std::size_t capacity, std::size_t width, char fill)
{
    if (capacity == 0) return buf;
    const std::size_t target = std::min(width, capacity - 1);
    const std::size_t len = std::strlen(buf);
    if (len < target) {
        std::memmove(buf + (target - len), buf, len + 1);
        std::memset(buf, fill, target - len);
    }
    return buf;
}

// What a zero-terminated buffer would hold of s.
std::string_view CText(std::string_view s)
{
    const std::size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

// A working buffer holding s, of at least `size` characters plus the
// terminator that std::string keeps after them.
std::string MakeBuffer(std::string_view s, std::size_t size = 0)
{
    std::string b(std::max(s.size(), size), '\0');
    if (!s.empty()) std::memcpy(b.data(), s.data(), s.size());
    return b;
}

// The zero-terminated text at p, which points into b, as the result.
std::string TakeText(std::string& b, const char* p)
{
    const std::size_t off = static_cast<std::size_t>(p - b.data());
    b.resize(off + std::strlen(p));
    b.erase(0, off);
    return std::move(b);
}

}  // namespace

// ---- Buffer layer -------------------------------------------------------

const char* PSkipBlanks(const char* buf)
{
    while (*buf == ' ') ++buf;
    return buf;
}

char* PSkipBlanks(char* buf)
{
    while (*buf == ' ') ++buf;
    return buf;
}

char* PTrimRight(char* buf)
{
    std::size_t len = std::strlen(buf);
    while (len > 0 && buf[len - 1] == ' ') --len;
    buf[len] = '\0';
    return buf;
}

char* PTruncate(char* buf, int n)
{
    const std::size_t w = Word(n);
    // No terminator among the first w characters: the text is at least w long.
    if (std::memchr(buf, '\0', w) == nullptr) buf[w] = '\0';
    return buf;
}

char* PRightPart(char* buf, int n)
{
    const std::size_t len = std::strlen(buf);
    const std::size_t w = Word(n);
    return len <= w ? buf : buf + (len - w);
}

char* PSubStr(char* buf, int start, int count)
{
    const std::size_t len = std::strlen(buf);
    const std::size_t from = Word(start);
    if (len < from) return buf + len;  // the terminator: an empty text
    // The 16-bit argument takes the low bits of length - start + 1; start 0
    // therefore asks for one more character than there are, i.e. the whole text.
    char* p = PRightPart(buf, static_cast<int>((len - from + 1) & 0xFFFFu));
    return PTruncate(p, count);
}

char* PPadLeft(char* buf, std::size_t capacity, int width, char fill)
{
    return PadLeftBy(buf, capacity, Word(width), fill);
}

char* PPadRight(char* buf, std::size_t capacity, int width, char fill)
{
    return PadRightBy(buf, capacity, Word(width), fill);
}

char* PFillChars(char* buf, std::size_t capacity, int n, char c)
{
    if (capacity == 0) return buf;
    const std::size_t k = std::min(Word(n), capacity - 1);
    std::memset(buf, c, k);
    buf[k] = '\0';
    return buf;
}

char* PReplaceAll(char* buf, const char* find, const char* replacement)
{
    const std::size_t len = std::strlen(buf);
    const std::size_t findLen = std::strlen(find);
    if (len <= 1 || findLen == 0) return buf;
    const std::size_t replLen = std::strlen(replacement);
    // Only the first len characters of the result are kept, so building stops there.
    std::string work;
    work.reserve(len);
    std::size_t i = 0;
    while (i < len && work.size() < len) {
        if (std::strncmp(buf + i, find, findLen) == 0) {
            work.append(replacement, std::min(replLen, len - work.size()));
            i += findLen;
        } else {
            work.push_back(buf[i++]);
        }
    }
    std::memcpy(buf, work.data(), work.size());
    buf[work.size()] = '\0';
    return buf;
}

// ---- Text layer ---------------------------------------------------------

std::string ReplicateStr(int count, std::string_view s)
{
    const std::size_t n = Word(count);
    std::string r;
    r.reserve(n * s.size());
    for (std::size_t i = 0; i < n; ++i) r.append(s);
    return r;
}

std::string DeleteCharsInSet(std::string_view s, std::string_view set)
{
    std::array<bool, 256> drop{};
    for (char c : set) drop[static_cast<unsigned char>(c)] = true;
    std::string r;
    r.reserve(s.size());
    for (char c : s)
        if (!drop[static_cast<unsigned char>(c)]) r.push_back(c);
    return r;
}

std::string TrimLeftStr(std::string_view s)
{
    std::string b = MakeBuffer(CText(s));
    return TakeText(b, PSkipBlanks(b.data()));
}

std::string TrimRightStr(std::string_view s)
{
    std::string b = MakeBuffer(CText(s));
    return TakeText(b, PTrimRight(b.data()));
}

std::string TrimBothStr(std::string_view s)
{
    std::string b = MakeBuffer(CText(s));
    return TakeText(b, PSkipBlanks(PTrimRight(b.data())));
}

std::string SubStr(std::string_view s, int start, int count)
{
    std::string b = MakeBuffer(CText(s));
    return TakeText(b, PSubStr(b.data(), static_cast<int>(Byte(start)), static_cast<int>(Byte(count))));
}

std::string PadRightTo(std::string_view s, int width, char fill)
{
    const std::size_t w = Width(width);
    std::string b = MakeBuffer(CText(s), w);
    return TakeText(b, PadRightBy(b.data(), b.size() + 1, w, fill));
}

std::string CharString(int n, char c)
{
    const std::size_t k = Byte(n);
    std::string b(k, '\0');
    return TakeText(b, PFillChars(b.data(), k + 1, static_cast<int>(k), c));
}

std::string ReplaceAllStr(std::string_view s, std::string_view find, std::string_view replacement)
{
    std::string b = MakeBuffer(CText(s));
    const std::string f(CText(find)), r(CText(replacement));
    return TakeText(b, PReplaceAll(b.data(), f.c_str(), r.c_str()));
}

std::string SpaceStr(int n) { return std::string(Width(n), ' '); }

std::string CharsOfWidth(char c, int n) { return std::string(Width(n), c); }

std::string PadLeftWith(std::string_view s, char c, int width)
{
    const std::size_t w = Width(width);
    if (s.size() >= w) return std::string(s);
    std::string r(w - s.size(), c);
    r.append(s);
    return r;
}

std::string TruncateStr(std::string_view s, int n)
{
    std::string b = MakeBuffer(CText(s));
    return TakeText(b, PTruncate(b.data(), static_cast<int>(Byte(n))));
}

std::string LastChars(std::string_view s, int n)
{
    std::string b = MakeBuffer(CText(s));
    return TakeText(b, PRightPart(b.data(), static_cast<int>(Byte(n))));
}

std::string PadLeftTo(std::string_view s, int width, char fill)
{
    const std::size_t w = Width(width);
    std::string b = MakeBuffer(CText(s), w);
    return TakeText(b, PadLeftBy(b.data(), b.size() + 1, w, fill));
}

void UpperCaseLetters(char* text, std::size_t size)
{
    // Eight bytes at a time: a byte's high bit marks "a" to "z" (a byte with
    // its own high bit set is no letter), and clearing 0x20 in just those
    // bytes makes them capitals. Every other byte stays as it is.
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        const uint64_t low7 = word & ~kHigh;
        const uint64_t fromA = low7 + (0x80 - 'a') * kOnes;        // high bit: at least "a"
        const uint64_t pastZ = low7 + (0x80 - ('z' + 1)) * kOnes;  // high bit: past "z"
        const uint64_t letters = fromA & ~pastZ & ~word & kHigh;
        word ^= letters >> 2;
        std::memcpy(text + i, &word, 8);
    }
    for (; i < size; ++i)
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - ('a' - 'A'));
}

}  // namespace shell
