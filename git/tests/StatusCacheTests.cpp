// What a repository handle keeps from one status to the next (the parsed index, the hashes of files by their stat
// data) never answers for a file or an index that changed since, however the change hides in the time stamps.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "git/Repository.hpp"
#include "git/detail/IndexCache.hpp"
#include "git/detail/IndexFile.hpp"
#include "git/detail/IndexStamp.hpp"
#include "git/detail/Native.hpp"
#include "git/detail/WholeIndexReader.hpp"
#include "git/detail/WorkingTreeStatus.hpp"
#include "git/tests/StatusRows.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::git {
namespace {

namespace fs = std::filesystem;
using testing::gitRows;
using testing::inGitForm;
using testing::rows;
using testing::TemporaryRepository;

struct stat statOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

/// Puts the modification time back to what `before` holds, as a change within one tick of a coarse clock leaves
/// it; only the change time still moves.
void restoreModified(const fs::path& path, const struct stat& before) {
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

struct HiddenChange {
    std::string name;
    std::function<void(const TemporaryRepository&)> change; ///< after a first status
    std::vector<std::string> expected;
};

TEST(StatusCacheTest, ARepeatedStatusSeesChangesTheTimeStampsHide) {
    const std::vector<HiddenChange> cases{
        {"the index rewritten by git add within the tick of the last status, with the same size",
         [](const auto& repo) {
             const auto index = repo.root() / ".git/index";
             const auto before = statOf(index);
             repo.write("b.glyph", "glyph B\n");
             repo.git("add b.glyph");
             ASSERT_EQ(statOf(index).st_size, before.st_size);
             restoreModified(index, before);
         },
         {"M  b.glyph"}},
        {"the index rewritten in place, same file, size and modification time",
         [](const auto& repo) {
             const auto index = repo.root() / ".git/index";
             const auto kept = repo.root() / ".git/kept-index";
             const auto before = statOf(index);
             fs::create_hard_link(index, kept); // keeps the first index's file for the new content
             repo.write("b.glyph", "glyph B\n");
             repo.git("add b.glyph");
             const auto content = repo.read(".git/index");
             repo.write(".git/kept-index", content);
             fs::rename(kept, index);
             ASSERT_EQ(statOf(index).st_ino, before.st_ino);
             restoreModified(index, before);
         },
         {"M  b.glyph"}},
        {"a file rewritten with the same size and modification time",
         [](const auto& repo) {
             const auto before = statOf(repo.root() / "b.glyph");
             repo.write("b.glyph", "glyph B\n");
             restoreModified(repo.root() / "b.glyph", before);
         },
         {" M b.glyph"}},
        {"a file replaced by a copy of the same size and time",
         [](const auto& repo) {
             const auto before = statOf(repo.root() / "b.glyph");
             repo.write("copy.glyph", "glyph C\n");
             restoreModified(repo.root() / "copy.glyph", before);
             fs::rename(repo.root() / "copy.glyph", repo.root() / "b.glyph");
         },
         {" M b.glyph"}},
        {"HEAD moved by another program, the index as it was (the tree it writes is kept, not the comparison)",
         [](const auto& repo) {
             repo.git("update-ref HEAD \"$(git commit-tree \"$(git mktree </dev/null)\" -m empty)\"");
         },
         {"A  a.glyph", "A  b.glyph", "A  keep/c.glyph"}},
        {"a file added to a folder whose modification time is put back",
         [](const auto& repo) {
             const auto before = statOf(repo.root() / "keep");
             repo.write("keep/new.glyph", "new\n");
             restoreModified(repo.root() / "keep", before);
         },
         {" ? keep/new.glyph"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryRepository repo;
        repo.write("a.glyph", "glyph a\n");
        repo.write("b.glyph", "glyph b\n");
        repo.write("keep/c.glyph", "glyph c\n");
        repo.commitAll("base");
        // The index's cached tree of the top folder invalidated, so that staging b.glyph keeps the index's size.
        repo.git("rm -q --cached a.glyph");
        repo.git("add a.glyph");
        const auto repository = Repository::open(repo.path());
        // Twice: whatever the first status leaves behind, the second one uses.
        EXPECT_EQ(rows(repository->status()), std::vector<std::string>{});
        EXPECT_EQ(rows(repository->status()), std::vector<std::string>{});
        test.change(repo);
        EXPECT_EQ(rows(repository->status()), test.expected);
        EXPECT_EQ(gitRows(repo), inGitForm(test.expected));
    }
}

/// a.glyph committed, its index's cached tree invalidated so that staging a change of the same size keeps the
/// index's size.
void commitOneFileStagingKeepsTheSizeOf(const TemporaryRepository& repo) {
    repo.write("a.glyph", "glyph a\n");
    repo.commitAll("base");
    repo.git("rm -q --cached a.glyph");
    repo.git("add a.glyph");
}

TEST(StatusCacheTest, TheIndexIsParsedAgainOnlyWhenItsChecksumDiffers) {
    TemporaryRepository repo;
    commitOneFileStagingKeepsTheSizeOf(repo);
    const auto repository = Repository::open(repo.path());
    detail::IndexCache cache;
    detail::WorkingTreeHashes hashes;
    const auto pass = [&] {
        return detail::workingTreeStatus(detail::native<detail::RepositoryTag>(repository->handle()), hashes,
                                         {.indexCache = &cache});
    };
    ASSERT_TRUE(pass());
    const auto indexPath = repo.root() / ".git/index";
    const auto open = [&] { return ::open(indexPath.c_str(), O_RDONLY | O_CLOEXEC); };
    const int first = open();
    const auto info = statOf(indexPath);
    const auto kept = cache.find(first, info);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->entries.size(), 1u);
    EXPECT_EQ(cache.find(first, info), kept); // nothing read again
    close(first);

    // Another content of the same size under the very same stat data (as a rewrite in place within one tick
    // leaves it): the checksum tells them apart.
    repo.write("a.glyph", "glyph A\n");
    repo.git("add a.glyph");
    const int second = open();
    ASSERT_EQ(statOf(indexPath).st_size, info.st_size);
    EXPECT_FALSE(cache.find(second, info));
    const auto again = pass();
    ASSERT_TRUE(again);
    ASSERT_EQ(again->entries.size(), 1u);
    EXPECT_EQ(again->entries[0].status.rawValue, StatusList::EntryFlags::indexModified);
    const auto fresh = cache.find(second, statOf(indexPath));
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, kept);
    close(second);
}

// An index replaced by another of the same size, under the very same stat data (a new file taking the inode
// number the old one freed, within one tick of the clock): what the status and the form check keep between
// calls tells the two apart by the checksum.
TEST(StatusCacheTest, AnIndexReplacedByOneOfTheSameSizeAndTimesIsAnotherIndex) {
    TemporaryRepository repo;
    commitOneFileStagingKeepsTheSizeOf(repo);
    const auto indexPath = repo.root() / ".git/index";
    const auto info = statOf(indexPath);
    const int first = ::open(indexPath.c_str(), O_RDONLY | O_CLOEXEC);
    repo.write("a.glyph", "glyph A\n");
    repo.git("add a.glyph");
    const int second = ::open(indexPath.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(statOf(indexPath).st_size, info.st_size);
    EXPECT_EQ(detail::IndexStamp::of(first, info), detail::IndexStamp::of(first, info));
    EXPECT_FALSE(detail::IndexStamp::of(first, info) == detail::IndexStamp::of(second, info));
    close(first);
    close(second);
}

// Learning whether libgit2 can read the index itself parses an ordinary index for the status that follows too.
TEST(StatusCacheTest, AnOrdinaryIndexReadForItsFormIsNotParsedAgainByTheStatus) {
    struct Form {
        std::string name;
        std::string command;
        std::optional<std::string> unsupported;
    };
    const std::vector<Form> cases{
        {"an ordinary index", "", std::nullopt},
        {"a split index", "update-index --split-index", "split index"},
        {"a sparse index", "sparse-checkout init --cone --sparse-index", "sparse index"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryRepository repo;
        repo.write("a.glyph", "glyph a\n");
        repo.write("keep/c.glyph", "glyph c\n");
        repo.commitAll("base");
        if (!test.command.empty()) {
            repo.git(test.command);
        }
        repo.write("a.glyph", "glyph A\n");
        const auto repository = Repository::open(repo.path());
        auto* handle = detail::native<detail::RepositoryTag>(repository->handle());
        detail::IndexCache cache;
        detail::WholeIndexReader reader(cache);
        const auto& form = reader.update(handle);
        EXPECT_EQ(form ? std::optional(form->form) : std::nullopt, test.unsupported);

        const auto indexPath = repo.root() / ".git/index";
        const int fd = ::open(indexPath.c_str(), O_RDONLY | O_CLOEXEC);
        const auto kept = cache.find(fd, statOf(indexPath));
        EXPECT_EQ(kept != nullptr, !test.unsupported); // a split or sparse index is put together anew each time
        detail::WorkingTreeHashes hashes;
        const auto pass = detail::workingTreeStatus(handle, hashes, {.indexCache = &cache});
        ASSERT_TRUE(pass);
        ASSERT_EQ(pass->entries.size(), 1u);
        EXPECT_EQ(pass->entries[0].y->fileX.path.string(), "a.glyph");
        EXPECT_EQ(pass->entries[0].status.rawValue, StatusList::EntryFlags::workingTreeModified);
        EXPECT_EQ(cache.find(fd, statOf(indexPath)), kept); // the status parsed nothing again
        close(fd);
    }
}

// The racy-folder rule, by the times it compares: a listing read within the window of the folder's modification or
// change time is not kept, since a name added later in the same clock tick would leave those times as they are.
TEST(StatusCacheTest, AFolderListingIsKeptOnlyWhenTheFolderHadSettledBeforeItsListing) {
    TemporaryRepository repo;
    repo.write("keep/c.glyph", "glyph c\n");
    repo.commitAll("base");
    const auto indexPath = repo.root() / ".git/index";
    const auto bytes = repo.read(".git/index");
    const auto indexInfo = statOf(indexPath);
    auto parsed = detail::IndexFile::parse(bytes);
    ASSERT_TRUE(parsed);
    const auto index = std::make_shared<const detail::IndexFile>(*std::move(parsed));

    constexpr long millisecond = 1'000'000;
    struct Times {
        std::string name;
        timespec modified;
        timespec changed;
        timespec readAt;
        bool kept;
    };
    const std::vector<Times> cases{
        {"fine times, read 50 ms after the change",
         {1000, 500 * millisecond},
         {1000, 500 * millisecond},
         {1000, 550 * millisecond},
         false},
        {"fine times, read 150 ms after the change",
         {1000, 500 * millisecond},
         {1000, 500 * millisecond},
         {1000, 650 * millisecond},
         true},
        {"fine times, the change time within the window",
         {990, 0},
         {1000, 500 * millisecond},
         {1000, 550 * millisecond},
         false},
        {"whole seconds (a coarse clock), read 2 s later", {1000, 0}, {1000, 0}, {1002, 0}, false},
        {"whole seconds (a coarse clock), read 4 s later", {1000, 0}, {1000, 0}, {1004, 0}, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        detail::IndexCache cache(std::chrono::seconds(3), std::chrono::milliseconds(100));
        cache.remember(indexInfo, bytes, index);
        auto folder = statOf(repo.root() / "keep");
        folder.st_mtim = test.modified;
        folder.st_ctim = test.changed;
        detail::IndexCache::Listing listing;
        listing.names.push_back({"new.glyph", DT_REG});
        cache.rememberListing(*index, "keep", folder, test.readAt, listing);
        const auto kept = cache.listing(*index, "keep", folder);
        EXPECT_EQ(kept.has_value(), test.kept);
        if (kept) {
            ASSERT_EQ(kept->names.size(), 1u);
            EXPECT_EQ(kept->names[0].name, "new.glyph");
        }
    }
}

TEST(StatusCacheTest, AKeptListingIsReadAgainOnceANameIsAddedThoughTheModificationTimeIsPutBack) {
    TemporaryRepository repo;
    repo.write("keep/c.glyph", "glyph c\n");
    repo.commitAll("base");
    repo.write("keep/old.glyph", "untracked\n");
    const auto repository = Repository::open(repo.path());
    auto* handle = detail::native<detail::RepositoryTag>(repository->handle());
    detail::WorkingTreeHashes hashes;
    const auto untracked = [&](detail::IndexCache& cache) {
        std::vector<std::string> paths;
        const auto pass = detail::workingTreeStatus(handle, hashes, {.indexCache = &cache});
        EXPECT_TRUE(pass && pass->complete());
        for (const auto& entry : pass ? pass->entries : std::vector<StatusList::Entry>{}) {
            paths.push_back(entry.y->fileY.path.string());
        }
        return paths;
    };
    const auto folder = repo.root() / "keep";
    const auto listed = [&](const detail::IndexCache& cache) {
        const int fd = ::open((repo.root() / ".git/index").c_str(), O_RDONLY | O_CLOEXEC);
        const auto index = cache.find(fd, statOf(repo.root() / ".git/index"));
        close(fd);
        return index && cache.listing(*index, "keep", statOf(folder)).has_value();
    };

    // Settled (no window): kept, and listed again once a name is added, the modification time put back.
    detail::IndexCache settled(std::chrono::nanoseconds(0), std::chrono::nanoseconds(0));
    EXPECT_EQ(untracked(settled), std::vector<std::string>{"keep/old.glyph"});
    EXPECT_TRUE(listed(settled));
    const auto before = statOf(folder);
    repo.write("keep/new.glyph", "untracked\n");
    restoreModified(folder, before);
    EXPECT_EQ(untracked(settled), (std::vector<std::string>{"keep/new.glyph", "keep/old.glyph"}));
}

} // namespace
} // namespace quorvel::git
