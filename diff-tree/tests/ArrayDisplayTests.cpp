/*
 * Checks how an array item presents its elements as rows: which positions a display mode lists,
 * how runs of unchanged elements fold into one row, and how row plans and sorted orders are
 * cached. The table tests the planning function alone on plain numbers. The tests after it go
 * through the array item itself, on ten prepared elements or on small parsed texts, and end with
 * what each representation contains.
 */
#include <gtest/gtest.h>

#include "diff-tree/UnchangedDiffItem.hpp"
#include "diff-tree/tests/TreeTesting.hpp"

namespace quorvel::testing {
namespace {

using Mode = ArrayDiffItem::ItemsDisplayMode;

// One row of the table: the changed positions, the number of neighbours shown on each side, the
// array length and the expected plan. In a plan, a value of zero or more is an element's position,
// and a negative value -n folds n consecutive hidden elements.
struct FocusCase {
    const char* name;
    std::vector<std::ptrdiff_t> offsets;
    std::ptrdiff_t contextSize;
    std::ptrdiff_t totalCount;
    std::vector<std::ptrdiff_t> plan;
};

class ContextualizedFocusOffsets : public ::testing::TestWithParam<FocusCase> {};

TEST_P(ContextualizedFocusOffsets, foldHiddenRuns) {
    const auto& c = GetParam();
    EXPECT_EQ(contextualizeFocusOffsets(c.offsets, c.contextSize, c.totalCount), c.plan);
}

// In contextOne the windows around 3, 4 and 8 are 2 to 4, 3 to 5 and 7 to 9, so 0 and 1 fold to -2
// and 6 alone to -1. In windowsMeet the windows 0 to 4 and 5 to 9 touch and leave nothing to fold.
INSTANTIATE_TEST_SUITE_P(Table, ContextualizedFocusOffsets,
                         ::testing::Values(FocusCase{"contextOne", {3, 4, 8}, 1, 10, {-2, 2, 3, 4, 5, -1, 7, 8, 9}},
                                           FocusCase{"contextZero", {3, 4, 8}, 0, 10, {-3, 3, 4, -3, 8, -1}},
                                           FocusCase{"windowsMeet", {0, 9}, 4, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                                           FocusCase{"noFocus", {}, 2, 5, {-5}}, FocusCase{"empty", {}, 2, 0, {}},
                                           FocusCase{"focusAtEnds", {0, 9}, 1, 10, {0, 1, -6, 8, 9}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ten elements of which positions 3, 4 and 8 changed (modified in place: the elements are distinct, so the
// default alignment replaces 3 and 4 together and 8 alone; each replaced element is a removal and an insertion).
std::shared_ptr<ArrayDiffItem> tenElements() {
    ArrayDiffItem::Items items;
    for (std::int64_t i = 0; i < 10; ++i) {
        const bool changed = i == 3 || i == 4 || i == 8;
        items.push_back(
            stringItem(changed ? Status::modified : Status::equal, {shared(i, i)}, "v", changed ? "w" : "v"));
    }
    return ArrayDiffItem::make(Status::modified, ItemPath(), std::move(items), false,
                               Delta<PropertyList::ArrayOptions>::transition({}, {}));
}

TEST(ArrayDisplay, rowsWithContextFoldUnchangedRuns) {
    auto array = tenElements();
    const auto mode = Mode::changedWithContext(1);
    // The plan is -2, 2, 3, 4, 5, -1, 7, 8, 9: rows 0 and 5 are runs, row 1 is element 2, and the
    // second run starts at element 6.
    ASSERT_EQ(array->numberOfChildItems(mode), 9);
    auto first = std::dynamic_pointer_cast<UnchangedDiffItem>(array->item(0, mode));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->count(), 2);
    EXPECT_EQ(first->firstItemTargetIndex(), 0);
    EXPECT_EQ(first->debugDescription(), "=[ ] 0:0 UNCHANGED #2");
    auto run = std::dynamic_pointer_cast<UnchangedDiffItem>(array->item(5, mode));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->firstItemTargetIndex(), 6);
    EXPECT_EQ(array->item(1, mode), array->items()[2]);
    EXPECT_FALSE(first->parent());
    EXPECT_NE(array->item(0, mode), first) << "run rows are made per request";

    EXPECT_EQ(array->numberOfChildItems(Mode::all()), 10);
    EXPECT_EQ(array->numberOfChildItems(Mode::changed()), 3);
    EXPECT_EQ(array->item(2, Mode::changed()), array->items()[8]);
    EXPECT_EQ(array->items(Mode::changedWithContext(0)).count(), 6);
}

TEST(ArrayDisplay, runOfASourceOnlyElementHasNoTargetIndex) {
    // The first element is equal but has a source position only, so the run that folds it has no
    // target index to report.
    ArrayDiffItem::Items items{stringItem(Status::equal, {sourceIndex(0)}, "a", "a"),
                               stringItem(Status::modified, {shared(1, 0)}, "b", "c")};
    auto array = ArrayDiffItem::make(Status::modified, ItemPath(), std::move(items), false,
                                     Delta<PropertyList::ArrayOptions>::transition({}, {}));
    auto run = std::dynamic_pointer_cast<UnchangedDiffItem>(array->item(0, Mode::changedWithContext(0)));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->count(), 1);
    EXPECT_EQ(run->firstItemTargetIndex(), std::nullopt);
}

TEST(ArrayDisplay, rowPlanCacheFollowsTheContextSize) {
    auto array = tenElements();
    EXPECT_EQ(array->contextualizedItemIndices(1).size(), 9u);
    // With context 2 the windows cover 1 to 9, and the hidden position 0 folds to -1, which again
    // makes ten rows. Returning to size 1 at the end shows that the plan of another size is not
    // reused.
    EXPECT_EQ(array->contextualizedItemIndices(2).size(), 10u);
    EXPECT_EQ(array->contextualizedItemIndices(0).size(), 6u);
    EXPECT_EQ(array->contextualizedItemIndices(1).size(), 9u);
}

TEST(ArrayDisplay, sortedRowsAreCachedByPredicateAndUserInfo) {
    auto array = tenElements();
    int ascendingCalls = 0;
    auto ascending = std::make_shared<const ArrayDiffItem::SortPredicate>(
        [&](const DiffItem& a, const DiffItem& b, const DiffUserInfo&) {
            ++ascendingCalls;
            // The last path steps are single-digit positions, so comparing their texts gives the
            // numeric order.
            return a.path().back().description() < b.path().back().description();
        });
    auto descending = std::make_shared<const ArrayDiffItem::SortPredicate>(
        [](const DiffItem& a, const DiffItem& b, const DiffUserInfo&) {
            return a.path().back().description() > b.path().back().description();
        });
    const std::vector<std::ptrdiff_t> up{3, 4, 8};
    const std::vector<std::ptrdiff_t> down{8, 4, 3};

    EXPECT_EQ(array->sortedDisplayItemIndices(ascending, nullptr), up);
    // How many comparisons a sort takes is left open; the test asks only that the second request
    // adds none.
    const auto calls = ascendingCalls;
    EXPECT_EQ(array->sortedDisplayItemIndices(ascending, nullptr), up);
    EXPECT_EQ(ascendingCalls, calls) << "the same predicate answers from the cache";

    // The order depends on the predicate: another predicate gets its own order, not the first one's.
    EXPECT_EQ(array->sortedDisplayItemIndices(descending, nullptr), down);
    EXPECT_EQ(array->item(0, Mode::changedSorted(descending)), array->items()[8]);
    EXPECT_EQ(array->item(0, Mode::changedSorted(ascending)), array->items()[3]);

    // And on the user info handed to it.
    auto info = std::make_shared<const DiffUserInfo>();
    const auto before = ascendingCalls;
    // The order comes out the same, so only the added calls show that a null user info and an
    // empty one are cached apart.
    EXPECT_EQ(array->sortedDisplayItemIndices(ascending, info), up);
    EXPECT_GT(ascendingCalls, before);
}

TEST(ArrayDisplay, movedEqualElementIsListedTwiceAndFoundByItsSide) {
    auto root = treeOf("(a, b)", "(b, a)");
    auto array = root->asArray();
    // The element a moves from 0 to 1 and is listed as two halves that share the path 0:1. The
    // lookup therefore needs a side to pick one, and without a side it finds neither.
    EXPECT_EQ(array->numberOfChildItems(Mode::changed()), 2);
    auto target = array->itemAt(Index::shared(0, 1), DeltaSide::target);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->moveSide(), DeltaSide::target);
    EXPECT_FALSE(array->itemAt(Index::shared(0, 1), std::nullopt));
}

TEST(ArrayDisplay, itemsPresentInEachRepresentation) {
    auto root = treeOf("(x, y)", "(x, z)");
    auto array = root->asArray();
    EXPECT_EQ(array->items(Rep::source).size(), 2u);
    EXPECT_EQ(array->items(Rep::staged).size(), 2u);
    // The items are x, the removed y and the inserted z. Staging z alone makes the staged array x,
    // y, z and leaves x as the whole unstaged one.
    array->changedChildItems()[1]->updateStagingState(true);
    EXPECT_EQ(array->items(Rep::staged).size(), 3u);
    EXPECT_EQ(array->items(Rep::unstaged).size(), 1u);
}

} // namespace
} // namespace quorvel::testing
