// How a run hands a file it wrote to the user to look at (a spreadsheet
// opened in the spreadsheet program). Forms give the desktop's opener
// (platform/ui/desktop_open.h); tests give one that records.
#pragma once

#include <string>

namespace run {

class FileOpener {
public:
    virtual ~FileOpener() = default;
    // False, with the reason, when the file could not be opened.
    virtual bool Open(const std::string& path, std::string& error) = 0;
};

}  // namespace run
