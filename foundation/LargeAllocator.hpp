#pragma once

// An allocator for blocks of a megabyte or more that are filled as soon as they are made (an index file read
// whole, its parsed entries). Such a block is mapped on its own and asked for huge pages, so that filling it takes
// a few page faults instead of one per 4 KiB page: reading a 5.5 MB index into fresh memory took a third of the
// time. Smaller blocks come from operator new. A new element is default-initialised, so that a byte buffer is not
// zeroed before it is read into.
//
//     std::vector<char, LargeAllocator<char>> bytes;
//     bytes.resize(size); // one mapping, left as the system gave it
//     read(fd, bytes.data(), size);

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace quorvel {

namespace detail {

/// From this size on, a block has a mapping of its own.
inline constexpr std::size_t largeBlockSize = std::size_t{1} << 20;

/// A mapping of at least `bytes` (a whole number of huge pages), aligned to a huge page; throws std::bad_alloc.
void* mapLargeBlock(std::size_t bytes);
/// Unmaps what mapLargeBlock(`bytes`) returned.
void unmapLargeBlock(void* block, std::size_t bytes) noexcept;

} // namespace detail

template <class T> class LargeAllocator {
public:
    using value_type = T;

    LargeAllocator() noexcept = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {} // NOLINT(google-explicit-constructor): rebinding

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        if (count * sizeof(T) < detail::largeBlockSize) {
            return std::allocator<T>().allocate(count);
        }
        return static_cast<T*>(detail::mapLargeBlock(count * sizeof(T)));
    }

    void deallocate(T* block, std::size_t count) noexcept {
        if (count * sizeof(T) < detail::largeBlockSize) {
            std::allocator<T>().deallocate(block, count);
        } else {
            detail::unmapLargeBlock(block, count * sizeof(T));
        }
    }

    template <class U> void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Arguments> void construct(U* at, Arguments&&... arguments) {
        ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
    }

    template <class U> bool operator==(const LargeAllocator<U>&) const noexcept { return true; }
};

} // namespace quorvel
