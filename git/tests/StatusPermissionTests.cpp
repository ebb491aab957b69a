// Files and folders the user may not read, against `git status` and `git add -A` run by the same user. The tests
// run as root here, whom no permission stops: each case runs in a child that drops to the account `nobody`, over
// a repository handed to it.

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git/Error.hpp"
#include "git/Repository.hpp"
#include "git/tests/StatusRows.hpp"
#include "git/tests/Unprivileged.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::git {
namespace {

using testing::asUnprivilegedUser;
using testing::commitASubmodule;
using testing::inGitForm;
using testing::outputOfGit;
using testing::quote;
using testing::rows;
using testing::stopAtAConflict;
using testing::TemporaryRepository;

// Ends the last line with a newline too, so the "--" separator the first test appends starts on a
// line of its own. No lines give an empty text.
std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

/// keep/a.glyph, keep/b.glyph, keep/sub/d.glyph, other/o.glyph and c.glyph, committed.
void commitUnreadableBase(const TemporaryRepository& repo) {
    repo.write("keep/a.glyph", "a\n");
    repo.write("keep/b.glyph", "b\n");
    repo.write("keep/sub/d.glyph", "d\n");
    repo.write("other/o.glyph", "o\n");
    repo.write("c.glyph", "c\n");
    repo.commitAll("base");
}

// ASSERT_EQ returns from this helper alone: a failed chmod is recorded as a failure, but the
// caller goes on with its set-up.
void setFileMode(const TemporaryRepository& repo, const char* path, mode_t mode) {
    ASSERT_EQ(chmod((repo.root() / path).c_str(), mode), 0);
}

/// c.glyph changed unreadably, beside a submodule (which libgit2 answers), after `git <form>` rewrote the index.
std::function<void(const TemporaryRepository&)> inAnotherIndexForm(std::string form) {
    // Holds its own copy of `form`, since the returned function runs long after the parameter is
    // gone.
    return [form](const TemporaryRepository& repo) {
        commitUnreadableBase(repo);
        commitASubmodule(repo);
        // Runs while c.glyph is still as committed, so the rewritten index records the old
        // content. A cone-shaped sparse checkout keeps the files at the top, so c.glyph stays on
        // disk to be changed next.
        repo.git(form);
        repo.write("c.glyph", "x\n"); // the size unchanged: only the content tells
        setFileMode(repo, "c.glyph", 0);
    };
}

// One set-up with the rows it must give. `setUp` runs before the child drops its rights, so it can
// write and change modes freely. `expected` is checked against our rows, and those in turn against
// Git's own output.
struct UnreadableCase {
    std::string name;
    std::function<void(const TemporaryRepository&)> setUp;
    std::vector<std::string> expected; ///< our rows, sorted
    // Passed to our status alone. Asking for working-tree renames also turns off the comparison
    // with Git's rows.
    Repository::StatusOptions options = {};
};

// For each case the child returns one text: our rows, a line "--", then what `git status` prints
// under the same rights. The parent takes it apart and compares.
TEST(StatusPermissionTest, FilesAndFoldersTheUserMayNotReadShowGitsRows) {
    const std::vector<UnreadableCase> cases{
        {"a folder that may not be read or searched",
         [](const auto& repo) {
             commitUnreadableBase(repo);
             // The one row expected. It shows that the status goes on past the closed folder,
             // whose tracked files must be reported neither as deleted nor as changed.
             repo.write("other/o.glyph", "o changed\n");
             setFileMode(repo, "keep", 0);
         },
         {" M other/o.glyph"}},
        {"a folder that may be searched, not listed",
         [](const auto& repo) {
             commitUnreadableBase(repo);
             repo.write("keep/a.glyph", "a changed\n");
             repo.write("keep/new.glyph", "new\n");
             repo.write("keep/sub/new.glyph", "new\n"); // Git does not list below what it cannot list
             repo.remove("keep/b.glyph");
             // Leaves the owner writing and searching but not listing. A name known from the index
             // can still be looked up, so the change of a.glyph and the loss of b.glyph are seen,
             // while new.glyph can't be discovered.
             setFileMode(repo, "keep", 0311);
         },
         {" D keep/b.glyph", " M keep/a.glyph"}},
        {"a changed file that may not be read",
         [](const auto& repo) {
             commitUnreadableBase(repo);
             // Ten bytes instead of two: the size alone proves the change, without reading the
             // file. The untracked new.glyph below needs no reading either, as its name is enough
             // for a row.
             repo.write("c.glyph", "c changed\n");
             setFileMode(repo, "c.glyph", 0);
             repo.write("new.glyph", "new\n");
             setFileMode(repo, "new.glyph", 0);
         },
         {" ? new.glyph", " M c.glyph"}},
        {"files that may not be read, under attributes that filter (a mode change is a change of their stat data)",
         [](const auto& repo) {
             // Written before the base commit, which takes it in, so it gives no row of its own.
             repo.write(".gitattributes", "*.glyph text\n");
             commitUnreadableBase(repo);
             // The content is still as committed, and Git records no permission but the executable
             // one. The row comes from the changed stat data, because a file that can't be read
             // can't be shown to be equal.
             setFileMode(repo, "c.glyph", 0);
             repo.write("other/o.glyph", "o changed\n");
             setFileMode(repo, "other/o.glyph", 0);
         },
         {" M c.glyph", " M other/o.glyph"}},
        {"a changed file that may not be read, beside a conflict (libgit2 is asked about the conflict alone)",
         [](const auto& repo) {
             commitUnreadableBase(repo);
             // The base has keep/a.glyph but no a.glyph at the top, so both branches add that path
             // and the conflict reads AA.
             stopAtAConflict(repo);
             repo.write("c.glyph", "x\n"); // the size unchanged: only the content tells
             setFileMode(repo, "c.glyph", 0);
         },
         {" M c.glyph", "AA a.glyph"}},
        {"a changed file that may not be read, in a split index beside a submodule",
         inAnotherIndexForm("update-index --split-index"),
         {" M c.glyph"}},
        {"a changed file that may not be read, in a sparse index beside a submodule",
         inAnotherIndexForm("sparse-checkout set --cone --sparse-index keep"),
         {" M c.glyph"}},
        {"a changed file that may not be read, beside a working-tree rename asked for (Git pairs none)",
         [](const auto& repo) {
             commitUnreadableBase(repo);
             repo.remove("other/o.glyph");
             // Same content as the file just removed, so the two pair up as an exact rename.
             repo.write("other/moved.glyph", "o\n");
             repo.write("c.glyph", "x\n"); // the size unchanged: only the content tells
             setFileMode(repo, "c.glyph", 0);
         },
         {" M c.glyph", " R other/o.glyph => other/moved.glyph"},
         {.renamesIndexToWorkingTree = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        c.setUp(repo);
        // Opening the repository inside the child makes our reads of it meet the same refusals as
        // Git's.
        const auto answer = asUnprivilegedUser(repo, [&repo, &c] {
            const auto repository = Repository::open(repo.path());
            return joinedLines(rows(repository->status(c.options))) + "--\n" +
                   outputOfGit(repo, "status --porcelain=v1 -uall");
        });
        // Leaves the whole test, with the remaining cases unrun.
        if (!answer) {
            GTEST_SKIP() << "cannot run as an unprivileged user here";
        }
        // Without the separator the text isn't a pair of row lists. It is shown whole as the
        // failure, and the next case still runs.
        const auto split = answer->find("--\n");
        if (split == std::string::npos) {
            ADD_FAILURE() << *answer;
            continue;
        }
        std::vector<std::string> ours;
        std::vector<std::string> git;
        std::istringstream ourLines(answer->substr(0, split));
        for (std::string line; std::getline(ourLines, line);) {
            ours.push_back(line);
        }
        // Skips the three characters of the separator. For " M c.glyph\n--\n M c.glyph\n" `split`
        // is 11, so our part is the first 11 characters and Git's starts at 14.
        std::istringstream gitLines(answer->substr(split + 3));
        for (std::string line; std::getline(gitLines, line);) {
            git.push_back(line);
        }
        // Git lists untracked files after the tracked ones, so its rows need sorting. Ours come
        // sorted from rows(), in byte order: " ?" before " M" before "AA".
        std::sort(git.begin(), git.end());
        EXPECT_EQ(ours, c.expected);
        // With renames asked for, we have one R row where Git has a deletion and an untracked
        // file, so the lists can't be equal.
        if (!c.options.renamesIndexToWorkingTree) {
            EXPECT_EQ(inGitForm(ours), git);
        }
    }
}

// The child tries to stage in several ways and notes each outcome as text, which the parent then
// checks. The first two lines must stay the outcomes of Stage All and addAll(), as the parent
// reads them by position.
TEST(StatusPermissionTest, StagingNeverTakesOutWhatItMayNotLookAtAndRefusesWhatItMayNotRead) {
    TemporaryRepository repo;
    commitUnreadableBase(repo);
    repo.write("other/o.glyph", "o changed\n");
    repo.write("c.glyph", "c changed\n");
    setFileMode(repo, "c.glyph", 0);
    setFileMode(repo, "keep", 0);
    const auto answer = asUnprivilegedUser(repo, [&repo] {
        std::string said;
        const auto repository = Repository::open(repo.path());
        // Stage All, as the working copy decides it from the rows: the unreadable file stops it, in words.
        try {
            testing::stageAllAndCommit(*repository);
            said += "stage all: committed\n";
        } catch (const Error& error) {
            said += std::string("stage all: ") + error.what() + "\n";
        }
        // The addition of every change (a new repository's first version), and the rows staged one by one.
        try {
            // This index is not written: the outcome of addAll() is what counts here.
            auto index = repository->index();
            index.addAll();
            said += "add all: added\n";
        } catch (const Error& error) {
            said += std::string("add all: ") + error.what() + "\n";
        }
        // With c.glyph readable again, the closed folder is the one obstacle left. The addAll()
        // below stands outside any try: it has to pass over keep/ without an error and without
        // dropping its entries.
        setFileMode(repo, "c.glyph", 0644); // the owner's own file
        auto index = repository->index();
        index.addAll();
        index.write();
        // An addition, a removal of a file and a removal of a folder, all below keep/. Each has
        // its own apply and write, so a refusal doesn't stop the next from being tried.
        for (const auto& [path, action] : {std::pair("keep/b.glyph", Index::Action::addBlob()),
                                           std::pair("keep/a.glyph", Index::Action::remove(false)),
                                           std::pair("keep/sub", Index::Action::remove(true))}) {
            try {
                auto again = repository->index();
                again.apply({{*RelativeFilePath::checked(path), action}}, *repository);
                again.write();
                said += std::string(path) + ": staged\n";
            } catch (const Error& error) {
                said += std::string(path) + ": " + error.what() + "\n";
            }
        }
        said += "index:\n" + outputOfGit(repo, "ls-files");
        said += "log:\n" + outputOfGit(repo, "log --format=%s");
        return said;
    });
    if (!answer) {
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    }
    std::istringstream lines(*answer);
    std::string stageAll;
    std::string addAll;
    std::getline(lines, stageAll);
    std::getline(lines, addAll);
    // An attempt that went through left "committed" or "added", which holds neither text, so it
    // fails here too.
    for (const auto& refusal : {stageAll, addAll}) {
        EXPECT_NE(refusal.find("'c.glyph'"), std::string::npos) << refusal;
        EXPECT_NE(refusal.find("Permission denied"), std::string::npos) << refusal;
    }
    // Asked for one by one, what cannot be looked at is refused by name; nothing below the folder left the index.
    EXPECT_NE(answer->find("unable to index file 'keep/b.glyph': Permission denied"), std::string::npos) << *answer;
    EXPECT_NE(answer->find("unable to index file 'keep/a.glyph': Permission denied"), std::string::npos) << *answer;
    // Covers keep/sub, whose own message isn't checked: its d.glyph must still be listed. As the
    // log starts with the newest commit, "base" on its first line shows that no attempt committed.
    EXPECT_NE(
        answer->find("index:\nc.glyph\nkeep/a.glyph\nkeep/b.glyph\nkeep/sub/d.glyph\nother/o.glyph\nlog:\nbase\n"),
        std::string::npos)
        << *answer;
}

// Has no expected value: the tree Git commits from the same state takes that place.
struct StagingCase {
    std::string name;
    std::function<void(const TemporaryRepository&)> setUp;
};

TEST(StatusPermissionTest, StageAllCommitsWhatGitAddAllCommitsBesideWhatTheUserMayNotRead) {
    const std::vector<StagingCase> cases{
        {"a conflict, and a staged change in a folder that may not be read or searched",
         [](const auto& repo) {
             commitUnreadableBase(repo);
             stopAtAConflict(repo);
             // Staged before the folder closes. The commit must keep this content from the index,
             // although the file can no longer be looked at.
             repo.write("keep/b.glyph", "b staged\n");
             repo.git("add keep/b.glyph");
             setFileMode(repo, "keep", 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        c.setUp(repo);
        // The user's own identity: an unprivileged run reads no global configuration.
        repo.git("config user.name 'Test Designer'");
        repo.git("config user.email designer@example.org");
        // Git's commit, by the same user, in a copy taken before.
        const TemporaryRepository copy(false);
        // The "/." takes the folder's content, hidden names included. The copy is made with the
        // parent's rights, so it has to be handed to the child's account before Git can write
        // there.
        ASSERT_EQ(
            std::system(("cp -a " + quote((repo.root() / ".").string()) + " " + quote(copy.root().string()) +
                         " && chown -R " + std::to_string(testing::unprivilegedID) + " " + quote(copy.root().string()))
                            .c_str()),
            0);
        const auto onCopy = testing::onTheCopy(copy);
        // Our commit changes the repository's own Git folder and not the copy's, so Git still
        // starts from the state before it, over the same working tree.
        const auto answer = asUnprivilegedUser(repo, [&repo, &onCopy] {
            std::string said;
            try {
                const auto repository = Repository::open(repo.path());
                said = testing::stageAllAndCommit(*repository);
            } catch (const Error& error) {
                said = std::string("refused: ") + error.what();
            }
            // Just the tree's name gets through. If adding or committing fails, the chain stops
            // and this part is empty, which can't equal the first line with its newline.
            return said + "\n" +
                   outputOfGit(repo, onCopy + " add -A >/dev/null 2>&1 && git " + onCopy +
                                         " commit -q -m copy >/dev/null 2>&1 && git " + onCopy +
                                         " rev-parse 'HEAD^{tree}'");
        });
        // Done before the checks that may leave the test, so the folder is open again on each way
        // out below.
        chmod((repo.root() / "keep").c_str(), 0755);
        if (!answer) {
            GTEST_SKIP() << "cannot run as an unprivileged user here";
        }
        const auto newline = answer->find('\n');
        ASSERT_NE(newline, std::string::npos) << *answer;
        // For "abc\nabc\n" the newline is at 3: "abc" with a newline added is compared with
        // "abc\n". A refusal stands in the first part and so shows up in the failure.
        EXPECT_EQ(answer->substr(0, newline) + "\n", answer->substr(newline + 1));
    }
}

} // namespace
} // namespace quorvel::git
