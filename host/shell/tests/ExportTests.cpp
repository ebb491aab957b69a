#include <string>

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "host/GSFont.hpp"
#include "host/shell/GSExportInstanceOperation.hpp"
#include "host/shell/tests/ShellTestSupport.hpp"

namespace quorvel::host {
namespace {

using namespace std::chrono_literals;

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GSExportInstanceOperation::fontmakeExecutable()) {
            if (::quorvel::testing::runningUnderCI()) {
                GTEST_FAIL() << "fontmake is missing and CI=true";
            }
            GTEST_SKIP() << "fontmake not found (Debian package fontmake); skipping";
        }
    }
    std::filesystem::path destination() const { return directory_.path().toStdString(); }
    QTemporaryDir directory_;
};

// Two exports of one font at once, each on its own copy; fontTools opens both results.
TEST_F(ExportTest, InstancesBecomeBinaryFontsThatFontToolsOpens) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    auto font = GSFont::open(fixtures / "GlyphsUnitTestSans3.glyphs");
    GSExportInstanceOperation light({font, "Light", "ttf", destination() / "a"});
    GSExportInstanceOperation bold({font, "Bold", "otf", destination() / "b"});
    light.start();
    bold.start();
    light.runSynchronously();
    bold.runSynchronously();
    for (auto* operation : {&light, &bold}) {
        ASSERT_FALSE(operation->error()) << *operation->error();
        ASSERT_TRUE(operation->outputPath());
        QProcess python;
        // Debian's interpreter, the one python3-fonttools belongs to.
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
                                     "print(len(f.getGlyphOrder()), f['name'].getDebugName(4))"),
                      QString::fromStdString(operation->outputPath()->string())});
        ASSERT_TRUE(python.waitForFinished(60000));
        const auto output = python.readAllStandardOutput().trimmed().toStdString();
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        const std::string style = operation == &light ? "Light" : "Bold";
        EXPECT_TRUE(output.ends_with("Glyphs Unit Test Sans " + style)) << output;
        EXPECT_GT(std::stoi(output), 5) << output; // the glyphs and .notdef
    }
    EXPECT_EQ(light.outputPath()->extension(), ".ttf");
    EXPECT_EQ(bold.outputPath()->extension(), ".otf");
}

TEST_F(ExportTest, FailuresEndWithAClearErrorAndNoFont) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    auto font = GSFont::open(fixtures / "GlyphsUnitTestSans3.glyphs");
    struct Case {
        const char* name;
        GSExportInstanceOperation::Request request;
        bool cancel;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"unknown instance", {font, "Heavy Oblique", "otf", destination()}, false, "no instance named"},
        {"unknown format", {font, "Light", "woff9", destination()}, false, "cannot be exported"},
        {"time limit", {font, "Light", "ttf", destination(), 1ms}, false, "time limit"},
        {"cancelled", {font, "Light", "ttf", destination()}, true, "cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GSExportInstanceOperation operation(c.request);
        operation.start();
        if (c.cancel) {
            operation.cancel();
        }
        operation.runSynchronously();
        ASSERT_TRUE(operation.error());
        EXPECT_NE(operation.error()->find(c.expected), std::string::npos) << *operation.error();
        EXPECT_FALSE(operation.outputPath());
    }

    qputenv("QUORVEL_FONTMAKE", "/nonexistent/fontmake");
    GSExportInstanceOperation missing({font, "Light", "ttf", destination()});
    missing.runSynchronously();
    qunsetenv("QUORVEL_FONTMAKE");
    ASSERT_TRUE(missing.error());
    EXPECT_NE(missing.error()->find("not installed"), std::string::npos);
}

} // namespace
} // namespace quorvel::host
