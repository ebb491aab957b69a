/*
 * Builds a tree of the keys and array positions that difference paths reach on one side.
 * Construction groups the paths by their first resolved step, then recurses on what is left of
 * each path, so branches keep first-named order. A lookup descends one level per call.
 */
#include "plist/PropertyListPathSet.hpp"

#include <algorithm>

namespace quorvel {

using PathSet = PropertyList::PathSet;

// The low bit marks the kind: key hashes come out even and index hashes odd, so a key and an index
// cannot share a hash.
std::size_t PathSet::Component::hash() const noexcept {
    if (const auto* key = keyValue()) {
        return key->hash() * 2;
    }
    return std::hash<std::int64_t>{}(*indexValue()) * 2 + 1;
}

std::optional<PathSet::Component> PathSet::resolve(const Diff::PathComponent& component, DeltaSide side) {
    if (const auto* key = component.keyValue()) {
        return Component::key(*key);
    }
    const auto& index = *component.indexValue();
    // An element with source position 2 and no target position resolves to 2 for source and to
    // nothing for target.
    const auto position = side == DeltaSide::source ? index.sourcePosition() : index.targetPosition();
    if (!position) {
        return std::nullopt;
    }
    return Component::index(*position);
}

PathSet::PathSet(std::span<const Diff::Path> paths, DeltaSide side) {
    std::vector<std::span<const Diff::PathComponent>> views(paths.begin(), paths.end());
    *this = PathSet(std::span<const std::span<const Diff::PathComponent>>(views), side);
}

PathSet::PathSet(std::span<const std::span<const Diff::PathComponent>> paths, DeltaSide side) {
    std::vector<std::pair<Component, std::vector<std::span<const Diff::PathComponent>>>> table;
    auto stepFor = [&](const Component& component) -> std::vector<std::span<const Diff::PathComponent>>* {
        auto found =
            std::find_if(table.begin(), table.end(), [&](const auto& entry) { return entry.first == component; });
        return found == table.end() ? nullptr : &found->second;
    };
    for (const auto& path : paths) {
        if (path.empty()) {
            continue;
        }
        const auto step = resolve(path.front(), side);
        if (!step) {
            continue;
        }
        auto* remainders = stepFor(*step);
        if (!remainders) {
            // Growing the table can move its entries, so the pointer is taken after the insertion
            // and used before the next one.
            table.emplace_back(*step, std::vector<std::span<const Diff::PathComponent>>());
            remainders = &table.back().second;
        }
        if (path.size() > 1) {
            remainders->push_back(path.subspan(1));
        }
    }
    for (auto& [step, remainders] : table) {
        PathSet below(std::span<const std::span<const Diff::PathComponent>>(remainders), side);
        // A step stays when paths end there, or when deeper paths reach something at this side.
        if (remainders.empty() || !below.isEmpty()) {
            branches_.emplace_back(step, std::move(below));
        }
    }
}

// The pointer leads into this set and lasts only while the set is alive and unchanged. A step with
// nothing below it yields an empty set, not null.
const PathSet* PathSet::operator[](const Component& component) const noexcept {
    for (const auto& [step, below] : branches_) {
        if (step == component) {
            return &below;
        }
    }
    return nullptr;
}

} // namespace quorvel
