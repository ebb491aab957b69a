// Free file names, the plug-in's folders, moving with replacement and extended attributes, on a temporary folder.

#include "Quorvel/ui-kit/ExtendedAttributes.hpp"
#include "Quorvel/ui-kit/FileSystem.hpp"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Runs the file operations against a real temporary folder that each test gets afresh. The helpers
// turn short relative names into absolute paths, write and read small files there, and the tests
// compare the folder before and after a call. Failures are checked as much as successes: what a
// call throws, what it leaves untouched and whether stray entries remain. Two tests skip
// themselves when the machine lacks a second file system or extended attributes.
class FileSystemTest : public ::testing::Test {
protected:
    AbsoluteFilePath path(std::string_view name) const {
        return AbsoluteFilePath::raw(directory_.path().toStdString()).value().appending(name);
    }
    void write(std::string_view name, std::string_view content) const {
        // Parents are made first, so writing "Folder/inside.txt" is also how the tests create a
        // folder.
        fs::create_directories(fs::path(path(name).string()).parent_path());
        // The stream is a temporary and closes at the end of the statement, so the content is on
        // file before the next call looks at it.
        std::ofstream(path(name).string()) << content;
    }
    std::string read(std::string_view name) const {
        // A missing file is not reported here; it reads as an empty string.
        std::ifstream file(path(name).string());
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    bool exists(std::string_view name) const { return fs::exists(fs::path(path(name).string())); }

    QTemporaryDir directory_;
};

// The number goes before the last extension only, so "a.tar.gz" becomes "a.tar 2.gz", and a name
// without an extension gets it at the end. The first free number wins, even in a gap: with "a.txt"
// and "a 3.txt" present the answer is "a 2.txt".
TEST_F(FileSystemTest, AvailableFilePathCountsFromTwoAndKeepsTheLastExtension) {
    struct Case {
        std::vector<std::string_view> present;
        std::string_view wanted;
        std::string_view answer;
    };
    const std::vector<Case> cases = {
        {{}, "a.txt", "a.txt"},
        {{"a.txt"}, "a.txt", "a 2.txt"},
        {{"a.txt", "a 2.txt"}, "a.txt", "a 3.txt"},
        {{"a.tar.gz"}, "a.tar.gz", "a.tar 2.gz"},
        {{"Notes"}, "Notes", "Notes 2"},
        {{"Font.glyphspackage/fontinfo.plist"}, "Font.glyphspackage", "Font 2.glyphspackage"},
        {{"a.txt", "a 3.txt"}, "a.txt", "a 2.txt"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.wanted) + " → " + std::string(c.answer));
        // Each case has its own folder, so files of an earlier case can't occupy a name in a later
        // one.
        const auto folder = "case" + std::to_string(++number) + "/";
        // Needed for the case with nothing present, where write() is not called and would not
        // create the folder.
        fs::create_directories(path(folder).string());
        for (const auto name : c.present) {
            write(folder + std::string(name), "x");
        }
        EXPECT_EQ(FileSystem::availableFilePath(path(folder + std::string(c.wanted))),
                  path(folder + std::string(c.answer)));
    }
}

// Each transit path is new and only a name: nothing is created on disk, so the caller has to make
// the folder before using it.
TEST_F(FileSystemTest, FoldersOfThePlugin) {
    const auto first = FileSystem::makeTransitDirectoryPath();
    const auto second = FileSystem::makeTransitDirectoryPath();
    EXPECT_NE(first, second);
    EXPECT_FALSE(fs::exists(first.string()));
    EXPECT_EQ(first.removingLastComponent().lastComponent(), "Transit");
    EXPECT_EQ(first.removingLastComponent().removingLastComponent().lastComponent(), "org.quorvel.Quorvel");
    EXPECT_EQ(first.lastComponent()->size(), 36u);
    // Comparing the name with its own upper-case form fails on any lower-case letter, while digits
    // and hyphens pass.
    EXPECT_EQ(QString::fromUtf8(first.lastComponent()->data(), 36).toUpper().toStdString(), *first.lastComponent());
    EXPECT_EQ(FileSystem::recordsDirectoryPath().lastComponent(), "Records");
    EXPECT_EQ(FileSystem::cachesDirectoryPath().lastComponent(), "org.quorvel.Quorvel");
    // The parent only has to end in "cache", so a folder called ".cache" matches too.
    EXPECT_TRUE(FileSystem::cachesDirectoryPath().string().ends_with("cache/org.quorvel.Quorvel"));
}

TEST_F(FileSystemTest, MovingReplacesFilesAndFoldersAndWorksOnAFreeDestination) {
    write("new.txt", "new");
    write("old.txt", "old");
    FileSystem::moveItemReplacingExisting(path("new.txt"), path("old.txt"));
    EXPECT_EQ(read("old.txt"), "new");
    EXPECT_FALSE(exists("new.txt"));

    write("fresh.txt", "fresh");
    FileSystem::moveItemReplacingExisting(path("fresh.txt"), path("free.txt"));
    EXPECT_EQ(read("free.txt"), "fresh");

    // A folder is replaced whole, not merged: the old glyphs folder has no counterpart in Export
    // and must be gone afterwards.
    write("Export/fontinfo.plist", "exported");
    write("Font.glyphspackage/fontinfo.plist", "old");
    write("Font.glyphspackage/glyphs/a.glyph", "old a");
    FileSystem::moveItemReplacingExisting(path("Export"), path("Font.glyphspackage"));
    EXPECT_EQ(read("Font.glyphspackage/fontinfo.plist"), "exported");
    EXPECT_FALSE(exists("Font.glyphspackage/glyphs"));
    EXPECT_FALSE(exists("Export"));

    // Source and destination may differ in kind. A plain POSIX rename refuses to put a file over a
    // folder, so this case needs more than a rename.
    write("file.txt", "file");
    write("Folder/inside.txt", "inside");
    FileSystem::moveItemReplacingExisting(path("file.txt"), path("Folder"));
    EXPECT_EQ(read("Folder"), "file");
}

TEST_F(FileSystemTest, AFailedMoveKeepsTheDestination) {
    write("Folder/kept.txt", "precious");
    // Moving a folder into itself fails after the destination was found.
    EXPECT_THROW(FileSystem::moveItemReplacingExisting(path("Folder"), path("Folder/kept.txt")), fs::filesystem_error);
    EXPECT_EQ(read("Folder/kept.txt"), "precious");

    write("target.txt", "precious");
    // The source is missing, so the destination must not be given up before the move has
    // succeeded.
    EXPECT_THROW(FileSystem::moveItemReplacingExisting(path("missing.txt"), path("target.txt")), fs::filesystem_error);
    EXPECT_EQ(read("target.txt"), "precious");
    // No scratch copies are left beside the destination.
    std::size_t entries = 0;
    // The iterator doesn't descend into folders but does list hidden files, so a scratch copy with
    // a leading dot would be counted. The two expected entries are Folder and target.txt.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory_.path().toStdString())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2u);
}

// A rename can't cross file systems, so the item has to be copied and its source removed. Both the
// replacing and the plain move are checked for this.
TEST_F(FileSystemTest, MovesAcrossFileSystems) {
    QTemporaryDir other(QStringLiteral("/dev/shm/quorvel-move-XXXXXX"));
    struct stat here {
    }, there{};
    // Different device numbers prove that the two folders are on different file systems; with
    // equal ones the test would exercise an ordinary rename.
    if (!other.isValid() || ::stat(directory_.path().toUtf8().constData(), &here) != 0 ||
        ::stat(other.path().toUtf8().constData(), &there) != 0 || here.st_dev == there.st_dev) {
        GTEST_SKIP() << "no second file system beside the temporary folder";
    }
    const auto elsewhere = [&](std::string_view name) {
        return AbsoluteFilePath::raw(other.path().toStdString()).value().appending(name);
    };
    fs::create_directories(elsewhere("Export/glyphs").string());
    std::ofstream(elsewhere("Export/glyphs/a.glyph").string()) << "exported a";
    write("Font.glyphspackage/glyphs/b.glyph", "old b");
    FileSystem::moveItemReplacingExisting(elsewhere("Export"), path("Font.glyphspackage"));
    EXPECT_EQ(read("Font.glyphspackage/glyphs/a.glyph"), "exported a");
    EXPECT_FALSE(exists("Font.glyphspackage/glyphs/b.glyph"));
    EXPECT_FALSE(fs::exists(elsewhere("Export").string()));

    std::ofstream(elsewhere("note.txt").string()) << "note";
    FileSystem::moveItem(elsewhere("note.txt"), path("note.txt"));
    EXPECT_EQ(read("note.txt"), "note");
    EXPECT_FALSE(fs::exists(elsewhere("note.txt").string()));
    std::size_t entries = 0; // no scratch copies left behind
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory_.path().toStdString())) {
        ++entries;
    }
    // Font.glyphspackage and note.txt.
    EXPECT_EQ(entries, 2u);
}

// A POSIX rename silently overwrites an existing file, so the refusal has to come from moveItem
// itself. The refused source stays in place, which is why it can be moved again below.
TEST_F(FileSystemTest, PlainMoveRefusesAnOccupiedDestination) {
    write("a.txt", "a");
    write("b.txt", "b");
    EXPECT_THROW(FileSystem::moveItem(path("a.txt"), path("b.txt")), fs::filesystem_error);
    EXPECT_EQ(read("b.txt"), "b");
    FileSystem::moveItem(path("a.txt"), path("c.txt"));
    EXPECT_EQ(read("c.txt"), "a");
    EXPECT_FALSE(exists("a.txt"));
}

TEST_F(FileSystemTest, CreatingAndRemoving) {
    FileSystem::createDirectory(path("a/b/c"), true);
    FileSystem::createDirectory(path("a/b/c"), true); // existing: no error with intermediates
    EXPECT_THROW(FileSystem::createDirectory(path("a/b/c"), false), fs::filesystem_error);
    // Without intermediates a missing parent is an error, as is a folder that already exists.
    EXPECT_THROW(FileSystem::createDirectory(path("x/y"), false), fs::filesystem_error);
    FileSystem::removeItem(path("a"));
    EXPECT_FALSE(exists("a"));
    EXPECT_THROW(FileSystem::removeItem(path("a")), fs::filesystem_error);

    write("lazy/file.txt", "x");
    FileSystem::removeItemLazily(path("lazy"));
    // The removal may finish after the call returns, so the test polls. The limit is five minutes,
    // but the wait ends as soon as the folder is gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !exists("lazy"); }, 300000));
    FileSystem::removeItemLazily(path("never-there")); // only logged
}

TEST_F(FileSystemTest, ExtendedAttributesRoundTripAndReportPosixErrors) {
    write("font.glyphs", "{}");
    const auto file = path("font.glyphs");
    try {
        // This first write finds out whether the file system supports attributes at all, and also
        // stores an empty value that must read back as empty rather than as missing.
        setExtendedAttribute({}, "org.quorvel.Quorvel.probe", file.c_str());
    } catch (const PosixError& error) {
        if (error.code() == ENOTSUP) {
            GTEST_SKIP() << "the temporary folder's file system has no extended attributes";
        }
        // Other errors are real failures and must not be turned into a skip.
        throw;
    }
    EXPECT_TRUE(getExtendedAttribute("org.quorvel.Quorvel.probe", file.c_str()).empty());

    // The zero byte would cut the value short if it were treated as a C string, and 0xff is not
    // valid text, so the round trip must work on raw bytes and a length.
    const std::vector<std::uint8_t> value{'g', 'l', 'y', 'p', 'h', 0, 0xff};
    setExtendedAttribute(value, "org.quorvel.Quorvel.filter", file.c_str());
    EXPECT_EQ(getExtendedAttribute("org.quorvel.Quorvel.filter", file.c_str()), value);
    std::vector<char> names(256);
    // Reads the names past the wrapper, which shows that it adds the "user." prefix Linux requires
    // for ordinary attributes. A failed call gives -1, which is clamped to an empty view below, so
    // the search then finds nothing and the check fails.
    const auto size = ::listxattr(file.c_str(), names.data(), names.size());
    EXPECT_NE(
        std::string_view(names.data(), size_t(std::max<ssize_t>(size, 0))).find("user.org.quorvel.Quorvel.filter"),
        std::string_view::npos);

    removeExtendedAttribute("org.quorvel.Quorvel.filter", file.c_str());
    try {
        (void)getExtendedAttribute("org.quorvel.Quorvel.filter", file.c_str());
        // Reached only if the read above did not throw.
        FAIL() << "expected a missing attribute";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.code(), ENODATA);
        EXPECT_STREQ(error.what(), std::strerror(ENODATA));
    }
    EXPECT_THROW(removeExtendedAttribute("org.quorvel.Quorvel.filter", file.c_str()), PosixError);
    EXPECT_THROW((void)getExtendedAttribute("x", path("missing").c_str()), PosixError);
}

} // namespace
} // namespace quorvel
