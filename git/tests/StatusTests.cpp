// The working-copy status, row by row against `git status --porcelain=v1` on the same working tree.

#include <algorithm>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "foundation/CancellationError.hpp"
#include "git/Repository.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::git {
namespace {

using testing::TemporaryRepository;

std::string describe(const StatusPath& path) {
    if (const auto* c = path.as<StatusPath::RenamedX>()) {
        return c->head.string() + " -> " + c->index.string();
    }
    if (const auto* c = path.as<StatusPath::RenamedY>()) {
        return c->index.string() + " => " + c->workingTree.string();
    }
    if (const auto* c = path.as<StatusPath::RenamedXY>()) {
        return c->head.string() + " -> " + c->index.string() + " => " + c->workingTree.string();
    }
    return path.index().string();
}

std::vector<std::string> rows(const Status& status) {
    std::vector<std::string> result;
    for (const auto& file : status.files) {
        result.push_back(file.status.rawValue() + " " + describe(file.path));
    }
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<std::string> gitRows(const TemporaryRepository& repo) {
    std::istringstream lines(repo.git("status --porcelain=v1 -uall"));
    std::vector<std::string> result;
    for (std::string line; std::getline(lines, line);) {
        result.push_back(line);
    }
    std::sort(result.begin(), result.end());
    return result;
}

/// Our rows as git writes them: the two places where the layer deliberately differs from git are an
/// untracked file (" ?" here, "??" in git) and a file removed from the index but kept on disk (one row "D?"
/// here, the rows "D " and "??" in git).
std::vector<std::string> inGitForm(const std::vector<std::string>& ours) {
    std::vector<std::string> result;
    for (const auto& row : ours) {
        if (row.starts_with(" ?")) {
            result.push_back("??" + row.substr(2));
        } else if (row.starts_with("D?")) {
            result.push_back("D " + row.substr(2));
            result.push_back("??" + row.substr(2));
        } else {
            result.push_back(row);
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

struct Scenario {
    std::string name;
    std::function<void(const TemporaryRepository&)> setUp;
    std::vector<std::string> expected; ///< our rows, sorted
};

void commitBase(const TemporaryRepository& repo) {
    repo.write("a.glyph", "glyph a\nline 2\nline 3\n");
    repo.write("b.glyph", "glyph b\n");
    repo.write("keep/c.glyph", "glyph c\n");
    repo.commitAll("base");
}

TEST(StatusTest, RowsMatchGitPorcelain) {
    const std::vector<Scenario> scenarios{
        {"clean", commitBase, {}},
        {"untracked",
         [](const auto& repo) {
             commitBase(repo);
             repo.write("new.glyph", "new\n");
             repo.write("folder/deep/x.glyph", "x\n");
         },
         {" ? folder/deep/x.glyph", " ? new.glyph"}},
        {"modified",
         [](const auto& repo) {
             commitBase(repo);
             repo.write("a.glyph", "glyph a changed in size\n");
             repo.write("b.glyph", "glyph B\n"); // same size: libgit2 must hash it to see the change
         },
         {" M a.glyph", " M b.glyph"}},
        {"staged and edited",
         [](const auto& repo) {
             commitBase(repo);
             repo.write("a.glyph", "staged\n");
             repo.git("add a.glyph");
             repo.write("a.glyph", "staged, then edited\n");
             repo.write("b.glyph", "staged only\n");
             repo.git("add b.glyph");
         },
         {"M  b.glyph", "MM a.glyph"}},
        {"added then edited or deleted",
         [](const auto& repo) {
             commitBase(repo);
             repo.write("n.glyph", "new\n");
             repo.write("m.glyph", "new\n");
             repo.git("add n.glyph m.glyph");
             repo.write("n.glyph", "new and edited\n");
             repo.remove("m.glyph");
         },
         {"AD m.glyph", "AM n.glyph"}},
        {"deleted",
         [](const auto& repo) {
             commitBase(repo);
             repo.remove("a.glyph");
             repo.git("rm -q b.glyph");
         },
         {" D a.glyph", "D  b.glyph"}},
        {"removed from the index, kept on disk",
         [](const auto& repo) {
             commitBase(repo);
             repo.git("rm -q --cached b.glyph");
         },
         {"D? b.glyph"}},
        {"renamed in the index",
         [](const auto& repo) {
             commitBase(repo);
             repo.git("mv a.glyph renamed.glyph");
             repo.git("mv keep/c.glyph keep/d.glyph");
             repo.write("keep/d.glyph", "glyph c\nand more\n");
         },
         {"R  a.glyph -> renamed.glyph", "RM keep/c.glyph -> keep/d.glyph"}},
        {"type change",
         [](const auto& repo) {
             commitBase(repo);
             repo.remove("a.glyph");
             std::filesystem::create_symlink("b.glyph", repo.root() / "a.glyph");
         },
         {" T a.glyph"}},
        {"unborn HEAD",
         [](const auto& repo) {
             repo.write("a.glyph", "a\n");
             repo.write("b.glyph", "b\n");
             repo.git("add a.glyph");
         },
         {" ? b.glyph", "A  a.glyph"}},
        {"conflicts",
         [](const auto& repo) {
             commitBase(repo);
             repo.git("checkout -q -b other");
             repo.write("a.glyph", "glyph a, other\n");
             repo.write("both.glyph", "added on other\n");
             repo.git("rm -q b.glyph");
             repo.commitAll("other");
             repo.git("checkout -q main");
             repo.write("a.glyph", "glyph a, main\n");
             repo.write("both.glyph", "added on main\n");
             repo.write("b.glyph", "b changed on main\n");
             repo.commitAll("main");
             const std::string command =
                 "cd " + testing::quote(repo.root().string()) + " && git merge -q other >/dev/null 2>&1";
             EXPECT_NE(std::system(command.c_str()), 0); // the merge stops at the conflicts
         },
         {"AA both.glyph", "UD b.glyph", "UU a.glyph"}},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        TemporaryRepository repo;
        scenario.setUp(repo);
        const auto repository = Repository::open(repo.path());
        ASSERT_TRUE(repository);
        const auto ours = rows(repository->status());
        EXPECT_EQ(ours, scenario.expected);
        EXPECT_EQ(gitRows(repo), inGitForm(scenario.expected));
    }
}

TEST(StatusTest, SubjectsNameTheContentOfEachPlace) {
    TemporaryRepository repo;
    commitBase(repo);
    repo.write("new.glyph", "untracked\n");
    repo.write("a.glyph", "modified and larger than before\n");
    repo.git("mv b.glyph moved.glyph");
    const auto repository = Repository::open(repo.path());
    const auto status = repository->status();
    const auto hashOf = [&](const std::string& path) {
        return *OID::parseFull(repo.git("hash-object " + path).substr(0, 40));
    };
    const auto headOf = [&](const std::string& path) {
        return *OID::parseFull(repo.git("rev-parse HEAD:" + path).substr(0, 40));
    };
    ASSERT_EQ(status.files.size(), 3u);
    for (const auto& file : status.files) {
        const auto path = file.path.index().string();
        SCOPED_TRACE(path);
        if (path == "new.glyph") {
            // libgit2 does not hash untracked files; the row still names the file's content.
            EXPECT_EQ(file.oid, StatusSubject<OID>::iw(OID(), hashOf(path)));
            EXPECT_EQ(file.path, StatusPath::common("new.glyph"_rel));
        } else if (path == "a.glyph") {
            EXPECT_EQ(file.oid, StatusSubject<OID>::iw(headOf(path), hashOf(path)));
        } else {
            EXPECT_EQ(file.status.rawValue(), "R ");
            EXPECT_EQ(file.path, StatusPath::renamedX("b.glyph"_rel, "moved.glyph"_rel));
            EXPECT_EQ(file.oid, StatusSubject<OID>::hi(headOf("b.glyph"), headOf("b.glyph")));
        }
    }
}

TEST(StatusTest, WorkingTreeRenamesOnlyWhenAsked) {
    TemporaryRepository repo;
    commitBase(repo);
    std::filesystem::rename(repo.root() / "keep/c.glyph", repo.root() / "keep/moved.glyph");
    const auto repository = Repository::open(repo.path());
    EXPECT_EQ(rows(repository->status()), (std::vector<std::string>{" ? keep/moved.glyph", " D keep/c.glyph"}));
    const auto renamed = repository->status({.renamesIndexToWorkingTree = true});
    ASSERT_EQ(renamed.files.size(), 1u);
    EXPECT_EQ(renamed.files[0].status.rawValue(), " R");
    EXPECT_EQ(renamed.files[0].path, StatusPath::renamedY("keep/c.glyph"_rel, "keep/moved.glyph"_rel));
}

TEST(StatusTest, CancellationStopsBeforeTheNextRow) {
    TemporaryRepository repo;
    commitBase(repo);
    const auto repository = Repository::open(repo.path());
    std::stop_source stop;
    stop.request_stop();
    EXPECT_NO_THROW(repository->status({}, stop.get_token())); // nothing to convert: no check runs
    repo.write("new.glyph", "x\n");
    EXPECT_THROW(repository->status({}, stop.get_token()), CancellationError);
}

} // namespace
} // namespace quorvel::git
