#pragma once

// A Cache whose entries carry the digest of the inputs they were computed from: a lookup answers only when the
// caller's digest matches, so a value computed from inputs that have since changed is never served.

#include <cstdint>
#include <functional>
#include <optional>

#include "foundation/Cache.hpp"

namespace quorvel {

template <class Key, class Value, class Digest, class Hash = std::hash<Key>> class ValidatingCache {
public:
    struct Entry {
        Digest digest;
        Value value;
    };

    explicit ValidatingCache(std::int64_t costLimit) : storage_(costLimit) {}

    /// Stores the value with its digest, replacing an entry (and its digest) under the same key.
    void insert(Value value, const Key& key, Digest digest, std::int64_t cost) {
        storage_.insert(Entry{std::move(digest), std::move(value)}, key, cost);
    }

    /// The value when it was stored with this digest. Otherwise nothing, and with removingMismatch the stale
    /// entry is dropped (an entry stored meanwhile with a matching digest is kept).
    std::optional<Value> value(const Key& key, const Digest& digest, bool removingMismatch) {
        auto entry = storage_.value(key);
        if (entry && digest == entry->digest) {
            return std::move(entry->value);
        }
        if (removingMismatch && entry) {
            storage_.removeValueIf(key, [&](const Entry& stored) { return !(digest == stored.digest); });
        }
        return std::nullopt;
    }

    /// The stored digest and value, without any comparison.
    std::optional<Entry> entry(const Key& key) const { return storage_.value(key); }

    void removeValue(const Key& key) { storage_.removeValue(key); }
    void removeAll() { storage_.removeAll(); }

private:
    Cache<Key, Entry, Hash> storage_;
};

} // namespace quorvel
