// One widgets application on the offscreen platform for every test, settings in a temporary folder, the user's
// Git configuration out of reach, and a desktop of the tests' own.

#include <cstdlib>

#include "testing/ApplicationEnvironment.hpp"

QUORVEL_APPLICATION_TEST_ENVIRONMENT

namespace {

// Font Proofer's desktop entry is looked up in the tests' own XDG folders, fixed before the desktop's registry
// first reads them.
[[maybe_unused]] const bool prooferDesktopFolders = [] {
    const auto data = quorvel::git::testing::makeTemporaryFolder("quorvel-proofer-data-");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CURRENT_DESKTOP", "X-Quorvel-Tests", 1);
    return true;
}();

} // namespace
