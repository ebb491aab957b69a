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
    coreUpdate(to, isSignaling(), ignoringAncestors);
}

void DiffItem::coreUpdate(bool to, bool signalling, bool ignoringAncestors) {
    if (isStaged_ == to && (to || !containsStagedDescendants_)) {
        return;
    }
    if (signalling) {
        willChange_.send();
    }
    isStaged_ = to;
    const auto children = changedChildItems();
    for (const auto& child : children) {
        child->coreUpdate(to, signalling, true);
    }
    bool contains = false;
    if (!children.isEmpty()) {
        contains = to || std::any_of(children.begin(), children.end(),
                                     [](const auto& child) { return child->containsStagedDescendants_; });
    }
    containsStagedDescendants_ = contains;
    if (auto move = this->move()) {
        move->counterpart->coreUpdate(to, signalling, true);
    }
    if (ignoringAncestors) {
        return;
    }

    // A moved element is staged as a whole: both halves carry the element's whole difference, and the writer
    // places it by the halves' own state, so a partly staged half would drop the element or write it twice.
    // The topmost moved element above this item takes the requested state, and the walk goes on above it.
    std::shared_ptr<DiffItem> child = shared_from_this();
    std::shared_ptr<DiffItem> topmostMove;
    for (auto parent = this->parent(); parent; parent = parent->parent()) {
        if (parent->hasLiveMove()) {
            topmostMove = parent;
        }
    }
    if (topmostMove) {
        topmostMove->coreUpdate(to, signalling, true);
        child = topmostMove;
    }

    for (auto parent = child->parent(); parent; child = parent, parent = parent->parent()) {
        parent->childItemDidChangeStagingStatus(*child);
        const auto siblings = parent->changedChildItems();
        if (parent->status_ == Status::modified) {
            std::ptrdiff_t staged = 0;
            bool anyContains = false;
            for (const auto& sibling : siblings) {
                staged += sibling->isStaged_ ? 1 : 0;
                anyContains = anyContains || sibling->containsStagedDescendants_;
            }
            parent->setStagingFields(staged == siblings.count(), staged > 0 || anyContains, signalling);
        } else {
            // An added or deleted container is staged only as a whole.
            for (const auto& sibling : siblings) {
                sibling->coreUpdate(to, signalling, true);
            }
            parent->setStagingFields(to, to, signalling);
        }
        if (auto move = parent->move()) {
            move->counterpart->coreUpdate(to, signalling, true);
        }
    }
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
    if (status_ == Status::equal) {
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
    root_->coreUpdate(false, false, false);
    root_->stage(stagedPaths_, root_->isSignaling());
    if (!wasSilenced_) {
        auto& roots = silencedRoots();
        roots.erase(std::find(roots.begin(), roots.end(), root_));
    }
}

} // namespace quorvel
