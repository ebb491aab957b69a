// Working-tree hashing for status rows: remembered by stat data, never a zero id for a file that exists.

#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "git/Error.hpp"
#include "git/Repository.hpp"
#include "git/detail/Native.hpp"
#include "git/detail/WorkingTreeHashes.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::git {
namespace {

using testing::TemporaryRepository;

OID gitHash(const TemporaryRepository& repo, const std::string& path) {
    return *OID::parseFull(repo.git("hash-object " + path).substr(0, 40));
}

TEST(WorkingTreeHashesTest, RemembersUntilTheStatDataChanges) {
    TemporaryRepository repo;
    repo.write("a.glyph", "first\n");
    const auto repository = Repository::open(repo.path());
    auto* raw = detail::native<detail::RepositoryTag>(repository->handle());
    detail::WorkingTreeHashes hashes(std::chrono::nanoseconds(0), std::chrono::nanoseconds(0));

    EXPECT_EQ(hashes.hash(raw, "a.glyph"), gitHash(repo, "a.glyph"));
    EXPECT_EQ(hashes.hash(raw, "a.glyph"), gitHash(repo, "a.glyph"));
    EXPECT_EQ(hashes.readCount(), 1u);
    EXPECT_EQ(hashes.rememberedCount(), 1u);

    // Same size, new content: the change time moves, so the file is read again.
    repo.write("a.glyph", "other\n");
    EXPECT_EQ(hashes.hash(raw, "a.glyph"), gitHash(repo, "a.glyph"));
    EXPECT_EQ(hashes.readCount(), 2u);
}

TEST(WorkingTreeHashesTest, RacilyRecentFilesAreReadEachTime) {
    TemporaryRepository repo;
    repo.write("a.glyph", "fresh\n");
    const auto repository = Repository::open(repo.path());
    auto* raw = detail::native<detail::RepositoryTag>(repository->handle());
    detail::WorkingTreeHashes hashes(std::chrono::hours(1), std::chrono::hours(1));
    hashes.hash(raw, "a.glyph");
    hashes.hash(raw, "a.glyph");
    EXPECT_EQ(hashes.readCount(), 2u);
    EXPECT_EQ(hashes.rememberedCount(), 0u);
}

TEST(WorkingTreeHashesTest, AFileSettledPastAFineClocksTickIsRemembered) {
    // This file system writes times with fractions of a second: a file changed a fifth of a second ago is
    // remembered under the short window, yet stays racy under the long one meant for whole-second clocks.
    TemporaryRepository repo;
    repo.write("a.glyph", "settled\n");
    struct stat info {};
    ASSERT_EQ(stat((repo.root() / "a.glyph").c_str(), &info), 0);
    if (info.st_ctim.tv_nsec == 0) {
        GTEST_SKIP() << "the temporary folder's file system keeps whole seconds";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto repository = Repository::open(repo.path());
    auto* raw = detail::native<detail::RepositoryTag>(repository->handle());
    detail::WorkingTreeHashes fine(std::chrono::hours(1), std::chrono::milliseconds(100));
    detail::WorkingTreeHashes coarse(std::chrono::hours(1), std::chrono::hours(1));
    for (auto* hashes : {&fine, &coarse}) {
        EXPECT_EQ(hashes->hash(raw, "a.glyph"), gitHash(repo, "a.glyph"));
        EXPECT_EQ(hashes->hash(raw, "a.glyph"), gitHash(repo, "a.glyph"));
    }
    EXPECT_EQ(fine.readCount(), 1u);
    EXPECT_EQ(coarse.readCount(), 2u);
}

TEST(WorkingTreeHashesTest, UnreadableFilesAndFilesPastALinkThrowInsteadOfAZeroID) {
    TemporaryRepository repo;
    repo.write("folder/inside.glyph", "x\n");
    // Folders that are symbolic links, to a folder outside the working tree and to one inside it: Git does not
    // look past a link, so neither file is read.
    TemporaryRepository outside;
    outside.write("secret.glyph", "not part of the repository\n");
    std::filesystem::create_symlink(outside.root(), repo.root() / "outside");
    std::filesystem::create_symlink("folder", repo.root() / "linked");
    const auto repository = Repository::open(repo.path());
    auto* raw = detail::native<detail::RepositoryTag>(repository->handle());
    detail::WorkingTreeHashes hashes;
    for (const char* path :
         {"missing.glyph", "folder", "outside/secret.glyph", "linked/inside.glyph", "folder/inside.glyph/x"}) {
        SCOPED_TRACE(path);
        try {
            hashes.hash(raw, path);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            const auto* failure = error.as<Error::Libgit2>();
            ASSERT_NE(failure, nullptr);
            const auto* kind = failure->kind.as<ErrorKind::FileNotFound>();
            ASSERT_NE(kind, nullptr);
            EXPECT_EQ(kind->path.string(), path);
        }
    }
}

// A file Git stores from another working-tree encoding is hashed as `git hash-object` and the status hash it: line
// endings converted even where core.safecrlf would stop `git add` (mixed endings), as for any other file.
TEST(WorkingTreeHashesTest, AFileInAnotherEncodingIsHashedAsGitHashesIt) {
    TemporaryRepository repo;
    repo.git("config core.safecrlf true");
    repo.write(".gitattributes", "*.txt text working-tree-encoding=UTF-16LE\n");
    repo.write("mixed.txt", std::string("a\0\r\0\n\0b\0\n\0", 10));
    const auto repository = Repository::open(repo.path());
    auto* raw = detail::native<detail::RepositoryTag>(repository->handle());
    detail::WorkingTreeHashes hashes(std::chrono::nanoseconds(0), std::chrono::nanoseconds(0));
    EXPECT_EQ(hashes.hash(raw, "mixed.txt"), gitHash(repo, "mixed.txt"));
}

// Git's own names for an encoding with a byte-order mark: Git reads "UTF-16LE-BOM" (in any spelling of "UTF") as
// UTF-16, which the mark orders; other "-BOM" names iconv does not know, and Git stores the bytes as they are. An
// unchanged file whose times moved is no change.
TEST(WorkingTreeHashesTest, EncodingsWithAByteOrderMarkAreReadAsGitReadsThem) {
    const std::string text("\xff\xfe"
                           "a\0\n\0",
                           6);
    for (const char* encoding : {"UTF-16LE-BOM", "utf16le-bom", "UTF-16BE-BOM", "UTF-32LE-BOM"}) {
        SCOPED_TRACE(encoding);
        TemporaryRepository repo;
        repo.write(".gitattributes", std::string("*.txt working-tree-encoding=") + encoding + "\n");
        repo.write("a.txt", text);
        repo.git("add .gitattributes");
        const auto hashed = repo.git("hash-object a.txt"); // after Git's complaint when it cannot convert
        const auto blob = *OID::parseFull(hashed.substr(hashed.size() - 41, 40));
        // `git add` refuses the names iconv does not know: the bytes as they are, as `git status` hashes them.
        const std::string add = "cd " + testing::quote(repo.root().string()) + " && git add a.txt 2>/dev/null";
        if (std::system(add.c_str()) != 0) {
            repo.git("hash-object -w --no-filters a.txt");
            repo.git("update-index --add --cacheinfo 100644," + blob.description() + ",a.txt");
        }
        repo.git("commit -q -m encoded");
        const auto repository = Repository::open(repo.path());
        auto* raw = detail::native<detail::RepositoryTag>(repository->handle());
        detail::WorkingTreeHashes hashes(std::chrono::nanoseconds(0), std::chrono::nanoseconds(0));
        EXPECT_EQ(hashes.hash(raw, "a.txt"), blob);
        const timespec later[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
        ASSERT_EQ(utimensat(AT_FDCWD, (repo.root() / "a.txt").c_str(), later, 0), 0);
        EXPECT_TRUE(repository->status().files.empty());
    }
}

TEST(WorkingTreeHashesTest, StatusKeepsNestedRepositoriesAndHashesChangedFilesOnce) {
    TemporaryRepository repo;
    repo.write("a.glyph", "glyph a\n");
    repo.commitAll("base");
    repo.write("a.glyph", "glyph a, longer now\n");
    repo.write("new.glyph", "untracked\n");
    repo.write("nested/inner.glyph", "inner\n");
    repo.git("-C nested init -q");
    const auto repository = Repository::open(repo.path());
    const auto first = repository->status({.hashUntracked = true});
    ASSERT_EQ(first.files.size(), 3u);
    for (const auto& file : first.files) {
        SCOPED_TRACE(file.path.index().string());
        const auto* iw = std::get_if<StatusSubject<OID>::IW>(&file.oid.value());
        if (file.path.index().string() == "nested") {
            ASSERT_NE(iw, nullptr);
            EXPECT_TRUE(iw->workingTree.isZero()); // a folder has no blob to name
        } else if (iw) {
            EXPECT_EQ(iw->workingTree, gitHash(repo, file.path.index().string()));
        }
    }
    EXPECT_EQ(repository->status({.hashUntracked = true}).files, first.files);
}

} // namespace
} // namespace quorvel::git
