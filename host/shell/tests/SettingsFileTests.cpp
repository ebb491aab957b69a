// The host's settings file when it is no regular file: a pipe in its place would hold the start for good, and a save
// over a device would replace it with a file. The application starts with its defaults and says why. The
// application object is made once per process, so a child run of this program makes it over a pipe.

#include <filesystem>

#include <QCoreApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "host/shell/GSApplication.hpp"
#include "host/shell/GSPresentErrorsWindowController.hpp"
#include "testing/ChildRun.hpp"
#include "testing/EventLoop.hpp"
#include "testing/PipeInPlace.hpp"

namespace quorvel::host {
namespace {

constexpr const char* childRunVariable = "QUORVEL_SETTINGS_PIPE_CHILD";

TEST(SettingsFile, APipeInItsPlaceIsNeitherReadNorReplacedAndTheStartSaysSo) {
    if (!quorvel::testing::isChildRun(childRunVariable)) {
        // A child blocked on the pipe is released by its own guard, and fails.
        quorvel::testing::expectPassesInAChild(
            childRunVariable, "SettingsFile.APipeInItsPlaceIsNeitherReadNorReplacedAndTheStartSaysSo");
        return;
    }
    const std::filesystem::path file =
        (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/org.quorvel/Quorvel.ini")
            .toStdString();
    const quorvel::testing::PipeInPlace pipe(file);
    // Every read of the pipe, the start's and any later one, ends after five minutes.
    const quorvel::testing::PipeInPlace::Releasing releasing(pipe.path());
    auto& application = GSApplication::shared();
    application.setDefaultsValue(QStringLiteral("GSEditViewDarkMode"), true);
    EXPECT_TRUE(application.defaultsValue(QStringLiteral("GSEditViewDarkMode")).toBool()) << "kept for this run";
    const auto& errors = GSPresentErrorsWindowController::shared().errors();
    ASSERT_TRUE(quorvel::testing::waitUntil([&] { return !errors.empty(); }));
    EXPECT_NE(errors.front().message.find(file.string()), std::string::npos) << errors.front().message;
    EXPECT_EQ(std::filesystem::symlink_status(file).type(), std::filesystem::file_type::fifo);
}

} // namespace
} // namespace quorvel::host
