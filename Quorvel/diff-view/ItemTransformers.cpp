/*
 * Turns raw diff items of Glyphs data into the rows and values the outline shows. The layer, glyph
 * and font tables map path patterns to transformers, the larger tables mounting the smaller, and
 * installInCoordinator hands them to the coordinator. A transformer first checks the shape of its
 * item, using strings() for arrays, and then wraps it with its converted values. An item of
 * another shape is returned as it came, so unexpected data stays in raw form.
 */
#include "Quorvel/diff-view/ItemTransformers.hpp"

#include <array>

#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/diff-view/DiffItemMappings.hpp"
#include "Quorvel/diff-view/SchemaTable.hpp"
#include "diff-tree/ArrayDiffItem.hpp"
#include "diff-tree/CompoundDiffItem.hpp"
#include "diff-tree/DictionaryDiffItem.hpp"
#include "diff-tree/KeyValuePairDiffItem.hpp"
#include "diff-tree/StringDiffItem.hpp"
#include "foundation/NumberText.hpp"

namespace quorvel::ItemTransformers {

namespace {

using Schema = SchemaTable<DiffItem::Transformer>;
using Geometry = DiffOutlineValue::Geometry;
using Part = DiffOutlineValue::DiffValue<std::string>;

// The closure owns a copy of the key because it ends up in a table that lives as long as the
// program, while transformKeyValueItem takes only a view. The value key stays at its default,
// "value".
DiffItem::Transformer keyValue(std::string keyKey) {
    return [keyKey](std::shared_ptr<DiffItem> item, const DiffUserInfo&) {
        return transformKeyValueItem(std::move(item), keyKey);
    };
}

DiffItem::Transformer geometry(Geometry type) {
    return [type](std::shared_ptr<DiffItem> item, const DiffUserInfo&) {
        return transformGeometryItem(std::move(item), type);
    };
}

DiffItem::Transformer plain(std::shared_ptr<DiffItem> (*transform)(std::shared_ptr<DiffItem>)) {
    return [transform](std::shared_ptr<DiffItem> item, const DiffUserInfo&) { return transform(std::move(item)); };
}

/// The string items of an array of exactly `count` strings on both sides; empty otherwise. An element that only
/// one side has (or that moved) makes the sides differ in length, and one value per side could not show them.
std::vector<std::shared_ptr<StringDiffItem>> strings(DiffItem& item, std::size_t count) {
    auto array = item.asItem<ArrayDiffItem>();
    // An empty result signals a mismatch, which works because the callers ask for 2, 3 or 4
    // strings and never for 0.
    if (!array || array->items().size() != count) {
        return {};
    }
    std::vector<std::shared_ptr<StringDiffItem>> result;
    for (const auto& element : array->items()) {
        auto string = element->asItem<StringDiffItem>();
        // The count alone is not enough: a pair with one value replaced can appear as three items,
        // one deleted, one added and one shared, and would pass for a node.
        if (!string || element->status() == DiffItem::Status::added || element->status() == DiffItem::Status::deleted ||
            element->moveSide()) {
            return {};
        }
        result.push_back(std::move(string));
    }
    return result;
}

/// Both sides of a part, highlighted on both when the texts differ as byte strings.
std::pair<Part, Part> parts(const StringDiffItem& item) {
    // Texts are compared, not numbers, so 10 against 10.0 counts as a change.
    const bool changed = !(item.source() == item.target());
    return {Part{item.source().str(), changed}, Part{item.target().str(), changed}};
}

std::optional<std::uint8_t> byte(const ByteString& text) {
    // The cast relies on the limit of 255 given to the parser; 256 would otherwise wrap to 0.
    const auto value = number_text::parseUnsigned(text.value(), 255);
    return value ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*value)) : std::nullopt;
}

} // namespace

std::shared_ptr<DiffItem> transformKeyValueItem(std::shared_ptr<DiffItem> item, std::string_view keyKey,
                                                std::string_view valueKey) {
    auto dictionary = item->asItem<DictionaryDiffItem>();
    if (!dictionary) {
        return item;
    }
    auto pair = KeyValuePairDiffItem::make(dictionary, keyKey, valueKey);
    // A null pair means the dictionary does not fit the two keys, so the item received goes back
    // instead.
    return pair ? std::shared_ptr<DiffItem>(std::move(pair)) : item;
}

std::shared_ptr<DiffItem> transformAxisLocationItem(std::shared_ptr<DiffItem> item) {
    return transformKeyValueItem(std::move(item), "Axis", "Location");
}

// For a node going from (10, 20, l) to (10, 25, l), only the y part is marked as changed, on both
// sides; x and type stay plain.
std::shared_ptr<DiffItem> transformNodeItem(std::shared_ptr<DiffItem> item) {
    const auto items = strings(*item, 3);
    if (items.empty()) {
        return item;
    }
    auto [xs, xt] = parts(*items[0]);
    auto [ys, yt] = parts(*items[1]);
    auto [ts, tt] = parts(*items[2]);
    auto raw = item->asItem<ArrayDiffItem>();
    return CompoundDiffItem::make(std::shared_ptr<DiffItem>(raw), DiffOutlineValue::node(xs, ys, ts),
                                  DiffOutlineValue::node(xt, yt, tt));
}

std::shared_ptr<DiffItem> transformGeometryItem(std::shared_ptr<DiffItem> item, Geometry type) {
    const auto items = strings(*item, 2);
    if (items.empty()) {
        return item;
    }
    auto [xs, xt] = parts(*items[0]);
    auto [ys, yt] = parts(*items[1]);
    auto raw = item->asItem<ArrayDiffItem>();
    return CompoundDiffItem::make(std::shared_ptr<DiffItem>(raw), DiffOutlineValue::geometry(type, xs, ys),
                                  DiffOutlineValue::geometry(type, xt, yt));
}

std::shared_ptr<DiffItem> transformColorItem(std::shared_ptr<DiffItem> item) {
    const auto items = strings(*item, 4);
    if (items.empty()) {
        return item;
    }
    std::array<std::uint8_t, 4> source{};
    std::array<std::uint8_t, 4> target{};
    for (std::size_t index = 0; index < 4; ++index) {
        const auto s = byte(items[index]->source());
        const auto t = byte(items[index]->target());
        // One unreadable component on either side leaves the whole item raw, since a colour value
        // needs all four numbers.
        if (!s || !t) {
            return item;
        }
        source[index] = *s;
        target[index] = *t;
    }
    auto raw = item->asItem<ArrayDiffItem>();
    return CompoundDiffItem::make(std::shared_ptr<DiffItem>(raw),
                                  DiffOutlineValue::customColorLabel(source[0], source[1], source[2], source[3]),
                                  DiffOutlineValue::customColorLabel(target[0], target[1], target[2], target[3]));
}

// The result is a plain pointer without ownership, so it should be used only while the item is
// alive.
const DiffOutlineValue* compoundValue(const DiffItem& item, DeltaSide side) {
    const auto* compound = dynamic_cast<const CompoundDiffItem*>(&item);
    if (!compound) {
        return nullptr;
    }
    return side == DeltaSide::source ? compound->source<DiffOutlineValue>() : compound->target<DiffOutlineValue>();
}

const Table& layer() {
    static const Table table = Schema::build({
        {"anchors/*/pos", geometry(Geometry::point)},
        {"annotation/*/pos", geometry(Geometry::point)},
        {"backgroundImage/pos", geometry(Geometry::point)},
        {"color", plain(transformColorItem)},
        {"guides/*/pos", geometry(Geometry::point)},
        {"hints/*/origin", geometry(Geometry::point)},
        {"shapes/*/nodes/*", plain(transformNodeItem)},
        {"shapes/*/pos", geometry(Geometry::point)},
        {"shapes/*/scale", geometry(Geometry::scale)},
        {"shapes/*/slant", geometry(Geometry::slant)},
    });
    return table;
}

// The first row covers the glyph's own colour, the mounted table that of its layers. Calling
// layer() in the initialiser builds that table first. These calls must stay one-way, because
// re-entering the initialisation of a static is undefined behaviour.
const Table& glyph() {
    static const Table table = Schema::build({
        {"color", plain(transformColorItem)},
        Schema::mount("layers/*", layer()),
        Schema::mount("layers/*/background", layer()),
    });
    return table;
}

// Custom parameters take their row name from "name", properties from "key". Axis locations are
// converted only below the custom parameters of instances, not those of the font or its masters.
const Table& font() {
    static const Table table = Schema::build({
        {"customParameters/*", keyValue("name")},
        {"fontMaster/*/customParameters/*", keyValue("name")},
        {"fontMaster/*/guides/*/pos", geometry(Geometry::point)},
        Schema::mount("glyphs/*", glyph()),
        {"instances/*/customParameters/*", keyValue("name")},
        {"instances/*/customParameters/*/value/*", plain(transformAxisLocationItem)},
        {"properties/*", keyValue("key")},
    });
    return table;
}

HookInstallation installInCoordinator() {
    // glyph() and font() have the same type, so swapping them would still compile; the order here
    // decides which table serves which kind of file.
    return GitCoordinator::installDiffSchema(GitCoordinator::DiffSchema{
        glyph(), font(), DiffItemMappings::glyph(), DiffItemMappings::font(), DiffItemMappings::empty()});
}

} // namespace quorvel::ItemTransformers
