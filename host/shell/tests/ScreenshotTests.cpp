#include <filesystem>
#include <string>

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "testing/Fixtures.hpp"
#include "testing/Xvfb.hpp"

namespace {

// quorvel-host under Xvfb with the given arguments; plug-ins only from `plugins` (none when empty).
quorvel::testing::XvfbRun runHost(const QStringList& arguments,
                                  const QString& plugins = QStringLiteral("/nonexistent")) {
    return quorvel::testing::runUnderXvfb(QStringLiteral(QUORVEL_HOST_EXECUTABLE), arguments, QSize(1280, 900),
                                          {{QStringLiteral("QUORVEL_PLUGINS_PATH"), plugins}});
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
