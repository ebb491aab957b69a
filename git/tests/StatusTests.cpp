// The working-copy status, row by row against `git status --porcelain=v1` on the same working tree.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "foundation/CancellationError.hpp"
#include "git/Error.hpp"
#include "git/Repository.hpp"
#include "git/detail/Native.hpp"
#include "git/detail/WorkingTreeStatus.hpp"
#include "git/tests/StatusRows.hpp"
#include "testing/IndexFileWriter.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::git {
namespace {

using testing::gitRows;
using testing::inGitForm;
using testing::rows;
using testing::TemporaryRepository;

// One case of the table in RowsMatchGitPorcelain. setUp brings a new repository into a state, the
// test opens it and turns its status into rows, and expected is compared twice: as it stands with
// our rows, and through inGitForm with the rows git prints. A wrong expectation therefore fails at
// least one of the two, even where the library and git agree with each other.
struct Scenario {
    std::string name;
    // Gets the repository as it was constructed. A scenario that needs committed files calls
    // commitBase itself, and "unborn HEAD" leaves that call out on purpose.
    std::function<void(const TemporaryRepository&)> setUp;
    // Compared element by element, so the order counts. It is byte order: a blank first column
    // sorts before the letters, and '?' before 'D', which puts " ? keep" ahead of " D
    // keep/c.glyph".
    std::vector<std::string> expected; ///< our rows, sorted
};

// The tracked files that most cases start from. The contents matter to them: "glyph b\n" can be
// rewritten as "glyph B\n" without changing its eight bytes of length, and keep/c.glyph gives the
// cases a tracked folder.
void commitBase(const TemporaryRepository& repo) {
    repo.write("a.glyph", "glyph a\nline 2\nline 3\n");
    repo.write("b.glyph", "glyph b\n");
    repo.write("keep/c.glyph", "glyph c\n");
    repo.commitAll("base");
}

// Runs each scenario in a repository of its own, so that no index, branch or file of one reaches
// the next.
TEST(StatusTest, RowsMatchGitPorcelain) {
    // A row is the index letter, the working-tree letter, a blank and the path. "MM a.glyph"
    // differs from HEAD to the index and again from the index to the disk; a rename shows both
    // paths with an arrow.
    const std::vector<Scenario> scenarios{
        {"clean", commitBase, {}},
        {"untracked",
         [](const auto& repo) {
             commitBase(repo);
             repo.write("new.glyph", "new\n");
             // The row must name the file itself, not the new folder that holds it.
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
             // Three contents of a.glyph now exist, in HEAD, in the index and on disk, hence "MM".
             // b.glyph is not touched after its add, so its second column stays blank.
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
             // The index still holds m.glyph, which HEAD never had: an addition in the first
             // column and a deletion in the second.
             repo.remove("m.glyph");
         },
         {"AD m.glyph", "AM n.glyph"}},
        {"deleted",
         [](const auto& repo) {
             commitBase(repo);
             repo.remove("a.glyph");
             // git rm takes the file out of the index and off the disk, so only the first column
             // has a letter. The plain removal above leaves the index entry behind and gives " D".
             repo.git("rm -q b.glyph");
         },
         {" D a.glyph", "D  b.glyph"}},
        {"removed from the index, kept on disk",
         [](const auto& repo) {
             commitBase(repo);
             // HEAD has the file, the index does not, and the disk does. Our status tells this in
             // the single row "D?", where git prints one row for the deletion and another for the
             // untracked file.
             repo.git("rm -q --cached b.glyph");
         },
         {"D? b.glyph"}},
        {"renamed in the index",
         [](const auto& repo) {
             commitBase(repo);
             repo.git("mv a.glyph renamed.glyph");
             repo.git("mv keep/c.glyph keep/d.glyph");
             // Written after the staged move, so the index still pairs c.glyph with d.glyph by
             // equal content, and the longer file on disk adds the M of "RM".
             repo.write("keep/d.glyph", "glyph c\nand more\n");
         },
         {"R  a.glyph -> renamed.glyph", "RM keep/c.glyph -> keep/d.glyph"}},
        {"type change",
         [](const auto& repo) {
             commitBase(repo);
             repo.remove("a.glyph");
             // A symbolic link where the index has a regular file is a change of type, a T, and
             // not a deletion beside an untracked file.
             std::filesystem::create_symlink("b.glyph", repo.root() / "a.glyph");
         },
         {" T a.glyph"}},
        {"unborn HEAD",
         [](const auto& repo) {
             // No commit is made here, so the index is compared with nothing and its one entry
             // counts as added.
             repo.write("a.glyph", "a\n");
             repo.write("b.glyph", "b\n");
             repo.git("add a.glyph");
         },
         {" ? b.glyph", "A  a.glyph"}},
        {"conflicts",
         [](const auto& repo) {
             commitBase(repo);
             // The two branches part from the base commit and each changes the same three paths:
             // a.glyph is edited on both (UU), both.glyph is added on both with different content
             // (AA), and b.glyph is deleted on other but edited on main (UD).
             repo.git("checkout -q -b other");
             repo.write("a.glyph", "glyph a, other\n");
             repo.write("both.glyph", "added on other\n");
             repo.git("rm -q b.glyph");
             repo.commitAll("other");
             // Both sides have to be committed before the merge. Going back to main also restores
             // b.glyph and takes both.glyph away, so the writes below start from the base again.
             repo.git("checkout -q main");
             repo.write("a.glyph", "glyph a, main\n");
             repo.write("both.glyph", "added on main\n");
             repo.write("b.glyph", "b changed on main\n");
             repo.commitAll("main");
             // Run through the shell directly because a failing exit status is the wanted result
             // here. The path is quoted since the shell splits the command into words.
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
        // Opened only after setUp has finished, so that the status is taken from the final index
        // and files.
        const auto repository = Repository::open(repo.path());
        ASSERT_TRUE(repository);
        const auto ours = rows(repository->status());
        EXPECT_EQ(ours, scenario.expected);
        // The same expectation in git's notation, which holds the table itself to what git says
        // about this working tree.
        EXPECT_EQ(gitRows(repo), inGitForm(scenario.expected));
    }
}

/// An entry with everything the rows are built from: bits, and per delta its status, files and sides.
std::string describeEntry(const StatusList::Entry& entry) {
    // The entry becomes one line of text, so that two lists can be compared as strings and a
    // mismatch can be read in the test's output. Only the status bits are in hex; the stream goes
    // back to decimal for the numbers after them.
    std::ostringstream out;
    out << std::hex << entry.status.rawValue << std::dec;
    for (const auto* delta : {&entry.x, &entry.y}) {
        out << " |";
        // A missing delta still leaves its bar, so an entry with only x never reads the same as
        // one with only y.
        if (*delta) {
            out << ' ' << static_cast<int>((*delta)->status) << ' ' << (*delta)->fileX << ' ' << (*delta)->fileY << ' '
                << (*delta)->hasOldSide << (*delta)->hasNewSide;
        }
    }
    return out.str();
}

// The reference for the stat pass: the entries of libgit2's own status list, in the order it gives
// them.
std::vector<std::string> libgit2Entries(const Repository& repository) {
    const auto list = repository.statusList(
        StatusList::Options(StatusList::Options::Scope::indexAndWorkingTree, StatusList::Options::Flags{0xb9}));
    std::vector<std::string> result;
    for (std::size_t i = 0; i < list.count(); ++i) {
        result.push_back(describeEntry(list[i]));
    }
    return result;
}

// One case for TheStatPassListsWhatLibgit2AndGitList. Unlike a Scenario, its change starts from a
// repository where the test has already committed the base files.
struct StatPassCase {
    std::string name;
    std::function<void(const TemporaryRepository&)> change; ///< after the base commit
    std::vector<std::string> expected;                      ///< our rows, sorted
    // Every case in the table sets this to true, so a pass that gives up fails the case even when
    // the rows of status() are right.
    bool statPass;                                          ///< false: the state is left to libgit2
};

// Checks each state at two levels. The entries of workingTreeStatus must equal libgit2's one by
// one, with their bits, files and sides; the rows of the public status must then equal the
// expected list, and so must git's.
TEST(StatusTest, TheStatPassListsWhatLibgit2AndGitList) {
    const auto ignoreRules = [](const TemporaryRepository& repo) {
        // The rules ignore keep/ although keep/c.glyph is tracked, and a tracked file stays in the
        // status whatever the rules say. The last rule has no effect: git cannot re-include a file
        // whose parent folder is excluded.
        repo.write(".gitignore", "*.bak\nbuild/\nkeep/\n!keep/new.glyph\n");
        // Committed, so that .gitignore does not turn up as an untracked row of its own.
        repo.commitAll("ignore");
    };
    const std::vector<StatPassCase> cases{
        {"clean", [](const auto&) {}, {}, true},
        {"modified in size and in place, and made executable",
         [](const auto& repo) {
             repo.write("a.glyph", "glyph a changed in size\n");
             repo.write("b.glyph", "glyph B\n"); // same size, just after the index was written
             // Only the mode changes, not a byte of the content. Git records the owner's execute
             // bit, so this alone makes the file modified.
             std::filesystem::permissions(repo.root() / "keep/c.glyph", std::filesystem::perms::owner_exec,
                                          std::filesystem::perm_options::add);
         },
         {" M a.glyph", " M b.glyph", " M keep/c.glyph"},
         true},
        {"racily clean: rewritten with the same bytes in the index's second",
         [](const auto& repo) { repo.write("b.glyph", "glyph b\n"); },
         {},
         true},
        {"staged: added, and modified then edited",
         [](const auto& repo) {
             repo.write("n.glyph", "new\n");
             repo.write("a.glyph", "staged\n");
             repo.git("add n.glyph a.glyph");
             repo.write("a.glyph", "staged, then edited\n");
         },
         {"A  n.glyph", "MM a.glyph"},
         true},
        {"staged deletion, and removed from the index but kept",
         [](const auto& repo) {
             repo.git("rm -q a.glyph");
             // Unlike a.glyph above, b.glyph stays on disk, so the row needs a '?' in its second
             // column as well.
             repo.git("rm -q --cached b.glyph");
         },
         {"D  a.glyph", "D? b.glyph"},
         true},
        {"staged modification and type change",
         [](const auto& repo) {
             repo.write("b.glyph", "staged\n");
             repo.remove("a.glyph");
             std::filesystem::create_symlink("keep/c.glyph", repo.root() / "a.glyph");
             // Staged as they are on disk, so the index and the working tree agree and the second
             // column stays blank. For a.glyph, HEAD has a regular file and the index a link,
             // which gives "T ".
             repo.git("add a.glyph b.glyph");
         },
         {"M  b.glyph", "T  a.glyph"},
         true},
        {"staged addition, then edited and removed",
         [](const auto& repo) {
             repo.write("n.glyph", "new\n");
             repo.write("m.glyph", "new\n");
             repo.git("add n.glyph m.glyph");
             repo.write("n.glyph", "new, edited\n");
             repo.remove("m.glyph");
         },
         {"AD m.glyph", "AM n.glyph"},
         true},
        {"staged rename: libgit2 pairs the addition with the deletion",
         [](const auto& repo) { repo.git("mv a.glyph renamed.glyph"); },
         {"R  a.glyph -> renamed.glyph"},
         true},
        {"deleted", [](const auto& repo) { repo.remove("a.glyph"); }, {" D a.glyph"}, true},
        {"renamed, seen as a deletion and an addition",
         [](const auto& repo) { std::filesystem::rename(repo.root() / "keep/c.glyph", repo.root() / "keep/d.glyph"); },
         {" ? keep/d.glyph", " D keep/c.glyph"},
         true},
        {"type change",
         [](const auto& repo) {
             repo.remove("a.glyph");
             std::filesystem::create_symlink("b.glyph", repo.root() / "a.glyph");
         },
         {" T a.glyph"},
         true},
        {"ignored files, folders and the untracked content of an ignored tracked folder",
         [&](const auto& repo) {
             ignoreRules(repo);
             repo.write("x.bak", "ignored\n");
             repo.write("build/out.glyph", "ignored\n");
             // Neither the tracked c.glyph beside it nor the re-including rule makes this file
             // appear: its folder is ignored, and that decides.
             repo.write("keep/new.glyph", "ignored by its folder\n");
             repo.write("shown.glyph", "untracked\n");
         },
         {" ? shown.glyph"},
         true},
        {"untracked in new folders, an empty one and one with only ignored files",
         [&](const auto& repo) {
             ignoreRules(repo);
             repo.write("folder/deep/x.glyph", "x\n");
             repo.write("folder/y.glyph", "y\n");
             // Git knows files, not folders, so a tree of empty folders gives no row. The folder
             // below gives none either, because its single file matches *.bak.
             std::filesystem::create_directories(repo.root() / "empty/inner");
             repo.write("only-ignored/z.bak", "z\n");
         },
         {" ? folder/deep/x.glyph", " ? folder/y.glyph"},
         true},
        {"file replaced by a folder",
         [](const auto& repo) {
             repo.remove("b.glyph");
             // The path b.glyph exists again, but as a folder. The tracked file counts as deleted,
             // and the file inside the folder is untracked.
             repo.write("b.glyph/inner.glyph", "inner\n");
         },
         {" ? b.glyph/inner.glyph", " D b.glyph"},
         true},
        {"folder replaced by a file",
         [](const auto& repo) {
             repo.remove("keep");
             // With a file in the place of its parent folder, keep/c.glyph can no longer be
             // reached. That has to read as a deletion and not as a failure of the status.
             repo.write("keep", "now a file\n");
         },
         {" ? keep", " D keep/c.glyph"},
         true},
        {"attributes may filter: hashed through libgit2's filters",
         [](const auto& repo) {
             // Not committed, so it is a row itself; attributes are read from the working tree all
             // the same. The rule matches every .glyph file, yet the untouched ones must stay out
             // of the rows.
             repo.write(".gitattributes", "*.glyph text\n");
             repo.write("a.glyph", "glyph a changed\n");
         },
         {" ? .gitattributes", " M a.glyph"},
         true},
        {"attributes that change the bytes: the id is that of what the filters store",
         [](const auto& repo) {
             repo.write(".gitattributes", "*.glyph text\n");
             // The file has 17 bytes on disk, but with the text attribute git stores CRLF as LF,
             // which makes 16. An id taken from the raw bytes would name a different object.
             repo.write("a.glyph", "glyph a changed\r\n");
         },
         {" ? .gitattributes", " M a.glyph"},
         true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryRepository repo;
        commitBase(repo);
        test.change(repo);
        const auto repository = Repository::open(repo.path());
        ASSERT_TRUE(repository);
        // New for each case, so nothing hashed in one repository is at hand in the next.
        detail::WorkingTreeHashes hashes;
        // Untracked files hashed, as libgit2's entries have them here.
        const auto statPass = detail::workingTreeStatus(detail::native<detail::RepositoryTag>(repository->handle()),
                                                        hashes, {.hashUntracked = true});
        // No result and an incomplete result count alike: in both the state is left to libgit2.
        EXPECT_EQ(statPass && statPass->complete(), test.statPass);
        if (statPass && statPass->complete()) {
            std::vector<std::string> entries;
            for (const auto& entry : statPass->entries) {
                entries.push_back(describeEntry(entry));
            }
            // A comparison of whole vectors, so the pass must also list its entries in libgit2's
            // order.
            EXPECT_EQ(entries, libgit2Entries(*repository));
        }
        EXPECT_EQ(rows(repository->status()), test.expected);
        EXPECT_EQ(gitRows(repo), inGitForm(test.expected));
    }
}

/// `git status` rows of the repository, sorted; none when git refuses. The index is only read.
std::optional<std::vector<std::string>> gitRowsOrRefusal(const TemporaryRepository& repo) {
    // Without --no-optional-locks, git status may write a refreshed index back over the bytes
    // under test. With -uall it lists the files in untracked folders one by one, as our rows do.
    const std::string command = "cd " + testing::quote(repo.root().string()) +
                                " && git --no-optional-locks status --porcelain=v1 -uall 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (const auto read = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, read);
    }
    // A failing exit status is the refusal. Whatever git printed before it failed is dropped, so
    // half a listing is never taken for an answer.
    if (pclose(pipe) != 0) {
        return std::nullopt;
    }
    std::istringstream lines(output);
    std::vector<std::string> result;
    for (std::string line; std::getline(lines, line);) {
        result.push_back(line);
    }
    std::sort(result.begin(), result.end());
    return result;
}

// An index with one bit flipped is read as git reads it, or refused: never another answer. Git does not check the
// index's checksum, libgit2 does, so such an index is refused. With the checksum made anew over a changed entry id
// (a hand-made index), each entry counts, as libgit2 counts it: under a cached tree that still named HEAD's tree
// it read as unchanged (git itself trusts a cached tree below the top folder).
TEST(StatusTest, IndexesWithAFlippedBitReadAsGitReadsThemOrAreRefused) {
    TemporaryRepository repo;
    // commitBase does not serve here, because the files must be given their older times between
    // being written and being committed.
    repo.write("a.glyph", "glyph a\n");
    repo.write("b.glyph", "glyph b\n");
    repo.write("keep/c.glyph", "glyph c\n");
    // Files older than the index: no entry is racily clean, so neither git nor the stat pass hashes them.
    for (const auto* file : {"a.glyph", "b.glyph", "keep/c.glyph"}) {
        std::filesystem::last_write_time(repo.root() / file,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
    // Comes after the times are set, so that the index records them.
    repo.commitAll();
    // Grows the file from 8 to 15 bytes, so the size alone shows the change and the undamaged
    // index has one modified row to lose or distort.
    repo.write("b.glyph", "glyph b edited\n");
    const auto indexFile = repo.root() / ".git" / "index";
    // The bytes of the undamaged index, read once. Each damaged index is made from a copy of them,
    // so flips never add up.
    const auto original = [&] {
        std::ifstream in(indexFile, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }();
    // The second half of the test depends on this extension: without a cached tree, a changed
    // entry id could not be hidden by one.
    ASSERT_NE(original.find("TREE"), std::string::npos) << "the commit leaves a cached tree";
    // Puts the given bytes in place as the index and answers our rows in git's form, or none when
    // the library refuses with an Error. The bytes stay on disk afterwards, and the comparison
    // with git relies on that.
    const auto ours = [&](const std::string& index) -> std::optional<std::vector<std::string>> {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the repository is opened.
        std::ofstream(indexFile, std::ios::binary | std::ios::trunc) << index;
        try {
            // Opened anew for each index, so that nothing read from an earlier one can answer.
            return inGitForm(rows(Repository::open(repo.path())->status()));
        } catch (const Error&) {
            return std::nullopt;
        }
    };
    const auto flipped = [&](std::size_t byte) {
        auto damaged = original;
        // One bit per byte, at a position that moves along with the offset: byte 10 has bit 2
        // flipped, a mask of 4. Eight bytes in a row cover all eight positions.
        damaged[byte] = static_cast<char>(damaged[byte] ^ (1 << (byte % 8)));
        return damaged;
    };
    for (std::size_t byte = 0; byte < original.size(); ++byte) {
        SCOPED_TRACE(::testing::Message() << "byte " << byte);
        // A refusal passes. An answer must equal what git reads from the same damaged file, and it
        // fails if git refuses that file.
        if (const auto answer = ours(flipped(byte))) {
            EXPECT_EQ(answer, gitRowsOrRefusal(repo));
        }
    }
    // The index on disk still has its last byte flipped from the loop above. That byte belongs to
    // the trailing checksum, which git does not check, so the listed ids are still those of the
    // original.
    std::istringstream entries(repo.git("ls-files -s"));
    for (std::string line; std::getline(entries, line);) {
        std::string id;
        // A line starts with a six-digit mode and a blank, so the id's forty digits stand at 7 to
        // 46. Two digits make one byte, giving the 20 raw bytes in which the index stores an id.
        for (std::size_t i = 7; i < 47; i += 2) {
            id += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
        }
        const auto at = original.find(id);
        ASSERT_NE(at, std::string::npos) << line;
        // Flips each of the 20 bytes of this entry's id in turn, and no byte outside it.
        for (auto byte = at; byte < at + id.size(); ++byte) {
            SCOPED_TRACE(::testing::Message() << line << ", byte " << byte << ", checksum made anew");
            // The new checksum lets libgit2 accept the index, so the changed id is really read
            // instead of the file being refused.
            std::ofstream(indexFile, std::ios::binary | std::ios::trunc)
                << testing::IndexFileWriter::resealed(flipped(byte));
            const auto repository = Repository::open(repo.path());
            detail::WorkingTreeHashes hashes;
            const auto statPass = detail::workingTreeStatus(detail::native<detail::RepositoryTag>(repository->handle()),
                                                            hashes, {.hashUntracked = true});
            ASSERT_TRUE(statPass && statPass->complete());
            std::vector<std::string> listed;
            for (const auto& entry : statPass->entries) {
                listed.push_back(describeEntry(entry));
            }
            EXPECT_EQ(listed, libgit2Entries(*repository));
        }
    }
}

// One untracked file, one edited but not staged, and one renamed in the index: each row must carry
// the ids and paths of exactly the places it concerns.
TEST(StatusTest, SubjectsNameTheContentOfEachPlace) {
    TemporaryRepository repo;
    commitBase(repo);
    repo.write("new.glyph", "untracked\n");
    repo.write("a.glyph", "modified and larger than before\n");
    repo.git("mv b.glyph moved.glyph");
    const auto repository = Repository::open(repo.path());
    const auto status = repository->status({.hashUntracked = true});
    // Lets git work out the id of the file on disk. The first 40 characters leave out the line
    // end; the result is dereferenced, so the path must exist.
    const auto hashOf = [&](const std::string& path) {
        return *OID::parseFull(repo.git("hash-object " + path).substr(0, 40));
    };
    // The id HEAD holds for a path, so only for a path that was committed: b.glyph, not
    // moved.glyph.
    const auto headOf = [&](const std::string& path) {
        return *OID::parseFull(repo.git("rev-parse HEAD:" + path).substr(0, 40));
    };
    // The rename is one row and the unchanged keep/c.glyph none, which leaves three.
    ASSERT_EQ(status.files.size(), 3u);
    for (const auto& file : status.files) {
        const auto path = file.path.index().string();
        SCOPED_TRACE(path);
        if (path == "new.glyph") {
            // Asked for, the row names an untracked file's content too.
            EXPECT_EQ(file.oid, StatusSubject<OID>::iw(OID(), hashOf(path)));
            EXPECT_EQ(file.path, StatusPath::common("new.glyph"_rel));
        } else if (path == "a.glyph") {
            // The edit was never staged, so the index still has HEAD's id and headOf can stand for
            // the index side.
            EXPECT_EQ(file.oid, StatusSubject<OID>::iw(headOf(path), hashOf(path)));
        } else {
            EXPECT_EQ(file.status.rawValue(), "R ");
            EXPECT_EQ(file.path, StatusPath::renamedX("b.glyph"_rel, "moved.glyph"_rel));
            // The move changed no content, so head and index share one id, asked for under the old
            // name. The file on disk equals the index, so the subject has no working-tree side.
            EXPECT_EQ(file.oid, StatusSubject<OID>::hi(headOf("b.glyph"), headOf("b.glyph")));
        }
    }
    // Otherwise, as `git status`, the status never reads an untracked file: its side carries the zero id.
    const auto plain = repository->status().files;
    const auto untracked = std::find_if(
        plain.begin(), plain.end(), [](const auto& file) { return file.path == StatusPath::common("new.glyph"_rel); });
    ASSERT_NE(untracked, plain.end());
    EXPECT_EQ(untracked->oid, StatusSubject<OID>::iw(OID(), OID()));
}

TEST(StatusTest, WorkingTreeRenamesOnlyWhenAsked) {
    TemporaryRepository repo;
    commitBase(repo);
    // Moved behind git's back: the index still lists keep/c.glyph and knows nothing of the new
    // name.
    std::filesystem::rename(repo.root() / "keep/c.glyph", repo.root() / "keep/moved.glyph");
    const auto repository = Repository::open(repo.path());
    EXPECT_EQ(rows(repository->status()), (std::vector<std::string>{" ? keep/moved.glyph", " D keep/c.glyph"}));
    const auto renamed = repository->status({.renamesIndexToWorkingTree = true});
    ASSERT_EQ(renamed.files.size(), 1u);
    // The R stands in the second column, since the rename lies between the index and the working
    // tree. A staged rename reads "R ".
    EXPECT_EQ(renamed.files[0].status.rawValue(), " R");
    EXPECT_EQ(renamed.files[0].path, StatusPath::renamedY("keep/c.glyph"_rel, "keep/moved.glyph"_rel));
}

TEST(StatusTest, CancellationStopsBeforeTheNextRow) {
    TemporaryRepository repo;
    commitBase(repo);
    const auto repository = Repository::open(repo.path());
    std::stop_source stop;
    // Requested before either call, so the token is already stopped when the status starts.
    stop.request_stop();
    EXPECT_NO_THROW(repository->status({}, stop.get_token())); // nothing to convert: no check runs
    // One untracked file gives one row to convert, and the check made for it throws.
    repo.write("new.glyph", "x\n");
    EXPECT_THROW(repository->status({}, stop.get_token()), CancellationError);
}

} // namespace
} // namespace quorvel::git
