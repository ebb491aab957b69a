// Staging state of a diff item tree: how a change spreads down to descendants, across to the other half of a
// move or a replaced entry, and up to the ancestors, and how a tree is silenced for a moment.

#include <algorithm>
#include <cassert>

#include "diff-tree/DiffItem.hpp"
#include "diff-tree/MainThread.hpp"

namespace quorvel {

namespace {

// Roots whose trees send no will-change signals; main thread only. Held strongly while silenced.
std::vector<std::shared_ptr<DiffItem>>& silencedRoots() {
    static std::vector<std::shared_ptr<DiffItem>> roots;
    return roots;
}

const DiffItem* topmost(const DiffItem& item) {
    const DiffItem* current = &item;
    for (auto parent = item.parent(); parent; parent = parent->parent()) {
        current = parent.get();
    }
    return current;
}

bool isSilenced(const DiffItem* root) {
    const auto& roots = silencedRoots();
    return std::any_of(roots.begin(), roots.end(), [root](const auto& item) { return item.get() == root; });
}

} // namespace

bool DiffItem::isSignaling() const {
    return !isSilenced(topmost(*this));
}

void DiffItem::setStagingFields(bool staged, bool contains, bool signalling) {
    if (isStaged_ == staged && containsStagedDescendants_ == contains) {
        return;
    }
    if (signalling) {
        willChange_.send();
    }
    isStaged_ = staged;
    containsStagedDescendants_ = contains;
}

void DiffItem::updateStagingState(bool to, bool ignoringAncestors) {
    assert(MainThread::isCurrent());
    const bool signalling = isSignaling();
    coreUpdate(to, signalling, ignoringAncestors);
    if (!ignoringAncestors) {
        followMovesAround(to, signalling);
    }
}

// A moved element's move goes with the changes inside it: ticking the last unticked one stages the move, so that
// ticking every change one by one ends with the element at its new place, as ticking its row does; unticking the
// last ticked one unstages it, so that no tick left means HEAD's text. Restoring staged paths does not come here,
// so a move staged apart from its changes comes back as it was.
void DiffItem::followMovesAround(bool to, bool signalling) {
    for (auto ancestor = parent(); ancestor; ancestor = ancestor->parent()) {
        if (!ancestor->hasLiveMove() || ancestor->moveStaged_ == to) {
            continue;
        }
        for (const auto& child : ancestor->changedChildItems()) {
            if (to ? !child->isStaged_ : child->isStaged_ || child->containsStagedDescendants_) {
                // The element still holds an unticked (ticked) change, and so does every element around it.
                return;
            }
        }
        ancestor->setMoveOfBothHalves(to, signalling);
    }
}

void DiffItem::coreUpdate(bool to, bool signalling, bool ignoringAncestors) {
    if (ignoringAncestors) {
        setSubtree(to, signalling);
        return;
    }
    // Both halves of a moved element hold every change inside it; a change chosen in one half is chosen in the
    // other, while the move itself stays a choice of its own.
    auto images = imagesInMoveCounterparts();
    setSubtree(to, signalling);
    updateAncestors(*this, to, signalling);
    for (const auto& image : images) {
        image->setSubtree(to, signalling);
        updateAncestors(*image, to, signalling);
    }
}

void DiffItem::setSubtree(bool to, bool signalling) {
    if (isStaged_ == to && (to || !containsStagedDescendants_) && (!moveSide_ || moveStaged_ == to)) {
        return;
    }
    if (signalling) {
        willChange_.send();
    }
    isStaged_ = to;
    if (moveSide_) {
        moveStaged_ = to;
    }
    const auto children = changedChildItems();
    if (!defersChildren()) { // children built later take this state
        for (const auto& child : children) {
            child->setSubtree(to, signalling);
        }
    }
    containsStagedDescendants_ = !children.isEmpty() && to;
    if (auto move = this->move()) {
        move->counterpart->setSubtree(to, signalling);
    }
}

void DiffItem::updateAncestors(DiffItem& item, bool to, bool signalling) {
    std::shared_ptr<DiffItem> child = item.shared_from_this();
    for (auto parent = child->parent(); parent; child = parent, parent = parent->parent()) {
        parent->childItemDidChangeStagingStatus(*child);
        const auto siblings = parent->changedChildItems();
        if (parent->status_ == Status::modified || parent->moveSide_) {
            std::ptrdiff_t staged = 0;
            bool anyContains = false;
            for (const auto& sibling : siblings) {
                staged += sibling->isStaged_ ? 1 : 0;
                anyContains = anyContains || sibling->containsStagedDescendants_;
            }
            const bool all = staged == siblings.count();
            const bool some = staged > 0 || anyContains;
            if (parent->moveSide_) {
                parent->setStagingFields(parent->moveStaged_ && all, parent->moveStaged_ || some, signalling);
            } else {
                parent->setStagingFields(all, some, signalling);
            }
        } else {
            // An added or deleted container is staged only as a whole.
            for (const auto& sibling : siblings) {
                sibling->setSubtree(to, signalling);
            }
            parent->setStagingFields(to, to, signalling);
        }
    }
}

std::vector<std::shared_ptr<DiffItem>> DiffItem::imagesInMoveCounterparts() {
    std::vector<std::shared_ptr<DiffItem>> items{shared_from_this()};
    for (auto ancestor = parent(); ancestor; ancestor = ancestor->parent()) {
        const auto move = ancestor->move();
        if (!move) {
            continue;
        }
        const auto depth = ancestor->path_.size();
        const auto count = items.size();
        for (std::size_t i = 0; i < count; ++i) {
            const auto& item = items[i];
            // The query from the moved element down to the item, naming the half at every moved level.
            const auto components = item->path_.components();
            std::vector<std::optional<DeltaSide>> moves(components.size() + 1);
            for (auto level = item; level && level.get() != ancestor.get(); level = level->parent()) {
                if (level->hasLiveMove()) {
                    moves[level->path_.size()] = level->moveSide_;
                }
            }
            std::vector<QueryComponent> query;
            for (std::size_t d = depth; d < components.size(); ++d) {
                query.push_back({components[d], moves[d + 1]});
            }
            const auto result = move->counterpart->item(query);
            if (!result) {
                continue;
            }
            auto image =
                result->isReplacement() && item->status_ == Status::added ? result->target() : result->source();
            if (image && image.get() != item.get()) {
                items.push_back(std::move(image));
            }
        }
    }
    items.erase(items.begin());
    return items;
}

void DiffItem::updateMoveStagingState(bool to) {
    assert(MainThread::isCurrent());
    if (hasLiveMove()) {
        setMoveOfBothHalves(to, isSignaling());
    }
}

void DiffItem::setMoveOfBothHalves(bool to, bool signalling) {
    // The move is a change inside every moved element around it, so it is chosen in each half of those too.
    auto images = imagesInMoveCounterparts();
    images.push_back(shared_from_this());
    for (const auto& image : images) {
        const auto move = image->move();
        if (!move) {
            continue;
        }
        for (auto* half : {image.get(), move->counterpart.get()}) {
            half->setMoveStaged(to, signalling);
            updateAncestors(*half, to, signalling);
        }
    }
}

void DiffItem::setMoveStaged(bool to, bool signalling) {
    const auto children = changedChildItems();
    std::ptrdiff_t staged = 0;
    bool anyContains = false;
    for (const auto& child : children) {
        staged += child->isStaged_ ? 1 : 0;
        anyContains = anyContains || child->containsStagedDescendants_;
    }
    if (moveStaged_ != to) {
        if (signalling) {
            willChange_.send();
        }
        moveStaged_ = to;
    }
    setStagingFields(to && staged == children.count(), to || staged > 0 || anyContains, signalling);
}

void DiffItem::updateStagingState(std::span<const StagingAction> actions) {
    assert(MainThread::isCurrent());
    applyActionList(actions, isSignaling());
}

void DiffItem::applyActionList(std::span<const StagingAction> actions, bool signalling) {
    const auto ownPath = path_.components();
    std::vector<const StagingAction*> candidates;
    candidates.reserve(actions.size());
    for (const auto& action : actions) {
        if (action.path.size() >= ownPath.size() && std::equal(ownPath.begin(), ownPath.end(), action.path.begin())) {
            candidates.push_back(&action);
        }
    }
    if (!candidates.empty()) {
        applyActions(candidates, signalling);
    }
}

// `candidates` are the actions whose paths run through this item's path, in the caller's order.
void DiffItem::applyActions(std::span<const StagingAction* const> candidates, bool signalling) {
    const auto depth = path_.size();
    const StagingAction* exact = nullptr;
    for (const auto* action : candidates) {
        if (action->path.size() == depth) {
            exact = action;
        }
    }
    if (exact) {
        coreUpdate(exact->stage, signalling, false);
        return;
    }
    if (status_ == Status::equal) {
        return;
    }
    std::vector<const StagingAction*> narrowed;
    for (const auto& child : changedChildItems()) {
        const auto childDepth = child->path_.size();
        if (childDepth == depth) {
            child->applyActions(candidates, signalling);
            continue;
        }
        if (child->hasLiveMove() && *child->moveSide_ == DeltaSide::target) {
            // A staged move without all of its changes (see stagedPaths).
            const auto marker = PathComponent::Index::target(*child->path_.back().indexValue()->targetPosition());
            for (const auto* action : candidates) {
                if (action->path.size() == childDepth && action->path.back() == PathComponent(marker)) {
                    child->setMoveOfBothHalves(action->stage, signalling);
                }
            }
        }
        narrowed.clear();
        const auto& component = child->path_.back();
        for (const auto* action : candidates) {
            if (action->path.size() >= childDepth && action->path[childDepth - 1] == component) {
                narrowed.push_back(action);
            }
        }
        if (!narrowed.empty()) {
            child->applyActions(narrowed, signalling);
        }
    }
}

void DiffItem::stage(std::span<const Path> paths, bool signaling) {
    assert(MainThread::isCurrent());
    coreUpdate(false, signaling, false);
    std::vector<StagingAction> actions;
    actions.reserve(paths.size());
    for (const auto& path : paths) {
        actions.push_back({path, true});
    }
    applyActionList(actions, signaling);
}

std::vector<DiffItem::Path> DiffItem::stagedPaths() const {
    std::vector<Path> paths;
    collectStagedPaths(paths);
    return paths;
}

void DiffItem::collectStagedPaths(std::vector<Path>& paths) const {
    if (isStaged_) {
        paths.push_back(path_.components());
        return;
    }
    if (hasLiveMove()) {
        // Both halves hold the same changes under the same paths: the new position speaks for the element.
        if (*moveSide_ == DeltaSide::source) {
            return;
        }
        if (moveStaged_) {
            auto path = path_.components();
            path.back() = PathComponent::Index::target(*path.back().indexValue()->targetPosition());
            paths.push_back(std::move(path));
        }
    }
    // Children not built yet are unstaged, as this item is; a part with nothing staged below is not walked, so the
    // walk follows the staging rather than the whole tree.
    if (status_ == Status::equal || defersChildren() || !containsStagedDescendants_) {
        return;
    }
    for (const auto& child : changedChildItems()) {
        child->collectStagedPaths(paths);
    }
}

DiffItem::SilencedScope::SilencedScope(DiffItem& item) : root_(item.root()) {
    assert(MainThread::isCurrent());
    wasSilenced_ = isSilenced(root_.get());
    if (!wasSilenced_) {
        silencedRoots().push_back(root_);
    }
    stagedPaths_ = root_->stagedPaths();
}

DiffItem::SilencedScope::~SilencedScope() {
    root_->stage(stagedPaths_, root_->isSignaling());
    if (!wasSilenced_) {
        auto& roots = silencedRoots();
        roots.erase(std::find(roots.begin(), roots.end(), root_));
    }
}

} // namespace quorvel
