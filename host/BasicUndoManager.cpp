/*
 * Records undo actions in groups and replays them, collecting what they register meanwhile as the
 * inverse step. The current state decides which stack receives a finished group, so undo fills the
 * redo stack and redo refills the undo stack. Grouping calls must balance, and only the outermost
 * end stores the group.
 */
#include "host/BasicUndoManager.hpp"

#include <stdexcept>

namespace quorvel::host {

void BasicUndoManager::enableUndoRegistration() {
    // Disabling calls nest by counting below zero: after two of them, registration resumes at the
    // second enable.
    if (enableCount_ >= 0) {
        throw std::logic_error("enableUndoRegistration without a matching disableUndoRegistration");
    }
    ++enableCount_;
}

std::vector<BasicUndoManager::Group>& BasicUndoManager::targetStack() {
    return state_ == State::undoing ? redoStack_ : undoStack_;
}

void BasicUndoManager::registerUndo(std::function<void()> action) {
    if (!isUndoRegistrationEnabled() || !action) {
        return;
    }
    if (groupDepth_ > 0) {
        open_.actions.push_back(std::move(action));
        return;
    }
    if (state_ == State::normal) {
        redoStack_.clear(); // a new change makes the redo history meaningless
    }
    Group group;
    group.actions.push_back(std::move(action));
    targetStack().push_back(std::move(group));
}

void BasicUndoManager::setActionName(std::string_view name) {
    if (groupDepth_ > 0) {
        open_.name = name;
    } else if (auto& stack = targetStack(); !stack.empty()) {
        stack.back().name = name;
    }
}

void BasicUndoManager::beginUndoGrouping() {
    if (groupDepth_++ == 0) {
        open_ = Group{};
    }
}

void BasicUndoManager::endUndoGrouping() {
    if (groupDepth_ == 0) {
        throw std::logic_error("endUndoGrouping without beginUndoGrouping");
    }
    // An empty group is dropped before the redo history is touched, so grouping without a change
    // keeps redo available.
    if (--groupDepth_ > 0 || open_.actions.empty()) {
        return;
    }
    if (state_ == State::normal) {
        redoStack_.clear();
    }
    targetStack().push_back(std::move(open_));
    open_ = Group{};
}

void BasicUndoManager::replay(std::vector<Group>& from, State state) {
    // Replay holds a group open, so an undo or redo called from a running action returns here.
    if (from.empty() || groupDepth_ > 0) {
        return;
    }
    Group group = std::move(from.back());
    from.pop_back();
    state_ = state;
    // This group gathers all inverses into one step; groups begun by the actions merely nest in
    // it.
    beginUndoGrouping();
    open_.name = group.name;
    // Actions A, B run as B, A and register their inverses in that order, so the opposite replay
    // runs A's inverse first.
    for (auto it = group.actions.rbegin(); it != group.actions.rend(); ++it) {
        (*it)();
    }
    // Copied before closing, which empties open_; an action may have renamed the group.
    const std::string name = open_.name;
    endUndoGrouping();
    // The inverse group keeps the step's name even when its actions set none.
    if (auto& stack = targetStack(); !stack.empty() && stack.back().name.empty()) {
        stack.back().name = name;
    }
    state_ = State::normal;
}

void BasicUndoManager::undo() {
    replay(undoStack_, State::undoing);
}

void BasicUndoManager::redo() {
    replay(redoStack_, State::redoing);
}

std::string BasicUndoManager::undoActionName() const {
    return undoStack_.empty() ? "" : undoStack_.back().name;
}

std::string BasicUndoManager::redoActionName() const {
    return redoStack_.empty() ? "" : redoStack_.back().name;
}

} // namespace quorvel::host
