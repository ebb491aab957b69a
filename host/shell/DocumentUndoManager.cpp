/*
 * Each Command holds two lists of actions, and registerUndo() chooses the list: the open command's
 * while the user edits, or the opposite list of the command being replayed. open_ belongs to this
 * manager until closeOpenGroup() pushes it, after which the stack owns it. The zero timer,
 * beginUndoGrouping(), endUndoGrouping(), undo() and redo() all lead to closeOpenGroup().
 */
#include "host/shell/DocumentUndoManager.hpp"

#include <vector>

#include <QString>
#include <QTimer>
#include <QUndoCommand>

namespace quorvel::host {

class DocumentUndoManager::Command final : public QUndoCommand {
public:
    enum class Mode { none, undoing, redoing };

    explicit Command(DocumentUndoManager& manager) : manager_(manager) {}

    void undo() override { replay(undoActions, redoActions, Mode::undoing); }
    void redo() override {
        // QUndoStack::push redoes at once: the change is already made.
        if (pushed_) {
            pushed_ = false;
            return;
        }
        replay(redoActions, undoActions, Mode::redoing);
    }

    std::vector<std::function<void()>> undoActions;
    std::vector<std::function<void()>> redoActions;
    Mode mode = Mode::none;

private:
    // The actions are moved out first because running them fills `into`, which is emptied so that
    // repeated undo and redo don't pile up. Actions A, B, C run as C, B, A and register their
    // inverses in that order; the next replay reverses this again and so follows the order A, B,
    // C.
    void replay(std::vector<std::function<void()>>& from, std::vector<std::function<void()>>& into, Mode replayMode) {
        auto actions = std::move(from);
        from.clear();
        into.clear();
        mode = replayMode;
        manager_.replaying_ = this;
        for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
            (*it)();
        }
        manager_.replaying_ = nullptr;
        mode = Mode::none;
    }

    DocumentUndoManager& manager_;
    bool pushed_ = true;
};

DocumentUndoManager::DocumentUndoManager(QUndoStack* stack) : stack_(stack) {}

DocumentUndoManager::~DocumentUndoManager() {
    delete open_;
    // The stack's commands refer to this manager.
    if (stack_) {
        stack_->clear();
    }
}

void DocumentUndoManager::registerUndo(std::function<void()> action) {
    if (!isUndoRegistrationEnabled() || !action) {
        return;
    }
    if (replaying_) {
        auto& into = replaying_->mode == Command::Mode::undoing ? replaying_->redoActions : replaying_->undoActions;
        into.push_back(std::move(action));
        return;
    }
    if (!open_) {
        open_ = new Command(*this);
        if (groupDepth_ == 0 && !closeScheduled_ && stack_) {
            closeScheduled_ = true;
            // The stack as context drops the timer when the stack is destroyed; `alive` covers the
            // manager going first. A grouping begun meanwhile is left for endUndoGrouping() to
            // close.
            QTimer::singleShot(0, stack_, [this, alive = std::weak_ptr<bool>(alive_)] {
                if (alive.lock()) {
                    closeScheduled_ = false;
                    if (groupDepth_ == 0) {
                        closeOpenGroup();
                    }
                }
            });
        }
    }
    open_->undoActions.push_back(std::move(action));
}

void DocumentUndoManager::setActionName(std::string_view name) {
    if (replaying_) {
        return;
    }
    const auto text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (open_) {
        open_->setText(text);
    } else if (stack_ && stack_->index() > 0) {
        // With no group open the name goes to the command last done, just below index(); command()
        // gives only const access.
        const_cast<QUndoCommand*>(stack_->command(stack_->index() - 1))->setText(text);
    }
}

void DocumentUndoManager::beginUndoGrouping() {
    if (groupDepth_ == 0) {
        // Loose edits made before the grouping become a step of their own.
        closeOpenGroup();
    }
    ++groupDepth_;
}

void DocumentUndoManager::endUndoGrouping() {
    // Only the outermost end closes the group; an end without a begin is ignored.
    if (groupDepth_ > 0 && --groupDepth_ == 0) {
        closeOpenGroup();
    }
}

void DocumentUndoManager::closeOpenGroup() {
    Command* command = open_;
    open_ = nullptr;
    if (!command) {
        return;
    }
    if (command->undoActions.empty() || !stack_) {
        delete command;
        return;
    }
    stack_->push(command);
}

bool DocumentUndoManager::isUndoing() const {
    return replaying_ && replaying_->mode == Command::Mode::undoing;
}
bool DocumentUndoManager::isRedoing() const {
    return replaying_ && replaying_->mode == Command::Mode::redoing;
}
bool DocumentUndoManager::canUndo() const {
    return open_ || (stack_ && stack_->canUndo());
}
bool DocumentUndoManager::canRedo() const {
    return !open_ && stack_ && stack_->canRedo();
}

void DocumentUndoManager::undo() {
    closeOpenGroup();
    if (stack_) {
        stack_->undo();
    }
}

void DocumentUndoManager::redo() {
    // Pushing pending edits deletes the commands that could be redone, so redo then does nothing,
    // which is why canRedo() is false while a group is open.
    closeOpenGroup();
    if (stack_) {
        stack_->redo();
    }
}

std::string DocumentUndoManager::undoActionName() const {
    if (open_) {
        return open_->text().toStdString();
    }
    return stack_ ? stack_->undoText().toStdString() : std::string();
}

std::string DocumentUndoManager::redoActionName() const {
    return !open_ && stack_ ? stack_->redoText().toStdString() : std::string();
}

} // namespace quorvel::host
