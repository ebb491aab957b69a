// Every test of the layer runs with an application object and with the user's Git configuration out of reach.

#include <gtest/gtest.h>

#include <QEvent>
#include <QStandardPaths>

#include "Quorvel/core/OpenDocumentSessions.hpp"
#include "testing/TemporaryRepository.hpp"
#include "testing/WidgetsEnvironment.hpp"

namespace {

/// Deletes what was left for the event loop to delete (the watchers of awaited futures hold their results).
class DeferredDeletions : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

[[maybe_unused]] const auto* const environment = quorvel::testing::addWidgetsEnvironment(
    "quorvel-diff-container-tests",
    {.beforeApplication =
         [] {
             quorvel::git::testing::isolatedHome();
             QStandardPaths::setTestModeEnabled(true);
         },
     // As the plug-in does at start.
     .afterApplication = [] { static auto sessions = quorvel::core::installOpenDocumentSessions(); }});
[[maybe_unused]] const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new DeferredDeletions);
    return true;
}();

} // namespace
