// The display modes of arrays and the sort descriptors of dictionaries in Glyphs data, with the orders by the
// fonts' masters that they use.

#include <algorithm>
#include <unordered_set>

#include "Quorvel/diff-view/DiffItemMappings.hpp"
#include "Quorvel/diff-view/SchemaTable.hpp"
#include "diff-tree/StringDiffItem.hpp"
#include "foundation/UnifiedDifference.hpp"

namespace quorvel {

using Mode = ArrayDiffItem::ItemsDisplayMode;

namespace MasterOrder {

// Lists the master ids of each present side in the order its summary holds them. A present side
// without masters empties the whole result, so no order is built from the other side alone; an
// absent side just leaves a one-sided delta.
std::optional<Delta<std::vector<std::string>>> masterOrderSides(const Delta<FontInfoSummary>& summaries) {
    const auto ids = [](const std::optional<FontInfoSummary>& summary) -> std::optional<std::vector<std::string>> {
        if (!summary->masters()) {
            return std::nullopt;
        }
        std::vector<std::string> result;
        for (const auto& [id, master] : *summary->masters()) {
            result.push_back(id);
        }
        return result;
    };
    std::optional<std::vector<std::string>> source;
    std::optional<std::vector<std::string>> target;
    if (summaries.source()) {
        source = ids(summaries.source());
        if (!source) {
            return std::nullopt;
        }
    }
    if (summaries.target()) {
        target = ids(summaries.target());
        if (!target) {
            return std::nullopt;
        }
    }
    if (source && target) {
        return Delta<std::vector<std::string>>::transition(std::move(*source), std::move(*target));
    }
    if (source) {
        return Delta<std::vector<std::string>>::source(std::move(*source));
    }
    if (target) {
        return Delta<std::vector<std::string>>::target(std::move(*target));
    }
    return std::nullopt;
}

// Walks the unified difference of the two lists, so that ids found on one side keep their place
// among the shared ones. For source [A, B] and target [B, C] it removes A, maintains B and inserts
// C, giving [A, B, C].
std::vector<std::string> mergedMasterOrder(const std::vector<std::string>& source,
                                           const std::vector<std::string>& target) {
    std::vector<std::string> result;
    std::unordered_set<std::string> taken;
    // An id that changed place turns up as a removal and as an insertion; the first one met fixes
    // its position and the second is dropped.
    const auto take = [&](const std::string& id) {
        if (taken.insert(id).second) {
            result.push_back(id);
        }
    };
    for (const auto& operation : unifiedDifference(source, target)) {
        if (const auto* remove = operation.asRemove()) {
            take(source[static_cast<std::size_t>(remove->sourceIndex)]);
        } else if (const auto* insert = operation.asInsert()) {
            take(target[static_cast<std::size_t>(insert->targetIndex)]);
        } else if (const auto* maintain = operation.asMaintain()) {
            take(target[static_cast<std::size_t>(maintain->targetIndex)]);
        }
    }
    return result;
}

namespace {

/// A single string entry of a layer dictionary.
std::shared_ptr<StringDiffItem> singleString(const DictionaryDiffItem& layer, std::string_view key) {
    return layer.nonReplacementItem<StringDiffItem>(key);
}

} // namespace

// Compares two layers by the position of the master each belongs to. With the order [M1, M2], a
// layer whose associatedMasterId is M1 gets 0 and one whose layerId is M2 gets 1, so the former
// goes first. Without summaries, master lists, two dictionaries or both layer ids it returns
// false, claiming no order.
bool areInLayerOrder(const DiffItem& lhs, const DiffItem& rhs, const DiffUserInfo& userInfo) {
    const auto summaries = userInfo.fontInfoSummary();
    if (!summaries) {
        return false;
    }
    const auto sides = masterOrderSides(*summaries);
    if (!sides) {
        return false;
    }
    const auto* left = lhs.asItemPointer<DictionaryDiffItem>();
    const auto* right = rhs.asItemPointer<DictionaryDiffItem>();
    if (!left || !right) {
        return false;
    }
    const auto leftLayerId = singleString(*left, "layerId");
    const auto rightLayerId = singleString(*right, "layerId");
    if (!leftLayerId || !rightLayerId) {
        return false;
    }
    const auto leftAssociated = singleString(*left, "associatedMasterId");
    const auto rightAssociated = singleString(*right, "associatedMasterId");
    std::vector<std::string> order;
    // masterOrderSides() returns a delta with at least one side, so the target can be read when
    // the source is missing.
    if (sides->source() && sides->target()) {
        order = mergedMasterOrder(*sides->source(), *sides->target());
    } else {
        order = sides->source() ? *sides->source() : *sides->target();
    }
    const auto position = [&](const std::shared_ptr<StringDiffItem>& associated,
                              const std::shared_ptr<StringDiffItem>& layerId) {
        const std::string id = (associated ? associated : layerId)->target().str();
        const auto found = std::find(order.begin(), order.end(), id);
        return static_cast<std::size_t>(found - order.begin()); // after every master when not found
    };
    const auto a = position(leftAssociated, leftLayerId);
    const auto b = position(rightAssociated, rightLayerId);
    if (a != b) {
        return a < b;
    }
    // Within one master, the layer without an associatedMasterId goes ahead of those that name the
    // master. Two layers of the same sort give false both ways, as a strict ordering needs.
    return !leftAssociated && rightAssociated;
}

// Orders entries whose keys are master ids by the place of those masters in the font. With masters
// listed as m2, m1, the key m2 goes first although text order would put m1 there. Text order
// decides when there is no user info, summary or master list, or when either key is not a master's
// id.
bool areInKerningMasterOrder(const DictionaryDiffItem::Element& lhs, const DictionaryDiffItem::Element& rhs,
                             const DiffUserInfo* userInfo) {
    const std::string_view a = lhs.first.text();
    const std::string_view b = rhs.first.text();
    const auto plain = [&] { return a < b; };
    const auto summaries = userInfo ? userInfo->fontInfoSummary() : std::nullopt;
    if (!summaries) {
        return plain();
    }
    // The target's order is preferred; unlike for layers, the two sides are not merged.
    const auto& summary = summaries->target() ? *summaries->target() : *summaries->source();
    if (!summary.masters()) {
        return plain();
    }
    std::optional<std::size_t> ia;
    std::optional<std::size_t> ib;
    std::size_t position = 0;
    for (const auto& [id, master] : *summary.masters()) {
        if (!ia && id == a) {
            ia = position;
        }
        if (!ib && id == b) {
            ib = position;
        }
        ++position;
    }
    if (!ia || !ib) {
        return plain();
    }
    return *ia < *ib;
}

} // namespace MasterOrder

namespace ChildItemsDisplayModes {

// Built once on first use and then returned by reference. The path is relative to whatever holds
// the shapes, so glyph() can mount the table in two places.
const Table& shapes() {
    static const Table table = SchemaTable<Mode>::build({{"shapes/*/nodes", Mode::changedWithContext(0)}});
    return table;
}

const Table& glyph() {
    static const Table table = [] {
        auto order = std::make_shared<const ArrayDiffItem::SortPredicate>(MasterOrder::areInLayerOrder);
        using Schema = SchemaTable<Mode>;
        // The layers key carries a mode of its own and also continues to the tables mounted below
        // it; build() joins the three entries into one route.
        return Schema::build({
            Schema::Entry(std::vector<std::string>{"layers"}, Mode::changedSorted(order), std::nullopt),
            Schema::mount("layers/*", shapes()),
            Schema::mount("layers/*/background", shapes()),
        });
    }();
    return table;
}

const Table& font() {
    using Schema = SchemaTable<Mode>;
    static const Table table = Schema::build({
        {"customParameters/glyphOrder", Mode::changedWithContext(1)},
        {"glyphs", Mode::changed()},
        Schema::mount("glyphs/*", glyph()),
    });
    return table;
}

} // namespace ChildItemsDisplayModes

namespace SortDescriptors {

// No path below a glyph has a sort descriptor, so the table stays empty.
const Table& glyph() {
    static const Table table;
    return table;
}

const Table& font() {
    using Schema = SchemaTable<DiffItemMappings::SortDescriptor>;
    static const Table table = Schema::buildGroups({
        Schema::each({"kerningLTR", "kerningRTL", "kerningVertical"},
                     DiffItemMappings::SortDescriptor(MasterOrder::areInKerningMasterOrder)),
    });
    return table;
}

} // namespace SortDescriptors

} // namespace quorvel
