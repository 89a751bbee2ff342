// Built-in passwords and keys live in a settings file that only its owner can
// read. The program asks for a value by name; the file supplies it, or the
// default the program was built with. Values are never logged or shown.
#pragma once

#include <map>
#include <string>

namespace core {

class SecretSettings {
public:
    // Reads the file; creates it with the defaults (mode 0600) when it is missing
    // and takes group and world permissions away when it has them. Throws
    // std::runtime_error when the file belongs to another user or cannot be made.
    static SecretSettings Load(const std::string& path, const std::map<std::string, std::string>& defaults);

    std::string Get(const std::string& key) const;  // empty text for an unknown key
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::map<std::string, std::string> values_;
};

// The folder of the running program (no trailing separator).
std::string ProgramFolder();

}  // namespace core
