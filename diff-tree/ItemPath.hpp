#pragma once

// The difference path of a diff item, stored as a chain of shared nodes: a child's path is its parent's node
// plus one component, so a tree of a million items keeps one component per item instead of a full copy of
// every path. The chain is immutable and may be read from any thread.

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "plist/PropertyListDiff.hpp"

namespace quorvel {

class ItemPath {
public:
    using Component = PropertyList::Diff::PathComponent;

    /// The empty path (the root's).
    ItemPath() = default;
    /// The path of the given components.
    explicit ItemPath(std::span<const Component> components);

    /// This path followed by one component.
    ItemPath appending(Component component) const;
    /// This path with its last component replaced (it must not be empty).
    ItemPath replacingLast(Component component) const;

    std::size_t size() const noexcept { return node_ ? node_->size : 0; }
    bool empty() const noexcept { return !node_; }
    /// The last component; the path must not be empty.
    const Component& back() const noexcept { return node_->component; }
    /// The component at a position (0 is the first); walks the chain from the end.
    const Component& operator[](std::size_t index) const noexcept;

    /// The components from the first to the last.
    std::vector<Component> components() const;

    /// Whether the path holds exactly these components.
    bool equals(std::span<const Component> components) const noexcept;

    friend bool operator==(const ItemPath& a, const ItemPath& b) noexcept;

private:
    struct Node {
        Component component;
        std::shared_ptr<const Node> parent;
        std::size_t size;
    };
    explicit ItemPath(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
    std::shared_ptr<const Node> node_;
};

} // namespace quorvel
