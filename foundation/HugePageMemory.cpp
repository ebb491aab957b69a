#include "foundation/HugePageMemory.hpp"

#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace quorvel {

void* mapHugePages(std::size_t bytes) {
    // One huge page more than asked, so that an aligned block lies inside; the rest goes back at once.
    const std::size_t reserved = bytes + hugePageBytes;
    void* mapped = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const auto aligned = (start + hugePageBytes - 1) & ~(hugePageBytes - 1);
    if (aligned > start) {
        munmap(mapped, aligned - start);
    }
    if (start + reserved > aligned + bytes) {
        munmap(reinterpret_cast<void*>(aligned + bytes), start + reserved - (aligned + bytes));
    }
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void unmapHugePages(void* block, std::size_t bytes) noexcept {
    if (block) {
        munmap(block, bytes);
    }
}

} // namespace quorvel
