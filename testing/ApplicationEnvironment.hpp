#pragma once

// The test environment of the plug-in's layers: one widget application for every test, living until the process
// ends as the host's does, user settings in a temporary folder, the settings defaults registered, the user's Git
// configuration out of reach.

#include <QThreadPool>

#include "Quorvel/changesets/ChangesetStore.hpp"
#include "Quorvel/core/OpenDocumentSessions.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "testing/TemporaryRepository.hpp"
#include "testing/WidgetsEnvironment.hpp"

namespace quorvel::testing {

inline ::testing::Environment* addApplicationEnvironment() {
    return addWidgetsEnvironment("quorvel-tests", {.afterApplication =
                                                       [] {
                                                           git::testing::isolatedHome();
                                                           Preferences::registerDefaults();
                                                           // As the plug-in does at start: structural diffs find the
                                                           // sessions of open documents.
                                                           static auto sessions = core::installOpenDocumentSessions();
                                                       },
                                                   // The application lives on, but what runs in the background must end
                                                   // before the program's statics go: an indexing batch still running
                                                   // at exit reads caches that static destruction has taken down.
                                                   .beforeTearDown =
                                                       [] {
                                                           ChangesetStore::stopIndexing();
                                                           ChangesetStore::waitForIndexing();
                                                           QThreadPool::globalInstance()->waitForDone();
                                                       },
                                                   .applicationLivesUntilExit = true});
}

} // namespace quorvel::testing

// Fontconfig keeps its caches, and the host's embedded Python interpreter runs, for the life of the process.
#define QUORVEL_APPLICATION_TEST_ENVIRONMENT                                                                           \
    [[maybe_unused]] static auto* const applicationEnvironment = ::quorvel::testing::addApplicationEnvironment();      \
    extern "C" const char* __lsan_default_suppressions() {                                                             \
        return "leak:libfontconfig.so\nleak:libpython3\n";                                                             \
    }
