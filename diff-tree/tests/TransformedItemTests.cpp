/*
 * Checks items that wrap other items: a pair around a dictionary with a name and a value entry,
 * and a compound that carries one extra value for each side. Pairs arise either while a tree is
 * built, through a context that maps a transformer onto array elements, or by calling make on a
 * dictionary item. The tests look at names, symbolic paths and parents through the wrapper, then
 * stage through it. The texts written with and without wrappers are compared, since wrapping must
 * not show in them.
 */
#include <gtest/gtest.h>

#include "diff-tree/CompoundDiffItem.hpp"
#include "diff-tree/KeyValuePairDiffItem.hpp"
#include "diff-tree/tests/TreeTesting.hpp"

namespace quorvel::testing {
namespace {

using Mapping = PathMapping<PropertyList::Diff::PathComponent, DiffItem::Transformer>;

// Pairs every dictionary element of the array under "params" by its "name" and "value" entries.
DiffItem::Context pairingContext() {
    // The strings a and b in the tests' arrays are no dictionaries and pass through as they are;
    // so would a dictionary that make refuses.
    DiffItem::Transformer pair = [](std::shared_ptr<DiffItem> item, const DiffUserInfo&) -> std::shared_ptr<DiffItem> {
        if (auto dictionary = item->asDictionary()) {
            if (auto paired = KeyValuePairDiffItem::make(dictionary, "name", "value")) {
                return paired;
            }
        }
        return item;
    };
    return DiffItem::Context(Mapping{{"params", Mapping::Router{{Mapping::Key::any(), Mapping::Router::match(pair)}}}},
                             true, DiffUserInfo());
}

TEST(KeyValuePairs, pairNameValueDictionariesAndSymbolicatePaths) {
    const auto source = "{params = (a, b, {name = Foo;value = 3;}, {name = Bar;value = (1, 2);});}";
    const auto target = "{params = (a, b, {name = Foo;value = 4;}, {name = Bar;value = (1, 5);});}";
    auto root = treeOf(source, target, pairingContext());
    auto params = at(root, {key("params")})->asArray();
    ASSERT_TRUE(params);
    std::vector<std::shared_ptr<KeyValuePairDiffItem>> pairs;
    for (const auto& child : params->changedChildItems()) {
        if (auto pair = std::dynamic_pointer_cast<KeyValuePairDiffItem>(child)) {
            pairs.push_back(pair);
        }
    }
    // Two edited elements with two halves each make four pairs. The source halves come first, so
    // pairs[0] is the old Foo and pairs[1] the old Bar.
    ASSERT_EQ(pairs.size(), 4u) << "removed and inserted halves of both changed elements";
    auto foo = pairs[0];
    EXPECT_EQ(foo->displayName(), "Foo");
    EXPECT_EQ(foo->rawKeyDescription(), "Foo");
    // Foo holds a string and counts as atomic; Bar, further down, holds an array and does not.
    EXPECT_TRUE(foo->isAtomic());
    EXPECT_EQ(foo->asItem<DictionaryDiffItem>(), foo->dictionary());
    // The name takes the place of the element's index: Foo is element 2 of the array, yet its path
    // ends in Foo.
    EXPECT_EQ(foo->symbolicPath(), (Path{key("params"), key("Foo")}));
    // The value answers with the pair's own path, without a further "value" component, while the
    // key item has no symbolic path.
    EXPECT_EQ(foo->valueItem()->symbolicPath(), (Path{key("params"), key("Foo")}));
    EXPECT_EQ(foo->keyItem()->hasSymbolicPath(), false);
    // The pair sits between the array and the dictionary, so the dictionary's parent is the pair
    // and the pair's own parent is the array.
    EXPECT_EQ(foo->dictionary()->parent(), foo);
    EXPECT_EQ(foo->coreParent()->parent, params);

    auto bar = pairs[1]; // removals come before insertions
    EXPECT_FALSE(bar->isAtomic());
    // The value goes from (1, 2) to (1, 5), so items()[1] is the removed 2, found at source index
    // 1 below Bar.
    auto inner = bar->dictionary()->find("value", DeltaSide::source)->asArray()->items()[1];
    EXPECT_EQ(inner->symbolicPath(), (Path{key("params"), key("Bar"), sourceIndex(1)}));

    // A dictionary read through the pair answers its entries.
    EXPECT_EQ(foo->dictionaryValue(DeltaSide::target)->find("name", DeltaSide::target)->stringValue(DeltaSide::target),
              ByteString("Foo"));

    // Wrappers never change the text.
    for (const auto rep : {Rep::source, Rep::target, Rep::staged, Rep::unstaged}) {
        EXPECT_EQ(write(*root, rep), write(*treeOf(source, target), rep));
    }
    pairs[1]->updateStagingState(true);
    EXPECT_TRUE(pairs[1]->dictionary()->isStaged());
    auto plain = treeOf(source, target);
    // Paths staged in the wrapped tree must also work in a tree without wrappers and lead to the
    // same staged text.
    plain->stage(root->stagedPaths());
    EXPECT_EQ(write(*root, Rep::staged), write(*plain, Rep::staged));
}

TEST(KeyValuePairs, refuseOtherShapes) {
    // The shapes have an entry too many, a name that is a dictionary, and no value. Each text is
    // compared with itself, so the refusal comes from the shape and not from a change.
    const auto shapes = {"{name = Foo;value = 3;extra = 1;}", "{name = {x = 1;};value = 3;}", "{name = Foo;}"};
    for (const auto* text : shapes) {
        auto root = treeOf(text, text)->asDictionary();
        EXPECT_FALSE(KeyValuePairDiffItem::make(root, "name", "value")) << text;
    }
    // A value that turns from a string into an array is held as two halves, which gives the pair
    // no single value item.
    auto replaced = treeOf("{name = Foo;value = 3;}", "{name = Foo;value = (3);}")->asDictionary();
    EXPECT_FALSE(KeyValuePairDiffItem::make(replaced, "name", "value"));
    auto renamed = treeOf("{name = Foo;value = 3;}", "{name = Bar;value = 3;}")->asDictionary();
    auto pair = KeyValuePairDiffItem::make(renamed, "name", "value");
    ASSERT_TRUE(pair);
    // When the name itself changes, from Foo to Bar here, the pair shows the target's name.
    EXPECT_EQ(pair->displayName(), "Bar");
}

TEST(CompoundItems, wrapWithoutChangingTextOrChildren) {
    auto array = treeOf("(1, 2)", "(1, 3)");
    auto compound = CompoundDiffItem::make(array, std::string("1,2"), std::string("1,3"));
    EXPECT_EQ(*compound->source<std::string>(), "1,2");
    // The stored values are strings; asking for another type gives null instead of a conversion.
    EXPECT_EQ(compound->target<int>(), nullptr);
    EXPECT_TRUE(compound->isAtomic());
    EXPECT_EQ(compound->changedChildItems().toVector(), std::vector{array});
    EXPECT_EQ(compound->asArray(), array);
    std::string indented;
    const auto arrayText = array->debugDescription(false);
    // Puts a line feed and two blanks before each line, so "a\nb" becomes "\n  a\n  b". After the
    // last line find gives npos, min cuts that to the size, and start moves past the end.
    for (std::size_t start = 0; start < arrayText.size();) {
        const auto end = std::min(arrayText.find('\n', start), arrayText.size());
        indented += "\n  " + arrayText.substr(start, end - start);
        start = end + 1;
    }
    EXPECT_EQ(compound->debugDescription(), "*[ ] <root> COMPOUND" + indented);
    for (const auto rep : {Rep::source, Rep::target, Rep::staged, Rep::unstaged}) {
        EXPECT_EQ(write(*compound, rep), write(*array, rep));
    }
    auto unchanged = treeOf("(1, 2)", "(1, 2)");
    // A wrapped item that is unchanged must not be listed as a changed child.
    EXPECT_TRUE(CompoundDiffItem::make(unchanged, 0, 0)->changedChildItems().isEmpty());
}

} // namespace
} // namespace quorvel::testing
