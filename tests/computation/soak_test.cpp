// Three users at work on one company at once, each in a process of his own,
// for a few seconds: signing in, building, writing the files and adding tax
// codes in turn. Nothing is lost, nobody is shown a lock message, the codes'
// numbers are distinct. bench/soak_bench.cpp is the long version.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/db/connection.h"
#include "tests/platform/ui_test_app.h"
#include "tests/support/demo_company.h"
#include "tests/support/soak.h"

namespace {

std::string ThisProgram()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

// One worker's session; the soak test starts this program again for each worker.
TEST(SoakWorker, OneUsersSession)
{
    if (!std::getenv(soak::kWorkerEnv)) GTEST_SKIP() << "a worker of the soak test";
    testing_ui::App();
    ASSERT_EQ(soak::RunWorkerFromEnvironment(), 0);
}

TEST(Soak, ThreeUsersSignInBuildWriteFilesAndAddCodesAtOnce)
{
    testing_db::TempDb dir;
    const std::string company = dir.path() + "/DEMO";
    testing_demo::CopyCompany(company);
    {
        db::Connection c;
        testing_db::Connect(c, company, false);
        soak::Prepare(c);
    }
    const auto results = soak::RunWorkers(ThisProgram(), {"--gtest_filter=SoakWorker.OneUsersSession"}, company, 3,
                                          3.0, dir.folder());
    db::Connection c;
    testing_db::Connect(c, company, false);
    const std::vector<std::string> problems = soak::Check(c, results);
    for (const std::string& p : problems) ADD_FAILURE() << p;
    for (const soak::WorkerResult& r : results)
        std::printf("%s: %d sign-ins, %d builds, %d file runs, %d codes in %.1f s\n", r.user.c_str(), r.signIns,
                    r.builds, r.files, r.codes, r.seconds);
}

TEST(Soak, TenBuildsAtOnceAllCompleteWithoutALockMessage)
{
    testing_db::TempDb dir;
    const std::string company = dir.path() + "/DEMO";
    testing_demo::CopyCompany(company);
    // Ten users start a build at the same moment; each waits for the others'
    // writes as long as they take, and nobody is shown a lock message.
    const auto results = soak::RunWorkers(ThisProgram(), {"--gtest_filter=SoakWorker.OneUsersSession"}, company, 10,
                                          0.0, dir.folder(), soak::Work::Builds);
    db::Connection c;
    testing_db::Connect(c, company, false);
    const std::vector<std::string> problems = soak::Check(c, results, soak::Work::Builds);
    for (const std::string& p : problems) ADD_FAILURE() << p;
    int waited = 0;
    for (const soak::WorkerResult& r : results) waited += r.waitsShown;
    std::printf("%d of %zu builds were shown waiting for another user\n", waited, results.size());
}
