#pragma once

// The engine's one lock: a value reachable only inside a body that runs while the lock is held. Not
// recursive: a body must not lock the same mutex again. Bodies are short and never wait for other work.

#include <concepts>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace quorvel {

template <class Value> class Mutex {
public:
    explicit Mutex(Value initial) requires std::move_constructible<Value>
        : lock_(std::make_unique<std::mutex>()), value_(std::make_unique<Value>(std::move(initial))) {}

    /// Builds the guarded value in place (for values that cannot be moved).
    template <class... Arguments>
    explicit Mutex(std::in_place_t, Arguments&&... arguments)
        : lock_(std::make_unique<std::mutex>()),
          value_(std::make_unique<Value>(std::forward<Arguments>(arguments)...)) {}

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    // Moving hands over both allocations: the lock and the value keep their addresses. A moved-from mutex may
    // only be destroyed or assigned to.
    Mutex(Mutex&&) noexcept = default;
    Mutex& operator=(Mutex&&) noexcept = default;
    ~Mutex() = default;

    /// Runs body(value) under the lock and answers its result; an exception from the body unlocks and passes.
    template <class Body> decltype(auto) withLock(Body&& body) {
        std::lock_guard guard(*lock_);
        return std::invoke(std::forward<Body>(body), *value_);
    }
    template <class Body> decltype(auto) withLock(Body&& body) const {
        std::lock_guard guard(*lock_);
        return std::invoke(std::forward<Body>(body), std::as_const(*value_));
    }

    /// Tries the lock once without waiting: nothing (the body not run) when it is held elsewhere. A body
    /// returning void gives true when it ran.
    template <class Body> auto withLockIfAvailable(Body&& body) { return tryWith(*value_, std::forward<Body>(body)); }
    template <class Body> auto withLockIfAvailable(Body&& body) const {
        return tryWith(std::as_const(*value_), std::forward<Body>(body));
    }

private:
    template <class Guarded, class Body> auto tryWith(Guarded& value, Body&& body) const {
        using Result = std::invoke_result_t<Body, Guarded&>;
        static_assert(!std::is_reference_v<Result>, "a reference into the guarded value must not leave the lock");
        std::unique_lock guard(*lock_, std::try_to_lock);
        if constexpr (std::is_void_v<Result>) {
            if (!guard.owns_lock()) {
                return false;
            }
            std::invoke(std::forward<Body>(body), value);
            return true;
        } else {
            if (!guard.owns_lock()) {
                return std::optional<Result>();
            }
            return std::optional<Result>(std::invoke(std::forward<Body>(body), value));
        }
    }

    std::unique_ptr<std::mutex> lock_;
    std::unique_ptr<Value> value_;
};

} // namespace quorvel
