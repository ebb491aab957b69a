#pragma once

// A published value whose subscribers are told after the value is stored, so that a subscriber reading it
// sees the new value. A subscriber first receives the current value, then every assignment (equal values
// included), on the assigning thread, before the assignment returns.
//
//     PostPublished<int> limit{5};
//     auto subscription = limit.subscribe([&](int value) { assert(limit.value() == value); });
//     limit = 6;

#include "Quorvel/ui-kit/Cancellable.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quorvel {

template <class V> class PostPublished {
public:
    explicit PostPublished(V initial) : state_(std::make_shared<State>(std::move(initial))) {}
    PostPublished(const PostPublished&) = delete;
    PostPublished& operator=(const PostPublished&) = delete;

    V value() const {
        const std::lock_guard lock(state_->mutex);
        return state_->value;
    }

    PostPublished& operator=(V value) {
        std::vector<std::shared_ptr<Subscriber>> subscribers;
        {
            const std::lock_guard lock(state_->mutex);
            state_->value = value;
            for (const auto& [id, subscriber] : state_->subscribers) {
                subscribers.push_back(subscriber);
            }
        }
        for (const auto& subscriber : subscribers) {
            (*subscriber)(value);
        }
        return *this;
    }

    /// Delivers the current value at once, then every assignment until the handle is cancelled.
    [[nodiscard]] Cancellable subscribe(std::function<void(const V&)> receive) {
        auto subscriber = std::make_shared<Subscriber>(std::move(receive));
        std::optional<V> current;
        std::uint64_t id;
        {
            const std::lock_guard lock(state_->mutex);
            id = state_->nextId++;
            state_->subscribers.emplace(id, subscriber);
            current = state_->value;
        }
        (*subscriber)(*current);
        return Cancellable([weakState = std::weak_ptr<State>(state_), id] {
            if (auto state = weakState.lock()) {
                const std::lock_guard lock(state->mutex);
                state->subscribers.erase(id);
            }
        });
    }

private:
    using Subscriber = std::function<void(const V&)>;
    struct State {
        explicit State(V value) : value(std::move(value)) {}
        std::mutex mutex;
        V value;
        std::uint64_t nextId = 0;
        std::map<std::uint64_t, std::shared_ptr<Subscriber>> subscribers;
    };
    std::shared_ptr<State> state_;
};

} // namespace quorvel
