// The Git settings and names that once handed the whole status to libgit2 (core.symlinks=false, a submodule
// taken out of the index, a ".GIT" in another case, rename settings, working-tree renames asked for): row by row
// against `git status --porcelain=v1 -uall`, Stage All and a commit against `git add -A` and `git commit`, and
// answered by the own pass.

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "git/Error.hpp"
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

// The four files have the same length but differ in one letter, so an exact rename has a single
// possible source. The link's blob is its target text, 13 bytes.
void commitGlyphs(const TemporaryRepository& repo) {
    repo.write("glyphs/b.glif", "glyph b\n");
    repo.write("glyphs/c.txt", "glyph c\n");
    repo.write("other/o.glif", "glyph o\n");
    repo.write("other/p.glif", "glyph p\n");
    std::filesystem::create_symlink("glyphs/b.glif", repo.root() / "link.glif");
    repo.commitAll("one");
}

/// A link checked out where links are not made: a regular file holding the link's target.
void linkAsFile(const TemporaryRepository& repo, const std::string& path, const std::string& target) {
    // Removed first, because opening the path for writing would follow the link and change the
    // file it points to.
    repo.remove(path);
    repo.write(path, target);
}

void noLinks(const TemporaryRepository& repo) {
    repo.git("config core.symlinks false");
    // No newline after the target: a link's blob has none, so with one the file would count as
    // modified.
    linkAsFile(repo, "link.glif", "glyphs/b.glif");
}

// The inner commit has to come before the outer `git add`, which records the nested repository's
// current commit as the entry.
void commitASubmoduleAt(const TemporaryRepository& repo, const std::string& path) {
    repo.write(path + "/s.glif", "inner\n");
    repo.git("-C " + path + " init -q");
    repo.git("-C " + path + " add s.glif");
    repo.git("-C " + path + " commit -q -m inner");
    repo.git("add " + path);
    repo.git("commit -q -m submodule");
}

// asGit asks for equal trees. refusedAsByGit asks that Git commits nothing and that our staging
// throws. notCompared checks the rows and ignores the tree Git made.
enum class Commit { asGit, refusedAsByGit, notCompared };

// `expected` serves twice: as it stands for our rows, and through inGitForm() for Git's.
struct Case {
    std::string name;
    std::function<void(const TemporaryRepository&)> change; ///< after the first commit
    std::vector<std::string> expected;                      ///< our rows, sorted
    Commit commit = Commit::asGit;
    std::string addOptions = {}; ///< of `git add -A`, to give what Stage All gives
};

/// Asserts that the own pass answered every path (none here is conflicted or a submodule).
void expectTheOwnPass(const Repository& repository) {
    detail::WorkingTreeHashes hashes;
    const auto pass = detail::workingTreeStatus(detail::native<detail::RepositoryTag>(repository.handle()), hashes, {});
    // Fails both when the pass gives no answer and when it leaves paths open.
    EXPECT_TRUE(pass && pass->complete()) << "libgit2 answered";
}

// Each case gets a fresh repository with the base commit and its change. The rows are compared
// first, while nothing is staged by us, then the commits.
void expectGitsAnswers(const std::vector<Case>& cases) {
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryRepository repo;
        commitGlyphs(repo);
        test.change(repo);
        const auto repository = Repository::open(repo.path());
        ASSERT_TRUE(repository);
        expectTheOwnPass(*repository);
        EXPECT_EQ(rows(repository->status()), test.expected);
        // Holds the expectation itself against Git, so a row written wrongly in a case can't pass
        // just because ours agrees.
        EXPECT_EQ(gitRows(repo), inGitForm(test.expected));
        const TemporaryRepository copy(false);
        // Taken before our own Stage All: the copy is made of the Git folder, which that commit
        // would change.
        const auto theirs = gitAddAllAndCommit(repo, copy, test.addOptions);
        if (test.commit == Commit::asGit) {
            // Where a case leaves nothing to commit, both sides are empty: `git commit` fails in
            // the copy, and ours makes no commit.
            EXPECT_EQ(stageAllAndCommit(*repository), theirs);
        } else if (test.commit == Commit::refusedAsByGit) {
            EXPECT_EQ(theirs, "");
            EXPECT_THROW(stageAllAndCommit(*repository), Error);
        }
    }
}

TEST(StatusSettingsTest, WithoutLinksALinkHeldAsAFileIsComparedAsGitComparesIt) {
    expectGitsAnswers({
        {"a link held as a file with its target, and one whose text changed", noLinks, {}},
        {"the text of a link held as a file changed: modified, staged as a link",
         [](const auto& repo) {
             noLinks(repo);
             // 12 bytes instead of 13. The row is M and not T, because without links a regular
             // file at a link's path keeps the entry's type.
             linkAsFile(repo, "link.glif", "glyphs/c.txt");
         },
         {" M link.glif"}},
        {"a real link beside a link held as a file",
         [](const auto& repo) {
             noLinks(repo);
             repo.remove("glyphs/b.glif");
             // The setting excuses a file standing for a link, not the reverse: a real link where
             // a regular file is tracked is still a change of type. link.glif, held as a file,
             // gives no row beside it.
             std::filesystem::create_symlink("c.txt", repo.root() / "glyphs/b.glif");
         },
         {" T glyphs/b.glif"}},
        {"files outside a sparse checkout",
         [](const auto& repo) {
             noLinks(repo);
             // Takes the two files of other/ off the disk and marks them skip-worktree, so their
             // absence gives no row.
             repo.git("sparse-checkout set --no-cone /glyphs/ /link.glif");
         },
         {},
         Commit::asGit,
         "--sparse"},
        {"a skip-worktree file with a staged change, gone",
         [](const auto& repo) {
             noLinks(repo);
             repo.write("other/o.glif", "glyph o, staged\n");
             repo.git("add other/o.glif");
             // Comes after the staging. Without the mark the missing file would also show as
             // deleted in the second column. With it that column is blank, so Stage All passes the
             // row over and commits the staged content.
             repo.git("update-index --skip-worktree other/o.glif");
             repo.remove("other/o.glif");
         },
         {"M  other/o.glif"}},
        {"a file let in again below a folder's ignore file",
         [](const auto& repo) {
             noLinks(repo);
             repo.write(".gitignore", "*.ttf\n");
             // The ignore file nearer to the path wins: Final.ttf is let in again, while Other.ttf
             // still falls under the "*.ttf" from the top.
             repo.write("fonts/.gitignore", "!Final.ttf\n");
             repo.write("fonts/Final.ttf", "final\n");
             repo.write("fonts/Other.ttf", "other\n");
         },
         {" ? .gitignore", " ? fonts/.gitignore", " ? fonts/Final.ttf"}},
        {"everything at the top ignored, then names starting with f let in",
         [](const auto& repo) {
             noLinks(repo);
             repo.write(".gitignore", "/*\n!f*\n");
             repo.write("new.glif", "ignored\n");
             repo.write("f1.txt", "shown\n");
         },
         {" ? f1.txt"}},
        {"a staged addition marked assume-unchanged",
         [](const auto& repo) {
             noLinks(repo);
             repo.write("assumed.glif", "assumed\n");
             repo.git("add assumed.glif");
             // The A comes from comparing the index with HEAD. The mark concerns just the
             // comparison with the working tree.
             repo.git("update-index --assume-unchanged assumed.glif");
         },
         {"A  assumed.glif"}},
        {"an entry only intended to be added",
         [](const auto& repo) {
             noLinks(repo);
             repo.write("intended.glif", "intended\n");
             // Records the path without its content, so the first column stays blank and the A
             // stands in the second. Stage All then has the file to add.
             repo.git("add -N intended.glif");
         },
         {" A intended.glif"}},
        {"a case-only rename under core.ignorecase",
         [](const auto& repo) {
             noLinks(repo);
             repo.git("config core.ignorecase true");
             // The old name is gone from a case-sensitive disk, hence the deletion. The new one
             // matches the index entry when case is ignored, so it isn't listed as untracked.
             std::filesystem::rename(repo.root() / "glyphs/c.txt", repo.root() / "glyphs/C.txt");
         },
         {" D glyphs/c.txt"}},
    });
}

TEST(StatusSettingsTest, LinksTurnedOffWhileTheRepositoryIsOpenStageALinkHeldAsAFileAsALink) {
    TemporaryRepository repo;
    commitGlyphs(repo);
    const auto repository = Repository::open(repo.path());
    ASSERT_TRUE(repository);
    (void)repository->index(); // read once, with links
    // The setting changes under the open repository. Both the status and the staging below have to
    // go by the new value, not by the one in force when the index was first read.
    noLinks(repo);
    linkAsFile(repo, "link.glif", "glyphs/c.txt");
    EXPECT_EQ(rows(repository->status()), std::vector<std::string>{" M link.glif"});
    const TemporaryRepository copy(false);
    EXPECT_EQ(stageAllAndCommit(*repository), gitAddAllAndCommit(repo, copy));
}

TEST(StatusSettingsTest, WithoutLinksALinkRewrittenAtItsTimeAndSizeIsStagedAsGitStagesIt) {
    // The file has the link's time and size: only its inode tells Git, in the repository itself, that it changed.
    TemporaryRepository repo;
    repo.write("glyphs/b.glif", "glyph b\n");
    std::filesystem::create_symlink("glyphs/b.glif", repo.root() / "link.glif");
    // A time long before the index is written. An entry as recent as the index would be read
    // again, and the change found that way.
    const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    // Sets the time of the link itself, not of its target, and before the commit, so that the
    // index records it.
    ASSERT_EQ(utimensat(AT_FDCWD, (repo.root() / "link.glif").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    repo.commitAll("one");
    repo.git("config core.symlinks false");
    // Written beside the link and moved over it, so that it cannot take the link's inode number.
    repo.write("link.new", "glyphs/x.glif");
    std::filesystem::rename(repo.root() / "link.new", repo.root() / "link.glif");
    // "glyphs/x.glif" is as long as "glyphs/b.glif", 13 bytes, so after this both size and time
    // equal those in the index entry.
    ASSERT_EQ(utimensat(AT_FDCWD, (repo.root() / "link.glif").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    const auto repository = Repository::open(repo.path());
    EXPECT_EQ(rows(repository->status()), std::vector<std::string>{" M link.glif"});
    EXPECT_EQ(gitRows(repo), std::vector<std::string>{" M link.glif"});
    const TemporaryRepository copy(false);
    const auto theirs = gitAddAllAndCommit(repo, copy);
    // Makes sure Git did take the new text. Two trees that both kept the old target would also
    // compare equal below.
    EXPECT_EQ(copy.git("cat-file -p HEAD:link.glif"), "glyphs/x.glif");
    EXPECT_EQ(stageAllAndCommit(*repository), theirs);
}

TEST(StatusSettingsTest, ASubmoduleTakenOutOfTheIndexLeavesEveryOtherPathAsGitHasIt) {
    expectGitsAnswers({
        {"beside a sparse checkout and a skip-worktree file",
         [](const auto& repo) {
             commitASubmoduleAt(repo, "sm");
             repo.git("sparse-checkout set --no-cone /glyphs/ /sm /link.glif");
             repo.git("rm -q --cached sm");
         },
         {"D? sm"},
         Commit::notCompared}, // Git adds the nested repository back as a submodule; staging leaves it out
        {"replaced by a file",
         [](const auto& repo) {
             commitASubmoduleAt(repo, "sm");
             repo.git("rm -q --cached sm");
             repo.remove("sm");
             repo.write("sm", "a file now\n");
             // The index now has a regular file where HEAD has a submodule, so the T stands in the
             // first column. The working tree equals the index, so the second is blank.
             repo.git("add sm");
         },
         {"T  sm"}},
    });
}

TEST(StatusSettingsTest, AGitFolderNameInAnotherCaseIsAnOrdinaryName) {
    expectGitsAnswers({
        {"in a sparse checkout: listed, and staging refused as by Git",
         [](const auto& repo) {
             repo.git("sparse-checkout set --no-cone /glyphs/ /link.glif");
             repo.write(".GIT/x", "x\n");
             // A third spelling beside .git and .GIT, which can exist together only where the file
             // system tells case apart.
             repo.write(".Git", "a file\n");
             repo.write("glyphs/.gIt/y", "y\n");
         },
         {" ? .GIT/x", " ? .Git", " ? glyphs/.gIt/y"},
         Commit::refusedAsByGit},
        {"under core.ignorecase: passed over, as the repository's own folder",
         [](const auto& repo) {
             // Now each spelling counts as .git, file or folder, at any depth. new/ holds nothing
             // else, so it gives no row either.
             repo.git("config core.ignorecase true");
             repo.write(".GIT/x", "x\n");
             repo.write("glyphs/.Git", "a file\n");
             repo.write("new/.gIt/y", "y\n");
         },
         {}},
    });
}

TEST(StatusSettingsTest, SmallerRowsOfTheOwnPass) {
    expectGitsAnswers({
        {"a staged rename of an entry marked assume-unchanged",
         [](const auto& repo) {
             // The mark hides changes in the working tree. The rename lies between HEAD and the
             // index, so it must still be found.
             repo.git("update-index --assume-unchanged other/o.glif");
             repo.git("mv other/o.glif other/moved.glif");
         },
         {"R  other/o.glif -> other/moved.glif"}},
        {"a skip-worktree path outside a sparse checkout that is now a folder",
         [](const auto& repo) {
             repo.git("sparse-checkout set --no-cone /glyphs/ /link.glif");
             // A folder now stands where the index has a file. The entry counts as deleted and the
             // file inside as untracked, while other/p.glif, merely left out by the sparse
             // checkout, gives no row.
             repo.write("other/o.glif/inner.glif", "inner\n");
         },
         {" ? other/o.glif/inner.glif", " D other/o.glif"},
         Commit::asGit,
         "--sparse"},
        {"status.renames=false: a staged rename is a deletion and an addition",
         [](const auto& repo) {
             repo.git("config status.renames false");
             repo.git("mv other/o.glif other/moved.glif");
         },
         {"A  other/moved.glif", "D  other/o.glif"}},
        {"diff.renames=false, which status.renames would override",
         [](const auto& repo) {
             // With status.renames unset, the status falls back to diff.renames, so this alone
             // turns the pairing off.
             repo.git("config diff.renames false");
             repo.git("mv other/o.glif other/moved.glif");
         },
         {"A  other/moved.glif", "D  other/o.glif"}},
        {"diff.renames=false, status.renames=copies",
         [](const auto& repo) {
             repo.git("config diff.renames false");
             // status.renames goes before diff.renames. The value "copies" includes renames, so
             // the pair is found again.
             repo.git("config status.renames copies");
             repo.git("mv other/o.glif other/moved.glif");
         },
         {"R  other/o.glif -> other/moved.glif"}},
    });
}

TEST(StatusSettingsTest, WorkingTreeRenamesArePairedOnTheOwnPassRows) {
    TemporaryRepository repo;
    commitGlyphs(repo);
    repo.git("sparse-checkout set --no-cone /glyphs/ /link.glif");
    repo.write(".gitignore", "*.bak\n");
    // Leaves link.glif pointing at nothing. It gives no row, since a link is compared by its
    // target text and not by what it leads to.
    std::filesystem::rename(repo.root() / "glyphs/b.glif", repo.root() / "glyphs/moved.glif");
    repo.write("glyphs/x.bak", "ignored\n");
    const auto repository = Repository::open(repo.path());
    // The deletion and the untracked file of equal content become one row. The ignored x.bak and
    // the files left out of the checkout take no part.
    const auto renamed = repository->status({.renamesIndexToWorkingTree = true});
    EXPECT_EQ(rows(renamed), (std::vector<std::string>{" ? .gitignore", " R glyphs/b.glif => glyphs/moved.glif"}));
    // The same repository asked without the option: the two halves come back as separate rows, so
    // the choice holds for one call.
    EXPECT_EQ(rows(repository->status()),
              (std::vector<std::string>{" ? .gitignore", " ? glyphs/moved.glif", " D glyphs/b.glif"}));
}

TEST(StatusSettingsTest, NoIndexFileReadsAsAnEmptyIndex) {
    for (const bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "the index file of a repository with commits removed" : "a new repository");
        TemporaryRepository repo;
        if (committed) {
            commitGlyphs(repo);
            // HEAD still has the files but the index has none, so each counts as removed from the
            // index. Those still on disk and not ignored are untracked as well.
            repo.remove(".git/index");
        }
        repo.write(".gitignore", "/*\n!f*\n!glyphs/\n");
        repo.write("new.glif", "ignored\n");
        repo.write("f1.txt", "shown\n");
        repo.write("glyphs/n.glif", "shown\n");
        const auto repository = Repository::open(repo.path());
        ASSERT_TRUE(repository);
        expectTheOwnPass(*repository);
        // Git's output is the expectation here, as the two set-ups give different rows. With
        // commits, glyphs/b.glif is one "D?" row of ours and two of Git's.
        EXPECT_EQ(inGitForm(rows(repository->status())), gitRows(repo));
    }
}

} // namespace
} // namespace quorvel::git
