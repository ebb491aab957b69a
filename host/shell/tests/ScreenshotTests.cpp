#include <filesystem>
#include <string>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "testing/Fixtures.hpp"

namespace {

struct HostRun {
    bool finished = false;
    int exitCode = -1;
    std::string output;
};

// quorvel-host under Xvfb with the given arguments; plug-ins only from `plugins` (none when empty).
HostRun runHost(const QStringList& arguments, const QString& plugins = QStringLiteral("/nonexistent")) {
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    QProcess host;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // the real X platform, not offscreen
    environment.insert(QStringLiteral("QUORVEL_PLUGINS_PATH"), plugins);
    // The X platform's D-Bus connection keeps buffers past exit; leaks are checked by the offscreen tests.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::MergedChannels);
    // xvfb-run -a looks for a free display from one number on; two tests starting at once from the same number both
    // take it, and one server fails. Each test process starts its search elsewhere.
    const auto firstDisplay = QString::number(100 + QCoreApplication::applicationPid() % 800);
    // The cookie goes to a folder of ours: xvfb-run's own temporary folder sometimes cannot be removed on a loaded
    // machine, and it then ends with 5 whatever the host answered.
    const QTemporaryDir authority;
    const QString authorityFile = authority.filePath(QStringLiteral("Xauthority"));
    host.start(xvfbRun, QStringList{QStringLiteral("-a"), QStringLiteral("-f"), authorityFile, QStringLiteral("-n"),
                                    firstDisplay, QStringLiteral("-s"), QStringLiteral("-screen 0 1280x900x24"),
                                    QStringLiteral(QUORVEL_HOST_EXECUTABLE)} +
                            arguments);
    HostRun run;
    if (!host.waitForStarted(10000)) {
        return run;
    }
    run.finished = host.waitForFinished(120000);
    if (!run.finished) {
        host.kill();
        host.waitForFinished();
    }
    run.exitCode = host.exitCode();
    run.output = host.readAll().toStdString();
    return run;
}

#define QUORVEL_REQUIRE_XVFB()                                                                                         \
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {                                        \
        if (quorvel::testing::runningUnderCI()) {                                                                      \
            FAIL() << "xvfb-run is missing (Debian package xvfb) and CI=true";                                         \
        }                                                                                                              \
        GTEST_SKIP() << "xvfb-run not found (install the Debian package xvfb); skipping";                              \
    }

// The share of pixels in the image's centre region darker than `threshold` (grey level): what was drawn there.
double inkShare(const QImage& image, int threshold) {
    const QRect centre(image.width() / 10, image.height() / 8, image.width() * 6 / 10, image.height() * 3 / 4);
    std::size_t dark = 0;
    std::size_t total = 0;
    for (int y = centre.top(); y < centre.bottom(); y += 2) {
        for (int x = centre.left(); x < centre.right(); x += 2) {
            ++total;
            dark += qGray(image.pixel(x, y)) < threshold ? 1 : 0;
        }
    }
    return total ? double(dark) / double(total) : 0;
}

// quorvel-host runs under Xvfb on a fixture font and photographs its font view and a glyph in its edit view. The
// images stay in the build folder (screenshots/) for CI to keep.
TEST(ScreenshotTest, TheHostDrawsTheFontViewAndAGlyphUnderXvfb) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    QUORVEL_REQUIRE_XVFB();
    const std::filesystem::path directory = QUORVEL_SCREENSHOT_DIR;
    std::filesystem::create_directories(directory);
    const auto prefix = QString::fromStdString((directory / "AtkinsonHyperlegible").string());
    for (const char* suffix : {"-font-view.png", "-edit-view.png"}) {
        std::filesystem::remove(prefix.toStdString() + suffix);
    }

    const auto run = runHost({QStringLiteral("--screenshot"), prefix, QStringLiteral("--glyph"), QStringLiteral("A"),
                              QString::fromStdString((fixtures / "AtkinsonHyperlegible.glyphs").string())});
    const auto& output = run.output;
    ASSERT_TRUE(run.finished) << output;
    ASSERT_EQ(run.exitCode, 0) << output;

    const QImage fontView(prefix + QStringLiteral("-font-view.png"));
    const QImage editView(prefix + QStringLiteral("-edit-view.png"));
    ASSERT_FALSE(fontView.isNull()) << output;
    ASSERT_FALSE(editView.isNull()) << output;
    EXPECT_GE(fontView.width(), 600);
    // Glyph cells full of small black glyphs; one large glyph, lightly filled and outlined, in the edit view.
    EXPECT_GT(inkShare(fontView, 110), 0.01) << "the font view looks blank";
    EXPECT_GT(inkShare(editView, 235), 0.03) << "the edit view looks blank";
    EXPECT_NE(fontView, editView);
}

// --sidebar-row counts the entries of the sidebar's list that can be chosen, not its headings: with a heading first,
// entry 2 is the list's third row. An entry the list lacks fails the run instead of photographing no choice.
TEST(ScreenshotTest, TheSidebarEntryAskedForIsChosenOrTheRunFails) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    QUORVEL_REQUIRE_XVFB();
    QTemporaryDir directory;
    const auto font = QString::fromStdString((fixtures / "GlyphsUnitTestSans3.glyphs").string());
    const struct {
        const char* entry;
        int exitCode;
        const char* said;
    } cases[] = {
        {"0", 1, "the sidebar's list has no entry 0 to choose"},
        {"1", 0, "ShellTest: chose First"},
        {"2", 0, "ShellTest: chose Second"},
        {"3", 1, "the sidebar's list has no entry 3 to choose"},
    };
    for (const auto& c : cases) {
        const auto run = runHost({QStringLiteral("--screenshot"), directory.filePath(QStringLiteral("shot")),
                                  QStringLiteral("--sidebar-row"), QString::fromLatin1(c.entry), font},
                                 QStringLiteral(QUORVEL_TEST_PLUGINS_DIR "/good"));
        ASSERT_TRUE(run.finished) << c.entry << run.output;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.entry << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.entry << run.output;
        EXPECT_EQ(run.output.find("ShellTest: chose Heading"), std::string::npos) << c.entry << run.output;
    }
}

} // namespace
