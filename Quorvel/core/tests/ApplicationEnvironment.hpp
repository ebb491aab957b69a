#pragma once

// The test environment of the plug-in's layers: one widget application for every test (as the host has), user
// settings in a temporary folder, the settings defaults registered, the user's Git configuration out of reach.

#include <memory>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "Quorvel/changesets/ChangesetStore.hpp"
#include "Quorvel/core/OpenDocumentSessions.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "git/tests/TemporaryRepository.hpp"

namespace quorvel::testing {

class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        settings_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_->path());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        static int argc = 1;
        static char name[] = "quorvel-tests";
        static char* argv[] = {name, nullptr};
        // Lives until the process ends, as the host's application does.
        static auto* app = new QApplication(argc, argv);
        (void)app;
        git::testing::isolatedHome();
        Preferences::registerDefaults();
        // As the plug-in does at start: structural diffs find the sessions of open documents.
        static auto sessions = core::installOpenDocumentSessions();
    }
    // The application lives on, but what runs in the background must end before the program's statics go: an
    // indexing batch still running at exit reads caches that static destruction has taken down.
    void TearDown() override {
        ChangesetStore::stopIndexing();
        ChangesetStore::waitForIndexing();
        QThreadPool::globalInstance()->waitForDone();
        settings_.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> settings_;
};

} // namespace quorvel::testing

// Fontconfig keeps its caches, and the host's embedded Python interpreter runs, for the life of the process.
#define QUORVEL_APPLICATION_TEST_ENVIRONMENT                                                                           \
    [[maybe_unused]] static auto* const applicationEnvironment =                                                       \
        ::testing::AddGlobalTestEnvironment(new ::quorvel::testing::ApplicationEnvironment);                           \
    extern "C" const char* __lsan_default_suppressions() {                                                             \
        return "leak:libfontconfig.so\nleak:libpython3\n";                                                             \
    }
