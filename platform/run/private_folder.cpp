#include "platform/run/private_folder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace run {

namespace {

std::string RootOf(const std::string& root)
{
    return root.empty() ? std::filesystem::temp_directory_path().string() : root;
}

// Takes the folder's lock without waiting; -1 when another process holds it
// or the folder has no lock file of ours.
int TryLock(const std::string& folder)
{
    const std::string lock = folder + "/" + kRunFolderLock;
    const int fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int SweepRunFolders(const std::string& rootIn, const std::string& prefix)
{
    const std::string root = RootOf(rootIn);
    const std::string start = prefix + "-";
    DIR* d = ::opendir(root.c_str());
    if (!d) return 0;
    int removed = 0;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.rfind(start, 0) != 0) continue;
        const std::string folder = root + "/" + name;
        struct stat st {};
        // Only real folders of this user: never a link, never another user's.
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        const int fd = TryLock(folder);
        if (fd < 0) continue;  // its run still works (or it is not one of ours)
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        ::close(fd);
        if (!ignored) ++removed;
    }
    ::closedir(d);
    return removed;
}

PrivateRunFolder::PrivateRunFolder(const std::string& rootIn, const std::string& prefix)
{
    const std::string root = RootOf(rootIn);
    SweepRunFolders(root, prefix);
    std::string templ = root + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(templ.data()))  // mode 0700, a name no one else has
        throw std::runtime_error("Cannot make a private folder in " + root + ": " + std::strerror(errno));
    path_ = templ;
    // The lock file gets its name only once it is locked, so a sweep never
    // finds it unlocked while this run lives.
    const std::string lock = path_ + "/" + kRunFolderLock;
    const std::string fresh = lock + ".new";
    lockFd_ = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0 || ::rename(fresh.c_str(), lock.c_str()) != 0) {
        const int err = errno;
        if (lockFd_ >= 0) ::close(lockFd_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        throw std::runtime_error("Cannot lock the private folder " + path_ + ": " + std::strerror(err));
    }
}

PrivateRunFolder::~PrivateRunFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    if (lockFd_ >= 0) ::close(lockFd_);
}

std::string PrivateRunFolder::WriteFile(const std::string& name, std::string_view bytes) const
{
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." || name == kRunFolderLock)
        throw std::runtime_error("Not a file name for the run's folder: " + name);
    const std::string path = path_ + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("Cannot create " + path + ": " + std::strerror(errno));
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            throw std::runtime_error("Cannot write " + path + ": " + std::strerror(e));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::close(fd) != 0) throw std::runtime_error("Cannot write " + path + ": " + std::strerror(errno));
    return path;
}

}  // namespace run
