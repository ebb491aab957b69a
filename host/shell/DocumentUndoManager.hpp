#pragma once

// The font model's undo manager over a document's QUndoStack. Registered actions collect into an open group; the
// group becomes one command on the stack when its explicit grouping ends, or (for edits outside any grouping) at the
// end of the current event-loop turn, so one user action is one undo step. Undoing a command runs its actions in
// reverse order; what they register becomes the command's redo, and the other way round.

#include <memory>

#include <QPointer>
#include <QUndoStack>

#include "host/UndoManager.hpp"

namespace quorvel::host {

class DocumentUndoManager final : public UndoManager {
public:
    explicit DocumentUndoManager(QUndoStack* stack);
    ~DocumentUndoManager() override;

    bool isUndoRegistrationEnabled() const override { return enableCount_ >= 0; }
    void disableUndoRegistration() override { --enableCount_; }
    void enableUndoRegistration() override { ++enableCount_; }

    void registerUndo(std::function<void()> action) override;
    void setActionName(std::string_view name) override;

    void beginUndoGrouping() override;
    void endUndoGrouping() override;

    bool isUndoing() const override;
    bool isRedoing() const override;
    bool canUndo() const override;
    bool canRedo() const override;
    void undo() override;
    void redo() override;
    std::string undoActionName() const override;
    std::string redoActionName() const override;

    /// Pushes the open group, if any, onto the stack now.
    void closeOpenGroup();

    QUndoStack* stack() const { return stack_; }

private:
    class Command;
    friend class Command;

    QPointer<QUndoStack> stack_;
    Command* open_ = nullptr;
    Command* replaying_ = nullptr;
    int groupDepth_ = 0;
    int enableCount_ = 0;
    bool closeScheduled_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // for the scheduled close
};

} // namespace quorvel::host
