// Commits, signatures, blobs, trees and their walks, and revision walks.

#include <set>

#include <gtest/gtest.h>

#include "foundation/Unicode.hpp"
#include "git/Error.hpp"
#include "git/Repository.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::git {
namespace {

using testing::TemporaryRepository;

// Turns a revision that git understands, such as "HEAD~1" or "HEAD:a.glyph", into an OID, so the
// tests compare the library's answers with git's own. The cut at 40 characters drops the newline
// after the hex id. The result is dereferenced unchecked, so the revision must resolve.
OID revParse(const TemporaryRepository& repo, const std::string& revision) {
    return *OID::parseFull(repo.git("rev-parse " + revision).substr(0, 40));
}

TEST(CommitTest, ParentsSummaryAndSignatures) {
    TemporaryRepository repo;
    repo.write("a.glyph", "a\n");
    repo.git("add a.glyph");
    // The -c settings apply to this one command, and --date sets the author date but not the
    // committer date. The two -m options become separate paragraphs, which lets the summary check
    // below show that "body" is left out.
    repo.git("-c user.name=Ann -c user.email=ann@example.org commit -q -m 'Root commit' -m 'body' "
             "--date='2024-03-01T10:00:00+01:00'");
    repo.write("a.glyph", "a2\n");
    repo.commitAll("second");
    const auto repository = Repository::open(repo.path());
    const auto head = repository->headCommit();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->parentCount(), 1u);
    // Parent indexes start at zero, so with one parent index 1 is already past the end and gives
    // nullopt instead of an error.
    EXPECT_EQ(head->parent(1), std::nullopt);
    const auto root = head->parent(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->oid(), revParse(repo, "HEAD~1"));
    EXPECT_EQ(root->parent(0), std::nullopt);
    EXPECT_EQ(root->summary(), "Root commit");
    root->withAuthor([](const Signature& author) {
        EXPECT_EQ(author.name(), "Ann");
        EXPECT_EQ(author.emailAddress(), "ann@example.org");
        // 10:00 one hour east of UTC is 09:00 UTC.
        EXPECT_EQ(author.date().time_since_epoch(), std::chrono::seconds(1709283600));
        EXPECT_EQ(author.timeZoneOffsetMinutes(), 60);
    });
    EXPECT_EQ(head->withCommitter([](const Signature& s) { return s.name(); }), "Test Designer");
}

TEST(BlobTest, ContentAndBinaryTest) {
    TemporaryRepository repo;
    repo.write("a.glyph", "text\n");
    // The explicit length is needed because the literal begins with a NUL; without it the string
    // would be empty. That NUL is also what marks the content as binary.
    repo.write("b.bin", std::string("\0\1\2", 3));
    repo.commitAll();
    const auto repository = Repository::open(repo.path());
    const auto text = repository->blob(revParse(repo, "HEAD:a.glyph"));
    ASSERT_TRUE(text);
    const auto bytes = text->data();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "text\n");
    EXPECT_FALSE(text->isBinary());
    EXPECT_TRUE(repository->blob(revParse(repo, "HEAD:b.bin"))->isBinary());
    EXPECT_EQ(text->withBytes([](std::span<const std::byte> content) { return content.size(); }), 5u);
    // The id of bytes never stored is the one Git would give them.
    for (const auto* path : {"a.glyph", "b.bin"}) {
        const auto stored = repository->blob(revParse(repo, std::string("HEAD:") + path));
        // The callback copies the span into a vector, so idOf works from plain bytes with no link
        // to the stored object.
        EXPECT_EQ(Blob::idOf(stored->withBytes([](std::span<const std::byte> content) {
                      return std::vector<std::byte>(content.begin(), content.end());
                  })),
                  stored->oid())
            << path;
    }
    // Empty content still has an id, because Git hashes a header with the type and size before the
    // bytes.
    EXPECT_EQ(Blob::idOf({}).description(), "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391");
}

TEST(BlobTest, PrefixOfLooseAndPackedBlobs) {
    const std::string content = "{\r\nglyphname = A;\r\n}\r\n";
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "loose");
        TemporaryRepository repo;
        repo.write("a.glyphs", content);
        repo.commitAll();
        // gc moves the reachable objects into a pack, so the second pass reads the same blob from
        // packed storage. It has to run before the repository is opened.
        if (packed) {
            repo.git("gc -q");
        }
        const auto repository = Repository::open(repo.path());
        const auto oid = revParse(repo, "HEAD:a.glyphs");
        struct Case {
            std::size_t length;
            std::string expected;
        };
        // The content is 22 bytes long. Length 3 ends right after the first line break, and 122
        // asks for more than exists and must return the 22 bytes without padding or failure.
        const Case cases[] = {{0, ""}, {3, "{\r\n"}, {content.size(), content}, {content.size() + 100, content}};
        for (const auto& c : cases) {
            EXPECT_EQ(repository->blobPrefix(oid, c.length), c.expected) << c.length;
        }
        // A well-formed id with no object behind it gives nullopt, which stays distinct from the
        // empty string returned for length 0.
        EXPECT_EQ(repository->blobPrefix(*OID::parseFull(std::string(40, '1')), 10), std::nullopt);
    }
}

TEST(TreeTest, EntriesByPathKeepStoredBytes) {
    TemporaryRepository repo;
    const std::string decomposed = "e\u0301.glyph"; // the name as a decomposing file system would store it
    repo.write("folder/b.glyph", "b\n");
    repo.write(decomposed, "accent\n");
    std::filesystem::create_symlink("folder/b.glyph", repo.root() / "link");
    repo.commitAll();
    const auto repository = Repository::open(repo.path());
    const auto tree = repository->headCommit()->tree();
    // Only direct children count: the folder, the accented file and the link. The file inside the
    // folder is not included.
    EXPECT_EQ(tree.entryCount(), 3u);
    const auto entry = tree.entry("folder/b.glyph"_rel);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->oid(), revParse(repo, "HEAD:folder/b.glyph"));
    EXPECT_EQ(entry->contentType(), TreeEntry::ContentType::blob);
    EXPECT_EQ(entry->fileName(), "b.glyph");
    EXPECT_EQ(entry->fileMode(), EntryMode::blob);
    EXPECT_EQ(tree.entry("link"_rel)->fileMode(), EntryMode::link);
    EXPECT_EQ(tree.entry("folder"_rel)->contentType(), TreeEntry::ContentType::tree);
    // Here the path tries to descend through a blob, which counts as not found, just like a
    // missing name.
    EXPECT_EQ(tree.entry("folder/b.glyph/c"_rel), std::nullopt);
    EXPECT_EQ(tree.entry("missing.glyph"_rel), std::nullopt);

    // A path that came from Git reaches it with its bytes; its precomposed spelling names another file.
    const auto stored = RelativeFilePath::raw(decomposed);
    ASSERT_TRUE(tree.entry(*stored));
    // Precomposing merges "e" and U+0301 into the single character U+00E9. Its bytes differ from
    // the stored name, so the lookup finds nothing.
    EXPECT_EQ(tree.entry(*RelativeFilePath::precomposing(decomposed)), std::nullopt);
}

TEST(TreeTest, WalkIsPreOrderWithSkipStopAndErrors) {
    TemporaryRepository repo;
    repo.write("a/b", "b\n");
    repo.write("c", "c\n");
    repo.commitAll();
    const auto repository = Repository::open(repo.path());
    const auto tree = repository->headCommit()->tree();
    using Policy = Tree::WalkPolicy;
    // Records each entry as "folder|name" before asking for the policy, so an entry that answers
    // skip or stop still appears in the result. Entries at the root have an empty folder part.
    const auto walk = [&](std::function<Policy(const std::string&)> decide) {
        std::vector<std::string> visited;
        tree.walk([&](const RelativeFilePath& folder, const TreeEntry& entry) {
            visited.push_back(folder.string() + "|" + entry.fileName());
            return decide(entry.fileName());
        });
        return visited;
    };
    EXPECT_EQ(walk([](auto&) { return Policy::continueWalk; }), (std::vector<std::string>{"|a", "a|b", "|c"}));
    // Skipping "a" leaves out its child "b" but not its sibling "c".
    EXPECT_EQ(walk([](auto& n) { return n == "a" ? Policy::skip : Policy::continueWalk; }),
              (std::vector<std::string>{"|a", "|c"}));
    EXPECT_EQ(walk([](auto&) { return Policy::stop; }), (std::vector<std::string>{"|a"}));
    // A type local to this test, so catching it with its payload shows that walk lets the
    // handler's own exception through unchanged. The second call is for "b" inside "a", so the
    // throw comes from a nested level.
    struct HandlerFailure {
        int calls;
    };
    int calls = 0;
    try {
        tree.walk([&](const RelativeFilePath&, const TreeEntry&) -> Policy {
            if (++calls == 2) {
                throw HandlerFailure{calls};
            }
            return Policy::continueWalk;
        });
        FAIL();
    } catch (const HandlerFailure& failure) {
        EXPECT_EQ(failure.calls, 2);
        EXPECT_EQ(calls, 2);
    }
}

TEST(RevisionWalkerTest, WalksEveryAncestorOnce) {
    TemporaryRepository repo;
    repo.write("a", "1\n");
    repo.commitAll("root");
    const auto root = revParse(repo, "HEAD");
    repo.git("checkout -q -b side");
    repo.write("b", "side\n");
    repo.commitAll("side");
    repo.git("checkout -q main");
    repo.write("a", "2\n");
    repo.commitAll("main");
    // Both branches have a commit of their own, so this creates a real merge commit. They touch
    // different files, so there is no conflict.
    repo.git("merge -q --no-edit side");
    const auto repository = Repository::open(repo.path());

    auto rootWalker = repository->revisionWalker(root);
    std::vector<OID> ids;
    for (const auto& id : rootWalker.revisions()) {
        ids.push_back(id);
    }
    EXPECT_EQ(ids, std::vector<OID>{root});

    auto walker = repository->revisionWalker(revParse(repo, "HEAD"));
    auto revisions = walker.revisions();
    auto it = revisions.begin();
    EXPECT_EQ(*it, revParse(repo, "HEAD"));
    // A set makes the comparison independent of the order in which the two sides of the merge are
    // visited.
    std::set<OID> rest;
    // The merge commit was consumed by the first begin(). If this begin() restarted the walk, HEAD
    // would land in the set and the comparison would fail.
    for (auto more = revisions.begin(); more != revisions.end(); ++more) { // continues the same walk
        rest.insert(*more);
    }
    EXPECT_EQ(rest, (std::set<OID>{revParse(repo, "HEAD^1"), revParse(repo, "HEAD^2"), root}));
}

TEST(RevisionWalkerTest, BrokenHistoryIsReportedNotShortened) {
    TemporaryRepository repo;
    for (const char* content : {"1\n", "2\n", "3\n"}) {
        repo.write("a", content);
        repo.commitAll();
    }
    const auto middle = revParse(repo, "HEAD~1").description();
    // A loose object lives in a directory named after the first two hex digits of its id, in a
    // file named after the rest. Deleting it breaks the chain between HEAD and the root commit.
    repo.remove(".git/objects/" + middle.substr(0, 2) + "/" + middle.substr(2));
    const auto repository = Repository::open(repo.path());
    auto walker = repository->revisionWalker(revParse(repo, "HEAD"));
    const auto walkAll = [&] {
        for (const auto& id : walker.revisions()) {
            (void)id;
        }
    };
    // The walker is created outside this check, so the error has to come from the iteration.
    // Ending quietly at the gap would make a damaged history look like a short one.
    EXPECT_THROW(walkAll(), Error);
}

} // namespace
} // namespace quorvel::git
