/*
 * Checks how file kinds are recognised from a path's name, how they turn into text and JSON and
 * back, and how the disk must bear the name out. The name rules need no files: a path is asked
 * about each kind in turn. The disk tests build their files under a fresh folder made before each
 * test and removed after it. The text test relies on the order of allWellKnownFileTypes.
 */
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "foundation/DecodingError.hpp"
#include "foundation/WellKnownFileType.hpp"

namespace quorvel {
namespace {

using Kind = WellKnownFileType;

// Asks about every kind instead of stopping at the first match, so a path that fits two kinds
// shows up as a longer list. The parsed path is dereferenced unchecked, so the text must be one
// that raw accepts.
std::vector<Kind> kindsOf(std::string_view text) {
    const auto path = RelativeFilePath::raw(text);
    std::vector<Kind> kinds;
    for (const auto kind : allWellKnownFileTypes) {
        if (path->describes(kind)) {
            kinds.push_back(kind);
        }
    }
    return kinds;
}

TEST(WellKnownFileTypeTests, nameRules) {
    struct Case {
        std::string_view path;
        std::vector<Kind> kinds;
    };
    // Suffixes are case-sensitive, must come last and need a name before them, so ".glyphs"
    // matches nothing. Some kinds also depend on the parent: fontinfo.plist counts inside a
    // .glyphspackage but not alone, and contents.plist counts in a UFO's "glyphs" or "glyphs.…"
    // folder but not in "images" or directly in the UFO.
    const Case cases[] = {
        {"Fonts/Book.glyphs", {Kind::glyphs}},
        {"Fonts/Book.glyphs.zip", {}},
        {"Fonts/Book.GLYPHS", {}},
        {"Book.glyphspackage", {Kind::glyphspackage}},
        {"Book.glyphspackage/glyphs", {Kind::glyphspackageGlyphs}},
        {"Other/glyphs", {}},
        {"Book.glyphspackage/glyphs/a.glyph", {Kind::glyph}},
        {"anywhere/b.glyph", {Kind::glyph}},
        {"Book.glyphspackage/fontinfo.plist", {Kind::glyphspackageFontInfo}},
        {"Book.glyphspackage/order.plist", {Kind::glyphspackageOrder}},
        {"fontinfo.plist", {}},
        {"Book.ufo", {Kind::ufo}},
        {"Book.ufoz", {Kind::ufoz}},
        {"Book.ufo/glyphs/a.glif", {Kind::glif}},
        {"Book.ufo/metainfo.plist", {Kind::ufoMetaInfo}},
        {"Book.ufo/layercontents.plist", {Kind::ufoLayerContents}},
        {"Book.ufo/glyphs/contents.plist", {Kind::ufoGlyphsContents}},
        {"Book.ufo/glyphs.background/contents.plist", {Kind::ufoGlyphsContents}},
        {"Book.ufo/glyphs.public.background/contents.plist", {Kind::ufoGlyphsContents}},
        {"Book.ufo/images/contents.plist", {}},
        {"Book.ufo/contents.plist", {}},
        {"Family.designspace", {Kind::designspace}},
        {".glyphs", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kindsOf(c.path), c.kinds) << c.path;
    }
    EXPECT_EQ(AbsoluteFilePath::raw("/w/Book.ufo/metainfo.plist")->wellKnownFileType(), Kind::ufoMetaInfo);
    EXPECT_FALSE(RelativeFilePath::raw("notes.txt")->wellKnownFileType());
}

TEST(WellKnownFileTypeTests, textFormAndCodedForm) {
    // Compared by index with allWellKnownFileTypes, so a new kind needs its text at the same
    // position here.
    const std::vector<std::string_view> texts{"glyphs",
                                              "glyphspackage",
                                              "glyphspackage/glyphs",
                                              "glyph",
                                              "glyphspackage/fontinfo",
                                              "glyphspackage/order",
                                              "ufo",
                                              "ufoz",
                                              "glif",
                                              "ufo/metainfo",
                                              "ufo/layercontents",
                                              "ufo/glyphs/contents",
                                              "designspace"};
    // Fatal on purpose: with unequal sizes the loop would index past the end of the shorter list
    // or leave kinds untested.
    ASSERT_EQ(texts.size(), allWellKnownFileTypes.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(toString(allWellKnownFileTypes[i]), texts[i]);
        EXPECT_EQ(wellKnownFileTypeFromString(texts[i]), allWellKnownFileTypes[i]);
        EXPECT_EQ(nlohmann::json(allWellKnownFileTypes[i]), texts[i]);
        EXPECT_EQ(nlohmann::json(texts[i]).get<Kind>(), allWellKnownFileTypes[i]);
    }
    EXPECT_FALSE(wellKnownFileTypeFromString("Glyphs"));
    try {
        (void)nlohmann::json("ufo/images").get<Kind>();
        // Reached only if the decode returned; a DecodingError jumps past it to the check of its
        // kind.
        FAIL() << "decoded an unknown kind";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
    }
    EXPECT_THROW((void)nlohmann::json(3).get<Kind>(), DecodingError);
}

class WellKnownFileTypeDiskTests : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the six X characters, so the pattern must be a
        // writable string and holds the real path afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-kinds-XXXXXX").string();
        // If this fails, SetUp returns early and GoogleTest skips the test body, so nothing is
        // written below an unset root_.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // Creates the parent folders as well, so naming a file inside a package also makes the package
    // folder.
    void file(const std::string& relative) {
        std::filesystem::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative) << "{}";
    }
    void folder(const std::string& relative) { std::filesystem::create_directories(root_ / relative); }
    bool conforms(const std::string& relative, Kind kind) {
        return fileConforms(*AbsoluteFilePath::raw((root_ / relative).string()), kind);
    }

    std::filesystem::path root_;
};

TEST_F(WellKnownFileTypeDiskTests, theDiskMustConfirmTheName) {
    folder("Empty.glyphspackage");
    file("Full.glyphspackage/fontinfo.plist");
    file("Full.glyphspackage/glyphs");
    folder("Folder.glyphs");
    file("Book.glyphs");
    folder("Odd.ufo/metainfo.plist");
    file("Good.ufo/metainfo.plist");
    folder("Pkg.glyphspackage/glyphs");

    // Existence alone is not enough; the entry must be of the right sort. A folder called
    // Folder.glyphs and a plain file called glyphs in a package both fail. A package or UFO is
    // confirmed by what it holds: Empty.glyphspackage has nothing, and in Odd.ufo metainfo.plist
    // is a folder, not a file. Book.glyphs exists but does not have the name of a UFO, so it fails
    // for that kind.
    const struct {
        std::string path;
        Kind kind;
        bool conforms;
    } cases[] = {
        {"Empty.glyphspackage", Kind::glyphspackage, false},
        {"Full.glyphspackage", Kind::glyphspackage, true},
        {"Full.glyphspackage/glyphs", Kind::glyphspackageGlyphs, false},
        {"Pkg.glyphspackage/glyphs", Kind::glyphspackageGlyphs, true},
        {"Folder.glyphs", Kind::glyphs, false},
        {"Book.glyphs", Kind::glyphs, true},
        {"Missing.glyphs", Kind::glyphs, false},
        {"Book.glyphs", Kind::ufo, false},
        {"Odd.ufo", Kind::ufo, false},
        {"Good.ufo", Kind::ufo, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(conforms(c.path, c.kind), c.conforms) << c.path;
    }
}

} // namespace
} // namespace quorvel
