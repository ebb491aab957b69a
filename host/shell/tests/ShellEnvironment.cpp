#include <memory>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One widget application for every test, with the user settings in a temporary folder.
class ShellEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        settings_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_->path());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        static int argc = 1;
        static char name[] = "quorvel-shell-tests";
        static char* argv[] = {name, nullptr};
        // Lives until the process ends: the application object and its menus outlive every test.
        static auto* app = new QApplication(argc, argv);
        (void)app;
    }
    void TearDown() override { settings_.reset(); }

private:
    std::unique_ptr<QTemporaryDir> settings_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

} // namespace

// Fontconfig and the embedded Python interpreter keep their memory for the life of the process: not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpython3\n";
}
