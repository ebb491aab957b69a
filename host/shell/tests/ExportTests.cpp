/*
 * Runs font exports through GSExportInstanceOperation and judges them by their outcome: finished
 * fonts are opened by fontTools in a separate Python process, failed exports are matched on a
 * fragment of their error text. A test fills a request with font, instance name, format and
 * folder, brings the operation to its end with runSynchronously, and only then reads error() and
 * outputPath(). Where work must already be under way, for overlap or cancelling, start() comes
 * first.
 */
#include <filesystem>
#include <string>
#include <tuple>

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "host/GSFont.hpp"
#include "host/shell/GSExportInstanceOperation.hpp"
#include "testing/ShellTestSupport.hpp"

namespace quorvel::host {
namespace {

using namespace std::chrono_literals;

// GoogleTest builds a new fixture object for each test, so no test sees another's exports. The
// QTemporaryDir deletes its folder when that object is destroyed.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GSExportInstanceOperation::fontmakeExecutable()) {
            // GTEST_FAIL returns from SetUp, so under CI a missing tool is a failure and the skip
            // below is reached only elsewhere. Either way the test body does not run.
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
    // Both are started before either is waited for; running one to its end first would leave
    // nothing to overlap.
    light.start();
    bold.start();
    light.runSynchronously();
    bold.runSynchronously();
    for (auto* operation : {&light, &bold}) {
        // ASSERT rather than EXPECT, because the output path is dereferenced below.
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
        // The script prints the glyph count, a space and the full name, as in "12 Glyphs Unit Test
        // Sans Light". The name is therefore checked at the end of the text, while stoi reads the
        // leading 12 and stops at the space.
        const auto output = python.readAllStandardOutput().trimmed().toStdString();
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        const std::string style = operation == &light ? "Light" : "Bold";
        EXPECT_TRUE(output.ends_with("Glyphs Unit Test Sans " + style)) << output;
        EXPECT_GT(std::stoi(output), 5) << output; // the glyphs and .notdef
    }
    EXPECT_EQ(light.outputPath()->extension(), ".ttf");
    EXPECT_EQ(bold.outputPath()->extension(), ".otf");
}

// A variable font setting is built from all masters and named by its own file name, which never leaves the folder.
TEST_F(ExportTest, AVariableFontSettingBecomesTheFontsVariableFont) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    const auto original = GSFont::open(fixtures / "GlyphsUnitTestSans3.glyphs")->fileText();
    // Returns a font whose instance list begins with a variable setting called Var. Each call
    // edits a fresh copy of the original text, so settings from earlier calls do not pile up.
    const auto withSetting = [&](const std::string& fileName) {
        auto text = original;
        // The newlines on both sides make the match a whole line, so the insertion lands just
        // before the first existing instance.
        const auto at = text.find("\ninstances = (\n");
        // ASSERT cannot be used here: it returns without a value, and this lambda returns a font.
        EXPECT_NE(at, std::string::npos);
        text.insert(at + std::string("\ninstances = (\n").size(),
                    "{\ncustomParameters = (\n{\nname = fileName;\nvalue = \"" + fileName +
                        "\";\n}\n);\nname = Var;\ntype = variable;\n},\n");
        return GSFont::fromFileText(text);
    };
    const auto font = withSetting("UTS-Var");
    GSExportInstanceOperation operation({font, "Var", "variable", destination()});
    operation.runSynchronously();
    ASSERT_FALSE(operation.error()) << *operation.error();
    ASSERT_TRUE(operation.outputPath());
    // The stem comes from the fileName parameter, not from the instance name Var.
    EXPECT_EQ(*operation.outputPath(), destination() / "UTS-Var.ttf");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
                                 "print(' '.join(a.axisTag for a in f['fvar'].axes))"),
                  QString::fromStdString(operation.outputPath()->string())});
    ASSERT_TRUE(python.waitForFinished(60000));
    // The tags are joined with spaces, so equality also proves that wght is the only axis.
    EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(), "wght")
        << python.readAllStandardError().toStdString();

    // A file name that would reach outside the export folder is not taken: fontmake's own name is.
    GSExportInstanceOperation outside({withSetting("../outside"), "Var", "variable", destination() / "sub"});
    outside.runSynchronously();
    ASSERT_FALSE(outside.error()) << *outside.error();
    EXPECT_EQ(outside.outputPath()->parent_path(), destination() / "sub");
    EXPECT_FALSE(std::filesystem::exists(destination() / "outside.ttf"));

    // Each kind of instance only in its own format.
    for (const auto& [name, format, expected] :
         {std::tuple{"Light", "variable", "is not a variable font setting"},
          std::tuple{"Var", "ttf", "is a variable font setting"}}) {
        // This font holds both Light and Var, so the lookup by name can succeed and only the
        // format is wrong.
        GSExportInstanceOperation wrong({font, name, format, destination()});
        wrong.runSynchronously();
        ASSERT_TRUE(wrong.error()) << name;
        EXPECT_NE(wrong.error()->find(expected), std::string::npos) << *wrong.error();
    }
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
    // The last two requests are otherwise valid, Light as ttf, so the 1ms limit or the cancel is
    // what ends them.
    const std::vector<Case> cases{
        {"unknown instance", {font, "Heavy Oblique", "otf", destination()}, false, "no instance named"},
        {"unknown format", {font, "Light", "woff9", destination()}, false, "cannot be exported"},
        {"time limit", {font, "Light", "ttf", destination(), 1ms}, false, "time limit"},
        {"cancelled", {font, "Light", "ttf", destination()}, true, "cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GSExportInstanceOperation operation(c.request);
        // Started first so that cancel() meets an operation already begun; runSynchronously then
        // brings it to its end before the error is read.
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
    // Unset before the assertions, since a failing ASSERT leaves the test at once and the bad path
    // would stay set for later tests in this process.
    qunsetenv("QUORVEL_FONTMAKE");
    ASSERT_TRUE(missing.error());
    EXPECT_NE(missing.error()->find("not installed"), std::string::npos);
}

} // namespace
} // namespace quorvel::host
