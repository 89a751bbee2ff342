// The demo data root for tests: written once for the whole test program and
// removed at its end. Tests that change data work on a copy of a company.
#pragma once

#include <filesystem>
#include <string>

#include "../platform/test_db.h"
#include "demo/demo_data.h"
#include "shell/data_root.h"

namespace testing_demo {

inline const std::string& DemoRoot()
{
    static const testing_db::TempDir root;
    static const bool written = (demo::WriteDataRoot(root.path()), true);
    (void)written;
    return root.path();
}

// A private copy of a demo company's folder at `folder` (which must not exist yet).
inline void CopyCompany(const std::string& folder, const std::string& code = "DEMO")
{
    std::filesystem::copy(shell::CompanyFolder(DemoRoot(), code), folder, std::filesystem::copy_options::recursive);
}

}  // namespace testing_demo
