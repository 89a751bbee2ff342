// Compiled into every test program.
//
// The program's per-user settings go to a folder of the build, never to the
// settings folder of the user who runs the tests.
//
// A test suite whose set-up failed must fail its tests. GoogleTest marks them
// "[  SKIPPED ]" instead, and ctest counts a skipped test as no failure, so a
// suite that could not even set itself up (no server, no demo copy) would pass
// quietly. The run stops there with a failing status, before the test is
// marked skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class SuiteSetUpFailureFails : public ::testing::EmptyTestEventListener {
    // Kept from the suite's start: asking the framework for the current suite
    // here would take a lock it may already hold while it reports a result.
    const ::testing::TestSuite* suite_ = nullptr;
    void OnTestSuiteStart(const ::testing::TestSuite& s) override { suite_ = &s; }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { suite_ = nullptr; }
    void OnTestPartResult(const ::testing::TestPartResult& r) override
    {
        if (r.type() != ::testing::TestPartResult::kSkip) return;
        const ::testing::TestSuite* suite = suite_;
        if (!suite || !suite->ad_hoc_test_result().Failed()) return;
        std::fprintf(stdout, "\n[  FAILED  ] %s: its set-up failed (see above), so its tests did not run\n",
                     suite->name());
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(1);
    }
};

const bool kConfigured = [] {
    ::setenv("XDG_CONFIG_HOME", YEAREND_TEST_CONFIG_HOME, 1);
    ::testing::UnitTest::GetInstance()->listeners().Append(new SuiteSetUpFailureFails);
    return true;
}();

}  // namespace
