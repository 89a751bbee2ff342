// Submission files appear only whole: written under a temporary name beside
// the final one and renamed when complete.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "../platform/test_db.h"
#include "tests/support/itf_fixture.h"
#include "submission/output_file.h"

namespace {

namespace fs = std::filesystem;
using submission::OutputFile;

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(folder)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
}

TEST(ItfOutputFile, ReplacesTheOldFileOnlyWhenCommitted)
{
    testing_db::TempDir dir;
    const std::string path = dir.path() + "/IR8A.TXT";
    std::ofstream(path) << "old";
    {
        OutputFile f(path);
        f.Write("new\r\n");
        EXPECT_EQ(itf_test::ReadFile(path), "old");  // readers never see a half-written file
        EXPECT_EQ(fs::path(f.TemporaryPath()).parent_path(), fs::path(dir.path()));
        f.Commit();
    }
    EXPECT_EQ(itf_test::ReadFile(path), "new\r\n");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"IR8A.TXT"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // salaries: the owner's only
}

TEST(ItfOutputFile, AFileNotCommittedLeavesNothingAndDiscardAlsoRemovesTheOldOne)
{
    testing_db::TempDir dir;
    const std::string path = dir.path() + "/SUPP.TXT";
    std::ofstream(path) << "old";
    {
        OutputFile f(path);
        f.Write("partial");
    }
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"SUPP.TXT"});
    {
        OutputFile f(path);
        f.Write("no details");
        f.Discard();
    }
    EXPECT_TRUE(Names(dir.path()).empty());
}

TEST(ItfOutputFile, AFolderThatCannotTakeTheFileIsAnErrorNamingIt)
{
    testing_db::TempDir dir;
    const std::string path = dir.path() + "/missing/IR8A.TXT";
    try {
        OutputFile f(path);
        FAIL() << "created in a missing folder";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_THROW(OutputFile(""), std::runtime_error);
}

}  // namespace
