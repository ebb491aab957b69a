// The status of trees and indexes off the common road, row by row against `git status --porcelain=v1 -uall`:
// ignore files that let files in again or hide whole folders, entries Git leaves alone (skip-worktree,
// assume-unchanged, intent-to-add), split and sparse indexes, linked working trees, links and nested
// repositories.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "git/Error.hpp"
#include "git/Repository.hpp"
#include "git/tests/StatusRows.hpp"
#include "testing/PipeInPlace.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::git {
namespace {

using quorvel::testing::PipeInPlace;
using testing::commitASubmodule;
using testing::gitAddAllAndCommit;
using testing::gitMayFail;
using testing::gitRows;
using testing::inGitForm;
using testing::rows;
using testing::stageAllAndCommit;
using testing::stopAtAConflict;
using testing::TemporaryRepository;

// The base of most cases: two files at the top and one in each of two folders. The sparse
// checkouts below leave out "far", "keep" or both, so there are tracked files on either side of
// the border.
void commitFourFiles(const TemporaryRepository& repo) {
    repo.write("a.glyph", "glyph a\nline 2\nline 3\n");
    repo.write("b.glyph", "glyph b\n");
    repo.write("keep/c.glyph", "glyph c\n");
    repo.write("far/d.glyph", "glyph d\n");
    repo.commitAll("base");
}

struct AgreementCase {
    std::string name;
    std::function<void(const TemporaryRepository&)> change; ///< after the base commit
    std::vector<std::string> expected;                      ///< our rows, sorted
    /// Stage All and a commit record what `git add -A` and `git commit` record (Git adds a nested repository as
    /// a submodule, which staging keeps untracked; libgit2 writes no split or sparse index).
    bool commitsAsGit = true;
    /// Options of `git add -A` that give what Stage All gives.
    std::string addOptions = {};
};

// Each case gets a repository of its own, changed before it is opened. The same expected rows are
// held against our status and, put into Git's form, against Git's, so a wrong expectation shows up
// as well as a wrong status. Both are read before the staging step, which changes the index.
void expectAgreement(const std::vector<AgreementCase>& cases) {
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryRepository repo;
        commitFourFiles(repo);
        test.change(repo);
        const auto repository = Repository::open(repo.path());
        ASSERT_TRUE(repository);
        EXPECT_EQ(rows(repository->status()), test.expected);
        EXPECT_EQ(gitRows(repo), inGitForm(test.expected));
        if (test.commitsAsGit) {
            const TemporaryRepository copy(false);
            EXPECT_EQ(stageAllAndCommit(*repository), gitAddAllAndCommit(repo, copy, test.addOptions));
        }
    }
}

TEST(StatusAgreementTest, IgnoreFilesDecideAsGitDecides) {
    expectAgreement({
        {"a nested ignore file lets a file in again",
         [](const auto& repo) {
             // The deeper ignore file has the last word for its own folder: Final.ttf comes back,
             // while Other.ttf stays hidden by the rule at the top.
             repo.write(".gitignore", "*.ttf\n");
             repo.write("fonts/.gitignore", "!Final.ttf\n");
             repo.write("fonts/Final.ttf", "final\n");
             repo.write("fonts/Other.ttf", "other\n");
         },
         {" ? .gitignore", " ? fonts/.gitignore", " ? fonts/Final.ttf"}},
        {"a negation below an ignored tracked folder lets nothing in",
         [](const auto& repo) {
             repo.write(".gitignore", "/*\n!f*\n");
             repo.write("keep/f.txt", "f\n");
             repo.write("keep/g.txt", "g\n");
             repo.write("f2.txt", "f2\n");
         },
         {" ? f2.txt"}},
        {"the top ignore file lets in what info/exclude hides",
         [](const auto& repo) {
             // Rules in a .gitignore outrank those in info/exclude, so the negation works across
             // the two files. other.log has no negation and stays hidden.
             repo.write(".git/info/exclude", "*.log\n");
             repo.write(".gitignore", "!keep.log\n");
             repo.write("keep.log", "kept\n");
             repo.write("other.log", "hidden\n");
         },
         {" ? .gitignore", " ? keep.log"}},
        {"the top ignore file lets in what core.excludesFile hides",
         [](const auto& repo) {
             // Kept inside .git so that the list of patterns does not become an untracked row
             // itself. core.excludesFile ranks below every .gitignore.
             repo.write(".git/global-ignore", "*.log\n");
             repo.git("config core.excludesFile .git/global-ignore");
             repo.write(".gitignore", "!keep.log\n");
             repo.write("keep.log", "kept\n");
             repo.write("other.log", "hidden\n");
         },
         {" ? .gitignore", " ? keep.log"}},
        {"\"/*/\" hides folders, not files",
         [](const auto& repo) {
             // The trailing slash limits the pattern to folders and the leading one to the top
             // level. The tracked keep/c.glyph is not affected, since ignore rules only concern
             // untracked files, but a new file beside it is hidden.
             repo.write(".gitignore", "/*/\n");
             repo.write("new.glyph", "new\n");
             repo.write("sub/s.glyph", "s\n");
             repo.write("keep/new.glyph", "in a tracked folder, hidden\n");
         },
         {" ? .gitignore", " ? new.glyph"}},
        {"\"*/\" hides folders, not files",
         [](const auto& repo) {
             // Without a leading slash the pattern applies at every depth, not only at the top.
             repo.write(".gitignore", "*/\n");
             repo.write("new.glyph", "new\n");
             repo.write("sub/s.glyph", "s\n");
         },
         {" ? .gitignore", " ? new.glyph"}},
        {"\"*/\" with an attributes file, which the status once left to libgit2",
         [](const auto& repo) {
             repo.write(".gitignore", "*/\n");
             repo.write(".gitattributes", "*.glyph text\n");
             repo.write("new.glyph", "new\n");
         },
         {" ? .gitattributes", " ? .gitignore", " ? new.glyph"}},
        {"\"**/\" hides folders, not files",
         [](const auto& repo) {
             repo.write(".gitignore", "**/\n");
             repo.write("new.glyph", "new\n");
             repo.write("sub/s.glyph", "s\n");
         },
         {" ? .gitignore", " ? new.glyph"}},
        {"patterns with folders, double stars, classes and escapes",
         [](const auto& repo) {
             // "**" also stands for no folder, so doc/x.pdf is hidden like doc/a/b/x.pdf. "/build"
             // is tied to the top, so sub/build shows. The escapes keep "#" from starting a
             // comment and the last space from being trimmed. Of "*.o" and "!keep.o" the later one
             // wins for keep.o.
             repo.write(".gitignore", "doc/**/*.pdf\n/build\n[Tt]emp*\n\\#hash\nspace\\ \n*.o\n!keep.o\n");
             repo.write("doc/a/b/x.pdf", "x\n");
             repo.write("doc/x.pdf", "x\n");
             repo.write("doc/x.txt", "x\n");
             repo.write("build/out", "x\n");
             repo.write("sub/build", "x\n");
             repo.write("Temp1", "x\n");
             repo.write("temp2", "x\n");
             repo.write("#hash", "x\n");
             repo.write("space ", "x\n");
             repo.write("a.o", "x\n");
             repo.write("keep.o", "x\n");
         },
         {" ? .gitignore", " ? doc/x.txt", " ? keep.o", " ? sub/build"}},
        {"an ignored untracked folder is not opened, a nested repository is listed as its folder",
         [](const auto& repo) {
             repo.write(".gitignore", "cache/\n");
             // Would let everything in again if it were read. It is not, because the folder around
             // it is already ignored.
             repo.write("cache/.gitignore", "!*\n");
             repo.write("cache/x", "x\n");
             repo.write("tools/inner.glyph", "inner\n");
             // With a .git of its own, the folder becomes a single row and inner.glyph gets none.
             repo.git("-C tools init -q");
         },
         {" ? .gitignore", " ? tools"},
         false},
    });
}

TEST(StatusAgreementTest, EntriesGitLeavesAloneStayAlone) {
    expectAgreement({
        {"intended to be added: new in the working tree alone",
         [](const auto& repo) {
             // `add -N` leaves an entry without content in the index, so n.glyph counts as added
             // in the second column. b.glyph is also in HEAD: taken out of the index it is deleted
             // there, and the intended entry adds it in the working tree, which together gives
             // "DA".
             repo.write("n.glyph", "new glyph\nwith lines\n");
             repo.git("add -N n.glyph");
             repo.git("rm -q --cached b.glyph");
             repo.git("add -N b.glyph");
         },
         {" A n.glyph", "DA b.glyph"}},
        {"assume-unchanged: a new staged file shows, a changed or deleted tracked one does not",
         [](const auto& repo) {
             repo.write("n.glyph", "new\n");
             repo.git("add n.glyph");
             repo.write("a.glyph", "changed\n");
             repo.remove("b.glyph");
             // The flag stops the comparison with the working tree only. The index is still
             // compared with HEAD, so the staged n.glyph shows while the edit of a.glyph and the
             // loss of b.glyph do not. It is set last, since the file must be in the index to
             // carry it.
             repo.git("update-index --assume-unchanged n.glyph a.glyph b.glyph");
         },
         {"A  n.glyph"}},
        {"skip-worktree without a sparse checkout: neither missing nor changed files show",
         [](const auto& repo) {
             // The flag alone has to be enough here, as no sparse checkout is configured. It
             // covers both a file that is gone and one whose content differs.
             repo.git("update-index --skip-worktree a.glyph keep/c.glyph");
             repo.remove("keep");
             repo.write("a.glyph", "changed\n");
         },
         {}},
        {"a sparse checkout: files outside it are no deletions",
         [](const auto& repo) {
             // The patterns take everything and then leave out two folders. Git removes their
             // files from the disk and marks the entries skip-worktree, so their absence must not
             // read as a deletion. The quotes keep the shell from expanding the star.
             repo.git("sparse-checkout set --no-cone '/*' '!/keep/' '!/far/'");
             repo.write("a.glyph", "changed\n");
             repo.write("new.glyph", "new\n");
         },
         {" ? new.glyph", " M a.glyph"}},
        {"a sparse checkout: a file put back outside it is compared, and staged as with --sparse",
         [](const auto& repo) {
             repo.git("sparse-checkout set --no-cone '/*' '!/keep/' '!/far/'");
             // A file that is present is compared although the patterns exclude it. Plain `git
             // add` declines paths outside the sparse checkout, so Git needs "--sparse" to record
             // what Stage All records.
             repo.write("far/d.glyph", "glyph d, put back and changed\n");
             repo.write("far/new.glyph", "new\n");
         },
         {" ? far/new.glyph", " M far/d.glyph"},
         true,
         "--sparse"},
    });
}

TEST(StatusAgreementTest, IndexesLibgit2CannotReadAreRead) {
    expectAgreement({
        {"a split index",
         [](const auto& repo) {
             // From here on the index file holds only the differences from a shared file. The
             // changes that follow need each kind of merging: an entry added, one replaced, one
             // removed, and one taken from the shared file as it is.
             repo.git("update-index --split-index");
             repo.write("n.glyph", "new\n");
             repo.write("a.glyph", "staged\n");
             repo.git("add n.glyph a.glyph");
             repo.git("rm -q b.glyph");
             repo.write("keep/c.glyph", "changed\n");
             repo.write("u.glyph", "untracked\n");
         },
         {" ? u.glyph", " M keep/c.glyph", "A  n.glyph", "D  b.glyph", "M  a.glyph"},
         false},
        {"a split index whose own entries write HEAD's tree, the staged file being in the shared index",
         [](const auto& repo) {
             // At 100 percent Git does not write a new shared file, however much changes after the
             // split. Otherwise the adds below could fold everything back into one and the case
             // would lose its shape.
             repo.git("config splitIndex.maxPercentChange 100");
             repo.git("rm -q --cached a.glyph b.glyph keep/c.glyph far/d.glyph");
             repo.write("n.glyph", "new\n");
             // Older than the index: not racily clean, so not replaced in the split file by the next add.
             std::filesystem::last_write_time(repo.root() / "n.glyph",
                                              std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
             repo.git("add n.glyph");
             // The moment of the split decides the case. The index holds only n.glyph now, so that
             // entry goes to the shared file, and the four files added next go to the split one.
             // Its own entries then equal HEAD's tree, and a reader that stopped there would find
             // nothing staged.
             repo.git("update-index --split-index");
             repo.git("add a.glyph b.glyph keep/c.glyph far/d.glyph");
         },
         {"A  n.glyph"},
         false},
        {"a sparse index, with a folder outside the checkout",
         [](const auto& repo) {
             // In a sparse index a folder outside the checkout is one entry for the whole folder,
             // not one per file. "far" must be understood that way, or far/d.glyph would seem to
             // be missing.
             repo.git("sparse-checkout init --cone --sparse-index");
             repo.git("sparse-checkout set keep");
             repo.write("a.glyph", "changed\n");
             repo.write("keep/n.glyph", "new\n");
             repo.git("add keep/n.glyph");
         },
         {" M a.glyph", "A  keep/n.glyph"},
         false},
        {"index version 4",
         [](const auto& repo) {
             // Version 4 shortens each path by what it shares with the one before: keep/c2.glyph,
             // for instance, follows keep/c.glyph. Staging is compared here too, unlike for the
             // split and sparse indexes.
             repo.git("update-index --index-version 4");
             repo.write("keep/c2.glyph", "new\n");
             repo.git("add keep/c2.glyph");
             repo.write("a.glyph", "changed\n");
         },
         {" M a.glyph", "A  keep/c2.glyph"}},
    });
}

TEST(StatusAgreementTest, AnIndexLibgit2CannotWriteIsReadAndOnlyItsChangeRefused) {
    // The command puts the index into a form that can be read but not written. The remedy is the
    // command that the refusal has to name for this form.
    struct Form {
        std::string command;
        std::string remedy;
    };
    for (const auto& form : std::vector<Form>{
             {"update-index --split-index", "git update-index --no-split-index"},
             {"sparse-checkout init --cone --sparse-index", "git sparse-checkout reapply --no-sparse-index"}}) {
        SCOPED_TRACE(form.command);
        TemporaryRepository repo;
        commitFourFiles(repo);
        // Any attributes file made libgit2 load the index to hash, and pair renames, and diff.
        repo.write(".gitattributes", "* text=auto\n*.png binary\n");
        repo.commitAll("attributes");
        repo.git(form.command);
        repo.write("a.glyph", "changed\n");
        // A staged rename beside an unstaged change: the status must pair the two names out of the
        // index in this form, and the refusal below must leave the pair alone.
        repo.git("mv b.glyph moved.glyph");
        const auto repository = Repository::open(repo.path());
        // There is no untracked row here, so ours and Git's read the same and one list serves
        // both.
        const std::vector<std::string> expected{" M a.glyph", "R  b.glyph -> moved.glyph"};
        EXPECT_EQ(rows(repository->status()), expected);
        EXPECT_EQ(gitRows(repo), expected);
        // Comparing a file with its staged version is reading too, so it has to work while staging
        // the same file is refused.
        const auto diff = repository->diff(Repository::DiffSubject::index(repository->index()),
                                           Repository::DiffSubject::workingTree(), "a.glyph"_rel);
        ASSERT_TRUE(diff.blobDiff());
        auto index = repository->index();
        try {
            index.apply({{"a.glyph"_rel, Index::Action::addBlob()}}, *repository);
            index.write();
            // The refusal may come from apply or from write. Only if both went through is this
            // line reached.
            ADD_FAILURE() << "changed";
        } catch (const Error& error) {
            const auto* unsupported = error.as<Error::UnsupportedIndex>();
            ASSERT_NE(unsupported, nullptr) << error.what();
            EXPECT_EQ(unsupported->remedy, form.remedy);
        }
        // Nothing of the refused change may have landed: the rename is still staged, with
        // identical content as R100 says, and a.glyph is not.
        EXPECT_EQ(repo.git("diff --cached --name-status"), "R100\tb.glyph\tmoved.glyph\n");
        // Drops the first four characters, "git ", because the helper supplies the program.
        // Running the remedy exactly as the error words it proves that it helps.
        repo.git(form.remedy.substr(4));
        // Read anew, because the earlier index object was taken while the file still had its old
        // form.
        auto ordinary = repository->index();
        EXPECT_NO_THROW(ordinary.apply({{"a.glyph"_rel, Index::Action::addBlob()}}, *repository));
        EXPECT_NO_THROW(ordinary.write());
        EXPECT_EQ(rows(repository->status()), (std::vector<std::string>{"M  a.glyph", "R  b.glyph -> moved.glyph"}));
    }
}

TEST(StatusAgreementTest, LinksAndFoldersInPlaceOfEachOther) {
    expectAgreement({
        {"a tracked folder replaced by a link to another",
         [](const auto& repo) {
             // A link is never followed: it is an untracked entry of its own. So keep/c.glyph
             // counts as deleted although the path still opens through the link, and the moved
             // file is untracked under its new folder.
             std::filesystem::rename(repo.root() / "keep", repo.root() / "other");
             std::filesystem::create_directory_symlink("other", repo.root() / "keep");
         },
         {" ? keep", " ? other/c.glyph", " D keep/c.glyph"}},
        {"a folder replaced by a file, the folder holding a file marked assume-unchanged",
         [](const auto& repo) {
             // The mark hides the loss of keep/c.glyph, so no deletion is listed. The file now
             // called "keep" is not in the index and shows as untracked.
             repo.git("update-index --assume-unchanged keep/c.glyph");
             repo.remove("keep");
             repo.write("keep", "a file now\n");
         },
         {" ? keep"}},
        {"an untracked link and a file replaced by a link",
         [](const auto& repo) {
             std::filesystem::create_symlink("a.glyph", repo.root() / "link.glyph");
             repo.remove("b.glyph");
             // The type changed from file to link, which gives "T", not "M". That the link leads
             // to a folder makes no difference, since the link itself is what is compared.
             std::filesystem::create_symlink("keep", repo.root() / "b.glyph");
         },
         {" ? link.glyph", " T b.glyph"}},
    });
}

/// A socket at `path` in place of whatever is there; the socket is closed, its name stays.
void putSocket(const std::filesystem::path& path) {
    // bind does not take a name that already exists. Removing a path that is not there is no
    // error, so the same call serves for new names.
    std::filesystem::remove(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short, fixed array and strcpy checks no length. The strict comparison leaves
    // room for the terminating zero. A longer path ends this function before the copy.
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // This call creates the entry in the file system. The folder must already exist.
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// Git takes anything but a folder in a tracked file's place for the file, changed (its content is never read),
// and lists no pipe or socket that the index does not hold: libgit2 passes over them, so the status showed the
// file deleted and Stage All staged the deletion. A pipe is never opened, which would block the status for good.
TEST(StatusAgreementTest, PipesAndSocketsInPlaceOfFilesAreChangedFilesNeverRead) {
    // Like AgreementCase, but with status options of its own and without the staging comparison.
    struct Case {
        std::string name;
        std::function<void(const TemporaryRepository&)> change; ///< after the base commit
        std::vector<std::string> expected;                      ///< our rows, sorted
        Repository::StatusOptions options = {};
    };
    // The object lasts only for this statement, while the pipe it made has to stay for the status
    // that follows.
    const auto pipe = [](const TemporaryRepository& repo, const char* path) { (void)PipeInPlace(repo.root() / path); };
    const std::vector<Case> cases{
        {"a pipe in a tracked file's place", [&](const auto& repo) { pipe(repo, "a.glyph"); }, {" M a.glyph"}},
        {"a socket in a tracked file's place in a folder",
         [](const auto& repo) { putSocket(repo.root() / "keep/c.glyph"); },
         {" M keep/c.glyph"}},
        {"a pipe in a tracked link's place",
         [&](const auto& repo) {
             // The link is committed first, so HEAD and the index hold a link when the pipe takes
             // its place. Something that is no link in its stead is a change of type, "T", where a
             // pipe for an ordinary file gives "M".
             std::filesystem::create_symlink("a.glyph", repo.root() / "link.glyph");
             repo.git("add link.glyph");
             repo.git("commit -q -m link");
             pipe(repo, "link.glyph");
         },
         {" T link.glyph"}},
        {"a pipe in the place of a file only intended to be added",
         [&](const auto& repo) {
             // The entry has no recorded content, so the file counts as added whatever lies there
             // now.
             repo.write("n.glyph", "new\n");
             repo.git("add -N n.glyph");
             pipe(repo, "n.glyph");
         },
         {" A n.glyph"}},
        {"untracked pipes and sockets, one in an untracked folder",
         [&](const auto& repo) {
             pipe(repo, "new.glyph");
             pipe(repo, "keep/new.glyph");
             // The folder "fresh" holds nothing but a pipe, so neither the pipe nor the folder may
             // give a row.
             pipe(repo, "fresh/new.glyph");
             putSocket(repo.root() / "socket");
         },
         {}},
        {"a pipe under attributes that filter what is hashed",
         [&](const auto& repo) {
             // The attributes bring a filter into hashing, which reads a file's content. b.glyph
             // has to go that way to be seen as changed, while the pipe must be judged without
             // being opened.
             repo.write(".gitattributes", "* text=auto\n");
             pipe(repo, "a.glyph");
             repo.write("b.glyph", "glyph b, changed\n");
         },
         {" ? .gitattributes", " M a.glyph", " M b.glyph"}},
        {"a pipe beside a deletion and an untracked file, working-tree renames asked for",
         [&](const auto& repo) {
             // Finding renames means comparing contents, which would tempt the search to read the
             // pipe. The deleted file and the new one differ too much to be paired and stay two
             // rows.
             pipe(repo, "a.glyph");
             repo.remove("b.glyph");
             repo.write("new.glyph", "new glyph\n");
         },
         {" ? new.glyph", " D b.glyph", " M a.glyph"},
         {.renamesIndexToWorkingTree = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        commitFourFiles(repo);
        c.change(repo);
        const auto repository = Repository::open(repo.path());
        ASSERT_TRUE(repository);
        const auto status = PipeInPlace::callReleasing(repo.root(), [&] { return repository->status(c.options); });
        EXPECT_EQ(rows(status), c.expected);
        EXPECT_EQ(gitRows(repo), inGitForm(c.expected));
        // Git marks ignored files with "!!". None may appear, which shows that the pipes and
        // sockets are passed over and not counted as ignored.
        const auto ignored = repo.git("status --porcelain=v1 -uall --ignored");
        EXPECT_EQ(ignored.find("!!"), std::string::npos) << ignored;
    }
}

TEST(StatusAgreementTest, ALinkedWorkingTreeFiltersByTheCommonAttributes) {
    TemporaryRepository repo;
    repo.write("a.txt", "line 1\r\nline 2\r\n");
    repo.commitAll("base");
    // Committed with CRLF line ends, now text: Git would store the file with LF, so it changed.
    repo.write(".git/info/attributes", "*.txt text\n");
    // No repository is made here, as `git worktree add` fills the folder. Its .git is a file that
    // points to the main repository, so info/attributes has to be looked up in the folder the two
    // share and not below the linked tree.
    TemporaryRepository linked(false);
    repo.git("worktree add -q --force " + testing::quote(linked.root().string()));
    const auto repository = Repository::open(linked.path());
    ASSERT_TRUE(repository);
    const std::vector<std::string> expected{" M a.txt"};
    EXPECT_EQ(rows(repository->status()), expected);
    EXPECT_EQ(gitRows(linked), expected);
}

TEST(StatusAgreementTest, ARepositoryFromACaseInsensitiveDiskReadsAsGitReadsIt) {
    // Wraps a change so that the setting is in place before the first Git command in it runs. Only
    // the setting is made: the disk stays as it is, so B.glyph and b.glyph may still be two names
    // to it.
    const auto ignoringCase = [](std::function<void(const TemporaryRepository&)> change) {
        // The change is captured by value, because the function returned here is called long after
        // the parameter is gone.
        return [change](const TemporaryRepository& repo) {
            repo.git("config core.ignorecase true");
            change(repo);
        };
    };
    expectAgreement({
        {"files outside a sparse checkout are no deletions",
         ignoringCase([](const auto& repo) {
             repo.git("sparse-checkout set --no-cone '/*' '!/far/'");
             repo.write("a.glyph", "changed\n");
         }),
         {" M a.glyph"}},
        {"intended to be added: new in the working tree alone",
         ignoringCase([](const auto& repo) {
             repo.write("n.glyph", "new glyph\n");
             repo.git("add -N n.glyph");
         }),
         {" A n.glyph"}},
        {"a nested ignore file lets a file in again, and patterns match either case",
         ignoringCase([](const auto& repo) {
             // The pattern is in capitals and the files are not, so Top.ttf and Other.ttf are
             // hidden only if case is ignored. The negation in the nested file still brings
             // Final.ttf back.
             repo.write(".gitignore", "*.TTF\n");
             repo.write("fonts/.gitignore", "!Final.ttf\n");
             repo.write("fonts/Final.ttf", "final\n");
             repo.write("fonts/Other.ttf", "other\n");
             repo.write("Top.ttf", "top\n");
         }),
         {" ? .gitignore", " ? fonts/.gitignore", " ? fonts/Final.ttf"}},
        {"a staged addition marked assume-unchanged",
         ignoringCase([](const auto& repo) {
             repo.write("n.glyph", "new\n");
             repo.git("add n.glyph");
             repo.git("update-index --assume-unchanged n.glyph");
         }),
         {"A  n.glyph"}},
        {"a case-only rename: the old name is gone, the new one is the index's file",
         ignoringCase([](const auto& repo) {
             // The old names are gone, which gives the two deletions. B.glyph and Keep/c.glyph
             // match entries of the index when case is ignored, so they are not untracked.
             // Keep/new.glyph matches none and is listed under the folder's new spelling.
             std::filesystem::rename(repo.root() / "b.glyph", repo.root() / "B.glyph");
             std::filesystem::rename(repo.root() / "keep", repo.root() / "Keep");
             repo.write("Keep/new.glyph", "new\n");
         }),
         {" ? Keep/new.glyph", " D b.glyph", " D keep/c.glyph"}},
        // libgit2 answers the tracked files beside a submodule or a conflict: it pairs the old name with the new.
        {"a case-only rename of a changed file beside a submodule",
         ignoringCase([](const auto& repo) {
             // The submodule is committed first and unchanged, so it gives no row itself. b.glyph
             // is then edited as well as renamed: the row must remain a deletion, not turn into a
             // modification of the file under its new name.
             commitASubmodule(repo);
             repo.write("b.glyph", "changed\n");
             std::filesystem::rename(repo.root() / "b.glyph", repo.root() / "B.glyph");
         }),
         {" D b.glyph"}},
        {"a case-only rename of a changed file beside a conflict",
         ignoringCase([](const auto& repo) {
             // The conflict has to exist before the rename, since its entries in the index are
             // what the case is about. It adds its own row, "UU a.glyph", and must not alter the
             // other one.
             stopAtAConflict(repo);
             repo.write("b.glyph", "changed\n");
             std::filesystem::rename(repo.root() / "b.glyph", repo.root() / "B.glyph");
         }),
         {" D b.glyph", "UU a.glyph"}},
    });
}

TEST(StatusAgreementTest, AnIgnoreFileOutsideASparseCheckoutIsReadFromTheIndex) {
    expectAgreement({
        {"in a folder outside it",
         [](const auto& repo) {
             repo.write("far/.gitignore", "*.log\n");
             repo.commitAll("ignore logs");
             // Takes far/.gitignore off the disk while it stays in the index. The files written
             // next bring the folder back without it, so export.log is hidden only if the rules
             // are read from the index.
             repo.git("sparse-checkout set --no-cone '/*' '!/far/'");
             repo.write("far/export.log", "log\n");
             repo.write("far/new.glyph", "new\n");
         },
         {" ? far/new.glyph"},
         true,
         "--sparse"},
        {"at the top, letting in what info/exclude hides",
         [](const auto& repo) {
             repo.write(".gitignore", "*.tmp\n!keep.log\n");
             repo.commitAll("ignore files");
             // Written after the commit, so `.gitignore` was committed without it. Once the sparse
             // checkout has removed that file, its two rules must still count: "*.tmp" hides
             // export.tmp and "!keep.log" overrides this exclusion. other.log is left to the
             // exclusion alone.
             repo.write(".git/info/exclude", "*.log\n");
             repo.git("sparse-checkout set --no-cone '/*' '!/.gitignore'");
             repo.write("export.tmp", "tmp\n");
             repo.write("keep.log", "kept\n");
             repo.write("other.log", "hidden\n");
         },
         {" ? keep.log"},
         true,
         "--sparse"},
    });
}

TEST(StatusAgreementTest, AFileInAWorkingTreeEncodingIsComparedInUTF8AndNeverStagedRaw) {
    TemporaryRepository repo;
    repo.write(".gitattributes", "*.txt working-tree-encoding=UTF-16LE\n");
    // The length is given because the text is full of zero bytes, at the first of which a plain
    // literal would end. Six characters at two bytes each make 12.
    repo.write("u.txt", std::string("h\0e\0l\0l\0o\0\n\0", 12));
    repo.commitAll("UTF-16 text");
    // Makes sure that Git really converted the text on commit. If it had stored the raw bytes, the
    // comparisons below would prove nothing.
    ASSERT_EQ(repo.git("cat-file -p HEAD:u.txt"), "hello\n");
    // Its stat data changed, its text did not: hashed as Git stores it.
    std::filesystem::last_write_time(repo.root() / "u.txt", std::filesystem::file_time_type::clock::now());
    const auto repository = Repository::open(repo.path());
    EXPECT_EQ(rows(repository->status()), std::vector<std::string>{});
    EXPECT_EQ(gitRows(repo), std::vector<std::string>{});
    // One letter differs and the size is again 12 bytes, so the size cannot give the change away.
    repo.write("u.txt", std::string("h\0e\0l\0l\0x\0\n\0", 12));
    const std::vector<std::string> changed{" M u.txt"};
    EXPECT_EQ(rows(repository->status()), changed);
    EXPECT_EQ(gitRows(repo), changed);
    try {
        (void)stageAllAndCommit(*repository);
        ADD_FAILURE() << "staged the file's UTF-16 bytes";
    } catch (const Error& error) {
        // Reading the status works in this encoding, but staging is refused through the same error
        // as for a filter driver, with the attribute and its value in the driver's place.
        const auto* filter = error.as<Error::ExternalFilter>();
        ASSERT_NE(filter, nullptr) << error.what();
        EXPECT_EQ(filter->driver, "working-tree-encoding=UTF-16LE");
    }
    // The refusal must come before anything reaches the index, or the raw bytes would go into the
    // next commit.
    EXPECT_EQ(repo.git("diff --cached --name-only"), "");
}

TEST(StatusAgreementTest, AConflictOrASubmoduleLeavesEveryOtherPathAsGitHasIt) {
    expectAgreement({
        {"a conflict beside a staged addition marked assume-unchanged",
         [](const auto& repo) {
             // The conflict comes first, so n.glyph is staged into an index that already holds the
             // conflicting entries. The mark must not hide that addition, just as it does not in
             // an index without a conflict.
             stopAtAConflict(repo);
             repo.write("n.glyph", "new\n");
             repo.git("add n.glyph");
             repo.git("update-index --assume-unchanged n.glyph");
         },
         {"A  n.glyph", "UU a.glyph"}},
        {"a conflict in a sparse checkout with a changed file put back outside it",
         [](const auto& repo) {
             // The checkout is narrowed before the merge stops. far/d.glyph is put back last, and
             // has to be compared despite the conflict and the patterns.
             repo.git("sparse-checkout set --no-cone '/*' '!/far/'");
             stopAtAConflict(repo);
             repo.write("far/d.glyph", "glyph d, put back and changed\n");
         },
         {" M far/d.glyph", "UU a.glyph"},
         true,
         "--sparse"},
        {"a submodule beside a file out of the index, then intended again",
         [](const auto& repo) {
             commitASubmodule(repo);
             // Out of the index and then intended again while still in HEAD, so both columns are
             // filled: "DA". The unchanged submodule gives no row.
             repo.git("rm -q --cached b.glyph");
             repo.git("add -N b.glyph");
             repo.write("keep/c.glyph", "changed\n");
         },
         {" M keep/c.glyph", "DA b.glyph"},
         false},
    });
}

TEST(StatusAgreementTest, StageAllStagesWhatGitAddsWhereAFileCannotBeRead) {
    expectAgreement({
        {"a skip-worktree file with a staged change, gone from the working tree",
         [](const auto& repo) {
             // Staged first, then marked, then removed. The index differs from HEAD, hence "M" in
             // the first column, and the mark hides the missing file. Stage All must keep the
             // staged content and not turn the absence into a deletion.
             repo.write("far/d.glyph", "glyph d, staged\n");
             repo.git("add far/d.glyph");
             repo.git("update-index --skip-worktree far/d.glyph");
             repo.remove("far/d.glyph");
             repo.write("a.glyph", "changed\n");
         },
         {" M a.glyph", "M  far/d.glyph"}},
        {"a conflicted file that is now a folder",
         [](const auto& repo) {
             stopAtAConflict(repo);
             // The path is freed first, so that the next write can make a folder of the same name.
             // The conflict stays on a.glyph while the file inside is untracked, and staging has
             // to settle both as Git does.
             repo.remove("a.glyph");
             repo.write("a.glyph/inner.glyph", "inner\n");
         },
         {" ? a.glyph/inner.glyph", "UU a.glyph"}},
        {"a conflicted file that is gone, beside a staged rename",
         [](const auto& repo) {
             stopAtAConflict(repo);
             // A conflicted path stays "UU" when its file is gone and does not become a deletion.
             // Only staging decides what the missing file means, and the rename staged beside it
             // must come through that.
             repo.remove("a.glyph");
             repo.git("mv b.glyph moved.glyph");
         },
         {"R  b.glyph -> moved.glyph", "UU a.glyph"}},
        {"a conflicted file that is gone, in a sparse checkout",
         [](const auto& repo) {
             // The same missing file, but with "far" outside the checkout: staging has to resolve
             // a.glyph and still not take far/d.glyph for deleted.
             repo.git("sparse-checkout set --no-cone '/*' '!/far/'");
             stopAtAConflict(repo);
             repo.remove("a.glyph");
         },
         {"UU a.glyph"},
         true,
         "--sparse"},
    });
}

TEST(StatusAgreementTest, AConflictKeepsTheUntrackedFilesAsGitJudgesThem) {
    TemporaryRepository repo;
    commitFourFiles(repo);
    // Both branches change the one a.glyph from the same base, which is what makes the merge stop.
    // The ignore file is committed on main only, so it is tracked and gives no row later.
    repo.git("checkout -q -b other");
    repo.write("a.glyph", "glyph a, other\n");
    repo.commitAll("other");
    repo.git("checkout -q main");
    repo.write("a.glyph", "glyph a, main\n");
    repo.write(".gitignore", "*.ttf\n");
    repo.commitAll("main");
    // Run through the shell directly, because this command is meant to fail and its exit code is
    // what gets checked. Its messages are thrown away.
    const std::string command = "cd " + testing::quote(repo.root().string()) + " && git merge -q other >/dev/null 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0); // the merge stops at the conflict
    // Written after the merge has stopped, so the nested rules are judged while the index holds a
    // conflict. Final.ttf is let in again over the "*.ttf" at the top, as it would be without one.
    repo.write("fonts/.gitignore", "!Final.ttf\n");
    repo.write("fonts/Final.ttf", "final\n");
    const auto repository = Repository::open(repo.path());
    const std::vector<std::string> expected{" ? fonts/.gitignore", " ? fonts/Final.ttf", "UU a.glyph"};
    EXPECT_EQ(rows(repository->status()), expected);
    EXPECT_EQ(gitRows(repo), inGitForm(expected));
}

} // namespace
} // namespace quorvel::git
