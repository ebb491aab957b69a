// Git's configuration out of reach (a temporary home for libgit2's and git's global, XDG and system files) and the
// settings' defaults registered, and the structural diff view's schema given to the coordinators as the plug-in
// gives it.

#include "Quorvel/core/OpenDocumentSessions.hpp"
#include "Quorvel/diff-view/ItemTransformers.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "testing/TemporaryRepository.hpp"
#include "testing/WidgetsEnvironment.hpp"

namespace {

[[maybe_unused]] auto* const environment = quorvel::testing::addWidgetsEnvironment(
    "quorvel-repository-window-tests", {.beforeApplication = [] { quorvel::git::testing::isolatedHome(); },
                                        .afterApplication =
                                            [] {
                                                quorvel::Preferences::registerDefaults();
                                                static auto schema = quorvel::ItemTransformers::installInCoordinator();
                                                static auto sessions = quorvel::core::installOpenDocumentSessions();
                                            }});

} // namespace
