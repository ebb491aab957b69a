#include <filesystem>
#include <string>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "testing/Fixtures.hpp"

namespace {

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
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) {
        if (quorvel::testing::runningUnderCI()) {
            FAIL() << "xvfb-run is missing (Debian package xvfb) and CI=true";
        }
        GTEST_SKIP() << "xvfb-run not found (install the Debian package xvfb); skipping";
    }
    const std::filesystem::path directory = QUORVEL_SCREENSHOT_DIR;
    std::filesystem::create_directories(directory);
    const auto prefix = QString::fromStdString((directory / "AtkinsonHyperlegible").string());
    for (const char* suffix : {"-font-view.png", "-edit-view.png"}) {
        std::filesystem::remove(prefix.toStdString() + suffix);
    }

    QProcess host;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // the real X platform, not offscreen
    environment.insert(QStringLiteral("QUORVEL_PLUGINS_PATH"), QStringLiteral("/nonexistent"));
    // The X platform's D-Bus connection keeps buffers past exit; leaks are checked by the offscreen tests.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x900x24"),
                         QStringLiteral(QUORVEL_HOST_EXECUTABLE), QStringLiteral("--screenshot"), prefix,
                         QStringLiteral("--glyph"), QStringLiteral("A"),
                         QString::fromStdString((fixtures / "AtkinsonHyperlegible.glyphs").string())});
    ASSERT_TRUE(host.waitForStarted(10000));
    const bool finished = host.waitForFinished(120000);
    if (!finished) {
        host.kill();
        host.waitForFinished();
    }
    const auto output = host.readAll().toStdString();
    ASSERT_TRUE(finished) << output;
    ASSERT_EQ(host.exitCode(), 0) << output;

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

} // namespace
