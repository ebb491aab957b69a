/*
 * An edit is made in a fixed order: leave early when nothing would change, alter the dictionary,
 * register the inverse, then call didChange(). The inverse goes through the same functions, so
 * running it registers its own inverse, which is how an undo gains its redo. Undo actions hold the
 * object weakly and do nothing once it is gone.
 */
#include "host/PlistObject.hpp"

#include "host/UndoManager.hpp"

namespace quorvel::host {

void PlistObject::writeKey(std::string_view key, std::optional<plist::Value> value) {
    if (!dict_.isDictionary()) {
        return; // a value the file stores in another form than a dictionary is kept as it is
    }
    auto old = plist::valueForKey(dict_, key);
    // Removing a key that is absent stops here too, as both are empty.
    if (old == value) {
        return;
    }
    // A key taken away comes back in its place on undo: the whole dictionary as it was is put back.
    std::optional<plist::Value> before = !value ? std::optional(dict_) : std::nullopt;
    // Must follow the copy above: once the entry is removed, its place is no longer known.
    plist::setValueForKey(dict_, key, std::move(value));
    if (auto* undo = undoManagerForEdits(); undo && undo->isUndoRegistrationEnabled()) {
        std::weak_ptr<PlistObject> weak = shared_from_this();
        if (before) {
            undo->registerUndo([weak, before = std::move(*before)] {
                if (auto self = weak.lock()) {
                    self->replaceDictionary(before);
                }
            });
            didChange();
            return;
        }
        // For a new key `old` is empty: undoing calls writeKey(key, none), which takes the removal
        // path above and so registers the whole dictionary as the redo.
        undo->registerUndo([weak, key = std::string(key), old = std::move(old)] {
            if (auto self = weak.lock()) {
                self->writeKey(key, old);
            }
        });
    }
    didChange();
}

void PlistObject::writeText(std::string_view key, std::optional<std::string_view> value) {
    writeKey(key, value ? std::optional(plist::makeString(*value)) : std::nullopt);
}

void PlistObject::writeNumber(std::string_view key, std::optional<double> value) {
    writeKey(key, value ? std::optional(plist::makeNumber(*value)) : std::nullopt);
}

void PlistObject::replaceDictionary(plist::Value dictionary) {
    if (dictionary == dict_) {
        return;
    }
    auto old = std::move(dict_);
    dict_ = std::move(dictionary);
    if (auto* undo = undoManagerForEdits(); undo && undo->isUndoRegistrationEnabled()) {
        std::weak_ptr<PlistObject> weak = shared_from_this();
        undo->registerUndo([weak, old = std::move(old)] {
            if (auto self = weak.lock()) {
                self->replaceDictionary(old);
            }
        });
    }
    didChange();
}

} // namespace quorvel::host
