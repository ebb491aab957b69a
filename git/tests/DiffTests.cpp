// Diffs between trees, the index and the working tree, and the text hunks of one file against `git diff`.

#include <filesystem>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "git/Error.hpp"
#include "git/Repository.hpp"
#include "testing/FileMappings.hpp"
#include "testing/PipeInPlace.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::git {
namespace {

using testing::TemporaryRepository;
using Subject = Repository::DiffSubject;

struct Change {
    Diff::Delta::Status status;
    std::optional<quorvel::Delta<DiffFile>> files;
};

std::vector<Change> changes(const Diff& diff) {
    std::vector<Change> result;
    diff.forEachDelta([&](const Diff::Delta& delta) { result.push_back({delta.status(), delta.fileDelta()}); });
    return result;
}

OID hashObject(const TemporaryRepository& repo, const std::string& path) {
    return *OID::parseFull(repo.git("hash-object -- " + testing::quote(path)).substr(0, 40));
}

Diff::Options wholeRepository() {
    return Diff::Options({}, {}, 3);
}

TEST(DiffTest, SubjectsPairUpInEitherDirection) {
    TemporaryRepository repo;
    repo.write("a.glyph", "a\n");
    const auto repository = Repository::open(repo.path());
    auto options = wholeRepository();
    EXPECT_EQ(repository->diff(Subject::workingTree(), Subject::workingTree(), options).deltasCount(), 0u);

    // No commit yet: HEAD is the empty tree.
    repo.git("add a.glyph");
    const auto added = changes(repository->diff(Subject::head(), Subject::index(repository->index()), options));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].status, Diff::Delta::Status::added);
    EXPECT_EQ(added[0].files, quorvel::Delta<DiffFile>::target({hashObject(repo, "a.glyph"), "a.glyph"_rel}));

    // The mirror reports the same file as deleted, and the caller's reverse bit survives either way.
    for (const bool callerReversed : {false, true}) {
        if (callerReversed) {
            options.reverse();
        }
        const auto mirrored = changes(repository->diff(Subject::index(repository->index()), Subject::head(), options));
        ASSERT_EQ(mirrored.size(), 1u);
        EXPECT_EQ(mirrored[0].status, callerReversed ? Diff::Delta::Status::added : Diff::Delta::Status::deleted);
        EXPECT_EQ(options.isReversed(), callerReversed);
    }
}

TEST(DiffTest, WorkingTreeSidesNameTheirContent) {
    TemporaryRepository repo;
    repo.write("a.glyph", "a\n");
    repo.write("same.glyph", "same\n");
    repo.commitAll();
    repo.write("a.glyph", "a, longer than before\n"); // libgit2 sees the size change and does not hash
    repo.write("untracked.glyph", "new\n");
    const auto repository = Repository::open(repo.path());

    const auto modified =
        changes(repository->diff(Subject::index(repository->index()), Subject::workingTree(), "a.glyph"_rel));
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_EQ(modified[0].status, Diff::Delta::Status::modified);
    EXPECT_EQ(modified[0].files, quorvel::Delta<DiffFile>::transition(
                                     {*OID::parseFull(repo.git("rev-parse :a.glyph").substr(0, 40)), "a.glyph"_rel},
                                     {hashObject(repo, "a.glyph"), "a.glyph"_rel}));

    const auto untracked = changes(repository->diff(Subject::head(), Subject::workingTree(), "untracked.glyph"_rel));
    ASSERT_EQ(untracked.size(), 1u);
    EXPECT_EQ(untracked[0].status, Diff::Delta::Status::untracked);
    EXPECT_EQ(untracked[0].files,
              quorvel::Delta<DiffFile>::target({hashObject(repo, "untracked.glyph"), "untracked.glyph"_rel}));

    const auto unchanged = changes(repository->diff(Subject::head(), Subject::workingTree(), "same.glyph"_rel));
    ASSERT_EQ(unchanged.size(), 1u);
    EXPECT_EQ(unchanged[0].status, Diff::Delta::Status::unmodified);

    const auto deleted = [&] {
        repo.remove("same.glyph");
        return changes(repository->diff(Subject::head(), Subject::workingTree(), "same.glyph"_rel));
    }();
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].files->kind(), quorvel::Delta<DiffFile>::Case::source);
}

TEST(DiffTest, PathsAreLiteralAndBodiesStopTheWalk) {
    TemporaryRepository repo;
    repo.write("*.glyph", "star\n");
    repo.write("a.glyph", "a\n");
    repo.write("b.glyph", "b\n");
    const auto repository = Repository::open(repo.path());
    Diff::Options star({"*.glyph"_rel}, {Diff::Options::Flags::includeUntracked}, 3);
    EXPECT_EQ(repository->diff(Subject::index(repository->index()), Subject::workingTree(), star).deltasCount(), 1u);
    Diff::Options all({}, {Diff::Options::Flags::includeUntracked}, 3);
    const auto diff = repository->diff(Subject::index(repository->index()), Subject::workingTree(), all);
    EXPECT_EQ(diff.deltasCount(), 3u);
    int calls = 0;
    EXPECT_THROW(diff.forEachDelta([&](const Diff::Delta&) {
        ++calls;
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Diff::Delta::status(11), std::nullopt);
    EXPECT_EQ(Diff::Delta::status(255), std::nullopt);
    EXPECT_EQ(Diff::Delta::status(10), Diff::Delta::Status::conflicted);
    EXPECT_EQ((DiffFile{*OID::parseFull("3f2a9c1000000000000000000000000000000000"), "a/b.glyphs"_rel}.description()),
              "a/b.glyphs (3f2a9c1)");
}

/// A file diff written the way `git diff` writes its hunks.
std::string unified(const FileDiff& diff) {
    std::string text;
    for (const auto& hunk : diff.hunks) {
        text += hunk.header + "\n";
        for (const auto& line : hunk.lines) {
            if (const auto* content = std::get_if<FileDiff::Line::Content>(&line.value)) {
                const char prefix = std::holds_alternative<FileDiff::Line::Context>(content->origin) ? ' '
                                    : std::holds_alternative<FileDiff::Line::Added>(content->origin) ? '+'
                                                                                                     : '-';
                text += prefix + content->data;
            } else {
                text += "\n\\ No newline at end of file\n"; // the line before it lacks its line break
            }
        }
    }
    return text;
}

std::string gitHunks(const TemporaryRepository& repo, const std::string& path) {
    const auto output = repo.git("diff -U3 --no-color -- " + path);
    const auto start = output.find("\n@@");
    return start == std::string::npos ? "" : output.substr(start + 1);
}

std::string numbered(int from, int to, const std::string& suffix = "") {
    std::string text;
    for (int i = from; i <= to; ++i) {
        text += "line " + std::to_string(i) + suffix + "\n";
    }
    return text;
}

TEST(FileDiffTest, HunksEqualGitDiff) {
    struct Case {
        std::string name;
        std::string before;
        std::string after;
    };
    const std::vector<Case> cases{
        {"one change", numbered(1, 10), numbered(1, 4) + "changed\n" + numbered(6, 10)},
        {"two hunks, lines added first", numbered(1, 30), "new 1\nnew 2\n" + numbered(1, 25) + numbered(27, 30)},
        {"deleted lines", numbered(1, 12), numbered(1, 3) + numbered(9, 12)},
        {"gains a final line break", "a\nb\nc", "a\nb\nc\n"},
        {"loses its final line break", "a\nb\nc\n", "a\nb\nd"},
        {"neither side ends with a line break", "a\nb\nc", "a\nB\nc"},
        {"function context in the header", "int main()\n{\n" + numbered(1, 8) + "}\n",
         "int main()\n{\n" + numbered(1, 6) + "changed\n" + numbered(8, 8) + "}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        repo.write("font.glyph", c.before);
        repo.commitAll();
        repo.write("font.glyph", c.after);
        const auto repository = Repository::open(repo.path());
        const auto diff =
            repository->diff(Subject::index(repository->index()), Subject::workingTree(), "font.glyph"_rel, {3});
        const auto fileDiff = diff.blobDiff();
        ASSERT_TRUE(fileDiff);
        EXPECT_FALSE(fileDiff->file.isBinary);
        EXPECT_EQ(unified(*fileDiff), gitHunks(repo, "font.glyph"));
    }
}

// The working file is read as Git stores it, its filters applied (line endings, `ident`), as `git diff` reads it:
// a file checked out with CRLF line endings and its id spelled out differs from its blob in one edited line only.
TEST(FileDiffTest, TheWorkingFileIsComparedAsGitStoresIt) {
    TemporaryRepository repo;
    repo.write(".gitattributes", "*.fea text eol=crlf ident\n");
    repo.write("features.fea", "# $Id$\nfeature liga;\nfeature kern;\n");
    repo.commitAll();
    repo.remove("features.fea");
    repo.git("checkout -- features.fea");
    const auto checkedOut = repo.read("features.fea");
    ASSERT_NE(checkedOut.find("$Id: "), std::string::npos) << checkedOut;
    ASSERT_NE(checkedOut.find("\r\n"), std::string::npos) << checkedOut;
    repo.write("features.fea", checkedOut.substr(0, checkedOut.find("feature kern;")) + "feature mark;\r\n");
    const auto repository = Repository::open(repo.path());
    for (const bool workingTreeIsNew : {true, false}) {
        SCOPED_TRACE(workingTreeIsNew ? "index to working tree" : "working tree to index");
        const auto fileDiff =
            (workingTreeIsNew
                 ? repository->diff(Subject::index(repository->index()), Subject::workingTree(), "features.fea"_rel)
                 : repository->diff(Subject::workingTree(), Subject::index(repository->index()), "features.fea"_rel))
                .blobDiff();
        ASSERT_TRUE(fileDiff);
        ASSERT_EQ(fileDiff->hunks.size(), 1u);
        using Line = FileDiff::Line;
        const auto line = [](bool added, const char* text) {
            return added ? Line{Line::Content{Line::Added{3}, text}} : Line{Line::Content{Line::Deleted{3}, text}};
        };
        const char* kern = "feature kern;\n";
        const char* mark = "feature mark;\n";
        EXPECT_EQ(fileDiff->hunks[0].lines, (std::vector<Line>{line(false, workingTreeIsNew ? kern : mark),
                                                               line(true, workingTreeIsNew ? mark : kern)}));
    }
}

TEST(FileDiffTest, LineNumbersAndEndOfFileMarkers) {
    TemporaryRepository repo;
    repo.write("f", "a\nb\nc");
    repo.commitAll();
    repo.write("f", "new\na\nb\nc\n");
    const auto repository = Repository::open(repo.path());
    const auto fileDiff = repository->diff(Subject::head(), Subject::workingTree(), "f"_rel).blobDiff();
    ASSERT_TRUE(fileDiff);
    ASSERT_EQ(fileDiff->hunks.size(), 2u); // no context lines: each change is a hunk of its own
    using Line = FileDiff::Line;
    const auto& first = fileDiff->hunks[0];
    EXPECT_EQ(first.origin.source, 0);
    EXPECT_EQ(first.origin.target, 1);
    EXPECT_EQ(first.lines, (std::vector<Line>{{Line::Content{Line::Added{1}, "new\n"}}}));
    const auto& second = fileDiff->hunks[1];
    EXPECT_EQ(second.lines, (std::vector<Line>{{Line::Content{Line::Deleted{3}, "c"}},
                                               {Line::EndOfFileNewline::added},
                                               {Line::Content{Line::Added{4}, "c\n"}}}));
    EXPECT_TRUE(second.header.starts_with("@@ -3 +4 @@")) << second.header;
    EXPECT_EQ(second.origin, (FileDiff::Hunk::Origin{3, 4})); // after a hunk that added a line, they differ
    EXPECT_FALSE(second.header.ends_with('\n'));

    auto copy = second;
    EXPECT_EQ(copy, second);
    EXPECT_EQ(std::hash<FileDiff::Hunk>{}(copy), std::hash<FileDiff::Hunk>{}(second));
    copy.header += " ";
    EXPECT_NE(copy, second);
}

TEST(FileDiffTest, EmptyBinaryAndManyFileDiffs) {
    TemporaryRepository repo;
    repo.write("same", "same\n");
    repo.write("image.bin", std::string("\0\1\2\3", 4));
    repo.commitAll();
    repo.write("image.bin", std::string("\0\1\2\4", 4));
    repo.write("other", "other\n");
    const auto repository = Repository::open(repo.path());
    auto options = wholeRepository();
    EXPECT_EQ(repository->diff(Subject::workingTree(), Subject::workingTree(), options).blobDiff(), std::nullopt);

    const auto unchanged = repository->diff(Subject::head(), Subject::workingTree(), "same"_rel).blobDiff();
    ASSERT_TRUE(unchanged);
    EXPECT_TRUE(unchanged->hunks.empty());
    EXPECT_TRUE(unchanged->file.delta.isTransition());

    const auto binary = repository->diff(Subject::head(), Subject::workingTree(), "image.bin"_rel).blobDiff();
    ASSERT_TRUE(binary);
    EXPECT_TRUE(binary->file.isBinary);

    Diff::Options everything({}, {Diff::Options::Flags::includeUntracked}, 3);
    try {
        (void)repository->diff(Subject::head(), Subject::workingTree(), everything).blobDiff();
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(error, Error(Error::UnexpectedNonBlobDiff{}));
    }
}

// As Git does, a working file above core.bigFileThreshold (512 MiB unless set) is binary and none of it is read: its
// diff has no hunks and its id is not made from its bytes. A 2 GB file was read whole to show its row.
TEST(FileDiffTest, AWorkingFileAboveTheBigFileThresholdIsBinaryAndNotRead) {
    struct Case {
        std::string name;
        std::string threshold; ///< none: Git's default
        std::string attributes;
        std::uintmax_t sparseSize; ///< the edited file made this large (zeros, no disk), or left as text
        bool big;
    };
    const std::vector<Case> cases{
        {"above the threshold set", "1k", "", 0, true},
        {"at most the threshold set", "1m", "", 0, false},
        {"marked as text by its diff attribute", "1k", "*.txt diff\n", 0, false},
        {"below the default", "", "", 0, false},
        {"above the default", "", "", (std::uintmax_t{512} << 20) + 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        repo.write(".gitattributes", c.attributes);
        repo.write("f.txt", numbered(1, 200));
        repo.commitAll();
        if (!c.threshold.empty()) {
            repo.git("config core.bigFileThreshold " + c.threshold);
        }
        repo.write("f.txt", numbered(1, 200, " edited"));
        if (c.sparseSize != 0) {
            std::filesystem::resize_file(repo.root() / "f.txt", c.sparseSize);
        }
        const auto repository = Repository::open(repo.path());
        const auto fileDiff =
            repository->diff(Subject::index(repository->index()), Subject::workingTree(), "f.txt"_rel).blobDiff();
        ASSERT_TRUE(fileDiff);
        EXPECT_EQ(fileDiff->file.isBinary, c.big || c.sparseSize != 0);
        EXPECT_EQ(fileDiff->hunks.empty(), c.big);
        EXPECT_EQ(fileDiff->file.delta.target()->oid.isZero(), c.big) << "the working file is read for its id";
        if (c.sparseSize == 0) { // git hashes a large file for its index line, which takes seconds
            EXPECT_EQ(repo.git("diff --numstat -- f.txt").starts_with("-\t-\t"), c.big) << "git";
        }
    }
}

// libgit2 maps a working file it diffs (when no filter applies): another program shortening it meanwhile (an
// editor or `cp` rewriting it in place) ended the whole process with SIGBUS. While the text diff of a large file is
// made, no mapping of that file appears in the process.
TEST(FileDiffTest, AWorkingFileIsNeverMappedWhileItsTextDiffIsMade) {
    TemporaryRepository repo;
    repo.write("f.glyph", numbered(1, 100000));
    repo.commitAll();
    repo.write("f.glyph", numbered(1, 100000, " edited"));
    const auto repository = Repository::open(repo.path());
    const auto diff = repository->diff(Subject::index(repository->index()), Subject::workingTree(), "f.glyph"_rel);
    std::optional<FileDiff> fileDiff;
    const bool mapped = quorvel::testing::mappedWhile(repo.root() / "f.glyph", [&] { fileDiff = diff.blobDiff(); });
    ASSERT_TRUE(fileDiff);
    EXPECT_FALSE(fileDiff->hunks.empty());
    EXPECT_FALSE(mapped) << "the working file was mapped";
}

// A path that was a symbolic link (a shared `features.fea`) or a submodule entry and is a regular file now is two
// deltas to libgit2, which loaded the working file of the second through a mapping: another program rewriting it
// meanwhile (`cp`, a script) ended the whole process with SIGBUS. Such a diff is refused as more than one file
// before any file is read: rewritten after the diff was made (which libgit2's load noticed), it is still refused so.
TEST(FileDiffTest, APathWhoseTypeChangedIsRefusedBeforeItsWorkingFileIsRead) {
    struct Case {
        const char* name;
        bool submodule; // else a symbolic link
        std::function<Diff(Repository&)> diff;
    };
    const auto path = "features.fea"_rel;
    const std::vector<Case> cases{
        {"a link, index to working tree", false,
         [&](Repository& r) { return r.diff(Subject::index(r.index()), Subject::workingTree(), path); }},
        {"a link, HEAD to working tree", false,
         [&](Repository& r) { return r.diff(Subject::head(), Subject::workingTree(), path); }},
        {"a link, working tree to index", false,
         [&](Repository& r) { return r.diff(Subject::workingTree(), Subject::index(r.index()), path); }},
        {"a submodule entry, index to working tree", true,
         [&](Repository& r) { return r.diff(Subject::index(r.index()), Subject::workingTree(), path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        repo.write("other", "other\n");
        repo.commitAll();
        if (c.submodule) {
            repo.git("update-index --add --cacheinfo 160000," + repo.git("rev-parse HEAD").substr(0, 40) +
                     ",features.fea");
        } else {
            std::filesystem::create_symlink("shared/features.fea", repo.root() / "features.fea");
            repo.git("add features.fea");
        }
        repo.git("commit -q -m shared");
        repo.remove("features.fea");
        repo.write("features.fea", numbered(1, 20000));
        const auto repository = Repository::open(repo.path());
        const auto diff = c.diff(*repository);
        EXPECT_EQ(diff.deltasCount(), 2u);
        repo.write("features.fea", "short\n");
        try {
            (void)diff.blobDiff();
            ADD_FAILURE() << "no refusal";
        } catch (const Error& error) {
            EXPECT_NE(error.as<Error::UnexpectedNonBlobDiff>(), nullptr) << error.what();
        }
    }
}

// A pipe in a tracked file's place: libgit2 lists no such file and showed the file deleted, and a read of it would
// block. Git cannot hash it ("unsupported file type"); the diff of its path is refused so, naming it, whichever
// side the working tree is on.
TEST(FileDiffTest, APipeInAFilesPlaceIsRefusedByTheDiffOfItsPath) {
    struct Case {
        const char* name;
        std::function<Diff(Repository&)> diff;
    };
    const auto path = "a.glyph"_rel;
    const std::vector<Case> cases{
        {"index to working tree",
         [&](Repository& r) { return r.diff(Subject::index(r.index()), Subject::workingTree(), path); }},
        {"HEAD to working tree", [&](Repository& r) { return r.diff(Subject::head(), Subject::workingTree(), path); }},
        {"working tree to index",
         [&](Repository& r) { return r.diff(Subject::workingTree(), Subject::index(r.index()), path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        repo.write("a.glyph", "a\n");
        repo.commitAll();
        const quorvel::testing::PipeInPlace pipe(repo.root() / "a.glyph");
        const auto repository = Repository::open(repo.path());
        try {
            quorvel::testing::PipeInPlace::callReleasing(pipe.path(), [&] { return c.diff(*repository).blobDiff(); });
            ADD_FAILURE() << "no refusal";
        } catch (const Error& error) {
            const auto* damaged = error.as<Error::DamagedRepository>();
            ASSERT_NE(damaged, nullptr) << error.what();
            EXPECT_EQ(damaged->file, "a.glyph");
        }
    }
}

// What the diff shows is what the file holds when the hunks are made, whichever side the working tree is on, even
// when another program shortened it after the diff was made (libgit2 refused that file as changed).
TEST(FileDiffTest, AWorkingFileShortenedAfterTheDiffGivesTheHunksOfWhatItHoldsThen) {
    struct Case {
        const char* name;
        bool committed;
        std::function<Diff(Repository&)> diff;
        bool workingTreeIsNew;
    };
    const auto path = "f.glyph"_rel;
    const std::vector<Case> cases{
        {"index to working tree", true,
         [&](Repository& r) { return r.diff(Subject::index(r.index()), Subject::workingTree(), path); }, true},
        {"HEAD to working tree", true,
         [&](Repository& r) { return r.diff(Subject::head(), Subject::workingTree(), path); }, true},
        {"working tree to index", true,
         [&](Repository& r) { return r.diff(Subject::workingTree(), Subject::index(r.index()), path); }, false},
        {"an untracked file", false,
         [&](Repository& r) { return r.diff(Subject::index(r.index()), Subject::workingTree(), path); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        repo.write("other", "other\n");
        if (c.committed) {
            repo.write("f.glyph", numbered(1, 20000));
        }
        repo.commitAll();
        auto edited = numbered(1, 20000);
        edited[0] = 'L'; // the same size: libgit2 reads the file to see the change, and keeps its id
        repo.write("f.glyph", edited);
        const auto repository = Repository::open(repo.path());
        const auto diff = c.diff(*repository);
        repo.write("f.glyph", "short\n"); // truncated and written again, as `cp` does
        const auto fileDiff = diff.blobDiff();
        ASSERT_TRUE(fileDiff);
        std::string working;
        for (const auto& hunk : fileDiff->hunks) {
            for (const auto& line : hunk.lines) {
                const auto* content = std::get_if<FileDiff::Line::Content>(&line.value);
                if (content &&
                    (c.workingTreeIsNew ? std::holds_alternative<FileDiff::Line::Added>(content->origin)
                                        : std::holds_alternative<FileDiff::Line::Deleted>(content->origin))) {
                    working += content->data;
                }
            }
        }
        EXPECT_EQ(working, "short\n");
        const auto& side = c.workingTreeIsNew ? fileDiff->file.delta.target() : fileDiff->file.delta.source();
        ASSERT_TRUE(side);
        EXPECT_EQ(side->oid, hashObject(repo, "f.glyph"));
    }
}

} // namespace
} // namespace quorvel::git
