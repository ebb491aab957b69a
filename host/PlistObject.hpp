#pragma once

// The base of the font model's objects that a file stores as a dictionary. The dictionary is the source of truth:
// typed members read it and write single entries of it, so keys that the model does not know are kept, and an
// unchanged object writes back exactly what was read. The dictionary always reflects the object's children (a
// child's change is written into its container's dictionary at once), so reading it never needs a lock.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/Plist.hpp"

namespace quorvel::host {

class UndoManager;

class PlistObject : public std::enable_shared_from_this<PlistObject> {
public:
    explicit PlistObject(plist::Value dictionary, int formatVersion)
        : dict_(std::move(dictionary)), formatVersion_(formatVersion) {}
    virtual ~PlistObject() = default;

    /// The object as the file stores it.
    const plist::Value& propertyList() const { return dict_; }
    /// The file format version the object's dictionary is written in (2 or 3).
    int formatVersion() const { return formatVersion_; }

    /// The undo manager that edits of this object register with, or none.
    virtual UndoManager* undoManagerForEdits() const = 0;

protected:
    PlistObject(const PlistObject&) = default;

    std::optional<std::string> textForKey(std::string_view key) const { return plist::textForKey(dict_, key); }
    std::optional<double> numberForKey(std::string_view key) const { return plist::numberForKey(dict_, key); }
    std::optional<plist::Value> valueForKey(std::string_view key) const { return plist::valueForKey(dict_, key); }

    /// Sets one entry (none removes it), registers the inverse with the undo manager and reports the change.
    void writeKey(std::string_view key, std::optional<plist::Value> value);
    void writeText(std::string_view key, std::optional<std::string_view> value);
    void writeNumber(std::string_view key, std::optional<double> value);

    /// Replaces the whole dictionary, registering the inverse, and reports the change.
    void replaceDictionary(plist::Value dictionary);
    /// Brings one entry up to date with a child that changed (the child registered its own undo).
    void syncKey(std::string_view key, std::optional<plist::Value> value) {
        if (!dict_.isDictionary()) {
            return;
        }
        plist::setValueForKey(dict_, key, std::move(value));
        didChange();
    }

    /// Called after every change of the dictionary: stamps and passes the new dictionary to the container.
    virtual void didChange() = 0;

    template <class Derived> std::weak_ptr<Derived> weakSelf() {
        return std::static_pointer_cast<Derived>(shared_from_this());
    }

    plist::Value dict_;
    int formatVersion_;
};

} // namespace quorvel::host
