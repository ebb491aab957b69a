#pragma once

// Turns a flat list of paths into a tree: groups the entries level by level by their path components, builds each
// file's node with the leaf builder and each folder's node, after all of its descendants, with the directory
// builder. It keeps the order in which components first occur and does not sort. The paths come from outside (an
// index, a repository's references), so the levels are walked with a stack of our own, never the call stack, and
// a path deeper than a tree can show is refused before anything is built.

#include <cstddef>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvel {

/// Two entries claim the same node (equal paths, a path that is also another's folder, or an empty path), or a
/// path has more components than `maximumDepth`.
struct HierarchicalOrderError : std::exception {
    enum class Kind { conflictingPath, tooDeep };
    /// Far deeper than any font's folders, and shallow enough for the row trees and views built over a tree,
    /// which take a few calls per level, as property lists bound their nesting.
    static constexpr std::size_t maximumDepth = 512;

    Kind kind = Kind::conflictingPath;
    /// The components (levels) of the path found too deep.
    std::size_t depth = 0;
    std::string message = "conflicting paths in hierarchical order";

    HierarchicalOrderError() = default;
    static HierarchicalOrderError tooDeep(std::size_t depth) {
        HierarchicalOrderError error;
        error.kind = Kind::tooDeep;
        error.depth = depth;
        error.message = "a path is nested " + std::to_string(depth) + " levels deep; at most " +
                        std::to_string(maximumDepth) + " levels can be shown";
        return error;
    }
    const char* what() const noexcept override { return message.c_str(); }
};

template <typename Element, typename Component> struct HierarchicalOrderEntry {
    Element element;
    std::vector<Component> path;
};

/// `leaf(element, fileName) → Node`; `directory(children, folderPath, folderName) → Node`, the folder's path a
/// `std::span<const Component>` (may throw, and its error passes to the caller). None when paths conflict; an
/// empty input gives an empty result. Throws HierarchicalOrderError (tooDeep) when a path has more than
/// HierarchicalOrderError::maximumDepth components.
template <typename Node, typename Element, typename Component, typename DirectoryBuilder, typename LeafBuilder>
std::optional<std::vector<Node>> hierarchicalOrder(std::span<const HierarchicalOrderEntry<Element, Component>> entries,
                                                   DirectoryBuilder directory, LeafBuilder leaf) {
    using Entry = HierarchicalOrderEntry<Element, Component>;
    for (const auto& entry : entries) {
        if (entry.path.size() > HierarchicalOrderError::maximumDepth) {
            throw HierarchicalOrderError::tooDeep(entry.path.size());
        }
    }
    // One level being built: its entries grouped by their component at `depth`, and the nodes of the groups done.
    struct Level {
        std::size_t depth = 0;
        std::vector<std::vector<const Entry*>> groups;
        std::size_t next = 0;
        std::vector<Node> nodes;
    };
    const auto grouped = [](std::span<const Entry* const> members, std::size_t depth) {
        Level level;
        level.depth = depth;
        std::unordered_map<Component, std::size_t> groupIndex;
        for (const auto* entry : members) {
            if (entry->path.size() <= depth) {
                throw HierarchicalOrderError{};
            }
            const auto [it, inserted] = groupIndex.try_emplace(entry->path[depth], level.groups.size());
            if (inserted) {
                level.groups.emplace_back();
            }
            level.groups[it->second].push_back(entry);
        }
        level.nodes.reserve(level.groups.size());
        return level;
    };
    std::vector<const Entry*> pointers;
    pointers.reserve(entries.size());
    for (const auto& entry : entries) {
        pointers.push_back(&entry);
    }
    try {
        std::vector<Level> levels;
        levels.push_back(grouped(pointers, 0));
        while (true) {
            Level& level = levels.back();
            if (level.next < level.groups.size()) {
                const auto& group = level.groups[level.next++];
                const auto* first = group.front();
                if (group.size() == 1 && first->path.size() == level.depth + 1) {
                    level.nodes.push_back(leaf(first->element, first->path[level.depth]));
                } else {
                    levels.push_back(grouped(group, level.depth + 1));
                }
                continue;
            }
            if (levels.size() == 1) {
                return std::move(level.nodes);
            }
            // A folder is done: its path is its first entry's components up to it.
            Level done = std::move(level);
            levels.pop_back();
            Level& parent = levels.back();
            const auto* first = parent.groups[parent.next - 1].front();
            parent.nodes.push_back(directory(std::move(done.nodes),
                                             std::span<const Component>(first->path.data(), done.depth),
                                             first->path[done.depth - 1]));
        }
    } catch (const HierarchicalOrderError&) {
        return std::nullopt;
    }
}

} // namespace quorvel
