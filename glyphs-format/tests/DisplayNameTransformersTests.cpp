/*
 * Checks the names shown for the keys and elements along a difference's path. A table is asked for
 * the transformer of a path; the transformer receives the difference at that place, a proposed
 * name and the user info, and returns either a better name or the proposal. The tests run from
 * table lookups for layers, glyphs and fonts to single transformers for kerning groups, layers,
 * axis rules, masters, metrics and glyphs. Small literal property lists supply the items, and a
 * hand-built font summary supplies masters, axes and metrics.
 */
#include <gtest/gtest.h>

#include "glyphs-format/DisplayNameTransformers.hpp"

namespace quorvel {

// GoogleTest calls this to print a name when an expectation fails. It is found by
// argument-dependent lookup in the namespace of the type, so it has to stand in quorvel itself:
// that lookup does not reach into the unnamed namespace below.
void PrintTo(const PropertyListDiffPathComponentDisplayName& name, std::ostream* out) {
    std::visit(
        [out](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            // The branches are chosen at compile time because each alternative has different
            // members. The final else takes the remaining alternatives without reading any member,
            // so it compiles for all of them.
            if constexpr (std::is_same_v<T, PropertyListDiffPathComponentDisplayName::String>) {
                *out << "string(" << value.text << ", style " << static_cast<int>(value.fontStyle) << ")";
            } else if constexpr (std::is_same_v<T, PropertyListDiffPathComponentDisplayName::Index>) {
                *out << "index(" << value.debugDescription() << ")";
            } else if constexpr (std::is_same_v<T, PropertyListDiffPathComponentDisplayName::Glyph>) {
                *out << "glyph(" << value.name << ", " << (value.unicode ? static_cast<long>(*value.unicode) : -1)
                     << ")";
            } else if constexpr (std::is_same_v<T, PropertyListDiffPathComponentDisplayName::Layer>) {
                *out << "layer(" << value.master.value_or("-") << ", " << value.spec.value_or("-") << ", "
                     << value.isSpecial << ")";
            } else {
                *out << "move or range";
            }
        },
        name.value);
}

namespace {

using Component = PropertyList::Diff::PathComponent;
using Index = Component::Index;
using Diff = PropertyList::Diff;
using Name = PropertyListDiffPathComponentDisplayName;
using Style = Name::FontStyle;
using Path = std::vector<Component>;
using Table = DisplayNameTransformers::Table;

// A thin space, which follows the comma between coordinates and between axis rules in the expected
// texts.
const std::string thin = "\u2009";
// A single left-pointing angle quotation mark, which separates an axis from its lower and upper
// bound.
const std::string guillemet = "\u2039";

/// A difference that reads `text` at either side.
std::shared_ptr<const PropertyListDifference> added(std::string_view text) {
    return asDifference(Diff::added(PropertyList::decode(text)));
}

// The proposal for array elements. Getting it back means that a transformer ran and found nothing
// better.
const Name position = Name::index(Index::shared(0));
// The same for dictionary keys; its text differs from every name the tables are expected to give,
// so a returned proposal cannot pass for a real name.
const Name someKey = Name::string("key", Style::standard);

// The summary most tests share. Order matters here: axis rules are matched to axes by position, so
// the first rule belongs to wght and the second to wdth, and the metric tests address metrics by
// index.
FontInfoSummary regularSummary() {
    std::vector<FontInfoSummary::Axis> axes{{"wght"}, {"wdth"}};
    // By index: 0 has a type alone, 1 and 3 are equal and have a type and a name, 2 has neither,
    // and 4 has a name with a type that is not known.
    std::vector<FontInfoSummary::Metric> metrics{{std::nullopt, "ascender"},
                                                 {"small caps", "x-height"},
                                                 {std::nullopt, std::nullopt},
                                                 {"small caps", "x-height"},
                                                 {"odd", "nonsense"}};
    FontInfoSummary::Masters masters;
    masters.insertOrAssign("m", {"Regular", std::nullopt});
    masters.insertOrAssign("m01", {"Regular", std::vector<double>{}});
    return FontInfoSummary(3, std::move(axes), std::move(metrics), std::move(masters));
}

// User info with nothing but the summaries, so a name that depends on them cannot come from
// elsewhere. Passing no summaries leaves the info empty.
DiffUserInfo infoWith(std::optional<Delta<FontInfoSummary>> summaries) {
    DiffUserInfo info;
    info.setFontInfoSummary(std::move(summaries));
    return info;
}

/// The name the table gives the item at `path`; none when the table has no transformer there.
std::optional<Name> nameAt(const Table& table, const Path& path,
                           const std::shared_ptr<const PropertyListDifference>& diff, const Name& proposed,
                           const DiffUserInfo& info = {}) {
    auto transformer = table.match(path);
    if (!transformer) {
        return std::nullopt;
    }
    return (*transformer)(diff, proposed, info);
}

// Looks up keys and elements below a layer, in the spelling of format 3 and of format 2. Both
// spellings are to give the same display names, such as Position for pos and for position.
TEST(DisplayNameTransformersTest, LayerTableLookups) {
    struct Case {
        std::string_view name;
        Path path;
        std::optional<Name> shown;
        std::string_view item = "{}";
    };
    const auto key = [](std::string_view text) { return Name::string(std::string(text), Style::standard); };
    // A path among format 3 shapes returns the proposal, since shapes have a transformer that
    // names components and declines paths. A format 2 path returns nothing, since that array holds
    // no components and has no transformer for its elements. Crop values are named by index only
    // while the index is the same on both sides: shared(1) is Y, shared(1, 2) has no name.
    const Case cases[] = {
        {"anchor position", {"anchors", Index::shared(2), "pos"}, key("Position")},
        {"removed anchor by its name",
         {"anchors", Index::source(2)},
         Name::string("top", Style::highLegibilityName),
         "{name = top;}"},
        {"user data is terminal", {"userData", "a"}, std::nullopt},
        {"the empty path", {}, std::nullopt},
        {"a guide itself", {"guides", Index::shared(1)}, std::nullopt},
        {"a guide's key", {"guides", Index::shared(1), "lockAngle"}, key("Lock Angle")},
        {"crop y", {"backgroundImage", "crop", Index::shared(1)}, key("Y")},
        {"crop y moved", {"backgroundImage", "crop", Index::shared(1, 2)}, std::nullopt},
        {"crop", {"backgroundImage", "crop"}, key("Crop")},
        {"annotation angle", {"annotations", Index::shared(0), "angle"}, key("Angle")},
        {"annotation text under its own name", {"annotations", Index::shared(0), "text"}, key("Text")},
        {"annotation position", {"annotations", Index::shared(0), "pos"}, key("Position")},
        {"component by its reference",
         {"shapes", Index::shared(0)},
         Name::string("A", Style::highLegibilityName),
         "{ref = A; pos = (1, 2);}"},
        {"path keeps its position", {"shapes", Index::shared(0)}, position, "{nodes = ();}"},
        {"shape reference key", {"shapes", Index::shared(0), "ref"}, key("Reference")},
        {"attributes", {"attr"}, key("Attributes")},
        {"hint origin", {"hints", Index::target(0), "origin"}, key("Origin")},
        {"metric key", {"metricVertWidth"}, key("Vertical Width")},
        // Format 2's keys of outlines, components, anchors, guides and hints.
        {"format 2 paths", {"paths"}, key("Paths")},
        {"format 2 path keeps its position", {"paths", Index::shared(0)}, std::nullopt, "{nodes = ();}"},
        {"format 2 path nodes", {"paths", Index::shared(0), "nodes"}, key("Nodes")},
        {"format 2 component by its name",
         {"components", Index::shared(0)},
         Name::string("A", Style::highLegibilityName),
         "{name = A; transform = \"{1, 0, 0, 1, 0, 0}\";}"},
        {"format 2 component transform", {"components", Index::shared(0), "transform"}, key("Transform")},
        {"format 2 anchor position", {"anchors", Index::shared(2), "position"}, key("Position")},
        {"format 2 guides", {"guideLines"}, key("Guides")},
        {"format 2 guide position", {"guideLines", Index::shared(1), "position"}, key("Position")},
        {"format 2 hint target", {"hints", Index::shared(0), "target"}, key("Target")},
        {"format 2 hint direction", {"hints", Index::shared(0), "horizontal"}, key("Horizontal")},
    };
    // The proposal is an index in every row, even for keys, so a key's name must come from the
    // table.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nameAt(DisplayNameTransformers::layer(), c.path, added(c.item), position), c.shown);
    }
}

// Shows that the layer names are also reached through a glyph, including its background.
TEST(DisplayNameTransformersTest, GlyphTableLookups) {
    const auto& glyph = DisplayNameTransformers::glyph();
    const auto any = Component(Index::shared(0));
    EXPECT_EQ(nameAt(glyph, {"layers", any, "background", "shapes", any}, added("{ref = B;}"), position),
              Name::string("B", Style::highLegibilityName));
    // The background key has a name inside a background too, but nothing below that second level
    // does, so the nesting ends there.
    EXPECT_EQ(nameAt(glyph, {"layers", any, "background", "background"}, added("{}"), position),
              Name::string("Background", Style::standard));
    EXPECT_EQ(nameAt(glyph, {"layers", any, "background", "background", "shapes"}, added("{}"), position),
              std::nullopt);
    EXPECT_EQ(nameAt(glyph, {"unicode"}, added("65"), someKey), Name::string("Unicode", Style::standard));
    EXPECT_EQ(nameAt(glyph, {"layers"}, added("()"), someKey), Name::string("Layers", Style::standard));
    // The two spellings of the left kerning group give different names, with and without the
    // colon, so they must not be merged into one.
    EXPECT_EQ(nameAt(glyph, {"leftKerningGroup"}, added("A"), someKey),
              Name::string("Kerning Group: Left", Style::standard));
    EXPECT_EQ(nameAt(glyph, {"kernLeft"}, added("A"), someKey), Name::string("Kerning Group Left", Style::standard));
    EXPECT_EQ(nameAt(glyph, {"case"}, added("A"), someKey), Name::string("Case", Style::standard));
}

// Key names are read at the time of the call from the names in the user info, with the standard
// names as the fallback. One transformer therefore serves several sets of names.
TEST(DisplayNameTransformersTest, KeyNamesComeFromTheUserInfo) {
    // A modified copy, because the standard names are shared and must not change for other tests.
    auto names = std::make_shared<DisplayKeyNames>(*DisplayKeyNames::standard());
    names->position = "Lage";
    DiffUserInfo info;
    info.setDisplayKeyNames(names);
    auto transformer = DisplayNameTransformers::keyName(&DisplayKeyNames::position);
    EXPECT_EQ(transformer(added("x"), position, info), Name::string("Lage", Style::standard));
    EXPECT_EQ(transformer(added("x"), position, DiffUserInfo()), Name::string("Position", Style::standard));
}

// Shortens a group name by its side prefix: "@MMK_L_A" becomes "@A". Only the L and R forms are
// shortened, so "@MMK_X_A" keeps its text. Each string gets the high-legibility style whatever
// style was proposed, while a proposal that is an index comes back unchanged.
TEST(DisplayNameTransformersTest, KerningGroups) {
    struct Case {
        Name proposed;
        Name shown;
    };
    const Case cases[] = {
        {Name::string("@MMK_L_A", Style::standard), Name::string("@A", Style::highLegibility)},
        {Name::string("@MMK_R_V", Style::emphasized), Name::string("@V", Style::highLegibility)},
        {Name::string("@MMK_X_A", Style::standard), Name::string("@MMK_X_A", Style::highLegibility)},
        {Name::string("A", Style::standard), Name::string("A", Style::highLegibility)},
        {position, position},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayNameTransformers::kerningGroup(added("{}"), c.proposed, {}), c.shown);
    }
}

// Covers how a layer's name is put together. The first part is the master's name, the second
// describes the layer, and the flag is true for a master's own layer and for the layers described
// by their attributes, but false for a layer that merely has a name.
TEST(DisplayNameTransformersTest, LayerNames) {
    const auto summary = Delta<FontInfoSummary>::target(regularSummary());
    struct Case {
        std::string_view name;
        std::string_view layer;
        Name shown;
        // Without a summary no master can be named, and the rows that clear this flag expect a
        // plain string taken from the layer itself.
        bool withSummary = true;
    };
    // A layer whose id is that of a master is the master's layer, even if it also has a name.
    // Descriptions made from attributes replace the stored name: coordinates (500, 100) give
    // "{500, 100}" although the layer is called x. For two rules, min 400 on wght and max 80 on
    // wdth join into one bracket, each rule with its own axis. If one rule lacks bounds, or three
    // rules meet two axes, the whole description is dropped and the stored name is used.
    const Case cases[] = {
        {"master layer", "{layerId = m;}", Name::layer("Regular", std::nullopt, true)},
        {"master layer naming itself", "{layerId = m; associatedMasterId = m; name = x;}",
         Name::layer("Regular", std::nullopt, true)},
        {"master layer with an axis rule", "{layerId = m; attr = {axisRules = ({min = 400;});};}",
         Name::layer("Regular [400" + guillemet + "wg]", std::nullopt, true)},
        {"named layer", "{layerId = L1; associatedMasterId = m; name = \"Apr 5\";}",
         Name::layer("Regular", "Apr 5", false)},
        {"brace layer", "{layerId = L1; associatedMasterId = m; name = x; attr = {coordinates = (500, 100);};}",
         Name::layer("Regular", "{500," + thin + "100}", true)},
        {"colour brace layer",
         "{layerId = L1; associatedMasterId = m; attr = {colorPalette = 2; coordinates = (500, 100);};}",
         Name::layer("Regular", "Color 2 {500," + thin + "100}", true)},
        {"bracket layer", "{layerId = L1; associatedMasterId = m; attr = {axisRules = ({min = 400; max = 700;});};}",
         Name::layer("Regular", "[400" + guillemet + "wg" + guillemet + "700]", true)},
        {"a rule without bounds",
         "{layerId = L1; associatedMasterId = m; name = n; attr = {axisRules = ({min = 1;}, "
         "{x = 1;});};}",
         Name::layer("Regular", "n", false)},
        {"two rules", "{layerId = L1; associatedMasterId = m; attr = {axisRules = ({min = 400;}, {max = 80;});};}",
         Name::layer("Regular", "[400" + guillemet + "wg," + thin + "wd" + guillemet + "80]", true)},
        {"more rules than axes",
         "{layerId = L1; associatedMasterId = m; name = n; attr = {axisRules = ({min = 1;}, "
         "{min = 2;}, {min = 3;});};}",
         Name::layer("Regular", "n", false)},
        {"colour layer", "{layerId = L1; associatedMasterId = m; attr = {color = 1;};}",
         Name::layer("Regular", "Color", true)},
        {"sbix layer", "{layerId = L1; associatedMasterId = m; attr = {sbixSize = 64;};}",
         Name::layer("Regular", "sbix 64", true)},
        {"svg layer", "{layerId = L1; associatedMasterId = m; attr = {svg = 1;};}",
         Name::layer("Regular", "SVG", true)},
        {"unknown master", "{layerId = L1; associatedMasterId = zz; name = Alt;}",
         Name::layer(std::nullopt, "Alt", false)},
        {"unknown master, no name", "{layerId = L1; associatedMasterId = zz;}", position},
        {"no summary", "{layerId = X;}", Name::string("X", Style::standard), false},
        {"no summary, named", "{layerId = X; name = Bold;}", Name::string("Bold", Style::standard), false},
        {"no summary, master only", "{associatedMasterId = M;}", Name::string("M", Style::standard), false},
        {"not a dictionary", "(a)", position},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = c.withSummary ? infoWith(summary) : DiffUserInfo();
        EXPECT_EQ(DisplayNameTransformers::layerName(added(c.layer), position, info), c.shown);
    }
}

// Tests the text builders directly, including results that LayerNames cannot tell apart, such as
// an empty list and an unusable one.
TEST(DisplayNameTransformersTest, AxisRulesAndNumbers) {
    // Owns the decoded dictionaries, because the lambda returns references to them. When the
    // vector grows it moves the pointers and leaves the dictionaries where they are.
    std::vector<std::shared_ptr<const PropertyListDictionaryProtocol>> kept;
    auto rule = [&kept](std::string_view text) -> const PropertyListDictionaryProtocol& {
        kept.push_back(asProtocol(PropertyList::decode(text))->dictionaryValue());
        return *kept.back();
    };
    // Both bounds enclose the short axis name, lower bound first. A missing bound is left out with
    // its separator, as the next two checks show.
    EXPECT_EQ(DisplayNameTransformers::axisRuleText(rule("{min = 400; max = 700;}"), "wght"),
              "400" + guillemet + "wg" + guillemet + "700");
    // XOPQ has no short form and is shown in full, unlike wght, which becomes wg.
    EXPECT_EQ(DisplayNameTransformers::axisRuleText(rule("{max = 700;}"), "XOPQ"), "XOPQ" + guillemet + "700");
    // The bound is rounded for display, 2.999 to 3.
    EXPECT_EQ(DisplayNameTransformers::axisRuleText(rule("{min = 2.999;}"), "opsz"), "3" + guillemet + "oz");
    // Without any bound there is no text at all, which is what makes a layer fall back to its
    // stored name.
    EXPECT_EQ(DisplayNameTransformers::axisRuleText(rule("{}"), "wght"), std::nullopt);
    // An empty list of rules needs no axes and still gives a pair of brackets. A list with one
    // empty rule, checked next, gives nothing.
    EXPECT_EQ(DisplayNameTransformers::axisRulesText(rule("{attr = {axisRules = ();};}"), std::nullopt), "[]");
    EXPECT_EQ(DisplayNameTransformers::axisRulesText(rule("{attr = {axisRules = ({});};}"),
                                                     std::vector<FontInfoSummary::Axis>{{"wght"}}),
              std::nullopt);
    // The same distinction for coordinates: an empty list gives empty braces, while an entry that
    // is not a number makes the whole text unavailable.
    EXPECT_EQ(DisplayNameTransformers::coordinatesText(rule("{attr = {coordinates = ();};}")), "{}");
    EXPECT_EQ(DisplayNameTransformers::coordinatesText(rule("{attr = {coordinates = ((1));};}")), std::nullopt);
    EXPECT_EQ(DisplayNameTransformers::colorLayerText(rule("{attr = {};}")), std::nullopt);
}

// MARK: Fonts

TEST(DisplayNameTransformersTest, FontTableLookups) {
    const auto& font = DisplayNameTransformers::font();
    const auto summary = infoWith(Delta<FontInfoSummary>::target(regularSummary()));
    const auto any = Component(Index::shared(2));
    struct Case {
        std::string_view name;
        Path path;
        std::string_view item;
        // Varies by row, because transformers for masters, kerning sides and axis tags work on the
        // proposed text itself.
        Name proposed;
        std::optional<Name> shown;
    };
    // The levels below a kerning key are read differently: the first is a master id and is shown
    // as the master's name, the next two are glyphs or groups, and a fourth has no name. An id the
    // summary does not know keeps the proposal with its style, as m99 does. The same id m01 is
    // emphasized under kerning but standard under instance interpolations, so the style depends on
    // the place and not on the master.
    const Case cases[] = {
        {"master by name", {"fontMaster", any}, "{name = Bold;}", position, Name::string("Bold", Style::emphasized)},
        {"master without a name", {"fontMaster", any}, "{name = (Bold);}", position, position},
        {"master key",
         {"fontMaster", any, "metricValues"},
         "()",
         someKey,
         Name::string("Metric Values", Style::standard)},
        {"overshoot",
         {"fontMaster", any, "metricValues", any, "over"},
         "1",
         someKey,
         Name::string("Overshoot", Style::standard)},
        {"metric position",
         {"fontMaster", any, "metricValues", any, "pos"},
         "1",
         someKey,
         Name::string("Position", Style::standard)},
        {"master guide",
         {"fontMaster", any, "guides", any, "pos"},
         "()",
         someKey,
         Name::string("Position", Style::standard)},
        {"class",
         {"classes", any},
         "{name = Uppercase;}",
         position,
         Name::string("@Uppercase", Style::highLegibilityName)},
        {"feature", {"features", any}, "{tag = liga;}", position, Name::string("liga", Style::monospacedName)},
        {"feature prefix",
         {"featurePrefixes", any},
         "{name = Languagesystems;}",
         position,
         Name::string("Languagesystems", Style::highLegibilityName)},
        {"instance", {"instances", any}, "{name = Thin;}", position, Name::string("Thin", Style::emphasized)},
        {"instance interpolation",
         {"instances", any, "instanceInterpolations", "m01"},
         "1",
         Name::string("m01", Style::standard),
         Name::string("Regular", Style::standard)},
        {"kerning master",
         {"kerningLTR", "m01"},
         "{}",
         Name::string("m01", Style::standard),
         Name::string("Regular", Style::emphasized)},
        {"kerning unknown master",
         {"kerningLTR", "m99"},
         "{}",
         Name::string("m99", Style::standard),
         Name::string("m99", Style::standard)},
        {"kerning first side",
         {"kerningRTL", "m01", "@MMK_L_A"},
         "{}",
         Name::string("@MMK_L_A", Style::standard),
         Name::string("@A", Style::highLegibility)},
        {"kerning second side",
         {"kerningVertical", "m01", "A", "@MMK_R_V"},
         "-20",
         Name::string("@MMK_R_V", Style::standard),
         Name::string("@V", Style::highLegibility)},
        {"below the second side", {"kerningLTR", "m01", "A", "V", "x"}, "1", someKey, std::nullopt},
        {"axis mapping tag",
         {"customParameters", "Axis Mappings", "wght"},
         "{}",
         Name::string("wght", Style::standard),
         Name::string("wght", Style::monospaced)},
        {"axis mappings itself", {"customParameters", "Axis Mappings"}, "{}", someKey, std::nullopt},
        {"glyph order",
         {"customParameters", "glyphOrder"},
         "()",
         someKey,
         Name::string("Glyph Order", Style::standard)},
        {"an axis", {"axes", any}, "{}", position, std::nullopt},
        {"display strings", {"DisplayStrings"}, "()", someKey, Name::string("Display Strings", Style::standard)},
        {"format version", {".formatVersion"}, "3", someKey, Name::string("Format Version", Style::standard)},
        {"units per em", {"unitsPerEm"}, "1000", someKey, Name::string("UPM", Style::standard)},
        {"a glyph's layer",
         {"glyphs", any, "layers", any},
         "{layerId = m;}",
         position,
         Name::layer("Regular", std::nullopt, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nameAt(font, c.path, added(c.item), c.proposed, summary), c.shown);
    }
}

// A master id is looked up in one summary only: the target's if there is one, otherwise the
// source's.
TEST(DisplayNameTransformersTest, MasterNamesSearchOnlyTheTargetSummary) {
    auto masterName = DisplayNameTransformers::masterName(Style::emphasized);
    const auto proposed = Name::string("m01", Style::standard);
    // The two summaries have different ids, so a hit for m01 can come from nowhere but the source.
    auto sourceOnly = FontInfoSummary(3, std::nullopt, std::nullopt, FontInfoSummary::Masters{{"m01", {"Old", {}}}});
    auto targetOnly = FontInfoSummary(3, std::nullopt, std::nullopt, FontInfoSummary::Masters{{"m02", {"New", {}}}});
    EXPECT_EQ(masterName(added("{}"), proposed, {}), proposed);
    // The target lacks m01, and the source is not consulted although it has the id. The proposal
    // therefore stays, including its standard style.
    EXPECT_EQ(masterName(added("{}"), proposed, infoWith(Delta<FontInfoSummary>::transition(sourceOnly, targetOnly))),
              proposed);
    // With a source summary alone, the source is used, and the name takes the style the
    // transformer was made with.
    EXPECT_EQ(masterName(added("{}"), proposed, infoWith(Delta<FontInfoSummary>::source(sourceOnly))),
              Name::string("Old", Style::emphasized));
}

// A metric's value is stored by position, so its name has to be found through the index and the
// summary of the matching side. A shared index has two positions, and each must be used with its
// own summary.
TEST(DisplayNameTransformersTest, MetricNames) {
    const auto summary = regularSummary();
    // A summary that exists but lists no metrics, unlike having no summary.
    const auto none = FontInfoSummary(3, std::nullopt, std::nullopt, std::nullopt);
    struct Case {
        std::string_view name;
        Name proposed;
        std::optional<Delta<FontInfoSummary>> summaries;
        Name shown;
    };
    const auto xHeight = Name::string("x-Height, small caps", Style::standard);
    // In the first row index 2 belongs to the source and 3 to the target; the target's metric 3 is
    // the x-height, whereas metric 2 would give no name. In the second row the target has no
    // metrics, so source index 3 is used with the source summary. A target-only index never falls
    // back to the source, because the same number may mean another metric there. An unknown type
    // gives way to the metric's name, so metric 4 is shown as odd.
    const Case cases[] = {
        {"shared, target's metric", Name::index(Index::shared(2, 3)), Delta<FontInfoSummary>::target(summary), xHeight},
        {"shared, source's metric when the target has none", Name::index(Index::shared(3, 9)),
         Delta<FontInfoSummary>::transition(summary, none), xHeight},
        {"target without target summary", Name::index(Index::target(3)), Delta<FontInfoSummary>::source(summary),
         Name::index(Index::target(3))},
        {"source", Name::index(Index::source(0)), Delta<FontInfoSummary>::source(summary),
         Name::string("Ascender", Style::standard)},
        {"unknown type", Name::index(Index::target(4)), Delta<FontInfoSummary>::target(summary),
         Name::string("odd", Style::standard)},
        {"neither type nor name", Name::index(Index::target(2)), Delta<FontInfoSummary>::target(summary),
         Name::index(Index::target(2))},
        {"no summary", Name::index(Index::target(0)), std::nullopt, Name::index(Index::target(0))},
        {"not an index", someKey, Delta<FontInfoSummary>::target(summary), someKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DisplayNameTransformers::metricName(added("1"), c.proposed, infoWith(c.summaries)), c.shown);
    }
}

// The same digits mean different code points in the two formats: 0041 is decimal 41 in format 3
// and hexadecimal 41, the letter A, in format 2. Reading the wrong format would show a wrong
// character without any error.
TEST(DisplayNameTransformersTest, GlyphEntriesAndCodePoints) {
    const auto format2 = FontInfoSummary(2, std::nullopt, std::nullopt, std::nullopt);
    const auto format3 = FontInfoSummary(3, std::nullopt, std::nullopt, std::nullopt);
    struct Case {
        std::string_view name;
        std::string_view glyph;
        std::optional<FontInfoSummary> summary;
        std::optional<char32_t> unicode;
    };
    // Without a summary the shape of the value decides: a list is read as format 3 decimal, a
    // single value as format 2 hexadecimal. Of several code points the first is shown. The limits
    // are those of Unicode: 55296 is D800, the first surrogate, and 1114112 is 110000 in
    // hexadecimal, one past the last code point 10FFFF. A value out of range, negative or empty
    // costs the glyph its code point but not its name.
    const Case cases[] = {
        {"format 3 decimal", "{glyphname = A; unicode = 65;}", format3, U'A'},
        {"format 3 list, first", "{glyphname = A; unicode = (65, 97);}", format3, U'A'},
        {"format 3 reads 0041 as decimal", "{glyphname = A; unicode = 0041;}", format3, char32_t{41}},
        {"format 2 hexadecimal", "{glyphname = A; unicode = 0041;}", format2, U'A'},
        {"format 2 list, first", "{glyphname = A; unicode = \"0041,0061\";}", format2, U'A'},
        {"format 2 lower case", "{glyphname = e; unicode = 00e9;}", format2, U'\u00e9'},
        {"no summary: a format 2 file", "{glyphname = A; unicode = 0041;}", std::nullopt, U'A'},
        {"no summary, listed: a format 3 file", "{glyphname = A; unicode = (65);}", std::nullopt, U'A'},
        {"surrogate", "{glyphname = s; unicode = 55296;}", format3, std::nullopt},
        {"surrogate hex", "{glyphname = s; unicode = D800;}", format2, std::nullopt},
        {"above the last code point", "{glyphname = s; unicode = 1114112;}", format3, std::nullopt},
        {"the last code point", "{glyphname = s; unicode = 10FFFF;}", format2, U'\U0010FFFF'},
        {"beyond 32 bits", "{glyphname = s; unicode = 99999999999;}", format3, std::nullopt},
        {"signed zero", "{glyphname = s; unicode = \"-0\";}", format3, char32_t{0}},
        {"negative", "{glyphname = s; unicode = \"-5\";}", format3, std::nullopt},
        {"empty", "{glyphname = s; unicode = \"\";}", format3, std::nullopt},
        {"empty list", "{glyphname = s; unicode = ();}", format3, std::nullopt},
        {"no unicode", "{glyphname = s;}", format3, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = infoWith(c.summary ? std::optional(Delta<FontInfoSummary>::target(*c.summary)) : std::nullopt);
        auto name = DisplayNameTransformers::glyphEntry(added(c.glyph), position, info);
        // Asserted first because the next lines dereference the glyph. It also shows that an
        // unusable code point still gives a glyph name and not the proposal.
        ASSERT_TRUE(name.asGlyph());
        EXPECT_EQ(name.asGlyph()->unicode, c.unicode);
        EXPECT_FALSE(name.asGlyph()->documentFileURL);
    }
    auto document = AbsoluteFilePath::raw("/fonts/Sans.glyphs");
    DiffUserInfo info;
    // With a document in the user info, its path becomes part of the glyph's name; the rows above
    // had none and expect none.
    info.setFontDocumentFileURL(Delta<AbsoluteFilePath>::target(*document));
    EXPECT_EQ(DisplayNameTransformers::glyphEntry(added("{glyphname = A;}"), position, info),
              Name::glyph("A", std::nullopt, *document));
    // A glyph name that is not a string leaves nothing to show, so the proposal is kept even
    // though the document is known.
    EXPECT_EQ(DisplayNameTransformers::glyphEntry(added("{glyphname = (A);}"), position, info), position);
}

} // namespace
} // namespace quorvel
