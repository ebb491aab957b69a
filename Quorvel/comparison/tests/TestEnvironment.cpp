// Every test of the layer runs with an application object, and with the user's settings and Git configuration out
// of reach.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QStandardPaths>

#include "Quorvel/core/OpenDocumentSessions.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "testing/TemporaryRepository.hpp"
#include "testing/WidgetsEnvironment.hpp"

namespace {

// The application lives until the process ends: the input devices the tests' mouse events made are its children,
// and Qt's own exit handlers must not outlive it.
[[maybe_unused]] auto* const environment = quorvel::testing::addWidgetsEnvironment(
    "quorvel-comparison-tests", {.beforeApplication =
                                     [] {
                                         quorvel::git::testing::isolatedHome();
                                         QStandardPaths::setTestModeEnabled(true);
                                     },
                                 .afterApplication =
                                     [] {
                                         quorvel::Preferences::registerDefaults();
                                         // As the plug-in does at start: structural diffs find the sessions of
                                         // open documents.
                                         static auto sessions = quorvel::core::installOpenDocumentSessions();
                                     },
                                 .applicationLivesUntilExit = true});

class DeferredDeletions : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

[[maybe_unused]] const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new DeferredDeletions);
    return true;
}();

} // namespace

// Fontconfig and the host's embedded Python interpreter keep their memory for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpython3\n";
}
