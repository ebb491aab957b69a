#pragma once

// The environment of a widget test program: a widgets application on the offscreen platform (unless a platform is
// set), settings and caches in a temporary folder, and the application ended as the host ends it. What a program
// needs besides (Git's configuration out of reach, the settings' defaults) it hands in as the steps before and
// after the application is made, and before the program ends. A program whose tests leave objects that Qt's exit
// handlers must not outlive (input devices made by synthetic mouse events, the host's menus) keeps the application
// until the process ends, as the host does.
//
//     [[maybe_unused]] auto* const environment = quorvel::testing::addWidgetsEnvironment(
//         "quorvel-palette-tests", {.beforeApplication = [] { quorvel::git::testing::isolatedHome(); },
//                                   .afterApplication = [] { quorvel::Preferences::registerDefaults(); }});

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "foundation/BackgroundWork.hpp"
#include "testing/ApplicationEnd.hpp"
#include "testing/BackgroundReads.hpp"

namespace quorvel::testing {

class WidgetsEnvironment : public ::testing::Environment {
public:
    struct Steps {
        std::function<void()> beforeApplication = {};
        std::function<void()> afterApplication = {};
        std::function<void()> beforeTearDown = {};
        bool applicationLivesUntilExit = false;
    };

    WidgetsEnvironment(std::string programName, Steps steps)
        : programName_(std::move(programName)), steps_(std::move(steps)) {}

    void SetUp() override {
        if (steps_.beforeApplication) {
            steps_.beforeApplication();
        }
        home_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", home_->filePath("config").toUtf8());
        qputenv("XDG_CACHE_HOME", home_->filePath("cache").toUtf8());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // The application keeps the count and the arguments by reference: they live as long as the environment.
        argv_[0] = programName_.data();
        if (steps_.applicationLivesUntilExit) {
            // Qt reads the count and the arguments by reference for the application's whole life.
            static int argc = 1;
            static std::string name = programName_;
            static char* argv[] = {name.data(), nullptr};
            static auto* const application = new QApplication(argc, argv);
            (void)application;
        } else {
            app_ = std::make_unique<QApplication>(argc_, argv_);
        }
        // Background work may hand results to the main thread: a temporary folder waits for it while serving them.
        backgroundReadsEnd() = finishBackgroundWork;
        if (steps_.afterApplication) {
            steps_.afterApplication();
        }
    }
    void TearDown() override {
        if (steps_.beforeTearDown) {
            steps_.beforeTearDown();
        }
        endBackgroundWork();
        backgroundReadsEnd() = [] {};
        if (app_) {
            endApplication(app_);
        }
        home_.reset();
    }

private:
    std::string programName_;
    Steps steps_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QApplication> app_;
};

/// Registers the environment of a program with GoogleTest, which owns it.
inline ::testing::Environment* addWidgetsEnvironment(std::string programName, WidgetsEnvironment::Steps steps = {}) {
    return ::testing::AddGlobalTestEnvironment(new WidgetsEnvironment(std::move(programName), std::move(steps)));
}

} // namespace quorvel::testing
