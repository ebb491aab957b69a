#pragma once

// The context that travels with a structural difference of a font file: where the font document lies on each
// side, the font-info summary of each side, and the display names to show keys and metric types under. Each
// entry is addressed by a key type that fixes the type of its value, so a new kind of entry needs no change here.
//
//     DiffUserInfo info = base;                                   // copies share storage until one is written
//     info.setFontInfoSummary(Delta<FontInfoSummary>::transition(old, new));
//     if (const auto* summaries = info.find<DiffUserInfo::FontInfoSummaryKey>()) { … }

#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "foundation/AbsoluteFilePath.hpp"
#include "foundation/Delta.hpp"
#include "glyphs-format/DisplayKeyNames.hpp"
#include "glyphs-format/DisplayMetricNames.hpp"
#include "glyphs-format/FontInfoSummary.hpp"

namespace quorvel {

class DiffUserInfo {
public:
    // Key types: never instantiated; `Value` is the type stored under the key.
    struct FontDocumentFilePathKey {
        using Value = Delta<AbsoluteFilePath>;
    };
    struct FontInfoSummaryKey {
        using Value = Delta<FontInfoSummary>;
    };
    struct DisplayKeyNamesKey {
        using Value = std::shared_ptr<const DisplayKeyNames>;
    };
    struct DisplayMetricNamesKey {
        using Value = std::shared_ptr<const DisplayMetricNames>;
    };

    /// An empty bag.
    DiffUserInfo() = default;

    /// The value stored under a key type without a copy; nullptr when there is none. Valid until the next write.
    template <class Key> const typename Key::Value* find() const {
        if (!storage_) {
            return nullptr;
        }
        auto found = storage_->find(typeid(Key));
        return found == storage_->end() ? nullptr : static_cast<const typename Key::Value*>(found->second.get());
    }

    /// The value stored under a key type; nothing when there is none.
    template <class Key> std::optional<typename Key::Value> get() const {
        const auto* value = find<Key>();
        return value ? std::optional<typename Key::Value>(*value) : std::nullopt;
    }

    /// Stores a value under a key type, replacing any earlier one; nothing removes the entry.
    template <class Key> void set(std::optional<typename Key::Value> value) {
        if (!value) {
            if (find<Key>()) {
                auto storage = std::make_shared<Storage>(*storage_);
                storage->erase(typeid(Key));
                storage_ = std::move(storage);
            }
            return;
        }
        auto storage = storage_ ? std::make_shared<Storage>(*storage_) : std::make_shared<Storage>();
        storage->insert_or_assign(typeid(Key), std::make_shared<const typename Key::Value>(std::move(*value)));
        storage_ = std::move(storage);
    }

    /// Hands the current value (or nothing) to `body` and stores what it leaves by the rule of `set`.
    template <class Key, class Body> void modify(Body&& body) {
        auto value = get<Key>();
        std::forward<Body>(body)(value);
        set<Key>(std::move(value));
    }

    std::optional<Delta<AbsoluteFilePath>> fontDocumentFileURL() const { return get<FontDocumentFilePathKey>(); }
    void setFontDocumentFileURL(std::optional<Delta<AbsoluteFilePath>> value) {
        set<FontDocumentFilePathKey>(std::move(value));
    }
    std::optional<Delta<FontInfoSummary>> fontInfoSummary() const { return get<FontInfoSummaryKey>(); }
    void setFontInfoSummary(std::optional<Delta<FontInfoSummary>> value) { set<FontInfoSummaryKey>(std::move(value)); }
    std::shared_ptr<const DisplayKeyNames> displayKeyNames() const {
        const auto* names = find<DisplayKeyNamesKey>();
        return names ? *names : nullptr;
    }
    void setDisplayKeyNames(std::shared_ptr<const DisplayKeyNames> names) {
        set<DisplayKeyNamesKey>(names ? std::optional(std::move(names)) : std::nullopt);
    }
    std::shared_ptr<const DisplayMetricNames> displayMetricNames() const {
        const auto* names = find<DisplayMetricNamesKey>();
        return names ? *names : nullptr;
    }
    void setDisplayMetricNames(std::shared_ptr<const DisplayMetricNames> names) {
        set<DisplayMetricNamesKey>(names ? std::optional(std::move(names)) : std::nullopt);
    }

private:
    // Values are immutable once stored, so copies of a bag share them and a write copies only the small map.
    using Storage = std::unordered_map<std::type_index, std::shared_ptr<const void>>;
    std::shared_ptr<const Storage> storage_;
};

} // namespace quorvel
