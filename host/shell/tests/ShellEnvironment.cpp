// One widget application for every test, with the user settings in a temporary folder; the application object and
// its menus outlive every test.

#include "testing/WidgetsEnvironment.hpp"

namespace {

[[maybe_unused]] auto* const environment =
    quorvel::testing::addWidgetsEnvironment("quorvel-shell-tests", {.applicationLivesUntilExit = true});

} // namespace

// Fontconfig and the embedded Python interpreter keep their memory for the life of the process: not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpython3\n";
}
