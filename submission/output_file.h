// A submission file as the writers produce it: written under a temporary name
// in the folder of its final name and renamed onto that name only when it is
// complete. A run that fails half-way leaves neither a partial file nor a
// temporary one behind, and an earlier file of the same name stays whole until
// the new one replaces it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace submission {

class OutputFile {
public:
    // Creates the temporary file beside `path` (readable by its owner only:
    // the files carry salaries). Throws std::runtime_error naming the file when
    // the folder cannot take it.
    explicit OutputFile(std::string path);
    // Removes the temporary file unless Commit succeeded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The bytes as given (a record line already carries its CR LF).
    void Write(std::string_view bytes);
    // Flushes, closes and renames onto the final name, replacing a file there.
    void Commit();
    // Drops what was written and removes a file of the final name as well: a
    // file the run decides not to keep must not survive from an earlier run.
    void Discard();

    const std::string& Path() const { return path_; }
    const std::string& TemporaryPath() const { return temp_; }
    bool Committed() const { return committed_; }

private:
    void CloseQuietly();

    std::string path_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
};

// Removes the file when it exists; true when it is gone afterwards.
bool RemoveOutputFile(const std::string& path);

}  // namespace submission
