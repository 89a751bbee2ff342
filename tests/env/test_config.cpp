// Every test program keeps the program's per-user settings in a folder of the
// build, never in the settings folder of the user who runs the tests.
#include <cstdlib>

namespace {
const bool kConfigured = [] {
    ::setenv("XDG_CONFIG_HOME", YEAREND_TEST_CONFIG_HOME, 1);
    return true;
}();
}  // namespace
