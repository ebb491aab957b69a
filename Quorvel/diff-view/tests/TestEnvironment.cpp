// Every test of the layer runs in a widgets application on the offscreen platform, with the user's settings and
// Git configuration out of reach.

#include "Quorvel/diff-view/ItemTransformers.hpp"
#include "testing/TemporaryRepository.hpp"
#include "testing/WidgetsEnvironment.hpp"

namespace {

[[maybe_unused]] auto* const environment = quorvel::testing::addWidgetsEnvironment(
    "quorvel-diff-view-tests",
    {.beforeApplication = [] { quorvel::git::testing::isolatedHome(); },
     .afterApplication = [] { static auto schema = quorvel::ItemTransformers::installInCoordinator(); }});

} // namespace
