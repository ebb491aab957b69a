// Every test of the layer runs with the user's Git configuration out of reach, and the program ends only after
// the background work its tests started.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "testing/ApplicationEnd.hpp"
#include "testing/TemporaryRepository.hpp"

namespace {

class IsolatedGitEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        quorvel::git::testing::isolatedHome();
        // The main thread's event loop, which the staging update continues on.
        static int argc = 1;
        static char name[] = "quorvel-coordinator-tests";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
        quorvel::testing::backgroundReadsEnd() = quorvel::testing::finishBackgroundWork;
    }
    // No test's background work outlives the program.
    void TearDown() override {
        quorvel::testing::endBackgroundWork();
        quorvel::testing::backgroundReadsEnd() = [] {};
    }
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new IsolatedGitEnvironment);

} // namespace
