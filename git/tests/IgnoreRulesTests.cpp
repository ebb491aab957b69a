// Ignore patterns decide as Git's own: every pattern of a table against `git check-ignore` on the same files.

#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "git/detail/IgnoreRules.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::git {
namespace {

using testing::TemporaryRepository;

struct IgnoreTable {
    std::string name;
    std::string patterns; ///< the top folder's ignore file
    std::vector<std::string> files;
    std::vector<std::string> folders;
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
    };
    for (const auto& table : tables) {
        SCOPED_TRACE(table.name);
        TemporaryRepository repo;
        repo.write(".gitignore", table.patterns);
        std::ostringstream list;
        for (const auto& file : table.files) {
            repo.write(file, "x\n");
            list << file << '\n';
        }
        for (const auto& folder : table.folders) {
            std::filesystem::create_directories(repo.root() / folder);
            list << folder << '\n';
        }
        std::ofstream(repo.root() / ".git" / "paths") << list.str();
        std::set<std::string> ignoredByGit;
        std::istringstream lines(repo.git("check-ignore --no-index --stdin < .git/paths || true"));
        for (std::string line; std::getline(lines, line);) {
            ignoredByGit.insert(line);
        }
        const auto patterns = detail::IgnorePatterns::parse(table.patterns, "");
        const auto check = [&](const std::string& path, bool folder) {
            SCOPED_TRACE(path);
            EXPECT_EQ(patterns.verdict(path, folder).value_or(false), ignoredByGit.contains(path));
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
    const auto patterns = detail::IgnorePatterns::parse("/x\ny/z\n*.w\n", "sub/");
    EXPECT_EQ(patterns.verdict("sub/x", false), true);
    EXPECT_EQ(patterns.verdict("x", false), std::nullopt);
    EXPECT_EQ(patterns.verdict("subx", false), std::nullopt);
    EXPECT_EQ(patterns.verdict("sub/y/z", false), true);
    EXPECT_EQ(patterns.verdict("other/y/z", false), std::nullopt);
    EXPECT_EQ(patterns.verdict("sub/deep/a.w", false), true);
}

} // namespace
} // namespace quorvel::git
