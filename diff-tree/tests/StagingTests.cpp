/*
 * Stages and unstages items of diff trees and checks the three things that follow from it: the
 * staging state of related items, the text written for the staged and unstaged versions, and the
 * list of staged paths. Trees come from a pair of property-list texts, or from diffs put together
 * by hand where a test needs a certain move or replacement. A recurring check hands stagedPaths()
 * of one tree to stage() on a fresh one and expects the same text. Staging changes a tree in
 * place, so the order of steps within a test matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "diff-tree/tests/TreeTesting.hpp"
#include "glyphs-format/ArrayDiffHandlers.hpp"

namespace quorvel::testing {
namespace {

// {a: modified, b: modified, c: {x: modified, y: equal}, d: added array (1, 2), e: deleted}
constexpr std::string_view sourceText = "{a = 1;b = 2;c = {x = 1;y = 2;};e = 5;}";
// In c only x differs, so staging x stages all there is to stage in c. The tests below rely on
// this when they expect c itself to become staged.
constexpr std::string_view targetText = "{a = 3;b = 4;c = {x = 5;y = 2;};d = (1, 2);}";

// An empty path means the root; stage is false for a step that unstages.
struct Step {
    Path path;
    bool stage;
};

struct StagingCase {
    const char* name;
    std::vector<Step> steps;
    // Expected staging symbol per path after the steps.
    std::vector<std::pair<Path, char>> expected;
};

class StagingStates : public ::testing::TestWithParam<StagingCase> {};

// The steps run in order on one tree, so a later step sees the states the earlier ones left
// behind. States are read only after the last step.
TEST_P(StagingStates, spreadDownAcrossAndUp) {
    const auto& c = GetParam();
    auto root = treeOf(sourceText, targetText);
    for (const auto& step : c.steps) {
        auto item = at(root, step.path);
        ASSERT_TRUE(item);
        item->updateStagingState(step.stage);
    }
    // X stands for staged, a blank for unstaged and a slash for mixed.
    for (const auto& [path, symbol] : c.expected) {
        auto item = at(root, path);
        ASSERT_TRUE(item);
        EXPECT_EQ(stagingSymbol(*item), symbol) << item->description();
    }
}

// Changes inside a dictionary are separate choices, but an added array is one choice: staging d[1]
// stages d and d[0] as well, and unstaging d[0] clears the whole array again. A parent is X once
// all its changed children are, and mixed while only some are.
INSTANTIATE_TEST_SUITE_P(
    Table, StagingStates,
    ::testing::Values(
        StagingCase{
            "oneLeafMakesParentsMixed", {{{key("a")}, true}}, {{{key("a")}, 'X'}, {{key("b")}, ' '}, {{}, '/'}}},
        StagingCase{"allChildrenMakeParentStaged",
                    {{{key("c"), key("x")}, true}},
                    {{{key("c")}, 'X'}, {{key("c"), key("x")}, 'X'}, {{}, '/'}}},
        StagingCase{"unstagingOneMakesMixedAgain",
                    {{{}, true}, {{key("a")}, false}},
                    {{{}, '/'}, {{key("a")}, ' '}, {{key("b")}, 'X'}, {{key("c")}, 'X'}}},
        StagingCase{"oneElementOfAnAddedArrayStagesItAll",
                    {{{key("d"), targetIndex(1)}, true}},
                    {{{key("d")}, 'X'}, {{key("d"), targetIndex(0)}, 'X'}, {{key("d"), targetIndex(1)}, 'X'}}},
        StagingCase{"unstagingOneElementUnstagesTheAddedArray",
                    {{{key("d")}, true}, {{key("d"), targetIndex(0)}, false}},
                    {{{key("d")}, ' '}, {{key("d"), targetIndex(1)}, ' '}, {{}, ' '}}},
        StagingCase{
            "stagingEverythingStagesTheRoot",
            {{{key("a")}, true}, {{key("b")}, true}, {{key("c")}, true}, {{key("d")}, true}, {{key("e")}, true}},
            {{{}, 'X'}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A path list must be enough to rebuild the staging on a new tree of the same diff, so the test
// compares the restored paths and the staged text with those of the first tree.
TEST(Staging, stagedPathsListTopmostStagedItemsAndRestoreByPath) {
    auto root = treeOf(sourceText, targetText);
    at(root, {key("c"), key("x")})->updateStagingState(true);
    at(root, {key("a")})->updateStagingState(true);
    const auto paths = root->stagedPaths();
    ASSERT_EQ(paths.size(), 2u) << "the staged dictionary c is listed once, not its child";
    // Membership is tested without regard to order, though the round trip below does expect the
    // fresh tree to list the paths in the same order.
    EXPECT_NE(std::find(paths.begin(), paths.end(), Path{key("a")}), paths.end());
    EXPECT_NE(std::find(paths.begin(), paths.end(), Path{key("c")}), paths.end());

    auto fresh = treeOf(sourceText, targetText);
    fresh->stage(paths);
    EXPECT_EQ(fresh->stagedPaths(), paths);
    EXPECT_EQ(write(*fresh, Rep::staged), write(*root, Rep::staged));

    // A fully staged tree is listed as one empty path, the root's, and not as its five changed
    // children.
    root->updateStagingState(true);
    EXPECT_EQ(root->stagedPaths(), std::vector<Path>{Path{}});
}

TEST(Staging, actionsApplyAtTheTopmostMatchAndIgnoreUnknownPaths) {
    auto root = treeOf(sourceText, targetText);
    // An empty list of actions is allowed and leaves the tree as it is.
    root->updateStagingState(std::span<const DiffItem::StagingAction>());
    EXPECT_EQ(root->stagingState(), DiffItem::StagingState::unstaged);

    // The action on c is applied and the one on c/x below it is not, so x ends up staged although
    // its own action says false. The path that leads nowhere is skipped without an error.
    const std::vector<DiffItem::StagingAction> actions{
        {{key("c")}, true}, {{key("c"), key("x")}, false}, {{key("nothing")}, true}};
    root->updateStagingState(actions);
    EXPECT_TRUE(at(root, {key("c"), key("x")})->isStaged());

    // Unstaging c reaches down to x, which was staged through c and not by itself.
    root->updateStagingState(std::vector<DiffItem::StagingAction>{{{key("c")}, false}});
    EXPECT_FALSE(at(root, {key("c")})->isStaged());
    EXPECT_FALSE(at(root, {key("c"), key("x")})->isStaged());
}

TEST(Staging, signalsOncePerChangedItemBeforeTheChange) {
    auto root = treeOf(sourceText, targetText);
    auto leaf = at(root, {key("c"), key("x")});
    auto parent = at(root, {key("c")});
    // An entry appears only when an observer runs or a count is read, so after clear() an empty
    // map proves that nobody was notified.
    std::map<const DiffItem*, int> counts;
    std::vector<WillChangeSignal::Connection> connections;
    // The raw pointer stays valid because root, parent and leaf are held by this test for longer
    // than the connections are used.
    for (const auto& item : {root, parent, leaf}) {
        const auto* raw = item.get();
        connections.push_back(item->willChange().connect([&counts, raw] {
            ++counts[raw];
            EXPECT_FALSE(raw->isStaged()) << "observers run before the change";
        }));
    }
    // One call changes three states: the leaf and c become staged and the root becomes mixed. Each
    // of them announces its own change once.
    leaf->updateStagingState(true);
    EXPECT_EQ(counts[leaf.get()], 1);
    EXPECT_EQ(counts[parent.get()], 1);
    EXPECT_EQ(counts[root.get()], 1);

    counts.clear();
    leaf->updateStagingState(true);
    EXPECT_TRUE(counts.empty()) << "staging a staged leaf changes nothing";

    // Destroying the connection objects is what disconnects the observers, so they must be kept
    // for as long as notices are wanted.
    connections.clear();
    leaf->updateStagingState(false);
    EXPECT_TRUE(counts.empty()) << "dropped connections are disconnected";
}

TEST(Staging, withoutSignalingRestoresTheStateAlsoWhenTheBodyThrows) {
    auto root = treeOf(sourceText, targetText);
    at(root, {key("a")})->updateStagingState(true);
    // This state, with only a staged, is what each silenced block below has to leave behind.
    const auto before = root->stagedPaths();
    int notices = 0;
    auto connection = at(root, {key("b")})->willChange().connect([&] { ++notices; });

    // The call is made on c, yet it silences and later restores the whole tree: the body stages
    // the root and unstages b, and both are undone afterwards. The body's result is passed
    // through, which lets the text be taken while the temporary staging is in force.
    const auto text = at(root, {key("c")})->withoutSignaling([&] {
        EXPECT_FALSE(root->isSignaling());
        root->updateStagingState(true);
        at(root, {key("b")})->updateStagingState(false);
        // The inner call restores the state at its own start, where b was unstaged. The text
        // written afterwards therefore has b = 2, while a, c, d and e are staged.
        root->withoutSignaling([&] { at(root, {key("b")})->updateStagingState(true); });
        EXPECT_FALSE(root->isSignaling()) << "a nested call keeps the outer silencing";
        return write(*root, Rep::staged);
    });
    EXPECT_EQ(text, "{a = 3;b = 2;c = {x = 5;y = 2;};d = (1, 2);}") << "the nested call undid its own staging";
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(root->isSignaling());
    EXPECT_EQ(root->stagedPaths(), before);

    // The lambda names int as its return type because its body only throws and would otherwise be
    // deduced as void. The exception must reach the caller, but not before the staging and the
    // signaling are restored.
    EXPECT_THROW(root->withoutSignaling([&]() -> int {
        root->updateStagingState(true);
        throw std::runtime_error("discard failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(root->stagedPaths(), before);
    EXPECT_TRUE(root->isSignaling());
    EXPECT_EQ(notices, 0);
}

// MARK: Moved elements

// A moved element whose content also changed, as the array handlers of a font report it: both halves carry the
// element's whole difference.
PropertyList::Diff movedAndModified() {
    using Diff = PropertyList::Diff;
    // The element has one entry of each sort: n is equal, v is replaced (1 becomes 9) and w is
    // added. The two indices are its places in the source and target arrays and go into the path
    // of each entry.
    auto element = [&](std::int64_t s, std::int64_t t) {
        std::vector<std::pair<PropertyList::Key, Diff::UpdateElement>> entries;
        entries.emplace_back(PropertyList::Key("n", PropertyList::StringOptions::unquoted),
                             Diff::UpdateElement{{shared(s, t), key("n")},
                                                 std::nullopt,
                                                 Diff::equal(Diff::EqualValue(PropertyList::unquoted("a"),
                                                                              PropertyList::unquoted("a")))});
        entries.emplace_back(
            PropertyList::Key("v", PropertyList::StringOptions::unquoted),
            Diff::UpdateElement{{shared(s, t), key("v")},
                                std::nullopt,
                                Diff::replacement(PropertyList::unquoted("1"), PropertyList::unquoted("9"))});
        entries.emplace_back(
            PropertyList::Key("w", PropertyList::StringOptions::unquoted),
            Diff::UpdateElement{{shared(s, t), key("w")}, std::nullopt, Diff::added(PropertyList::unquoted("2"))});
        return Diff::update(Diff::UpdatedValue::dictionary(
            std::move(entries), Delta<std::optional<std::vector<ByteString>>>::transition(std::nullopt, std::nullopt),
            Delta<PropertyList::DictionaryOptions>::transition({}, {})));
    };
    auto other = PropertyList::unquoted("b");
    // The moved element is listed twice, at its old place for the source side and at its new place
    // for the target side, with b between them as an unmoved equal. The source reads ({n = a;v =
    // 1;},b) and the target (b,{n = a;v = 9;w = 2;}).
    std::vector<Diff::UpdateElement> elements{
        {{shared(0, 1)}, DeltaSide::source, element(0, 1)},
        {{shared(1, 0)}, std::nullopt, Diff::equal(Diff::EqualValue(other, other))},
        {{shared(0, 1)}, DeltaSide::target, element(0, 1)},
    };
    return Diff::update(
        Diff::UpdatedValue::array(std::move(elements), Delta<PropertyList::ArrayOptions>::transition({}, {})));
}

// The search resumes one character after each hit, so overlapping hits would count too. The part
// must not be empty.
int occurrences(const std::string& text, std::string_view part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(MovedElements, theMoveAndEachChangeInsideAreSeparateChoices) {
    // Staging a single change inside the moved element stages that change alone, in both halves; the move is a
    // choice of its own. The element stands exactly once in every version written.
    struct Case {
        DeltaSide side;
        std::string name;
        std::string stagedInPlace;   // the change staged, the move not
        std::string unstagedMoved;   // its unstaged counterpart
        std::string stagedMoved;     // the change and the move staged
        std::string unstagedInPlace; // its unstaged counterpart
    };
    // In the first case v is staged without the move: staged has v = 9 at the old place, and
    // unstaged is the target with v put back to 1. Staging the move as well swaps the places, so
    // staged starts with b and unstaged ends with it.
    const Case cases[] = {
        {DeltaSide::target, "v", "({n = a;v = 9;},b)", "(b,{n = a;v = 1;w = 2;})", "(b,{n = a;v = 9;})",
         "({n = a;v = 1;w = 2;},b)"},
        {DeltaSide::source, "w", "({n = a;v = 1;w = 2;},b)", "(b,{n = a;v = 9;})", "(b,{n = a;v = 1;w = 2;})",
         "({n = a;v = 9;},b)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = DiffItem::create(movedAndModified());
        // Both halves have the same path, shared(0, 1), so a plain path could not tell them apart.
        // The moved component adds the side and picks one half.
        const std::vector<DiffItem::QueryComponent> query{DiffItem::QueryComponent::moved(shared(0, 1), c.side),
                                                          DiffItem::QueryComponent::stable(key(c.name))};
        auto leaf = root->nonReplacementItem(std::span<const DiffItem::QueryComponent>(query));
        ASSERT_TRUE(leaf);
        auto half = leaf->parent();
        auto other = half->move()->counterpart;

        leaf->updateStagingState(true);
        // The leaf was staged in one half only, yet both halves must report the same state, since
        // they stand for one element.
        EXPECT_EQ(half->stagingState(), DiffItem::StagingState::mixed);
        EXPECT_EQ(other->stagingState(), DiffItem::StagingState::mixed);
        EXPECT_FALSE(half->isMoveStaged());
        EXPECT_EQ(write(*root, Rep::staged), c.stagedInPlace);
        EXPECT_EQ(write(*root, Rep::unstaged), c.unstagedMoved);

        half->updateMoveStagingState(true);
        EXPECT_TRUE(other->isMoveStaged());
        EXPECT_EQ(write(*root, Rep::staged), c.stagedMoved);
        EXPECT_EQ(write(*root, Rep::unstaged), c.unstagedInPlace);

        // Unstaging its last staged change unstages the move too: with no change ticked, nothing is staged.
        leaf->updateStagingState(false);
        EXPECT_FALSE(other->isMoveStaged());
        EXPECT_EQ(root->stagingState(), DiffItem::StagingState::unstaged);
        EXPECT_EQ(write(*root, Rep::staged), write(*root, Rep::source));

        // The move alone, staged from one half and unstaged from the other.
        half->updateMoveStagingState(true);
        // A staged move with no staged change is still only part of the element's choices, hence
        // mixed.
        EXPECT_EQ(half->stagingState(), DiffItem::StagingState::mixed);
        EXPECT_EQ(write(*root, Rep::staged), "(b,{n = a;v = 1;})");
        other->updateMoveStagingState(false);
        EXPECT_EQ(half->stagingState(), DiffItem::StagingState::unstaged);
        EXPECT_EQ(root->stagingState(), DiffItem::StagingState::unstaged);
        // The element is held twice in the tree, so a writer that took both halves or neither
        // would show up here as a count of 2 or 0.
        for (const auto rep : {Rep::source, Rep::target, Rep::staged, Rep::unstaged}) {
            EXPECT_EQ(occurrences(write(*root, rep), "n = a"), 1) << toString(rep);
        }

        // Staging the element itself takes the move and every change; unstaging one change keeps the move.
        half->updateStagingState(true);
        EXPECT_TRUE(root->isStaged());
        EXPECT_EQ(write(*root, Rep::staged), "(b,{n = a;v = 9;w = 2;})");
        // One change is still staged after this, so the move stays. That is the difference from
        // the earlier unstaging, where the leaf was the last staged change.
        leaf->updateStagingState(false);
        EXPECT_TRUE(half->isMoveStaged());
        // The expected text depends on which change the case takes back: without v the element
        // keeps v = 1 and w = 2, without w it keeps just v = 9.
        EXPECT_EQ(write(*root, Rep::staged),
                  c.stagedMoved == "(b,{n = a;v = 9;})" ? "(b,{n = a;v = 1;w = 2;})" : "(b,{n = a;v = 9;})");
    }
}

TEST(MovedElements, stagingByPathReachesBothHalvesAlike) {
    auto root = DiffItem::create(movedAndModified());
    // This path names no side, so it has to find v in both halves of the moved element.
    root->stage(std::vector<Path>{{shared(0, 1), key("v")}});
    EXPECT_EQ(write(*root, Rep::staged), "({n = a;v = 9;},b)");
    auto restored = DiffItem::create(movedAndModified());
    restored->stage(root->stagedPaths());
    EXPECT_EQ(write(*restored, Rep::staged), write(*root, Rep::staged));

    // A staged move without all its changes comes back as it was.
    root->nonReplacementItem(
            std::vector<DiffItem::QueryComponent>{DiffItem::QueryComponent::moved(shared(0, 1), DeltaSide::source)})
        ->updateMoveStagingState(true);
    EXPECT_EQ(write(*root, Rep::staged), "(b,{n = a;v = 9;})");
    // With only some of its changes staged, the element needs two entries: its target index alone
    // stands for the move, and the path to v for the change inside.
    EXPECT_EQ(root->stagedPaths(), (std::vector<Path>{{targetIndex(1)}, {shared(0, 1), key("v")}}));
    auto moved = DiffItem::create(movedAndModified());
    moved->stage(root->stagedPaths());
    EXPECT_EQ(write(*moved, Rep::staged), write(*root, Rep::staged));
    EXPECT_EQ(moved->stagedPaths(), root->stagedPaths());
}

// A tree reused after the index changed elsewhere (Unstage All, another client) still holds its old staging:
// restoring the index's paths must not carry any of it into the next staged text.
TEST(Staging, restoringPathsReplacesTheStagingATreeStillHolds) {
    auto root = treeOf(sourceText, targetText);
    auto reference = treeOf(sourceText, targetText);
    at(reference, {key("c"), key("x")})->updateStagingState(true);
    const auto paths = reference->stagedPaths();
    // The stale staging is tried beside the restored path, on the very same path and above it at
    // the root. In each case paths holds just c, as x is its only change.
    for (const auto& stale : {Path{key("a")}, Path{key("c")}, Path{}}) {
        at(root, stale)->updateStagingState(true);
        root->stage(paths);
        EXPECT_EQ(root->stagedPaths(), paths);
        EXPECT_EQ(write(*root, Rep::staged), write(*reference, Rep::staged));
        // This also brings the tree back to unstaged before the next stale path is tried.
        root->stage({});
        EXPECT_EQ(write(*root, Rep::staged), write(*root, Rep::source)) << "no paths: nothing staged";
    }

    auto moved = DiffItem::create(movedAndModified());
    moved
        ->nonReplacementItem(
            std::vector<DiffItem::QueryComponent>{DiffItem::QueryComponent::moved(shared(0, 1), DeltaSide::source)})
        ->updateMoveStagingState(true);
    // The list names only the change of v. The move staged just before is not in it, so the
    // element must be written at its old place.
    moved->stage(std::vector<Path>{{shared(0, 1), key("v")}});
    EXPECT_EQ(write(*moved, Rep::staged), "({n = a;v = 9;},b)") << "the stale move is unstaged";
}

// A glyph moved with a layer moved inside it: both halves of the glyph hold the layer's move, so a tick in either
// half must reach the move in both, or the text written and the staged paths kept for it tell two stories.
TEST(MovedElements, aMoveInsideAMovedElementIsStagedInBothHalvesOfIt) {
    const std::string source = "{glyphs = ({glyphname = g0;},{glyphname = g1;layers = ({layerId = L0;width = 500;},"
                               "{layerId = L1;width = 510;},{layerId = L2;width = 520;});},{glyphname = g2;},"
                               "{glyphname = g3;});}";
    // The glyph g1 changes places with g2, and inside it L2 goes from last to first. Two widths
    // change as well: L2's from 520 to 525 and L1's from 510 to 511, while L0 keeps 500.
    const std::string target = "{glyphs = ({glyphname = g0;},{glyphname = g2;},{glyphname = g1;layers = ({layerId = "
                               "L2;width = 525;},{layerId = L0;width = 500;},{layerId = L1;width = 511;});},"
                               "{glyphname = g3;});}";
    const PropertyList::Diff::Context fontHandlers(ArrayDiffHandlers::font());
    const auto diff = PropertyList::Diff::compute(
        Delta<PropertyList>::transition(PropertyList::decode(source), PropertyList::decode(target)), fontHandlers);
    /// The widths of the moved glyph's half on one side, L1's first.
    const auto widths = [](const std::shared_ptr<DiffItem>& root, DeltaSide glyphHalf) {
        std::vector<std::shared_ptr<DiffItem>> found;
        for (const auto& item : root->changedTerminalItems(std::nullopt)) {
            // This climbs from the changed width to its nearest moved ancestor. An item with no
            // moved ancestor ends with null and is left out below.
            auto glyph = item->parent();
            while (glyph && !glyph->moveSide()) {
                glyph = glyph->parent();
            }
            // The terminal's nearest moved ancestor is L2's half or the glyph's; the glyph is the outermost.
            for (auto above = glyph ? glyph->parent() : nullptr; above; above = above->parent()) {
                if (above->moveSide()) {
                    glyph = above;
                }
            }
            // Only widths in the requested half of the glyph count; the same widths are also found
            // in its other half.
            if (glyph && glyph->moveSide() == glyphHalf && item->path().back() == key("width")) {
                found.push_back(item);
            }
        }
        // L1 itself is not moved, so its key is false and sorts before the two widths of L2, whose
        // parent layers carry a move side.
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            return a->parent()->moveSide().has_value() < b->parent()->moveSide().has_value();
        });
        return found;
    };
    struct Case {
        const char* name;
        DeltaSide glyphHalf;
        std::vector<std::size_t> ticked; ///< 0: L1's width, 1: L2's width (on L2's new side)
        bool everything;                 ///< every change of the glyph is then ticked
    };
    // With both widths ticked no change of the glyph is left open, so its move and that of L2 must
    // be staged too. The last case repeats this with the ticks in the other order.
    const Case cases[] = {
        {"both widths in the new place", DeltaSide::target, {0, 1}, true},
        {"both widths in the old place", DeltaSide::source, {0, 1}, true},
        {"the moved layer's width in the new place", DeltaSide::target, {1}, false},
        {"the moved layer's width in the old place", DeltaSide::source, {1}, false},
        {"L2 first, then L1, in the old place", DeltaSide::source, {1, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = DiffItem::create(diff);
        const auto items = widths(root, c.glyphHalf);
        ASSERT_EQ(items.size(), 3u) << "L1's width and L2's in both of L2's halves";
        for (const auto position : c.ticked) {
            items[position == 0 ? 0 : 2]->updateStagingState(true);
        }
        // The text is taken before anything is unticked, so that it can be compared with what the
        // staged paths alone give on a fresh tree.
        const auto staged = write(*root, Rep::staged);
        auto fresh = DiffItem::create(diff);
        fresh->stage(root->stagedPaths());
        EXPECT_EQ(write(*fresh, Rep::staged), staged) << "the staged paths keep what the tree writes";
        if (c.everything) {
            // Only widths were ticked, in one half of the glyph, yet the text must equal the whole
            // target, both moves included.
            EXPECT_EQ(staged, write(*root, Rep::target));
        }
        // Taking the ticks back must also clear the moves that came with them; a move left behind
        // would make the text differ from the source.
        for (const auto position : c.ticked) {
            items[position == 0 ? 0 : 2]->updateStagingState(false);
        }
        EXPECT_EQ(write(*root, Rep::staged), write(*root, Rep::source)) << "every tick taken back";
        EXPECT_EQ(root->stagingState(), DiffItem::StagingState::unstaged);
    }
}

// Swapping two elements makes one of them the moved one. Its two halves are the only changed
// children, as the other element is equal and merely has a new index.
TEST(MovedElements, stagingOneHalfOfAPureMoveStagesTheOther) {
    auto root = treeOf("(a, b)", "(b, a)");
    auto children = root->changedChildItems().toVector();
    ASSERT_EQ(children.size(), 2u);
    // The move has no changes inside, so staging one half stages everything there is, and the root
    // goes straight to staged.
    children[1]->updateStagingState(true);
    EXPECT_TRUE(children[0]->isStaged());
    EXPECT_TRUE(root->isStaged());
    EXPECT_EQ(write(*root, Rep::staged), "(b, a)");
}

// MARK: Array elements replaced by another kind

PropertyList::Diff arrayReplacement(bool moved) {
    using Diff = PropertyList::Diff;
    // A string gives way to a dictionary, so there is no common content to compare and the element
    // can only be replaced as a whole.
    auto replacement =
        Diff::replacement(PropertyList::unquoted("x"),
                          PropertyList::dictionary({{PropertyList::Key("k", PropertyList::StringOptions::unquoted),
                                                     PropertyList::unquoted("1")}}));
    std::vector<Diff::UpdateElement> elements;
    if (moved) {
        auto other = PropertyList::unquoted("b");
        // As a move, the replacement is listed at its old place and again at its new one, both
        // times with the same content.
        elements = {{{shared(0, 1)}, DeltaSide::source, replacement},
                    {{shared(1, 0)}, std::nullopt, Diff::equal(Diff::EqualValue(other, other))},
                    {{shared(0, 1)}, DeltaSide::target, replacement}};
    } else {
        elements = {{{shared(0, 0)}, std::nullopt, replacement}};
    }
    return Diff::update(
        Diff::UpdatedValue::array(std::move(elements), Delta<PropertyList::ArrayOptions>::transition({}, {})));
}

TEST(ArrayReplacement, halvesHaveDistinctPathsAndRestoreSeparately) {
    auto root = DiffItem::create(arrayReplacement(false));
    auto children = root->changedChildItems().toVector();
    ASSERT_EQ(children.size(), 2u);
    // The two halves differ in the side of their index, which gives each a path of its own
    // although both stand at position 0.
    EXPECT_EQ(children[0]->path(), Path{sourceIndex(0)});
    EXPECT_EQ(children[0]->status(), Status::deleted);
    EXPECT_EQ(children[1]->path(), Path{targetIndex(0)});
    EXPECT_EQ(children[1]->status(), Status::added);

    // Staging the deletion alone takes x out without putting the dictionary in, so the staged
    // array is empty.
    children[0]->updateStagingState(true);
    EXPECT_FALSE(children[1]->isStaged());
    EXPECT_EQ(write(*root, Rep::staged), "()");

    auto restored = DiffItem::create(arrayReplacement(false));
    restored->stage(root->stagedPaths());
    EXPECT_EQ(restored->changedChildItems()[0]->isStaged(), true);
    EXPECT_EQ(restored->changedChildItems()[1]->isStaged(), false);
}

TEST(ArrayReplacement, aMovedReplacementIsWrittenOnceAndCarriesNoMove) {
    auto root = DiffItem::create(arrayReplacement(true));
    // The halves are a deletion and an addition, not one element in two places, so neither may
    // offer a move to stage.
    for (const auto& child : root->changedChildItems()) {
        EXPECT_FALSE(child->moveSide()) << child->description();
    }
    EXPECT_EQ(write(*root, Rep::source), "(x,b)");
    EXPECT_EQ(write(*root, Rep::target), "(b,{k = 1;})");
    // With nothing staged the staged text is the source: x is written once, at its old place, and
    // the dictionary not at all.
    EXPECT_EQ(write(*root, Rep::staged), "(x,b)");
    root->updateStagingState(true);
    EXPECT_EQ(write(*root, Rep::staged), "(b,{k = 1;})");
}

// Below a value on one side only, items are built when first asked for and take its staging state then: a tree
// staged before anything below the added and deleted values was asked for reads, writes and lists its staged paths
// exactly as one whose items were all built first.
TEST(Staging, itemsBuiltLateBelowOneSidedValuesMatchItemsBuiltFirst) {
    constexpr std::string_view source = "{g = ({n = a;l = ({w = 1;p = ((1,2),(3,4));});},{n = old;l = ({w = 7;});});}";
    constexpr std::string_view target = "{g = ({n = a;l = ({w = 2;p = ((1,2),(3,4));});},{n = b;l = ({w = 3;p = "
                                        "((5,6,{k = (x, y);}));});});}";
    const Path added{key("g"), targetIndex(1)};
    // This leads to y, the second item of k, which is itself in the third item of the inner array
    // (5,6,{k = (x, y);}).
    const Path deep{key("g"),       targetIndex(1), key("l"), targetIndex(0), key("p"),
                    targetIndex(0), targetIndex(2), key("k"), targetIndex(1)};
    const Path deleted{key("g"), sourceIndex(1)};
    const Path otherAdded{key("g"), targetIndex(0), key("l")};
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"nothing staged", {}},
        {"the added value staged", {{added, true}}},
        {"a deep item of the added value staged", {{deep, true}}},
        {"a deleted value and another added one staged", {{deleted, true}, {otherAdded, true}}},
        {"staged, then unstaged by a deep item", {{added, true}, {deep, false}}},
        {"the root staged, then the added value unstaged", {{{}, true}, {added, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto builtFirst = treeOf(source, target);
        (void)builtFirst->debugDescription(); // asks for every item
        // In this tree items are asked for only by the steps, so what lies below a staged value
        // may still be unbuilt when its text is written.
        auto builtLate = treeOf(source, target);
        auto neverBuilt = treeOf(source, target);
        for (const auto& step : c.steps) {
            for (const auto& root : {builtFirst, builtLate}) {
                auto item = at(root, step.path);
                ASSERT_TRUE(item);
                item->updateStagingState(step.stage);
            }
            // Here the steps go in as path actions instead of through items looked up by the test,
            // and the result must be the same.
            neverBuilt->updateStagingState(std::vector<DiffItem::StagingAction>{{step.path, step.stage}});
        }
        // The paths and texts are compared before the debug descriptions, because a description
        // asks for every item and would end the state this test is about.
        EXPECT_EQ(builtLate->stagedPaths(), builtFirst->stagedPaths());
        EXPECT_EQ(neverBuilt->stagedPaths(), builtFirst->stagedPaths());
        for (const auto representation : {Rep::staged, Rep::unstaged}) {
            EXPECT_EQ(write(*builtLate, representation), write(*builtFirst, representation));
            EXPECT_EQ(write(*neverBuilt, representation), write(*builtFirst, representation));
        }
        EXPECT_EQ(builtLate->debugDescription(), builtFirst->debugDescription());
        EXPECT_EQ(neverBuilt->debugDescription(), builtFirst->debugDescription());
    }
}

} // namespace
} // namespace quorvel::testing
