#pragma once

// The persistent store behind an AsyncCache. Its operations cannot fail: a store that cannot do its work
// answers nothing or does nothing. It must accept concurrent calls.

#include <cstdint>
#include <optional>
#include <utility>

namespace quorvel {

template <class Key, class Value> class CachePort {
public:
    virtual ~CachePort() = default;

    /// The stored value and its cost, asked by a creation before the producing function runs.
    virtual std::optional<std::pair<Value, std::int64_t>> storedValue(const Key& key) = 0;
    /// Written after a creation produced a value, and by inserts that do not ignore the port.
    virtual void store(const Key& key, const Value& value, std::int64_t cost) = 0;
    virtual void removeStoredValue(const Key& key) = 0;
    virtual void removeAllStoredValues() = 0;
};

} // namespace quorvel
