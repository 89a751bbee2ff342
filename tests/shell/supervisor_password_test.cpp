// The supervisor's stored password: Argon2id, salted; the older single
// SHA-256 form is taken once and rewritten in the new form by the sign-in
// that proves it.
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "platform/core/secret_settings.h"
#include "shell/data_root.h"
#include "tests/platform/test_db.h"

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SupervisorPassword : public ::testing::Test {
protected:
    void SetUp() override { install = dir.path() + "/secrets.ini"; }
    void TearDown() override { shell::UseSecrets(nullptr); }
    // The installation's file with the stored value between two lines of its own.
    void WriteInstall(const std::string& stored)
    {
        std::ofstream(install, std::ios::binary) << "; set by the administrator\r\n[SECRETS]\r\nSupervisorPassword="
                                                 << stored << "\r\nTablePassword=site\r\n";
        ::chmod(install.c_str(), 0644);
    }
    const core::SecretSettings& Load()
    {
        settings.emplace(core::SecretSettings::Load(dir.path() + "/user.ini", {}, install, {"SupervisorPassword"}));
        shell::UseSecrets(&*settings);
        return *settings;
    }

    testing_db::TempDir dir;
    std::string install;
    std::optional<core::SecretSettings> settings;
};

}  // namespace

TEST_F(SupervisorPassword, TheOldFormIsTakenOnceAndRewrittenInTheNewForm)
{
    // sha256("NaCl" + "s3cret!")
    const std::string old =
        "sha256:NaCl:" + QCryptographicHash::hash("NaCls3cret!", QCryptographicHash::Sha256).toHex().toStdString();
    WriteInstall(old);
    Load();
    EXPECT_TRUE(shell::SupervisorEnabled());

    // A wrong password changes nothing.
    EXPECT_FALSE(shell::IsSupervisorPassword("s3cret"));
    EXPECT_FALSE(shell::IsSupervisorPassword(""));
    EXPECT_EQ(settings->Get("SupervisorPassword"), old);
    EXPECT_NE(Slurp(install).find(old), std::string::npos);

    // The right one is taken, and the file now holds the new form only: the
    // same lines, the same mode, the value an Argon2id hash.
    EXPECT_TRUE(shell::IsSupervisorPassword("s3cret!"));
    const std::string text = Slurp(install);
    EXPECT_EQ(text.find("sha256:"), std::string::npos) << text;
    const std::string stored = settings->Get("SupervisorPassword");
    EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u) << stored;
    EXPECT_EQ(text, "; set by the administrator\r\n[SECRETS]\r\nSupervisorPassword=" + stored + "\r\nTablePassword=site\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(install.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // Read afresh, as the next program run reads it: the new form verifies,
    // a wrong password is refused.
    Load();
    EXPECT_EQ(settings->Get("SupervisorPassword"), stored);
    EXPECT_TRUE(shell::SupervisorEnabled());
    EXPECT_TRUE(shell::IsSupervisorPassword("s3cret!"));
    EXPECT_FALSE(shell::IsSupervisorPassword("s3cret!!"));
    EXPECT_EQ(Slurp(install), text) << "the new form is not written again";
}

TEST_F(SupervisorPassword, TheNewFormIsSaltedAndVerifies)
{
    const std::string a = shell::SupervisorPasswordHash("correct horse");
    const std::string b = shell::SupervisorPasswordHash("correct horse");
    EXPECT_NE(a, b) << "each hash has a salt of its own";
    struct Case {
        const std::string& stored;
        const char* typed;
        bool accepted;
    } cases[] = {
        {a, "correct horse", true},
        {b, "correct horse", true},
        {a, "correct horse ", false},
        {a, "Correct horse", false},
        {a, "", false},
    };
    for (const Case& c : cases) {
        WriteInstall(c.stored);
        Load();
        EXPECT_EQ(shell::IsSupervisorPassword(c.typed), c.accepted) << c.typed;
        EXPECT_EQ(settings->Get("SupervisorPassword"), c.stored);
    }
    // A value in neither form turns the supervisor off.
    WriteInstall("correct horse");
    Load();
    EXPECT_FALSE(shell::SupervisorEnabled());
    EXPECT_FALSE(shell::IsSupervisorPassword("correct horse"));
}

TEST_F(SupervisorPassword, WhereTheFileCannotBeWrittenTheOldFormStaysAndIsStillTaken)
{
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes any folder";
    const std::string old =
        "sha256:x:" + QCryptographicHash::hash("xpw", QCryptographicHash::Sha256).toHex().toStdString();
    WriteInstall(old);
    Load();
    ::chmod(dir.path().c_str(), 0555);
    EXPECT_TRUE(shell::IsSupervisorPassword("pw"));
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(settings->Get("SupervisorPassword"), old);
    EXPECT_NE(Slurp(install).find(old), std::string::npos);
}
