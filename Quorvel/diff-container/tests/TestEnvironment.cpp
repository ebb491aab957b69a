// Every test of the layer runs with an application object and with the user's Git configuration out of reach.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QStandardPaths>

#include "git/tests/TemporaryRepository.hpp"

namespace {

class DiffContainerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        quorvel::git::testing::isolatedHome();
        QStandardPaths::setTestModeEnabled(true);
        static int argc = 1;
        static char name[] = "quorvel-diff-container-tests";
        static char* argv[] = {name, nullptr};
        static QApplication application(argc, argv);
    }
};

/// Deletes what was left for the event loop to delete (the watchers of awaited futures hold their results).
class DeferredDeletions : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new DiffContainerEnvironment);
[[maybe_unused]] const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new DeferredDeletions);
    return true;
}();

} // namespace
