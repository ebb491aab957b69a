#pragma once

// A memory cache for values that are expensive to produce. Concurrent requests for one key share one
// creation, which first asks the optional persistent store (CachePort) and only then runs the producing
// function. Operations that change the cache are serialised by one permit; creations run without it.
//
// Two forms of request. valueAsync answers at once with a future that every waiter copies; a creation it starts
// runs on the shared WorkPool, so a caller on the GUI thread never waits for a producer (it waits only for the
// permit, which no one holds across a producer). The fonts loaded for records and the profile pictures use
// this form. value() blocks: the request that starts a creation runs it on its own thread and later requests
// wait for its outcome; it is for worker threads and producers that need another key's value. The cache
// must outlive every call made on it and every creation it started.
//
// A creation commits its value (memory, then the store) only while it is still the key's current creation,
// checked under the table's lock, and removes only its own table entry. empty() therefore leaves nothing
// behind, even when a creation finishes at the same moment, and a cancelled creation never disturbs a newer
// one. No permit is held while a creation is awaited, and a request that would wait for a creation that is
// itself waiting for the requesting creation fails with AsyncCacheCycleError instead of deadlocking.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/Cache.hpp"
#include "foundation/CachePort.hpp"
#include "foundation/CancellationError.hpp"
#include "foundation/Mutex.hpp"
#include "foundation/WorkPool.hpp"

namespace quorvel {

/// A producing function asked its cache for a value whose creation waits for that same producer.
class AsyncCacheCycleError : public std::logic_error {
public:
    AsyncCacheCycleError() : std::logic_error("A cached value's creation depends on itself.") {}
};

template <class Key, class Value, class Hash = std::hash<Key>> class AsyncCache {
public:
    using Port = CachePort<Key, Value>;
    /// The producing function: the value and its cost, or an exception.
    using MakeValue = std::function<std::pair<Value, std::int64_t>(const Key&)>;

    explicit AsyncCache(std::int64_t costLimit, std::shared_ptr<Port> port = nullptr)
        : storage_(costLimit), tasks_(Table{}), port_(std::move(port)) {}
    AsyncCache(const AsyncCache&) = delete;
    AsyncCache& operator=(const AsyncCache&) = delete;

    /// The value from memory, from a running creation, or from a new creation with makeValue. Throws the
    /// creation's error, or CancellationError when stop is requested before the permit is obtained (after
    /// that the request waits for the outcome regardless).
    Value value(const Key& key, const MakeValue& makeValue, std::stop_token stop = {}) {
        PermitHold permit(permit_, stop);
        if (auto found = storage_.value(key)) {
            return *std::move(found);
        }
        std::shared_ptr<Creation> creation;
        bool starts = false;
        tasks_.withLock([&](Table& table) {
            if (const auto running = table.find(key); running != table.end()) {
                creation = running->second;
                beginWaiting(*creation);
                return;
            }
            creation = std::make_shared<Creation>();
            table.emplace(key, creation);
            beginWaiting(*creation);
            starts = true;
        });
        permit.release();
        if (starts) {
            run(key, makeValue, creation);
        }
        return awaitOutcome(*creation);
    }

    /// The same request without blocking: a future ready with the value in memory, or the shared outcome of the
    /// key's running creation, or of a new one started on the shared WorkPool. The future holds
    /// CancellationError when stop is requested before the permit is obtained.
    std::shared_future<Value> valueAsync(const Key& key, MakeValue makeValue, std::stop_token stop = {}) {
        std::shared_ptr<Creation> creation;
        bool starts = false;
        try {
            PermitHold permit(permit_, stop);
            if (auto found = storage_.value(key)) {
                std::promise<Value> ready;
                ready.set_value(*std::move(found));
                return ready.get_future().share();
            }
            tasks_.withLock([&](Table& table) {
                if (const auto running = table.find(key); running != table.end()) {
                    creation = running->second;
                    return;
                }
                creation = std::make_shared<Creation>();
                table.emplace(key, creation);
                starts = true;
            });
        } catch (...) {
            std::promise<Value> failed;
            failed.set_exception(std::current_exception());
            return failed.get_future().share();
        }
        if (starts) {
            // The creation does not observe `stop`: other waiters may share it.
            WorkPool::shared().submit(
                [this, key, makeValue = std::move(makeValue), creation] { run(key, makeValue, creation); });
        }
        return creation->outcome;
    }

    /// The value from memory or from a running creation; nothing otherwise (the store is not asked).
    std::optional<Value> value(const Key& key) {
        PermitHold permit(permit_);
        if (auto found = storage_.value(key)) {
            return found;
        }
        std::shared_ptr<Creation> creation = tasks_.withLock([&](Table& table) -> std::shared_ptr<Creation> {
            const auto running = table.find(key);
            if (running == table.end()) {
                return nullptr;
            }
            beginWaiting(*running->second);
            return running->second;
        });
        permit.release();
        if (!creation) {
            return std::nullopt;
        }
        return awaitOutcome(*creation);
    }

    /// The value in memory now; takes no permit.
    std::optional<Value> currentValue(const Key& key) const { return storage_.value(key); }

    /// Stores the value in memory and, unless ignoringPort, in the store. A running creation for the key may
    /// later replace it.
    void insert(Value value, const Key& key, std::int64_t cost, bool ignoringPort) {
        PermitHold permit(permit_);
        if (!ignoringPort && port_) {
            storage_.insert(value, key, cost);
            port_->store(key, value, cost);
        } else {
            storage_.insert(std::move(value), key, cost);
        }
    }

    void removeValue(const Key& key) {
        PermitHold permit(permit_);
        storage_.removeValue(key);
        if (port_) {
            port_->removeStoredValue(key);
        }
    }

    /// Empties memory and the store and cancels every running creation. When it returns, no creation can put
    /// a value back: those that had committed before have finished writing the store.
    void empty() {
        PermitHold permit(permit_);
        std::vector<std::shared_ptr<Creation>> committing;
        tasks_.withLock([&](Table& table) {
            for (auto& [key, creation] : table) {
                creation->cancelled = true;
                if (creation->committed) {
                    committing.push_back(creation);
                }
            }
            table.clear();
            storage_.removeAll();
        });
        for (const auto& creation : committing) {
            creation->outcome.wait();
        }
        if (port_) {
            port_->removeAllStoredValues();
        }
    }

private:
    struct Creation {
        std::promise<Value> promise;
        std::shared_future<Value> outcome = promise.get_future().share();
        // Guarded by the table's lock.
        bool cancelled = false;
        bool committed = false;
        const Creation* awaiting = nullptr; // what the thread running this creation waits for
    };
    using Table = std::unordered_map<Key, std::shared_ptr<Creation>, Hash>;

    // The creations running on this thread, innermost last, with the cache each belongs to.
    struct Running {
        const AsyncCache* cache;
        Creation* creation;
    };
    static std::vector<Running>& runningOnThisThread() {
        thread_local std::vector<Running> running;
        return running;
    }
    Creation* currentCreation() const {
        const auto& running = runningOnThisThread();
        for (auto it = running.rbegin(); it != running.rend(); ++it) {
            if (it->cache == this) {
                return it->creation;
            }
        }
        return nullptr;
    }

    // Under the table's lock: records that this thread's creation will wait for target, or fails when target
    // already waits (directly or through others) for this thread's creation.
    void beginWaiting(const Creation& target) {
        Creation* current = currentCreation();
        if (!current) {
            return;
        }
        for (const Creation* link = &target; link; link = link->awaiting) {
            if (link == current) {
                throw AsyncCacheCycleError();
            }
        }
        current->awaiting = &target;
    }

    Value awaitOutcome(const Creation& creation) {
        struct EndWaiting {
            AsyncCache& cache;
            ~EndWaiting() {
                if (Creation* current = cache.currentCreation()) {
                    cache.tasks_.withLock([&](Table&) { current->awaiting = nullptr; });
                }
            }
        } endWaiting{*this};
        return creation.outcome.get();
    }

    void run(const Key& key, const MakeValue& makeValue, const std::shared_ptr<Creation>& creation) {
        auto& running = runningOnThisThread();
        running.push_back({this, creation.get()});
        std::optional<Value> result;
        std::exception_ptr error;
        try {
            std::optional<std::pair<Value, std::int64_t>> produced;
            bool fromPort = false;
            if (port_) {
                produced = port_->storedValue(key);
                fromPort = produced.has_value();
            }
            if (!produced) {
                produced = makeValue(key);
            }
            // Commit only while this is still the key's creation and nobody cancelled it.
            const bool committed = tasks_.withLock([&](Table& table) {
                const auto entry = table.find(key);
                if (creation->cancelled || entry == table.end() || entry->second != creation) {
                    return false;
                }
                storage_.insert(produced->first, key, produced->second);
                creation->committed = true;
                return true;
            });
            if (!committed) {
                throw CancellationError();
            }
            if (port_ && !fromPort) {
                port_->store(key, produced->first, produced->second);
            }
            result.emplace(std::move(produced->first));
        } catch (...) {
            error = std::current_exception();
        }
        running.pop_back();
        finish(key, creation);
        if (error) {
            creation->promise.set_exception(error);
        } else {
            creation->promise.set_value(std::move(*result));
        }
    }

    void finish(const Key& key, const std::shared_ptr<Creation>& creation) {
        tasks_.withLock([&](Table& table) {
            if (const auto entry = table.find(key); entry != table.end() && entry->second == creation) {
                table.erase(entry);
            }
        });
    }

    // One permit for the operations that change the cache; its wait can give up on a stop request.
    class Permit {
    public:
        void acquire(std::stop_token stop) {
            std::unique_lock lock(mutex_);
            if (stop.stop_requested() || !available_.wait(lock, stop, [&] { return !held_; })) {
                throw CancellationError();
            }
            held_ = true;
        }
        void acquire() {
            std::unique_lock lock(mutex_);
            available_.wait(lock, [&] { return !held_; });
            held_ = true;
        }
        void release() {
            {
                std::lock_guard lock(mutex_);
                held_ = false;
            }
            available_.notify_one();
        }

    private:
        std::mutex mutex_;
        std::condition_variable_any available_;
        bool held_ = false;
    };

    class PermitHold {
    public:
        explicit PermitHold(Permit& permit) : permit_(&permit) { permit.acquire(); }
        PermitHold(Permit& permit, std::stop_token stop) : permit_(&permit) { permit.acquire(std::move(stop)); }
        PermitHold(const PermitHold&) = delete;
        PermitHold& operator=(const PermitHold&) = delete;
        ~PermitHold() { release(); }
        void release() {
            if (permit_) {
                std::exchange(permit_, nullptr)->release();
            }
        }

    private:
        Permit* permit_;
    };

    Cache<Key, Value, Hash> storage_;
    Permit permit_;
    Mutex<Table> tasks_;
    const std::shared_ptr<Port> port_;
};

} // namespace quorvel
