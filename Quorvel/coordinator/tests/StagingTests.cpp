// Staging decisions, their digest, and partial staging of a real font end to end: the index blob is the staged
// version the diff item tree writes, and Git sees exactly the staged glyph changes.

#include "testing/CoordinatorTestSupport.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <atomic>
#include <future>

#include "Quorvel/model/StatusItem.hpp"
#include "foundation/BackgroundWork.hpp"
#include "git/Blob.hpp"
#include "testing/Fixtures.hpp"
#include "testing/IndexUpdate.hpp"
#include "testing/PipeInPlace.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using git::FileStatus;
using git::StagingStatus;
using git::StatusPath;
using Action = git::Index::Action;
using testing::TemporaryRepository;

// MARK: Staging actions

std::shared_ptr<StatusItem> leaf(StatusPath path, StagingStatus status) {
    StatusEntry entry{StatusEntry::View::system(path), "", 0, status, StatusEntry::Role::leaf, std::nullopt};
    return std::make_shared<StatusItem>(
        entry, StatusItem::Content::diff(git::StatusFile{path, status, git::StatusSubject<git::OID>::w(git::OID())}));
}

std::shared_ptr<StatusItem> folder(StatusPath path, StagingStatus status,
                                   std::vector<std::shared_ptr<StatusItem>> children) {
    StatusEntry entry{StatusEntry::View::system(path), "", 0, status, StatusEntry::Role::directory, std::nullopt};
    return std::make_shared<StatusItem>(entry, StatusItem::Content::listing(std::move(children)));
}

std::shared_ptr<StatusItem> virtualPart(const char* tag, KeySet keys) {
    VirtualFile file{StatusPath::common("Font.glyphspackage/fontinfo.plist"_rel),
                     StagingStatus::onlyY(FileStatus::modified),
                     {tag},
                     std::move(keys)};
    StatusEntry entry{StatusEntry::View::virtualFile(file), tag, 0, file.status, StatusEntry::Role::leaf, std::nullopt};
    return std::make_shared<StatusItem>(
        entry, StatusItem::Content::diff(
                   git::StatusFile{file.baseFilePath, file.status, git::StatusSubject<git::OID>::w(git::OID())}));
}

TEST(StagingActions, DecisionTable) {
    using Total = std::unordered_map<RelativeFilePath, Action>;
    const auto M = FileStatus::modified;
    const auto D = FileStatus::deleted;
    const auto A = FileStatus::added;
    const auto R = FileStatus::renamed;
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<StatusItem>> items;
        bool unstage;
        Total expected;
    };
    const Case cases[] = {
        {"stage a modified leaf",
         {leaf(StatusPath::common("a"_rel), StagingStatus::onlyY(M))},
         false,
         {{"a"_rel, Action::addBlob()}}},
        {"stage a staged leaf: nothing to take from the working tree",
         {leaf(StatusPath::common("a"_rel), StagingStatus::onlyX(M)),
          leaf(StatusPath::renamedX("Old.glyphs"_rel, "New.glyphs"_rel), StagingStatus::onlyX(R))},
         false,
         {}},
        {"unstage a staged leaf",
         {leaf(StatusPath::common("a"_rel), StagingStatus::onlyX(M))},
         true,
         {{"a"_rel, Action::resetBlob()}}},
        {"stage a deletion",
         {leaf(StatusPath::common("a"_rel), StagingStatus::onlyY(D))},
         false,
         {{"a"_rel, Action::remove(false)}}},
        {"stage added then deleted",
         {leaf(StatusPath::common("a"_rel), StagingStatus::both(A, D))},
         false,
         {{"a"_rel, Action::remove(false)}}},
        {"stage a deleted folder",
         {folder(StatusPath::common("f"_rel), StagingStatus::onlyY(D),
                 {leaf(StatusPath::common("f/x"_rel), StagingStatus::onlyY(D))})},
         false,
         {{"f"_rel, Action::remove(true)}}},
        {"stage a folder of two files",
         {folder(StatusPath::common("f"_rel), StagingStatus::onlyY(M),
                 {leaf(StatusPath::common("f/x"_rel), StagingStatus::onlyY(M)),
                  leaf(StatusPath::common("f/y"_rel), StagingStatus::onlyY(M))})},
         false,
         {{"f/x"_rel, Action::addBlob()}, {"f/y"_rel, Action::addBlob()}}},
        {"unstage a staged rename",
         {leaf(StatusPath::renamedX("Old.glyphs"_rel, "New.glyphs"_rel), StagingStatus::onlyX(R))},
         true,
         {{"Old.glyphs"_rel, Action::resetBlob()}, {"New.glyphs"_rel, Action::resetBlob()}}},
        {"stage a working-tree rename",
         {leaf(StatusPath::renamedY("Old.glyphs"_rel, "New.glyphs"_rel), StagingStatus::onlyY(R))},
         false,
         {{"Old.glyphs"_rel, Action::remove(false)}, {"New.glyphs"_rel, Action::addBlob()}}},
    };
    for (const auto& c : cases) {
        Total total;
        std::unordered_map<RelativeFilePath, StagingActions::Partial> partial;
        StagingActions::collect(c.items, c.unstage, total, partial);
        EXPECT_EQ(total, c.expected) << c.name;
        EXPECT_TRUE(partial.empty()) << c.name;
    }
}

TEST(StagingActions, VirtualFilesStageTheirKeysInOneEntryOfTheRealFile) {
    std::unordered_map<RelativeFilePath, Action> total;
    std::unordered_map<RelativeFilePath, StagingActions::Partial> partial;
    const auto masters = virtualPart("masters", {ByteString("fontMaster")});
    const auto axes = virtualPart("axes", {ByteString("axes"), ByteString("metrics")});
    StagingActions::collect(std::vector{masters, axes}, false, total, partial);
    EXPECT_TRUE(total.empty());
    ASSERT_EQ(partial.size(), 1u);
    const auto& entry = partial.at("Font.glyphspackage/fontinfo.plist"_rel);
    EXPECT_EQ(entry.statusEntry, masters->entry()) << "the first part's row";
    EXPECT_EQ(entry.actions.size(), 3u);
    EXPECT_EQ(entry.action({DiffItem::PathComponent::key(ByteString("axes"))}), true);
    StagingActions::collect(std::vector{axes}, true, total, partial);
    EXPECT_EQ(entry.action({DiffItem::PathComponent::key(ByteString("axes"))}), false);
    EXPECT_EQ(entry.action({DiffItem::PathComponent::key(ByteString("fontMaster"))}), true);
}

TEST(StagingDigest, KeysByAllThreeValuesAndDescribesThemInOrder) {
    const git::OID head = *git::OID::parse("1");
    const git::OID index = *git::OID::parse("2");
    const StagingDigest digest{head, index, SHA1Hash::of("a")};
    EXPECT_NE(digest, (StagingDigest{head, index, SHA1Hash::of("b")}));
    EXPECT_EQ(digest.description(),
              head.description() + "/" + index.description() + "/" + SHA1Hash::of("a").description());
    Cache<StagingDigest, int> cache(10);
    cache.insert(1, digest, 1);
    EXPECT_EQ(cache.value(StagingDigest{head, index, SHA1Hash::of("a")}), 1);
    EXPECT_EQ(cache.value(StagingDigest{index, head, SHA1Hash::of("a")}), std::nullopt);
}

// MARK: Updating the index

TEST(UpdateIndex, NothingToDoTouchesNothing) {
    TemporaryRepository repository;
    repository.write("a.txt", "a\n");
    repository.commitAll();
    auto coordinator = testing::coordinatorFor(repository);
    QSignalSpy spy(coordinator.get(), &GitCoordinator::stateDidChange);
    const auto opened = coordinator->queue().openedHandleCount();
    const auto update = coordinator->updateIndexAsync(StagingActions{});
    EXPECT_TRUE(update.isFinished());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(coordinator->queue().openedHandleCount(), opened);
}

TEST(UpdateIndex, WholeFileActionsAndOneSignal) {
    TemporaryRepository repository;
    testing::commitThenChange(repository, "a.txt", "a\n", "b\n");
    auto coordinator = testing::coordinatorFor(repository);
    QSignalSpy spy(coordinator.get(), &GitCoordinator::stateDidChange);
    StagingActions actions;
    actions.total.emplace("a.txt"_rel, Action::addBlob());
    testing::updateIndex(*coordinator, actions);
    EXPECT_EQ(repository.git("diff --cached --name-only"), "a.txt\n");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<UpdateScope>().rawValue, 2);
}

/// The real font with the width of the first layer of the chosen glyphs changed.
PropertyList withWidths(const PropertyList& font, std::initializer_list<std::size_t> glyphs) {
    PropertyList copy = font;
    auto* list = copy.findMutable("glyphs");
    for (const auto position : glyphs) {
        auto* layer = list->elementMutable(position)->findMutable("layers")->elementMutable(0);
        layer->set("width", PropertyList::integer(777 + static_cast<std::int64_t>(position)));
    }
    return copy;
}

/// The file text of a font: the writer's text and the final line feed the file ends with.
std::string fileText(const PropertyList& font) {
    return font.encoded() + "\n";
}

std::vector<std::shared_ptr<DiffItem>> changedGlyphItems(const std::shared_ptr<DiffItem>& root) {
    for (const auto& child : root->changedChildItems()) {
        if (child->displayName() == "glyphs") {
            return child->changedChildItems().toVector();
        }
    }
    return {};
}

TEST(UpdateIndex, PartialStagingOfARealFontEndToEnd) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    const std::string original = ::quorvel::testing::readFile(fonts / "GlyphsUnitTestSans3.glyphs");
    const PropertyList font = PropertyList::decode(std::string_view(original));
    ASSERT_TRUE(fileText(font) == original) << "the fixture round-trips";
    TemporaryRepository repository;
    repository.write("Font.glyphs", original);
    repository.commitAll("font");
    repository.write("Font.glyphs", fileText(withWidths(font, {1, 3, 5})));

    auto coordinator = testing::coordinatorFor(repository);
    QSignalSpy spy(coordinator.get(), &GitCoordinator::stateDidChange);
    bool pathsStoredBeforeSignal = false;
    QObject::connect(coordinator.get(), &GitCoordinator::stateDidChange,
                     [&] { pathsStoredBeforeSignal = coordinator->diffItemStagingCache().count() > 0; });

    // Stage the change of the first edited glyph only.
    const StatusEntry row = testing::rowOf(*coordinator, "Font.glyphs"_rel);
    auto resolved = coordinator->resolveDiffItem(row);
    ASSERT_TRUE(resolved);
    auto glyphItems = changedGlyphItems(resolved->second);
    ASSERT_EQ(glyphItems.size(), 3u);
    StagingActions actions;
    actions.partial.emplace("Font.glyphs"_rel, StagingActions::Partial{row, {{glyphItems[0]->path(), true}}});
    const auto update = coordinator->updateIndexAsync(actions);
    EXPECT_FALSE(update.isFinished()) << "the caller's thread goes on while the update runs";
    testing::awaitOnMainThread(update);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(pathsStoredBeforeSignal) << "the staged paths are stored before the change is announced";

    // The index holds exactly the staged version: HEAD with the first glyph's change.
    const std::string indexBlob = repository.git("show :Font.glyphs");
    EXPECT_TRUE(indexBlob == fileText(withWidths(font, {1})));
    DiffItem::OpenStepWriteOptions withLineFeed;
    withLineFeed.rawValue = DiffItem::OpenStepWriteOptions::includeTerminatingLineFeed;
    EXPECT_TRUE(indexBlob ==
                resolved->second->openStepPropertyList(DiffItem::CodingRepresentation::staged, withLineFeed));
    const std::string staged = repository.git("diff --cached -U0 Font.glyphs");
    EXPECT_NE(staged.find("+width = 778;"), std::string::npos) << staged;
    EXPECT_EQ(staged.find("width = 780;"), std::string::npos) << staged;
    EXPECT_EQ(repository.git("diff --cached --numstat"), "1\t1\tFont.glyphs\n");
    EXPECT_EQ(repository.git("diff --numstat"), "2\t2\tFont.glyphs\n") << "the other two stay unstaged";

    // The staged paths are kept under the new state of HEAD, index and working tree.
    const StatusEntry after = testing::rowOf(*coordinator, "Font.glyphs"_rel);
    const StagingDigest digest{after.oid->handle(git::StatusArea::head), after.oid->handle(git::StatusArea::index),
                               SHA1Hash::of(repository.read("Font.glyphs"))};
    EXPECT_EQ(coordinator->diffItemStagingCache().value(digest),
              std::vector<GitCoordinator::Path>{glyphItems[0]->path()});

    // A later update of a fresh tree restores the first decision before adding the second.
    const auto restoredTree = coordinator->resolveDiffItem(after);
    ASSERT_TRUE(restoredTree);
    StagingActions more;
    more.partial.emplace("Font.glyphs"_rel, StagingActions::Partial{after, {{glyphItems[2]->path(), true}}});
    testing::updateIndex(*coordinator, more);
    EXPECT_TRUE(repository.git("show :Font.glyphs") == fileText(withWidths(font, {1, 5})));

    // Unstaging both leaves HEAD's version and an empty list of staged paths.
    const StatusEntry third = testing::rowOf(*coordinator, "Font.glyphs"_rel);
    StagingActions none;
    none.partial.emplace(
        "Font.glyphs"_rel,
        StagingActions::Partial{third, {{glyphItems[0]->path(), false}, {glyphItems[2]->path(), false}}});
    testing::awaitOnMainThread(coordinator->updateIndexAsync(none));
    EXPECT_TRUE(repository.git("show :Font.glyphs") == original);
    EXPECT_EQ(repository.git("diff --cached --numstat"), "");
}

using Glyphs = std::vector<std::pair<std::string, int>>;

/// A small font of the named glyphs with the given widths, its lines broken by `lineBreak` and ended by `end`.
std::string glyphsFont(const Glyphs& glyphs, std::string_view lineBreak = "\n", std::string_view end = "\n") {
    std::string text = "{\nglyphs = (\n";
    for (std::size_t position = 0; position < glyphs.size(); ++position) {
        const auto& [name, width] = glyphs[position];
        text += "{\nglyphname = " + name + ";\nlayers = (\n{\nlayerId = m01;\nwidth = " + std::to_string(width) +
                ";\n}\n);\n}" + (position + 1 == glyphs.size() ? "\n" : ",\n");
    }
    text += ");\n}";
    std::string broken;
    for (const char ch : text) {
        broken += ch == '\n' ? std::string(lineBreak) : std::string(1, ch);
    }
    return broken + std::string(end);
}

/// Glyphs A, B and C with the given widths.
std::string smallFont(int a, int b, int c, std::string_view lineBreak = "\n", std::string_view end = "\n") {
    return glyphsFont({{"A", a}, {"B", b}, {"C", c}}, lineBreak, end);
}

/// Stages or unstages single glyphs of Font.glyphs through the coordinator, from the row as it is now.
void stageGlyphs(GitCoordinator& coordinator, std::initializer_list<std::pair<std::size_t, bool>> picks) {
    const StatusEntry row = testing::rowOf(coordinator, "Font.glyphs"_rel);
    auto resolved = coordinator.resolveDiffItem(row);
    ASSERT_TRUE(resolved);
    const auto glyphItems = changedGlyphItems(resolved->second);
    StagingActions actions;
    StagingActions::Partial partial{row, {}};
    for (const auto& [glyph, stage] : picks) {
        ASSERT_LT(glyph, glyphItems.size());
        partial.actions.push_back({glyphItems[glyph]->path(), stage});
    }
    actions.partial.emplace("Font.glyphs"_rel, std::move(partial));
    testing::updateIndex(coordinator, actions);
}

// The view's tree is built off the main thread and each tick of a row is written from the staging it had, in the
// order of the ticks: a later tick's write is never overtaken, and none reads the tree as it is when the write runs.
TEST(WriteStagedTree, TicksAreWrittenInOrderEachFromItsOwnStaging) {
    TemporaryRepository repository;
    repository.write("Font.glyphs", smallFont(500, 600, 700));
    repository.commitAll("font");
    repository.write("Font.glyphs", smallFont(501, 601, 701));
    auto coordinator = testing::coordinatorFor(repository);
    const StatusEntry row = testing::rowOf(*coordinator, "Font.glyphs"_rel);
    const auto result = coordinator->displayDiff(row, StagingStatus::Side::y, std::nullopt).result();
    ASSERT_TRUE(result && result->uncachedContent());
    const auto* outline = std::get_if<OutlineDiff>(&result->uncachedContent()->content);
    ASSERT_TRUE(outline);
    const auto diff = std::make_shared<const PropertyList::Diff>(outline->diff);
    const auto& digest = result->uncachedContent()->info.digest;
    const auto request = [&] {
        return coordinator->rootDiffItemAsync(row, diff, outline->environment.itemContext, digest);
    };
    auto building = request();
    auto sharing = request(); // asked again while it builds
    testing::awaitOnMainThread(building);
    testing::awaitOnMainThread(sharing);
    const auto root = building.result();
    ASSERT_TRUE(root);
    EXPECT_EQ(sharing.result(), root) << "one build for one digest";
    auto cached = request();
    ASSERT_TRUE(cached.isFinished()) << "a stored tree is answered at once";
    EXPECT_EQ(cached.result(), root);

    const auto glyphItems = changedGlyphItems(root);
    ASSERT_EQ(glyphItems.size(), 3u);
    struct Tick {
        std::vector<std::size_t> staged;
        std::string expected;
    };
    std::vector<Tick> ticks{
        {{0}, smallFont(501, 600, 700)}, {{0, 2}, smallFont(501, 600, 701)}, {{2}, smallFont(500, 600, 701)}};
    std::vector<QFuture<std::optional<git::OID>>> writes;
    for (const auto& tick : ticks) {
        std::vector<DiffItem::Path> paths;
        for (const auto glyph : tick.staged) {
            paths.push_back(glyphItems[glyph]->path());
        }
        root->stage(paths);
        writes.push_back(coordinator->writeStagedTree(root, root->stagedPaths(), "Font.glyphs"_rel, row));
    }
    root->stage({}); // the view moves on before the writes have run
    for (std::size_t position = 0; position < ticks.size(); ++position) {
        SCOPED_TRACE(position);
        testing::awaitOnMainThread(writes[position]);
        const auto& expected = ticks[position].expected;
        EXPECT_EQ(writes[position].result(), git::Blob::idOf(std::as_bytes(std::span(expected))));
    }
    EXPECT_TRUE(repository.git("show :Font.glyphs") == ticks.back().expected) << "the last tick's staging stands";
}

TEST(UpdateIndex, ATreeKeptFromAnEarlierIndexTakesTheStagingOfTheIndexAsItIsNow) {
    TemporaryRepository repository;
    repository.write("Font.glyphs", smallFont(500, 600, 700));
    repository.commitAll("font");
    repository.write("Font.glyphs", smallFont(501, 601, 701));
    auto coordinator = testing::coordinatorFor(repository);

    stageGlyphs(*coordinator, {{0, true}});
    EXPECT_EQ(repository.git("show :Font.glyphs"), smallFont(501, 600, 700));
    // Unstaged from outside ("git reset"): the tree the coordinator keeps still holds A as staged.
    repository.git("reset -q");
    stageGlyphs(*coordinator, {{1, true}});
    EXPECT_EQ(repository.git("show :Font.glyphs"), smallFont(500, 601, 700)) << "A stays unstaged";
    // Staged whole from outside: unstaging C keeps A and B.
    repository.git("add Font.glyphs");
    stageGlyphs(*coordinator, {{2, false}});
    EXPECT_EQ(repository.git("show :Font.glyphs"), smallFont(501, 601, 700));
}

TEST(UpdateIndex, AStagingOfAnEarlierRunOrAnotherToolIsReadBackFromTheIndex) {
    // Staged here by a coordinator that is gone, or with `git add` of a text holding only A's change; a new
    // coordinator then stages C. With a glyph inserted before A in the working tree alone, the index's paths name
    // other positions there and are matched by their place in HEAD's file.
    const auto withFirst = [](std::string text, bool inserted) {
        return inserted ? text.replace(text.find("{\nglyphname = A;"), 0,
                                       "{\nglyphname = at;\nlayers = (\n{\nlayerId = m01;\nwidth = 1;\n}\n);\n},\n")
                        : text;
    };
    struct Case {
        const char* name;
        bool byGit;
        std::string_view lineBreak;
        bool inserted;
    };
    const Case cases[] = {{"an earlier run", false, "\n", false},
                          {"an earlier run, a glyph inserted", false, "\n", true},
                          {"git add", true, "\n", false},
                          {"git add, a glyph inserted", true, "\n", true},
                          {"git add of CRLF text: the same value in other bytes", true, "\r\n", false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryRepository repository;
        repository.git("config core.autocrlf false");
        repository.write("Font.glyphs", smallFont(500, 600, 700, test.lineBreak));
        repository.commitAll("font");
        const std::string working = withFirst(smallFont(501, 601, 701, test.lineBreak), test.inserted);
        if (test.byGit) {
            repository.write("Font.glyphs", smallFont(501, 600, 700, test.lineBreak));
            repository.git("add Font.glyphs");
            repository.write("Font.glyphs", working);
        } else {
            repository.write("Font.glyphs", working);
            stageGlyphs(*testing::coordinatorFor(repository), {{test.inserted ? 1 : 0, true}});
        }
        auto coordinator = testing::coordinatorFor(repository);
        stageGlyphs(*coordinator, {{test.inserted ? 3 : 2, true}});
        const std::string index = repository.git("show :Font.glyphs");
        const std::string expected = smallFont(501, 600, 701, test.lineBreak);
        EXPECT_FALSE(PropertyList::Diff::compute(
                         Delta<PropertyList>::transition(PropertyList::decode(index), PropertyList::decode(expected)),
                         *PropertyList::Diff::Context::empty())
                         .isChange())
            << "A stays staged:\n"
            << index;
        if (test.lineBreak == "\n") {
            EXPECT_EQ(index, expected);
        }
        EXPECT_TRUE(repository.read("Font.glyphs") == working);
    }
}

/// Font.glyphs with A's change staged by `git add` and every glyph's changed in the working tree; a coordinator.
std::shared_ptr<GitCoordinator> partStagedByGit(const TemporaryRepository& repository) {
    repository.write("Font.glyphs", smallFont(500, 600, 700));
    repository.commitAll("font");
    repository.write("Font.glyphs", smallFont(501, 600, 700));
    repository.git("add Font.glyphs");
    repository.write("Font.glyphs", smallFont(501, 601, 701));
    return testing::coordinatorFor(repository);
}

// The view asks for the staging of a file `git add` staged in part on the main thread, which must not wait for the
// read: the queue is held by a write, and the answer comes only once it is released, from the event loop, stored.
TEST(PartialStagingAsync, TheIndexBlobIsReadWithoutBlockingAndTheStagingStoredOnTheMainThread) {
    struct Case {
        const char* name;
        bool coordinatorsTree; ///< picked on a private copy off the main thread, else on the tree itself
    };
    for (const Case test : {Case{"the coordinator's tree", true}, Case{"a tree built elsewhere", false}}) {
        SCOPED_TRACE(test.name);
        TemporaryRepository repository;
        auto coordinator = partStagedByGit(repository);
        const StatusEntry row = testing::rowOf(*coordinator, "Font.glyphs"_rel);
        const auto resolved = coordinator->resolveDiffItem(row);
        ASSERT_TRUE(resolved);
        // Another coordinator's tree has no source here.
        const auto root = test.coordinatorsTree ? resolved->second
                                                : testing::coordinatorFor(repository)->resolveDiffItem(row)->second;
        const auto sha1 = resolved->first.digest.workingTreeSHA1(repository.path().appending("Font.glyphs"_rel));
        ASSERT_TRUE(sha1);

        std::promise<void> release;
        auto held =
            coordinator->queue().write([gate = release.get_future().share()](git::Repository&) { gate.wait(); });
        auto staged = coordinator->partialStagingAsync(row, root, *sha1);
        QCoreApplication::processEvents();
        EXPECT_FALSE(staged.isFinished()) << "answered before the read could run";
        release.set_value();
        testing::awaitOnMainThread(held);
        testing::awaitOnMainThread(staged);
        const auto paths = staged.result();
        ASSERT_TRUE(paths);
        root->stage(*paths);
        EXPECT_EQ(GitCoordinator::stagedText(*root), smallFont(501, 600, 700)) << "A's change, as the index holds it";

        auto stored = coordinator->partialStagingAsync(row, root, *sha1);
        ASSERT_TRUE(stored.isFinished()) << "a stored staging is answered at once";
        EXPECT_EQ(stored.result(), paths);
    }
}

// A tick in a file `git add` staged in part: once its display diff is read, the update goes on from the main
// thread, which checks the row, builds the tree and reads the index blob's staging without waiting for any.
TEST(PartialStagingAsync, AnUpdateOfAPartStagedFileNeverHoldsTheMainThreadForItsReads) {
    TemporaryRepository repository;
    auto coordinator = partStagedByGit(repository);
    const StatusEntry row = testing::rowOf(*coordinator, "Font.glyphs"_rel);
    // The path from a tree of its own: the coordinator builds its tree off the main thread too.
    const auto resolved = testing::coordinatorFor(repository)->resolveDiffItem(row);
    ASSERT_TRUE(resolved);
    StagingActions actions;
    actions.partial.emplace("Font.glyphs"_rel,
                            StagingActions::Partial{row, {{changedGlyphItems(resolved->second)[2]->path(), true}}});
    // Counts the operations added, keeping the registry's hold on each.
    auto added = std::make_shared<std::atomic<int>>(0);
    coordinator->queue().trackOperations([added] {
        ++*added;
        return BackgroundWork::shared().endingOutside();
    });
    const auto holdQueue = [&](std::promise<void>& release) {
        return coordinator->queue().write([gate = release.get_future().share()](git::Repository&) { gate.wait(); });
    };

    // The display diff is read behind one held write, so its answer reaches the main thread only as an event.
    std::promise<void> first;
    auto firstHeld = holdQueue(first);
    auto update = coordinator->updateIndexAsync(actions);
    ASSERT_EQ(added->load(), 2) << "the display diff is read first";
    first.set_value();
    // The main thread goes on after the read of the display diff, and the check of the row waits behind this write.
    std::promise<void> second;
    auto secondHeld = holdQueue(second);
    while (added->load() < 4) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(update.isFinished());
    second.set_value();
    testing::awaitOnMainThread(firstHeld);
    testing::awaitOnMainThread(secondHeld);
    testing::awaitOnMainThread(update);
    update.waitForFinished();
    EXPECT_EQ(repository.git("show :Font.glyphs"), smallFont(501, 600, 701)) << "A stays staged beside C";
}

TEST(UpdateIndex, AnAddedElementIsReadBackWhereUnstagedChangesBeforeItShiftItsPosition) {
    // Staged alone by a run that is gone, or by `git add` of the same text; a new coordinator then stages C's width.
    // In the working tree the staged glyph sits at another position than in the index, moved by an unstaged
    // addition or deletion before it, or by the unstaged deletion of the glyph it renames.
    struct Case {
        const char* name;
        Glyphs working;
        std::size_t staged; // among the working tree's changed glyphs
        Glyphs index;
    };
    const Glyphs head{{"A", 500}, {"B", 600}, {"C", 700}};
    const Case cases[] = {
        {"a glyph added before it",
         {{"A", 500}, {"X", 1}, {"B", 600}, {"Y", 2}, {"C", 701}},
         1,
         {{"A", 500}, {"B", 600}, {"Y", 2}, {"C", 700}}},
        {"a glyph deleted before it",
         {{"B", 600}, {"Y", 2}, {"C", 701}},
         1,
         {{"A", 500}, {"B", 600}, {"Y", 2}, {"C", 700}}},
        {"the new name of a renamed glyph",
         {{"A", 500}, {"Bx", 600}, {"C", 701}},
         1,
         {{"A", 500}, {"B", 600}, {"Bx", 600}, {"C", 700}}},
    };
    for (const auto& test : cases) {
        for (const bool byGit : {false, true}) {
            SCOPED_TRACE(::testing::Message() << test.name << (byGit ? ", git add" : ", an earlier run"));
            TemporaryRepository repository;
            repository.write("Font.glyphs", glyphsFont(head));
            repository.commitAll("font");
            const std::string working = glyphsFont(test.working);
            if (byGit) {
                repository.write("Font.glyphs", glyphsFont(test.index));
                repository.git("add Font.glyphs");
                repository.write("Font.glyphs", working);
            } else {
                repository.write("Font.glyphs", working);
                stageGlyphs(*testing::coordinatorFor(repository), {{test.staged, true}});
                ASSERT_EQ(repository.git("show :Font.glyphs"), glyphsFont(test.index));
            }
            auto coordinator = testing::coordinatorFor(repository);
            stageGlyphs(*coordinator, {{test.staged + 1, true}});
            Glyphs expected = test.index;
            expected.back().second = 701;
            EXPECT_EQ(repository.git("show :Font.glyphs"), glyphsFont(expected)) << "the added glyph stays staged";
            EXPECT_TRUE(repository.read("Font.glyphs") == working);
        }
    }
}

TEST(UpdateIndex, StagingTwoChangesAcrossARestartGivesWhatStagingBothInOneRunGives) {
    // Every pair of single changes: the first staged by a run that is gone, the second by a new one.
    const Glyphs head{{"A", 500}, {"B", 600}, {"C", 700}, {"D", 800}};
    const std::pair<const char*, Glyphs> layouts[] = {
        {"two glyphs swapped", {{"C", 700}, {"B", 600}, {"A", 500}, {"D", 801}}},
        {"a glyph moved, another added before it", {{"X", 1}, {"B", 600}, {"C", 700}, {"A", 500}, {"D", 801}}},
        {"a glyph renamed, another added", {{"A", 500}, {"Bx", 600}, {"Y", 2}, {"C", 700}, {"D", 801}}},
    };
    for (const auto& [name, working] : layouts) {
        TemporaryRepository repository;
        repository.write("Font.glyphs", glyphsFont(head));
        repository.commitAll("font");
        repository.write("Font.glyphs", glyphsFont(working));
        const auto count = changedGlyphItems(testing::coordinatorFor(repository)
                                                 ->resolveDiffItem(testing::rowOf(*testing::coordinatorFor(repository),
                                                                                  "Font.glyphs"_rel))
                                                 ->second)
                               .size();
        for (std::size_t first = 0; first < count; ++first) {
            for (std::size_t second = 0; second < count; ++second) {
                if (first == second) {
                    continue;
                }
                SCOPED_TRACE(::testing::Message() << name << ": " << first << " then " << second);
                repository.git("reset -q");
                stageGlyphs(*testing::coordinatorFor(repository), {{first, true}});
                stageGlyphs(*testing::coordinatorFor(repository), {{second, true}});
                const std::string acrossRestart = repository.git("show :Font.glyphs");
                repository.git("reset -q");
                stageGlyphs(*testing::coordinatorFor(repository), {{first, true}, {second, true}});
                EXPECT_EQ(acrossRestart, repository.git("show :Font.glyphs"));
            }
        }
    }
}

TEST(UpdateIndex, SingleChangesOfAFileWithCRLFLinesAreStagedAsGitAddStoresTheFile) {
    // The repository stores line feeds and the working tree has CRLF lines (a checkout with core.autocrlf, or a
    // tool that writes them): the index gets the staged change in the stored form, and Git then sees exactly the
    // unstaged change between the working tree and the index.
    struct Case {
        const char* name;
        const char* setting;
        const char* attributes;
    };
    const Case cases[] = {{"core.autocrlf true", "config core.autocrlf true", nullptr},
                          {"core.autocrlf input", "config core.autocrlf input", nullptr},
                          {"eol attribute", "config core.autocrlf false", "*.glyphs text eol=crlf\n"}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryRepository repository;
        repository.git(test.setting);
        if (test.attributes) {
            repository.write(".gitattributes", test.attributes);
        }
        repository.write("Font.glyphs", smallFont(500, 600, 700));
        repository.commitAll("font");
        const std::string working = smallFont(501, 601, 700, "\r\n", "\r\n");
        repository.write("Font.glyphs", working);
        auto coordinator = testing::coordinatorFor(repository);

        stageGlyphs(*coordinator, {{0, true}});
        EXPECT_EQ(repository.git("show :Font.glyphs"), smallFont(501, 600, 700));
        EXPECT_EQ(repository.git("-c core.safecrlf=false diff --numstat"), "1\t1\tFont.glyphs\n");
        stageGlyphs(*coordinator, {{1, true}});
        EXPECT_EQ(repository.git("show :Font.glyphs"), smallFont(501, 601, 700));
        EXPECT_EQ(repository.git("-c core.safecrlf=false diff --numstat"), "");
        stageGlyphs(*coordinator, {{0, false}});
        EXPECT_EQ(repository.git("show :Font.glyphs"), smallFont(500, 601, 700));
        EXPECT_TRUE(repository.read("Font.glyphs") == working);
    }
}

TEST(UpdateIndex, SingleChangesOfAFileStoredWithCRLFLinesKeepItsLayout) {
    // Committed with CRLF lines and no conversion: a staged change is laid out as the file is, on CRLF lines,
    // and Git sees exactly the unstaged change.
    TemporaryRepository repository;
    repository.git("config core.autocrlf false");
    repository.write("Font.glyphs", smallFont(500, 600, 700, "\r\n", "\r\n"));
    repository.commitAll("font");
    const std::string working = smallFont(501, 601, 700, "\r\n", "\r\n");
    repository.write("Font.glyphs", working);
    auto coordinator = testing::coordinatorFor(repository);

    stageGlyphs(*coordinator, {{0, true}});
    EXPECT_TRUE(repository.git("show :Font.glyphs") == smallFont(501, 600, 700, "\r\n", "\r\n"))
        << repository.git("show :Font.glyphs");
    EXPECT_EQ(repository.git("diff --numstat"), "1\t1\tFont.glyphs\n");
    stageGlyphs(*coordinator, {{1, true}, {0, false}});
    EXPECT_TRUE(repository.git("show :Font.glyphs") == smallFont(500, 601, 700, "\r\n", "\r\n"))
        << repository.git("show :Font.glyphs");
    EXPECT_TRUE(repository.read("Font.glyphs") == working);
}

TEST(UpdateIndex, AStagingThatCannotBeReadBackIsNotReplacedByStagingOneChange) {
    // Staged by another tool, then changed again: no choice of the working tree's changes writes the index.
    TemporaryRepository repository;
    repository.write("Font.glyphs", smallFont(500, 600, 700));
    repository.commitAll("font");
    repository.write("Font.glyphs", smallFont(550, 600, 700));
    repository.git("add Font.glyphs");
    const std::string working = smallFont(501, 601, 700);
    repository.write("Font.glyphs", working);
    auto coordinator = testing::coordinatorFor(repository);
    QSignalSpy spy(coordinator.get(), &GitCoordinator::stateDidChange);

    EXPECT_THROW(stageGlyphs(*coordinator, {{1, true}}), GitCoordinator::UnknownStagingError);
    EXPECT_EQ(repository.git("show :Font.glyphs"), smallFont(550, 600, 700)) << "the unseen staging stays";
    EXPECT_EQ(spy.count(), 0);
    stageGlyphs(*coordinator, {{0, true}, {1, true}});
    EXPECT_TRUE(repository.git("show :Font.glyphs") == working) << "the whole file can be staged";
}

TEST(UpdateIndex, StagingEveryChangeOrNoneKeepsTheFilesOwnBytes) {
    // Line breaks and ends the writer does not make: staging all of a file's changes stages the file as it is,
    // and unstaging all leaves HEAD's bytes, so Git sees nothing staged.
    const std::pair<std::string_view, std::string_view> layouts[] = {{"\r\n", "\r\n"}, {"\n", ""}, {"\n", "\n\n"}};
    for (const auto& [lineBreak, end] : layouts) {
        SCOPED_TRACE(::testing::Message() << "line break " << lineBreak.size() << " end " << end.size());
        TemporaryRepository repository;
        repository.git("config core.autocrlf false");
        repository.write("Font.glyphs", smallFont(500, 600, 700, lineBreak, end));
        repository.commitAll("font");
        repository.write("Font.glyphs", smallFont(501, 601, 700, lineBreak, end));
        auto coordinator = testing::coordinatorFor(repository);

        stageGlyphs(*coordinator, {{0, true}});
        stageGlyphs(*coordinator, {{1, true}});
        EXPECT_TRUE(repository.git("show :Font.glyphs") == repository.read("Font.glyphs"));
        EXPECT_EQ(repository.git("diff --numstat"), "");
        stageGlyphs(*coordinator, {{0, false}, {1, false}});
        EXPECT_EQ(repository.git("diff --cached --numstat"), "");
    }
}

TEST(UpdateIndex, AWriteOnARowThatAnotherProgramOutdatedIsRefusedAndTheListRefreshed) {
    using Cause = GitCoordinator::OutsideChangeError::Cause;
    /// How the write is asked for.
    enum class Write {
        tick,      ///< glyph D ticked
        wholeFile, ///< the whole file unstaged
        treeWrite, ///< glyph D ticked in the shown tree, which writes its staging (the structural diff view)
    };
    struct Case {
        const char* name;
        std::vector<std::size_t> stagedBefore; ///< glyphs staged here before the row is read
        const char* terminal;                  ///< what is run in a terminal after the row was read, if anything
        const char* saved;                     ///< the working file as saved after the row was read, if it is
        Write write;
        Cause cause;
        const char* named; ///< in the message
        bool pipe = false; ///< a pipe put in the file's place after the row was read, as Git sees a changed file
    };
    const std::string newValue = glyphsFont({{"A", 10}, {"B", 20}, {"C", 30}, {"D", 41}});
    const std::string newOrder = glyphsFont({{"D", 40}, {"A", 10}, {"B", 20}, {"C", 30}});
    const std::vector<Case> cases{
        {"git add, then a tick",
         {},
         "add Font.glyphs",
         nullptr,
         Write::tick,
         Cause::staging,
         "in another program"},
        {"git add, then unstaging the file",
         {},
         "add Font.glyphs",
         nullptr,
         Write::wholeFile,
         Cause::staging,
         "in another program"},
        {"three staged, git reset, a fourth ticked",
         {0, 1, 2},
         "reset -q",
         nullptr,
         Write::tick,
         Cause::staging,
         "in another program"},
        {"git commit, then a tick",
         {0},
         "commit -q -m elsewhere",
         nullptr,
         Write::tick,
         Cause::commit,
         "committed"},
        {"git commit -a, then a tick",
         {0},
         "commit -q -a -m elsewhere",
         nullptr,
         Write::tick,
         Cause::commit,
         "committed"},
        {"git commit -a, then a tick in the tree",
         {},
         "commit -q -a -m elsewhere",
         nullptr,
         Write::treeWrite,
         Cause::commit,
         "committed"},
        {"git stash, then a tick", {}, "stash -q", nullptr, Write::tick, Cause::changes, "stash"},
        {"a new value saved, then a tick",
         {},
         nullptr,
         newValue.c_str(),
         Write::tick,
         Cause::workingFile,
         "changed on disk"},
        {"a glyph staged, a new value saved, then a tick",
         {1},
         nullptr,
         newValue.c_str(),
         Write::tick,
         Cause::workingFile,
         "changed on disk"},
        {"a new value saved, then a tick in the tree",
         {},
         nullptr,
         newValue.c_str(),
         Write::treeWrite,
         Cause::workingFile,
         "changed on disk"},
        {"the glyphs reordered, then a tick",
         {},
         nullptr,
         newOrder.c_str(),
         Write::tick,
         Cause::workingFile,
         "changed on disk"},
        {"the glyphs reordered, then a tick in the tree",
         {0},
         nullptr,
         newOrder.c_str(),
         Write::treeWrite,
         Cause::workingFile,
         "changed on disk"},
        {"a pipe in the file's place, then a tick",
         {},
         nullptr,
         nullptr,
         Write::tick,
         Cause::workingFile,
         "changed on disk",
         true},
        {"a pipe in the file's place, then a tick in the tree",
         {0},
         nullptr,
         nullptr,
         Write::treeWrite,
         Cause::workingFile,
         "changed on disk",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repository;
        testing::commitThenChange(repository, "Font.glyphs", glyphsFont({{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}}),
                                  glyphsFont({{"A", 10}, {"B", 20}, {"C", 30}, {"D", 40}}));
        auto coordinator = testing::coordinatorFor(repository);
        if (!c.stagedBefore.empty()) {
            StagingActions staged;
            const StatusEntry first = testing::rowOf(*coordinator, "Font.glyphs"_rel);
            StagingActions::Partial partial{first, {}};
            for (const auto glyph : c.stagedBefore) {
                partial.actions.push_back(
                    {changedGlyphItems(coordinator->resolveDiffItem(first)->second)[glyph]->path(), true});
            }
            staged.partial.emplace("Font.glyphs"_rel, std::move(partial));
            testing::updateIndex(*coordinator, staged);
        }
        // The row and the tree as the window shows them.
        const StatusEntry row = testing::rowOf(*coordinator, "Font.glyphs"_rel);
        const auto resolved = coordinator->resolveDiffItem(row);
        ASSERT_TRUE(resolved);
        const auto glyphD = changedGlyphItems(resolved->second).at(3);
        const auto stagedPaths = resolved->second->stagedPaths();

        if (c.terminal) {
            repository.git(c.terminal);
        }
        if (c.saved) {
            repository.write("Font.glyphs", c.saved);
        }
        // A read of the pipe that waits for a writer fails the case instead of holding the suite.
        std::optional<testing::PipeInPlace> pipe;
        std::optional<testing::PipeInPlace::Releasing> releasing;
        if (c.pipe) {
            pipe.emplace(repository.root() / "Font.glyphs");
            releasing.emplace(pipe->path());
        }
        const std::string indexBefore = repository.git("ls-files -s");
        const std::string headBefore = repository.git("rev-parse HEAD");
        QSignalSpy spy(coordinator.get(), &GitCoordinator::stateDidChange);
        StagingActions actions;
        if (c.write == Write::wholeFile) {
            actions.total.emplace("Font.glyphs"_rel, Action::resetBlob());
            actions.rows.push_back(row);
        } else {
            actions.partial.emplace("Font.glyphs"_rel, StagingActions::Partial{row, {{glyphD->path(), true}}});
        }
        try {
            switch (c.write) {
            case Write::treeWrite: {
                glyphD->updateStagingState(true);
                auto write = coordinator->writeStagedTree(resolved->second, resolved->second->stagedPaths(),
                                                          "Font.glyphs"_rel, row);
                testing::awaitOnMainThread(write);
                (void)write.result();
                break;
            }
            case Write::tick:
            case Write::wholeFile:
                testing::updateIndex(*coordinator, actions);
                break;
            }
            ADD_FAILURE() << "a write built on an outdated row";
        } catch (const GitCoordinator::OutsideChangeError& error) {
            testing::awaitQueueRelease(*coordinator);
            EXPECT_EQ(error.cause, c.cause);
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("the list was refreshed"), std::string::npos) << error.what();
            if (c.cause == Cause::commit) {
                // The commit made there is named.
                const auto head = git::OID::parseFull(repository.git("rev-parse HEAD").substr(0, 40));
                EXPECT_EQ(error.commit, head);
                ASSERT_TRUE(head);
                EXPECT_NE(std::string(error.what()).find(head->displayCode() + " “elsewhere”"), std::string::npos)
                    << error.what();
            }
        }
        EXPECT_EQ(repository.git("ls-files -s"), indexBefore) << "what was staged there stays";
        EXPECT_EQ(repository.git("rev-parse HEAD"), headBefore);
        if (c.write == Write::treeWrite) {
            // The view that ticked takes its tick back and refreshes itself.
            continue;
        }
        EXPECT_TRUE(spy.count() > 0 || spy.wait()) << "the list is refreshed";
        EXPECT_EQ(resolved->second->stagedPaths(), stagedPaths) << "the tree keeps the staging it showed";
    }
}

TEST(UpdateIndex, APartialEntryWithoutAStructuralDiffFailsBeforeWriting) {
    TemporaryRepository repository;
    testing::commitThenChange(repository, "notes.txt", "a\n", "b\n");
    auto coordinator = testing::coordinatorFor(repository);
    QSignalSpy spy(coordinator.get(), &GitCoordinator::stateDidChange);
    StagingActions actions;
    actions.total.emplace("notes.txt"_rel, Action::addBlob());
    actions.partial.emplace("notes.txt"_rel,
                            StagingActions::Partial{testing::rowOf(*coordinator, "notes.txt"_rel), {{{"key"}, true}}});
    EXPECT_THROW(testing::updateIndex(*coordinator, actions), std::runtime_error);
    EXPECT_EQ(repository.git("diff --cached --numstat"), "");
    EXPECT_EQ(spy.count(), 0);
}

} // namespace
} // namespace quorvel
