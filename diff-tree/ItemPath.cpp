/*
 * Builds paths by adding nodes at the end of a chain and reads them back from that end. Appending
 * makes one new node that points at the existing chain, so the old path stays valid and both share
 * their beginning. Because links run from last component to first, listing the components has to
 * reverse them.
 */
#include "diff-tree/ItemPath.hpp"

#include <algorithm>

#include "foundation/Precondition.hpp"

namespace quorvel {

ItemPath::ItemPath(std::span<const Component> components) {
    for (const auto& component : components) {
        *this = appending(component);
    }
}

ItemPath ItemPath::appending(Component component) const {
    return ItemPath(std::make_shared<const Node>(Node{std::move(component), node_, size() + 1}));
}

ItemPath ItemPath::replacingLast(Component component) const {
    QUORVEL_PRECONDITION(node_, "the empty path has no last component");
    return ItemPath(node_->parent).appending(std::move(component));
}

const ItemPath::Component& ItemPath::operator[](std::size_t index) const noexcept {
    const Node* node = node_.get();
    // In a path of 4, index 1 takes 4 - 1 - 1 = 2 steps back. The index must be below the size, or
    // the unsigned count wraps.
    for (auto steps = size() - 1 - index; steps > 0; --steps) {
        node = node->parent.get();
    }
    return node->component;
}

std::vector<ItemPath::Component> ItemPath::components() const {
    std::vector<Component> result;
    result.reserve(size());
    for (const Node* node = node_.get(); node; node = node->parent.get()) {
        result.push_back(node->component);
    }
    std::reverse(result.begin(), result.end());
    return result;
}

bool ItemPath::equals(std::span<const Component> components) const noexcept {
    if (components.size() != size()) {
        return false;
    }
    auto position = components.size();
    for (const Node* node = node_.get(); node; node = node->parent.get()) {
        if (!(node->component == components[--position])) {
            return false;
        }
    }
    return true;
}

bool operator==(const ItemPath& a, const ItemPath& b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    // Equal lengths keep both chains in step, so meeting at one shared node proves everything
    // before it equal.
    for (auto *x = a.node_.get(), *y = b.node_.get(); x && x != y; x = x->parent.get(), y = y->parent.get()) {
        if (!(x->component == y->component)) {
            return false;
        }
    }
    return true;
}

} // namespace quorvel
