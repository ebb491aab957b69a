/*
 * Checks how array elements of a font's property list are paired between two versions before their
 * differences are computed. The first tests feed small literal arrays to the scorers, to the
 * handlers built on them and to the path tables that select a handler. The fixture tests then edit
 * a copy of a real font, run the whole difference with the font table, and count what was moved,
 * removed, inserted or changed. A last test holds the node-text handler to the alignment of the
 * plain per-pair scorer on real outlines. Expected operations name elements by source index and
 * target index, in that order.
 */
#include <gtest/gtest.h>

#include <string>

#include "glyphs-format/ArrayDiffHandlers.hpp"
#include "testing/Fixtures.hpp"

namespace quorvel {
namespace {

using Op = UnifiedDifferenceOperation;
using Ops = std::vector<UnifiedDifferenceOperation>;
using Component = PropertyList::Diff::PathComponent;
using Index = Component::Index;
using Diff = PropertyList::Diff;

PropertyList plist(std::string_view text) {
    return PropertyList::decode(text);
}

// Copies the elements out, because the decoded array is a local that ends with this call.
std::vector<PropertyList> elements(std::string_view arrayText) {
    auto array = plist(arrayText);
    return {array.elements().begin(), array.elements().end()};
}

// Decodes both arrays and hands them to the handler without a context. The result is empty when
// the handler declines the array, which differs from an empty operation list: that one means the
// handler took the array and found nothing to pair, remove or insert.
std::optional<Ops> run(const ArrayDiffHandlers::Handler& handler, std::string_view source, std::string_view target,
                       const std::optional<Delta<PropertyList>>& parent = std::nullopt) {
    // The processor receives views of these vectors, so they have to stay alive through the call.
    auto s = elements(source);
    auto t = elements(target);
    return handler.unifiedDifferenceProcessor(parent, s, t);
}

// Pins the exact score of single pairs. The alignment picks pairs by these numbers, so a changed
// weight can pair different elements even where each score still looks plausible.
TEST(ArrayDiffHandlersTest, Scores) {
    struct Case {
        std::string_view name;
        ArrayDiffHandlers::Scorer scorer;
        std::string_view a;
        std::string_view b;
        ArrayDiffHandlers::Score score;
    };
    const auto guide = ArrayDiffHandlers::keyedScore("name");
    // The guide rows fit a sum of 5 for equal names, 3 for angles that agree or are both absent,
    // and 2 for each equal coordinate. The moved guide keeps name and angle, 5 + 3 = 8; the
    // unnamed pair shares the missing angle and x, 3 + 2 = 5; an empty guide against pos (0, 0)
    // gives 3 + 2 + 2 = 7. A name missing on both sides adds nothing, and a malformed position
    // leaves just the 3 of the angle.
    const Case cases[] = {
        {"guide moved, name and angle kept", guide, "{name = g; angle = 90; pos = (10, 20);}",
         "{name = g; angle = 90; pos = (11, 21);}", 8},
        {"unnamed guides one coordinate apart", guide, "{pos = (10, 20);}", "{pos = (10, 25);}", 5},
        {"angle on one side only", guide, "{angle = 90; pos = (10, 20);}", "{pos = (10, 20);}", 4},
        {"no pos counts as (0, 0)", guide, "{}", "{pos = (0, 0);}", 7},
        {"formatting aside", guide, R"({name = "g"; pos = ("1", 2);})", "{name = g; pos = (1, 2);}", 12},
        {"guide against a string", guide, "{name = g;}", "g", 0},
        {"two equal strings", guide, "g", "\"g\"", 1},
        {"hint", ArrayDiffHandlers::hintScore, "{type = Stem; name = h; pos = (1, 2);}",
         "{type = Stem; name = h; pos = (1, 2);}", 13},
        {"hint with another origin", ArrayDiffHandlers::hintScore, "{origin = (1, 2);}", "{origin = (1, 3);}", 4},
        {"equal nodes", ArrayDiffHandlers::nodeScore, "(100, 0, l)", "(100, 0, l)", 5},
        {"equal nodes with data", ArrayDiffHandlers::nodeScore, "(100, 0, l, {a = 1;})", "(100, 0, l, {a = 1;})", 6},
        {"only the fourth value equal", ArrayDiffHandlers::nodeScore, "(1, 2, l, x)", "(3, 4, o, x)", 1},
        {"short nodes by position", ArrayDiffHandlers::nodeScore, "(1, 2)", "(1, 3, l)", 1},
        {"string nodes equal", ArrayDiffHandlers::nodeScore, "\"1 2 LINE\"", "\"1 2 LINE\"", 1},
        {"string node against array node", ArrayDiffHandlers::nodeScore, "\"1 2 LINE\"", "(1, 2, l)", 0},
        // Format 2: node texts by their parts, guides and hints by the "position" text.
        {"equal node texts", ArrayDiffHandlers::nodeTextScore, "\"1 2 LINE\"", "\"1 2 LINE\"", 5},
        {"node text moved along x", ArrayDiffHandlers::nodeTextScore, "\"1 2 LINE SMOOTH\"", "\"5 2 LINE SMOOTH\"", 4},
        {"node text only smooth", ArrayDiffHandlers::nodeTextScore, "\"1 2 CURVE SMOOTH\"", "\"3 4 LINE SMOOTH\"", 1},
        {"short node texts by position", ArrayDiffHandlers::nodeTextScore, "\"1 2\"", "\"1 3 LINE\"", 1},
        {"node text against a node array", ArrayDiffHandlers::nodeTextScore, "\"1 2 LINE\"", "(1, 2, l)", 0},
        {"guide line moved along y", guide, R"({angle = 90; position = "{10, 20}";})",
         R"({angle = 90; position = "{10, 25}";})", 5},
        {"guide line without position counts as (0, 0)", guide, "{}", R"({position = "{0,0}";})", 7},
        {"malformed guide line position", guide, R"({position = "10 20";})", R"({position = "{10, 20}";})", 3},
        {"format 2 hint", ArrayDiffHandlers::hintScore, R"({horizontal = 1; origin = "{1, 1}"; type = Stem;})",
         R"({horizontal = 1; origin = "{1, 1}"; type = Stem;})", 8},
        {"instance renamed, axes kept", ArrayDiffHandlers::instanceScore, "{name = Bold; axesValues = (700, 100);}",
         "{name = Heavy; axesValues = (700, 100);}", 2},
        {"instance name not a string", ArrayDiffHandlers::instanceScore, "{name = (a);}", "{name = (a);}", 0},
        {"instance against a string", ArrayDiffHandlers::instanceScore, "a", "a", 0},
    };
    // Both sides are decoded before scoring, so quoting and spacing in the literals cannot
    // influence the result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.scorer(plist(c.a), plist(c.b)), c.score);
    }
}

// Covers two places where a 16-bit number would overflow: the score of one pair, and the sum of
// scores along an alignment. The first case would wrap to 65,544 - 65,536 = 8, the same score as a
// guide that merely kept its name and angle.
TEST(ArrayDiffHandlersTest, ScoresDoNotWrapAtSixteenBits) {
    // One element with a 32,768-entry "pos" array scores 65,544 against itself.
    std::string pos = "(";
    // The first entry goes in without a comma, so the array has exactly 32,768 values. At 2 points
    // each they give 65,536, and the equal name and missing angle add 5 + 3.
    for (int i = 0; i < 32768; ++i) {
        pos += (i ? ",1" : "1");
    }
    pos += ")";
    const auto guide = plist("{name = g; pos = " + pos + ";}");
    EXPECT_EQ(ArrayDiffHandlers::keyedScore("name")(guide, guide), 65544u);

    // Forty guides of 2,005 points each sum to 80,200: every one is still matched with its old version.
    std::string longPos = "(";
    // A thousand equal coordinates make even two different guides score 2,000, so the correct
    // pairing wins by a margin of just 5 points per pair.
    for (int i = 0; i < 1000; ++i) {
        longPos += (i ? ",7" : "7");
    }
    longPos += ")";
    std::string source = "(";
    std::string target = "(";
    // Angles differ between the versions and add nothing, so guide i against its own new version
    // scores 5 + 2,000 = 2,005. Shifting the pairing by one place would give 39 pairs of 2,000, or
    // 78,000, which is less than the 80,200 of the straight pairing.
    for (int i = 0; i < 40; ++i) {
        source += "{name = g" + std::to_string(i) + "; angle = 1; pos = " + longPos + ";},";
        target += "{name = g" + std::to_string(i) + "; angle = 2; pos = " + longPos + ";},";
    }
    source += ")";
    target += ")";
    auto handler = ArrayDiffHandlers::scoringHandler(ArrayDiffHandlers::keyedScore("name"));
    auto ops = run(handler, source, target);
    ASSERT_TRUE(ops);
    // The count is asserted first because the loop below indexes 40 operations.
    ASSERT_EQ(ops->size(), 40u);
    for (std::int64_t i = 0; i < 40; ++i) {
        EXPECT_EQ((*ops)[static_cast<std::size_t>(i)], Op::maintain(i, i));
    }
}

// Pins the whole operation list of each kind of handler, including its order. Where a removal and
// an insertion replace one another at the same place, the removal comes first.
TEST(ArrayDiffHandlersTest, Rules) {
    struct Case {
        std::string_view name;
        ArrayDiffHandlers::Handler handler;
        std::string_view source;
        std::string_view target;
        // Compared as an optional, so a handler that declined would fail even the row that expects
        // an empty list.
        std::optional<Ops> ops;
    };
    const auto positional = ArrayDiffHandlers::positionalHandler();
    const auto byName = ArrayDiffHandlers::keyedHandler("name");
    const auto nodes = ArrayDiffHandlers::scoringHandler(ArrayDiffHandlers::nodeScore);
    // A second argument to remove or insert marks a move. In the keyed row, (a, b) becomes (b, a):
    // b is maintained from source 1 to target 0, while a is removed at source 0 with target 1
    // noted, and inserted at target 1 with source 0 noted. The scoring rows show no moves, and a
    // pair that scores 0 is never matched, so the one empty node is removed and inserted although
    // both versions are equal.
    const Case cases[] = {
        {"positional, empty source", positional, "()", "(a, b)", Ops{Op::insert(0), Op::insert(1)}},
        {"positional, empty target", positional, "(a, b)", "()", Ops{Op::remove(0), Op::remove(1)}},
        {"positional, both empty", positional, "()", "()", Ops{}},
        {"positional ignores values", positional, "(a, b)", "(c)", Ops{Op::maintain(0, 0), Op::remove(1)}},
        {"keyed, moved element", byName, "({name = a;}, {name = b;})", "({name = b;}, {name = a; x = 1;})",
         Ops{Op::remove(0, 1), Op::maintain(1, 0), Op::insert(1, 0)}},
        {"keyed, elements without a key match in order", byName, "({x = 1;}, {x = 2;})", "({x = 3;}, {x = 4;})",
         Ops{Op::maintain(0, 0), Op::maintain(1, 1)}},
        {"keyed, a non-string key is no key", byName, "({name = (a);})", "({name = b;})",
         Ops{Op::remove(0), Op::insert(0)}},
        {"nodes: an inserted node", nodes, "((100, 0, l), (200, 0, l))", "((100, 0, l), (150, 50, o), (200, 0, l))",
         Ops{Op::maintain(0, 0), Op::insert(1), Op::maintain(1, 2)}},
        {"nodes: a moved node keeps its place", nodes, "((100, 0, l), (200, 0, l))", "((101, 0, l), (200, 1, l))",
         Ops{Op::maintain(0, 0), Op::maintain(1, 1)}},
        {"nodes: pairs scoring 0 never match", nodes, "((1, 2, l))", "((3, 4, o))", Ops{Op::remove(0), Op::insert(0)}},
        {"nodes: empty nodes score 0 even when equal", nodes, "(())", "(())", Ops{Op::remove(0), Op::insert(0)}},
        {"nodes: equal arrays", nodes, "((1, 2, l), (1, 2, l))", "((1, 2, l), (1, 2, l))",
         Ops{Op::maintain(0, 0), Op::maintain(1, 1)}},
        {"annotations by their text", *ArrayDiffHandlers::layer().match({"annotations"}),
         "({text = a; pos = (1, 2);}, {text = b;})", "({text = c;}, {text = a; pos = (5, 6);})",
         Ops{Op::insert(0), Op::maintain(0, 1), Op::remove(1)}},
        // Formatting is no change: the same code points written quoted and bare are the same elements.
        {"value rule compares values", ArrayDiffHandlers::valueHandler(), R"(("65", 97))", R"((65, "97"))",
         Ops{Op::maintain(0, 0), Op::maintain(1, 1)}},
        {"value rule, a reordered value moves", ArrayDiffHandlers::valueHandler(), "(65, 97)", "(97, 65)",
         Ops{Op::remove(0, 1), Op::maintain(1, 0), Op::insert(1, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.handler, c.source, c.target), c.ops);
    }
}

// These handlers apply only when the element that owns the array has the expected name. Otherwise
// they return no operations at all, which is different from reporting an unchanged array.
TEST(ArrayDiffHandlersTest, ConditionalRulesReadTheParentsName) {
    const auto panose = ArrayDiffHandlers::panoseValueHandler();
    const auto axisLocation = ArrayDiffHandlers::axisLocationValueHandler();
    // Builds the change of the owning element, both versions present, from which the handlers read
    // the name.
    auto parent = [](std::string_view source, std::string_view target) {
        return std::optional(Delta<PropertyList>::transition(plist(source), plist(target)));
    };
    // The quoted and the bare name are the same string, so the rule applies. It pairs by position:
    // 1 is matched with 2 and the second value is removed. Pairing by value would have matched
    // source 1 with target 0 instead.
    EXPECT_EQ(run(panose, "(1, 2)", "(2)", parent("{name = panose;}", "{name = \"panose\";}")),
              (Ops{Op::maintain(0, 0), Op::remove(1)}));
    // Both versions have to carry the name; a parameter that was renamed does not qualify.
    EXPECT_EQ(run(panose, "(1)", "(2)", parent("{name = panose;}", "{name = other;}")), std::nullopt);
    EXPECT_EQ(run(panose, "(1)", "(2)", parent("{name = (panose);}", "{name = panose;}")), std::nullopt);
    EXPECT_EQ(run(panose, "(1)", "(2)", std::nullopt), std::nullopt);
    // With only a target version there is no second name to disagree, so the rule applies.
    EXPECT_EQ(run(panose, "(1)", "(2)", Delta<PropertyList>::target(plist("{name = panose;}"))),
              (Ops{Op::maintain(0, 0)}));
    // The name is compared with its case.
    EXPECT_EQ(run(panose, "(1)", "(2)", parent("{name = Panose;}", "{name = Panose;}")), std::nullopt);
    // Locations are paired by their Axis value, so Weight is followed to its new place although
    // its Location changed as well.
    EXPECT_EQ(run(axisLocation, "({Axis = Weight; Location = 1;}, {Axis = Width;})",
                  "({Axis = Width;}, {Axis = Weight; Location = 2;})",
                  parent("{name = \"Axis Location\";}", "{name = \"Axis Location\";}")),
              (Ops{Op::remove(0, 1), Op::maintain(1, 0), Op::insert(1, 0)}));
    // Two empty arrays still yield nothing under the wrong name, so the name is tested
    // independently of the contents.
    EXPECT_EQ(run(axisLocation, "()", "()", parent("{name = panose;}", "{name = panose;}")), std::nullopt);
}

// Checks which paths select a handler. A path has to match in full: an array has a rule while its
// parent or its elements may have none, as with crop, which is found, and backgroundImage, which
// is not.
TEST(ArrayDiffHandlersTest, TableLookups) {
    using Path = std::vector<Component>;
    // Source index 3 and target index 4 differ on purpose: the tables have to accept an element
    // that changed its place.
    const auto any = Component(Index::shared(3, 4));
    struct Case {
        std::string_view name;
        const ArrayDiffHandlers::Table* table;
        Path path;
        bool found;
        // Expected true just for the glyphs array of a font; every other row expects a handler
        // that does not ask for concurrent processing.
        bool concurrent = false;
    };
    const auto* font = &ArrayDiffHandlers::font();
    const auto* glyph = &ArrayDiffHandlers::glyph();
    const auto* layer = &ArrayDiffHandlers::layer();
    const Case cases[] = {
        {"glyphs", font, {"glyphs"}, true, true},
        {"nodes of a font", font, {"glyphs", any, "layers", any, "shapes", any, "nodes"}, true},
        {"a node's values", font, {"glyphs", any, "layers", any, "shapes", any, "nodes", any}, true},
        {"below a node's values", font, {"glyphs", any, "layers", any, "shapes", any, "nodes", any, any}, false},
        {"background nodes", glyph, {"layers", any, "background", "shapes", any, "nodes"}, true},
        {"background of a background", glyph, {"layers", any, "background", "background", "shapes"}, false},
        {"annotations", layer, {"annotations"}, true},
        {"misspelt annotations", layer, {"annotation"}, false},
        {"guides", layer, {"guides"}, true},
        {"guide size", layer, {"guides", any, "size"}, true},
        {"master guides", font, {"fontMaster", any, "guides", any, "pos"}, true},
        {"master parameter values", font, {"fontMaster", any, "customParameters", any, "value"}, false},
        {"metric values", font, {"fontMaster", any, "metricValues"}, true},
        {"axes", font, {"axes"}, false},
        {"instance parameter values", font, {"instances", any, "customParameters", any, "value"}, true},
        {"crop", layer, {"backgroundImage", "crop"}, true},
        {"backgroundImage itself", layer, {"backgroundImage"}, false},
        {"unicode", glyph, {"unicode"}, true},
        {"format 2 paths", font, {"glyphs", any, "layers", any, "paths"}, true},
        {"format 2 nodes", font, {"glyphs", any, "layers", any, "paths", any, "nodes"}, true},
        {"format 2 background nodes", glyph, {"layers", any, "background", "paths", any, "nodes"}, true},
        {"format 2 components", layer, {"components"}, true},
        {"format 2 guides", layer, {"guideLines"}, true},
        {"format 2 master guides", font, {"fontMaster", any, "guideLines"}, true},
        {"format 2 anchors", layer, {"anchors"}, true},
        {"format 2 hints", layer, {"hints"}, true},
        {"the root", font, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto handler = c.table->match(c.path);
        EXPECT_EQ(handler.has_value(), c.found);
        if (handler) {
            EXPECT_EQ(handler->prefersConcurrentProcessing, c.concurrent);
        }
    }
}

// MARK: Real fonts

const Diff::UpdatedValue& updateAt(const Diff& diff, std::string_view key) {
    const auto* update = diff.asUpdate();
    EXPECT_TRUE(update);
    const auto* element = update->find(key);
    EXPECT_TRUE(element) << key;
    const auto* child = element->diff.asUpdate();
    EXPECT_TRUE(child) << key;
    return *child;
}

// Tally of the elements recorded in an array difference. `moved` counts records rather than
// elements, so one moved element adds 2.
struct Moves {
    int moved = 0;
    int removed = 0;
    int inserted = 0;
    int changed = 0;
};

// Sorts each recorded element into one group by the last component of its path. The order of the
// tests matters: a moved element is recorded at a source and at a target index, and would be
// counted as a removal and an insertion if its move were not looked at first. An element that
// moved and changed counts as moved only.
Moves countOf(const Diff::UpdatedValue& array) {
    Moves moves;
    for (const auto& element : array.elements()) {
        const auto* index = element.path.back().indexValue();
        if (element.move) {
            ++moves.moved;
        } else if (index->kind() == Index::Kind::source) {
            ++moves.removed;
        } else if (index->kind() == Index::Kind::target) {
            ++moves.inserted;
        } else if (element.diff.isChange()) {
            ++moves.changed;
        }
    }
    return moves;
}

// Loads one real font before each test. Tests edit a copy, and `font_` stays the source side of
// the comparison.
class RealFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The macro introduces `fonts`, the directory the next line reads from.
        QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
        font_ = PropertyList::decode(testing::readFile(fonts / "GlyphsUnitTestSans3.glyphs"));
    }
    // Runs the full difference with `font_` as source and `changed` as target, with the font table
    // choosing the handler for each array.
    Diff diffWith(const PropertyList& changed) {
        const PropertyList::Diff::Context context(ArrayDiffHandlers::font());
        return Diff::compute(Delta<PropertyList>::transition(font_, changed), context);
    }
    PropertyList font_;
};

// Moves the first glyph to the end. Pairing by position would report nearly every glyph as
// changed; pairing by name leaves one move and no differences inside the glyphs.
TEST_F(RealFontTest, GlyphsMatchByNameAcrossReordering) {
    auto changed = font_;
    auto& glyphs = *changed.findMutable("glyphs");
    // Copied before the removal, because the pointer from at() refers into the array that is about
    // to change.
    auto first = *glyphs.at(0);
    glyphs.removeElement(0);
    glyphs.append(first);
    auto result = diffWith(changed);
    const auto& array = updateAt(result, "glyphs");
    auto moves = countOf(array);
    EXPECT_EQ(moves.moved, 2); // one glyph, recorded at its old and its new place
    EXPECT_EQ(moves.removed + moves.inserted + moves.changed, 0);
    for (const auto& element : array.elements()) {
        EXPECT_FALSE(element.diff.isChange());
    }
}

// Combines a reordering of layers with an edit inside one that stays, to show that the two are
// reported separately and that the edit is followed down to a single node.
TEST_F(RealFontTest, LayersMatchByIdAndNodesByScore) {
    auto changed = font_;
    auto& glyph = *changed.findMutable("glyphs")->elementMutable(0);
    auto& layers = *glyph.findMutable("layers");
    ASSERT_GE(layers.count(), 2u);
    auto firstLayer = *layers.at(0);
    layers.removeElement(0);
    // The old second layer is now first and is the one edited below. It is expected to stay in
    // place while the old first layer carries the move, as in the keyed rule where (a, b) becomes
    // (b, a).
    layers.append(firstLayer);
    // Move one node of the (now) first layer's first path a little: it stays the same node.
    auto* nodes = layers.elementMutable(0)->findMutable("shapes")->elementMutable(0)->findMutable("nodes");
    ASSERT_TRUE(nodes && nodes->count() > 2);
    auto node = *nodes->at(1);
    // Only x changes. The other values still agree, so the pair keeps a score above 0 and can be
    // matched.
    node.setElement(0, PropertyList::integer(12345));
    nodes->setElement(1, node);
    auto result = diffWith(changed);
    const auto& glyphs = updateAt(result, "glyphs");
    // The search takes whichever glyph has changes; just one was edited. The pointer stays valid
    // because `result` lives to the end of the test.
    const Diff* glyphDiff = nullptr;
    for (const auto& element : glyphs.elements()) {
        if (element.diff.isChange()) {
            glyphDiff = &element.diff;
        }
    }
    ASSERT_TRUE(glyphDiff);
    const auto& layerArray = updateAt(*glyphDiff, "layers");
    auto moves = countOf(layerArray);
    EXPECT_EQ(moves.moved, 2);
    EXPECT_EQ(moves.removed + moves.inserted, 0);
    EXPECT_EQ(moves.changed, 1);
    for (const auto& element : layerArray.elements()) {
        // Skips the two records of the moved layer, leaving the edited one.
        if (!element.diff.isChange() || element.move) {
            continue;
        }
        const auto& shapes = updateAt(element.diff, "shapes");
        // One path was edited, so the first recorded shape is that path, whatever its index in the
        // layer.
        const auto& path = shapes.elements()[0];
        const auto& nodeArray = updateAt(path.diff, "nodes");
        auto nodeMoves = countOf(nodeArray);
        EXPECT_EQ(nodeMoves.changed, 1);
        EXPECT_EQ(nodeMoves.removed + nodeMoves.inserted + nodeMoves.moved, 0);
    }
}

// Two independent edits of the same font: the first swaps the first two masters, the second shifts
// one guide. Each starts from a fresh copy, so neither shows up in the other's difference.
TEST_F(RealFontTest, MastersMatchByIdAndGuidesByScore) {
    auto changed = font_;
    auto& masters = *changed.findMutable("fontMaster");
    ASSERT_GE(masters.count(), 2u);
    auto first = *masters.at(0);
    masters.removeElement(0);
    masters.insert(1, first);
    auto result = diffWith(changed);
    auto moves = countOf(updateAt(result, "fontMaster"));
    EXPECT_EQ(moves.moved, 2);
    EXPECT_EQ(moves.removed + moves.inserted + moves.changed, 0);

    // A guide moved along one axis is the same guide, changed.
    auto guided = font_;
    auto& glyphs = *guided.findMutable("glyphs");
    PropertyList* layerWithGuides = nullptr;
    // Finds the first layer that has guides and keeps a pointer into `guided`, so the edit below
    // lands in the copy being compared. Both loop conditions test the pointer, which ends the
    // outer loop as well once a layer is found.
    for (std::size_t g = 0; g < glyphs.count() && !layerWithGuides; ++g) {
        auto& layers = *glyphs.elementMutable(g)->findMutable("layers");
        for (std::size_t l = 0; l < layers.count() && !layerWithGuides; ++l) {
            if (layers.at(static_cast<std::ptrdiff_t>(l))->find("guides")) {
                layerWithGuides = layers.elementMutable(l);
            }
        }
    }
    ASSERT_TRUE(layerWithGuides) << "the fixture has a layer with guides";
    auto& guides = *layerWithGuides->findMutable("guides");
    // Guide and position are copied, changed and written back from the inside out: position into
    // guide, then guide into the array. Without the write-backs the edit would stay in the local
    // copies.
    auto guide = *guides.at(0);
    auto pos = *guide.find("pos");
    pos.setElement(0, PropertyList::integer(9999)); // x only
    guide.set("pos", pos);
    guides.setElement(0, guide);
    auto guideResult = diffWith(guided);
    // The checks sit inside nested loops and would pass unnoticed if no changed layer were
    // reached; this flag makes that case fail.
    bool found = false;
    for (const auto& glyph : updateAt(guideResult, "glyphs").elements()) {
        if (!glyph.diff.isChange()) {
            continue;
        }
        for (const auto& layer : updateAt(glyph.diff, "layers").elements()) {
            if (layer.diff.isChange()) {
                auto guideMoves = countOf(updateAt(layer.diff, "guides"));
                EXPECT_EQ(guideMoves.changed, 1);
                EXPECT_EQ(guideMoves.removed + guideMoves.inserted + guideMoves.moved, 0);
                found = true;
            }
        }
    }
    EXPECT_TRUE(found);
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// The node-text handler splits each text once instead of once per scored pair; its alignment must stay the one the
// per-pair scorer gives. Real pairs: each path of a glyph's first layer against the same path of its other masters
// (the same outline moved), and against the next path (a different outline), with the first node dropped so the
// sizes differ and the table is used.
TEST(NodeTextAlignment, splittingOnceKeepsTheScoredAlignmentOfARealFont) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    const auto font = PropertyList::decode(testing::readFile(fonts / "Karla-Roman.glyphs"));
    const auto fast = ArrayDiffHandlers::nodeTextHandler();
    const auto reference = ArrayDiffHandlers::scoringHandler(ArrayDiffHandlers::nodeTextScore);
    std::size_t compared = 0;
    std::size_t unaligned = 0;
    // Compares one pair of node lists and keeps the two counters. The ASSERT leaves only this
    // lambda, so the loops go on with the next pair after a failure.
    const auto compare = [&](std::span<const PropertyList> source, std::span<const PropertyList> target) {
        const auto expected = reference.unifiedDifferenceProcessor(std::nullopt, source, target);
        ASSERT_TRUE(expected);
        EXPECT_EQ(fast.unifiedDifferenceProcessor(std::nullopt, source, target), expected);
        ++compared;
        // Adds 1 when at least one operation is something other than a maintained pair.
        unaligned += std::any_of(expected->begin(), expected->end(), [](const auto& op) { return !op.asMaintain(); });
    };
    for (const auto& glyph : font.find("glyphs")->elements()) {
        const auto* layers = glyph.find("layers");
        // A glyph needs a second layer to compare with. The limit on comparisons bounds the
        // running time; it is tested once per glyph, so the glyph that crosses 3,000 is still
        // finished.
        if (!layers || layers->count() < 2 || compared > 3000) {
            continue;
        }
        const auto* firstPaths = layers->at(0)->find("paths");
        for (std::size_t l = 1; firstPaths && l < layers->count(); ++l) {
            const auto* paths = layers->at(static_cast<std::ptrdiff_t>(l))->find("paths");
            for (std::size_t p = 0; paths && p < std::min(paths->count(), firstPaths->count()); ++p) {
                const auto source = firstPaths->at(static_cast<std::ptrdiff_t>(p))->find("nodes");
                const auto sameOutline = paths->at(static_cast<std::ptrdiff_t>(p))->find("nodes");
                // Wraps around to the first path after the last. In a layer with a single path
                // that is the same path again, and the dropped first node still makes the pair
                // differ.
                const auto* otherOutline =
                    paths->at(static_cast<std::ptrdiff_t>((p + 1) % paths->count()))->find("nodes");
                // Source lists with fewer than two nodes are left out because dropping the first
                // would leave nothing to align.
                if (!source || !sameOutline || !otherOutline || source->count() < 2) {
                    continue;
                }
                compare(source->elements(), sameOutline->elements());
                compare(source->elements().subspan(1), otherOutline->elements());
            }
        }
    }
    // These two floors keep the test from passing on a font that gives it little to compare, or on
    // pairs that are nearly all trivially aligned.
    EXPECT_GT(compared, 500u) << "the fixture has masters with paths in format 2";
    EXPECT_GT(unaligned, 100u) << "pairs that are not aligned position by position";
}

} // namespace
} // namespace quorvel
