// The staging walks that follow the staged parts or the selection give what walks of the whole tree give: on small
// trees with moves, replaced and one-sided containers and wrapped items, and on a real font, over random
// stagings and selections.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "diff-tree/KeyValuePairDiffItem.hpp"
#include "diff-tree/StagingWalks.hpp"
#include "diff-tree/tests/TreeTesting.hpp"
#include "glyphs-format/ArrayDiffHandlers.hpp"
#include "testing/Fixtures.hpp"

namespace quorvel::testing {
namespace {

/// Custom parameters shown as name-value pairs, as the views wrap them.
DiffItem::Context pairedParameters() {
    using Mapping = PathMapping<PropertyList::Diff::PathComponent, DiffItem::Transformer>;
    using Router = Mapping::Router;
    // Hands back the item it was given when that is no dictionary or when make refuses the
    // dictionary's shape, so other elements stay unwrapped in the tree.
    const DiffItem::Transformer paired = [](std::shared_ptr<DiffItem> item,
                                            const DiffUserInfo&) -> std::shared_ptr<DiffItem> {
        if (auto dictionary = item->asDictionary()) {
            if (auto pair = KeyValuePairDiffItem::make(dictionary, "name", "value")) {
                return pair;
            }
        }
        return item;
    };
    return DiffItem::Context(Mapping{{"customParameters", Router{{Mapping::Key::any(), Router::match(paired)}}}}, true,
                             DiffUserInfo());
}

/// The staged paths found by visiting every changed item: what DiffItem::stagedPaths, which skips the parts with
/// nothing staged, must give.
void collectEveryStagedPath(const DiffItem& item, std::vector<DiffItem::Path>& paths) {
    // Must come first: the path of a staged item stands for its whole subtree, so nothing below it
    // is listed again.
    if (item.isStaged()) {
        paths.push_back(item.path());
        return;
    }
    // A live move can show up on two sides. The source side adds nothing and is not descended
    // into, so a staged move and the changes inside it are listed once, from the other side.
    if (item.hasLiveMove()) {
        if (*item.moveSide() == DeltaSide::source) {
            return;
        }
        if (item.isMoveStaged()) {
            auto path = item.path();
            // Names the move rather than the item by putting a target index in the last place: if
            // the item's target position is 1, the path ends in target(1), with no source position
            // in it.
            path.back() = PropertyList::Diff::PathComponent::Index::target(*path.back().indexValue()->targetPosition());
            paths.push_back(std::move(path));
        }
    }
    // Stands after the move check because an element can be equal in itself and still have a
    // staged move.
    if (item.status() == DiffItem::Status::equal) {
        return;
    }
    for (const auto& child : item.changedChildItems()) {
        collectEveryStagedPath(*child, paths);
    }
}

/// Stages and unstages random items and moves of a tree, then compares both walks over random selections.
void compareWalks(const std::shared_ptr<DiffItem>& root, unsigned seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto items = walkedItems(root);
    // Staging a container also sets the items below it, so the order of the calls decides the
    // result. Shuffling lets parents come both before and after their children.
    std::shuffle(items.begin(), items.end(), rng);
    std::bernoulli_distribution stage(0.2);
    std::bernoulli_distribution unstage(0.1);
    std::bernoulli_distribution flip(0.4);
    for (const auto& item : items) {
        // The second draw happens only when the first fails: about 20% of the items are staged,
        // 0.8 * 0.1 = 8% unstaged and 72% left as earlier calls made them.
        if (stage(rng)) {
            item->updateStagingState(true);
        } else if (unstage(rng)) {
            item->updateStagingState(false);
        }
        // Moves have a staging state of their own, which is flipped after the item's state was
        // set, so a staged move can sit on an unstaged item and the other way round.
        if (item->hasLiveMove() && flip(rng)) {
            item->updateMoveStagingState(!item->isMoveStaged());
        }
    }
    std::vector<DiffItem::Path> everyStagedPath;
    collectEveryStagedPath(*root, everyStagedPath);
    // Whole lists are compared, so the paths must also come in the same order, parents' earlier
    // children first.
    EXPECT_EQ(root->stagedPaths(), everyStagedPath);

    std::bernoulli_distribution selected(0.1);
    for (int round = 0; round < 8; ++round) {
        DiffItem::ItemSet selection;
        for (const auto& item : items) {
            // The root is left out of the selection. With one item in ten chosen, small trees also
            // give empty selections, which both walks must treat alike.
            if (item != root && selected(rng)) {
                // The set holds raw pointers; the shared pointers in items keep what they point to
                // alive for all rounds.
                selection.insert(item.get());
            }
        }
        for (const auto side :
             {std::optional<DeltaSide>(), std::optional(DeltaSide::source), std::optional(DeltaSide::target)}) {
            SCOPED_TRACE("round " + std::to_string(round) + " side " + std::to_string(side ? int(*side) : -1));
            // The staging stays as it is through the rounds; the selection and the side are what
            // vary. The trace shows -1 for the case without a side.
            EXPECT_EQ(staging_walks::containedHandleItems(*root, selection, side),
                      root->containedHandleItems(selection, side));
        }
    }
}

struct WalkCase {
    const char* name;
    const char* source;
    const char* target;
    // Left false, the diff is computed with the empty context instead of the font's array
    // handlers.
    bool fontHandlers = false;
    // When true, the tree is built with pairedParameters, so the walks must cope with pairs around
    // the dictionaries.
    bool wrapped = false;
};

TEST(StagingWalks, giveWhatTheWholeTreeWalksGiveOnSmallTrees) {
    // In the glyph case C goes from position 2 to 0 while its first width changes from 3 to 30, so
    // one element has both a move and an inner change; A disappears and E is new.
    const WalkCase cases[] = {
        {"nested values", "{a = {b = 1; c = 2;}; d = (1,2,3); e = x;}",
         "{a = {b = 5; c = 2; n = 3;}; d = (1,3,4); f = y;}"},
        {"one-sided containers", "{gone = {x = (1,2); y = {z = 1;};}; kept = 1;}",
         "{kept = 2; new = {p = (3,4); q = {r = 5;};};}"},
        {"moved glyphs with changes inside",
         "{glyphs = ({glyphname = A; layers = ({width = 1;});}, {glyphname = B; layers = ({width = 2;});}, "
         "{glyphname = C; layers = ({width = 3;}, {width = 4;});}, {glyphname = D; layers = ({width = 5;});});}",
         "{glyphs = ({glyphname = C; layers = ({width = 30;}, {width = 4;});}, {glyphname = B; layers = ({width = "
         "20;});}, {glyphname = E; layers = ({width = 6;});}, {glyphname = D; layers = ({width = 5;});});}",
         true},
        {"wrapped parameters",
         "{customParameters = ({name = a; value = 1;}, {name = b; value = (1,2);}, {name = c; value = x;});}",
         "{customParameters = ({name = b; value = (1,3);}, {name = a; value = 2;}, {name = d; value = y;});}", true,
         true},
    };
    const PropertyList::Diff::Context fontHandlers(ArrayDiffHandlers::font());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto diff = PropertyList::Diff::compute(
            Delta<PropertyList>::transition(PropertyList::decode(c.source), PropertyList::decode(c.target)),
            c.fontHandlers ? fontHandlers : *PropertyList::Diff::Context::empty());
        // The diff is shared by the 30 seeds, but each seed gets a new tree, so no staging is
        // carried over.
        for (unsigned seed = 1; seed <= 30; ++seed) {
            compareWalks(DiffItem::create(diff, c.wrapped ? pairedParameters() : DiffItem::Context::empty()), seed);
        }
    }
}

TEST(StagingWalks, giveWhatTheWholeTreeWalksGiveOnAFontWithMovedGlyphs) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    const auto source = PropertyList::decode(readFile(fonts / "GlyphsUnitTestSans3.glyphs"));
    auto target = source;
    auto* glyphs = target.findMutable("glyphs");
    // More than six glyphs keep the edits below apart. With seven, six remain after the removal
    // and the insertion lands at 6 - 2 = 4, behind element 3, which is renamed. With six it would
    // land at 3 and the moved glyph itself would be renamed.
    ASSERT_TRUE(glyphs && glyphs->count() > 6);
    // Copied before the removal, as the element is gone from the array afterwards.
    auto moved = *glyphs->at(1);
    glyphs->removeElement(1);
    glyphs->insert(glyphs->count() - 2, moved);
    glyphs->elementMutable(3)->set(PropertyList::Key("glyphname"), PropertyList::unquoted("renamed"));
    // Done last so the positions above still hold. With seven glyphs, the one that began at 1 ends
    // at 3.
    glyphs->removeElement(0);
    target.set(PropertyList::Key("familyName"), PropertyList(ByteString("Walked")));
    const auto diff = PropertyList::Diff::compute(Delta<PropertyList>::transition(source, target),
                                                  PropertyList::Diff::Context(ArrayDiffHandlers::font()));
    for (unsigned seed = 1; seed <= 6; ++seed) {
        compareWalks(DiffItem::create(diff, pairedParameters()), seed);
    }
}

} // namespace
} // namespace quorvel::testing
