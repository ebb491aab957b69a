// Reading and writing fonts: every fixture round-trips byte for byte, an edit touches only its glyph, and bad
// files are refused with an error.

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "host/GSAnchor.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/GSPath.hpp"
#include "testing/SmallFont.hpp"
#include "testing/Fixtures.hpp"
#include "testing/TemporaryFolder.hpp"

using namespace quorvel::host;
using quorvel::testing::filesUnder;
using quorvel::testing::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

// Looks only at the direct entries of the folder, taking either single files or packages, never
// both. Directory order is unspecified, so the result is sorted to keep the test order stable.
std::vector<fs::path> fontSources(const fs::path& dir, bool packages) {
    std::vector<fs::path> sources;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const auto extension = entry.path().extension();
        if ((!packages && extension == ".glyphs") || (packages && extension == ".glyphspackage")) {
            sources.push_back(entry.path());
        }
    }
    std::sort(sources.begin(), sources.end());
    return sources;
}

/// The range of `text` that differs from `original` (common prefix and suffix removed).
std::pair<std::size_t, std::size_t> changedRange(const std::string& original, const std::string& text) {
    // Offsets are in the original text, with the end exclusive. For "abXcd" against "abYZcd" the
    // prefix is 2 and the suffix 2, giving {2, 3}. Equal texts give an empty range at the end.
    std::size_t prefix = 0;
    while (prefix < original.size() && prefix < text.size() && original[prefix] == text[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    // The suffix may not reach back into the prefix. With "aa" against "aaa" the prefix takes both
    // letters, the suffix stays 0, and the result is {2, 2}, a pure insertion; without this limit
    // the end could fall before the start.
    while (suffix < original.size() - prefix && suffix < text.size() - prefix &&
           original[original.size() - 1 - suffix] == text[text.size() - 1 - suffix]) {
        ++suffix;
    }
    return {prefix, original.size() - suffix};
}

} // namespace

TEST(FontFile, EveryFixtureFileSavesBackByteForByte) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    TemporaryFolder temporary;
    for (const auto& path : fontSources(fonts, false)) {
        SCOPED_TRACE(path.filename().string());
        const auto original = quorvel::testing::readFile(path);
        auto font = GSFont::open(path);
        // The text in memory is checked before the saved copy, which tells a fault in writing the
        // text from one in writing the file.
        EXPECT_EQ(font->fileText(), original);
        const auto copy = temporary.path / path.filename();
        font->save(copy);
        EXPECT_EQ(quorvel::testing::readFile(copy), original);
    }
}

TEST(FontFile, EveryFixturePackageSavesBackTheSameFiles) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    TemporaryFolder temporary;
    for (const auto& path : fontSources(fonts, true)) {
        SCOPED_TRACE(path.filename().string());
        auto font = GSFont::open(path);
        ASSERT_EQ(font->storageKind(), GSFont::StorageKind::package);
        const auto copy = temporary.path / path.filename();
        font->save(copy);
        // Compares names as well as bytes, so a file that is missing, extra or altered in the copy
        // fails.
        EXPECT_EQ(filesUnder(copy), filesUnder(path));
    }
}

TEST(FontFile, EditingOneGlyphChangesOnlyThatGlyph) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    for (const char* file : {"GlyphsUnitTestSans.glyphs", "GlyphsUnitTestSans3.glyphs", "Karla-Roman.glyphs"}) {
        SCOPED_TRACE(file);
        const auto original = quorvel::testing::readFile(fonts / file);
        auto font = GSFont::open(fonts / file);
        // A glyph from the middle of the list normally has others on both sides, so a change
        // spilling either way would be noticed.
        auto glyph = font->glyphAtIndex(font->countOfGlyphs() / 2);
        ASSERT_TRUE(glyph);
        // Taken before the edit, because it must be found in the original text and its length
        // marks where the glyph ends there.
        const auto glyphText = glyph->representation();
        const auto glyphStart = original.find(glyphText);
        ASSERT_NE(glyphStart, std::string::npos);

        glyph->layers().front()->setWidth(glyph->layers().front()->width() + 7);
        glyph->setColorIndex(3);
        const auto edited = font->fileText();
        ASSERT_NE(edited, original);
        const auto [from, to] = changedRange(original, edited);
        // Both bounds are offsets in the original, so they compare directly with the old glyph's
        // place even if the edit changed its length.
        EXPECT_GE(from, glyphStart);
        EXPECT_LE(to, glyphStart + glyphText.size());

        // The edited file reads back with the edit and nothing else changed.
        auto reread = GSFont::fromFileText(edited);
        EXPECT_EQ(reread->fileText(), edited);
        EXPECT_EQ(reread->glyphForName(*glyph->name())->colorIndex(), 3);
    }
}

TEST(FontFile, EditingOneGlyphOfAPackageRewritesOnlyItsFile) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    const auto package = fonts / "GlyphsUnitTestSans3.glyphspackage";
    TemporaryFolder temporary;
    auto font = GSFont::open(package);
    auto glyph = font->glyphForName("n");
    ASSERT_TRUE(glyph);
    glyph->layers().front()->setWidth(612);
    const auto copy = temporary.path / "Copy.glyphspackage";
    font->save(copy);
    auto before = filesUnder(package);
    auto after = filesUnder(copy);
    // With equal counts, a file under another name also leaves one of the old names missing;
    // looking that up below gives an empty string, which differs from any file that has content.
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [name, bytes] : before) {
        if (name == "glyphs/n.glyph") {
            EXPECT_NE(after[name], bytes);
        } else {
            EXPECT_EQ(after[name], bytes) << name;
        }
    }
}

TEST(FontFile, RenamingAGlyphOfAPackageMovesItsFileAndOrder) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    TemporaryFolder temporary;
    const auto copy = temporary.path / "Copy.glyphspackage";
    // Works on a copy, so the fixture stays untouched, and the later save goes over an existing
    // package, where the old glyph file is there to be removed.
    GSFont::open(fonts / "GlyphsUnitTestSans3.glyphspackage")->save(copy);
    auto font = GSFont::open(copy);
    font->glyphForName("A")->setName("Aalt");
    font->save(copy);
    // The file name follows the glyph name with an underscore after the capital: A is A_.glyph and
    // Aalt is A_alt.glyph. Saving must drop the first, or the package would hold both.
    EXPECT_FALSE(fs::exists(copy / "glyphs" / "A_.glyph"));
    EXPECT_TRUE(fs::exists(copy / "glyphs" / "A_alt.glyph"));
    auto reread = GSFont::open(copy);
    // The renamed glyph keeps its place at the front of the order.
    EXPECT_EQ(reread->glyphAtIndex(0)->name(), "Aalt");
    EXPECT_FALSE(reread->glyphForName("A"));
}

TEST(FontFile, BadInputIsRefusedWithAnError) {
    TemporaryFolder temporary;
    struct Case {
        const char* name;
        // A std::string and not a C string, because the binary case begins with a zero byte and is
        // built with its length of 3; as a C string it would be empty.
        std::string text;
    };
    const Case cases[] = {
        {"unterminated", "{\nglyphs = (\n{\nglyphname = A;\n"},
        {"not a dictionary", "(\na,\nb\n)\n"},
        {"glyph not a dictionary", "{\nglyphs = (\nA\n);\n}\n"},
        {"layer not a dictionary", "{\nglyphs = (\n{\nglyphname = A;\nlayers = (\nx\n);\n}\n);\n}\n"},
        {"binary", std::string("\x00\x01\x02", 3)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_THROW(GSFont::fromFileText(test.text), FontFileError);
        const auto path = temporary.path / (std::string(test.name) + ".glyphs");
        std::ofstream(path, std::ios::binary) << test.text;
        // Written out instead of EXPECT_THROW because the message is examined too: it must contain
        // the path of the refused file.
        try {
            GSFont::open(path);
            ADD_FAILURE() << "opened";
        } catch (const FontFileError& error) {
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos);
        }
    }
    // A path that does not exist and a package folder with nothing in it fail with the same error
    // type as bad text.
    EXPECT_THROW(GSFont::open(temporary.path / "missing.glyphs"), FontFileError);
    fs::create_directories(temporary.path / "Empty.glyphspackage");
    EXPECT_THROW(GSFont::open(temporary.path / "Empty.glyphspackage"), FontFileError);
}

TEST(FontFile, ElementsTheModelCannotReadSurviveEditsAroundThem) {
    // A node that is no node, a shape and an anchor that are no dictionaries: kept in place through edits.
    const std::string text = R"({
.formatVersion = 3;
glyphs = (
{
glyphname = A;
layers = (
{
anchors = (
odd
);
layerId = m01;
shapes = (
{
closed = 1;
nodes = (
(0,0,l),
(strange),
(100,0,l),
(50,80,l)
);
},
junk
);
width = 100;
}
);
}
);
}
)";
    auto font = GSFont::fromFileText(text);
    auto layer = font->glyphForName("A")->layers().front();
    auto path = layer->paths().front();
    // The unreadable entry counts as a node, so the indexes match the places in the text: 1 is the
    // strange one and 3 is (50,80,l).
    ASSERT_EQ(path->countOfNodes(), 4u);
    EXPECT_EQ(path->nodeAtIndex(1)->type(), GSNode::unknown);
    // The three readable nodes alone set the bounds: x from 0 to 100, y from 0 to 80.
    EXPECT_EQ(layer->bounds(), QRectF(0, 0, 100, 80));
    path->nodeAtIndex(3)->setPosition({50, 90});
    // The new anchor must follow the unreadable one, not replace it; the search for "odd," with a
    // dictionary after it checks this.
    layer->addAnchor(std::make_shared<GSAnchor>("top", QPointF(50, 90)));
    layer->setWidth(120);
    const auto saved = font->fileText();
    EXPECT_NE(saved.find("(strange),\n"), std::string::npos);
    // The unreadable shape must still stand after the edited path and close the list.
    EXPECT_NE(saved.find("},\njunk\n);"), std::string::npos);
    EXPECT_NE(saved.find("odd,\n{\nname = top;"), std::string::npos);
    EXPECT_NE(saved.find("(50,90,l)"), std::string::npos);
}

// New strings are quoted as Glyphs quotes them: one holding "-" or ":" (a restored layer's new id, a glyph renamed
// "a-cy") in quotes, a plain name and a number bare. The ids stood bare, so the editor's next save rewrote every
// line holding one.
TEST(FontFile, NewStringsAreQuotedAsGlyphsWritesThem) {
    auto font = GSFont::fromFileText(fixtures::smallFontText);
    auto glyph = font->glyphForName("A");
    auto backup = glyph->layers().front()->copy();
    glyph->setLayer(backup, "9A017144-E6A5-4DC3-A144-1E7CCABA4AE9");
    backup->setName("Regular: before");
    // A negative number also holds a "-" but must stay bare, unlike the id and the names.
    backup->setWidth(-5);
    font->glyphForName("acute")->setName("acute-cy");
    // A dot does not call for quotes, in contrast to the hyphen in the name above.
    font->glyphForName("Aacute")->setName("Aacute.ss01");
    const auto text = font->fileText();
    // Each expected line runs from its key to the line break, so a value with quotes too many or
    // too few is not found.
    for (const auto* line :
         {"layerId = \"9A017144-E6A5-4DC3-A144-1E7CCABA4AE9\";\n", "name = \"Regular: before\";\n", "width = -5;\n",
          "glyphname = \"acute-cy\";\n", "glyphname = Aacute.ss01;\n", "associatedMasterId = m01;\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}
