#include "platform/core/secret_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace core {

SecretSettings SecretSettings::Load(const std::string& path, const std::map<std::string, std::string>& defaults)
{
    SecretSettings s;
    s.path_ = path;
    s.values_ = defaults;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno != EEXIST) throw std::runtime_error("Cannot create the settings file " + path + ": " + std::strerror(errno));
        } else {
            std::string text = "; Passwords of the company databases. Readable by its owner only.\n[SECRETS]\n";
            for (auto& [k, v] : defaults) text += k + "=" + v + "\n";
            ssize_t n = ::write(fd, text.data(), text.size());
            ::close(fd);
            if (n != static_cast<ssize_t>(text.size())) throw std::runtime_error("Cannot write the settings file " + path);
        }
        if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("Cannot read the settings file " + path);
    }
    if (st.st_uid != ::geteuid()) throw std::runtime_error("The settings file " + path + " belongs to another user");
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0)
            throw std::runtime_error("Cannot restrict the settings file " + path + " to its owner");
    }
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') continue;
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string k = line.substr(0, eq);
        while (!k.empty() && k.back() == ' ') k.pop_back();
        std::string v = line.substr(eq + 1);
        s.values_[k] = v;
    }
    return s;
}

std::string SecretSettings::Get(const std::string& key) const
{
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

std::string ProgramFolder()
{
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, static_cast<size_t>(n));
    auto slash = p.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
}

}  // namespace core
