// The Glyphs-data schema: which tables answer for which paths, and what the transformers make of real diffs.

#include <gtest/gtest.h>

#include "Quorvel/diff-view/DiffItemMappings.hpp"
#include "Quorvel/diff-view/DiffOutlineModel.hpp"
#include "Quorvel/diff-view/ItemTransformers.hpp"
#include "Quorvel/diff-view/tests/DiffViewTestSupport.hpp"
#include "diff-tree/CompoundDiffItem.hpp"
#include "diff-tree/KeyValuePairDiffItem.hpp"
#include "diff-tree/StringDiffItem.hpp"
#include "diff-tree/UnchangedDiffItem.hpp"

namespace quorvel {
namespace {

using testing::path;
using Value = DiffOutlineValue;
using Kind = ArrayDiffItem::ItemsDisplayMode::Kind;

// Checks which entries of the font, glyph and empty mappings answer for a path, then what trees
// built from before-and-after texts become under them. The table tests call match on a path and
// look at the entry that comes back; displayMode reduces it to its kind, or to nullopt where none
// answers, so context sizes are read from match itself. The diff tests build a tree with glyphTree
// or fontTree and pick items out of it with itemAt. The order tests hand the masters over in a
// DiffUserInfo.
std::optional<Kind> displayMode(const DiffItemMappings& mappings, std::string_view at) {
    auto mode = mappings.childItemsDisplayModes.match(path(at));
    return mode ? std::optional(mode->kind) : std::nullopt;
}

TEST(DiffItemMappings, DisplayModesByPath) {
    const auto& font = *DiffItemMappings::font();
    const auto& glyph = *DiffItemMappings::glyph();
    const auto& empty = *DiffItemMappings::empty();
    EXPECT_EQ(displayMode(font, ""), std::nullopt);
    EXPECT_EQ(displayMode(glyph, ""), std::nullopt);
    EXPECT_EQ(displayMode(empty, ""), Kind::changedWithContext);
    EXPECT_EQ(empty.childItemsDisplayModes.match(path(""))->contextSize, 1);
    EXPECT_EQ(displayMode(empty, "glyphs"), std::nullopt) << "only the top-level array has a mode";
    EXPECT_EQ(displayMode(font, "glyphs"), Kind::changed);
    EXPECT_EQ(displayMode(font, "glyphs/4/layers"), Kind::changedSorted);
    EXPECT_EQ(displayMode(font, "glyphs/4/layers/2/shapes/0/nodes"), Kind::changedWithContext);
    EXPECT_EQ(displayMode(font, "glyphs/4/layers/2/background/shapes/0/nodes"), Kind::changedWithContext);
    EXPECT_EQ(displayMode(font, "glyphs/4/layers/2/background"), std::nullopt);
    EXPECT_EQ(displayMode(font, "customParameters/glyphOrder"), Kind::changedWithContext);
    EXPECT_EQ(displayMode(glyph, "layers"), Kind::changedSorted);
    EXPECT_EQ(displayMode(glyph, "layers/1/shapes/3/nodes"), Kind::changedWithContext);
    // Nodes have the kind of the glyph order but a context size of 0 where the glyph order has 1,
    // so the kind alone does not tell the two entries apart.
    EXPECT_EQ(glyph.childItemsDisplayModes.match(path("layers/1/shapes/3/nodes"))->contextSize, 0);
    EXPECT_EQ(displayMode(glyph, "layers/1/shapes/3/nodes/2"), std::nullopt) << "a path past a terminal entry";
}

TEST(DiffItemMappings, StringValueTransformersByPath) {
    // The same text goes through all transformers, so results differ by the entry that the path
    // picked: 1 is a number, a true flag, a label, a code point or an alignment code.
    const PropertyListString one{"1", PropertyList::StringOptions::unquoted};
    struct Case {
        const char* path;
        std::optional<Value> value; // none: no transformer
    };
    const auto unit = Value::number("1", Value::NumberType::unit);
    const auto angle = Value::number("1", Value::NumberType::angle);
    const auto flag = Value::boolean("1");
    // An absent value stands for a path without an entry: annotation/0/angle has one,
    // annotations/0/angle has none. For an alignment the code 1 is replaced by its label
    // Automatic, and the options of the input are gone with it.
    const Case glyphCases[] = {
        {"layers/2/width", unit},
        {"layers/2/background/width", unit},
        {"layers/2/shapes/0/closed", flag},
        {"layers/2/background/shapes/0/closed", flag},
        {"layers/2/guides/0/lockAngle", angle},
        {"layers/2/annotation/0/angle", angle},
        {"layers/2/annotations/0/angle", std::nullopt},
        {"layers/2/backgroundImage/crop/0", unit},
        {"layers/2/color", Value::colorLabel("1")},
        {"layers/2/layerId", Value::string(one, Value::FontStyle::identifier)},
        {"layers/2/metricLeft", Value::string(one, Value::FontStyle::highLegibility)},
        {"unicode", Value::unicode("1")},
        {"unicode/3", Value::unicode("1")},
        {"leftKerningGroup", std::nullopt},
        {"export", flag},
        {"layers/2/shapes/0/alignment", Value::string({"Automatic", {}}, Value::FontStyle::standard)},
    };
    for (const auto& c : glyphCases) {
        const auto transformer = DiffItemMappings::glyph()->stringValueTransformers.match(path(c.path));
        // Presence is settled first, and a mismatch ends the test, so a transformer found below
        // implies that c.value holds something to compare with. A row without a value is finished
        // here.
        ASSERT_EQ(transformer.has_value(), c.value.has_value()) << c.path;
        if (transformer) {
            EXPECT_EQ((*transformer)(one), *c.value) << c.path;
        }
    }
    const auto& font = DiffItemMappings::font()->stringValueTransformers;
    EXPECT_EQ((*font.match(path("customParameters/Use Typo Metrics")))(one), flag);
    EXPECT_EQ((*font.match(path("glyphs/9/layers/2/width")))(one), unit);
    EXPECT_EQ((*font.match(path("instances/0/visible")))(one), flag);
    const auto& empty = DiffItemMappings::empty()->stringValueTransformers;
    EXPECT_EQ((*empty.match(path("anything")))(one), Value::string(one, Value::FontStyle::highLegibility));
    EXPECT_FALSE(empty.match(path("anything/deeper")));
}

TEST(DiffItemMappings, LabelsOfCodes) {
    // Runs one code through a transformer and hands back the label's text. The code goes in
    // unquoted and the label must come out with no options set. The transformer has to yield a
    // string value, since the string inside is read at once.
    const auto label = [](Value (*make)(const PropertyListString&), const char* text) {
        const Value value = make({text, PropertyList::StringOptions::unquoted});
        const auto* string = value.as<Value::String>();
        EXPECT_EQ(string->string.options.rawValue(), 0) << "labels drop the string options";
        return string->string.value;
    };
    using namespace StringValueTransformers;
    EXPECT_EQ(label(componentAlignmentValue, "-2"), "None");
    EXPECT_EQ(label(componentAlignmentValue, "3"), "Automatic (Horizontal)");
    // A code without a label keeps its own text, as 4 does here and 3 does for the part selection.
    EXPECT_EQ(label(componentAlignmentValue, "4"), "4");
    EXPECT_EQ(label(orientationValue, "center"), "Center");
    EXPECT_EQ(label(orientationValue, "2"), "Center");
    EXPECT_EQ(label(orientationValue, "0"), "Left");
    EXPECT_EQ(label(partSelectionValue, "1"), "\u2193");
    EXPECT_EQ(label(partSelectionValue, "2"), "\u2191");
    EXPECT_EQ(label(partSelectionValue, "3"), "3");
}

TEST(DiffItemMappings, FontParameterNamesComeFromTheHostsTable) {
    using Name = PropertyListDiffPathComponentDisplayName;
    core::GlyphsInfo::ParameterTable table{{"familyNames", {"Family Names", "familyNames", "String"}}};
    // The style becomes standard in the three string cases, whether the table knows the name,
    // lacks it or is absent; just the text depends on the table.
    const auto known = Name::string("familyNames", Name::FontStyle::monospaced);
    EXPECT_EQ(DiffItemMappings::localizeFontParameterName(known, &table),
              Name::string("Family Names", Name::FontStyle::standard));
    EXPECT_EQ(DiffItemMappings::localizeFontParameterName(Name::string("other", Name::FontStyle::monospaced), &table),
              Name::string("other", Name::FontStyle::standard));
    EXPECT_EQ(DiffItemMappings::localizeFontParameterName(known, nullptr),
              Name::string("familyNames", Name::FontStyle::standard));
    EXPECT_EQ(DiffItemMappings::localizeFontParameterName(Name::index(Name::Index::shared(2)), &table),
              Name::index(Name::Index::shared(2)));
    EXPECT_TRUE(DiffItemMappings::font()->displayNameTransformers.match(path("properties/3")));
}

// MARK: Item transformers on real diffs

const char* const glyphBefore = R"({
glyphname = A;
color = (10,20,30,255);
layers = (
{
layerId = m1;
shapes = (
{
closed = 1;
nodes = ((10,20,l),(30,40,l),(50,60,c));
}
);
background = {
shapes = ({closed = 1; nodes = ((1,2,l),(3,4,l),(5,6,l));});
};
width = 500;
}
);
})";

// Three values differ between the two texts: x of the layer's second node goes from 30 to 35, y of
// the background's second node from 4 to 9, and the third part of the colour from 30 to 40.
TEST(ItemTransformers, NodesCoordinatesAndColoursBecomeCompoundValues) {
    const char* after = R"({
glyphname = A;
color = (10,20,40,255);
layers = (
{
layerId = m1;
shapes = (
{
closed = 1;
nodes = ((10,20,l),(35,40,l),(50,60,c));
}
);
background = {
shapes = ({closed = 1; nodes = ((1,2,l),(3,9,l),(5,6,l));});
};
width = 500;
}
);
})";
    const auto root = testing::glyphTree(glyphBefore, after);
    const auto node = testing::itemAt(root, "layers/0/shapes/0/nodes/1");
    ASSERT_TRUE(node);
    const auto* source = ItemTransformers::compoundValue(*node, DeltaSide::source);
    const auto* target = ItemTransformers::compoundValue(*node, DeltaSide::target);
    ASSERT_TRUE(source && target);
    // The flag beside a part says that it differs between the sides, and it is set on both of
    // them: x is marked in source and target, the unchanged 40 and l in neither.
    EXPECT_EQ(*source, Value::node({"30", true}, {"40", false}, {"l", false}));
    EXPECT_EQ(*target, Value::node({"35", true}, {"40", false}, {"l", false}));
    const auto background = testing::itemAt(root, "layers/0/background/shapes/0/nodes/1");
    ASSERT_TRUE(background && ItemTransformers::compoundValue(*background, DeltaSide::target));
    EXPECT_EQ(*ItemTransformers::compoundValue(*background, DeltaSide::target),
              Value::node({"3", false}, {"9", true}, {"l", false}));
    const auto color = testing::itemAt(root, "color");
    ASSERT_TRUE(color && ItemTransformers::compoundValue(*color, DeltaSide::target));
    EXPECT_EQ(*ItemTransformers::compoundValue(*color, DeltaSide::target), Value::customColorLabel(10, 20, 40, 255));
    // Both texts are decoded before they are compared, so spacing and line breaks in the written
    // form do not count.
    const std::string written = root->openStepPropertyList(DiffItem::CodingRepresentation::target);
    EXPECT_EQ(PropertyList::decode(written), PropertyList::decode(after)) << "transformations never change the text";
}

TEST(ItemTransformers, ShapesThatDoNotFitStayRawItems) {
    struct Case {
        const char* before;
        const char* after;
        const char* path;
        bool transformed;
    };
    // A colour takes four numbers from 0 to 255: 256, -1 and a list of three are refused, while +1
    // and -0 pass. A node takes three parts, so two or four are refused. The path counts as well
    // as the shape: a guide's pos becomes a compound value, its size of the same two parts does
    // not.
    const Case cases[] = {
        {"{color = (1,2,3,4);}", "{color = (1,2,3,256);}", "color", false},
        {"{color = (1,2,3,4);}", "{color = (+1,2,3,-0);}", "color", true},
        {"{color = (1,2,3,4);}", "{color = (1,2,3,-1);}", "color", false},
        {"{color = (1,2,3,4);}", "{color = (1,2,3);}", "color", false},
        {"{layers = ({shapes = ({nodes = ((1,2));});});}", "{layers = ({shapes = ({nodes = ((1,3,l));});});}",
         "layers/0/shapes/0/nodes/0", false},
        {"{layers = ({shapes = ({nodes = ((1,2),(3,4));});});}", "{layers = ({shapes = ({nodes = ((1,2),(3,5));});});}",
         "layers/0/shapes/0/nodes/1", false},
        {"{layers = ({shapes = ({nodes = ((1,2,l,x));});});}", "{layers = ({shapes = ({nodes = ((1,3,l,x));});});}",
         "layers/0/shapes/0/nodes/0", false},
        {"{layers = ({guides = ({pos = (1,2); size = (3,4);});});}",
         "{layers = ({guides = ({pos = (1,3); size = (3,5);});});}", "layers/0/guides/0/size", false},
        {"{layers = ({guides = ({pos = (1,2); size = (3,4);});});}",
         "{layers = ({guides = ({pos = (1,3); size = (3,5);});});}", "layers/0/guides/0/pos", true},
    };
    for (const auto& c : cases) {
        const auto root = testing::glyphTree(c.before, c.after);
        const auto item = testing::itemAt(root, c.path);
        ASSERT_TRUE(item) << c.path << " in " << c.after;
        // The target alone is asked, yet both sides must fit: the node that goes from (1,2) to
        // (1,3,l) has a fitting target and is still refused for its source.
        EXPECT_EQ(ItemTransformers::compoundValue(*item, DeltaSide::target) != nullptr, c.transformed) << c.after;
    }
}

TEST(ItemTransformers, CustomParametersAndPropertiesAreNamedByTheirKeys) {
    const auto root = testing::fontTree(
        R"({customParameters = ({name = glyphOrder; value = (a,b);},{name = odd; value = 1; extra = 2;});
properties = ({key = familyNames; value = a;});})",
        R"({customParameters = ({name = glyphOrder; value = (a,c);},{name = odd; value = 2; extra = 2;});
properties = ({key = familyNames; value = b;});})");
    const auto first = testing::itemAt(root, "customParameters/0");
    ASSERT_TRUE(first);
    ASSERT_TRUE(std::dynamic_pointer_cast<KeyValuePairDiffItem>(first));
    EXPECT_EQ(first->rawKeyDescription(), "glyphOrder");
    // The item was looked up by its position, 0, but its symbolic path ends in its name. The
    // tables are matched against that path, which is how an entry for glyphOrder finds the
    // parameter wherever it stands in the list.
    EXPECT_EQ(first->symbolicPath(), path("customParameters/glyphOrder"));
    // The name refers to the three entries of this dictionary, name, value and extra; its position
    // in the list is 1.
    const auto third = testing::itemAt(root, "customParameters/1");
    ASSERT_TRUE(third);
    EXPECT_FALSE(std::dynamic_pointer_cast<KeyValuePairDiffItem>(third)) << "a third entry keeps the dictionary";
    const auto mode = DiffItemMappings::font()->childItemsDisplayModes.match(first->symbolicPath());
    ASSERT_TRUE(mode) << "the glyph order is found by its name";
    EXPECT_EQ(mode->kind, Kind::changedWithContext);
    EXPECT_EQ(mode->contextSize, 1);
    const auto properties = testing::itemAt(root, "properties");
    ASSERT_TRUE(properties && properties->asItem<ArrayDiffItem>());
    const auto property = properties->asItem<ArrayDiffItem>()->changedChildItems()[0];
    EXPECT_EQ(property->rawKeyDescription(), "familyNames") << "properties are named by their key";
}

// MARK: Summaries and orders

TEST(DictionaryValueTransformers, PathSummaryCountsTheNodesOfEachSide) {
    const auto root = testing::glyphTree(
        "{layers = ({shapes = ({closed = 0; nodes = ((1,1,l),(2,2,l),(3,3,l));},{ref = A;});});}",
        "{layers = ({shapes = ({closed = 1; nodes = ((1,1,l),(2,2,l),(3,3,l),(4,4,l));},{ref = B;});});}");
    // This local hides the path function named at the top, hence the spelled-out testing::path at
    // the end of the test.
    const auto path = testing::itemAt(root, "layers/0/shapes/0")->asItem<DictionaryDiffItem>();
    const auto component = testing::itemAt(root, "layers/0/shapes/1")->asItem<DictionaryDiffItem>();
    ASSERT_TRUE(path && component);
    const DiffUserInfo info;
    using DictionaryValueTransformers::pathSummaryValue;
    // closed is 0 in the source and 1 in the target: an outline that is not closed gets the suffix
    // (open), a closed one shows its count alone.
    EXPECT_EQ(pathSummaryValue(*path, DeltaSide::source, info),
              Value::name("3 nodes (open)", Value::FontStyle::standard));
    EXPECT_EQ(pathSummaryValue(*path, DeltaSide::target, info), Value::name("4 nodes", Value::FontStyle::standard));
    EXPECT_EQ(pathSummaryValue(*component, DeltaSide::target, info), std::nullopt);
    EXPECT_TRUE(
        DiffItemMappings::glyph()->dictionaryValueTransformers.match(testing::path("layers/0/background/shapes/2")));
}

// Builds a summary with one master per id, entered in the order given. The order tests rest on
// that order being kept. The id serves as key and as the master's first field.
FontInfoSummary summary(std::initializer_list<const char*> ids) {
    FontInfoSummary::Masters masters;
    for (const char* id : ids) {
        masters.insertOrAssign(id, {id, std::nullopt});
    }
    return FontInfoSummary(3, std::nullopt, std::nullopt, std::move(masters));
}

TEST(MasterOrder, MergedOrderPutsNewMastersWhereTheyWereInserted) {
    // Regular exists in the target alone and takes its place between the neighbours it has there.
    EXPECT_EQ(MasterOrder::mergedMasterOrder({"Light", "Bold"}, {"Light", "Regular", "Bold"}),
              (std::vector<std::string>{"Light", "Regular", "Bold"}));
    // A master that the target dropped keeps its place from the source, so a layer of a removed
    // master still has a rank.
    EXPECT_EQ(MasterOrder::mergedMasterOrder({"Light", "Gone", "Bold"}, {"Light", "Bold"}),
              (std::vector<std::string>{"Light", "Gone", "Bold"}));
}

// The merged masters are Light, Regular, Bold. Light's own layer comes before x1, which is tied to
// Light through associatedMasterId, though x1 stands first in the text. Bold moves behind the
// added Regular, and Unknown, which names no master, goes last.
TEST(MasterOrder, LayersOfAGlyphInMasterOrderOwnLayerFirst) {
    DiffUserInfo info;
    info.setFontInfoSummary(
        Delta<FontInfoSummary>::transition(summary({"Light", "Bold"}), summary({"Light", "Regular", "Bold"})));
    // w differs in the layers that both texts have, so they count as changed; Regular is added by
    // the second text.
    const char* before = "{layers = ({layerId = Bold; w = 1;},{layerId = x1; associatedMasterId = Light; w = 1;},"
                         "{layerId = Light; w = 1;},{layerId = Unknown; w = 1;});}";
    const char* after = "{layers = ({layerId = Bold; w = 2;},{layerId = x1; associatedMasterId = Light; w = 2;},"
                        "{layerId = Light; w = 2;},{layerId = Unknown; w = 2;},{layerId = Regular; w = 2;});}";
    const auto root = testing::glyphTree(before, after, info);
    DiffOutlineModel model;
    auto presentation = std::make_shared<OutlinePresentation>(
        OutlinePresentation{OutlineDiff::Environment{DiffBaseLocation::font(), nullptr, std::nullopt, std::nullopt,
                                                     DiffItem::Context({}, true, info), DiffItemMappings::glyph()},
                            std::nullopt, std::nullopt});
    model.present(presentation, root, TopDiffItems::transparent(root));
    const auto layers = model.childItems(testing::itemAt(root, "layers"));
    std::vector<std::string> ids;
    for (const auto& layer : layers) {
        ids.push_back(layer->asItem<DictionaryDiffItem>()->string("layerId", DeltaSide::target)->target().str());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"Light", "x1", "Regular", "Bold", "Unknown"}));
}

TEST(MasterOrder, KerningEntriesInTheTargetVersionsMasterOrder) {
    DiffUserInfo info;
    // m2 stands before m1, against the plain order, so the first two results cannot come from
    // comparing the keys as text.
    info.setFontInfoSummary(Delta<FontInfoSummary>::target(summary({"m2", "m1"})));
    const auto element = [](const char* key) {
        return DictionaryDiffItem::Element(PropertyList::Key(key), DictionaryDiffItem::Value::single(nullptr));
    };
    EXPECT_TRUE(MasterOrder::areInKerningMasterOrder(element("m2"), element("m1"), &info));
    EXPECT_FALSE(MasterOrder::areInKerningMasterOrder(element("m1"), element("m2"), &info));
    EXPECT_TRUE(MasterOrder::areInKerningMasterOrder(element("a"), element("m1"), &info)) << "plain order for others";
    EXPECT_TRUE(MasterOrder::areInKerningMasterOrder(element("m1"), element("m2"), nullptr));
}

} // namespace
} // namespace quorvel
