// Git's configuration out of reach, and a desktop of the tests' own.

#include "Quorvel/core/OpenDocumentSessions.hpp"
#include "Quorvel/diff-view/ItemTransformers.hpp"
#include "testing/TemporaryRepository.hpp"
#include "testing/WidgetsEnvironment.hpp"

namespace {

[[maybe_unused]] auto* const environment = quorvel::testing::addWidgetsEnvironment(
    "quorvel-working-copy-tests", {.beforeApplication =
                                       [] {
                                           const auto home = quorvel::git::testing::isolatedHome();
                                           // The desktop of "Open With": applications and associations in the
                                           // temporary home, on a desktop of the tests' own, fixed before the
                                           // desktop's registry first reads them.
                                           setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
                                           setenv("XDG_CURRENT_DESKTOP", "X-Quorvel-Tests", 1);
                                       },
                                   // As the plug-in does at start: outline diffs carry the Glyphs-data schema.
                                   .afterApplication =
                                       [] {
                                           static auto schema = quorvel::ItemTransformers::installInCoordinator();
                                           static auto sessions = quorvel::core::installOpenDocumentSessions();
                                       }});

} // namespace
