// The index file as the status's stat pass reads it: entries and cached tree as Git wrote them, in each version,
// and none for bytes cut short anywhere.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "git/Error.hpp"
#include "git/Repository.hpp"
#include "git/detail/IndexFile.hpp"
#include "git/detail/Native.hpp"
#include "git/detail/WholeIndex.hpp"
#include "testing/IndexFileWriter.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::git {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryRepository;

std::string indexBytes(const TemporaryRepository& repo) {
    std::ifstream in(repo.root() / ".git" / "index", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// "<mode> <id> <path>" per entry, as `git ls-files -s` lists them (stage 0 only here).
std::vector<std::string> listedEntries(const detail::IndexFile& index) {
    std::vector<std::string> lines;
    for (const auto& entry : index.entries) {
        std::ostringstream line;
        line << std::oct << entry.mode << std::dec << ' ' << entry.oid << " 0\t" << index.path(entry);
        lines.push_back(line.str());
    }
    return lines;
}

std::vector<std::string> gitListedEntries(const TemporaryRepository& repo) {
    std::istringstream lines(repo.git("ls-files -s"));
    std::vector<std::string> result;
    for (std::string line; std::getline(lines, line);) {
        result.push_back(line);
    }
    return result;
}

TEST(IndexFileTest, ReadsEveryVersionAsGitWroteIt) {
    struct Case {
        std::string name;
        std::string version;
        bool intentToAdd; ///< an extended flag, which makes Git write version 3
    };
    for (const auto& test : std::vector<Case>{{"version 2", "2", false},
                                              {"version 3 with an extended flag", "3", true},
                                              {"version 4, paths sharing their start", "4", false}}) {
        SCOPED_TRACE(test.name);
        TemporaryRepository repo;
        repo.write("Font.glyphspackage/glyphs/a.glyph", "a\n");
        repo.write("Font.glyphspackage/glyphs/a_.glyph", "a_\n");
        repo.write("Font.glyphspackage/fontinfo.plist", "{}\n");
        repo.commitAll();
        repo.git("update-index --index-version " + test.version);
        if (test.intentToAdd) {
            repo.write("later.glyph", "later\n");
            repo.git("add -N later.glyph");
        }
        const auto index = detail::IndexFile::parse(indexBytes(repo));
        ASSERT_TRUE(index);
        EXPECT_FALSE(index->hasRequiredExtension);
        auto listed = listedEntries(*index);
        if (test.intentToAdd) {
            ASSERT_EQ(index->entries.size(), 4u);
            EXPECT_NE(index->entries[3].extendedFlags, 0);
        }
        EXPECT_EQ(listed, gitListedEntries(repo));
        // As the status reads it: the file read whole, the paths of versions 2 and 3 read where they lie in it.
        auto read = detail::readIndexFile((repo.root() / ".git" / "index").string());
        ASSERT_TRUE(read);
        const auto bytes = std::make_shared<const detail::IndexBytes>(*std::move(read));
        const auto inPlace = detail::IndexFile::parse(bytes);
        ASSERT_TRUE(inPlace);
        EXPECT_EQ(inPlace->file() == bytes, test.version != "4");
        EXPECT_EQ(listedEntries(*inPlace), listed);
        for (const auto& entry : inPlace->entries) {
            EXPECT_EQ(inPlace->path(entry).data()[entry.pathLength], '\0'); // a C string for the system calls
        }
        if (!test.intentToAdd) {
            // Committing leaves the cached tree whole: its root is HEAD's tree.
            const auto tree = index->writtenTree();
            ASSERT_TRUE(tree);
            EXPECT_EQ(tree->description(), repo.git("rev-parse HEAD^{tree}").substr(0, 40));
        }
    }
}

TEST(IndexFileTest, BytesCutShortOrMisdeclaredAreRefused) {
    TemporaryRepository repo;
    repo.write("a.glyph", "a\n");
    repo.write("folder/b.glyph", "b\n");
    repo.commitAll();
    const auto bytes = indexBytes(repo);
    ASSERT_TRUE(detail::IndexFile::parse(bytes));
    // Every shorter prefix is read within its bytes (the sanitizers watch) and none passes for the whole.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const auto cut = detail::IndexFile::parse(bytes.substr(0, length));
        EXPECT_TRUE(!cut || cut->entries.size() < 2 || !cut->writtenTree()) << length;
    }
    auto manyEntries = bytes;
    manyEntries[8] = '\x7f'; // an entry count far beyond the bytes
    EXPECT_FALSE(detail::IndexFile::parse(manyEntries));
    auto version = bytes;
    version[7] = '\x05';
    EXPECT_FALSE(detail::IndexFile::parse(version));
    auto checksum = bytes;
    checksum.back() = static_cast<char>(checksum.back() ^ 1);
    EXPECT_FALSE(detail::IndexFile::parse(checksum)) << "a checksum that does not match";
}

// Another program may cut the index short in place (Git never does: it renames a new file over it). Bytes cut
// short between the stat and the read are refused; bytes already read stay whole, as the paths read in place.
TEST(IndexFileTest, AnIndexCutShortInPlaceIsRefusedOrKeptAsRead) {
    TemporaryRepository repo;
    repo.write("a.glyph", "a\n");
    repo.write("folder/b.glyph", "b\n");
    repo.commitAll();
    const auto indexPath = repo.root() / ".git" / "index";
    const auto size = fs::file_size(indexPath);
    auto read = detail::readIndexFile(indexPath.string());
    ASSERT_TRUE(read);
    const auto index = detail::IndexFile::parse(std::make_shared<const detail::IndexBytes>(*std::move(read)));
    ASSERT_TRUE(index && index->file());
    const auto listed = listedEntries(*index);
    const auto repository = Repository::open(repo.path());
    ASSERT_EQ(repository->status().files.size(), 0u);

    const int fd = ::open(indexPath.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat info {};
    ASSERT_EQ(fstat(fd, &info), 0);
    fs::resize_file(indexPath, size / 2);
    EXPECT_FALSE(detail::readIndexFile(fd, info)) << "read short of its stat size";
    ::close(fd);
    try {
        (void)repository->status();
        ADD_FAILURE() << "an index cut short read";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("index"), std::string::npos) << error.what();
    }
    fs::resize_file(indexPath, 0); // a mapping of it would now stop the process where read
    EXPECT_EQ(listedEntries(*index), listed);
}

// The tree is what the entries write, whatever the cached tree says or whether there is one: `git add` drops the
// cached tree of what it changes, libgit2 writes none.
TEST(IndexFileTest, TheTreeIsWhatTheEntriesWrite) {
    TemporaryRepository repo;
    repo.write("Font.glyphspackage/glyphs/a.glyph", "a\n");
    repo.write("Font.glyphspackage/glyphs/a-b.glyph", "a-b\n");
    repo.write("Font.glyphspackage/fontinfo.plist", "{}\n");
    repo.write("Font.glyphspackage-old", "a file sorted beside the folder\n");
    // A folder whose tree object is hashed in several pieces, with a folder inside it after its files.
    for (int i = 0; i < 1000; ++i) {
        repo.write("Font.glyphspackage/glyphs/g" + std::to_string(i) + ".glyph", std::to_string(i) + "\n");
    }
    repo.write("Font.glyphspackage/glyphs/~inner/a.glyph", "inner\n");
    repo.commitAll();
    repo.write("Font.glyphspackage/glyphs/a.glyph", "changed\n");
    repo.write("Font.glyphspackage/glyphs/new.glyph", "new\n");
    repo.git("add -A");
    const auto index = detail::IndexFile::parse(indexBytes(repo));
    ASSERT_TRUE(index);
    const auto tree = index->writtenTree();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->description(), repo.git("write-tree").substr(0, 40));
    EXPECT_NE(tree->description(), repo.git("rev-parse HEAD^{tree}").substr(0, 40));

    repo.write("later.glyph", "later\n");
    repo.git("add -N later.glyph"); // an intent to add has no place in a tree
    const auto withIntent = detail::IndexFile::parse(indexBytes(repo));
    ASSERT_TRUE(withIntent);
    EXPECT_FALSE(withIntent->writtenTree());
}

/// An index of regular-file entries with these paths and the empty blob's id, in `version`, with its checksum.
std::string handMadeIndex(const std::vector<std::string>& paths, int version) {
    testing::IndexFileWriter index(version);
    for (const auto& path : paths) {
        index.add(path);
    }
    return index.bytes();
}

// The hand-made indexes below are what Git reads: paths that strip more than a varint's byte holds, any id and
// mode.
TEST(IndexFileTest, HandMadeIndexesReadInGitAsWritten) {
    const std::string blob = "0123456789abcdef0123456789abcdef01234567";
    for (const int version : {2, 3, 4}) {
        for (const std::size_t length : {1, 127, 128, 200, 16511, 16512}) {
            SCOPED_TRACE(::testing::Message() << "version " << version << ", a path of " << length + 2 << " bytes");
            TemporaryRepository repo;
            const std::string first = "d/" + std::string(length, 'x');
            std::ofstream(repo.root() / ".git" / "index", std::ios::binary | std::ios::trunc)
                << testing::IndexFileWriter(version).add(first).add("d/y", blob, 0100755).bytes();
            EXPECT_EQ(repo.git("ls-files -s"), "100644 " + std::string(testing::IndexFileWriter::emptyBlobID) + " 0\t" +
                                                   first + "\n100755 " + blob + " 0\td/y\n");
        }
    }
}

// libgit2 refuses paths of 4096 bytes and more: they are left to it. A version-4 index whose paths grow by a byte
// per entry took memory in the square of its size; the paths now take what they hold, and no more.
TEST(IndexFileTest, PathsAreBoundedAndTakeNoMoreThanTheirBytes) {
    for (const int version : {2, 4}) {
        SCOPED_TRACE(version);
        const std::string longest = std::string(detail::IndexFile::pathLimit - 1, 'a');
        EXPECT_TRUE(detail::IndexFile::parse(handMadeIndex({longest}, version)));
        EXPECT_FALSE(detail::IndexFile::parse(handMadeIndex({longest + "a"}, version)));
        EXPECT_FALSE(detail::IndexFile::parse(handMadeIndex({"a", longest + "b"}, version)));

        std::vector<std::string> growing;
        std::size_t total = 0;
        for (std::string path = "a"; path.size() < 2000; path += 'a') {
            growing.push_back(path);
            total += path.size();
        }
        const auto handMade = handMadeIndex(growing, version);
        const auto index = detail::IndexFile::parse(handMade);
        ASSERT_TRUE(index);
        ASSERT_EQ(index->entries.size(), growing.size());
        EXPECT_EQ(index->path(index->entries.back()), growing.back());
        // Version 4's entries written out whole: their fields, extended flags and a NUL after each path.
        EXPECT_LE(index->file()->capacity(), version == 4 ? total + growing.size() * 65 : handMade.size());
    }
}

// An entry whose path has 100,000 components (a 200 KB index) overflowed the stack of the status: the status
// now ends with rows or a refusal.
TEST(IndexFileTest, AStatusOverAPathOfAHundredThousandComponentsEnds) {
    TemporaryRepository repo;
    repo.write("a.glyph", "a\n");
    repo.commitAll();
    std::string deep;
    for (int i = 0; i < 100'000; ++i) {
        deep += "a/";
    }
    deep += "b";
    std::ofstream(repo.root() / ".git" / "index", std::ios::binary | std::ios::trunc)
        << handMadeIndex({"a.glyph", deep}, 2);
    const auto repository = Repository::open(repo.path());
    try {
        (void)repository->status();
    } catch (const Error&) {
    }
}

TEST(IndexFileTest, ASplitIndexIsJoinedWithItsSharedIndexAsGitJoinsThem) {
    TemporaryRepository repo;
    repo.write("a.glyph", "a\n");
    repo.write("b.glyph", "b\n");
    repo.write("c.glyph", "c\n");
    repo.write("folder/d.glyph", "d\n");
    repo.commitAll();
    repo.git("update-index --split-index");
    // Replaced, deleted and added entries, all three in the split file's bitmaps and entries.
    repo.write("b.glyph", "b changed\n");
    repo.git("add b.glyph");
    repo.git("rm -q --cached c.glyph");
    repo.write("aa.glyph", "new\n");
    repo.write("folder/e.glyph", "new\n");
    repo.git("add aa.glyph folder/e.glyph");
    const auto bytes = indexBytes(repo);
    const auto split = detail::IndexFile::parse(bytes);
    ASSERT_TRUE(split);
    ASSERT_TRUE(split->link);
    const auto repository = Repository::open(repo.path());
    auto* raw = detail::native<detail::RepositoryTag>(repository->handle());
    const auto whole = detail::wholeIndex(raw, *split);
    ASSERT_TRUE(whole);
    EXPECT_EQ(listedEntries(*whole), gitListedEntries(repo));

    // Any byte of the link (the shared index's id, the bitmaps) changed: joined or refused, within its bytes.
    const auto linkAt = bytes.rfind("link") + 8;
    for (std::size_t at = linkAt; at < linkAt + split->link->size(); ++at) {
        for (const char value : {'\x00', '\x01', '\x7f', '\xff'}) {
            auto changed = bytes;
            changed[at] = value;
            if (const auto parsed = detail::IndexFile::parse(changed)) {
                (void)detail::wholeIndex(raw, *parsed);
            }
        }
    }
}

} // namespace
} // namespace quorvel::git
