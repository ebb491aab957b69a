#pragma once

// A tree of difference paths resolved at one side: which keys and positions of that side's value the paths reach.

#include "plist/PropertyListDiff.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace quorvel {

class PropertyList::PathSet {
public:
    /// One step: a dictionary key, or an array position on the side the set was built for.
    class Component {
    public:
        static Component key(ByteString key) { return Component(std::move(key)); }
        static Component index(std::int64_t index) { return Component(index); }
        const ByteString* keyValue() const noexcept { return std::get_if<ByteString>(&storage_); }
        const std::int64_t* indexValue() const noexcept { return std::get_if<std::int64_t>(&storage_); }
        std::size_t hash() const noexcept;
        friend bool operator==(const Component&, const Component&) noexcept = default;

    private:
        explicit Component(ByteString key) : storage_(std::move(key)) {}
        explicit Component(std::int64_t index) : storage_(index) {}
        std::variant<ByteString, std::int64_t> storage_;
    };

    PathSet() = default;
    /// The tree of `paths` at `side`: steps that do not exist at that side are left out, with what lies below.
    PathSet(std::span<const Diff::Path> paths, DeltaSide side);
    PathSet(std::span<const std::span<const Diff::PathComponent>> paths, DeltaSide side);

    bool isEmpty() const noexcept { return branches_.empty(); }
    /// Each step with the tree below it, in the order the paths first named them.
    const std::vector<std::pair<Component, PathSet>>& branches() const noexcept { return branches_; }
    /// The tree below a step; nothing when the step is not a branch.
    const PathSet* operator[](const Component& component) const noexcept;
    const PathSet* operator[](const ByteString& key) const { return (*this)[Component::key(key)]; }
    const PathSet* operator[](std::int64_t index) const { return (*this)[Component::index(index)]; }

    /// A path component at a side: a key stays a key, a position becomes that side's position (none when the
    /// element does not exist there).
    static std::optional<Component> resolve(const Diff::PathComponent& component, DeltaSide side);

private:
    std::vector<std::pair<Component, PathSet>> branches_;
};

} // namespace quorvel
