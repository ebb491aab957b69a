/*
 * Builds and describes the row that stands for a folded run of equal elements: make checks the
 * length, and the row then keeps a fixed equal status. Writing and querying both end in a failing
 * precondition, because the row holds only a path, an index and a count, not the elements it
 * stands for.
 */
#include "diff-tree/UnchangedDiffItem.hpp"

namespace quorvel {

UnchangedDiffItem::UnchangedDiffItem(Token, std::optional<std::int64_t> firstItemTargetIndex, std::ptrdiff_t count,
                                     ItemPath path)
    : DiffItem(Status::equal, std::move(path)), firstItemTargetIndex_(firstItemTargetIndex), count_(count) {}

std::shared_ptr<UnchangedDiffItem> UnchangedDiffItem::make(std::optional<std::int64_t> firstItemTargetIndex,
                                                           std::ptrdiff_t count, ItemPath path) {
    QUORVEL_PRECONDITION(count >= 1, "a run holds at least one element");
    // The constructor is public because make_shared calls it from outside the class; the private
    // Token marks it as make's own.
    return std::make_shared<UnchangedDiffItem>(Token{}, firstItemTargetIndex, count, std::move(path));
}

std::string UnchangedDiffItem::debugDescription(bool fullPath) const {
    return baseDebugLine(fullPath) + " UNCHANGED #" + std::to_string(count_);
}

void UnchangedDiffItem::writeOpenStepPropertyList(PropertyListWriteBuffer&, CodingRepresentation) const {
    QUORVEL_PRECONDITION(false, "a run of unchanged elements is a display row and is never written");
}

std::optional<DiffItem::ItemQueryResult> UnchangedDiffItem::item(std::span<const QueryComponent>) {
    QUORVEL_PRECONDITION(false, "a run of unchanged elements is a display row and is never queried");
    return std::nullopt;
}

} // namespace quorvel
