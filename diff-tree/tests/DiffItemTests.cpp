/*
 * Pins down the behaviour of the diff tree on small property lists: the printed lines, lookups by
 * path and move side, relations between items, reading one side's values, and building. Most tests
 * turn two texts into a tree with treeOf, pick items with at and compare their state or text. The
 * tests that start threads check two things: that staging state reads as unknown away from the
 * main thread unless the worker confines the tree to itself, and that children built on demand or
 * concurrently match an ordinary build.
 */
#include <gtest/gtest.h>

#include <thread>

#include "diff-tree/MainThread.hpp"
#include "diff-tree/RootReplacementDiffItem.hpp"
#include "diff-tree/tests/TreeTesting.hpp"
#include "foundation/CancellationError.hpp"

namespace quorvel::testing {
namespace {

TEST(DiffItemStatus, combining) {
    const std::vector<Status> added{Status::added, Status::added};
    const std::vector<Status> mixed{Status::added, Status::equal};
    // Like statuses keep their status and unlike ones give modified, so an added container with an
    // equal child no longer counts as added. With no status at all there is nothing to combine and
    // the result is empty.
    EXPECT_EQ(DiffItem::combining(Status::added, added), Status::added);
    EXPECT_EQ(DiffItem::combining(Status::added, mixed), Status::modified);
    EXPECT_EQ(DiffItem::combining(std::span<const Status>()), std::nullopt);
    EXPECT_EQ(DiffItem::combining(added), Status::added);
}

// MARK: Debug texts

struct DebugCase {
    const char* name;
    // A function and not a finished item, so that each tree is built when its test runs and not
    // while the table is being registered.
    std::function<std::shared_ptr<DiffItem>()> make;
    std::string text;
};

class DebugLines : public ::testing::TestWithParam<DebugCase> {};

TEST_P(DebugLines, describeStatusStagingMoveAndPath) {
    EXPECT_EQ(GetParam().make()->debugDescription(), GetParam().text);
}

// A line starts with the status, = for equal, * for modified, - for removed and + for added, then
// the staging mark in brackets and the path. A position reads source:target with a missing side
// left blank, so 1: was removed and :1 inserted. A single value stands in double brackets; a
// modified one shows the old and the new text in single brackets.
INSTANTIATE_TEST_SUITE_P(
    Table, DebugLines,
    ::testing::Values(
        DebugCase{"equalRoot", [] { return treeOf("a", "a"); }, "=[ ] <root> STRING [[a]]"},
        DebugCase{"changedString",
                  [] { return std::shared_ptr<DiffItem>(stringItem(Status::modified, {key("k")}, "x", "y")); },
                  "*[ ] \"k\" STRING [x] [y]"},
        DebugCase{"removedAndInsertedElements",
                  [] {
                      // The second dictionaries differ in both values and are aligned as a removal
                      // and an insertion, not as one modified element. Each half then lists its
                      // entries with its own status.
                      auto root = treeOf("(a, {p = 1;q = 2;})", "(a, {p = 3;q = 4;})");
                      return root;
                  },
                  "*[ ] <root> ARRAY\n  =[ ] 0:0 STRING [[a]]\n  -[ ] 1: DICTIONARY\n    -[ ] \"p\" STRING [[1]]\n    "
                  "-[ ] \"q\" STRING [[2]]\n  +[ ] :1 DICTIONARY\n    +[ ] \"p\" STRING [[3]]\n    +[ ] \"q\" "
                  "STRING [[4]]"},
        DebugCase{"fullPathOfADeepItem",
                  [] {
                      // The tree is released when this lambda returns. The leaf holds its own full
                      // path, so its line still begins with the key a.
                      auto root = treeOf("{a = {b = 1;};}", "{a = {b = 2;};}");
                      return at(root, {key("a"), key("b")});
                  },
                  "*[ ] \"a\" \"b\" STRING [1] [2]"},
        DebugCase{"moves", [] { return treeOf("(a, b)", "(b, a)"); },
                  "*[ ] <root> ARRAY\n  =[ ] MOVE(source) 0:1 STRING [[a]]\n  =[ ] 1:0 STRING [[b]]\n  =[ ] "
                  "MOVE(target) 0:1 STRING [[a]]"},
        DebugCase{"data",
                  [] {
                      // Data prints its byte counts and not its content: two bytes before, one
                      // after.
                      return std::shared_ptr<DiffItem>(DataDiffItem::make(Status::modified, ItemPath(), {1, 2}, {3}));
                  },
                  "*[ ] <root> DATA [#2] [#1]"},
        DebugCase{"dictionaryEntriesAscendingAndReplacementsSplit",
                  [] { return treeOf("{y = 1;x = a;}", "{y = 1;x = (b);}"); },
                  "*[ ] <root> DICTIONARY\n  -[ ] \"x\" STRING [[a]]\n\n  +[ ] \"x\" ARRAY\n    +[ ] :0 STRING "
                  "[[b]]\n  =[ ] \"y\" STRING [[1]]"},
        DebugCase{
            "rootReplacement", [] { return treeOf("a", "(b)"); },
            "*[ ] <root> REPLACEMENT\n  -[ ] <root> STRING [[a]]\n  +[ ] <root> ARRAY\n    +[ ] :0 STRING [[b]]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DebugLines, stagingSymbolsAndTheMainThread) {
    auto root = treeOf("{a = 1;b = 2;}", "{a = 3;b = 4;}");
    // One of two changes is staged, so the root shows the slash for partly staged and the leaf the
    // X for staged.
    at(root, {key("a")})->updateStagingState(true);
    EXPECT_EQ(root->description(), "*[/] <root>");
    EXPECT_EQ(at(root, {key("a")})->description(), "*[X] \"a\"");

    std::string offMain;
    // Joining at once keeps the two threads from using the tree at the same time, so the question
    // mark comes from the thread check alone.
    std::thread([&] { offMain = root->description(); }).join();
    EXPECT_EQ(offMain, "*[?] <root>");

    // A tree of a worker's own is staged and written there inside a confinement, which ends with its scope.
    std::string confined;
    std::string afterwards;
    std::thread([&] {
        auto own = treeOf("{a = 1;b = 2;}", "{a = 3;b = 4;}");
        {
            const MainThread::Confinement confinement;
            // Staging only b takes b = 4 from the target and leaves a = 1 from the source, which
            // also makes the root partly staged.
            own->stage(std::vector<DiffItem::Path>{{key("b")}}, false);
            confined = own->description() + " " + own->openStepPropertyList(DiffItem::CodingRepresentation::staged);
        }
        afterwards = own->description();
    }).join();
    EXPECT_EQ(confined, "*[/] <root> {a = 1;b = 4;}");
    EXPECT_EQ(afterwards, "*[?] <root>");

    {
        // This checker answers no even on the thread that passed before. The returned guard puts
        // the earlier checker back at the end of the block, which the last expectation depends on.
        const auto elsewhere = MainThread::installChecker([] { return false; });
        EXPECT_EQ(root->description(), "*[?] <root>");
    }
    EXPECT_EQ(root->description(), "*[/] <root>");
}

TEST(DebugLines, sharedPositionOfAMixedItem) {
    auto root = treeOf("(x, {p = 1;q = 2;}, y)", "(x, {p = 1;q = 2;}, y)");
    auto item = at(root, {shared(1, 1)});
    EXPECT_EQ(item->description(), "=[ ] 1:1");
    EXPECT_EQ(item->displayName(), "1:1");
    EXPECT_EQ(root->displayName(), "");
    EXPECT_EQ(root->rawKeyDescription(), std::nullopt);
    // The raw key comes without the quotes that the printed path puts around it; the root has no
    // last step and so gives nothing.
    EXPECT_EQ(at(item, {key("p")})->rawKeyDescription(), "p");
}

// MARK: Queries

TEST(Queries, itemAtFollowsKeysPositionsAndMoveSides) {
    // In l the element a moves from 0 to 2 while b and c keep their order. The entry r turns from
    // a string into an array, which makes it a replacement with two items under one path.
    auto root = treeOf("{l = (a, b, c);r = x;}", "{l = (b, c, a);r = (y);}");
    // An empty path finds the item it is asked of.
    EXPECT_EQ(root->item(std::span<const PropertyList::Diff::PathComponent>())->source(), root);
    EXPECT_FALSE(root->item(Path{shared(0, 0)})) << "a position step on a dictionary";
    EXPECT_FALSE(root->item(Path{key("l"), key("x")})) << "a key step on an array";
    EXPECT_FALSE(root->item(Path{key("l"), shared(0, 2)})) << "a stable step does not find a moved half";

    // Both halves of the moved element have the path 0:2, so the last step has to name the side as
    // well.
    const std::vector<DiffItem::QueryComponent> moved{DiffItem::QueryComponent::stable(key("l")),
                                                      DiffItem::QueryComponent::moved(shared(0, 2), DeltaSide::target)};
    auto half = root->nonReplacementItem(std::span<const DiffItem::QueryComponent>(moved));
    ASSERT_TRUE(half);
    EXPECT_EQ(half->moveSide(), DeltaSide::target);

    auto replaced = root->item(Path{key("r")});
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(replaced->isReplacement());
    EXPECT_EQ(replaced->source()->status(), Status::deleted);
    EXPECT_EQ(replaced->target()->status(), Status::added);
    // The same path finds a replacement above; this form gives nothing because there is no single
    // item to return.
    EXPECT_FALSE(root->nonReplacementItem(Path{key("r")}));
}

TEST(Queries, handlesTerminalsAndCommonAncestors) {
    auto root = treeOf("{a = {x = 1;y = 2;};b = 3;m = (p, q);}", "{a = {x = 5;y = 6;};b = 4;m = (q, p);}");
    auto a = at(root, {key("a")});
    auto ax = at(root, {key("a"), key("x")});
    auto ay = at(root, {key("a"), key("y")});
    auto b = at(root, {key("b")});

    // An item alone is its own answer, and an item that contains the others is the answer for them
    // too. The items ax and b share nothing below the root.
    EXPECT_EQ(DiffItem::lowestCommonAncestor({ax.get()}, std::nullopt), ax);
    EXPECT_EQ(DiffItem::lowestCommonAncestor({ax.get(), ay.get()}, std::nullopt), a);
    EXPECT_EQ(DiffItem::lowestCommonAncestor({a.get(), ax.get()}, std::nullopt), a);
    EXPECT_EQ(DiffItem::lowestCommonAncestor({ax.get(), b.get()}, std::nullopt), root);
    EXPECT_EQ(DiffItem::lowestCommonAncestor({root.get(), b.get()}, std::nullopt), root);

    // Selecting a already covers ax, so the descendant is dropped and no change is handled twice.
    EXPECT_EQ(root->containedHandleItems({a.get(), ax.get()}, std::nullopt), std::vector{a});

    auto m = at(root, {key("m")});
    EXPECT_EQ(m->changedTerminalItems(std::nullopt).size(), 2u) << "both halves of the moved element";
    // The swap of p and q is one moved element shown as two halves. Naming a side keeps one half,
    // so the move counts once.
    const auto targetSide = m->changedTerminalItems(DeltaSide::target);
    ASSERT_EQ(targetSide.size(), 1u);
    EXPECT_EQ(targetSide.front()->moveSide(), DeltaSide::target);
    auto sourceHalf = targetSide.front()->move()->counterpart;
    EXPECT_EQ(root->containedHandleItems({sourceHalf.get()}, DeltaSide::target), targetSide)
        << "a selected half stands for its counterpart on the exclusive side";

    EXPECT_TRUE(root->containsMultipleDistinctChanges());
    EXPECT_TRUE(a->containsMultipleDistinctChanges());
    EXPECT_FALSE(ax->containsMultipleDistinctChanges()) << "atomic";
    // An added dictionary is a single change, however many entries it brings, unlike the modified
    // a above with its two changed entries.
    auto added = treeOf("{}", "{n = {p = 1;q = 2;};}");
    EXPECT_FALSE(at(added, {key("n")})->containsMultipleDistinctChanges()) << "added";
}

TEST(Queries, parentsLevelsAndLifetimes) {
    auto root = treeOf("{a = {b = 1;};}", "{a = {b = 2;};}");
    auto leaf = at(root, {key("a"), key("b")});
    // Levels count the steps from the root: the root is 0, a is 1 and b is 2. The two parents are
    // a and the root.
    EXPECT_EQ(leaf->level(), 2u);
    EXPECT_EQ(leaf->parents().size(), 2u);
    EXPECT_TRUE(leaf->isDescendant(*root));
    EXPECT_FALSE(root->isDescendant(*root));
    EXPECT_EQ(leaf->root(), root);
    EXPECT_EQ(leaf->coreParent()->parent, at(root, {key("a")}));
    // This drops the last strong reference to the tree. The leaf does not keep its parents alive,
    // so afterwards it has none, while its own path stays whole.
    root.reset();
    EXPECT_TRUE(leaf->isRoot()) << "an item taken out of a released tree reads as a root";
    EXPECT_EQ(leaf->path(), (Path{key("a"), key("b")}));
}

TEST(Queries, symbolicPathReplacesALevelAndDropsTheNext) {
    auto root = treeOf("{p = ({name = A;value = (1);});}", "{p = ({name = A;value = (1);});}");
    auto element = at(root, {key("p"), shared(0, 0)});
    // The level counts from zero, so level 1 is the step 0:0, which now reads as the key A. The
    // step below it is dropped for descendants: p, 0:0, value, 0:0 becomes p, A, 0:0. The real
    // path stays as it was, and the debug line prints both.
    element->symbolicatePath(1, key("A"));
    auto inner = at(root, {key("p"), shared(0, 0), key("value"), shared(0, 0)});
    EXPECT_EQ(element->symbolicPath(), (Path{key("p"), key("A")}));
    EXPECT_EQ(inner->symbolicPath(), (Path{key("p"), key("A"), shared(0, 0)}));
    EXPECT_EQ(inner->debugDescription(),
              "=[ ] \"p\" 0:0 \"value\" 0:0 (\"p\" 0:0 \"value\" 0:0 -- \"p\" \"A\" 0:0) STRING [[1]]");
}

// MARK: Reading either side

TEST(ReadingSides, valuesElementsAndEntries) {
    auto string = stringItem(Status::modified, {}, "a", "b");
    EXPECT_EQ(string->stringValue(DeltaSide::source), ByteString("a"));
    EXPECT_EQ(string->stringValue(DeltaSide::target), ByteString("b"));
    // Asking an item for a value of another kind gives nothing and is not an error.
    EXPECT_FALSE(string->dataValue(DeltaSide::source));

    auto array = treeOf("(x, y)", "(x, z)");
    auto sideTexts = [&](DeltaSide side) {
        std::string text;
        // Held in a variable because the loop reads through it; a temporary dereferenced in the
        // loop header could be destroyed before the first pass.
        const auto elements = array->arrayElements(side);
        for (const auto& element : *elements) {
            text += element->stringValue(side)->str();
        }
        return text;
    };
    EXPECT_EQ(sideTexts(DeltaSide::source), "xy");
    EXPECT_EQ(sideTexts(DeltaSide::target), "xz");

    auto dictionary = treeOf("{a = 1;d = 2;}", "{a = 3;}");
    auto entries = dictionary->dictionaryValue(DeltaSide::target);
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->find("a", DeltaSide::target)->stringValue(DeltaSide::target), ByteString("3"));
    // The entry d was deleted, yet the lookup on the target side finds it and reads its old text
    // 2. A result here therefore does not prove that the entry exists on that side; the item's
    // status tells that.
    EXPECT_EQ(entries->find("d", DeltaSide::target)->stringValue(DeltaSide::target), ByteString("2"));
    EXPECT_FALSE(entries->find("missing", DeltaSide::source));
    EXPECT_FALSE(dictionary->arrayElements(DeltaSide::source));
}

// MARK: Building

TEST(Building, casesOfTheDifference) {
    auto equal = treeOf("{a = (1, 2);}", "{a = (1, 2);}");
    EXPECT_EQ(equal->status(), Status::equal);
    EXPECT_TRUE(equal->changedChildItems().isEmpty());
    EXPECT_EQ(at(equal, {key("a"), shared(1, 1)})->status(), Status::equal);
    // Written otherwise, the same value is a change that can be staged.
    auto reformatted = treeOf("{a = (1, 2);}", "{a = (1,2);}");
    EXPECT_EQ(reformatted->status(), Status::modified);
    EXPECT_FALSE(reformatted->changedChildItems().isEmpty());

    // A dictionary and an array cannot be one modified item, so the root becomes a replacement
    // that is the parent of a deleted tree and an added one.
    auto rootReplacement = std::dynamic_pointer_cast<RootReplacementDiffItem>(treeOf("{a = 1;}", "(1)"));
    ASSERT_TRUE(rootReplacement);
    EXPECT_EQ(rootReplacement->source()->status(), Status::deleted);
    EXPECT_TRUE(rootReplacement->source()->asDictionary());
    EXPECT_EQ(rootReplacement->target()->status(), Status::added);
    EXPECT_TRUE(rootReplacement->target()->asArray());
    EXPECT_EQ(rootReplacement->source()->parent(), rootReplacement);

    auto string = treeOf("a", "b");
    EXPECT_TRUE(string->asString());
    EXPECT_EQ(string->status(), Status::modified);

    auto added = treeOf("{}", "{n = (p, q);}");
    // Elements of an added array have only a target position and those of a deleted array only a
    // source position, so the lookups must use one-sided steps.
    EXPECT_EQ(at(added, {key("n"), targetIndex(1)})->status(), Status::added);
    auto deleted = treeOf("{n = (p, q);}", "{}");
    EXPECT_EQ(at(deleted, {key("n"), sourceIndex(1)})->status(), Status::deleted);

    auto moved = treeOf("(a, b)", "(b, a)")->asArray();
    EXPECT_TRUE(moved->containsMoves());
    EXPECT_EQ(moved->status(), Status::modified);
    auto halves = moved->changedChildItems().toVector();
    ASSERT_EQ(halves.size(), 2u);
    // The halves refer to each other and share one path, so code that needs the other half has to
    // follow the counterpart and not the path.
    EXPECT_EQ(halves[0]->move()->counterpart, halves[1]);
    EXPECT_EQ(halves[1]->move()->counterpart, halves[0]);
    EXPECT_EQ(halves[0]->path(), halves[1]->path());
}

TEST(Building, unchangedContainersBuildTheirChildrenOnceWhenFirstAskedFor) {
    // An unchanged dictionary large enough for a key index, holding an unchanged array, beside a change.
    std::string entries;
    // The letters a to p make 16 entries, and list is the 17th, which is the count expected below.
    for (char c = 'a'; c <= 'p'; ++c) {
        entries += std::string(1, c) + " = " + std::string(1, c) + ";";
    }
    const std::string same = "u = {" + entries + "list = (1, {x = 2;});};";
    auto root = treeOf("{" + same + "v = 1;}", "{" + same + "v = 2;}");
    auto unchanged = at(root, {key("u")})->asDictionary();
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(unchanged->status(), Status::equal);

    // Threads asking at once all get the same children, each adopted by its container.
    std::vector<std::shared_ptr<DiffItem>> seen(4);
    std::vector<std::thread> threads;
    // Each thread writes to a slot of its own and the vector is never resized meanwhile, so the
    // results need no lock; they are read after every thread has been joined.
    for (auto& slot : seen) {
        threads.emplace_back([&slot, unchanged] { slot = unchanged->find("list", DeltaSide::target); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(seen[0]);
    for (const auto& item : seen) {
        EXPECT_EQ(item, seen[0]);
    }
    EXPECT_EQ(unchanged->elements().size(), 17u);
    EXPECT_EQ(seen[0]->parent(), unchanged);
    EXPECT_EQ(unchanged->parent(), root);
    // Goes on through list and its second element, so that containers nested in an unchanged
    // container are reached too, with their statuses, values and parents set.
    auto inner = at(root, {key("u"), key("list"), shared(1, 1), key("x")});
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->status(), Status::equal);
    EXPECT_EQ(inner->stringValue(DeltaSide::source), ByteString("2"));
    EXPECT_EQ(inner->parent()->parent(), seen[0]);
    EXPECT_EQ(unchanged->find("p", DeltaSide::source)->stringValue(DeltaSide::source), ByteString("p"));
    EXPECT_EQ(write(*root, Rep::source), "{" + same + "v = 1;}");
    EXPECT_EQ(write(*root, Rep::target), "{" + same + "v = 2;}");

    // Unbuilt children are built as the eager build would have built them.
    auto fresh = treeOf("{" + same + "v = 1;}", "{" + same + "v = 2;}");
    // Printing walks the whole tree, so fresh gets its children here, whereas root already built
    // some during the lookups above. Equal texts show that the order of building leaves no trace.
    EXPECT_EQ(fresh->debugDescription(), root->debugDescription());
    EXPECT_NE(fresh->debugDescription().find("\"x\" STRING [[2]]"), std::string::npos);
}

TEST(Building, concurrentBuildGivesTheSameTree) {
    auto diff = std::make_shared<const PropertyList::Diff>(diffOf("{a = (1, 2);b = x;}", "{a = (2, 1, 3);c = y;}"));
    auto root = DiffItem::createConcurrent(diff, DiffItem::Context::empty()).get();
    // The ordinary build of the same diff is the yardstick, since a and its moved elements, the
    // removed b and the added c all have to come out alike.
    EXPECT_EQ(root->debugDescription(), DiffItem::create(*diff)->debugDescription());
    EXPECT_EQ(write(*root, Rep::target), "{a = (2, 1, 3);c = y;}");
    std::stop_source stop;
    // The stop is requested before the build begins, so the expected error does not depend on how
    // far a running build gets.
    stop.request_stop();
    EXPECT_THROW(DiffItem::createConcurrent(diff, DiffItem::Context::empty(), stop.get_token()).get(),
                 CancellationError);
}

TEST(Building, transformersReplaceChangedItemsOnly) {
    // The transformer returns the item it was given, so the trees stay as they are and the count
    // alone tells how often it ran. The context refers to this variable, which must therefore
    // outlive every build that uses it.
    int calls = 0;
    DiffItem::Context context(
        PathMapping<PropertyList::Diff::PathComponent, DiffItem::Transformer>{
            {PathMapping<PropertyList::Diff::PathComponent, DiffItem::Transformer>::Key::any(),
             PathMapping<PropertyList::Diff::PathComponent, DiffItem::Transformer>::Router::match(
                 [&calls](std::shared_ptr<DiffItem> item, const DiffUserInfo&) {
                     ++calls;
                     return item;
                 })}},
        true, DiffUserInfo());
    treeOf("(a, b, c)", "(c, b, a)", context);
    EXPECT_EQ(calls, 0) << "moved but otherwise equal elements count as unchanged";
    treeOf("(a, b)", "(a, c)", context);
    EXPECT_EQ(calls, 2) << "the removed and the inserted element";
}

} // namespace
} // namespace quorvel::testing
