#pragma once

// A value that is at hand, still loading, or not there at all: what each side of the layer preview shows.

#include <optional>
#include <utility>
#include <variant>

namespace quorvel {

template <class T> class Resource {
public:
    struct Loading {
        friend bool operator==(const Loading&, const Loading&) = default;
    };
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };

    static Resource available(T value) { return Resource(std::move(value)); }
    static Resource loading() { return Resource(Loading{}); }
    static Resource none() { return Resource(None{}); }

    bool isLoading() const noexcept { return std::holds_alternative<Loading>(value_); }
    bool isNone() const noexcept { return std::holds_alternative<None>(value_); }
    /// The value; null while loading or for none.
    const T* value() const noexcept { return std::get_if<T>(&value_); }

    friend bool operator==(const Resource&, const Resource&) = default;

private:
    template <class V> explicit Resource(V value) : value_(std::move(value)) {}
    std::variant<T, Loading, None> value_ = None{};
};

} // namespace quorvel
