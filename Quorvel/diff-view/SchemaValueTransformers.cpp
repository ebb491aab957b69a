// How strings and dictionaries of Glyphs data are shown in the value column: numbers with units or in degrees,
// flags, identifiers, names, colour labels, code points, readable labels for codes, and path summaries.

#include "Quorvel/diff-view/DiffItemMappings.hpp"
#include "Quorvel/diff-view/DiffViewStrings.hpp"
#include "Quorvel/diff-view/SchemaTable.hpp"
#include "diff-tree/StringDiffItem.hpp"

namespace quorvel {

using Value = DiffOutlineValue;
using FontStyle = Value::FontStyle;
using StringMaker = DiffItemMappings::StringValueTransformer;

namespace {

StringMaker numberMaker(Value::NumberType type) {
    return [type](const PropertyListString& s) { return Value::number(s.value, type); };
}
// These constants are initialised at program start, while the tables below copy them when first
// asked for. A table function must therefore not be called from a static initialiser in another
// file, which may run earlier.
const StringMaker unit = numberMaker(Value::NumberType::unit);
const StringMaker angle = numberMaker(Value::NumberType::angle);
const StringMaker flag = [](const PropertyListString& s) { return Value::boolean(s.value); };
const StringMaker name = [](const PropertyListString& s) { return Value::name(s.value, FontStyle::standard); };
const StringMaker colorLabel = [](const PropertyListString& s) { return Value::colorLabel(s.value); };
const StringMaker codePoints = [](const PropertyListString& s) { return Value::unicode(s.value); };
// Unlike the makers above, this passes the whole string on and not just its text.
StringMaker text(FontStyle style) {
    return [style](const PropertyListString& s) { return Value::string(s, style); };
}

/// A code shown by its label; an unknown code as its own text, without its string options.
Value label(const PropertyListString& string,
            std::initializer_list<std::tuple<std::string_view, std::string_view, std::string_view>> labels) {
    // Codes are compared as text and the first match wins, so 01 does not match 1.
    for (const auto& [code, key, defaultValue] : labels) {
        if (string.value == code) {
            // The key looks up the label among the diff item strings, with the English label
            // handed over as the default.
            const QString shown = diff_view_strings::text(diff_view_strings::diffItem(), key, defaultValue);
            return Value::string({shown.toStdString(), {}}, FontStyle::standard);
        }
    }
    return Value::string({string.value, {}}, FontStyle::standard);
}

} // namespace

namespace StringValueTransformers {

// For -1 the label under component.alignment.disable is shown, by default Disabled; a code outside
// the list, such as 7, is shown as 7.
Value componentAlignmentValue(const PropertyListString& string) {
    return label(string, {{"-2", "component.alignment.none", "None"},
                          {"-1", "component.alignment.disable", "Disabled"},
                          {"0", "component.alignment.default", "Default"},
                          {"1", "component.alignment.force", "Automatic"},
                          {"2", "component.alignment.aligned", "Automatic (Aligned)"},
                          {"3", "component.alignment.horizontal", "Automatic (Horizontal)"}});
}

// Each direction is listed twice, as a word and as a digit, under one key: center and 2 both give
// Center.
Value orientationValue(const PropertyListString& string) {
    return label(string, {{"left", "orientation.left", "Left"},
                          {"0", "orientation.left", "Left"},
                          {"right", "orientation.right", "Right"},
                          {"1", "orientation.right", "Right"},
                          {"center", "orientation.center", "Center"},
                          {"2", "orientation.center", "Center"}});
}

// 1 becomes a downward arrow and 2 an upward one, while other text is shown as it is. The arrows
// are fixed text and are not looked up among the strings as the labels of label() are.
Value partSelectionValue(const PropertyListString& string) {
    if (string.value == "1") {
        return Value::string({"\u2193", {}}, FontStyle::standard);
    }
    if (string.value == "2") {
        return Value::string({"\u2191", {}}, FontStyle::standard);
    }
    return Value::string({string.value, {}}, FontStyle::standard);
}

const Table& backgroundImage() {
    static const Table table = SchemaTable<StringMaker>::build({
        {"alpha", unit},
        {"angle", angle},
        {"crop/*", unit},
        {"locked", flag},
    });
    return table;
}

// Paths start inside a layer, which lets glyph() mount the same table for a layer and for its
// background.
const Table& layer() {
    using Schema = SchemaTable<StringMaker>;
    static const Table table = Schema::buildGroups({
        {
            {"anchors/*/locked", flag},
            {"anchors/*/name", text(FontStyle::highLegibility)},
            {"annotation/*/angle", angle},
            {"annotation/*/width", unit},
            {"associatedMasterId", text(FontStyle::identifier)},
            Schema::mount("backgroundImage", backgroundImage()),
            {"color", colorLabel},
            {"guides/*/angle", angle},
            {"guides/*/filter", text(FontStyle::monospaced)},
            {"guides/*/grid", unit},
            {"guides/*/length", unit},
            {"guides/*/lockAngle", angle},
            {"guides/*/locked", flag},
            {"guides/*/name", name},
            {"guides/*/showMeasurement", flag},
            {"hints/*/horizontal", flag},
            {"hints/*/name", text(FontStyle::highLegibility)},
            {"layerId", text(FontStyle::identifier)},
            {"name", name},
            {"partSelection/*", StringMaker(partSelectionValue)},
            {"shapes/*/alignment", StringMaker(componentAlignmentValue)},
            {"shapes/*/anchor", text(FontStyle::highLegibility)},
            {"shapes/*/angle", angle},
            {"shapes/*/closed", flag},
            {"shapes/*/keepWeight", unit},
            {"shapes/*/locked", flag},
            {"shapes/*/masterId", text(FontStyle::identifier)},
            {"shapes/*/orientation", StringMaker(orientationValue)},
            {"shapes/*/piece/*", unit},
            {"shapes/*/ref", text(FontStyle::highLegibility)},
            {"vertOrigin", unit},
            {"vertWidth", unit},
            {"visible", flag},
            {"width", unit},
        },
        Schema::each({"metricBottom", "metricLeft", "metricRight", "metricTop", "metricVertOrigin", "metricVertWidth",
                      "metricWidth"},
                     text(FontStyle::highLegibility)),
    });
    return table;
}

const Table& glyph() {
    using Schema = SchemaTable<StringMaker>;
    static const Table table = Schema::buildGroups({
        {
            {"color", colorLabel},
            {"export", flag},
            {"glyphname", text(FontStyle::highLegibility)},
            Schema::mount("layers/*", layer()),
            Schema::mount("layers/*/background", layer()),
            {"tags/*", text(FontStyle::highLegibility)},
            // A single code point, and each of a list; the key itself ends with a value and continues.
            {"unicode", codePoints},
            {"unicode/*", codePoints},
        },
        Schema::each({"kernLeft", "kernRight", "metricLeft", "metricRight"}, text(FontStyle::highLegibility)),
    });
    return table;
}

const Table& font() {
    using Schema = SchemaTable<StringMaker>;
    static const Table table = Schema::build({
        {"DisplayStrings/*", text(FontStyle::highLegibility)},
        {"customParameters/glyphOrder/*", text(FontStyle::highLegibility)},
        {"customParameters/Use Typo Metrics", flag},
        Schema::mount("glyphs/*", glyph()),
        {"instances/*/visible", flag},
    });
    return table;
}

} // namespace StringValueTransformers

namespace DictionaryValueTransformers {

// Sums up a shape as its node count and whether it is closed, seen from one side. Gives nothing
// for a shape without a nodes entry, or when no array is found in that entry.
std::optional<Value> pathSummaryValue(const DictionaryDiffItem& shape, DeltaSide side, const DiffUserInfo&) {
    const auto* nodesEntry = shape.value("nodes");
    if (!nodesEntry) {
        return std::nullopt;
    }
    // An entry that is not a replacement has its one item in source(). When a value of another
    // type was replaced by an array, the array is the target half, so that is tried second.
    std::shared_ptr<ArrayDiffItem> nodes = nodesEntry->source()->asItem<ArrayDiffItem>();
    if (!nodes && nodesEntry->isReplacement()) {
        nodes = nodesEntry->target()->asItem<ArrayDiffItem>();
    }
    if (!nodes) {
        return std::nullopt;
    }
    // An added node does not exist on the source side, nor a deleted one on the target side. With
    // three equal, two added and one deleted node, the source counts 4 and the target 5.
    const auto absent = side == DeltaSide::source ? DiffItem::Status::added : DiffItem::Status::deleted;
    std::int64_t count = 0;
    for (const auto& node : nodes->items()) {
        count += node->status() != absent ? 1 : 0;
    }
    bool closed = false;
    // Read for the requested side, so a path that was closed by the change is still summed up as
    // open on the source side. A missing entry, or text other than 1, leaves it open.
    if (const auto closedItem = shape.item<StringDiffItem>("closed", side)) {
        const ByteString& text = closedItem->value(side);
        closed = text.isASCII() && text.value() == "1";
    }
    const auto& table = diff_view_strings::diffItem();
    // The English format is both the lookup key and the default. With the default, an open path of
    // 4 nodes is shown as "4 nodes (open)".
    const QString format = closed ? diff_view_strings::text(table, "%lld nodes", "%lld nodes")
                                  : diff_view_strings::text(table, "%lld nodes (open)", "%lld nodes (open)");
    return Value::name(diff_view_strings::formatted(format, {QString::number(count)}).toStdString(),
                       FontStyle::standard);
}

// The path ends at the shape and not at its nodes, because the summary is the value of the shape
// itself.
const Table& shapes() {
    static const Table table = SchemaTable<DiffItemMappings::DictionaryValueTransformer>::build(
        {{"shapes/*", DiffItemMappings::DictionaryValueTransformer(pathSummaryValue)}});
    return table;
}

const Table& glyph() {
    using Schema = SchemaTable<DiffItemMappings::DictionaryValueTransformer>;
    static const Table table = Schema::build({
        Schema::mount("layers/*", shapes()),
        Schema::mount("layers/*/background", shapes()),
    });
    return table;
}

const Table& font() {
    using Schema = SchemaTable<DiffItemMappings::DictionaryValueTransformer>;
    static const Table table = Schema::build({Schema::mount("glyphs/*", glyph())});
    return table;
}

} // namespace DictionaryValueTransformers

} // namespace quorvel
