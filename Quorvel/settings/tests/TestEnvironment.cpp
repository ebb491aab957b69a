// A widgets application on the offscreen platform, the standard settings in a temporary folder, and the user's
// Git configuration out of reach (a temporary home for libgit2's global, XDG and system files).

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Quorvel/model/Preferences.hpp"
#include "git/tests/TemporaryRepository.hpp"
#include "testing/ApplicationEnd.hpp"

namespace {

class SettingsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        quorvel::git::testing::isolatedHome();
        settings_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_->path());
        qputenv("XDG_CACHE_HOME", settings_->filePath("cache").toUtf8());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        static int argc = 1;
        static char name[] = "quorvel-settings-tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        quorvel::Preferences::registerDefaults();
    }
    void TearDown() override {
        quorvel::testing::endApplication(app_);
        settings_.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> settings_;
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);

} // namespace
