// A private temporary folder with a fresh database for one test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/ddl.h"

namespace testing_db {

class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "yearend-test-XXXXXX").string();
        char* p = ::mkdtemp(tmpl.data());
        if (!p) throw std::runtime_error("mkdtemp failed");
        path_ = p;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline void Connect(db::Connection& c, const std::string& folder, bool create = true)
{
    c.SetConnectPath(folder);
    c.SetCreateIfMissing(create);
    c.Connect();
}

}  // namespace testing_db
