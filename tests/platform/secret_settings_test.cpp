#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/core/secret_settings.h"
#include "test_db.h"

TEST(SecretSettings, CreatedOwnerOnlyWithDefaultsAndReadBack)
{
    testing_db::TempDir dir;
    std::string path = dir.path() + "/secrets.ini";
    auto s = core::SecretSettings::Load(path, {{"TablePassword", "default1"}, {"DictionaryPassword", "default2"}});
    EXPECT_EQ(s.Get("TablePassword"), "default1");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A value changed by the owner wins over the default; a loose mode is tightened.
    std::ofstream(path) << "[SECRETS]\nTablePassword=changed\n";
    ::chmod(path.c_str(), 0644);
    auto again = core::SecretSettings::Load(path, {{"TablePassword", "default1"}, {"DictionaryPassword", "default2"}});
    EXPECT_EQ(again.Get("TablePassword"), "changed");
    EXPECT_EQ(again.Get("DictionaryPassword"), "default2");
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
