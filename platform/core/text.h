// Small byte-string utilities the platform layer needs (ASCII only).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace core {

std::string Upper(std::string_view s);
bool IEquals(std::string_view a, std::string_view b);
std::string_view RTrimBlanks(std::string_view s);  // removes trailing code-32 blanks only
std::vector<std::string> Split(std::string_view s, char sep);

}  // namespace core
