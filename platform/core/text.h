// Small byte-string utilities the platform layer needs (ASCII only, except
// the UTF-8 counting used to cut text to a column width in characters).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace core {

std::string Upper(std::string_view s);
bool IEquals(std::string_view a, std::string_view b);
std::string_view RTrimBlanks(std::string_view s);  // removes trailing code-32 blanks only
std::vector<std::string> Split(std::string_view s, char sep);

// Characters of UTF-8 text (bytes that do not continue a character).
size_t Utf8Length(std::string_view s);
// The bytes of the first `chars` characters: a cut there never splits one.
size_t Utf8PrefixBytes(std::string_view s, size_t chars);

}  // namespace core
