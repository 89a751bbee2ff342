// Writes data roots to try the program on and to benchmark it: the demo
// companies with their parameters, users, codes and staff, or one large
// company of generated staff.
#pragma once

#include <string>
#include <string_view>

namespace demo {

// Writes the company list and the demo companies (DEMO, ACME2) under root.
// Throws, and leaves the root alone, when it already has a company list.
void WriteDataRoot(const std::string& root);

// Adds one company of the same shape with the given number of generated
// employees; creates the company list when the root has none. Throws when the
// company is already listed or its folder already holds a database.
void WriteLargeCompany(const std::string& root, const std::string& code, int employees);

// The check letter of an NRIC (prefix S or T) or FIN (prefix F or G) over its
// seven digits. Throws std::invalid_argument on any other input.
char NricCheckLetter(char prefix, std::string_view digits);

}  // namespace demo
