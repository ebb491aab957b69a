#include "foundation/LargeAllocator.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace quorvel::detail {

namespace {

constexpr std::size_t hugePageSize = std::size_t{2} << 20;

std::size_t mappedSize(std::size_t bytes) {
    return (bytes + hugePageSize - 1) / hugePageSize * hugePageSize;
}

} // namespace

void* mapLargeBlock(std::size_t bytes) {
    const auto size = mappedSize(bytes);
    if (size < bytes || size + hugePageSize < size) {
        throw std::bad_alloc();
    }
    // One huge page more than asked, so that an aligned stretch lies inside; the rest is given back at once.
    auto* const mapped = static_cast<char*>(
        mmap(nullptr, size + hugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto address = reinterpret_cast<std::uintptr_t>(mapped);
    auto* const block = mapped + ((hugePageSize - address % hugePageSize) % hugePageSize);
    if (block != mapped) {
        munmap(mapped, static_cast<std::size_t>(block - mapped));
    }
    if (const auto tail = static_cast<std::size_t>(mapped + size + hugePageSize - (block + size)); tail != 0) {
        munmap(block + size, tail);
    }
    // Without huge pages (a kernel that has none, or a setting that refuses them) the block works as it is.
    (void)madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void unmapLargeBlock(void* block, std::size_t bytes) noexcept {
    munmap(block, mappedSize(bytes));
}

} // namespace quorvel::detail
