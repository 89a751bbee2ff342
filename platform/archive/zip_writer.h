// A new zip archive written to a file: entries added from files (deflated),
// written when closed. The archive is always new: an existing file of the
// name is refused, so no entry of an older archive is ever sent on.
#pragma once

#include <string>
#include <vector>

namespace archive {

class ZipWriter {
public:
    // Throws std::runtime_error when the file exists or cannot be made.
    explicit ZipWriter(const std::string& path);
    ~ZipWriter();  // an archive never closed is discarded
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds the file under `entryName` (a plain name: no folder, no "..",
    // no control character). The file is read when the archive is closed.
    void AddFile(const std::string& entryName, const std::string& filePath);
    // Writes the archive; one without entries is still a valid, empty archive.
    void Close();

    int Entries() const { return entries_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    void* zip_ = nullptr;
    int entries_ = 0;
};

// The entry names of an archive file, in order (for checks and tests).
std::vector<std::string> ZipEntryNames(const std::string& path);
// The bytes of one entry.
std::string ZipEntryData(const std::string& path, const std::string& entryName);

}  // namespace archive
