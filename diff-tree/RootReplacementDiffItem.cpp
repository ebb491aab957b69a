/*
 * Joins the old and the new root under one modified item with an empty path. Both halves are
 * adopted as children, and a staging change in one is carried to the other, so they act as a
 * single change. Writing picks one half from the requested representation and the item's own
 * staging state, then hands the whole output to it.
 */
#include "diff-tree/RootReplacementDiffItem.hpp"

namespace quorvel {

RootReplacementDiffItem::RootReplacementDiffItem(Token, std::shared_ptr<DiffItem> source,
                                                 std::shared_ptr<DiffItem> target)
    : DiffItem(Status::modified, ItemPath()), source_(std::move(source)), target_(std::move(target)) {}

std::shared_ptr<RootReplacementDiffItem> RootReplacementDiffItem::make(std::shared_ptr<DiffItem> source,
                                                                       std::shared_ptr<DiffItem> target) {
    QUORVEL_PRECONDITION(source && target && source->itemPath().empty() && target->itemPath().empty(),
                         "a root replacement joins two roots");
    QUORVEL_PRECONDITION(source->status() != Status::equal && target->status() != Status::equal,
                         "the halves of a root replacement are changes");
    auto item = std::make_shared<RootReplacementDiffItem>(Token{}, std::move(source), std::move(target));
    // The parameters have been moved from by now, so the halves are reached through the new item.
    item->adopt(*item->source_);
    item->adopt(*item->target_);
    return item;
}

// The result may be another item than the one made here, since the context's mapping decides what
// is returned.
std::shared_ptr<DiffItem> RootReplacementDiffItem::create(std::shared_ptr<DiffItem> source,
                                                          std::shared_ptr<DiffItem> target, const Context& context) {
    return context.map(make(std::move(source), std::move(target)));
}

std::string RootReplacementDiffItem::debugDescription(bool fullPath) const {
    auto text = baseDebugLine(fullPath);
    text += " REPLACEMENT";
    appendIndented(text, *source_);
    appendIndented(text, *target_);
    return text;
}

DiffItem::ItemsView RootReplacementDiffItem::changedChildItems() const {
    // The old root comes first, then the new one. The view reads the halves through this item, so
    // it must not outlive it.
    return ItemsView(2, [this](std::ptrdiff_t position) { return position == 0 ? source_ : target_; });
}

void RootReplacementDiffItem::writeOpenStepPropertyList(PropertyListWriteBuffer& buffer,
                                                        CodingRepresentation representation) const {
    // One half, whole: the staged version is either the old root or the new one, never a mixture.
    switch (representation) {
    case CodingRepresentation::source:
        source_->writeOpenStepPropertyList(buffer, CodingRepresentation::source);
        break;
    case CodingRepresentation::target:
        target_->writeOpenStepPropertyList(buffer, CodingRepresentation::target);
        break;
    case CodingRepresentation::staged:
        // Once staged, the staged version is the new root; before that it is still the old one.
        if (isStaged()) {
            target_->writeOpenStepPropertyList(buffer, CodingRepresentation::target);
        } else {
            source_->writeOpenStepPropertyList(buffer, CodingRepresentation::staged);
        }
        break;
    case CodingRepresentation::unstaged:
        // The mirror of the staged case: with the replacement staged, this representation gives
        // the old root, and otherwise the new one.
        if (isStaged()) {
            source_->writeOpenStepPropertyList(buffer, CodingRepresentation::source);
        } else {
            target_->writeOpenStepPropertyList(buffer, CodingRepresentation::unstaged);
        }
        break;
    }
}

void RootReplacementDiffItem::symbolicatePath(std::size_t level, const PathComponent& component) {
    symbolicateOwnPath(level, component);
    source_->symbolicatePath(level, component);
    target_->symbolicatePath(level, component);
}

// Staging either half brings its partner to the same state, so the old root cannot stay while the
// new one is staged.
void RootReplacementDiffItem::childItemDidChangeStagingStatus(DiffItem& child) {
    auto& other = &child == source_.get() ? *target_ : *source_;
    // The choice above falls back to the source for an unknown child, so this test keeps such a
    // call from changing anything.
    if (&child == source_.get() || &child == target_.get()) {
        other.updateStagingState(child.isStaged(), true);
    }
}

} // namespace quorvel
