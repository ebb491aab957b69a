// Every test of the layer runs in a widgets application on the offscreen platform, with the user's settings and
// Git configuration out of reach.

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "Quorvel/diff-view/ItemTransformers.hpp"
#include "git/tests/TemporaryRepository.hpp"

namespace {

class DiffViewEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        quorvel::git::testing::isolatedHome();
        home_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home_->path());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        static int argc = 1;
        static char name[] = "quorvel-diff-view-tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        static auto schema = quorvel::ItemTransformers::installInCoordinator();
    }
    void TearDown() override {
        while (!QThreadPool::globalInstance()->waitForDone(10)) {
            QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents();
        app_.reset();
        home_.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new DiffViewEnvironment);

} // namespace
