/*
 * Wraps one raw item and leaves writing and queries to it, while presenting it as the single
 * changed child unless its status is equal.
 */
#include "diff-tree/TransformedDiffItem.hpp"

namespace quorvel {

// The base is initialised before rawValue_, so status and path are read before the pointer is
// moved away.
TransformedDiffItem::TransformedDiffItem(std::shared_ptr<DiffItem> rawValue)
    : DiffItem(rawValue->status(), rawValue->itemPath()), rawValue_(std::move(rawValue)) {}

DiffItem::ItemsView TransformedDiffItem::changedChildItems() const {
    if (rawValue_->status() == Status::equal) {
        return {};
    }
    return ItemsView(1, [this](std::ptrdiff_t) { return rawValue_; });
}

void TransformedDiffItem::writeOpenStepPropertyList(PropertyListWriteBuffer& buffer,
                                                    CodingRepresentation representation) const {
    rawValue_->writeOpenStepPropertyList(buffer, representation);
}

std::optional<DiffItem::ItemQueryResult> TransformedDiffItem::item(std::span<const QueryComponent> query) {
    return rawValue_->item(query);
}

} // namespace quorvel
