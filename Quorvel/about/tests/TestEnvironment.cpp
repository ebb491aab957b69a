#include "Quorvel/core/OpenDocumentSessions.hpp"
#include "testing/WidgetsEnvironment.hpp"

namespace {

// As the plug-in does at start: structural diffs find the sessions of open documents.
[[maybe_unused]] auto* const environment = quorvel::testing::addWidgetsEnvironment(
    "quorvel-about-tests", {.beforeApplication = {}, .afterApplication = [] {
                                static auto sessions = quorvel::core::installOpenDocumentSessions();
                            }});

} // namespace
