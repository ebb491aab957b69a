#pragma once

// An allocator for blocks that are filled whole as soon as they are made (an index file read whole, its parsed
// entries). A block of 256 KiB or more has its pages faulted in by one system call instead of one fault per 4 KiB
// page as it is written: reading a 5.5 MB index into fresh memory took half the time. A new element is
// default-initialised, so that a byte buffer is not zeroed before it is read into. Blocks come from operator new,
// so that freed memory the process keeps is used again.
//
//     std::vector<char, PrefaultedAllocator<char>> bytes(size); // faulted in, left as the system gave it
//     read(fd, bytes.data(), size);

#include <cstddef>
#include <memory>

#include "foundation/DefaultInitialisingConstruction.hpp"

namespace quorvel {

namespace detail {

/// From this size on, a block's pages are faulted in when it is made.
inline constexpr std::size_t prefaultedBlockSize = std::size_t{256} << 10;

/// Faults in the whole pages of the `bytes` at `block` for writing; where the system cannot, they fault as written.
void prefault(void* block, std::size_t bytes) noexcept;

} // namespace detail

template <class T> class PrefaultedAllocator : public DefaultInitialisingConstruction {
public:
    using value_type = T;

    PrefaultedAllocator() noexcept = default;
    template <class U>
    PrefaultedAllocator(const PrefaultedAllocator<U>&) noexcept {} // NOLINT(google-explicit-constructor): rebinding

    T* allocate(std::size_t count) {
        T* block = std::allocator<T>().allocate(count);
        if (count * sizeof(T) >= detail::prefaultedBlockSize) {
            detail::prefault(block, count * sizeof(T));
        }
        return block;
    }

    void deallocate(T* block, std::size_t count) noexcept { std::allocator<T>().deallocate(block, count); }

    template <class U> bool operator==(const PrefaultedAllocator<U>&) const noexcept { return true; }
};

} // namespace quorvel
