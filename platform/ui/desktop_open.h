// Opens a file in the program the user's desktop associates with its type
// (a spreadsheet in the spreadsheet program): the desktop's opener is started
// with the file name as its one argument, never through a shell, so no
// character of the name is ever read as a command.
#pragma once

#include <string>

#include "platform/run/file_opener.h"

namespace ui {

// False, with the reason, when the file is not there or the opener cannot be
// started. `opener` is the program to start ("xdg-open" on a Linux desktop).
bool OpenWithDesktop(const std::string& path, std::string& error, const std::string& opener = "xdg-open");

// The desktop's opener as a run's FileOpener.
class DesktopOpener : public run::FileOpener {
public:
    bool Open(const std::string& path, std::string& error) override { return OpenWithDesktop(path, error); }
};

}  // namespace ui
