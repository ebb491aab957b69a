#pragma once

// A thread-safe in-memory cache with a total cost limit chosen by its owner. An entry may be evicted at any
// time; a lookup then simply misses. Eviction drops the least recently used entries while the total cost is
// above the limit (a limit of 0 or less means no limit). The entry just inserted is never evicted by its own
// insertion, so a value dearer than the whole limit is still kept until the next one arrives.

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

#include "foundation/Mutex.hpp"

namespace quorvel {

template <class Key, class Value, class Hash = std::hash<Key>> class Cache {
public:
    explicit Cache(std::int64_t costLimit) : costLimit_(costLimit), state_(State{}) {}
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    /// Stores the value, replacing an entry under an equal key. A negative cost counts as 0.
    void insert(Value value, const Key& key, std::int64_t cost) {
        state_.withLock([&](State& state) {
            state.erase(key);
            state.lru.push_front(Entry{key, std::move(value), cost < 0 ? 0 : cost});
            state.index.emplace(key, state.lru.begin());
            state.totalCost += state.lru.front().cost;
            if (costLimit_ > 0) {
                while (state.totalCost > costLimit_ && state.lru.size() > 1) {
                    state.erase(state.lru.back().key);
                }
            }
        });
    }

    /// A copy of the stored value, or nothing.
    std::optional<Value> value(const Key& key) const {
        return state_.withLock([&](State& state) -> std::optional<Value> {
            const auto found = state.index.find(key);
            if (found == state.index.end()) {
                return std::nullopt;
            }
            state.lru.splice(state.lru.begin(), state.lru, found->second);
            return found->second->value;
        });
    }

    void removeValue(const Key& key) {
        state_.withLock([&](State& state) { state.erase(key); });
    }

    /// Removes the key's entry only when the predicate holds for its value, in one step under the lock.
    template <class Predicate> void removeValueIf(const Key& key, Predicate&& shouldRemove) {
        state_.withLock([&](State& state) {
            const auto found = state.index.find(key);
            if (found != state.index.end() && shouldRemove(std::as_const(found->second->value))) {
                state.erase(key);
            }
        });
    }

    void removeAll() {
        state_.withLock([](State& state) { state = State{}; });
    }

    std::int64_t costLimit() const noexcept { return costLimit_; }
    std::int64_t totalCost() const {
        return state_.withLock([](const State& state) { return state.totalCost; });
    }
    std::size_t count() const {
        return state_.withLock([](const State& state) { return state.index.size(); });
    }

private:
    struct Entry {
        Key key;
        Value value;
        std::int64_t cost;
    };
    struct State {
        std::list<Entry> lru; // most recently used first
        std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index;
        std::int64_t totalCost = 0;

        void erase(const Key& key) {
            const auto found = index.find(key);
            if (found == index.end()) {
                return;
            }
            const auto entry = found->second;
            totalCost -= entry->cost;
            index.erase(found);
            lru.erase(entry);
        }
    };

    const std::int64_t costLimit_;
    mutable Mutex<State> state_;
};

} // namespace quorvel
