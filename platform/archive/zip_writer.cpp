/*
 * Writes a new zip archive through libzip and reads entries back from one. The calls go in order:
 * the constructor creates the file handle, AddFile queues files as deflated entries, and Close
 * writes the archive. After Close, AddFile throws. If Close is never reached, the destructor
 * discards the pending archive. ZipEntryNames and ZipEntryData each open an archive read-only,
 * list its names or read one entry, and close it again.
 */
#include "platform/archive/zip_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include <zip.h>

namespace archive {

namespace {

// Turns the opaque void* member back into libzip's handle, so the header needs no zip.h.
zip_t* Z(void* p) { return static_cast<zip_t*>(p); }

std::string ZipText(zip_t* z) { return zip_strerror(z); }

}  // namespace

ZipWriter::ZipWriter(const std::string& path) : path_(path)
{
    int error = 0;
    // ZIP_EXCL makes the open fail when a file of the name exists; the returned code is turned
    // into text through a zip_error_t.
    zip_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!zip_) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const std::string text = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw std::runtime_error("Cannot make the archive " + path + ": " + text);
    }
}

ZipWriter::~ZipWriter()
{
    // Only an archive that was never closed still holds a handle here, and discarding it writes
    // nothing.
    if (zip_) zip_discard(Z(zip_));
}

void ZipWriter::AddFile(const std::string& entryName, const std::string& filePath)
{
    // An empty name, ".", ".." or any name with a control character, DEL, slash, backslash or
    // colon throws before the archive is touched.
    bool plain = !entryName.empty() && entryName != "." && entryName != "..";
    for (unsigned char c : entryName) plain = plain && c >= 0x20 && c != 0x7f && c != '/' && c != '\\' && c != ':';
    if (!plain) throw std::runtime_error("\"" + entryName + "\" cannot name an entry of an archive.");
    if (!zip_) throw std::runtime_error("The archive " + path_ + " is closed.");
    // Start 0 and length -1 take the whole file, so the source file must still exist when Close
    // runs.
    zip_source_t* src = zip_source_file(Z(zip_), filePath.c_str(), 0, -1);
    if (!src) throw std::runtime_error("Cannot add " + filePath + " to " + path_ + ": " + ZipText(Z(zip_)));
    const zip_int64_t index = zip_file_add(Z(zip_), entryName.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // A source the archive did not take stays owned here and must be freed.
        zip_source_free(src);
        throw std::runtime_error("Cannot add " + entryName + " to " + path_ + ": " + ZipText(Z(zip_)));
    }
    zip_set_file_compression(Z(zip_), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    // Counts only entries that were added; Close uses the count to choose the empty-archive path.
    ++entries_;
}

void ZipWriter::Close()
{
    if (!zip_) return;
    if (entries_ == 0) {
        // libzip writes no file for an archive without entries: the empty
        // archive is its end record alone.
        zip_discard(Z(zip_));
        zip_ = nullptr;
        static const char kEmpty[22] = {'P', 'K', 5, 6};
        // O_EXCL and O_NOFOLLOW refuse an existing file or a symbolic link at the path, matching
        // ZIP_EXCL; the file is made with mode 0600.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, kEmpty, sizeof kEmpty) != static_cast<ssize_t>(sizeof kEmpty) || ::close(fd) != 0)
            throw std::runtime_error("Cannot write the archive " + path_);
        return;
    }
    if (zip_close(Z(zip_)) != 0) {
        // The error text is read before zip_discard frees the handle; zip_ is then cleared so the
        // destructor does not discard it again.
        const std::string text = ZipText(Z(zip_));
        zip_discard(Z(zip_));
        zip_ = nullptr;
        throw std::runtime_error("Cannot write the archive " + path_ + ": " + text);
    }
    zip_ = nullptr;
}

std::vector<std::string> ZipEntryNames(const std::string& path)
{
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!z) throw std::runtime_error("Cannot open the archive " + path);
    std::vector<std::string> out;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) out.push_back(zip_get_name(z, static_cast<zip_uint64_t>(i), 0));
    zip_close(z);
    return out;
}

std::string ZipEntryData(const std::string& path, const std::string& entryName)
{
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!z) throw std::runtime_error("Cannot open the archive " + path);
    zip_file_t* f = zip_fopen(z, entryName.c_str(), 0);
    if (!f) {
        zip_close(z);
        throw std::runtime_error("No entry " + entryName + " in " + path);
    }
    std::string out;
    char buf[65536];
    // Reads in 64 KiB chunks until zip_fread returns zero or a negative value.
    for (zip_int64_t r; (r = zip_fread(f, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(r));
    zip_fclose(f);
    zip_close(z);
    return out;
}

}  // namespace archive
