/*
 * Checks the text that items write as source, target, staged and unstaged version. It starts with
 * strings, data, arrays and dictionaries made by hand, where options and key orders can be set
 * freely, and goes on to trees built from two parsed texts. The tree tests rest on one rule: with
 * nothing staged, the staged text is the source and the unstaged text the target, and staging
 * everything swaps the two. Between these ends, staging single items must change just their part
 * of the text. The last tests cover formatting differences, repeated keys and dictionaries that
 * were read in part and must refuse to be written.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "diff-tree/RootReplacementDiffItem.hpp"
#include "diff-tree/tests/TreeTesting.hpp"

namespace quorvel::testing {
namespace {

using Options = PropertyList::StringOptions;

// MARK: Strings and data

struct StringCase {
    // Becomes the name of the test, so it must be unique within the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::string text;
    // Cast to Options bit for bit. For example, 0 writes a tab as it is between quotes, while 16
    // writes it as \011.
    std::uint8_t options;
    /// Empty: whatever the property-list writer makes of it (carriage returns are its to decide).
    std::string written;
};

class StringWriting : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringWriting, writesTheBodyByItsOptions) {
    const auto& c = GetParam();
    // Both sides get the same text and options, so the source and the staged version have to
    // agree.
    auto item = StringDiffItem::make(Status::equal, ItemPath(), ByteString(c.text), ByteString(c.text),
                                     Delta<Options>::transition(Options(c.options), Options(c.options)));
    // The property-list writer sets the expected bytes for each row, so the item's writer is held
    // to it even where the table gives no text.
    const auto writer = PropertyList(ByteString(c.text), Options(c.options)).encoded();
    EXPECT_EQ(write(*item, Rep::source), writer) << "the same bytes as the property-list writer";
    EXPECT_EQ(write(*item, Rep::staged), writer);
    // An empty field cannot be mistaken for a real expectation, because even the empty string is
    // written as two quotes.
    if (!c.written.empty()) {
        EXPECT_EQ(writer, c.written);
    }
}

// With option 1 the word abc stays bare, but a blank, an empty string and the two non-ASCII bytes
// still bring quotes.
INSTANTIATE_TEST_SUITE_P(
    Table, StringWriting,
    ::testing::Values(StringCase{"bare", "abc", 1, "abc"}, StringCase{"blankNeedsQuotes", "a b", 1, "\"a b\""},
                      StringCase{"emptyUnquoted", "", 1, "\"\""}, StringCase{"emptyQuoted", "", 0, "\"\""},
                      StringCase{"crlfNamed", "a\r\nb", 2, ""}, StringCase{"crlfUnescaped", "a\r\nb", 0, ""},
                      StringCase{"twoCarriageReturnsOctal", "\r\rx", 8, ""},
                      StringCase{"trailingCarriageReturnLiteral", "a\r", 4, ""},
                      StringCase{"tabRaw", "a\tb", 0, "\"a\tb\""}, StringCase{"tabOctal", "a\tb", 16, "\"a\\011b\""},
                      StringCase{"quoteAndBackslash", "a\"b\\c", 0, "\"a\\\"b\\\\c\""},
                      StringCase{"nonASCIIQuoted", "\xC3\xA9", 1, "\"\xC3\xA9\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValueWriting, stringSidesFollowTheItemsOwnStagingState) {
    // The sides differ in their options as well as in their text: abc is to be bare and xyz
    // quoted. The result thus shows whether text and options were taken from the same side.
    auto item = StringDiffItem::make(Status::modified, ItemPath(std::vector{key("k")}), ByteString("abc"),
                                     ByteString("xyz"), Delta<Options>::transition(Options::unquoted, Options()));
    EXPECT_EQ(write(*item, Rep::source), "abc");
    EXPECT_EQ(write(*item, Rep::target), "\"xyz\"");
    EXPECT_EQ(write(*item, Rep::staged), "abc");
    EXPECT_EQ(write(*item, Rep::unstaged), "\"xyz\"");
    // Staging swaps the two versions, and the quotes go along with xyz.
    item->updateStagingState(true);
    EXPECT_EQ(write(*item, Rep::staged), "\"xyz\"");
    EXPECT_EQ(write(*item, Rep::unstaged), "abc");
}

TEST(ValueWriting, dataIsLowerCaseHexadecimal) {
    // Each byte takes two digits, so 0x00 gives 00 and not 0, and no blanks stand between the
    // bytes.
    auto item = DataDiffItem::make(Status::equal, ItemPath(), {0x00, 0xAB, 0xFF}, {0x00, 0xAB, 0xFF});
    EXPECT_EQ(write(*item, Rep::target), "<00abff>");
    auto empty = DataDiffItem::make(Status::equal, ItemPath(), {}, {});
    EXPECT_EQ(write(*empty, Rep::source), "<>");
}

TEST(ValueWriting, terminatingLineFeedIsExactlyOne) {
    auto item = stringItem(Status::equal, {}, "a", "a");
    DiffItem::OpenStepWriteOptions options{DiffItem::OpenStepWriteOptions::includeTerminatingLineFeed};
    // The line feed comes only on request: the same item without the option ends right after its
    // value.
    EXPECT_EQ(item->openStepPropertyList(Rep::staged, options), "a\n");
    EXPECT_EQ(item->openStepPropertyList(Rep::staged), "a");
}

// MARK: Arrays

TEST(ArrayWriting, layoutFollowsTheOptionsOfTheCodingSide) {
    using ArrayOptions = PropertyList::ArrayOptions;
    ArrayDiffItem::Items items{stringItem(Status::equal, {shared(0, 0)}, "A", "A"),
                               stringItem(Status::equal, {shared(1, 1)}, "B", "B")};
    // The two sides get different layouts, so the same two items must come out on one line for the
    // source, and on a line each with a comma after B for the target.
    auto array = ArrayDiffItem::make(
        Status::equal, ItemPath(), items, false,
        Delta<ArrayOptions>::transition(ArrayOptions::spaceSeparator,
                                        ArrayOptions::breakElementsOntoLines | ArrayOptions::trailingComma));
    EXPECT_EQ(write(*array, Rep::target), "(\nA,\nB,\n)");
    EXPECT_EQ(write(*array, Rep::source), "(A, B)");

    // Without elements the line break still stands between the parentheses, while the trailing
    // comma has nothing to follow and is left out.
    auto empty = ArrayDiffItem::make(
        Status::equal, ItemPath(), {}, false,
        Delta<ArrayOptions>::transition(ArrayOptions::breakElementsOntoLines, ArrayOptions::trailingComma));
    EXPECT_EQ(write(*empty, Rep::source), "(\n)");
    EXPECT_EQ(write(*empty, Rep::target), "()");
}

// MARK: Dictionaries and their key orders

struct Entry {
    // Both texts are filled in whatever the status. For a deleted or an added entry, the version
    // that lacks the key leaves the whole entry out, so one text goes unused.
    std::string key;
    Status status;
    std::string source;
    std::string target;
};

using Order = DictionaryDiffItem::Order;

std::shared_ptr<DictionaryDiffItem> dictionaryOf(const std::vector<Entry>& entries, Delta<Order> order) {
    DictionaryDiffItem::Elements elements;
    bool changed = false;
    for (const auto& entry : entries) {
        // Entries are stored in the order given and not sorted here, so an ascending result must
        // come from the writer. Each is a single item, not a pair of replaced halves.
        elements.emplace_back(
            PropertyList::Key(entry.key, PropertyList::StringOptions::unquoted),
            DictionaryDiffItem::Value::single(stringItem(entry.status, {key(entry.key)}, entry.source, entry.target)));
        // One entry that is not equal makes the dictionary modified, so the status of the
        // hand-made container agrees with its entries.
        changed = changed || entry.status != Status::equal;
    }
    return DictionaryDiffItem::make(changed ? Status::modified : Status::equal, ItemPath(), std::move(elements),
                                    std::move(order), Delta<PropertyList::DictionaryOptions>::transition({}, {}));
}

std::vector<ByteString> keys(std::initializer_list<const char*> texts) {
    std::vector<ByteString> result;
    for (const auto* text : texts) {
        result.emplace_back(text);
    }
    return result;
}

struct OrderCase {
    const char* name;
    std::vector<Entry> entries;
    // An order can be known for both sides, be nullopt on a side, or be a one-sided delta that has
    // no target part. The rows treat these as different cases.
    Delta<Order> order;
    std::vector<std::string> staged; // keys whose items are staged
    // The source and target texts are checked after the staging too, as staging must not alter
    // them.
    std::string source;
    std::string target;
    std::string stagedText;
};

class KeyOrderMerge : public ::testing::TestWithParam<OrderCase> {};

TEST_P(KeyOrderMerge, writesEachVersionInItsOrder) {
    const auto& c = GetParam();
    auto dictionary = dictionaryOf(c.entries, c.order);
    for (const auto& name : c.staged) {
        // Looking up by the source side must find added keys such as w as well, since the entry
        // holds one item for both sides.
        dictionary->find(name, DeltaSide::source)->updateStagingState(true);
    }
    // Staging all changes would stage the dictionary itself, and the staged text would simply be
    // the target. The rows stop short of that, so the text is a merge of both versions.
    ASSERT_FALSE(dictionary->isStaged());
    EXPECT_EQ(write(*dictionary, Rep::source), c.source);
    EXPECT_EQ(write(*dictionary, Rep::target), c.target);
    EXPECT_EQ(write(*dictionary, Rep::staged), c.stagedText);
}

// In the second row y is staged away, w takes its target place after z, and z keeps 3 because its
// change is unstaged: {x = 1;z = 3;w = 5;}. Where only the source order is known, the target is
// written ascending, and a staged new key goes after the ordered ones. A one-sided order also
// serves the target: c, b, a gives b, a there. Keys that no order names follow in ascending bytes,
// with B before a.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyOrderMerge,
    ::testing::Values(
        OrderCase{"bothOrdersNothingStaged",
                  {{"x", Status::equal, "1", "1"},
                   {"y", Status::deleted, "2", "2"},
                   {"z", Status::modified, "3", "4"},
                   {"w", Status::added, "5", "5"}},
                  Delta<Order>::transition(keys({"x", "y", "z"}), keys({"x", "z", "w"})),
                  {},
                  "{x = 1;y = 2;z = 3;}",
                  "{x = 1;z = 4;w = 5;}",
                  "{x = 1;y = 2;z = 3;}"},
        OrderCase{"bothOrdersDeletionAndAdditionStaged",
                  {{"x", Status::equal, "1", "1"},
                   {"y", Status::deleted, "2", "2"},
                   {"z", Status::modified, "3", "4"},
                   {"w", Status::added, "5", "5"}},
                  Delta<Order>::transition(keys({"x", "y", "z"}), keys({"x", "z", "w"})),
                  {"y", "w"},
                  "{x = 1;y = 2;z = 3;}",
                  "{x = 1;z = 4;w = 5;}",
                  "{x = 1;z = 3;w = 5;}"},
        OrderCase{"movedKeyKeepsTheSourcePlaceWhileUnstaged",
                  {{"x", Status::equal, "1", "1"}, {"y", Status::equal, "2", "2"}, {"z", Status::equal, "3", "3"}},
                  Delta<Order>::transition(keys({"x", "y", "z"}), keys({"z", "x", "y"})),
                  {},
                  "{x = 1;y = 2;z = 3;}",
                  "{z = 3;x = 1;y = 2;}",
                  "{x = 1;y = 2;z = 3;}"},
        OrderCase{"onlySourceOrderRecorded",
                  {{"x", Status::modified, "1", "9"}, {"y", Status::equal, "2", "2"}, {"z", Status::added, "3", "3"}},
                  Delta<Order>::transition(keys({"y", "x"}), std::nullopt),
                  {"z"},
                  "{y = 2;x = 1;}",
                  "{x = 9;y = 2;z = 3;}",
                  "{y = 2;x = 1;z = 3;}"},
        OrderCase{"noOrderIsAscendingBytes",
                  {{"b", Status::equal, "1", "1"}, {"a", Status::equal, "2", "2"}, {"B", Status::equal, "3", "3"}},
                  Delta<Order>::transition(std::nullopt, std::nullopt),
                  {},
                  "{B = 3;a = 2;b = 1;}",
                  "{B = 3;a = 2;b = 1;}",
                  "{B = 3;a = 2;b = 1;}"},
        OrderCase{"oneSidedOrderServesBothSides",
                  {{"a", Status::equal, "1", "1"}, {"c", Status::deleted, "2", "2"}, {"b", Status::added, "3", "3"}},
                  Delta<Order>::source(keys({"c", "b", "a"})),
                  {"b"},
                  "{c = 2;a = 1;}",
                  "{b = 3;a = 1;}",
                  "{c = 2;b = 3;a = 1;}"},
        OrderCase{"keysNoOrderNamesAreKeptAscending",
                  {{"a", Status::equal, "1", "1"}, {"q", Status::equal, "2", "2"}, {"p", Status::equal, "3", "3"}},
                  Delta<Order>::transition(keys({"q"}), keys({"q"})),
                  {},
                  "{q = 2;a = 1;p = 3;}",
                  "{q = 2;a = 1;p = 3;}",
                  "{q = 2;a = 1;p = 3;}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DictionaryWriting, lineBreaksFollowTheOptions) {
    using DictionaryOptions = PropertyList::DictionaryOptions;
    // With no entries, the option alone decides whether a line feed stands between the braces.
    auto broken = DictionaryDiffItem::make(
        Status::equal, ItemPath(), {}, Delta<Order>::transition(std::nullopt, std::nullopt),
        Delta<DictionaryOptions>::transition(DictionaryOptions::breakElementsOntoLines, DictionaryOptions()));
    EXPECT_EQ(write(*broken, Rep::source), "{\n}");
    EXPECT_EQ(write(*broken, Rep::target), "{}");
}

// MARK: Whole trees

/// A font-like dictionary of `count` glyphs with nested values; the glyphs at `changed` get another point, and
/// `added` appends a glyph. Many unchanged glyphs beside a few changes are what a font's staged text is made of.
std::string glyphList(int count, const std::vector<int>& changed, bool added) {
    std::string text = "{g = (";
    for (int i = 0; i < count; ++i) {
        // Positions in changed that are not below count have no effect.
        const bool changes = std::find(changed.begin(), changed.end(), i) != changed.end();
        // A changed glyph at 1 reads {n = g1;p = ({x = 1;}, {x = 0;});}, an unchanged one has the
        // first point alone.
        text += (i > 0 ? ", " : "") + std::string("{n = g") + std::to_string(i) + ";p = ({x = " + std::to_string(i) +
                ";}" + (changes ? ", {x = 0;}" : "") + ");}";
    }
    // The added glyph begins with a comma, so count must be at least 1 when added is true. The k
    // entry stays the same, which leaves unchanged nested values after the list.
    return text + (added ? ", {n = new;}" : "") + ");k = {a = (1);b = {c = 2;};};}";
}

struct TreeCase {
    const char* name;
    std::string source;
    std::string target;
};

class WholeTreeWriting : public ::testing::TestWithParam<TreeCase> {};

TEST_P(WholeTreeWriting, extremesGiveTheSidesByteForByte) {
    const auto& c = GetParam();
    // The expected text is the decoded value encoded again, not the row's own text, so rows may be
    // written loosely.
    const auto source = PropertyList::decode(c.source).encoded();
    const auto target = PropertyList::decode(c.target).encoded();
    auto root = treeOf(c.source, c.target);
    EXPECT_EQ(write(*root, Rep::source), source);
    EXPECT_EQ(write(*root, Rep::target), target);
    EXPECT_EQ(write(*root, Rep::staged), source) << "nothing staged";
    EXPECT_EQ(write(*root, Rep::unstaged), target) << "nothing staged";
    // Staging the root reaches everything below it, and from here the staged and unstaged texts
    // trade places.
    root->updateStagingState(true);
    // Sides that differ only in formatting differ all the same: staging everything gives the target's text.
    EXPECT_EQ(root->isChange(), source != target);
    EXPECT_EQ(write(*root, Rep::staged), target) << "everything staged";
    EXPECT_EQ(write(*root, Rep::unstaged), source) << "everything staged";
    // Going back must restore the first texts exactly, so staging may leave no trace in the tree.
    root->updateStagingState(false);
    EXPECT_EQ(write(*root, Rep::staged), source) << "everything unstaged again";
    EXPECT_EQ(write(*root, Rep::unstaged), target) << "everything unstaged again";
}

TEST_P(WholeTreeWriting, unchangedValuesEncodedApartLandWhereOneThreadWritesThem) {
    const auto& c = GetParam();
    auto root = treeOf(c.source, c.target);
    // Makes the writer encode in order on the calling thread. Its text is the reference for the
    // default way of writing, where unchanged values may be encoded apart and must still land in
    // their places.
    const DiffItem::OpenStepWriteOptions inOrder{DiffItem::OpenStepWriteOptions::encodeOnCallingThread};
    // Reads the tree as it is staged at the time of the call, so the same check serves all three
    // stagings below.
    const auto expectSameTexts = [&](const char* staging) {
        SCOPED_TRACE(staging);
        for (const auto representation : {Rep::source, Rep::target, Rep::staged, Rep::unstaged}) {
            EXPECT_EQ(write(*root, representation), root->openStepPropertyList(representation, inOrder))
                << toString(representation);
        }
    };
    expectSameTexts("nothing staged");
    // Listed once before anything is staged; the loop then takes positions 0, 2, 4 and so on. That
    // leaves staged and unstaged changes next to each other among the unchanged values.
    const auto changes = root->changedTerminalItems(DeltaSide::target);
    for (std::size_t i = 0; i < changes.size(); i += 2) {
        changes[i]->updateStagingState(true);
    }
    expectSameTexts("every second change staged");
    root->updateStagingState(true);
    expectSameTexts("everything staged");
}

// Several rows hold the same values in another form, such as an octal against a raw line feed, and
// must still count as changes. The two glyph rows differ in size: 6 glyphs with 2 changed, and 60
// with changes at the first, the last, two neighbours and one between, each with a glyph added.
// The rows with repeated keys need both occurrences written back.
INSTANTIATE_TEST_SUITE_P(
    Table, WholeTreeWriting,
    ::testing::Values(TreeCase{"equal", "{a = 1;\nb = (x, y);}", "{a = 1;\nb = (x, y);}"},
                      TreeCase{"formattingAlone", "{a = 1;\nb = (x, y);}", "{b = (x,y);\na = \"1\";}"},
                      TreeCase{"quotedAgainstBare", "\".\"", "."},
                      TreeCase{"octalLineFeedAgainstRaw", "{code = \"a;\\012b;\";}", "{code = \"a;\nb;\";}"},
                      TreeCase{"lineFeedBesideAChange", "{code = \"a;\\012b;\";n = 1;}", "{code = \"a;\nb;\";n = 2;}"},
                      TreeCase{"dictionaryLayout", "{a = {x = 1;y = 2;};}", "{a = {\nx = 1;\ny = 2;\n};}"},
                      TreeCase{"dictionaryKeyOrder", "{a = {y = 2;x = 1;};n = 1;}", "{a = {x = 1;y = 2;};n = 2;}"},
                      TreeCase{"keyQuoting", "{\"x\" = 1;}", "{x = 1;}"},
                      TreeCase{"keyQuotingBesideAChange", "{\"x\" = 1;y = 1;}", "{x = 1;y = 2;}"},
                      TreeCase{"arrayLayoutInAnArray", "(a, (1,2), b)", "(a, (1, 2), c)"},
                      TreeCase{"dataSpacing", "{d = <0A FF>;}", "{d = <0aff>;}"},
                      TreeCase{"dictionaryEdits", "{\na = 1;\nb = 2;\nc = {\nx = 1;\n};\n}",
                               "{\nb = 3;\nc = {\nx = 2;\ny = 3;\n};\nd = 4;\n}"},
                      TreeCase{"arrayEdits", "(\na,\nb,\nc,\nd\n)", "(b,a,e,d,f)"},
                      TreeCase{"movedUnchangedDictionaryKeepsItsKeyOrder", "({z = 1;a = 2;}, {n = x;}, {n = y;})",
                               "({n = x;}, {n = y;}, {z = 1;a = 2;})"},
                      TreeCase{"fewUnchangedBesideChanges", glyphList(6, {}, false), glyphList(6, {1, 4}, true)},
                      TreeCase{"manyUnchangedBesideChanges", glyphList(60, {}, false),
                               glyphList(60, {0, 13, 14, 41, 59}, true)},
                      TreeCase{"keyOrderChange", "{z = 1;a = 2;}", "{a = 2;z = 3;m = 4;}"},
                      TreeCase{"rootReplacement", "{a = 1;}", "(a, b)"}, TreeCase{"stringRoot", "abc", "\"a b\""},
                      TreeCase{"dataRoot", "<00ff>", "<0102>"},
                      TreeCase{"kindChangeInDictionary", "{a = x;b = 1;}", "{a = {y = 2;};b = 1;}"},
                      TreeCase{"repeatedKeyInAChangedRoot", "{a = 1; b = 2; a = 3;}", "{c = 1;}"},
                      TreeCase{"repeatedKeyAdded", "{a = 3;b = 1;}", "{a = 1;b = 2;a = 3;}"},
                      TreeCase{"repeatedKeyInAChangedChild", "{g = ({n = A;h = {p = 1;p = 2;q = 0;};});}",
                               "{g = ({n = A;h = {p = 1;p = 2;q = 1;};}, {n = B;});}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WholeTreeWriting, rootReplacementWritesOneRootWhole) {
    // A dictionary against an array cannot be one changed item, so the root itself becomes a
    // replacement with a source and a target half.
    auto root = treeOf("{a = 1;}", "(a, b)");
    auto replacement = std::dynamic_pointer_cast<RootReplacementDiffItem>(root);
    ASSERT_TRUE(replacement);
    EXPECT_EQ(write(*root, Rep::staged), "{a = 1;}");
    // Staging one half stages the other as well, so the staged version moves from one whole root
    // to the other and cannot hold both or neither.
    replacement->target()->updateStagingState(true);
    EXPECT_TRUE(replacement->source()->isStaged());
    EXPECT_EQ(write(*root, Rep::staged), "(a, b)");
    EXPECT_EQ(write(*root, Rep::unstaged), "{a = 1;}");
    // The link works from the source half too: unstaging it takes the target half back.
    replacement->source()->updateStagingState(false);
    EXPECT_FALSE(replacement->target()->isStaged());
    EXPECT_EQ(write(*root, Rep::staged), "{a = 1;}");
}

TEST(WholeTreeWriting, entriesAreWrittenInTheStagedVersionOnlyWhenStaged) {
    auto root = treeOf("{a = 1;b = 2;c = x;}", "{b = 2;c = 3;d = 4;}");
    // An added entry appears in the staged text once it is staged.
    at(root, {key("d")})->updateStagingState(true);
    EXPECT_EQ(write(*root, Rep::staged), "{a = 1;b = 2;c = x;d = 4;}");
    // For a deleted entry it is the other way round: staging it takes a out of the staged text,
    // where it stood until now.
    at(root, {key("a")})->updateStagingState(true);
    EXPECT_EQ(write(*root, Rep::staged), "{b = 2;c = x;d = 4;}");
    at(root, {key("c")})->updateStagingState(true);
    EXPECT_EQ(write(*root, Rep::staged), "{b = 2;c = 3;d = 4;}");
    // With d, a and c staged no change is left over, and the root counts as staged without having
    // been set itself.
    EXPECT_TRUE(root->isStaged());
}

TEST(WholeTreeWriting, unmovedStagingKeepsAMovedElementAtItsOldPlace) {
    auto root = treeOf("(a, b, c)", "(b, c, a)");
    EXPECT_EQ(write(*root, Rep::staged), "(a, b, c)");
    EXPECT_EQ(write(*root, Rep::unstaged), "(b, c, a)");
    // The versions differ in the place of a, which goes from 0 to 2. Staging the first changed
    // child is enough to carry the whole move, and the unstaged text then has a back at the front.
    root->changedChildItems()[0]->updateStagingState(true);
    EXPECT_EQ(write(*root, Rep::staged), "(b, c, a)");
    EXPECT_EQ(write(*root, Rep::unstaged), "(a, b, c)");
}

TEST(WholeTreeWriting, replacedDictionaryEntryHalvesStayTogether) {
    auto root = treeOf("{a = x;b = 1;}", "{a = {y = 2;};b = 1;}");
    auto dictionary = root->asDictionary();
    ASSERT_TRUE(dictionary);
    const auto children = dictionary->changedChildItems().toVector();
    // The entry a gives two children, the old string first and the new dictionary second. The
    // equal b is not listed.
    ASSERT_EQ(children.size(), 2u);
    EXPECT_TRUE(children[0]->asString());
    EXPECT_TRUE(children[1]->asDictionary());
    EXPECT_EQ(write(*root, Rep::staged), "{a = x;b = 1;}");
    // Both halves belong to one key, so they must be staged together; otherwise a version could
    // hold a twice or not at all.
    children[1]->updateStagingState(true);
    EXPECT_TRUE(children[0]->isStaged());
    EXPECT_EQ(write(*root, Rep::staged), "{a = {y = 2;};b = 1;}");
    // Unstaging works from the other half as well, here the old string.
    children[0]->updateStagingState(false);
    EXPECT_FALSE(children[1]->isStaged());
}

} // namespace
} // namespace quorvel::testing

namespace quorvel::testing {
namespace {

// MARK: Formatting of unchanged values

// Two versions whose shared values differ only in how they are written (escapes, quoting of a negative number,
// tuple spacing, key order, kept source forms), plus one change of value. Each formatting difference is a change
// that can be staged on its own: staging only the value keeps the formatting of the file a version replaces (the
// staged text the source's, the index; the unstaged text the target's, the working tree).
TEST(UnchangedFormatting, keepsTheFormattingOfTheFileAVersionReplaces) {
    // Written exactly as the tree must give it back, so the checks compare with this text itself
    // and not with a decoded and encoded copy.
    const std::string source =
        "{\na = \"x\\012y\";\nb = (1,2);\nc = \"-1\";\nd = <0A FF>;\ne = {y = 1;x = 2;};\nn = 1;\nq = 'single';\n}";
    const std::string target =
        "{\na = \"x\\ny\";\nb = (1, 2);\nc = -1;\nd = <0aff>;\ne = {\nx = 2;\ny = 1;\n};\nn = 2;\nq = \"single\";\n}";
    auto root = treeOf(source, target);
    auto changed = at(root, {key("n")});
    ASSERT_TRUE(changed);
    // Each value written otherwise is a change of its own beside n (b and e are replaced whole, in two halves).
    for (const auto* name : {"a", "c", "d", "q"}) {
        // The lookup needs a single item at the path, which these four have because their kind of
        // value stays the same and only the writing differs.
        const auto item = at(root, {key(name)});
        EXPECT_TRUE(item && item->isChange()) << name;
    }

    EXPECT_EQ(write(*root, Rep::source), source);
    EXPECT_EQ(write(*root, Rep::target), target);
    EXPECT_EQ(write(*root, Rep::staged), source);
    EXPECT_EQ(write(*root, Rep::unstaged), target);

    changed->updateStagingState(true);
    std::string stagedText = source;
    // The expected text is the source with one digit changed; "n = 1" occurs once in it. Were it
    // missing, replace would throw instead of leaving the text as it was.
    stagedText.replace(stagedText.find("n = 1"), 5, "n = 2");
    EXPECT_EQ(write(*root, Rep::staged), stagedText) << "the index keeps its formatting";
    std::string unstagedText = target;
    // The unstaged text is built the other way round: the target's formatting with the source's
    // value, as the change of n is now staged.
    unstagedText.replace(unstagedText.find("n = 2"), 5, "n = 1");
    EXPECT_EQ(write(*root, Rep::unstaged), unstagedText) << "the working tree keeps its formatting";
    EXPECT_EQ(write(*root, Rep::target), target);

    root->updateStagingState(true);
    EXPECT_EQ(write(*root, Rep::staged), target) << "the formatting is staged with everything";
    EXPECT_EQ(write(*root, Rep::unstaged), source);
}

TEST(UnchangedFormatting, repeatedKeysSurviveStaging) {
    // The key place occurs twice in one dictionary. Writing from a map with one value for each key
    // would lose the first occurrence, even though this glyph is the same in both versions.
    const std::string glyphA = "{\nglyphname = A;\nhints = (\n{\nplace = \"{1, 2}\";\nplace = \"{3, 4}\";\n}\n);\n}";
    const std::string source = "{\nglyphs = (\n" + glyphA + ",\n{\nglyphname = B;\n}\n);\nn = 1;\n}";
    // Glyph B gains a color, so the array around glyph A changes and has to be written from its
    // parts.
    const std::string target = "{\nglyphs = (\n" + glyphA + ",\n{\ncolor = 1;\nglyphname = B;\n}\n);\nn = 2;\n}";
    auto root = treeOf(source, target);
    EXPECT_EQ(write(*root, Rep::staged), source);
    EXPECT_EQ(write(*root, Rep::unstaged), target);
    at(root, {key("n")})->updateStagingState(true);
    // Staging n alone leaves B without its color, and A keeps both of its place entries.
    EXPECT_EQ(write(*root, Rep::staged), "{\nglyphs = (\n" + glyphA + ",\n{\nglyphname = B;\n}\n);\nn = 2;\n}");
    root->updateStagingState(true);
    EXPECT_EQ(write(*root, Rep::staged), target);
    EXPECT_EQ(write(*root, Rep::unstaged), source);
}

TEST(UnchangedFormatting, aChangeOnlyInAnOverriddenOccurrenceIsShownAndStaged) {
    const std::string source = "{h = {p = 1;q = 0;p = 2;};n = 1;}";
    // The first p goes from 1 to 5 while the last stays 2, so a comparison by the last value for
    // each key would see no difference.
    const std::string target = "{h = {p = 5;q = 0;p = 2;};n = 1;}";
    auto root = treeOf(source, target);
    ASSERT_TRUE(root->isChange()) << "the last value of p is equal, the first is not";
    EXPECT_EQ(root->changedChildItems().toVector().size(), 2u) << "the repeating dictionary is replaced whole";
    EXPECT_EQ(write(*root, Rep::staged), source);
    EXPECT_EQ(write(*root, Rep::unstaged), target);
    // Child 1 is the new half of h. Staging it brings the old half along, and as n is equal the
    // staged text is already the whole target.
    root->changedChildItems()[1]->updateStagingState(true);
    EXPECT_EQ(write(*root, Rep::staged), target);
    EXPECT_EQ(write(*root, Rep::unstaged), source);
}

// A dictionary read with a key subset lacks the other keys: every version the tree would write of it is refused,
// changed or not, at the root or inside, rather than written without those keys.
TEST(PartialDictionaries, areNeverWrittenWithoutTheirMissingKeys) {
    const std::vector<std::string> keys{"a", "c"};
    // Reads a and c and leaves b out, so this value does not hold everything that was in its text.
    const auto partial = PropertyList::decode("{a = 1;b = (x);c = 2;}", keys);
    const auto edited = PropertyList::decode("{a = 1;b = (x);c = 3;}", keys);
    const auto whole = PropertyList::decode("{a = 1;b = (x);c = 3;}");
    // The partial dictionary is set in afterwards, so it lies inside one that was read in full.
    // The different n makes sure that the outer dictionary changes too.
    auto holder = PropertyList::decode("{inner = {};n = 1;}");
    holder.set(PropertyList::Key("inner"), partial);
    auto editedHolder = PropertyList::decode("{inner = {};n = 2;}");
    editedHolder.set(PropertyList::Key("inner"), edited);
    // Partial on both sides, on the source alone, on the target alone, and inside another
    // dictionary.
    const std::vector<std::pair<PropertyList, PropertyList>> pairs{
        {partial, edited}, {partial, whole}, {whole, edited}, {holder, editedHolder}};
    for (const auto& [source, target] : pairs) {
        auto root = DiffItem::create(PropertyList::Diff::compute(Delta<PropertyList>::transition(source, target),
                                                                 *PropertyList::Diff::Context::empty()));
        for (const bool staged : {false, true}) {
            root->updateStagingState(staged);
            for (const auto rep : {Rep::source, Rep::target, Rep::staged, Rep::unstaged}) {
                // With 4 pairs, 2 stagings and 4 representations, 32 writes must throw. That
                // includes the versions of the side that was read in full, when the other side is
                // partial.
                EXPECT_THROW((void)write(*root, rep), std::logic_error) << static_cast<int>(rep);
            }
        }
    }
}

TEST(UnchangedFormatting, keptSourceTextsAreWrittenForTheSideThatHoldsThem) {
    // The single-quoted string, mixed escapes and loose data cannot be made from options; both sides keep them.
    const std::string source = "{a = 'one';b = \"l1\\nl2\\012l3\";c = < 0A FF >;d = (x, 'y');}";
    // Two things change: the string a and the new element z in d. The values b and c are equal and
    // must come out in the same loose form in all versions.
    const std::string target = "{a = 'two';b = \"l1\\nl2\\012l3\";c = < 0A FF >;d = (x, 'y', z);}";
    auto root = treeOf(source, target);
    EXPECT_EQ(write(*root, Rep::staged), source);
    EXPECT_EQ(write(*root, Rep::unstaged), target);
    // Staging a moves its quoted text along with the value: 'two' goes to the staged version and
    // 'one' to the unstaged one, while z stays an unstaged change.
    at(root, {key("a")})->updateStagingState(true);
    EXPECT_EQ(write(*root, Rep::staged), "{a = 'two';b = \"l1\\nl2\\012l3\";c = < 0A FF >;d = (x, 'y');}");
    EXPECT_EQ(write(*root, Rep::unstaged), "{a = 'one';b = \"l1\\nl2\\012l3\";c = < 0A FF >;d = (x, 'y', z);}");
    root->updateStagingState(true);
    EXPECT_EQ(write(*root, Rep::staged), target);
    EXPECT_EQ(write(*root, Rep::unstaged), source);
    // A one-sided value keeps its text too.
    auto added = treeOf("{}", "{a = 'new';}");
    // The root is staged as a whole, and the single quotes must come from the target, as the
    // source has no such entry.
    added->updateStagingState(true);
    EXPECT_EQ(write(*added, Rep::staged), "{a = 'new';}");
}

} // namespace
} // namespace quorvel::testing
