#pragma once

// A Cache that remembers, per tag, the key last stored or found under that tag, and drops that key's entry
// when a lookup under the same tag misses: superseded versions of one thing leave as soon as a new one is
// asked for. The tag table is not locked: share a TaggedCache between threads only under the owner's lock.

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "foundation/Cache.hpp"

namespace quorvel {

template <class Key, class Value, class Tag, class KeyHash = std::hash<Key>, class TagHash = std::hash<Tag>>
class TaggedCache {
public:
    using Tags = std::unordered_map<Tag, Key, TagHash>;

    explicit TaggedCache(std::int64_t costLimit) : storage_(costLimit) {}

    /// Stores the value and makes the tag name the key; the key the tag named before keeps its entry.
    void insert(Value value, const Key& key, const Tag& tag, std::int64_t cost) {
        storage_.insert(std::move(value), key, cost);
        tags_.insert_or_assign(tag, key);
    }

    /// A hit makes the tag name the key. A miss drops the entry of the key the tag named, and the tag.
    std::optional<Value> value(const Key& key, const Tag& tag) {
        auto found = storage_.value(key);
        if (found) {
            tags_.insert_or_assign(tag, key);
            return found;
        }
        if (const auto named = tags_.find(tag); named != tags_.end()) {
            storage_.removeValue(named->second);
            tags_.erase(named);
        }
        return std::nullopt;
    }

    /// Removes the key's entry; with a tag, also forgets the tag, whatever key it named.
    void removeValue(const Key& key, const std::optional<Tag>& tag = std::nullopt) {
        storage_.removeValue(key);
        if (tag) {
            tags_.erase(*tag);
        }
    }

    void removeAll() {
        storage_.removeAll();
        Tags().swap(tags_);
    }

    const Tags& tags() const noexcept { return tags_; }
    Tags& tags() noexcept { return tags_; }

private:
    Cache<Key, Value, KeyHash> storage_;
    Tags tags_;
};

} // namespace quorvel
