#include "diff-tree/StagingWalks.hpp"

#include <algorithm>

namespace quorvel::staging_walks {

namespace {

using Item = std::shared_ptr<DiffItem>;

/// Whether the whole walk steps into an item (and so past it when it does not belong).
bool walkEnters(const DiffItem& item, std::optional<DeltaSide> side) {
    if (item.status() == DiffItem::Status::equal && !item.moveSide()) {
        return false;
    }
    if (side) {
        if (const auto move = item.move(); move && move->side != *side) {
            return false;
        }
    }
    return true;
}

bool belongs(const DiffItem& item, const DiffItem::ItemSet& items, std::optional<DeltaSide> side) {
    if (items.contains(&item)) {
        return true;
    }
    if (side) {
        if (const auto move = item.move()) {
            return items.contains(move->counterpart.get());
        }
    }
    return false;
}

/// A handle with the positions of its line among the changed children from the root down: the whole walk's order.
struct Found {
    Item item;
    std::vector<std::ptrdiff_t> positions;
};

enum class Reach { handle, notHandle, unknown };

/// Whether the whole walk from `root` reports `candidate`; unknown when its links up leave the changed children.
Reach reach(const DiffItem& root, const Item& candidate, const DiffItem::ItemSet& items, std::optional<DeltaSide> side,
            std::vector<std::ptrdiff_t>& positions) {
    if (!walkEnters(*candidate, side) || !belongs(*candidate, items, side)) {
        return Reach::notHandle;
    }
    positions.clear();
    Item child = candidate;
    for (auto parent = child->parent(); child.get() != &root; child = parent, parent = parent->parent()) {
        if (!parent) {
            return Reach::unknown; // another tree, or the root's other half
        }
        const auto siblings = parent->changedChildItems();
        std::ptrdiff_t position = 0;
        while (position < siblings.count() && siblings[position] != child) {
            ++position;
        }
        if (position == siblings.count()) {
            return Reach::unknown;
        }
        positions.push_back(position);
        if (!walkEnters(*parent, side) || (parent.get() != &root && belongs(*parent, items, side))) {
            // Not reached, or reached as a part of a selected ancestor: that one is the handle.
            return Reach::notHandle;
        }
    }
    std::reverse(positions.begin(), positions.end());
    return Reach::handle;
}

} // namespace

std::vector<Item> containedHandleItems(DiffItem& root, const DiffItem::ItemSet& items,
                                       std::optional<DeltaSide> exclusiveMoveSide) {
    // The root itself, or a root that is one half of a move, is the whole walk's own case.
    if (items.contains(&root) || root.move()) {
        return root.containedHandleItems(items, exclusiveMoveSide);
    }
    std::vector<Item> candidates;
    for (const DiffItem* selected : items) {
        auto item = std::const_pointer_cast<DiffItem>(selected->shared_from_this());
        if (exclusiveMoveSide) {
            if (auto move = item->move(); move && move->side != *exclusiveMoveSide) {
                // The walk meets the other half, which belongs for this one.
                item = std::move(move->counterpart);
            }
        }
        if (std::find(candidates.begin(), candidates.end(), item) == candidates.end()) {
            candidates.push_back(std::move(item));
        }
    }
    std::vector<Found> found;
    std::vector<std::ptrdiff_t> positions;
    for (const auto& candidate : candidates) {
        switch (reach(root, candidate, items, exclusiveMoveSide, positions)) {
        case Reach::handle:
            found.push_back({candidate, positions});
            break;
        case Reach::notHandle:
            break;
        case Reach::unknown:
            return root.containedHandleItems(items, exclusiveMoveSide);
        }
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.positions < b.positions; });
    std::vector<Item> result;
    result.reserve(found.size());
    for (auto& entry : found) {
        result.push_back(std::move(entry.item));
    }
    return result;
}

} // namespace quorvel::staging_walks
