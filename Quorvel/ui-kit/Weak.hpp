#pragma once

// A box around a weak reference: it does not keep the object alive, and reads as empty once the object is gone.

#include <cstddef>
#include <memory>

namespace quorvel {

template <class T> struct Weak {
    Weak() = default;
    Weak(std::nullptr_t) {}
    Weak(const std::shared_ptr<T>& object) : value(object) {}

    /// The object while it lives; empty otherwise.
    std::shared_ptr<T> get() const { return value.lock(); }

    std::weak_ptr<T> value;
};

} // namespace quorvel
