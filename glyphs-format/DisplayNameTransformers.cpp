/*
 * Turns the raw key or array position of a changed item into a readable name, for everything from
 * a glyph downwards. Tables lead from difference paths to transformers, and a transformer hands
 * back the proposed name when the data it needs is missing. Small readers answer nullptr or an
 * empty optional for absent or unsuitable values, which lets the transformers chain them and test
 * once at the end. The tables nest: guides and background images go into the layer table, and the
 * layer table goes into the glyph table twice, for a layer and for its background. Each table is a
 * local static, built on the first call and shared afterwards.
 */
#include "glyphs-format/DisplayNameTransformers.hpp"

#include "foundation/Precondition.hpp"
#include "glyphs-format/DisplayNameTables.hpp"
#include "glyphs-format/NumberText.hpp"

namespace quorvel {

using namespace display_names;
using Key = DisplayNameTransformers::Table::Key;

namespace {

// Stands between coordinates and between axis rules, so a list reads as one tight group.
constexpr std::string_view thinSpaceSeparator = ",\u2009";
// Used on both sides of an axis tag, where it reads like a less-than sign: lower bound, axis,
// upper bound.
constexpr std::string_view singleGuillemet = "\u2039";

// The separator goes only between texts: an empty list gives an empty string and a single text
// comes back unchanged.
std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string result;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            result += separator;
        }
        result += texts[i];
    }
    return result;
}

// Compares the whole tag, case included, and passes other tags through. The result may be a view
// of the argument itself, so it must not outlive the text behind `tag`.
std::string_view shortTag(std::string_view tag) {
    if (tag == "ital") {
        return "it";
    }
    if (tag == "opsz") {
        return "oz";
    }
    if (tag == "slnt") {
        return "sl";
    }
    if (tag == "wdth") {
        return "wd";
    }
    if (tag == "wght") {
        return "wg";
    }
    return tag;
}

} // namespace

// MARK: Shared reading

namespace display_names {

// A null difference is allowed and gives nullptr, so callers test only the result and need not
// check the difference first.
DictionaryReader dictionaryOf(const Difference& difference) {
    return difference ? resolve(difference, DeltaSide::target)->dictionaryValue() : nullptr;
}

// A missing key and a child that is no dictionary look the same to the caller: both give nullptr.
DictionaryReader dictionaryAt(const PropertyListDictionaryProtocol& dictionary, std::string_view key) {
    auto child = dictionary.find(ByteString(key));
    return child ? child->dictionaryValue() : nullptr;
}

// Callers cannot tell a missing key from a value without a string form. This is why they treat
// both as "no text" and move on to their next choice.
std::optional<ByteString> stringAt(const PropertyListDictionaryProtocol& dictionary, std::string_view key) {
    auto child = dictionary.find(ByteString(key));
    return child ? child->stringValue() : std::nullopt;
}

std::optional<std::vector<Reader>> elementsAt(const PropertyListDictionaryProtocol& dictionary, std::string_view key) {
    auto child = dictionary.find(ByteString(key));
    return child ? child->arrayElements() : std::nullopt;
}

// Points at the summary reached through the user info instead of copying it, so use the pointer
// only while `userInfo` is alive.
const FontInfoSummary* summaryOf(const DiffUserInfo& userInfo) {
    const auto* summaries = userInfo.find<DiffUserInfo::FontInfoSummaryKey>();
    return summaries ? &summaries->resolve(DeltaSide::target) : nullptr;
}

// The entry can be absent or hold a null pointer; both cases fall back to the English names, so
// the reference can always be bound.
const DisplayKeyNames& keyNamesOf(const DiffUserInfo& userInfo) {
    const auto* names = userInfo.find<DiffUserInfo::DisplayKeyNamesKey>();
    return names && *names ? **names : *DisplayKeyNames::standard();
}

const DisplayMetricNames& metricNamesOf(const DiffUserInfo& userInfo) {
    const auto* names = userInfo.find<DiffUserInfo::DisplayMetricNamesKey>();
    return names && *names ? **names : *DisplayMetricNames::standard();
}

DisplayNameTransformer keyNameOf(std::string_view fileKey) {
    auto field = DisplayKeyNames::field(fileKey);
    // Checked while a table is being built, that is on the first use of that table and not when a
    // name is shown. A key added to a table therefore needs a field in DisplayKeyNames first.
    QUORVEL_PRECONDITION(field.has_value(), "a display-name table names a key without a display name");
    return DisplayNameTransformers::keyName(*field);
}

Router keyNameRouter(std::string_view fileKey) {
    return Router::terminal(keyNameOf(fileKey));
}

// One text serves twice, as the path component to match and as the file key whose field gives the
// name. A key that needs another transformer or a level below it goes through add() instead.
Level& Level::keys(std::initializer_list<std::string_view> fileKeys) {
    for (auto key : fileKeys) {
        pairs_.emplace_back(Key(PropertyList::Diff::PathComponent(key)), keyNameRouter(key));
    }
    return *this;
}

Level& Level::add(PropertyList::Diff::PathComponent component, Router router) {
    pairs_.emplace_back(Key(std::move(component)), std::move(router));
    return *this;
}

// Leaves the collected pairs in place, so the level could be extended and turned into a table
// again.
DisplayNameTransformers::Table Level::table() const {
    return DisplayNameTransformers::Table(pairs_);
}

// Serves both for array positions and for dictionary keys that are not known beforehand, such as
// the master ids in kerning.
DisplayNameTransformers::Table anyElement(Router router) {
    return DisplayNameTransformers::Table{{Key::any(), std::move(router)}};
}

} // namespace display_names

// MARK: Transformers

DisplayNameTransformer DisplayNameTransformers::keyName(DisplayKeyNames::Field field) {
    // Captures only which field to read, not its text. The name is looked up on each call, so one
    // static table can serve user infos with different languages.
    return [field](const Difference&, const DisplayName&, const DiffUserInfo& userInfo) {
        return DisplayName::string(display_names::keyNamesOf(userInfo).*field, FontStyle::standard);
    };
}

DisplayNameTransformer DisplayNameTransformers::value(ByteString key, FontStyle fontStyle) {
    // The closure owns its key, because the static tables keep the transformer long after this
    // call has returned.
    return [key = std::move(key), fontStyle](const Difference& difference, const DisplayName& proposed,
                                             const DiffUserInfo&) {
        // An item that is no dictionary, or has no string under the key, keeps its proposed name.
        // A shape without "ref", for example, stays under its array position.
        auto dictionary = dictionaryOf(difference);
        auto text = dictionary ? stringAt(*dictionary, key.value()) : std::nullopt;
        return text ? DisplayName::string(text->str(), fontStyle) : proposed;
    };
}

DisplayName DisplayNameTransformers::kerningGroup(const Difference&, const DisplayName& proposed, const DiffUserInfo&) {
    // A name that is not text, such as an array position, has no group prefix to remove and is
    // returned as it is.
    const auto* string = proposed.asString();
    if (!string) {
        return proposed;
    }
    std::string_view text = string->text;
    // Both prefixes are seven characters long, hence substr(7): "@MMK_L_A" leaves "A" and becomes
    // "@A". The left and right mark is dropped, so the same group name reads alike on both sides.
    if (text.starts_with("@MMK_L_") || text.starts_with("@MMK_R_")) {
        return DisplayName::string("@" + std::string(text.substr(7)), FontStyle::highLegibility);
    }
    return DisplayName::string(string->text, FontStyle::highLegibility);
}

DisplayName DisplayNameTransformers::layerName(const Difference& difference, const DisplayName& proposed,
                                               const DiffUserInfo& userInfo) {
    auto layer = dictionaryOf(difference);
    if (!layer) {
        return proposed;
    }
    const auto layerId = stringAt(*layer, "layerId");
    const auto masterRef = stringAt(*layer, "associatedMasterId");
    // Read on demand, since the branches that build a text from the master and the attributes do
    // not need the stored name.
    const auto name = [&] { return stringAt(*layer, "name"); };
    const FontInfoSummary* summary = summaryOf(userInfo);
    // Without a summary no master can be looked up, so the layer's own texts are tried in order:
    // its name, its id, then the id of its master.
    if (!summary) {
        auto text = name();
        if (!text) {
            text = layerId ? layerId : masterRef;
        }
        return text ? DisplayName::string(text->str(), FontStyle::standard) : proposed;
    }
    // Null when the summary has no masters; both lookups below then find nothing and control
    // reaches the stored name at the end.
    const auto* masters = summary->masters() ? &*summary->masters() : nullptr;
    // A layer is the master's own layer when it names no other master or names itself. With
    // layerId "m1", an associatedMasterId of "m1" or none lands here, while "m2" goes to the next
    // branch.
    if (layerId && (!masterRef || *masterRef == *layerId)) {
        if (const auto* master = masters ? masters->find(layerId->value()) : nullptr) {
            std::string text = master->name;
            // A master layer with bracket rules shows them after the name, as in "Bold [400‹wg]".
            // Without readable rules the master's name stands alone.
            if (auto rules = axisRulesText(*layer, summary->axes())) {
                text += " " + *rules;
            }
            // The last argument is true where the text is put together from the master and the
            // layer's attributes, and false below where the layer's stored name is used.
            return DisplayName::layer(std::move(text), std::nullopt, true);
        }
    } else if (layerId && masterRef) {
        if (const auto* master = masters ? masters->find(masterRef->value()) : nullptr) {
            std::vector<std::string> texts;
            // The list fixes the order colour, bracket, brace. A layer with palette 2 and
            // coordinates 500 and 100 gives "Color 2 {500, 100}". The loop variable is a copy,
            // since list elements are const, and that copy is what gets moved.
            for (auto text :
                 {colorLayerText(*layer), axisRulesText(*layer, summary->axes()), coordinatesText(*layer)}) {
                if (text) {
                    texts.push_back(std::move(*text));
                }
            }
            // Texts derived from the attributes win over the stored name, which is read only when
            // there are none.
            if (!texts.empty()) {
                return DisplayName::layer(master->name, joined(texts, " "), true);
            }
            auto text = name();
            // With neither attributes to describe nor a name, the proposed name stays; the
            // master's name alone would not tell this layer from its siblings.
            return text ? DisplayName::layer(master->name, text->str(), false) : proposed;
        }
    }
    // Reached when the layer has no id or its master is not in the summary. The stored name is
    // then shown without a master.
    auto text = name();
    return text ? DisplayName::layer(std::nullopt, text->str(), false) : proposed;
}

// MARK: Layer texts

std::optional<std::string> DisplayNameTransformers::colorLayerText(const PropertyListDictionaryProtocol& layer) {
    auto attributes = dictionaryAt(layer, "attr");
    if (!attributes) {
        return std::nullopt;
    }
    // The order of these tests decides for a layer with several of the attributes: a palette
    // number comes before plain "color", so such a layer reads "Color 2" and not just "Color".
    if (auto palette = stringAt(*attributes, "colorPalette")) {
        return "Color " + palette->str();
    }
    // Only the presence of the key counts here, whatever its value; the same holds for "svg"
    // below.
    if (attributes->find("color")) {
        return "Color";
    }
    if (auto size = stringAt(*attributes, "sbixSize")) {
        return "sbix " + size->str();
    }
    if (attributes->find("svg")) {
        return "SVG";
    }
    return std::nullopt;
}

std::optional<std::string> DisplayNameTransformers::coordinatesText(const PropertyListDictionaryProtocol& layer) {
    auto attributes = dictionaryAt(layer, "attr");
    auto coordinates = attributes ? elementsAt(*attributes, "coordinates") : std::nullopt;
    if (!coordinates) {
        return std::nullopt;
    }
    std::vector<std::string> texts;
    for (const auto& coordinate : *coordinates) {
        auto text = coordinate->stringValue();
        // One unreadable coordinate drops the whole text. Leaving it out would shift the later
        // numbers to the wrong axes.
        if (!text) {
            return std::nullopt;
        }
        texts.push_back(formattedNumber(text->value()));
    }
    // An empty array still yields "{}", so the layer counts as having a text and its stored name
    // is not used.
    return "{" + joined(texts, thinSpaceSeparator) + "}";
}

std::optional<std::string>
DisplayNameTransformers::axisRulesText(const PropertyListDictionaryProtocol& layer,
                                       const std::optional<std::vector<FontInfoSummary::Axis>>& axes) {
    auto attributes = dictionaryAt(layer, "attr");
    auto rules = attributes ? elementsAt(*attributes, "axisRules") : std::nullopt;
    if (!rules) {
        return std::nullopt;
    }
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < rules->size(); ++i) {
        auto rule = (*rules)[i]->dictionaryValue();
        // Rules belong to axes by position, so rule i takes the tag of axis i. Fewer rules than
        // axes are fine; with two rules and one axis, the second has no tag and the whole text is
        // given up.
        if (!rule || !axes || i >= axes->size()) {
            return std::nullopt;
        }
        auto text = axisRuleText(*rule, (*axes)[i].tag);
        // A rule without bounds also ends the whole text, so a bracket text never shows just part
        // of the rules.
        if (!text) {
            return std::nullopt;
        }
        texts.push_back(std::move(*text));
    }
    return "[" + joined(texts, thinSpaceSeparator) + "]";
}

std::optional<std::string> DisplayNameTransformers::axisRuleText(const PropertyListDictionaryProtocol& rule,
                                                                 std::string_view tag) {
    // Formats a bound when the rule has it as text; an empty result means that the side is open.
    auto bound = [&](std::string_view key) -> std::optional<std::string> {
        auto text = stringAt(rule, key);
        return text ? std::optional(formattedNumber(text->value())) : std::nullopt;
    };
    const auto min = bound("min");
    const auto max = bound("max");
    if (!min && !max) {
        return std::nullopt;
    }
    std::string text;
    // For "wght" with min 400 and max 700 the text grows from "400‹" to "400‹wg" and then
    // "400‹wg‹700". With only a maximum this step is skipped and the result is "wg‹700".
    if (min) {
        text += *min;
        text += singleGuillemet;
    }
    text += shortTag(tag);
    if (max) {
        text += singleGuillemet;
        text += *max;
    }
    return text;
}

// Coordinates and rule bounds both pass through here, so the same number looks the same in braces
// and in brackets.
std::string DisplayNameTransformers::formattedNumber(std::string_view text) {
    return number_text::formatted(text);
}

// MARK: Tables

const DisplayNameTransformers::Table& DisplayNameTransformers::guide() {
    // Shared by the guides of layers and of masters, under "guides" as well as "guideLines". A key
    // added here shows up in all four places.
    static const Table table =
        Level()
            .keys({"alignment", "angle", "filter", "grid", "length", "lockAngle", "locked", "name", "orientation",
                   "pos", "position", "showMeasurement", "size", "type", "userData"})
            .table();
    return table;
}

const DisplayNameTransformers::Table& DisplayNameTransformers::backgroundImage() {
    using Index = PropertyList::Diff::PathComponent::Index;
    // "crop" is an array whose positions carry the meaning: 0 is x, 1 is y, 2 is width and 3 is
    // height. Each position borrows the display name of that key.
    static const Table table = Level()
                                   .keys({"alpha", "angle", "imagePath", "imageURL", "locked", "pos", "scale", "slant"})
                                   .add("crop", Router::continuation(display_names::keyNameOf("crop"),
                                                                     Level()
                                                                         .add(Index::shared(0), keyNameRouter("x"))
                                                                         .add(Index::shared(1), keyNameRouter("y"))
                                                                         .add(Index::shared(2), keyNameRouter("width"))
                                                                         .add(Index::shared(3), keyNameRouter("height"))
                                                                         .table()))
                                   .table();
    return table;
}

const DisplayNameTransformers::Table& DisplayNameTransformers::layer() {
    using display_names::anyElement;
    using display_names::keyNameOf;
    static const Table table = [] {
        // Names the key itself and leads on into its table. The table is taken by value so that it
        // can be moved into the router.
        const auto below = [](std::string_view key, Table table) {
            return Router::continuation(keyNameOf(key), std::move(table));
        };
        // Two kinds of element routers appear below. A continuation gives the element its own
        // transformer and a table for what lies under it; a mapping gives only the table, so
        // annotations, guides, hints and paths keep their proposed position as name.
        return Level()
            .keys({"associatedMasterId", "attr", "background", "color", "layerId", "metricBottom", "metricLeft",
                   "metricRight", "metricTop", "metricVertOrigin", "metricVertWidth", "metricWidth", "name",
                   "partSelection", "userData", "vertOrigin", "vertWidth", "visible", "width"})
            .add("anchors",
                 below("anchors",
                       anyElement(Router::continuation(
                           value("name", FontStyle::highLegibilityName),
                           Level().keys({"locked", "name", "orientation", "pos", "position", "userData"}).table()))))
            .add("annotations",
                 below("annotations",
                       anyElement(Router::mapping(Level().keys({"angle", "pos", "text", "type", "width"}).table()))))
            .add("backgroundImage", below("backgroundImage", backgroundImage()))
            // Format 2 writes paths and components apart, and guides under "guideLines".
            .add("components",
                 below("components",
                       anyElement(Router::continuation(value("name", FontStyle::highLegibilityName),
                                                       Level()
                                                           .keys({"alignment", "anchor", "angle", "locked", "name",
                                                                  "piece", "transform", "userData"})
                                                           .table()))))
            .add("guideLines", below("guideLines", anyElement(Router::mapping(guide()))))
            .add("guides", below("guides", anyElement(Router::mapping(guide()))))
            .add(
                "hints",
                below("hints",
                      anyElement(Router::mapping(
                          Level().keys({"horizontal", "name", "origin", "place", "scale", "target", "type"}).table()))))
            .add("paths",
                 below("paths",
                       anyElement(Router::mapping(Level().keys({"attr", "closed", "nodes", "userData"}).table()))))
            .add("shapes", below("shapes", anyElement(Router::continuation(
                                               value("ref", FontStyle::highLegibilityName),
                                               Level()
                                                   .keys({"alignment", "anchor", "angle", "attr", "closed",
                                                          "keepWeight", "locked", "masterId", "nodes", "orientation",
                                                          "piece", "pos", "ref", "scale", "slant", "userData"})
                                                   .table()))))
            .table();
    }();
    return table;
}

const DisplayNameTransformers::Table& DisplayNameTransformers::glyph() {
    static const Table table = [] {
        // The layer table ends at "background"; this extra entry lets paths go on into it. It is
        // added here because layer() could not use its own static table while building it. The
        // nested table is the plain one, so a background inside a background is not entered.
        const Table background{{"background", Router::continuation(display_names::keyNameOf("background"), layer())}};
        // Both tables have a transformer for "background", and both were made from the same key,
        // so whichever is picked gives the same name.
        auto layerElement = layer().merging(background, [](const Delta<DisplayNameTransformer>& transformers) {
            return transformers.resolve(DeltaSide::target);
        });
        QUORVEL_PRECONDITION(layerElement.has_value(), "the layer table and its background fit together");
        // The keys end at the glyph's own values. Under "layers", each element gets its name from
        // layerName, and paths below it continue in the merged table.
        return Level()
            .keys({"bottomKerningGroup",
                   "bottomMetricsKey",
                   "case",
                   "category",
                   "color",
                   "direction",
                   "glyphname",
                   "kernBottom",
                   "kernLeft",
                   "kernRight",
                   "kernTop",
                   "lastChange",
                   "leftKerningGroup",
                   "leftMetricsKey",
                   "metricBottom",
                   "metricLeft",
                   "metricRight",
                   "metricTop",
                   "metricVertOrigin",
                   "metricVertWidth",
                   "metricWidth",
                   "note",
                   "partsSettings",
                   "production",
                   "rightKerningGroup",
                   "rightMetricsKey",
                   "script",
                   "sortName",
                   "sortNameKeep",
                   "subCategory",
                   "tags",
                   "topKerningGroup",
                   "topMetricsKey",
                   "unicode",
                   "userData",
                   "vertWidthMetricsKey",
                   "widthMetricsKey"})
            .add("layers", Router::continuation(display_names::keyNameOf("layers"),
                                                display_names::anyElement(Router::continuation(
                                                    DisplayNameTransformer(layerName), std::move(*layerElement)))))
            .table();
    }();
    return table;
}

} // namespace quorvel
