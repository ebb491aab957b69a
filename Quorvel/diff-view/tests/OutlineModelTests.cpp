// The rows, names and values of the outline on small diffs, and the controller's presentation, breadcrumb and
// menus.

#include <gtest/gtest.h>

#include <cmath>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

#include "Quorvel/diff-view/DiffOutlineView.hpp"
#include "Quorvel/diff-view/DiffOutlineViewController.hpp"
#include "Quorvel/diff-view/ValueText.hpp"
#include "Quorvel/diff-view/tests/DiffViewTestSupport.hpp"
#include "Quorvel/ui-kit/breadcrumb/BreadcrumbControl.hpp"
#include "diff-tree/RootReplacementDiffItem.hpp"
#include "diff-tree/UnchangedDiffItem.hpp"
#include "testing/EventLoop.hpp"

namespace quorvel {
namespace {

using Status = DiffItem::Status;
using Value = DiffOutlineValue;

using testing::plainTree;
using testing::presentation;

/// The key texts of the rows below an item (the top level for null).
std::vector<QString> keys(const DiffOutlineModel& model, const std::shared_ptr<DiffItem>& item) {
    // The texts keep the order of childItems(), so comparing the result checks how the rows are
    // sorted too, and a key listed twice appears twice.
    std::vector<QString> texts;
    for (const auto& child : model.childItems(item)) {
        texts.push_back(model.keyCellDescription(*child).title());
    }
    return texts;
}

// A model with a diff presented in it and no view around it. The tree stays reachable as root, so
// that a test can look up an item by its path and ask the model about that same object. Being
// declared before the model, root also outlives it.
struct Shown {
    std::shared_ptr<DiffItem> root;
    DiffOutlineModel model;
    // Null mappings are handed on to presentation() as they are; a test that depends on the
    // mappings of a font or glyph has to pass them.
    Shown(std::shared_ptr<DiffItem> tree, std::shared_ptr<const DiffItemMappings> mappings = nullptr)
        : root(std::move(tree)) {
        // From here on the tree is root: the parameter was moved from in the initializer and is
        // null by now.
        model.present(presentation(std::move(mappings)), root, TopDiffItems::transparent(root));
    }
};

TEST(DiffOutlineModel, PassesTheItemModelChecksOnAFixtureSizedDiff) {
    Shown shown(testing::fontTree(R"({glyphs = ({glyphname = a; layers = ({layerId = m; width = 1;});},
{glyphname = b; layers = ({layerId = m; width = 1; shapes = ({closed = 1; nodes = ((1,1,l),(2,2,l));});});});
fontMaster = ({id = m; name = Regular;});})",
                                  R"({glyphs = ({glyphname = a; layers = ({layerId = m; width = 2;});},
{glyphname = b; layers = ({layerId = m; width = 1; shapes = ({closed = 1; nodes = ((1,1,l),(2,3,l));});});},
{glyphname = c;});
fontMaster = ({id = m; name = Bold;});})"),
                DiffItemMappings::font());
    // The tester checks the model as it stands when constructed and again on the model's signals.
    // With Fatal, a broken rule ends the whole test program and not just this test.
    QAbstractItemModelTester tester(&shown.model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(keys(shown.model, nullptr).size(), 2u) << "fontMaster and glyphs";
}

TEST(DiffOutlineModel, TopLevelRowsOfAStringAnArrayAndNothing) {
    // A string has no children to list, so the root itself becomes the single row.
    Shown string(plainTree("abc", "abd"));
    ASSERT_EQ(string.model.rowCount(), 1);
    EXPECT_EQ(string.model.item(string.model.index(0, 0)), string.root);

    // Only index 1 differs, b against x. Such a change is not one modified row but a removed and
    // an inserted element, hence two rows; a, c and d are left out.
    Shown array(plainTree("(a, b, c, d)", "(a, x, c, d)"));
    ASSERT_EQ(array.model.rowCount(), 2) << "an array without moves lists only its changed elements";
    for (const auto& row : array.model.childItems(nullptr)) {
        EXPECT_NE(row->status(), Status::equal);
    }

    DiffOutlineModel empty;
    EXPECT_EQ(empty.rowCount(), 0) << "without a presented diff there are no rows";
}

TEST(DiffOutlineModel, DictionaryEntriesByKeyTextAndReplacedEntriesTwice) {
    // Kind turns from a string into an array, so it gets two rows under one key, while Same is
    // equal on both sides and gets none. The keys are written out of order on purpose: the rows
    // have to come sorted by text.
    Shown shown(plainTree("{Regular = 1; Bold = 1; Medium = 1; Same = 1; Kind = 1;}",
                          "{Regular = 2; Bold = 2; Medium = 2; Same = 1; Kind = (1);}"));
    EXPECT_EQ(keys(shown.model, nullptr), (std::vector<QString>{"Bold", "Kind", "Kind", "Medium", "Regular"}));
    const auto rows = shown.model.childItems(nullptr);
    EXPECT_EQ(rows[1]->status(), Status::deleted) << "the old value of a replaced entry comes first";
    EXPECT_EQ(rows[2]->status(), Status::added);
}

TEST(DiffOutlineModel, ArraysWithMovesFoldTheirUnchangedRuns) {
    // Glyph e goes from index 4 to index 0 while a to d keep their order among themselves, so a
    // single element has moved.
    Shown shown(testing::fontTree("{glyphs = ({glyphname = a;},{glyphname = b;},{glyphname = c;},{glyphname = d;},"
                                  "{glyphname = e;});}",
                                  "{glyphs = ({glyphname = e;},{glyphname = a;},{glyphname = b;},{glyphname = c;},"
                                  "{glyphname = d;});}",
                                  ItemTransformers::Table{}));
    const auto glyphs = testing::itemAt(shown.root, "glyphs");
    const auto rows = shown.model.childItems(glyphs);
    ASSERT_FALSE(rows.empty());
    int moved = 0;
    int runs = 0;
    for (const auto& row : rows) {
        // moveSide() is set on both rows of a move, so one moved element adds 2 here.
        moved += row->moveSide() ? 1 : 0;
        runs += dynamic_cast<const UnchangedDiffItem*>(row.get()) ? 1 : 0;
        if (row->moveSide() == DeltaSide::source) {
            EXPECT_TRUE(shown.model.childItems(row).empty()) << "the source side of a move has no children";
            // The name keeps zero-based indexes, source first: 4 is the old place of e and 0 its
            // new one. Counting from 1 happens later, in the title.
            EXPECT_EQ(shown.model.keyCellDescription(*row).value, PropertyListDiffPathComponentDisplayName::move(4, 0));
        }
    }
    EXPECT_EQ(moved, 2) << "a moved element is listed on each side";
    // A lower bound only: how a to d are divided into runs is left open here.
    EXPECT_GE(runs, 1) << "unchanged elements between the moves fold into a run";
}

TEST(DiffOutlineModel, RootReplacementListsSourceThenTarget) {
    Shown shown(plainTree("{a = 1;}", "(1)"));
    // A dictionary and an array have no entries to compare one by one, so the root becomes a
    // replacement. The rest of the test means nothing for another kind of root, hence the
    // assertion.
    ASSERT_TRUE(std::dynamic_pointer_cast<RootReplacementDiffItem>(shown.root));
    const auto rows = shown.model.childItems(nullptr);
    // Asserted and not merely expected, because the next lines index both rows.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->status(), Status::deleted);
    EXPECT_EQ(rows[1]->status(), Status::added);
    // The replacement itself shows no value; the old and new contents belong to the two rows below
    // it.
    EXPECT_TRUE(shown.model.displayValue(*shown.root, DeltaSide::source).isEmpty());
}

TEST(DiffOutlineModel, ValuesOfEachSide) {
    // One entry for each situation: a list that grows, an entry only in the source, a dictionary
    // that loses a key, bytes that grow by one, and an entry only in the target.
    Shown shown(plainTree("{list = (a, b); gone = x; dict = {a = 1; b = 2;}; data = <0102>;}",
                          "{list = (a, b, c); added = y; dict = {a = 1;}; data = <010203>;}"));
    auto& model = shown.model;
    // Looks the item up in the tree and not among the rows, so it does not matter here whether the
    // model lists it.
    const auto at = [&](const char* path) { return testing::itemAt(shown.root, path); };
    // A container shows how many elements it holds on the side asked for, not how many changed: 2
    // before and 3 after, although just c is new.
    EXPECT_EQ(model.displayValue(*at("list"), DeltaSide::source), Value::listCount(2));
    EXPECT_EQ(model.displayValue(*at("list"), DeltaSide::target), Value::listCount(3));
    // An entry missing on one side gives an empty value there, not a zero count or an empty string
    // value.
    EXPECT_TRUE(model.displayValue(*at("gone"), DeltaSide::target).isEmpty());
    EXPECT_TRUE(model.displayValue(*at("added"), DeltaSide::source).isEmpty());
    // The value remembers how the string was written: y stands without quotes in the text, so the
    // expected value carries the unquoted option as well.
    EXPECT_EQ(model.displayValue(*at("added"), DeltaSide::target),
              Value::string({"y", PropertyList::StringOptions::unquoted}, Value::FontStyle::standard));
    EXPECT_EQ(model.displayValue(*at("dict"), DeltaSide::source), Value::keyValueCount(2));
    EXPECT_EQ(model.displayValue(*at("dict"), DeltaSide::target), Value::keyValueCount(1));
    EXPECT_EQ(model.displayValue(*at("data"), DeltaSide::target), Value::data({1, 2, 3}));
}

TEST(KeyCellDescription, NamesRunsMovesAndTheRoot) {
    // The locale is fixed because the digit grouping in the titles follows it; under another one
    // 1,234 could be written differently.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    using Name = PropertyListDiffPathComponentDisplayName;
    // Builds a description from a name and an optional move target, and leaves the third member
    // unset. Titles are compared as text because they are what the key column shows.
    const auto text = [&](Name name, std::optional<std::int64_t> moveTarget = std::nullopt) {
        return KeyCellDescription{std::move(name), moveTarget, std::nullopt}.title(english);
    };
    // Names hold zero-based indexes and titles count from 1. Where an element has a different
    // index on each side the target's counts: shared(2, 5) reads 6, not 3.
    EXPECT_EQ(text(Name::index(Name::Index::shared(2, 5))), "6");
    EXPECT_EQ(text(Name::index(Name::Index::source(0))), "1");
    EXPECT_EQ(text(Name::index(Name::Index::target(1233))), "1,234");
    EXPECT_EQ(text(Name::move(0, 3)), "1 \u2192 4");
    // Both ends of a range are inclusive, so 4 to 4 is a single element and collapses to 5, while
    // 4 to 9 reads 5–10.
    EXPECT_EQ(text(Name::range(4, 4)), "5");
    EXPECT_EQ(text(Name::range(4, 9)), "5\u201310");
    // A named element with a move target gets its new position in front of the name, again counted
    // from 1: target 2 becomes 3.
    EXPECT_EQ(text(Name::string("A", Name::FontStyle::standard), 2), "3 \u2013 A");
    // With no first part the second stands alone, without a leading space; with both they are
    // joined by one.
    EXPECT_EQ(text(Name::layer(std::nullopt, "{100}", true)), "{100}");
    EXPECT_EQ(text(Name::layer("Bold", "{100}", true)), "Bold {100}");

    // make() takes a start and a length, while the name takes a first and a last index: 5 elements
    // from 3 end at 3 + 5 - 1 = 7.
    const auto run = UnchangedDiffItem::make(3, 5, ItemPath());
    EXPECT_EQ(KeyCellDescription::make(*run, nullptr).value, Name::range(3, 7));
    // A run without a known start is named as if it began at 0, so its 5 elements read 0 to 4.
    const auto unplaced = UnchangedDiffItem::make(std::nullopt, 5, ItemPath());
    EXPECT_EQ(KeyCellDescription::make(*unplaced, nullptr).value, Name::range(0, 4));
    // The root lies below no key or index that could name it, so its text is a placeholder.
    const auto root = plainTree("{a = 1;}", "{a = 2;}");
    EXPECT_EQ(KeyCellDescription::make(*root, nullptr).text(), "--");
}

// MARK: The controller

using Controller = testing::ShownController;

TEST(DiffOutlineViewController, ValueColumnTitleAndStatusColumnWidthFollowThePresentation) {
    Controller added(plainTree("{}", "{a = 1; b = {c = 2;};}"));
    auto* model = added.controller.model();
    // Both entries are new, yet the title follows the status of the root, which exists on both
    // sides.
    EXPECT_EQ(model->headerData(DiffOutlineModel::valueColumn, Qt::Horizontal).toString(), "Before/After")
        << "the root dictionary is modified";
    EXPECT_EQ(added.controller.outlineView()->columnWidth(DiffOutlineModel::statusColumn), 16)
        << "without staging the status column holds only the badge";

    // This controller starts with an unchanged diff, so the title checked below can only come from
    // the second call of present().
    Controller whole(plainTree("{a = 1;}", "{a = 1;}"));
    // The array is compared with itself: all that is needed is a second tree, told apart from
    // deletedTree by its pointer.
    const auto addedRoot = plainTree("(1)", "(1)");
    auto deleted = testing::parse("(1, 2)");
    // The diff is computed by hand because it needs a source side alone: Delta::source has no
    // target, so the whole tree counts as deleted.
    PropertyList::Diff::Context context(PropertyList::Diff::Context::ArrayDiffHandlers{});
    const auto deletedTree =
        DiffItem::create(PropertyList::Diff::compute(Delta<PropertyList>::source(deleted), context));
    whole.controller.present(presentation(), deletedTree, TopDiffItems::transparent(deletedTree));
    EXPECT_EQ(whole.controller.model()->headerData(DiffOutlineModel::valueColumn, Qt::Horizontal).toString(),
              "Deleted");
    // No top items: what was shown stays.
    whole.controller.present(presentation(), addedRoot, TopDiffItems::empty());
    EXPECT_EQ(whole.controller.rootDiffItem(), deletedTree);
}

// The key column is as wide as its widest key, so that no key is cut ("1200pt SemiCondens…").
TEST(DiffOutlineViewController, TheKeyColumnFitsItsLongestKey) {
    const std::string key = "customParameterOfTheSemiCondensedInstance";
    Controller shown(plainTree("{" + key + " = 1;}", "{" + key + " = 2;}"));
    auto* view = shown.controller.outlineView();
    const int keyWidth = view->fontMetrics().horizontalAdvance(QString::fromStdString(key));
    EXPECT_GT(keyWidth, 200) << "wider than the former fixed column";
    EXPECT_GE(view->columnWidth(DiffOutlineModel::keyColumn), keyWidth);
    EXPECT_LE(view->columnWidth(DiffOutlineModel::keyColumn), 400) << "half the view at most";
}

/// A dictionary of many short keys (k10 to k89) and a long one, each value changed.
std::shared_ptr<DiffItem> manyKeysAndALongOne(const std::string& longKey) {
    // The numbers have two digits throughout, so sorting by text equals sorting by number and the
    // caller can place the long key by its prefix: one starting with k12 lands right after k12,
    // one starting with zz at the very end.
    std::string before = "{", after = "{";
    for (int i = 10; i < 90; ++i) {
        before += "k" + std::to_string(i) + " = 1; ";
        after += "k" + std::to_string(i) + " = 2; ";
    }
    return plainTree(before + longKey + " = 1;}", after + longKey + " = 2;}");
}

// The columns fit the rows in sight only (measuring every shown row of a large font stalled the window), so the
// rows that come into sight later are measured then: when a view presented while hidden is shown, and when the
// designer scrolls. Scrolling back leaves the column as wide as it became.
TEST(DiffOutlineViewController, TheKeyColumnFitsTheKeysThatComeIntoSight) {
    const std::string longKey = "k12CustomParameterOfTheSemiCondensedInstance"; // the fourth row
    constexpr double rowHeight = 22; // the default a designer has: about ten rows in sight
    // The stack shows its first, blank page, so the controller on the second page stays hidden
    // although the stack itself is visible.
    QStackedWidget stack;
    stack.resize(700, 300);
    stack.addWidget(new QWidget);
    // The stack becomes the parent when the page is added and deletes the controller with itself,
    // so it is not deleted here.
    auto* hidden = new DiffOutlineViewController;
    hidden->outlineView()->setRowHeight(rowHeight);
    stack.addWidget(hidden);
    stack.show();
    const auto first = manyKeysAndALongOne(longKey);
    // Presented before the page is current: no row is in sight yet that could be measured.
    hidden->present(presentation(), first, TopDiffItems::transparent(first));
    stack.setCurrentWidget(hidden);
    // Lets the layout and the work queued by showing the page run before the column is read.
    QCoreApplication::processEvents();
    const int keyWidth = hidden->outlineView()->fontMetrics().horizontalAdvance(QString::fromStdString(longKey));
    EXPECT_GE(hidden->outlineView()->columnWidth(DiffOutlineModel::keyColumn), keyWidth)
        << "presented while hidden, fitted when shown";

    // The second part does it the other way round: the view is visible first and gets its diff
    // afterwards.
    DiffOutlineViewController shown;
    shown.outlineView()->setRowHeight(rowHeight);
    shown.resize(700, 300);
    shown.show();
    // The prefix sorts the long key last of 81 rows. At 22 a row they are 1782 high, far more than
    // the 300 of the window, so it starts out of sight.
    const auto last = manyKeysAndALongOne("zz" + longKey);
    shown.present(presentation(), last, TopDiffItems::transparent(last));
    QCoreApplication::processEvents();
    auto* view = shown.outlineView();
    // keyWidth was measured without the zz, so it is a little less than this key needs. It still
    // tells a fitted column from one that fits only the short keys.
    ASSERT_LT(view->columnWidth(DiffOutlineModel::keyColumn), keyWidth) << "the long key is out of sight";
    view->scrollToBottom();
    // Waits instead of checking at once, since the column need not have grown by the time
    // scrollToBottom() returns.
    EXPECT_TRUE(testing::waitUntil([&] { return view->columnWidth(DiffOutlineModel::keyColumn) >= keyWidth; }, 300000))
        << "scrolled into sight";
    const int widened = view->columnWidth(DiffOutlineModel::keyColumn);
    view->scrollToTop();
    // Two rounds, so that a narrowing which the first one merely queued would also take effect
    // before the comparison.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->columnWidth(DiffOutlineModel::keyColumn), widened) << "scrolling back keeps the width";
}

/// Shows the diff of a glyph's two versions in the controller, `width` points wide.
void presentGlyph(DiffOutlineViewController& controller, const std::string& before, const std::string& after,
                  int width) {
    const auto root = testing::glyphTree(before, after);
    // Built here and not by the presentation() helper, because the glyph is to be shown with the
    // glyph mappings and a font as its base location.
    const auto shownPresentation = std::make_shared<OutlinePresentation>(
        OutlinePresentation{OutlineDiff::Environment{DiffBaseLocation::font(), nullptr, std::nullopt, std::nullopt,
                                                     DiffItem::Context::empty(), DiffItemMappings::glyph()},
                            std::nullopt, std::nullopt});
    // Sized and shown before the diff is presented, so that the columns are fitted to a visible
    // view of the wanted width.
    controller.resize(width, 400);
    controller.show();
    controller.present(shownPresentation, root, TopDiffItems::transparent(root));
    QCoreApplication::processEvents();
}

/// What a shown row's values need, measured as a person would: the value texts, a node's symbol and, after the
/// source, the hint of how it changed.
struct RowValues {
    // Names the row in a failure message: its key followed by the target's text. Nothing is
    // measured from it.
    std::string key;
    // Applies to both halves, since the source and the target value are each indented by the row's
    // level.
    double indentation;
    double source; ///< with its hint
    double target;
    bool isNode;
};

// Collects the rows in the order they are shown, a parent before its children, and leaves out what
// lies under a collapsed row. The caller must have presented the diff and let its events run, or
// rows not yet expanded are missing.
std::vector<RowValues> shownRowValues(DiffOutlineViewController& controller, const QModelIndex& parent = {}) {
    auto* view = controller.outlineView();
    auto* model = controller.model();
    // The hint is set bolder than the values and so runs wider; measured in the plain font it
    // would come out too narrow.
    QFont hintFont = view->font();
    hintFont.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(view->font()), hintMetrics(hintFont);
    // Adds 22 for a node's symbol and 6 between the value and its hint. A node with text 50 wide
    // and a hint 30 wide needs 22 + 50 + 6 + 30 = 108. An absent or empty hint adds nothing, not
    // even the gap.
    const auto needed = [&](const DiffOutlineValue& value, const std::optional<QString>& after) {
        return (value.as<DiffOutlineValue::Node>() ? 22.0 : 0.0) +
               metrics.horizontalAdvance(ValueText::plainText(value, {})) +
               (after && !after->isEmpty() ? 6 + hintMetrics.horizontalAdvance(*after) : 0.0);
    };
    std::vector<RowValues> rows;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, DiffOutlineModel::valueColumn, parent);
        const auto item = model->item(index);
        const auto source = model->displayValue(*item, DeltaSide::source);
        const auto target = model->displayValue(*item, DeltaSide::target);
        const auto hint = ValueText::modificationHint(source, target, item->status() == DiffItem::Status::modified);
        rows.push_back({model->index(row, DiffOutlineModel::keyColumn, parent).data().toString().toStdString() + " " +
                            ValueText::plainText(target, {}).toStdString(),
                        view->valueIndentationUnit() * index.data(DiffOutlineModel::levelRole).toInt(),
                        needed(source, hint), needed(target, std::nullopt),
                        source.as<DiffOutlineValue::Node>() != nullptr});
        // Children hang below column 0, so the index is made anew for that column instead of
        // reusing the one of the value column.
        if (view->isExpanded(model->index(row, 0, parent))) {
            const auto below = shownRowValues(controller, model->index(row, 0, parent));
            rows.insert(rows.end(), below.begin(), below.end());
        }
    }
    return rows;
}

/// Each row's two values stand whole in their halves of the value column.
void expectEachSideWhole(DiffOutlineViewController& controller, const std::vector<RowValues>& rows) {
    auto* view = controller.outlineView();
    const int column = view->columnWidth(DiffOutlineModel::valueColumn);
    // The view is asked where it divides the column, since the halves need not be equal. The
    // target gets the rest less a gap of 8: of a column 400 wide with a source half of 220, a row
    // indented by 20 has 200 for the source and 400 - 220 - 8 - 20 = 152 for the target.
    const double sourceWidth = view->sourceHalfWidth(column);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_GE(sourceWidth - row.indentation, row.source) << "the Before value and its hint are whole";
        EXPECT_GE(column - sourceWidth - 8 - row.indentation, row.target) << "the After value is whole";
    }
}

// Each side of a row shows its value whole, a node's two coordinates and, after the source, how it moved: the value
// column grows past a narrow view and scrolls ("109 …", "1 uncha…" were cut at the half's end).
TEST(DiffOutlineViewController, TheValueColumnFitsEachSidesValueWhole) {
    DiffOutlineViewController controller;
    presentGlyph(controller,
                 R"({glyphname = a; layers = ({layerId = m; width = 600; shapes = ({closed = 1;
nodes = ((1090.5,-250.25,l),(2,2,l),(3,3,l),(4,4,l),(5,5,l),(6,6,l));});});})",
                 R"({glyphname = a; layers = ({layerId = m; width = 1200.75; shapes = ({closed = 1;
nodes = ((1109.75,-300.5,l),(2,2,l),(3,3,l),(4,4,l),(5,5,l),(6,7,l));});});})",
                 360);
    auto* view = controller.outlineView();
    const int column = view->columnWidth(DiffOutlineModel::valueColumn);
    EXPECT_GE(view->columnWidth(DiffOutlineModel::statusColumn) + view->columnWidth(DiffOutlineModel::keyColumn) +
                  column,
              view->viewport()->width())
        << "the values fill the view";
    const auto rows = shownRowValues(controller);
    expectEachSideWhole(controller, rows);
    // Guards the check above: were the nodes' parents collapsed, it would pass without having
    // looked at a single node.
    EXPECT_GE(std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row.isNode; }), 2)
        << "both moved nodes were shown";
    EXPECT_GT(column, view->viewport()->width() / 2) << "the narrow view scrolls instead";
}

// Each half of the value column is as wide as its own values: the source's hint ("◂ 1075.6 ▴ 255.75") no longer makes
// the target half as wide, so a view with room for both sides side by side shows them whole without scrolling. At
// the repository window's default size a node row read "○ 344.9 5…" and scrolled sideways.
TEST(DiffOutlineViewController, EachValueHalfIsAsWideAsItsOwnValues) {
    DiffOutlineViewController controller;
    presentGlyph(controller,
                 R"({glyphname = a; layers = ({layerId = m; width = 600; shapes = ({closed = 1;
nodes = ((1420.5,-250.25,l),(2,2,l));});});})",
                 R"({glyphname = a; layers = ({layerId = m; width = 600; shapes = ({closed = 1;
nodes = ((344.9,5.5,l),(2,2,l));});});})",
                 900);
    auto* view = controller.outlineView();
    const auto rows = shownRowValues(controller);
    // The widest need of each side is found separately, possibly in different rows; widest is what
    // both halves would need if they were equal.
    double sources = 0, targets = 0, widest = 0;
    for (const auto& row : rows) {
        sources = std::max(sources, row.indentation + row.source);
        targets = std::max(targets, row.indentation + row.target);
        widest = std::max(widest, row.indentation + std::max(row.source, row.target));
    }
    const int needed = int(std::ceil(sources + 8 + targets)) + 6 + 2;
    // Makes sure that the values chosen can tell the two layouts apart. With sources of 200 and
    // targets of 100, needed is 308 + 8 = 316 while equal halves take 408, so they would not fit
    // the view set up below.
    ASSERT_GT(2 * widest + 8, needed + 20) << "halves as wide as the widest value would not fit";

    // A view with room for the two sides' values side by side and no more.
    const int keys = view->columnWidth(DiffOutlineModel::statusColumn) + view->columnWidth(DiffOutlineModel::keyColumn);
    // The difference between controller and viewport is what surrounds the viewport; adding it to
    // the wanted width gives the viewport exactly that width. The assertion below catches a change
    // of these surroundings, such as a scroll bar appearing.
    controller.resize(controller.width() - view->viewport()->width() + keys + needed, 400);
    QCoreApplication::processEvents();
    ASSERT_EQ(view->viewport()->width(), keys + needed);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << "nothing scrolls sideways";
    // The rows measured before the resize still serve, as the width of a text does not depend on
    // the width of the view.
    expectEachSideWhole(controller, rows);
    // The header's "After" stands where the target values start.
    const int column = view->columnWidth(DiffOutlineModel::valueColumn);
    const double sourceWidth = view->sourceHalfWidth(column);
    const auto titles = DiffOutlineHeaderView::valueTitles(DiffOutlineHeaderView::Label::modified,
                                                           QRectF(0, 0, column, 20), Qt::LeftToRight, sourceWidth);
    ASSERT_EQ(titles.size(), 2u);
    // The same gap of 8 as between the values, so the title lines up with the column below it.
    EXPECT_EQ(titles[1].second.left(), sourceWidth + 8);
    EXPECT_LE(titles[0].second.right(), sourceWidth);
}

// In a view too narrow for the longest key and the values side by side, the key column gives way (its keys
// elided) and the values stay whole in sight: at the repository window's size on a 1280 × 800 screen the keys
// pushed the After values past the view's edge ("2026-12…", "3 value…") and they needed sideways scrolling.
TEST(DiffOutlineViewController, InANarrowViewTheKeysGiveWaySoTheValuesStayWholeInSight) {
    // lastChange exists only in the second version, so its long date widens the target side alone,
    // and the layer's name gives the key column a long key.
    constexpr auto before = R"({glyphname = a; layers = ({layerId = m; name = "Light Extra Condensed Display";
width = 600; shapes = ({closed = 1; nodes = ((275,700,l),(45,0,l),(65,0,l));});});})";
    constexpr auto after = R"({glyphname = a; lastChange = "2026-12-16 03:14:15 +0000";
layers = ({layerId = m; name = "Light Extra Condensed Display"; width = 617;
shapes = ({closed = 1; nodes = ((287.5,699.75,l),(57.5,-0.25,l),(77.5,-0.25,l));});});})";
    DiffOutlineViewController controller;
    // Starts wide, so that the full width of the keys can be read before the view is narrowed.
    presentGlyph(controller, before, after, 1200);
    auto* view = controller.outlineView();
    const auto rows = shownRowValues(controller);
    double sources = 0, targets = 0;
    for (const auto& row : rows) {
        sources = std::max(sources, row.indentation + row.source);
        targets = std::max(targets, row.indentation + row.target);
    }
    const int values = int(std::ceil(sources + 8 + targets)) + 6 + 2;
    const int status = view->columnWidth(DiffOutlineModel::statusColumn);
    const int keys = view->columnWidth(DiffOutlineModel::keyColumn);
    const int layerKey = view->fontMetrics().horizontalAdvance(QStringLiteral("Light Extra Condensed Display"));
    ASSERT_GE(keys, layerKey) << "a wide view shows every key whole";
    // Keeps the cases below distinct: with keys above 160, keys - 20 is still more than the 140 of
    // the much narrower one.
    ASSERT_GT(keys, 160);

    // A view width, given as the room left for the keys once the status column and the values have
    // theirs.
    struct Case {
        const char* name;
        int keyRoom; ///< what the view leaves the keys beside the values
    };
    // The view shrinks and then grows within one controller, so the last case also checks that the
    // keys win back their width after having been squeezed to 140.
    const Case cases[] = {{"a little short", keys - 20}, {"much too short", 140}, {"just enough", keys}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller.resize(controller.width() - view->viewport()->width() + status + c.keyRoom + values, 400);
        QCoreApplication::processEvents();
        ASSERT_EQ(view->viewport()->width(), status + c.keyRoom + values);
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << "nothing scrolls sideways";
        EXPECT_NEAR(view->columnWidth(DiffOutlineModel::keyColumn), c.keyRoom, 2) << "the keys take what is left";
        // The columns fill the viewport exactly: no strip stays empty at the right, and nothing
        // reaches past it.
        EXPECT_EQ(status + view->columnWidth(DiffOutlineModel::keyColumn) +
                      view->columnWidth(DiffOutlineModel::valueColumn),
                  view->viewport()->width());
        expectEachSideWhole(controller, rows);
    }
    // Wider again: the keys are whole once more.
    controller.resize(1200, 400);
    QCoreApplication::processEvents();
    // Compared exactly: the width the keys need must survive the narrowing and not be replaced by
    // the elided one.
    EXPECT_EQ(view->columnWidth(DiffOutlineModel::keyColumn), keys);
}

// Changed items open level by level while the shown rows stay few: a change of a whole font opens its upper levels
// only, since every shown row costs each layout and paint on the GUI thread.
TEST(DiffOutlineViewController, ChangedItemsOpenLevelByLevelWhileTheRowsStayFew) {
    // Builds count dictionaries with one value each. Comparing two different values changes every
    // one of them, so fully opened the outline has twice count rows: 6 for 3 keys, 800 for 400.
    const auto nested = [](int count, int value) {
        std::string text = "{";
        for (int key = 0; key < count; ++key) {
            text += "k" + std::to_string(key) + " = {v = " + std::to_string(value) + ";};";
        }
        return text + "}";
    };
    struct Case {
        const char* name;
        int keys;
        bool opened;
    };
    for (const auto& c : {Case{"a few changes", 3, true}, Case{"a change of every one of many", 400, false}}) {
        SCOPED_TRACE(c.name);
        Controller shown(plainTree(nested(c.keys, 1), nested(c.keys, 2)));
        // The first key stands for its whole level.
        EXPECT_EQ(shown.controller.outlineView()->isExpanded(shown.row("k0")), c.opened);
    }
}

TEST(DiffOutlineViewController, UnchangedRowsCannotBeSelectedAndChangedOnesCan) {
    // The first and the last element differ, and each change counts as a removal and an insertion.
    Controller shown(plainTree("(a, b, c, d, e)", "(x, b, c, d, y)"));
    // Without moves only the changed elements are rows: two removed and two inserted.
    EXPECT_EQ(shown.controller.model()->rowCount(), 4);
    const auto flags = shown.controller.model()->flags(shown.controller.model()->index(0, 0));
    EXPECT_TRUE(flags & Qt::ItemIsSelectable);
    EXPECT_FALSE(flags & Qt::ItemIsUserCheckable) << "no checkbox without a staging context";
}

TEST(DiffOutlineViewController, BreadcrumbFollowsTheSelection) {
    Controller shown(plainTree("{a = {x = 1; y = 1;}; b = {z = 1;};}", "{a = {x = 2; y = 2;}; b = {z = 2;};}"));
    auto* breadcrumb = shown.controller.breadcrumbControl();
    shown.select({"a/x"});
    EXPECT_EQ(breadcrumb->selectedItem(), testing::itemAt(shown.root, "a/x"));
    EXPECT_EQ(breadcrumb->terminalLabel(), std::nullopt);
    EXPECT_TRUE(shown.controller.actionButton()->isEnabled());

    // With several rows selected the breadcrumb shows the deepest item above them all, here a, and
    // the label says that the path ends in more than one.
    shown.select({"a/x", "a/y"});
    EXPECT_EQ(breadcrumb->selectedItem(), testing::itemAt(shown.root, "a"));
    EXPECT_EQ(breadcrumb->terminalLabel(), QStringLiteral("Multiple Selection"));

    // The common item is itself selected here, so the path ends at a real selection and needs no
    // label.
    shown.select({"a", "a/x"});
    EXPECT_EQ(breadcrumb->selectedItem(), testing::itemAt(shown.root, "a"));
    EXPECT_EQ(breadcrumb->terminalLabel(), std::nullopt);

    // The two rows share no ancestor but the root, which the breadcrumb does not give as an item.
    // The label still tells this state from an empty selection.
    shown.select({"a/x", "b/z"});
    EXPECT_EQ(breadcrumb->selectedItem(), nullptr) << "only the root is common";
    EXPECT_EQ(breadcrumb->terminalLabel(), QStringLiteral("Multiple Selection"));

    shown.select({});
    EXPECT_EQ(breadcrumb->selectedItem(), nullptr);
    EXPECT_FALSE(shown.controller.actionButton()->isEnabled());
}

TEST(DiffOutlineViewController, ChoosingACollapsedItemOpensItsParentsAndSelectsIt) {
    Controller shown(plainTree("{a = {b = {c = 1; d = 1;}; e = 1;};}", "{a = {b = {c = 2; d = 2;}; e = 2;};}"));
    auto* view = shown.controller.outlineView();
    // Hides the target beneath two closed levels, a and a/b, both of which have to open before it
    // can be selected.
    view->collapseAll();
    const auto target = testing::itemAt(shown.root, "a/b/d");
    ASSERT_TRUE(shown.controller.showItem(target));
    EXPECT_EQ(shown.controller.selectedItems(), std::vector<std::shared_ptr<DiffItem>>{target});
    EXPECT_EQ(shown.controller.breadcrumbControl()->selectedItem(), target);
}

TEST(DiffOutlineViewController, MenusOfferExpandingOnlyWhereThereIsSomethingToExpand) {
    Controller shown(plainTree("{a = {b = {c = 1;}; e = 1;};}", "{a = {b = {c = 2;}; e = 2;};}"));
    // Closes b but leaves a open, so among the entries of a there is one to expand and none to
    // collapse: e is a leaf.
    shown.controller.outlineView()->collapse(shown.row("a/b"));
    QMenu menu;
    shown.controller.fillMenu(menu, {testing::itemAt(shown.root, "a")});
    QStringList titles;
    for (auto* action : menu.actions()) {
        if (!action->isSeparator()) {
            // The sign after each title records whether the action is enabled, so one comparison
            // covers titles, order and state.
            titles << action->text() + (action->isEnabled() ? "+" : "-");
        }
    }
    EXPECT_EQ(titles, (QStringList{"Expand Entries+", "Collapse Entries-"})) << "no staging items without a context";

    // A row without children gets no actions at all, not disabled ones.
    QMenu leaf;
    shown.controller.fillMenu(leaf, {testing::itemAt(shown.root, "a/e")});
    EXPECT_TRUE(leaf.isEmpty());
}

TEST(DiffOutlineViewController, SelectingTheNextRowOnTheSameLevel) {
    Controller shown(plainTree("{a = {x = 1;}; b = 1;}", "{a = {x = 2;}; b = 2;}"));
    shown.select({"a"});
    // The argument is a direction, -1 for up and 1 for down. Row a is the first of its level, so
    // nothing lies above it.
    EXPECT_FALSE(shown.controller.canSelectNextRowOnSameLevel(-1));
    EXPECT_TRUE(shown.controller.canSelectNextRowOnSameLevel(1));
    // The step goes from a to b and passes over a/x, which belongs to a deeper level.
    shown.controller.selectNextRowOnSameLevelBelowSelectedRow();
    EXPECT_EQ(shown.controller.selectedItems(),
              std::vector<std::shared_ptr<DiffItem>>{testing::itemAt(shown.root, "b")});
}

} // namespace
} // namespace quorvel
