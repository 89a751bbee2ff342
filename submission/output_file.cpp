#include "submission/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace submission {

namespace {

std::runtime_error FileError(const std::string& what, const std::string& path, int err)
{
    return std::runtime_error(what + " " + path + ": " + std::strerror(err));
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path))
{
    if (path_.empty()) throw std::runtime_error("No file name was given.");
    const std::filesystem::path final(path_);
    if (final.filename().empty()) throw std::runtime_error("Not a file name: " + path_);
    // The same folder, so that the rename is one step on one file system.
    std::filesystem::path tmpl = final.parent_path() / ("." + final.filename().string() + ".XXXXXX");
    std::string buf = tmpl.string();
    const int fd = ::mkstemp(buf.data());
    if (fd < 0) throw FileError("Cannot create the file", path_, errno);
    temp_ = buf;
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp_.c_str());
        throw FileError("Cannot create the file", path_, err);
    }
}

OutputFile::~OutputFile()
{
    if (committed_) return;
    CloseQuietly();
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void OutputFile::Write(std::string_view bytes)
{
    if (!file_) throw std::runtime_error("The file " + path_ + " is already closed.");
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        throw FileError("Cannot write the file", path_, errno);
}

void OutputFile::Commit()
{
    if (!file_) throw std::runtime_error("The file " + path_ + " is already closed.");
    std::FILE* f = file_;
    file_ = nullptr;
    const bool flushed = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
    const int err = errno;
    if (std::fclose(f) != 0 || !flushed) throw FileError("Cannot write the file", path_, flushed ? errno : err);
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) throw FileError("Cannot replace the file", path_, errno);
    committed_ = true;
}

void OutputFile::Discard()
{
    CloseQuietly();
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    RemoveOutputFile(path_);
}

void OutputFile::CloseQuietly()
{
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

bool RemoveOutputFile(const std::string& path)
{
    if (path.empty()) return true;
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return !std::filesystem::exists(path, ec);
}

}  // namespace submission
