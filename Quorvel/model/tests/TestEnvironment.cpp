/*
 * Prepares the process for the model tests by creating a Qt application and pointing the settings
 * at a temporary folder, and undoes both at the end.
 */
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A Qt application for timers and queued calls, and the standard settings redirected to a temporary folder.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        settingsDirectory_ = std::make_unique<QTemporaryDir>();
        // Set before the application exists, so that no settings are read from the user's own
        // folder first.
        qputenv("XDG_CONFIG_HOME", settingsDirectory_->path().toUtf8());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // Static because QGuiApplication keeps referring to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "quorvel-model-tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override {
        app_.reset();
        settingsDirectory_.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> settingsDirectory_;
    std::unique_ptr<QGuiApplication> app_;
};

// GoogleTest takes ownership of the environment and deletes it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
