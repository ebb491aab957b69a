// Level navigation of the outline view, on the offscreen platform.

#include "Quorvel/ui-kit/EnhancedOutlineView.hpp"

#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// A {A.1 {A.1.a}, A.2}, B {B.1}, C
class OutlineViewTest : public ::testing::Test {
protected:
    // Builds the tree, hands it to the view and waits for the window. The model takes ownership of
    // appended items, so the bare new calls need no delete. C is a top-level item without
    // children, which the collapsing test relies on.
    void SetUp() override {
        auto* a = new QStandardItem("A");
        auto* a1 = new QStandardItem("A.1");
        a1->appendRow(new QStandardItem("A.1.a"));
        a->appendRow(a1);
        a->appendRow(new QStandardItem("A.2"));
        auto* b = new QStandardItem("B");
        b->appendRow(new QStandardItem("B.1"));
        model_.appendRow(a);
        model_.appendRow(b);
        model_.appendRow(new QStandardItem("C"));
        view_.setModel(&model_);
        view_.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view_.resize(300, 400);
        view_.show();
        // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on with
        // a window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
    }

    // Searches the whole tree; without MatchRecursive only top-level items would be found. An
    // unknown text gives an invalid index. The texts are unique, so the first hit is enough.
    QModelIndex find(const QString& text) const {
        const auto found = model_.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.first()->index();
    }
    // Makes the item both current and the sole selected row, so each test starts its moves from
    // one known row.
    void select(const QString& text) {
        view_.selectionModel()->setCurrentIndex(find(text),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Walks the shown rows from top to bottom, so the names come in display order and not in the
    // order of selection. A selected item under a closed parent would not be listed.
    QStringList selected() const {
        QStringList names;
        for (int row = 0; row < view_.numberOfRows(); ++row) {
            if (view_.selectionModel()->isSelected(view_.item(row))) {
                names << view_.item(row).data(Qt::DisplayRole).toString();
            }
        }
        return names;
    }

    // Declared before view_, so the view is destroyed first, while the model it points to still
    // lives.
    QStandardItemModel model_;
    EnhancedOutlineView view_;
};

// Without a selected row there is no level to search for, so neither direction may fall back to
// some first row.
TEST_F(OutlineViewTest, NoSelectionMovesNothing) {
    view_.expandAll();
    view_.selectNextRowOnSameLevelBelow(false);
    view_.selectNextRowOnSameLevelAbove(false);
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_FALSE(view_.selectedRow());
}

TEST_F(OutlineViewTest, MovesAcrossParentsOnTheSameLevel) {
    // Rows A, A.1, B, B.1 with A.1 selected: below selects B.1, although its parent is B.
    model_.item(0)->removeRow(1);
    // A.2 is gone, so the next row on level 1 after A.1 is B.1. Closing everything and opening
    // just A and B also keeps A.1.a out of the rows.
    view_.collapseAll();
    view_.expand(find("A"));
    view_.expand(find("B"));
    select("A.1");
    view_.selectNextRowOnSameLevelBelow(false);
    EXPECT_EQ(selected(), QStringList{"B.1"});
    view_.selectNextRowOnSameLevelAbove(false);
    EXPECT_EQ(selected(), QStringList{"A.1"});
}

TEST_F(OutlineViewTest, SkipsOtherLevelsAndStopsAtTheEnds) {
    // All seven rows show: A, A.1, A.1.a, A.2, B, B.1, C at levels 0, 1, 2, 1, 0, 1, 0. From A the
    // move must pass rows 1 to 3 and land on row 4.
    view_.expandAll();
    select("A");
    view_.selectNextRowOnSameLevelBelow(false);
    EXPECT_EQ(selected(), QStringList{"B"});
    view_.selectNextRowOnSameLevelBelow(false);
    EXPECT_EQ(selected(), QStringList{"C"});
    view_.selectNextRowOnSameLevelBelow(false); // last on its level
    EXPECT_EQ(selected(), QStringList{"C"});
    select("A");
    view_.selectNextRowOnSameLevelAbove(false); // first row
    EXPECT_EQ(selected(), QStringList{"A"});
    select("A.1.a");
    view_.selectNextRowOnSameLevelBelow(false); // the only row on level 2
    view_.selectNextRowOnSameLevelAbove(false);
    EXPECT_EQ(selected(), QStringList{"A.1.a"});
}

TEST_F(OutlineViewTest, ExtendingAddsTheFoundRowAndMovesOnFromIt) {
    view_.expandAll();
    select("A.1");
    view_.selectNextRowOnSameLevelBelow(true);
    EXPECT_EQ(selected(), (QStringList{"A.1", "A.2"}));
    // The search starts at A.2, the row added last. Starting at A.1 would find A.2 again and never
    // reach B.1.
    view_.selectNextRowOnSameLevelBelow(true);
    EXPECT_EQ(selected(), (QStringList{"A.1", "A.2", "B.1"}));
    // Moves up from B.1 to A.2 and, not extending, drops the other rows. From A.1 there would be
    // no level 1 row above.
    view_.selectNextRowOnSameLevelAbove(false);
    EXPECT_EQ(selected(), QStringList{"A.2"});
}

TEST_F(OutlineViewTest, ExpandingAndCollapsingDirectChildren) {
    // Plain indexes may be kept for the whole test because just the view's open state changes,
    // never the model.
    const auto a = find("A"), a1 = find("A.1"), a2 = find("A.2");
    view_.expandDirectChildren(a); // closed item: opens it and its children
    EXPECT_TRUE(view_.isExpanded(a));
    EXPECT_TRUE(view_.isExpanded(a1));
    EXPECT_FALSE(view_.isExpanded(find("B")));
    EXPECT_EQ(view_.numberOfRows(), 6); // A, A.1, A.1.a, A.2, B, C

    view_.collapseDirectChildren(a); // the item stays open
    EXPECT_TRUE(view_.isExpanded(a));
    EXPECT_FALSE(view_.isExpanded(a1));
    EXPECT_EQ(view_.numberOfRows(), 5);

    view_.expandDirectChildren({}); // the root: every top-level item opens
    EXPECT_TRUE(view_.isExpanded(find("B")));
    EXPECT_TRUE(view_.isExpanded(a));
    EXPECT_FALSE(view_.isExpanded(a1)); // grandchildren keep their state

    view_.expand(a1);
    // Closing A hides A.1 but does not forget that A.1 is open; both are checked below.
    view_.collapseDirectChildren({});
    EXPECT_FALSE(view_.isExpanded(a));
    EXPECT_TRUE(view_.isExpanded(a1));
    view_.collapseDirectChildren(find("C")); // no children: nothing happens
    view_.expandDirectChildren(a2);
    // Just A, B and C show: opening the childless A.2 must not open its closed parent A.
    EXPECT_EQ(view_.numberOfRows(), 3);
}

TEST_F(OutlineViewTest, RowsOfItems) {
    view_.expandAll();
    EXPECT_EQ(view_.row(find("A")), 0);
    EXPECT_EQ(view_.row(find("A.1.a")), 2);
    EXPECT_EQ(view_.row(find("C")), 6);
    EXPECT_FALSE(view_.row({}));
    EXPECT_EQ(view_.levelForRow(2), 2);
    view_.collapse(find("A"));
    // A.1 is still in the model, but under a closed parent it has no row, just like the invalid
    // index above.
    EXPECT_FALSE(view_.row(find("A.1")));
}

} // namespace
} // namespace quorvel
