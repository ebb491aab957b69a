/*
 * Keeps a glyph's "lastChange" item in step with the glyph's other changes when diff items are
 * chosen or staged. ofGlyphsHolding climbs from the given items to their glyphs and pairs each
 * glyph with its changed stamp, unless the stamp was itself chosen. withStampsAlong uses the pairs
 * to widen a selection, followStaging to set the stamp's staged state; both measure the stamp
 * against otherChanges.
 */
#include "Quorvel/model/GlyphChangeStamp.hpp"

#include <algorithm>

#include "diff-tree/DictionaryDiffItem.hpp"

namespace quorvel {

namespace {

/// How long the path of a glyph's item is: none where the diff holds no glyphs.
std::optional<std::size_t> glyphPathLength(const DiffBaseLocation& location) {
    // In a glyph diff the glyph is the root, with an empty path; in a font diff it sits at
    // "glyphs" plus an index, two components.
    switch (location.kind) {
    case DiffBaseLocation::Kind::glyph:
        return 0;
    case DiffBaseLocation::Kind::font:
        return 2;
    case DiffBaseLocation::Kind::fontOrder:
        return std::nullopt;
    }
    return std::nullopt;
}

/// The outermost item of the glyph that holds `item` below itself; null when it lies in no glyph.
std::shared_ptr<DiffItem> glyphHolding(const std::shared_ptr<DiffItem>& item, std::size_t glyphLength) {
    const auto& path = item->itemPath();
    // An item at the glyph's own path or above does not lie below a glyph, so it brings no stamp
    // along.
    if (path.size() <= glyphLength) {
        return nullptr;
    }
    if (glyphLength == 2) {
        const auto* key = path[0].keyValue();
        if (!key || key->value() != "glyphs" || !path[1].isIndex()) {
            return nullptr;
        }
    }
    std::shared_ptr<DiffItem> glyph;
    for (auto parent = item->parent(); parent; parent = parent->parent()) {
        const auto length = parent->itemPath().size();
        if (length == glyphLength) {
            glyph = parent; // a wrapper shares its wrapped item's path: the outermost wins
        } else if (length < glyphLength) {
            // A shorter path means the walk has left the glyph. With length 0 no path is shorter,
            // and the walk runs up to the root.
            break;
        }
    }
    return glyph;
}

bool isInside(const DiffItem& item, const DiffItem& container) {
    return &item == &container || item.isDescendant(container);
}

} // namespace

std::vector<std::shared_ptr<DiffItem>> GlyphChangeStamp::otherChanges() const {
    auto changes = glyph->changedTerminalItems(DeltaSide::target);
    // The stamp and everything below it are dropped; otherwise its own state would help decide
    // what its state should become.
    std::erase_if(changes, [&](const auto& change) { return isInside(*change, *stamp); });
    return changes;
}

std::vector<GlyphChangeStamp> GlyphChangeStamp::ofGlyphsHolding(std::span<const std::shared_ptr<DiffItem>> items,
                                                                const DiffBaseLocation& location) {
    const auto length = glyphPathLength(location);
    std::vector<GlyphChangeStamp> stamps;
    if (!length) {
        return stamps;
    }
    std::vector<const DiffItem*> seen;
    for (const auto& item : items) {
        auto glyph = item ? glyphHolding(item, *length) : nullptr;
        if (!glyph || std::find(seen.begin(), seen.end(), glyph.get()) != seen.end()) {
            continue;
        }
        // Marked before the stamp is examined, so several items in one glyph yield at most one
        // stamp and a glyph without a usable one is not looked at again.
        seen.push_back(glyph.get());
        const auto dictionary = glyph->asItem<DictionaryDiffItem>();
        auto stamp = dictionary ? dictionary->nonReplacementItem<DiffItem>("lastChange") : nullptr;
        if (!stamp || stamp->status() == DiffItem::Status::equal) {
            continue;
        }
        // If the stamp or something inside it is among the items, the caller has already decided
        // about it, and it is left alone.
        const bool chosen = std::any_of(items.begin(), items.end(),
                                        [&](const auto& other) { return other && isInside(*other, *stamp); });
        if (!chosen) {
            stamps.push_back({std::move(glyph), std::move(stamp)});
        }
    }
    return stamps;
}

std::vector<std::shared_ptr<DiffItem>> GlyphChangeStamp::withStampsAlong(std::vector<std::shared_ptr<DiffItem>> items,
                                                                         const DiffBaseLocation& location) {
    // The stamps are collected in full before the loop starts, so appending to `items` inside it
    // does not disturb the iteration.
    for (auto& stamp : ofGlyphsHolding(items, location)) {
        const auto others = stamp.otherChanges();
        // all_of is true for an empty range, so the explicit test keeps out a stamp with no other
        // changes. With changes A and B, choosing A alone leaves the stamp out; choosing both, or
        // an item that contains both, adds it.
        const bool covered = !others.empty() && std::all_of(others.begin(), others.end(), [&](const auto& change) {
            return std::any_of(items.begin(), items.end(),
                               [&](const auto& item) { return item && isInside(*change, *item); });
        });
        if (covered) {
            items.push_back(std::move(stamp.stamp));
        }
    }
    return items;
}

void GlyphChangeStamp::followStaging(std::span<const std::shared_ptr<DiffItem>> items,
                                     const DiffBaseLocation& location) {
    // Staged states are read as they stand now, so call this after the items themselves have been
    // staged or unstaged.
    for (const auto& stamp : ofGlyphsHolding(items, location)) {
        const auto others = stamp.otherChanges();
        if (others.empty()) {
            continue;
        }
        const bool all =
            std::all_of(others.begin(), others.end(), [](const auto& change) { return change->isStaged(); });
        // A change that is partly staged, or staged only as a move, is enough to rule out "none".
        const bool none = std::none_of(others.begin(), others.end(), [](const auto& change) {
            return change->isStaged() || change->containsStagedDescendants() || change->isMoveStaged();
        });
        // Of three changes, three staged ones stage the stamp and three wholly unstaged ones
        // unstage it; a mixture leaves it as it is. As `others` is not empty, `all` and `none`
        // cannot both hold, so `all` is the wanted state, and the comparison skips an update that
        // would change nothing.
        if ((all || none) && stamp.stamp->isStaged() != all) {
            stamp.stamp->updateStagingState(all, false);
        }
    }
}

} // namespace quorvel
