// One widget application for every test of the layer, user settings in a temporary folder, the user's Git
// configuration out of reach.

#include <memory>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Quorvel/model/Preferences.hpp"
#include "git/tests/TemporaryRepository.hpp"

namespace {

class CoreEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        settings_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_->path());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        static int argc = 1;
        static char name[] = "quorvel-core-tests";
        static char* argv[] = {name, nullptr};
        // Lives until the process ends, as the host's application does.
        static auto* app = new QApplication(argc, argv);
        (void)app;
        quorvel::git::testing::isolatedHome();
        quorvel::Preferences::registerDefaults();
    }
    void TearDown() override { settings_.reset(); }

private:
    std::unique_ptr<QTemporaryDir> settings_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new CoreEnvironment);

} // namespace

// Fontconfig keeps its caches for the life of the process; the coordinator's file diffs have a known leak of
// parse arenas that its own layer suppresses too.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:GitCoordinatorFileDiff.cpp\n";
}
