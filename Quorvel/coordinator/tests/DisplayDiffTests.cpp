// Display diffs of status rows: folders at once, text diffs by side, structural diffs of glyph files, font-info
// files and documents, and the cached digest that spares the caller a new content.

#include <filesystem>
#include <future>
#include <latch>

#include <gtest/gtest.h>

#include "foundation/BackgroundWork.hpp"
#include "foundation/LineBreaks.hpp"
#include "foundation/WellKnownFileType.hpp"
#include "glyphs-format/ArrayDiffHandlers.hpp"
#include "plist/PropertyListDiff.hpp"
#include "testing/CoordinatorTestSupport.hpp"
#include "testing/LogCapture.hpp"

namespace quorvel {
namespace {

using git::FileStatus;
using git::StagingStatus;
using git::StatusPath;
using Side = git::StagingStatus::Side;
using testing::TemporaryRepository;

// Blocks until the coordinator's operation has its result and turns an empty one into an
// exception, so the tests can use the answer without checking it first. Leaving out `cached`
// offers no earlier answer, which is what a test wants when it expects content.
DisplayDiffResult answer(GitCoordinator& coordinator, const StatusEntry& entry, Side side,
                         std::optional<DiffDigest> cached = std::nullopt) {
    auto result = coordinator.displayDiff(entry, side, std::move(cached)).result();
    if (!result) {
        throw std::runtime_error("no diff");
    }
    return *result;
}

// Both rows are built by hand and nothing is written to the repository: there is no file `Fonts`
// and no package on disk. The answers must therefore come from the role in the row, not from
// reading a blob or the working tree.
TEST(DisplayDiff, FolderRowsAreAnsweredAtOnce) {
    TemporaryRepository repository;
    auto coordinator = testing::coordinatorFor(repository);
    const auto status = StagingStatus::onlyY(FileStatus::modified);
    const StatusEntry folder{StatusEntry::View::system(StatusPath::common("Fonts"_rel)),
                             "Fonts",
                             0,
                             status,
                             StatusEntry::Role::directory,
                             std::nullopt};
    // The digest names a source resource for the very path that is asked. A folder row must not
    // take it for a cached answer: the next assertion wants content although a digest was handed
    // in.
    DiffDigest someDigest;
    someDigest.resources.emplace(DiffDigest::Address::source("Fonts"_rel), BlobDigest::oid(git::OID()));
    const auto result = answer(*coordinator, folder, Side::x, someDigest);
    ASSERT_TRUE(result.uncachedContent());
    EXPECT_TRUE(std::holds_alternative<DisplayDiff::Directory>(result.uncachedContent()->content));
    // The request was for side x, yet the info of a folder names no side and no resources. Nothing
    // from the request or from the digest handed in may leak into it.
    EXPECT_TRUE(result.uncachedContent()->info.digest.resources.empty());
    EXPECT_FALSE(result.uncachedContent()->info.side);

    const StatusEntry virtualFolder{
        StatusEntry::View::system(StatusPath::common("Font.glyphspackage/fontinfo.plist"_rel)),
        "",
        0,
        status,
        StatusEntry::Role::virtualDirectory,
        std::nullopt};
    // A virtual directory's path can lead to a file inside a package. The id must keep that path
    // on both sides of the delta instead of shortening it to the package folder.
    const auto virtualized = answer(*coordinator, virtualFolder, Side::y);
    EXPECT_TRUE(std::holds_alternative<DisplayDiff::VirtualizedFile>(virtualized.uncachedContent()->content));
    EXPECT_EQ(virtualized.uncachedContent()->info.id.paths,
              Delta<RelativeFilePath>::identity("Font.glyphspackage/fontinfo.plist"_rel));
}

TEST(DisplayDiff, TextDiffsFollowTheChangedSideAndTheDigest) {
    TemporaryRepository repository;
    repository.write("notes.txt", "one\ntwo\n");
    repository.commitAll();
    // The order of these steps makes the row two-sided. HEAD has `two`, `git add` puts `TWO` in
    // the index, and the next write adds `three` in the working tree only. Without the `add` in
    // between, both edits would lie on the y side and the row would not be of kind xy.
    repository.write("notes.txt", "one\nTWO\n");
    repository.git("add notes.txt");
    repository.write("notes.txt", "one\nTWO\nthree\n");
    // Written only so that a real folder `Fonts` exists on disk: the last part of the test asks
    // for that folder as if it were a file.
    repository.write("Fonts/new.txt", "x\n");
    auto coordinator = testing::coordinatorFor(repository);
    const StatusEntry both = testing::rowOf(*coordinator, "notes.txt"_rel);
    ASSERT_EQ(both.status.kind(), StagingStatus::Case::xy);

    // Side x compares HEAD with the index, so its single hunk is the change from `two` to `TWO`.
    // Side y compares the index with the working tree and finds the added line `three`.
    const auto staged = answer(*coordinator, both, Side::x);
    ASSERT_TRUE(staged.uncachedContent());
    EXPECT_EQ(staged.uncachedContent()->info.side, Side::x);
    // The reference points into `staged`, a named value that lives to the end of the test. Bound
    // to the content of a temporary answer it would dangle after this statement.
    const auto& stagedText = std::get<git::FileDiff>(staged.uncachedContent()->content);
    ASSERT_EQ(stagedText.hunks.size(), 1u);
    const auto unstaged = answer(*coordinator, both, Side::y);
    EXPECT_EQ(unstaged.uncachedContent()->info.side, Side::y);
    // The two sides of one row must have different digests. Were they equal, a caller that holds
    // the staged diff could be told that its content still matches when it asks for the unstaged
    // one.
    EXPECT_NE(unstaged.uncachedContent()->info.digest, staged.uncachedContent()->info.digest);

    // The digest of the previous answer, handed back for unchanged inputs, gives only the info.
    const auto again = answer(*coordinator, both, Side::y, unstaged.uncachedContent()->info.digest);
    ASSERT_TRUE(again.contentMatchesCache());
    EXPECT_EQ(again.contentMatchesCache()->digest, unstaged.uncachedContent()->info.digest);
    // Only the last line changes, from `three` to `four`. HEAD, the index and the row object stay
    // as they were, so the request can be told from the earlier one only by the file's present
    // content.
    repository.write("notes.txt", "one\nTWO\nfour\n");
    EXPECT_TRUE(answer(*coordinator, both, Side::y, unstaged.uncachedContent()->info.digest).uncachedContent())
        << "a changed working-tree file never matches the old digest";

    // A leaf whose working-tree path is a folder is shown as a folder.
    const StatusEntry untrackedFolder{StatusEntry::View::system(StatusPath::common("Fonts"_rel)),
                                      "",
                                      0,
                                      StagingStatus::onlyY(FileStatus::untracked),
                                      StatusEntry::Role::leaf,
                                      std::nullopt};
    // An empty digest is handed in on purpose. The folder in the first test was answered with an
    // empty digest too, so a plain comparison of digests could take this for a match and give the
    // caller no content at all.
    const auto folder = answer(*coordinator, untrackedFolder, Side::y, DiffDigest{});
    ASSERT_TRUE(folder.uncachedContent());
    EXPECT_TRUE(std::holds_alternative<DisplayDiff::Directory>(folder.uncachedContent()->content));
}

// The glyph file holds only a name and a width. Format version and family name live in the
// package's `fontinfo.plist`, so the diff depends on a second file, and the steps below change one
// of the two files at a time.
TEST(DisplayDiff, GlyphFilesGetAnOutlineDiffWithFontInfoInTheirDigest) {
    TemporaryRepository repository;
    const std::string fontInfo = "{\n.formatVersion = 3;\nfamilyName = Sans;\nunitsPerEm = 1000;\n}\n";
    repository.write("Font.glyphspackage/fontinfo.plist", fontInfo);
    repository.write("Font.glyphspackage/glyphs/A_.glyph",
                     "{\nglyphname = A;\nlayers = (\n{\nwidth = 500;\n}\n);\n}\n");
    repository.commitAll();
    repository.write("Font.glyphspackage/glyphs/A_.glyph",
                     "{\nglyphname = A;\nlayers = (\n{\nwidth = 600;\n}\n);\n}\n");
    auto coordinator = testing::coordinatorFor(repository);
    const StatusEntry entry = testing::rowOf(*coordinator, "Font.glyphspackage/glyphs/A_.glyph"_rel);
    const auto result = answer(*coordinator, entry, Side::y);
    ASSERT_TRUE(result.uncachedContent());
    const auto* outline = std::get_if<OutlineDiff>(&result.uncachedContent()->content);
    ASSERT_TRUE(outline);
    EXPECT_TRUE(outline->diff.isChange());
    EXPECT_EQ(outline->environment.baseLocation.kind, DiffBaseLocation::Kind::glyph);
    // The name is the value of `glyphname` inside the file, not the file's own name: the file is
    // `A_.glyph` and the expected name is `A`. Both versions have it, hence the identity.
    EXPECT_EQ(outline->environment.baseLocation.glyphNames, Delta<std::string>::identity("A"));
    const auto* documents = outline->environment.itemContext.userInfo->find<DiffUserInfo::FontDocumentFilePathKey>();
    ASSERT_TRUE(documents);
    // The document is the package folder as an absolute path, not the glyph file within it.
    EXPECT_EQ(documents->target(), coordinator->workingTree().appending("Font.glyphspackage"_rel));
    const auto* summaries = outline->environment.itemContext.userInfo->find<DiffUserInfo::FontInfoSummaryKey>();
    ASSERT_TRUE(summaries) << "a glyph file's diff carries its package's font-info summaries";
    // Both sides must have a summary although the font info has no change at this point. The
    // assertion also guards the dereference in the next line.
    ASSERT_TRUE(summaries->source() && summaries->target());
    EXPECT_EQ(summaries->target()->formatVersion(), 3) << "the package's format, not the glyph file's";
    const auto& digest = result.uncachedContent()->info.digest;
    EXPECT_EQ(digest.resources.size(), 4u) << "glyph file and font info, each at HEAD and in the working tree";

    const auto cached = answer(*coordinator, entry, Side::y, digest);
    EXPECT_TRUE(cached.contentMatchesCache());
    // The family name goes from `Sans` to `Serif` while the glyph file keeps its bytes. `digest`
    // was taken before this write, so a digest made of the glyph file alone would still match and
    // the caller would keep a diff with outdated font info.
    repository.write("Font.glyphspackage/fontinfo.plist",
                     "{\n.formatVersion = 3;\nfamilyName = Serif;\nunitsPerEm = 1000;\n}\n");
    EXPECT_TRUE(answer(*coordinator, entry, Side::y, digest).uncachedContent())
        << "a change of the package's font info alone invalidates the glyph diff";

    // Equal structure but different text: the text diff.
    repository.write("Font.glyphspackage/glyphs/A_.glyph", "{\nglyphname = A;\nlayers = (\n{\nwidth = 500;\n}\n);\n}");
    // The glyph file is back at width 500, as in HEAD, and lacks only its last line feed. The
    // parsed sides are equal while the bytes differ, so an outline would show nothing for a row
    // that the status lists as modified.
    const auto text =
        answer(*coordinator, testing::rowOf(*coordinator, "Font.glyphspackage/glyphs/A_.glyph"_rel), Side::y);
    EXPECT_TRUE(std::holds_alternative<git::FileDiff>(text.uncachedContent()->content));
}

TEST(DisplayDiff, ACachedGlyphDiffIsMatchedByTheHeadBlobsIdWithoutItsBytes) {
    TemporaryRepository repository;
    repository.write("Font.glyphspackage/fontinfo.plist", "{\n.formatVersion = 3;\n}\n");
    repository.write("Font.glyphspackage/glyphs/A_.glyph", "{\nglyphname = A;\n}\n");
    repository.commitAll();
    repository.write("Font.glyphspackage/glyphs/A_.glyph", "{\nglyphname = A;\ncolor = 1;\n}\n");
    auto coordinator = testing::coordinatorFor(repository);
    const StatusEntry entry = testing::rowOf(*coordinator, "Font.glyphspackage/glyphs/A_.glyph"_rel);
    // This answer must be had while HEAD's blob can still be read: there is no earlier digest, so
    // the outline has to be made from the bytes of both sides.
    const auto digest = answer(*coordinator, entry, Side::y).uncachedContent()->info.digest;
    // Without HEAD's blob of the glyph file only its id can be had: a cached answer needs no more.
    const std::string blob = repository.git("rev-parse HEAD:Font.glyphspackage/glyphs/A_.glyph").substr(0, 40);
    // Git keeps a loose object in a folder named by the first two digits of its id, in a file
    // named by the other 38. The assertion also proves that the blob was there as a loose file; if
    // nothing were removed, the blob would still be readable and the next check would show
    // nothing.
    ASSERT_TRUE(std::filesystem::remove(repository.root() / ".git" / "objects" / blob.substr(0, 2) / blob.substr(2)));
    // A coordinator that loaded HEAD's blob before comparing digests could not give this answer,
    // since the object is gone.
    EXPECT_TRUE(answer(*coordinator, entry, Side::y, digest).contentMatchesCache());
}

// The three kinds of file share one commit and one set of edits, so each pass of the loop sees
// just one changed row of its kind. What differs is the base location of the outline and whether
// font-info summaries come with it.
TEST(DisplayDiff, DocumentsAndFontInfoFilesGetFontOutlines) {
    TemporaryRepository repository;
    repository.write("Font.glyphs", "{\n.formatVersion = 3;\nfamilyName = Sans;\nunitsPerEm = 1000;\n}\n");
    repository.write("Font.glyphspackage/fontinfo.plist", "{\n.formatVersion = 3;\nfamilyName = Sans;\n}\n");
    repository.write("Font.glyphspackage/order.plist", "(\nA,\nB\n)\n");
    repository.commitAll();
    repository.write("Font.glyphs", "{\n.formatVersion = 3;\nfamilyName = Serif;\nunitsPerEm = 1000;\n}\n");
    repository.write("Font.glyphspackage/fontinfo.plist", "{\n.formatVersion = 3;\nfamilyName = Serif;\n}\n");
    // The same two names in another order: the structural diff must see a moved entry, since no
    // name is added or removed.
    repository.write("Font.glyphspackage/order.plist", "(\nB,\nA\n)\n");
    auto coordinator = testing::coordinatorFor(repository);
    struct Case {
        RelativeFilePath path;
        DiffBaseLocation::Kind kind;
        // Whether the outline's environment carries font-info summaries. The order file is a bare
        // list of names and is expected to come without them.
        bool summaries;
    };
    const Case cases[] = {
        {"Font.glyphs"_rel, DiffBaseLocation::Kind::font, true},
        {"Font.glyphspackage/fontinfo.plist"_rel, DiffBaseLocation::Kind::font, true},
        {"Font.glyphspackage/order.plist"_rel, DiffBaseLocation::Kind::fontOrder, false},
    };
    for (const auto& c : cases) {
        const auto result = answer(*coordinator, testing::rowOf(*coordinator, c.path), Side::y);
        ASSERT_TRUE(result.uncachedContent()) << c.path;
        const auto* outline = std::get_if<OutlineDiff>(&result.uncachedContent()->content);
        ASSERT_TRUE(outline) << c.path;
        EXPECT_EQ(outline->environment.baseLocation.kind, c.kind) << c.path;
        // `find` gives a pointer that is null when the key is absent, so comparing it with null
        // tells presence from absence and matches the flag of the case.
        const auto* summaries = outline->environment.itemContext.userInfo->find<DiffUserInfo::FontInfoSummaryKey>();
        EXPECT_EQ(summaries != nullptr, c.summaries) << c.path;
        // The digest of the first answer goes straight back for the same row. Each kind of file
        // must recognise its own digest, not just the glyph files tested above.
        EXPECT_TRUE(
            answer(*coordinator, testing::rowOf(*coordinator, c.path), Side::y, result.uncachedContent()->info.digest)
                .contentMatchesCache())
            << c.path;
    }
}

// As Git does, a working file above core.bigFileThreshold (512 MiB unless set) is shown as binary with none of it
// read: no structural diff of a font file, no hunks, and no working-tree bytes in the digest. Selecting the row of a
// 2 GB file read it whole.
TEST(DisplayDiff, AFileAboveTheBigFileThresholdIsShownAsBinaryWithoutBeingRead) {
    // The cases cover plain text and the three kinds of font file that would otherwise get a
    // structural diff. Four of them lower the threshold to keep the files small; the last one
    // leaves Git's default in force and makes the file large instead.
    struct Case {
        RelativeFilePath path;
        std::string before;
        std::string after;
        std::uintmax_t sparseSize; ///< the edited file made this large (zeros, no disk) with Git's threshold
    };
    // 2000 line feeds lift each edited file above 1024 bytes while HEAD's version stays at a few
    // bytes. In the font files they stand between tokens, where a property list allows white
    // space, so the size and not broken syntax is what prevents the structural diff.
    const std::string lines(2000, '\n');
    const std::vector<Case> cases{
        {"notes.txt"_rel, "one\n", "two\n" + lines, 0},
        {"Font.glyphs"_rel, "{\nfamilyName = Sans;\n}\n", "{\nfamilyName = Serif;\n" + lines + "}\n", 0},
        {"Font.glyphspackage/order.plist"_rel, "(\nA\n)\n", "(\nB" + lines + ")\n", 0},
        {"Font.glyphspackage/glyphs/A_.glyph"_rel, "{\nglyphname = A;\n}\n", "{\nglyphname = B;\n" + lines + "}\n", 0},
        {"large.txt"_rel, "one\n", "two\n", (std::uintmax_t{512} << 20) + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        TemporaryRepository repository;
        repository.write(c.path.string(), c.before);
        repository.commitAll();
        repository.write(c.path.string(), c.after);
        // 512 shifted left by 20 is 536,870,912, so the file gets 536,870,913 bytes, one more than
        // the default threshold. The size 0 marks the cases that lower the threshold instead.
        if (c.sparseSize != 0) {
            std::filesystem::resize_file(repository.root() / c.path.string(), c.sparseSize);
        } else {
            // Git reads `1k` as 1024 bytes. The setting is made before the coordinator opens the
            // repository, so it is in place for the handles it uses.
            repository.git("config core.bigFileThreshold 1k");
        }
        auto coordinator = testing::coordinatorFor(repository);
        // The row is built by hand rather than looked up, so no status run over the large file is
        // needed before the request.
        const StatusEntry row{StatusEntry::View::system(StatusPath::common(c.path)),
                              std::string(c.path.lastComponent().value_or("")),
                              0,
                              StagingStatus::onlyY(FileStatus::modified),
                              StatusEntry::Role::leaf,
                              std::nullopt};
        const auto result = answer(*coordinator, row, Side::y);
        ASSERT_TRUE(result.uncachedContent());
        const auto* text = std::get_if<git::FileDiff>(&result.uncachedContent()->content);
        ASSERT_TRUE(text) << "no structural diff";
        EXPECT_TRUE(text->file.isBinary);
        EXPECT_TRUE(text->hunks.empty());
        // Only the address of the working-tree side must be missing. HEAD's side may be in the
        // digest; the test leaves that open.
        EXPECT_FALSE(result.uncachedContent()->info.digest.resources.contains(DiffDigest::Address::target(c.path)))
            << "the working file was read for the digest";
    }
}

// A package's order file beyond its bound, in the working tree or in HEAD, is not parsed for its structural diff:
// the text diff shows it, and the refusal names the file.
TEST(DisplayDiff, AnOrderFileBeyondItsBoundIsShownAsTextRefusedInWordsNamingIt) {
    const RelativeFilePath order = "Font.glyphspackage/order.plist"_rel;
    // Each pass makes one side too large and leaves the other at the few bytes of a valid list, so
    // a check of only one side would fail one of the passes.
    for (const bool inHead : {false, true}) {
        SCOPED_TRACE(inHead ? "in HEAD" : "in the working tree");
        TemporaryRepository repository;
        const auto path = repository.root() / order.string();
        repository.write(order.string(), "(\nA\n)\n");
        // For the HEAD pass the file must grow before the commit, so that the blob itself is too
        // large. The working tree gets the small list back afterwards.
        if (inHead) {
            std::filesystem::resize_file(path, maximumGlyphOrderBytes + 1);
        }
        repository.commitAll();
        if (inHead) {
            repository.write(order.string(), "(\nA\n)\n");
        } else {
            // Grown only after the commit, so HEAD keeps the small list. `resize_file` pads with
            // zero bytes, and one byte above the bound is the smallest size that has to be
            // refused.
            std::filesystem::resize_file(path, maximumGlyphOrderBytes + 1);
        }
        auto coordinator = testing::coordinatorFor(repository);
        // In place before the request, since the refusal is logged while the diff is made.
        const testing::LogCapture log;
        const auto result = answer(*coordinator, testing::rowOf(*coordinator, order), Side::y);
        ASSERT_TRUE(result.uncachedContent());
        EXPECT_TRUE(std::holds_alternative<git::FileDiff>(result.uncachedContent()->content));
        // The wording tells the sides apart. A refusal of HEAD's version ends in ` in HEAD:
        // Font.glyphspackage/order.plist`, with the path relative to the repository; one of the
        // working tree ends in a colon and the full path on disk.
        const std::string refusal = "cannot read glyph order data: the file is too large" +
                                    (inHead ? " in HEAD: " + order.string() : ": " + path.string());
        const auto logged = log.captured();
        // Other messages may be logged beside it; one entry must equal the expected text to the
        // letter.
        EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [&](const testing::LogCapture::Entry& entry) {
            return entry.message == refusal;
        })) << refusal;
    }
}

/// A document of `glyphs` glyphs (some 200 KB at 3000), the glyph named `changed` with another width; lines end
/// with `lineEnd`.
std::string largeDocument(int glyphs, std::string_view changed, std::string_view lineEnd) {
    // The text is first built with plain line feeds and converted at the end, so a document
    // differs from its CRLF twin in nothing but the line ends. Glyphs are named `glyph0`, `glyph1`
    // and so on; an empty `changed` matches none of them and leaves each width at 600.
    std::string text = "{\n.formatVersion = 3;\nfamilyName = Sans;\nglyphs = (\n";
    for (int i = 0; i < glyphs; ++i) {
        const std::string name = "glyph" + std::to_string(i);
        // With `changed` set to `glyph7` only that glyph gets the width 610. Both widths have
        // three digits, so documents with the same count and line ends have the same length. The
        // comma stands between entries and is left out after the last one.
        text += "{\nglyphname = " + name +
                ";\nlayers = (\n{\nlayerId = m01;\nwidth = " + (name == changed ? "610" : "600") + ";\n}\n);\n}" +
                (i + 1 < glyphs ? ",\n" : "\n");
    }
    text += ");\n}\n";
    std::string result;
    for (const char c : text) {
        result += c == '\n' ? std::string(lineEnd) : std::string(1, c);
    }
    return result;
}

/// The diff a document's two versions make when parsed one after the other on this thread.
PropertyList::Diff documentDiffParsedHere(const std::string& head, const std::string& workingTree) {
    // Line breaks become line feeds before decoding, so a CRLF document gives the same value as
    // one with plain line feeds.
    const auto parsed = [](const std::string& text) {
        return PropertyList::decode(std::string_view(lineBreaks::toLineFeeds(text)));
    };
    // The expected diff needs the array handlers for a font. With other handlers the entries of
    // `glyphs` could be paired differently, and a correct answer would compare as unequal.
    PropertyList::Diff::Context context(ArrayDiffHandlers::font());
    return PropertyList::Diff::compute(Delta<PropertyList>::transition(parsed(head), parsed(workingTree)), context);
}

// The coordinator may parse the two sides at the same time, while the expected diff is made on
// this thread, one side after the other. The cases vary which side is large and which one is
// broken, so that neither the sizes nor the order of finishing can show in the result.
TEST(DisplayDiff, LargeDocumentsGetTheDiffOfSidesParsedOneAfterTheOther) {
    const std::string unchanged = largeDocument(3000, "", "\n");
    // The last ten characters are the closing marks of the `layers` list, the last glyph, the
    // `glyphs` list and the document, each with its line feed. The text then breaks off after the
    // last layer and cannot be parsed, and the error shows only once nearly all of it has been
    // read.
    const std::string broken = largeDocument(3000, "glyph5", "\n").substr(0, unchanged.size() - 10);
    struct Case {
        const char* name;
        std::string head;
        std::string workingTree;
        bool parses; ///< Else the row gets Git's text diff.
    };
    const Case cases[] = {
        {"both large", largeDocument(3000, "glyph7", "\n"), largeDocument(3000, "glyph2900", "\n"), true},
        {"both large on CRLF lines", largeDocument(3000, "", "\r\n"), largeDocument(3000, "glyph1500", "\r\n"), true},
        {"a small working tree", unchanged, largeDocument(3, "glyph1", "\n"), true},
        {"a small HEAD", largeDocument(3, "", "\n"), largeDocument(3000, "glyph1", "\n"), true},
        {"a broken working tree", unchanged, broken, false},
        {"a broken HEAD", broken, unchanged, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repository;
        testing::commitThenChange(repository, "Font.glyphs", c.head, c.workingTree);
        auto coordinator = testing::coordinatorFor(repository);
        const auto result = answer(*coordinator, testing::rowOf(*coordinator, "Font.glyphs"_rel), Side::y);
        ASSERT_TRUE(result.uncachedContent());
        const auto* outline = std::get_if<OutlineDiff>(&result.uncachedContent()->content);
        // One side that fails to parse is enough for the text diff, whichever side it is. The
        // `continue` keeps the checks below from using an outline that is not there.
        if (!c.parses) {
            EXPECT_TRUE(std::holds_alternative<git::FileDiff>(result.uncachedContent()->content));
            continue;
        }
        ASSERT_TRUE(outline);
        EXPECT_TRUE(outline->diff.isChange());
        // Comparing whole diffs, not just whether there is a change, also catches swapped sides, a
        // lost entry, or a difference that comes from the CRLF line ends alone.
        EXPECT_EQ(outline->diff, documentDiffParsedHere(c.head, c.workingTree));
        // Hashed while read: the digest names the bytes as a hash of the whole file does.
        EXPECT_EQ(result.uncachedContent()->info.digest.workingTreeSHA1(repository.path().appending("Font.glyphs"_rel)),
                  SHA1Hash::of(c.workingTree));
    }
}

TEST(DisplayDiff, ALargeDocumentIsDiffedWhileEveryParsingThreadIsBusy) {
    const std::string head = largeDocument(3000, "", "\n");
    const std::string workingTree = largeDocument(3000, "glyph10", "\n");
    TemporaryRepository repository;
    testing::commitThenChange(repository, "Font.glyphs", head, workingTree);
    auto coordinator = testing::coordinatorFor(repository);
    const auto row = testing::rowOf(*coordinator, "Font.glyphs"_rel);
    // Every thread of the parsing pool held until the diff is done: the HEAD side cannot go to the pool.
    auto& pool = BackgroundWork::shared().pool(BackgroundPool::parsing);
    const auto threads = static_cast<std::ptrdiff_t>(pool.threadCount());
    // Counts one start for each pool thread. A held task never gives its thread back before
    // `release`, so the count reaches zero only when each thread has taken one task.
    std::latch started(threads);
    std::latch release(1);
    std::vector<std::future<void>> held;
    for (std::ptrdiff_t i = 0; i < threads; ++i) {
        // The tasks use both latches by reference. They must have ended before this test function
        // returns, which is why their futures are kept and waited for.
        held.push_back(pool.submit([&] {
            started.count_down();
            release.wait();
        }));
    }
    // Submitting is not enough: a task still in the queue would leave a thread free, and the diff
    // could use it unnoticed.
    started.wait();
    // The answer has to come while the pool is blocked. A diff that queued HEAD's side there and
    // waited for it would never return, since `release` is counted down only afterwards.
    const auto result = answer(*coordinator, row, Side::y);
    // The tasks are released and collected before the first assertion. A failing ASSERT leaves the
    // function at once, and tasks still waiting would then use latches that no longer exist.
    release.count_down();
    for (auto& future : held) {
        future.get();
    }
    ASSERT_TRUE(result.uncachedContent());
    const auto* outline = std::get_if<OutlineDiff>(&result.uncachedContent()->content);
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->diff, documentDiffParsedHere(head, workingTree));
}

// Stands in for the plug-in core: open documents by path, each with a session the test can tell apart.
struct OpenDocuments {
    // In the order of the paths given to the constructor; the test below picks its sessions by
    // that index.
    std::vector<std::pair<AbsoluteFilePath, std::shared_ptr<core::Session>>> documents;
    // The looked-up paths in order, those without an open document included, so a test can count
    // the lookups.
    std::vector<AbsoluteFilePath> asked;
    // Declared last and therefore destroyed first, before the two lists that the installed
    // directory refers to.
    HookInstallation installed;

    struct Directory final : GitCoordinator::SessionDirectory {
        explicit Directory(OpenDocuments& open) : open(open) {}
        // Answers with the first document whose path starts the asked one, so a file inside a
        // package finds the package's session. Paths below no listed document give null. The
        // method is const, yet it can note the path because it writes through the reference to the
        // owner.
        std::shared_ptr<core::Session> sessionHolding(const AbsoluteFilePath& path) const override {
            open.asked.push_back(path);
            for (const auto& [document, session] : open.documents) {
                if (path.startsWith(document)) {
                    return session;
                }
            }
            return nullptr;
        }
        OpenDocuments& open;
    };

    explicit OpenDocuments(std::vector<AbsoluteFilePath> paths) {
        for (auto& path : paths) {
            // Sessions are only compared here, never used: any distinct address serves.
            auto owner = std::make_shared<int>(0);
            // The pointer shares ownership of the `int` but holds its address as a session. When
            // the last copy goes, the `int` is freed and no session destructor runs. Each document
            // has its own `int`, which keeps the addresses distinct.
            documents.emplace_back(
                std::move(path), std::shared_ptr<core::Session>(owner, reinterpret_cast<core::Session*>(owner.get())));
        }
        // Installed only after the list is filled, so a lookup cannot meet a half-built one.
        installed = GitCoordinator::installSessionDirectory(std::make_shared<Directory>(*this));
    }
    // The installed directory refers to this very object. A copy would have its own lists while
    // the lookups still went to the first one.
    OpenDocuments(const OpenDocuments&) = delete;
    OpenDocuments& operator=(const OpenDocuments&) = delete;
};

TEST(DisplayDiff, StructuralDiffsCarryTheSessionOfTheOpenDocumentTheyBelongTo) {
    TemporaryRepository repository;
    const std::string glyph = "{\nglyphname = n;\nlayers = (\n{\nwidth = 500;\n}\n);\n}\n";
    // Both packages get the same files with the same content, so only the open document can
    // account for a difference between their diffs.
    for (const std::string font : {"Open", "Closed"}) {
        repository.write(font + ".glyphspackage/fontinfo.plist", "{\n.formatVersion = 3;\nfamilyName = Sans;\n}\n");
        repository.write(font + ".glyphspackage/order.plist", "(\nn,\nm\n)\n");
        repository.write(font + ".glyphspackage/glyphs/n.glyph", glyph);
    }
    repository.write("Open.glyphs", "{\n.formatVersion = 3;\nfamilyName = Sans;\n}\n");
    repository.commitAll();
    for (const std::string font : {"Open", "Closed"}) {
        repository.write(font + ".glyphspackage/fontinfo.plist", "{\n.formatVersion = 3;\nfamilyName = Serif;\n}\n");
        repository.write(font + ".glyphspackage/order.plist", "(\nm,\nn\n)\n");
        repository.write(font + ".glyphspackage/glyphs/n.glyph",
                         "{\nglyphname = n;\nlayers = (\n{\nwidth = 520;\n}\n);\n}\n");
    }
    repository.write("Open.glyphs", "{\n.formatVersion = 3;\nfamilyName = Serif;\n}\n");
    auto coordinator = testing::coordinatorFor(repository);
    const auto& tree = coordinator->workingTree();
    // The package comes first and the single-file document second; the two references below rely
    // on this order. `Closed.glyphspackage` is left out on purpose.
    OpenDocuments open({tree.appending("Open.glyphspackage"_rel), tree.appending("Open.glyphs"_rel)});
    const auto& package = open.documents[0].second;
    const auto& document = open.documents[1].second;
    struct Case {
        RelativeFilePath path;
        // Points at the shared pointer in `documents`. That list does not change after
        // construction, so the address stays valid during the loop.
        const std::shared_ptr<core::Session>* session; // null: no open document
    };
    const Case cases[] = {
        {"Open.glyphspackage/glyphs/n.glyph"_rel, &package},  {"Open.glyphspackage/fontinfo.plist"_rel, &package},
        {"Open.glyphspackage/order.plist"_rel, &package},     {"Open.glyphs"_rel, &document},
        {"Closed.glyphspackage/glyphs/n.glyph"_rel, nullptr}, {"Closed.glyphspackage/fontinfo.plist"_rel, nullptr},
    };
    for (const auto& c : cases) {
        const auto result = answer(*coordinator, testing::rowOf(*coordinator, c.path), Side::y);
        ASSERT_TRUE(result.uncachedContent()) << c.path;
        const auto* outline = std::get_if<OutlineDiff>(&result.uncachedContent()->content);
        ASSERT_TRUE(outline) << c.path;
        EXPECT_EQ(outline->environment.session, c.session ? *c.session : nullptr) << c.path;
    }
    // Six cases make six requests and must make six lookups. Reading the rows from the status may
    // not add one, and neither may the cases that end without a session.
    EXPECT_EQ(open.asked.size(), std::size(cases)) << "one lookup per diff, on the calling (main) thread";
}

TEST(DisplayDiffResults, ShowsChanges) {
    const StatusEntry entry{StatusEntry::View::system(StatusPath::common("a"_rel)),
                            "",
                            0,
                            StagingStatus::onlyY(FileStatus::modified),
                            StatusEntry::Role::leaf,
                            std::nullopt};
    // An info with no side and an empty digest: whether changes are shown must not depend on
    // either of them.
    const DisplayDiff::Info info{entry, DisplayDiff::rowIdentifier(entry), std::nullopt, {}};
    // The same string on both sides gives a diff without a change, the one result in this test
    // that shows nothing.
    const auto equal = PropertyList::Diff::compute(Delta<PropertyList>::identity(PropertyList::string("x")),
                                                   *PropertyList::Diff::Context::empty());
    const OutlineDiff::Environment environment{DiffBaseLocation::font(),   nullptr, std::nullopt, std::nullopt,
                                               DiffItem::Context::empty(), nullptr};
    EXPECT_FALSE(showsChanges(DisplayDiffResult{DisplayDiff{info, OutlineDiff{equal, environment}}}));
    // The file exists on the source side only, and there are no hunks. A text diff counts as
    // showing changes even then, so the absence of hunks must not be read as equality.
    const git::FileDiff noHunks{{Delta<git::DiffFile>::source(git::DiffFile{git::OID(), "a"_rel}), false}, {}};
    EXPECT_TRUE(showsChanges(DisplayDiffResult{DisplayDiff{info, noHunks}}));
    // The info alone is the answer for a cache match and has no content to inspect. It counts as
    // showing changes.
    EXPECT_TRUE(showsChanges(DisplayDiffResult{info}));
}

} // namespace
} // namespace quorvel
