#pragma once

// The construction of the project's allocators for blocks filled as soon as they are made: a new element is
// default-initialised, so that a byte buffer is not cleared before it is read into.
//
//     template <class T> class BlockAllocator : public DefaultInitialisingConstruction { ... };

#include <new>
#include <type_traits>
#include <utility>

namespace quorvel {

class DefaultInitialisingConstruction {
public:
    template <class U> void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Arguments> void construct(U* at, Arguments&&... arguments) {
        ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
    }
};

} // namespace quorvel
