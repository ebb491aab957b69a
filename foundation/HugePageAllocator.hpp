#pragma once

// An allocator for large blocks filled whole as soon as they are made (an index file read whole, its parsed
// entries): a block of hugePageAllocatorThreshold bytes or more is mapped on huge pages (HugePageMemory.hpp), so
// that in a fresh process it costs a few faults instead of one per 4 KB page; a smaller one comes from operator
// new, so that a small file does not take a 2 MB block. A new element is default-initialised, so that a byte
// buffer is not cleared before it is read into.
//
//     std::vector<char, HugePageAllocator<char>> bytes(size); // left as the system gave it
//     read(fd, bytes.data(), size);

#include <cstddef>
#include <limits>
#include <memory>
#include <new>

#include "foundation/DefaultInitialisingConstruction.hpp"
#include "foundation/HugePageMemory.hpp"

namespace quorvel {

/// From this size on a block is mapped on huge pages: it saves at least 64 faults, and takes less than one 2 MB page
/// more than it needs, under half a page past its first (hugePageBlockBytes).
inline constexpr std::size_t hugePageAllocatorThreshold = std::size_t{256} << 10;

template <class T> class HugePageAllocator : public DefaultInitialisingConstruction {
public:
    using value_type = T;

    HugePageAllocator() noexcept = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {} // NOLINT(google-explicit-constructor): rebinding

    T* allocate(std::size_t count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        if (count * sizeof(T) >= hugePageAllocatorThreshold) {
            return static_cast<T*>(mapHugePages(hugePageBlockBytes(count * sizeof(T))));
        }
        return std::allocator<T>().allocate(count);
    }

    void deallocate(T* block, std::size_t count) noexcept {
        if (count * sizeof(T) >= hugePageAllocatorThreshold) {
            unmapHugePages(block, hugePageBlockBytes(count * sizeof(T)));
        } else {
            std::allocator<T>().deallocate(block, count);
        }
    }

    template <class U> bool operator==(const HugePageAllocator<U>&) const noexcept { return true; }
};

} // namespace quorvel
