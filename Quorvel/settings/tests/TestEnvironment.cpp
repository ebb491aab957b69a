// A widgets application on the offscreen platform, the standard settings in a temporary folder, and the user's
// Git configuration out of reach (a temporary home for libgit2's global, XDG and system files).

#include "Quorvel/model/Preferences.hpp"
#include "testing/TemporaryRepository.hpp"
#include "testing/WidgetsEnvironment.hpp"

namespace {

[[maybe_unused]] auto* const environment = quorvel::testing::addWidgetsEnvironment(
    "quorvel-settings-tests", {.beforeApplication = [] { quorvel::git::testing::isolatedHome(); },
                               .afterApplication = [] { quorvel::Preferences::registerDefaults(); }});

} // namespace
