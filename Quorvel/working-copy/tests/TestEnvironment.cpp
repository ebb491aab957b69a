// Git's configuration out of reach.

#include "Quorvel/core/OpenDocumentSessions.hpp"
#include "Quorvel/diff-view/ItemTransformers.hpp"
#include "testing/TemporaryRepository.hpp"
#include "testing/WidgetsEnvironment.hpp"

namespace {

[[maybe_unused]] auto* const environment = quorvel::testing::addWidgetsEnvironment(
    "quorvel-working-copy-tests", {.beforeApplication = [] { quorvel::git::testing::isolatedHome(); },
                                   // As the plug-in does at start: outline diffs carry the Glyphs-data schema.
                                   .afterApplication =
                                       [] {
                                           static auto schema = quorvel::ItemTransformers::installInCoordinator();
                                           static auto sessions = quorvel::core::installOpenDocumentSessions();
                                       }});

} // namespace
