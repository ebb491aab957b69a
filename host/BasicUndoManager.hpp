#pragma once

#include <vector>

#include "host/UndoManager.hpp"

namespace quorvel::host {

/// An undo stack of groups. Actions registered outside an explicit group form a group of their own; a group is
/// undone by running its actions in reverse order of registration.
class BasicUndoManager final : public UndoManager {
public:
    bool isUndoRegistrationEnabled() const override { return enableCount_ >= 0; }
    void disableUndoRegistration() override { --enableCount_; }
    void enableUndoRegistration() override;

    void registerUndo(std::function<void()> action) override;
    void setActionName(std::string_view name) override;

    void beginUndoGrouping() override;
    void endUndoGrouping() override;

    bool isUndoing() const override { return state_ == State::undoing; }
    bool isRedoing() const override { return state_ == State::redoing; }
    bool canUndo() const override { return !undoStack_.empty(); }
    bool canRedo() const override { return !redoStack_.empty(); }
    void undo() override;
    void redo() override;
    std::string undoActionName() const override;
    std::string redoActionName() const override;

    /// Number of groups on the undo stack.
    std::size_t undoCount() const { return undoStack_.size(); }

private:
    struct Group {
        std::vector<std::function<void()>> actions;
        std::string name;
    };
    enum class State { normal, undoing, redoing };

    void replay(std::vector<Group>& from, State state);
    std::vector<Group>& targetStack();

    std::vector<Group> undoStack_;
    std::vector<Group> redoStack_;
    Group open_;
    int groupDepth_ = 0;
    int enableCount_ = 0;
    State state_ = State::normal;
};

} // namespace quorvel::host
