// Every test of the layer runs with an application object, and with the user's settings and Git configuration out
// of reach.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QStandardPaths>

#include "Quorvel/core/OpenDocumentSessions.hpp"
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
        // Lives until the process ends: the input devices the tests' mouse events made are its children, and
        // Qt's own exit handlers must not outlive it.
        static auto* application = new QApplication(argc, argv);
        (void)application;
        quorvel::Preferences::registerDefaults();
        // As the plug-in does at start: structural diffs find the sessions of open documents.
        static auto sessions = quorvel::core::installOpenDocumentSessions();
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

// Fontconfig and the host's embedded Python interpreter keep their memory for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpython3\n";
}
