#pragma once

// A whole property list whose two versions are of different kinds: one tree per side, staged as one unit.

#include "diff-tree/DiffItem.hpp"

namespace quorvel {

class RootReplacementDiffItem final : public DiffItem {
    struct Token {};

public:
    RootReplacementDiffItem(Token, std::shared_ptr<DiffItem> source, std::shared_ptr<DiffItem> target);

    /// Both halves must be roots of status other than equal: the deleted source tree and the added target tree.
    static std::shared_ptr<RootReplacementDiffItem> make(std::shared_ptr<DiffItem> source,
                                                         std::shared_ptr<DiffItem> target);
    static std::shared_ptr<DiffItem> create(std::shared_ptr<DiffItem> source, std::shared_ptr<DiffItem> target,
                                            const Context& context);

    const std::shared_ptr<DiffItem>& source() const noexcept { return source_; }
    const std::shared_ptr<DiffItem>& target() const noexcept { return target_; }

    std::string debugDescription(bool fullPath) const override;
    using DiffItem::debugDescription;
    bool isAtomic() const override { return false; }
    ItemsView changedChildItems() const override;
    void writeOpenStepPropertyList(PropertyListWriteBuffer& buffer, CodingRepresentation representation) const override;
    void symbolicatePath(std::size_t level, const PathComponent& component) override;
    void childItemDidChangeStagingStatus(DiffItem& child) override;

private:
    std::shared_ptr<DiffItem> source_;
    std::shared_ptr<DiffItem> target_;
};

} // namespace quorvel
