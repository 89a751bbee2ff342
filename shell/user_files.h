// Where a user's own files go by default. The payroll system's machines kept
// them under fixed folders ("C:\ZEMRAWARE\QV5\..."); here the same shapes live
// under a root of the user's own, his home directory unless the environment
// names another, so no user reads or writes salaries in a folder others share.
#pragma once

#include <string>

namespace shell {

// Environment variable naming the root (an absolute path); unset, empty or
// relative: the user's home directory.
inline constexpr const char* kUserFilesRootVariable = "YEAREND_OUTPUT_ROOT";

std::string UserFilesRoot();

}  // namespace shell
