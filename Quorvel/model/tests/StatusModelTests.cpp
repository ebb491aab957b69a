/*
 * Checks the values behind the status list and the diff view: entries, the items that hold them in
 * a tree, and the choice of what a diff shows. The helpers build one kind of entry, with a fixed
 * name, status and object ids, so that tests differ by view and role. Entries are compared and
 * printed first, then items are copied and changed, and last DisplayDiff derives sides,
 * identifiers and diffless contents from the same entries.
 */
#include "Quorvel/model/DisplayDiff.hpp"
#include "Quorvel/model/StatusItem.hpp"
#include "testing/Values.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <unordered_set>

namespace quorvel {
namespace {

using quorvel::testing::oid;
using quorvel::testing::rel;
// A change on the y side alone, which prints as " M"; the x side is the first of the two letters.
git::StagingStatus modifiedY() {
    return git::StagingStatus::onlyY(git::FileStatus::modified);
}

const auto package = git::StatusPath::common(rel("Font.glyphspackage/fontinfo.plist"));

// Each part shares the same base path and status, so two parts differ by their tag and keys alone.
VirtualFile part(const char* tag, std::initializer_list<const char*> keys) {
    VirtualFile file{package, modifiedY(), {tag}, {}};
    for (const char* key : keys) {
        file.keySet.insert(ByteString(key));
    }
    return file;
}

// The first two object ids are equal and the third differs, which fits a status that is changed on
// the y side only.
StatusEntry entry(StatusEntry::View view, StatusEntry::Role role = StatusEntry::Role::leaf) {
    return {std::move(view), "name", 0,
            modifiedY(),     role,   git::StatusSubject<git::OID>::hiw(oid('1'), oid('1'), oid('2'))};
}

TEST(StatusEntry, HandlePathsAndIdentity) {
    const auto renamed = entry(StatusEntry::View::system(git::StatusPath::renamedY(rel("old.txt"), rel("new.txt"))));
    // A renamed file is handled under its new path.
    EXPECT_EQ(renamed.handleFilePath(), rel("new.txt"));
    const auto masters = entry(StatusEntry::View::virtualFile(part("masters", {"fontMaster"})));
    // A virtual file has no path of its own on disk, so its tag is appended to the base file's
    // path as a last component. The same path serves as the entry's id.
    EXPECT_EQ(masters.handleFilePath(), rel("Font.glyphspackage/fontinfo.plist/masters"));
    EXPECT_EQ(masters.id(), StatusEntry::View::ID{rel("Font.glyphspackage/fontinfo.plist/masters")});

    // Views that differ only in their key sets, and entries with or without object ids, differ.
    const auto fewer = entry(StatusEntry::View::virtualFile(part("masters", {})));
    EXPECT_NE(masters, fewer);
    auto withoutIDs = masters;
    withoutIDs.oid.reset();
    EXPECT_NE(masters, withoutIDs);
    // Three entries go in and two stay: the repeated one is dropped, while the one with fewer keys
    // counts as another entry although its path is the same.
    EXPECT_EQ((std::unordered_set<StatusEntry>{masters, masters, fewer}.size()), 2u);
}

TEST(StatusEntry, DescriptionsShowTheViewAndTheRightStatus) {
    auto virtualEntry = entry(StatusEntry::View::virtualFile(part("kerning", {"kerningLTR"})));
    auto& file = const_cast<VirtualFile&>(*virtualEntry.view.asVirtual());
    // The entry's own status stays on the y side while the file's moves to the x side. The text
    // below must show "M ", which proves that a virtual view prints the file's status.
    file.status = git::StagingStatus::onlyX(git::FileStatus::modified);
    EXPECT_EQ(virtualEntry.description(),
              "StatusEntry(virtual(common(\"Font.glyphspackage/fontinfo.plist\"), kerning) \u201Cname\u201D, "
              "StagingStatus(\"M \"))");
    // A system view prints the entry's own status, " M", even though its path says the rename is
    // on the x side.
    EXPECT_EQ(entry(StatusEntry::View::system(git::StatusPath::renamedX(rel("a"), rel("b")))).description(),
              "StatusEntry(system(renamedX(\"a\", \"b\")) \u201Cname\u201D, StagingStatus(\" M\"))");
}

TEST(StatusItem, DeepCopiesShareNoItemAndChangesAreAnnounced) {
    const auto file = git::StatusFile{package, modifiedY(), git::StatusSubject<git::OID>::w(oid('2'))};
    // The tree has two levels of listings, root over middle over leaf. A copy that duplicated only
    // the root's list would still share the leaf and fail the pointer comparisons below.
    auto leaf =
        std::make_shared<StatusItem>(entry(StatusEntry::View::system(package)), StatusItem::Content::diff(file));
    auto middle = std::make_shared<StatusItem>(entry(StatusEntry::View::system(package), StatusEntry::Role::directory),
                                               StatusItem::Content::listing({leaf}));
    auto root = std::make_shared<StatusItem>(entry(StatusEntry::View::system(package), StatusEntry::Role::directory),
                                             StatusItem::Content::listing({middle}));
    const auto copy = root->deepCopy();
    const auto& copiedMiddle = copy->content().asListing()->at(0);
    const auto& copiedLeaf = copiedMiddle->content().asListing()->at(0);
    // These compare pointers, so they ask for different items; the next check asks for equal
    // content.
    EXPECT_NE(copiedMiddle, middle);
    EXPECT_NE(copiedLeaf, leaf);
    EXPECT_EQ(*copiedLeaf->content().asDiff(), file);

    QSignalSpy spy(leaf.get(), &StatusItem::willChange);
    // The entry is copied, edited and set back as a whole, which makes one change and so one
    // announcement. The copied leaf was made earlier and must keep the old name.
    auto renamed = leaf->entry();
    renamed.displayName = "renamed";
    leaf->setEntry(renamed);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(copiedLeaf->entry().displayName, "name");

    // An empty listing must stay a listing when copied, not turn into an item without one.
    const auto empty = std::make_shared<StatusItem>(
        entry(StatusEntry::View::system(package), StatusEntry::Role::directory), StatusItem::Content::listing({}));
    EXPECT_TRUE(empty->deepCopy()->content().asListing()->empty());
}

// With a change on one side, that side is shown whatever is favoured. The favoured side decides
// only when both have changed: for both(A, M) favouring y shows y, and favouring x shows x.
TEST(DisplayDiff, SideSelection) {
    using Side = git::StagingStatus::Side;
    const auto M = git::FileStatus::modified, A = git::FileStatus::added;
    struct Case {
        git::StagingStatus status;
        Side favoring, shown;
    };
    const std::vector<Case> cases = {
        {git::StagingStatus::onlyX(M), Side::y, Side::x}, // only staged: x whatever is favoured
        {git::StagingStatus::onlyX(A), Side::x, Side::x},   {git::StagingStatus::onlyY(M), Side::x, Side::y},
        {git::StagingStatus::onlyY(M), Side::y, Side::y},   {git::StagingStatus::both(A, M), Side::y, Side::y},
        {git::StagingStatus::both(A, M), Side::x, Side::x},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayDiff::textDiffSide(c.status, c.favoring), c.shown) << c.status.rawValue();
    }
}

TEST(DisplayDiff, Identifiers) {
    using ID = DisplayDiff::Info::ID;
    const auto a = rel("a.txt"), b = rel("b.txt");
    // A missing source gives a delta with a target only, and a missing target one with a source
    // only. With neither path there is nothing to identify, so the result is empty.
    EXPECT_EQ(DisplayDiff::textDiffIdentifier(std::nullopt, a),
              (ID{ID::Kind::system, Delta<RelativeFilePath>::target(a)}));
    EXPECT_EQ(DisplayDiff::textDiffIdentifier(a, std::nullopt),
              (ID{ID::Kind::system, Delta<RelativeFilePath>::source(a)}));
    EXPECT_EQ(DisplayDiff::textDiffIdentifier(a, b), (ID{ID::Kind::system, Delta<RelativeFilePath>::transition(a, b)}));
    EXPECT_EQ(DisplayDiff::textDiffIdentifier(std::nullopt, std::nullopt), std::nullopt);
    // The same pair of paths under another kind is another identifier, so a system row and a
    // virtual row cannot be mistaken for each other.
    EXPECT_NE((ID{ID::Kind::system, Delta<RelativeFilePath>::transition(a, b)}),
              (ID{ID::Kind::virtualFile, Delta<RelativeFilePath>::transition(a, b)}));

    // Two parts of one base file: different identifiers, equal (empty here) digests.
    const auto masters = DisplayDiff::rowIdentifier(entry(StatusEntry::View::virtualFile(part("masters", {}))));
    const auto kerning = DisplayDiff::rowIdentifier(entry(StatusEntry::View::virtualFile(part("kerning", {}))));
    EXPECT_NE(masters, kerning);
    // The part was not renamed, so both ends of the transition carry the same path, with the tag
    // at its end.
    EXPECT_EQ(masters.paths, Delta<RelativeFilePath>::transition(rel("Font.glyphspackage/fontinfo.plist/masters"),
                                                                 rel("Font.glyphspackage/fontinfo.plist/masters")));
}

TEST(DisplayDiff, RowsWithoutADiffOfTheirOwn) {
    const auto folder = DisplayDiff::withoutDiff(entry(
        StatusEntry::View::system(git::StatusPath::common(rel("Font.glyphspackage"))), StatusEntry::Role::directory));
    ASSERT_TRUE(folder);
    EXPECT_TRUE(std::holds_alternative<DisplayDiff::Directory>(folder->content));
    // With no diff there is no side to show and nothing to digest.
    EXPECT_FALSE(folder->info.side);
    EXPECT_TRUE(folder->info.digest.resources.empty());
    const auto info =
        DisplayDiff::withoutDiff(entry(StatusEntry::View::system(package), StatusEntry::Role::virtualDirectory));
    EXPECT_TRUE(std::holds_alternative<DisplayDiff::VirtualizedFile>(info->content));
    // A leaf has a diff of its own, so nothing is returned for it; the two directory roles above
    // get a stand-alone content instead.
    EXPECT_FALSE(DisplayDiff::withoutDiff(entry(StatusEntry::View::system(package))));

    // Two empty digests match, but an absent digest does not match an empty one: without a cached
    // digest there is nothing to reuse.
    EXPECT_TRUE(DisplayDiffResult::matchesCache(DiffDigest{}, DiffDigest{}));
    EXPECT_FALSE(DisplayDiffResult::matchesCache(std::nullopt, DiffDigest{}));
}

} // namespace
} // namespace quorvel
