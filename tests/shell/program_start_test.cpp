// The program started by a second OS user from a folder he cannot write: it
// makes his own settings file in his own configuration folder and comes up;
// a settings file that is unsafe is a message and a clean end, never a crash.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <grp.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/test_db.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs `argv` as the user `pw` with a clean environment of his own; stderr to `errFile`.
pid_t StartAs(const passwd& pw, const std::vector<std::string>& argv, const std::string& errFile)
{
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        ::dup2(fd, 2);
        ::close(fd);
    }
    ::clearenv();
    ::setenv("HOME", pw.pw_dir, 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("PATH", "/usr/bin:/bin", 1);
    if (::setgroups(0, nullptr) != 0 || ::setgid(pw.pw_gid) != 0 || ::setuid(pw.pw_uid) != 0) ::_exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

std::string ReadText(const std::string& file)
{
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Waits until `happened` holds or the program ends, whichever comes first;
// true when it is still running then, false when it ended, with its status in
// `status`. The bound only keeps a hung test from waiting for ever.
bool RunningWhen(pid_t pid, const std::function<bool()>& happened, int& status)
{
    const auto bound = std::chrono::steady_clock::now() + 300s;
    while (std::chrono::steady_clock::now() < bound) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return false;
        if (happened()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

void Stop(pid_t pid)
{
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

class SecondUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) GTEST_SKIP() << "starting the program as another user needs the superuser";
        const passwd* pw = ::getpwnam("nobody");
        if (!pw) GTEST_SKIP() << "no user 'nobody'";
        user = *pw;
        ::chmod(tmp.path().c_str(), 0755);
        // His home, his alone.
        home = tmp.path() + "/home";
        fs::create_directories(home);
        ::chown(home.c_str(), user.pw_uid, user.pw_gid);
        ::chmod(home.c_str(), 0700);
        user.pw_dir = home.data();
        // The program in a folder of the superuser's that nobody else can write.
        programDir = tmp.path() + "/program";
        fs::create_directories(programDir);
        fs::copy_file(YEAREND_PROGRAM, programDir + "/velmarin");
        // The demo writer too: beside the build's own one lies the settings file
        // of whoever ran the program from the build (scripts/run), his alone.
        fs::copy_file(YEAREND_DEMO_PROGRAM, programDir + "/yearend-demo");
        // His data root, written by him.
        const std::string root = home + "/data";
        int status = 0;
        const pid_t demo = StartAs(user, {programDir + "/yearend-demo", root}, tmp.path() + "/demo.err");
        ::waitpid(demo, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(tmp.path() + "/demo.err");
        std::ofstream(programDir + "/ZEMRA.ini") << "[PATH]\nDIR=" << root << "/\n";
        ::chmod((programDir + "/ZEMRA.ini").c_str(), 0644);
        ::chmod(programDir.c_str(), 0555);
    }
    void TearDown() override
    {
        if (!programDir.empty()) ::chmod(programDir.c_str(), 0755);
    }

    std::string Settings() const { return home + "/.config/velmarin/secrets.ini"; }
    std::string Err() const { return tmp.path() + "/velmarin.err"; }
    pid_t Start() { return StartAs(user, {programDir + "/velmarin"}, Err()); }

    testing_db::TempDir tmp;
    passwd user{};
    std::string home, programDir;
};

}  // namespace

TEST_F(SecondUser, StartsFromAnUnwritableFolderWithASettingsFileOfHisOwn)
{
    const pid_t pid = Start();
    int status = 0;
    // Up: past the settings (his file is made) and still there, waiting for him.
    const bool running = RunningWhen(pid, [&] { return ReadText(Settings()).find("TablePassword=") != std::string::npos; }, status);
    if (running) Stop(pid);
    ASSERT_TRUE(running) << "ended with status " << status << ": " << ReadText(Err());
    struct stat st {};
    ASSERT_EQ(::lstat(Settings().c_str(), &st), 0) << ReadText(Err());
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, user.pw_uid);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((home + "/.config/velmarin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // No password is in the file the program made, nor in the program.
    const std::string made = ReadText(Settings());
    EXPECT_NE(made.find("TablePassword=\n"), std::string::npos) << made;
    EXPECT_EQ(made.find("SupervisorPassword"), std::string::npos) << made;
    // Nothing was written beside the program.
    EXPECT_FALSE(fs::exists(programDir + "/secrets.ini"));
}

TEST_F(SecondUser, UnsafeSettingsAreAMessageNeverACrash)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* said;
    };
    const std::string planted = home + "/planted.ini";
    const Case cases[] = {
        {"his settings file is a link",
         [&] {
             fs::create_directories(home + "/.config/velmarin");
             fs::remove(Settings());
             std::ofstream(planted) << "[SECRETS]\n";
             fs::create_symlink(planted, Settings());
         },
         "symbolic link"},
        {"the installation's file can be changed by anyone",
         [&] {
             fs::remove(Settings());
             ::chmod(programDir.c_str(), 0755);
             std::ofstream(programDir + "/secrets.ini") << "[SECRETS]\nTablePassword=x\n";
             ::chmod((programDir + "/secrets.ini").c_str(), 0666);
             ::chmod(programDir.c_str(), 0555);
         },
         "can be changed by other users"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        const pid_t pid = Start();
        int status = 0;
        // It says why (on its error output too), then the message box waits for
        // him: the program is still there, or has ended cleanly.
        const bool running = RunningWhen(pid, [&] { return ReadText(Err()).find(c.said) != std::string::npos; }, status);
        if (running) Stop(pid);
        EXPECT_TRUE(running || (WIFEXITED(status) && WEXITSTATUS(status) == 1))
            << "status " << status << ": " << ReadText(Err());
        EXPECT_NE(ReadText(Err()).find(c.said), std::string::npos) << ReadText(Err());
    }
}
