// Attributes read as Git reads them: a folder's staged `.gitattributes` only when its working file is absent,
// and a `.gitattributes` that is a symbolic link not at all.
// Rows against `git status --porcelain=v1 -uall`, Stage All and a commit against `git add -A` and `git commit`.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "git/Repository.hpp"
#include "git/detail/Native.hpp"
#include "git/detail/WorkingTreeStatus.hpp"
#include "git/tests/StatusRows.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::git {
namespace {

using testing::gitAddAllAndCommit;
using testing::gitRows;
using testing::inGitForm;
using testing::rows;
using testing::stageAllAndCommit;
using testing::TemporaryRepository;

/// Gives the file times other than the index holds, so that the status reads it again.
void moveTimes(const TemporaryRepository& repo, const char* path) {
    const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (repo.root() / path).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

struct AttributesCase {
    std::string name;
    std::function<void(const TemporaryRepository&)> change; ///< after a.glyph and sub/b.glyph, with CRLF, committed
    std::vector<std::string> expected;                      ///< our rows, sorted
};

/// Each case's rows against `git status`, and Stage All + a commit against `git add -A` + `git commit`.
void expectGitsAnswers(const std::vector<AttributesCase>& cases) {
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryRepository repo;
        repo.write("a.glyph", "a\r\nb\r\n");
        repo.write("sub/b.glyph", "a\r\nb\r\n");
        repo.commitAll("base");
        test.change(repo);
        moveTimes(repo, "a.glyph");
        moveTimes(repo, "sub/b.glyph");
        const auto repository = Repository::open(repo.path());
        EXPECT_EQ(rows(repository->status()), test.expected);
        EXPECT_EQ(gitRows(repo), inGitForm(test.expected));
        const TemporaryRepository copy(false);
        EXPECT_EQ(stageAllAndCommit(*repository), gitAddAllAndCommit(repo, copy));
    }
}

TEST(StatusAttributesTest, AStagedAttributesFileCountsOnlyWhereTheWorkingOneIsAbsent) {
    const std::vector<AttributesCase> cases{
        {"`*.glyph text` staged, then taken out of the working file",
         [](const auto& repo) {
             repo.write(".gitattributes", "*.glyph text\n");
             repo.git("add .gitattributes");
             repo.write(".gitattributes", "# none yet\n");
         },
         {"AM .gitattributes"}},
        {"the same at the top, and a folder's staged file whose working file is gone",
         [](const auto& repo) {
             repo.write(".gitattributes", "*.glyph text\n");
             repo.write("sub/.gitattributes", "*.glyph text\n");
             repo.git("add .gitattributes sub/.gitattributes");
             repo.write(".gitattributes", "# none yet\n");
             repo.remove("sub/.gitattributes");
         },
         {" M sub/b.glyph", "AD sub/.gitattributes", "AM .gitattributes"}},
        {"`* text=auto` in the working file only: files staged with CRLF are left alone",
         [](const auto& repo) {
             repo.write(".gitattributes", "*.png binary\n");
             repo.git("add .gitattributes");
             repo.write(".gitattributes", "* text=auto\n");
         },
         {"AM .gitattributes"}},
    };
    expectGitsAnswers(cases);
}

TEST(StatusAttributesTest, AnAttributesFileThatIsALinkIsNotRead) {
    const std::vector<AttributesCase> cases{
        {"a link at the top to `* text`",
         [](const auto& repo) {
             repo.write("rules", "* text\n");
             ASSERT_EQ(symlink("rules", (repo.root() / ".gitattributes").c_str()), 0);
         },
         {" ? .gitattributes", " ? rules"}},
        {"a link in a folder, a plain file at the top",
         [](const auto& repo) {
             repo.write("rules", "* text\n");
             repo.write(".gitattributes", "*.none text\n");
             ASSERT_EQ(symlink("../rules", (repo.root() / "sub/.gitattributes").c_str()), 0);
         },
         {" ? .gitattributes", " ? rules", " ? sub/.gitattributes"}},
        {"a link to rules naming a filter driver, which Git would run",
         [](const auto& repo) {
             repo.git("config filter.upper.clean 'tr a-z A-Z'");
             repo.git("config filter.upper.required true");
             repo.write("rules", "*.glyph filter=upper\n");
             ASSERT_EQ(symlink("rules", (repo.root() / ".gitattributes").c_str()), 0);
             repo.write("a.glyph", "changed\r\n");
         },
         {" ? .gitattributes", " ? rules", " M a.glyph"}},
        {"a staged `* text` whose working file became a link: Git reads the staged one, and `git add -A` the link",
         [](const auto& repo) {
             repo.write("rules", "# nothing\n");
             repo.write(".gitattributes", "* text\n");
             repo.git("add .gitattributes");
             repo.remove(".gitattributes");
             ASSERT_EQ(symlink("rules", (repo.root() / ".gitattributes").c_str()), 0);
         },
         {" ? rules", " M a.glyph", " M sub/b.glyph", "AT .gitattributes"}},
    };
    expectGitsAnswers(cases);
}

TEST(StatusAttributesTest, AFileWhoseStatDataIsCleanKeepsItsBlobUnderNewAttributes) {
    // Git does not read a file whose stat data the index holds: `git add -A` leaves its CRLF blob as it is, though
    // `* text` would store it otherwise (and Git in a copy, whose inodes all differ, does).
    TemporaryRepository repo;
    repo.write("a.glyph", "a\r\nb\r\n");
    moveTimes(repo, "a.glyph"); // long before the index is written: not racily clean
    repo.commitAll("base");
    const auto blob = repo.git("rev-parse HEAD:a.glyph");
    repo.write(".gitattributes", "* text\n");
    const auto repository = Repository::open(repo.path());
    EXPECT_EQ(rows(repository->status()), std::vector<std::string>{" ? .gitattributes"});
    EXPECT_EQ(gitRows(repo), inGitForm({" ? .gitattributes"}));
    const TemporaryRepository copy(false);
    const auto theirs = gitAddAllAndCommit(repo, copy);
    EXPECT_EQ(stageAllAndCommit(*repository), theirs);
    EXPECT_EQ(repo.git("rev-parse HEAD:a.glyph"), blob);
    EXPECT_EQ(copy.git("rev-parse HEAD:a.glyph"), blob);
}

TEST(StatusAttributesTest, ARepeatedStatusHashesAgainWhenTheAttributesChange) {
    TemporaryRepository repo;
    repo.write("a.glyph", "a\r\nb\r\n");
    repo.write("sub/b.glyph", "a\r\nb\r\n");
    repo.commitAll("base");
    repo.write(".gitattributes", "*.png binary\n");
    moveTimes(repo, "a.glyph");
    moveTimes(repo, "sub/b.glyph");
    const auto repository = Repository::open(repo.path());
    auto* handle = detail::native<detail::RepositoryTag>(repository->handle());
    // Every file counts as settled, so that its id is remembered whatever the clock says.
    detail::WorkingTreeHashes hashes(-std::chrono::hours(1), -std::chrono::hours(1));
    const auto modified = [&] {
        const auto pass = detail::workingTreeStatus(handle, hashes, {});
        EXPECT_TRUE(pass);
        std::size_t count = 0;
        for (const auto& entry : pass ? pass->entries : std::vector<StatusList::Entry>{}) {
            count += (entry.status.rawValue & StatusList::EntryFlags::workingTreeModified) != 0 ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(modified(), 0u);
    repo.write(".gitattributes", "* text\n");
    EXPECT_EQ(modified(), 2u);
    EXPECT_EQ(gitRows(repo), inGitForm({" ? .gitattributes", " M a.glyph", " M sub/b.glyph"}));
}

} // namespace
} // namespace quorvel::git
