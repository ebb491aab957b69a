/*
 * Each test writes a small font into a temporary folder, reads its state with FontDiskState::read,
 * alters files on disk and reads again. The later read is handed the earlier state, and
 * holdsTheSameAs then tells whether the font's contents differ. The first test runs a table of
 * edits on folder fonts; the second covers a font that is a single file, including its removal.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "host/FontDiskState.hpp"
#include "testing/TemporaryFolder.hpp"

namespace quorvel::host {
namespace {

namespace fs = std::filesystem;
using ::quorvel::testing::TemporaryFolder;

// Missing parent folders are made first, so a case can name a nested path directly. The stream is
// a temporary that closes at the end of the statement, so the bytes are written out before the
// next read of the font.
void writeDiskStateFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// What another program may do to a font's files, and whether the font must be read again.
TEST(FontDiskState, OnlyOtherBytesOrOtherFilesAreAChange) {
    struct Case {
        const char* name;
        const char* font;
        // Called with the font's own folder, after the first read and before the second.
        std::function<void(const fs::path&)> act;
        bool changed;
    };
    // Moves the time on from the file's own stamp, so it differs even if the test runs within one
    // clock tick; the bytes stay as they were.
    const auto touch = [](const fs::path& file) {
        fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    };
    const Case cases[] = {
        {"nothing", "Font.glyphspackage", [](const fs::path&) {}, false},
        {"a file touched", "Font.glyphspackage", [&](const fs::path& font) { touch(font / "glyphs/A_.glyph"); }, false},
        {"a file written again with its bytes (a checkout)", "Font.glyphspackage",
         [](const fs::path& font) {
             // Removing first makes this a new file instead of an overwritten one. Its text must
             // stay equal to what the loop below writes at the start.
             fs::remove(font / "glyphs/A_.glyph");
             writeDiskStateFile(font / "glyphs/A_.glyph", "{glyphname = A;}\n");
         },
         false},
        {"a glyph's bytes", "Font.glyphspackage",
         [](const fs::path& font) { writeDiskStateFile(font / "glyphs/A_.glyph", "{glyphname = Bb;}\n"); }, true},
        {"a glyph file added", "Font.glyphspackage",
         [](const fs::path& font) { writeDiskStateFile(font / "glyphs/Z_.glyph", "{glyphname = Z;}\n"); }, true},
        {"a glyph file removed", "Font.glyphspackage",
         [](const fs::path& font) { fs::remove(font / "glyphs/A_.glyph"); }, true},
        {"the order", "Font.glyphspackage",
         [](const fs::path& font) { writeDiskStateFile(font / "order.plist", "(A,Z);\n"); }, true},
        {"a UFO's data folder", "Font.ufo",
         [](const fs::path& font) { writeDiskStateFile(font / "data/com.example/notes.txt", "later\n"); }, false},
        {"a UFO's glyph", "Font.ufo",
         [](const fs::path& font) { writeDiskStateFile(font / "glyphs/A_.glyph", "<glyph name=\"A\"/>\n"); }, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A new folder for each case, so one edit cannot show up in the next.
        TemporaryFolder folder;
        const auto font = folder.path / test.font;
        writeDiskStateFile(font / "fontinfo.plist", "{}\n");
        writeDiskStateFile(font / "order.plist", "(A);\n");
        writeDiskStateFile(font / "glyphs/A_.glyph", "{glyphname = A;}\n");
        writeDiskStateFile(font / "data/com.example/notes.txt", "notes\n");
        const auto before = FontDiskState::read(font);
        test.act(font);
        // Passing the earlier state must not hide a change: the last check compares this result
        // with a read that starts from nothing.
        const auto now = FontDiskState::read(font, &before);
        EXPECT_EQ(!now.holdsTheSameAs(before), test.changed);
        EXPECT_EQ(now.holdsTheSameAs(FontDiskState::read(font)), true) << "the digests kept are the bytes'";
    }
}

TEST(FontDiskState, AFontFileIsItsOneFile) {
    TemporaryFolder folder;
    const auto font = folder.path / "Font.glyphs";
    writeDiskStateFile(font, "{}\n");
    const auto before = FontDiskState::read(font);
    ASSERT_EQ(before.files().size(), 1u);
    // A neighbour in the same folder is not part of the font, so it leaves the state equal.
    writeDiskStateFile(folder.path / "Other.glyphs", "{a = 1;}\n");
    EXPECT_TRUE(FontDiskState::read(font, &before).holdsTheSameAs(before));
    writeDiskStateFile(font, "{a = 1;}\n");
    EXPECT_FALSE(FontDiskState::read(font, &before).holdsTheSameAs(before));
    fs::remove(font);
    // A font that is gone reads as an empty state, not as an exception.
    EXPECT_TRUE(FontDiskState::read(font).empty());
}

} // namespace
} // namespace quorvel::host
