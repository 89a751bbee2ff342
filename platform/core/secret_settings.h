// Passwords and keys the program needs live in settings files, never in the
// program. Each OS user has his own file in his configuration folder (created
// for him, readable by him only); an installation may add one file that every
// user reads and only its owner can change. Values are never logged or shown.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

namespace core {

class SecretSettings {
public:
    // Reads the installation-wide file `installFile` when it exists (it must be
    // a regular file owned by the superuser or by the user running the program,
    // and no one else may be able to change it), then the user's own file
    // `userFile`: created with `defaults` (mode 0600, its folder 0700) when
    // missing, its group and world permissions taken away when it has them.
    // Neither file is followed through a symbolic link. A value of the user's
    // file replaces the installation's, except for the keys in `installOnly`,
    // which only the installation-wide file can set. Throws std::runtime_error
    // with a message for the user when a file is unsafe or cannot be read.
    static SecretSettings Load(const std::string& userFile, const std::map<std::string, std::string>& defaults,
                               const std::string& installFile = {}, const std::set<std::string>& installOnly = {});

    std::string Get(const std::string& key) const;  // empty text for an unknown key
    // The value of one file alone (empty when that file does not set it).
    std::string InstallValue(const std::string& key) const;
    std::string UserValue(const std::string& key) const;

    // Gives a key of the user's own file a new value (added when the file
    // has none), in the file and here, the same way as RewriteInstallValue.
    void SetUserValue(const std::string& key, const std::string& value) const;
    const std::string& Path() const { return path_; }
    const std::string& InstallPath() const { return installPath_; }

    // Gives a key of the installation-wide file a new value, in the file and
    // here: the file is written anew beside the old one with its owner and
    // mode and renamed over it, so a reader sees the old file or the new,
    // never part of one. Throws std::runtime_error when the file cannot be
    // written (it belongs to an administrator, as a rule).
    void RewriteInstallValue(const std::string& key, const std::string& value) const;

private:
    std::string path_, installPath_;
    // A value rewritten in a file replaces the one read.
    mutable std::map<std::string, std::string> values_, installValues_, userValues_;
};

// Reads a settings file that is its user's alone, without following a symbolic
// link: it must be a regular file owned by the user running the program; group
// and world permissions are taken away when it has them. Returns nothing when
// the file does not exist; throws std::runtime_error with a message for the user
// when it is unsafe or cannot be read.
std::optional<std::string> ReadOwnerOnlyFile(const std::string& path);

// Creates the missing folders of a path, each for its user alone (mode 0700).
void MakeOwnerFolders(const std::string& folder);

// The folder of the running program (no trailing separator).
std::string ProgramFolder();

// The user's configuration folder for this program: $XDG_CONFIG_HOME/<name>,
// or ~/.config/<name> when that is not set to an absolute path.
std::string UserConfigFolder(const std::string& name);

}  // namespace core
