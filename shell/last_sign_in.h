// The sign-in ID this OS user last signed in with on this machine, kept in
// his own configuration folder, so the sign-in box offers it instead of an ID
// built into the program. Only the ID is kept, never a password.
#pragma once

#include <string>

namespace shell {

inline constexpr const char* kLastSignInFile = "last-sign-in";

// The ID last remembered; empty when none was, or the file is not the user's
// alone, or holds anything but an ID (letters, digits, "_" and "-", at most 8).
std::string LastSignInId();
// Remembers the ID for the next sign-in; a file that cannot be written is
// passed over (the box is then empty next time).
void RememberSignInId(const std::string& id);

}  // namespace shell
