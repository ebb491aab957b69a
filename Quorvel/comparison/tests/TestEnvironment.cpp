// Every test of the layer runs with an application object, and with the user's settings and Git configuration out
// of reach.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QStandardPaths>

#include "Quorvel/model/Preferences.hpp"
#include "git/tests/TemporaryRepository.hpp"

namespace {

class ComparisonEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        quorvel::git::testing::isolatedHome();
        QStandardPaths::setTestModeEnabled(true);
        static int argc = 1;
        static char name[] = "quorvel-comparison-tests";
        static char* argv[] = {name, nullptr};
        static QApplication application(argc, argv);
        quorvel::Preferences::registerDefaults();
    }
};

class DeferredDeletions : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new ComparisonEnvironment);
[[maybe_unused]] const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new DeferredDeletions);
    return true;
}();

} // namespace
