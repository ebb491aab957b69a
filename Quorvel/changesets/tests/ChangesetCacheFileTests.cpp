/*
 * Exercises the cache files of changesets on a real file system: how a path follows from a
 * changeset id, how a write replaces a file, and how reads and writes answer when a folder is
 * closed or a path is not a regular file. Each test works in a folder of its own, which is removed
 * when the test ends, even after a failed assertion.
 */
#include "Quorvel/changesets/ChangesetCacheFile.hpp"

#include "testing/PipeInPlace.hpp"
#include "testing/TemporaryRepository.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

struct ScratchFolder {
    fs::path root = git::testing::makeTemporaryFolder("quorvel-changesets-");
    ~ScratchFolder() {
        std::error_code ec;
        // A test takes the write permission from the root, and without it the entries could not be
        // deleted. The error_code overloads keep the destructor from throwing.
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }
    AbsoluteFilePath path() const { return *AbsoluteFilePath::raw(root.string()); }
};

FontChangeset::ID exampleID() {
    return {*git::OID::parseFull("0123456789abcdef0123456789abcdef01234567"),
            *RelativeFilePath::fromRelativeComponents({"Fonts", "Sans.glyphs"})};
}

TEST(ChangesetCacheFile, PathFollowsFromTheIdAlone) {
    const ScratchFolder caches;
    const auto path = ChangesetCacheFile::path(exampleID(), caches.path());
    // The 40 digits of the id's digest are split into a folder of 2 and a file name of 38. Fixed
    // digits are expected here, so a change to what is hashed, which would leave existing files
    // unfound, fails this test.
    EXPECT_EQ(path.string(), caches.root.string() + "/Changesets/14/849c8093d121592816c06c1c8f559a86d01829");
    // Asking for a path must not create folders.
    EXPECT_FALSE(fs::exists(caches.root / "Changesets"));
    EXPECT_EQ(ChangesetCacheFile::path(exampleID(), caches.path()), path);

    // Precomposed and decomposed spellings of a path are stored alike, so they share one file.
    const FontChangeset::ID composed{exampleID().commitOID,
                                     *RelativeFilePath::precomposing("Fonts/Caf\xC3\xA9.glyphs")};
    // The bytes C3 A9 are the single code point U+00E9, while "e" with CC 81 is a letter plus the
    // combining accent U+0301. Hashed as they stand, the two would give different digests.
    const FontChangeset::ID decomposed{exampleID().commitOID,
                                       *RelativeFilePath::precomposing("Fonts/Cafe\xCC\x81.glyphs")};
    EXPECT_EQ(ChangesetCacheFile::path(composed, caches.path()), ChangesetCacheFile::path(decomposed, caches.path()));

    const auto isLowerHex = [](std::string_view text) {
        return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
    };
    // Without a folder argument the location depends on the environment, so only the last three
    // components are checked.
    const auto inPluginCaches = ChangesetCacheFile::path(composed);
    const auto file = std::string(*inPluginCaches.lastComponent());
    const auto folder = std::string(*inPluginCaches.removingLastComponent().lastComponent());
    EXPECT_EQ(file.size(), 38u);
    EXPECT_EQ(folder.size(), 2u);
    EXPECT_TRUE(isLowerHex(file) && isLowerHex(folder));
    EXPECT_EQ(inPluginCaches.removingLastComponent().removingLastComponent().lastComponent(), "Changesets");
}

TEST(ChangesetCacheFile, WritesReplaceInOneStepAndLeaveNoTemporaryFile) {
    const ScratchFolder caches;
    const auto path = ChangesetCacheFile::path(exampleID(), caches.path());
    EXPECT_EQ(ChangesetCacheFile::read(path), std::nullopt);

    const std::vector<std::uint8_t> first{0x01, 0x47, 'a', 0, 0x80, 0x2E};
    ChangesetCacheFile::write(path, first);
    EXPECT_EQ(ChangesetCacheFile::read(path), first);
    const std::vector<std::uint8_t> second{0x01};
    ChangesetCacheFile::write(path, second);
    EXPECT_EQ(ChangesetCacheFile::read(path), second);
    const auto folder = fs::path(path.string()).parent_path();
    // After two writes the folder holds one entry; a temporary file left beside it would make the
    // count 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    ChangesetCacheFile::remove(path);
    EXPECT_EQ(ChangesetCacheFile::read(path), std::nullopt);
}

TEST(ChangesetCacheFile, AFolderThatCannotBeWrittenFailsTheWriteAndKeepsTheOldFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    const ScratchFolder caches;
    const auto path = ChangesetCacheFile::path(exampleID(), caches.path());
    const std::vector<std::uint8_t> old{0x01};
    ChangesetCacheFile::write(path, old);
    const auto folder = fs::path(path.string()).parent_path();
    // Read and execute permission without write still lets files be opened, but no entry can be
    // created or renamed in the folder.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(ChangesetCacheFile::write(path, std::vector<std::uint8_t>{0x01, 0x47}), fs::filesystem_error);
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(ChangesetCacheFile::read(path), old);

    fs::permissions(caches.root, fs::perms::owner_read | fs::perms::owner_exec);
    const FontChangeset::ID other{exampleID().commitOID, *RelativeFilePath::fromRelativeComponents({"B.glyphs"})};
    EXPECT_THROW(ChangesetCacheFile::write(ChangesetCacheFile::path(other, caches.path()), old), fs::filesystem_error);
}

TEST(ChangesetCacheFile, ReadsOnlyRegularFiles) {
    const ScratchFolder caches;
    fs::create_directories(caches.root / "folder");
    EXPECT_EQ(ChangesetCacheFile::read(*AbsoluteFilePath::raw((caches.root / "folder").string())), std::nullopt);
    std::ofstream(caches.root / "target") << "x";
    // The link's target is a regular file, so an empty answer shows that the link itself is judged
    // and not followed.
    fs::create_symlink(caches.root / "target", caches.root / "link");
    EXPECT_EQ(ChangesetCacheFile::read(*AbsoluteFilePath::raw((caches.root / "link").string())), std::nullopt);
    // Opening a pipe for reading normally blocks until a writer appears, so a read that opened it
    // like a regular file could hang.
    const testing::PipeInPlace pipe(caches.root / "pipe");
    EXPECT_EQ(testing::PipeInPlace::callReleasing(
                  pipe.path(), [&] { return ChangesetCacheFile::read(*AbsoluteFilePath::raw(pipe.path().string())); }),
              std::nullopt);
}

} // namespace
} // namespace quorvel
