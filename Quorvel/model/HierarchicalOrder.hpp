#pragma once

// Turns a flat list of paths into a tree: groups the entries level by level by their path components, builds each
// file's node with the leaf builder and each folder's node, after all of its descendants, with the directory
// builder. It keeps the order in which components first occur and does not sort.

#include <cstddef>
#include <exception>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvel {

/// Two entries claim the same node: equal paths, a path that is also another's folder, or an empty path.
struct HierarchicalOrderError : std::exception {
    enum class Kind { conflictingPath };
    Kind kind = Kind::conflictingPath;
    const char* what() const noexcept override { return "conflicting paths in hierarchical order"; }
};

template <typename Element, typename Component> struct HierarchicalOrderEntry {
    Element element;
    std::vector<Component> path;
};

namespace detail {

template <typename Node, typename Element, typename Component, typename DirectoryBuilder, typename LeafBuilder>
std::vector<Node> hierarchicalOrder(std::span<const HierarchicalOrderEntry<Element, Component>* const> entries,
                                    std::size_t depth, DirectoryBuilder& directory, LeafBuilder& leaf) {
    std::vector<std::vector<const HierarchicalOrderEntry<Element, Component>*>> groups;
    std::unordered_map<Component, std::size_t> groupIndex;
    for (const auto* entry : entries) {
        if (entry->path.size() <= depth) {
            throw HierarchicalOrderError{};
        }
        const auto [it, inserted] = groupIndex.try_emplace(entry->path[depth], groups.size());
        if (inserted) {
            groups.emplace_back();
        }
        groups[it->second].push_back(entry);
    }
    std::vector<Node> nodes;
    nodes.reserve(groups.size());
    for (const auto& group : groups) {
        const auto* first = group.front();
        if (group.size() == 1 && first->path.size() == depth + 1) {
            nodes.push_back(leaf(first->element, first->path[depth]));
            continue;
        }
        std::vector<Component> folderPath(first->path.begin(), first->path.begin() + std::ptrdiff_t(depth + 1));
        auto children = hierarchicalOrder<Node, Element, Component>(
            std::span<const HierarchicalOrderEntry<Element, Component>* const>(group), depth + 1, directory, leaf);
        nodes.push_back(directory(std::move(children), folderPath, first->path[depth]));
    }
    return nodes;
}

} // namespace detail

/// `leaf(element, fileName) → Node`; `directory(children, folderPath, folderName) → Node` (may throw, and its
/// error passes to the caller). None when paths conflict; an empty input gives an empty result.
template <typename Node, typename Element, typename Component, typename DirectoryBuilder, typename LeafBuilder>
std::optional<std::vector<Node>> hierarchicalOrder(std::span<const HierarchicalOrderEntry<Element, Component>> entries,
                                                   DirectoryBuilder directory, LeafBuilder leaf) {
    std::vector<const HierarchicalOrderEntry<Element, Component>*> pointers;
    pointers.reserve(entries.size());
    for (const auto& entry : entries) {
        pointers.push_back(&entry);
    }
    try {
        return detail::hierarchicalOrder<Node, Element, Component>(
            std::span<const HierarchicalOrderEntry<Element, Component>* const>(pointers), 0, directory, leaf);
    } catch (const HierarchicalOrderError&) {
        return std::nullopt;
    }
}

} // namespace quorvel
