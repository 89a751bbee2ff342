#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <stdexcept>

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

namespace {

std::string Message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

TEST(SecretSettings, TheUsersFileIsMadeInItsOwnFolderAndNeverFollowedThroughALink)
{
    testing_db::TempDir dir;
    // The configuration folder does not exist yet: it is made for the user alone.
    const std::string file = dir.path() + "/config/velmarin/secrets.ini";
    core::SecretSettings::Load(file, {{"TablePassword", ""}});
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() + "/config/velmarin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A link in its place, to a file someone else chose, is refused and the target left alone.
    const std::string target = dir.path() + "/elsewhere.ini";
    std::ofstream(target) << "[SECRETS]\nTablePassword=planted\n";
    ::chmod(target.c_str(), 0644);
    ::unlink(file.c_str());
    ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);
    EXPECT_TRUE(Contains(Message([&] { core::SecretSettings::Load(file, {}); }), "symbolic link"));
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // A dangling link is not a way to make the program create a file elsewhere.
    ::unlink(target.c_str());
    EXPECT_TRUE(Contains(Message([&] { core::SecretSettings::Load(file, {}); }), "symbolic link"));
    EXPECT_NE(::stat(target.c_str(), &st), 0);
}

TEST(SecretSettings, TheInstallationsFileIsReadOnlyWhenNoOneElseCanChangeIt)
{
    testing_db::TempDir dir;
    const std::string user = dir.path() + "/user.ini", install = dir.path() + "/install.ini";
    std::ofstream(install) << "[SECRETS]\nTablePassword=site\nServerPassword=site-db\nSupervisorPassword=sha256:s:ab\n";
    ::chmod(install.c_str(), 0644);
    std::ofstream(user) << "[SECRETS]\nServerPassword=mine\nSupervisorPassword=sha256:x:self-made\n";
    ::chmod(user.c_str(), 0600);
    const auto s = core::SecretSettings::Load(user, {}, install, {"SupervisorPassword"});
    EXPECT_EQ(s.Get("TablePassword"), "site");
    EXPECT_EQ(s.Get("ServerPassword"), "mine");  // the user's own value wins
    EXPECT_EQ(s.Get("SupervisorPassword"), "sha256:s:ab") << "only the installation sets it";

    // No installation file: fine, and an installation-only key stays empty.
    const auto alone = core::SecretSettings::Load(user, {}, dir.path() + "/none.ini", {"SupervisorPassword"});
    EXPECT_EQ(alone.Get("SupervisorPassword"), "");

    for (mode_t loose : {mode_t(0664), mode_t(0646)}) {
        ::chmod(install.c_str(), loose);
        EXPECT_TRUE(Contains(Message([&] { core::SecretSettings::Load(user, {}, install, {}); }),
                             "can be changed by other users"))
            << std::oct << loose;
    }
}
