/*
 * Checks the property-list difference: which kind of change two values give, where in the tree it
 * lands, and how one side is read back out of it. The tests on short texts decode two of them,
 * pass both through the diff helper and inspect the resulting update, replacement or equality.
 * Contexts built from handlers take over where array alignment is under test, matching glyphs by
 * name, declining, or answering with broken alignments. The later tests edit or rewrite whole font
 * files, generate dictionaries of two sizes, and count threads in a child process.
 */
#include "plist/PropertyListPathSet.hpp"
#include "plist/PropertyListProtocol.hpp"
#include "testing/Fixtures.hpp"

#include "foundation/BackgroundWork.hpp"
#include "foundation/UnifiedDifference.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <thread>

using namespace quorvel;
using Diff = PropertyList::Diff;
using Index = Diff::PathComponent::Index;
using Handler = Diff::Context::ArrayDiffHandler;
using Handlers = Diff::Context::ArrayDiffHandlers;

namespace {

PropertyList decoded(std::string_view text) {
    return PropertyList::decode(text);
}

// Compares two present values. Where one side is absent, the tests build the Delta by hand and
// call compute directly.
Diff diff(const PropertyList& source, const PropertyList& target,
          const Diff::Context& context = *Diff::Context::empty()) {
    return Diff::compute(Delta<PropertyList>::transition(source, target), context);
}

// Wraps a processor as an array handler. The processor may answer nullopt to decline an array, as
// the swapped arrays further down rely on; the second argument only sets the handler's preference
// for concurrent processing.
Handler handler(Handler::Processor processor, bool concurrent = false) {
    Handler result;
    result.prefersConcurrentProcessing = concurrent;
    result.unifiedDifferenceProcessor = std::move(processor);
    return result;
}

/// Glyphs matched by name, compared on several threads: the shape of a font's diff context.
const Diff::Context& glyphsByName() {
    // Built on the first call and kept for the life of the process, so callers may hold its
    // address, as the loop over contexts does.
    static const Diff::Context context(Handlers{
        {"glyphs", Handlers::Router::terminal(handler(
                       [](const auto&, std::span<const PropertyList> source, std::span<const PropertyList> target) {
                           auto name = [](const PropertyList& glyph) {
                               const auto* value = glyph.find("glyphname");
                               return value ? value->asString() : std::nullopt;
                           };
                           return std::optional(unifiedDifference(source, target, name));
                       },
                       true))}});
    return context;
}

Diff::PathComponent index(Index index) {
    return Diff::PathComponent::index(index);
}

} // namespace

TEST(PropertyListDiff, ScalarsAndFormatting) {
    // A value built from a C string counts as quoted, so it equals the parsed text with quotes,
    // and its options are 0 with no unquoted bit.
    const auto quotedAgainstQuoted = diff(PropertyList("1"), decoded("\"1\""));
    ASSERT_EQ(quotedAgainstQuoted.kind(), Diff::Kind::equal);
    EXPECT_EQ(quotedAgainstQuoted.asEqual()->sourceStringOptions().rawValue(), 0);

    EXPECT_EQ(diff(PropertyList("a"), PropertyList("b")).kind(), Diff::Kind::replacement);
    // The two characters 00 and the single data byte 00 are different kinds, and neither is
    // converted to match the other. The same goes for an empty array against an empty dictionary.
    EXPECT_EQ(diff(PropertyList("00"), decoded("<00>")).kind(), Diff::Kind::replacement);
    EXPECT_EQ(diff(decoded("()"), decoded("{}")).kind(), Diff::Kind::replacement);
    EXPECT_EQ(diff(decoded("{}"), decoded("{}")).kind(), Diff::Kind::equal);

    const auto reordered = diff(decoded("{b = 1; a = 2;}"), decoded("{b = 1; a = 2;}"));
    ASSERT_EQ(reordered.kind(), Diff::Kind::equal);
    // The keys come back as b, a, which is the order they were written in and not a sorted one.
    EXPECT_EQ(reordered.asEqual()->sourceOrder(), (std::vector<ByteString>{"b", "a"}));

    // With one side absent there is nothing to compare: a lone source is a deletion of the whole
    // value, a lone target an addition.
    EXPECT_EQ(Diff::compute(Delta<PropertyList>::source(PropertyList("x")), *Diff::Context::empty()),
              Diff::deleted(PropertyList("x")));
    EXPECT_EQ(Diff::compute(Delta<PropertyList>::target(PropertyList("x")), *Diff::Context::empty()),
              Diff::added(PropertyList("x")));
}

// Values equal by value but written differently are a change: the smallest such value is replaced, so that a
// version written with every change staged is the target's text and with none the source's. The two equalities
// agree: the diff calls values equal exactly when they are written alike (==), and every replacement here joins
// values equal by value.
TEST(PropertyListDiff, FormattingAloneIsAReplacementOfTheSmallestValueWrittenOtherwise) {
    struct Case {
        const char* name;
        std::string source;
        std::string target;
        /// Where the replacement is: the root, a key of a root dictionary or an element of a root array.
        std::optional<std::string> key;
        std::optional<Index> element;
    };
    const std::vector<Case> cases = {
        {"quoted against bare", "\".\"", ".", {}, {}},
        {"octal line feed against raw", "{code = \"a;\\012b;\";n = 1;}", "{code = \"a;\nb;\";n = 1;}", "code", {}},
        {"data spacing", "{d = <00>;}", "{d = < 00 >;}", "d", {}},
        {"array layout", "(a, (1,2))", "(a, (1, 2))", {}, Index::shared(1, 1)},
        {"empty array layout", "()", "(\n)", {}, {}},
        {"dictionary layout", "{a = {x = 1;};}", "{a = {\nx = 1;\n};}", "a", {}},
        {"key order", "{a = {y = 1;x = 2;};}", "{a = {x = 2;y = 1;};}", "a", {}},
        {"key quoting", "{a = {\"x\" = 1;};}", "{a = {x = 1;};}", "a", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = decoded(c.source);
        const auto target = decoded(c.target);
        // Guards the table itself: a row whose two values encoded alike would test no difference
        // of formatting.
        ASSERT_NE(source.encoded(), target.encoded());
        EXPECT_FALSE(source == target);
        std::optional<Diff> replaced = diff(source, target);
        if (c.key) {
            // The lookup answers empty for a key it cannot find, which the assertion after the
            // branches catches.
            replaced = (*replaced)[*c.key];
        } else if (c.element) {
            const auto* update = replaced->asUpdate();
            ASSERT_TRUE(update);
            // Looks at the last path component alone. In the array layout row the inner array
            // stands second on both sides, so the path sought ends in shared(1, 1).
            const auto found = std::find_if(update->elements().begin(), update->elements().end(),
                                            [&](const auto& e) { return e.path.back() == index(*c.element); });
            ASSERT_NE(found, update->elements().end());
            replaced = found->diff;
        }
        ASSERT_TRUE(replaced);
        ASSERT_EQ(replaced->kind(), Diff::Kind::replacement);
        EXPECT_TRUE(replaced->replacementSource()->valueEquals(*replaced->replacementTarget()));
    }
    // A kept key is written in one form for both versions: written otherwise beside a change of value, the
    // dictionary is replaced whole.
    EXPECT_EQ(diff(decoded("{\"x\" = 1;y = 1;}"), decoded("{x = 1;y = 2;}")).kind(), Diff::Kind::replacement);
}

TEST(PropertyListDiff, Dictionaries) {
    // The key k is on both sides, gone only in the source and new only in the target, so the
    // update has three entries: one equal, one deleted and one added.
    const auto result = diff(decoded("{\"k\" = 1; gone = 2;}"), decoded("{\"k\" = 1; new = (x);}"));
    ASSERT_EQ(result.kind(), Diff::Kind::update);
    const auto& update = *result.asUpdate();
    ASSERT_EQ(update.entries().size(), 3u);
    EXPECT_EQ(update.find("k")->diff.kind(), Diff::Kind::equal);
    EXPECT_EQ(update.find("k")->path, Diff::Path{"k"});
    // The key is carried in the target's form, which is the source's.
    const auto kept = std::find_if(update.entries().begin(), update.entries().end(),
                                   [](const auto& entry) { return entry.first == "k"; });
    EXPECT_EQ(kept->first.options().rawValue(), 0);
    EXPECT_EQ(update.find("new")->diff, Diff::added(decoded("(x)")));
    EXPECT_EQ(update.find("gone")->diff, Diff::deleted(PropertyList::unquoted("2")));
    EXPECT_FALSE(update.find("gone")->move);
    // Lists the source's keys as written. The delta is still a transition with both sides present,
    // and its target side holds nullopt.
    EXPECT_EQ(update.order(), (Delta<std::optional<std::vector<ByteString>>>::transition(
                                  std::vector<ByteString>{"k", "gone"}, std::nullopt)));
}

// Each key is compared once, with its last value; every occurrence of a repeated key is written back as read.
// A dictionary that repeats a key on either side is therefore one change, or equal when written alike.
TEST(PropertyListDiff, RepeatedKeysMakeTheDictionaryOneChange) {
    struct Case {
        const char* source;
        const char* target;
        Diff::Kind kind;
    };
    for (const auto& c : {
             Case{"{a = 1; b = 2; a = 3;}", "{c = 1;}", Diff::Kind::replacement},
             Case{"{a = 1; a = 3;}", "{a = 2; a = 3;}", Diff::Kind::replacement}, // only the overridden one
             Case{"{a = 1; a = 3;}", "{a = 3;}", Diff::Kind::replacement},        // the repeat removed
             Case{"{a = 3;}", "{a = 1; a = 3;}", Diff::Kind::replacement},
             Case{"{a = 1; a = 3;}", "{a = 1; a = 3;}", Diff::Kind::equal},
         }) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
        EXPECT_EQ(diff(decoded(c.source), decoded(c.target)).kind(), c.kind);
    }
    // Inside an unchanged parent only the repeating dictionary is replaced.
    const auto nested = diff(decoded("{h = {p = 1; p = 2;}; n = 1;}"), decoded("{h = {p = 5; p = 2;}; n = 1;}"));
    // The overridden p goes from 1 to 5 while the last p stays 2, so a comparison of last values
    // alone would have called h equal.
    ASSERT_EQ(nested.kind(), Diff::Kind::update);
    EXPECT_EQ(nested.asUpdate()->find("h")->diff.kind(), Diff::Kind::replacement);
    EXPECT_EQ(nested.asUpdate()->find("n")->diff.kind(), Diff::Kind::equal);
}

TEST(PropertyListDiff, ArraysByValue) {
    const auto grown = diff(decoded("(a, b)"), decoded("(a, b, c)"));
    ASSERT_EQ(grown.kind(), Diff::Kind::update);
    const auto elements = grown.asUpdate()->elements();
    ASSERT_EQ(elements.size(), 3u);
    // shared with one argument means the same position on both sides, here 0 and 0. The c exists
    // only in the target, so its path carries the target index 2 instead.
    EXPECT_EQ(elements[0].path, Diff::Path{index(Index::shared(0))});
    EXPECT_EQ(elements[1].diff.kind(), Diff::Kind::equal);
    EXPECT_EQ(elements[2].path, Diff::Path{index(Index::target(2))});
    EXPECT_EQ(elements[2].diff, Diff::added(PropertyList::unquoted("c")));

    // Reordering is a move, never equal, on the sequential and the parallel walk alike.
    const Diff::Context declining(Handlers({}, handler([](const auto&, auto, auto) { return std::nullopt; }, true)));
    // The second context asks for concurrent processing and then declines every array, so the
    // alignment used in its place has to give the same three elements as the empty context.
    for (const auto* context : {Diff::Context::empty().get(), &declining}) {
        const auto swapped = diff(decoded("(A, B)"), decoded("(B, A)"), *context);
        ASSERT_EQ(swapped.kind(), Diff::Kind::update);
        const auto moved = swapped.asUpdate()->elements();
        // Two swapped elements give three entries, because a move is listed at both of its ends. B
        // is the one that stays, going from 1 to 0; A goes from 0 to 1 and appears before B as the
        // move's source and after B as its target.
        ASSERT_EQ(moved.size(), 3u);
        EXPECT_EQ(moved[0].path, Diff::Path{index(Index::shared(0, 1))});
        EXPECT_EQ(moved[0].move, DeltaSide::source);
        EXPECT_EQ(moved[1].path, Diff::Path{index(Index::shared(1, 0))});
        EXPECT_FALSE(moved[1].move);
        EXPECT_EQ(moved[2].path, Diff::Path{index(Index::shared(0, 1))});
        EXPECT_EQ(moved[2].move, DeltaSide::target);
        // Both ends carry the same inner difference, and it is no change, since A itself is the
        // same; the move mark alone tells that something happened.
        EXPECT_EQ(moved[0].diff, moved[2].diff);
        EXPECT_FALSE(moved[0].diff.isChange());
    }
}

TEST(PropertyListDiff, HandlersGetTheirParentAndInvalidAlignmentsFallBack) {
    std::vector<bool> sawParent;
    const Diff::Context watching(
        Handlers({}, handler([&](const std::optional<Delta<PropertyList>>& parent, auto source, auto target) {
                     sawParent.push_back(parent.has_value());
                     return std::optional(positionalUnifiedDifference(source, target));
                 })));
    diff(decoded("(a)"), decoded("(b)"), watching);
    // A root array has no parent, hence false. The comparison also fixes the number of calls:
    // asking the handler twice for this one array would leave two entries and fail.
    EXPECT_EQ(sawParent, std::vector<bool>{false});

    // The reference is made without handlers, and each broken alignment below has to end in this
    // same difference.
    const auto expected = diff(decoded("(a, b, c)"), decoded("(c, a, x)"));
    using Operation = UnifiedDifferenceOperation;
    // Both arrays have three elements, so a valid alignment accounts for positions 0 to 2 once on
    // each side and in order. The third row maintains source 0 twice and removes source 1 after
    // source 2. The fourth gives its removal a second position, 1, which the insertion at 1 does
    // not answer with one of its own.
    const std::vector<std::vector<Operation>> invalid = {
        {Operation::maintain(0, 0), Operation::maintain(1, 1), Operation::maintain(2, 7)}, // out of range
        {Operation::maintain(0, 0), Operation::maintain(1, 1)},                            // incomplete
        {Operation::maintain(0, 0), Operation::maintain(0, 1), Operation::maintain(2, 2), Operation::remove(1)},
        {Operation::remove(0, 1), Operation::maintain(1, 0), Operation::maintain(2, 2), Operation::insert(1)},
        {Operation::maintain(2, 2), Operation::maintain(1, 1), Operation::maintain(0, 0)}, // backwards
    };
    for (const auto& operations : invalid) {
        // The handler ignores the arrays and hands over the row as it stands, so the alignment has
        // to be checked by the diff and not by the handler.
        const Diff::Context broken(
            Handlers({}, handler([&](const auto&, auto, auto) { return std::optional(operations); })));
        EXPECT_EQ(diff(decoded("(a, b, c)"), decoded("(c, a, x)"), broken), expected);
    }
}

TEST(PropertyListDiff, ReadingOneSide) {
    // The two sides are of different kinds, so each reading call below finds a value on one side
    // and nothing on the other.
    const auto replaced = diff(PropertyList("a"), decoded("(x, y)"));
    EXPECT_EQ(replaced.stringValue(DeltaSide::source), ByteString("a"));
    EXPECT_FALSE(replaced.stringValue(DeltaSide::target));
    EXPECT_EQ(replaced.arrayElements(DeltaSide::target)->size(), 2u);
    // Asked without a side, a string against an array has no elements to give.
    EXPECT_FALSE(replaced.arrayElements());
    // An added value has only its one side, and it answers with that even when asked for the
    // source.
    EXPECT_EQ(Diff::added(PropertyList("abc")).stringValue(DeltaSide::source), ByteString("abc"));

    // From (1, 2, 3) to (2, 1, 4), one of 1 and 2 stays, the other moves and is listed at both
    // ends, 3 is deleted and 4 is added: 1 + 2 + 1 + 1 makes the five elements counted below.
    const auto update = diff(decoded("{name = A; list = (1, 2, 3);}"), decoded("{name = B; list = (2, 1, 4);}"));
    const auto reader = resolve(asDifference(update), DeltaSide::target);
    EXPECT_EQ(reader->dictionaryValue()->find("name")->stringValue(), ByteString("B"));
    EXPECT_EQ(resolve(asDifference(update), DeltaSide::source)->dictionaryValue()->find("name")->stringValue(),
              ByteString("A"));
    EXPECT_EQ(reader->dictionaryValue()->find("list")->arrayElements()->size(), 5u); // a move counts twice
    EXPECT_FALSE(reader->dictionaryValue()->find("missing"));
    EXPECT_FALSE(update.stringValue(DeltaSide::source));

    const auto equal = diff(decoded("{a = 1;}"), decoded("{a = 1;}"));
    const auto proxy = equal.dictionaryValue(DeltaSide::target);
    ASSERT_TRUE(proxy);
    EXPECT_FALSE((*proxy)["b"]);
    // The proxy was taken for the target, yet the difference it hands out can still be asked for
    // its source side.
    EXPECT_EQ((*proxy)["a"]->stringValue(DeltaSide::source), ByteString("1"));
    EXPECT_FALSE(equal.dataValue(DeltaSide::source));
    // A plain value is read through the same calls as a resolved difference, and an array answers
    // that it has no dictionary.
    EXPECT_EQ(asProtocol(decoded("{\"a\" = x;}"))->dictionaryValue()->find("a")->stringValue(), ByteString("x"));
    EXPECT_FALSE(asProtocol(decoded("(a)"))->dictionaryValue());

    // The lookup reaches into the dictionary side of a replacement. Only the source holds k, so
    // the answer is a deletion of the unquoted 1; in the next check neither side holds k and the
    // answer is empty.
    const auto keyReplacement = diff(decoded("{k = 1;}"), PropertyList("s"));
    EXPECT_EQ(keyReplacement["k"], Diff::deleted(PropertyList::unquoted("1")));
    EXPECT_FALSE(diff(decoded("(1)"), decoded("{j = 1;}"))["k"]);
}

TEST(PropertyListDiff, PathComponentsAndPathSets) {
    // An index needs a position on at least one side. make answers empty when both are missing,
    // while fromJson below throws for the same gap.
    EXPECT_FALSE(Index::make(std::nullopt, std::nullopt));
    EXPECT_EQ(Index::make(2, std::nullopt), Index::source(2));
    EXPECT_EQ(Index::make(2, 7), Index::shared(2, 7));
    // Written as source, colon, target, with nothing on the side that is absent: 4:4, then 0: and
    // :12.
    EXPECT_EQ(Index::shared(4).description(), "4:4");
    EXPECT_EQ(Index::source(0).debugDescription(), "0:");
    EXPECT_EQ(Index::target(12).debugDescription(), ":12");
    EXPECT_NE(Index::source(3), Index::target(3));
    // The target position goes under B and the source position under A; an absent side is left out
    // of the object.
    EXPECT_EQ(Index::target(7).toJson(), nlohmann::json({{"B", 7}}));
    EXPECT_EQ(Index::fromJson(nlohmann::json({{"A", 5}})), Index::source(5));
    try {
        Index::fromJson(nlohmann::json::object());
        // Reached only if fromJson did not throw, in which case the test must not pass silently.
        ADD_FAILURE();
    } catch (const quorvel::DecodingError& error) {
        EXPECT_EQ(error.debugDescription(), "No source or target value.");
    }
    // A key made of digits has to come back as a key, since a path component can also be a numeric
    // index.
    EXPECT_EQ(Diff::PathComponent::fromJson(Diff::PathComponent("12").toJson()), Diff::PathComponent("12"));
    EXPECT_EQ(Diff::PathComponent::fromJson(index(Index::shared(1, 2)).toJson()), index(Index::shared(1, 2)));
    EXPECT_EQ(Diff::PathComponent("a").hash(), Diff::PathComponent(ByteString("a")).hash());

    using Set = PropertyList::PathSet;
    const std::vector<Diff::Path> paths{{"layers", index(Index::shared(2, 5)), "shapes"}};
    // The side picks which half of a shared index counts: shared(2, 5) is found at 5 in the target
    // set and at 2 in the source set.
    const Set target(paths, DeltaSide::target);
    ASSERT_TRUE(target[ByteString("layers")]);
    EXPECT_TRUE((*target[ByteString("layers")])[5]);
    EXPECT_TRUE(Set(paths, DeltaSide::source)[ByteString("layers")]->operator[](2));
    // An index with a target position only names nothing in the source, so a source set leaves the
    // path out.
    EXPECT_TRUE(Set(std::vector<Diff::Path>{{index(Index::target(3))}}, DeltaSide::source).isEmpty());
    EXPECT_TRUE(Set(std::vector<Diff::Path>{{"a"}, {"a", index(Index::target(3))}}, DeltaSide::source).isEmpty());
    // The shorter path comes second and must not wipe the branch b already recorded below a.
    const Set branch(std::vector<Diff::Path>{{"a", "b"}, {"a"}}, DeltaSide::source);
    EXPECT_EQ(branch[ByteString("a")]->branches().size(), 1u);
    // The key "3" is not position 3, so a lookup by number does not find it.
    EXPECT_FALSE(Set(std::vector<Diff::Path>{{"3"}}, DeltaSide::source)[3]);
}

namespace {

/// The same value written differently: quoting flipped, separators and line breaks changed, keys reversed.
PropertyList reformatted(const PropertyList& value) {
    switch (value.kind()) {
    case PropertyList::Kind::string: {
        const auto options = value.stringOptions();
        // Exclusive or turns the unquoted bit over and keeps the other option bits: quoted becomes
        // unquoted and the reverse.
        return PropertyList(
            *value.asString(),
            PropertyList::StringOptions(options.rawValue() ^ PropertyList::StringOptions::unquoted.rawValue()));
    }
    case PropertyList::Kind::data:
        // Data is handed back with its spelling untouched, so the difference in the text has to
        // come from the other kinds.
        return value;
    case PropertyList::Kind::array: {
        std::vector<PropertyList> elements;
        for (const auto& element : value.elements()) {
            elements.push_back(reformatted(element));
        }
        // Turns over the two lowest option bits at once, so a raw value of 0 becomes 3 and 1
        // becomes 2. The elements keep their order.
        return PropertyList::array(elements, PropertyList::ArrayOptions(value.arrayOptions().rawValue() ^ 3));
    }
    case PropertyList::Kind::dictionary: {
        std::vector<PropertyList::Entry> entries;
        std::vector<ByteString> order;
        for (const auto& entry : value.entries()) {
            entries.push_back({entry.key, reformatted(entry.value)});
            // Inserting at the front reverses the keys: a, b, c is collected as c, b, a. The
            // entries themselves stay in their old sequence, and the separate order list carries
            // the new one.
            order.insert(order.begin(), entry.key.string());
        }
        return PropertyList::dictionary(entries, order,
                                        PropertyList::DictionaryOptions(value.dictionaryOptions().rawValue() ^ 1));
    }
    }
    // Reached only for a kind outside the four cases, so that the function returns a value on
    // every path.
    return value;
}

// Reads the name without checking for it, so every glyph passed in must have a string under
// glyphname.
std::string glyphName(const PropertyList& glyph) {
    return std::string(*glyph.stringAt("glyphname"));
}

} // namespace

TEST(PropertyListDiff, RealFontEditsGiveExactlyThoseChanges) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    for (const char* name : {"GlyphsUnitTestSans3.glyphs", "GlyphsUnitTestSans.glyphs", "Rubik.glyphs"}) {
        SCOPED_TRACE(name);
        const auto source = PropertyList::decode(quorvel::testing::readFile(fonts / name));
        // The edits go into a copy, because source is still needed as it was read: it is one side
        // of the diff, and deleted glyphs are looked up in it.
        auto edited = source;
        auto& glyphs = *edited.findMutable("glyphs");
        // The edits touch positions 1 and 3 and the last one. With at least seven glyphs these are
        // three different glyphs.
        ASSERT_GT(glyphs.count(), 6u);
        // Edit the second glyph, remove the fourth, move the last to the front, add a new one at the end.
        const std::string editedName = glyphName(glyphs.elements()[1]);
        glyphs.elementMutable(1)->set({"note", PropertyList::StringOptions::unquoted}, PropertyList("edited"));
        // Names are noted before each edit, and the removal at 3 comes before the insertion at the
        // front, which shifts every later position by one.
        const std::string removedName = glyphName(glyphs.elements()[3]);
        glyphs.removeElement(3);
        // Held by value, since the element is removed from the array before it is inserted again.
        const PropertyList last = glyphs.elements().back();
        const std::string movedName = glyphName(last);
        glyphs.removeElement(glyphs.count() - 1);
        glyphs.insert(0, last);
        glyphs.append(PropertyList::dictionary({{"glyphname", "quorvel.new"}}));
        // Parse the edited text, so that nothing is shared with the source.
        const auto target = PropertyList::decode(edited.encoded());

        const auto result = diff(source, target, glyphsByName());
        ASSERT_EQ(result.kind(), Diff::Kind::update);
        const auto& fontUpdate = *result.asUpdate();
        // Only the glyphs array was edited, so a change reported under another key would be a
        // false one.
        for (const auto& [key, element] : fontUpdate.entries()) {
            EXPECT_EQ(element.diff.isChange(), key == "glyphs") << key.text();
        }
        std::map<std::string, std::vector<std::string>> changes;
        for (const auto& element : fontUpdate.find("glyphs")->diff.asUpdate()->elements()) {
            const auto& position = *element.path.back().indexValue();
            ASSERT_EQ(element.path.front(), Diff::PathComponent("glyphs"));
            // A moved element is named for its end of the move, whether or not its content changed
            // too. Additions and deletions get their own names just below, as this choice does not
            // tell them apart from other changes.
            std::string kind = element.move ? (*element.move == DeltaSide::source ? "move-from" : "move-to")
                               : element.diff.isChange() ? "changed"
                                                         : "same";
            if (element.diff.kind() == Diff::Kind::added) {
                kind = "added";
            } else if (element.diff.kind() == Diff::Kind::deleted) {
                kind = "deleted";
            }
            // A deleted glyph has a position in the source only. The others have one in the
            // target, and so do both ends of a move, whose shared index names both positions.
            const auto& glyph = kind == "deleted" ? source.find("glyphs")->elements()[*position.sourcePosition()]
                                                  : target.find("glyphs")->elements()[*position.targetPosition()];
            if (kind != "same") {
                changes[glyphName(glyph)].push_back(kind);
            }
        }
        // The moved glyph is met first at the front as move-to and near the end as move-from,
        // which gives the order in its list. Glyphs that stayed the same are not recorded, so a
        // surplus change anywhere would add a name and fail the comparison.
        const std::map<std::string, std::vector<std::string>> expected{
            {editedName, {"changed"}},
            {removedName, {"deleted"}},
            {movedName, {"move-to", "move-from"}},
            {"quorvel.new", {"added"}},
        };
        EXPECT_EQ(changes, expected);
        // The edited glyph differs in its new key alone.
        const auto& editedElement = *std::find_if(
            fontUpdate.find("glyphs")->diff.asUpdate()->elements().begin(),
            fontUpdate.find("glyphs")->diff.asUpdate()->elements().end(), [&](const auto& element) {
                // Added and deleted glyphs are changes as well; asking for an update leaves the
                // one that was edited in place.
                return element.diff.isChange() && !element.move && element.diff.kind() == Diff::Kind::update;
            });
        for (const auto& [key, element] : editedElement.diff.asUpdate()->entries()) {
            EXPECT_EQ(element.diff.isChange(), key == "note") << key.text();
        }
    }
}

/// Every change in the difference is a replacement of values equal by value.
void expectFormattingAlone(const Diff& difference) {
    // Follows updates downwards until it meets a value with no parts to descend into. An equal
    // value ends the walk with nothing to check.
    if (const auto* update = difference.asUpdate()) {
        for (const auto& element : update->elements()) {
            // Reformatting keeps array elements in order, so a move here would come from a wrong
            // alignment.
            EXPECT_FALSE(element.move);
            expectFormattingAlone(element.diff);
        }
        return;
    }
    if (difference.isChange()) {
        // A failed assertion returns from this call, which keeps the next line from asking another
        // kind of difference for its two replacement sides.
        ASSERT_EQ(difference.kind(), Diff::Kind::replacement);
        EXPECT_TRUE(difference.replacementSource()->valueEquals(*difference.replacementTarget()));
    }
}

TEST(PropertyListDiff, RealFontReformattedIsAChangeOfFormattingAlone) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    for (const char* name : {"GlyphsUnitTestSans3.glyphs", "GlyphsFileFormatv2.glyphs", "Karla-Roman.glyphs"}) {
        SCOPED_TRACE(name);
        const auto source = PropertyList::decode(quorvel::testing::readFile(fonts / name));
        // The rewritten value is encoded and parsed again, so the target has the formatting that a
        // reader finds in the new text and shares nothing with the source.
        const auto target = PropertyList::decode(reformatted(source).encoded());
        // These two checks secure the premise: the texts differ while the values are equal.
        EXPECT_NE(source.encoded(), target.encoded());
        EXPECT_TRUE(source.valueEquals(target));
        // The outcome must not depend on how glyphs are aligned, so the files are compared both
        // without handlers and with glyphs matched by name on several threads.
        for (const auto* context : {Diff::Context::empty().get(), &glyphsByName()}) {
            const auto result = diff(source, target, *context);
            EXPECT_TRUE(result.isChange());
            expectFormattingAlone(result);
        }
        // The counterpart: the same text read a second time gives no change, so the changes found
        // above come from the rewriting.
        EXPECT_FALSE(diff(source, PropertyList::decode(source.encoded())).isChange());
    }
}

TEST(PropertyListDiff, LargeDictionariesAreReadByKey) {
    // A short and a long dictionary have to give the same answers, whatever way their keys are
    // looked up.
    for (const int count : {8, 100}) {
        SCOPED_TRACE(count);
        std::string source = "{";
        std::string target = "{";
        for (int i = count; i > 0; --i) {
            source += "k" + std::to_string(i) + " = " + std::to_string(i) + ";";
            // Only k3 gets another value, 30 in place of 3, so exactly one of the shared keys may
            // come out as a change.
            target += "k" + std::to_string(i) + " = " + std::to_string(i == 3 ? 30 : i) + ";";
        }
        const auto result = diff(decoded(source + "old = 1;}"), decoded(target + "new = 1;}"));
        const auto* update = result.asUpdate();
        ASSERT_TRUE(update);
        for (int i = 1; i <= count; ++i) {
            const auto* element = update->find("k" + std::to_string(i));
            ASSERT_TRUE(element) << i;
            EXPECT_EQ(element->diff.isChange(), i == 3) << i;
        }
        EXPECT_EQ(update->find("old")->diff.kind(), Diff::Kind::deleted);
        EXPECT_EQ(update->find("new")->diff.kind(), Diff::Kind::added);
        // Neither dictionary has k0; a missing key is answered with null and not with a
        // neighbouring entry.
        EXPECT_EQ(update->find("k0"), nullptr);
        // Entries are paired by key also when the sides list them differently (each key once: a repeated key
        // makes the dictionary one change); the other order alone replaces the dictionary.
        std::string reordered = "{k2 = 2;k1 = 1;";
        // k2 and k1 are already written, so the loop stops at k3 and each key still occurs once.
        // For 8 keys the order is 2, 1, 8, 7, 6, 5, 4, 3 against 8 down to 1 in the source.
        for (int i = count; i > 2; --i) {
            reordered += "k" + std::to_string(i) + " = " + std::to_string(i) + ";";
        }
        EXPECT_TRUE(decoded(source + "}").valueEquals(decoded(reordered + "}")));
        const auto replaced = diff(decoded(source + "}"), decoded(reordered + "}"));
        EXPECT_EQ(replaced.kind(), Diff::Kind::replacement);
        const auto equal = diff(decoded(source + "}"), decoded(source + "}"));
        ASSERT_TRUE(equal.asEqual());
        const auto entries = equal.asEqual()->entries();
        ASSERT_EQ(entries.size(), static_cast<std::size_t>(count));
        for (const auto& [key, value] : entries) {
            // Each entry of an equal result pairs the values of both sides under one key, so a
            // wrong pairing would show as two values that differ.
            EXPECT_TRUE(value.source() == value.target()) << key.text();
        }
    }
}

namespace {

// Linux keeps one directory per live thread under /proc/self/task, and the default-constructed
// iterator marks the end, so the distance is the number of threads.
std::size_t threadsOfThisProcess() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

// In a child, as quitting is a program's last act: a font-shaped diff, compared on several threads, then the
// registry's shutdown, after which only the threads the child began with are left.
bool quittingJoinsTheThreadsOfAParallelDiff() {
    // ThreadSanitizer starts a thread of its own with the first one a program starts: it is there from here on.
    std::thread([] {}).join();
    // Taken before the parallel diff, so that threads started for the comparison and still alive
    // at the end show up in the second count.
    const auto before = threadsOfThisProcess();
    std::string source = "{glyphs = (";
    std::string target = "{glyphs = (";
    // Every one of the 64 glyphs has its partner by name and differs from it in v, so each pair
    // gives the comparison real work.
    for (int i = 0; i < 64; ++i) {
        source += "{glyphname = g" + std::to_string(i) + "; v = 1;},";
        target += "{glyphname = g" + std::to_string(i) + "; v = 2;},";
    }
    const auto result = diff(decoded(source + ");}"), decoded(target + ");}"), glyphsByName());
    // Any other kind would mean that the glyphs were not compared one by one, and the thread count
    // would then prove nothing.
    if (result.kind() != Diff::Kind::update) {
        return false;
    }
    BackgroundWork::shared().shutdown();
    return threadsOfThisProcess() == before;
}

} // namespace

TEST(PropertyListDiffDeathTest, QuittingJoinsEveryThreadAParallelDiffUsed) {
    // In this style the child starts the test program anew and does not carry on from a plain
    // fork, which would copy the parent's memory but only the forking thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit ends the child without running static destructors or exit handlers, so its exit code
    // is the function's answer alone.
    EXPECT_EXIT(std::_Exit(quittingJoinsTheThreadsOfAParallelDiff() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}
