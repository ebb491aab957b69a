// Ignore patterns decide as Git's own: every pattern of a table against `git check-ignore` on the same files.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "git/Error.hpp"
#include "git/Repository.hpp"
#include "git/detail/IgnoreRules.hpp"
#include "git/detail/Native.hpp"
#include "testing/PipeInPlace.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::git {
namespace {

using quorvel::testing::PipeInPlace;
using testing::TemporaryRepository;

// One table is one repository: the pattern text is written as its .gitignore and also parsed
// directly, and Git and the parser are then asked about the same paths.
struct IgnoreTable {
    std::string name;
    std::string patterns; ///< the top folder's ignore file
    std::vector<std::string> files;
    // Held apart from the files because the kind decides some matches: `only-folder/` matches the
    // folder sub/only-folder but not the file only-folder.
    std::vector<std::string> folders;
    bool ignoreCase = false; ///< core.ignorecase
};

TEST(IgnoreRulesTest, PatternsMatchWhatGitCheckIgnoreMatches) {
    const std::vector<IgnoreTable> tables{
        {"names, suffixes and negations",
         "*.bak\n!keep.bak\nbuild\n# a comment\n\n*.o\n",
         {"a.bak", "keep.bak", "sub/b.bak", "build", "x.o", "x.oo", "o"},
         {"build2", "sub/build"}},
        {"anchored and folder-only patterns",
         "/top\nonly-folder/\n/sub/deep.txt\n",
         {"top", "sub/top", "only-folder", "sub/deep.txt", "other/sub/deep.txt"},
         {"sub/only-folder", "x/top"}},
        {"single and double stars across folders",
         "a/*/c\nd/**/e\n**/f\ng/**\n*.txt/\nh*i/j\n",
         {"a/b/c", "a/b/x/c", "d/e", "d/x/y/e", "f", "x/y/f", "g/x", "g/y", "hxi/j", "h/i/j"},
         {"a/c", "t.txt", "g", "u.txt"}},
        {"classes, ranges, escapes and question marks",
         "[abc].x\n[!abc].y\n[^d-f].z\n[[:digit:]]n\n[[:upper:]][[:lower:]]\n\\#h\n\\!bang\nq?\n[]]r\n[a-]s\n",
         {"a.x", "d.x", "a.y", "d.y", "d.z", "g.z", "1n", "xn", "Ab", "ab", "#h", "!bang", "q1", "q", "q12", "]r", "-s",
          "as", "bs"},
         {}},
        {"trailing spaces, escaped spaces, carriage returns",
         "trail   \nspace\\ \r\ncr\r\n",
         {"trail", "trail   ", "space ", "space", "cr"},
         {}},
        {"pattern with a slash inside names a path from the top",
         "sub/x\n*/y\n",
         {"sub/x", "z/sub/x", "a/y", "a/b/y", "y"},
         {}},
        {"core.ignorecase: letters match in either case where Git folds them",
         "*.TTF\nBuild/\n[A-C].x\n[a].y\n[[:upper:]]u\n\\Qq\nDoc/*.PDF\nname.TXT\n",
         {"a.ttf", "A.TTF", "b.x", "B.x", "A.y", "a.y", "xu", "Xu", "qq", "Qq", "doc/a.pdf", "DOC/A.pdf", "Name.txt"},
         {"build", "BUILD"},
         true},
    };
    for (const auto& table : tables) {
        SCOPED_TRACE(table.name);
        TemporaryRepository repo;
        // Set in both directions, since `git init` may itself set core.ignorecase to suit the file
        // system; a table's result must not depend on where the test runs.
        repo.git(table.ignoreCase ? "config core.ignorecase true" : "config core.ignorecase false");
        repo.write(".gitignore", table.patterns);
        std::ostringstream list;
        for (const auto& file : table.files) {
            repo.write(file, "x\n");
            list << file << '\n';
        }
        for (const auto& folder : table.folders) {
            // Git looks at the disk to tell a folder from a file, so the folders have to exist
            // before check-ignore runs.
            std::filesystem::create_directories(repo.root() / folder);
            list << folder << '\n';
        }
        // The list lies inside .git, out of the working tree, and reaches Git through stdin, so
        // names such as `!bang` or one ending in spaces need no shell quoting.
        std::ofstream(repo.root() / ".git" / "paths") << list.str();
        std::set<std::string> ignoredByGit;
        // check-ignore exits with 1 when it finds no ignored path, which is a valid answer here;
        // `|| true` keeps that from counting as a failed command.
        std::istringstream lines(repo.git("check-ignore --no-index --stdin < .git/paths || true"));
        for (std::string line; std::getline(lines, line);) {
            ignoredByGit.insert(line);
        }
        const auto patterns = detail::IgnorePatterns::parse(table.patterns, "");
        const auto check = [&](const std::string& path, bool folder) {
            SCOPED_TRACE(path);
            // An empty verdict, where no pattern matched, counts as not ignored. In the first
            // table keep.bak matches `*.bak` and then `!keep.bak`: Git does not list it, so the
            // verdict must not be true.
            EXPECT_EQ(patterns.verdict(path, folder, table.ignoreCase).value_or(false), ignoredByGit.contains(path));
        };
        for (const auto& file : table.files) {
            check(file, false);
        }
        for (const auto& folder : table.folders) {
            check(folder, true);
        }
    }
}

TEST(IgnoreRulesTest, AFolderFileMatchesOnlyBelowItsFolder) {
    // The prefix is what the patterns are relative to: sub/y/z without `sub/` leaves y/z, which
    // the second pattern names. `*.w` has no slash and so matches at greater depth too, as in
    // sub/deep/a.w.
    const auto patterns = detail::IgnorePatterns::parse("/x\ny/z\n*.w\n", "sub/");
    EXPECT_EQ(patterns.verdict("sub/x", false), true);
    EXPECT_EQ(patterns.verdict("x", false), std::nullopt);
    // The slash in the prefix counts: subx begins with the same letters but does not lie in the
    // folder, so no pattern has a say and the verdict is empty.
    EXPECT_EQ(patterns.verdict("subx", false), std::nullopt);
    EXPECT_EQ(patterns.verdict("sub/y/z", false), true);
    EXPECT_EQ(patterns.verdict("other/y/z", false), std::nullopt);
    EXPECT_EQ(patterns.verdict("sub/deep/a.w", false), true);
}

// The status reads ignore files itself where libgit2 would block on a pipe or read a huge file whole: its own
// reads refuse them as the checks before libgit2's reads do, naming the file, and never block. A link in the
// working tree is not followed, as Git follows none there.
TEST(IgnoreRulesTest, IgnoreFilesThatAreNoRegularFilesOrTooLargeAreRefused) {
    namespace fs = std::filesystem;
    enum class Kind { pipe, folder, oversized, link };
    struct Case {
        const char* name;
        const char* file; // relative to the working tree
        Kind kind;
        // core.excludesFile is configured with a full path below the temporary folder, so only its
        // end is known here.
        const char* named;  // the file the error names ("" when read as absent); "/" first: the end of a full path
        const char* reason; // part of the refusal
    };
    const std::vector<Case> cases = {
        {"a pipe in a folder", "sub/.gitignore", Kind::pipe, "sub/.gitignore", "not a regular file"},
        {"a folder in its place", "sub/.gitignore", Kind::folder, "sub/.gitignore", "not a regular file"},
        {"past 100 MB", "sub/.gitignore", Kind::oversized, "sub/.gitignore", "100 MB"},
        {"a link, not followed", "sub/.gitignore", Kind::link, "", ""},
        {"info/exclude, a pipe", ".git/info/exclude", Kind::pipe, "info/exclude", "not a regular file"},
        {"info/exclude, past 100 MB", ".git/info/exclude", Kind::oversized, "info/exclude", "100 MB"},
        {"core.excludesFile, a pipe", "excludes", Kind::pipe, "/excludes", "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        repo.write("sub/a.glyph", "a");
        repo.commitAll();
        const auto file = repo.root() / c.file;
        fs::create_directories(file.parent_path());
        // A file already in this place, such as the info/exclude that `git init` may create, has
        // to go before another kind takes its name; removing a missing file is no error.
        fs::remove(file);
        switch (c.kind) {
        case Kind::pipe:
            (void)PipeInPlace(file);
            break;
        case Kind::folder:
            fs::create_directory(file);
            break;
        case Kind::oversized:
            std::ofstream(file) << "*.glyph\n";
            // 101 * 1024 * 1024 is 105,906,176 bytes, above the limit whether 100 MB is counted in
            // powers of ten or of two.
            fs::resize_file(file, 101 * 1024 * 1024); // sparse: no disk is used
            break;
        case Kind::link:
            // The target holds a real pattern, so a link that was followed would return text and
            // be noticed below.
            std::ofstream(repo.root() / "target") << "*.glyph\n";
            fs::create_symlink(repo.root() / "target", file);
            break;
        }
        const bool inWorkingTree = std::string_view(c.file).starts_with("sub/");
        if (std::string_view(c.file) == "excludes") {
            // Configured before the repository is opened, so that the setting is there when its
            // configuration is read.
            repo.git("config core.excludesFile " + file.string());
        }
        const auto repository = Repository::open(repo.path());
        auto* raw = detail::native<detail::RepositoryTag>(repository->handle());
        // Files in the working tree are read singly through readIgnoreFile; info/exclude and
        // core.excludesFile are reached through load. There `true` means only that load returned
        // without a refusal.
        const std::function<bool()> read = [&] {
            if (!inWorkingTree) {
                (void)detail::IgnoreRules::load(raw, "");
                return true;
            }
            // The file is named relative to an open descriptor of its folder; the longer path
            // passed beside it is the one expected in the error.
            const int folder = ::open((repo.root() / "sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const auto text = detail::readIgnoreFile(folder, ".gitignore", "sub/.gitignore");
            ::close(folder);
            return text.has_value();
        };
        try {
            const bool found = PipeInPlace::callReleasing(file, read);
            // Reaching this line means nothing was refused, which is right only for the link, the
            // one case with an empty name.
            EXPECT_EQ(c.named, std::string()) << "not refused";
            // Limited to the working tree because the load branch returns true whenever it
            // finishes. For the link the read must report no text, as if the file were absent.
            EXPECT_FALSE(found && inWorkingTree) << "a link was followed";
        } catch (const Error& error) {
            const auto* damaged = error.as<Error::DamagedRepository>();
            // A fatal assertion, as the pointer is dereferenced next; it is null when the error is
            // of another kind.
            ASSERT_NE(damaged, nullptr) << error.what();
            EXPECT_TRUE(c.named[0] == '/' ? damaged->file.ends_with(c.named) : damaged->file == c.named)
                << damaged->file;
            EXPECT_NE(damaged->reason.find(c.reason), std::string::npos) << damaged->reason;
        }
    }
}

} // namespace
} // namespace quorvel::git
