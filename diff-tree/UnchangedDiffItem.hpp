#pragma once

// A display row standing for a run of consecutive unchanged array elements. Made on demand by the folded
// listing of an array item; never part of the tree, never written and never queried.

#include "diff-tree/DiffItem.hpp"

namespace quorvel {

class UnchangedDiffItem final : public DiffItem {
    struct Token {};

public:
    UnchangedDiffItem(Token, std::optional<std::int64_t> firstItemTargetIndex, std::ptrdiff_t count, ItemPath path);

    /// `path` is the path of the run's first element; `count` is at least 1.
    static std::shared_ptr<UnchangedDiffItem> make(std::optional<std::int64_t> firstItemTargetIndex,
                                                   std::ptrdiff_t count, ItemPath path);

    /// The target-side index of the run's first element; nothing when it exists on the source side only.
    std::optional<std::int64_t> firstItemTargetIndex() const noexcept { return firstItemTargetIndex_; }
    std::ptrdiff_t count() const noexcept { return count_; }

    std::string debugDescription(bool fullPath) const override;
    using DiffItem::debugDescription;
    bool isAtomic() const override { return true; }
    ItemsView changedChildItems() const override { return {}; }
    void writeOpenStepPropertyList(PropertyListWriteBuffer& buffer, CodingRepresentation representation) const override;
    std::optional<ItemQueryResult> item(std::span<const QueryComponent> query) override;
    using DiffItem::item;

private:
    std::optional<std::int64_t> firstItemTargetIndex_;
    std::ptrdiff_t count_;
};

} // namespace quorvel
