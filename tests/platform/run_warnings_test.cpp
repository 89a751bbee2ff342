// What a run was warned of on the way comes back for its final message: every
// box told and every notice, held back or not, from the run's own start.
#include <gtest/gtest.h>

#include "platform/run/reporter.h"

namespace {

TEST(RunWarnings, EveryToldBoxAndNoticeIsKeptFromTheRunsStart)
{
    run::QuietReporter r;
    r.Information("from an earlier run");
    const size_t start = r.WarningCount();
    r.Warning("Employee# E1 has no address");
    for (int i = 1; i <= 4; ++i)  // two told, two held for the end
        r.Notice("days", run::Severity::Information, "days of E" + std::to_string(i), 2);
    r.Error("Invalid Taxline=8. Employee#E7");
    r.ShowHeld();  // the held ones are not counted twice
    EXPECT_EQ(r.Warnings(start), (std::vector<std::string>{"Employee# E1 has no address", "days of E1", "days of E2",
                                                            "days of E3", "days of E4", "Invalid Taxline=8. Employee#E7"}));
    EXPECT_EQ(r.Warnings(r.WarningCount()), std::vector<std::string>{});
}

TEST(RunWarnings, TheFinalMessageListsTheFirstTenAndCountsTheRest)
{
    struct Case {
        std::vector<std::string> warnings;
        std::string expected;
    };
    std::vector<std::string> twelve;
    for (int i = 1; i <= 12; ++i) twelve.push_back("w" + std::to_string(i));
    std::string listed;
    for (int i = 1; i <= 10; ++i) listed += "\n- w" + std::to_string(i);
    const Case cases[] = {
        {{}, ""},
        {{"365.00 days places of residence must not greater than 212.00 calendar days. Employee# E0026"},
         "\n\n1 warning was shown during the run:\n- 365.00 days places of residence must not greater than 212.00 "
         "calendar days. Employee# E0026"},
        // A message of several lines keeps its first.
        {{"3 more messages of this kind:\nA\nB", "second"},
         "\n\n2 warnings were shown during the run:\n- 3 more messages of this kind:\n- second"},
        {twelve, "\n\n12 warnings were shown during the run:" + listed + "\n... and 2 more, as shown during the run."},
    };
    for (const Case& c : cases) EXPECT_EQ(run::Reporter::RepeatWarnings(c.warnings), c.expected);
}

}  // namespace
