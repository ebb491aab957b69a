// Errors, opening and creating repositories, HEAD, references, object lookups and configuration.

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git/Configuration.hpp"
#include "git/Error.hpp"
#include "git/Repository.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::git {
namespace {

namespace fs = std::filesystem;
using testing::GlobalIdentity;
using testing::quote;
using testing::TemporaryRepository;

// Every call gives the same kind, code, call name and class, so two results differ in the message
// alone. A test that wants another difference changes that one element of the result.
Error::Libgit2 failure(std::string message) {
    return {ErrorKind(), -3, "git_tree_lookup", 4, std::move(message)};
}

TEST(ErrorTest, EqualityComparesEveryElement) {
    EXPECT_EQ(Error(failure("a")), Error(failure("a")));
    EXPECT_NE(Error(failure("a")), Error(failure("b")));
    // Both alternatives carry the same 'F', so a comparison of the payloads alone would call them
    // equal. The alternative itself has to count.
    EXPECT_NE(Error(Error::UnknownLineOrigin{'F'}), Error(Error::UnexpectedLineOrigin{'F'}));
    auto other = failure("a");
    // The message stays "a" and only the kind differs, which shows that equality does not stop at
    // the message.
    other.kind = ErrorKind::FileNotFound{"a.glyph"_rel};
    EXPECT_NE(Error(failure("a")), Error(other));
}

TEST(ErrorTest, CarriesLibgit2sRecordOfTheFailingCall) {
    testing::isolatedHome();
    git_repository* repository = nullptr;
    // libgit2 is called directly so that its own error record exists. That record belongs to the
    // thread and a later failing call replaces it, so the error is built from it before anything
    // else is asked of libgit2.
    const int code = git_repository_open(&repository, "/nonexistent/quorvel/repository");
    ASSERT_NE(code, 0);
    const auto error = Error::libgit2(ErrorKind(), code, "git_repository_open");
    const auto* record = error.as<Error::Libgit2>();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->code, code);
    EXPECT_EQ(record->sighting, "git_repository_open");
    EXPECT_EQ(record->errorClass, GIT_ERROR_OS);
    EXPECT_NE(record->message.find("/nonexistent/quorvel/repository"), std::string::npos) << record->message;
}

TEST(ErrorTest, MissingErrorRecordGivesClassZeroAndAPlaceholder) {
    testing::isolatedHome();
    git_error_clear(); // libgit2 1.5 then answers no record at all
    // No call has failed here: the code and the call's name are made up, and after the clearing
    // there is nothing to fill in the class and the message from.
    const auto error = Error::libgit2(ErrorKind(), -1, "git_something");
    const auto* record = error.as<Error::Libgit2>();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->errorClass, 0);
    EXPECT_EQ(record->message, Error::noErrorRecordMessage);
}

TEST(RepositoryTest, OpensFromInsideTheWorkingTree) {
    TemporaryRepository repo;
    repo.write("Font.glyphspackage/glyphs/a.glyph", "a\n");
    // The path handed over is two folders below the root, so the repository is only found by
    // walking up. The working tree reported must then be the root, not the folder that was asked
    // about.
    const auto repository =
        Repository::open(*AbsoluteFilePath::raw((repo.root() / "Font.glyphspackage/glyphs").string()));
    ASSERT_TRUE(repository);
    EXPECT_EQ(repository->workingTree(), repo.path());

    TemporaryRepository plain(false);
    // A folder outside any repository is an ordinary answer, a null pointer. Only a repository
    // that is found but cannot be used, such as the bare one in the next test, raises an error.
    EXPECT_EQ(Repository::open(plain.path()), nullptr);
}

TEST(RepositoryTest, BareRepositoryHasNoWorkingTree) {
    TemporaryRepository bare(false);
    bare.git("init -q --bare");
    try {
        (void)Repository::open(bare.path());
        // Reached only if opening did not throw. FAIL returns from the test, and since it throws
        // nothing itself, the handler below does not swallow it.
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error, Error(Error::NoWorkingTreeAtPath{bare.path()}));
    }
}

TEST(RepositoryTest, NewRepositoryIsUnbornOnMain) {
    TemporaryRepository folder(false);
    const auto repository = Repository::initialize(folder.path());
    EXPECT_EQ(repository->workingTree(), folder.path());
    // HEAD names a branch that has no commit yet. That is no error: both lookups answer nothing,
    // and the repository still counts as valid.
    EXPECT_EQ(repository->head(), std::nullopt);
    EXPECT_EQ(repository->headCommit(), std::nullopt);
    EXPECT_NO_THROW(repository->validate());
    EXPECT_TRUE(repository->isValid());
    // Git's own reading of HEAD, which works without a commit. The name ends in a newline because
    // that is how Git prints it.
    EXPECT_EQ(folder.git("symbolic-ref HEAD"), "refs/heads/main\n");
}

TEST(RepositoryTest, HeadReferencesAndLookups) {
    TemporaryRepository repo;
    repo.write("a.glyph", "a\n");
    repo.commitAll("first");
    repo.git("branch side");
    const auto repository = Repository::open(repo.path());
    const auto head = repository->head();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->name(), "refs/heads/main");
    // The output is 40 hexadecimal digits and a newline. Cutting at 40 leaves the digits that
    // parseFull needs.
    const auto headID = OID::parseFull(repo.git("rev-parse HEAD").substr(0, 40));
    EXPECT_EQ(head->oid(), headID);
    EXPECT_EQ(repository->headCommit()->oid(), headID);
    EXPECT_EQ(repository->commit(*headID)->summary(), "first");

    const auto names = collect<std::string>([&](auto body) { repository->iterateReferenceNames(body); });
    // Compared as sets, so the test does not depend on the order in which the names arrive.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"refs/heads/main", "refs/heads/side"}));
    // An exception from the callback has to come out of the iteration unchanged and end it. With
    // two references to visit, a count of 1 proves that the second was not reached. The type is
    // local, so nothing else can have thrown it.
    struct Stop {};
    int calls = 0;
    EXPECT_THROW(repository->iterateReferenceNames([&](std::string_view) {
        ++calls;
        throw Stop{};
    }),
                 Stop);
    EXPECT_EQ(calls, 1);

    // A well-formed ID that no object in this repository has. Each of the four lookups answers
    // nothing instead of throwing, so callers must test the result before they use it.
    const auto unknown = *OID::parse("1234");
    EXPECT_EQ(repository->commit(unknown), std::nullopt);
    EXPECT_EQ(repository->tree(unknown), std::nullopt);
    EXPECT_EQ(repository->blob(unknown), std::nullopt);
    EXPECT_EQ(repository->object(unknown), std::nullopt);
    EXPECT_EQ(repository->object(*headID)->type(), ObjectType::commit);
}

TEST(RepositoryTest, GitFolderGoneMakesItInvalid) {
    TemporaryRepository repo;
    repo.write("a.glyph", "a\n");
    repo.commitAll();
    const auto repository = Repository::open(repo.path());
    // The repository object was opened before its folder vanished and lives on. The two checks
    // tell the same thing in two ways: isValid answers false, validate throws.
    repo.remove(".git");
    EXPECT_FALSE(repository->isValid());
    EXPECT_THROW(repository->validate(), Error);
}

TEST(RepositoryTest, InternalIgnoreRulesHideUntrackedFiles) {
    TemporaryRepository repo;
    repo.write("a.glyph", "a\n");
    repo.write("Font (Autosaved).glyphs", "x\n");
    const auto repository = Repository::open(repo.path());
    EXPECT_EQ(repository->status().files.size(), 2u);
    // Only the first rule matches a file here, so the count falls from 2 to 1: a.glyph remains.
    // The parentheses are plain characters in an ignore pattern. The same repository object is
    // asked throughout, so the rules must take effect, and go again, without reopening it.
    repository->addInternalIgnoreRules("*(Autosaved).glyphs\n.DS_Store\n");
    EXPECT_EQ(repository->status().files.size(), 1u);
    repository->clearInternalIgnoreRules();
    EXPECT_EQ(repository->status().files.size(), 2u);
}

TEST(ConfigurationTest, SnapshotsAreFrozenAndGlobalWritesLand) {
    testing::isolatedHome();
    // Taken before the write below and asked again after it. The old name in the second answer is
    // what shows that a snapshot does not follow later changes, while a new snapshot does.
    auto before = configuration().snapshot();
    EXPECT_EQ(before.readString("user.nonexistent"), std::nullopt);
    EXPECT_EQ(before.readString("user.name"), "Test Designer");
    auto live = configuration();
    live.writeString("Renamed Designer", "user.name");
    EXPECT_EQ(configuration().snapshot().readString("user.name"), "Renamed Designer");
    EXPECT_EQ(before.readString("user.name"), "Test Designer");
    // Puts back the name found at the start, so the renamed identity does not outlive this part of
    // the test.
    live.writeString("Test Designer", "user.name");

    TemporaryRepository repo;
    const auto repository = Repository::open(repo.path());
    // Written through the repository's configuration, the address lands at the repository's level.
    // It wins over the global one when read there, and the global value stays as it was.
    repository->configuration().writeString("local@example.org", "user.email");
    EXPECT_EQ(repository->configuration().snapshot().readString("user.email"), "local@example.org");
    EXPECT_EQ(configuration().snapshot().readString("user.email"), "designer@example.org");
}

// Before `git init` libgit2 applies no conditional include (it has no repository to match), so an identity kept
// apart per folder with includeIf read as missing, and set-up wrote the global one over it. The lookup for a folder
// about to become a repository must answer what `git config` answers in it right after `git init`.
TEST(ConfigurationTest, TheValueForANewRepositoryIsWhatGitReadsThereAfterInit) {
    const auto home = testing::isolatedHome();
    struct Case {
        const char* name;
        std::string global; // the global file; "$INC" stands for the include file's path
        const char* folder; // below the home folder
    };
    const std::vector<Case> cases{
        {"gitdir with ~/ and a trailing slash",
         "[user]\n\tname = Home\n[includeIf \"gitdir:~/fonts/\"]\n\tpath = $INC\n", "fonts/Other"},
        {"gitdir elsewhere", "[user]\n\tname = Home\n[includeIf \"gitdir:~/work/\"]\n\tpath = $INC\n", "fonts/Other"},
        {"gitdir is case-sensitive", "[user]\n\tname = Home\n[includeIf \"gitdir:~/FONTS/\"]\n\tpath = $INC\n",
         "fonts/Other"},
        {"gitdir/i is not", "[user]\n\tname = Home\n[includeIf \"gitdir/i:~/FONTS/\"]\n\tpath = $INC\n", "fonts/Other"},
        {"a relative pattern matches anywhere", "[includeIf \"gitdir:fonts/\"]\n\tpath = $INC\n", "fonts/Other"},
        {"the exact Git folder", "[includeIf \"gitdir:~/fonts/Other/.git\"]\n\tpath = $INC\n", "fonts/Other"},
        {"a star stops at a slash", "[includeIf \"gitdir:~/*/.git\"]\n\tpath = $INC\n", "fonts/Other"},
        {"onbranch main", "[includeIf \"onbranch:main\"]\n\tpath = $INC\n", "fonts/Other"},
        {"onbranch other", "[includeIf \"onbranch:release\"]\n\tpath = $INC\n", "fonts/Other"},
        {"a later entry wins over the include",
         "[includeIf \"gitdir:~/fonts/\"]\n\tpath = $INC\n[user]\n\tname = After\n", "fonts/Other"},
        {"a relative include path is the including file's neighbour",
         "[includeIf \"gitdir:~/fonts/\"]\n\tpath = included-relative\n", "fonts/Other"},
        {"no condition, no entry", "[core]\n\tautocrlf = false\n", "fonts/Other"},
    };
    const auto included = home / "included";
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before anything reads it.
    std::ofstream(included) << "[user]\n\tname = Included Designer\n";
    std::ofstream(home / "included-relative") << "[user]\n\tname = Relative Designer\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.global;
        // Two of the cases hold no "$INC": one names its include file directly, the other has no
        // include at all. Their text is used as it stands.
        if (const auto at = text.find("$INC"); at != std::string::npos) {
            text.replace(at, 4, included.string());
        }
        GlobalIdentity global(text);
        const auto folder = home / c.folder;
        fs::create_directories(folder);
        // Has to be asked before the `git init` below. Once the folder is a repository, the lookup
        // would no longer face the situation it is meant for.
        const auto ours = readStringForNewRepository("user.name", folder, "main");
        TemporaryRepository runner(false);
        runner.git("init -q -b main " + quote(folder.string()));
        // `git config` exits with an error when the entry is missing. `|| true` turns that into an
        // empty output, which matches our missing value in the comparison below; a present value
        // gets the newline Git prints.
        const auto theirs = runner.git("-C " + quote(folder.string()) + " config user.name || true");
        EXPECT_EQ(ours ? *ours + "\n" : std::string(), theirs);
        // The next case uses the same folder and needs one that is not yet a repository.
        fs::remove_all(home / "fonts");
    }
}

// What `git add` would store: built-in filters are applied; a file that a filter driver outside libgit2 turns into
// something else (Git LFS's pointer files) is refused, since the raw bytes are not what Git stores. Where no filter
// applies, the bytes are stored as they are, and callers use them without a copy.
TEST(RepositoryTest, TheStoredFormRefusesFilesThatAFilterDriverRewrites) {
    struct Case {
        const char* what;
        const char* attributes;
        std::vector<std::string> configuration;
        std::optional<std::string> stored; ///< none: refused, naming the driver "lfs"
        // True where no filter applies at all. The ident case stores unchanged bytes and still has
        // false here: a filter applies, it merely finds nothing to replace in this text.
        bool asIs = false;
    };
    // The bytes offered are "a\r\nb\n" each time. Both eol settings store LF, because eol only
    // decides how a text file is checked out. For a driver, any one of clean, process or required
    // is enough to refuse; a driver with no configuration is ignored, as Git ignores it.
    const Case cases[] = {
        {"no attributes", "", {}, "a\r\nb\n", true},
        {"line endings", "*.glyphs text eol=lf\n", {}, "a\nb\n"},
        {"line endings checked out as CRLF", "*.glyphs text eol=crlf\n", {}, "a\nb\n"},
        {"an ident filter", "*.glyphs ident\n", {}, "a\r\nb\n"},
        {"a driver with a clean command",
         "*.glyphs filter=lfs\n",
         {"filter.lfs.clean 'git-lfs clean -- %f'"},
         std::nullopt},
        {"a driver with a process",
         "*.glyphs filter=lfs\n",
         {"filter.lfs.process 'git-lfs filter-process'"},
         std::nullopt},
        {"a required driver without commands", "*.glyphs filter=lfs\n", {"filter.lfs.required true"}, std::nullopt},
        {"a driver Git does not know of", "*.glyphs filter=lfs\n", {}, "a\r\nb\n", true},
        {"a driver named for other files", "*.ufo filter=lfs\n", {"filter.lfs.required true"}, "a\r\nb\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryRepository repo;
        repo.write(".gitattributes", c.attributes);
        for (const auto& setting : c.configuration) {
            repo.git("config " + setting);
        }
        const auto repository = Repository::open(repo.path());
        ASSERT_TRUE(repository);
        // Both questions are put to each case, since storesAsIs has to refuse the same files as
        // storedForm. Otherwise a caller could use raw bytes that Git would not store.
        for (const bool asking : {false, true}) {
            try {
                if (asking) {
                    EXPECT_EQ(repository->storesAsIs("Font.glyphs"_rel), c.asIs);
                    // For a case that must be refused, arriving here means that nothing was
                    // thrown, so the assertion fails the test.
                    ASSERT_TRUE(c.stored) << "refused alike";
                } else {
                    // The content comes in as an argument, and the file itself is never written to
                    // the working tree. Only its path matters, for matching the attributes.
                    const auto stored = repository->storedForm("Font.glyphs"_rel, "a\r\nb\n");
                    EXPECT_EQ(std::optional(stored), c.stored);
                }
            } catch (const Error& error) {
                // An error is right only where the case expects no stored form. Any other error
                // than the external filter's fails just below, with its text shown.
                ASSERT_FALSE(c.stored) << error.what();
                const auto* filter = error.as<Error::ExternalFilter>();
                ASSERT_TRUE(filter) << error.what();
                EXPECT_EQ(filter->driver, "lfs");
                EXPECT_EQ(filter->path, "Font.glyphs");
            }
        }
    }
}

} // namespace
} // namespace quorvel::git
