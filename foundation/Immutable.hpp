#pragma once

// A loaded object shared between parts of the program and only read: a version's font, a HEAD snapshot's font,
// a glyph shown in a preview. Copies share the object; it lives as long as the last copy. Two Immutables are
// equal when they hold the same object, not objects of equal content.

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "foundation/Precondition.hpp"

namespace quorvel {

template <class T> class Immutable {
public:
    explicit Immutable(std::shared_ptr<const T> value) : state_(std::make_shared<State>(std::move(value))) {
        QUORVEL_PRECONDITION(state_->value != nullptr, "an Immutable holds an object");
    }
    /// Takes ownership of a newly made object.
    explicit Immutable(T value) requires std::move_constructible<T>
        : Immutable(std::make_shared<const T>(std::move(value))) {}

    /// The only way to read the object: the body runs with it (outside any lock; accesses may overlap) and its
    /// result or exception is passed on. Keep nothing of the object beyond the body.
    template <class Body> decltype(auto) withValue(Body&& body) const {
        state_->accessCount.fetch_add(1, std::memory_order_relaxed);
        struct Leave {
            const State& state;
            ~Leave() { state.accessCount.fetch_sub(1, std::memory_order_relaxed); }
        } leave{*state_};
        return std::invoke(std::forward<Body>(body), std::as_const(*state_->value));
    }

    /// The number of accesses running now.
    std::int64_t accessCount() const { return state_->accessCount.load(std::memory_order_relaxed); }

    /// A part of the object (a glyph of a font) as an Immutable of its own that keeps the whole object alive;
    /// pick answers the part's address inside an access, or null for none.
    template <class Part, class Pick> std::optional<Immutable<Part>> part(Pick&& pick) const {
        const Part* found = withValue(std::forward<Pick>(pick));
        if (!found) {
            return std::nullopt;
        }
        return Immutable<Part>(std::shared_ptr<const Part>(state_->value, found));
    }

    /// The held object's address, for hashing and identity only.
    const void* identity() const noexcept { return state_->value.get(); }

    friend bool operator==(const Immutable& a, const Immutable& b) noexcept { return a.identity() == b.identity(); }

private:
    struct State {
        explicit State(std::shared_ptr<const T> object) : value(std::move(object)) {}
        const std::shared_ptr<const T> value;
        mutable std::atomic<std::int64_t> accessCount{0};
    };
    std::shared_ptr<State> state_;
};

} // namespace quorvel

template <class T> struct std::hash<quorvel::Immutable<T>> {
    std::size_t operator()(const quorvel::Immutable<T>& immutable) const noexcept {
        return std::hash<const void*>{}(immutable.identity());
    }
};
