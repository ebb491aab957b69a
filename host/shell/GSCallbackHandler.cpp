/*
 * Keeps callbacks in lists by operation name, and shortcut commands in one flat list, both inside
 * a single object that the static functions reach through shared(). A caller adds a callback,
 * keeps the id, and whoever performs the operation runs its list with one shared set of arguments.
 * Commands are only stored here; a signal tells listeners to read the list again.
 */
#include "host/shell/GSCallbackHandler.hpp"

#include <algorithm>

#include <QString>

namespace quorvel::host {

GSCallbackHandler& GSCallbackHandler::shared() {
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static auto* handler = new GSCallbackHandler();
    return *handler;
}

GSCallbackHandler::CallbackID GSCallbackHandler::addCallback(Callback callback, std::string_view operation) {
    if (!callback) {
        // Ids start at 1, so 0 matches no entry and removing it does nothing.
        return 0;
    }
    auto& self = shared();
    auto it = self.callbacks_.find(operation);
    if (it == self.callbacks_.end()) {
        it = self.callbacks_.emplace(std::string(operation), std::vector<std::pair<CallbackID, Callback>>{}).first;
    }
    const CallbackID id = self.nextID_++;
    it->second.emplace_back(id, std::move(callback));
    return id;
}

void GSCallbackHandler::removeCallback(CallbackID id) {
    // The id does not tell its operation, so every list is searched; one counter numbers them all.
    for (auto& [operation, callbacks] : shared().callbacks_) {
        std::erase_if(callbacks, [id](const auto& entry) { return entry.first == id; });
    }
}

void GSCallbackHandler::performCallbacks(std::string_view operation, const GSCallbackArguments& arguments) {
    auto& callbacks = shared().callbacks_;
    auto it = callbacks.find(operation);
    if (it == callbacks.end()) {
        return;
    }
    // A copy: a callback may register another.
    const auto current = it->second;
    // A callback removed during this loop still runs once more, from the copy.
    for (const auto& entry : current) {
        entry.second(arguments);
    }
}

std::size_t GSCallbackHandler::countOfCallbacks(std::string_view operation) {
    auto& callbacks = shared().callbacks_;
    auto it = callbacks.find(operation);
    return it == callbacks.end() ? 0 : it->second.size();
}

bool GSCallbackHandler::registerShortcutCommand(std::string name, std::string group, std::string identifier,
                                                std::function<void()> action, QObject* target,
                                                std::string_view character, Qt::KeyboardModifiers modifiers) {
    auto& self = shared();
    if (!action || std::any_of(self.commands_.begin(), self.commands_.end(),
                               [&](const auto& c) { return c.identifier == identifier; })) {
        return false;
    }
    QKeySequence shortcut;
    if (!character.empty()) {
        const QString key = QString::fromUtf8(character.data(), static_cast<qsizetype>(character.size())).toUpper();
        // "r" with Control and Alt becomes Ctrl+Alt+R; an empty character leaves the shortcut
        // empty.
        shortcut = QKeySequence(QKeyCombination(modifiers, QKeySequence(key)[0].key()));
    }
    self.commands_.push_back(
        {std::move(name), std::move(group), std::move(identifier), std::move(action), target, shortcut});
    Q_EMIT self.shortcutCommandsDidChange();
    return true;
}

void GSCallbackHandler::reset() {
    auto& self = shared();
    // nextID_ keeps counting, so an id from before the reset cannot remove a later callback.
    self.callbacks_.clear();
    self.commands_.clear();
    Q_EMIT self.shortcutCommandsDidChange();
}

} // namespace quorvel::host
