#pragma once

// What the font model needs of an undo manager. The document's undo stack implements it; BasicUndoManager is the
// plain implementation for fonts without a document (and for tests).
//
// Registration follows the usual undo-manager contract: an action registered while undoing becomes the redo of
// that step, one registered while redoing (or outside both) becomes an undo. Registration is off while the enable
// counter is below zero: every disableUndoRegistration() needs its enableUndoRegistration().

#include <functional>
#include <string>
#include <string_view>

namespace quorvel::host {

class UndoManager {
public:
    virtual ~UndoManager() = default;

    virtual bool isUndoRegistrationEnabled() const = 0;
    virtual void disableUndoRegistration() = 0;
    virtual void enableUndoRegistration() = 0;

    /// Records `action` as the inverse of the change just made; ignored while registration is disabled.
    virtual void registerUndo(std::function<void()> action) = 0;
    /// Names the step that is being recorded (or undone/redone), e.g. "Restore Layer".
    virtual void setActionName(std::string_view name) = 0;

    virtual void beginUndoGrouping() = 0;
    virtual void endUndoGrouping() = 0;

    virtual bool isUndoing() const = 0;
    virtual bool isRedoing() const = 0;
    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual std::string undoActionName() const = 0;
    virtual std::string redoActionName() const = 0;
};

/// Disables undo registration for its lifetime (no-op without an undo manager).
class UndoRegistrationPause {
public:
    explicit UndoRegistrationPause(UndoManager* manager) : manager_(manager) {
        if (manager_) {
            manager_->disableUndoRegistration();
        }
    }
    ~UndoRegistrationPause() {
        if (manager_) {
            manager_->enableUndoRegistration();
        }
    }
    UndoRegistrationPause(const UndoRegistrationPause&) = delete;
    UndoRegistrationPause& operator=(const UndoRegistrationPause&) = delete;

private:
    UndoManager* manager_;
};

} // namespace quorvel::host
