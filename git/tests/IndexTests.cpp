// Staging, whole-file actions, resetting to HEAD and committing the stage, checked against `git`.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git/Blob.hpp"
#include "git/Error.hpp"
#include "git/Repository.hpp"
#include "git/tests/StatusRows.hpp"
#include "testing/FileMappings.hpp"
#include "testing/IndexFileWriter.hpp"
#include "testing/PipeInPlace.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::git {
namespace {

using testing::TemporaryRepository;
using Action = Index::Action;

// The span points into the caller's characters and copies nothing, so the text must live until the
// call that takes the span has returned. An empty text gives an empty span, which is a valid file
// content.
std::span<const std::byte> bytes(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

/// `git ls-files -s` of the index on disk: "mode id stage\tpath" per entry.
std::string stagedEntries(const TemporaryRepository& repo) {
    // Git reads the file on disk, so changes held only in the memory of an Index do not appear
    // until they are written.
    return repo.git("ls-files -s");
}

/// a.glyph and b.glyph committed, then both changed in the working tree.
void commitTwoFilesThenChangeThem(const TemporaryRepository& repo) {
    // The later contents are a byte longer, 3 instead of 2, so the change shows in the file size
    // even when both writes fall within one tick of the file's time stamp.
    repo.write("a.glyph", "a\n");
    repo.write("b.glyph", "b\n");
    repo.commitAll();
    repo.write("a.glyph", "a2\n");
    repo.write("b.glyph", "b2\n");
}

// Files, bytes and removals are gathered in one Index and reach the disk with a single write; Git
// then has to see all of them together.
TEST(IndexTest, StagesFilesBytesAndRemovals) {
    TemporaryRepository repo;
    repo.write("a.glyph", "a\n");
    repo.write("folder/x.glyph", "x\n");
    repo.write("folder/y.glyph", "y\n");
    repo.commitAll();
    repo.write("new.glyph", "new\n");
    const auto repository = Repository::open(repo.path());
    auto index = repository->index();
    // addBlob takes the content from the working tree, whereas add takes it from the caller:
    // empty.glyph has no file on disk at all.
    index.addBlob("new.glyph"_rel);
    index.add(bytes(""), "empty.glyph"_rel);
    // The working file still holds "a\n", so the stage and the working tree differ afterwards, as
    // when only some of a file's changes are staged.
    index.add(bytes("partly staged\n"), "a.glyph"_rel);
    // Both files stay on disk; only their entries leave the index.
    index.removeTree("folder"_rel);
    index.write();
    EXPECT_EQ(repo.git("ls-files"), "a.glyph\nempty.glyph\nnew.glyph\n");
    EXPECT_EQ(repo.git("cat-file -p :a.glyph"), "partly staged\n");
    // Every empty blob has this id in a SHA-1 repository, so it shows that zero bytes were stored
    // as an object of their own.
    EXPECT_EQ(repo.git("rev-parse :empty.glyph"), "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391\n");

    const auto entry =
        index.withEntry("a.glyph"_rel, 0, [](const Index::Entry& e) { return std::make_pair(e.path(), e.mode()); });
    EXPECT_EQ(entry, std::make_pair("a.glyph"_rel, EntryMode::blob));
    bool called = false;
    // For a path without an entry the callback does not run and the result is empty. The flag
    // tells this apart from a callback that ran and had its result dropped.
    EXPECT_EQ(index.withEntry("folder/x.glyph"_rel, 0, [&](const Index::Entry&) { return called = true; }),
              std::nullopt);
    EXPECT_FALSE(called);

    try {
        index.addBlob("missing.glyph"_rel);
        FAIL();
    } catch (const Error& error) {
        const auto* failure = error.as<Error::Libgit2>();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, ErrorKind(ErrorKind::FileNotFound{"missing.glyph"_rel}));
        // The code is libgit2's GIT_ENOTFOUND, kept beside the translated kind, and the sighting
        // names the libgit2 function that reported it.
        EXPECT_EQ(failure->code, -3);
        EXPECT_EQ(failure->sighting, "git_index_add_bypath");
    }
}

// The same call has to leave one ordinary entry and a sound object database whether it creates the
// object, finds it there or replaces the stages of a conflict.
TEST(IndexTest, StagedBytesAreStoredWhetherTheDatabaseHoldsThemOrNot) {
    struct Case {
        const char* name;
        const char* bytes;
        bool conflicted;
    };
    // "b\n" is b.glyph's committed content, so its object exists; a conflicted path is resolved by staging.
    const Case cases[] = {
        {"new object", "a new text\n", false},
        {"object already stored", "b\n", false},
        {"conflicted path", "resolved\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        repo.write("a.glyph", "a\n");
        repo.write("b.glyph", "b\n");
        repo.commitAll();
        if (c.conflicted) {
            // Both branches rewrite the only line of a.glyph, so the merge cannot combine them and
            // leaves the path in stages 1 to 3.
            repo.git("checkout -q -b other");
            repo.write("a.glyph", "theirs\n");
            repo.commitAll();
            // `-` returns to the branch left before, whatever name the first branch was given.
            repo.git("checkout -q -");
            repo.write("a.glyph", "ours\n");
            repo.commitAll();
            // A merge that stops at a conflict exits with an error, which is wanted here; the
            // assertion after it makes sure that the conflict really arose.
            repo.git("merge -q other > /dev/null 2>&1 || true");
            ASSERT_NE(repo.git("ls-files -u"), "");
        }
        const auto repository = Repository::open(repo.path());
        auto index = repository->index();
        index.add(bytes(c.bytes), "a.glyph"_rel);
        index.write();
        EXPECT_EQ(repo.git("cat-file -p :a.glyph"), c.bytes);
        // The expected id is computed from the bytes without the database, and the single line
        // with stage 0 shows that no conflict stage is left beside the new entry.
        EXPECT_EQ(repo.git("ls-files -s a.glyph"),
                  "100644 " + Blob::idOf(bytes(c.bytes)).description() + " 0\ta.glyph\n");
        EXPECT_EQ(repo.git("ls-files -u"), "");
        // Stderr is joined in so that complaints printed there count too. Objects that nothing
        // refers to are left out, as they are no damage.
        EXPECT_EQ(repo.git("fsck --no-dangling 2>&1"), "");
    }
}

/// Files of the object folder other than loose objects and packs: what an interrupted or abandoned write leaves.
std::vector<std::string> strayObjectFiles(const TemporaryRepository& repo) {
    std::vector<std::string> stray;
    for (const auto& item : std::filesystem::recursive_directory_iterator(repo.root() / ".git" / "objects")) {
        const auto relative = std::filesystem::relative(item.path(), repo.root() / ".git" / "objects").string();
        // A loose object of a 40-digit id is stored as two digits, a slash and the other 38, which
        // makes 41 characters. The length is tested first, so reading position 2 stays within the
        // string.
        const bool loose = relative.size() == 41 && relative[2] == '/';
        if (item.is_regular_file() && !loose && !relative.starts_with("pack/") && !relative.starts_with("info/")) {
            stray.push_back(relative);
        }
    }
    return stray;
}

// Large bytes are hashed beside their compression: the object must still be the one git writes and names.
TEST(IndexTest, LargeStagedBytesAreStoredAsGitStoresThem) {
    std::string large;
    for (int line = 0; large.size() < (std::size_t{3} << 18); ++line) {
        large += "glyph" + std::to_string(line * 7919 % 100003) + " = {width = " + std::to_string(line % 977) + ";};\n";
    }
    struct Case {
        const char* name;
        std::string bytes;
        /// Committed as another file first, so that the database holds the object.
        bool stored;
    };
    // The third text is 262,145 bytes, one more than 1 << 18, and the last is 1,000, so the cases
    // lie on both sides of that size.
    const Case cases[] = {
        {"large new object", large, false},
        {"large object already stored", large, true},
        {"a large object's size to the byte", large.substr(0, (std::size_t{1} << 18) + 1), false},
        {"below the size worth a thread", large.substr(0, 1000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        repo.write("a.glyph", "a\n");
        // Committed under another name, so the object exists before a.glyph is staged with the
        // same bytes.
        if (c.stored) {
            repo.write("copy.glyph", c.bytes);
        }
        repo.commitAll();
        // Git names the bytes from a file that is written after the commit and removed again, so
        // it enters neither the commit nor the stage. Without `-w`, hash-object stores nothing,
        // and a new object is still new when add meets it.
        repo.write("expected.bytes", c.bytes);
        const std::string expectedID = repo.git("hash-object expected.bytes").substr(0, 40);
        repo.remove("expected.bytes");
        const auto repository = Repository::open(repo.path());
        auto index = repository->index();
        index.add(bytes(c.bytes), "a.glyph"_rel);
        index.write();
        EXPECT_EQ(repo.git("ls-files -s a.glyph"), "100644 " + expectedID + " 0\ta.glyph\n");
        EXPECT_EQ(repo.git("cat-file -p :a.glyph"), c.bytes);
        EXPECT_EQ(repo.git("fsck --no-dangling 2>&1"), "");
        // An object written through a temporary file must have been renamed into place or cleaned
        // up, also where the database held it already.
        EXPECT_EQ(strayObjectFiles(repo), std::vector<std::string>{});
    }
}

/// Rewrites the mode of the only entry of the index on disk, as another tool might store it.
void storeIndexMode(const TemporaryRepository& repo, std::uint32_t mode) {
    // The index is edited as raw bytes. The check expects the signature and version 2, whose
    // layout the offset below relies on; its length of 8 is given because the literal would
    // otherwise end at its first NUL. A failed assertion leaves only this helper, not the calling
    // test.
    std::string index = repo.read(".git/index");
    ASSERT_EQ(index.substr(0, 8), std::string("DIRC\0\0\0\2", 8));
    // Version 2: a 12-byte header, then the entry's times, device and inode (24 bytes) before its mode.
    constexpr std::size_t modeOffset = 12 + 24;
    // Four bytes replace four, so nothing after them moves. Mode 0100664 is 0x81b4 and is stored
    // at offset 36 as 00 00 81 b4.
    index.replace(modeOffset, 4, testing::IndexFileWriter::bigEndian(mode, 4));
    // The index ends with a checksum over the bytes before it, so an edited mode needs a new one
    // before the file is written back.
    repo.write(".git/index", testing::IndexFileWriter::resealed(index));
}

TEST(IndexTest, ChangesThatAreNotWrittenLeaveTheSharedIndex) {
    // The repository hands out one index: staging that fails to be written (a locked index), or is never written
    // because a later step threw, must not show in its status nor go into the next write.
    TemporaryRepository repo;
    commitTwoFilesThenChangeThem(repo);
    const auto repository = Repository::open(repo.path());
    // A new Index is taken for each question, so the answer is what the repository hands out now
    // and not what an earlier Index still holds.
    const auto stagedOID = [&](const RelativeFilePath& path) {
        return repository->index().withEntry(path, 0, [](const Index::Entry& entry) { return entry.oid(); });
    };
    // Nothing has been staged since the commit, so this is the id from HEAD that both abandoned
    // changes have to fall back to.
    const auto headA = stagedOID("a.glyph"_rel);

    // Writing the index starts by creating this file, so its mere presence, even empty, makes the
    // write fail.
    repo.write(".git/index.lock", "");
    {
        auto index = repository->index();
        index.add(bytes("a2\n"), "a.glyph"_rel);
        EXPECT_THROW(index.write(), Error);
        // The same object still answers after the refusal. The count is two with or without the
        // new bytes, since a.glyph has one entry either way.
        EXPECT_EQ(index.entryCount(), 2u);
    }
    std::filesystem::remove(repo.root() / ".git/index.lock");
    EXPECT_EQ(stagedOID("a.glyph"_rel), headA) << "the refused change is gone from memory";

    {
        // The block ends the life of this Index before the next check; without a write, its staged
        // bytes must go with it.
        auto index = repository->index();
        index.add(bytes("a2\n"), "a.glyph"_rel);
        // Dropped unwritten, as when the next step of a staging throws.
    }
    EXPECT_EQ(stagedOID("a.glyph"_rel), headA);
    auto index = repository->index();
    // Had either abandoned change to a.glyph survived in the shared index, this write would carry
    // it to disk and the diff below would list a.glyph as well.
    index.addBlob("b.glyph"_rel);
    index.write();
    EXPECT_EQ(repo.git("diff --cached --name-only"), "b.glyph\n") << "only what this write staged";
}

TEST(IndexTest, AWriteRefusedForALeftLockNamesTheLockFile) {
    // A commit killed midway leaves index.lock; every later change of the index must say which file holds it.
    struct Case {
        const char* name;
        std::function<void(Repository&)> change;
    };
    // Staging writes through an Index, the other cases through the repository, and all of them
    // have to report the lock in the same manner.
    const Case cases[] = {
        {"staging",
         [](Repository& r) {
             auto index = r.index();
             index.addBlob("a.glyph"_rel);
             index.write();
         }},
        {"unstaging all", [](Repository& r) { r.indexResetAll(); }},
        {"unstaging a file",
         [](Repository& r) {
             // The commit that HEAD points to is the target, and the path list limits the reset to
             // one entry.
             r.reset(Repository::ResetType::mixed, *r.object(r.headCommit()->oid()), {"a.glyph"_rel});
         }},
        {"discarding every change",
         [](Repository& r) { r.reset(Repository::ResetType::hard, *r.object(r.headCommit()->oid()), {}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        commitTwoFilesThenChangeThem(repo);
        // With b.glyph staged, unstaging all or discarding would alter the entries if it went
        // through, and the comparison at the end would show it.
        repo.git("add b.glyph");
        const auto staged = stagedEntries(repo);
        repo.write(".git/index.lock", "");
        const auto repository = Repository::open(repo.path());
        try {
            c.change(*repository);
            ADD_FAILURE() << "the index was changed while locked";
        } catch (const Error& error) {
            const auto* failure = error.as<Error::Libgit2>();
            ASSERT_NE(failure, nullptr) << error.what();
            EXPECT_EQ(failure->code, GIT_ELOCKED);
            // The full path is looked for together with its quotes, so the message must name the
            // very file to remove and not just mention a lock.
            EXPECT_NE(failure->message.find("'" + (repo.root() / ".git/index.lock").string() + "'"), std::string::npos)
                << failure->message;
            EXPECT_NE(failure->message.find("remove the file"), std::string::npos) << failure->message;
        }
        // The refusal leaves the lock where it is, since a process still at work may own it.
        EXPECT_TRUE(std::filesystem::exists(repo.root() / ".git/index.lock"));
        std::filesystem::remove(repo.root() / ".git/index.lock");
        EXPECT_EQ(stagedEntries(repo), staged);
    }
}

TEST(IndexTest, ModesStoredOffGitsOwnValuesReadAsGitReadsThem) {
    struct Case {
        std::uint32_t stored;
        EntryMode read;
    };
    // The execute bit of the owner decides between the two file modes: 0664 lacks it and 0775 has
    // it. 0170000 sets all bits of the file type, which is no type that Git stores.
    for (const auto [stored, read] : {Case{0100664, EntryMode::blob}, Case{0100775, EntryMode::blobExecutable},
                                      Case{0170000, EntryMode::unreadable}}) {
        SCOPED_TRACE(stored);
        TemporaryRepository repo;
        repo.write("a.glyph", "a\n");
        // Staging a single file puts its entry first, right after the header, where storeIndexMode
        // rewrites the mode.
        repo.git("add a.glyph");
        storeIndexMode(repo, stored);
        const auto repository = Repository::open(repo.path());
        EXPECT_EQ(repository->index().withEntry("a.glyph"_rel, 0, [](const Index::Entry& e) { return e.mode(); }),
                  read);
    }
}

// The index has to return to HEAD in kind as well as in content: an executable, a symbolic link, a
// plain file, a file HEAD lacks and a folder are reset in one call.
TEST(IndexTest, ResetTakesContentAndModeFromHead) {
    TemporaryRepository repo;
    repo.write("tool.sh", "#!/bin/sh\n");
    chmod((repo.root() / "tool.sh").c_str(), 0755);
    // The target does not exist and need not: Git stores the link's text as the blob and does not
    // follow it.
    std::filesystem::create_symlink("target.glyph", repo.root() / "link.glyph");
    repo.write("plain.glyph", "plain\n");
    repo.write("folder/f.glyph", "f\n");
    repo.commitAll();
    const std::string before = stagedEntries(repo);

    repo.write("tool.sh", "changed\n");
    repo.write("plain.glyph", "changed\n");
    repo.write("added.glyph", "added\n");
    // The link goes before a regular file takes its name, because opening the name for writing
    // would otherwise follow the link and create target.glyph.
    repo.remove("link.glyph");
    repo.write("link.glyph", "no longer a link\n");
    repo.git("add -A");
    // Without a real difference here, the final comparison would pass even if the reset did
    // nothing.
    ASSERT_NE(stagedEntries(repo), before);

    const auto repository = Repository::open(repo.path());
    auto index = repository->index();
    // added.glyph is missing from HEAD, so resetting it means dropping its entry. The folder has
    // no changes, and resetting it by name must leave the entry of its file as it was.
    index.apply({{"tool.sh"_rel, Action::resetBlob()},
                 {"link.glyph"_rel, Action::resetBlob()},
                 {"plain.glyph"_rel, Action::resetBlob()},
                 {"added.glyph"_rel, Action::resetBlob()},
                 {"folder"_rel, Action::resetBlob()}},
                *repository);
    index.write();
    // Executable and link keep their modes: the index is HEAD's again, entry for entry.
    EXPECT_EQ(stagedEntries(repo), before);
}

TEST(IndexTest, ApplyRemovesAddsAndResetsWithoutCommits) {
    TemporaryRepository repo;
    repo.write("a.glyph", "a\n");
    repo.write("b.glyph", "b\n");
    repo.write("dir/c.glyph", "c\n");
    repo.write("dir/d.glyph", "d\n");
    repo.git("add a.glyph b.glyph dir");
    repo.remove("dir"); // a folder is removed whole only once the working tree lost it
    const auto repository = Repository::open(repo.path());
    auto index = repository->index();
    // An empty list is accepted, also before the first commit, when there is no HEAD to look up.
    index.apply({}, *repository);
    // With no commit to take content from, a reset removes the entry. b.glyph is removed although
    // its file is still there, which the next step relies on to stage it again.
    index.apply({{"a.glyph"_rel, Action::resetBlob()},
                 {"dir"_rel, Action::remove(true)},
                 {"b.glyph"_rel, Action::remove(false)}},
                *repository);
    index.write();
    EXPECT_EQ(stagedEntries(repo), "");
    // The same Index goes on being used after its write, now starting from the empty state just
    // stored.
    index.apply({{"b.glyph"_rel, Action::addBlob()}}, *repository);
    index.write();
    EXPECT_EQ(repo.git("ls-files"), "b.glyph\n");
    // The path is neither in the index nor on disk, so there is nothing to read and the call must
    // throw rather than skip it.
    EXPECT_THROW(index.apply({{"gone.glyph"_rel, Action::addBlob()}}, *repository), Error);
}

TEST(IndexTest, RemovingAFolderThatStillHoldsFilesRemovesOnlyWhatIsGone) {
    TemporaryRepository repo;
    repo.write("fonts/Font.glyphspackage/fontinfo.plist", "{\n}\n");
    repo.write("fonts/Font.glyphspackage/glyphs/a.glyph", "a\n");
    repo.write("fonts/Font.glyphspackage/glyphs/dollar.glyph", "dollar\n");
    // Git tracks no empty folders; the file gives this one an entry, and deleting the file later
    // leaves an empty folder on disk.
    repo.write("fonts/Font.glyphspackage/empty/.keep", "");
    repo.commitAll();
    repo.remove("fonts/Font.glyphspackage/glyphs/dollar.glyph");
    repo.remove("fonts/Font.glyphspackage/empty/.keep");
    const auto repository = Repository::open(repo.path());
    auto index = repository->index();
    // Of the four entries below fonts, two have lost their files. Only these go; the files that
    // are still there keep their entries although the folder as a whole was named.
    index.apply({{"fonts"_rel, Action::remove(true)}}, *repository);
    index.write();
    EXPECT_EQ(repo.git("ls-files"),
              "fonts/Font.glyphspackage/fontinfo.plist\nfonts/Font.glyphspackage/glyphs/a.glyph\n");
    // A folder left with empty folders only holds no file: it leaves whole.
    repo.remove("fonts/Font.glyphspackage/fontinfo.plist");
    repo.remove("fonts/Font.glyphspackage/glyphs/a.glyph");
    // The second removal begins with two entries whose files are now gone as well, and the folders
    // still on disk must not hold it back.
    index.apply({{"fonts"_rel, Action::remove(true)}}, *repository);
    index.write();
    EXPECT_EQ(repo.git("ls-files"), "");
}

TEST(IndexTest, RemovingAFolderKeepsTheFilesASparseCheckoutLeftOut) {
    TemporaryRepository repo;
    repo.write("fonts/a.glyph", "a\n");
    repo.write("fonts/far/b.glyph", "b\n");
    repo.write("fonts/far/c.glyph", "c\n");
    repo.commitAll();
    // These patterns take in everything but fonts/far, so Git deletes its files from disk and
    // marks their entries as skipped. The single quotes keep the shell from expanding the star and
    // the exclamation mark.
    repo.git("sparse-checkout set --no-cone '/*' '!/fonts/far/'");
    repo.remove("fonts/a.glyph"); // the folder holds no file now
    const auto repository = Repository::open(repo.path());
    auto index = repository->index();
    index.apply({{"fonts"_rel, Action::remove(true)}}, *repository);
    index.write();
    // The tag S marks an entry left out of the working tree. b and c are missing on disk by choice
    // and stay; a.glyph was really deleted and goes.
    EXPECT_EQ(repo.git("ls-files -t"), "S fonts/far/b.glyph\nS fonts/far/c.glyph\n");
}

TEST(IndexTest, AFileGitStoresThroughAFilterDriverIsRefusedNotStoredRaw) {
    struct Case {
        std::string what;
        std::vector<std::string> configuration;
        bool refused;
    };
    // The driver's command would leave a mark: staging never runs it.
    const std::string clean = "filter.lfs.clean 'touch ran-the-filter; cat'";
    // The attribute is the same in all cases and only the configuration differs. A driver with a
    // clean or process command is refused, required or not; a driver without any configuration
    // changes nothing, so the raw bytes are right.
    const std::vector<Case> cases{
        {"a required clean command, as Git LFS sets up", {clean, "filter.lfs.required true"}, true},
        {"a clean command", {clean}, true},
        {"a filter process", {"filter.lfs.process 'touch ran-the-filter'"}, true},
        {"a driver Git does not know of: the bytes, as git add stores them", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryRepository repo;
        repo.write(".gitattributes", "*.ttf filter=lfs\n");
        repo.commitAll();
        for (const auto& setting : c.configuration) {
            repo.git("config " + setting);
        }
        repo.write("Font.ttf", std::string(200'000, '\x01'));
        const auto repository = Repository::open(repo.path());
        // The refusal has to hold both when one file is staged and when everything is, each time
        // on a new Index.
        for (const bool all : {false, true}) {
            auto index = repository->index();
            try {
                if (all) {
                    index.addAll();
                } else {
                    index.apply({{"Font.ttf"_rel, Action::addBlob()}}, *repository);
                }
                // A refusal throws before this line, so the index on disk stays as it was.
                index.write();
                EXPECT_FALSE(c.refused);
                // Each line starts with the mode and a space, as in "100644 ", which is 7
                // characters; the 40 after it are the id.
                const auto stored = repo.git("ls-files -s Font.ttf").substr(7, 40);
                EXPECT_EQ(stored, repo.git("hash-object --no-filters Font.ttf").substr(0, 40));
                // Takes the entry out again, so the second way of staging starts from the same
                // state and the check after the catch holds for both outcomes.
                repo.git("rm -q --cached Font.ttf");
            } catch (const Error& error) {
                EXPECT_TRUE(c.refused) << error.what();
                const auto* filter = error.as<Error::ExternalFilter>();
                ASSERT_NE(filter, nullptr) << error.what();
                EXPECT_EQ(filter->path, "Font.ttf");
                EXPECT_EQ(filter->driver, "lfs");
                EXPECT_TRUE(filter->wholeFile);
            }
            EXPECT_EQ(repo.git("ls-files"), ".gitattributes\n");
        }
        EXPECT_FALSE(std::filesystem::exists(repo.root() / "ran-the-filter"));
    }
}

// Git commits a copy of the same stage, and its tree is the measure. Where Git finds nothing to
// commit, no commit may be made here either.
TEST(IndexTest, ACommitRecordsWhatGitCommitRecords) {
    struct Case {
        std::string what;
        std::function<void(const TemporaryRepository&)> stage;
        bool commits;
    };
    const std::vector<Case> cases{
        {"a file only intended to be added is no empty file of the commit",
         [](const auto& repo) {
             repo.write("n.glyph", "new\n");
             repo.git("add -N n.glyph");
             repo.write("a.glyph", "a2\n");
             repo.git("add a.glyph");
         },
         true},
        {"nor is it a change to commit alone",
         [](const auto& repo) {
             repo.write("n.glyph", "new\n");
             repo.git("add -N n.glyph");
         },
         false},
        {"a newly staged file marked assume-unchanged is committed",
         [](const auto& repo) {
             repo.write("n.glyph", "new\n");
             repo.git("add n.glyph");
             repo.git("update-index --assume-unchanged n.glyph");
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryRepository repo;
        repo.write("a.glyph", "a\n");
        repo.commitAll();
        c.stage(repo);
        const TemporaryRepository copy(false);
        // Git's result is taken first, while the stage is still uncommitted in the original
        // repository.
        const auto gitTree = testing::gitCommitInCopy(repo, copy, "true");
        // An empty string means that Git made no commit; this checks the table's own expectation
        // against Git before the code is judged by it.
        EXPECT_EQ(!gitTree.empty(), c.commits);
        const auto repository = Repository::open(repo.path());
        const auto commit = repository->commitStagedChanges("staged");
        // No commit becomes an empty string, so it compares equal to Git's empty answer and one
        // line covers both outcomes.
        EXPECT_EQ(commit ? repository->commit(*commit)->tree().oid().description() : std::string(), gitTree);
    }
}

TEST(IndexTest, WhatGitStagesMeanwhileIsReadAndNeverWrittenOver) {
    TemporaryRepository repo;
    repo.write("a.glyph", "a\n");
    repo.write("b.glyph", "b\n");
    repo.commitAll();
    const auto repository = Repository::open(repo.path());
    (void)repository->index().entryCount(); // the index is in memory now
    // Git changes the file on disk behind an index that has already been loaded; the next Index
    // has to notice and read it again.
    repo.write("a.glyph", "a2\n");
    repo.git("add a.glyph");
    // A new index sees what git staged.
    EXPECT_EQ(repository->index().withEntry("a.glyph"_rel, 0, [](const Index::Entry& e) { return e.oid(); }),
              OID::parse(repo.git("rev-parse :a.glyph").substr(0, 40)));

    // The order makes the clash: this Index is taken and changed first, and Git then stages other
    // content for the same path before it is written.
    auto index = repository->index();
    index.add(bytes("b2\n"), "b.glyph"_rel);
    repo.write("b.glyph", "b3\n");
    repo.git("add b.glyph");
    EXPECT_TRUE(index.changedOnDisk());
    try {
        // Writing would replace the whole file and lose "b3\n", so the write must fail with an
        // error of its own kind that a caller can tell from other failures.
        index.write();
        ADD_FAILURE() << "a write over another program's staging";
    } catch (const Error& error) {
        EXPECT_TRUE(error.as<Error::IndexChangedOnDisk>());
    }
    EXPECT_EQ(repo.git("cat-file -p :b.glyph"), "b3\n");
    // The earlier staging by Git survives too, so the refused write left the whole index alone and
    // not just the entry in dispute.
    EXPECT_EQ(repo.git("cat-file -p :a.glyph"), "a2\n");
}

TEST(IndexTest, ResetAllEmptiesTheIndexOfAnUnbornBranch) {
    TemporaryRepository repo;
    repo.write("a.glyph", "a\n");
    repo.write("dir/b.glyph", "b\n");
    repo.git("add -A");
    const auto repository = Repository::open(repo.path());
    // Before the first commit there is no tree to return to, so unstaging everything leaves no
    // entries, on disk and in memory.
    repository->indexResetAll();
    EXPECT_EQ(stagedEntries(repo), "");
    EXPECT_EQ(repository->index().entryCount(), 0u);

    // The commit is made by Git while the repository object stays open, so the next reset has to
    // find the new HEAD by itself.
    repo.commitAll();
    const std::string committed = stagedEntries(repo);
    repo.write("a.glyph", "changed\n");
    repo.git("add a.glyph");
    // One entry has changed and one is missing; the reset has to restore the first and bring back
    // the second.
    repo.git("rm -q --cached dir/b.glyph");
    repository->indexResetAll();
    EXPECT_EQ(stagedEntries(repo), committed);
}

TEST(IndexTest, StagingEverythingLeavesNestedRepositoriesUntracked) {
    TemporaryRepository repo;
    repo.write("Font.glyphs", "{\n}\n");
    repo.write("tools/script.py", "print()\n");
    // This nested repository has a commit, for which `git add` would record a link entry in the
    // outer index; the one in empty has none. Neither may be staged, as a link or as single files.
    repo.git("-C tools init -q");
    repo.git("-C tools add script.py");
    repo.git("-C tools commit -q -m tools");
    repo.write("empty/readme.txt", "not yet committed\n");
    repo.git("-C empty init -q");
    const auto repository = Repository::open(repo.path());
    auto index = repository->index();
    index.addAll();
    index.write();
    // Only the outer file is listed: no entry of mode 160000 for tools and no file from inside
    // either repository.
    EXPECT_EQ(repo.git("ls-files -s --abbrev=7"), "100644 2c63c08 0\tFont.glyphs\n");
    // The nested repositories themselves must come through unharmed, with their history and files
    // as before.
    EXPECT_EQ(repo.git("-C tools rev-list --count HEAD"), "1\n");
    EXPECT_EQ(repo.read("empty/readme.txt"), "not yet committed\n");
}

// The first version of a new repository is staged by the rows of the status, judged by Git's rules (ignore files
// that let files in again, links held as files), not by libgit2's.
TEST(IndexTest, StagingEverythingAddsWhatGitAdds) {
    const auto setUps = std::vector<std::function<void(const TemporaryRepository&)>>{
        [](const auto& repo) {
            repo.write(".gitignore", "/*\n!f*\n");
            repo.write("new.glif", "ignored\n");
            repo.write("f1.txt", "shown\n");
            repo.write("fonts/a.glif", "shown\n");
            repo.write("fonts/.gitignore", "*.ttf\n!Final.ttf\n");
            repo.write("fonts/Final.ttf", "final\n");
            repo.write("fonts/Other.ttf", "other\n");
        },
        [](const auto& repo) {
            repo.write(".gitignore", "*.ttf\n");
            repo.write("fonts/.gitignore", "!Final.ttf\n");
            repo.write("fonts/Final.ttf", "final\n");
            repo.write("fonts/sub/Final.ttf", "final\n");
            repo.write("Other.ttf", "other\n");
        },
    };
    for (std::size_t k = 0; k < setUps.size(); ++k) {
        SCOPED_TRACE(k);
        TemporaryRepository repo;
        setUps[k](repo);
        const TemporaryRepository copy(false);
        // Git's tree is recorded before anything is staged here, so both start from the same
        // untouched files.
        const auto theirs = testing::gitAddAllAndCommit(repo, copy);
        const auto repository = Repository::open(repo.path());
        auto index = repository->index();
        index.addAll();
        index.write();
        const auto commit = repository->commitStagedChanges("first");
        ASSERT_TRUE(commit);
        // Equal tree ids mean the same paths, modes and contents, so a file too many or too few
        // fails the comparison.
        EXPECT_EQ(repository->commit(*commit)->tree().oid().description(), theirs);
    }
}

// git_index_add_all loaded (and mapped) the working file of every changed entry: another program shortening one
// meanwhile ended the whole process with SIGBUS. Staging everything reads each file with plain reads.
TEST(IndexTest, StagingEverythingNeverMapsAWorkingFile) {
    TemporaryRepository repo;
    repo.write("Font.glyphs", "{\n}\n");
    repo.commitAll();
    // The file grows from 4 bytes to 33,554,432, so it counts as changed and addAll has to read
    // it.
    std::filesystem::resize_file(repo.root() / "Font.glyphs", 32 << 20); // sparse: no disk is used
    const auto repository = Repository::open(repo.path());
    auto index = repository->index();
    // The staging itself happens inside this call, and the write below stores what it gathered.
    EXPECT_FALSE(quorvel::testing::mappedWhile(repo.root() / "Font.glyphs", [&] { index.addAll(); }));
    index.write();
    // Reading in another way must not cost any bytes: the id has to be the one Git computes for
    // the whole file.
    EXPECT_EQ(repo.git("ls-files -s Font.glyphs").substr(7, 40), repo.git("hash-object Font.glyphs").substr(0, 40));
}

// A tracked file replaced by a pipe: libgit2 lists no such file, so staging it staged a deletion, and staging it as
// a file blocked reading the pipe for good. Git refuses to add it ("can only add regular files, symbolic links or
// git-directories"); so does staging here, naming the file, whichever way the file is staged.
TEST(IndexTest, APipeInPlaceOfATrackedFileIsRefusedByStaging) {
    struct Case {
        const char* name;
        std::function<void(Repository&, Index&)> stage;
    };
    // The cases enter staging at different points, by a removal, by an added file, by everything
    // and by the path without a repository, so a check in only one of them would not be enough.
    const std::vector<Case> cases{
        {"staged as the deletion the status shows",
         [](Repository& r, Index& index) {
             index.apply({{"Font.glyphs"_rel, Action::remove(false)}}, r);
         }},
        {"staged as a file",
         [](Repository& r, Index& index) {
             index.apply({{"Font.glyphs"_rel, Action::addBlob()}}, r);
         }},
        {"staging everything", [](Repository&, Index& index) { index.addAll(); }},
        {"staged by its path alone", [](Repository&, Index& index) { index.addBlob("Font.glyphs"_rel); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        repo.write("Font.glyphs", "{\n}\n");
        repo.commitAll();
        const auto staged = stagedEntries(repo);
        // The pipe replaces the file after the commit, so the index holds an entry for a path that
        // is no longer a regular file.
        const quorvel::testing::PipeInPlace pipe(repo.root() / "Font.glyphs");
        const auto repository = Repository::open(repo.path());
        auto index = repository->index();
        try {
            // Staging and writing are tried together, so the case passes whichever of the two
            // refuses.
            quorvel::testing::PipeInPlace::callReleasing(pipe.path(), [&] {
                c.stage(*repository, index);
                index.write();
            });
            ADD_FAILURE() << "no refusal";
        } catch (const Error& error) {
            const auto* damaged = error.as<Error::DamagedRepository>();
            ASSERT_NE(damaged, nullptr) << error.what();
            EXPECT_EQ(damaged->file, "Font.glyphs");
        }
        // The committed entry must still be there: neither a deletion nor a new content may reach
        // the disk.
        EXPECT_EQ(stagedEntries(repo), staged);
    }
}

TEST(IndexTest, CommitsTheStageAsGitWritesItsTree) {
    TemporaryRepository repo;
    const auto repository = Repository::open(repo.path());
    // An unborn branch with nothing staged gives no commit and no error.
    EXPECT_EQ(repository->commitStagedChanges("nothing"), std::nullopt);

    repo.write("a.glyph", "a\n");
    repo.write("dir/b.glyph", "b\n");
    std::filesystem::create_symlink("a.glyph", repo.root() / "link");
    auto index = repository->index();
    index.addAll();
    // dir/c.glyph has no file in the working tree, so the commit can only get it from the stage.
    index.add(bytes("in memory only\n"), "dir/c.glyph"_rel);
    index.write();
    // Git writes the expected tree from the same index before the commit, which then has to arrive
    // at the same id.
    const auto expectedTree = repo.git("write-tree");
    const auto first = repository->commitStagedChanges("First\n\nwith a body");
    ASSERT_TRUE(first);
    EXPECT_EQ(repo.git("rev-parse HEAD"), first->description() + "\n");
    EXPECT_EQ(repo.git("rev-parse HEAD^{tree}"), expectedTree);
    EXPECT_EQ(repo.git("log -1 --format=%an%n%ae%n%B"), "Test Designer\ndesigner@example.org\nFirst\n\nwith a body\n");

    // The stage now equals HEAD's tree, so a second call finds no change and the history stays at
    // one commit.
    EXPECT_EQ(repository->commitStagedChanges("again"), std::nullopt);
    EXPECT_EQ(repo.git("rev-list --count HEAD"), "1\n");

    repo.write("a.glyph", "a2\n");
    repo.git("add a.glyph");
    const auto second = repository->commitStagedChanges("second");
    ASSERT_TRUE(second);
    EXPECT_EQ(repo.git("rev-parse HEAD^"), first->description() + "\n");
    // Only a.glyph was staged anew, but the tree must hold the unchanged entries too, including
    // the one that was never a file.
    EXPECT_EQ(repo.git("rev-parse HEAD^{tree}"), repo.git("write-tree"));
}

TEST(IndexTest, CommittingAResolvedMergeRecordsBothParentsAndEndsTheMerge) {
    TemporaryRepository repo;
    repo.write("a.glyphs", "{\nunitsPerEm = 1000;\n}\n");
    repo.commitAll("base");
    repo.git("checkout -q -b other");
    repo.write("a.glyphs", "{\nunitsPerEm = 2000;\n}\n");
    repo.commitAll("other");
    // The line break of the output is kept, here and for the other parent, so that both joined
    // equal the two lines that rev-parse prints for the parents.
    const auto other = repo.git("rev-parse HEAD");
    repo.git("checkout -q -");
    repo.write("a.glyphs", "{\nunitsPerEm = 1024;\n}\n");
    repo.commitAll("mine");
    const auto mine = repo.git("rev-parse HEAD");
    // Both sides changed the same line, so the merge stops with an error and leaves MERGE_HEAD
    // behind, which names the second parent for the later commit.
    repo.git("merge -q other || true");
    // A bisection under way is not the merge's to end.
    repo.write(".git/BISECT_LOG", "git bisect start\n");
    const auto repository = Repository::open(repo.path());

    // Still in conflict: refused, and the merge goes on.
    EXPECT_THROW((void)repository->commitStagedChanges("too early"), Error);
    // The refusal must change nothing: HEAD stays where it was and the merge can still be
    // finished.
    EXPECT_EQ(repo.git("rev-parse HEAD"), mine);
    EXPECT_TRUE(std::filesystem::exists(repo.root() / ".git/MERGE_HEAD"));

    repo.write("a.glyphs", "{\nunitsPerEm = 2000;\n}\n");
    // Staging the path resolves its conflict and leaves one entry, after which the commit is
    // allowed.
    repo.git("add a.glyphs");
    const auto merge = repository->commitStagedChanges("Merge other");
    ASSERT_TRUE(merge);
    // The order of the parents matters: the branch checked out comes first and the merged one
    // second.
    EXPECT_EQ(repo.git("rev-parse HEAD^1 HEAD^2"), mine + other);
    // If these files stayed, the next commit would be taken for a merge as well.
    for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE"}) {
        EXPECT_FALSE(std::filesystem::exists(repo.root() / ".git" / name)) << name;
    }
    EXPECT_TRUE(std::filesystem::exists(repo.root() / ".git/BISECT_LOG"));

    // The next commit has one parent again.
    repo.write("a.glyphs", "{\nunitsPerEm = 2048;\n}\n");
    repo.git("add a.glyphs");
    ASSERT_TRUE(repository->commitStagedChanges("after"));
    // The line holds the commit and then its parents, so two ids in all prove that there is only
    // one parent.
    EXPECT_EQ(repo.git("rev-list --parents -n 1 HEAD"),
              repo.git("rev-parse HEAD").substr(0, 40) + " " + merge->description() + "\n");
}

TEST(IndexTest, CommitRefusesWhileAnotherProcessHoldsTheIndexLock) {
    // As `git commit` does: the index may be half rewritten by whoever holds the lock.
    TemporaryRepository repo;
    commitTwoFilesThenChangeThem(repo);
    // There is something to commit, so it is the lock that stops the commit and not an empty
    // stage.
    repo.git("add a.glyph");
    const auto head = repo.git("rev-parse HEAD");
    const auto staged = stagedEntries(repo);
    // The lock has content of its own, which would show if it were overwritten or created anew.
    repo.write(".git/index.lock", "another writer\n");
    const auto repository = Repository::open(repo.path());

    try {
        (void)repository->commitStagedChanges("while locked");
        ADD_FAILURE() << "the commit went through while the index was locked";
    } catch (const Error& error) {
        const auto* failure = error.as<Error::Libgit2>();
        ASSERT_NE(failure, nullptr) << error.what();
        EXPECT_EQ(failure->code, GIT_ELOCKED);
        EXPECT_NE(failure->message.find((repo.root() / ".git/index.lock").string()), std::string::npos)
            << failure->message;
        EXPECT_NE(failure->message.find("File exists"), std::string::npos) << failure->message;
    }
    // The lock has to be met before the branch moves; a commit made first would leave HEAD ahead
    // of the refusal.
    EXPECT_EQ(repo.git("rev-parse HEAD"), head);
    EXPECT_EQ(repo.read(".git/index.lock"), "another writer\n") << "someone else's lock is theirs to remove";
    std::filesystem::remove(repo.root() / ".git/index.lock");
    EXPECT_EQ(stagedEntries(repo), staged);

    // The same repository object is used once the lock is gone, so the failed attempt must have
    // left nothing behind that blocks it.
    const auto commit = repository->commitStagedChanges("after the lock");
    ASSERT_TRUE(commit);
    EXPECT_EQ(repo.git("rev-parse HEAD^"), head);
    EXPECT_FALSE(std::filesystem::exists(repo.root() / ".git/index.lock")) << "our own lock is released";
    // With the stage committed as it was, the index and the new HEAD have no difference left.
    EXPECT_EQ(repo.git("diff --cached --name-only"), "");
}

} // namespace
} // namespace quorvel::git

namespace quorvel::git {
namespace {

TEST(PathBytesTest, PathsFromGitGoBackAsStored) {
    // On Linux a name is bytes: a decomposed "é" stays decomposed on disk and in the index.
    TemporaryRepository repo;
    // The accent is a character of its own after the e, so the name starts with four bytes, 41 65
    // cc 81; the precomposed form has three, 41 c3 a9.
    const std::string decomposed = "Ae\u0301.glyph";
    repo.write(decomposed, "accent\n");
    const auto repository = Repository::open(repo.path());
    const auto status = repository->status();
    ASSERT_EQ(status.files.size(), 1u);
    const auto& path = status.files[0].path.index();
    // The comparison is made on bytes, as the two spellings look the same when printed.
    EXPECT_EQ(path.bytes(), decomposed);

    auto index = repository->index();
    index.addBlob(path); // re-normalised to NFC, this would name a file that does not exist
    index.write();
    // With `-z` Git prints names raw and ends each with a NUL; otherwise it may quote bytes
    // outside ASCII. The NUL is built by count because a literal holding only it would read as an
    // empty string.
    EXPECT_EQ(repo.git("ls-files -z"), decomposed + std::string(1, '\0'));

    // A name the user types is brought into NFC where it becomes a path, and then names the precomposed file.
    repo.write("Ae\u0301 typed.glyph", "");
    // Two files whose names look alike now lie side by side, and only the precomposed one has
    // content, so what gets staged tells which name was used.
    repo.write("A\u00e9 typed.glyph", "precomposed\n");
    // e and the accent are joined into one character here, so the path leads to the second file
    // although the first spelling was given.
    index.addBlob(*RelativeFilePath::precomposing("Ae\u0301 typed.glyph"));
    index.write();
    EXPECT_EQ(repo.git("cat-file -p ':A\u00e9 typed.glyph'"), "precomposed\n");
}

TEST(ResetTest, MixedResetOfOnePathUnstagesIt) {
    TemporaryRepository repo;
    commitTwoFilesThenChangeThem(repo);
    repo.git("add -A");
    const auto repository = Repository::open(repo.path());
    const auto head = repository->object(repository->headCommit()->oid());
    // A mixed reset changes the index and leaves the working file alone, so the new text of
    // a.glyph stays on disk.
    repository->reset(Repository::ResetType::mixed, *head, {"a.glyph"_rel});
    // The first column compares the stage with HEAD and the second the working tree with the
    // stage: a.glyph is changed but unstaged, and b.glyph, which was not named, is still staged.
    EXPECT_EQ(repo.git("status --porcelain"), " M a.glyph\nM  b.glyph\n");
}

} // namespace
} // namespace quorvel::git
