/*
 * Wraps a raw item together with two type-erased values; building, describing and renaming paths
 * all go through to the raw item as well.
 */
#include "diff-tree/CompoundDiffItem.hpp"

namespace quorvel {

CompoundDiffItem::CompoundDiffItem(Token, std::shared_ptr<DiffItem> rawValue, std::any source, std::any target)
    : TransformedDiffItem(std::move(rawValue)), source_(std::move(source)), target_(std::move(target)) {}

std::shared_ptr<CompoundDiffItem> CompoundDiffItem::makeErased(std::shared_ptr<DiffItem> rawValue, std::any source,
                                                               std::any target) {
    // Adoption follows construction as a separate step, so an item constructed without this
    // function has not adopted its raw value.
    auto item = std::make_shared<CompoundDiffItem>(Token{}, std::move(rawValue), std::move(source), std::move(target));
    item->adoptRawValue();
    return item;
}

std::string CompoundDiffItem::debugDescription(bool fullPath) const {
    auto text = baseDebugLine(fullPath);
    text += " COMPOUND";
    appendIndented(text, *rawValue());
    return text;
}

// The wrapper's own path and the raw item's are both updated, which keeps the two in step.
void CompoundDiffItem::symbolicatePath(std::size_t level, const PathComponent& component) {
    symbolicateOwnPath(level, component);
    rawValue()->symbolicatePath(level, component);
}

} // namespace quorvel
