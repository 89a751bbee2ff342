// Where the submission files go. Each format has a default folder of the
// same shape as on the payroll system's machines, "ZEMRAWARE/QV5/IRAS" and
// "ZEMRAWARE/QV5/CrimsonLogic", kept under a root of the user's own (his
// home directory unless the environment names another), so no user writes
// salaries into a folder others share. The path dialog (TForm5) names the
// five files of a run for a folder the user picks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/user_files.h"

namespace submission {

enum class SubmissionFormat { IncomeTax, CrimsonLogic };

// Environment variable naming the root of the default folders (an absolute
// path); unset, empty or relative: the user's home directory.
inline constexpr const char* kOutputRootVariable = shell::kUserFilesRootVariable;

// shell::UserFilesRoot() + "/ZEMRAWARE/QV5/IRAS" or "/ZEMRAWARE/QV5/CrimsonLogic".
std::string DefaultOutputFolder(SubmissionFormat format);

// Creates the folder with every missing parent, each new one with mode 0700;
// folders already there are left as they are. Throws std::runtime_error
// naming the folder when it cannot be made or something else is in the way.
void EnsureOutputFolder(const std::string& folder);

// The five file names of a run in a folder, for the path dialog's modes.
struct OutputFileNames {
    std::string ir8a, ir8s, app8a, supplement, app8b;
};

// For PathMode "INCOMETAX" or "CRIMSON" (any case): the folder, the company
// code and the mode's suffixes; the Crimson Logic names differ at the root of
// a volume (volumeRoot). Nothing for any other mode. The folder and the name
// are joined by exactly one "/".
std::optional<OutputFileNames> OutputFileNamesFor(std::string_view pathMode, const std::string& folder,
                                                  bool volumeRoot, const std::string& companyCode);

}  // namespace submission
