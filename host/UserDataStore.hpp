#pragma once

// User data of glyphs and instances: property-list values (and texts) live in the owner's "userData" dictionary
// and are saved with it; other values (the plug-in's caches) stay in memory, never saved. A value of another type
// than the one asked for reads as absent.

#include <any>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "host/Plist.hpp"
#include "host/StoredValues.hpp"
#include "host/TempData.hpp"

namespace quorvel::host {

class UserDataStore {
public:
    /// What the owner stores under "userData" after a change: a dictionary, or none (remove the key).
    using Stored = std::optional<plist::Value>;

    template <class T> std::optional<T> get(const plist::Value& owner, std::string_view key) const {
        if constexpr (std::is_same_v<T, plist::Value>) {
            return userDataEntry(owner, key);
        } else if constexpr (std::is_same_v<T, std::string>) {
            auto value = userDataEntry(owner, key);
            return value ? plist::text(*value) : std::nullopt;
        } else {
            return transient_.get<T>(key);
        }
    }

    /// Sets `key`; answers the new "userData" entry when the stored dictionary changes.
    std::optional<Stored> set(const plist::Value& owner, std::string_view key, std::any value) {
        transient_.remove(key);
        if (auto storable = storableValue(value)) {
            return userDataWith(owner, key, std::move(*storable));
        }
        auto stored = remove(owner, key);
        if (value.has_value()) {
            transient_.set(key, std::move(value));
        }
        return stored;
    }

    std::optional<Stored> remove(const plist::Value& owner, std::string_view key) {
        transient_.remove(key);
        if (!userDataEntry(owner, key)) {
            return std::nullopt;
        }
        return userDataWith(owner, key, std::nullopt);
    }

private:
    TempData transient_;
};

} // namespace quorvel::host
