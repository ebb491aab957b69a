// Git's configuration out of reach.

#include "git/tests/TemporaryRepository.hpp"
#include "testing/WidgetsEnvironment.hpp"

namespace {

[[maybe_unused]] auto* const environment = quorvel::testing::addWidgetsEnvironment(
    "quorvel-working-copy-tests",
    {.beforeApplication = [] { quorvel::git::testing::isolatedHome(); }, .afterApplication = {}});

} // namespace
