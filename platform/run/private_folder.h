// A run's private folder for files that must never be seen by anyone else
// (salary forms before they are encrypted): made with a unique name, mode
// 0700, owned by the user, and removed with everything in it on every way
// out of the run.
//
// A run that is killed cannot remove its folder, so each folder holds a lock
// file that its run keeps locked while it lives (the lock goes with the
// process, however it ends). The next run of the same kind sweeps every
// folder of its prefix, in the same root and of the same user, whose lock it
// can take: the run that made it is gone. A folder of a run that still works
// is locked and left alone.
#pragma once

#include <string>
#include <string_view>

namespace run {

class PrivateRunFolder {
public:
    // Sweeps the leftovers of `prefix` in `root` (empty: the system's
    // temporary folder), then makes "<root>/<prefix>-XXXXXX" and locks it.
    // Throws std::runtime_error with a text for the user when it cannot.
    PrivateRunFolder(const std::string& root, const std::string& prefix);
    ~PrivateRunFolder();
    PrivateRunFolder(const PrivateRunFolder&) = delete;
    PrivateRunFolder& operator=(const PrivateRunFolder&) = delete;

    const std::string& path() const { return path_; }

    // Writes a new file in the folder (never over an existing one, never
    // through a link, mode 0600); its full path.
    std::string WriteFile(const std::string& name, std::string_view bytes) const;

private:
    std::string path_;
    int lockFd_ = -1;
};

// Removes the folders of `prefix` in `root` whose run has ended without
// removing them; how many were removed.
int SweepRunFolders(const std::string& root, const std::string& prefix);

// The file that holds a folder's lock.
inline constexpr const char* kRunFolderLock = ".run-lock";

}  // namespace run
