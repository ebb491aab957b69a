#pragma once

// The base of the items an item transformer puts in place of a built item: it takes the wrapped item's status
// and path, owns it, and forwards writing and path queries to it, so a transformation never changes the text.

#include "diff-tree/DiffItem.hpp"

namespace quorvel {

class TransformedDiffItem : public DiffItem {
public:
    /// The wrapped item.
    const std::shared_ptr<DiffItem>& rawValue() const noexcept { return rawValue_; }
    /// The wrapped item as its own class; nothing when it is of another class.
    template <class T> std::shared_ptr<T> rawValueAs() const { return std::dynamic_pointer_cast<T>(rawValue_); }

    ItemsView changedChildItems() const override;
    void writeOpenStepPropertyList(PropertyListWriteBuffer& buffer, CodingRepresentation representation) const override;
    std::optional<ItemQueryResult> item(std::span<const QueryComponent> query) override;
    using DiffItem::item;

protected:
    explicit TransformedDiffItem(std::shared_ptr<DiffItem> rawValue);
    /// Links the wrapped item to this wrapper; called right after the wrapper is made.
    void adoptRawValue() { adopt(*rawValue_); }
    std::shared_ptr<DiffItem> wrappedItem() const override { return rawValue_; }

private:
    std::shared_ptr<DiffItem> rawValue_;
};

} // namespace quorvel
