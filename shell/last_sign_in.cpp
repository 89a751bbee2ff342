#include "shell/last_sign_in.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "platform/core/secret_settings.h"
#include "shell/data_root.h"

namespace shell {

namespace {

std::string LastSignInPath() { return core::UserConfigFolder(kSettingsFolder) + "/" + kLastSignInFile; }

bool IsSignInId(const std::string& id)
{
    if (id.empty() || id.size() > 8) return false;
    for (unsigned char c : id)
        if (!std::isalnum(c) && c != '_' && c != '-') return false;
    return true;
}

}  // namespace

std::string LastSignInId()
{
    try {
        std::optional<std::string> text = core::ReadOwnerOnlyFile(LastSignInPath());
        if (!text) return {};
        std::string id = text->substr(0, text->find_first_of("\r\n"));
        return IsSignInId(id) ? id : std::string();
    } catch (const std::exception&) {
        return {};  // an unsafe file is not trusted for a mere default
    }
}

void RememberSignInId(const std::string& id)
{
    if (!IsSignInId(id)) return;
    try {
        const std::string path = LastSignInPath();
        core::MakeOwnerFolders(core::UserConfigFolder(kSettingsFolder));
        // A private file renamed over the old one: a link at the path is replaced, never followed.
        std::string temp = path + ".XXXXXX";
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return;
        const std::string line = id + "\n";
        const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) ::unlink(temp.c_str());
    } catch (const std::exception&) {
        // Not remembered: the box starts empty next time.
    }
}

}  // namespace shell
