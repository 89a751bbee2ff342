// Small byte-string utilities the platform layer needs (ASCII only, except
// the UTF-8 counting used to cut text to a column width in characters).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace core {

std::string Upper(std::string_view s);
bool IEquals(std::string_view a, std::string_view b);
std::string_view RTrimBlanks(std::string_view s);  // removes trailing code-32 blanks only
std::vector<std::string> Split(std::string_view s, char sep);

// The lines of a text: split at LF, a CR before the LF dropped; a last line
// without LF counts, and a text that ends in LF has no empty line after it.
std::vector<std::string_view> Lines(std::string_view text);

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates,
// nothing past U+10FFFF.
bool IsUtf8(std::string_view s);
// Whether every byte is below 0x80.
bool IsAscii(std::string_view s);
// Text of a file as UTF-8: well-formed UTF-8 as it is, anything else read as Latin-1.
std::string AsUtf8(std::string_view s);

// Characters of UTF-8 text (bytes that do not continue a character).
size_t Utf8Length(std::string_view s);
// The bytes of the first `chars` characters: a cut there never splits one.
size_t Utf8PrefixBytes(std::string_view s, size_t chars);

// FNV-1a over the bytes: a cheap hash of short texts (codes, numbers). A
// basis other than the usual one only where a key already made with it must
// stay the same.
inline constexpr uint64_t kFnvBasis = 14695981039346656037ull;
inline uint64_t Fnv1a(std::string_view s, uint64_t basis = kFnvBasis) noexcept
{
    uint64_t h = basis;
    for (const unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Texts kept by value and found by a view of them, without a text made for
// each look-up.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class T>
using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

}  // namespace core
