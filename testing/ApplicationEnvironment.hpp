#pragma once

// The test environment of the plug-in's layers: one widget application for every test, living until the process
// ends as the host's does, user settings in a temporary folder, the settings defaults registered, the user's Git
// configuration out of reach.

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
                                                   // Indexing batches stop at their next record; the environment's
                                                   // tear-down then drains every pool while serving the main thread,
                                                   // which their work may wait for (waiting here without serving
                                                   // could hang).
                                                   .beforeTearDown = [] { ChangesetStore::stopIndexing(); },
                                                   .applicationLivesUntilExit = true});
}

} // namespace quorvel::testing

// Fontconfig keeps its caches, and the host's embedded Python interpreter runs, for the life of the process.
#define QUORVEL_APPLICATION_TEST_ENVIRONMENT                                                                           \
    [[maybe_unused]] static auto* const applicationEnvironment = ::quorvel::testing::addApplicationEnvironment();      \
    extern "C" const char* __lsan_default_suppressions() {                                                             \
        return "leak:libfontconfig.so\nleak:libpython3\n";                                                             \
    }
