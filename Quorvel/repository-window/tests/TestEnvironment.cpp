// Git's configuration out of reach (a temporary home for libgit2's and git's global, XDG and system files) and the
// settings' defaults registered.

#include "Quorvel/model/Preferences.hpp"
#include "git/tests/TemporaryRepository.hpp"
#include "testing/WidgetsEnvironment.hpp"

namespace {

[[maybe_unused]] auto* const environment = quorvel::testing::addWidgetsEnvironment(
    "quorvel-repository-window-tests", {.beforeApplication = [] { quorvel::git::testing::isolatedHome(); },
                                        .afterApplication = [] { quorvel::Preferences::registerDefaults(); }});

} // namespace
