// Working-tree hashing for status rows: remembered by stat data, never a zero id for a file that exists.

#include <chrono>
#include <filesystem>
#include <thread>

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
