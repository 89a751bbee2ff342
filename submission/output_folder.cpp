/*
 * Builds the default submission folder for a format under the user's files root, creates a folder
 * path one component at a time, and names the five files of a run for the path dialog's two modes.
 * The three functions share no state.
 */
#include "submission/output_folder.h"

#include <QDir>
#include <QString>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <sys/stat.h>

#include "platform/core/text.h"

namespace submission {

std::string DefaultOutputFolder(SubmissionFormat format)
{
    std::string root = shell::UserFilesRoot();
    // Adds a slash only when the root lacks a trailing one; an empty root gets one too, so the
    // result then starts at "/".
    if (root.empty() || root.back() != '/') root += '/';
    return root + (format == SubmissionFormat::IncomeTax ? "ZEMRAWARE/QV5/IRAS" : "ZEMRAWARE/QV5/CrimsonLogic");
}

void EnsureOutputFolder(const std::string& folder)
{
    if (folder.empty()) throw std::runtime_error("No output folder given");
    // Component by component, so that every folder made here is the user's alone.
    size_t at = 0;
    while (at != std::string::npos) {
        // Searching from at + 1 skips a leading slash: for "/home/u/out" the parts are "/home",
        // then "/home/u", then the whole path once find returns npos.
        at = folder.find('/', at + 1);
        const std::string part = folder.substr(0, at);
        struct stat st {};
        if (::stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) throw std::runtime_error("Cannot create the folder " + folder + ": " + part + " is not a folder");
            // Goes back to the loop test, so an existing final component ends the loop with
            // nothing created.
            continue;
        }
        // EEXIST is let through for a component that appeared between the stat and the mkdir.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error("Cannot create the folder " + part + ": " + std::strerror(errno));
    }
}

std::optional<OutputFileNames> OutputFileNamesFor(std::string_view pathMode, const std::string& folder,
                                                  bool volumeRoot, const std::string& companyCode)
{
    // Example: folder "out", company "ABC", mode INCOMETAX gives "out/ABC_IR8A.txt"; an empty
    // folder gives "ABC_IR8A.txt".
    const std::string base = (folder.empty() || folder.back() == '/' ? folder : folder + "/") + companyCode;
    if (core::IEquals(pathMode, "CRIMSON")) {
        const std::string tag = volumeRoot ? "_CS_" : "_IRAS_";
        return OutputFileNames{base + tag + "IR8A.txt", base + tag + "IR8S.txt", base + tag + "App8A.txt",
                               base + tag + "IR8ASUP.txt", base + tag + "APP8B.txt"};
    }
    if (core::IEquals(pathMode, "INCOMETAX"))
        return OutputFileNames{base + "_IR8A.txt", base + "_IR8S.txt", base + "_App8A.txt", base + "_IR8ASUP.txt",
                               base + "_APP8B.txt"};
    // Any mode other than the two gives no names, whatever the folder.
    return std::nullopt;
}

}  // namespace submission
